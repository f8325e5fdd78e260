/*
 * Runs a slider made of one parent element with a bar, a bar background and a text found by name
 * among its descendants. Create ties the control to its element through user value 0, and
 * ButtonProc uses that to route a press either to the drag loop or to the value popup. A dragged
 * or typed value is clamped, stored, reported to the callback and then drawn by ShowValue. The
 * popup's answer comes back later through DispatchUIMessage. The methods that touch the element do
 * nothing while none has been found.
 */
#include "quarn/controls/SliderCtrl.h"

#include <cmath>
#include <cstdio>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/ValuePopup.h"

namespace {

// The longest pause of the drag loop while the pointer stands still, in milliseconds.
constexpr uint32_t kSliderIdleWaitMs = 50;

bool SliderCtrlEncloses(const CiRect& r, const C2iVector& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

void SliderCtrlSetName(std::string& field, const char* name, bool useDefault, const char* fallback)
{
    // useDefault wins over a given name. A null name leaves the field empty, which Create later
    // replaces with the default.
    field = useDefault ? fallback : (name ? name : "");
}

} // namespace

int32_t CSliderCtrl::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    SetAttr(kTypeMask);
    // Only empty names get the default, so names set before Create are kept.
    if (barName_.empty())
        barName_ = kDefaultBarName;
    if (textName_.empty())
        textName_ = kDefaultTextName;
    if (barBackName_.empty())
        barBackName_ = kDefaultBarBackName;
    element_ = nullptr;
    CElement* found = nullptr;
    if (name) {
        if (parent)
            CUIHostCanvas::FindGetDescElementProcs(parent, name, found, &CSliderCtrl::ButtonProc, nullptr,
                                                   nullptr);
        else if (canvas)
            canvas->FindGetElementProcs(name, found, &CSliderCtrl::ButtonProc, nullptr, nullptr);
    }
    element_ = found;
    // ButtonProc reads this raw pointer back on a press, so the control has to live as long as the
    // element can still receive presses.
    if (element_)
        element_->SetUserData(CExObject::kUserData0, reinterpret_cast<intptr_t>(this));
    ShowValue(value_, false);
    SetParentCanvas(canvas);
    SetParentElement(parent);
    SetElementName(name);
    SetCallBackFct(callback);
    // Comes after ShowValue on purpose: ShowValue may call Activate, which shows the bar whatever
    // kSliderAttrDrag says, and this hides it again when dragging is off. Create returns kNoErr
    // even when no element was found.
    UpdateVisibility();
    return kNoErr;
}

// Gives null alike for a missing element, no descendants, a null name or a failed search, so
// callers need only one test.
CElement* CSliderCtrl::Descendant_(const char* name) const
{
    CElSystem* children = element_ ? element_->Descendency() : nullptr;
    CElement* found = nullptr;
    if (!children || !name || children->FindByName(name, found) != kNoErr)
        return nullptr;
    return found;
}

float CSliderCtrl::Clamp_(float v) const
{
    const float low = Minimum(), high = Maximum();
    return v < low ? low : (v > high ? high : v);
}

void CSliderCtrl::HoldInRange_()
{
    // Without an element the value stays as it is, even outside the new limits. The callback is
    // not told of a value moved here.
    const float clamped = Clamp_(value_);
    if (element_ && clamped != value_) {
        value_ = clamped;
        ShowValue(clamped, false);
    }
}

void CSliderCtrl::SetMaximum(const float& v)
{
    maximum_ = v;
    HoldInRange_();
}

void CSliderCtrl::SetMinimum(const float& v)
{
    minimum_ = v;
    HoldInRange_();
}

void CSliderCtrl::SetValue(const float& v, bool redraw)
{
    // Stored as given, without clamping and without a callback. With no element it is kept until
    // Create draws it.
    value_ = v;
    if (element_)
        ShowValue(value_, redraw);
}

void CSliderCtrl::SetBarName(const char* name, bool useDefault)
{
    SliderCtrlSetName(barName_, name, useDefault, kDefaultBarName);
}

void CSliderCtrl::SetTextName(const char* name, bool useDefault)
{
    SliderCtrlSetName(textName_, name, useDefault, kDefaultTextName);
}

void CSliderCtrl::SetBarBackName(const char* name, bool useDefault)
{
    SliderCtrlSetName(barBackName_, name, useDefault, kDefaultBarBackName);
}

// Draws the value passed in and leaves value_ alone. The parts are updated without a redraw, so
// that one redraw of the whole element at the end covers bar and text together.
void CSliderCtrl::ShowValue(float value, bool redraw)
{
    if (!element_ || !element_->Descendency())
        return;
    DrawBar(DescendantAs_<CImElement>(BarName()), value, Maximum(), false);
    if (auto* text = DescendantAs_<CTxElement>(TextName())) {
        if (IsAttrSet(kTextShownMask))
            DrawText(text, value, false);
        else
            text->Hide(false);
    }
    if (!element_->Active())
        Activate(false);
    if (redraw)
        element_->Invalidated(true);
}

void CSliderCtrl::DrawBar(CImElement* bar, float value, float maximum, bool redraw)
{
    if (!bar)
        return;
    CUIHostCanvas::SetImage(bar, value < 0.0f ? 1u : 0u, false);
    const float magnitude = std::fabs(value);
    const float minimum = Minimum();
    float f = 0.0f;
    // The filled part depends on the range. From 0 to 200, value 50 gives 50 / 200 = 0.25. With
    // minimum -50, value -25 gives 25 / 50 = 0.5. From 10 to 30, value 15 gives 5 / 20 = 0.25.
    if (minimum == 0.0f || minimum == maximum)
        f = maximum != 0.0f ? magnitude / maximum : 0.0f;
    else if (minimum < 0.0f)
        f = magnitude / -minimum;
    else
        f = maximum != minimum ? (value - minimum) / (maximum - minimum) : 0.0f;
    if (!std::isfinite(f))
        f = 0.0f;
    const CiRect physical = bar->PhLocation();
    // For a track from 10 to 210 and a part of 0.25 the new right edge is 200 x 0.25 + 10 = 60.
    // The limits of 1.0e9 keep the result within int32_t, as converting a larger double is
    // undefined.
    const double right = double(physical.right - physical.left) * double(f) + physical.left;
    const auto newRight = int32_t(std::fmax(std::fmin(right, 1.0e9), -1.0e9));
    // The physical rectangle keeps the full track width, so the next call measures against it.
    const CiRect location = bar->Location();
    // The delta makes up for what the location loses: with the edge at 60 it is 210 - 60 = 150,
    // which keeps the physical right side at 210.
    bar->SetPhDelta(bar->PhDeltaUpper(), C2iVector(physical.right - newRight, bar->PhDeltaLower().y), false);
    bar->SetLocation(CiRect(location.top, location.left, location.bottom, newRight), redraw);
}

void CSliderCtrl::DrawText(CTxElement* text, float value, bool redraw)
{
    if (!text)
        return;
    if (!text->Active())
        text->Activate(false);
    char format[16];
    // Builds the format from the decimals: 2 gives "%.2f". Held between 0 and 9, the format fits
    // its 16 bytes, and even the largest float, with 39 digits before the point, fits in the 64
    // bytes of number.
    std::snprintf(format, sizeof format, "%%.%df", decimals < 0 ? 0 : (decimals > 9 ? 9 : int(decimals)));
    char number[64];
    std::snprintf(number, sizeof number, format, double(value));
    CUIHostCanvas::SetTxLocalString(text, number, false, -1);
    AlignText(text, 1, 1, redraw);
}

void CSliderCtrl::AlignText(CTxElement* text, int32_t horizontal, int32_t vertical, bool redraw)
{
    if (!text)
        return;
    // The framework measures the drawn text itself; its codes: 0 centred, 1 at the far end, 2 at
    // the start.
    const int32_t across = horizontal == 1 ? 0 : (horizontal == 3 ? 1 : 2);
    const int32_t down = vertical == 1 ? 0 : (vertical == 5 ? 1 : 2);
    CUIHostCanvas::AlignTxEl(text, across, down);
    // Left and right alignments keep 5 pixels from the edge.
    if (horizontal == 2 || horizontal == 3) {
        C2Vector origin = text->TxLogicalOrigin();
        origin.x += horizontal == 2 ? 5.0f : -4.0f;  // the framework's right alignment keeps 1 already
        text->SetTxLogicalOrigin(origin, true, true, false);
        text->ResetTxCache();
    }
    if (redraw)
        text->Invalidated(true);
}

// The bar follows kSliderAttrDrag and the text kTextShownMask. The bar is shown or hidden only
// when its state differs.
void CSliderCtrl::UpdateVisibility()
{
    if (!element_)
        return;
    if (auto* bar = Descendant_(BarName())) {
        if (IsAttrSet(kSliderAttrDrag) && !bar->Visible())
            bar->Show(true);
        else if (!IsAttrSet(kSliderAttrDrag) && bar->Visible())
            bar->Hide(true);
    }
    if (auto* text = Descendant_(TextName()))
        text->SetShown(IsAttrSet(kTextShownMask), false);
}

void CSliderCtrl::Activate(bool redraw)
{
    if (!element_)
        return;
    // With descendants the parts are shown one by one and the background made opaque; without them
    // the element itself is shown.
    if (element_->Descendency()) {
        if (auto* bar = Descendant_(BarName()))
            bar->Show(false);
        if (auto* text = Descendant_(TextName()))
            text->SetShown(IsAttrSet(kTextShownMask), false);
        if (auto* track = DescendantAs_<CImElement>(BarBackName()))
            track->SetImOpacity(1.0f, false);
    } else {
        element_->Show(false);
    }
    element_->Activate(false);
    if (redraw)
        element_->Invalidated(true);
}

void CSliderCtrl::Invalidate()
{
    UpdateVisibility();
    if (element_)
        element_->Invalidated(true);
}

int32_t CSliderCtrl::ButtonProc(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data)
{
    // An inactive element ignores presses, and so does one whose user value 0 is not set.
    if (!element || !element->Active())
        return 0;
    auto* control = reinterpret_cast<CSliderCtrl*>(element->UserData(CExObject::kUserData0));
    return control ? control->HandleButton(element, target, point, data) : 0;
}

int32_t CSliderCtrl::HandleButton(CElement* element, CElement*& target, const C2iVector& point, CPlatformData& data)
{
    if (!element || !element->Descendency())
        return 0;
    auto* bar = DescendantAs_<CImElement>(BarName());
    if (!bar)
        return 0;
    // The physical rectangle spans the whole track, so a press beyond the filled part also counts.
    // The bar is tested first and takes the press where it overlaps the text.
    if (SliderCtrlEncloses(bar->PhLocation(), point))
        return TrackBar(bar, element, target, point, data);
    CElement* text = Descendant_(TextName());
    if (IsAttrSet(kTypeMask) && text && SliderCtrlEncloses(text->Location(), point))
        return HandleTextClick(target, point, data);
    return 0;
}

float CSliderCtrl::CallBack_(float v, uint32_t code, float& stored)
{
    // Stored before the message goes out, so the callback already sees the new value. What it
    // leaves there is returned: if 7.3 is sent and the handler sets 7, the caller goes on with 7.
    stored = v;
    SendCallBackMsg(code, 0, 0, this);
    return stored;
}

int32_t CSliderCtrl::TrackBar(CImElement* bar, CElement* element, CElement*& target, const C2iVector& point,
                              CPlatformData&)
{
    CPlatform* appl = CPlatform::Appl();
    if (!IsAttrSet(kSliderAttrDrag) || !bar || !element)
        return 0;
    C2iVector anchor = element->LocalToFulcrumDesktop(point);
    // Lives until the function returns, so it spans the whole drag and the final placing of the
    // pointer.
    CPointerHider hider;
    const int32_t width = bar->PhLocation().Width();
    // Half a pixel is added to measure from the pixel's middle: x 49 on a width of 200 gives 49.5
    // / 200 = 0.2475.
    const float f = width > 0 ? (float(point.x) + 0.5f) / float(width) : 0.0f;
    float v = 0.0f;
    // The sign of the present value picks the end the press scales towards: at 0.2475, a maximum
    // of 100 gives 24.75, while a negative value with minimum -50 gives -12.375.
    if (value_ >= 0.0f) {
        v = Maximum() * f;
        if (Minimum() > 0.0f)
            v += Minimum() * 0.5f;
    } else {
        v = Minimum() * f;
        if (Maximum() < 0.0f)
            v += Maximum() * 0.5f;
    }
    auto commit = [this](float value) {
        const float held = CallBack_(Clamp_(value), kCtrlMsgValueChanged, value_);
        ShowValue(held, true);
        return held;
    };
    // The press alone already sets a value; without a platform object this is the only step.
    // Callbacks run inside this method, so a handler must not destroy the control or its elements.
    v = commit(v);
    if (appl) {
        // The pointer is put back at the anchor after every step: relative motion only.
        const bool relative = platform::SetRelativePointer(true);
        while (appl->ButtonStillDown()) {
            const C2iVector at = appl->PointerLoc();
            const int32_t dx = at.x - anchor.x;
            // Purely vertical movement counts as standing still. Waiting for input here keeps the
            // loop from spinning while the button is held.
            if (dx == 0) {
                platform::WaitInput(kSliderIdleWaitMs);
                continue;
            }
            // Each step adds to the value that was really kept, clamped and perhaps changed by the
            // callback. With scale 0.5 and maximum 100, 99 plus 4 pixels stops at 100, and 2
            // pixels back gives 99 at once.
            v = commit(scale * float(dx) + v);
            // The next offset is measured from the anchor again; without this the same distance
            // would be added on every pass.
            appl->SetPointerLoc(anchor);
        }
        // Puts back the mode that was in force before the drag, then sets the pointer at the bar's
        // right edge, at the height of the press.
        platform::SetRelativePointer(relative);
        const C2iVector edge = bar->LocalToFulcrumDesktop(C2iVector(bar->LocalLocation().right, 0));
        appl->SetPointerLoc(C2iVector(edge.x, anchor.y));
    }
    target = bar;
    return 0;
}

int32_t CSliderCtrl::HandleTextClick(CElement*&, const C2iVector&, CPlatformData&)
{
    return EditValue(double(value_));
}

int32_t CSliderCtrl::OpenPopup_(CElement* cover, double x)
{
    CTextEditPopup* popup = CTextEditPopup::Global();
    if (!popup)
        return kErrNotFound;
    if (const int32_t err = popup->Setup())
        return err;
    const int32_t shown = ShowValuePopup(cover, ElementName(), nullptr, x, ParentCanvas());
    // Any result of ShowValuePopup other than kErrNotFound is reported as handled. The element
    // name passed along is what IsReplyToThis_ later compares with the reply.
    return shown == kErrNotFound ? shown : kStatusHandled;
}

int32_t CSliderCtrl::EditValue(double x)
{
    if (decimals > 0) {
        // The value as the text shows it.
        const double unit = std::pow(10.0, double(decimals > 9 ? 9 : decimals));
        // With 2 decimals, 3.14159 becomes round(314.159) / 100 = 3.14.
        x = std::round(x * unit) / unit;
    }
    CElement* cover = element_;
    if (element_ && element_->Descendency()) {
        // The popup covers the text when the slider has descendants, otherwise the whole element.
        // Descendants without a text mean no popup and a result of 0.
        cover = Descendant_(TextName());
        if (!cover)
            return 0;
    }
    if (!cover)
        return 0;
    return OpenPopup_(cover, x);
}

bool CSliderCtrl::IsReplyToThis_(const CUIMessage* message) const
{
    // A reply is known by the popup group and by this slider's element name as its class, so
    // sliders that receive the same messages need different names. A slider without a name accepts
    // none.
    return message && message->GroupEqual(kPopupGroup) && ElementName() && message->ClassEqual(ElementName()) &&
           !message->NameEqual("activate next te");
}

double CSliderCtrl::TypedValue_(const CUIMessage& reply)
{
    // The popup's own number is preferred, as it is read in double; the message's x is used when
    // there is no popup.
    if (CTextEditPopup* popup = CTextEditPopup::Global())
        return popup->Typed();
    return double(reply.XY0().x);
}

int32_t CSliderCtrl::HandleEditReply(CUIMessage* message)
{
    if (!IsReplyToThis_(message))
        return 0;
    const double typed = TypedValue_(*message);
    // A typed number that is not finite falls back to the present value, since NaN fails both
    // comparisons in Clamp_ and would pass through. A typed 250 with maximum 100 becomes 100.
    const float v = CallBack_(Clamp_(std::isfinite(typed) ? float(typed) : value_), kCtrlMsgValueChanged, value_);
    ShowValue(v, true);
    CCursor::SetCursor(CCursor::kArrow);
    return kStatusHandled;
}

int32_t CSliderCtrl::DispatchUIMessage(CUIMessage* message)
{
    if (!IsAttrSet(kTypeMask))
        return kNotTaken;
    return HandleEditReply(message);
}

CiRect CSliderCtrl::Rect() const { return element_ ? element_->Location() : CiRect(); }

C2iVector CSliderCtrl::TopLeft() const
{
    const CiRect r = Rect();
    return C2iVector(r.left, r.top);
}

void CSliderCtrl::MoveTo(const C2iVector& topLeft)
{
    if (element_)
        element_->SetLocation(topLeft, true);
}

void CSliderCtrl::MoveBy(const C2iVector& offset)
{
    if (element_)
        element_->OffsetLocation(offset, true);
}

void CSliderCtrl::Resize(const CiRect& rect)
{
    if (!element_)
        return;
    const CiRect old = element_->Location();
    const int32_t dw = rect.Width() - old.Width(), dh = rect.Height() - old.Height();
    element_->SetLocation(rect, false);
    auto grow = [dw, dh](CElement* part) {
        if (!part)
            return;
        const CiRect r = part->Location();
        // Only the right and bottom edges move: from 200 x 20 to 260 x 24 each part grows by 60
        // and 4.
        part->SetLocation(CiRect(r.top, r.left, r.bottom + dh, r.right + dw), false);
    };
    grow(Descendant_(BarName()));
    grow(Descendant_(BarBackName()));
    if (auto* text = DescendantAs_<CTxElement>(TextName())) {
        const CiRect r = text->Location();
        // The text shifts by the change in width and keeps its own width; only its height grows.
        // It is then aligned again for the new rectangle.
        text->SetLocation(CiRect(r.top, r.left + dw, r.bottom + dh, r.right + dw), false);
        AlignText(text, 1, 1, true);
    }
    // Needed after grow, which widened the filled part by the full change in width; this measures
    // it again against the new track.
    ShowValue(value_, true);
}
