/*
 * Drives CScrollingMenu on a simulated window system with a fake clock, so that its nested modal
 * loops run with repeatable timing. A test sets a script and calls Popup, which returns when the
 * loops have ended; at each pass the hook moves the clock and hands the script the innermost
 * dialog, and the script injects pointer moves, keys and buttons. The clock, the pass counter and
 * the script are globals, so SetUp resets them, and tests that pop up in rounds set the counter
 * back themselves. The geometry, list and drawing tests need no loop and call the menu's steps
 * directly, mostly through CMenuProbe.
 */
#include "fulcrum/ui/ScrollingMenu.h"

#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/imaging/ImVector.h"
#include "platform/Clock.h"
#include "platform/Gdi.h"
#include "platform/ModalDialog.h"
#include "platform/Monitors.h"
#include "platform/SysColors.h"

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

// The menu's protected state and steps, for the tests.
class CMenuProbe : public CScrollingMenu {
public:
    using CScrollingMenu::CanScrollDown;
    using CScrollingMenu::CanScrollUp;
    using CScrollingMenu::CellAt_;
    using CScrollingMenu::ComputeWindowRect;
    using CScrollingMenu::DialogFrameHeight;
    using CScrollingMenu::DialogFrameWidth;
    using CScrollingMenu::DrawArrow;
    using CScrollingMenu::DrawCheck;
    using CScrollingMenu::GetSMenuItemFromCell;
    using CScrollingMenu::menuWindowArray;

    // ComputeWindowRect may change this: it holds the alignment in use after a flip, not always
    // the one asked for.
    EPopupAlign Alignment() const { return alignment_; }
    int32_t FirstVisible() const { return firstVisible_; }
    int32_t VisibleCells() const { return visibleCells_; }
    // The identity of the lit item among the cells shown; 0 for none.
    int32_t Highlighted() const
    {
        // Cells count from 1. Answering 0 for none is unambiguous, because AppendList refuses
        // identities below 1.
        for (int32_t cell = 1; cell <= VisibleCells(); ++cell)
            if (const SMenuItem* item = GetSMenuItemFromCell(cell); item && item->highlighted)
                return item->identity;
        return 0;
    }
    HDC Context() const { return drawingContext_; }
    SMenuItem* First() const { return firstItem_; }
    // Sets the fields that the geometry steps work from, so they can run with no window open. The
    // width is that of the cells without the frame: 100 gives a window 106 wide.
    void Prepare(POINT point, EPopupAlign align, int32_t width, int32_t cellHeight)
    {
        popupPoint_ = point;
        alignment_ = align;
        scratchWidth_ = width;
        cellHeight_ = cellHeight;
        firstVisible_ = 0;
    }
    void SetVisible(int32_t cells) { visibleCells_ = cells; }
    // Closing from level 0 takes down the whole chain of menus, and a popup ended this way reports
    // 0 as its choice.
    static void CloseAll() { CloseSubMenus(0); }
};

uint32_t gScrollingMenuNow = 1000;
// At 0, time stands still within a pass. A wait that polls the clock inside one pass would then
// never end, so a test with such a wait sets 1.
uint32_t gAutoStep = 0; // added at every reading of the clock
uint32_t ScrollingMenuFakeClock()
{
    gScrollingMenuNow += gAutoStep;
    return gScrollingMenuNow;
}

// The script run at every pass of the modal loops: it gets the innermost dialog; the clock moves
// one millisecond a pass.
std::function<void(HWND)> gScrollingMenuScript;
// The first pass counts as 1. Scripts time their steps by comparing this with fixed numbers.
int gScrollingMenuPasses = 0;
bool gRunaway = false;
void ScrollingMenuHook(HWND dialog)
{
    ++gScrollingMenuNow;
    // A script that never closes its menu would hang the whole run. Past 200000 passes the hook
    // closes the menus, ends the dialog and leaves a flag that TearDown reports as a failure.
    if (++gScrollingMenuPasses > 200000) {
        gRunaway = true;
        CMenuProbe::CloseAll();
        (void)platform::EndDialog(dialog, 0);
        return;
    }
    if (gScrollingMenuScript)
        gScrollingMenuScript(dialog);
}

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

constexpr int32_t kCell = 19; // the menu-bar height, taller than the font

class ScrollingMenuTest : public GlobalPoolTest {
protected:
    // The windowing state is cleared first, because the screen, the clock and the hook are set up
    // on top of it. The owner comes last, as its class must be registered before it can be
    // created. It covers the whole 1024 x 768 screen and is made active, so tests can check that
    // activation returns to it.
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        platform::ResetWindowing();
        SetScreen({SMonitorInfo{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 768}}});
        gScrollingMenuNow = 1000;
        gAutoStep = 0;
        gScrollingMenuPasses = 0;
        gRunaway = false;
        gScrollingMenuScript = nullptr;
        platform::SetMilliSecondClockSource(&ScrollingMenuFakeClock);
        platform::SetModalLoopHook(&ScrollingMenuHook);
        ASSERT_TRUE(platform::RegisterClass("owner", &OwnerProc));
        owner = platform::CreateWindow(0, "owner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 1024, 768, 0, 0, nullptr);
        ASSERT_NE(owner, 0);
        (void)platform::SetActiveWindow(owner);
    }
    void TearDown() override
    {
        EXPECT_FALSE(gRunaway) << "a modal loop had to be stopped";
        EXPECT_EQ(CScrollingMenu::PopupMenuCount(), 0);
        // The script holds references to locals of the finished test, so it is dropped before
        // another loop could call it.
        gScrollingMenuScript = nullptr;
        platform::SetModalLoopHook(nullptr);
        platform::SetMilliSecondClockSource(nullptr);
        platform::SetMonitors(nullptr, 0);
        platform::ResetWindowing();
    }
    static void SetScreen(const std::vector<SMonitorInfo>& monitors)
    {
        platform::SetMonitors(monitors.data(), int32_t(monitors.size()));
    }
    // Until the menu scrolls, cell n holds firstIdentity + n - 1. A failed ASSERT_TRUE leaves only
    // this helper, and the calling test goes on with a shorter list.
    static void Fill(CScrollingMenu& menu, int32_t count, int32_t firstIdentity = 1)
    {
        for (int32_t i = 0; i < count; ++i) {
            const std::string text = "Item " + std::to_string(firstIdentity + i);
            ASSERT_TRUE(menu.AppendList(firstIdentity + i, text.c_str(), false, false, nullptr, nullptr));
        }
    }
    // The desktop point in the middle of a cell's left part of an open menu window.
    static POINT AtCell(HWND window, int32_t cell, int32_t frame = 3)
    {
        // For a window at (200, 100), cell 3 gives x = 200 + 3 + 12 = 215 and y = 100 + 3 + 2 * 19
        // + 9 = 150.
        const RECT r = platform::GetWindowRect(window);
        return POINT{r.left + frame + 12, r.top + frame + (cell - 1) * kCell + kCell / 2};
    }
    static void PointerTo(POINT p) { platform::InjectPointerMove(p); }

    struct SOutcome {
        CScrollingMenu* menu = nullptr;
        // Neither an identity nor the 0 of a menu closed without a choice, so -1 shows that
        // PopupMenu never wrote a result.
        int32_t chosen = -1;
        bool inSubMenu = false;
    };
    // Blocks until the modal loops have ended. The script must therefore be set beforehand and
    // must contain the step that closes the menu; the locals it refers to stay alive during the
    // call.
    SOutcome Popup(CScrollingMenu& menu, POINT at, int32_t blinks = 0,
                   CScrollingMenu::EPopupAlign align = CScrollingMenu::kAlignLeftAtPoint)
    {
        SOutcome o;
        o.menu = menu.PopupMenu(owner, at.x, at.y, &o.chosen, CScrollingMenu::kTrackPopupMaxWidth, 0, align, blinks,
                                &o.inSubMenu, true);
        return o;
    }

    HWND owner = 0;
};

// ---- Geometry without windows ----------------------------------------------------------------

TEST_F(ScrollingMenuTest, ScreenDimensionsAddSideBySideWidthsAndStackedHeights)
{
    // Each monitor is compared with the last one counted. The same left skips it; otherwise its
    // width is added, and its height only if its top differs. So a and beside give 800 + 1024 =
    // 1824 by 600, although beside is 768 high, while a and offset give 1600 by 600 + 600 = 1200.
    const RECT a{0, 0, 800, 600}, beside{800, 0, 1824, 768}, below{0, 600, 800, 1200}, offset{800, 100, 1600, 700};
    const struct {
        std::vector<RECT> monitors;
        uint32_t width, height;
    } cases[] = {
        {{a}, 800, 600},
        {{a, beside}, 1824, 600},         // same top: the height is counted once
        {{a, below}, 800, 600},           // same left as the last counted: skipped entirely
        {{a, offset}, 1600, 1200},        // another top: both count
        {{a, offset, RECT{800, 700, 1600, 1300}}, 1600, 1200}, // same left as the last counted
        {{}, 0, 0},
    };
    for (const auto& c : cases) {
        std::vector<SMonitorInfo> list;
        for (const RECT& r : c.monitors)
            list.push_back(SMonitorInfo{r, r});
        if (list.empty())
            list.push_back(SMonitorInfo{RECT{}, RECT{}}); // an empty monitor adds nothing
        SetScreen(list);
        // Starting from 99 shows that both values are written even when the answer is 0.
        uint32_t w = 99, h = 99;
        CScrollingMenu::GetScreenDimensions(&w, &h);
        EXPECT_EQ(w, c.width) << c.monitors.size() << " monitors";
        EXPECT_EQ(h, c.height) << c.monitors.size() << " monitors";
    }
    // With one pointer null, neither value is written: the empty monitor of the last case would
    // give 0, but w keeps its 7.
    uint32_t w = 7;
    CScrollingMenu::GetScreenDimensions(&w, nullptr);
    EXPECT_EQ(w, 7u);
}

TEST_F(ScrollingMenuTest, WindowPlacementFollowsAlignmentAndFlipsAtScreenEdges)
{
    // Work area 1000 x 700 inside a 1024 x 768 screen; 10 cells of 19 and a frame of 3:
    // the window is 106 x 196.
    SetScreen({SMonitorInfo{RECT{0, 0, 1024, 768}, RECT{0, 0, 1000, 700}}});
    using A = CScrollingMenu::EPopupAlign;
    // The window hangs down from the point. 950 + 106 passes 1000, so the menu turns to right
    // alignment and ends at the work area's edge, not at the point; 40 - 106 is below 0, so it
    // turns to left alignment at 0. 650 + 196 passes 700, which moves the top to 700 - 196 = 504.
    // The point (1010, 750) lies outside the work area, so the screen sets the limits and the top
    // is 768 - 196 = 572.
    const struct {
        const char* what;
        POINT point;
        A align;
        RECT rect;
        A after;
    } cases[] = {
        {"left edge at the point", {100, 50}, A::kAlignLeftAtPoint, {100, 50, 206, 246}, A::kAlignLeftAtPoint},
        {"right edge at the point", {300, 50}, A::kAlignRightAtPoint, {194, 50, 300, 246}, A::kAlignRightAtPoint},
        {"centred", {300, 50}, A::kAlignCentered, {247, 50, 353, 246}, A::kAlignCentered},
        {"past the right edge flips", {950, 50}, A::kAlignLeftAtPoint, {894, 50, 1000, 246}, A::kAlignRightAtPoint},
        {"past the left edge flips", {40, 50}, A::kAlignRightAtPoint, {0, 50, 106, 246}, A::kAlignLeftAtPoint},
        {"past the bottom moves up", {100, 650}, A::kAlignLeftAtPoint, {100, 504, 206, 700}, A::kAlignLeftAtPoint},
        {"outside the work area: the screen", {1010, 750}, A::kAlignRightAtPoint, {904, 572, 1010, 768},
         A::kAlignRightAtPoint},
        {"any other alignment: the work area", {5, 5}, A(7), {0, 0, 1000, 700}, A(7)},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh menu, because a flip overwrites the alignment stored in it.
        CMenuProbe menu;
        Fill(menu, 10);
        menu.Prepare(c.point, c.align, 100, kCell);
        const RECT r = menu.ComputeWindowRect();
        EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<int32_t>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}))
            << c.what;
        EXPECT_EQ(menu.Alignment(), c.after) << c.what;
        EXPECT_EQ(menu.VisibleCells(), 10) << c.what;
    }
}

TEST_F(ScrollingMenuTest, ListTallerThanTheScreenShowsWholeCellsCentredVertically)
{
    CMenuProbe menu;
    Fill(menu, 60);
    // 60 cells would need 1140 pixels. 40 cells and the frame take 766 of the 768, so the top is
    // 384 - 383 = 1 and the requested y of 100 has no effect.
    menu.Prepare(POINT{100, 100}, CScrollingMenu::kAlignLeftAtPoint, 100, kCell);
    const RECT r = menu.ComputeWindowRect();
    EXPECT_EQ(menu.VisibleCells(), 768 / kCell); // 40 whole cells
    EXPECT_EQ(r.bottom - r.top, 40 * kCell + 6);
    EXPECT_EQ(r.top, 768 / 2 - (40 * kCell + 6) / 2);
    // The list starts at its first item, so there is nothing to scroll up to. Scrolling down is
    // answered for the last visible cell, where the arrow sits; cell 39 gives false although more
    // items lie below.
    EXPECT_FALSE(menu.CanScrollUp(1));
    EXPECT_TRUE(menu.CanScrollDown(40));
    EXPECT_FALSE(menu.CanScrollDown(39));
}

TEST_F(ScrollingMenuTest, ListTallerThanTheWorkAreaIsCappedAndPlacedWithinIt)
{
    // Work area 1000 x 700 inside a 1024 x 768 screen, frame 3: (700 - 6) / 19 = 36 cells.
    SetScreen({SMonitorInfo{RECT{0, 0, 1024, 768}, RECT{0, 0, 1000, 700}}});
    CMenuProbe menu;
    Fill(menu, 60);
    menu.Prepare(POINT{100, 100}, CScrollingMenu::kAlignLeftAtPoint, 100, kCell);
    const RECT r = menu.ComputeWindowRect();
    // 40 cells would fit the 768 rows of the screen but run past row 700. 36 cells with the frame
    // take 690.
    EXPECT_EQ(menu.VisibleCells(), 36);
    EXPECT_GE(r.top, 0) << "the up arrow stays reachable";
    EXPECT_LE(r.bottom, 700);
    EXPECT_EQ(r.bottom - r.top, 36 * kCell + 6);
}

TEST_F(ScrollingMenuTest, CellsFromPointsClampOnlyWhenAsked)
{
    CMenuProbe menu;
    Fill(menu, 5);
    menu.Prepare(POINT{}, CScrollingMenu::kAlignLeftAtPoint, 100, kCell);
    menu.SetVisible(5);
    const RECT client{0, 0, 100, 5 * kCell};
    // Row 40 lies in cell 40 / 19 + 1 = 3. Row 0 belongs to no cell, and neither does row 95, the
    // first one below five cells, while x 100 still counts as inside. With clampX, a point beside
    // the cells answers 1 whatever its height, so row 40 gives 1 there and not 3. With clampY, a
    // point above gives the first cell and a point below gives the last.
    const struct {
        int32_t x, y;
        bool clampX, clampY;
        int32_t cell;
    } cases[] = {
        {10, 1, false, false, 1},          {10, kCell, false, false, 2},     {10, 5 * kCell - 1, false, false, 5},
        {-1, 40, false, false, 0},         {-1, 40, true, false, 1},         {101, 40, true, true, 1},
        {100, 40, false, false, 3},        {10, 0, false, false, 0},         {10, -5, false, true, 1},
        {10, 5 * kCell, false, false, 0},  {10, 500, false, true, 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(menu.CellAt_(client, c.x, c.y, c.clampX, c.clampY), c.cell)
            << "(" << c.x << ", " << c.y << ") clamp " << c.clampX << c.clampY;
}

// ---- The list ------------------------------------------------------------------------------

TEST_F(ScrollingMenuTest, ListCopiesTextsAndAnswersMarksByIdentity)
{
    CMenuProbe menu;
    // A writable buffer, overwritten after the append, which shows that the list holds its own
    // copy of the text.
    char text[] = "Open";
    EXPECT_FALSE(menu.AppendList(0, "zero", false, false, nullptr, nullptr));
    EXPECT_FALSE(menu.AppendList(-3, "negative", false, false, nullptr, nullptr));
    ASSERT_TRUE(menu.AppendList(4, text, true, false, nullptr, nullptr));
    const CImVector red(0x00FF8040u);
    // Null text makes a separator. The check mark comes before the dimmed mark in the arguments,
    // so item 4 is checked and item 5 is dimmed.
    ASSERT_TRUE(menu.AppendList(5, nullptr, false, true, nullptr, &red));
    std::strcpy(text, "Shut");
    const SMenuItem* first = menu.First();
    EXPECT_STREQ(first->text, "Open");
    EXPECT_FALSE(first->separator);
    EXPECT_TRUE(first->next->separator);
    EXPECT_TRUE(first->next->hasColor);
    // A COLORREF keeps blue in its high byte and red in its low one, so 0xFF8040 comes out as
    // 0x4080FF.
    EXPECT_EQ(PlatformColor(first->next->color), 0x4080FFu);
    EXPECT_EQ(menu.ItemCount(), 2);

    // kQueryGet writes the mark into v and kQuerySet takes it from v, so setting with v at false
    // removes the check mark. An unknown identity or a null pointer gives false.
    bool v = false;
    EXPECT_TRUE(menu.IsChecked(CScrollingMenu::kQueryGet, 4, &v));
    EXPECT_TRUE(v);
    v = false;
    EXPECT_TRUE(menu.IsChecked(CScrollingMenu::kQuerySet, 4, &v));
    EXPECT_FALSE(first->checkMark);
    EXPECT_TRUE(menu.IsDimmed(CScrollingMenu::kQueryGet, 5, &v));
    EXPECT_TRUE(v);
    EXPECT_FALSE(menu.IsDimmed(CScrollingMenu::kQueryGet, 9, &v));
    EXPECT_FALSE(menu.IsChecked(CScrollingMenu::kQueryGet, 4, nullptr));

    CScrollingMenu sub;
    // The identity must be in the list, and the same submenu cannot hang on two items of one menu.
    EXPECT_FALSE(menu.SetSubMenu(9, &sub));
    EXPECT_TRUE(menu.SetSubMenu(4, &sub));
    EXPECT_FALSE(menu.SetSubMenu(5, &sub)); // already attached here
    EXPECT_FALSE(menu.SetSubMenu(5, nullptr));

    // The copy is made before the original is freed. If it shared the items, the last two checks
    // would read freed memory.
    CScrollingMenu copy(menu);
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.ItemCount(), 2);
    menu.FreeList();
    EXPECT_TRUE(menu.IsMemFree());
    EXPECT_EQ(menu.ItemCount(), 0);
    EXPECT_TRUE(copy.IsChecked(CScrollingMenu::kQueryGet, 4, &v)); // the copy kept its own list
    EXPECT_FALSE(copy.IsMemFree());
}

// ---- Drawing ------------------------------------------------------------------------------

class DrawingTest : public ScrollingMenuTest {
protected:
    // Puts a white 20 x 20 bitmap into the menu's own drawing context, so that DrawCheck and
    // DrawArrow can be compared pixel by pixel with no window open.
    void SetUp() override
    {
        ScrollingMenuTest::SetUp();
        BITMAPINFOHEADER h;
        h.biWidth = 20;
        // A negative height makes the rows run from the top down.
        h.biHeight = -20;
        h.biBitCount = 32;
        void* bits = nullptr;
        bitmap = platform::CreateDIBSection(h, &bits);
        ASSERT_NE(bitmap, nullptr);
        // The previous bitmap is kept because it has to be selected back before the new one can be
        // deleted.
        old = platform::SelectObject(menu.Context(), bitmap);
        ASSERT_NE(old, nullptr);
        (void)platform::FillSolidRect(menu.Context(), RECT{0, 0, 20, 20}, 0xFFFFFF);
    }
    void TearDown() override
    {
        (void)platform::SelectObject(menu.Context(), old);
        (void)platform::DeleteObject(bitmap);
        ScrollingMenuTest::TearDown();
    }
    // The points drawn in black.
    std::set<std::pair<int, int>> Drawn()
    {
        std::set<std::pair<int, int>> out;
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 20; ++x) {
                // A COLORREF has no alpha, so black is plain 0. The tests draw with a default
                // SColorRGB, which must come out as black to be found here.
                if (platform::GetPixel(menu.Context(), x, y) == 0)
                    out.insert({x, y});
            }
        }
        return out;
    }
    CMenuProbe menu;
    HBITMAP bitmap = nullptr;
    HBITMAP old = nullptr;
};

TEST_F(DrawingTest, CheckMarkIsItsSixStrokesWithoutTheirEndPoints)
{
    // The centre of this rectangle is (9, 9), and the expected strokes are laid out around it.
    menu.DrawCheck(RECT{0, 0, 19, 19}, SColorRGB{});
    const int cx = 9, cy = 9;
    std::set<std::pair<int, int>> want;
    // Diagonals up to the right and the short strokes, each without its end point.
    for (int i = 0; i < 6; ++i)
        want.insert({cx - 2 + i, cy + 1 - i});
    // Two more diagonals run beside the first one, five points each, on the rows below and above
    // one another.
    for (int i = 0; i < 5; ++i) {
        want.insert({cx - 1 + i, cy + 2 - i});
        want.insert({cx - 1 + i, cy + 1 - i});
    }
    // The set merges points shared by strokes, such as (8, 9), which is on the first diagonal and
    // on the level stroke here.
    for (int i = 0; i < 3; ++i) {
        want.insert({cx - i, cy});
        want.insert({cx - 3, cy - i});
    }
    // The sixth stroke is so short that a single point remains of it.
    want.insert({cx - 2, cy - 1});
    EXPECT_EQ(Drawn(), want);
}

TEST_F(DrawingTest, ArrowsAreFilledTrianglesAroundTheCentre)
{
    const struct {
        CScrollingMenu::EArrow direction;
        std::vector<std::pair<int, int>> rows; // (row or column offset, half extent)
        bool vertical;
        int sign;
    } cases[] = {
        {CScrollingMenu::kArrowUp, {}, true, -1},
        {CScrollingMenu::kArrowDown, {}, true, 1},
        {CScrollingMenu::kArrowRight, {}, false, 1},
    };
    // The three directions share one bitmap, so it is made white again before each arrow;
    // otherwise the points of the last one would be found too.
    for (const auto& c : cases) {
        (void)platform::FillSolidRect(menu.Context(), RECT{0, 0, 20, 20}, 0xFFFFFF);
        menu.DrawArrow(RECT{0, 0, 19, 19}, SColorRGB{}, c.direction);
        const int cx = 9, cy = 9;
        std::set<std::pair<int, int>> want;
        // From the apex (2 from the centre) back to the base (1 behind it), 7 wide at the base.
        for (int k = 0; k <= 3; ++k) {
            // Line k is 2k + 1 points wide. Pointing up, the apex is (9, 7) and the base runs from
            // 6 to 12 on row 10, 16 points in all. Pointing right, rows and columns change places.
            for (int s = -k; s <= k; ++s) {
                if (c.vertical)
                    want.insert({cx + s, cy + c.sign * (2 - k)});
                else
                    want.insert({cx + 2 - k, cy + s});
            }
        }
        EXPECT_EQ(Drawn(), want) << "direction " << c.direction;
    }
}

// ---- Popping up: the modal loop driven by a script -----------------------------------------

TEST_F(ScrollingMenuTest, PopupRefusesBadArgumentsAndEmptyLists)
{
    CScrollingMenu empty, menu;
    Fill(menu, 2);
    int32_t chosen = 0;
    using A = CScrollingMenu::EPopupAlign;
    // Null means that no menu was shown: the list is empty, the owner is missing, there is nowhere
    // to put the choice, or one of the two numbers after it is negative. The pass count of 0 shows
    // that no loop was entered.
    EXPECT_EQ(empty.PopupMenu(owner, 0, 0, &chosen, 240, 0, A::kAlignLeftAtPoint, 0, nullptr, true), nullptr);
    EXPECT_EQ(menu.PopupMenu(0, 0, 0, &chosen, 240, 0, A::kAlignLeftAtPoint, 0, nullptr, true), nullptr);
    EXPECT_EQ(menu.PopupMenu(owner, 0, 0, nullptr, 240, 0, A::kAlignLeftAtPoint, 0, nullptr, true), nullptr);
    EXPECT_EQ(menu.PopupMenu(owner, 0, 0, &chosen, -1, 0, A::kAlignLeftAtPoint, 0, nullptr, true), nullptr);
    EXPECT_EQ(menu.PopupMenu(owner, 0, 0, &chosen, 240, -1, A::kAlignLeftAtPoint, 0, nullptr, true), nullptr);
    EXPECT_EQ(gScrollingMenuPasses, 0);
}

TEST_F(ScrollingMenuTest, ReturnChoosesTheItemUnderThePointerAndEscapeChoosesNothing)
{
    // Both rounds rest the pointer on cell 3, which holds 10 + 2 = 12, so the key alone decides
    // between 12 and 0.
    for (const UINT key : {UINT(VK_RETURN), UINT(VK_ESCAPE)}) {
        CScrollingMenu menu;
        Fill(menu, 4, 10);
        HWND seen = 0;
        gScrollingMenuScript = [&](HWND dialog) {
            // These checks have to run inside the script, as the state they look at exists only
            // while the menu is open: one menu counted, the owner remembered and the dialog active
            // in its place.
            if (!seen) {
                seen = dialog;
                EXPECT_EQ(CScrollingMenu::PopupMenuCount(), 1);
                EXPECT_EQ(CScrollingMenu::LastActive(), owner);
                EXPECT_TRUE(menu.GetMenuIsUp());
                EXPECT_EQ(platform::GetActiveWindow(), dialog);
                PointerTo(AtCell(dialog, 3));
            } else if (gScrollingMenuPasses == 20) {
                platform::InjectKey(0, key, true);
            }
        };
        const SOutcome o = Popup(menu, POINT{200, 100});
        // The key went down inside the loop and is let go here, so it is not still held when the
        // next round opens its menu.
        platform::InjectKey(0, key, false);
        EXPECT_EQ(o.menu, &menu);
        EXPECT_EQ(o.chosen, key == VK_RETURN ? 12 : 0);
        EXPECT_FALSE(o.inSubMenu);
        EXPECT_FALSE(platform::IsWindow(seen));
        EXPECT_FALSE(menu.GetMenuIsUp());
        EXPECT_EQ(CScrollingMenu::LastActive(), 0);
        EXPECT_EQ(platform::GetActiveWindow(), owner); // the opener has the input again
        // The script waits for pass 20 by its number. If the count went on from the first round,
        // the second would never press its key and would run until the hook stopped it.
        gScrollingMenuPasses = 0;
    }
}

TEST_F(ScrollingMenuTest, UpAndDownLightTheItemsThatCanBeChosenAndReturnTakesTheLitOne)
{
    CMenuProbe menu;
    ASSERT_TRUE(menu.AppendList(1, "One", false, false, nullptr, nullptr));
    ASSERT_TRUE(menu.AppendList(2, "Two", false, true, nullptr, nullptr)); // dimmed
    ASSERT_TRUE(menu.AppendList(3, nullptr, false, false, nullptr, nullptr)); // separator
    ASSERT_TRUE(menu.AppendList(4, "Four", false, false, nullptr, nullptr));
    ASSERT_TRUE(menu.AppendList(5, "Five", false, false, nullptr, nullptr));
    // Down, Down, Up, Up (round to the last), Down (round to the first), Down, then Return,
    // the pointer away from the menu; each key pressed on one pass, let go five later.
    const UINT keys[] = {VK_DOWN, VK_DOWN, VK_UP, VK_UP, VK_DOWN, VK_DOWN, VK_RETURN};
    std::vector<int32_t> lit;
    gScrollingMenuScript = [&](HWND dialog) {
        (void)dialog;
        if (gScrollingMenuPasses == 1)
            PointerTo(POINT{900, 700});
        // Key k goes down on pass 10 * (k + 1), so the first Down comes on pass 10 and Return on
        // pass 70. Passes before 10 give -1 and press nothing.
        const int k = gScrollingMenuPasses / 10 - 1;
        if (k < 0 || k >= int(std::size(keys)))
            return;
        if (gScrollingMenuPasses % 10 == 0) {
            platform::InjectKey(0, keys[k], true);
        } else if (gScrollingMenuPasses % 10 == 5) {
            platform::InjectKey(0, keys[k], false);
            lit.push_back(menu.Highlighted());
        }
    };
    const SOutcome o = Popup(menu, POINT{200, 100});
    platform::InjectKey(0, VK_RETURN, false);
    EXPECT_EQ(o.chosen, 4);
    // The dimmed 2 and the separator 3 are passed over both ways, so Down goes from 1 to 4 and Up
    // goes back to 1. The ends join: Up from 1 reaches 5, and Down from 5 reaches 1. There is no
    // seventh entry, because Return closes the menu before its own release on pass 75.
    EXPECT_EQ(lit, (std::vector<int32_t>{1, 4, 1, 5, 1, 4}));
}

TEST_F(ScrollingMenuTest, PressDragAndReleaseOverAnItemChoosesIt)
{
    CScrollingMenu menu;
    Fill(menu, 4);
    int step = 0;
    gScrollingMenuScript = [&](HWND dialog) {
        const RECT r = platform::GetWindowRect(dialog);
        if (step == 0) {
            ++step;
            // The press lands on the frame, not on an item, so the choice has to come from where
            // the button is let go.
            platform::InjectButton(dialog, 0, true, POINT{1, 1});
            PointerTo(AtCell(dialog, 4));
        } else if (step == 1 && gScrollingMenuPasses > 30) {
            ++step;
            // This state is static and not part of one menu, so it must be off again once the
            // popup has returned.
            EXPECT_TRUE(CScrollingMenu::CloseOnMouseUp());
            const POINT p = AtCell(dialog, 4);
            // Buttons take a point relative to the window, so the window's corner is taken off:
            // with the window at (200, 100), (215, 169) becomes (15, 69).
            platform::InjectButton(dialog, 0, false, POINT{p.x - r.left, p.y - r.top});
        }
    };
    const SOutcome o = Popup(menu, POINT{200, 100});
    EXPECT_EQ(o.chosen, 4);
    EXPECT_FALSE(CScrollingMenu::CloseOnMouseUp());
}

TEST_F(ScrollingMenuTest, ActivatingAWindowThatIsNoMenuClosesEveryMenuWithoutAChoice)
{
    CScrollingMenu menu, sub;
    Fill(menu, 3);
    Fill(sub, 2, 20);
    ASSERT_TRUE(menu.SetSubMenu(2, &sub));
    HWND parent = 0;
    gScrollingMenuScript = [&](HWND dialog) {
        if (!parent) {
            parent = dialog;
            // Resting on item 2 opens its submenu. From then on the innermost dialog is another
            // window than the first, which tells the script that two menus are up.
            PointerTo(AtCell(dialog, 2));
        } else if (dialog != parent && sub.GetMenuIsUp()) {
            EXPECT_EQ(CScrollingMenu::PopupMenuCount(), 2);
            (void)platform::SetActiveWindow(owner); // a click on the program's window
        }
    };
    const SOutcome o = Popup(menu, POINT{200, 100});
    // One activation ends both nested loops, and the outer popup reports 0.
    EXPECT_EQ(o.chosen, 0);
    EXPECT_FALSE(sub.GetMenuIsUp());
}

TEST_F(ScrollingMenuTest, DimmedItemsAndSeparatorsCannotBeChosen)
{
    CScrollingMenu menu;
    ASSERT_TRUE(menu.AppendList(1, "dimmed", false, true, nullptr, nullptr));
    ASSERT_TRUE(menu.AppendList(2, nullptr, false, false, nullptr, nullptr));
    ASSERT_TRUE(menu.AppendList(3, "plain", false, false, nullptr, nullptr));
    gScrollingMenuScript = [&](HWND dialog) {
        if (gScrollingMenuPasses == 1)
            PointerTo(AtCell(dialog, 1));
        // Return stays down from pass 10 to pass 60, first over the dimmed item and then over the
        // separator. Had either been taken, the menu would have closed early; the check for at
        // least 60 passes shows that it stayed open until Escape.
        if (gScrollingMenuPasses == 10)
            platform::InjectKey(0, VK_RETURN, true);
        if (gScrollingMenuPasses == 30)
            PointerTo(AtCell(dialog, 2));
        if (gScrollingMenuPasses == 60) {
            platform::InjectKey(0, VK_RETURN, false);
            platform::InjectKey(0, VK_ESCAPE, true);
        }
    };
    const SOutcome o = Popup(menu, POINT{200, 100});
    platform::InjectKey(0, VK_ESCAPE, false);
    EXPECT_EQ(o.chosen, 0);
    EXPECT_GE(gScrollingMenuPasses, 60);
}

TEST_F(ScrollingMenuTest, CellsShowSeparatorsOnTheirMiddleRowAndDimmedItemsInTheDimmedColour)
{
    CScrollingMenu menu;
    ASSERT_TRUE(menu.AppendList(1, "Plain", false, false, nullptr, nullptr));
    ASSERT_TRUE(menu.AppendList(2, nullptr, false, false, nullptr, nullptr)); // a separator
    ASSERT_TRUE(menu.AppendList(3, "Dimmed", false, true, nullptr, nullptr));
    // The window is gone when Popup returns, so the script copies the pixels while it is still
    // open.
    std::vector<uint32_t> pixels;
    int32_t width = 0, height = 0;
    gScrollingMenuScript = [&](HWND dialog) {
        if (gScrollingMenuPasses == 20) {
            const uint32_t* p = platform::WindowPixels(dialog, width, height);
            if (p)
                pixels.assign(p, p + size_t(width) * size_t(height));
            platform::InjectKey(0, VK_ESCAPE, true);
        }
    };
    (void)Popup(menu, POINT{200, 100});
    platform::InjectKey(0, VK_ESCAPE, false);
    ASSERT_FALSE(pixels.empty());
    // Turns a COLORREF into the layout of the window's pixels by exchanging red and blue and
    // setting the alpha: 0x4080FF becomes 0xFFFF8040.
    auto argb = [](platform::SysColor c) {
        const COLORREF r = platform::GetSysColor(c);
        return 0xFF000000u | (r & 0xFF) << 16 | (r & 0xFF00) | (r >> 16 & 0xFF);
    };
    const uint32_t text = argb(platform::SysColor::WindowText), dimmed = argb(platform::SysColor::GrayText),
                   back = argb(platform::SysColor::Menu);
    // With equal colours, the counts at the end could not tell a plain item from a dimmed one.
    ASSERT_NE(text, dimmed);
    const int32_t frame = 3;
    // Takes coordinates inside the frame, so row 19 is the first row of cell 2 although it is row
    // 22 of the window.
    auto at = [&](int32_t x, int32_t y) { return pixels[size_t(frame + y) * size_t(width) + size_t(frame + x)]; };
    // Cell 2 covers rows 19..37: the dark line on row 27, the light one on row 28, the rest plain.
    const int32_t x = (width - 2 * frame) / 2;
    EXPECT_EQ(at(x, 27), dimmed);
    EXPECT_EQ(at(x, 28), 0xFFFFFFFFu);
    for (const int32_t y : {19, 26, 29, 37})
        EXPECT_EQ(at(x, y), back) << "row " << y;
    // Text pixels (anti-aliased: near a colour): the plain item's near the text colour, the
    // dimmed item's near the dimmed colour and never near the text colour.
    auto count = [&](int32_t cell, uint32_t colour, int32_t tolerance) {
        // A pixel counts when red, green and blue each lie within the tolerance; the alpha is left
        // out, as the shift stops before 24. Blended edge pixels can therefore count as well.
        int n = 0;
        for (int32_t y = (cell - 1) * kCell; y < cell * kCell; ++y)
            for (int32_t cx = 0; cx < width - 2 * frame; ++cx) {
                const uint32_t p = at(cx, y);
                bool near = true;
                for (int shift = 0; shift < 24; shift += 8)
                    near = near && std::abs(int32_t((p >> shift) & 0xFF) - int32_t((colour >> shift) & 0xFF)) <= tolerance;
                n += near;
            }
        return n;
    };
    EXPECT_GT(count(1, text, 60), 10);
    EXPECT_EQ(count(3, text, 60), 0);
    EXPECT_GT(count(3, dimmed, 30), 10);
}

TEST_F(ScrollingMenuTest, ABlinkCountOfTwoFlashesTheChoiceForThreeHundredMilliseconds)
{
    for (const int32_t blinks : {0, 2}) {
        CScrollingMenu menu;
        Fill(menu, 3);
        uint32_t pressed = 0;
        gScrollingMenuScript = [&](HWND dialog) {
            if (gScrollingMenuPasses == 1)
                PointerTo(AtCell(dialog, 2));
            if (gScrollingMenuPasses == 10) {
                // The press is the start of the measurement. Up to here the clock has moved one
                // millisecond a pass.
                pressed = gScrollingMenuNow;
                gAutoStep = 1; // the pause reads the clock until its time has passed
                platform::InjectKey(0, VK_RETURN, true);
            }
        };
        const SOutcome o = Popup(menu, POINT{200, 100}, blinks);
        platform::InjectKey(0, VK_RETURN, false);
        // Set back before the next round, which would otherwise run its passes on a faster clock.
        gAutoStep = 0;
        EXPECT_EQ(o.chosen, 2);
        // PopupMenu returns after the flashing, so the clock has moved by at least 300 then.
        // Without blinks the upper bound of 100 shows that there was no such pause.
        if (blinks == 2)
            EXPECT_GE(gScrollingMenuNow - pressed, 300u);
        else
            EXPECT_LT(gScrollingMenuNow - pressed, 100u);
        gScrollingMenuPasses = 0;
    }
}

TEST_F(ScrollingMenuTest, RestingOnTheDownArrowScrollsByTheStepOfTheModifiersUntilTheEnd)
{
    const struct {
        UINT modifier;
        int32_t step;
    } cases[] = {{0, 1}, {VK_CONTROL, 5}, {VK_SHIFT, 10}};
    for (const auto& c : cases) {
        CMenuProbe menu;
        Fill(menu, 57); // 40 cells show; 17 lie below
        std::vector<int32_t> seen;
        bool arrowDrawn = false, upArrowDrawn = false;
        gScrollingMenuScript = [&](HWND dialog) {
            if (gScrollingMenuPasses == 1) {
                EXPECT_TRUE(menu.CanScrollDown(40));
                // The modifier stays down during the whole scroll and is let go after the popup. 0
                // stands for no key.
                if (c.modifier)
                    platform::InjectKey(0, c.modifier, true);
                // Cell 40 is the last one shown. The pointer stays there, and the list goes on
                // scrolling with no further input.
                platform::SetCursorPos(AtCell(dialog, 40));
            }
            if (gScrollingMenuPasses == 3) {
                // The last cell shows the down arrow in the text colour.
                const POINT p = AtCell(dialog, 40);
                const RECT r = platform::GetWindowRect(dialog);
                int32_t w = 0, h = 0;
                const uint32_t* px = platform::WindowPixels(dialog, w, h);
                // The middle column of the cells: the frame of 3 plus half their width.
                const int32_t cx = 3 + menu.GetScratchWidth() / 2;
                // A failed ASSERT leaves only this call of the script; the menu's loop and the
                // test go on.
                ASSERT_NE(px, nullptr);
                arrowDrawn = (px[size_t(p.y - r.top) * size_t(w) + size_t(cx)] & 0xFFFFFF) == 0;
            }
            // One entry for each change of position, so the steps can be compared without regard
            // to the time between them.
            if (seen.empty() || seen.back() != menu.FirstVisible())
                seen.push_back(menu.FirstVisible());
            // At 17 the last of the 57 items is in cell 40 and no down arrow is needed. Cell 1 now
            // shows the up arrow, with its middle on window row 3 + 9 = 12. The script has to
            // close the menu, since no key or click does.
            if (menu.FirstVisible() == 17 && !menu.CanScrollDown(40)) {
                const RECT r = platform::GetWindowRect(dialog);
                int32_t w = 0, h = 0;
                const uint32_t* px = platform::WindowPixels(dialog, w, h);
                const int32_t cx = 3 + menu.GetScratchWidth() / 2;
                upArrowDrawn = px && (px[size_t(3 + kCell / 2) * size_t(w) + size_t(cx)] & 0xFFFFFF) == 0;
                (void)r;
                CMenuProbe::CloseAll();
            }
        };
        const SOutcome o = Popup(menu, POINT{200, 100});
        if (c.modifier)
            platform::InjectKey(0, c.modifier, false);
        EXPECT_EQ(o.chosen, 0);
        EXPECT_TRUE(arrowDrawn) << "step " << c.step;
        EXPECT_TRUE(upArrowDrawn) << "step " << c.step;
        std::vector<int32_t> want;
        // Steps of 5 give 0, 5, 10, 15, 17 and steps of 10 give 0, 10, 17: the last step is cut
        // short at the end of the list.
        for (int32_t v = 0; v < 17; v += c.step)
            want.push_back(v);
        want.push_back(17);
        EXPECT_EQ(seen, want) << "step " << c.step;
        gScrollingMenuPasses = 0;
    }
}

TEST_F(ScrollingMenuTest, HoveringOpensTheSubmenuAfterTheDelayAndAChoiceThereIsReported)
{
    CScrollingMenu menu, sub;
    Fill(menu, 3);
    Fill(sub, 3, 30);
    ASSERT_TRUE(menu.SetSubMenu(2, &sub));
    HWND parent = 0;
    // The clock starts at 1000, so 0 can mean that the moment has not come yet.
    uint32_t rested = 0, opened = 0;
    gScrollingMenuScript = [&](HWND dialog) {
        if (!parent) {
            parent = dialog;
            PointerTo(AtCell(dialog, 2));
            rested = gScrollingMenuNow;
        }
        if (dialog != parent && !opened) {
            opened = gScrollingMenuNow;
            // It opens beside its item, overlapping the parent by a few pixels.
            const RECT pr = platform::GetWindowRect(parent), sr = platform::GetWindowRect(dialog);
            // The left edge lies 5 pixels inside the right end of the parent's cells. The top is
            // one cell below the parent's top; as both windows have the same frame, the first cell
            // of the submenu is level with item 2.
            EXPECT_EQ(sr.left, pr.left + 3 + menu.GetScratchWidth() - 5);
            EXPECT_EQ(sr.top, pr.top + kCell);
            PointerTo(AtCell(dialog, 3));
        }
        // Ten passes after the opening the pointer is resting on cell 3 of the submenu, which
        // holds 30 + 2 = 32.
        if (opened && gScrollingMenuNow == opened + 10)
            platform::InjectKey(0, VK_RETURN, true);
    };
    const SOutcome o = Popup(menu, POINT{200, 100});
    platform::InjectKey(0, VK_RETURN, false);
    // The submenu must stay closed for the full delay and then open within 20 milliseconds, which
    // are 20 passes here.
    EXPECT_GT(opened - rested, CScrollingMenu::kHoverDelay);
    EXPECT_LT(opened - rested, CScrollingMenu::kHoverDelay + 20);
    // The popup of the parent returns the menu in which the choice was made, together with that
    // menu's identity for it, and the flag tells that it was a submenu.
    EXPECT_EQ(o.menu, &sub);
    EXPECT_EQ(o.chosen, 32);
    EXPECT_TRUE(o.inSubMenu);
}

TEST_F(ScrollingMenuTest, NearTheRightEdgeTheMenuAndItsSubmenusOpenLeftward)
{
    CScrollingMenu menu, sub;
    Fill(menu, 3);
    Fill(sub, 3, 30);
    ASSERT_TRUE(menu.SetSubMenu(1, &sub));
    HWND parent = 0;
    bool checked = false;
    gScrollingMenuScript = [&](HWND dialog) {
        if (!parent) {
            parent = dialog;
            // Opened to the right of x 1000, the menu would pass the screen's edge, so it is moved
            // to end exactly there.
            EXPECT_EQ(platform::GetWindowRect(dialog).right, 1024);
            PointerTo(AtCell(dialog, 1));
        }
        if (dialog != parent && !checked) {
            checked = true;
            const RECT pr = platform::GetWindowRect(parent), sr = platform::GetWindowRect(dialog);
            // The mirror image of opening to the right: past the parent's frame of 3, the submenu
            // covers 5 pixels of its cells, now at their left end.
            EXPECT_EQ(sr.right, pr.left + 3 + 5);
            EXPECT_LT(sr.left, pr.left);
            CMenuProbe::CloseAll();
        }
    };
    const SOutcome o = Popup(menu, POINT{1000, 100});
    // The position checks sit inside the script, so the test must make sure that they were
    // reached.
    EXPECT_TRUE(checked);
    EXPECT_EQ(o.chosen, 0);
}

TEST_F(ScrollingMenuTest, MovingBackToTheParentClosesTheSubmenu)
{
    CScrollingMenu menu, sub;
    Fill(menu, 3);
    Fill(sub, 3, 30);
    ASSERT_TRUE(menu.SetSubMenu(2, &sub));
    HWND parent = 0;
    uint32_t back = 0, closed = 0;
    gScrollingMenuScript = [&](HWND dialog) {
        if (!parent) {
            parent = dialog;
            PointerTo(AtCell(dialog, 2));
        }
        // Runs once, on the first pass in which the submenu is the innermost dialog. Item 3 of the
        // parent has no submenu, so nothing opens in place of the closed one.
        if (dialog != parent && !back) {
            back = gScrollingMenuNow;
            PointerTo(AtCell(parent, 3));
        }
        if (back && !closed && !sub.GetMenuIsUp()) {
            closed = gScrollingMenuNow;
            // Once the loop of the submenu has ended, the hook is given the parent's dialog again.
            EXPECT_EQ(dialog, parent);
            EXPECT_EQ(CScrollingMenu::PopupMenuCount(), 1);
        }
        // The parent is still open and nothing is chosen in it, so the script ends it, a hover
        // delay and some passes later.
        if (closed && gScrollingMenuNow > closed + CScrollingMenu::kHoverDelay + 10)
            CMenuProbe::CloseAll();
    };
    const SOutcome o = Popup(menu, POINT{200, 100});
    EXPECT_NE(closed, 0u);
    EXPECT_LE(closed - back, CScrollingMenu::kHoverDelay + 10);
    EXPECT_EQ(o.chosen, 0);
}

TEST_F(ScrollingMenuTest, AMenuWindowBeyondTheLastSlotClosesAtOnce)
{
    CScrollingMenu menu;
    Fill(menu, 2);
    // Takes up each slot with a made-up handle that is not 0, so the menu finds no free place for
    // its window.
    for (int32_t i = 0; i < CScrollingMenu::kMenuWindowSlots; ++i)
        CMenuProbe::menuWindowArray[i] = HWND(100000 + i);
    int32_t windowsSeen = 0;
    gScrollingMenuScript = [&](HWND) { ++windowsSeen; };
    const SOutcome o = Popup(menu, POINT{200, 100});
    // Unlike a refused call, which returns null, this one had valid arguments and returns the menu
    // itself, with 0 for no choice.
    EXPECT_EQ(o.menu, &menu);
    EXPECT_EQ(o.chosen, 0);
    EXPECT_EQ(windowsSeen, 0); // no loop ran
    // The array is static, so the made-up handles must be gone before another test opens a menu.
    for (HWND& slot : CMenuProbe::menuWindowArray)
        slot = 0;
}

} // namespace
