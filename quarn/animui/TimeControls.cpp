/*
 * Drives a time line strip: it binds named elements to mouse procedures, turns their messages into
 * changes of the animation clock, and redraws scrubber, time text, ticks and range bars to match.
 * HandleMessage sorts the messages, passing clicks to HandleClick_ and drags to TrackMove;
 * characters come in through HandleKey. SetupElements must succeed before these have any effect.
 * The visible window starts at origin_ and is span_ seconds long, with secondsPerPixel_ as its
 * scale. Playback either evaluates frames live in Play or replays recorded ones in
 * PlayPreviewMovie.
 */
#include "quarn/animui/TimeControls.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/controls/RollOver.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/3dDocument.h"

// The button left in its pressed look by PressedImageButtonProc, until ReleaseHeldButtonImage
// resets and forgets it. Being static, it is shared by all strips.
CImElement* CTimeControls::sHeldButton = nullptr;

namespace {

// Marks a message as consumed. It is not an error, though it is nonzero, so results are compared
// with it before they count as failures.
constexpr int32_t kStripHandled = 26;
constexpr uint32_t kStripKeyDown = 256;
// A held step button repeats once more than this many ticks have passed since its last step.
constexpr uint32_t kStripRepeatTicks = 10;
// Must stay equal to kTimeControlsInterrupted below: PlayMovie compares the result of PlayFrames
// with this constant.
constexpr int32_t kStripInterrupted = 27;
// The element that HoverButtonProc last highlighted, or null. It is only a reference for comparing
// and redrawing; nothing here deletes through it.
CElement* gStripHover = nullptr;

// The strip that owns an element: the host canvas keeps it as its strip.
CImElement* StripImage(CElement* parent, const char* name)
{
    CElement* found = nullptr;
    if (!parent || CUIHostCanvas::FindGetDescElementProcs(parent, name, found, nullptr, nullptr, nullptr) != kNoErr)
        return nullptr;
    // An element that is not an image gives null, the same answer as a missing one.
    return dynamic_cast<CImElement*>(found);
}

bool StripShift()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ShiftDown();
}

bool StripOption()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->OptionDown();
}

bool StripButtonDown()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->ButtonStillDown();
}

// Whether the pointer lies over the element.
bool StripPointerOver(const CElement* element)
{
    const C2iVector at = element->PointerLoc();
    const CiRect r = element->LocalLocation();
    // The right and bottom edges lie outside: a rectangle from 0 to 20 covers the positions 0 to
    // 19.
    return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

// Whether a button press waits in the queue while the pointer lies over "stop".
bool StripPressWaitsOverStop(const CElement* stop)
{
    MSG message;
    // The final false leaves the press in the queue, so looking for it does not consume it.
    if (!stop || !platform::PeekMessage(message, HWND(0), WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, false))
        return false;
    // Tests where the pointer is now, while ButtonPressWaitsOver further down tests the position
    // stored in the message.
    return StripPointerOver(stop);
}

} // namespace

CTimeControls::CTimeControls() : entries_(CDynParms(0, 32)) {}

CTimeControls::~CTimeControls()
{
    ClearEntries();
    if (gStripHover && strip_)
        gStripHover = nullptr;
}

// A clock set on the strip wins; otherwise the linked document supplies its own. It is looked up
// on each call and is null when there is neither, so callers must test it before use.
w3dCAnimManager* CTimeControls::Clock() const
{
    if (clock_)
        return clock_;
    CDocWindowLink* link = CDocWindowLink::sDocWindowLink;
    return link ? &link->LinkedDocument().Clock() : nullptr;
}

CElement* CTimeControls::Bound(const char* name) const
{
    // Stays null when there is no strip, no name or no match.
    CElement* found = nullptr;
    if (strip_ && name)
        strip_->FindByPathName(name, found);
    return found;
}

// ---- Set-up ---------------------------------------------------------------------------------------

int32_t CTimeControls::SetupElements(CElement* strip)
{
    if (!strip)
        return kErrInvalidParameter;
    // Host and resources come from the strip's root. A root that is no UI host leaves both null,
    // and set-up still goes on: without resources the key commands are simply not read.
    auto* root = dynamic_cast<CUIHostElement*>(strip->Root());
    CUIHostCanvas* host = root ? root->UIHoCanvas() : nullptr;
    return SetupElements(host, strip, host ? host->ResEnv() : nullptr, true);
}

// Finds every element the strip needs, attaches its procedures and keeps the pointers other
// methods use. A missing element ends it with kErrNotFound. Since setUp_ is set only near the end,
// HandleMessage, HandleKey and Refresh stay inert after a failure. The scaleRight flag chooses
// between the two names the zoom handle can have.
int32_t CTimeControls::SetupElements(CUIHostCanvas* host, CElement* strip, CResourceEnv* env, bool scaleRight)
{
    if (!strip)
        return kErrInvalidParameter;
    // Once set up, a further call binds nothing again and only brings the strip up to date with
    // the clock.
    if (setUp_)
        return Refresh(false, false);
    host_ = host;
    env_ = env;
    strip_ = strip;
    using Proc = CElement::TButtonProc;
    // Each row gives a name, the procedure for a press, the one for hovering, and where to keep
    // the image. A null last column means that the element must exist but is not remembered.
    const struct {
        const char* name;
        Proc button;
        CElement::THeartbeatProc heartbeat;
        CImElement** out;
    } bindings[] = {
        {"add key", &CUIHostCanvas::DefLocalNotifyButton, &HoverButtonProc, nullptr},
        {"del key", &CUIHostCanvas::DefLocalNotifyButton, &HoverButtonProc, nullptr},
        {"time options", &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr},
        {"scrubber", &TrackButton, nullptr, &scrubber_},
        {"start", &PressedImageButtonProc, nullptr, nullptr},
        {"end", &PressedImageButtonProc, nullptr, nullptr},
        {"prev", &CUIHostCanvas::DefLocalNotifyButton, &HoverButtonProc, &prev_},
        {"next", &CUIHostCanvas::DefLocalNotifyButton, &HoverButtonProc, &next_},
        {"play", &PressedImageButtonProc, nullptr, &play_},
        {"stop", &PressedImageButtonProc, nullptr, &stop_},
        {scaleRight ? "scale right" : "scale right te", &CUIHostCanvas::DefHVirtualTracking, nullptr, &scale_},
        {"key", nullptr, nullptr, &key_},
        {"auto key", &CUIHostCanvas::DefLocalNotifyButton, &HoverButtonProc, &autoKey_},
    };
    for (const auto& b : bindings) {
        CElement* found = nullptr;
        if (CUIHostCanvas::FindGetDescElementProcs(strip, b.name, found, b.button, b.heartbeat, nullptr) != kNoErr ||
            !found)
            return kErrNotFound;
        if (b.out) {
            *b.out = dynamic_cast<CImElement*>(found);
            // An element that is to be kept must really be an image; a text element named "play",
            // for instance, fails the set-up.
            if (!*b.out)
                return kErrNotFound;
        }
    }
    // "ok" and "cancel" are the host's: it binds them (or hides them) itself.
    CElement* smpte = nullptr;
    if (CUIHostCanvas::FindGetDescElementProcs(strip, "smpte", smpte, &TrackButton, nullptr, nullptr) != kNoErr ||
        !(smpte_ = dynamic_cast<CTxElement*>(smpte)))
        return kErrNotFound;
    const CiRect r = smpte_->Location();
    smpte_->SetLocation(CiRect(r.top, r.left, r.bottom, r.right + 10), false);
    for (int32_t i = 0; i < kMemoryDots; ++i) {
        // Element names count from 1 but the array from 0, so "memory dot 1" is dots_[0].
        // HandleClick_ takes the 1 off again.
        char name[32];
        std::snprintf(name, sizeof name, "memory dot %d", int(i + 1));
        CElement* found = nullptr;
        if (CUIHostCanvas::FindGetDescElementProcs(strip, name, found, &MemoryDotProc, nullptr, nullptr) != kNoErr ||
            !(dots_[i] = dynamic_cast<CImElement*>(found)))
            return kErrNotFound;
        dots_[i]->SetUserData(CExObject::kUserData2, i);
    }
    if (CUIHostCanvas::FindGetDescElementProcs(strip, "guideline", guideline_, &CUIHostCanvas::DefLocalNotifyButton,
                                               nullptr, nullptr) != kNoErr ||
        !guideline_)
        return kErrNotFound;
    // The guideline's place at set-up is the reference for all later geometry: RecomputeSpan takes
    // its width, PlaceMarker its edges and LayoutTimeline the limit of its bars.
    guidelineRect_ = guideline_->Location();
    workingCap_ = nullptr;
    CElement* cap = nullptr;
    if (CUIHostCanvas::FindGetDescElementProcs(guideline_, "guide working cap right", cap,
                                               &CUIHostCanvas::DefHVirtualTracking, nullptr, nullptr) != kNoErr ||
        !(workingCap_ = dynamic_cast<CImElement*>(cap)))
        return kErrNotFound;
    if (CUIHostCanvas::FindGetDescElementProcs(guideline_, "guide working", workingBar_, nullptr, nullptr, nullptr) ||
        CUIHostCanvas::FindGetDescElementProcs(guideline_, "guide recorded", recordedBar_, nullptr, nullptr, nullptr))
        return kErrNotFound;
    if (!(ticker_ = StripImage(guideline_, "guide ticker area")))
        return kErrNotFound;
    CImParms tickParms;
    // The ticker gets a picture of exactly its own size, which DrawTicks paints pixel by pixel.
    if (auto* ticks = new (std::nothrow) CImage(CImCreation(CUIHostCanvas::SpoolEnv(),
                                                            uint32_t(ticker_->Location().Width()),
                                                            uint32_t(ticker_->Location().Height())),
                                                tickParms)) {
        // A picture the ticker did not take is deleted here. Set-up continues all the same, as
        // DrawTicks returns early when the ticker has no picture.
        if (!ticks->IsValid() || ticker_->SetImage(ticks, false, true, false, false, false) != kNoErr)
            delete ticks;
    }
    // A missing key command resource is tolerated; any other read error ends the set-up while
    // setUp_ is still unset.
    if (env_)
        if (int32_t err = ReadKeyCommands(*env_, keyCommands_))
            if (err != kErrNotFound)
                return err;
    origin_ = 0.0;
    // Must come before Refresh, which does nothing while this is zero.
    setUp_ = 1;
    // Comes before Refresh because showing the time scrolls the window, and ScrollToTime needs a
    // valid span_.
    RecomputeSpan();
    Refresh(false, true);
    LayoutTimeline();
    PlaceMarker(0.0, 0.5, scrubber_);
    return kNoErr;
}

// ---- Messages -------------------------------------------------------------------------------------

int32_t CTimeControls::HandleMessage(CUIMessage* message)
{
    if (!message || !setUp_)
        return 0;
    // A message without a name is treated as having an empty one, so the comparisons below need no
    // null test.
    const char* name = message->IDName() ? message->IDName() : "";
    const auto is = [name](const char* n) { return UINameIs(name, n); };
    const bool forStrip = message->GroupEqual("time controls") || message->GroupEqual("Pnel Timeline");
    // Messages of other groups may ask the strip by name to catch up. This happens before the
    // tests for visibility and group, so even a hidden strip follows.
    if (!message->GroupEqual("time controls")) {
        if (is("time controls")) {
            Refresh(false, false);
            LayoutTimeline();
        } else if (is("update items")) {
            Refresh(false, false);
        }
    }
    if (host_ && !host_->Visible())
        return 0;
    if (!forStrip)
        return 0;
    w3dCAnimManager* clock = Clock();
    CAppl* appl = CAppl::Appl();
    const int32_t kind = message->MsgType();
    // Dragging this cap changes the duration. Meanwhile the scrubber is hidden and the time text
    // shows the duration. Whether the command key was down at the start decides scale-on-change
    // for the whole drag; the track end switches it off again.
    if (is("guide working cap right") && clock) {
        if (kind == CUIMessage::kUIMsgTrackBegin) {
            accumulator_ = 0;
            dragStartDuration_ = clock->Duration();
            dragValue_ = clock->Duration();
            scrubber_->Hide(true);
            if (smpte_)
                CUIHostCanvas::SetTxLocalString(smpte_, clock->FormatTime(clock->Duration()), true, -1);
            clock->SetScaleOnChange(appl && appl->CommandDown());
            return kStripHandled;
        }
        if (kind == CUIMessage::kUIMsgTrack)
            return TrackMove(message);
        if (kind == CUIMessage::kUIMsgTrackEnd) {
            ShowCurrentTime();
            scrubber_->Show(true);
            clock->SetScaleOnChange(false);
            return kStripHandled;
        }
    }
    switch (kind) {
    case CUIMessage::kUIMsgNotify:
        return HandleClick_(message);
    case CUIMessage::kUIMsgTrackBegin:
        if (is("scale right") || is("scale right te") || is("panel time scale icon")) {
            accumulator_ = 0;
            if (scale_) {
                // The zoom handle is fully lit during the drag, and the track end puts this
                // opacity back.
                savedScaleOpacity_ = scale_->ImOpacity();
                scale_->SetImOpacity(1.0f, true);
            }
            return kStripHandled;
        }
        if ((is("scrubber") || is("smpte")) && clock) {
            // The drag works on its own copy of the time. The animation mode is saved before it is
            // forced on, and only the track end restores it, so each begin needs its end.
            dragValue_ = clock->CurrentTime();
            savedAnimationMode_ = clock->AnimationMode();
            clock->SetAnimationMode(true);
            accumulator_ = 0;
            LayoutTimeline();
            return BeginStep() ? 0 : kStripHandled;
        }
        return 0;
    case CUIMessage::kUIMsgTrack:
        return TrackMove(message);
    case CUIMessage::kUIMsgTrackEnd:
        if ((is("scrubber") || is("smpte")) && clock) {
            // Minus one tells SnapCurrentTimeToStep to accept a move of up to a whole step. With
            // shift held the time stays exactly where it was dropped.
            if (!StripShift())
                SnapCurrentTimeToStep(-1.0);
            ScrollToTime(false, clock->CurrentTime());
            PlaceMarker(clock->CurrentTime(), 0.5, scrubber_);
            if (smpte_)
                CUIHostCanvas::SetTxLocalString(smpte_, clock->FormatCurrentTime(), true, -1);
            ResetPlayState();
            // Restored last, so that the snapping, the redrawing and the commands sent by
            // ResetPlayState still run in animation mode.
            clock->SetAnimationMode(savedAnimationMode_);
            return kStripHandled;
        }
        if (is("scale right") || is("scale right te") || is("panel time scale icon")) {
            scrubber_->Show(true);
            if (clock) {
                ScrollToTime(false, clock->CurrentTime());
                PlaceMarker(clock->CurrentTime(), 0.5, scrubber_);
            }
            if (scale_)
                scale_->SetImOpacity(savedScaleOpacity_, true);
            return kStripHandled;
        }
        return 0;
    default:
        return 0;
    }
}

// Answers kStripHandled for a click it consumed, 0 for a name it does not know or when there is no
// clock, and otherwise the error of the action. Helpers that return kNoErr have their answer
// turned into kStripHandled, since 0 would read as "not mine".
int32_t CTimeControls::HandleClick_(CUIMessage* message)
{
    const char* name = message->IDName() ? message->IDName() : "";
    const auto is = [name](const char* n) { return UINameIs(name, n); };
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return 0;
    // ClickGuideline sends this message on an option-click; the range then spans from 0 to the
    // duration.
    if (is("reset guide working")) {
        clock->SetPlayStartTime(0.0);
        clock->SetPlayEndTime(clock->Duration());
        LayoutTimeline();
        return kStripHandled;
    }
    if (is("guideline")) {
        const int32_t err = ClickGuideline(message->XY1());
        return err ? err : kStripHandled;
    }
    if (is("add key") || is("del key")) {
        // Cancelling counts as handled, not as a failure. The Refresh that follows updates the
        // strip whatever the answer, without calling the time-changed callback.
        const int32_t err = is("add key") ? AddKeyButton(message->XY0()) : DeleteKeyButton(message->XY0());
        Refresh(false, true);
        return err && err != kStripHandled && err != kStatusCancelled ? err : kStripHandled;
    }
    if (is("play")) {
        // A real error here refuses the play before anything has changed on the strip.
        if (int32_t err = Command_(kTimeChangeBegins))
            if (err != kStripHandled)
                return err;
        if (scrubber_)
            CUIHostCanvas::SetImage(scrubber_, 1u, true);
        // With preview playback the recorded movie plays (recorded first when stale); else the
        // host evaluates every frame.
        const int32_t err = enabled_ ? PlayPreviewMovie() : Play();
        if (scrubber_)
            CUIHostCanvas::SetImage(scrubber_, 0u, true);
        // The stop command goes out even after a failed play, so that each accepted begin has its
        // end. If both fail, the error of the play is the one returned.
        const int32_t told = Command_(kTellStopped);
        return err && err != kStripHandled ? err : told && told != kStripHandled ? told : kStripHandled;
    }
    if (is("start") || is("end"))
        return is("end") ? GoToEnd(false) : GoToStart(false);
    // With shift held the two step buttons move by single frames instead of keys.
    if (is("next"))
        return StripShift() ? StepFrameForward() : StepToNextKey();
    if (is("prev"))
        return StripShift() ? StepFrameBack() : StepToPreviousKey();
    if (is("stop"))
        return Stop();
    if (is("time options")) {
        const int32_t err = TimeOptionsMenu_(message->XY0());
        return err ? err : kStripHandled;
    }
    if (is("auto key"))
        return ToggleAnimationMode();
    // The name carries the dot and XY1().x the action that MemoryDotProc chose. The prefix has 11
    // characters, so "memory dot 3" gives index 2; a name without a number gives -1, which
    // MemoryDot rejects.
    if (std::strncmp(name, "memory dot ", 11) == 0) {
        const int32_t err = MemoryDot(std::atoi(name + 11) - 1, message->XY1().x);
        return err ? err : kStripHandled;
    }
    return 0;
}

int32_t CTimeControls::HandleKey(CPlatformData& data)
{
    // Only character messages act. Key-down messages are turned away, so that one press does not
    // move the clock twice.
    if (!setUp_ || data.Message() == kStripKeyDown || !data.IsCharMsg())
        return 0;
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return 0;
    if (data.ShiftWasDown() || data.OptionWasDown())
        return 0;
    const int32_t key = int32_t(data.CharCode());
    // Slots 0, 1 and 2 of the key commands are play, start and end. From the keyboard the play is
    // always the live one, even when preview playback is enabled.
    if (CKeyCommands::Matches(0, keyCommands_, key)) {
        Command_(kTimeChangeBegins);
        const int32_t err = Play();
        Command_(kTellStopped);
        return err ? err : kStripHandled;
    }
    if (CKeyCommands::Matches(1, keyCommands_, key))
        return GoToStart(true);
    if (CKeyCommands::Matches(2, keyCommands_, key))
        return GoToEnd(true);
    if (key == ',' || key == '.') {
        const uint32_t frames = StepFrameCount_();
        const uint32_t frame = clock->CurrentFrame();
        // The mode is forced on for the move and its evaluation, then put back whether or not
        // Refresh failed.
        const bool mode = clock->AnimationMode();
        clock->SetAnimationMode(true);
        clock->SetCurrentFrame(key == '.' ? frame + frames : frame - frames);
        const int32_t err = Refresh(true, false);
        clock->SetAnimationMode(mode);
        return err ? err : kStripHandled;
    }
    if (key == '<' || key == '>')
        return key == '>' ? StepToNextKey() : StepToPreviousKey();
    return 0;
}

// Turns the clock's step unit into a number of frames. Units 4 to 6 stand for 1, 2 and 5 seconds,
// cut to whole frames: at 29.97 frames per second, unit 4 gives 29 and unit 5 gives 59. An unknown
// unit gives 0, so the comma and period keys then leave the frame as it is.
uint32_t CTimeControls::StepFrameCount_() const
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return 0;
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

// ---- The time line --------------------------------------------------------------------------------

int32_t CTimeControls::Refresh(bool flag, bool skipEvaluation)
{
    w3dCAnimManager* clock = Clock();
    if (!setUp_ || !clock)
        return kNoErr;
    ShowCurrentTime();
    // With skipEvaluation the strip is redrawn but the callback is not told. An error from the
    // callback returns at once and leaves the memory dots as they were.
    if (!skipEvaluation)
        if (int32_t err = NotifyTimeChanged(clock->AnimationTime(), flag))
            return err;
    if (eventProc_)
        UpdatePlayHilite(false);
    highlightedDot_ = nullptr;
    for (int32_t i = 0; i < kMemoryDots; ++i) {
        CImElement* dot = dots_[i];
        if (!dot)
            continue;
        // An empty dot holds -1 and is made fully transparent. MemoryDotProc reads this opacity
        // back to tell a stored dot from an empty one, so it is more than decoration.
        dot->SetImOpacity(clock->MemoryDot(uint32_t(i)) == -1.0 ? 0.0f : 1.0f, true);
        const bool current = i == clock->SelectedDot();
        CUIHostCanvas::SetImage(dot, current ? 1u : 0u, true);
        if (current)
            highlightedDot_ = dot;
    }
    return kNoErr;
}

// The seconds that fit in the guideline: 600 pixels at 0.01 seconds per pixel make 6 seconds. It
// has to run after a change of secondsPerPixel_, or ScrollToTime works with the old window.
void CTimeControls::RecomputeSpan()
{
    span_ = double(guidelineRect_.Width()) * double(secondsPerPixel_);
    DrawTicks(true);
}

// Shifts the window by the least amount that brings t into view. With origin_ at 2 and span_ at 6,
// a t of 9 moves the origin to 3, a t of 1 moves it to 1, and a t of 5 leaves it alone.
void CTimeControls::ScrollToTime(bool force, double t)
{
    const double old = origin_;
    if (t > origin_ + span_)
        origin_ = t - span_;
    if (t < origin_)
        origin_ = t;
    // Written as a negated comparison so that a NaN origin becomes 0 as well as a negative one.
    if (!(origin_ >= 0.0))
        origin_ = 0.0;
    // Ticks and bars are redone only when the window really moved. A caller that changed something
    // else, such as the duration, passes force.
    if (std::fabs(origin_ - old) >= 1e-10 || force) {
        DrawTicks(true);
        LayoutTimeline();
    }
}

// Places the element so that the given fraction of its width falls on the pixel of t. With origin_
// at 2, 0.01 seconds per pixel and the guideline starting at 50, a t of 3 lies at pixel 150; a
// marker 10 wide with fraction 0.5 then starts at 145.
void CTimeControls::PlaceMarker(double t, double fraction, CElement* element)
{
    if (!element)
        return;
    const CiRect r = element->Location();
    double p = (t - origin_) / double(secondsPerPixel_) + double(guidelineRect_.left);
    // Only NaN differs from itself. It is replaced here, and huge values are bounded below,
    // because converting either to an integer would be undefined.
    if (!(p == p))
        p = guidelineRect_.left;
    p = std::min(p, double(guidelineRect_.right));
    p = std::max(p, -1e9);
    const int32_t x = int32_t(p);
    const int32_t left = x - int32_t(double(r.Width()) * fraction);
    element->SetLocation(CiRect(r.top, left, r.bottom, left + r.Width()), true);
}

// Moves the clock to the step SnapToStep picks, but only if that lies within the tolerance;
// otherwise the time stays. A negative tolerance means one whole step. The tiny addition lets a
// move of exactly the tolerance pass despite rounding.
void CTimeControls::SnapCurrentTimeToStep(double tolerance)
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return;
    const double step = clock->StepDuration(0);
    if (tolerance < 0.0)
        tolerance = step;
    double snapped = std::max(0.0, clock->CurrentTime());
    const double move = SnapToStep(step, snapped);
    if (move <= tolerance + 1e-10)
        clock->SetCurrentTime(snapped);
}

int32_t CTimeControls::ToggleAnimationMode()
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kStripHandled;
    clock->SetAnimationMode(!clock->AnimationMode());
    if (autoKey_) {
        // The image is exchanged without drawing; the opacity change after it draws both at once.
        CUIHostCanvas::SetImage(autoKey_, clock->AnimationMode() ? 1u : 0u, false);
        autoKey_->SetImOpacity(clock->AnimationMode() ? 1.0f : 0.0f, true);
    }
    return kStripHandled;
}

// Puts the strip into its moving look and asks whether the time may change. kStripHandled is
// folded into kNoErr, so callers can take any nonzero answer as a refusal. ResetPlayState is the
// counterpart that ends the move.
int32_t CTimeControls::BeginStep()
{
    ReleaseHeldButtonImage();
    if (highlightedDot_) {
        CUIHostCanvas::SetImage(highlightedDot_, 0u, true);
        highlightedDot_ = nullptr;
    }
    if (scrubber_)
        CUIHostCanvas::SetImage(scrubber_, 1u, true);
    const int32_t answer = Command_(kTimeChangeBegins);
    return answer == kStripHandled ? kNoErr : answer;
}

// Takes the clock to time 0, not to the start of the play range, and tells the callback. The
// pressed image is held for two more ticks so that the click can be seen even when evaluation
// takes no time, and it is reset even when the callback fails.
int32_t CTimeControls::Stop()
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kStripHandled;
    if (stop_)
        CUIHostCanvas::SetImage(stop_, 1u, true);
    clock->SetAnimationTime(0.0);
    clock->SetPlayingBackward(false);
    ShowCurrentTime();
    const int32_t err = NotifyTimeChanged(clock->AnimationTime(), false);
    CTimer wait;
    wait.DelayTicks(2);
    if (stop_)
        CUIHostCanvas::SetImage(stop_, 0u, true);
    return err ? err : kStripHandled;
}

// A plain click moves the nearer end of the play range to the pointer and then drags it. With
// command the end goes to the current time and no drag follows; with option the range is dropped.
int32_t CTimeControls::ClickGuideline(const C2iVector& point)
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kNoErr;
    CAppl* appl = CAppl::Appl();
    if (StripOption()) {
        clock->SetRangeSet(false);
        CUIMessage reset(CUIMessage::kUIMsgNotify, "reset guide working", nullptr, "time controls",
                         CUIMessage::kMsgLocal);
        return HandleMessage(&reset) == kStripHandled ? kNoErr : kNoErr;
    }
    const double fps = clock->FrameRate();
    double t = origin_ + double(point.x) * double(secondsPerPixel_);
    // Rounds to the nearest frame unless shift is held. At 24 frames per second a t of 1.03 is
    // 24.72 frames; adding 0.5 and cutting gives 25, which is about 1.042 seconds.
    if (!StripShift())
        t = 1.0 / fps * double(int64_t(std::max(0.0, t * fps + 0.5)));
    // Must be set before the ends are changed: as long as no range is set, LayoutTimeline
    // overwrites both ends with 0 and the duration.
    clock->SetRangeSet(true);
    // The middle of the range decides which end moves. In a range from 2 to 6, a click at 3 moves
    // the start, and one at 4 or later moves the end.
    const bool movesStart = t < (clock->PlayRangeStart() + clock->PlayRangeEnd()) / 2.0;
    if (appl && appl->CommandDown()) {
        if (movesStart)
            clock->SetPlayStartTime(clock->CurrentTime());
        else
            clock->SetPlayEndTime(clock->CurrentTime());
        return LayoutTimeline();
    }
    if (movesStart)
        clock->SetPlayStartTime(t);
    else
        clock->SetPlayEndTime(t);
    LayoutTimeline();
    if (appl) {
        CPointerHider hidden;
        C2iVector last = appl->PointerLoc(), at = last;
        int32_t pixels = 0;
        while (appl->TrackMouseDown(at)) {
            const int32_t dx = at.x - last.x;
            last = at;
            if (dx == 0)
                continue;
            // With shift the end follows the pointer exactly, otherwise it goes by whole frames.
            // Both ways clamp against the other end, so start and end cannot cross.
            if (StripShift()) {
                const double move = double(dx) * double(secondsPerPixel_);
                if (movesStart)
                    clock->SetPlayStartTime(std::clamp(clock->PlayRangeStart() + move, 0.0, clock->PlayRangeEnd()));
                else
                    clock->SetPlayEndTime(
                        std::clamp(clock->PlayRangeEnd() + move, clock->PlayRangeStart(), clock->Duration()));
            } else {
                // Pixels add up until they are worth a frame. At 0.01 seconds per pixel and 24
                // frames per second one pixel is 0.24 of a frame, so four pixels do nothing and
                // the fifth moves the end by one.
                pixels += dx;
                const int64_t frames = int64_t(double(pixels) * double(secondsPerPixel_) * fps);
                if (frames == 0)
                    continue;
                pixels = 0;
                // Signed 64-bit values let a move to the left of frame 0 become a negative number
                // that the clamp can catch; unsigned frames would wrap around.
                const int64_t first = clock->RangeFirst(), lastFrame = clock->RangeLast();
                if (movesStart)
                    clock->SetPlayStartFrame(uint32_t(std::clamp<int64_t>(first + frames, 0, lastFrame)));
                else
                    clock->SetPlayEndFrame(
                        uint32_t(std::clamp<int64_t>(lastFrame + frames, first, int64_t(clock->DurationFrames()))));
            }
            LayoutTimeline();
            if (smpte_)
                CUIHostCanvas::SetTxLocalString(
                    smpte_, clock->FormatTime(movesStart ? clock->PlayRangeStart() : clock->PlayRangeEnd()), true, -1);
        }
    }
    // The field showed the moving end during the drag, so the current time has to be written back.
    if (smpte_)
        CUIHostCanvas::SetTxLocalString(smpte_, clock->FormatCurrentTime(), true, -1);
    // A range that covers everything counts as no range, so that it grows and shrinks with later
    // changes of the duration.
    if (clock->PlayRangeStart() == 0.0 && clock->PlayRangeEnd() == clock->Duration())
        clock->SetRangeSet(false);
    return kNoErr;
}

// Applies one step of a drag. The distance in XY1 is the movement since the previous step, not
// since the start, so it is added to what dragValue_ or accumulator_ already holds.
int32_t CTimeControls::TrackMove(CUIMessage* message)
{
    const char* name = message->IDName() ? message->IDName() : "";
    const auto is = [name](const char* n) { return UINameIs(name, n); };
    const int32_t dx = message->XY1().x;
    w3dCAnimManager* clock = Clock();
    if (is("scale right") || is("scale right te") || is("panel time scale icon"))
        return Zoom(dx);
    if (!clock || dx == 0)
        return kStripHandled;
    const double step = clock->StepDuration(0);
    // The snapping distance follows the zoom: at 0.01 seconds per pixel it is 0.8 of a step, and
    // it shrinks as the view is enlarged.
    const double near = step * double(secondsPerPixel_) * 80.0;
    if (is("scrubber") || is("smpte")) {
        // The unsnapped position is kept apart from the clock. Were dx added to the snapped time
        // instead, slow movements would be pulled back to the same step each time.
        dragValue_ = std::max(0.0, dragValue_ + double(dx) * double(secondsPerPixel_));
        const double before = clock->CurrentTime();
        clock->SetCurrentTime(dragValue_);
        if (!StripShift())
            SnapCurrentTimeToStep(near);
        if (StripShift() || std::fabs(clock->CurrentTime() - before) >= 1e-10)
            ShowCurrentTime();
        // With option held the scrubber and the text still follow the pointer, but the
        // time-changed callback is not told of the move.
        if (!StripOption()) {
            if (int32_t err = NotifyTimeChanged(clock->AnimationTime(), false))
                return err;
            UpdatePlayHilite(false);
        }
        return kStripHandled;
    }
    if (!is("guide working cap right"))
        return 0;
    const double fps = clock->FrameRate();
    // Shift drags the duration freely in time and snaps it when a step is near; option held as
    // well turns the snapping off.
    if (StripShift()) {
        dragValue_ = std::max(0.0, dragValue_ + double(dx) * double(secondsPerPixel_));
        double snapped = dragValue_;
        const double move = SnapToStep(step, snapped);
        clock->ChangeDuration(!StripOption() && move <= near + 1e-10 ? snapped : dragValue_, clock->ScaleOnChange());
    } else {
        // Without shift the duration changes by whole frames. At 24 frames per second and 0.01
        // seconds per pixel a frame is about 4.17 pixels wide, so four pixels are saved up and the
        // fifth makes the change.
        accumulator_ += dx;
        const double perFrame = (1.0 / fps) / double(secondsPerPixel_);
        if (std::fabs(double(accumulator_)) < perFrame)
            return kStripHandled;
        const int64_t frames = int64_t(double(accumulator_) / perFrame);
        const double f = fps * clock->Duration();
        int64_t n = int64_t(f);
        // Shrinking from a duration between two frames goes first to the whole frame below it.
        // From 48.5 frames, one frame less gives 48 and not 47; one frame more gives 49.
        if (f - double(n) >= 1e-10 && accumulator_ < 0)
            n += 1;
        n += frames;
        if (n < 1)
            n = 0;
        clock->ChangeDuration(double(n) / fps, clock->ScaleOnChange());
        accumulator_ = 0;
    }
    // Forced, because the bars must be laid out for the new duration even when the window did not
    // scroll.
    ScrollToTime(true, clock->Duration());
    if (smpte_)
        CUIHostCanvas::SetTxLocalString(smpte_, clock->FormatTime(clock->Duration()), true, -1);
    return kStripHandled;
}

int32_t CTimeControls::Zoom(int32_t dx)
{
    if (dx == 0)
        return kStripHandled;
    // Only the sign of dx counts: each message changes the scale by the same small amount, however
    // far the pointer went. Moving right puts more time into each pixel.
    secondsPerPixel_ += dx > 0 ? 0.001f : -0.001f;
    secondsPerPixel_ = std::clamp(secondsPerPixel_, kMinSecondsPerPixel, kMaxSecondsPerPixel);
    // The new span must be known before the tests and the scrolling below, which compare times
    // with it.
    RecomputeSpan();
    w3dCAnimManager* clock = Clock();
    int32_t result = kStripHandled;
    if (clock) {
        const double t = clock->CurrentTime();
        // If zooming in pushed the current time out of the window, the clock itself moves to the
        // nearer edge and the callback is told. With the origin at 0 and the span reduced to 4, a
        // clock at 5 is set to 4. Otherwise only the marker is placed anew.
        if (origin_ > t || origin_ + span_ < t) {
            clock->SetCurrentTime(origin_ > t ? origin_ : origin_ + span_);
            ScrollToTime(false, clock->CurrentTime());
            PlaceMarker(clock->CurrentTime(), 0.5, scrubber_);
            if (int32_t err = NotifyTimeChanged(clock->AnimationTime(), false))
                result = err;
        } else {
            ScrollToTime(false, t);
            PlaceMarker(t, 0.5, scrubber_);
        }
    }
    LayoutTimeline();
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink)
        link->ClearRenderIsCurrent();
    return result;
}

// Paints the whole ticker picture anew: background first, then one column for each step of the
// clock. The update flag only decides whether the ticker is also asked to redraw.
void CTimeControls::DrawTicks(bool update)
{
    if (!ticker_ || !ticker_->Image())
        return;
    CImNavigator pixels(ticker_->Image(), nullptr, true, true);
    if (!pixels.IsValid())
        return;
    const int32_t width = pixels.TotalX(), height = pixels.TotalY();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            *pixels.AtAbs(x, y) = CImVector(255u);
    w3dCAnimManager* clock = Clock();
    const double spacing = clock ? clock->StepDuration(0) / double(secondsPerPixel_) : 0.0;
    // Marks closer than three pixels are left out. The test also keeps out a spacing of 0, as when
    // there is no clock, with which the loop below would never end.
    if (spacing >= 3.0) {
        // Finds the first mark after the left edge. If the origin lies 25 pixels along and marks
        // are 10 apart, the remainder is 5, so the marks stand at 5, 15 and so on.
        const double first = spacing - std::fmod(origin_ / double(secondsPerPixel_), spacing);
        for (double at = first; at < double(width); at += spacing) {
            const int32_t x = int32_t(at);
            for (int32_t y = 0; y < height && x >= 0; ++y)
                *pixels.AtAbs(x, y) = CImVector(0x7FFFFFFFu);
        }
    }
    if (update)
        ticker_->Invalidated(true);
}

// Brings the play range into line with the duration, then places the recorded bar, the working bar
// and the cap. It may therefore change the clock's range and not only the drawing.
int32_t CTimeControls::LayoutTimeline()
{
    w3dCAnimManager* clock = Clock();
    if (!clock || !guideline_)
        return kNoErr;
    const double d = clock->Duration();
    if (clock->RangeSet()) {
        // A range pulled back to the duration no longer matches the recorded preview movie.
        if (clock->PlayRangeEnd() > d) {
            clock->SetPlayEndTime(d);
            nanoMovieValid_ = false;
        }
        // Tested after the end was corrected, not before. With a duration of 4, a range from 5 to
        // 8 first gets its end at 4, and then its start at 4 too.
        if (clock->PlayRangeStart() > clock->PlayRangeEnd()) {
            clock->SetPlayStartTime(clock->PlayRangeEnd());
            nanoMovieValid_ = false;
        }
    } else {
        // With no range set, the ends are kept equal to the whole duration, so code that plays or
        // records can read them without asking whether a range is set.
        clock->SetPlayStartTime(0.0);
        clock->SetPlayEndTime(d);
    }
    const int32_t width = guidelineRect_.Width();
    const double spp = double(secondsPerPixel_);
    // Counts from the left edge of the guideline itself, unlike PlaceMarker, which adds
    // guidelineRect_.left. NaN becomes 0, and the bounds keep the conversion within the integer
    // range.
    const auto pixel = [this, spp](double t) {
        const double p = (t - origin_) / spp;
        return p == p ? int32_t(std::clamp(p, -1e9, 1e9)) : 0;
    };
    const auto bar = [width](CElement* e, int32_t a, int32_t b) {
        const CiRect r = e->Location();
        e->SetLocation(CiRect(r.top, std::clamp(a, 0, width), r.bottom, std::clamp(b, 0, width)), false);
    };
    const CiRect cap = workingCap_->Location();
    const auto placeCap = [this, &cap](int32_t x) {
        const int32_t left = x - int32_t(cap.Width() * 0.5);
        workingCap_->SetLocation(CiRect(cap.top, left, cap.bottom, left + cap.Width()), false);
    };
    if (d > 0.0) {
        const int32_t t = pixel(d);
        const int32_t end = std::clamp(std::max(t, 0), 0, width);
        // The duration ends at or left of the window's edge, so no part of it is in view.
        if (end <= 0) {
            recordedBar_->Hide(false);
            workingBar_->Hide(false);
            workingCap_->Hide(false);
        } else {
            bar(recordedBar_, 0, end);
            bar(workingBar_, std::max(pixel(clock->PlayRangeStart()), 0), std::max(pixel(clock->PlayRangeEnd()), 0));
            // When the duration ends beyond the right edge the bars are cut there, but the cap is
            // hidden, as it would otherwise mark a false end.
            if (t > width) {
                workingCap_->Hide(false);
            } else {
                placeCap(end);
                workingCap_->Show(false);
            }
            recordedBar_->Show(false);
            workingBar_->Show(false);
        }
    } else {
        placeCap(0);
        recordedBar_->Hide(false);
        workingBar_->Hide(false);
    }
    // The bars and the cap were moved without drawing; one redraw of their parent shows all the
    // changes together.
    if (CElement* parent = recordedBar_->Parent())
        parent->Invalidated(true);
    if (scrubber_)
        scrubber_->Invalidated(true);
    return kNoErr;
}

void CTimeControls::ShowCurrentTime()
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return;
    // Scrolling comes first because it can change origin_, from which PlaceMarker works out the
    // position.
    ScrollToTime(false, clock->CurrentTime());
    PlaceMarker(clock->CurrentTime(), 0.5, scrubber_);
    if (smpte_)
        CUIHostCanvas::SetTxLocalString(smpte_, clock->FormatCurrentTime(), true, -1);
}

// Tells the outside world that the time moved: the recorded frame is shown if there is a valid
// movie, the key mark is renewed, and then the callback runs. Its answer is returned, and a
// nonzero one makes callers stop playing or stepping. Without a callback the answer is kNoErr.
int32_t CTimeControls::NotifyTimeChanged(double keyTime, bool playing)
{
    // A recorded preview movie shows the current frame in place of the lab's own drawing.
    if (nanoMovieValid_ && nanoMovie_.FrameCount() != 0) {
        w3dCAnimManager* clock = Clock();
        // A clock beyond the end of the movie shows the last frame. The test above made sure that
        // the count is not 0, so taking 1 off cannot wrap.
        const uint32_t frame = std::min(clock ? clock->CurrentFrame() : 0u, nanoMovie_.FrameCount() - 1);
        ShowNanoFrame_(int32_t(frame));
    }
    UpdatePlayHilite(false);
    return timeChangedProc_ ? timeChangedProc_(keyTime, playing) : kNoErr;
}

void CTimeControls::ShowNanoFrame_(int32_t frame)
{
    // The host's drawing surface is borrowed for this one frame. With a hidden host there is none,
    // and the movie is given a null destination. The movie lets go of the surface before it is
    // released, so that it does not keep a stale handle.
    HDC dc = host_ && host_->Visible() ? host_->DrawingDest() : nullptr;
    nanoMovie_.SetDestination(dc, nanoPreview_.area);
    nanoMovie_.ShowFrame(frame);
    nanoMovie_.LoadFrame(frame);
    nanoMovie_.SetDestination(nullptr, nanoPreview_.area);
    if (dc)
        host_->ReleaseDrawingDest(dc);
}

// Frames recorded from the former picture do not belong to the new one, so the movie is emptied
// and marked stale. The pointer is kept for later recordings; the picture has to stay alive as
// long as it is set here.
void CTimeControls::SetNanoPreview(CImage* preview)
{
    nanoPreviewImage_ = preview;
    nanoMovie_.SetDisplayImage(preview);
    nanoMovie_.Empty();
    nanoMovieValid_ = false;
}

// Runs the clock through the play range and has each frame drawn into the preview picture, which
// is then appended to nanoMovie_. It does nothing without a preview picture or a clock, or when
// replay is asked for. Mode and range are put back, but the current time is not; PlayMovie resets
// that itself.
int32_t CTimeControls::RecordNanoPreview(bool replay)
{
    w3dCAnimManager* clock = Clock();
    CAppl* appl = CAppl::Appl();
    if (!nanoPreviewImage_ || replay || !clock)
        return kNoErr;
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    if (appl)
        appl->FlushQueue();
    const double start = clock->PlayRangeStart(), end = clock->PlayRangeEnd();
    const int32_t playMode = clock->PlayMode();
    clock->SetCurrentTime(start);
    // In play-once mode StepFrame reports the end of the range, which is what ends the loop below.
    // The user's own mode returns afterwards.
    clock->SetPlayMode(w3dCAnimManager::kPlayOnce);
    nanoMovie_.Empty();
    // Cleared before the loop, so that a half-made movie is not taken for a complete one.
    nanoMovieValid_ = false;
    const float stopOpacity = stop_ ? stop_->ImOpacity() : 0.0f;
    int32_t result = kNoErr;
    for (;;) {
        ShowCurrentTime();
        UpdatePlayHilite(false);
        if (stop_)
            HoverButtonProc(stop_, stop_->PointerLoc());
        if ((result = Command_(kDrawNanoFrame)))
            break;
        // A frame that finds no memory is left out; the recording goes on.
        nanoMovie_.AppendFrame(nanoPreviewImage_);
        platform::PollInput();
        if (appl && appl->InterruptionInQueue()) {
            result = kStripInterrupted;
            break;
        }
        if (!clock->StepFrame())
            break;
    }
    if (result == kStripInterrupted) {
        if (appl)
            appl->FlushQueue();
        // After an interruption the first recorded frame is shown, but the movie stays marked as
        // stale, so the next play records it again.
        ShowNanoFrame_(0);
    }
    nanoMovieValid_ = result == kNoErr;
    if (stop_)
        stop_->SetImOpacity(stopOpacity, false);
    // The loop highlighted "stop" through HoverButtonProc. If it stayed registered, the next
    // pointer entry would count as no change and draw no highlight.
    if (gStripHover == stop_)
        gStripHover = nullptr;
    clock->SetPlayMode(playMode);
    clock->SetPlayStartTime(start);
    clock->SetPlayEndTime(end);
    clock->SetAnimationMode(mode);
    return result;
}

// Lights the key mark if kQueryKey is answered with kStripHandled and puts it out on any other
// answer. With force it is lit without asking.
int32_t CTimeControls::UpdatePlayHilite(bool force)
{
    const bool keyed = force || Command_(kQueryKey) == kStripHandled;
    if (key_)
        key_->SetImOpacity(keyed ? 1.0f : 0.0f, true);
    return kNoErr;
}

// Ends what BeginStep began: the scrubber gets its resting image back and kTellStopped goes out,
// whose answer is returned unfiltered.
int32_t CTimeControls::ResetPlayState()
{
    if (scrubber_)
        CUIHostCanvas::SetImage(scrubber_, 0u, true);
    UpdatePlayHilite(false);
    return Command_(kTellStopped);
}

// Code 0 stores the current time in the dot, 1 clears it, and any other value recalls it. An index
// outside the array, or a missing clock, gives kErrNotFound.
int32_t CTimeControls::MemoryDot(int32_t dot, int32_t code)
{
    w3dCAnimManager* clock = Clock();
    if (!clock || dot < 0 || dot >= kMemoryDots)
        return kErrNotFound;
    if (code == 0) {
        clock->SetMemoryDot(uint32_t(dot), clock->CurrentTime());
        clock->SetSelectedDot(dot);
        return kNoErr;
    }
    if (code == 1) {
        clock->SetMemoryDot(uint32_t(dot), -1.0);
        // Clearing the selected dot also drops the selection, or Refresh would go on marking an
        // empty dot as current.
        if (clock->SelectedDot() == dot)
            clock->SetSelectedDot(-1);
        return kNoErr;
    }
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    // An empty dot (-1) recalls time 0.
    clock->SetCurrentTime(std::max(clock->MemoryDot(uint32_t(dot)), 0.0));
    clock->SetSelectedDot(dot);
    ShowCurrentTime();
    const int32_t err = NotifyTimeChanged(clock->AnimationTime(), true);
    if (err == kNoErr)
        UpdatePlayHilite(false);
    clock->SetAnimationMode(mode);
    return err;
}

// Plays live, evaluating each frame, until the clock reports its end, input arrives, another
// program comes to the front, or the callback fails. All of these leave the loop without
// returning, so the mode and the look of the buttons are restored each time.
int32_t CTimeControls::Play()
{
    w3dCAnimManager* clock = Clock();
    CAppl* appl = CAppl::Appl();
    if (!clock || !appl)
        return kNoErr;
    ReleaseHeldButtonImage();
    // Both buttons come back to the look they had; "play" stays lit while the pointer is on it.
    const float playOpacity = play_ ? play_->ImOpacity() : 0.0f;
    // Both opacities are read before BeginPlay_, which changes them.
    const float stopOpacity = stop_ ? stop_->ImOpacity() : 0.0f;
    BeginPlay_(*clock, false);
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    // Milliseconds for each frame, cut to a whole number: 24 frames per second give 41. Rates
    // below 1 count as 1, which also rules out a division by 0.
    const uint32_t interval = 1000u / uint32_t(std::max(clock->FrameRate(), 1.0));
    int32_t result = kNoErr;
    CTimer frame;
    for (bool going = true; going;) {
        // The time is taken before drawing, so the wait further down fills only what drawing left
        // of the interval. Frames are not skipped to catch up.
        frame.RememberMilliSeconds();
        ShowCurrentTime();
        if (int32_t err = NotifyTimeChanged(clock->AnimationTime(), true)) {
            result = err;
            break;
        }
        UpdatePlayHilite(false);
        // "stop" keeps its roll-over while the clock runs.
        if (stop_)
            HoverButtonProc(stop_, stop_->PointerLoc());
        while (frame.DeltaMilliSeconds() < interval) {
            platform::PollInput();
            if (appl->InterruptionInQueue() || !appl->IsFrontProcess()) {
                going = false;
                break;
            }
        }
        if (going)
            going = clock->StepFrame();
    }
    clock->SetAnimationMode(mode);
    // Both records of a hovered element are cleared, since the loop drove the highlight itself and
    // the pointer may have left meanwhile.
    gStripHover = nullptr;
    rollover::SetHoveredElement(nullptr);
    if (stop_)
        stop_->SetImOpacity(stopOpacity, true);
    if (play_) {
        CUIHostCanvas::SetImage(play_, 0u, false);
        play_->SetImOpacity(StripPointerOver(play_) ? 1.0f : playOpacity, true);
    }
    // The press that stopped the play over "stop" is that button's.
    if (StripPressWaitsOverStop(stop_))
        Stop();
    // Must follow the test above, which needs the press still waiting in the queue.
    appl->FlushQueue();
    return result;
}

// Steps to a neighbouring key once, and again while the mouse button stays down. Finding the key
// is left to the receiver of the command; this method sees to the repeat, the button's look and
// the animation mode.
int32_t CTimeControls::StepKeys_(bool next)
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kStripHandled;
    CImElement* button = next ? next_ : prev_;
    if (button)
        button->SetImOpacity(1.0f, true);
    if (int32_t err = BeginStep()) {
        if (button)
            button->SetImOpacity(0.5f, true);
        return err;
    }
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    int32_t result = kStripHandled;
    CTimer repeat;
    bool first = true;
    // The first pass runs without asking, so that a step is made even if the button is already up.
    while (first || StripButtonDown()) {
        if (!first && repeat.DeltaTicks() <= kStripRepeatTicks) {
            platform::PollInput();
            continue;
        }
        first = false;
        repeat.RememberTicks();
        const int32_t answer = Command_(next ? kNextKey : kPreviousKey);
        if (answer && answer != kStripHandled) {
            // Errors leave the loop by a break, not a return, so that the button, the scrubber and
            // the animation mode are still restored below.
            result = answer;
            break;
        }
        if (int32_t err = NotifyTimeChanged(clock->AnimationTime(), false)) {
            result = err;
            break;
        }
        ShowCurrentTime();
        UpdatePlayHilite(false);
    }
    if (button)
        button->SetImOpacity(0.5f, true);
    const int32_t told = ResetPlayState();
    clock->SetAnimationMode(mode);
    // An error from stepping outranks one from the stop command.
    return result != kStripHandled ? result : told && told != kStripHandled ? told : kStripHandled;
}

// Works like StepKeys_, but it moves the clock itself, one frame at a time.
int32_t CTimeControls::StepFrames_(bool forward)
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kStripHandled;
    CImElement* button = forward ? next_ : prev_;
    if (button)
        button->SetImOpacity(1.0f, true);
    if (int32_t err = BeginStep()) {
        if (button)
            button->SetImOpacity(0.5f, true);
        return err;
    }
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    int32_t result = kStripHandled;
    CTimer repeat;
    bool first = true;
    while (first || StripButtonDown()) {
        if (!first && repeat.DeltaTicks() <= kStripRepeatTicks) {
            platform::PollInput();
            continue;
        }
        first = false;
        repeat.RememberTicks();
        const uint32_t frame = clock->CurrentFrame();
        // With a duration of 48 frames, stepping forward stops at 48; stepping back stops at 0,
        // which also keeps the unsigned frame number from wrapping. At a limit the clock stays,
        // yet the strip is still redrawn and the callback still told.
        if (forward ? frame + 1 <= clock->DurationFrames() : frame > 0)
            clock->SetCurrentFrame(forward ? frame + 1 : frame - 1);
        ShowCurrentTime();
        if (int32_t err = NotifyTimeChanged(clock->AnimationTime(), false)) {
            result = err;
            break;
        }
        UpdatePlayHilite(false);
    }
    if (button)
        button->SetImOpacity(0.5f, true);
    const int32_t told = ResetPlayState();
    clock->SetAnimationMode(mode);
    return result != kStripHandled ? result : told && told != kStripHandled ? told : kStripHandled;
}

// Jumps to one end of the play range, or of the whole duration starting at 0. The animation mode
// is forced on only for the jump.
int32_t CTimeControls::GoTo_(bool end, bool usePlayRange)
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kStripHandled;
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    clock->SetCurrentTime(end ? (usePlayRange ? clock->PlayRangeEnd() : clock->Duration())
                              : (usePlayRange ? clock->PlayRangeStart() : 0.0));
    ShowCurrentTime();
    int32_t result = NotifyTimeChanged(clock->AnimationTime(), true);
    if (result == kNoErr) {
        // Sent for both directions, not just for a jump to the end, and only after the callback
        // accepted the new time.
        result = Command_(kWentToEnd);
        err_ = result;
        if (result == kNoErr) {
            ReleaseHeldButtonImage();
            UpdatePlayHilite(false);
            result = kStripHandled;
        }
    }
    clock->SetAnimationMode(mode);
    return result;
}

// Lights the button while the menu is open and gives back its former opacity afterwards. Without a
// clock or resources there is no menu, and the answer is still kNoErr.
int32_t CTimeControls::TimeOptionsMenu_(const C2iVector& where)
{
    w3dCAnimManager* clock = Clock();
    CImElement* button = dynamic_cast<CImElement*>(Bound("time options"));
    if (!clock || !env_)
        return kNoErr;
    const float opacity = button ? button->ImOpacity() : 0.0f;
    if (button)
        button->SetImOpacity(1.0f, true);
    CMenu* menu = nullptr;
    if (CMenu::GetResMenu(env_, 1357, menu, HWND(0)) == kNoErr && menu) {
        intptr_t chosen = 0;
        uint32_t item = 0;
        bool inSub = false;
        // Only this one choice has an effect. It sends the same global "edit time" message that a
        // double click in TrackButton sends.
        if (menu->TrackPopup(where, host_ ? host_->DestWindow() : HWND(0), &chosen, &item, &inSub, true) &&
            chosen == intptr_t(0x616E6973)) {  // 'anis'
            CUIMessage edit(CUIMessage::kUIMsgNotify, "edit time", nullptr, "time controls", CUIMessage::kMsgGlobal);
            if (host_ && host_->UICmF())
                host_->UICmF()->SendUIMessage(&edit);
        }
        // The menu belongs to this method and is deleted whether or not something was chosen.
        delete menu;
    }
    if (button)
        button->SetImOpacity(opacity, true);
    return kNoErr;
}

// ---- Element procedures ---------------------------------------------------------------------------

int32_t CTimeControls::TrackButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    if (!element)
        return 0;
    hit = element;
    // A double click asks for the time to be edited and starts no drag.
    if (CUIHostCanvas::IsItemDoubleClicked(element, event)) {
        CUIMessage edit(CUIMessage::kUIMsgNotify, "edit time", nullptr, "time controls", CUIMessage::kMsgGlobal);
        element->Notification(edit, element);
        CUIMessage end(CUIMessage::kUIMsgTrackEnd, element, CUIMessage::kMsgLocal);
        return element->Notification(end, element);
    }
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return 0;
    const C2iVector start = appl->PointerLoc();
    // Begin is followed by any number of steps and then by the end. No path between them returns,
    // because HandleMessage restores on the end what it saved on the begin.
    CUIMessage begin(CUIMessage::kUIMsgTrackBegin, element, start, point, CUIMessage::kMsgLocal);
    element->Notification(begin, element);
    {
        // The pointer stays hidden as long as this object lives; the block closes before the end
        // message goes out.
        CPointerHider hidden;
        C2iVector at = start;
        while (appl->TrackMouseDown(at)) {
            CUIMessage step(CUIMessage::kUIMsgTrack, element, CUIMessage::kMsgLocal);
            // After each movement the pointer is put back to where it started, so a drag is not
            // limited by the edge of the screen and each step holds only the new distance. Moving
            // from 300 to 304 sends 4, and the next step is measured from 300 again.
            if (at.x != start.x) {
                step.SetXY0(0, 0);
                step.SetXY1(at.x - start.x, 0);
                appl->SetPointerLoc(start);
            }
            element->Notification(step, element);
        }
    }
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, element, start, point, CUIMessage::kMsgLocal);
    const int32_t answer = element->Notification(end, element);
    appl->SetPointerLoc(start);
    return answer;
}

// Highlights a button while the pointer is over it, drawing only on entering and leaving. A
// pointer that rests causes no further redraws, since gStripHover already names the element.
int32_t CTimeControls::HoverButtonProc(CElement* element, const C2iVector& point)
{
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    // The point is relative to the element, so it is compared with width and height, not with the
    // edges of its location.
    const CiRect r = element->Location();
    const bool inside = point.x >= 0 && point.x < r.Width() && point.y >= 0 && point.y < r.Height();
    if (inside) {
        if (gStripHover != element) {
            // Redrawing the previous element with its stored opacity wipes off the highlight that
            // was drawn over it.
            if (gStripHover)
                gStripHover->Invalidated(true);
            gStripHover = element;
            // Drawn once at half opacity; the stored opacity goes back without a redraw, so that
            // the highlight lasts until the next drawing.
            image->SetImOpacity(0.5f, true);
            image->SetImOpacity(0.0f, false);
        }
        return kStripHandled;
    }
    // Only the element that holds the highlight may clear it; another one reporting the pointer as
    // outside must not.
    if (gStripHover == element) {
        element->Invalidated(true);
        gStripHover = nullptr;
    }
    return 0;
}

int32_t CTimeControls::MemoryDotProc(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    auto* dot = dynamic_cast<CImElement*>(element);
    if (!dot)
        return 0;
    hit = element;
    // Refresh keeps stored dots opaque and empty ones transparent, so the opacity tells which kind
    // was pressed.
    const bool stored = dot->ImOpacity() > 0.0f;
    CAppl* appl = CAppl::Appl();
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    // A stored dot is cleared with option (1) and recalled without it (2). An empty dot is filled
    // (0), with option or without. HandleClick_ hands the code on to MemoryDot.
    const int32_t code = stored && option ? 1 : stored ? 2 : 0;
    CUIHostCanvas::SetImage(dot, code == 1 ? 0u : 1u, true);
    CUIMessage message(CUIMessage::kUIMsgNotify, element, point, C2iVector(code, 0), CUIMessage::kMsgLocal);
    return element->Notification(message, element);
}

int32_t CTimeControls::PressedImageButtonProc(CElement* element, CElement*& hit, const C2iVector&,
                                              CPlatformData& event)
{
    auto* button = dynamic_cast<CImElement*>(element);
    if (!button)
        return 0;
    button->SetImOpacity(1.0f, true);
    C2iVector last;
    // While the button is held, its light follows the pointer: on inside, off outside.
    const bool inside = CUIHostCanvas::TrackPress_(element, event.PointerLoc(), last, [button](bool in) {
        button->SetImOpacity(in ? 1.0f : 0.0f, true);
    });
    // Half opacity is stored without drawing, so after a release inside the fully lit look stays
    // on the screen until the next redraw.
    button->SetImOpacity(0.5f, false);
    if (!inside)
        button->SetImOpacity(0.0f, true);
    // Remembered before the release is judged, so a press that ended outside is reset by
    // ReleaseHeldButtonImage too.
    sHeldButton = button;
    hit = element;
    // Releasing outside cancels the click: no message is sent.
    if (!inside)
        return 0;
    CUIMessage message(CUIMessage::kUIMsgNotify, element, last, C2iVector(0, 0), CUIMessage::kMsgGlobal);
    return element->Notification(message, element);
}

// ---- Entries --------------------------------------------------------------------------------------

void CTimeControls::SetActiveArea(bool enable, const CiRect& area, intptr_t value, void* target)
{
    // This flag also decides in HandleClick_ whether "play" runs the recorded movie or the live
    // play. Disabling clears value_ but keeps the stored area and target.
    enabled_ = enable ? 1 : 0;
    if (!enable) {
        value_ = 0;
        return;
    }
    value_ = value;
    nanoPreview_.area = area;
    nanoPreview_.value = value;
    nanoPreview_.target = target;
}

int32_t CTimeControls::ClearEntries()
{
    if (entries_.Used())
        entries_.RemoveAll();
    return kNoErr;
}

// An entity that is missing or invalid is passed over with kNoErr. With emptyFirst the table has
// by then already been emptied, so such a call can serve to clear it.
int32_t CTimeControls::AddEntry(C3dBase* entity, int32_t first, int32_t second, bool emptyFirst)
{
    if (emptyFirst)
        ClearEntries();
    if (!entity || !entity->IsValid())
        return kNoErr;
    const SBaseEntry entry{entity, first, second};
    return entries_.Grow(&entry, 1) ? kNoErr : kErrOutOfMemory;
}

// Changes the scale only. The span, the ticks and the bars keep to the old one until RecomputeSpan
// and LayoutTimeline run.
int32_t CTimeControls::ResetTimeScale()
{
    secondsPerPixel_ = kDefaultSecondsPerPixel;
    return kNoErr;
}

// Does nothing when no button is held, so callers need not check first.
void ReleaseHeldButtonImage()
{
    CImElement* held = CTimeControls::sHeldButton;
    if (!held)
        return;
    CUIHostCanvas::SetImage(held, 0u, true);
    if (CIxImage* list = held->IxImage())
        list->SetIndex(0);
    CTimeControls::sHeldButton = nullptr;
}

// Hides a tab at once, or slides it into view one pixel at a time while it grows more opaque. From
// y 47 to 27 there are 20 steps, so an opacity of 0.1 rises by 0.045 at each. An index past the
// table's end, or an empty slot, gives kErrNotFound.
int32_t AnimatePaletteTab(const CDynTable<CImElement*>& tabs, uint32_t index, bool show, bool redraw)
{
    constexpr int32_t kShownY = 27, kHiddenY = 47;
    CImElement* tab = index < tabs.Used() ? *tabs[index] : nullptr;
    if (!tab)
        return kErrNotFound;
    if (!show) {
        tab->SetImLogicalOrigin(C2iVector(0, kHiddenY), false);
        return tab->SetImOpacity(0.1f, redraw);
    }
    const float start = tab->ImOpacity();
    // Full opacity is the sign of a tab already shown.
    if (start == 1.0f)
        return kNoErr;
    C2iVector origin = tab->ImLogicalOrigin();
    const int32_t steps = std::abs(origin.y - kShownY);
    const int32_t direction = origin.y < kShownY ? 1 : -1;
    const float increment = steps ? (1.0f - start) / float(steps) : 0.0f;
    float opacity = start;
    while (origin.y != kShownY) {
        origin.y += direction;
        opacity += increment;
        // Set without drawing; the move of the origin that follows draws both changes together.
        tab->SetImOpacity(opacity, false);
        tab->SetImLogicalOrigin(origin, redraw);
    }
    // Sets exactly 1, which the summed increments may miss by rounding. The test for a tab already
    // shown compares with exactly that value.
    return tab->SetImOpacity(1.0f, redraw);
}

// ---- Preview movie playback ------------------------------------------------------------------------

namespace {

constexpr int32_t kTimeControlsInterrupted = 27;

int64_t TimeControlsNowMs()
{
    return int64_t(CTimer::MilliSeconds());
}

void TimeControlsSleepMs(int32_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool TimeControlsInterrupted()
{
    CAppl* appl = CAppl::Appl();
    return appl && (appl->InterruptionInQueue() || !appl->IsFrontProcess());
}

} // namespace

// Shows the frames from first to last at the requested rate and moves the clock along with them.
// An empty range or a missing clock ends it with kNoErr. The caller may supply its own timing
// functions.
int32_t CTimeControls::PlayFrames(CTimeControlsMovie& movie, const SPlayFramesRequest& request,
                                  const SPlayFramesTiming* timing)
{
    w3dCAnimManager* clock = Clock();
    if (!clock || request.last < request.first)
        return kNoErr;
    SPlayFramesTiming own;
    // Replaced as a whole if the clock or sleep function is missing, so two sources of time are
    // not mixed.
    if (!timing || !timing->now || !timing->sleep) {
        own.now = &TimeControlsNowMs;
        own.sleep = &TimeControlsSleepMs;
        own.interrupted = &TimeControlsInterrupted;
        timing = &own;
    }
    // The play range comes back however the loop ends.
    struct SRange {
        w3dCAnimManager& clock;
        double start, end;
        ~SRange()
        {
            clock.SetPlayStartTime(start);
            clock.SetPlayEndTime(end);
        }
    } kept{*clock, clock->PlayRangeStart(), clock->PlayRangeEnd()};
    // Both stay set when this method returns. The caller has to call StopPlaying before the movie
    // object goes away, or movie_ would point to a dead object.
    movie_ = &movie;
    playing_ = 1;
    const uint32_t startFrame = clock->PlayRangeStartFrame();
    const uint32_t interval = 1000u / (request.rate ? request.rate : 1u);
    // A clock already inside the range resumes there: with the range starting at frame 10 and the
    // clock at 14, the first pass begins at 4. Later passes begin at request.first. An offset
    // beyond the last frame skips the first pass altogether.
    const uint32_t offset = clock->CurrentFrame() > startFrame ? clock->CurrentFrame() - startFrame : 0;
    uint32_t c = offset != 0 ? offset : request.first;
    bool forwards = true;
    // Minus one means that nothing has been shown yet, so the first frame does not wait.
    int64_t shown = -1;
    for (;;) {
        for (; c <= request.last; ++c) {
            // The wait between frames, watching for the user.
            for (;;) {
                if (request.interruptible && timing->interrupted && timing->interrupted())
                    return kTimeControlsInterrupted;
                const int64_t now = timing->now();
                if (shown < 0 || now - shown >= int64_t(interval))
                    break;
                // Sleeps at most 2 milliseconds at a time, so that an interruption is noticed
                // quickly even at low frame rates.
                timing->sleep(int32_t(std::min<int64_t>(int64_t(interval) - (now - shown), 2)));
            }
            // A backward pass mirrors the counter: with frames 0 to 9, a c of 2 shows frame 7.
            const uint32_t f = forwards ? c : request.last - c + request.first;
            if (int32_t err = movie.ShowFrame(int32_t(f)))
                return err;
            shown = timing->now();
            clock->SetCurrentFrame(startFrame + f);
            ShowCurrentTime();
            UpdatePlayHilite(false);
        }
        // The direction turns after each pass, so the frame at either end is shown twice in a row.
        if (request.pendulum)
            forwards = !forwards;
        // With either flag set the loop has no end of its own; only an interruption or an error
        // from ShowFrame leaves it.
        if (!request.repeat && !request.pendulum)
            return kNoErr;
        c = request.first;
    }
}

namespace {

// The strip's preview movie as PlayFrames shows it: into the host's drawing surface, each frame
// also loaded into the lab's preview picture.
class CTimeControlsNanoPlayer : public CTimeControlsMovie {
public:
    // Movie and host are borrowed, so both must outlive the player.
    CTimeControlsNanoPlayer(CNanoMovie& movie, CUIHostCanvas* host, const CiRect& area)
        : movie_(movie), host_(host), area_(area)
    {
    }
    ~CTimeControlsNanoPlayer() override { ReleaseDrawing(); }
    int32_t ShowFrame(int32_t frame) override
    {
        if (frame < 0 || uint32_t(frame) >= movie_.FrameCount())
            return kErrNotFound;
        // The surface is fetched once and kept for the following frames, unlike in ShowNanoFrame_,
        // which borrows it for each one. With a hidden host the attempt is repeated at the next
        // frame.
        if (!dc_ && host_ && host_->Visible())
            dc_ = host_->DrawingDest();
        movie_.SetDestination(dc_, area_);
        movie_.ShowFrame(frame);
        movie_.LoadFrame(frame);
        return kNoErr;
    }
    int32_t ReleaseDrawing() override
    {
        // The movie lets go of the surface before the host takes it back. Clearing dc_ afterwards
        // allows a second call, which happens when StopPlaying is followed by the destructor.
        movie_.SetDestination(nullptr, area_);
        if (dc_ && host_)
            host_->ReleaseDrawingDest(dc_);
        dc_ = nullptr;
        return kNoErr;
    }

private:
    CNanoMovie& movie_;
    CUIHostCanvas* host_;
    CiRect area_;
    HDC dc_ = nullptr;
};

} // namespace

bool ButtonPressWaitsOver(const CElement* element)
{
    MSG message;
    if (!element || !element->Visible() ||
        !platform::PeekMessage(message, HWND(0), WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, false))
        return false;
    // Uses the position recorded when the press was posted, so it does not matter where the
    // pointer has gone since.
    const C2iVector at = element->FulcrumDesktopToLocal(C2iVector(message.pt.x, message.pt.y));
    const CiRect r = element->LocalLocation();
    return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

void CTimeControls::BeginPlay_(w3dCAnimManager& clock, bool hideStop)
{
    if (CAppl* appl = CAppl::Appl()) {
        C2iVector at;
        // Waits for the click that started the play to be released and then empties the queue;
        // otherwise its leftovers would count as an interruption and end the play at once.
        while (appl->TrackMouseDown(at)) {
        }
        appl->FlushQueue();
    }
    // One step first: a once run standing at its end, or a clock outside the range, starts over.
    if (!clock.StepFrame() || clock.CurrentFrame() < clock.RangeFirst() || clock.CurrentFrame() > clock.RangeLast())
        clock.SetCurrentTime(clock.PlayRangeStart());
    // The movie's play hides "stop"; the frame-by-frame play leaves it clear for its roll-over.
    if (stop_ && hideStop)
        stop_->Hide(true);
    else if (stop_)
        stop_->SetImOpacity(0.0f, true);
    if (play_) {
        play_->SetImOpacity(1.0f, false);
        CUIHostCanvas::SetImage(play_, 1u, true);
    }
}

// Plays the recorded preview and records it first if it is stale or empty. A failed or interrupted
// recording returns its code without playing anything.
int32_t CTimeControls::PlayMovie()
{
    w3dCAnimManager* clock = Clock();
    if (!clock)
        return kNoErr;
    if (!nanoMovieValid_ || nanoMovie_.FrameCount() == 0) {
        if (int32_t err = RecordNanoPreview(false))
            return err;
        // The recording leaves the clock on the range's end: the new movie plays from its start.
        clock->SetCurrentTime(clock->PlayRangeStart());
    }
    if (nanoMovie_.FrameCount() == 0)
        return kNoErr;
    SPlayFramesRequest request;
    request.first = 0;
    request.last = nanoMovie_.FrameCount() - 1;
    // A rate below 1 is cut to 0 here, and PlayFrames raises that to 1.
    request.rate = uint32_t(std::max(clock->FrameRate(), 0.0));
    request.interruptible = true;
    request.repeat = clock->PlayMode() == 1;
    request.pendulum = clock->PlayMode() == 2;
    // The player lives only in this method, so StopPlaying has to run before the return to make
    // the strip forget it.
    CTimeControlsNanoPlayer player(nanoMovie_, host_, nanoPreview_.area);
    const int32_t result = PlayFrames(player, request, playTiming_);
    if (result == kStripInterrupted)
        if (CAppl* appl = CAppl::Appl())
            appl->FlushQueue();
    const int32_t stopped = StopPlaying();
    // An interruption by the user is a normal way to end and is not reported; the result of
    // releasing the drawing surface is returned instead.
    return result && result != kStripInterrupted ? result : stopped;
}

// Wraps PlayMovie in what the strip needs around it: "stop" is hidden, "play" is lit, the
// animation mode is on, and all three are put back whatever the result.
int32_t CTimeControls::PlayPreviewMovie()
{
    w3dCAnimManager* clock = Clock();
    CAppl* appl = CAppl::Appl();
    if (!clock)
        return kStripHandled;
    BeginPlay_(*clock, true);
    const bool mode = clock->AnimationMode();
    clock->SetAnimationMode(true);
    Command_(kMoviePlays);
    const int32_t result = PlayMovie();
    clock->SetAnimationMode(mode);
    if (play_)
        CUIHostCanvas::SetImage(play_, 0u, true);
    // Shown again before the next test, because ButtonPressWaitsOver refuses an invisible element.
    if (stop_)
        stop_->Show(true);
    // The press that stopped the movie over "stop" stops the clock too.
    if (ButtonPressWaitsOver(stop_))
        Stop();
    if (appl)
        appl->FlushQueue();
    return result ? result : kStripHandled;
}

// Has an effect only after PlayFrames has started. The movie is forgotten even when releasing it
// fails, but the time is then not redrawn and the error is returned.
int32_t CTimeControls::StopPlaying()
{
    if (!playing_)
        return kNoErr;
    const int32_t err = movie_ ? movie_->ReleaseDrawing() : kNoErr;
    movie_ = nullptr;
    playing_ = 0;
    if (err == kNoErr)
        ShowCurrentTime();
    return err;
}
