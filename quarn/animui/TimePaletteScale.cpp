// The time palette's time scale: times on the guide line's pixels, the recorded bar, the working
// range and its cap, the tick marks, the time read-out, and the drags of the scrubber, the zoom
// handle and the animation's end, and the clicks that set the working range.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <cstdio>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/edit/DocWindowLink.h"

namespace {

// The answer of the drag and zoom methods when they dealt with the event; real errors take its
// place.
constexpr int32_t kTimeScaleHandled = 26;

// A bar's rectangle from pixel a to pixel b of the guide line, cut to the line's bounds.
CiRect TimeScaleBar(const CElement* bar, int32_t a, int32_t b, const CiRect& line)
{
    const CiRect r = bar->Location();
    return CiRect(r.top, std::max(a, 0), r.bottom, std::min(b, line.Width()));
}

} // namespace

int32_t CTimePalette::TimeToPixel(double t) const
{
    // Pixels count from the guide line's left end: with origin_ at 2 s and 0.01 s per pixel, 3 s
    // falls on pixel 100.
    const double p = (t - origin_) / double(secondsPerPixel_);
    // The negated test also catches NaN. Both limits apply before the cast, because converting a
    // double outside the int range is undefined.
    if (!(p > -1e9))
        return -1000000000;
    if (p > 1e9)
        return 1000000000;
    return int32_t(p);
}

void CTimePalette::PlaceTimeMarker(CElement* marker, double t, double f, bool redraw)
{
    if (!marker)
        return;
    const CiRect r = marker->Location();
    const int32_t w = r.Width();
    const int32_t anchor = int32_t(double(w) * f);
    double p = (t - origin_) / double(secondsPerPixel_) + double(guideLineRect_.left);
    // The marker stays on the guide line even when its time is scrolled out of view, and a time
    // that gives no finite pixel puts it at the left end.
    p = std::clamp(std::isfinite(p) ? p : double(guideLineRect_.left), double(guideLineRect_.left),
                   double(guideLineRect_.right));
    const int32_t x = int32_t(p);
    // For a marker 10 wide with f = 0.5 and x = 200, the left edge is 200 - 5 + 4 = 199.
    const int32_t left = x - anchor + 4;
    marker->SetLocation(CiRect(r.top, left, r.bottom, left + w), redraw);
}

int32_t CTimePalette::UpdatePlayRange(bool redraw)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock || !guideLine_)
        return kNoErr;
    CDocWindowLink* link = Link_();
    const auto rangeChanged = [link] {
        if (!link)
            return;
        link->ClearRenderIsCurrent();
        if (link->InPreviewMovieState())
            link->InvalidateViews(false, true);
    };
    const double duration = clock->Duration();
    // A range that was set is only cut to fit, end before start, because the start is compared
    // with the end just corrected. With a duration of 5, a range of 6 to 8 becomes 5 to 5. A range
    // that was not set follows the whole duration.
    if (clock->RangeSet()) {
        if (clock->PlayRangeEnd() > duration) {
            clock->SetPlayEndTime(duration);
            rangeChanged();
        }
        if (clock->PlayRangeStart() > clock->PlayRangeEnd()) {
            clock->SetPlayStartTime(clock->PlayRangeEnd());
            rangeChanged();
        }
    } else {
        clock->SetPlayStartTime(0.0);
        clock->SetPlayEndTime(duration);
    }
    const CiRect line = guideLine_->Location();
    const int32_t capWidth = workingCap_->Location().Width();
    const CiRect cap = workingCap_->Location();
    if (duration > 0.0) {
        const int32_t end = std::max(0, TimeToPixel(duration));
        const CiRect recorded = TimeScaleBar(recordedBar_, 0, end, line);
        const CiRect working = TimeScaleBar(workingBar_, std::max(0, TimeToPixel(clock->PlayRangeStart())),
                                            std::max(0, TimeToPixel(clock->PlayRangeEnd())), line);
        if (recorded.right < recorded.left) {
            recordedBar_->Hide(false);
            workingBar_->Hide(false);
            workingCap_->Hide(false);
        } else {
            recordedBar_->SetLocation(recorded, false);
            // A working range that begins right of the visible line would have right below left,
            // so it shrinks to zero width at its left edge.
            workingBar_->SetLocation(working.right < working.left ? CiRect(working.top, working.left,
                                                                           working.bottom, working.left)
                                                                  : working,
                                     false);
            // The bar was cut at the line's end, so the animation ends out of view and the cap is
            // hidden. A duration at pixel 450 on a 400 pixel line does this.
            if (end > recorded.right) {
                workingCap_->Hide(false);
            } else {
                const int32_t left = recorded.right - capWidth / 2;
                workingCap_->SetLocation(CiRect(cap.top, left, cap.bottom, left + capWidth), false);
                workingCap_->Show(false);
            }
            recordedBar_->Show(false);
            workingBar_->Show(false);
        }
    } else {
        const int32_t left = -(capWidth / 2);
        workingCap_->SetLocation(CiRect(cap.top, left, cap.bottom, left + capWidth), false);
        recordedBar_->Hide(false);
        workingBar_->Hide(false);
    }
    // The bars and the cap were changed without redrawing; one invalidation of the guide's parent,
    // or of the guide when it has none, covers them together.
    if (redraw && timeGuide_) {
        CElement* parent = timeGuide_->Parent();
        (parent ? parent : timeGuide_)->Invalidated(true);
    }
    return kNoErr;
}

int32_t CTimePalette::ScrollToTime(bool redraw, bool force, double t)
{
    const double old = origin_;
    double o = origin_;
    // The view moves just far enough to show t. With a span of 4 s and origin 0, t = 6 moves the
    // origin to 2; t = 1 after that moves it to 1.
    if (t > o + span_)
        o = t - span_;
    if (t < o)
        o = t;
    // Catches NaN as well as negative origins.
    if (!(o >= 0.0))
        o = 0.0;
    origin_ = o;
    // Callers that changed the scale pass force, since ticks and bars must then be redone though
    // the origin stayed put.
    if (std::fabs(origin_ - old) < 1e-10 && !force)
        return kNoErr;
    if (int32_t err = DrawTickMarks(false))
        return err;
    return UpdatePlayRange(redraw);
}

int32_t CTimePalette::DrawTickMarks(bool redraw)
{
    if (!tickerMark_)
        return kNoErr;
    CImage* picture = tickerMark_->Image();
    if (!picture)
        return kErrOutOfMemory;
    CImNavigator pixels(picture, nullptr, true, true);
    if (!pixels.IsValid())
        return kErrOutOfMemory;
    const int32_t width = pixels.TotalX(), height = pixels.TotalY();
    // The picture is reused between calls, so the old ticks are wiped first.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            *pixels.AtAbs(x, y) = CImVector(0x000000FFu);
    w3dCAnimManager* clock = Clock_();
    const float step = clock ? float(clock->StepDuration(0)) : 0.0f;
    const float spacing = step / secondsPerPixel_;
    // Ticks closer than 3 pixels are left out. A missing clock gives spacing 0 and ends here too,
    // with the strip blank.
    if (!(spacing >= 3.0f)) {
        tickerMark_->Invalidated(true);
        return kNoErr;
    }
    // The offset is how far the origin lies past the last tick. With a spacing of 10 and the
    // origin at scale pixel 23 it is 3, so ticks fall on 7, 17 and so on.
    const float offset = std::fmod(float(origin_ / double(secondsPerPixel_)), spacing);
    // The position stays fractional and is cut to a pixel for drawing, so the cut does not add up
    // from tick to tick.
    for (float at = spacing - offset; at < float(width); at += spacing) {
        const int32_t x = int32_t(at);
        if (x < 0)
            continue;
        for (int32_t y = 0; y < height; ++y)
            *pixels.AtAbs(x, y) = CImVector(0x7FFFFFFFu);
    }
    if (redraw)
        tickerMark_->Invalidated(true);
    return kNoErr;
}

void CTimePalette::SetTimeText(const char* text, bool redraw)
{
    CTxElement* readout = sTimeText;
    if (!readout || !text)
        return;
    // The old text is copied before the call below replaces it, so that the location is set just
    // when the text really changed.
    const std::string previous = readout->TxString() ? readout->TxString() : "";
    SetTxLocalString(readout, text, redraw, 0);
    if (previous != text)
        readout->SetLocation_d(0x400, redraw);
}

void CTimePalette::ShowClockTime()
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return;
    // Scrolling comes first because the marker is placed relative to origin_.
    ScrollToTime(true, false, clock->CurrentTime());
    PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
    SetTimeText(clock->FormatCurrentTime(), true);
}

int32_t CTimePalette::ShowCurrentTime(bool redrawViews, bool redraw, bool update, bool refreshNow)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    ScrollToTime(redraw, redraw, clock->CurrentTime());
    PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, false);
    SetTimeText(clock->FormatCurrentTime(), redraw);
    // The document follows the clock in animation mode or when the caller asks. An error returns
    // before the dots are refreshed.
    if (clock->AnimationMode() || update)
        if (int32_t err = CurrentTimeChanged(redrawViews, true, refreshNow, false))
            return err;
    UpdateKeyIndicator(false, true);
    // The shared pointer is rebuilt by the loop and stays null when no dot is selected.
    sSelectedDot = nullptr;
    for (int32_t i = 0; i < kMemoryDotCount; ++i) {
        CImElement* dot = dots_[i];
        if (!dot)
            continue;
        if (i == clock->SelectedDot()) {
            SetImage(dot, 1u, false);
            if (dot->IxImage())
                dot->IxImage()->SetIndex(1);
            dot->SetImOpacity(1.0f, true);
            sSelectedDot = dot;
        } else {
            SetImage(dot, 0u, false);
            if (dot->IxImage())
                dot->IxImage()->SetIndex(1);
            // Exactly -1.0 marks an empty dot, the value MemoryDotAction stores on clearing, and
            // makes it transparent.
            dot->SetImOpacity(clock->MemoryDot(uint32_t(i)) == -1.0 ? 0.0f : 1.0f, true);
        }
    }
    if (HoElement())
        HoElement()->Invalidated(true);
    return kNoErr;
}

int32_t CTimePalette::SnapScrubTime(double tolerance)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    const double step = clock->StepDuration(0);
    // A negative tolerance stands for one step.
    if (tolerance < 0.0)
        tolerance = step;
    double snapped = std::max(0.0, clock->CurrentTime());
    const double move = SnapToStep(step, snapped);
    // SnapToStep has moved the value onto a step and returned the distance. Beyond the tolerance
    // the clock keeps its unsnapped time.
    if (move <= tolerance + 1e-10)
        clock->SetCurrentTime(snapped);
    ScrollToTime(true, false, clock->CurrentTime());
    PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
    SetTimeText(clock->FormatCurrentTime(), true);
    return kNoErr;
}

void CTimePalette::UpdateScale()
{
    // The seconds the line can show: 400 pixels at 0.01 s each give 4 s. ScrollToTime depends on
    // it, so this method has to run after a change of width or scale.
    span_ = double(guideLineRect_.Width()) * double(secondsPerPixel_);
    DrawTickMarks(true);
}

int32_t CTimePalette::LayoutScale()
{
    if (!guideLine_ || !guideBackLeft_ || !guideBackFill_ || !guideBackRight_)
        return kNoErr;
    const CiRect left = guideBackLeft_->Location();
    const CiRect right = guideBackRight_->Location();
    const CiRect fill = guideBackFill_->Location();
    // The fill spans the gap between the end pieces; the maximum keeps its width from going
    // negative in a narrow palette.
    guideBackFill_->SetLocation(CiRect(fill.top, left.right, fill.bottom, std::max(left.right, right.left)),
                                false);
    const CiRect line = guideLine_->Location();
    const int32_t lineLeft = left.left + guideMarginLeft_;
    const int32_t lineRight = std::max(lineLeft, right.right - guideMarginRight_);
    guideLine_->SetLocation(CiRect(line.top, lineLeft, line.bottom, lineRight), false);
    // This cached rectangle is what the marker placement and UpdateScale work from, so it is read
    // back before UpdateScale runs.
    guideLineRect_ = guideLine_->Location();
    int32_t result = kNoErr;
    if (tickerMark_) {
        const int32_t w = guideLineRect_.Width(), h = guideLineRect_.Height();
        tickerMark_->SetLocation(CiRect(0, 0, h, w), false);
        // The tick picture follows the line's size; a picture of that size stays.
        const CImage* now = tickerMark_->Image();
        if (w > 0 && h > 0 && (!now || now->UnitsPerRow() != uint32_t(w) || now->TotalRows() != uint32_t(h))) {
            CImParms parms;
            CImage* ticks = new (std::nothrow) CImage(CImCreation(SpoolEnv(), uint32_t(w), uint32_t(h)), parms);
            // The element keeps the picture on success. On failure it still belongs to this method
            // and is deleted; the layout goes on and the error is returned at the end.
            if (!ticks || !ticks->IsValid() || tickerMark_->SetImage(ticks, false, true, false, false, false) != kNoErr) {
                delete ticks;
                result = kErrOutOfMemory;
            }
        }
    }
    UpdateScale();
    return result;
}

int32_t CTimePalette::ZoomScale(int32_t direction)
{
    if (direction == 0)
        return kTimeScaleHandled;
    // Only the sign of direction counts: positive fits more seconds into a pixel, negative fewer.
    // The clamp stops at the scale's limits.
    secondsPerPixel_ += direction > 0 ? 0.001f : -0.001f;
    secondsPerPixel_ = std::clamp(secondsPerPixel_, kMinSecondsPerPixel, kMaxSecondsPerPixel);
    UpdateScale();
    if (scrubber_)
        scrubber_->Show(true);
    int32_t result = kTimeScaleHandled;
    if (w3dCAnimManager* clock = Clock_()) {
        // The time stays in view: outside the new span it moves onto the nearer end.
        const double t = clock->CurrentTime();
        if (t < origin_ || t > origin_ + span_) {
            clock->SetCurrentTime(t < origin_ ? origin_ : origin_ + span_);
            // An error is remembered but does not stop the method, so scale, marker and bars still
            // end up matching.
            if (const int32_t err = CurrentTimeChanged(true, true, false, true))
                result = err;
        }
        ScrollToTime(true, true, clock->CurrentTime());
        PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
    }
    UpdatePlayRange(true);
    if (CDocWindowLink* link = Link_())
        link->MarkPreviewMovieStale();
    return result;
}

void CTimePalette::ResetTimeScale()
{
    secondsPerPixel_ = kDefaultSecondsPerPixel;
    UpdateScale();
    if (w3dCAnimManager* clock = Clock_())
        ScrollToTime(true, true, clock->CurrentTime());
}

int32_t CTimePalette::GuideLineClick(const C2iVector& point)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    CDocWindowLink* link = Link_();
    if (link) {
        link->ClearRenderIsCurrent();
        if (link->InPreviewMovieState())
            link->InvalidateViews(false, true);
    }
    CAppl* appl = appl_;
    const bool shift = appl && appl->ShiftDown();
    // Option drops the working range and lets the notification reset the guide, so no drag
    // follows.
    if (appl && appl->OptionDown()) {
        clock->SetRangeSet(false);
        CUIMessage reset(CUIMessage::kUIMsgNotify, "reset guide working", nullptr, kGroup, CUIMessage::kMsgLocal);
        return HoElement() ? HoElement()->Notification(reset, HoElement()) : kNoErr;
    }
    const double fps = clock->FrameRate();
    double t = double(point.x) * double(secondsPerPixel_) + origin_;
    // Without shift the time is rounded to a frame: at 30 frames per second, 1.02 s gives 31.1,
    // frame 31, or about 1.033 s.
    if (!shift)
        t = double(uint32_t(std::max(0.0, t * fps + 0.5))) / fps;
    // Has to be set before UpdatePlayRange, which would otherwise put the range back to the whole
    // duration.
    clock->SetRangeSet(true);
    // The click takes the nearer end: in a range of 2 to 6, a click at 3 moves the start. The
    // choice holds for the whole drag.
    const bool movesStart = t < (clock->PlayRangeStart() + clock->PlayRangeEnd()) / 2.0;
    const auto wholeRange = [clock](double eps) {
        return std::fabs(clock->PlayRangeStart()) <= eps && std::fabs(clock->PlayRangeEnd() - clock->Duration()) <= eps;
    };
    // Control puts the chosen end on the clock's current time instead of the clicked time, and no
    // drag follows.
    if (appl && appl->ControlDown()) {
        if (movesStart)
            clock->SetPlayStartTime(clock->CurrentTime());
        else
            clock->SetPlayEndTime(clock->CurrentTime());
        UpdatePlayRange(true);
        // A range that covers the whole animation counts as not set, so it follows later changes
        // of duration.
        clock->SetRangeSet(!wholeRange(1e-10));
        return kNoErr;
    }
    if (movesStart)
        clock->SetPlayStartTime(t);
    else
        clock->SetPlayEndTime(t);
    UpdatePlayRange(true);
    if (appl) {
        CPointerHider hidden;
        C2iVector last = appl->PointerLoc();
        C2iVector at = last;
        int32_t pixels = 0;
        while (appl->TrackMouseDown(at)) {
            const int32_t dx = at.x - last.x;
            last = at;
            if (dx == 0)
                continue;
            // Shift is read anew on each move, so a drag can switch between free times and whole
            // frames.
            if (appl->ShiftDown()) {
                const double move = double(dx) * double(secondsPerPixel_);
                if (movesStart)
                    clock->SetPlayStartTime(std::clamp(clock->PlayRangeStart() + move, 0.0, clock->PlayRangeEnd()));
                else
                    clock->SetPlayEndTime(std::clamp(clock->PlayRangeEnd() + move, clock->PlayRangeStart(),
                                                     clock->Duration()));
            } else {
                // Movement is collected until it makes a whole frame. At 30 frames per second and
                // 0.01 s per pixel, 3 pixels give 0.9 and wait, while 4 give 1.2 and move one
                // frame.
                pixels += dx;
                const int64_t frames = int64_t(double(secondsPerPixel_) * fps * double(pixels));
                if (frames == 0)
                    continue;
                pixels = 0;
                const int64_t first = clock->RangeFirst(), last2 = clock->RangeLast();
                // The sum is signed and 64 bits wide, so a move below zero is clamped before the
                // unsigned cast. Neither end can pass the other or leave the animation.
                if (movesStart)
                    clock->SetPlayStartFrame(uint32_t(std::clamp<int64_t>(first + frames, 0, last2)));
                else
                    clock->SetPlayEndFrame(
                        uint32_t(std::clamp<int64_t>(last2 + frames, first, int64_t(clock->DurationFrames()))));
            }
            UpdatePlayRange(true);
            // The read-out shows the moving end during the drag and returns to the current time
            // after it.
            SetTimeText(clock->FormatTime(movesStart ? clock->PlayRangeStart() : clock->PlayRangeEnd()), true);
        }
    }
    SetTimeText(clock->FormatCurrentTime(), true);
    clock->SetRangeSet(!wholeRange(0.0));
    return kNoErr;
}

int32_t CTimePalette::TrackDrag(CUIMessage* message)
{
    const char* name = message->IDName() ? message->IDName() : "";
    const int32_t dx = message->XY1().x;
    w3dCAnimManager* clock = Clock_();
    CAppl* appl = appl_;
    const bool shift = appl && appl->ShiftDown();
    const bool option = appl && appl->OptionDown();
    // Comes before the clock test because zooming works without a document clock.
    if (std::strcmp(name, "scale right") == 0) {
        if (dx != 0)
            ZoomScale(dx);
        return kTimeScaleHandled;
    }
    if (!clock || dx == 0)
        return kTimeScaleHandled;
    const double step = clock->StepDuration(0);
    // The snapping distance grows with the scale: a step of 0.04 s at 0.01 s per pixel gives 0.032
    // s.
    const double near = step * double(secondsPerPixel_) * 80.0;
    if (std::strcmp(name, "scrubber") == 0) {
        // dragTime_ keeps the unsnapped time, so small moves add up even while the clock snaps
        // back to the same step.
        dragTime_ = std::max(0.0, dragTime_ + double(dx) * double(secondsPerPixel_));
        clock->SetCurrentTime(dragTime_);
        if (shift) {
            ScrollToTime(true, false, clock->CurrentTime());
            PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
            SetTimeText(clock->FormatCurrentTime(), true);
        } else {
            SnapScrubTime(near);
        }
        // With option held the scrubber moves without evaluating the document.
        if (!option) {
            if (int32_t err = CurrentTimeChanged(true, true, true, false))
                return err;
            if (CDocWindowLink* link = Link_())
                if (link->ShouldUpdateObjectInfo())
                    link->NotifyObjectInfoChanged(int32_t(0x80000005u), false);
        }
        return kTimeScaleHandled;
    }
    if (std::strcmp(name, "guide working cap right") != 0)
        return kTimeScaleHandled;
    if (CDocWindowLink* link = Link_())
        link->ClearRenderIsCurrent();
    const double fps = clock->FrameRate();
    if (shift) {
        dragTime_ = std::max(0.0, dragTime_ + double(dx) * double(secondsPerPixel_));
        double snapped = dragTime_;
        const double move = SnapToStep(step, snapped);
        // Option, or a step too far away, keeps the free time; otherwise the duration takes the
        // snapped one.
        const double d = option || move > near + 1e-10 ? dragTime_ : snapped;
        clock->ChangeDuration(d, clock->ScaleOnChange());
    } else {
        accumulator_ += dx;
        // Pixels per frame: at 25 frames per second and 0.01 s per pixel a frame is 4 pixels wide.
        // Smaller moves wait in accumulator_.
        const double perFrame = (1.0 / fps) / double(secondsPerPixel_);
        if (std::fabs(double(accumulator_)) < perFrame)
            return kTimeScaleHandled;
        const int64_t m = int64_t(double(accumulator_) / perFrame);
        const double f = fps * clock->Duration();
        int64_t n = int64_t(f);
        // When the duration lies between two frames, a move left counts from the frame above: 10.5
        // frames moved by -1 gives 10, not 9.
        if (std::fabs(f - std::round(f)) >= 1e-10 && m < 0)
            n += 1;
        n += m;
        if (n < 1)
            n = 0;
        clock->ChangeDuration(double(n) / fps, clock->ScaleOnChange());
        // Takes over the clock's duration, so a drag continued with shift starts from where this
        // one ended.
        dragTime_ = clock->Duration();
        accumulator_ = 0;
    }
    ScrollToTime(true, true, clock->Duration());
    SetTimeText(clock->FormatTime(clock->Duration()), true);
    return kTimeScaleHandled;
}

int32_t CTimePalette::SetCurrentFrame(uint32_t frame)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    clock->SetCurrentFrame(frame);
    // As elsewhere, the scroll precedes the marker, which depends on origin_.
    ScrollToTime(true, false, clock->CurrentTime());
    PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
    SetTimeText(clock->FormatCurrentTime(), true);
    UpdateKeyIndicator(true, false);
    return kNoErr;
}

int32_t CTimePalette::ResetToDefaults()
{
    listMode_ = 0;
    if (w3dCAnimManager* clock = Clock_()) {
        clock->SetAnimationMode(false);
        clock->SetStepUnit(1);
    }
    // The panels are switched when the selection face is not current or its container is hidden,
    // and then only if all four containers exist. The test needs the old selectionFace_, which is
    // set afterwards.
    if (!selectionFace_ || (selectionContainer_ && !selectionContainer_->Visible()))
        if (selectionContainer_ && vcrContainer_ && timeControls_ && keyControls_) {
            timeControls_->Hide(false);
            keyControls_->Hide(false);
            selectionContainer_->Show(false);
            vcrContainer_->Show(false);
        }
    selectionFace_ = 1;
    if (autoKey_) {
        SetImage(autoKey_, 0u, false);
        autoKey_->SetImOpacity(0.0f, false);
    }
    DrawTickMarks(true);
    Invalidate(nullptr);
    return kNoErr;
}
