/*
 * Drives timers, activation, modal dialogs and text drawing through the windowing layer without a
 * real clock or screen. The fixture puts in a clock that moves when a test changes gNow, and
 * registers a window class whose procedure writes activation and timer messages to gLog. Tests
 * create windows, pump messages and compare the log with exact strings. Those strings hold window
 * handles, so the reset in SetUp matters: the first window made after it is expected to be 1, the
 * second 2.
 */
#include "platform/Clock.h"
#include "platform/FixedFont.h"
#include "platform/GdiDraw.h"
#include "platform/ModalDialog.h"
#include "platform/WinShim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

uint32_t gNow = 5000;
uint32_t FakeClock()
{
    return gNow;
}

std::vector<std::string> gLog;

// Logs before passing the message on, so the order in gLog is the order of delivery.
LRESULT LoggingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ACTIVATE)
        gLog.push_back("activate " + std::to_string(window) + " " + std::to_string(wParam) + " " +
                       std::to_string(lParam));
    if (message == WM_TIMER)
        gLog.push_back("timer " + std::to_string(window) + " " + std::to_string(wParam));
    return platform::DefWindowProc(window, message, wParam, lParam);
}

class WindowServices : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        gLog.clear();
        gNow = 5000;
        platform::SetMilliSecondClockSource(&FakeClock);
        ASSERT_TRUE(platform::RegisterClass("logging", &LoggingProc));
    }
    // The hook and the clock are plain function pointers outside the fixture, so they are cleared
    // here or later tests would run with them.
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        platform::SetMilliSecondClockSource(nullptr);
        platform::ResetWindowing();
    }
    static HWND Make() { return platform::CreateWindow(0, "logging", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr); }
    // Removes and dispatches messages until none is left. A timer of interval 0 stays due while
    // gNow stands still, so with one set this loop would not end; such tests count their passes
    // instead.
    static void DispatchAll()
    {
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true))
            (void)platform::DispatchMessage(m);
    }
};

TEST_F(WindowServices, TimersComeWhenDueAndTheMostOverdueFirst)
{
    const HWND a = Make(), b = Make();
    ASSERT_TRUE(platform::SetTimer(a, 1, 1));
    ASSERT_TRUE(platform::SetTimer(b, 7, 10));
    DispatchAll();
    EXPECT_TRUE(gLog.empty());
    // One message a millisecond: a's short interval keeps it due, yet b, due longer, comes next.
    for (int i = 0; i < 3; ++i) {
        // At 5010 a is 9 ms overdue and b just due, so a is served and next due at 5011. At 5011 b
        // is 1 ms late and a 0, so b comes. At 5012 a is served again.
        gNow += i == 0 ? 10 : 1;
        MSG m;
        ASSERT_TRUE(platform::PeekMessage(m, 0, 0, 0, true));
        (void)platform::DispatchMessage(m);
    }
    EXPECT_EQ(gLog, (std::vector<std::string>{"timer 1 1", "timer 2 7", "timer 1 1"}));
    EXPECT_TRUE(platform::KillTimer(a, 1));
    EXPECT_FALSE(platform::KillTimer(a, 1));
    ASSERT_TRUE(platform::DestroyWindow(b));
    // Long past b's interval of 10, yet nothing may come: a's timer was killed and b's went with
    // its window.
    gNow += 100;
    gLog.clear();
    DispatchAll();
    EXPECT_TRUE(gLog.empty());
}

TEST_F(WindowServices, TimersDueInTheSameMillisecondTakeTurns)
{
    // Three timers of interval 0 stay due while the clock stands still: each is served in turn,
    // the least recently served first.
    const HWND a = Make(), b = Make(), c = Make();
    for (HWND w : {a, b, c})
        ASSERT_TRUE(platform::SetTimer(w, 3, 0));
    for (int i = 0; i < 6; ++i) {
        MSG m;
        // The range from WM_TIMER to WM_TIMER lets no other message take one of the six turns.
        ASSERT_TRUE(platform::PeekMessage(m, 0, WM_TIMER, WM_TIMER, true));
        (void)platform::DispatchMessage(m);
    }
    const std::string ta = "timer " + std::to_string(a) + " 3", tb = "timer " + std::to_string(b) + " 3",
                      tc = "timer " + std::to_string(c) + " 3";
    EXPECT_EQ(gLog, (std::vector<std::string>{ta, tb, tc, ta, tb, tc}));
}

TEST_F(WindowServices, ActivationTellsTheOldWindowFirstAndFollowsDestruction)
{
    const HWND a = Make(), b = Make();
    ASSERT_TRUE(platform::SetActiveWindow(a));
    ASSERT_TRUE(platform::SetForegroundWindow(b));
    EXPECT_EQ(platform::GetActiveWindow(), b);
    EXPECT_EQ(platform::NextInZOrder(0), b);
    // The fields are window, wParam (1 gaining, 0 losing) and lParam, the other window. Window 1
    // gains with no predecessor, then loses to 2, and 2 gains from 1.
    EXPECT_EQ(gLog, (std::vector<std::string>{"activate 1 1 0", "activate 1 0 2", "activate 2 1 1"}));
    ASSERT_TRUE(platform::DestroyWindow(b));
    // Activation does not fall back to a, though a still exists.
    EXPECT_EQ(platform::GetActiveWindow(), 0);
    EXPECT_FALSE(platform::SetActiveWindow(b));
}

// The lParam that came with WM_INITDIALOG, kept to show that the last argument of DialogBox
// reaches the procedure.
intptr_t gEndAt = 0;
int gPasses = 0;
// Ends the dialog on a timer message, so the loop goes on until the hook has set a timer.
intptr_t EndingDialog(HWND dialog, UINT message, WPARAM, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        gEndAt = lParam;
        return 1;
    }
    if (message == WM_TIMER) {
        (void)platform::EndDialog(dialog, 42);
        return 1;
    }
    return 0;
}

TEST_F(WindowServices, DialogLoopRunsUntilItsProcedureEndsItAndPassesQuitOn)
{
    platform::SetModalLoopHook([](HWND dialog) {
        // Two passes go by with nothing to end the dialog. On the third a timer of interval 0 is
        // set, and its message leads to EndDialog with 42.
        if (++gPasses == 3) {
            EXPECT_TRUE(platform::IsDialog(dialog));
            (void)platform::SetTimer(dialog, 1, 0);
            (void)platform::PostMessage(dialog, WM_CLOSE, 0, 0); // a dialog ignores closing
        }
    });
    EXPECT_EQ(platform::DialogBox(0, WS_POPUP, &EndingDialog, 77), 42);
    EXPECT_EQ(gEndAt, 77);
    EXPECT_GE(gPasses, 3);
    // Without a procedure no dialog is run, and -1 tells this apart from a result given to
    // EndDialog.
    EXPECT_EQ(platform::DialogBox(0, WS_POPUP, nullptr, 0), -1);

    platform::SetModalLoopHook([](HWND) { (void)platform::PostMessage(0, WM_QUIT, 0, 0); });
    // The quit message ends the loop with 0, as this time no timer is set and EndDialog is not
    // reached.
    EXPECT_EQ(platform::DialogBox(0, WS_POPUP, &EndingDialog, 0), 0);
    MSG m;
    ASSERT_TRUE(platform::PeekMessage(m, 0, WM_QUIT, WM_QUIT, true)); // for the loop outside
}

TEST_F(WindowServices, FixedFontDrawsGlyphsInTheTextColourClippedToItsRectangle)
{
    HDC dc = platform::CreateCompatibleDC(nullptr);
    BITMAPINFOHEADER h;
    h.biWidth = 12;
    // A negative height makes the bitmap top-down, so y counts from the first row in memory.
    h.biHeight = -13;
    h.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(h, &bits);
    ASSERT_NE(platform::SelectObject(dc, bitmap), nullptr);
    (void)platform::FillSolidRect(dc, RECT{0, 0, 12, 13}, 0x00FF00);
    // Colours have red in the low byte: 0x0000FF is red, 0xFF0000 blue. The setters answer the
    // previous colour, here the defaults of black text on white.
    EXPECT_EQ(platform::SetTextColor(dc, 0x0000FF), 0u);
    EXPECT_EQ(platform::SetBkColor(dc, 0xFF0000), 0xFFFFFFu);
    EXPECT_EQ(platform::FixedTextWidth("II"), 12);
    // Two glyphs take 12 pixels, 6 apiece, so a clip 6 wide keeps the first and cuts off the
    // second.
    ASSERT_TRUE(platform::FixedTextOut(dc, 0, 0, "II", RECT{0, 0, 6, 13}));
    // "I": a bar of three at the top and bottom rows of the glyph, one column between.
    EXPECT_EQ(platform::GetPixel(dc, 1, 3), 0x0000FFu);
    EXPECT_EQ(platform::GetPixel(dc, 2, 6), 0x0000FFu);
    EXPECT_EQ(platform::GetPixel(dc, 1, 6), 0xFF0000u); // opaque background
    EXPECT_EQ(platform::GetPixel(dc, 7, 3), 0x00FF00u); // the second glyph lies outside the clip
    // 9 is no background mode, and the answer 0 means it was refused.
    EXPECT_EQ(platform::SetBkMode(dc, 9), 0);
    (void)platform::SelectObject(dc, HBITMAP(nullptr));
    (void)platform::DeleteDC(dc);
    (void)platform::DeleteObject(bitmap);
}

} // namespace
