#pragma once
// The small preview movie of the animation and its playback: the frames are rendered once into
// memory and then shown at the clock's frame rate, once, repeating or back and forth, until the
// last frame or an interruption. The document window's command renders and plays it.

#include <cstdint>
#include <memory>

#include "fulcrum/core/Rect.h"
#include "fulcrum/imaging/Image.h"

#include "quarn/animui/NanoMovie.h"

class CDocWindow;
class w3dCAnimManager;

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

// Bits of the window's playback options. Staying on the last frame has a bit no preview option
// uses: the storyboard's bit would otherwise keep every storyboard run's render.
enum : uint32_t {
    kPlaybackStayOnLast = 0x8,
    kPlaybackRepeat = 0x2,
    kPlaybackFollowClock = 0x10,
};

// The preview options word of the window (the same word), as the preview button's menu sets it.
enum : uint32_t {
    kPreviewStoryboard = 0x1,    // 'stry': frames laid out over the document view
    kPreviewAutoLoop = 0x2,      // 'autp': replayed looping after recording
    kPreviewMargins = 0x4,       // 'frmb': cells with a 4-pixel margin
    kPreviewAutoPlayMode = 0x10, // 'apmd': replayed in the animation's play mode
    kPreviewFramed = 0x20,       // 'frms': cells on the frame picture
    kPreviewLines = 0x80,        // 'lins': the storyboard scrolls by rows
    kPreviewPages = 0x100,       // 'pags': the storyboard scrolls by pages
};

// Takes a shown preview off the screen: the movie forgets the palette's picture and its
// storyboard pictures (the recorded frames stay for a replay), the scene is evaluated again and
// the object information and sky palette refreshed. 0 and nothing done without a shown preview.
int32_t ClosePreviewMovie(CDocWindow* window);
// Lays the window's shown storyboard out again by its option bits: cells redrawn from the first
// frame shown, a marked frame marked again. 22 when not one cell fits.
int32_t RelayoutPreviewStoryboard(CDocWindow* window);

// Plays the window's movie from the start frame; the clock follows each shown frame. Ends with
// the frame to keep loaded (the last shown with the stay option, else the clock's own) and the
// scene marked changed. 25 at the end, 27 when interrupted, or an error.
int32_t PlayPreviewMovie(CDocWindow* window, int32_t start, const SPlaybackTiming& timing = DefaultPlaybackTiming());
