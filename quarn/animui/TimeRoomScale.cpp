// The time room's time scale with its three markers and the scrubber line, the time text, the
// marker drags and the time-scale pan, key jumps and frame steps, playback from the heartbeat,
// the seven time dots and the drawer's transport buttons.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/scene/3dAnimBase.h"

namespace {

// Times closer together than this count as one time. JumpToKey_ applies it to a key duration near
// 0, to a clock already standing at the end it would jump to, and to a search that found no key
// beyond the current time.
constexpr double kTimeRoomScaleKeyTolerance = 1e-4;
constexpr uint32_t kTimeRoomScalePeriodKey = 0xBE;
constexpr uint32_t kTimeRoomScaleCommaKey = 0xBC;

CTimeRoom* TimeRoomScaleOf(CElement* element)
{
    if (element)
        if (CElement* root = element->Root())
            if (auto* host = dynamic_cast<CUIHostElement*>(root))
                if (auto* room = dynamic_cast<CTimeRoom*>(host->UIHoCanvas()))
                    return room;
    return CTimeRoom::sTimeRoom;
}

// The earliest next (or latest previous) key time of an entry's item and of its children.
void TimeRoomScaleKeyTimes(CTimeRoom::CTLInfoList& list, double current, bool next, double& best)
{
    // best goes in and out through the same variable for one item after another and through the
    // recursion, so the caller has to seed it. What it holds after the walk is the answer for the
    // whole list.
    for (uint32_t i = 0; i < list.Count(); ++i) {
        CTimeRoom::CTLInfo& e = list.At(i);
        if (e.item) {
            if (next)
                e.item->NextKeyTime(&best, &current, 0, true);
            else
                e.item->PreviousKeyTime(&best, &current, true);
        }
        if (e.children)
            TimeRoomScaleKeyTimes(*e.children, current, next, best);
    }
}

} // namespace

// UserData2 holds the bits of a float time, as SetMarkerTime stores them, not an integer time.
// Times less than 1e-4 apart compare as equal.
int32_t CompareElementTimes(CExObject* const* a, CExObject* const* b)
{
    const float ta = std::bit_cast<float>(uint32_t((*a)->UserData2()));
    const float tb = std::bit_cast<float>(uint32_t((*b)->UserData2()));
    if (std::fabs(ta - tb) < 1e-4f)
        return 0;
    return ta < tb ? -1 : 1;
}

void SortElementsByTime(CExObject** elements, size_t count)
{
    if (!elements || count < 2)
        return;
    // qsort hands over pointers to the array's slots, so each argument is a pointer to an element
    // pointer and is cast to that, not to an element. Elements of equal time end up in no defined
    // order.
    std::qsort(elements, count, sizeof *elements, [](const void* a, const void* b) {
        return int(CompareElementTimes(static_cast<CExObject* const*>(a), static_cast<CExObject* const*>(b)));
    });
}

bool IsLatchedElement(CExObject* element)
{
    // A null element or one of another class gives a null image and so answers false. Latched
    // means a nonzero UserData2 together with picture 1 on show.
    auto* image = dynamic_cast<CImElement*>(element);
    return image && image->UserData2() != 0 && image->IxImage() && image->IxImage()->Index() == 1;
}

// Both ends belong to the range: with a range of 10 to 20, frames 10 and 20 are inside and frame
// 21 is not. Without a clock the answer is false.
bool CTimeRoom::FrameInPlayRange() const
{
    const w3dCAnimManager* clock = Clock_();
    if (!clock)
        return false;
    const uint32_t frame = clock->CurrentFrame();
    return clock->PlayRangeStartFrame() <= frame && frame <= clock->PlayRangeEndFrame();
}

// SlideDrawer_ writes this state at the end of the slide, so during an animated slide the drawer
// still answers with its old state.
bool CTimeRoom::DrawerOpen() const { return drawer_ && drawer_->UserData0() == 1; }

// Gives an element its time and the matching place on the scale. The stored time and the x
// position both come from the time after the floor at 0 and the snap, so they agree. Key marks and
// time markers share this storage in UserData2.
void CTimeRoom::SetMarkerTime(CElement* element, double time, bool redraw, bool snap)
{
    const w3dCAnimManager* clock = Clock_();
    if (!element)
        return;
    if (time < 0.0)
        time = 0.0;
    // One frame lasts 1 / FrameRate seconds, so at 25 frames per second the time moves to a
    // multiple of 0.04. A frame rate of 0 would divide by zero and therefore skips the snap.
    if (snap && clock && clock->FrameRate() > 0.0)
        SnapToMultiple(time, 1.0 / clock->FrameRate());
    // The float's bits pass through uint32_t so that no sign is extended into a wider intptr_t.
    // CompareElementTimes reads them back the same way.
    element->SetUserData2(intptr_t(std::bit_cast<uint32_t>(float(time))));
    const CiRect r = element->Location();
    // The time is not negative here, so adding 0.5 before the cast rounds to the nearest pixel:
    // 0.256 s at 0.01 s per pixel gives 26.1 and x = 26.
    const int32_t x = int32_t(time / double(secondsPerPixel_) + 0.5);
    element->SetLocation(CiRect(r.top, x, r.bottom, x + r.Width()), redraw);
}

void CTimeRoom::ShowTimeText()
{
    w3dCAnimManager* clock = Clock_();
    if (smpte_ && clock)
        SetTxLocalString(smpte_, clock->FormatCurrentTime(), true, -1);
}

void CTimeRoom::ClearDotHighlight()
{
    if (!sHighlightedDot)
        return;
    // The dot is invalidated before it is forgotten, since afterwards nothing here knows which dot
    // has to be drawn without its highlight.
    sHighlightedDot->Invalidated(true);
    sHighlightedDot = nullptr;
}

// lead names the marker that the view follows: 1 is the current time, 2 the start and 3 the end of
// the play range. With 0 no marker leads. The times are read from the clock once at the top, so
// the places and the stored times of the three markers match.
void CTimeRoom::PlaceTimeMarkers(int32_t lead)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock || !timeScaleBar_)
        return;
    CImElement* markers[3] = {currentMarker_, startMarker_, endMarker_};
    const double times[3] = {clock->CurrentTime(), clock->PlayRangeStart(), clock->PlayRangeEnd()};
    // The leading marker goes first: it scrolls the scale to stay in view, and the others
    // are placed on the scale as it then stands.
    if (lead >= 1 && lead <= 3) {
        PlaceMarker(markers[lead - 1], &times[lead - 1], true, 0.5f);
        // Following the leading marker may have moved the scroll position. It is held at 0 or
        // more, so the scale does not start before time 0.
        hScroll_ = std::max(0, hScroll_);
        if (lead == 1)
            ClearDotHighlight();
    }
    for (int32_t i = 0; i < 3; ++i)
        if (CImElement* marker = markers[i]) {
            if (i + 1 != lead)
                PlaceMarker(marker, &times[i], false, 0.5f);
            marker->SetUserData2(intptr_t(std::bit_cast<uint32_t>(float(times[i]))));
        }
    timeScaleBar_->Invalidated(true);
    // The scrubber line is centred under the current-time marker.
    if (scrubberLine_ && currentMarker_ && scrubberLine_->Parent()) {
        const CiRect m = currentMarker_->Location();
        // The marker and the scrubber line have parents of their own, so the centre travels from
        // one to the other through desktop coordinates. Only its x is used.
        const C2iVector centre = currentMarker_->Parent()->LocalToFulcrumDesktop(C2iVector((m.left + m.right) / 2, 0));
        const C2iVector there = scrubberLine_->Parent()->FulcrumDesktopToLocal(centre);
        const CiRect l = scrubberLine_->Location();
        const int32_t left = there.x - l.Width() / 2;
        scrubberLine_->Invalidated(true);
        scrubberLine_->SetLocation(CiRect(l.top, left, l.bottom, left + l.Width()), false);
        if (currentMarker_->Visible())
            scrubberLine_->Show(true);
        else
            scrubberLine_->Hide(true);
    }
}

int32_t CTimeRoom::RedrawCurve_()
{
    if (int32_t err = DrawVelocityCurve(curve_))
        return err;
    if (curveArea_)
        curveArea_->Invalidated(true);
    return kNoErr;
}

// With all set, the whole list is checked for channels that lost their curve state; otherwise a
// null list limits the check to the visible rows. The rows are laid out again only when a state
// was dropped.
int32_t CTimeRoom::SyncCurves_(bool all)
{
    bool changed = false;
    SyncCurveStates(all ? &tracks_ : nullptr, changed);
    return changed ? LayoutTracks(true, false, true) : kNoErr;
}

// The common path after a change of time. The text is set first, from time when given and else
// from the clock; a lead above 0 places the markers; the scene and the curve follow only with
// liveUpdate or full. A caller that passes full as false during a drag must refresh at its end.
int32_t CTimeRoom::UpdateTimeDisplay(const double* time, bool full, int32_t lead)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    if (time)
        ShowTimeAt(time);
    else
        ShowTimeText();
    if (lead > 0) {
        const int32_t scroll = hScroll_;
        PlaceTimeMarkers(lead);
        if (scroll != hScroll_) {
            if (timeScaleImage_)
                timeScaleImage_->Invalidated(true);
            // The key marks stand in scale coordinates, so a new scroll position needs new strip
            // origins and a redraw, but no refill of the rows.
            AlignRowElements();
            if (trackArea_)
                trackArea_->Invalidated(true);
        }
    }
    if (liveUpdate || full) {
        if (int32_t err = Refresh(true, full))
            return err;
        if (int32_t err = RedrawCurve_())
            return err;
    }
    return kNoErr;
}

void CTimeRoom::InitScaleIndicator()
{
    if (!scaleIndicator_ || !scaleArrow_)
        return;
    scaleArrow_->SetUserData0(0);
    const CiRect bar = scaleIndicator_->Location();
    // 15 is also the position that an Option-drag sets in DragTimeScale, so the thumb starts at
    // the same default.
    scaleArrow_->SetLocation(C2iVector(bar.left + 15, scaleArrow_->Location().top), false);
}

int32_t CTimeRoom::ScaleIndicatorRange() const
{
    if (!scaleIndicator_ || !scaleArrow_)
        return 0;
    const CiRect bar = scaleIndicator_->Location(), thumb = scaleArrow_->Location();
    return std::max(0, (bar.right - bar.left) - (thumb.right - thumb.left));
}

int32_t CTimeRoom::ScaleIndicatorPosition() const
{
    return scaleIndicator_ && scaleArrow_ ? scaleArrow_->Location().left - scaleIndicator_->Location().left : 0;
}

// position is the thumb's distance in pixels from the left end of the bar. The scale has to be set
// before the markers and bars are placed, since their pixels are computed from it. The key marks
// keep their old x until the caller lays the rows out, as DragTimeScale does.
int32_t CTimeRoom::SetTimeScale(int32_t position)
{
    const int32_t range = ScaleIndicatorRange();
    // Compared as unsigned numbers: a negative position counts as 0.
    if (position < 0)
        position = 0;
    else if (uint32_t(position) > uint32_t(range))
        position = range;
    const float e = range > 0 ? float(position) / float(range) : 0.0f;
    // The fourth power leaves most of the thumb's way to fine scales. With a range of 200,
    // position 0 gives 0.002 s per pixel, position 100 gives 0.2 * 0.0625 + 0.002 = 0.0145, and
    // position 200 gives 0.202.
    SetSecondsPerPixel(0.2f * e * e * e * e + 0.002f);
    PlaceTimeMarkers(0);
    if (timeScaleImage_)
        timeScaleImage_->Invalidated(true);
    if (int32_t err = UpdateTimeBars(true))
        return err;
    if (scaleIndicator_ && scaleArrow_) {
        scaleArrow_->SetLocation(C2iVector(scaleIndicator_->Location().left + position, scaleArrow_->Location().top),
                                 false);
        scaleIndicator_->Invalidated(true);
        scaleArrow_->Invalidated(true);
    }
    return kNoErr;
}

int32_t CTimeRoom::DragTimeScale()
{
    CAppl* appl = appl_;
    if (!appl || !scaleIndicator_)
        return kHandled;
    const C2iVector start = appl->PointerLoc();
    appl->HidePointer();
    SetImage(scaleIndicator_, 1u, true);
    int32_t err = kNoErr;
    // Option sets the default scale at once; the loop then only waits for the button to come up.
    if (appl->OptionDown()) {
        err = SetTimeScale(15);
        C2iVector at;
        while (appl->TrackMouseDown(at)) {
        }
    } else {
        // The key marks wait hidden until the drag ends and the rows are filled again.
        for (const std::vector<CImElement*>* marks : {&selectedMarks_, &unselectedMarks_})
            for (CImElement* mark : *marks)
                if (mark)
                    mark->Hide(true);
        C2iVector at = start;
        while (err == kNoErr && appl->TrackMouseDown(at)) {
            const int32_t dx = at.x - start.x;
            // The pointer goes back to its start after every look, so dx is the movement since the
            // last look and the drag does not end at the edge of the screen.
            appl->SetPointerLoc(start);
            if (dx != 0)
                err = SetTimeScale(ScaleIndicatorPosition() + dx);
            at = start;
        }
    }
    SetImage(scaleIndicator_, 0u, true);
    // The refill releases the hidden key marks and places new ones at the final scale.
    if (err == kNoErr)
        err = LayoutTracks(true, false, false);
    if (scaleArrow_) {
        const CiRect thumb = scaleArrow_->Location();
        appl->SetPointerLoc(scaleArrow_->Parent() ? scaleArrow_->Parent()->LocalToFulcrumDesktop(C2iVector(
                                                        (thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2))
                                                  : start);
    }
    appl->ShowPointer();
    return err ? err : kHandled;
}

// The message's name chooses the marker; a null or other name means the current-time marker. An
// Option-click on the start or end sets it first, and the drag below still follows. Answers
// kHandled on success, otherwise the error of the update that failed.
int32_t CTimeRoom::DragTimeMarker(CUIMessage* message)
{
    w3dCAnimManager* clock = Clock_();
    CAppl* appl = appl_;
    if (!clock || !appl || !message)
        return kHandled;
    const char* name = message->IDName() ? message->IDName() : "";
    const int32_t which = std::strcmp(name, "timescale arrow left") == 0    ? 2
                          : std::strcmp(name, "timescale arrow right") == 0 ? 3
                                                                            : 1;
    CImElement* marker = which == 1 ? currentMarker_ : (which == 2 ? startMarker_ : endMarker_);
    if (!marker)
        return kHandled;
    // Option-click: the start goes to 0, the end to the animation's length.
    if (appl->OptionDown() && which != 1) {
        if (which == 2)
            clock->SetPlayStartTime(0.0);
        else
            clock->SetPlayEndTime(clock->Duration());
        const double t = which == 2 ? clock->PlayRangeStart() : clock->PlayRangeEnd();
        UpdateTimeDisplay(&t, false, which);
    }
    const int32_t priority = marker->RelativePriority();
    marker->SetImOpacity(1.0f, false);
    marker->SetPriority(priority + 1000, false);
    SetImage(marker, 1u, true);
    CAnimationModeKeeper animating(clock);
    const C2iVector start = appl->PointerLoc();
    appl->HidePointer();
    int32_t accumulated = 0;
    bool moved = false;
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        const int32_t d = at.x - start.x;
        if (d == 0)
            continue;
        appl->SetPointerLoc(start);
        at = start;
        // Shift turns the snap setting round for as long as it is held: it frees a snapping drag
        // and makes a free one snap.
        const bool snap = snapToFrames != appl->ShiftDown();
        bool changed = false;
        if (snap) {
            accumulated += d;
            // Small moves are gathered until they make a whole frame. At 0.25 frames per pixel, 3
            // pixels give 0.75, cut to 0, and are kept; the fourth makes 1 frame and the count
            // starts again. The cast cuts towards 0, so both directions behave alike.
            const int32_t n = int32_t(double(accumulated) * double(framesPerPixel_));
            if (n == 0)
                continue;
            accumulated = 0;
            const int64_t durationFrames = clock->DurationFrames();
            if (which == 2) {
                // The sum is taken in 64 signed bits: a step to the left of frame 0 would wrap as
                // an unsigned number and land far to the right instead of at the limit. The start
                // may reach the end of the range but not pass it.
                const int64_t f = std::clamp<int64_t>(int64_t(clock->PlayRangeStartFrame()) + n, 0,
                                                      int64_t(clock->PlayRangeEndFrame()));
                clock->SetPlayStartFrame(uint32_t(f));
            } else if (which == 3) {
                const int64_t f = std::clamp<int64_t>(int64_t(clock->PlayRangeEndFrame()) + n,
                                                      int64_t(clock->PlayRangeStartFrame()), durationFrames);
                clock->SetPlayEndFrame(uint32_t(f));
            } else {
                // The current time has a lower limit of 0 here and no upper one, unlike the two
                // ends of the play range.
                clock->SetCurrentFrame(uint32_t(std::max<int64_t>(0, int64_t(clock->CurrentFrame()) + n)));
            }
            changed = true;
        } else {
            const double dt = double(d) * double(secondsPerPixel_);
            if (which == 2)
                clock->SetPlayStartTime(std::clamp(clock->PlayRangeStart() + dt, 0.0, clock->PlayRangeEnd()));
            else if (which == 3)
                clock->SetPlayEndTime(
                    std::clamp(clock->PlayRangeEnd() + dt, clock->PlayRangeStart(), clock->Duration()));
            else
                clock->SetCurrentTime(std::max(0.0, clock->CurrentTime() + dt));
            changed = true;
        }
        if (!changed)
            continue;
        moved = true;
        if (which == 1) {
            int32_t err = UpdateTimeDisplay(nullptr, liveUpdate, 1);
            if (err == kNoErr && liveUpdate)
                err = SyncCurves_(false);
            if (err) {
                appl->ShowPointer();
                return err;
            }
        } else {
            const double t = which == 2 ? clock->PlayRangeStart() : clock->PlayRangeEnd();
            if (int32_t err = UpdateTimeDisplay(&t, false, which)) {
                appl->ShowPointer();
                return err;
            }
        }
    }
    marker->SetImOpacity(0.5f, false);
    marker->SetPriority(priority, false);
    SetImage(marker, 0u, true);
    const CiRect m = marker->Location();
    if (marker->Parent())
        appl->SetPointerLoc(marker->Parent()->LocalToFulcrumDesktop(C2iVector((m.left + m.right) / 2, m.top + 4)));
    appl->ShowPointer();
    if (which == 1) {
        // Playback refreshes the scene itself at the next tick, so the time is just brought back
        // into the play range. When not playing, the scene and curve still have to catch up unless
        // liveUpdate kept them current.
        if (playing) {
            clock->SetCurrentTime(std::clamp(clock->CurrentTime(), clock->PlayRangeStart(), clock->PlayRangeEnd()));
        } else if (moved) {
            if (int32_t err = Refresh(!liveUpdate, true))
                return err;
            if (!liveUpdate)
                if (int32_t err = DrawVelocityCurve(curve_))
                    return err;
        }
    }
    // The drag checked at most the visible rows; its end checks the whole list.
    if (int32_t err = SyncCurves_(true))
        return err;
    ShowTimeText();
    PlaceTimeMarkers(0);
    return kHandled;
}

int32_t CTimeRoom::PanTimeScale()
{
    CAppl* appl = appl_;
    if (!appl)
        return kHandled;
    const C2iVector start = appl->PointerLoc();
    appl->HidePointer();
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        // The sign is turned round: dragging to the left raises hScroll_, so the scale moves with
        // the hand.
        const int32_t d = start.x - at.x;
        if (d == 0)
            continue;
        appl->SetPointerLoc(start);
        at = start;
        const int32_t scroll = std::max(0, hScroll_ + d);
        if (scroll == hScroll_)
            continue;
        hScroll_ = scroll;
        if (timeScaleImage_)
            timeScaleImage_->Invalidated(true);
        PlaceTimeMarkers(0);
        AlignRowElements();
        if (trackArea_)
            trackArea_->Invalidated(true);
    }
    appl->ShowPointer();
    return kHandled;
}

// Moves the clock to the nearest key in one direction among the listed entries. The first pass
// runs without asking for the button, so a short click still jumps once.
int32_t CTimeRoom::JumpToKey_(bool next)
{
    w3dCAnimManager* clock = Clock_();
    CAppl* appl = appl_;
    if (!clock)
        return kNoErr;
    const double duration = clock->KeyDuration();
    if (std::fabs(duration) < kTimeRoomScaleKeyTolerance)
        return kNoErr;
    if (std::fabs(clock->AnimationTime() - (next ? duration : 0.0)) < kTimeRoomScaleKeyTolerance)
        return kNoErr;
    CAnimationModeKeeper animating(clock);
    // Held, the jump repeats every 10 ticks: with the button, or with Option and the period
    // (comma) key.
    const uint32_t key = next ? kTimeRoomScalePeriodKey : kTimeRoomScaleCommaKey;
    CTimer timer;
    for (bool first = true;; first = false) {
        if (!first) {
            const bool held = appl && (appl->ButtonStillDown() || (appl->OptionDown() && appl->IsKeyDown(key)));
            if (!held)
                break;
            if (timer.DeltaTicks() <= 10)
                continue;
        }
        timer.RememberTicks();
        const double current = clock->AnimationTime();
        // The seed decides what happens when no key lies further on. Forward, the jump goes to the
        // key duration; backward, -10 stays and is clamped to 0 below, so the jump goes to the
        // beginning.
        double best = next ? duration : -10.0;
        TimeRoomScaleKeyTimes(tracks_, current, next, best);
        if (std::fabs(best - current) >= kTimeRoomScaleKeyTolerance) {
            clock->SetAnimationTime(std::clamp(best, 0.0, duration));
            if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
                return err;
            if (int32_t err = SyncCurves_(false))
                return err;
            if (curveArea_)
                curveArea_->Invalidated(true);
        }
    }
    if (int32_t err = SyncCurves_(true))
        return err;
    return kNoErr;
}

int32_t CTimeRoom::StepFrame_(bool forward)
{
    w3dCAnimManager* clock = Clock_();
    CAppl* appl = appl_;
    if (!clock)
        return kHandled;
    CAnimationModeKeeper animating(clock);
    // Held, the step repeats every 10 ticks: forward with the button or the period key, back
    // with the comma key.
    CTimer timer;
    for (bool first = true;; first = false) {
        if (!first) {
            // Asking for the button takes in the input that has arrived, key releases too.
            const bool button = appl && appl->ButtonStillDown();
            const bool held = appl && (forward ? button || appl->IsKeyDown(kTimeRoomScalePeriodKey)
                                               : appl->IsKeyDown(kTimeRoomScaleCommaKey));
            if (!held)
                break;
            if (timer.DeltaTicks() <= 10)
                continue;
        }
        timer.RememberTicks();
        const uint32_t frame = clock->CurrentFrame();
        // Frame DurationFrames itself can be reached. At either end the loop breaks and still
        // falls through to the closing refresh.
        if (forward && frame + 1 <= clock->DurationFrames())
            clock->SetCurrentFrame(frame + 1);
        else if (!forward && frame > 0)
            clock->SetCurrentFrame(frame - 1);
        else
            break;
        if (int32_t err = UpdateTimeDisplay(nullptr, false, 1))
            return err;
        if (int32_t err = SyncCurves_(false))
            return err;
    }
    // Input that piled up during a held forward step is dropped, so the steps do not go on after
    // the release.
    if (forward && appl)
        appl->FlushQueue();
    // Without liveUpdate the loop moved just the text and the markers, so the scene and the curve
    // are brought up to the last frame here.
    if (!liveUpdate)
        if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
            return err;
    if (int32_t err = SyncCurves_(forward))
        return err;
    return kHandled;
}

int32_t CTimeRoom::GoToEnd()
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kHandled;
    CAnimationModeKeeper animating(clock);
    // The end is that of the whole animation, not of the play range, whereas GoToPlayStart goes to
    // the start of the play range.
    clock->SetCurrentTime(clock->Duration());
    if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
        return err;
    if (int32_t err = SyncCurves_(true))
        return err;
    return kHandled;
}

int32_t CTimeRoom::GoToPlayStart()
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kHandled;
    CAnimationModeKeeper animating(clock);
    clock->SetCurrentTime(clock->PlayRangeStart());
    if (int32_t err = UpdateTimeDisplay(nullptr, true, 1))
        return err;
    if (int32_t err = SyncCurves_(true))
        return err;
    return kHandled;
}

// Starting prepares the clock and sets the flag; PlaybackTick does the showing. Stopping refreshes
// the scene only for the drawer.
int32_t CTimeRoom::TogglePlay(bool fromDrawer)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kHandled;
    if (playing) {
        playing = false;
        if (fromDrawer) {
            if (int32_t err = Refresh(true, true))
                return err;
            if (int32_t err = SyncCurves_(true))
                return err;
        }
        return kHandled;
    }
    if (FrameInPlayRange()) {
        // This moves the clock by a frame as well as asking whether there is more. A play-once
        // range that is used up begins again at its start.
        const bool more = clock->StepFrame();
        if (!more && clock->PlayMode() == w3dCAnimManager::kPlayOnce) {
            clock->SetCurrentTime(clock->PlayRangeStart());
            if (timeScaleImage_)
                timeScaleImage_->Invalidated(true);
        }
    } else {
        clock->SetCurrentTime(clock->PlayRangeStart());
        if (timeScaleImage_)
            timeScaleImage_->Invalidated(true);
    }
    playing = true;
    return kHandled;
}

// The frame the clock stands on is shown before the clock is stepped, so the start chosen in
// TogglePlay is seen before playback moves on.
int32_t CTimeRoom::PlaybackTick()
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    if (int32_t err = Refresh(true, true))
        return err;
    const int32_t scroll = hScroll_;
    PlaceTimeMarkers(1);
    if (scroll != hScroll_) {
        if (timeScaleImage_)
            timeScaleImage_->Invalidated(true);
        AlignRowElements();
    }
    ShowTimeText();
    if (int32_t err = DrawVelocityCurve(curve_))
        return err;
    if (int32_t err = SyncCurves_(false))
        return err;
    const bool more = clock->StepFrame();
    // In the other play modes an answer of no more frames does not end playback. Play-once stops
    // and refreshes once more for the last frame.
    if (!more && clock->PlayMode() == w3dCAnimManager::kPlayOnce) {
        playing = false;
        if (int32_t err = Refresh(true, true))
            return err;
        return SyncCurves_(true);
    }
    return kNoErr;
}

// Command 0 stores the current time in the dot, 1 empties it by storing -1, and any other goes to
// the dot's time. An index outside the dots is ignored.
int32_t CTimeRoom::TimeDotCommand(int32_t command, int32_t index)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock || index < 0 || index >= kTimeDotCount)
        return kHandled;
    CImElement* dot = timeDots_[index];
    if (command == 0) {
        clock->SetMemoryDot(uint32_t(index), clock->CurrentTime());
        clock->SetSelectedDot(index);
        if (dot)
            SetImage(dot, 1u, true);
        return kHandled;
    }
    if (command == 1) {
        clock->SetMemoryDot(uint32_t(index), -1.0);
        if (clock->SelectedDot() == index)
            clock->SetSelectedDot(-1);
        if (dot)
            SetImage(dot, 0u, true);
        return kHandled;
    }
    return GoToMarker(index);
}

int32_t CTimeRoom::RefreshRows(const double* time, bool full, int32_t lead)
{
    CElement* hovered = sHoverElement;
    // A layout during the update clears the hovered element. It is cleared here first so that one
    // chosen during the update can be told apart and kept; otherwise the old one returns.
    sHoverElement = nullptr;
    const int32_t err = UpdateTimeDisplay(time, full, lead);
    if (!sHoverElement)
        sHoverElement = hovered;
    return err;
}

int32_t CTimeRoom::GoToMarker(int32_t index)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock || index < 0 || index >= kTimeDotCount)
        return kHandled;
    const double t = clock->MemoryDot(uint32_t(index));
    CAnimationModeKeeper animating(clock);
    // During playback the stored time is held inside the play range and the next tick shows it, so
    // nothing else is refreshed.
    if (playing) {
        clock->SetCurrentTime(std::clamp(t, clock->PlayRangeStart(), clock->PlayRangeEnd()));
        return kHandled;
    }
    clock->SetCurrentTime(t);
    clock->SetSelectedDot(index);
    CImElement* keep = timeDots_[index];
    if (int32_t err = RefreshRows(nullptr, true, 1))
        return err;
    // This has to follow RefreshRows: placing the current-time marker as the leading one clears
    // the highlight.
    sHighlightedDot = keep;
    bool changed = false;
    if (int32_t err = RefreshComponentEntries(&tracks_, changed))
        return err;
    if (changed)
        if (int32_t err = LayoutTracks(true, false, true))
            return err;
    return kHandled;
}

void CTimeRoom::SlideDrawer_(bool open, bool animate)
{
    if (!drawer_ || DrawerOpen() == open)
        return;
    const CiRect r = drawer_->Location();
    const int32_t from = r.top, to = r.top + (open ? kDrawerSlide : -kDrawerSlide);
    auto place = [&](double progress) {
        // Each step is computed from the fixed starting place, so roundings do not add up. At
        // progress 1 the drawer stands exactly at its target.
        const int32_t top = from + int32_t(double(to - from) * progress);
        drawer_->Invalidated(true);
        drawer_->SetLocation(CiRect(top, r.left, top + r.Height(), r.right), true);
        if (auto* shadow = dynamic_cast<CImElement*>(shadow_))
            shadow->SetImOpacity(float(open ? progress : 1.0 - progress), true);
    };
    if (animate) {
        const float began = CTimer::SecondsF();
        for (double p = 0.0; p < 1.0;) {
            // The factor 3 makes the slide last a third of a second, however fast the loop runs.
            // The clamp to 1.0 lets the last pass place the drawer at its target and ends the
            // loop.
            p = std::clamp(double(CTimer::SecondsF() - began) * 3.0, 0.0, 1.0);
            place(p);
        }
    } else {
        place(1.0);
    }
    drawer_->SetUserData0(open ? 1 : 0);
}

// Answers 0 for a name it does not know, so that the caller can tell it from a handled button.
// Option changes the two key buttons into frame steps.
int32_t CTimeRoom::TransportButton(const char* name)
{
    if (!name)
        return 0;
    CAppl* appl = appl_;
    const bool option = appl && appl->OptionDown();
    auto is = [name](const char* text) { return UINameIs(name, text); };
    if (is("drawer 5"))
        return TogglePlay(true);
    // The button does nothing outside the play range. The test stands before playing is cleared,
    // so in that case playback goes on.
    if (is("drawer 6") && !FrameInPlayRange())
        return kHandled;
    // TogglePlay decides by this flag whether to start or stop, so its button had to be served
    // before the flag is cleared.
    playing = false;
    if (is("drawer 2") || is("drawer 4"))
        return GoToPlayStart();
    if (is("drawer 3")) {
        if (int32_t err = option ? StepBackFrame() : GoToPreviousKey(); err && err != kHandled)
            return err;
        return kHandled;
    }
    if (is("drawer 6")) {
        if (int32_t err = option ? StepForwardFrame() : GoToNextKey(); err && err != kHandled)
            return err;
        return kHandled;
    }
    if (is("drawer 7"))
        return GoToEnd();
    return 0;
}

double CTimeRoom::CRoomTimeScale::PixelsPerUnit() const
{
    // 0.01 s per pixel gives 100 pixels per second; a scale that is not positive gives 0 in place
    // of a division by zero.
    return room_.secondsPerPixel_ > 0.0f ? 1.0 / double(room_.secondsPerPixel_) : 0.0;
}

double CTimeRoom::CRoomTimeScale::ScrollPixels() const { return double(room_.hScroll_); }

// The room's time text ("smpte") gives the scale its colour and font.
const CFoStyle* CTimeRoom::CRoomTimeScale::Style() const { return room_.smpte_ ? room_.smpte_->TxStyle() : nullptr; }
