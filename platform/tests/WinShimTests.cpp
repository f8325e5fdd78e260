/*
 * Exercises a layer that follows the Win32 window and message model on top of SDL. Input enters
 * through the Inject calls, through posted messages or as SDL events that PollInput turns into
 * queued messages; the tests then take those with PeekMessage and compare them field by field.
 * Messages sent straight to a window procedure are gathered in gSeen instead. Windowing state is
 * global to the process, so the fixture resets it before and after a test and registers the class
 * "test" again in between. Tests that need a real SDL window skip themselves where there is none.
 */
#include "platform/WinShim.h"

#include "platform/WinShimInternal.h"
#include "platform/tests/DropEvents.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

struct SSeen {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by RecordingProc in the order of its calls, so a message that is queued but not
// dispatched does not show up here. It has no lock: the procedure must run on one thread at a
// time.
std::vector<SSeen> gSeen;
void* gCreateParam = nullptr;
// While this is true RecordingProc answers 0 to WM_NCCREATE, the Win32 way for a window to refuse
// its own creation. SetUp puts it back to false, so a test that sets it does not spoil the next.
bool gRefuseCreation = false;

LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before any early return, so the messages of a refused window are kept as well.
    gSeen.push_back({window, message, wParam, lParam});
    if (message == WM_NCCREATE) {
        // For WM_NCCREATE lParam points to a CREATESTRUCT that belongs to the creating call; the
        // parameter is copied out because that structure need not outlive the message.
        gCreateParam = reinterpret_cast<CREATESTRUCT*>(lParam)->lpCreateParams;
        if (gRefuseCreation)
            return 0;
    }
    // The default answer to WM_NCCREATE is what lets creation go on, so falling through here is
    // the accepting path.
    return platform::DefWindowProc(window, message, wParam, lParam);
}

class WinShim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before RegisterClass: a name can be registered once, and a class left by an
        // earlier test would make the assertion below fail.
        platform::ResetWindowing();
        gSeen.clear();
        gRefuseCreation = false;
        ASSERT_TRUE(platform::RegisterClass("test", &RecordingProc));
    }
    void TearDown() override { platform::ResetWindowing(); }

    // The default window covers x 100 to 299 and y 50 to 149, has no owner and no caption. Later
    // tests compute client points and rectangles from these numbers, so changing them breaks those
    // sums. The fixture itself travels as the creation parameter.
    HWND MakeWindow(int32_t x = 100, int32_t y = 50)
    {
        return platform::CreateWindow(0, "test", "t", WS_POPUP | WS_VISIBLE, x, y, 200, 100, 0, 0, this);
    }

    // The queued messages, without the paint that every shown window asks for.
    std::vector<UINT> Drain(HWND window = 0)
    {
        // Window 0 takes messages of all windows, and the range 0, 0 sets no limit on the kind.
        // Messages are removed but not dispatched, so RecordingProc does not hear of them. A paint
        // is taken like the rest and just left out of the result.
        std::vector<UINT> out;
        MSG m;
        while (platform::PeekMessage(m, window, 0, 0, true)) {
            if (m.message != WM_PAINT)
                out.push_back(m.message);
        }
        return out;
    }
};

} // namespace

TEST_F(WinShim, CreationSendsItsTwoMessagesWithTheParameterAndARefusalLeavesNoWindow)
{
    HWND w = MakeWindow();
    ASSERT_NE(w, 0);
    // Both messages are sent during CreateWindow, so they are already recorded here without the
    // queue being read.
    ASSERT_GE(gSeen.size(), 2u);
    EXPECT_EQ(gSeen[0].message, UINT(WM_NCCREATE));
    EXPECT_EQ(gSeen[1].message, UINT(WM_CREATE));
    EXPECT_EQ(gCreateParam, this);
    EXPECT_FALSE(platform::RegisterClass("test", &RecordingProc)) << "a class name is registered once";
    EXPECT_EQ(platform::CreateWindow(0, "nope", "", 0, 0, 0, 1, 1, 0, 0, nullptr), 0);

    gRefuseCreation = true;
    gSeen.clear();
    HWND refused = MakeWindow();
    EXPECT_EQ(refused, 0);
    // The refused window is still told of its end: WM_NCDESTROY comes last although its handle was
    // never given to the caller.
    EXPECT_EQ(gSeen.back().message, UINT(WM_NCDESTROY));

    EXPECT_TRUE(platform::DestroyWindow(w));
    EXPECT_FALSE(platform::IsWindow(w));
    // The handle no longer names a window, so a second destruction reports failure.
    EXPECT_FALSE(platform::DestroyWindow(w));
}

TEST_F(WinShim, TheQueueIsFirstInFirstOutAndFiltersByWindowAndRange)
{
    HWND a = MakeWindow(), b = MakeWindow();
    ASSERT_TRUE(platform::PostMessage(a, WM_USER + 1, 0, 0));
    ASSERT_TRUE(platform::PostMessage(b, WM_USER + 2, 0, 0));
    ASSERT_TRUE(platform::PostMessage(a, WM_USER + 3, 0, 0));
    EXPECT_FALSE(platform::PostMessage(999, WM_USER, 0, 0));

    MSG m;
    // Peeks without removing. The queue holds 1 for a, 2 for b and 3 for a (counted from WM_USER);
    // the range 2 to 3 passes over the first and finds b's. Taking a's messages next gives 1 and
    // 3, which leaves b's 2 to vanish with its window.
    ASSERT_TRUE(platform::PeekMessage(m, 0, WM_USER + 2, WM_USER + 3, false));
    EXPECT_EQ(m.message, UINT(WM_USER + 2));
    EXPECT_EQ(Drain(a), (std::vector<UINT>{WM_USER + 1, WM_USER + 3}));
    platform::DestroyWindow(b);
    EXPECT_TRUE(Drain().empty()) << "a destroyed window's messages go with it";
}

// Two workers post while the interface thread takes, flushes, translates and makes and destroys
// windows: every message posted to the window that stays arrives once, each worker's in order.
TEST_F(WinShim, PostsFromOtherThreadsMeetTheInterfaceThreadsTakingSafely)
{
    constexpr int kPosts = 20000;
    const HWND a = MakeWindow();
    ASSERT_NE(a, 0);
    // Handle of a window that comes and goes. Workers ignore the result of posting to it, because
    // it may be 0 or may be destroyed between the load and the post.
    std::atomic<HWND> other{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 2; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i) {
                // wParam names the worker and lParam counts its posts, which lets the receiver
                // check the order of each worker apart from the other's.
                ASSERT_TRUE(platform::PostMessage(a, WM_USER + 1, WPARAM(t), LPARAM(i)));
                (void)platform::PostMessage(other.load(), WM_USER + 2, 0, 0);
            }
        });
    int next[2] = {0, 0};
    bool ordered = true;
    MSG m;
    // Bounds the loop, so that a lost message ends in failed counts after a minute instead of a
    // test that hangs.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int round = 0; next[0] + next[1] < 2 * kPosts && std::chrono::steady_clock::now() < until; ++round) {
        // The narrow range takes just the counted messages and leaves the rest for the flushes
        // below.
        while (platform::PeekMessage(m, a, WM_USER + 1, WM_USER + 1, true)) {
            const int t = int(m.wParam) & 1;
            // next[t] is the number expected from worker t. If 0, 1, 3 arrive, the 3 meets an
            // expected 2 and ordered turns false for good, while next moves on to 4; a repeated
            // number is caught the same way.
            ordered = ordered && m.lParam == next[t];
            next[t] = int(m.lParam) + 1;
        }
        ASSERT_TRUE(platform::PostMessage(a, WM_USER + 3, 0, 0));
        // Clears this round's own message and the posts to the passing window. The range must not
        // reach down to WM_USER + 1, or counted messages would be thrown away and the totals fall
        // short.
        platform::FlushMessages(WM_USER + 2, WM_USER + 3);
        MSG key;
        key.hwnd = a;
        key.message = WM_KEYDOWN;
        key.wParam = 'A';
        (void)platform::TranslateMessage(key);
        // Translating the key above queued a WM_CHAR for the window that stays; without this flush
        // one more would pile up each round.
        platform::FlushMessages(WM_CHAR, WM_CHAR);
        if (round % 8 == 0) {
            const HWND made = MakeWindow();
            // The handle is shown to the workers and withdrawn before the window goes, yet a
            // worker that has already loaded it may still post during or after the destruction.
            other = made;
            other = 0;
            platform::DestroyWindow(made);
        }
    }
    // The workers use this function's locals by reference, and a std::thread destroyed while
    // joinable ends the program, so both must be joined before returning.
    for (std::thread& w : workers)
        w.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(next[0], kPosts);
    EXPECT_EQ(next[1], kPosts);
}

TEST_F(WinShim, KeysGiveTheirCharacterWithTheSameParameterAndSystemKeysUnderAlt)
{
    HWND w = MakeWindow();
    platform::InjectKey(w, 'Q', true);
    MSG key;
    ASSERT_TRUE(platform::PeekMessage(key, w, 0, 0, true));
    EXPECT_EQ(key.message, UINT(WM_KEYDOWN));
    EXPECT_EQ(key.wParam, WPARAM('Q'));
    EXPECT_TRUE(platform::IsKeyDown('Q'));
    EXPECT_TRUE(platform::TranslateMessage(key));
    MSG ch;
    ASSERT_TRUE(platform::PeekMessage(ch, w, 0, 0, true));
    EXPECT_EQ(ch.message, UINT(WM_CHAR));
    // The key code is the capital 'Q' whatever the modifiers; the character is small because Shift
    // and Caps Lock are off.
    EXPECT_EQ(ch.wParam, WPARAM('q'));
    EXPECT_EQ(ch.lParam, key.lParam);
    platform::InjectKey(w, 'Q', false);
    EXPECT_FALSE(platform::IsKeyDown('Q'));

    platform::InjectKey(w, VK_MENU, true);
    platform::InjectKey(w, 'F', true);
    // The WM_KEYUP is Q's release from above, still queued. With Alt held, both Alt's own press
    // and F's arrive as system keys.
    EXPECT_EQ(Drain(w), (std::vector<UINT>{WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYDOWN}));

    for (bool down : {true, false, true, false})
        platform::InjectKey(w, VK_CAPITAL, down);
    EXPECT_FALSE(platform::IsKeyToggled(VK_CAPITAL)) << "two presses toggle Caps Lock back";
}

TEST(WinShimKeys, CharactersOfKeysUnderModifiers)
{
    struct SCase {
        UINT vk;
        bool shift, control, caps;
        // 0 means the key types nothing, as with F1 or Control and a digit. Control with a letter
        // gives its place in the alphabet, 1 for A and 26 for Z, and Shift together with Caps Lock
        // cancel out to a small letter.
        uint32_t expected;
    } cases[] = {
        {'A', false, false, false, 'a'}, {'A', true, false, false, 'A'}, {'A', true, false, true, 'a'},
        {'A', false, true, false, 1},    {'Z', false, true, false, 26},  {'1', true, false, false, '!'},
        {'0', false, false, false, '0'}, {VK_SPACE, false, false, false, ' '}, {VK_OEM_2, true, false, false, '?'},
        {VK_RETURN, false, false, false, '\r'}, {VK_F1, false, false, false, 0}, {'1', false, true, false, 0},
        {VK_NUMPAD0 + 7, false, false, false, '7'},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(platform::KeyToCharacter(c.vk, c.shift, c.control, c.caps), c.expected) << c.vk;

    // Pairs an SDL key code with the virtual key it must become. Left and right modifiers map to
    // the one general code, and 0 stands for a key that has no counterpart here.
    struct SKey {
        int32_t sdl;
        UINT vk;
    } keys[] = {
        {SDLK_a, 'A'}, {SDLK_z, 'Z'}, {SDLK_5, '5'}, {SDLK_F10, VK_F10}, {SDLK_LALT, VK_MENU},
        {SDLK_RCTRL, VK_CONTROL}, {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_KP_3, VK_NUMPAD0 + 3}, {SDLK_APPLICATION, 0},
        // the codes of the dialogs' OK and Cancel keys
        {SDLK_RETURN, 13}, {SDLK_ESCAPE, 27}, {SDLK_KP_PERIOD, 0x6E},
    };
    for (const SKey& k : keys)
        EXPECT_EQ(platform::VirtualKeyFromSdl(k.sdl), k.vk) << k.sdl;
}

namespace {
int gHookCalls = 0;
// A nonzero answer keeps the message from going further. This one swallows moves left of the
// screen's origin and lets the others pass, counting both kinds.
LRESULT EatingHook(int32_t code, UINT message, const POINT& p)
{
    ++gHookCalls;
    return code == HC_ACTION && message == WM_MOUSEMOVE && p.x < 0;
}
} // namespace

TEST_F(WinShim, PointerMovesPassTheHookAndClicksCarryClientPoints)
{
    HWND w = MakeWindow(100, 50);
    platform::SetMouseHook(&EatingHook);
    platform::InjectPointerMove(POINT{-5, 60});
    platform::InjectPointerMove(POINT{130, 70});
    // Both moves reached the hook, though just the second gets into the queue.
    EXPECT_EQ(gHookCalls, 2);
    MSG m;
    ASSERT_TRUE(platform::PeekMessage(m, 0, 0, 0, true));
    EXPECT_EQ(m.message, UINT(WM_MOUSEMOVE));
    EXPECT_EQ(m.hwnd, w);
    // Screen point (130, 70) less the window's corner (100, 50) gives the client point (30, 20).
    EXPECT_EQ(LowWordSigned(m.lParam), 30);
    EXPECT_EQ(HighWordSigned(m.lParam), 20);
    EXPECT_FALSE(platform::PeekMessage(m, 0, WM_MOUSEMOVE, WM_MOUSEMOVE, true)) << "the hook kept the first move out";
    platform::SetMouseHook(nullptr);

    // A captured pointer reports points left of and above the window as negative.
    platform::SetCapture(w);
    // The point lies outside the window, and capture is what still brings the move to it. 90 - 100
    // and 40 - 50 both give -10, which is why the words are read as signed; unsigned, -10 would
    // read as 65526.
    platform::InjectPointerMove(POINT{90, 40});
    ASSERT_TRUE(platform::PeekMessage(m, 0, 0, 0, true));
    EXPECT_EQ(LowWordSigned(m.lParam), -10);
    EXPECT_EQ(HighWordSigned(m.lParam), -10);

    // Unlike a pointer move, a button takes a client point: x 4 in a window at 100 puts the cursor
    // at 104 on the screen. Button number 2 is the right one.
    platform::InjectButton(w, 2, true, POINT{4, 5});
    ASSERT_TRUE(platform::PeekMessage(m, 0, 0, 0, true));
    EXPECT_EQ(m.message, UINT(WM_RBUTTONDOWN));
    EXPECT_EQ(platform::GetCursorPos().x, 104);
    EXPECT_TRUE(platform::IsKeyDown(VK_RBUTTON));
}

namespace {
int gPolls = 0;
void CountingPoll()
{
    ++gPolls;
}
} // namespace

TEST_F(WinShim, PollsCallTheHookAndRelativeModeKeepsThePositionSetHere)
{
    gPolls = 0;
    platform::SetInputPollHook(&CountingPoll);
    platform::PollInput();
    platform::PollInput();
    platform::SetInputPollHook(nullptr);
    platform::PollInput();
    // The third poll ran after the hook was removed, so it adds nothing.
    EXPECT_EQ(gPolls, 2);

    // The result is the mode in force before the call, not success: false on first entering, true
    // on leaving, and false again after the reset.
    EXPECT_FALSE(platform::SetRelativePointer(true));
    platform::SetCursorPos(POINT{40, 50});
    EXPECT_EQ(platform::GetCursorPos().x, 40);
    EXPECT_EQ(platform::GetCursorPos().y, 50);
    EXPECT_TRUE(platform::SetRelativePointer(false));
    platform::ResetWindowing();
    EXPECT_FALSE(platform::SetRelativePointer(false)) << "a reset leaves relative mode";
}

TEST_F(WinShim, ActivationReachesEveryWindowOncePerChange)
{
    HWND a = MakeWindow(), b = MakeWindow();
    Drain(); // what the display itself had to say about the new windows
    // Picks the opposite of the present state, so the first injection is a real change whatever
    // the display has already reported. The second repeats it and must add nothing: two windows
    // give two messages, not four.
    const bool first = !platform::IsAppActive();
    platform::InjectActivation(first);
    platform::InjectActivation(first);
    std::vector<WPARAM> seen;
    MSG m;
    while (platform::PeekMessage(m, 0, WM_ACTIVATEAPP, WM_ACTIVATEAPP, true)) {
        if (m.hwnd == a || m.hwnd == b)
            seen.push_back(m.wParam);
    }
    EXPECT_EQ(seen, (std::vector<WPARAM>{first, first}));
}

// A window that leaves every screen is unmapped on the display and mapped again when it comes
// back (the menu bar's window as it hides and shows); the display's events about it, on a display
// that gives no window the keyboard, do not make the application inactive.
TEST_F(WinShim, AWindowMovedOffEveryScreenAndBackLeavesTheApplicationActive)
{
    HWND bar = MakeWindow(0, 0);
    if (!platform::DisplayWindow_(bar))
        GTEST_SKIP() << "no display windows here";
    Drain();
    // Starts from the active state, so a deactivation caused by unmapping would show in the checks
    // below.
    platform::InjectActivation(true);
    for (const POINT at : {POINT{-5000, -5000}, POINT{0, 0}, POINT{-5000, -5000}, POINT{0, 0}}) {
        ASSERT_TRUE(platform::MoveWindow(bar, at.x, at.y, -1, -1));
        // The display may answer a move some time after it was asked for, so a single poll could
        // miss the events that matter.
        for (int pass = 0; pass < 5; ++pass) {
            platform::PollInput();
            (void)Drain();
        }
        // SDL's flag tells whether the display has the window mapped, which must follow the
        // position; IsWindowVisible tells the layer's own state, which must stay true throughout.
        const bool mapped = (SDL_GetWindowFlags(platform::DisplayWindow_(bar)) & SDL_WINDOW_SHOWN) != 0;
        EXPECT_EQ(mapped, at.x == 0) << at.x;
        EXPECT_TRUE(platform::IsWindowVisible(bar));
        EXPECT_TRUE(platform::IsAppActive()) << "after the move to " << at.x;
    }
}

TEST_F(WinShim, CaptionHitsAndClientHitsOfTheDefaultProcedure)
{
    HWND w = platform::CreateWindow(0, "test", "", WS_CAPTION | WS_VISIBLE, 0, 0, 100, 100, 0, 0, nullptr);
    // The window's corner is at (0, 0), so screen and client numbers coincide: y 5 falls in the
    // caption strip, y 50 below it, and x -10 outside the window. The default procedure is called
    // directly, with no queue involved.
    EXPECT_EQ(platform::DefWindowProc(w, WM_NCHITTEST, 0, MakeLParam(10, 5)), HTCAPTION);
    EXPECT_EQ(platform::DefWindowProc(w, WM_NCHITTEST, 0, MakeLParam(10, 50)), HTCLIENT);
    EXPECT_EQ(platform::DefWindowProc(w, WM_NCHITTEST, 0, MakeLParam(-10, 50)), HTNOWHERE);
}

TEST(WinShimBoxes, WithoutADisplayBoxesGoToTheErrorOutput)
{
    if (platform::HasDisplay())
        GTEST_SKIP() << "a display would show the box";
    testing::internal::CaptureStderr();
    platform::MessageBox(0, "It broke.", "Quarn", MB_ICONERROR);
    // The line is the title, a colon and the text; the icon flag leaves no trace in it.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quarn: It broke.\n");
}

// ---- What the display reports ------------------------------------------------------------------

namespace {

// Fixture for tests that play the display's part: they push SDL events for a real SDL window and
// read the messages these become.
class WinShimDisplay : public WinShim {
protected:
    void SetUp() override
    {
        // The base must run first, as it registers the class that MakeWindow needs.
        WinShim::SetUp();
        window_ = MakeWindow();
        sdl_ = platform::DisplayWindow_(window_);
        if (!sdl_)
            GTEST_SKIP() << "no display windows here";
        (void)Drain();
        // Creation has left messages and records behind; with both cleared, a test starts from
        // nothing.
        gSeen.clear();
    }
    // What a and b mean depends on the event: a position for a move, a width and height for a size
    // change. The window ID ties the event to window_. SDL copies the event, so the local one may
    // go; a failed assertion leaves this helper, not the calling test.
    void PushWindowEvent(SDL_WindowEventID event, int32_t a = 0, int32_t b = 0)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.timestamp = SDL_GetTicks();
        e.window.windowID = SDL_GetWindowID(sdl_);
        e.window.event = uint8_t(event);
        e.window.data1 = a;
        e.window.data2 = b;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    }
    // The messages the display's events became, with their parameters.
    std::vector<MSG> Taken()
    {
        // Pushed events wait in SDL's queue until this call turns them into messages.
        platform::PollInput();
        std::vector<MSG> out;
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
            if (m.message != WM_PAINT)
                out.push_back(m);
        }
        return out;
    }
    HWND window_ = 0;
    // Borrowed from the layer and not destroyed by this fixture.
    SDL_Window* sdl_ = nullptr;
};

} // namespace

TEST_F(WinShimDisplay, AReportOfThePlaceBeforeOurOwnMoveIsNotBelieved)
{
    // Real events still waiting from the window's creation would mix with the pushed ones and
    // upset the exact counts.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    ASSERT_TRUE(platform::MoveWindow(window_, 300, 200, 200, 100));
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 100, 50); // where the window was shown
    EXPECT_TRUE(Taken().empty());
    EXPECT_EQ(platform::GetWindowRect(window_).left, 300) << "pop-ups are placed from this rectangle";
    EXPECT_EQ(platform::GetWindowRect(window_).top, 200);

    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 300, 200); // the display confirms our move
    PushWindowEvent(SDL_WINDOWEVENT_MOVED, 40, 60);   // then someone else moves the window
    const std::vector<MSG> moved = Taken();
    // Two reports give one message: the first repeats the place already held, and just the second
    // is a change. The size stays 200 by 100, so the bottom is 60 + 100 = 160.
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].message, UINT(WM_MOVE));
    EXPECT_EQ(platform::GetWindowRect(window_).left, 40);
    EXPECT_EQ(platform::GetWindowRect(window_).bottom, 160);
}

TEST_F(WinShimDisplay, MinimisingAndRestoringAreSizeMessages)
{
    // A minimised window reports size 0; the other two carry the 200 by 100 the window still has,
    // since these events bring no size of their own.
    struct {
        SDL_WindowEventID event;
        WPARAM how;
        LPARAM size;
    } const cases[] = {{SDL_WINDOWEVENT_MINIMIZED, SIZE_MINIMIZED, 0},
                       {SDL_WINDOWEVENT_RESTORED, SIZE_RESTORED, MakeLParam(200, 100)},
                       {SDL_WINDOWEVENT_MAXIMIZED, SIZE_MAXIMIZED, MakeLParam(200, 100)}};
    for (const auto& c : cases) {
        PushWindowEvent(c.event);
        const std::vector<MSG> taken = Taken();
        ASSERT_EQ(taken.size(), 1u) << int(c.event);
        EXPECT_EQ(taken[0].message, UINT(WM_SIZE));
        EXPECT_EQ(taken[0].wParam, c.how) << int(c.event);
        EXPECT_EQ(taken[0].lParam, c.size) << int(c.event);
    }
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 200, 100);
    EXPECT_TRUE(Taken().empty()) << "the size we have is no news";
    PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 240);
    const std::vector<MSG> resized = Taken();
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].lParam, MakeLParam(320, 240));
    // Resizing keeps the left edge at 100, where MakeWindow put it.
    EXPECT_EQ(platform::GetWindowRect(window_).right, 100 + 320);
}

TEST_F(WinShimDisplay, TheClickCountMakesDoubleClicks)
{
    for (const Uint8 clicks : {1, 2, 3}) {
        for (const Uint32 type : {Uint32(SDL_MOUSEBUTTONDOWN), Uint32(SDL_MOUSEBUTTONUP)}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(sdl_);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.clicks = clicks;
            e.button.x = 5;
            e.button.y = 6;
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        }
        const std::vector<MSG> taken = Taken();
        ASSERT_EQ(taken.size(), 2u);
        // Counts of 2 and 3 both give a double click, so a third quick press does not fall back to
        // a plain one. The release is the same for all counts.
        EXPECT_EQ(taken[0].message, UINT(clicks >= 2 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN)) << int(clicks);
        EXPECT_EQ(taken[0].lParam, MakeLParam(5, 6));
        EXPECT_EQ(taken[1].message, UINT(WM_LBUTTONUP));
    }
}

TEST_F(WinShimDisplay, TextComesFromTextEventsAndKeysGiveOnlyControlCharacters)
{
    // Takes the event by value, so key and text can be changed and pushed again without touching
    // what is already queued.
    auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1); };
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = SDL_GetWindowID(sdl_);
    key.key.keysym.sym = SDLK_q;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = SDL_GetWindowID(sdl_);
    // An 'a' key on a layout that types 'q'; then a dead key and its letter typing one 'é'
    // and a euro sign: the text as typed, in the program's character set.
    push(key);
    std::strcpy(text.text.text, "a");
    push(text);
    std::strcpy(text.text.text, "\xC3\xA9\xE2\x82\xAC");
    push(text);
    std::vector<uint32_t> chars;
    for (const MSG& m : Taken()) {
        if (m.message == WM_KEYDOWN) {
            EXPECT_EQ(m.wParam, WPARAM('Q')) << "the key code stays for shortcuts";
            // An injected key is turned into its character, as an earlier test shows; one from the
            // display is not, or the 'a' typed here would come with a 'q' beside it.
            EXPECT_FALSE(platform::TranslateMessage(m)) << "its printable character comes as text";
        } else if (m.message == WM_CHAR) {
            chars.push_back(uint32_t(m.wParam));
            EXPECT_EQ(m.hwnd, window_);
        }
    }
    // The second text event holds two characters in five bytes of UTF-8 and becomes two messages.
    // The accented letter keeps its code 0xE9, while the euro sign becomes 0x80, its place in
    // Windows-1252.
    EXPECT_EQ(chars, (std::vector<uint32_t>{'a', 0xE9, 0x80}));

    // Return and Backspace from the display still give their control characters.
    key.key.keysym.sym = SDLK_RETURN;
    push(key);
    const std::vector<MSG> taken = Taken();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_TRUE(platform::TranslateMessage(taken[0]));
    MSG ch;
    ASSERT_TRUE(platform::PeekMessage(ch, 0, WM_CHAR, WM_CHAR, true));
    EXPECT_EQ(ch.wParam, WPARAM('\r'));
    // Both keys went down above; their releases are pushed and taken so that neither is left held.
    key.type = SDL_KEYUP;
    for (const SDL_Keycode up : {SDLK_q, SDLK_RETURN}) {
        key.key.keysym.sym = up;
        push(key);
    }
    (void)Taken();
}

TEST_F(WinShim, WindowsPlacedOverTheirOwnerMoveWithIt)
{
    const HWND owner = MakeWindow(100, 50);
    const HWND child = platform::CreateWindow(0, "test", "", WS_CHILD | WS_VISIBLE, 120, 60, 30, 10, owner, 0, this);
    const HWND grandchild = platform::CreateWindow(0, "test", "", WS_CHILD, 125, 62, 5, 5, child, 0, this);
    const HWND popup = platform::CreateWindow(0, "test", "", WS_POPUP, 130, 70, 30, 10, owner, 0, this);
    ASSERT_TRUE(platform::MoveWindow(owner, 200, 80, 200, 100));
    // The owner moves by (100, 30). The child goes from (120, 60) to (220, 90), and the grandchild
    // follows through the child, from (125, 62) to (225, 92). The pop-up has the same owner but
    // keeps its place: being a WS_CHILD is what makes a window move along.
    struct {
        HWND window;
        RECT rect;
    } const cases[] = {{child, {220, 90, 250, 100}}, {grandchild, {225, 92, 230, 97}}, {popup, {130, 70, 160, 80}}};
    for (const auto& c : cases) {
        const RECT r = platform::GetWindowRect(c.window);
        EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int32_t>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
            << c.window;
    }
}

// An owner given after creation: the owned window comes forward with its owner, and with its
// owner's owner, in front of both; ownership that would make a ring, a WS_CHILD window and a
// window gone are refused; a destroyed owner hands its windows on to its own owner.
TEST_F(WinShim, AnOwnerGivenLaterKeepsItsWindowInFrontAlongTheWholeChain)
{
    const HWND top = MakeWindow(), doc = MakeWindow(), preview = MakeWindow(), other = MakeWindow();
    ASSERT_TRUE(platform::SetOwner(doc, top));
    ASSERT_TRUE(platform::SetOwner(preview, doc));
    EXPECT_EQ(platform::GetOwner(preview), doc);
    // Walks from the front to the back: 0 asks for the foremost window, and a 0 in answer ends the
    // walk.
    auto order = [] {
        std::vector<HWND> z;
        for (HWND h = platform::NextInZOrder(0); h; h = platform::NextInZOrder(h))
            z.push_back(h);
        return z;
    };
    for (HWND raised : {doc, top}) {
        // Puts an unrelated window in front first, so the raise that follows has something to
        // overtake.
        ASSERT_TRUE(platform::BringToFront(other));
        ASSERT_TRUE(platform::BringToFront(raised));
        const std::vector<HWND> z = order();
        const auto at = [&](HWND h) { return std::find(z.begin(), z.end(), h) - z.begin(); };
        EXPECT_EQ(z.front(), preview) << "raising " << raised;
        EXPECT_LT(at(preview), at(doc));
        EXPECT_LT(at(doc), at(top));
    }

    const HWND child = platform::CreateWindow(0, "test", "", WS_CHILD, 0, 0, 5, 5, doc, 0, this);
    // In order: top under preview would close a ring through doc, doc under itself is a ring of
    // one, child is a WS_CHILD, and the last two name a window that does not exist, as owner and
    // as owned.
    struct {
        HWND window, owner;
    } const refused[] = {{top, preview}, {doc, doc}, {child, other}, {other, HWND(999999)}, {HWND(999999), top}};
    for (const auto& r : refused)
        EXPECT_FALSE(platform::SetOwner(r.window, r.owner)) << r.window << " by " << r.owner;
    // A refused call leaves the owner as it was.
    EXPECT_EQ(platform::GetOwner(top), HWND(0));

    ASSERT_TRUE(platform::DestroyWindow(doc));
    EXPECT_EQ(platform::GetOwner(preview), top) << "handed on";
    EXPECT_TRUE(platform::SetOwner(preview, 0));
    EXPECT_EQ(platform::GetOwner(preview), HWND(0));
}

// Raising a window brings forward, before it, every window whose chain of owners reaches it
// (siblings of one owner, owned or not, in their order), the rest keeping theirs behind.
TEST_F(WinShim, RaisingAWindowBringsItsWholeOwnedTreeForwardInOrder)
{
    std::vector<HWND> w;
    for (int i = 0; i < 9; ++i)
        w.push_back(MakeWindow());
    // 0 owns 1 and 2; 1 owns 3 and 4; 5 owns 6; 7 and 8 stand alone; 6 and 4 share no owner.
    const std::pair<int, int> owned[] = {{1, 0}, {2, 0}, {3, 1}, {4, 1}, {6, 5}};
    // Each pair is the window and then its owner, the order SetOwner takes them in.
    for (const auto& [window, owner] : owned)
        ASSERT_TRUE(platform::SetOwner(w[size_t(window)], w[size_t(owner)]));
    auto order = [] {
        std::vector<HWND> z;
        for (HWND h = platform::NextInZOrder(0); h; h = platform::NextInZOrder(h))
            z.push_back(h);
        return z;
    };
    // Climbs from h through its owners; h itself does not count. The climb ends because SetOwner
    // refuses rings.
    auto reaches = [&](HWND h, HWND raised) {
        for (HWND o = platform::GetOwner(h); o; o = platform::GetOwner(o))
            if (o == raised)
                return true;
        return false;
    };
    // Mixes roots, middle windows and leaves, and each raise starts from the order the last one
    // left.
    for (const int raised : {8, 1, 6, 0, 3, 5, 7, 4, 0, 2}) {
        const HWND r = w[size_t(raised)];
        const std::vector<HWND> before = order();
        // Built from the order before the raise: the windows owned by r, then r, then the rest,
        // each group in its old order. From 8 7 6 5 4 3 2 1 0, raising 1 gives 4 3 1 8 7 6 5 2 0.
        std::vector<HWND> expected;
        for (HWND h : before)
            if (h != r && reaches(h, r))
                expected.push_back(h);
        expected.push_back(r);
        for (HWND h : before)
            if (h != r && !reaches(h, r))
                expected.push_back(h);
        ASSERT_TRUE(platform::BringToFront(r));
        EXPECT_EQ(order(), expected) << "raising " << raised;
    }
}

TEST(WinShimWaits, TrackingLoopsSleepBetweenPollsUnlessTestsDriveTheInput)
{
    using Clock = std::chrono::steady_clock;
    auto elapsed = [](uint32_t timeout) {
        const auto start = Clock::now();
        platform::WaitInput(timeout);
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    if (!platform::HasDisplay()) {
        // One millisecond less than asked for, since the cast to whole milliseconds cuts off the
        // fraction.
        EXPECT_GE(elapsed(5), 4) << "without a display the loop sleeps instead of spinning";
    }
    platform::SetInputPollHook([] {});
    EXPECT_LT(elapsed(2000), 500) << "a poll hook drives the input: no waiting";
    // This test has no fixture to reset things, so the hook must be taken out by hand or later
    // tests would run with it.
    platform::SetInputPollHook(nullptr);
}

TEST_F(WinShimDisplay, DroppedFilesGoToTheFirstWindowAlongTheOwnersThatAcceptsThem)
{
    // An owned window that does not accept files hands its drops to its owner.
    const HWND owned = platform::CreateWindow(0, "test", "o", WS_POPUP | WS_VISIBLE, 400, 50, 100, 100, window_, 0, this);
    SDL_Window* ownedSdl = platform::DisplayWindow_(owned);
    ASSERT_NE(ownedSdl, nullptr);
    (void)Taken();
    ASSERT_TRUE(droptest::PushDrop(ownedSdl, {"/tmp/a scene.vl7"}));
    EXPECT_TRUE(Taken().empty()) << "no window accepts files";

    ASSERT_TRUE(platform::DragAcceptFiles(window_, true));
    // 5 + 300 = 305 characters, more than the buffer below can hold.
    const std::string longPath = "/tmp/" + std::string(300, 'x');
    ASSERT_TRUE(droptest::PushDrop(ownedSdl, {"/tmp/a scene.vl7", longPath}));
    platform::PollInput();
    MSG m;
    ASSERT_TRUE(platform::PeekMessage(m, 0, WM_DROPFILES, WM_DROPFILES, true));
    // The files were dropped on the owned window, but the message names the owner, the first along
    // the chain to accept them.
    EXPECT_EQ(m.hwnd, window_);
    const auto drop = HDROP(m.wParam);
    // As in Win32, the index 0xFFFFFFFF asks for the number of files instead of a path.
    ASSERT_EQ(platform::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    // Room for 260 characters and the terminator; returned lengths leave the terminator out.
    char path[261] = {};
    EXPECT_EQ(platform::DragQueryFile(drop, 0, path, sizeof path), 16u);
    EXPECT_STREQ(path, "/tmp/a scene.vl7");
    EXPECT_EQ(platform::DragQueryFile(drop, 1, nullptr, 0), 305u) << "the whole length, to size a buffer";
    EXPECT_EQ(platform::DragQueryFile(drop, 1, path, sizeof path), 260u) << "cut to the buffer, terminated";
    EXPECT_EQ(std::strlen(path), 260u);
    EXPECT_EQ(platform::DragQueryFile(drop, 2, path, sizeof path), 0u);
    EXPECT_EQ(platform::DragQueryFile(drop, 0, path, 0), 0u);
    // Dispatching the drop's message ends the drop.
    (void)platform::DispatchMessage(m);
    // The handle is dead once the message has been dispatched, so paths must be read before or
    // during that call.
    EXPECT_EQ(platform::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 0u);

    ASSERT_TRUE(platform::DragAcceptFiles(window_, false));
    ASSERT_TRUE(droptest::PushDrop(sdl_, {"/tmp/a scene.vl7"}));
    EXPECT_TRUE(Taken().empty()) << "accepting was taken back";
    EXPECT_FALSE(platform::DragAcceptFiles(HWND(999999), true));
}

// Along every row, each run answers for each of its pixels the window that a look-up of that
// pixel answers, over overlapping windows, a child inside the one behind and a hidden window in
// front, and a row takes a few runs whatever its length.
TEST_F(WinShim, ARunOfARowHasTheWindowOfEachOfItsPixels)
{
    const HWND behind = MakeWindow(100, 50);
    ASSERT_NE(platform::CreateWindow(0, "test", "", WS_CHILD | WS_VISIBLE, 110, 60, 30, 10, behind, 0, this), 0);
    ASSERT_NE(platform::CreateWindow(0, "test", "", WS_CHILD | WS_VISIBLE, 280, 90, 40, 30, behind, 0, this), 0);
    ASSERT_NE(MakeWindow(150, 80), 0);
    // Made without WS_VISIBLE and covering most of the area; look-ups must see through it.
    ASSERT_NE(platform::CreateWindow(0, "test", "", WS_POPUP, 120, 40, 300, 200, 0, 0, this), 0) << "hidden";
    for (int32_t y = 40; y < 200; ++y) {
        int runs = 0;
        for (int32_t x = 50; x < 420;) {
            int32_t end = 0;
            // Both the limit 420 and end are exclusive: end is the first x past the run.
            const HWND window = platform::WindowFromPointRun(POINT{x, y}, 420, end);
            // A run must hold at least one pixel, or the outer loop, which has no step of its own,
            // would never move on.
            ASSERT_GT(end, x);
            ASSERT_LE(end, 420);
            for (; x < end; ++x)
                ASSERT_EQ(platform::WindowFromPoint(POINT{x, y}), window) << x << "," << y;
            ++runs;
        }
        // At y 65 a row needs five runs: nothing up to 99, the back window to 109, its child to
        // 139, the back window again to 299, then nothing. One run per pixel would give 370.
        EXPECT_LE(runs, 6) << y;
    }
}
