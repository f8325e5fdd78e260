/*
 * Exercises a scroll bar's layout, value limits and mouse handling against a hand-built set of
 * pieces. The handlers poll until the button is released, so a test first installs gScript, which
 * moves the pointer or releases at chosen polls, and then calls Hold, which returns when the
 * handler does. The callback stores the tick of each change report, giving both the number of
 * reports and the time between them. Tests that hold more than once set gPolls back to 0 so that
 * the script's poll numbers start again.
 */
#include "fulcrum/ui/UIScrollBar.h"

#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/tests/DialogFixture.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace dialogtest;

namespace {

std::vector<uint32_t> gReportTicks;
int32_t UIScrollBarRecord(CUIControl::_CtrlMessage* message)
{
    if (message->code == CUIControl::kScrollChanged)
        gReportTicks.push_back(CTimer::Ticks());
    return 0;
}

// Opens the value bar to the tests.
class COpenScrollBar : public CUIScrollBar {
public:
    using CUIScrollBar::HandleScrollButton;
};

class UIScrollBarTest : public DialogTest {
protected:
    // A scroll element 12 wide and 132 high at (10, 10): arrows of 12, caps and their track
    // pieces of 4, so that the track is 108 long and the free length 100.
    void SetUp() override
    {
        DialogTest::SetUp();
        gReportTicks.clear();
        element_ = Child<CElement>("scroll", CiRect(10, 10, 142, 22));
        // Heights add up to the element's 132: 12 + 4 + 100 + 4 + 12. The thumb pieces start with
        // a mid of 10, which Create is expected to stretch, so the layout checks can't pass on the
        // starting sizes.
        struct {
            const char* name;
            int32_t top, height;
        } pieces[] = {{"inc arrow", 0, 12}, {"dec arrow", 120, 12},  {"inc tip", 12, 4},      {"mid", 16, 10},
                      {"dec tip", 26, 4},   {"inc tip back", 12, 4}, {"mid back", 16, 100}, {"dec tip back", 116, 4}};
        for (const auto& p : pieces)
            Child(p.name, CiRect(p.top, 0, p.top + p.height, 12), element_);
        ASSERT_EQ(bar_.Create(dialog_.get(), Root(), "scroll", &UIScrollBarRecord), 0);
    }
    // A name that isn't found records a failure but doesn't stop the test, and callers use the
    // result at once, so pass only names that SetUp created.
    CElement* Piece(const char* name)
    {
        CElement* found = nullptr;
        EXPECT_EQ(element_->Descendency()->FindByName(name, found), kNoErr) << name;
        return found;
    }
    int32_t Top(const char* name) { return Piece(name)->Location().top; }
    // Presses at a point given relative to the whole scroll element, not to the piece, and passes
    // it to that piece's own handler. The result is the handler's: 26 for arrows and track, 0 for
    // a thumb drag or an inactive arrow.
    int32_t Hold(const char* name, int32_t x, int32_t y)
    {
        CElement* piece = Piece(name);
        CPlatformData event = Press(element_, x, y);
        CElement* hit = nullptr;
        return piece->TButton()(piece, hit, C2iVector(x, y), event);
    }

    CElement* element_ = nullptr;
    COpenScrollBar bar_;
};

} // namespace

TEST_F(UIScrollBarTest, CreationLaysThePiecesOutBindsThemAndHidesTheBar)
{
    EXPECT_FALSE(element_->Visible());
    EXPECT_TRUE(bar_.IsAttrSet(CUIControl::kAttrEnabled));
    EXPECT_STREQ(bar_.BarName(), "scroll bar");
    EXPECT_STREQ(bar_.IncArrowName(), "inc arrow");
    EXPECT_EQ(CUIScrollBar::FromElement(element_), &bar_);
    for (const char* name : {"inc arrow", "dec arrow", "inc tip", "mid", "dec tip", "inc tip back", "mid back"}) {
        EXPECT_EQ(CUIScrollBar::FromElement(Piece(name)), &bar_) << name;
        EXPECT_NE(Piece(name)->TButton(), nullptr) << name;
    }
    EXPECT_EQ(bar_.TrackStart(), 12);
    EXPECT_EQ(bar_.TrackLength(), 108);
    EXPECT_EQ(bar_.FreeLength(), 100);
    // The mid takes the page's share of the free length: 100 * 5 / 10 = 50. With its two tips the
    // thumb is 58 long, which puts the lower tip at 16 + 50 = 66 and leaves 108 - 58 = 50 to
    // travel.
    EXPECT_EQ(bar_.MidLength(), 50) << "max 10, page 5";
    EXPECT_EQ(Top("dec arrow"), 120);
    EXPECT_EQ(Top("dec tip back"), 116);
    EXPECT_EQ(Piece("mid back")->Location().Height(), 100);
    EXPECT_EQ(bar_.ThumbTop(), 12);
    EXPECT_EQ(Top("mid"), 16);
    EXPECT_EQ(Top("dec tip"), 66);

    // Differs from the fixture's call in its null parent, which is refused.
    COpenScrollBar orphan;
    EXPECT_EQ(orphan.Create(dialog_.get(), nullptr, "scroll", &UIScrollBarRecord), kErrInvalidParameter);
}

TEST_F(UIScrollBarTest, ValuesStayWithinOneAndMaxLessPagePlusOne)
{
    // With max 10 and page 5 the value runs from 1 to 6 over 50 pixels of travel, so 3.5 lies
    // halfway: 12 + 2.5 / 5 * 50 = 37. NaN falls back to the lower limit.
    const struct {
        float value, expected;
        int32_t thumbTop;
    } cases[] = {
        {0.0f, 1.0f, 12}, {100.0f, 6.0f, 62}, {3.5f, 3.5f, 37}, {-4.0f, 1.0f, 12},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, 12},
    };
    for (const auto& c : cases) {
        bar_.SetScrollValue(c.value);
        EXPECT_FLOAT_EQ(bar_.ScrollValue(), c.expected) << c.value;
        EXPECT_EQ(bar_.ThumbTop(), c.thumbTop) << c.value;
        EXPECT_EQ(Top("inc tip"), c.thumbTop);
    }
    bar_.SetScrollValue(6.0f);
    // The upper limit becomes 8 - 5 + 1 = 4, which pulls the value down from 6.
    bar_.SetScrollMax(8.0f);
    EXPECT_FLOAT_EQ(bar_.ScrollValue(), 4.0f) << "a smaller max limits the value";
}

TEST_F(UIScrollBarTest, ThePageHidesTheBarWhenItCoversEverything)
{
    bar_.SetScrollPageLen(10.0f);
    EXPECT_FALSE(element_->Visible());
    bar_.SetScrollPageLen(5.0f);
    EXPECT_TRUE(element_->Visible());
    EXPECT_TRUE(Piece("inc arrow")->Visible());
    bar_.RemoveAttr(CUIControl::kAttrEnabled);
    // The arrows are looked at only after this layout change, so the test doesn't require
    // RemoveAttr to hide them by itself. The mid shrinks to 100 * 5 / 20 = 25.
    bar_.SetScrollMax(20.0f);
    EXPECT_TRUE(element_->Visible());
    EXPECT_FALSE(Piece("inc arrow")->Visible()) << "a disabled bar hides its arrows";
    EXPECT_EQ(bar_.MidLength(), 25);
}

TEST_F(UIScrollBarTest, PagesOfZeroOrMoreThanTheMaxNeverBreakTheThumb)
{
    // A plain page / max share would divide by zero for a max of 0, and would give a mid of 300 in
    // a free length of 100 for page 30 of 10. The thumb has to stay on the track with a mid of at
    // least 4.
    const struct {
        float max, page;
    } cases[] = {
        {10.0f, 0.0f}, {10.0f, 10.0f}, {0.0f, 0.0f}, {0.0f, 5.0f}, {10.0f, 30.0f}, {10.0f, -2.0f},
        {std::numeric_limits<float>::quiet_NaN(), 5.0f}, {10.0f, std::numeric_limits<float>::infinity()},
    };
    for (const auto& c : cases) {
        bar_.SetScrollPageLen(c.page);
        bar_.SetScrollMax(c.max);
        bar_.SetScrollValue(3.0f);
        EXPECT_GE(bar_.ThumbTop(), bar_.TrackStart()) << c.max << "/" << c.page;
        EXPECT_LE(bar_.ThumbTop(), bar_.TrackStart() + bar_.TrackLength()) << c.max << "/" << c.page;
        EXPECT_GE(bar_.MidLength(), 4);
        EXPECT_TRUE(bar_.ScrollValue() >= 1.0f);
        // Puts the defaults back so that each case starts from the same max and page.
        bar_.SetScrollMax(10.0f);
        bar_.SetScrollPageLen(5.0f);
    }
}

TEST_F(UIScrollBarTest, AHeldArrowStepsAtOnceThenEveryTwentyOneTicks)
{
    bar_.SetScrollMax(100.0f);
    bar_.SetScrollPageLen(5.0f);
    gScript = [&](int poll) {
        if (poll == 1500)
            Release();
    };
    EXPECT_EQ(Hold("dec arrow", 5, 125), 26);
    ASSERT_GE(gReportTicks.size(), 3u);
    for (size_t i = 1; i < gReportTicks.size(); ++i)
        EXPECT_GE(gReportTicks[i] - gReportTicks[i - 1], 21u);
    // Each report stands for one step of 1. This holds only while the value is below its limit,
    // here 100 - 5 + 1 = 96, so a much longer hold would need a larger max.
    EXPECT_FLOAT_EQ(bar_.ScrollValue(), 1.0f + float(gReportTicks.size()));

    // The inc arrow lowers it, never below 1.
    gReportTicks.clear();
    gPolls = 0;
    gScript = [&](int poll) {
        if (poll == 2) {
            EXPECT_EQ(gReportTicks.size(), 1u) << "the first step comes at once";
        }
        // More than three times the polls of the first hold, leaving time to undo all its steps
        // and then go on pressing at the limit of 1.
        if (poll == 5000)
            Release();
    };
    EXPECT_EQ(Hold("inc arrow", 5, 5), 26);
    EXPECT_FLOAT_EQ(bar_.ScrollValue(), 1.0f);

    // An inactive arrow does nothing.
    (void)Piece("dec arrow")->Deactivate(false);
    gReportTicks.clear();
    // Releases at any poll, so the test would still end if the handler did start a hold.
    gScript = [&](int) { Release(); };
    EXPECT_EQ(Hold("dec arrow", 5, 125), 0);
    EXPECT_TRUE(gReportTicks.empty());
}

TEST_F(UIScrollBarTest, TheThumbFollowsTheDragAndSnapsToTheValue)
{
    // Only changes are reported: gripping the thumb at its place changes nothing, and a pointer
    // that stands still for many polls reports nothing more.
    const struct {
        int32_t toY;
        float value;
        int32_t thumbTop;
        size_t reports;
    } cases[] = {{13, 1.0f, 12, 0}, {119, 6.0f, 62, 1}, {60, 4.0f, 42, 1}};
    for (const auto& c : cases) {
        bar_.SetScrollValue(1.0f);
        // Cleared after the value is reset, so that only reports from the drag are counted.
        gReportTicks.clear();
        gPolls = 0;
        gScript = [&](int poll) {
            if (poll == 1)
                MoveTo(element_, 5, 20); // grips the thumb 8 below its top
            else if (poll == 2)
                MoveTo(element_, 5, c.toY);
            else if (poll == 50)
                Release();
        };
        EXPECT_EQ(Hold("mid", 5, 18), 0);
        EXPECT_FLOAT_EQ(bar_.ScrollValue(), c.value) << c.toY;
        // The thumb ends where its value puts it: 4 gives 12 + 3 / 5 * 50 = 42.
        EXPECT_EQ(bar_.ThumbTop(), c.thumbTop) << c.toY;
        EXPECT_EQ(gReportTicks.size(), c.reports) << c.toY;
    }
}

TEST_F(UIScrollBarTest, AQuickClickWhoseReleaseIsQueuedStillTakesOneStep)
{
    bar_.SetScrollMax(100.0f);
    bar_.SetScrollPageLen(5.0f);
    struct {
        const char* piece;
        int32_t x, y;
        float value;
    } const clicks[] = {{"dec arrow", 5, 125, 2.0f}, {"mid back", 5, 100, 7.0f}, {"inc arrow", 5, 5, 6.0f}};
    // The value carries over from one click to the next: an arrow step takes 1 to 2, a page of 5
    // makes it 7, and the other arrow brings it back to 6.
    for (const auto& c : clicks) {
        gReportTicks.clear();
        gPolls = 0;
        gScript = [](int) { Release(); }; // released before the first poll answers
        EXPECT_EQ(Hold(c.piece, c.x, c.y), 26) << c.piece;
        EXPECT_FLOAT_EQ(bar_.ScrollValue(), c.value) << c.piece;
        EXPECT_EQ(gReportTicks.size(), 1u) << c.piece;
    }
}

TEST_F(UIScrollBarTest, TheTrackPagesTowardsThePointer)
{
    gScript = [&](int poll) {
        if (poll == 3)
            Release();
    };
    // The thumb covers 12 to 70, so 100 lies below it and pages up by 5 to the limit of 6. It then
    // covers 62 to 120, so 14 lies above it and pages back to 1.
    EXPECT_EQ(Hold("mid back", 5, 100), 26);
    EXPECT_FLOAT_EQ(bar_.ScrollValue(), 6.0f);
    EXPECT_EQ(gReportTicks.size(), 1u);
    gPolls = 0;
    EXPECT_EQ(Hold("mid back", 5, 14), 26);
    EXPECT_FLOAT_EQ(bar_.ScrollValue(), 1.0f);
    gPolls = 0;
    gReportTicks.clear();
    EXPECT_EQ(Hold("mid back", 5, 30), 26) << "on the thumb: nothing";
    EXPECT_TRUE(gReportTicks.empty());
}

TEST_F(UIScrollBarTest, AValueBarSetsTheValueFromThePointAndItsMovement)
{
    CImElement* valueBar = Child("scroll bar", CiRect(40, 0, 50, 12), element_);
    gScript = [&](int poll) {
        if (poll == 1)
            platform::SetCursorPos(POINT{platform::GetCursorPos().x + 2, platform::GetCursorPos().y});
        else if (poll == 2)
            Release();
    };
    CPlatformData event = Press(element_, 5, 45);
    CElement* hit = nullptr;
    EXPECT_EQ(bar_.HandleScrollButton(element_, hit, C2iVector(5, 45), event), 0);
    EXPECT_EQ(hit, valueBar);
    // The press at x 5 counts as the pixel's middle, 5.5 of 12, giving 4.58 of max 10, and the
    // move of 2 pixels adds 2. The result of 6.58 is above the 6 where SetScrollValue stops, so
    // this path isn't held to that limit.
    EXPECT_FLOAT_EQ(bar_.ScrollValue(), 10.0f * 5.5f / 12.0f + 2.0f) << "the point, then the movement";
    EXPECT_EQ(gReportTicks.size(), 2u);
    EXPECT_EQ(C2iVector(platform::GetCursorPos()), C2iVector(kDialogAt.x + 10 + 12, kDialogAt.y + 10 + 45));
    EXPECT_FALSE(platform::SetRelativePointer(false));

    // Cleared because the call above set it; a y of 80 lies outside the value bar's 40 to 50, so
    // it has to stay null.
    hit = nullptr;
    EXPECT_EQ(bar_.HandleScrollButton(element_, hit, C2iVector(5, 80), event), 0) << "outside the value bar";
    EXPECT_EQ(hit, nullptr);
}
