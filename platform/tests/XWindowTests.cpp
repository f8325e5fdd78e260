// Windows on a real X server: what the offscreen driver cannot show.

#include "platform/Gdi.h"
#include "platform/WinShim.h"
#include "platform/WinShimInternal.h"
#include "platform/tests/XServerFixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// The X11 display starts the desktop bus library, which keeps one allocation until the process
// ends: not ours to free.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\n";
}

namespace {

LRESULT XWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// Takes in and drops what the display says for a while.
void Settle(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        platform::PollInput();
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

TEST(XWindow, AWindowMovedAndPaintedBeforeTheEventsAreTakenInStaysWhereItWasPut)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("xwindow", &XWindowProc));
    const HWND w = platform::CreateWindow(0, "xwindow", "x", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, 0, 0, nullptr);
    ASSERT_NE(platform::DisplayWindow_(w), nullptr) << SDL_GetError();
    ASSERT_TRUE(platform::MoveWindow(w, 300, 200, 200, 100));
    HDC dc = platform::GetDC(w);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(platform::FillSolidRect(dc, RECT{0, 0, 200, 100}, MakeColorRef(200, 40, 40)));
    EXPECT_TRUE(platform::ReleaseDC(w, dc));
    Settle(400);

    const RECT r = platform::GetWindowRect(w);
    EXPECT_EQ(r.left, 300);
    EXPECT_EQ(r.top, 200);
    {
        int x = 0, y = 0;
        SDL_GetWindowPosition(platform::DisplayWindow_(w), &x, &y);
        EXPECT_EQ(x, 300) << "shown";
        EXPECT_EQ(y, 200) << "shown";
    }
    // A window made again (as for OpenGL) comes where the window is, and the display agrees.
    SDL_Window* again = platform::OpenGLDisplayWindow_(w);
    if (again) {
        Settle(200);
        int x = 0, y = 0;
        SDL_GetWindowPosition(again, &x, &y);
        EXPECT_EQ(x, 300);
        EXPECT_EQ(y, 200);
    }
    platform::ResetWindowing();
}
