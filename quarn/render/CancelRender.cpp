/*
 * Asks whether an interrupted render should stop and waits for the answer in a nested loop.
 * ConfirmCancelRender makes and shows the dialog, then blocks in the loop; DispatchUIMessage takes
 * the button's message, closes the dialog and stops the application's loop. The answer travels
 * back through gCancelChosen, which is read once the loop has returned.
 */
#include "quarn/render/CancelRender.h"

#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"

bool gCancelChosen = false;

CCancelRender::CCancelRender(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
    // Clears an earlier answer, so a loop that ends without one lets the render go on.
    gCancelChosen = false;
}

int32_t CCancelRender::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    CElement* found = nullptr;
    if (int32_t err = FindGetElementProcs("cancel render background", found, nullptr, nullptr, nullptr))
        return err;
    // A missing background element is an error above, but one that is no image element or has no
    // image just skips the picture choice.
    if (auto* background = dynamic_cast<CImElement*>(found); background && background->IxImage()) {
        if (int32_t err = background->IxImage()->SetIndex(uint32_t(kind)))
            return err;
        SetImage(background, uint32_t(kind), true);
    }
    if (int32_t err = FindSetElementProcs("resume", &CUIHostCanvas::DefIxImButton, nullptr,
                                          &CUIHostCanvas::DefIxImOKKey))
        return err;
    return FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
}

int32_t CCancelRender::DispatchUIMessage(CUIMessage* message)
{
    // Messages that are not this dialog's own return 0 and leave its state untouched.
    if (!message || !Visible() || message->MsgType() != CUIMessage::kUIMsgNotify || !message->GroupEqual(kLayout))
        return 0;
    CAppl* appl = CAppl::Appl();
    if (Modality() != 0)
        EndModal();
    Hide(appl && appl->GetActiveWindow() == this);
    if (appl)
        appl->StopNested();
    // Any name other than "cancel" counts as resume.
    gCancelChosen = message->NameEqual("cancel");
    return kStatusHandled;
}

int32_t ConfirmCancelRender(CUICmFunction* function, CResourceEnv* env, int32_t kind,
                            const std::function<void(CCancelRender&)>& runLoop)
{
    std::unique_ptr<CCancelRender> dialog(new (std::nothrow) CCancelRender(function, env));
    if (!dialog || !dialog->IsValid())
        return kStatusHandled;
    // Must precede Setup, because SetupDialog picks the background picture by kind.
    dialog->kind = kind;
    if (dialog->Setup() != kNoErr)
        return kStatusHandled;
    dialog->BeginModal(false);
    // With neither runLoop nor an application, nothing waits and the result is kNoErr.
    if (runLoop)
        runLoop(*dialog);
    else if (CAppl* appl = CAppl::Appl())
        appl->RunNested();
    return gCancelChosen ? kStatusHandled : kNoErr;
}
