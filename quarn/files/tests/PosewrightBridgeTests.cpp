// The link to the figure-posing program: its text type, its shared segments and locks, and its
// message loop, with the other program stood in for by a second set of segments of the same
// names in this process.

#include "quarn/files/PosewrightBridge.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every test run keeps its segments apart from other runs on the machine.
class BridgeNamespace : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string prefix = "quarntest" + std::to_string(getpid()) + "-" + std::to_string(sRun++) + "-";
        setenv("QUARN_SHARED_NAMESPACE", prefix.c_str(), 1);
    }
    void TearDown() override { unsetenv("QUARN_SHARED_NAMESPACE"); }
    static int sRun;
};
int BridgeNamespace::sRun = 0;

std::vector<uint8_t> WireOf(const BridgeString& s)
{
    std::vector<uint8_t> bytes(64, 0xEE);
    CBridgeCursor cursor(bytes.data(), uint32_t(bytes.size()));
    bytes.resize(s.Write(cursor));
    return bytes;
}

int32_t Word(const uint8_t* map, uint32_t at)
{
    int32_t v;
    std::memcpy(&v, map + at, 4);
    return v;
}
void SetWord(uint8_t* map, uint32_t at, int32_t v)
{
    std::memcpy(map + at, &v, 4);
}

// The other program: its own segment objects on the bridge's keys, taking every message the
// bridge posts (and remembering them).
class CPeerStandIn {
public:
    CPeerStandIn() : staticMap_(PosewrightBridge::kStaticKey), takerMap_(PosewrightBridge::kStaticKey) {}
    ~CPeerStandIn() { Stop(); }
    // The poster and the taking thread each have segment objects of their own: one object is
    // locked from one thread only.
    bool Attach() { return staticMap_.Attach(1) && takerMap_.Attach(1); }
    void StartTaking()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                if (takerMap_.Lock(5)) {
                    uint8_t* map = takerMap_.Data();
                    if (Word(map, 12) == 0) {
                        taken_.push_back(Word(map, 16));
                        SetWord(map, 12, 1);
                    }
                    takerMap_.Unlock();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    void Stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
    }
    // A message of the other program into its mailbox.
    void Post(int32_t message, int32_t value)
    {
        ASSERT_TRUE(staticMap_.Lock(5));
        uint8_t* map = staticMap_.Data();
        SetWord(map, 4, message);
        SetWord(map, 8, value);
        SetWord(map, 0, 0);
        staticMap_.Unlock();
    }
    uint8_t* Map() { return staticMap_.Data(); }
    std::vector<int32_t> Taken()
    {
        Stop();
        return taken_;
    }

private:
    BridgeSharedMemory staticMap_;
    BridgeSharedMemory takerMap_;
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::vector<int32_t> taken_;
};

class CRecordingHost : public CPosewrightHost {
public:
    bool PeerRunning() override { return true; }
    double AnimationTime() override { return 2.5; }
    void NotifyError(const char* text) override { errors.push_back(text); }
    bool SendObject(C3dObject* object) override
    {
        sent.push_back(object);
        return true;
    }
    std::vector<std::string> errors;
    std::vector<C3dObject*> sent;
};

} // namespace

// The text type shares bodies until one side changes, writes its wire form, and gives the
// answers of its table for empty strings and positions out of range.
TEST(BridgeStringTest, SharesBodiesWritesItsWireFormAndHandlesTheEdges)
{
    EXPECT_EQ(WireOf(BridgeString("")), (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(WireOf(BridgeString("abc")), (std::vector<uint8_t>{3, 0, 0, 0, 'a', 'b', 'c'}));
    EXPECT_EQ(WireOf(BridgeString(nullptr)), (std::vector<uint8_t>{0, 0, 0, 0}));

    BridgeString a("hello");
    BridgeString b = a;
    EXPECT_TRUE(a.SharesBodyWith(b));
    b.Append('!');
    EXPECT_FALSE(a.SharesBodyWith(b));
    EXPECT_STREQ(a.Text(), "hello");
    EXPECT_STREQ(b.Text(), "hello!");
    EXPECT_TRUE(a.Mid(0, 99).SharesBodyWith(a)) << "the whole text is the same body";
    EXPECT_STREQ(a.Mid(-3, 2).Text(), "he");
    EXPECT_STREQ(a.Right(3).Text(), "llo");
    EXPECT_STREQ(a.Left(-1).Text(), "");
    EXPECT_EQ(a.Insert(99, " you"), 9);
    EXPECT_STREQ(a.Text(), "hello you");
    EXPECT_EQ(a.ReplaceAll("l", "L"), 2);
    EXPECT_EQ(a.ReplaceAll("x", "x"), 0);
    EXPECT_STREQ(a.Text(), "heLLo you");
    EXPECT_EQ(a.Find("o y"), 4);
    EXPECT_EQ(a.FindLastChar('o'), 7);
    EXPECT_EQ(BridgeString("").FindChar('a'), -1);
    BridgeString padded(" \t pad \n");
    padded.TrimLeft();
    padded.TrimRight();
    EXPECT_STREQ(padded.Text(), "pad");

    // Comparisons: two empty sides are equal, one empty side gives 1 either way; bytes above
    // 0x7F compare unsigned.
    EXPECT_EQ(BridgeString("").Compare(nullptr), 0);
    EXPECT_EQ(BridgeString("").Compare("a"), 1);
    EXPECT_EQ(BridgeString("a").Compare(""), 1);
    EXPECT_EQ(BridgeString("a").Compare("b"), -1);
    EXPECT_EQ(BridgeString("\xE9").Compare("a"), 1);

    // A wire length past the view is refused without reading or allocating.
    uint8_t wire[8] = {0xFF, 0xFF, 0xFF, 0x7F, 'x', 'y', 0, 0};
    CBridgeCursor cursor(wire, sizeof wire);
    BridgeString read("old");
    read.Read(cursor);
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_TRUE(cursor.Overrun());
    uint8_t good[6] = {2, 0, 0, 0, 'o', 'k'};
    CBridgeCursor goodCursor(good, sizeof good);
    EXPECT_EQ(read.Read(goodCursor), 6u);
    EXPECT_STREQ(read.Text(), "ok");
}

// Segment names come from the key in hexadecimal; sizes, keys and attachments fail with their
// codes; the lock is re-entrant within one object and keeps a second one out.
TEST_F(BridgeNamespace, SegmentsAreNamedByTheirKeyAndCountTheirAttachments)
{
    BridgeSharedMemory ab("AB");
    EXPECT_STREQ(ab.NativeName().Text(), "tvsharedmemory-4142");
    EXPECT_STREQ(ab.LockName().Text(), "tvsharedmemory-4142-lock");
    EXPECT_STREQ(ab.CountName().Text(), "tvsharedmemory-4142-ref");
    EXPECT_STREQ(BridgeSharedMemory("\xE9").NativeName().Text(), "tvsharedmemory-e9");

    EXPECT_FALSE(ab.Create(0));
    EXPECT_STREQ(ab.ErrorText().Text(), "The requested size was invalid.");
    BridgeSharedMemory empty("");
    EXPECT_FALSE(empty.Create(16));
    EXPECT_STREQ(empty.ErrorText().Text(), "An issue occurred with the unique identifier key.");
    EXPECT_FALSE(ab.Detach());
    EXPECT_EQ(ab.Error(), BridgeSharedMemory::kDoesNotExist);

    ASSERT_TRUE(ab.Create(64));
    EXPECT_TRUE(ab.Exists());
    ASSERT_TRUE(ab.Attach(1));
    EXPECT_EQ(ab.Size(), 64);
    {
        BridgeSharedMemory other("AB");
        ASSERT_TRUE(other.Attach(1));
        EXPECT_EQ(ab.AttachCount(), 2);
        ab.Data()[5] = 0x5A;
        EXPECT_EQ(other.Data()[5], 0x5A) << "both views show the same bytes";

        // Locked twice, released twice: the other object gets the lock only then.
        ASSERT_TRUE(ab.Lock(1));
        ASSERT_TRUE(ab.Lock(1));
        EXPECT_FALSE(other.Lock(1));
        ab.Unlock();
        EXPECT_FALSE(other.Lock(1));
        ab.Unlock();
        EXPECT_TRUE(other.Lock(1));
        other.Unlock();

        EXPECT_TRUE(other.Detach());
        EXPECT_EQ(ab.AttachCount(), 1);
        EXPECT_TRUE(other.Detach() == false) << "a second detach has nothing to let go";
    }
    EXPECT_EQ(ab.AttachCount(), 1) << "the count never goes below what is attached";

    // Free in mode 2 waits while another process is attached.
    BridgeSharedMemory peer("AB");
    ASSERT_TRUE(peer.Attach(1));
    ASSERT_TRUE(ab.Detach());
    std::atomic<bool> detached{false};
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        detached = true;
        (void)peer.Detach();
    });
    EXPECT_TRUE(ab.Free(2));
    EXPECT_TRUE(detached) << "Free returned before the other attachment went";
    later.join();
    (void)peer.Free(1);
    EXPECT_FALSE(ab.Exists()) << "the name goes with its last handle";
}

// Opening the link clears both mailboxes and says hello; the other program's messages are taken
// once per tick and handled on the user-interface thread; a scene path asked for while the link
// is closed goes out at the other program's next "ready".
TEST_F(BridgeNamespace, TheLinkPostsAndPollsTheMailboxes)
{
    CRecordingHost host;
    auto bridge = std::make_unique<PosewrightBridge>();
    bridge->SetHost(&host);
    bridge->LoadSceneInPeer("/scenes/pose.tvn");
    EXPECT_FALSE(bridge->DynamicMap().Exists()) << "nothing is sent while the link is closed";

    // The other program is up and takes what is posted.
    BridgeSharedMemory created(PosewrightBridge::kStaticKey);
    ASSERT_TRUE(created.Create(PosewrightBridge::kStaticMapSize));
    CPeerStandIn peer;
    ASSERT_TRUE(peer.Attach());
    peer.StartTaking();
    ASSERT_EQ(bridge->OpenLink(0, false), 1);
    EXPECT_TRUE(bridge->LinkOpen());
    EXPECT_TRUE(bridge->TimerRunning());
    bridge->StopTimer();  // the test ticks by hand
    EXPECT_EQ(Word(peer.Map(), 16), PosewrightBridge::eQuarnBridge);

    // "Ready to send 3": taken on the tick, handled on the interface thread.
    peer.Post(PosewrightBridge::eReadyToSend, 3);
    bridge->OnTimer();
    EXPECT_EQ(Word(peer.Map(), 0), 1) << "the message is taken";
    EXPECT_EQ(bridge->ObjectsToReceive(), 0) << "handled only on the interface thread";
    bridge->HandlePendingMessages();
    EXPECT_EQ(bridge->ObjectsToReceive(), 3);
    EXPECT_DOUBLE_EQ(bridge->AnimationStart(), 2.5);
    bridge->OnTimer();
    bridge->HandlePendingMessages();
    EXPECT_EQ(bridge->ObjectsToReceive(), 3) << "no new message: nothing happens";

    // "Ready": the pending scene path goes out in a dynamic map of n + 8 bytes.
    peer.Post(PosewrightBridge::eAppReady, 0);
    bridge->OnTimer();
    bridge->HandlePendingMessages();
    {
        BridgeSharedMemory dynamicMap(PosewrightBridge::kDynamicKey);
        ASSERT_TRUE(dynamicMap.Attach(1));
        const std::string path = "/scenes/pose.tvn";
        ASSERT_EQ(dynamicMap.Size(), int32_t(path.size() + 8));
        EXPECT_EQ(Word(dynamicMap.Data(), 0), 192);
        EXPECT_EQ(Word(dynamicMap.Data(), 4), int32_t(path.size()));
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(dynamicMap.Data() + 8), path.size()), path);
        (void)dynamicMap.Detach();
    }
    EXPECT_TRUE(bridge->ScenePending()) << "pending until the other program closes the map";
    peer.Post(PosewrightBridge::eCloseMap, 0);
    bridge->OnTimer();
    bridge->HandlePendingMessages();
    EXPECT_FALSE(bridge->ScenePending());

    // "Closed": the timer stops and the link is down.
    bridge->StartTimer();
    peer.Post(PosewrightBridge::eAppClosed, 0);
    for (int i = 0; i < 200 && bridge->LinkOpen(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        bridge->HandlePendingMessages();
    }
    EXPECT_FALSE(bridge->LinkOpen());
    EXPECT_FALSE(bridge->TimerRunning());

    const std::vector<int32_t> taken = peer.Taken();
    ASSERT_GE(taken.size(), 4u);
    EXPECT_EQ(taken[0], PosewrightBridge::eQuarnBridge);
    EXPECT_NE(std::find(taken.begin(), taken.end(), PosewrightBridge::eLoadScene), taken.end());
    EXPECT_TRUE(host.errors.empty());
}
