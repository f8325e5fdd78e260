// The preview movie's playback and the document window's command that renders and plays it.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PreviewPlayback.h"

namespace {

// A movie that remembers what it was asked.
class CFakeMovie : public CNanoMovie {
public:
    explicit CFakeMovie(uint32_t frames) : frames_(frames) {}
    int32_t Render(bool resume) override
    {
        renders.push_back(resume);
        return renderAnswer;
    }
    int32_t LoadFrame(int32_t frame) override
    {
        loaded.push_back(frame);
        return 0;
    }
    uint32_t FrameCount() const override { return frames_; }

    std::vector<bool> renders;
    std::vector<int32_t> loaded;
    int32_t renderAnswer = 0;

private:
    uint32_t frames_;
};

// A clock that only moves when playback sleeps, and an interruption after a number of frames.
int64_t gNow = 0;
int32_t gInterruptAfter = -1;  // loads before the interruption; -1 never
CFakeMovie* gMovie = nullptr;

int64_t FakeNow() { return gNow; }
void FakeSleep(int32_t ms) { gNow += ms; }
bool FakeInterrupted() { return gInterruptAfter >= 0 && gMovie && int32_t(gMovie->loaded.size()) >= gInterruptAfter; }

SPlaybackTiming FakeTiming()
{
    SPlaybackTiming t;
    t.now = &FakeNow;
    t.sleep = &FakeSleep;
    t.interrupted = &FakeInterrupted;
    return t;
}

class CShiftAppl : public CHeadlessAppl {
public:
    bool ShiftDown() override { return shift; }
    // Input arrives once the preview was drawn that many times (-1 never).
    bool InterruptionInQueue() override { return inputAfterDraws >= 0 && draws >= inputAfterDraws; }
    bool IsFrontProcess() const override { return true; }
    void FlushQueue() override { ++flushes; }
    bool shift = false;
    int32_t inputAfterDraws = -1;
    int32_t draws = 0;
    int32_t flushes = 0;
};

class PreviewPlaybackTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CShiftAppl>();
        CFileSp scratch(Path("scratch.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
        platform::ResetWindowing();
        function_ = std::make_unique<CUICmFunction>();
        window_ = std::make_unique<CDocWindow>(function_.get(), nullptr);
        gNow = 0;
        gInterruptAfter = -1;
        gMovie = nullptr;
    }
    void TearDown() override
    {
        gMovie = nullptr;
        window_.reset();
        function_.reset();
        platform::ResetWindowing();
        appl_.reset();
        TestFolder::TearDown();
    }
    CFakeMovie* GiveMovie(uint32_t frames)
    {
        auto movie = std::make_unique<CFakeMovie>(frames);
        CFakeMovie* raw = movie.get();
        window_->SetNanoMovie(std::move(movie));
        gMovie = raw;
        return raw;
    }
    void SetClock(double fps, double seconds, int32_t playMode)
    {
        w3dCAnimManager& clock = window_->Document().Clock();
        clock.SetFrameRate(fps);
        clock.SetDuration(seconds);
        clock.SetPlayMode(playMode);
    }

    std::unique_ptr<CShiftAppl> appl_;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CDocWindow> window_;
};

} // namespace

TEST(PreviewPlaybackTiming, FramesAreSpacedByTheTruncatedRate)
{
    struct Case {
        int32_t fps, ms;
    };
    for (const Case c : {Case{24, 41}, Case{7, 142}, Case{30, 33}, Case{1000, 1}, Case{0, 1000}, Case{-3, 1000}})
        EXPECT_EQ(PlaybackFrameInterval(c.fps), c.ms) << c.fps;
}

TEST_F(PreviewPlaybackTest, EachModeStepsThroughTheFramesAtTheClocksRate)
{
    struct Case {
        uint32_t options;
        int32_t playMode;
        int32_t interruptAfter;
        std::vector<int32_t> shown;  // frames shown, then the frame loaded to keep
        int32_t result;
    };
    const Case cases[] = {
        {0, 0, -1, {0, 1, 2, 2}, 25},
        {kPlaybackRepeat, 0, 5, {0, 1, 2, 0, 1, 1}, 27},
        {kPlaybackFollowClock, w3dCAnimManager::kPlayPendulum, 6, {0, 1, 2, 1, 0, 1, 1}, 27},
        {kPlaybackFollowClock, w3dCAnimManager::kPlayRepeat, 4, {0, 1, 2, 0, 0}, 27},
        {kPlaybackFollowClock | kPlaybackStayOnLast, w3dCAnimManager::kPlayOnce, -1, {0, 1, 2, 2}, 25},
    };
    for (const Case& c : cases) {
        CFakeMovie* movie = GiveMovie(3);
        // 7.9 frames per second play at 7.
        SetClock(7.9, 3 / 7.9, c.playMode);
        window_->SetPlaybackOptions(c.options);
        gInterruptAfter = c.interruptAfter;
        gNow = 1000;
        EXPECT_EQ(PlayPreviewMovie(window_.get(), 0, FakeTiming()), c.result) << c.options;
        EXPECT_EQ(movie->loaded, c.shown) << c.options;
        EXPECT_EQ(window_->Document().Clock().CurrentFrame(), uint32_t(c.shown.back())) << c.options;
        EXPECT_TRUE(window_->SceneChangedMark());
    }
    // Three frames at 7 per second: two waits of 142 ms.
    GiveMovie(3);
    SetClock(7.9, 1.0, 0);
    window_->SetPlaybackOptions(0);
    gNow = 0;
    ASSERT_EQ(PlayPreviewMovie(window_.get(), 0, FakeTiming()), 25);
    EXPECT_EQ(gNow, 284);
}

TEST_F(PreviewPlaybackTest, AFrameOutsideTheMovieIsRefused)
{
    CFakeMovie* movie = GiveMovie(2);
    SetClock(24, 1.0, 0);
    EXPECT_EQ(PlayPreviewMovie(window_.get(), 5, FakeTiming()), 16);
    EXPECT_TRUE(movie->loaded.empty());
}

TEST_F(PreviewPlaybackTest, TheCommandRendersOncePlaysAgainAndNeverStaysMarkedRunning)
{
    CFakeMovie* movie = GiveMovie(3);
    window_->SetPlaybackOptions(kPlaybackFollowClock);
    // An animation of no frames only beeps.
    SetClock(24, 0.0, 0);
    const uint32_t beeps = platform::BeepCount();
    EXPECT_EQ(window_->RenderAndPlayPreview(0, false), kNoErr);
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    EXPECT_TRUE(movie->renders.empty());

    // A render that fails is reported, and the command can run again afterwards.
    SetClock(24, 3 / 24.0, w3dCAnimManager::kPlayOnce);
    movie->renderAnswer = kErrOutOfMemory;
    EXPECT_EQ(window_->RenderAndPlayPreview(0, false), kErrOutOfMemory);
    EXPECT_FALSE(window_->PreviewRunning());
    EXPECT_FALSE(movie->Rendered());

    // Played once on the program's own clock: to the end, or cut short when the application
    // does not count as the front process.
    movie->renderAnswer = kNoErr;
    const int32_t played = window_->RenderAndPlayPreview(0, false);
    EXPECT_TRUE(played == 25 || played == 27) << played;
    EXPECT_FALSE(movie->loaded.empty());
    EXPECT_FALSE(window_->PreviewRunning());
    EXPECT_TRUE(movie->Rendered());
    // Again without Shift: the rendered movie is only completed; with Shift it is rendered anew.
    (void)window_->RenderAndPlayPreview(0, false);
    appl_->shift = true;
    (void)window_->RenderAndPlayPreview(0, false);
    EXPECT_EQ(movie->renders, (std::vector<bool>{false, false, true, false}));
    // A cancelled render plays nothing and reports the cancel.
    movie->renderAnswer = 27;
    movie->loaded.clear();
    EXPECT_EQ(window_->RenderAndPlayPreview(0, false), 27);
    EXPECT_TRUE(movie->loaded.empty());
}

// One frame per call: once mode ends on the last frame with 25, loop wraps, pendulum turns on
// the end it passed (over loop); a cursor outside the range is refused.
TEST(PreviewFrameRangePlayback, EachCallShowsOneFrameAndTheModeDecidesTheEnd)
{
    const struct {
        uint8_t loop, pendulum;
        int32_t step, cursor;
        int32_t result, shown, after, stepAfter;
    } rows[] = {
        {0, 0, 1, 9, 25, 9, 9, 1},  {0, 0, 1, 4, 0, 4, 5, 1},   {1, 0, 1, 9, 0, 9, 0, 1},
        {1, 1, 1, 9, 0, 9, 9, -1},  {0, 1, -1, 0, 0, 0, 0, 1},  {1, 0, -1, 0, 0, 0, 9, -1},
        {0, 0, -1, 0, 25, 0, 0, -1}, {0, 0, 1, 10, 16, -1, 10, 1},
    };
    for (const auto& row : rows) {
        CFakeMovie movie(10);
        gMovie = &movie;
        gInterruptAfter = -1;
        movie.SetStep(row.step);
        PreviewFrameRange range;
        range.first = 0;
        range.last = 9;
        range.framesPerSecond = 24;
        range.loop = row.loop;
        range.pendulum = row.pendulum;
        int32_t cursor = row.cursor, shown = -1;
        ResetPreviewFramePace();
        EXPECT_EQ(PlayNextPreviewFrame(range, movie, cursor, shown, FakeTiming()), row.result) << row.cursor;
        EXPECT_EQ(shown, row.shown) << row.cursor;
        EXPECT_EQ(cursor, row.after) << row.cursor;
        EXPECT_EQ(movie.Step(), row.stepAfter) << row.cursor;
    }
    gMovie = nullptr;
}

// The pace survives between calls: at 24 frames a second the second frame waits 41 ms.
TEST(PreviewFrameRangePlayback, ThePaceIsKeptBetweenCallsAndUnwatchedInputNeverStopsIt)
{
    CFakeMovie movie(10);
    gMovie = &movie;
    gInterruptAfter = 1;  // input waits from the first frame on
    PreviewFrameRange range;
    range.last = 9;
    range.framesPerSecond = 24;
    int32_t cursor = 0, shown = -1;
    ResetPreviewFramePace();
    gNow = 1000;
    ASSERT_EQ(PlayNextPreviewFrame(range, movie, cursor, shown, FakeTiming()), 0);
    ASSERT_EQ(PlayNextPreviewFrame(range, movie, cursor, shown, FakeTiming()), 0) << "input is not watched";
    EXPECT_EQ(gNow, 1041);
    range.watchInput = 1;
    EXPECT_EQ(PlayNextPreviewFrame(range, movie, cursor, shown, FakeTiming()), 27);
    EXPECT_EQ(movie.loaded, (std::vector<int32_t>{0, 1}));
    gInterruptAfter = -1;
    gMovie = nullptr;
}

// A whole range: forwards, back and forth until input stops it; a reversed range with loop
// plays nothing and ends, and an unwatched loop plays one pass.
TEST(PreviewFrameRangePlayback, RangesPlayToTheirEndOrUntilWatchedInput)
{
    const struct {
        uint32_t first, last;
        uint8_t watch, loop, pendulum;
        int32_t interruptAfter;
        int32_t result;
        std::vector<int32_t> loaded;
    } rows[] = {
        {2, 4, 0, 0, 0, -1, 0, {2, 3, 4}},
        {0, 2, 1, 1, 1, 7, 27, {0, 1, 2, 2, 1, 0, 0}},
        {0, 2, 1, 1, 0, 5, 27, {0, 1, 2, 0, 1}},
        {5, 2, 1, 1, 1, -1, 0, {}},
        {0, 2, 0, 1, 0, -1, 0, {0, 1, 2}},
    };
    for (const auto& row : rows) {
        CFakeMovie movie(10);
        gMovie = &movie;
        gInterruptAfter = row.interruptAfter;
        PreviewFrameRange range;
        range.first = row.first;
        range.last = row.last;
        range.framesPerSecond = 60;
        range.watchInput = row.watch;
        range.loop = row.loop;
        range.pendulum = row.pendulum;
        gNow = 0;
        EXPECT_EQ(PlayPreviewFrames(range, movie, FakeTiming()), row.result) << row.first << "-" << row.last;
        EXPECT_EQ(movie.loaded, row.loaded) << row.first << "-" << row.last;
        if (movie.loaded.size() >= 2)
            EXPECT_EQ(gNow, int64_t(movie.loaded.size() - 1) * 16) << "16 ms a frame at 60";
    }
    gInterruptAfter = -1;
    gMovie = nullptr;
}

// Cells are the frame plus its insets, whole ones only, centred in the area; an area narrower
// than one cell gives 22 and no grid.
TEST(NanoStoryboard, TheGridTakesWholeCellsCentredInTheArea)
{
    const struct {
        CiRect area, frame, insets;
        int32_t result, columns, rows;
        CiRect grid;
    } rows[] = {
        {CiRect(0, 0, 100, 200), CiRect(0, 0, 40, 50), CiRect(0, 0, 0, 0), 0, 4, 2, CiRect(10, 0, 90, 200)},
        {CiRect(10, 20, 110, 225), CiRect(0, 0, 40, 50), CiRect(4, 4, 4, 4), 0, 3, 2, CiRect(12, 35, 108, 209)},
        {CiRect(0, 0, 100, 57), CiRect(0, 0, 40, 50), CiRect(4, 4, 4, 4), 22, 0, 0, CiRect()},
        {CiRect(0, 0, 47, 300), CiRect(0, 0, 40, 50), CiRect(4, 4, 4, 4), 22, 0, 0, CiRect()},
    };
    for (const auto& row : rows) {
        CFakeMovie movie(20);
        movie.SetPageScrolling(true);
        EXPECT_EQ(movie.LayoutStoryboard(row.area, row.frame, row.insets), row.result) << row.area.right;
        EXPECT_EQ(movie.Columns(), row.columns);
        EXPECT_EQ(movie.Rows(), row.rows);
        EXPECT_EQ(movie.Cells(), row.columns * row.rows);
        EXPECT_EQ(movie.Grid(), row.grid) << row.area.right;
        if (row.result == 0) {
            EXPECT_FALSE(movie.PageScrolling()) << "layout turns page scrolling off";
            EXPECT_EQ(movie.FirstFrame(), 0);
        }
    }
}

// Points strictly inside the grid find their cell (row order) and the frame shown there; the
// grid's edges are outside.
TEST(NanoStoryboard, PointsFindTheirCellAndTheEdgesAreOutside)
{
    CFakeMovie movie(20);
    ASSERT_EQ(movie.LayoutStoryboard(CiRect(0, 0, 100, 200), CiRect(0, 0, 40, 50), CiRect(5, 5, 5, 5)), 0);
    // 60 x 50 cells: 3 columns, 2 rows, grid (0, 10)-(100, 190).
    CiRect outer, inner;
    movie.CellRects(4, outer, inner);
    EXPECT_EQ(outer, CiRect(50, 70, 100, 130));
    EXPECT_EQ(inner, CiRect(55, 75, 95, 125));
    const struct {
        int32_t x, y, result, cell;
    } points[] = {{11, 1, 0, 0}, {75, 60, 0, 4}, {189, 99, 0, 5}, {10, 50, 6, -1}, {50, 0, 6, -1},
                  {190, 50, 6, -1}, {50, 100, 6, -1}};
    for (const auto& p : points) {
        int32_t cell = -1;
        EXPECT_EQ(movie.CellAtPoint(p.x, p.y, cell), p.result) << p.x << "," << p.y;
        EXPECT_EQ(cell, p.cell) << p.x << "," << p.y;
    }
    (void)movie.ScrollByPages(7);
    int32_t frame = -1;
    ASSERT_EQ(movie.FrameAtPoint(75, 60, frame), 0);
    EXPECT_EQ(frame, 10) << "cell 4 past the first frame 6";
}

// Scrolling to a frame beyond the cells moves by the whole cell count with pages and by whole
// rows otherwise, never before frame 0.
TEST(NanoStoryboard, PagesMoveByTheCellCountAndRowsByWholeRows)
{
    const struct {
        bool pages;
        int32_t first, frame, newFirst, cell;
    } rows[] = {
        {true, 0, 7, 6, 1}, {true, 0, 13, 12, 1}, {true, 6, 2, 0, 2}, {true, 0, 5, 0, 5},
        {false, 0, 7, 3, 4}, {false, 0, 11, 6, 5}, {false, 6, 4, 3, 1}, {false, 3, 0, 0, 0},
    };
    for (const auto& row : rows) {
        CFakeMovie movie(20);
        ASSERT_EQ(movie.LayoutStoryboard(CiRect(0, 0, 100, 200), CiRect(0, 0, 50, 60), CiRect()), 0);
        ASSERT_EQ(movie.Cells(), 6);
        if (row.first) {
            (void)movie.ScrollByRows(row.first + 5);  // the last cell: first frame row.first
            ASSERT_EQ(movie.FirstFrame(), row.first) << row.first;
        }
        const int32_t cell = row.pages ? movie.ScrollByPages(row.frame) : movie.ScrollByRows(row.frame);
        EXPECT_EQ(movie.FirstFrame(), row.newFirst) << row.pages << " " << row.first << " " << row.frame;
        EXPECT_EQ(cell, row.cell) << row.pages << " " << row.first << " " << row.frame;
    }
}

namespace {

// A movie whose frames are pictures of one colour each: frame n is 0x000000nn + 0x10.
class CPictureMovie : public CNanoMovie {
public:
    CPictureMovie(CSpoolSys* spool, uint32_t frames, uint32_t width, uint32_t height)
    {
        for (uint32_t i = 0; i < frames; ++i)
            frames_.push_back(NewPicture(spool, width, height, 0x10u + i));
    }
    static std::unique_ptr<CImage> NewPicture(CSpoolSys* spool, uint32_t width, uint32_t height, uint32_t fill)
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(spool, width, height), parms);
        if (!image->DoesSubscribe())
            EXPECT_TRUE(image->Subscribe(parms));
        EXPECT_TRUE(image->SetIVs(fill));
        return image;
    }
    int32_t Render(bool) override { return 0; }
    int32_t LoadFrame(int32_t) override { return 0; }
    uint32_t FrameCount() const override { return uint32_t(frames_.size()); }
    CImage* FrameImage(int32_t frame) const override
    {
        return frame >= 0 && size_t(frame) < frames_.size() ? frames_[size_t(frame)].get() : nullptr;
    }

private:
    std::vector<std::unique_ptr<CImage>> frames_;
};

class NanoStoryboardDrawTest : public ResEnvTest {
protected:
    static uint32_t At(CImage& image, int32_t x, int32_t y)
    {
        CHolder holder(&image, true);
        return uint32_t(image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)]) & 0xFFFFFF;
    }
};

} // namespace

// Cells show their frames inside the insets, bordered in style 1; selecting a frame past the
// cells scrolls and refills them; the current cell is dimmed and the marked one framed, and
// clearing puts both back.
TEST_F(NanoStoryboardDrawTest, SelectingAFrameScrollsDimsAndMarksItsCell)
{
    CPictureMovie movie(Scratch(), 10, 10, 10);
    movie.SetStoryboard(CPictureMovie::NewPicture(Scratch(), 60, 40, 0x00777777u));
    ASSERT_EQ(movie.LayoutStoryboard(CiRect(0, 0, 40, 60), CiRect(0, 0, 10, 10), CiRect(4, 4, 4, 4)), 0);
    ASSERT_EQ(movie.Cells(), 6);  // 18 x 18 cells: 3 x 2, grid (2, 3)-(38, 57)
    movie.SetCellStyle(1);
    ASSERT_EQ(movie.FillCells(0, 0), 0);
    EXPECT_EQ(At(*movie.Storyboard(), 7, 6), 0x10u) << "frame 0 inside cell 0's insets";
    EXPECT_EQ(At(*movie.Storyboard(), 4, 3), 0x004A55u) << "the border band, one pixel in";
    EXPECT_EQ(At(*movie.Storyboard(), 3, 2), 0x777777u) << "the cell's edge stays";
    EXPECT_EQ(At(*movie.Storyboard(), 7 + 36, 6 + 18), 0x15u) << "frame 5 in cell 5";

    ASSERT_EQ(NanoMovieSelectFrame({7, false, true}, movie), 0);
    EXPECT_EQ(movie.FirstFrame(), 3) << "row scrolling: one row";
    // Frame 7 is in cell 4 now, dimmed: 0x17 + (0xFF - 0x17) x 40 / 256.
    const uint32_t dimmed = At(*movie.Storyboard(), 7 + 18 + 5, 6 + 18 + 5);
    EXPECT_GT(dimmed & 0xFF, 0x17u);
    EXPECT_EQ(At(*movie.Storyboard(), 7, 6), 0x13u) << "cell 0 shows frame 3 after the refill";
    EXPECT_TRUE(movie.IsCurrent(4, 7));

    ASSERT_EQ(NanoMovieSelectFrame({8, true, false}, movie), 0);
    EXPECT_EQ(At(*movie.Storyboard(), 7 + 36, 6 + 18), 0xE78B68u) << "cell 5 framed by the mark";
    EXPECT_EQ(At(*movie.Storyboard(), 7 + 36 + 3, 6 + 18 + 3), 0x18u) << "inside the mark the frame stays";
    EXPECT_TRUE(movie.IsMarked(5, 8));
    EXPECT_TRUE(movie.IsCurrent(4, 7)) << "a mark leaves the current pair";
    EXPECT_EQ(At(*movie.Storyboard(), 7 + 18 + 5, 6 + 18 + 5), dimmed) << "and its dimming";

    movie.ClearMarks(true, true);
    EXPECT_FALSE(movie.HasMark());
    EXPECT_FALSE(movie.HasCurrent());
    EXPECT_EQ(At(*movie.Storyboard(), 7 + 18 + 5, 6 + 18 + 5), 0x17u) << "no longer dimmed";
    EXPECT_EQ(At(*movie.Storyboard(), 7 + 36, 6 + 18), 0x18u) << "no longer marked";

    EXPECT_EQ(NanoMovieSelectFrame({10, false, true}, movie), kErrInvalidParameter);
    EXPECT_EQ(movie.DrawCell(0, 6), kErrInvalidParameter);
    EXPECT_EQ(movie.FillCells(10, 0), kErrInvalidParameter);
    // Without a device context nothing reaches the screen.
    EXPECT_EQ(movie.BlitStoryboard(), kErrUnexpectedStatus);
    EXPECT_EQ(movie.BlitCell(0), kErrUnexpectedStatus);
    EXPECT_EQ(movie.BlitCell(6), kErrInvalidParameter);
    movie.ReleaseStoryboard();
    EXPECT_EQ(movie.Cells(), 0);
}

// A redraw puts the whole storyboard back: every cell's frame, the marked cell's frame and the
// current cell's dimming; without a storyboard it answers 15.
TEST_F(NanoStoryboardDrawTest, RedrawingPutsTheCellsTheMarkAndTheDimmingBack)
{
    CPictureMovie movie(Scratch(), 10, 10, 10);
    movie.SetStoryboard(CPictureMovie::NewPicture(Scratch(), 60, 40, 0x00777777u));
    ASSERT_EQ(movie.LayoutStoryboard(CiRect(0, 0, 40, 60), CiRect(0, 0, 10, 10), CiRect(4, 4, 4, 4)), 0);
    ASSERT_EQ(movie.FillCells(0, 0), 0);
    ASSERT_EQ(NanoMovieSelectFrame({5, true, false}, movie), 0);
    ASSERT_EQ(NanoMovieSelectFrame({1, false, true}, movie), 0);
    CImage& board = *movie.Storyboard();
    const uint32_t dimmed = At(board, 7 + 18 + 3, 6 + 3);
    ASSERT_NE(dimmed, 0x11u) << "the current cell is dimmed";
    ASSERT_TRUE(board.SetIVs(0u));
    ASSERT_EQ(movie.Redraw(), 0);
    EXPECT_EQ(At(board, 7, 6), 0x10u) << "frame 0 in cell 0";
    EXPECT_EQ(At(board, 7 + 36, 6 + 18), 0xE78B68u) << "cell 5 marked";
    EXPECT_EQ(At(board, 7 + 36 + 3, 6 + 18 + 3), 0x15u);
    EXPECT_EQ(At(board, 7 + 18 + 3, 6 + 3), dimmed) << "cell 1 dimmed again";
    movie.ReleaseStoryboard();
    EXPECT_EQ(movie.Redraw(), 15);
}

// Played frames are marked in the storyboard when the request asks for it; a movie without
// cells then ends the play with the selection's error.
TEST_F(NanoStoryboardDrawTest, PlayedFramesAreMarkedInTheStoryboardWhenAsked)
{
    CPictureMovie movie(Scratch(), 10, 10, 10);
    movie.SetStoryboard(CPictureMovie::NewPicture(Scratch(), 60, 40, 0x00777777u));
    ASSERT_EQ(movie.LayoutStoryboard(CiRect(0, 0, 40, 60), CiRect(0, 0, 10, 10), CiRect(4, 4, 4, 4)), 0);
    ASSERT_EQ(movie.FillCells(0, 0), 0);
    PreviewFrameRange range;
    range.first = 1;
    range.last = 8;
    range.framesPerSecond = 60;
    gNow = 0;
    EXPECT_EQ(PlayPreviewFrames(range, movie, FakeTiming()), 0);
    EXPECT_FALSE(movie.HasMark()) << "not asked";
    range.selectInStrip = 1;
    EXPECT_EQ(PlayPreviewFrames(range, movie, FakeTiming()), 0);
    EXPECT_EQ(movie.MarkedFrame(), 8);
    EXPECT_LE(movie.FirstFrame(), 8) << "the last frame scrolled into the cells";
    EXPECT_GT(movie.FirstFrame() + movie.Cells(), 8);
    movie.ReleaseStoryboard();
    EXPECT_EQ(PlayPreviewFrames(range, movie, FakeTiming()), kErrInvalidParameter);
}

// ---- Recording and replay through the control palette's preview --------------------------------

namespace {

// The palette's preview: each drawing paints the picture with the clock's current frame.
class PreviewRecordingTest : public PreviewPlaybackTest {
protected:
    void SetUp() override
    {
        PreviewPlaybackTest::SetUp();
        CImParms parms;
        picture_ = std::make_unique<CImage>(CImCreation(CUIHostCanvas::SpoolEnv(), 8, 6), parms);
        ASSERT_TRUE(picture_->IsValid());
        InstallSource();
    }
    void InstallSource()
    {
        CDocWindow::SPreviewSource source;
        source.image = [this] { return picture_.get(); };
        source.draw = [this] {
            ++appl_->draws;
            drawnAt.push_back(window_->Document().Clock().CurrentFrame());
            if (drawError && appl_->draws == 2)
                return drawError;
            return picture_->SetIVs(0xFF000000u | window_->Document().Clock().CurrentFrame()) ? 0 : 9;
        };
        source.show = [this] { shownPixels.push_back(Pixel(*picture_)); };
        window_->SetPreviewSource(std::move(source));
        SetRange();
    }
    void SetRange()
    {
        w3dCAnimManager& clock = window_->Document().Clock();
        clock.SetFrameRate(24);
        clock.SetDuration(2.0);
        clock.SetWorkingRange(0, 4);
        clock.SetPlayMode(w3dCAnimManager::kPlayPendulum);
        clock.SetCurrentFrame(0);
    }
    void TearDown() override
    {
        window_->SetPreviewSource({});
        window_->SetNanoMovie(nullptr);
        window_.reset();
        env_.reset();
        picture_.reset();
        PreviewPlaybackTest::TearDown();
    }
    static uint32_t Pixel(CImage& image)
    {
        CImNavigator nav(&image);
        return nav.AtAbs(0, 0)->Get() & 0x00FFFFFFu;
    }

    // The window again, on its compiled resource file.
    void UseWindowResources()
    {
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/docwindow.dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        window_->SetPreviewSource({});
        window_ = std::make_unique<CDocWindow>(function_.get(), env_.get());
        InstallSource();
    }

    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CImage> picture_;
    std::vector<uint32_t> drawnAt;
    std::vector<uint32_t> shownPixels;
    int32_t drawError = 0;
};

} // namespace

TEST_F(PreviewRecordingTest, RecordingKeepsEveryFrameOfThePlayRangeAndAReplayShowsThemInOrder)
{
    w3dCAnimManager& clock = window_->Document().Clock();
    const double start = clock.PlayRangeStart(), end = clock.PlayRangeEnd();
    ASSERT_EQ(window_->RunPreviewMovie(false), 0);
    EXPECT_EQ(drawnAt, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    CNanoMovie* movie = window_->NanoMovie();
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(movie->FrameCount(), 5u);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(Pixel(*movie->Frame(i)), uint32_t(i)) << i;
    EXPECT_TRUE(window_->PreviewRecorded());
    EXPECT_EQ(window_->RecordedFirstFrame(), 0u);
    EXPECT_EQ(window_->RecordedLastFrame(), 4u);
    // Each new frame replays the trail of up to ten before it, ending on itself.
    EXPECT_EQ(shownPixels.size(), 1u + 2 + 3 + 4 + 5);
    EXPECT_EQ(shownPixels.back(), 4u);
    // The animation is as it was: mode, range and (outside storyboard mode) the time.
    EXPECT_EQ(clock.PlayMode(), int32_t(w3dCAnimManager::kPlayPendulum));
    EXPECT_EQ(clock.PlayRangeStart(), start);
    EXPECT_EQ(clock.PlayRangeEnd(), end);
    EXPECT_EQ(clock.CurrentFrame(), 0u);
    EXPECT_EQ(clock.OptionByte(), 0);

    // A replay draws nothing and shows the recorded frames once, in order.
    shownPixels.clear();
    ASSERT_EQ(window_->RunPreviewMovie(true), 0);
    EXPECT_EQ(drawnAt.size(), 5u);
    EXPECT_EQ(shownPixels, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
}

TEST_F(PreviewRecordingTest, InputStopsTheRecordingAfterTheFrameInProgressAndKeepsWhatWasRecorded)
{
    appl_->inputAfterDraws = 2;
    EXPECT_EQ(window_->RunPreviewMovie(false), 27);
    ASSERT_EQ(window_->NanoMovie()->FrameCount(), 2u);
    EXPECT_TRUE(window_->PreviewRecorded());
    EXPECT_EQ(window_->RecordedLastFrame(), 1u);
    // The last frame recorded stays on show, the scene marked changed, the input flushed.
    EXPECT_EQ(Pixel(*picture_), 1u);
    EXPECT_TRUE(window_->SceneChangedMark());
    EXPECT_GE(appl_->flushes, 2);
    EXPECT_EQ(window_->Document().Clock().PlayMode(), int32_t(w3dCAnimManager::kPlayPendulum));
    EXPECT_EQ(window_->Document().Clock().CurrentFrame(), 0u);
}

TEST_F(PreviewRecordingTest, ADrawingErrorEndsTheRunWithTheAnimationRestored)
{
    drawError = kErrOutOfMemory;
    window_->Document().Clock().SetCurrentFrame(1);
    EXPECT_EQ(window_->RunPreviewMovie(false), kErrOutOfMemory);
    EXPECT_EQ(window_->NanoMovie()->FrameCount(), 1u);
    EXPECT_EQ(window_->Document().Clock().CurrentFrame(), 1u);
    EXPECT_EQ(window_->Document().Clock().PlayMode(), int32_t(w3dCAnimManager::kPlayPendulum));
    // Without a preview to record from there is nothing to do.
    window_->SetPreviewSource({});
    EXPECT_EQ(window_->RunPreviewMovie(false), kErrUnexpectedStatus);
}

TEST_F(PreviewRecordingTest, AStoryboardWithoutRoomForOneCellFallsBackToThePlainPreview)
{
    // The view image is smaller than one frame: the storyboard bit goes, the recording goes on.
    CImParms parms;
    auto* view = new CImage(CImCreation(CUIHostCanvas::SpoolEnv(), 4, 4), parms);
    window_->SetViewImage(view);
    window_->SetPlaybackOptions(kPreviewStoryboard | kPreviewMargins);
    ASSERT_EQ(window_->RunPreviewMovie(false), 0);
    EXPECT_EQ(window_->NanoMovie()->FrameCount(), 5u);
    EXPECT_EQ(window_->PlaybackOptions(), uint32_t(kPreviewMargins));
    EXPECT_EQ(window_->NanoMovie()->Cells(), 0);
}

TEST_F(PreviewRecordingTest, TheStoryboardLaysTheFramesOutOverTheViewAndMarksEachNewOne)
{
    CImParms parms;
    // Cells of 8x6 plus 4 pixels each side: 16x14, three across and two down in 50x30.
    window_->SetViewImage(new CImage(CImCreation(CUIHostCanvas::SpoolEnv(), 50, 30), parms));
    window_->SetPlaybackOptions(kPreviewStoryboard | kPreviewMargins | kPreviewLines);
    (void)window_->ToggleInterface(false);  // the working view, as a set-up window shows
    ASSERT_NE(window_->DisplayFlags() & CDocWindow::kDocStateWorking, 0u);
    ASSERT_EQ(window_->RunPreviewMovie(false), 0);
    // The storyboard takes the working view, where it is drawn and follows the pointer.
    EXPECT_EQ(window_->DisplayFlags() & 0xFu, CDocWindow::kDocStateWorking);
    CNanoMovie* movie = window_->NanoMovie();
    EXPECT_EQ(movie->Columns(), 3);
    EXPECT_EQ(movie->Rows(), 2);
    EXPECT_EQ(movie->CellStyle(), 1);
    EXPECT_FALSE(movie->PageScrolling());
    EXPECT_TRUE(movie->HasMark());
    ASSERT_NE(movie->Storyboard(), nullptr);
    // The storyboard run leaves the clock where the recording ended.
    EXPECT_EQ(window_->Document().Clock().CurrentFrame(), 4u);
}

TEST(PreviewOptionsMenuChoices, EachChoiceSetsItsBitAndClearsTheOneItExcludes)
{
    struct Case {
        uint32_t before;
        const char* code;
        uint32_t after;
    };
    const Case cases[] = {
        {0, "stry", kPreviewStoryboard},
        {kPreviewStoryboard | kPreviewMargins, "stry", kPreviewMargins},
        {kPreviewMargins, "frms", kPreviewFramed},
        {kPreviewFramed, "frmb", kPreviewMargins},
        {kPreviewMargins, "frmb", 0},
        {kPreviewAutoLoop, "apmd", kPreviewAutoPlayMode},
        {kPreviewAutoPlayMode, "autp", kPreviewAutoLoop},
        {kPreviewAutoLoop, "autp", 0},
        {kPreviewPages, "lins", kPreviewLines},
        {kPreviewLines, "lins", kPreviewLines},
        {kPreviewLines | kPreviewStoryboard, "pags", kPreviewPages | kPreviewStoryboard},
        {kPreviewFramed, "xxxx", kPreviewFramed},
    };
    for (const Case& c : cases) {
        const uint32_t code = uint32_t(uint8_t(c.code[0])) << 24 | uint32_t(uint8_t(c.code[1])) << 16 |
                              uint32_t(uint8_t(c.code[2])) << 8 | uint32_t(uint8_t(c.code[3]));
        EXPECT_EQ(CDocWindow::PreviewOptionsAfterChoice(c.before, code), c.after) << c.code << " " << c.before;
    }
}

TEST_F(PreviewRecordingTest, AQuickReleaseOpensNoMenuAndClosingAShownPreviewKeepsItsFrames)
{
    // No button held: the press is a click, no menu, options unchanged.
    window_->SetPlaybackOptions(kPreviewAutoLoop);
    EXPECT_EQ(window_->PreviewMovieOptionsMenu(nullptr, C2iVector(10, 10)), 1);
    EXPECT_EQ(window_->PlaybackOptions(), uint32_t(kPreviewAutoLoop));

    // Closing without a shown preview does nothing.
    EXPECT_EQ(ClosePreviewMovie(window_.get()), 0);
    // The play command records, shows and (looping) would replay; closing takes it off the
    // screen and keeps the frames for the next replay.
    // A run drops the document's render unless it stays on the last frame; the storyboard
    // option is not that.
    const struct {
        uint32_t options;
        bool kept;
    } discards[] = {{0, false}, {kPreviewStoryboard, false}, {kPlaybackStayOnLast, true}};
    for (const auto& d : discards) {
        window_->SetPlaybackOptions(d.options);
        window_->SetRenderProgressMark(true);
        (void)window_->RenderAndPlayPreview(0, false);
        EXPECT_EQ(window_->RenderProgressMark(), d.kept) << d.options;
        (void)ClosePreviewMovie(window_.get());
    }
    window_->SetPlaybackOptions(0);
    (void)window_->RenderAndPlayPreview(0, false);
    ASSERT_TRUE(window_->PreviewShown());
    EXPECT_EQ(window_->NanoMovie()->DisplayImage(), picture_.get());
    window_->SetStatusLinesCurrent(true);
    EXPECT_EQ(ClosePreviewMovie(window_.get()), 0);
    EXPECT_FALSE(window_->PreviewShown());
    EXPECT_FALSE(window_->StatusLinesCurrent()) << "the status lines are written again";
    EXPECT_EQ(window_->NanoMovie()->DisplayImage(), nullptr);
    EXPECT_EQ(window_->NanoMovie()->FrameCount(), 5u);
}

TEST_F(PreviewRecordingTest, FramedCellsSitCentredInTheFramePictureOnTheTiledBackground)
{
    UseWindowResources();
    CImParms parms;
    // Cells of the 200x154 frame picture: two across and two down in 450x320.
    window_->SetViewImage(new CImage(CImCreation(CUIHostCanvas::SpoolEnv(), 450, 320), parms));
    window_->SetPlaybackOptions(kPreviewStoryboard | kPreviewFramed | kPreviewPages);
    ASSERT_EQ(window_->RunPreviewMovie(false), 0);
    CNanoMovie* movie = window_->NanoMovie();
    EXPECT_EQ(movie->Columns(), 2);
    EXPECT_EQ(movie->Rows(), 2);
    EXPECT_EQ(movie->CellStyle(), 2);
    EXPECT_TRUE(movie->PageScrolling());
    ASSERT_NE(movie->CellBackground(), nullptr);
    ASSERT_NE(movie->Storyboard(), nullptr);
    CiRect outer, inner;
    movie->CellRects(0, outer, inner);
    EXPECT_EQ(outer.Width(), 200);
    EXPECT_EQ(inner.left - outer.left, (200 - 8) / 2);
    EXPECT_EQ(inner.top - outer.top, (154 - 6) / 2);
    // Frame 4 is a page on: it sits in the first cell, marked, on the frame picture, and the
    // background tiles the board outside the grid.
    EXPECT_EQ(movie->FirstFrame(), 4);
    {
        CImNavigator board(movie->Storyboard());
        EXPECT_EQ(board.AtAbs(0, 0)->Get() & 0x00FFFFFFu, 0x0024262Bu);
        EXPECT_EQ(board.AtAbs(inner.left + 4, inner.top + 3)->Get() & 0x00FFFFFFu, 4u);
        EXPECT_EQ(board.AtAbs(inner.left, inner.top)->Get() & 0x00FFFFFFu, 0x00E78B68u);
        EXPECT_EQ(board.AtAbs(outer.left + 3, outer.top + 3)->Get() & 0x00FFFFFFu, 0x00E8E4DAu);
        // The page has no frame for cell 1: it is cleared to the tiled background, not a flat colour.
        CiRect emptyOuter, emptyInner;
        movie->CellRects(1, emptyOuter, emptyInner);
        CImage* tile = movie->BackgroundSource();
        ASSERT_NE(tile, nullptr);
        CImNavigator tiled(tile);
        const int32_t x = emptyInner.left + 4, y = emptyInner.top + 3;
        EXPECT_EQ(board.AtAbs(x, y)->Get() & 0x00FFFFFFu,
                  tiled.AtAbs(x % int32_t(tile->UnitsPerRow()), y % int32_t(tile->TotalRows()))->Get() & 0x00FFFFFFu);
    }

    // Laid out again with bordered cells: the board is rebuilt on the same background, the page
    // kept and frame 4 still marked.
    window_->SetPlaybackOptions(kPreviewStoryboard | kPreviewMargins | kPreviewPages);
    ASSERT_EQ(RelayoutPreviewStoryboard(window_.get()), 0);
    EXPECT_EQ(movie->CellStyle(), 1);
    EXPECT_EQ(movie->FirstFrame(), 4);
    EXPECT_TRUE(movie->IsMarked(0, 4));
    ASSERT_NE(movie->Storyboard(), nullptr);
    movie->CellRects(0, outer, inner);
    EXPECT_EQ(inner.left - outer.left, 4);
    {
        CImNavigator relaid(movie->Storyboard());
        EXPECT_EQ(relaid.AtAbs(0, 0)->Get() & 0x00FFFFFFu, 0x0024262Bu);
        EXPECT_EQ(relaid.AtAbs(inner.left + 4, inner.top + 3)->Get() & 0x00FFFFFFu, 4u);
    }
    // A view too small for one cell: 22, and no storyboard left.
    window_->SetViewImage(new CImage(CImCreation(CUIHostCanvas::SpoolEnv(), 5, 5), parms));
    EXPECT_EQ(RelayoutPreviewStoryboard(window_.get()), kErrInvalidSize);
    EXPECT_EQ(movie->Cells(), 0);
}
