// Windows on a real X server: what the offscreen driver cannot show.

#include "platform/Gdi.h"
#include "platform/WinShim.h"
#include "platform/WinShimInternal.h"
#include "platform/tests/XServerFixture.h"
#include "platform/tests/XInput.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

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

TEST(XWindowDesktop, AWindowMovedAndPaintedBeforeTheEventsAreTakenInStaysWhereItWasPut)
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

namespace {

// A window that paints itself one colour and keeps the keys and clicks it was sent.
struct SXWindowRecord {
    std::vector<UINT> keys;   // WM_KEYDOWN key codes
    std::string typed;        // WM_CHAR characters
    int clicks = 0;
    int paints = 0;
    uint32_t colour = 0;
};
std::map<HWND, SXWindowRecord> gXWindowRecords;

LRESULT XRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    SXWindowRecord& r = gXWindowRecords[window];
    switch (message) {
    case WM_KEYDOWN:
        r.keys.push_back(UINT(wParam));
        return 0;
    case WM_CHAR:
        r.typed += char(wParam);
        return 0;
    case WM_LBUTTONDOWN:
        ++r.clicks;
        return 0;
    case WM_PAINT:
        ++r.paints;
        xtest::PaintWholly(window, r.colour);
        return 0;
    default:
        return platform::DefWindowProc(window, message, wParam, lParam);
    }
}

// Pixels of a colour in a rectangle of the screen.
int XWindowCount(Display* display, const RECT& r, uint32_t rgb)
{
    const int w = r.right - r.left, h = r.bottom - r.top;
    XImage* image = XGetImage(display, DefaultRootWindow(display), r.left, r.top, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += (XGetPixel(image, x, y) & 0xFFFFFF) == rgb;
    XDestroyImage(image);
    return n;
}

// Why the recording windows cannot be tried on the private X server (empty when they can); the
// windowing layer and the records start fresh.
std::string WhyNoRecordingWindows(xtest::CXInput& input)
{
    std::string why;
    if (!xtest::UseXServer(why))
        return why;
    if (!input.Ok())
        return "the X server has no test extension";
    platform::ResetWindowing();
    gXWindowRecords.clear();
    return {};
}

} // namespace

// A dialog and its two fields as the program makes them: the fields show inside the dialog, keys
// the server sends the dialog reach the field holding the focus, clicks reach the field under the
// pointer, and hiding the dialog takes its fields off the screen.
TEST(XWindowDesktop, ChildWindowsShowInsideTheirOwnerAndKeysReachTheFocusedChild)
{
    xtest::CXInput input;
    if (const std::string why = WhyNoRecordingWindows(input); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(platform::RegisterClass("xrecording", &XRecordingProc));
    const HWND dialog = platform::CreateWindow(0, "xrecording", "dialog", WS_POPUP, 200, 150, 300, 200, 0, 0, nullptr);
    gXWindowRecords[dialog].colour = 0xFF2040A0u;
    const HWND first = platform::CreateWindow(0, "xrecording", "", WS_CHILD | WS_VISIBLE, 220, 170, 80, 20, dialog, 0, nullptr);
    const HWND second = platform::CreateWindow(0, "xrecording", "", WS_CHILD | WS_VISIBLE, 220, 200, 80, 20, dialog, 0, nullptr);
    gXWindowRecords[first].colour = 0xFFF0F0F0u;
    gXWindowRecords[second].colour = 0xFF30C030u;
    EXPECT_EQ(platform::DisplayWindow_(first), nullptr) << "no display window of its own";
    (void)platform::ShowWindow(dialog, true);
    (void)platform::BringToFront(dialog);
    xtest::Pump(300);

    Display* display = input.Display();
    EXPECT_EQ(XWindowCount(display, RECT{220, 170, 300, 190}, 0xF0F0F0), 80 * 20) << "the first field, in the dialog";
    EXPECT_EQ(XWindowCount(display, RECT{220, 200, 300, 220}, 0x30C030), 80 * 20) << "the second field";
    EXPECT_GT(XWindowCount(display, RECT{320, 170, 500, 350}, 0x2040A0), 100 * 100) << "the dialog around them";

    // Keys typed with the pointer over the dialog reach the second field once it holds the focus.
    (void)platform::SetFocus(second);
    input.MoveTo(400, 300);
    input.Type("4.5");
    input.Key(XK_Tab);
    xtest::Pump(100);
    EXPECT_EQ(gXWindowRecords[second].typed, "4.5\t");
    EXPECT_TRUE(gXWindowRecords[dialog].typed.empty());
    EXPECT_TRUE(gXWindowRecords[first].typed.empty());
    ASSERT_FALSE(gXWindowRecords[second].keys.empty());
    EXPECT_EQ(gXWindowRecords[second].keys.back(), UINT(VK_TAB));
    // Without a focused child the dialog takes them.
    (void)platform::SetFocus(0);
    input.Type("7");
    xtest::Pump(100);
    EXPECT_EQ(gXWindowRecords[dialog].typed, "7");

    // A click on a field reaches the field; beside it, the dialog.
    input.Click(240, 180);
    input.Click(400, 300);
    xtest::Pump(100);
    EXPECT_EQ(gXWindowRecords[first].clicks, 1);
    EXPECT_EQ(gXWindowRecords[dialog].clicks, 1);

    // A field moved with the dialog stays in it; a hidden field leaves the dialog's colour behind.
    (void)platform::ShowWindow(first, false);
    xtest::Pump(200);
    EXPECT_EQ(XWindowCount(display, RECT{220, 170, 300, 190}, 0x2040A0), 80 * 20) << "the hidden field is gone";
    (void)platform::MoveWindow(dialog, 300, 250, 300, 200);
    xtest::Pump(300);
    EXPECT_EQ(platform::GetWindowRect(second).left, 320);
    EXPECT_EQ(XWindowCount(display, RECT{320, 300, 400, 320}, 0x30C030), 80 * 20) << "the field moved with the dialog";
    // Hiding the dialog takes its fields off the screen.
    (void)platform::ShowWindow(dialog, false);
    xtest::Pump(300);
    EXPECT_EQ(XWindowCount(display, RECT{320, 300, 400, 320}, 0x30C030), 0);
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xrecording");
}

// A window that another one covered shows its picture again when the other goes, sent from what
// it last presented rather than drawn anew; after a change of size it is drawn anew.
TEST(XWindowDesktop, AnUncoveredWindowShowsItsPictureAgainWithoutBeingDrawnAnew)
{
    xtest::CXInput input;
    if (const std::string why = WhyNoRecordingWindows(input); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(platform::RegisterClass("xrecording", &XRecordingProc));
    const HWND below = platform::CreateWindow(0, "xrecording", "below", WS_POPUP, 100, 100, 300, 200, 0, 0, nullptr);
    const HWND over = platform::CreateWindow(0, "xrecording", "over", WS_POPUP, 150, 150, 100, 80, 0, 0, nullptr);
    gXWindowRecords[below].colour = 0xFFC03020u;
    gXWindowRecords[over].colour = 0xFF2050C0u;
    (void)platform::ShowWindow(below, true);
    (void)platform::BringToFront(below);
    xtest::Pump(300);
    Display* display = input.Display();
    ASSERT_EQ(XWindowCount(display, RECT{100, 100, 400, 300}, 0xC03020), 300 * 200);

    (void)platform::ShowWindow(over, true);
    (void)platform::BringToFront(over);
    xtest::Pump(300);
    ASSERT_EQ(XWindowCount(display, RECT{150, 150, 250, 230}, 0x2050C0), 100 * 80) << "the other window over it";
    const int paints = gXWindowRecords[below].paints;
    (void)platform::ShowWindow(over, false);
    xtest::Pump(300);
    EXPECT_EQ(XWindowCount(display, RECT{100, 100, 400, 300}, 0xC03020), 300 * 200) << "the uncovered part shown again";
    EXPECT_EQ(gXWindowRecords[below].paints, paints) << "not drawn anew";

    // A new size has a new surface, which the window draws.
    ASSERT_TRUE(platform::MoveWindow(below, 100, 100, 340, 220));
    xtest::Pump(300);
    EXPECT_GT(gXWindowRecords[below].paints, paints);
    EXPECT_EQ(XWindowCount(display, RECT{100, 100, 440, 320}, 0xC03020), 340 * 220);
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xrecording");
}

namespace {

// The top-level window of the X server whose name is name, or 0.
::Window XWindowNamed(::Display* display, const char* name)
{
    ::Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (!XQueryTree(display, root, &root, &parent, &children, &count))
        return 0;
    // The display layer names its windows in the window manager's own property.
    const Atom property = XInternAtom(display, "_NET_WM_NAME", 0);
    for (unsigned int i = 0; i < count && !found; ++i) {
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* title = nullptr;
        XWindowAttributes a;
        if (XGetWindowProperty(display, children[i], property, 0, 256, 0, AnyPropertyType, &type, &format, &items,
                               &after, &title) == 0 && title) {
            if (std::string(reinterpret_cast<char*>(title), items) == name &&
                XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable)
                found = children[i];
            XFree(title);
        }
    }
    if (children)
        XFree(children);
    return found;
}

} // namespace

// An error told where a display is present shows a message box with its caption and text; the
// program waits until the user answers it: here a click on the box's button, or failing that
// Return with the pointer over the box.
TEST(XWindowDesktop, AMessageBoxShowsUntilItIsAnswered)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    xtest::CXInput input;
    if (!input.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("xwindow", &XWindowProc));
    const HWND owner = platform::CreateWindow(0, "xwindow", "owner", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, 0, 0, nullptr);
    Settle(200);
    std::atomic<bool> answered{false};
    std::atomic<bool> seen{false};
    input.SetPumping(false);
    std::thread hand([&] {
        ::Display* display = input.Display();
        for (int i = 0; i < 300 && !answered.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const ::Window box = XWindowNamed(display, "Quarn test box");
            XWindowAttributes a;
            ::Window child = 0;
            int x = 0, y = 0;
            if (!box || !XGetWindowAttributes(display, box, &a) ||
                !XTranslateCoordinates(display, box, DefaultRootWindow(display), 0, 0, &x, &y, &child))
                continue;
            seen = true;
            // The box's one button sits in the middle of its lower third; the keys go to the window
            // under the pointer.
            if (i % 2 == 0)
                input.Click(x + a.width / 2, y + a.height * 3 / 4);
            else {
                input.MoveTo(x + a.width / 2, y + a.height / 2);
                input.Key(XK_Return);
            }
        }
        if (!answered.load()) {
            std::fprintf(stderr, "the message box was not answered (%s)\n", seen.load() ? "shown" : "never seen");
            std::_Exit(1);
        }
    });
    const auto begin = std::chrono::steady_clock::now();
    testing::internal::CaptureStderr();
    platform::MessageBox(owner, "The file could not be read.", "Quarn test box", MB_ICONERROR);
    answered = true;
    hand.join();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quarn test box: The file could not be read.\n")
        << "the error output has the text too";
    EXPECT_TRUE(seen.load()) << "the box showed on the display";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count(), 20.0);
    EXPECT_EQ(XWindowNamed(input.Display(), "Quarn test box"), ::Window(0)) << "the box is gone";
    (void)platform::DestroyWindow(owner);
}

// A pop-up closed just before a message box leaves its picture on the window below until that
// window draws again: it is drawn before the box, which holds the program until it is answered.
TEST(XWindowDesktop, AWindowUncoveredJustBeforeAMessageBoxIsDrawnWhileTheBoxShows)
{
    xtest::CXInput input;
    if (const std::string why = WhyNoRecordingWindows(input); !why.empty())
        GTEST_SKIP() << why;
    ASSERT_TRUE(platform::RegisterClass("xrecording", &XRecordingProc));
    const HWND under = platform::CreateWindow(0, "xrecording", "under", WS_POPUP | WS_VISIBLE, 20, 20, 200, 150, 0, 0, nullptr);
    const HWND popup = platform::CreateWindow(0, "xrecording", "popup", WS_POPUP, 40, 40, 60, 40, 0, 0, nullptr);
    gXWindowRecords[under].colour = 0xFF2040A0u;
    gXWindowRecords[popup].colour = 0xFFF0F0F0u;
    xtest::Pump(200);
    (void)platform::ShowWindow(popup, true);
    (void)platform::BringToFront(popup);
    xtest::Pump(200);
    Display* display = input.Display();
    const RECT place{40, 40, 100, 80};
    ASSERT_EQ(XWindowCount(display, place, 0xF0F0F0), 60 * 40) << "the pop-up shows";
    (void)platform::ShowWindow(popup, false);
    std::atomic<bool> answered{false};
    std::atomic<int> drawn{-1};
    input.SetPumping(false);
    std::thread hand([&] {
        for (int i = 0; i < 300 && !answered.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const ::Window box = XWindowNamed(display, "Quarn test box");
            XWindowAttributes a;
            ::Window child = 0;
            int x = 0, y = 0;
            if (!box || !XGetWindowAttributes(display, box, &a) ||
                !XTranslateCoordinates(display, box, DefaultRootWindow(display), 0, 0, &x, &y, &child))
                continue;
            if (drawn.load() < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                drawn = XWindowCount(display, place, 0x2040A0);
            }
            input.Click(x + a.width / 2, y + a.height * 3 / 4);
        }
        if (!answered.load()) {
            std::fprintf(stderr, "the message box was not answered\n");
            std::_Exit(1);
        }
    });
    testing::internal::CaptureStderr();
    platform::MessageBox(0, "The file could not be read.", "Quarn test box", MB_ICONERROR);
    answered = true;
    hand.join();
    (void)testing::internal::GetCapturedStderr();
    EXPECT_EQ(drawn.load(), 60 * 40) << "pixels of the window below drawn where the pop-up was, while the box shows";
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xrecording");
}

// A window manager's frame can go while the display library still asks about it (the frame of
// a window that unmapped): the server's error about a window that went away does not end the
// program, and the display goes on answering.
TEST(XWindowDesktop, AnErrorAboutAWindowThatWentAwayDoesNotEndTheProgram)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("xwindow", &XWindowProc));
    const HWND w = platform::CreateWindow(0, "xwindow", "gone", WS_POPUP | WS_VISIBLE, 40, 40, 100, 60, 0, 0, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(platform::DisplayWindow_(w), &info), SDL_TRUE);
    ::Display* display = info.info.x11.display;
    // A window of the server's that is destroyed at once: its number stays unused.
    const ::Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    XDestroyWindow(display, gone);
    int x = 0, y = 0;
    ::Window child = 0;
    (void)XTranslateCoordinates(display, gone, DefaultRootWindow(display), 0, 0, &x, &y, &child);
    XSync(display, False);
    EXPECT_TRUE(XTranslateCoordinates(display, info.info.x11.window, DefaultRootWindow(display), 0, 0, &x, &y, &child));
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xwindow");
}

// A drag turns the display's relative pointer mode on after its first moves may already wait in
// the queue (a busy machine takes the press in late): the switch keeps them, in their order, and
// a waiting move counts by its offsets.
TEST(XWindowDesktop, MovesWaitingWhenADragBeginsAreKept)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("xwindow", &XWindowProc));
    const HWND w = platform::CreateWindow(0, "xwindow", "drag", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, 0, 0, nullptr);
    SDL_Window* sdl = platform::DisplayWindow_(w);
    ASSERT_NE(sdl, nullptr) << SDL_GetError();
    Settle(300);
    const POINT before = platform::GetCursorPos();
    for (const Uint32 type : {Uint32(SDL_MOUSEMOTION), Uint32(SDL_MOUSEBUTTONUP)}) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(sdl);
            e.motion.x = 57;
            e.motion.y = 20;
            e.motion.xrel = 7;
        } else {
            e.button.windowID = SDL_GetWindowID(sdl);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = 1;
            e.button.x = 57;
            e.button.y = 20;
        }
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    EXPECT_FALSE(platform::SetRelativePointer(true));
    platform::PollInput();
    std::vector<UINT> seen;
    MSG m;
    while (platform::PeekMessage(m, 0, 0, 0, true)) {
        if (m.message == WM_MOUSEMOVE)
            EXPECT_EQ(int16_t(m.lParam & 0xFFFF), before.x + 7 - 100) << "the waiting move counts by its offset";
        if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP)
            seen.push_back(m.message);
    }
    EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_TRUE(platform::SetRelativePointer(false));
    (void)platform::DestroyWindow(w);
}

// Outside every window of the program the cursor follows the display's pointer; moves fed as the
// display's (after the program warped the pointer, before the display is asked again) stand
// until the display's pointer moves on.
TEST(XWindowDesktop, MovesTakenInAfterTheProgramWarpedThePointerStand)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    xtest::CXInput input;
    if (!input.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("xwindow", &XWindowProc));
    const HWND w = platform::CreateWindow(0, "xwindow", "warp", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, 0, 0, nullptr);
    ASSERT_NE(platform::DisplayWindow_(w), nullptr) << SDL_GetError();
    input.Click(200, 150);
    Settle(300);
    platform::InjectActivation(true);
    ASSERT_TRUE(platform::IsAppActive());
    const auto cursorAt = [](int x, int y) {
        const POINT at = platform::GetCursorPos();
        return at.x == x && at.y == y;
    };
    input.MoveTo(450, 350);
    Settle(150);
    EXPECT_TRUE(cursorAt(450, 350)) << "the display's pointer outside the window is followed";
    // Warped, and a move taken in before the display is asked again.
    platform::SetCursorPos(POINT{500, 400});
    platform::InjectPointerMove(POINT{520, 410});
    Settle(150);
    EXPECT_TRUE(cursorAt(520, 410)) << "the move taken in stands; the cursor is at " << platform::GetCursorPos().x
                                    << ", " << platform::GetCursorPos().y;
    ASSERT_TRUE(platform::IsAppActive());
    input.MoveTo(600, 450);
    Settle(150);
    EXPECT_TRUE(cursorAt(600, 450)) << "the display's pointer moving on is followed";
    (void)platform::DestroyWindow(w);
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xwindow");
}

// On a server without a window manager the keyboard stays with the program: a click gives it to
// the clicked window, and a pop-up that held it hands it to its owner as it closes. Keys typed
// with the pointer away from every window then still reach the owner.
TEST(XWindowDesktop, TheKeyboardGoesToTheClickedWindowAndBackToTheOwnerWhenAPopUpCloses)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    xtest::CXInput input;
    if (!input.Ok())
        GTEST_SKIP() << "the X server has no test extension";
    platform::ResetWindowing();
    gXWindowRecords.clear();
    ASSERT_TRUE(platform::RegisterClass("xfocus", &XRecordingProc));
    const HWND owner = platform::CreateWindow(0, "xfocus", "owner", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, 0, 0, nullptr);
    gXWindowRecords[owner].colour = 0xFF808080u;
    ASSERT_NE(platform::DisplayWindow_(owner), nullptr) << SDL_GetError();
    xtest::Pump(300);
    Display* display = input.Display();
    auto focusIsNone = [&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus == 0;
    };

    // The focus went to no window (as the display library's raise leaves it when its window
    // unmaps); a click on the window brings the keys back.
    XSetInputFocus(display, 0, 0 /* revert to no window */, CurrentTime);
    XSync(display, 0);
    input.Click(200, 200);
    xtest::Pump(100);
    input.MoveTo(900, 700);
    input.Type("a");
    xtest::Pump(150);
    EXPECT_EQ(gXWindowRecords[owner].typed, "a") << "the clicked window holds the keyboard";

    // A pop-up of the window takes the keyboard and closes, as a menu does.
    const HWND popup = platform::CreateWindow(0, "xfocus", "popup", WS_POPUP, 150, 150, 100, 80, owner, 0, nullptr);
    gXWindowRecords[popup].colour = 0xFFC0C0C0u;
    (void)platform::ShowWindow(popup, true);
    (void)platform::SetForegroundWindow(popup);
    xtest::Pump(200);
    XSetInputFocus(display, XWindowNamed(display, "popup"), 0 /* revert to no window */, CurrentTime);
    XSync(display, 0);
    input.Type("b");
    xtest::Pump(150);
    EXPECT_EQ(gXWindowRecords[popup].typed, "b");
    (void)platform::SendMessage(popup, WM_CLOSE, 0, 0);
    xtest::Pump(200);
    EXPECT_FALSE(focusIsNone()) << "the owner took the keyboard";
    input.Type("c");
    xtest::Pump(150);
    EXPECT_EQ(gXWindowRecords[owner].typed, "ac");

    // The same when the pop-up only hides.
    const HWND hidden = platform::CreateWindow(0, "xfocus", "hidden", WS_POPUP, 150, 150, 100, 80, owner, 0, nullptr);
    (void)platform::ShowWindow(hidden, true);
    xtest::Pump(200);
    XSetInputFocus(display, XWindowNamed(display, "hidden"), 0 /* revert to no window */, CurrentTime);
    XSync(display, 0);
    xtest::Pump(50);
    (void)platform::ShowWindow(hidden, false);
    xtest::Pump(200);
    input.Type("d");
    xtest::Pump(150);
    EXPECT_EQ(gXWindowRecords[owner].typed, "acd");
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xfocus");
}

// A shown window placed outside every screen (the menu bar's window while it hides) is not
// mapped on the display, where a window manager would pull it back onto a corner of the screen;
// moved onto the screen it maps, moved off again it unmaps, and it stays shown all along.
TEST(XWindowDesktop, AShownWindowOffEveryScreenIsNotMappedOnTheDisplay)
{
    std::string why;
    if (!xtest::UseXServer(why))
        GTEST_SKIP() << why;
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("xoff", &XWindowProc));
    xtest::CXInput input;
    ::Display* display = input.Display();
    ASSERT_NE(display, nullptr);
    const HWND w = platform::CreateWindow(0, "xoff", "off screen", WS_POPUP | WS_VISIBLE, -5000, -5000, 400, 20, 0, 0,
                                          nullptr);
    ASSERT_NE(platform::DisplayWindow_(w), nullptr) << SDL_GetError();
    Settle(300);
    EXPECT_EQ(XWindowNamed(display, "off screen"), ::Window(0)) << "made off every screen";
    const struct {
        int32_t x, y;
        bool mapped;
    } places[] = {{0, 0, true}, {-5000, -5000, false}, {-390, -10, true}, {1920 * 4, 0, false}};
    for (const auto& place : places) {
        ASSERT_TRUE(platform::MoveWindow(w, place.x, place.y, -1, -1));
        Settle(300);
        EXPECT_EQ(XWindowNamed(display, "off screen") != 0, place.mapped) << place.x << ", " << place.y;
        EXPECT_TRUE(platform::IsWindowVisible(w));
    }
    ASSERT_TRUE(platform::ShowWindow(w, false));
    ASSERT_FALSE(platform::ShowWindow(w, true));
    Settle(200);
    EXPECT_EQ(XWindowNamed(display, "off screen"), ::Window(0)) << "shown again off every screen";
    platform::ResetWindowing();
    (void)platform::UnregisterClass("xoff");
}
