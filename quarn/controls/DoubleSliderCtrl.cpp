/*
 * Runs a slider with two values on one track, changed by dragging arrows or by typing numbers. A
 * click enters through HandleButton, which follows an arrow until the button is released or opens
 * the number pop-up. editMode_ remembers which value the pop-up edits, and DispatchUIMessage
 * routes the reply by it. Drags and replies bring the new value within its bounds, call back and
 * only then show it. Showing also stores the value, and the arrows and bars are placed through one
 * mapping from value to pixel.
 */
#include "quarn/controls/DoubleSliderCtrl.h"

#include <cmath>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/ValuePopup.h"

namespace {

constexpr uint32_t kDoubleSliderIdleWaitMs = 50;

bool DoubleSliderEncloses(const CiRect& r, const C2iVector& p)
{
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

int32_t DoubleSliderPixel(float position)
{
    // Rounds to the nearest pixel, 70.5 going to 71. The limits keep the conversion to int32_t in
    // range, and infinite or NaN positions give 0.
    const double p = std::floor(double(position) + 0.5);
    return std::isfinite(p) ? int32_t(std::fmax(std::fmin(p, 1.0e9), -1.0e9)) : 0;
}

} // namespace

int32_t CDoubleSliderCtrl::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    SetBarName("double slider bar");
    SetTextName("double slider text");
    SetBarBackName("double slider bar back");
    return CSliderCtrl::Create(canvas, parent, name, callback);
}

void CDoubleSliderCtrl::SetMaximum(const float& v)
{
    // The new bound goes in first, because ShowMinValue places its arrow and bar from the range.
    // Without an element the min value is left alone.
    CSliderCtrl::SetMaximum(v);
    if (element_ && v < minValue_)
        ShowMinValue(v, true);
}

void CDoubleSliderCtrl::SetMinimum(const float& v)
{
    CSliderCtrl::SetMinimum(v);
    if (element_ && v > minValue_)
        ShowMinValue(v, true);
}

void CDoubleSliderCtrl::SetMinValueLimit(const float& v)
{
    minValueLimit_ = v;
    if (element_ && v < minValue_)
        ShowMinValue(v, true);
}

// With a range of 0 to 100 on a track from 20 to 220, the value 25 lies at 70. An empty range
// gives the left edge instead of a division by zero; values outside the range land outside the
// track.
float CDoubleSliderCtrl::ValueToPosition(float value) const
{
    auto* track = Descendant_(BarBackName());
    if (!track)
        return 0.0f;
    const CiRect r = track->PhLocation();
    const float span = Maximum() - Minimum();
    if (span == 0.0f)
        return float(r.left);
    return (value - minimum_) / span * float(r.right - r.left) + float(r.left);
}

// The inverse of ValueToPosition: 70 on that track gives 25. The result is not held to the range,
// so the drag steps do that themselves.
float CDoubleSliderCtrl::PositionToValue(float x) const
{
    auto* track = Descendant_(BarBackName());
    if (!track)
        return minimum_;
    const CiRect r = track->PhLocation();
    if (r.right == r.left)
        return minimum_;
    return (x - float(r.left)) / float(r.right - r.left) * (Maximum() - Minimum()) + minimum_;
}

void CDoubleSliderCtrl::DrawBar(CImElement* bar, float value, float, bool redraw)
{
    if (!bar)
        return;
    CUIHostCanvas::SetImage(bar, value < 0.0f ? 1u : 0u, false);
    const int32_t c = DoubleSliderPixel(ValueToPosition(value));
    // The physical rectangle keeps the track's width, whatever the value.
    auto* track = Descendant_(BarBackName());
    const int32_t full = track ? track->PhLocation().right : bar->PhLocation().right;
    const CiRect location = bar->Location();
    // With the value at 70 and the track ending at 220 the lower delta is 150, which makes up for
    // the location that ends at 70.
    bar->SetPhDelta(bar->PhDeltaUpper(), C2iVector(full > c ? full - c : 0, bar->PhDeltaLower().y), false);
    bar->SetLocation(CiRect(location.top, location.left, location.bottom, c), redraw);
}

void CDoubleSliderCtrl::PlaceArrow_(CElement* arrow, float value, bool redraw)
{
    if (!arrow)
        return;
    const int32_t c = DoubleSliderPixel(ValueToPosition(value));
    const CiRect r = arrow->Location();
    // Five pixels to each side, so that TrackArrow_ finds the same place again as the middle of
    // the two edges.
    arrow->SetLocation(CiRect(r.top, c - 5, r.bottom, c + 5), redraw);
}

void CDoubleSliderCtrl::PlaceMaxArrow(float value, bool redraw) { PlaceArrow_(Descendant_(MaxArrowName()), value, redraw); }

void CDoubleSliderCtrl::ShowValue(float value, bool redraw)
{
    CSliderCtrl::ShowValue(value, redraw);
    PlaceMaxArrow(value, redraw);
    value_ = value;
}

void CDoubleSliderCtrl::ShowMinValue(float value, bool redraw)
{
    // An element without descendants returns here, and the min value is then not stored either.
    if (!element_ || !element_->Descendency())
        return;
    PlaceArrow_(Descendant_(MinArrowName()), value, redraw);
    DrawBar(DescendantAs_<CImElement>(MinBarName()), value, Maximum(), redraw);
    minValue_ = value;
    if (auto* text = DescendantAs_<CTxElement>(MinTextName())) {
        // Only the text is cut to a whole number: 12.7 reads 12, while minValue_ keeps the
        // fraction.
        if (IsAttrSet(kTextShownMask))
            DrawText(text, std::trunc(value), false);
        else
            text->Hide(false);
    }
    element_->Invalidated(true);
}

void CDoubleSliderCtrl::UpdateVisibility()
{
    CSliderCtrl::UpdateVisibility();
    if (!element_)
        return;
    for (const char* name : {MinArrowName(), MaxArrowName()})
        if (CElement* arrow = Descendant_(name)) {
            if (IsAttrSet(kSliderAttrDrag) && !arrow->Visible())
                arrow->Show(true);
            else if (!IsAttrSet(kSliderAttrDrag) && arrow->Visible())
                arrow->Hide(true);
        }
    if (CElement* text = Descendant_(MinTextName()))
        text->SetShown(IsAttrSet(kTextShownMask), false);
    ShowMinValue(minValue_, true);
    ShowValue(value_, true);
}

int32_t CDoubleSliderCtrl::HandleButton(CElement* element, CElement*& target, const C2iVector& point,
                                        CPlatformData& data)
{
    if (!element || !element->Descendency())
        return 0;
    // Tested first, so the max arrow takes the click where the two arrows overlap.
    CElement* maxArrow = Descendant_(MaxArrowName());
    if (maxArrow && DoubleSliderEncloses(maxArrow->PhLocation(), point))
        return TrackMaxArrow(maxArrow, element, target, point, data);
    CElement* minArrow = Descendant_(MinArrowName());
    if (minArrow && DoubleSliderEncloses(minArrow->PhLocation(), point))
        return TrackMinArrow(minArrow, element, target, point, data);
    if (!IsAttrSet(kTypeMask))
        return 0;
    if (CElement* text = Descendant_(TextName()); text && DoubleSliderEncloses(text->Location(), point))
        return HandleTextClick(target, point, data);
    if (CElement* text = Descendant_(MinTextName()); text && DoubleSliderEncloses(text->Location(), point))
        return EditMinValue(std::trunc(double(minValue_)));
    return 0;
}

template <class Step>
int32_t CDoubleSliderCtrl::TrackArrow_(CElement* arrow, CElement* element, const C2iVector& point, Step step)
{
    CPlatform* appl = CPlatform::Appl();
    if (!arrow || !element || !appl)
        return 0;
    // The click is brought into desktop coordinates to be compared with PointerLoc.
    C2iVector anchor = element->LocalToFulcrumDesktop(point);
    while (appl->ButtonStillDown()) {
        const C2iVector at = appl->PointerLoc();
        const int32_t dx = at.x - anchor.x;
        // The anchor follows each reading, so movement past a bound is not saved up: a stopped
        // arrow moves back as soon as the pointer turns.
        anchor = at;
        if (dx == 0) {
            platform::WaitInput(kDoubleSliderIdleWaitMs);
            continue;
        }
        const CiRect r = arrow->Location();
        // step has to move the arrow, since the next round starts from its location. An arrow from
        // 65 to 75 moved by 10 has its centre at 80, the value 30 on a track from 20 to 220 for 0
        // to 100.
        step(PositionToValue(float((r.left + dx + r.right + dx) / 2)));
    }
    return 0;
}

int32_t CDoubleSliderCtrl::TrackMaxArrow(CElement* arrow, CElement* element, CElement*&, const C2iVector& point,
                                         CPlatformData&)
{
    return TrackArrow_(arrow, element, point, [this](float v) {
        if (minValue_ > v)
            v = minValue_;
        if (Maximum() < v)
            v = Maximum();
        // Stored before the callback, so that a receiver asking this control gets the new value,
        // and read again afterwards, so that a value set meanwhile is the one shown.
        value_ = v;
        SendCallBackMsg(kCtrlMsgValueChanged, 0, 0, this);
        ShowValue(value_, true);
    });
}

int32_t CDoubleSliderCtrl::TrackMinArrow(CElement* arrow, CElement* element, CElement*&, const C2iVector& point,
                                         CPlatformData&)
{
    return TrackArrow_(arrow, element, point, [this](float v) {
        if (Minimum() > v)
            v = Minimum();
        if (value_ < v)
            v = value_;
        // Applied last, so the limit outranks the other bounds: with max value 60 and limit 40, a
        // drag to 75 goes to 60 and then to 40.
        if (minValueLimit_ < v)
            v = minValueLimit_;
        minValue_ = v;
        SendCallBackMsg(kCtrlMsgMinValueChanged, 0, 0, this);
        ShowMinValue(minValue_, true);
    });
}

int32_t CDoubleSliderCtrl::HandleTextClick(CElement*&, const C2iVector&, CPlatformData&)
{
    // Set before the pop-up opens, because its reply is routed by this mode.
    editMode_ = 1;
    return EditValue(std::trunc(double(value_)));
}

int32_t CDoubleSliderCtrl::EditMinValue(double x)
{
    editMode_ = 2;
    CElement* cover = element_;
    if (element_ && element_->Descendency()) {
        // The pop-up covers the min text. An element without descendants is covered itself; one
        // that has some but no min text opens nothing.
        cover = Descendant_(MinTextName());
        if (!cover)
            return 0;
    }
    return cover ? OpenPopup_(cover, x) : 0;
}

int32_t CDoubleSliderCtrl::DispatchUIMessage(CUIMessage* message)
{
    int32_t result = 0;
    if (editMode_ == 1)
        result = CSliderCtrl::DispatchUIMessage(message);
    else if (editMode_ == 2)
        result = HandleMinEditReply(message);
    // The mode stays until a reply has been taken, so other messages in between do not end the
    // edit.
    if (result != kStatusHandled)
        return 0;
    editMode_ = 0;
    return kStatusHandled;
}

int32_t CDoubleSliderCtrl::HandleEditReply(CUIMessage* message)
{
    if (!IsReplyToThis_(message))
        return 0;
    const double typed = TypedValue_(*message);
    // An entry that is no finite number falls back to the current value. The min value is a lower
    // bound as well: with min value 30, typing 10 gives 30.
    float v = Clamp_(std::isfinite(typed) ? float(typed) : value_);
    if (minValue_ > v)
        v = minValue_;
    // What CallBack_ returns replaces v and is the value shown.
    v = CallBack_(v, kCtrlMsgValueChanged, value_);
    ShowValue(v, true);
    CCursor::SetCursor(CCursor::kArrow);
    return kStatusHandled;
}

int32_t CDoubleSliderCtrl::HandleMinEditReply(CUIMessage* message)
{
    if (!IsReplyToThis_(message))
        return 0;
    const double typed = TypedValue_(*message);
    float v = std::isfinite(typed) ? float(typed) : minValue_;
    v = v < Minimum() ? Minimum() : (v > value_ ? value_ : v);
    if (minValueLimit_ < v)
        v = minValueLimit_;
    v = CallBack_(v, kCtrlMsgMinValueChanged, minValue_);
    ShowMinValue(v, true);
    CCursor::SetCursor(CCursor::kArrow);
    return kStatusHandled;
}
