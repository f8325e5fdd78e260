/*
 * Runs a three-state button whose clicks arrive through a static procedure. Create stores the
 * control's address in the element's user data, and MemDotButton reads it back, checks it and
 * turns the click into a selection or a switch-off. Every state change looks up the base child by
 * name again, changes its picture or visibility and then records the state; the click paths also
 * report and redraw.
 */
#include "fulcrum/ui/UIMemoryDot.h"

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"

#include <unordered_set>

namespace {

std::unordered_set<const CUIMemoryDot*>& LivingMemoryDots()
{
    static std::unordered_set<const CUIMemoryDot*> living;
    return living;
}

} // namespace

CUIMemoryDot::CUIMemoryDot()
{
    LivingMemoryDots().insert(this);
}

// The copy refers to the same element, but the element's user data still holds the original's
// address, so clicks go on reaching the original.
CUIMemoryDot::CUIMemoryDot(const CUIMemoryDot& other) : CUIControl(other)
{
    *this = other;
    LivingMemoryDots().insert(this);
}

CUIMemoryDot::~CUIMemoryDot()
{
    LivingMemoryDots().erase(this);
}

int32_t CUIMemoryDot::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    element_ = dynamic_cast<CImElement*>(FindBound_(canvas, parent, name, &MemDotButton));
    if (element_)
        element_->SetUserData3(reinterpret_cast<intptr_t>(this));
    // Needed before SetOffState, which finds the child to hide by this name.
    SetIxImName(kDefaultBaseName);
    Bind_(canvas, parent, callback);
    SetName(name);
    SetOffState();
    Invalidate();
    return 0;
}

CImElement* CUIMemoryDot::Base_() const
{
    CElSystem* children = element_ ? element_->Descendency() : nullptr;
    CElement* found = nullptr;
    if (!children || baseName_.empty() || children->FindByName(baseName_.c_str(), found) != 0)
        return nullptr;
    return dynamic_cast<CImElement*>(found);
}

// Skips SetImage when the entry's picture is already set. Without a base child nothing is drawn,
// yet the callers still record their state.
void CUIMemoryDot::ShowEntry_(uint32_t entry)
{
    CImElement* base = Base_();
    if (!base)
        return;
    if (base->IxImage() && base->IxImage()->Image(entry) != base->Image())
        base->SetImage(entry, false, false, false, false);
    base->Show(true);
}

void CUIMemoryDot::SetOffState()
{
    if (CImElement* base = Base_())
        base->Hide(true);
    state_ = kOff;
}

void CUIMemoryDot::SetOnState()
{
    ShowEntry_(0);
    state_ = kOn;
}

void CUIMemoryDot::SetSelectedState()
{
    ShowEntry_(1);
    state_ = kSelected;
}

void CUIMemoryDot::OnMemDotSelected()
{
    // The state changes before the message goes out, so a receiver that asks GetState already
    // reads kSelected.
    SetSelectedState();
    SendCallBackMsg(kMemoryDotChanged, 0, 0, this);
    Invalidate();
}

void CUIMemoryDot::OnMemDotUnselected()
{
    if (!offEnabled_)
        return;
    SetOffState();
    SendCallBackMsg(kMemoryDotChanged, 0, 0, this);
    Invalidate();
}

int32_t CUIMemoryDot::MemDotButton(CElement* element, CElement*&, const C2iVector&, CPlatformData&)
{
    // The number is looked up among the living dots before it is followed, so a stale address is
    // compared but not dereferenced.
    auto* dot = element ? reinterpret_cast<CUIMemoryDot*>(element->UserData3()) : nullptr;
    // Only the element the dot bound itself to carries it.
    if (!dot || !LivingMemoryDots().count(dot) || dot->element_ != element)
        return 0;
    if (HostKeyHeld(EHostKey::kOption))
        dot->OnMemDotUnselected();
    else
        dot->OnMemDotSelected();
    return 0;
}

int32_t CUIMemoryDot::DispatchUIMessage(CUIMessage*)
{
    return 0;
}

void CUIMemoryDot::Invalidate()
{
    if (element_)
        element_->Invalidated(true);
}
