#include "quarn/palettes/MouseOverText.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"

namespace {

// A text of the request without its two-digit size, or null when it is too short to show.
const char* MouseOverTextBody(const char* text)
{
    return text && std::strlen(text) >= 3 ? text + 2 : nullptr;
}

} // namespace

CMouseOverText::CMouseOverText(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), appl_(appl)
{
}

CMouseOverText::~CMouseOverText()
{
    if (CAppl* appl = appl_)
        appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
}

int32_t CMouseOverText::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrFailedCreation;
    if (const int32_t code = SetupFromRes(*env, kLayoutName))
        return code;
    CElement* found = nullptr;
    if (!HoElement() || HoElement()->FindByPathName("mouse over text container", found) != kNoErr)
        return kErrFailedCreation;
    text_ = dynamic_cast<CTxElement*>(found);
    if (!text_)
        return kErrFailedCreation;
    // A tip stands above every window of the program, whichever of them comes forward later.
    platform::KeepInFront(DestWindow());
    CAppl* appl = appl_;
    if (!appl)
        return 13;
    appl->RemoveFromHCF(reinterpret_cast<intptr_t>(this));
    if (!appl->SubscribeToHCF(reinterpret_cast<intptr_t>(this), &HeartbeatProc_))
        return 13;
    return kNoErr;
}

int32_t CMouseOverText::Request(CUICmFunction* function, CElement* element, const char* title,
                                const char* description)
{
    if (!function || !element)
        return kNoErr;
    const CiRect r = element->LocalToFulcrumDesktop(element->LocalLocation());
    CUIMessage message(CUIMessage::EUIMsgType(6), title, description, kGroup, CUIMessage::kMsgGlobal);
    if (!title && !description)
        message = CUIMessage(CUIMessage::EUIMsgType(6), element, CUIMessage::kMsgGlobal);
    message.SetXY0(r.left, r.top);
    message.SetXY1(r.right, r.bottom);
    return function->SendUIMessage(&message);
}

int32_t CMouseOverText::DispatchUIMessage(CUIMessage* message)
{
    if (message && message->MsgType() == 6) {
        const bool texts = message->GroupEqual(kGroup);
        Show_(texts ? message->IDName() : nullptr, texts ? message->IDClass() : nullptr,
              CiRect(message->XY0().y, message->XY0().x, message->XY1().y, message->XY1().x));
        return 0;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

void CMouseOverText::Show_(const char* title, const char* description, const CiRect& element)
{
    const char* body = MouseOverTextBody(description);
    if (!body)
        body = MouseOverTextBody(title);
    if (!text_)
        return;
    if (!body) {
        // A palette that takes back its help hides only a tip shown for an element of its own:
        // a tip another palette asked for meanwhile stays.
        const bool ownElement = element.left <= shownFor_.left && element.top <= shownFor_.top &&
                                shownFor_.right <= element.right && shownFor_.bottom <= element.bottom;
        if (!element.Empty() && !shownFor_.Empty() && !ownElement)
            return;
        SetTxLocalString(text_, " ", true, 0);
        shown_.clear();
        shownFor_ = CiRect();
        requestTime_ = 0;
        Hide();
        return;
    }
    shownFor_ = element;
    if (shown_ != body) {
        shown_ = body;
        // Always 11 points, measured from the origin, then the text's box is put at the
        // element's top left and the element and the window fit around it: the element at
        // (1, 2)-(w + 2, h + 4), the window w + 3 by h + 4.
        if (CFoStyle* style = text_->TxStyle())
            style->SetTrans(C22Matrix(11.0f, 0.0f, 0.0f, 11.0f));
        text_->SetTxLogicalOrigin(C2Vector(0.0f, 0.0f), true, true, false);
        SetTxLocalString(text_, body, false, -1);
        CiRect box;
        if (text_->TxBounds(box) != kNoErr || box.Empty())
            box = CiRect(0, 0, 0, 0);
        const int32_t w = box.Width(), h = box.Height();
        text_->SetTxLogicalOrigin(C2Vector(float(-box.left), float(-box.top)), true, true, false);
        text_->ResetTxCache();
        Resize(C2iVector(w + 3, h + 4), true);
        text_->SetLocation(CiRect(2, 1, h + 4, w + 2), false);
        // The window's pixels are made anew at the new size: all of it is drawn again.
        HoElement()->Invalidated(true);
        CAppl* appl = appl_;
        const CiRect desktop = appl ? appl->FulcrumDesktop() : CiRect(0, 0, 768, 1024);
        CiRect e = element;
        if (appl && !appl->MenuBarHidden())
            e.top += int32_t(appl->MenuBarHeight());
        int32_t left = e.right + 2, right = e.right + w + 5;
        if (right >= desktop.right) {
            right = e.left - 2;
            left = e.left - w - 5;
        }
        int32_t top = e.top - 2 - (h + 4);
        if (top <= desktop.top) {
            top = e.bottom + 2;
            left += 12;
        }
        // Whatever the element's place, the whole tip lies on the desktop.
        left = std::max(desktop.left, std::min(left, desktop.right - (w + 3)));
        top = std::max(desktop.top, std::min(top, desktop.bottom - (h + 4)));
        MoveTo(C2iVector(left, top));
    }
    requestTime_ = std::max<uint32_t>(CTimer::Ticks(), 1);
    ToFront();
}

bool CMouseOverText::InFront_() const
{
    CAppl* appl = appl_;
    return appl && appl->IsFrontProcess() && appl->Modality() <= Modality();
}

void CMouseOverText::Beat()
{
    CAppl* appl = appl_;
    if (!appl)
        return;
    if (requestTime_ && CTimer::Ticks() - requestTime_ > kShowTicks && InFront_()) {
        CUIHostCanvas::Show(true);
        requestTime_ = 0;
    }
    if (Visible() && appl->EitherButtonDown()) {
        Hide();
        requestTime_ = 0;
    }
    if ((requestTime_ || Visible()) && !InFront_()) {
        Hide();
        requestTime_ = 0;
    }
}

int32_t CMouseOverText::HeartbeatProc_(intptr_t identity, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* window = reinterpret_cast<CMouseOverText*>(identity);
    if (window && (!parms || parms->Class() == 0))
        window->Beat();
    return 0;
}
