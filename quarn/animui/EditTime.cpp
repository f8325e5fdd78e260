/*
 * Runs the dialog that edits an animation's current time, play range, duration, frame rate and
 * play options. A notice named after the layout opens it: Load copies the clock into the dialog's
 * own values, and from then on FieldChanged and the check buttons change only those values. OK
 * writes them back through Apply and then has the palette, the time windows and the views
 * refreshed; Cancel leaves the clock untouched. Each time is held both as hours, minutes, seconds
 * and frame and as a running frame number, and a change to either form, or to the rate, must bring
 * the other into line.
 */
#include "quarn/animui/EditTime.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/scene/3dDocument.h"

namespace {

// What DispatchUIMessage returns for a message the dialog has acted on.
constexpr int32_t kEditTimeHandled = 26;

// The fields' ranges: upper bound, or -1 for the dialog's rate less one, -2 for the rate.
constexpr int32_t kEditTimeRanges[CEditTime::kFieldCount] = {99, 59, 59, -1, 99999, 999, 99, 59, 59, -2, 99999};

// Cuts to a whole number in 0 to 2147483647. The negated test also sends NaN to 0, and the upper
// bound is checked before the cast because converting a double that does not fit an int32_t is
// undefined.
int32_t EditTimeTrunc(double v)
{
    if (!(v > 0.0))
        return 0;
    return v < 2147483647.0 ? int32_t(v) : 2147483647;
}

} // namespace

CEditTime::CEditTime(CUICmFunction* commands, CResourceEnv* env)
    : CUIHostCanvas(commands, env, EStyle(0x80000000u))
{
}

// Null while there is no document window link; callers then neither load nor apply anything.
w3dCAnimManager* CEditTime::Clock_() const
{
    CDocWindowLink* link = CDocWindowLink::sDocWindowLink;
    return link ? &link->LinkedDocument().Clock() : nullptr;
}

// Stops at the first element that is missing or of the wrong kind, so a completed setup leaves
// every check and the text mode element non-null.
int32_t CEditTime::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (int32_t err = FindSetElementProcs("ok button", &DefIxImButton, nullptr, &DefIxImOKKey))
        return err;
    if (int32_t err = FindSetElementProcs("cancel button", &DefIxImButton, nullptr, &DefIxImCancelKey))
        return err;
    // The index i ties a button to its meaning: ShowChecks_ and DispatchUIMessage rely on the same
    // order of kCheckNames.
    for (int32_t i = 0; i < kCheckCount; ++i) {
        CElement* found = nullptr;
        if (int32_t err = FindGetElementProcs(kCheckNames[i], found, &DefLocalNotifyButton, nullptr, nullptr))
            return err;
        checks_[i] = dynamic_cast<CImElement*>(found);
        if (!checks_[i])
            return kErrNotFound;
    }
    CElement* found = nullptr;
    if (int32_t err = FindGetElementProcs("text mode", found, &DefLocalNotifyButton, nullptr, nullptr))
        return err;
    textModeElement_ = dynamic_cast<CTxElement*>(found);
    if (!textModeElement_)
        return kErrNotFound;
    // Fields are added only while there are none, so a second setup does not add them twice.
    if (fields_.Used() == 0) {
        for (int32_t i = 0; i < kFieldCount; ++i) {
            if (int32_t err = FindGetElementProcs(kFieldNames[i], found, &TextFieldClick, &TextFieldHover, nullptr))
                return err;
            fieldElements_[i] = found;
            if (int32_t err = AddTimeField(found))
                return err;
        }
    }
    // The field that gets the focus on opening when no other was current.
    firstField_ = fieldElements_[kCurHour];
    currentTextElement = firstField_;
    return kNoErr;
}

int32_t CEditTime::AddTimeField(CElement* element)
{
    CTextEdit* field = nullptr;
    return AddNumericField(field, *this, fields_, element);
}

// Fills the four time parts and leaves `number` as it is; callers set that themselves. A negative
// or NaN time counts as 0.
void CEditTime::Split(double t, SParts& parts) const
{
    const int32_t whole = EditTimeTrunc(fps);
    if (!(t >= 0.0))
        t = 0.0;
    // The total frame count modulo the whole rate: 1.5 seconds at 24 gives 36 frames, so frame 12.
    // The small addition keeps a product such as 99.9999999 from being cut to the frame before. A
    // rate below 1 gives frame 0, which avoids a division by zero.
    parts.frame = whole > 0 ? EditTimeTrunc(double(whole) * t + 0.0005) % whole : 0;
    parts.hours = EditTimeTrunc(t / 3600.0 + 0.0005);
    parts.minutes = EditTimeTrunc((t - parts.hours * 3600.0) / 60.0 + 0.0005);
    parts.seconds = EditTimeTrunc(t - parts.hours * 3600.0 - parts.minutes * 60.0);
}

// Frames are divided by fps itself, as a double, not by its whole part. `number` plays no part.
double CEditTime::Compose(const SParts& parts) const
{
    return parts.minutes * 60.0 + parts.seconds + parts.hours * 3600.0 + parts.frame / fps;
}

void CEditTime::Load(const w3dCAnimManager& clock)
{
    scale = clock.ScaleOnChange();
    showTime = clock.DisplayFormat() == 0;
    playMode = clock.PlayMode();
    // The rate must be read before the first Split, which divides by it, and before the play
    // range's frame numbers are worked out.
    fps = clock.FrameRate();
    Split(clock.CurrentTime(), current);
    current.number = int32_t(clock.CurrentFrame());
    Split(clock.Duration(), duration);
    duration.number = int32_t(clock.DurationFrames());
    Split(clock.PlayRangeStart(), playStart);
    Split(clock.PlayRangeEnd(), playEnd);
    // The clock gives the range in seconds only, so its frame numbers are computed here, with the
    // same small addition as in Split.
    playStart.number = EditTimeTrunc(fps * clock.PlayRangeStart() + 0.0005);
    playEnd.number = EditTimeTrunc(fps * clock.PlayRangeEnd() + 0.0005);
    ShowValues();
}

// With twoDigits, 7 is shown as "07" and 12 as "12". A field that does not exist is passed over.
void CEditTime::ShowField_(int32_t field, int32_t value, bool twoDigits)
{
    CTextEdit* edit = Field(field);
    if (!edit)
        return;
    char text[24];
    std::snprintf(text, sizeof text, twoDigits && value < 10 ? "0%d" : "%d", int(value));
    edit->SetText(text);
    MirrorFieldText(edit);
}

void CEditTime::ShowTextMode(int32_t mode, bool redraw)
{
    // Set before ModeParts_ is asked, so that the parts shown belong to the new mode.
    textMode = std::clamp(mode, 0, 2);
    const SParts& p = ModeParts_();
    ShowField_(kCurHour, p.hours, false);
    ShowField_(kCurMinute, p.minutes, true);
    ShowField_(kCurSecond, p.seconds, true);
    ShowField_(kCurFrame, p.frame, true);
    ShowField_(kCurNumber, p.number, false);
    if (textModeElement_)
        SetTxTextIndex(textModeElement_, uint32_t(textMode), redraw, -1);
}

// Two buttons for scaling, three for the play mode, two for the display; in each group the button
// that applies is made opaque and the others transparent.
void CEditTime::ShowChecks_()
{
    const bool on[kCheckCount] = {scale, !scale, playMode == 0, playMode == 1, playMode == 2, showTime, !showTime};
    for (int32_t i = 0; i < kCheckCount; ++i)
        if (checks_[i])
            checks_[i]->SetImOpacity(on[i] ? 1.0f : 0.0f, true);
}

// Shows everything anew. Needed after changes that reach beyond one field, such as a new rate,
// which alters the frame numbers of all times.
void CEditTime::ShowValues()
{
    ShowTextMode(textMode, false);
    if (CTextEdit* edit = Field(kFps)) {
        SetFieldNumber(edit, float(fps));
        MirrorFieldText(edit);
    }
    ShowField_(kDurHour, duration.hours, false);
    ShowField_(kDurMinute, duration.minutes, true);
    ShowField_(kDurSecond, duration.seconds, true);
    ShowField_(kDurFrame, duration.frame, true);
    ShowField_(kDurNumber, duration.number, false);
    ShowChecks_();
    Repaint(nullptr);
}

// Takes a typed value into the dialog's times. The value is first brought into the field's range,
// then stored, then the dependent parts or frame numbers are worked out again. The clock is not
// touched.
void CEditTime::FieldChanged(int32_t field, double value)
{
    if (field < 0 || field >= kFieldCount)
        return;
    // At least 1, so that the highest frame, the rate less one, never falls below 0.
    const int32_t whole = std::max(1, EditTimeTrunc(fps));
    const int32_t range = kEditTimeRanges[field];
    // At 24 frames a second the current frame may go up to 23, but the duration's frame part up to
    // 24.
    const int32_t upper = range == -1 ? whole - 1 : range == -2 ? whole : range;
    const int32_t lower = field == kFps ? 1 : 0;
    int32_t n = EditTimeTrunc(value);
    // The test on the double catches what truncation hides: 0.5 typed for the rate, or -0.5 for a
    // minute. 75 typed for minutes becomes 59, is selected for retyping, and beeps.
    if (!(value >= double(lower)) || n < lower || n > upper) {
        n = std::clamp(n, lower, upper);
        ShowField_(field, n, field != kCurHour && field != kDurHour && field != kCurNumber &&
                                 field != kDurNumber && field != kFps);
        if (CTextEdit* edit = Field(field))
            edit->SelectAll(true);
        ++beeps;
        FulcrumBeep_();
    }
    SParts& p = ModeParts_();
    switch (field) {
    case kCurHour: p.hours = n; break;
    case kCurMinute: p.minutes = n; break;
    case kCurSecond: p.seconds = n; break;
    case kCurFrame: p.frame = n; break;
    case kDurHour: duration.hours = n; break;
    case kDurMinute: duration.minutes = n; break;
    case kDurSecond: duration.seconds = n; break;
    case kDurFrame: duration.frame = n; break;
    default: break;
    }
    if (field >= kCurHour && field <= kCurFrame) {
        // The parts were edited, so the frame number follows; only that field needs showing again.
        p.number = EditTimeTrunc(Compose(p) * fps);
        ShowField_(kCurNumber, p.number, false);
    } else if (field == kCurNumber) {
        p.number = n;
        // Frame 100 at 24 a second becomes 4 seconds and frame 4.
        Split(double(n) / fps, p);
        p.number = n;
        // A play range's end beyond the animation lengthens it.
        if (textMode == kPlayEnd && n > duration.number) {
            Split(double(n) / fps, duration);
            duration.number = n;
        }
        ShowValues();
    } else if (field == kFps) {
        // The times keep their hours, minutes, seconds and frame, and the frame numbers are
        // recomputed. Going from 30 to 24, a current frame of 29 becomes 23 and a duration frame
        // part of 30 becomes 24.
        fps = double(n);
        // Frame parts that the new rate no longer has are brought within it.
        for (SParts* t : {&current, &playStart, &playEnd})
            t->frame = std::min(t->frame, n - 1);
        duration.frame = std::min(duration.frame, n);
        duration.number = EditTimeTrunc(Compose(duration) * fps);
        current.number = EditTimeTrunc(Compose(current) * fps);
        playStart.number = EditTimeTrunc(Compose(playStart) * fps + 0.0005);
        playEnd.number = EditTimeTrunc(Compose(playEnd) * fps + 0.0005);
        ShowValues();
    } else if (field >= kDurHour && field <= kDurFrame) {
        // The duration's frame part may equal the rate: 3 seconds and 24 frames at 24 make 4
        // seconds, so 96 frames.
        duration.number = EditTimeTrunc(Compose(duration) * fps);
        ShowField_(kDurNumber, duration.number, false);
    } else if (field == kDurNumber) {
        Split(double(n) / fps, duration);
        duration.number = n;
        ShowValues();
    }
}

// Writes the dialog's values to the clock, setting a time or the rate only where it differs.
// `changed` covers the rate and the times; scaling, display format and play mode do not set it, so
// changing those alone leaves the render's current state as it is.
void CEditTime::Apply(w3dCAnimManager& clock)
{
    bool changed = false;
    // Times are compared within a millionth of a frame: composing a clock's time from its parts
    // may give it back a last bit off.
    const auto differs = [this](double a, double b) { return std::fabs(a - b) > 1e-6 / std::max(fps, 1.0); };
    clock.SetScaleOnChange(scale);
    clock.SetDisplayFormat(showTime ? 0 : 1);
    clock.SetPlayMode(playMode);
    // Read before the rate and duration are set, so that the comparisons below see what the user
    // edited and not what those calls may have done to the range.
    const double oldStart = clock.PlayRangeStart(), oldEnd = clock.PlayRangeEnd();
    if (clock.FrameRate() != fps) {
        clock.SetFrameRate(fps);
        changed = true;
    }
    const double d = Compose(duration);
    if (differs(clock.Duration(), d)) {
        clock.ChangeDuration(d, scale);
        changed = true;
    }
    const double now = Compose(current);
    if (differs(clock.CurrentTime(), now)) {
        clock.SetCurrentTime(now);
        changed = true;
    }
    const double start = Compose(playStart);
    if (differs(oldStart, start)) {
        clock.SetPlayStartTime(start);
        // A range that was never set apart keeps to the whole animation: when something else
        // changed, its start goes to 0 and, below, its end to the new duration.
        changed = true;
    } else if (!clock.RangeSet() && changed) {
        clock.SetPlayStartTime(0.0);
    }
    const double end = Compose(playEnd);
    if (differs(oldEnd, end)) {
        clock.SetPlayEndTime(end);
        changed = true;
    } else if (!clock.RangeSet() && changed) {
        clock.SetPlayEndTime(clock.Duration());
    }
    // The end is limited first, because the start is then held against it. With a duration of 10,
    // a range of 11 to 12 ends up as 10 to 10.
    if (clock.PlayRangeEnd() > clock.Duration())
        clock.SetPlayEndTime(clock.Duration());
    if (clock.PlayRangeStart() > clock.PlayRangeEnd())
        clock.SetPlayStartTime(clock.PlayRangeEnd());
    // A range from 0 to the full duration counts as not set, which lets it follow the duration the
    // next time.
    clock.SetRangeSet(!(std::fabs(clock.PlayRangeStart()) <= 1e-10 &&
                        std::fabs(clock.PlayRangeEnd() - clock.Duration()) <= 1e-10));
    if (changed)
        if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink)
            link->ClearRenderIsCurrent();
}

// The focus is placed after the dialog is opened: on the field last used, else the first one, else
// the hour.
void CEditTime::ShowModal_()
{
    OpenEditDialogModal(*this);
    CElement* element = currentTextElement ? currentTextElement : firstField_;
    CTextEdit* field = FieldOfElement(element);
    if (!field)
        field = Field(kCurHour);
    if (field) {
        // The old focus is cleared first, so that two fields do not hold it at once.
        ClearFieldFocus(*this);
        field->SetFocus(true);
        field->SelectAll(true);
    }
}

// Menu items count from 1 and modes from 0, hence the shifts by one. A menu that cannot be loaded
// or is dismissed leaves the mode unchanged.
int32_t CEditTime::TextModeMenu_(const C2iVector& where)
{
    CMenu* menu = nullptr;
    if (CMenu::GetResMenu(ResEnv(), kTextModeMenu, menu, HWND(0)) != kNoErr || !menu)
        return kNoErr;
    menu->CheckItem(uint32_t(textMode + 1), true, nullptr, false);
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (menu->TrackPopup(where, DestWindow(), &chosen, &item, &inSub, true) && item >= 1 && item <= 3)
        ShowTextMode(int32_t(item) - 1, true);
    delete menu;
    return kNoErr;
}

int32_t CEditTime::DispatchUIMessage(CUIMessage* message)
{
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    // The layout name plays two parts: as a message's group it marks the dialog's own elements, as
    // a message's name it asks the dialog to open.
    const bool ours = message->GroupEqual(kLayout);
    if (!ours && message->NameEqual(kLayout)) {
        // The time windows' own "edit time" notices after OK or Cancel are not requests to open.
        if (closing_)
            return 0;
        if (!IsSetup())
            if (int32_t err = Setup())
                return err;
        // Load may run while the dialog is still hidden; Repaint then draws nothing. Without a
        // clock the dialog opens with the values it already has.
        if (w3dCAnimManager* clock = Clock_())
            Load(*clock);
        ShowModal_();
        return kEditTimeHandled;
    }
    if (!Visible())
        return 0;
    if (!ours)
        return CUIHostCanvas::DispatchUIMessage(message);
    for (int32_t i = 0; i < kFieldCount; ++i)
        if (message->NameEqual(kFieldNames[i])) {
            FieldChanged(i, double(lastTypedNumber));
            return kEditTimeHandled;
        }
    if (message->NameEqual("text mode"))
        return TextModeMenu_(message->XY0()) == kNoErr ? kEditTimeHandled : 0;
    for (int32_t i = 0; i < kCheckCount; ++i)
        if (message->NameEqual(kCheckNames[i])) {
            // The same order as in ShowChecks_: buttons 0 and 1 set scaling, 2 to 4 play modes 0
            // to 2, and 5 and 6 the display. Button 3, for example, gives play mode 1.
            if (i < 2)
                scale = i == 0;
            else if (i < 5)
                playMode = i - 2;
            else
                showTime = i == 5;
            ShowChecks_();
            return kEditTimeHandled;
        }
    const bool ok = message->NameEqual("ok button");
    if (ok || message->NameEqual("cancel button")) {
        EndModal();
        Hide();
        // Set before the first notice goes out and cleared after the last, since a notice that
        // came back in between would open the dialog again.
        closing_ = true;
        CDocWindowLink* link = CDocWindowLink::sDocWindowLink;
        w3dCAnimManager* clock = Clock_();
        if (ok && clock) {
            Apply(*clock);
            CTimePalette::SetInteractionFlag(CTimePalette::kTimeChangeInProgress, false);
            // Lives to the end of this block, so both palette calls run while it exists.
            CAnimationModeKeeper animating(clock);
            if (CTimePalette* palette = CTimePalette::sTimePalette) {
                palette->UpdatePlayRange(true);
                palette->ShowCurrentTime(true, true, true, true);
            }
        }
        // The time room is told after Cancel as well; the time controls only after OK, when the
        // clock may have changed.
        if (CUICmFunction* commands = UICmF()) {
            CUIMessage room(CUIMessage::kUIMsgNotify, kLayout, nullptr, "time room", CUIMessage::kMsgLocal);
            commands->SendUIMessage(&room);
            if (ok) {
                CUIMessage strip(CUIMessage::kUIMsgNotify, kLayout, nullptr, "time controls", CUIMessage::kMsgLocal);
                commands->SendUIMessage(&strip);
            }
        }
        if (ok && link) {
            link->InvalidateViews(true, true);
            link->UpdateViews();
            link->NotifyObjectInfoChanged(CDocWindowLink::kInfoEverything, false);
        }
        closing_ = false;
        return kEditTimeHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// The fields are drawn after the canvas, which would otherwise paint over them. A hidden dialog
// draws nothing and reports success.
bool CEditTime::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    fields_.RedrawInRect(rect);
    return done;
}
