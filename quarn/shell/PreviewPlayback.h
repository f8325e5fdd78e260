#pragma once
// The small preview movie of the animation and its playback: the frames are rendered once into
// memory and then shown at the clock's frame rate, once, repeating or back and forth, until the
// last frame or an interruption. The document window's command renders and plays it.

#include <cstdint>
#include <memory>

#include "fulcrum/core/Rect.h"
#include "fulcrum/imaging/Image.h"

class CDocWindow;
class w3dCAnimManager;

// A rendered preview movie: its frames, and a display image that shows one of them.
class CNanoMovie {
public:
    virtual ~CNanoMovie() = default;
    // Renders the frames (resume: only what an earlier render left undone, nothing when the
    // movie is whole): 0, 27 when cancelled, or an error.
    virtual int32_t Render(bool resume) = 0;
    // Puts the frame into the display image: 0 or an error.
    virtual int32_t LoadFrame(int32_t frame) = 0;
    // Shows the display image.
    virtual void ShowDisplayImage() {}
    virtual uint32_t FrameCount() const = 0;
    // The frame's picture, drawn into the storyboard's cells (null: the movie keeps none).
    virtual CImage* FrameImage(int32_t frame) const
    {
        (void)frame;
        return nullptr;
    }

    bool Rendered() const { return rendered_; }
    void SetRendered(bool on) { rendered_ = on; }
    // +1 forwards, -1 backwards (a pendulum on its way back).
    int32_t Step() const { return step_; }
    void SetStep(int32_t step) { step_ = step; }

    // ---- The storyboard: a grid of frame cells, numbered from 0 in row order ----
    // Lays the grid out in the area: a cell is the frame plus the insets (top, left, bottom,
    // right), as many whole columns and rows as fit, centred; first frame 0, no leading empty
    // cells, no marked or current pair, style 0, page scrolling off. 22 (and no grid) when not
    // one cell fits.
    int32_t LayoutStoryboard(const CiRect& area, const CiRect& frame, const CiRect& insets);
    // The cell's outer rectangle and its frame's (the outer one less the insets).
    void CellRects(int32_t cell, CiRect& outer, CiRect& inner) const;
    // The cell, or the frame shown in it, under a point strictly inside the grid: 0, or 6 on or
    // outside the grid's edge.
    int32_t CellAtPoint(int32_t x, int32_t y, int32_t& cell) const;
    int32_t FrameAtPoint(int32_t x, int32_t y, int32_t& frame) const;
    // Moves the first frame shown so that the frame is in a cell, by whole pages (the cell count,
    // never below 0) or by whole rows; the frame's cell.
    int32_t ScrollByPages(int32_t frame);
    int32_t ScrollByRows(int32_t frame);

    // The picture the cells are drawn into (owned), the picture under each cell in style 2
    // (owned) and the colour of empty cells.
    void SetStoryboard(std::unique_ptr<CImage> picture);
    CImage* Storyboard() const { return storyboard_.get(); }
    void SetCellBackground(std::unique_ptr<CImage> picture);
    void SetBackground(uint32_t colour) { background_ = colour; }
    // Frees both pictures; no cells remain.
    void ReleaseStoryboard();
    // 0 plain, 1 bordered (0x00004A55 bands), 2 on the cell background picture.
    void SetCellStyle(int32_t style);
    // The frame into the cell: 0, 16 for a frame or cell out of range, 15 without a storyboard.
    int32_t DrawCell(int32_t frame, int32_t cell);
    void ClearCell(int32_t cell);
    // A 2-pixel frame of 0x00E78B68 inside the cell's frame rectangle.
    void MarkCell(int32_t cell);
    // The whole cell blended with white, 40 of 256.
    void DimCell(int32_t cell);
    // From the first frame on after the leading empty cells: 0, 16 for a first frame beyond the
    // frames or a lead beyond the cells.
    int32_t FillCells(int32_t first, int32_t lead);
    // Draws the current pair undimmed and forgets it (clearCurrent), the marked pair unmarked and
    // forgets it (unmark); a pair that stays keeps its look.
    void ClearMarks(bool unmark, bool clearCurrent);
    bool HasCurrent() const { return currentFrame_ >= 0 || currentCell_ >= 0; }
    bool HasMark() const { return markedFrame_ >= 0 || markedCell_ >= 0; }
    bool IsCurrent(int32_t cell, int32_t frame) const { return currentCell_ == cell && currentFrame_ == frame; }
    bool IsMarked(int32_t cell, int32_t frame) const { return markedCell_ == cell && markedFrame_ == frame; }
    void SetCurrent(int32_t frame, int32_t cell)
    {
        currentFrame_ = frame;
        currentCell_ = cell;
    }
    void SetMarked(int32_t frame, int32_t cell)
    {
        markedFrame_ = frame;
        markedCell_ = cell;
    }

    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    int32_t Cells() const { return cells_; }
    const CiRect& Grid() const { return grid_; }
    int32_t FirstFrame() const { return firstFrame_; }
    int32_t LeadingEmpty() const { return leadingEmpty_; }
    bool PageScrolling() const { return pageScrolling_ != 0; }
    void SetPageScrolling(bool on) { pageScrolling_ = on ? 1 : 0; }
    int32_t CellStyle() const { return cellStyle_; }

private:
    bool rendered_ = false;
    int32_t step_ = 1;
    int32_t cellWidth_ = 0, cellHeight_ = 0;
    int32_t columns_ = 0, rows_ = 0, cells_ = 0;
    CiRect grid_;
    CiRect insets_;
    int32_t firstFrame_ = 0, leadingEmpty_ = 0;
    int32_t markedFrame_ = -1, markedCell_ = -1, currentFrame_ = -1, currentCell_ = -1;
    int32_t cellStyle_ = 0;
    uint8_t pageScrolling_ = 0;
    std::unique_ptr<CImage> storyboard_;
    std::unique_ptr<CImage> cellBackground_;
    uint32_t background_ = 0;
};

// Shows a frame in the storyboard: scrolled into view (by pages or rows, the cells refilled),
// dimmed as the current one (makeCurrent) and framed as the marked one (mark). 0, or 16 for a
// frame beyond the movie or a movie without cells.
struct SNanoSelection {
    int32_t frame = 0;
    bool mark = false;
    bool makeCurrent = false;
};
int32_t NanoMovieSelectFrame(const SNanoSelection& selection, CNanoMovie& movie);

// How a movie is played.
struct SNanoPlayback {
    int32_t first = 0;
    int32_t last = 0;
    int32_t framesPerSecond = 0;
    bool repeat = false;
    bool pendulum = false;
    bool stayOnLast = false;
    // The frame the next step shows, and when the previous one was shown (ms; -1 none yet).
    int32_t next = 0;
    int64_t shownAt = -1;
};

// The wait between frames, and what stops it; the program's own by default.
struct SPlaybackTiming {
    // A monotonic clock in milliseconds.
    int64_t (*now)() = nullptr;
    void (*sleep)(int32_t milliseconds) = nullptr;
    // The application has an interruption in its queue or is not the front process.
    bool (*interrupted)() = nullptr;
};
SPlaybackTiming DefaultPlaybackTiming();

// Milliseconds between frames at the rate (integer division; a rate below 1 counts as 1).
int32_t PlaybackFrameInterval(int32_t framesPerSecond);

// One step: waits until the frame interval has passed since the previous frame (27 as soon as
// it is interrupted), loads and shows the next frame (its number in shown) and moves on by the
// mode: once (25 past the last frame), repeat (back to the first), pendulum (turning at either
// end). 16 when the frame lies outside the record, else 0 or the load's error.
int32_t PlaybackStep(CNanoMovie& movie, SNanoPlayback& playback, int32_t& shown, const SPlaybackTiming& timing);

// A request to play recorded frames: the range, the rate, and whether input stops it, it
// repeats, it swings back and forth (over repeating), and each shown frame is selected in the
// storyboard.
struct PreviewFrameRange {
    uint32_t first = 0;
    uint32_t last = 0;
    uint32_t framesPerSecond = 0;
    uint8_t watchInput = 0;
    uint8_t loop = 0;
    uint8_t pendulum = 0;
    uint8_t selectInStrip = 0;
};

// Plays the range to its end (blocking; with loop or pendulum until watched input stops it, one
// pass when input is not watched): 0, 27 when input stopped it, or the movie's error. A first frame above the last
// plays nothing and ends at once.
int32_t PlayPreviewFrames(PreviewFrameRange& range, CNanoMovie& movie,
                          const SPlaybackTiming& timing = DefaultPlaybackTiming());
// Shows the cursor's frame when its time has come (the pace kept by one timer across calls),
// shown receives it, and moves the cursor by the movie's step: 0; 25 past an end without loop
// or pendulum (the cursor back on that end); 16 for a cursor outside the range; 27 when input
// stopped it; or the movie's error. Loop wraps to the other end; pendulum puts the cursor back
// on the end it passed and turns the step.
int32_t PlayNextPreviewFrame(PreviewFrameRange& range, CNanoMovie& movie, int32_t& frame, int32_t& shown,
                             const SPlaybackTiming& timing = DefaultPlaybackTiming());
// Forgets when the last frame was shown: the next PlayNextPreviewFrame shows at once.
void ResetPreviewFramePace();

// Bits of the window's playback options.
enum : uint32_t {
    kPlaybackStayOnLast = 0x1,
    kPlaybackRepeat = 0x2,
    kPlaybackFollowClock = 0x10,
};

// Plays the window's movie from the start frame; the clock follows each shown frame. Ends with
// the frame to keep loaded (the last shown with the stay option, else the clock's own) and the
// scene marked changed. 25 at the end, 27 when interrupted, or an error.
int32_t PlayPreviewMovie(CDocWindow* window, int32_t start, const SPlaybackTiming& timing = DefaultPlaybackTiming());
