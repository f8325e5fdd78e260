/*
 * Records an animation as a series of pictures in memory, replays them at a steady rate and ties
 * both to the document window. RenderAndPlayPreview drives the work: it records or replays through
 * RunPreviewMovie, or lets the window's own movie render itself, and then hands over to
 * PlayPreviewMovie when an option asks for looping or the clock's play mode. The movie holds the
 * frames, the step direction and the storyboard, while the clock follows the frame on show. Work
 * runs in blocking loops that poll for input, so an interruption travels back as an ordinary
 * result code. Hiding the interface for a storyboard must be paired with LeavePreviewHiddenState,
 * which ClosePreviewMovie calls.
 */
#include "quarn/shell/PreviewPlayback.h"

#include <algorithm>
#include <ctime>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ElKindImage.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/images/ImageServices.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/MakeMovie.h"
#include "quarn/shell/PreviewScreen.h"
#include "quarn/skyui/SkyChange.h"
#include "quarn/skyui/SkyFogPalette.h"

namespace {

// These outcomes share the return value with real errors. The first two are normal ways for
// playback to stop, and PreviewButtonPressed turns them into kNoErr.
constexpr int32_t kPlaybackEnded = 25;
constexpr int32_t kPlaybackInterrupted = 27;
constexpr int32_t kPlaybackFrameOutside = 16;
// The wait between frames is cut into slices so that an interruption is seen at once.
constexpr int32_t kPlaybackSliceMs = 2;

// The monotonic clock does not jump when the system time is set, so a frame's due time stays
// valid. 1 s and 500000000 ns give 1500.
int64_t PlaybackNowMs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void PlaybackSleepMs(int32_t ms)
{
    if (ms <= 0)
        return;
    // 1500 ms becomes 1 s and 500000000 ns. nanosleep writes the time left back into t, so a sleep
    // cut short by a signal goes on with the remainder and does not start over.
    timespec t{ms / 1000, long(ms % 1000) * 1000000L};
    while (nanosleep(&t, &t) != 0) {
    }
}

bool PlaybackInterrupted()
{
    // Without an application object nothing counts as an interruption, and playback runs to its
    // end.
    CAppl* appl = CAppl::appl_;
    return appl && (appl->InterruptionInQueue() || !appl->IsFrontProcess());
}

// The window's movie when it has none: what it shows goes through the preview source.
class CPreviewSourceMovie : public CNanoMovie {
public:
    // The movie keeps only a reference to the window. The window owns the movie through
    // nanoMovie_, so the reference holds as long as the movie does.
    explicit CPreviewSourceMovie(CDocWindow& window) : window_(window) {}
    void ShowDisplayImage() override
    {
        if (window_.PreviewSource().show)
            window_.PreviewSource().show();
    }
    // The storyboard lies over the document view: it is put into the window's view image and
    // shown there at once.
    int32_t BlitStoryboard() override
    {
        CImage* board = Storyboard();
        return board ? window_.ShowStoryboard(*board) : int32_t(kErrUnexpectedStatus);
    }
    int32_t BlitCell(int32_t cell) override
    {
        if (cell < 0 || cell >= Cells())
            return kErrInvalidParameter;
        // A single cell is not copied on its own: ShowStoryboard takes the whole board, so the
        // cell number is only checked for range.
        return BlitStoryboard();
    }

private:
    CDocWindow& window_;
};

// Turns a frame number into clock time: frame 12 at 24 frames per second is 0.5 s. A rate of zero
// gives time 0 and avoids the division.
void MoveClockToFrame(w3dCAnimManager& clock, int32_t frame)
{
    const double fps = clock.FrameRate();
    clock.SetCurrentTime(fps > 0.0 ? double(frame) / fps : 0.0);
}

} // namespace

int32_t NanoMovieSelectFrame(const SNanoSelection& selection, CNanoMovie& movie)
{
    if (selection.frame < 0 || uint32_t(selection.frame) >= movie.FrameCount() || movie.Cells() <= 0)
        return kErrInvalidParameter;
    // Old marks go before the scroll, while the cells still stand for the frames they were marked
    // with.
    movie.ClearMarks(selection.mark, selection.makeCurrent);
    // The first visible frame is remembered so that the cells are refilled only when the scroll
    // really moved them.
    const int32_t before = movie.FirstFrame();
    const int32_t cell = movie.PageScrolling() ? movie.ScrollByPages(selection.frame) : movie.ScrollByRows(selection.frame);
    if (movie.FirstFrame() != before)
        if (int32_t err = movie.FillCells(movie.FirstFrame(), movie.LeadingEmpty()))
            return err;
    // The picture is drawn before the dimming and the mark, because both are laid over it.
    if (int32_t err = movie.DrawCell(selection.frame, cell))
        return err;
    // A frame that was already the current one is dimmed again even when the caller did not ask,
    // since the cell has just been redrawn. The marked frame below is handled the same way.
    if (selection.makeCurrent || movie.IsCurrent(cell, selection.frame)) {
        movie.DimCell(cell);
        movie.SetCurrent(selection.frame, cell);
    }
    if (selection.mark || movie.IsMarked(cell, selection.frame)) {
        movie.MarkCell(cell);
        movie.SetMarked(selection.frame, cell);
    }
    // The changes above are made on the storyboard and reach the view here in one go.
    movie.BlitStoryboard();
    return kNoErr;
}

SPlaybackTiming DefaultPlaybackTiming()
{
    SPlaybackTiming timing;
    timing.now = &PlaybackNowMs;
    timing.sleep = &PlaybackSleepMs;
    timing.interrupted = &PlaybackInterrupted;
    return timing;
}

int32_t PlaybackFrameInterval(int32_t framesPerSecond)
{
    // 24 frames per second give 41 ms and 60 give 16 ms. Rates above 1000 give 0, which means no
    // wait at all.
    return 1000 / (framesPerSecond < 1 ? 1 : framesPerSecond);
}

// The position and pace live in playback, but the direction lives in the movie's step. On an
// interruption or a failed load neither next nor shown changes, so the same frame can be tried
// again.
int32_t PlaybackStep(CNanoMovie& movie, SNanoPlayback& playback, int32_t& shown, const SPlaybackTiming& timing)
{
    const int32_t frame = playback.next;
    if (frame < playback.first || frame > playback.last)
        return kPlaybackFrameOutside;
    // A negative shownAt means no frame has been shown yet, so the first one appears without a
    // wait.
    if (playback.shownAt >= 0) {
        // At 30 frames per second the interval is 33 ms, so a frame shown at 1000 makes the next
        // one due at 1033.
        const int64_t due = playback.shownAt + PlaybackFrameInterval(playback.framesPerSecond);
        for (int64_t now = timing.now(); now < due; now = timing.now()) {
            if (timing.interrupted && timing.interrupted())
                return kPlaybackInterrupted;
            // The last slice is cut to the time left: at 1032 with a due time of 1033 it sleeps 1
            // ms, not 2.
            timing.sleep(int32_t(due - now < kPlaybackSliceMs ? due - now : kPlaybackSliceMs));
        }
    }
    // Asked once more because the loop above does not run for the first frame or for one already
    // late. Otherwise slow loads could keep playback from being stopped.
    if (timing.interrupted && timing.interrupted())
        return kPlaybackInterrupted;
    if (int32_t err = movie.LoadFrame(frame))
        return err;
    movie.ShowDisplayImage();
    // The time is taken after the frame is on screen, so the next interval counts from when it was
    // shown and the loading time comes on top.
    playback.shownAt = timing.now();
    shown = frame;

    int32_t step = movie.Step();
    int32_t next = frame + step;
    if (next > playback.last || next < playback.first) {
        // The turn skips the end frame, which is therefore shown once: in 0 to 4 with step 1,
        // frame 4 is followed by 3. A range of one frame cannot turn and falls through to the next
        // branch, which shows it again.
        if (playback.pendulum && playback.last > playback.first) {
            step = -step;
            next = frame + step;
        } else if (playback.repeat || playback.pendulum) {
            next = step > 0 ? playback.first : playback.last;
        } else {
            movie.SetStep(step);
            // next is left outside the range on purpose of the ended state: after frame 4 of 0 to
            // 4 it is 5, and a further step returns 16 until the caller sets a new position.
            playback.next = next;
            return kPlaybackEnded;
        }
    }
    movie.SetStep(step);
    playback.next = next;
    return kNoErr;
}

namespace {

// When the last frame of PlayNextPreviewFrame was shown (ms; -1 none yet).
int64_t gPreviewFramePace = -1;

// Waits out the frame time since shownAt (27 as soon as watched input arrives; without watching
// the wait still ends when the time has passed), then shows the frame.
int32_t PaceAndShowFrame(const PreviewFrameRange& range, CNanoMovie& movie, int32_t frame, int64_t& shownAt,
                         const SPlaybackTiming& timing)
{
    // The rate is unsigned in the request but signed in PlaybackFrameInterval. Without the cap a
    // huge value would turn negative and be taken as one frame per second.
    const int32_t rate = range.framesPerSecond > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(range.framesPerSecond);
    if (shownAt >= 0) {
        const int64_t due = shownAt + PlaybackFrameInterval(rate);
        for (int64_t now = timing.now(); now < due; now = timing.now()) {
            if (range.watchInput && timing.interrupted && timing.interrupted())
                return kPlaybackInterrupted;
            timing.sleep(int32_t(due - now < kPlaybackSliceMs ? due - now : kPlaybackSliceMs));
        }
    }
    if (range.watchInput && timing.interrupted && timing.interrupted())
        return kPlaybackInterrupted;
    // Unlike in PlaybackStep, the time is taken before loading, so the time spent on loading and
    // drawing counts towards the next interval.
    shownAt = timing.now();
    if (int32_t err = movie.LoadFrame(frame))
        return err;
    movie.ShowDisplayImage();
    // The frame is marked in the strip but not made the current one.
    return range.selectInStrip ? NanoMovieSelectFrame(SNanoSelection{frame, true, false}, movie) : kNoErr;
}

} // namespace

void ResetPreviewFramePace()
{
    gPreviewFramePace = -1;
}

int32_t PlayPreviewFrames(PreviewFrameRange& range, CNanoMovie& movie, const SPlaybackTiming& timing)
{
    // The check must come first: the bounds are unsigned, so last - first would wrap to a huge
    // count.
    if (range.first > range.last)
        return kNoErr;
    // The pace is local to the call, so the first frame of a new call shows at once, whatever
    // PlayNextPreviewFrame did before.
    int64_t shownAt = -1;
    int32_t direction = 1;
    do {
        for (uint32_t i = 0; i <= range.last - range.first; ++i) {
            // The count runs upwards in both directions and the frame is derived from it. In
            // pendulum mode 0 to 3 plays as 0 1 2 3 3 2 1 0, with the end frames shown twice.
            const uint32_t frame = direction > 0 ? range.first + i : range.last - i;
            if (int32_t err = PaceAndShowFrame(range, movie, int32_t(frame), shownAt, timing))
                return err;
        }
        if (range.pendulum)
            direction = -direction;
        // Only watched input can stop a repeating play: unwatched, it plays one pass.
    } while ((range.loop || range.pendulum) && range.watchInput);
    return kNoErr;
}

int32_t PlayNextPreviewFrame(PreviewFrameRange& range, CNanoMovie& movie, int32_t& frame, int32_t& shown,
                             const SPlaybackTiming& timing)
{
    // 64-bit copies let the signed cursor be compared with the unsigned bounds, and let the cursor
    // step past either bound without overflow.
    const int64_t first = range.first, last = range.last;
    if (frame < first || frame > last)
        return kPlaybackFrameOutside;
    if (int32_t err = PaceAndShowFrame(range, movie, frame, gPreviewFramePace, timing))
        return err;
    shown = frame;
    // Only the sign of the movie's step counts here; the cursor moves by one frame even when the
    // step is larger.
    const int32_t step = movie.Step() < 0 ? -1 : 1;
    const int64_t next = int64_t(frame) + step;
    if (next >= first && next <= last) {
        frame = int32_t(next);
        return kNoErr;
    }
    const int32_t passed = int32_t(next > last ? last : first);
    // Pendulum is tested before loop and wins when both are set. The cursor stays on the end, so
    // in 0 to 4 frame 4 is shown again before 3.
    if (range.pendulum) {
        frame = passed;
        movie.SetStep(-step);
    } else if (range.loop) {
        frame = int32_t(next > last ? first : last);
    } else {
        // The cursor goes back on the end it passed, so a further call is valid: it shows that
        // frame again and returns 25 again.
        frame = passed;
        return kPlaybackEnded;
    }
    return kNoErr;
}

int32_t PlayPreviewMovie(CDocWindow* window, int32_t start, const SPlaybackTiming& timing)
{
    CNanoMovie* movie = window ? window->NanoMovie() : nullptr;
    if (!movie)
        return kErrInvalidParameter;
    w3dCAnimManager& clock = window->Document().Clock();
    const uint32_t options = window->PlaybackOptions();
    SNanoPlayback playback;
    playback.first = 0;
    // An empty movie gives -1 here, and the first step then returns 16 without touching the clock.
    playback.last = int32_t(movie->FrameCount()) - 1;
    // The fraction is dropped: 29.97 becomes 29, which gives 34 ms between frames.
    playback.framesPerSecond = int32_t(clock.FrameRate());
    // When the clock is followed its play mode alone decides, and the repeat bit is not looked at.
    // A clock set to play once then gives a single pass.
    if (options & kPlaybackFollowClock) {
        playback.repeat = clock.PlayMode() == w3dCAnimManager::kPlayRepeat;
        playback.pendulum = clock.PlayMode() == w3dCAnimManager::kPlayPendulum;
    } else {
        playback.repeat = (options & kPlaybackRepeat) != 0;
    }
    playback.stayOnLast = (options & kPlaybackStayOnLast) != 0;
    playback.next = start;
    // A pendulum run may have left the movie stepping backwards, so the direction is set anew.
    movie->SetStep(1);

    // Movie frame 0 stands for the start of the clock's play range: with a range starting at 10,
    // movie frame 5 puts the clock on 15.
    const int32_t rangeStart = int32_t(clock.PlayRangeStartFrame());
    int32_t shown = -1;
    int32_t result;
    for (;;) {
        int32_t frame = -1;
        result = PlaybackStep(*movie, playback, frame, timing);
        // The step that ends playback also shows a frame, so the clock is moved before the result
        // is looked at. A value still at -1 means that nothing was shown.
        if (frame >= 0) {
            shown = frame;
            MoveClockToFrame(clock, rangeStart + shown);
        }
        if (result != kNoErr)
            break;
    }
    if (result == kPlaybackEnded || result == kPlaybackInterrupted) {
        // Without the stay option the frame is worked out from the clock, which the loop above has
        // already moved to the last frame shown.
        const int32_t keep = playback.stayOnLast ? shown : int32_t(clock.CurrentFrame()) - rangeStart;
        // After an interruption with the stay option the clock is left alone. It already stands on
        // the last frame shown, and if none was shown, keep is -1 and would move it before the
        // range.
        if (result == kPlaybackEnded || !playback.stayOnLast)
            MoveClockToFrame(clock, rangeStart + keep);
        // keep can lie outside the movie when playback stopped before its first frame or the clock
        // stands outside the recorded frames.
        if (keep >= 0 && keep <= playback.last) {
            movie->LoadFrame(keep);
            window->SceneChanged();
        }
    }
    return result;
}

void CDocWindow::DiscardDocumentRender()
{
    renderProgress_ = 0;
    document_.GetRaytraceParm()->ResetProgress();
}

// The window takes ownership and the former movie is destroyed, so a pointer got from NanoMovie()
// must not be used afterwards. With none set, RenderAndPlayPreview makes one if a preview source
// can draw.
void CDocWindow::SetNanoMovie(std::unique_ptr<CNanoMovie> movie)
{
    nanoMovie_ = std::move(movie);
}

int32_t CDocWindow::RenderAndPlayPreview(int32_t, bool)
{
    const bool recorder = bool(previewSource_.draw);
    if (recorder && !nanoMovie_)
        nanoMovie_ = std::make_unique<CPreviewSourceMovie>(*this);
    CNanoMovie* movie = nanoMovie_.get();
    if (!movie)
        return kErrInvalidParameter;
    // Holding Shift gives up the earlier result and renders from the beginning.
    const bool resume = movie->Rendered() && !HostKeyHeld(EHostKey::kShift);
    if (previewRunning_)
        return kNoErr;
    if (document_.Clock().DurationFrames() == 0) {
        platform::MessageBeep(0xFFFFFFFFu);
        return kNoErr;
    }
    // The mark keeps a second press out while this one runs; it is cleared on every way out,
    // or the command could never run again.
    struct SRunning {
        uint8_t& mark;
        explicit SRunning(uint8_t& m) : mark(m) { mark = 1; }
        ~SRunning() { mark = 0; }
    } running(previewRunning_);

    // A movie rendered before is only completed (nothing to do once it is whole).
    // With the control palette's preview the movie is recorded frame by frame (or the recorded
    // frames replayed); a movie of its own renders itself.
    const int32_t rendered = recorder ? RunPreviewMovie(resume && previewRecorded_) : movie->Render(resume);
    if (recorder)
        nanoMovieShown_ = 1;
    if (rendered == kNoErr)
        movie->SetRendered(true);
    // An interruption is not a failure: it skips this block and what has been rendered so far is
    // kept.
    if (rendered != kNoErr && rendered != kPlaybackInterrupted) {
        DiscardDocumentRender();
        SceneChanged();
        return rendered;
    }
    // Playback needs a completed render and one of the two looping options; otherwise the
    // recording pass itself was the preview. These bits have the same values as the menu's 'autp'
    // (0x2) and 'apmd' (0x10).
    const bool plays = rendered == kNoErr && (playbackOptions_ & (kPlaybackRepeat | kPlaybackFollowClock));
    int32_t result = rendered;
    if (plays) {
        result = ::PlayPreviewMovie(this, 0);
        // The input that stopped playback is dropped, so it does not go on to act as a command or
        // stop the next run.
        if (result == kPlaybackInterrupted)
            HostFlushEvents();
    }
    if (!(playbackOptions_ & kPlaybackStayOnLast))
        DiscardDocumentRender();
    return result;
}

// ---- Recording and replay of the preview movie ------------------------------------------------

namespace {

constexpr int32_t kPreviewOptionsMenu = 1357;
constexpr int32_t kPreviewStoryboardBackground = 1011;
constexpr int32_t kPreviewStoryboardFrame = 1012;
constexpr uint32_t kPreviewMenuHoldTicks = 10;
// Recording replays the newest frames up to this many back, at this rate.
constexpr int32_t kPreviewTrailFrames = 10;
constexpr uint32_t kPreviewTrailRate = 60;

// Packs four characters into one number, the first in the highest byte: "stry" gives 0x73747279.
// The array size of 5 lets only literals of four characters and their closing zero compile, and
// the casts keep a negative char from spoiling the higher bytes.
constexpr uint32_t PreviewCode(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

struct SPreviewMenuBit {
    uint32_t code, bit;
};
// The table serves both the check marks and the choice. A new entry also needs its own case in
// PreviewOptionsAfterChoice, whose default branch treats the bit as 'pags'.
constexpr SPreviewMenuBit kPreviewMenuBits[] = {
    {PreviewCode("stry"), kPreviewStoryboard}, {PreviewCode("frmb"), kPreviewMargins},
    {PreviewCode("frms"), kPreviewFramed},     {PreviewCode("autp"), kPreviewAutoLoop},
    {PreviewCode("apmd"), kPreviewAutoPlayMode}, {PreviewCode("lins"), kPreviewLines},
    {PreviewCode("pags"), kPreviewPages},
};

bool PreviewInputWaiting()
{
    return HostEventsWaiting(EHostEvents::kInterruption);
}

// Lays the storyboard out over the view image: cells of the frame's size plus margins (4 pixels
// with 'frmb', centring the frame in the frame picture with 'frms'). False when not one cell fits.
bool LayoutPreviewStoryboard(CNanoMovie& movie, const CImage& view, const CImage& frame, const CImage* framePicture,
                             std::unique_ptr<CImage>& background, uint32_t options)
{
    const int32_t w = int32_t(frame.UnitsPerRow()), h = int32_t(frame.TotalRows());
    CiRect insets(0, 0, 0, 0);
    if (options & kPreviewMargins) {
        insets = CiRect(4, 4, 4, 4);
    } else if ((options & kPreviewFramed) && framePicture) {
        const int32_t dx = int32_t(framePicture->UnitsPerRow()) - w, dy = int32_t(framePicture->TotalRows()) - h;
        // The sides are top, left, bottom, right. An odd difference puts the extra pixel at the
        // bottom or right: 7 rows more give 3 above and 4 below. A frame picture smaller than the
        // frame adds nothing.
        insets = CiRect(dy > 0 ? dy / 2 : 0, dx > 0 ? dx / 2 : 0, dy > 0 ? dy - dy / 2 : 0, dx > 0 ? dx - dx / 2 : 0);
    }
    const CiRect area(0, 0, int32_t(view.TotalRows()), int32_t(view.UnitsPerRow()));
    if (movie.LayoutStoryboard(area, CiRect(0, 0, h, w), insets) != kNoErr)
        return false;
    CImParms own;
    // The board has the view's exact size, which ShowStoryboard demands later, and starts as a
    // copy of what the view shows.
    std::unique_ptr<CImage> board(new (std::nothrow)
                                      CImage(CImCreation(CUIHostCanvas::SpoolEnv(), view.UnitsPerRow(), view.TotalRows()), own));
    if (!board || !board->IsValid() || !board->CopyIVs(const_cast<CImage*>(&view)))
        return false;
    movie.SetStoryboard(std::move(board));
    // The background picture tiles the whole storyboard (and every cleared cell).
    if (background && background->UnitsPerRow() > 0 && background->TotalRows() > 0) {
        // Ownership passes to the movie only here, after the board is set, because the background
        // is drawn on that board.
        movie.SetBackgroundSource(std::move(background));
        movie.DrawCellBackground(area);
    }
    // Margins win over the frame picture when both bits are set, in the same order as the insets
    // above.
    movie.SetCellStyle(options & kPreviewMargins ? 1 : options & kPreviewFramed ? 2 : 0);
    movie.SetPageScrolling((options & kPreviewPages) != 0);
    return true;
}

} // namespace

int32_t RelayoutPreviewStoryboard(CDocWindow* window)
{
    if (!window)
        return kErrInvalidParameter;
    CNanoMovie* movie = window->NanoMovie();
    const CDocWindow::SPreviewSource& source = window->PreviewSource();
    CImage* picture = source.image ? source.image() : nullptr;
    const uint32_t options = window->PlaybackOptions();
    // A window without a storyboard option, a view image or a palette picture has nothing to lay
    // out, and its movie is left as it is.
    if (!movie || !(options & kPreviewStoryboard) || !window->ViewImage() || !picture)
        return kErrInvalidParameter;
    // The storyboard is set up again from scratch; its pictures move over to the new one.
    std::unique_ptr<CImage> framePicture = movie->TakeCellBackground();
    std::unique_ptr<CImage> background = movie->TakeBackgroundSource();
    // The marked frame and the scroll position are read before the release and put back once the
    // new cells exist.
    const int32_t markedFrame = movie->MarkedFrame();
    const int32_t first = movie->FirstFrame();
    movie->ReleaseStoryboard();
    if (!LayoutPreviewStoryboard(*movie, *window->ViewImage(), *picture, framePicture.get(), background, options))
        return kErrInvalidSize;
    movie->SetCellBackground(std::move(framePicture));
    if (movie->FrameCount() > 0)
        if (int32_t err = movie->FillCells(std::min(first, int32_t(movie->FrameCount()) - 1), 0))
            return err;
    if (markedFrame >= 0)
        return NanoMovieSelectFrame(SNanoSelection{markedFrame, true, false}, *movie);
    return kNoErr;
}

uint32_t CDocWindow::PreviewOptionsAfterChoice(uint32_t options, uint32_t code)
{
    for (const SPreviewMenuBit& entry : kPreviewMenuBits) {
        if (entry.code != code)
            continue;
        // The first five choices are switches, and two pairs exclude each other. With 'frms' on
        // (0x20), choosing 'frmb' gives 0x4; choosing it again gives 0. Rows and pages act as a
        // pair of radio buttons: choosing the active one changes nothing.
        switch (entry.bit) {
        case kPreviewStoryboard: return options ^ kPreviewStoryboard;
        case kPreviewMargins: return (options ^ kPreviewMargins) & ~kPreviewFramed;
        case kPreviewFramed: return (options ^ kPreviewFramed) & ~kPreviewMargins;
        case kPreviewAutoLoop: return (options ^ kPreviewAutoLoop) & ~kPreviewAutoPlayMode;
        case kPreviewAutoPlayMode: return (options ^ kPreviewAutoPlayMode) & ~kPreviewAutoLoop;
        case kPreviewLines: return (options | kPreviewLines) & ~kPreviewPages;
        default: return (options | kPreviewPages) & ~kPreviewLines;
        }
    }
    return options;
}

// Tells a click from a hold. Letting go within the hold time returns 1, which PreviewButtonPressed
// takes as the order to play; otherwise the menu opens and the result is 0 or an error.
int32_t CDocWindow::PreviewMovieOptionsMenu(CElement*, const C2iVector& at)
{
    CTimer press;
    press.RememberTicks();
    while (press.DeltaTicks() < kPreviewMenuHoldTicks) {
        if (!HostButtonStillDown())
            return 1;
        // Input is polled inside the loop so that the release of the button can be noticed while
        // it waits.
        platform::PollInput();
    }
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), kPreviewOptionsMenu, menu, DestWindow()))
        return err;
    if (!menu)
        return kErrNotFound;
    // The menu is freed on each way out from here on.
    std::unique_ptr<CMenu> owned(menu);
    for (const SPreviewMenuBit& entry : kPreviewMenuBits) {
        if (const uint32_t n = menu->Index(int32_t(entry.code)))
            menu->CheckItem(n, (playbackOptions_ & entry.bit) != 0, nullptr, true);
    }
    // While a movie is shown, the storyboard can't be switched on or off, so its item is cleared
    // and disabled. The other options can still change and are applied by the new layout below.
    if (nanoMovieShown_) {
        if (const uint32_t n = menu->Index(int32_t(PreviewCode("stry"))))
            menu->CheckItem(n, false, nullptr, true);
        menu->EnableItem(int32_t(PreviewCode("stry")), false);
    }
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    // Closing the menu without a choice leaves the options untouched.
    if (!menu->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true) || item == 0)
        return kNoErr;
    playbackOptions_ = PreviewOptionsAfterChoice(playbackOptions_, uint32_t(chosen));
    if (nanoMovieShown_)
        RelayoutPreviewStoryboard(this);
    return kNoErr;
}

int32_t CDocWindow::PreviewButtonPressed(CElement* button, int32_t x, int32_t y)
{
    const int32_t menu = PreviewMovieOptionsMenu(button, C2iVector(x, y));
    if (menu != 1)
        return menu;
    const int32_t played = RenderAndPlayPreview(0, false);
    return played == kPlaybackEnded || played == kPlaybackInterrupted ? kNoErr : played;
}

// The frames stay in memory until the next recording empties the movie; only the marks that allow
// a replay are cleared.
void CDocWindow::MarkPreviewMovieStale()
{
    previewRecorded_ = 0;
    if (nanoMovie_)
        nanoMovie_->SetRendered(false);
}

// Makes one pass over the animation. Recording evaluates the scene, draws it, appends the picture
// and plays the newest frames as a trail; a replay loads the stored frames while the clock steps
// along. The clock's range and mode are put back at the end.
int32_t CDocWindow::RunPreviewMovie(bool replay)
{
    if (!nanoMovie_)
        nanoMovie_ = std::make_unique<CPreviewSourceMovie>(*this);
    CNanoMovie& movie = *nanoMovie_;
    w3dCAnimManager& clock = document_.Clock();
    bool storyboard = (playbackOptions_ & kPreviewStoryboard) != 0;

    // The clock's animation mode is held on for the whole run: without it the evaluation at each
    // frame's time leaves every object where it is, and each frame shows the same picture.
    CAnimationModeKeeper animating(&clock);

    // The storyboard's two pictures from the window's resources; one that cannot be loaded is
    // left out.
    std::unique_ptr<CImage> background, framePicture;
    if (storyboard && ResEnv()) {
        CImage* loaded = nullptr;
        if (NewImageInResourceEnv(ResEnv(), kPreviewStoryboardBackground, loaded) == kNoErr)
            background.reset(loaded);
        if (NewImageInResourceEnv(ResEnv(), kPreviewStoryboardFrame, loaded) == kNoErr)
            framePicture.reset(loaded);
    }
    // The storyboard covers the view: the interface goes into its hidden state. The working
    // view stays (the storyboard's cells follow the pointer there).
    if (storyboard)
        EnterPreviewHiddenState_();
    // Events queued before the run, such as those from the press that started it, would otherwise
    // interrupt the first frame.
    HostFlushEvents();

    C3dObjectSpoolTable& objects = document_.ObjectTable();
    CHolder held(&objects);
    if (!held.IsHeld())
        return kErrOutOfMemory;
    // The play range, mode and time are noted before the run changes the clock.
    const double keptStart = clock.PlayRangeStart(), keptEnd = clock.PlayRangeEnd();
    const int32_t keptMode = clock.PlayMode();
    const double keptTime = clock.CurrentTime();
    clock.SetCurrentTime(keptTime);
    // The loop below ends when StepFrame reports no further frame, so the clock is set to play
    // once whatever the user's mode is.
    clock.SetPlayMode(w3dCAnimManager::kPlayOnce);

    int32_t result = kNoErr;
    CImage* picture = previewSource_.image ? previewSource_.image() : nullptr;
    // A closed preview forgot the palette's picture: a replay shows into it again.
    if (replay && picture && !movie.DisplayImage())
        movie.SetDisplayImage(picture);
    if (!replay) {
        movie.Empty();
        movie.SetRendered(false);
        movie.SetDisplayImage(picture);
        movie.SetDestination(previewSource_.dc, previewSource_.rect);
        if (!picture || !previewSource_.draw)
            result = kErrUnexpectedStatus;
        if (result == kNoErr && storyboard &&
            !(viewImage_ && LayoutPreviewStoryboard(movie, *viewImage_, *picture, framePicture.get(), background,
                                                    playbackOptions_))) {
            // Not one cell fits: the plain preview.
            storyboard = false;
            // The option itself is cleared too, so the menu and later runs agree with the plain
            // preview that was made.
            playbackOptions_ &= ~kPreviewStoryboard;
            movie.ReleaseStoryboard();
        } else if (result == kNoErr && storyboard) {
            movie.SetCellBackground(std::move(framePicture));
            // No frame is recorded yet, so this lays out the empty cells.
            movie.FillCells(0, 0);
        }
    }
    const uint32_t firstFrame = clock.CurrentFrame();
    int32_t shown = -1;
    // The time palette follows the frames (the clock alone without it).
    CTimePalette* palette = CTimePalette::sTimePalette;
    // A palette linked to another clock must not be moved by this run.
    if (palette && palette->LinkedClock() != &clock)
        palette = nullptr;
    for (int32_t i = 0; result == kNoErr; ++i) {
        if (palette)
            palette->SetCurrentFrame(clock.CurrentFrame());
        else
            MoveClockToFrame(clock, int32_t(clock.CurrentFrame()));
        if (replay) {
            // A replay ends with the stored frames, even if the clock could step further.
            if (uint32_t(i) >= movie.FrameCount())
                break;
            if ((result = movie.LoadFrame(i)) == kNoErr) {
                movie.ShowDisplayImage();
                shown = i;
                if (storyboard)
                    result = NanoMovieSelectFrame(SNanoSelection{i, true, false}, movie);
            }
        } else {
            // The order matters: the scene is evaluated at the time set above, then drawn into the
            // picture, and only then added to the movie.
            if ((result = C3dDocument::EvaluateAtCurrentTime(&document_, nullptr)) != kNoErr)
                break;
            if ((result = previewSource_.draw()) != kNoErr)
                break;
            if ((result = movie.AppendFrame(picture)) != kNoErr)
                break;
            const int32_t added = int32_t(movie.FrameCount()) - 1;
            shown = added;
            if (storyboard && (result = NanoMovieSelectFrame(SNanoSelection{added, true, false}, movie)) != kNoErr)
                break;
            PreviewFrameRange trail;
            // With frame 15 just added the trail runs from 5 to 15, eleven frames at 16 ms
            // intervals. It ends on the newest frame, and since neither loop nor pendulum is set
            // it is a single pass.
            trail.first = uint32_t(added > kPreviewTrailFrames ? added - kPreviewTrailFrames : 0);
            trail.last = uint32_t(added);
            trail.framesPerSecond = kPreviewTrailRate;
            trail.watchInput = 1;
            if ((result = PlayPreviewFrames(trail, movie)) != kNoErr)
                break;
            // Catches input that came after the trail's last check, so it stops the run before
            // another frame is evaluated and drawn.
            if (PreviewInputWaiting()) {
                result = kPlaybackInterrupted;
                break;
            }
        }
        if (!clock.StepFrame())
            break;
    }
    if (!replay) {
        // Frames from an interrupted run count as a recording as well: the next press replays
        // them, and Shift records anew.
        previewRecorded_ = movie.FrameCount() > 0 ? 1 : 0;
        movie.SetRendered(previewRecorded_ != 0);
        recordedFirst_ = firstFrame;
        // 30 frames recorded from frame 12 give 12 to 41. With no frame recorded, first and last
        // are equal.
        recordedLast_ = firstFrame + (movie.FrameCount() > 0 ? movie.FrameCount() - 1 : 0);
    }
    if (result == kPlaybackInterrupted) {
        HostFlushEvents();
        // The interruption may have come in the middle of the trail with an older frame on show,
        // so the newest one is loaded again.
        if (shown >= 0 && movie.LoadFrame(shown) == kNoErr)
            movie.ShowDisplayImage();
        SceneChanged();
    }
    clock.SetPlayMode(keptMode);
    clock.SetPlayStartTime(keptStart);
    clock.SetPlayEndTime(keptEnd);
    // Only the plain preview puts the time back. With a storyboard the clock stays where the run
    // left it.
    if (!storyboard) {
        clock.SetCurrentTime(keptTime);
        if (palette)
            palette->ShowClockTime();
    }
    // After an error the interface comes back at once. After success or an interruption it stays
    // hidden under the storyboard until the preview is closed.
    if (result != kNoErr && result != kPlaybackInterrupted) {
        movie.ReleaseStoryboard();
        LeavePreviewHiddenState();
    }
    return result;
}

int32_t ClosePreviewMovie(CDocWindow* window)
{
    if (!window || !window->PreviewShown())
        return kNoErr;
    if (CNanoMovie* movie = window->NanoMovie()) {
        // The recorded frames are kept. RunPreviewMovie hands the palette's picture to the movie
        // again when it replays them.
        movie->SetDisplayImage(nullptr);
        movie->ReleaseStoryboard();
    }
    window->SetPreviewShown(false);
    window->LeavePreviewHiddenState();
    // An error here does not stop the refreshes below; it is returned after they are done.
    const int32_t err = CDocWindow::EvaluateScene(window, nullptr);
    window->NotifyObjectInfoChanged(0xffff, false);
    // The sky palette shows the document's sky again (without asking for a render).
    if (CSkyFogPaletteWindow* sky = CSkyFogPaletteWindow::Current())
        SetStarCatalogLocation(sky, true);
    // The status lines are written again for the scene.
    window->SetStatusLinesCurrent(false);
    return err;
}

// ---- The time palette's side of the shown movie ------------------------------------------------

int32_t CDocWindow::PlayPreviewMovie(int32_t frame)
{
    // The leading :: is needed because the member of the same name hides the free function inside
    // the class.
    return ::PlayPreviewMovie(this, frame);
}

int32_t CDocWindow::ClosePreviewMovie()
{
    return ::ClosePreviewMovie(this);
}

bool CDocWindow::PlayOpensMakeMovie()
{
    // The option alone is not enough: the Make Movie dialog object must exist as well.
    return (movieOptions & kMovieOptionPlayMakesMovie) && CMakeMovie::sMakeMovie;
}

int32_t CDocWindow::RunMakeMovieForPlay()
{
    CMakeMovie* dialog = CMakeMovie::sMakeMovie;
    // A missing dialog counts as nothing to do, not as an error. Setup has to succeed before the
    // dialog runs, and kStatusHandled from it is reported as success.
    if (!dialog)
        return kNoErr;
    if (int32_t err = dialog->Setup())
        return err;
    const int32_t ran = dialog->RunDialog();
    return ran == kStatusHandled ? kNoErr : ran;
}

int32_t CDocWindow::SetFastPreview(bool on)
{
    // The setting belongs to the one shared preview screen, not to this window, and fails when
    // that screen does not exist.
    CPreviewScreen* screen = CPreviewScreen::sScreen;
    if (!screen)
        return kErrOutOfMemory;
    screen->SetFastPreview(on);
    return kNoErr;
}

// ---- The storyboard in the view ----------------------------------------------------------------------

bool CDocWindow::StoryboardInView() const
{
    const CImage* board = nanoMovie_ ? nanoMovie_->Storyboard() : nullptr;
    // The sizes are compared because a board laid out for another view size no longer matches what
    // the view shows.
    return nanoMovieShown_ && board && viewImage_ && nanoMovie_->Cells() > 0 &&
           board->UnitsPerRow() == viewImage_->UnitsPerRow() && board->TotalRows() == viewImage_->TotalRows();
}

int32_t CDocWindow::ShowStoryboard(const CImage& board)
{
    if (!viewImage_ || !viewElement_)
        return kErrNotFound;
    if (board.UnitsPerRow() != viewImage_->UnitsPerRow() || board.TotalRows() != viewImage_->TotalRows())
        return kErrInvalidSize;
    // The board overwrites the contents of the view image. The size check above comes first so
    // that the copy runs between images of equal size.
    if (!viewImage_->CopyIVs(const_cast<CImage*>(&board)))
        return kErrOutOfMemory;
    const int32_t err = ShowInElement_(viewElement_, viewImage_, true);
    // Recording and playback block inside their own loops, so the update is forced here for the
    // cells to appear while they run.
    if (Visible())
        ForceUpdate();
    return err;
}

void CDocWindow::EnterPreviewHiddenState_()
{
    // The interface makes way for the storyboard: the chiclets and the OpenGL preview window
    // (its drawing suspended around the switch) go; the working view stays, the storyboard is
    // laid over it.
    for (CElement* chiclet : chiclets_)
        if (chiclet)
            chiclet->Hide(true);
    // Only a preview window that was visible is hidden and marked for return; RestorePreviewScreen
    // does nothing without that mark.
    if (IsPreviewScreenVisible()) {
        SetPreviewScreenSuspended(true);
        HidePreviewScreen();
        SetPreviewScreenRestore(true);
        SetPreviewScreenSuspended(false);
    }
    previewInterfaceHidden_ = 1;
}

void CDocWindow::RestorePreviewScreen()
{
    if (!PreviewScreenRestore())
        return;
    ShowPreviewScreen();
    // The mark is cleared once used, so a second call does not open the window again.
    SetPreviewScreenRestore(false);
    ShowTimePalette();
    ShowDisplayPalette();
}

void CDocWindow::LeavePreviewHiddenState()
{
    // The flag makes repeated calls harmless: both a failed run and ClosePreviewMovie may call
    // this, also when nothing was hidden.
    if (!previewInterfaceHidden_)
        return;
    previewInterfaceHidden_ = 0;
    RestorePreviewScreen();
    // The chiclets come back where the selection has them.
    InvalidateViews(false, true);
}
