/*
 * Plays both ends of the channel: a window of this process listens, while a thread, a forked child
 * or a raw socket acts as the later start. A message arrives as WM_COPYDATA, which ChannelProc
 * stores in gReceived and counts in gCopyMessages. The window gets it while the queue is pumped,
 * so WhileSending runs the sender on a second thread and pumps on the test's own. The fixture
 * opens the channel before each test; tests that change the display or the listener close it first
 * and open it again.
 */
#include "platform/InstanceChannel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Globals, because the window procedure is a plain function that has no fixture to write to. SetUp
// clears them for each test.
std::vector<std::string> gReceived;
int gCopyMessages = 0;

LRESULT ChannelProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        ++gCopyMessages;
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The length comes from cbData, so zero bytes inside or at the end are kept. A null lpData
        // is replaced by "" to give the string a valid start.
        gReceived.emplace_back(static_cast<const char*>(copy->lpData ? copy->lpData : ""), copy->cbData);
        return 1;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

class InstanceChannel : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        gReceived.clear();
        gCopyMessages = 0;
        ASSERT_TRUE(platform::RegisterClass("channel", &ChannelProc));
        window = platform::CreateWindow(0, "channel", "", 0, 0, 0, 10, 10, 0, 0, nullptr);
        // The process id keeps test runs that go on at the same time off each other's channel.
        name = "test " + std::to_string(getpid());
        ASSERT_TRUE(platform::OpenInstanceChannel(name.c_str(), window));
    }
    void TearDown() override
    {
        platform::CloseInstanceChannel();
        platform::ResetWindowing();
    }

    // Pumps the queue while the sender runs.
    template <class F> void WhileSending(F sender)
    {
        std::atomic<bool> done{false};
        std::thread t([&] {
            sender();
            done = true;
        });
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        MSG m;
        // Ends at the first message, when the sender is done, or after three seconds. Nothing is
        // dispatched here: the PeekMessage calls are enough for the message to reach ChannelProc.
        while (std::chrono::steady_clock::now() < end && gCopyMessages == 0 && !done) {
            (void)platform::PeekMessage(m, 0, 0, 0, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Pumping has stopped by now, so the sender must be able to finish without it, or the test
        // hangs here.
        t.join();
        // About 40 ms more. A raw sender is done as soon as it has written, perhaps before the
        // listener looked at its bytes, and tests that expect no message rely on this wait.
        for (int i = 0; i < 20; ++i) { // anything that came late
            (void)platform::PeekMessage(m, 0, 0, 0, true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Sends raw bytes as a misbehaving peer would.
    void SendRaw(const std::string& bytes)
    {
        const std::string path = platform::InstanceChannelPath(name.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        (void)send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        // Closing at once puts the end of the stream right behind the bytes, which is how a
        // truncated message shows itself.
        close(fd);
    }

    HWND window = 0;
    std::string name;
};

} // namespace

TEST_F(InstanceChannel, ASecondStartHandsItsCommandLineToTheRunningInstance)
{
    bool sent = false;
    // 13 bytes are the 12 characters and the closing zero, which must arrive as well.
    WhileSending([&] { sent = platform::SendToRunningInstance(name.c_str(), "scene.qrn -x", 13); });
    EXPECT_TRUE(sent);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0], std::string("scene.qrn -x\0", 13));

    gReceived.clear();
    // Without this reset WhileSending would leave its loop at once, on the count of the first
    // message.
    gCopyMessages = 0;
    WhileSending([&] { sent = platform::SendToRunningInstance(name.c_str(), nullptr, 0); });
    EXPECT_TRUE(sent);
    ASSERT_EQ(gReceived.size(), 1u);
    EXPECT_EQ(gReceived[0], "") << "an empty command line comes as no data";
}

// The variable as it was, put back at the end of the scope.
class CChannelEnvVariable {
public:
    explicit CChannelEnvVariable(const char* name) : name_(name)
    {
        const char* value = std::getenv(name);
        // An unset variable and an empty one are told apart, so that the destructor unsets the
        // first and restores the second as empty.
        had_ = value != nullptr;
        value_ = value ? value : "";
    }
    ~CChannelEnvVariable()
    {
        if (had_)
            setenv(name_, value_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* name_;
    std::string value_;
    bool had_ = false;
};

// A start on another display finds no instance to hand over to; one on the same display does.
TEST_F(InstanceChannel, AStartOnAnotherDisplayIsNotHandedToTheInstanceOfThisOne)
{
    const CChannelEnvVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    // With this one gone, DISPLAY alone tells the two starts apart.
    unsetenv("WAYLAND_DISPLAY");
    platform::CloseInstanceChannel();
    setenv("DISPLAY", ":71", 1);
    ASSERT_TRUE(platform::OpenInstanceChannel(name.c_str(), window));
    setenv("DISPLAY", ":72", 1);
    bool sent = true;
    WhileSending([&] { sent = platform::SendToRunningInstance(name.c_str(), "a.vl7", 6); });
    EXPECT_FALSE(sent);
    EXPECT_TRUE(gReceived.empty());
    setenv("DISPLAY", ":71", 1);
    WhileSending([&] { sent = platform::SendToRunningInstance(name.c_str(), "a.vl7", 6); });
    EXPECT_TRUE(sent);
    EXPECT_EQ(gReceived.size(), 1u);
    // Closed while DISPLAY is still the one it was opened under: the guards restore the variables
    // at the end of this scope, before TearDown runs.
    platform::CloseInstanceChannel();
}

TEST_F(InstanceChannel, OneInstanceListensPerNameAndASocketLeftByAnEndedOneIsReplaced)
{
    platform::CloseInstanceChannel();
    // The child reports through ready whether it opened the channel, then waits on finish, so it
    // is surely alive while the parent tries the same name.
    int ready[2], finish[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(finish), 0);
    const pid_t child = fork();
    if (child == 0) { // another instance, which ends without closing its channel
        char c = platform::OpenInstanceChannel(name.c_str(), 0) ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        (void)!read(finish[0], &c, 1);
        // _exit runs no destructors or exit handlers, so the child leaves its socket behind and
        // does not go on with the tests.
        _exit(0);
    }
    char opened = 0;
    ASSERT_EQ(read(ready[0], &opened, 1), 1);
    ASSERT_EQ(opened, 1);
    EXPECT_FALSE(platform::OpenInstanceChannel(name.c_str(), window)) << "the running instance keeps the channel";
    char c = 0;
    (void)!write(finish[1], &c, 1);
    // The child must be gone before the next open, or its channel would still count as running.
    waitpid(child, nullptr, 0);
    for (int fd : {ready[0], ready[1], finish[0], finish[1]})
        close(fd);
    EXPECT_TRUE(platform::OpenInstanceChannel(name.c_str(), window)) << "the ended instance's socket is replaced";
    platform::CloseInstanceChannel();
    EXPECT_FALSE(platform::SendToRunningInstance(name.c_str(), "x", 1));
    EXPECT_FALSE(platform::SendToRunningInstance(name.c_str(), nullptr, platform::kInstanceMessageMax + 1));
}

TEST_F(InstanceChannel, OversizedAndTruncatedMessagesAreDroppedUnread)
{
    const std::string tooLong("\x00\x01\x00\x01", 4);        // 65537 bytes announced
    // The length comes first in four bytes, highest first: 00 00 00 0A is 10. The literal is split
    // because \x would otherwise take the letters abc as further hex digits.
    const std::string truncated("\x00\x00\x00\x0A" "abc", 7); // 10 announced, 3 sent
    const std::string empty;
    for (const std::string& bytes : {tooLong, truncated, empty})
        WhileSending([&] { SendRaw(bytes); });
    EXPECT_EQ(gCopyMessages, 0);
}

TEST_F(InstanceChannel, PeersOfAnotherUserCannotHandAnythingOver)
{
    if (getuid() != 0)
        GTEST_SKIP() << "needs to start a peer as another user";
    WhileSending([&] {
        const pid_t child = fork();
        if (child == 0) {
            // The group goes first: once the user is no longer root, setgid would be refused. Exit
            // code 2 marks a failed change, 1 a message that went through, 0 a refusal.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(2);
            _exit(platform::SendToRunningInstance(name.c_str(), "evil", 4) ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's start was refused";
    });
    EXPECT_EQ(gCopyMessages, 0);
}

TEST_F(InstanceChannel, AnInstanceThatDoesNotPumpHoldsNoLaterStartForLong)
{
    // Peers wait unaccepted until the queue of waiting peers is full.
    const std::string path = platform::InstanceChannelPath(name.c_str());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    std::vector<int> waiting;
    for (int i = 0; i < 64; ++i) {
        // Non-blocking, so that connect fails when the queue is full instead of waiting for room.
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            break;
        }
        waiting.push_back(fd);
    }
    ASSERT_LT(waiting.size(), 64u) << "the queue never filled";
    const auto start = std::chrono::steady_clock::now();
    // Called without WhileSending on purpose: nobody pumps or accepts, so the sender has to give
    // up by itself.
    EXPECT_FALSE(platform::SendToRunningInstance(name.c_str(), "x", 1)) << "the instance is busy";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    for (int fd : waiting)
        close(fd);
}

TEST(InstanceChannelPath, NamesAreKeptToSafeCharactersInAPrivateFolder)
{
    const std::string saved = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    setenv("XDG_RUNTIME_DIR", "/tmp", 1); // others may enter it: not used
    const CChannelEnvVariable display("DISPLAY"), wayland("WAYLAND_DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("DISPLAY");
    const std::string folder = "/tmp/quarn-" + std::to_string(getuid());
    // The space and both slashes become underscores, while letters, digits and dots stay. With no
    // slash left, the ".." cannot lead out of the folder.
    EXPECT_EQ(platform::InstanceChannelPath("Quarn 7.1/../x"), folder + "/quarn-Quarn_7.1_.._x.sock");
    setenv("DISPLAY", "host/..:0.1", 1);
    EXPECT_EQ(platform::InstanceChannelPath("Quarn 7.1/../x"), folder + "/quarn-Quarn_7.1_.._x-host_.._0.1.sock");
    if (saved.empty())
        unsetenv("XDG_RUNTIME_DIR");
    else
        setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}
