#pragma once
// The small preview movie of the animation and its playback: the frames are rendered once into
// memory and then shown at the clock's frame rate, once, repeating or back and forth, until the
// last frame or an interruption. The document window's command renders and plays it.

#include <cstdint>

#include "fulcrum/core/Rect.h"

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
};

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
