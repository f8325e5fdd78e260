// Windows on a real X server under a click-to-focus window manager (openbox): what a bare
// server cannot show. The cases skip where openbox is not installed.

#include "platform/Gdi.h"
#include "platform/WinShim.h"
#include "platform/WinShimInternal.h"
#include "platform/tests/XServerFixture.h"
#include "platform/tests/XInput.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>

#include <chrono>
#include <csignal>
#include <map>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// openbox on the test's server, from the constructor to the destructor. Running() is false when
// it is not installed or did not take over the screen within a few seconds.
class CWindowManager {
public:
    explicit CWindowManager(::Display* display)
    {
        const char* openbox = "/usr/bin/openbox";
        if (!display || access(openbox, X_OK) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            execl(openbox, openbox, "--sm-disable", static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid_ < 0)
            return;
        // A window manager that took the screen names its check window on the root.
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", 0);
        for (int i = 0; i < 100 && !running_; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, 0, XA_WINDOW, &type, &format,
                                   &count, &after, &data) == 0 &&
                count == 1)
                running_ = true;
            if (data)
                XFree(data);
        }
    }
    ~CWindowManager()
    {
        if (pid_ > 0) {
            (void)kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;
    bool Running() const { return running_; }

private:
    pid_t pid_ = -1;
    bool running_ = false;
};

// A window that paints itself one colour and counts the left presses and releases it was sent.
struct SClickRecord {
    int downs = 0;
    int ups = 0;
    uint32_t colour = 0;
};
std::map<HWND, SClickRecord> gClickRecords;

LRESULT ClickRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SClickRecord& r = gClickRecords[window];
    switch (message) {
    case WM_LBUTTONDOWN:
        ++r.downs;
        return 0;
    case WM_LBUTTONUP:
        ++r.ups;
        return 0;
    case WM_PAINT:
        xtest::PaintWholly(window, r.colour);
        return 0;
    default:
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
}

// The test's server with openbox on it, a fresh windowing layer, and two windows side by side
// of the class name given.
class XWindowManagerDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (!xtest::UseXServer(why))
            GTEST_SKIP() << why;
        if (!input_.Ok())
            GTEST_SKIP() << "the X server has no test extension";
        manager_ = std::make_unique<CWindowManager>(input_.Display());
        if (!manager_->Running())
            GTEST_SKIP() << "openbox is not installed or did not start";
        platform::ResetWindowing();
        gClickRecords.clear();
        ASSERT_TRUE(platform::RegisterClass("xclicks", &ClickRecordingProc));
        left_ = platform::CreateWindow(0, "xclicks", "left", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0, nullptr);
        right_ = platform::CreateWindow(0, "xclicks", "right", WS_POPUP | WS_VISIBLE, 500, 100, 300, 200, 0, 0, nullptr);
        gClickRecords[left_].colour = 0xFF808080u;
        gClickRecords[right_].colour = 0xFF30C030u;
        ASSERT_NE(platform::DisplayWindow_(left_), nullptr) << SDL_GetError();
        ASSERT_NE(platform::DisplayWindow_(right_), nullptr) << SDL_GetError();
        xtest::Pump(500);
        ready_ = true;
    }
    void TearDown() override
    {
        platform::ResetWindowing();
        if (ready_)
            (void)platform::UnregisterClass("xclicks");
        manager_.reset();
    }

    xtest::CXInput input_;
    std::unique_ptr<CWindowManager> manager_;
    HWND left_ = 0, right_ = 0;
    bool ready_ = false;
};

} // namespace

// The window manager gives the keyboard to the window clicked; the click that does so, however
// short, still reaches the window (a palette, the menu bar), as every click after it does.
TEST_F(XWindowManagerDesktop, AClickThatMovesTheKeyboardToAnotherWindowReachesIt)
{
    // Press and release go out together (a click of 0 ms), each on the window that does not
    // hold the keyboard (at other points of the two windows: no click pairs as a double click).
    constexpr int kRounds = 6;
    for (int i = 0; i < kRounds; ++i) {
        if (i % 2)
            input_.Click(250, 200);
        else
            input_.Click(700, 250);
        xtest::Pump(200);
    }
    EXPECT_EQ(gClickRecords[right_].downs, kRounds / 2);
    EXPECT_EQ(gClickRecords[left_].downs, kRounds / 2);
    EXPECT_EQ(gClickRecords[right_].ups, kRounds / 2);
    EXPECT_EQ(gClickRecords[left_].ups, kRounds / 2);
}

// Bringing a window to the front only restacks it: the window manager is not asked to give it
// the keyboard, which stays with the window the user clicked (a menu that click opened would
// close on losing it).
TEST_F(XWindowManagerDesktop, BringingAWindowToTheFrontLeavesTheKeyboardWithTheClickedWindow)
{
    SDL_Window* clickedSdl = platform::DisplayWindow_(left_);
    input_.Click(250, 200);
    ASSERT_TRUE(xtest::PumpUntil([&] { return platform::HoldsDisplayFocus_(clickedSdl); }))
        << "the window manager gives the clicked window the keyboard";

    (void)platform::BringToFront(right_);
    xtest::Pump(400);
    EXPECT_TRUE(platform::HoldsDisplayFocus_(clickedSdl)) << "the keyboard stayed with the clicked window";
}
