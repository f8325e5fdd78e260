#include "quarn/controls/SliderCtrl.h"

#include <algorithm>
#include <cstdio>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

template <class Kind>
Kind* SliderCtrlChild(CElement* element, const char* name)
{
    CElement* found = nullptr;
    if (!element || element->FindByPathName(name, found) != kNoErr)
        return nullptr;
    return dynamic_cast<Kind*>(found);
}

} // namespace

int32_t CSliderCtrl::Attach(CElement* element, ChangeProc change, void* user)
{
    if (!element)
        return kErrNotFound;
    auto* bar = SliderCtrlChild<CImElement>(element, "slider bar");
    auto* groove = SliderCtrlChild<CImElement>(element, "slider bar back");
    auto* text = SliderCtrlChild<CTxElement>(element, "slider text");
    if (!bar || !groove || !text)
        return kErrUnexpectedType;
    element_ = element;
    bar_ = bar;
    groove_ = groove;
    text_ = text;
    change_ = change;
    user_ = user;
    SetValue(value_, false);
    return kNoErr;
}

void CSliderCtrl::SetMinimum(float v)
{
    minimum_ = v;
    maximum_ = std::max(maximum_, v);
    SetValue(value_, false);
}

void CSliderCtrl::SetMaximum(float v)
{
    maximum_ = v;
    minimum_ = std::min(minimum_, v);
    SetValue(value_, false);
}

void CSliderCtrl::SetValue(float v, bool redraw)
{
    value_ = std::clamp(v, minimum_, maximum_);
    if (!bar_ || !groove_ || !text_)
        return;
    const CiRect groove = groove_->Location();
    const double span = double(maximum_) - minimum_;
    const double part = span > 0.0 ? (double(value_) - minimum_) / span : 0.0;
    const CiRect bar = bar_->Location();
    (void)bar_->SetLocation(CiRect(bar.top, groove.left, bar.bottom, groove.left + int32_t(part * groove.Width())),
                            redraw);
    char number[32];
    std::snprintf(number, sizeof number, "%ld", long(value_));
    (void)CUIHostCanvas::SetTxLocalString(text_, number, false, -1);
    // The number sits in the middle of its element, across and down.
    (void)CUIHostCanvas::AlignTxEl(text_, 0, 0);
    if (redraw)
        (void)text_->Invalidated(true);
}

float CSliderCtrl::ValueAtLocalX(int32_t x) const
{
    if (!groove_)
        return value_;
    const CiRect groove = groove_->Location();
    if (groove.Width() <= 0)
        return minimum_;
    const double part = std::clamp(double(x - groove.left) / groove.Width(), 0.0, 1.0);
    return float(minimum_ + part * (double(maximum_) - minimum_));
}

void CSliderCtrl::Changed_()
{
    if (change_)
        change_(*this, user_);
}

int32_t CSliderCtrl::HandleMessage(const CUIMessage* message, TrackProc track)
{
    if (!message || !element_ || message->MsgType() != CUIMessage::kUIMsgNotify ||
        !message->NameEqual(element_->Name()))
        return kNoErr;
    SetValue(ValueAtLocalX(message->XY1().x));
    Changed_();
    C2iVector desktop;
    while (track && track(desktop)) {
        const float before = value_;
        SetValue(ValueAtLocalX(element_->FulcrumDesktopToLocal(desktop).x));
        if (value_ != before)
            Changed_();
    }
    return kStatusHandled;
}
