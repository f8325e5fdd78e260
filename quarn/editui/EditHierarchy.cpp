/*
 * Shows a modal dialog with a list picture filled white, and closes it again on "ok" or "cancel".
 * An opening message from another group runs the set-up on first use; later messages reach the
 * canvas while the dialog is visible. No scene data passes through it.
 */
#include "quarn/editui/EditHierarchy.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/EditDialogSupport.h"

namespace {

constexpr int32_t kEditHierarchyHandled = 26;
// White with its alpha byte clear.
constexpr uint32_t kEditHierarchyWhite = 0x00FFFFFFu;

} // namespace

CEditHierarchy::CEditHierarchy(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

CEditHierarchy::~CEditHierarchy() = default;

int32_t CreateEditHierarchy(CEditHierarchy*& out, CUICmFunction* function, CResourceEnv* env)
{
    out = new (std::nothrow) CEditHierarchy(function, env);
    if (!out)
        return kErrOutOfMemory;
    // An object can exist and still be invalid. It is deleted and out set to null, so that the
    // caller is not left with a dangling pointer.
    if (!out->IsValid()) {
        delete out;
        out = nullptr;
        return kErrFailedCreation;
    }
    return kNoErr;
}

int32_t CEditHierarchy::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kLayout))
        return err;
    int32_t err = kNoErr;
    if ((err = FindSetElementProcs("ok", &DefIxImButton, nullptr, &DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &DefIxImButton, nullptr, &DefIxImCancelKey)) ||
        (err = FindSetElementProcs("scroll up", &DefLocalNotifyButton, nullptr, nullptr)) ||
        (err = FindSetElementProcs("scroll down", &DefLocalNotifyButton, nullptr, nullptr)))
        return err;
    CElement* found = nullptr;
    if ((err = FindGetElementProcs("list", found, &DefLocalNotifyButton, nullptr, nullptr)))
        return err;
    // The element must be an image element; one of another kind counts as missing, just like an
    // absent one.
    list_ = dynamic_cast<CImElement*>(found);
    if (!list_)
        return kErrNotFound;
    if (CImage* picture = list_->Image())
        picture->SetIVs(kEditHierarchyWhite);
    list_->Invalidated(true);
    return kNoErr;
}

int32_t CEditHierarchy::DispatchUIMessage(CUIMessage* message)
{
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    const bool ours = message->GroupEqual(kLayout);
    // The group check keeps messages from the dialog's own elements from being taken for an
    // opening request.
    if (!ours && message->NameEqual(kLayout)) {
        if (!IsSetup())
            if (int32_t err = Setup())
                return err;
        OpenEditDialogModal(*this);
        return kEditHierarchyHandled;
    }
    // Reached by notify messages only; others have already gone to the canvas, visible or not.
    if (!Visible())
        return 0;
    if (ours && (message->NameEqual("ok") || message->NameEqual("cancel"))) {
        EndModal();
        Hide();
        return kEditHierarchyHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}
