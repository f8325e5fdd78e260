// The time palette's actions on the clock: playback, the start, the end and time 0, stepping to
// the previous or next key of the animated items and by frames, the keyboard, the key indicator,
// the time options menu, the document window's reaction to a new time and the delete-keys
// command.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/animui/DeleteMarkerAction.h"
#include "quarn/animui/TimeChangeAction.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"

namespace {

// Returned by the transport commands once they have dealt with a click or key. It differs from
// kNoErr, so callers can tell a handled event from an error code or from the 0 that HandleKeyDown
// returns for an unused key.
constexpr int32_t kTransportHandled = 26;
// The character code of the Escape key, compared with CharCode() in HandleKeyDown. It shares the
// number 27 with kTransportInterrupted, but that one is a result of the preview movie, so the two
// must not be merged.
constexpr uint32_t kTransportEscape = 27;
// Together with kTransportInterrupted, a result of the movie player that PlayPreviewMovie_ turns
// into kTransportHandled before it returns.
constexpr int32_t kTransportMovieEnded = 25;
constexpr int32_t kTransportInterrupted = 27;

// Packs four letters into one number with the first letter in the highest byte, so "toru" becomes
// 0x746F7275. The array of five counts the terminating zero, so a literal of any other length does
// not compile. The casts to uint8_t keep a char above 127 from spreading its sign into the higher
// bytes.
constexpr uint32_t TransportCode(const char (&c)[5])
{
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

// One channel range of an item that the key operations look at.
struct STransportRange {
    // Borrowed from the document, not owned. The ranges are therefore built anew for each use and
    // not kept.
    C3dAnimBase* item;
    // first and last are both included: 7 to 7 means the single channel 7.
    uint32_t first;
    uint32_t last;
    bool extra;  // looked at by the key indicator only while no selected item matched
};

// The channel ranges of the key operations: the selected objects (0-6, and the rows of their
// kind), or without a selection the director camera, the sky and the sun.
std::vector<STransportRange> TransportRanges(C3dDocument& document)
{
    // The order of the entries matters: for each object the range 0 to 6 comes before its extra
    // ranges, because UpdateKeyIndicator skips an extra range once an earlier one has matched.
    std::vector<STransportRange> ranges;
    C3dObjectTable* list = document.Selection().list;
    // The selection decides as soon as it has entries. If all of them are null or invalid the
    // result is empty, and the camera, sky and sun are not used in their place.
    if (list && list->Used()) {
        for (uint32_t i = 0; i < list->Used(); ++i) {
            C3dObject* object = *(*list)[i];
            if (!object || !object->IsValid())
                continue;
            ranges.push_back({object, 0, 6, false});
            const uint32_t type = object->TypeCode();
            // These tests are independent, so one object can contribute several extra ranges. A
            // torus gets 0-6 and 7-8, for example, while a height field gets 0-6, 8 and 10-11,
            // leaving out channel 9.
            if (object == document.CurrentCamera())
                ranges.push_back({object, 7, 7, true});
            if (type == TransportCode("toru"))
                ranges.push_back({object, 7, 8, true});
            if (type == TransportCode("hfld")) {
                ranges.push_back({object, 8, 8, true});
                ranges.push_back({object, 10, 11, true});
            }
            if (type == TransportCode("path"))
                ranges.push_back({object, 7, 7, true});
        }
        return ranges;
    }
    C3dObject* camera = document.CurrentCamera();
    // The current camera counts here only while it is standard camera 0. When another camera is
    // current, its keys are reached by selecting it.
    if (camera && camera == document.StandardCamera(0))
        ranges.push_back({camera, 0, 13, false});
    if (C3dAnimBase* sky = document.Sky())
        ranges.push_back({sky, 0, 62, false});
    // The sun is limited to channels 16 to 18, the same ones DeleteKeys clears when nothing is
    // selected.
    if (C3dAnimBase* sun = document.SunLight())
        ranges.push_back({sun, 16, 18, false});
    return ranges;
}

bool TransportButtonDown(CAppl* appl)
{
    // Without an application object the button counts as released, so the loops that repeat while
    // it is held run exactly once.
    return appl && appl->ButtonStillDown();
}

} // namespace

// ---- The bracket of a time change ------------------------------------------------------------------

int32_t CTimePalette::BeginTimeChange()
{
    // Opens the bracket that EndTimeChange closes. In between the clock may move many times, as in
    // a held key step, and still only one undo action is posted.
    accumulator_ = 0;
    C3dDocument* document = Document_();
    if (document)
        document->SetTimeChangePending(true);
    // An action left from a bracket that was never closed is dropped here. A posted action is not
    // at risk, since EndTimeChange clears pending_ before it posts.
    delete pending_;
    pending_ = nullptr;
    if (document) {
        // The action is created before the clock moves and is posted only by EndTimeChange.
        // Creating it after the move would leave it no chance to see the old time.
        pending_ = new (std::nothrow) CTimeChangeAction(document);
        if (!pending_)
            return kErrOutOfMemory;
    }
    if (scrubber_)
        SetImage(scrubber_, 1u, true);
    SetInteractionFlag(kTimeChangeInProgress, true);
    ClearMemoryDotSelection();
    return kNoErr;
}

int32_t CTimePalette::EndTimeChange(bool redrawViews, bool evaluate, bool refreshNow, bool refreshAfter)
{
    // Closes the bracket: posts the undo action, clears the pending state, then brings the window
    // up to the final time. The four switches let an error path close the bracket without drawing
    // or evaluating again.
    SetInteractionFlag(kTimeChangeInProgress, false);
    int32_t result = kNoErr;
    C3dDocument* document = Document_();
    if (pending_) {
        // The member is cleared first because the action is given away by PostAction. Without a
        // document there is no undo manager to take it, so it is deleted here.
        CTimeChangeAction* action = pending_;
        pending_ = nullptr;
        if (document)
            result = document->UndoManager().PostAction(action);
        else
            delete action;
    }
    // This has to come before CurrentTimeChanged, which sets kTimeChangeInProgress again from the
    // link's state while a change is still pending.
    if (document)
        document->SetTimeChangePending(false);
    SetFastPreview_(true);
    const int32_t changed = CurrentTimeChanged(redrawViews, evaluate, refreshNow, false);
    SetFastPreview_(false);
    if (scrubber_)
        SetImage(scrubber_, 0u, true);
    CDocWindowLink* link = Link_();
    if (refreshAfter && !(link && link->InPreviewMovieState()))
        TimeChangedRefresh();
    // A failure to post the undo action wins over an error from the refresh, but the refresh is
    // carried out in both cases.
    return result ? result : changed;
}

int32_t CTimePalette::PostTimeChange_()
{
    C3dDocument* document = Document_();
    if (!document)
        return kNoErr;
    // The short form of the bracket for jumps that move the clock once: the action is created and
    // posted at once, so callers must use it before they set the new time.
    auto* action = new (std::nothrow) CTimeChangeAction(document);
    if (!action)
        return kErrOutOfMemory;
    return document->UndoManager().PostAction(action);
}

void CTimePalette::SetFastPreview_(bool on)
{
    // Acts only while the preview screen is visible. Callers switch it on just before
    // CurrentTimeChanged and off afterwards, on their error paths too, so that the fast mode does
    // not outlast the change.
    if (CDocWindowLink* link = Link_())
        if (link->IsPreviewScreenVisible())
            link->SetFastPreview(on);
}

// ---- The window's reaction ------------------------------------------------------------------------

int32_t CTimePalette::CurrentTimeChanged(bool redrawViews, bool evaluate, bool refreshNow, bool noSnap)
{
    // The common path of every time change: leave the preview movie, evaluate the scene at the
    // clock's time, then redraw the views and the key indicator. An error ends it at once, so
    // views are not redrawn from a scene that failed to evaluate.
    CDocWindowLink* link = Link_();
    C3dDocument* document = Document_();
    if (!link || !document)
        return kNoErr;
    // A time change leaves the shown preview movie: the scene at the new time takes its place.
    if (link->InPreviewMovieState())
        if (int32_t err = link->ClosePreviewMovie())
            return err;
    // The object table is held for the rest of the method, through evaluation and drawing, and let
    // go by the destructor on every return.
    CHolder held(&document->ObjectTable());
    if (!held.IsHeld())
        return kErrOutOfMemory;
    if (document->TimeChangePending())
        SetInteractionFlag(kTimeChangeInProgress, !link->ShouldUpdateObjectInfo());
    // Evaluation has to precede the redraw, or the views would show the objects as they were at
    // the previous time.
    if (evaluate)
        if (int32_t err = C3dDocument::EvaluateAtCurrentTime(document, nullptr))
            return err;
    if (redrawViews) {
        // The views are only marked here. With refreshNow they are drawn before the method
        // returns, which the repeating loops need in order to show each step.
        link->InvalidateViews(true, true);
        link->SyncViewToCamera();
        if (refreshNow)
            link->UpdateViews();
        // The indicator may move the clock onto a nearby key unless noSnap is set. Play sets it,
        // because a snap in the middle of playback would pull the clock off its frame sequence.
        UpdateKeyIndicator(refreshNow, !noSnap);
    }
    return kNoErr;
}

void CTimePalette::TimeChangedRefresh()
{
    CDocWindowLink* link = Link_();
    // While the preview movie is shown the scene is not what the user sees, so object info and the
    // sky palette are left alone.
    if (!link || link->InPreviewMovieState())
        return;
    link->NotifyObjectInfoChanged(CDocWindowLink::kInfoEverything, false);
    if (CUICmFunction* commands = link->LinkedCommands()) {
        CUIMessage refresh(CUIMessage::kUIMsgNotify, "refresh sky palette", nullptr, "sky&fog palette",
                           CUIMessage::kMsgLocal);
        commands->SendUIMessage(&refresh);
    }
}

// ---- The key indicator -----------------------------------------------------------------------------

int32_t CTimePalette::UpdateKeyIndicator(bool redraw, bool snap)
{
    // Lights the key element when a key lies at the clock's time and, with snap, moves the clock
    // exactly onto that key. It looks at the selection, or without one at the director camera and
    // the sky or sun.
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    if (!clock || !document || !key_)
        return kNoErr;
    const double t = clock->AnimationTime();
    // A negative value means that no key time has been found yet. hit is kept apart from it, since
    // a key can light the indicator without a snap being asked for.
    double found = -1.0;
    bool hit = false;
    C3dObjectTable* list = document->Selection().list;
    if (list && list->Used()) {
        C3dAnimBase* matched = nullptr;
        for (const STransportRange& r : TransportRanges(*document)) {
            // hit covers the whole selection, not one object. If the first object has a key on
            // channel 3, the extra ranges of all later objects are passed over too.
            if (r.extra && hit)
                continue;
            if (!r.item->Timelines().HasKeyInRange(&t, r.first, r.last))
                continue;
            // Each run of ranges of the same item asks for its nearest key once, at its first
            // match. The time found so far is handed in as the starting value, so the search goes
            // on across items instead of starting over; 1e300 stands for no time yet.
            if (matched != r.item && snap) {
                double best = found < 0.0 ? 1e300 : found;
                if (r.item->Timelines().NearestKeyTime(&t, r.first, r.last, &best))
                    found = best;
            }
            matched = r.item;
            hit = true;
        }
    } else {
        C3dObject* camera = document->CurrentCamera();
        bool cameraHit = false;
        // Without a selection the whole timeline list is searched, not a channel range as for
        // selected objects.
        if (camera && camera == document->StandardCamera(0) && camera->Timelines().HasKeyAt(&t)) {
            cameraHit = hit = true;
            if (snap) {
                double best = 1e300;
                if (camera->Timelines().NearestKeyTimeAll(&t, &best))
                    found = best;
            }
        }
        C3dAnimBase* sky = document->Sky();
        // The sky is preferred, and the sun is looked at only when there is no sky or the sky has
        // no timelines.
        C3dAnimBase* record = sky && sky->Timelines().Count() ? sky : document->SunLight();
        if (record && record->Timelines().HasKeyAt(&t)) {
            hit = true;
            // A camera key decides the snap time. The sky or sun can still light the indicator,
            // but it does not replace the time the camera gave.
            if (snap && !cameraHit) {
                double best = 1e300;
                if (record->Timelines().NearestKeyTimeAll(&t, &best))
                    found = best;
            }
        }
    }
    if (!hit) {
        key_->SetImOpacity(0.0f, redraw);
        return kNoErr;
    }
    key_->SetImOpacity(1.0f, redraw);
    // The clock is set only when it is really off the key, by 1e-10 or more, which spares a
    // needless refresh when it already stands there. A found time of 0 or below does not move it.
    if (snap && found > 0.0 && std::fabs(found - t) >= 1e-10) {
        clock->SetAnimationTime(found);
        TimeChangedRefresh();
    }
    return kNoErr;
}

// ---- Going to a time -------------------------------------------------------------------------------

int32_t CTimePalette::MoveClockTo_(double t)
{
    // The clock is used without a check, so callers must have tested it, as GoToTime_ does. The
    // scroll position, marker and text all read the time back from the clock and not from t, so
    // they show what the clock accepted.
    w3dCAnimManager* clock = Clock_();
    clock->SetCurrentTime(t);
    ScrollToTime(true, false, clock->CurrentTime());
    PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
    SetTimeText(clock->FormatCurrentTime(), true);
    SetFastPreview_(true);
    const int32_t err = CurrentTimeChanged(true, true, true, false);
    SetFastPreview_(false);
    return err;
}

int32_t CTimePalette::GoToTime_(bool end, bool toPlayRange)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kTransportHandled;
    // This has to precede the move, since the undo action is created inside the call. If it fails,
    // the clock has not been touched.
    if (int32_t err = PostTimeChange_())
        return err;
    CAnimationModeKeeper animating(clock);
    // With a duration of 10 and a play range of 2 to 6, the end is 6 for the play range and 10
    // otherwise, and the start is 2 or 0.
    const double t = end ? (toPlayRange ? clock->PlayRangeEnd() : clock->Duration())
                         : (toPlayRange ? clock->PlayRangeStart() : 0.0);
    const int32_t err = MoveClockTo_(t);
    ClearMemoryDotSelection();
    if (err)
        return err;
    CDocWindowLink* link = Link_();
    if (!(link && link->InPreviewMovieState()))
        TimeChangedRefresh();
    return kTransportHandled;
}

int32_t CTimePalette::GoToStart(bool toPlayRange) { return GoToTime_(false, toPlayRange); }

int32_t CTimePalette::GoToEnd(bool toPlayRange) { return GoToTime_(true, toPlayRange); }

int32_t CTimePalette::GoToZero()
{
    // Goes to 0 whatever the play range is, and also turns the playing direction forward. Play and
    // PlayPreviewMovie_ call it when a press on the auto key element stopped them.
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kNoErr;
    // The element is lit for the duration of the rewind. ShowAutoKeyState_ at the end gives it
    // back the look that fits the animation mode.
    if (autoKey_) {
        SetImage(autoKey_, 1u, false);
        autoKey_->SetImOpacity(1.0f, true);
    }
    clock->SetAnimationTime(0.0);
    clock->SetPlayingBackward(false);
    int32_t err;
    {
        // The inner block ends the life of this object before ShowAutoKeyState_ reads
        // AnimationMode(), so that the element is drawn from the mode left after the move.
        CAnimationModeKeeper animating(clock);
        ScrollToTime(true, false, clock->CurrentTime());
        PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
        SetTimeText(clock->FormatCurrentTime(), true);
        SetFastPreview_(true);
        err = CurrentTimeChanged(true, true, true, false);
        SetFastPreview_(false);
    }
    TimeChangedRefresh();
    ShowAutoKeyState_(true);
    return err;
}

int32_t CTimePalette::ToggleAutoKey()
{
    // The clock's animation mode is the only place where the state is kept; the element is redrawn
    // from it afterwards.
    if (w3dCAnimManager* clock = Clock_())
        clock->SetAnimationMode(!clock->AnimationMode());
    ShowAutoKeyState_(true);
    return kTransportHandled;
}

void CTimePalette::ShowAutoKeyState_(bool redraw)
{
    w3dCAnimManager* clock = Clock_();
    if (!autoKey_ || !clock)
        return;
    // User data, image and opacity are set from the same value so that they cannot disagree. Only
    // the last call may redraw, which avoids drawing a half-changed element.
    const bool on = clock->AnimationMode();
    autoKey_->SetUserData(CExObject::kUserData3, on ? 1 : 0);
    SetImage(autoKey_, on ? 1u : 0u, false);
    autoKey_->SetImOpacity(on ? 1.0f : 0.0f, redraw);
}

// ---- Key and frame steps ---------------------------------------------------------------------------

int32_t CTimePalette::StepToKey_(bool next)
{
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    if (!clock || !document)
        return kTransportHandled;
    // The bracket covers all repeats while the button is held, so stepping over five keys is taken
    // back by one undo.
    if (int32_t err = BeginTimeChange())
        return err;
    CAnimationModeKeeper animating(clock);
    SetFastPreview_(true);
    const auto nearZero = [](double v) { return std::fabs(v) < 0.0001; };
    // A step back is pointless at time 0 or in an animation without length. The bracket is already
    // open, so it must be closed here as well.
    if (!next && (nearZero(clock->KeyDuration()) || nearZero(clock->AnimationTime()))) {
        SetFastPreview_(false);
        const int32_t err = EndTimeChange(true, true, true, true);
        return err;
    }
    CTimer repeat;
    bool first = true;
    while (first || TransportButtonDown(appl_)) {
        // The first step happens at once; later ones wait until 20 ticks have passed since the
        // last, as long as the button stays down.
        if (!first && repeat.DeltaTicks() < 20)
            continue;
        first = false;
        const double t = clock->AnimationTime();
        const double limit = clock->KeyDuration();
        // The starting value is the answer when no range has a key to offer: forward it is the end
        // of the keys, backward a time below 0 that the clamp below turns into 0.
        double best = next ? limit : -10.0;
        for (const STransportRange& r : TransportRanges(*document)) {
            double result = 0.0;
            if (next) {
                // The earliest of the following keys wins. With a time of 2 and next keys at 5 and
                // 3 in two ranges, best becomes 3; backward, the latest of the previous keys wins
                // in the same way.
                r.item->NextKeyTimeInRange(&result, &t, limit, r.first, r.last);
                best = std::min(best, result);
            } else {
                r.item->PreviousKeyTimeInRange(&result, &t, r.first, r.last);
                best = std::max(best, result);
            }
        }
        // If the target is the present time there is nothing to move or draw, for example when the
        // button is still held at the last key.
        if (!NearlyEqualRef(best, t, 0.0001)) {
            // The inner max keeps the upper bound from falling below the lower one, which
            // std::clamp requires.
            best = std::clamp(best, 0.0, std::max(0.0, limit));
            clock->SetAnimationTime(best);
            ScrollToTime(true, false, clock->CurrentTime());
            PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
            SetTimeText(clock->FormatCurrentTime(), true);
            if (int32_t err = CurrentTimeChanged(true, true, true, false)) {
                SetFastPreview_(false);
                // The bracket is closed without drawing, and its result is ignored so that the
                // error that stopped the step is the one returned.
                EndTimeChange(false, false, false, false);
                return err;
            }
            if (int32_t err = UpdateKeyIndicator(true, true)) {
                SetFastPreview_(false);
                EndTimeChange(false, false, false, false);
                return err;
            }
            repeat.RememberTicks();
        }
        repeat.RememberTicks();
    }
    SetFastPreview_(false);
    // Events that piled up while the button was held are thrown away, so that they do not act once
    // the stepping is over.
    if (CAppl* appl = appl_)
        appl->FlushQueue();
    const int32_t err = EndTimeChange(true, true, true, true);
    return err ? err : kTransportHandled;
}

int32_t CTimePalette::StepFrames_(bool forward)
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return kTransportHandled;
    CImElement* button = forward ? next_ : prev_;
    if (button)
        button->SetImOpacity(1.0f, true);
    // As in StepToKey_, one bracket spans the whole press, so a held button leaves a single undo
    // step.
    if (int32_t err = BeginTimeChange())
        return err;
    CAnimationModeKeeper animating(clock);
    SetFastPreview_(true);
    CTimer repeat;
    bool first = true;
    int32_t result = kTransportHandled;
    while (first || TransportButtonDown(appl_)) {
        if (!first && repeat.DeltaTicks() <= 10)
            continue;
        const uint32_t frame = clock->CurrentFrame();
        // The test runs before the arithmetic because the frame number is unsigned, and 0 minus 1
        // would wrap to a huge value. Forward, the last frame is allowed: with a duration of 100
        // frames, 99 goes to 100 and 100 stays.
        if (forward ? frame + 1 <= clock->DurationFrames() : frame > 0)
            clock->SetCurrentFrame(forward ? frame + 1 : frame - 1);
        ScrollToTime(true, false, clock->CurrentTime());
        PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
        SetTimeText(clock->FormatCurrentTime(), true);
        // The first pass evaluates the scene but does not redraw the views; for a short click
        // EndTimeChange does that. Only repeats draw their own step.
        if (int32_t err = CurrentTimeChanged(!first, true, true, false)) {
            result = err;
            break;
        }
        first = false;
        repeat.RememberTicks();
    }
    SetFastPreview_(false);
    if (button)
        button->SetImOpacity(0.5f, true);
    // This also runs after a failed step, since the bracket must be closed in any case. The error
    // of the step takes precedence over one from closing.
    const int32_t err = EndTimeChange(true, true, true, true);
    if (CAppl* appl = appl_)
        appl->FlushQueue();
    return result != kTransportHandled ? result : err ? err : kTransportHandled;
}

uint32_t CTimePalette::StepFrames_() const
{
    w3dCAnimManager* clock = Clock_();
    if (!clock)
        return 0;
    // Units 1 to 3 are fixed frame counts, and 4 to 6 are one, two and five seconds of frames. The
    // product is cut to a whole number: 29.97 frames per second gives 29, 59 and 149. An unknown
    // unit gives 0.
    const double fps = clock->FrameRate();
    switch (clock->StepUnit()) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return uint32_t(fps);
    case 5: return uint32_t(2.0 * fps);
    case 6: return uint32_t(5.0 * fps);
    default: return 0;
    }
}

// ---- Playback --------------------------------------------------------------------------------------

int32_t CTimePalette::Play()
{
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    CAppl* appl = appl_;
    if (!clock || !document || !appl)
        return kTransportHandled;
    ClearMemoryDotSelection();
    C2iVector at;
    // Waits for the release of the press that started playback, then empties the queue. Otherwise
    // the leftovers of that press would count as an interruption and stop the playing in the loop
    // below.
    while (appl->TrackMouseDown(at)) {
    }
    appl->FlushQueue();
    // A clock outside the play range starts from the beginning of the range; one inside it plays
    // on from where it stands.
    if (clock->CurrentTime() < clock->PlayRangeStart() || clock->CurrentTime() > clock->PlayRangeEnd())
        clock->SetCurrentTime(clock->PlayRangeStart());
    CDocWindowLink* link = Link_();
    if (link && link->InPreviewMovieState())
        return PlayPreviewMovie_();
    if (link && link->PlayOpensMakeMovie()) {
        const int32_t err = link->RunMakeMovieForPlay();
        if (play_)
            play_->SetImOpacity(0.0f, true);
        return err;
    }
    if (play_) {
        SetImage(play_, 1u, false);
        play_->SetImOpacity(1.0f, true);
    }
    // In play-once mode StepFrame() returning false means that the end is reached, so playback
    // begins again at the start of the range. The other modes do not make this call.
    if (clock->PlayMode() == w3dCAnimManager::kPlayOnce && !clock->StepFrame())
        clock->SetCurrentTime(clock->PlayRangeStart());
    SetFastPreview_(true);
    // At least 1 frame per second, which keeps the division from meeting zero. The interval is in
    // whole milliseconds: 24 frames per second gives 41, 30 gives 33.
    const double fps = std::max(clock->FrameRate(), 1.0);
    const uint32_t interval = 1000u / uint32_t(fps);
    int32_t result = kTransportHandled;
    {
        CAnimationModeKeeper animating(clock);
        SetInteractionFlag(kTimeChangeInProgress, true);
        CTimer frame;
        frame.RememberMilliSeconds();
        bool going = true;
        bool started = false;
        while (going) {
            // The first frame is shown at once. After that the loop keeps turning between frames,
            // so that the hover state and interruptions are handled without waiting for the next
            // frame.
            if (!started || frame.DeltaMilliSeconds() > interval) {
                started = true;
                SetTimeText(clock->FormatCurrentTime(), true);
                ScrollToTime(true, false, clock->CurrentTime());
                PlaceTimeMarker(scrubber_, clock->CurrentTime(), 0.5, true);
                if (int32_t err = CurrentTimeChanged(true, true, true, true)) {
                    result = err;
                    break;
                }
                frame.RememberMilliSeconds();
                // The step comes after the drawing, so the frame playback starts on is shown too.
                // A false result ends the loop with the last frame still in view.
                going = clock->StepFrame();
            }
            if (autoKey_)
                HoverShowOnOff(autoKey_, autoKey_->FulcrumDesktopToLocal(appl->PointerLoc()));
            platform::PollInput();
            // Playback stops at a waiting interruption or when the program is no longer in front.
            // The event is left in the queue, which is flushed only after the auto key element has
            // been asked about the press.
            if (appl->InterruptionInQueue() || !appl->IsFrontProcess())
                break;
        }
        SetInteractionFlag(kTimeChangeInProgress, false);
    }
    SetFastPreview_(false);
    document->SetTimeChangePending(false);
    PlayButtonReleased_();
    ShowAutoKeyState_(true);
    if (result != kTransportHandled)
        return result;
    // A press on "auto key" that stopped the playing rewinds to 0.
    if (ButtonPressWaitsOver(autoKey_))
        GoToZero();
    // With the fast preview off again, the scene is drawn once more at the time where it stopped.
    // Snapping is allowed here, unlike in the loop.
    if (int32_t err = CurrentTimeChanged(true, true, true, false))
        return err;
    TimeChangedRefresh();
    appl->FlushQueue();
    return kTransportHandled;
}

void CTimePalette::PlayButtonReleased_()
{
    if (!play_)
        return;
    SetImage(play_, 0u, false);
    CAppl* appl = appl_;
    const C2iVector at = appl ? play_->FulcrumDesktopToLocal(appl->PointerLoc()) : C2iVector(-1, -1);
    // The right and bottom edges lie outside: in a rectangle from 0 to 20, x 19 is over the button
    // and x 20 is not. The button stays lit only while the pointer is over it.
    const CiRect r = play_->LocalLocation();
    const bool over = at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
    play_->SetImOpacity(over ? 1.0f : 0.0f, true);
}

int32_t CTimePalette::PlayPreviewMovie_()
{
    w3dCAnimManager* clock = Clock_();
    CDocWindowLink* link = Link_();
    CAppl* appl = appl_;
    if (!clock || !link || !appl)
        return kTransportHandled;
    if (autoKey_)
        autoKey_->SetImOpacity(0.0f, true);
    if (play_) {
        play_->SetImOpacity(1.0f, false);
        SetImage(play_, 1u, true);
    }
    const uint32_t start = clock->PlayRangeStartFrame();
    // The movie counts from the start of the play range: with the range starting at frame 10,
    // clock frame 25 is movie frame 15. The comparison comes first because the unsigned difference
    // would wrap for a clock before the range.
    int32_t index = clock->CurrentFrame() > start ? int32_t(clock->CurrentFrame() - start) : 0;
    // StepFrame() is reached only when both earlier conditions hold, so the clock is not stepped
    // in the other cases. A false result starts the movie from its first frame.
    if ((sInteractionFlags & kPlayFromClock) && clock->PlayMode() == w3dCAnimManager::kPlayOnce && !clock->StepFrame())
        index = 0;
    int32_t result = link->PlayPreviewMovie(index);
    // The movie's end and an interruption are no failures.
    if (result == kTransportMovieEnded || result == kTransportInterrupted)
        result = kTransportHandled;
    PlayButtonReleased_();
    ShowAutoKeyState_(true);
    // A press on "auto key" that stopped the movie acts on it.
    if (ButtonPressWaitsOver(autoKey_))
        GoToZero();
    appl->FlushQueue();
    return result;
}

// ---- The keyboard ----------------------------------------------------------------------------------

int32_t CTimePalette::HandleKeyDown(CPlatformData& data)
{
    // A return of 0 passes the key on. That happens for anything but characters, for a hidden
    // palette, and while Control or Option is down.
    if (!data.IsCharMsg() || !Visible())
        return 0;
    CAppl* appl = appl_;
    if (appl && (appl->ControlDown() || appl->OptionDown()))
        return 0;
    const int32_t key = int32_t(data.CharCode());
    w3dCAnimManager* clock = Clock_();
    // The configurable commands are tried before the fixed characters below, so a command set to
    // one of those characters takes it over.
    if (CKeyCommands::Matches(0, keyCommands_, key))
        return Play();
    if (CKeyCommands::Matches(1, keyCommands_, key))
        return GoToStart(true);
    if (CKeyCommands::Matches(2, keyCommands_, key))
        return GoToEnd(true);
    if (uint32_t(key) == kTransportEscape) {
        CDocWindowLink* link = Link_();
        // Escape is used only while the preview movie is shown; otherwise it is passed on for
        // others to handle.
        if (link && link->InPreviewMovieState()) {
            link->InvalidateViews(false, true);
            return kTransportHandled;
        }
        return 0;
    }
    if ((key == ',' || key == '.') && clock) {
        // The distance follows the step unit chosen for the clock: with unit 3, a period at frame
        // 10 leads to frame 15.
        const uint32_t frames = StepFrames_();
        const uint32_t frame = clock->CurrentFrame();
        clock->SetCurrentFrame(key == '.' ? frame + frames : frame - frames);
        CAnimationModeKeeper animating(clock);
        SetFastPreview_(true);
        ShowCurrentTime(true, true, false, false);
        TimeChangedRefresh();
        const int32_t err = CurrentTimeChanged(true, true, true, true);
        SetFastPreview_(false);
        return err ? err : kTransportHandled;
    }
    if (key == '<')
        return PreviousKey();
    if (key == '>')
        return NextKey();
    if (key == 'S' || key == 's') {
        ToggleSelectionMode();
        return kTransportHandled;
    }
    return 0;
}

// ---- The time options ------------------------------------------------------------------------------

int32_t CTimePalette::TimeOptionsClick_(const C2iVector& where)
{
    w3dCAnimManager* clock = Clock_();
    CResourceEnv* env = ResEnv();
    if (!clock || !env)
        return kNoErr;
    // The opacity is remembered and put back at the end, so that the element returns to the look
    // it had before the click.
    const float opacity = timeOptions_ ? timeOptions_->ImOpacity() : 0.0f;
    if (timeOptions_)
        timeOptions_->SetImOpacity(1.0f, true);
    CMenu* menu = nullptr;
    CMenu* units = nullptr;
    CMenu* modes = nullptr;
    CMenu* display = nullptr;
    // The conditions stop at the first failure, leaving the later pointers null. The deletes below
    // accept null, so one cleanup serves a full, a partial and a failed load.
    const bool loaded = CMenu::GetResMenu(env, kTimeOptionsMenu, menu, HWND(0)) == kNoErr && menu &&
                        CMenu::GetResMenu(env, kStepUnitMenu, units, HWND(0)) == kNoErr && units &&
                        CMenu::GetResMenu(env, kPlayModeMenu, modes, HWND(0)) == kNoErr && modes &&
                        CMenu::GetResMenu(env, kTimeDisplayMenu, display, HWND(0)) == kNoErr && display;
    if (loaded) {
        units->CheckItem(uint32_t(clock->StepUnit()), true, nullptr, false);
        // Menu items count from 1 while play modes start at 0, so mode 0 checks the first item.
        modes->CheckItem(uint32_t(clock->PlayMode() + 1), true, nullptr, false);
        display->CheckItem(clock->DisplayFormat() == 0 ? 1u : 2u, true, nullptr, false);
        intptr_t chosen = 0;
        uint32_t item = 0;
        bool inSub = false;
        if (menu->TrackPopup(where, DestWindow(), &chosen, &item, &inSub, true))
            TimeMenuCommand_(uint32_t(chosen));
    }
    delete menu;
    delete units;
    delete modes;
    delete display;
    if (timeOptions_)
        timeOptions_->SetImOpacity(opacity, true);
    return kNoErr;
}

bool CTimePalette::TimeMenuCommand_(uint32_t code)
{
    // Shared by the popup menu and the palette's menu bar. The return value says whether the code
    // was one of its two commands, and HandleWinCommand reports that on.
    if (code == TransportCode("edtm")) {
        CUIMessage edit(CUIMessage::kUIMsgNotify, "edit time", nullptr, "time controls", CUIMessage::kMsgGlobal);
        if (UICmF())
            UICmF()->SendUIMessage(&edit);
        return true;
    }
    if (code == TransportCode("trom")) {
        if (CTimeRoom::sTimeRoom)
            CTimeRoom::sTimeRoom->Open();
        return true;
    }
    return false;
}

int32_t CTimePalette::HandleWinCommand(CPlatformData& data)
{
    // A choice in the palette's own menu bar: the item's position in the menu that holds it.
    if (!paletteMenu_ || !paletteMenu_->GetPlatformMenu() ||
        reinterpret_cast<HMENU>(data.LParam()) != paletteMenu_->GetPlatformMenu())
        return 0;
    const uint32_t item = uint32_t(data.WParam());
    // The position counts from 1, so it is checked before item - 1 is used as an index; position 0
    // would wrap to a huge value.
    if (item < 1 || item > paletteMenu_->Used())
        return 0;
    const CMenuItem* entry = (*paletteMenu_)[item - 1];
    return entry && TimeMenuCommand_(uint32_t(entry->Identity())) ? 1 : 0;
}

// ---- Adding keys -----------------------------------------------------------------------------------

int32_t CTimePalette::AddKeyClick()
{
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    if (!clock || !document)
        return kTransportHandled;
    CImElement* button = addKey_;
    const float opacity = button ? button->ImOpacity() : 0.0f;
    if (button)
        button->SetImOpacity(1.0f, true);
    CTimer held;
    held.RememberTicks();
    // Tells a click from a hold: the loop ends at the release or after 11 ticks. If the button is
    // still down then, the key menu opens; otherwise keys are recorded at once.
    while (held.DeltaTicks() < 11 && TransportButtonDown(appl_)) {
    }
    int32_t result = kTransportHandled;
    if (TransportButtonDown(appl_)) {
        // Held: the key menu; a channel list's item keys its item alone.
        CMenu* loaded = nullptr;
        if (CMenu::GetResMenu(ResEnv(), kAddKeyMenu, loaded, HWND(0)) == kNoErr && loaded) {
            // Takes ownership of the loaded menu, which is freed at the end of this block, after
            // the tracking and after FreeMenuItems().
            std::unique_ptr<CMenu> menu(loaded);
            if (BuildAddKeyMenu(*menu) == kNoErr) {
                CAppl* appl = appl_;
                result = TrackItemMenu(appl ? appl->PointerLoc() : C2iVector(), *menu);
            }
            FreeMenuItems();
        } else {
            delete loaded;
        }
    } else {
        // A click keys the selection, or without one the sky and the sun, on every channel.
        std::vector<C3dAnimBase*> items;
        if (C3dObjectTable* list = document->Selection().list)
            for (uint32_t i = 0; i < list->Used(); ++i)
                if (C3dObject* object = *(*list)[i]; object && object->IsValid())
                    items.push_back(object);
        // The sky and sun step in also when the selection has entries but none of them is valid.
        if (items.empty())
            for (C3dAnimBase* e : {document->Sky(), document->SunLight()})
                if (e)
                    items.push_back(e);
        // Channel -1 stands for all channels, as it does in TrackItemMenu for its first item.
        result = RecordKeys_(items, -1);
        if (result == kNoErr)
            result = kTransportHandled;
    }
    if (button)
        button->SetImOpacity(opacity, true);
    return result;
}

int32_t CTimePalette::RecordKeys_(const std::vector<C3dAnimBase*>& items, int32_t channel)
{
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    if (!clock || !document)
        return kNoErr;
    int32_t result = kNoErr;
    const double t = clock->AnimationTime();
    // Done before the keys are set, so that the time being keyed lies within the animation's
    // duration.
    clock->ExtendDurationToCurrent();
    for (C3dAnimBase* item : items) {
        uint8_t changed = 0;
        if (int32_t err = item->SetKeyAtTime(&t, &changed, channel)) {
            result = err;
            // An error stops the keying but not the method: the keys already set for earlier items
            // must still appear in the views, the indicator and the play range.
            break;
        }
        // The sky and the sun have no trajectory.
        auto* object = dynamic_cast<C3dObject*>(item);
        if (object && item->FamilyCode() != TransportCode("sky0") && item->TypeCode() != TransportCode("sunl"))
            if (int32_t err = object->UpdateTrajectoryHandles()) {
                result = err;
                break;
            }
    }
    if (CDocWindowLink* link = Link_())
        link->InvalidateViews(false, true);
    UpdateKeyIndicator(true, true);
    UpdatePlayRange(true);
    ToFront();
    return result;
}

int32_t CTimePalette::TrackItemMenu(const C2iVector& where, CMenu& menu)
{
    constexpr int32_t kNothingChosen = 24;
    // An empty menu is not opened at all, and the result is the same as for a menu left without a
    // choice.
    if (menu.Used() == 0)
        return kNothingChosen;
    int32_t item = 0, channel = 0;
    C3dAnimBase* object = nullptr;
    int32_t result = kNothingChosen;
    if (TrackKeyMenu_(menu, where, item, object, channel) && object && object->IsValid()) {
        // Item 1 keys every channel, items from 3 the chosen channel; item 2 (the separator)
        // records nothing.
        std::vector<C3dAnimBase*> items;
        if (item == 1 || item >= 3)
            items.push_back(object);
        if (int32_t err = RecordKeys_(items, item == 1 ? -1 : channel))
            return err;
    } else {
        ToFront();
    }
    return result;
}

// ---- Deleting keys ---------------------------------------------------------------------------------

int32_t CTimePalette::DeleteKeys(bool shift, bool option, bool command)
{
    w3dCAnimManager* clock = Clock_();
    C3dDocument* document = Document_();
    CDocWindowLink* link = Link_();
    if (!clock || !document)
        return kTransportHandled;
    // All variants act at this one time. Without modifiers the keys at it are removed, Shift
    // removes whole timelines, and Shift, Option and Command together clear every object and the
    // sky.
    const double t = clock->AnimationTime();
    if (shift && option && command) {
        C3dObjectSpoolTable& objects = document->ObjectTable();
        CHolder held(&objects);
        if (!held.IsHeld())
            return kErrOutOfMemory;
        // Every animation of the scene goes at once: the deleted timelines are kept in an undo
        // step, so that the command can be taken back.
        std::vector<C3dAnimBase*> items;
        for (uint32_t i = 0; i < objects.Used(); ++i)
            if (auto* object = dynamic_cast<C3dObject*>(*objects[i]); object && object->IsValid())
                items.push_back(object);
        if (C3dAnimBase* sky = document->Sky())
            items.push_back(sky);
        auto* undo = new (std::nothrow) CDeleteMarkerAction(document);
        if (!undo)
            return kErrOutOfMemory;
        // All timelines are gathered before the first one is deleted. A failure here leaves the
        // animation as it was, and the action is simply discarded.
        for (C3dAnimBase* item : items)
            if (int32_t err = undo->AddTimelines(item)) {
                delete undo;
                return err;
            }
        for (C3dAnimBase* item : items)
            if (int32_t err = item->DeleteAllTimelines(true)) {
                // Some items may already have lost their timelines, so the action is posted even
                // on failure, which lets the user take those deletions back.
                document->UndoManager().PostAction(undo);
                return err;
            }
        if (int32_t err = document->UndoManager().PostAction(undo))
            return err;
        if (CAppl* appl = appl_)
            appl->NotifyError("All keyframes on all objects were deleted.");
        if (link)
            link->InvalidateViews(false, true);
        UpdateKeyIndicator(true, false);
        return kNoErr;
    }
    C3dObjectTable* list = document->Selection().list;
    if (list && list->Used()) {
        for (uint32_t i = 0; i < list->Used(); ++i) {
            C3dObject* object = *(*list)[i];
            if (!object || !object->IsValid())
                continue;
            // The highest channel to clear, depending on the kind of object. A cone light is
            // cleared from 0 to 16 and a camera from 0 to 13, while an object that matches no case
            // keeps 6.
            uint32_t last = 6;
            const uint32_t family = object->FamilyCode(), type = object->TypeCode();
            if (family == TransportCode("camr"))
                last = 13;
            else if (family == TransportCode("lght"))
                last = type == TransportCode("cone") || type == TransportCode("cyln")   ? 16
                       : type == TransportCode("cube") || type == TransportCode("pyrm") ? 17
                                                                                         : 15;
            else if (type == TransportCode("toru"))
                last = 8;
            else if (type == TransportCode("path"))
                last = 7;
            if (shift)
                object->Timelines().DeleteTimelinesInRange(0, last);
            else if (int32_t err = object->Timelines().RemoveKeysAtInRange(&t, 0, last))
                return err;
            // The trajectory is drawn from the keys, so its handles must follow the deletion.
            if (int32_t err = object->UpdateTrajectoryHandles())
                return err;
            // In animation mode the object is evaluated again, so that it takes the values the
            // remaining keys give at this time. With the mode off it keeps its present values.
            if (clock->AnimationMode()) {
                uint8_t changed = 0;
                if (int32_t err = object->EvaluateAtTime(&t, &changed, -1))
                    return err;
            }
        }
        if (link)
            link->InvalidateViews(false, true);
    } else {
        C3dAnimBase* sky = document->Sky();
        C3dAnimBase* sun = document->SunLight();
        C3dObject* camera = document->CurrentCamera();
        // The camera's keys are deleted without a selection only under the condition
        // TransportRanges uses, so stepping and deleting agree on when the camera takes part.
        const bool scene = camera && camera == document->StandardCamera(0);
        if (shift) {
            if (sky)
                sky->Timelines().DeleteTimelines();
            if (sun)
                sun->Timelines().DeleteTimelinesInRange(16, 18);
            if (scene)
                camera->Timelines().DeleteTimelines();
        } else {
            if (sky)
                if (int32_t err = sky->Timelines().RemoveKeysAt(&t))
                    return err;
            if (sun)
                if (int32_t err = sun->Timelines().RemoveKeysAtInRange(&t, 16, 18))
                    return err;
            if (scene)
                if (int32_t err = camera->Timelines().RemoveKeysAt(&t))
                    return err;
            if (clock->AnimationMode()) {
                uint8_t changed = 0;
                // The camera is passed as null when it does not take part, and the test in the
                // loop skips it along with a missing sky or sun.
                for (C3dAnimBase* e : {sky, sun, static_cast<C3dAnimBase*>(scene ? camera : nullptr)})
                    if (e)
                        if (int32_t err = e->EvaluateAtTime(&t, &changed, -1))
                            return err;
            }
        }
    }
    // No snap here: with the key at this time gone, the indicator should go dark and not pull the
    // clock to a neighbouring key.
    UpdateKeyIndicator(true, false);
    return kTransportHandled;
}
