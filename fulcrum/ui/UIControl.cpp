#include "fulcrum/ui/UIControl.h"

#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"

#include <algorithm>

namespace {

constexpr int32_t kControlHandled = 26;

bool Names(const CUIMessage* message, const std::string& name)
{
    return message && !name.empty() && message->NameEqual(name.c_str());
}

} // namespace

// ---- CUIControl -------------------------------------------------------------------------------------

void CUIControl::SendCallBackMsg(uint32_t code, uint32_t data1, uint32_t data2, CUIControl* control)
{
    if (!callback_)
        return;
    _CtrlMessage message{control ? control : this, data2, data1, code};
    (void)callback_(&message);
}

int32_t CUIControl::DispatchUIMessage(CUIMessage*)
{
    return kNotTaken;
}

void CUIControl::Bind_(CUIHostCanvas* canvas, CElement* parent, TCallBack callback)
{
    canvas_ = canvas;
    parentElement_ = parent;
    callback_ = callback;
}

CElement* CUIControl::FindBound_(CUIHostCanvas* canvas, CElement* parent, const char* name,
                                 CElement::TButtonProc button)
{
    CElement* under = parent ? parent : (canvas ? canvas->HoElement() : nullptr);
    CElement* found = nullptr;
    if (CUIHostCanvas::FindGetDescElementProcs(under, name, found, button, nullptr, nullptr) != 0)
        return nullptr;
    return found;
}

// ---- CDlgPage ---------------------------------------------------------------------------------------

int32_t CDlgPage::Create(CUIHostCanvas* canvas, CElSystem* elements, const char* name)
{
    container_ = nullptr;
    if (elements && name) {
        CElement* found = nullptr;
        if (elements->FindByName(name, found) == 0)
            container_ = found;
    }
    SetParentCanvas(canvas);
    SetupDlg();
    return 0;
}

void CDlgPage::Show()
{
    if (container_)
        container_->Show(false);
}

void CDlgPage::Hide()
{
    if (container_)
        container_->Hide(false);
}

// ---- CPushButton ------------------------------------------------------------------------------------

int32_t CPushButton::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    if (parent)
        FindBound_(canvas, parent, name, &CUIHostCanvas::DefImButton);
    Bind_(canvas, parent, callback);
    SetName(name);
    return 0;
}

int32_t CPushButton::DispatchUIMessage(CUIMessage* message)
{
    if (!Names(message, name_))
        return kNotTaken;
    SendCallBackMsg(kPushButtonPressed, 0, 0, this);
    return 0;
}

// ---- CRadioButton -----------------------------------------------------------------------------------

int32_t CRadioButton::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    element_ = dynamic_cast<CImElement*>(FindBound_(canvas, parent, name, &CUIHostCanvas::DefLocalNotifyButton));
    Bind_(canvas, parent, callback);
    SetName(name);
    return 0;
}

int32_t CRadioButton::DispatchUIMessage(CUIMessage* message)
{
    if (!Names(message, name_))
        return kNotTaken;
    const bool check = !IsChecked();
    if (check)
        SetAttr(kAttrChecked);
    else
        RemoveAttr(kAttrChecked);
    if (element_)
        element_->SetImOpacity(check ? 1.0f : 0.0f, true);
    SendCallBackMsg(kRadioToggled, 0, 0, this);
    return 0;
}

void CRadioButton::Invalidate()
{
    if (!element_)
        return;
    element_->SetImOpacity(IsChecked() ? 1.0f : 0.0f, true);
    element_->Invalidated(true);
}

// ---- CUIGroup ---------------------------------------------------------------------------------------

void CUIGroup::RemoveControl(CUIControl* control)
{
    members_.erase(std::remove(members_.begin(), members_.end(), control), members_.end());
}

bool CUIGroup::GetControl(const uint32_t& id, CUIControl** out) const
{
    for (CUIControl* member : members_) {
        if (member && member->ControlID() == id) {
            if (out)
                *out = member;
            return true;
        }
    }
    if (out)
        *out = nullptr;
    return false;
}

int32_t CUIGroup::DispatchUIMessage(CUIMessage* message)
{
    if (members_.empty())
        return kNotTaken;
    int32_t answer = kNotTaken;
    // A member's dispatch may change the group: walk a copy.
    const std::vector<CUIControl*> members = members_;
    for (CUIControl* member : members) {
        if (!member)
            continue;
        answer = member->DispatchUIMessage(message);
        if (answer == kControlHandled)
            break;
    }
    return answer;
}

void CUIGroup::Invalidate()
{
    for (CUIControl* member : members_) {
        if (member)
            member->Invalidate();
    }
}

// ---- CUIRadioGroup ----------------------------------------------------------------------------------

int32_t CUIRadioGroup::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNotTaken;
    auto named = [&](CRadioButton* button) {
        return button && button->GetName() && message->NameEqual(button->GetName());
    };
    bool any = false;
    for (uint32_t i = 0; i < Count() && !any; ++i)
        any = named(dynamic_cast<CRadioButton*>(Member(i)));
    if (!any)
        return kNotTaken;
    for (uint32_t i = 0; i < Count(); ++i) {
        auto* button = dynamic_cast<CRadioButton*>(Member(i));
        if (!button)
            continue;
        if (!named(button)) {
            if (button->IsChecked()) {
                button->RemoveAttr(kAttrChecked);
                button->Invalidate();
            }
        } else if (!button->IsChecked()) {
            button->DispatchUIMessage(message);
        }
    }
    return 0;
}

void CUIRadioGroup::UncheckAll()
{
    for (uint32_t i = 0; i < Count(); ++i) {
        if (CUIControl* member = Member(i))
            member->RemoveAttr(kAttrChecked);
    }
}
