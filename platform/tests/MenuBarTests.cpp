/*
 * Drives a window's menu bar with injected clicks and keys and checks the popups asked for, the
 * commands received and the pixels drawn. The fixture's window procedure records its messages in
 * gBarSeen, and RecordingTracker takes the place of real popups. A test sets gAnswerPosition,
 * injects input and calls Run, which empties the queue and returns the WM_COMMANDs; Came then
 * searches the same recording. Run clears gBarSeen but not gTracked, so tests that look at several
 * popups in turn clear gTracked between them.
 */
#include "platform/MenuBar.h"

#include "platform/GuiFont.h"
#include "platform/SysColors.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct SBarSeen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<SBarSeen> gBarSeen;

LRESULT BarRecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded before the default handling, so messages which that handling sends to the window
    // land behind the one that caused them.
    gBarSeen.push_back({message, wParam, lParam});
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// The tracker stands in for the framework's popups: it records what it was asked to open and
// answers the position set beforehand (or nothing).
struct STracked {
    HMENU popup = nullptr;
    // In screen coordinates: the window's corner plus the place in the bar.
    POINT at;
};
std::vector<STracked> gTracked;
// Null stands for the popup that was opened; a submenu is set here when the chosen item lies in
// it.
HMENU gAnswerHolder = nullptr;
// Negative means that the popup was closed with nothing chosen.
int32_t gAnswerPosition = -1;

bool RecordingTracker(HWND, HMENU popup, POINT screen, HMENU& holder, uint32_t& position)
{
    // Noted before the answer is looked at, so a popup closed without a choice still counts as
    // opened.
    gTracked.push_back({popup, screen});
    if (gAnswerPosition < 0)
        return false;
    holder = gAnswerHolder ? gAnswerHolder : popup;
    position = uint32_t(gAnswerPosition);
    return true;
}

// Turns a COLORREF, which has red in its low byte, into the opaque ARGB of the drawn pixels:
// MakeColorRef(10, 20, 30) is 0x001E140A and becomes 0xFF0A141E.
uint32_t ArgbOf(platform::SysColor c)
{
    const COLORREF v = platform::GetSysColor(c);
    return 0xFF000000u | ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

class MenuBar : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows, menus and the tracker are shared by the whole process, so each test starts by
        // clearing what an earlier one may have left.
        platform::ResetWindowing();
        platform::ResetMenus();
        gBarSeen.clear();
        gTracked.clear();
        gAnswerHolder = nullptr;
        gAnswerPosition = -1;
        previous_ = platform::SetMenuTracker(&RecordingTracker);
        ASSERT_TRUE(platform::RegisterClass("bar", &BarRecordingProc));
        // The tests count on these numbers: the corner at (100, 50) and, with no frame around it,
        // a client area of the full 300 x 120 while the bar is empty.
        window_ = platform::CreateWindow(0, "bar", "b", WS_POPUP | WS_VISIBLE, 100, 50, 300, 120, 0, 0, nullptr);
        ASSERT_NE(window_, 0);
    }
    void TearDown() override
    {
        (void)platform::SetMenuTracker(previous_);
        platform::ResetMenus();
        platform::ResetWindowing();
    }

    // File (New, separator, Save Ctrl+S, Recent > [One]), Edit (Undo Ctrl+Z greyed, Wrap checked),
    // View greyed.
    void MakeMenus()
    {
        file_ = platform::CreatePopupMenu();
        recent_ = platform::CreatePopupMenu();
        edit_ = platform::CreatePopupMenu();
        view_ = platform::CreatePopupMenu();
        ASSERT_TRUE(platform::AppendMenu(file_, platform::MF_STRING, 101, "New"));
        // The separator takes a position of its own: New is 0, the separator 1, Save 2 and Recent
        // 3.
        ASSERT_TRUE(platform::AppendMenu(file_, platform::MF_SEPARATOR, 0, nullptr));
        // The text after the tab is more than a label: the shortcut tests press these keys and
        // expect the item's command.
        ASSERT_TRUE(platform::AppendMenu(file_, platform::MF_STRING, 102, "Save \tCtrl+S"));
        ASSERT_TRUE(platform::AppendMenu(recent_, platform::MF_STRING, 110, "One \tCtrl+Shift+O"));
        // With MF_POPUP the argument that otherwise holds the item's id carries the handle of the
        // submenu.
        ASSERT_TRUE(platform::AppendMenu(file_, platform::MF_POPUP, reinterpret_cast<uintptr_t>(recent_), "Recent"));
        ASSERT_TRUE(platform::AppendMenu(edit_, platform::MF_STRING | platform::MF_GRAYED, 201, "Undo \tCtrl+Z"));
        ASSERT_TRUE(platform::AppendMenu(edit_, platform::MF_STRING | platform::MF_CHECKED, 202, "Wrap \tF7"));
        ASSERT_TRUE(platform::AppendMenu(view_, platform::MF_STRING, 301, "Zoom"));
        // The window has its bar from the start; the titles appended to it are what make it take
        // up room.
        HMENU bar = platform::GetMenuBar(window_);
        ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(file_), "File"));
        ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP, reinterpret_cast<uintptr_t>(edit_), "Edit"));
        ASSERT_TRUE(platform::AppendMenu(bar, platform::MF_POPUP | platform::MF_GRAYED,
                                         reinterpret_cast<uintptr_t>(view_), "View"));
    }

    // Dispatches what is queued; answers the WM_COMMANDs that came.
    std::vector<SBarSeen> Run()
    {
        // Forgets what came before this call. That is why tests call Run once after MakeMenus: the
        // messages that making the bar causes are then out of the way.
        gBarSeen.clear();
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true)) {
            (void)platform::TranslateMessage(m);
            (void)platform::DispatchMessage(m);
        }
        std::vector<SBarSeen> commands;
        for (const SBarSeen& s : gBarSeen)
            if (s.message == WM_COMMAND)
                commands.push_back(s);
        return commands;
    }
    bool Came(UINT message) const
    {
        for (const SBarSeen& s : gBarSeen)
            if (s.message == message)
                return true;
        return false;
    }
    void Key(UINT vk)
    {
        // Both halves are injected before the queue is next emptied. Navigation in the bar shows
        // in MenuBarHighlight at once, without a Run in between.
        platform::InjectKey(window_, vk, true);
        platform::InjectKey(window_, vk, false);
    }

    platform::MenuTracker previous_ = nullptr;
    HWND window_ = 0;
    HMENU file_ = nullptr, recent_ = nullptr, edit_ = nullptr, view_ = nullptr;
};

} // namespace

TEST_F(MenuBar, TheBarTakesTheTopRowsAndTheClientAreaStartsBelowIt)
{
    const int32_t rows = platform::SystemMetric(Metric::CyMenu);
    EXPECT_EQ(platform::MenuBarRows(window_), 0) << "an empty bar takes no room";
    (void)Run();
    MakeMenus();
    EXPECT_EQ(platform::MenuBarRows(window_), rows);
    const RECT client = platform::GetClientRect(window_);
    EXPECT_EQ(client.right, 300);
    // The bar's rows are taken from the client area; the window itself keeps its 120 rows.
    EXPECT_EQ(client.bottom, 120 - rows);
    (void)Run();
    ASSERT_TRUE(Came(WM_SIZE)) << "the client area's new size is told";
    const POINT origin = platform::ClientToScreen(window_, POINT{0, 0});
    EXPECT_EQ(origin.y, 50 + rows);
    EXPECT_EQ(platform::ScreenToClient(window_, origin).y, 0);
    // Screen point (110, 55) is 10 across and 5 down in the window, which is in the bar. The next
    // check takes the first row below the bar, which already belongs to the client area.
    EXPECT_EQ(platform::DefWindowProc(window_, WM_NCHITTEST, 0, MakeLParam(110, 55)), LRESULT(HTMENU));
    EXPECT_EQ(platform::DefWindowProc(window_, WM_NCHITTEST, 0, MakeLParam(110, 50 + rows)), LRESULT(HTCLIENT));

    // A click in the client area reaches the window in client coordinates, not the bar.
    platform::InjectButton(window_, 0, true, POINT{5, 6});
    (void)Run();
    ASSERT_TRUE(Came(WM_LBUTTONDOWN));
    EXPECT_TRUE(gTracked.empty());
    for (const SBarSeen& s : gBarSeen)
        if (s.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(s.lParam, MakeLParam(5, 6));
        }

    // The last title gone, the bar goes and the client area grows back.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(platform::RemoveMenu(platform::GetMenuBar(window_), 0, platform::MF_BYPOSITION));
    // Each removal was at position 0, because the remaining titles move up. With none left, the
    // bar's rows belong to the client area again.
    EXPECT_EQ(platform::GetClientRect(window_).bottom, 120);
}

TEST_F(MenuBar, AClickOnATitleOpensItsPopupBelowItAndTheChoiceComesAsACommand)
{
    MakeMenus();
    (void)Run();
    const auto titles = platform::MenuBarTitles(window_);
    ASSERT_EQ(titles.size(), 3u);
    // For whole pixels this means right <= left: neighbouring titles may touch but not overlap.
    EXPECT_LT(titles[0].rect.right, titles[1].rect.left + 1);
    EXPECT_GE(titles[0].rect.right - titles[0].rect.left, platform::GuiTextWidth("File"));
    EXPECT_TRUE(titles[2].grayed);

    gAnswerPosition = 2; // "Save"
    // Clicks on the bar are given in window coordinates, as the title rectangles are, while the
    // tracker is told screen coordinates.
    platform::InjectMenuBarClick(window_, POINT{titles[0].rect.left + 3, 5});
    auto commands = Run();
    ASSERT_EQ(gTracked.size(), 1u);
    EXPECT_EQ(gTracked[0].popup, file_);
    EXPECT_EQ(gTracked[0].at.x, 100 + titles[0].rect.left);
    EXPECT_EQ(gTracked[0].at.y, 50 + platform::MenuBarRows(window_)) << "the popup opens under the bar";
    EXPECT_TRUE(Came(WM_INITMENU));
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(102));
    // The id comes in wParam and the menu that held the item in lParam. Here gAnswerHolder is
    // null, so that menu is the opened popup itself.
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(file_));
    EXPECT_FALSE(Came(WM_LBUTTONDOWN)) << "the bar's click is not the window's";

    struct {
        const char* what;
        int32_t title;
        HMENU holder;
        int32_t position;
        // Kept apart from command, because a popup can open and still send nothing: the item may
        // be greyed, or nothing may be chosen.
        bool opens;
        WPARAM command; // 0: none
    } const cases[] = {
        {"an item of a submenu", 0, nullptr, 0, true, 110},
        {"a greyed item", 1, nullptr, 0, true, 0},
        {"a checked item", 1, nullptr, 1, true, 202},
        {"nothing chosen", 1, nullptr, -1, true, 0},
        {"a greyed title", 2, nullptr, 0, false, 0},
    };
    for (const auto& c : cases) {
        gTracked.clear();
        // In the File case the answer comes from the submenu: file_ is opened, but position 0 of
        // recent_ is the item 110.
        gAnswerHolder = c.title == 0 ? recent_ : nullptr;
        // In Edit, position 0 is the greyed Undo, which must send nothing, and position 1 is Wrap
        // with the id 202.
        gAnswerPosition = c.position;
        platform::InjectMenuBarClick(window_, POINT{titles[size_t(c.title)].rect.left + 2, 3});
        commands = Run();
        EXPECT_EQ(gTracked.size(), c.opens ? 1u : 0u) << c.what;
        EXPECT_EQ(commands.size(), c.command ? 1u : 0u) << c.what;
        // The count was checked with an EXPECT, which does not stop the test, so an empty list
        // must not be indexed here.
        if (c.command && !commands.empty()) {
            EXPECT_EQ(commands[0].wParam, c.command) << c.what;
        }
    }
    // Right of the last title: nothing opens.
    gTracked.clear();
    platform::InjectMenuBarClick(window_, POINT{titles[2].rect.right + 20, 3});
    (void)Run();
    EXPECT_TRUE(gTracked.empty());
}

TEST(MenuShortcuts, TextsAfterTheTabGiveKeyAndModifiers)
{
    // The key is a virtual-key code, not a character: a small o gives 'O', = gives VK_OEM_PLUS,
    // and F4 is VK_F1 + 3 because the function keys are numbered in a row. A text is refused when
    // it has no tab, no key after the tab or the modifier, more than one letter, or a function key
    // past F12.
    struct {
        const char* text;
        bool ok;
        UINT key;
        bool ctrl, alt, shift;
    } const cases[] = {
        {"Save \tCtrl+S", true, 'S', true, false, false},
        {"Open \tCtrl+Shift+o", true, 'O', true, false, true},
        {"Quit\tAlt+F4", true, VK_F1 + 3, false, true, false},
        {"Zoom\tCtrl+=", true, VK_OEM_PLUS, true, false, false},
        {"Wrap\tF12", true, VK_F12, false, false, false},
        {"Plain", false, 0, false, false, false},
        {"Tab only\t", false, 0, false, false, false},
        {"Too long\tCtrl+SS", false, 0, false, false, false},
        {"No key\tCtrl+", false, 0, false, false, false},
        {"F13\tF13", false, 0, false, false, false},
    };
    for (const auto& c : cases) {
        platform::SMenuShortcut s;
        EXPECT_EQ(platform::ParseMenuShortcut(c.text, s), c.ok) << c.text;
        // After a refusal the fields are left unchecked; a caller should go by the result alone.
        if (c.ok) {
            EXPECT_EQ(s.key, c.key) << c.text;
            EXPECT_EQ(s.ctrl, c.ctrl) << c.text;
            EXPECT_EQ(s.alt, c.alt) << c.text;
            EXPECT_EQ(s.shift, c.shift) << c.text;
        }
    }
}

TEST_F(MenuBar, ShortcutsOfEnabledItemsBecomeCommandsInsteadOfKeys)
{
    MakeMenus();
    (void)Run();
    struct {
        const char* what;
        // Pressed before the key and let go after it. The modifiers must match exactly, so
        // Ctrl+Shift+S is not Ctrl+S.
        std::vector<UINT> held;
        UINT key;
        WPARAM command; // 0: the key reaches the window
    } const cases[] = {
        {"Ctrl+S", {VK_CONTROL}, 'S', 102},
        {"Ctrl+Shift+O in a submenu", {VK_CONTROL, VK_SHIFT}, 'O', 110},
        {"F7 alone", {}, VK_F1 + 6, 202},
        {"S without Ctrl", {}, 'S', 0},
        {"Ctrl+Shift+S: other modifiers", {VK_CONTROL, VK_SHIFT}, 'S', 0},
        {"Ctrl+Z of a greyed item", {VK_CONTROL}, 'Z', 0},
    };
    for (const auto& c : cases) {
        for (UINT h : c.held)
            platform::InjectKey(window_, h, true);
        platform::InjectKey(window_, c.key, true);
        // Collected while the modifiers are still down. The releases below are drained by a second
        // Run, so the next case begins with no key held and nothing queued.
        const auto commands = Run();
        // Held modifiers send WM_KEYDOWN as well, so the recording is searched for this case's own
        // key.
        const bool keyCame = Came(WM_KEYDOWN) &&
                             std::any_of(gBarSeen.begin(), gBarSeen.end(),
                                         [&](const SBarSeen& s) { return s.message == WM_KEYDOWN && s.wParam == c.key; });
        platform::InjectKey(window_, c.key, false);
        for (UINT h : c.held)
            platform::InjectKey(window_, h, false);
        (void)Run();
        ASSERT_EQ(commands.size(), c.command ? 1u : 0u) << c.what;
        if (c.command) {
            EXPECT_EQ(commands[0].wParam, c.command) << c.what;
        }
        // A key press ends in one of two ways: as a command or as a key for the window, never both
        // and never neither.
        EXPECT_EQ(keyCame, c.command == 0) << c.what;
    }
    // Enabled again, Undo answers its key.
    EXPECT_EQ(platform::EnableMenuItem(edit_, 201, platform::MF_ENABLED), int32_t(platform::MF_GRAYED));
    // The call above answered the item's former state, greyed. The same Ctrl+Z that reached the
    // window in the table now has to become command 201.
    platform::InjectKey(window_, VK_CONTROL, true);
    platform::InjectKey(window_, 'Z', true);
    const auto commands = Run();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(201));
}

// A gate that says no (the application is modal) lets the shortcut through as a key; it is
// asked about the window whose bar holds the shortcut.
namespace {
HWND gMenuBarTestsGateAsked = 0;
bool gMenuBarTestsGateOpen = false;
bool MenuBarTestsGate(HWND barWindow)
{
    gMenuBarTestsGateAsked = barWindow;
    return gMenuBarTestsGateOpen;
}
} // namespace

TEST_F(MenuBar, AClosedShortcutGateLetsTheKeyReachTheWindow)
{
    MakeMenus();
    (void)Run();
    // The gate that was set before is kept and put back by the last line, whose result also shows
    // that this test's gate was still in place.
    const auto previous = platform::SetMenuShortcutGate(&MenuBarTestsGate);
    for (const bool open : {false, true}) {
        gMenuBarTestsGateOpen = open;
        // Cleared in each round, so that the check below proves the gate was asked again and not
        // just the first time.
        gMenuBarTestsGateAsked = 0;
        platform::InjectKey(window_, VK_CONTROL, true);
        platform::InjectKey(window_, 'S', true);
        const auto commands = Run();
        const bool keyCame = std::any_of(gBarSeen.begin(), gBarSeen.end(), [](const SBarSeen& s) {
            return s.message == WM_KEYDOWN && s.wParam == 'S';
        });
        platform::InjectKey(window_, 'S', false);
        platform::InjectKey(window_, VK_CONTROL, false);
        (void)Run();
        EXPECT_EQ(gMenuBarTestsGateAsked, window_) << open;
        EXPECT_EQ(commands.size(), open ? 1u : 0u) << open;
        EXPECT_EQ(keyCame, !open) << open;
    }
    EXPECT_EQ(platform::SetMenuShortcutGate(previous), &MenuBarTestsGate);
}

TEST_F(MenuBar, AltOrF10GivesTheBarTheKeyboard)
{
    MakeMenus();
    (void)Run();
    Key(VK_F10);
    (void)Run();
    // The highlight is the position of a title, here File at 0; -1 means that the bar does not
    // have the keyboard.
    EXPECT_EQ(platform::MenuBarHighlight(window_), 0);
    EXPECT_FALSE(Came(WM_KEYDOWN)) << "the bar's keys are its own";
    Key(VK_RIGHT);
    EXPECT_EQ(platform::MenuBarHighlight(window_), 1);
    Key(VK_RIGHT); // View is greyed: back round to File
    EXPECT_EQ(platform::MenuBarHighlight(window_), 0);
    // Going left from File wraps round to the end, passes over the greyed View and stops at Edit.
    Key(VK_LEFT);
    EXPECT_EQ(platform::MenuBarHighlight(window_), 1);
    // Position 1 in Edit is Wrap, so Return has to open edit_ and bring command 202.
    gAnswerPosition = 1;
    Key(VK_RETURN);
    auto commands = Run();
    ASSERT_EQ(gTracked.size(), 1u);
    EXPECT_EQ(gTracked[0].popup, edit_);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM(202));
    EXPECT_EQ(platform::MenuBarHighlight(window_), -1) << "the choice gives the keyboard back";

    // Alt pressed and let go alone; Escape gives the keyboard back to the window.
    Key(VK_MENU);
    EXPECT_EQ(platform::MenuBarHighlight(window_), 0);
    Key(VK_ESCAPE);
    EXPECT_EQ(platform::MenuBarHighlight(window_), -1);
    (void)Run();
    Key('A');
    (void)Run();
    EXPECT_TRUE(Came(WM_KEYDOWN));

    // Alt with another key is not the bar's; Alt, then a title's first letter opens it.
    platform::InjectKey(window_, VK_MENU, true);
    // The X between pressing and releasing Alt is what keeps the bar from taking the keyboard; Alt
    // let go with nothing in between would highlight File.
    Key('X');
    platform::InjectKey(window_, VK_MENU, false);
    EXPECT_EQ(platform::MenuBarHighlight(window_), -1);
    gTracked.clear();
    // The popup only has to open, so the tracker answers that nothing was chosen.
    gAnswerPosition = -1;
    Key(VK_MENU);
    Key('E');
    (void)Run();
    ASSERT_EQ(gTracked.size(), 1u);
    EXPECT_EQ(gTracked[0].popup, edit_);
}

TEST_F(MenuBar, TitlesAreDrawnInTheirStatesColours)
{
    MakeMenus();
    const int32_t rows = platform::MenuBarRows(window_);
    const int32_t width = 300;
    auto draw = [&] {
        // One value for each pixel of the bar, row by row. The last argument of DrawMenuBar is the
        // length of a row in pixels.
        std::vector<uint32_t> pixels(size_t(width) * size_t(rows), 0);
        platform::DrawMenuBar(window_, pixels.data(), width);
        return pixels;
    };
    // Pixels near a colour (text is anti-aliased).
    auto count = [&](const std::vector<uint32_t>& pixels, const RECT& r, uint32_t argb, int32_t tolerance = 40) {
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                const uint32_t p = pixels[size_t(y) * size_t(width) + size_t(x)];
                bool near = true;
                // Blue, green and red are compared one by one and alpha is left out. With a
                // tolerance of 40 and black as the colour, (40, 40, 40) still counts and (41, 0,
                // 0) does not.
                for (int shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(int32_t((p >> shift) & 0xFF) - int32_t((argb >> shift) & 0xFF)) <= tolerance;
                n += near;
            }
        return n;
    };
    const auto titles = platform::MenuBarTitles(window_);
    auto pixels = draw();
    const uint32_t text = ArgbOf(platform::SysColor::WindowText), gray = ArgbOf(platform::SysColor::GrayText),
                   back = ArgbOf(platform::SysColor::Menu), lit = ArgbOf(platform::SysColor::Highlight),
                   litText = ArgbOf(platform::SysColor::HighlightText);
    EXPECT_GT(count(pixels, titles[0].rect, text), 10);
    // The narrower tolerance keeps blended edge pixels of other shades from passing as the grey
    // text.
    EXPECT_GT(count(pixels, titles[2].rect, gray, 20), 10) << "a greyed title is dimmed";
    EXPECT_EQ(count(pixels, titles[2].rect, text), 0);
    EXPECT_EQ(pixels[size_t(5) * size_t(width) + size_t(width - 3)], back) << "right of the titles: the bar";
    // Tolerance 0, because the highlight is a flat fill: either the exact colour is there or the
    // title is not lit.
    EXPECT_EQ(count(pixels, titles[1].rect, lit, 0), 0);

    // F10 lights File and Right moves on to Edit, so the checks below want Edit lit and File plain
    // again.
    Key(VK_F10);
    Key(VK_RIGHT);
    pixels = draw();
    // More than 100 exact pixels show a filled background, not a few stray matches.
    EXPECT_GT(count(pixels, titles[1].rect, lit, 0), 100) << "the keyboard's title is highlighted";
    EXPECT_GT(count(pixels, titles[1].rect, litText), 10);
    EXPECT_EQ(count(pixels, titles[1].rect, text), 0);
    EXPECT_EQ(count(pixels, titles[0].rect, lit, 0), 0);
}
