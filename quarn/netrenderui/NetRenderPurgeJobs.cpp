/*
 * Asks one modal question and acts on the answer: both buttons close the window, and only "quit"
 * goes on to the jobs. DispatchUIMessage keeps a fixed order: it ends the modal run, hides the
 * window, cancels the running jobs, clears the document's waiting quit and then calls QuitProgram.
 * The job server and the document window both come from the network render host, so without a host
 * the closed window is the only effect.
 */
#include "quarn/netrenderui/NetRenderPurgeJobs.h"

#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/netrender/NetFragProcServer.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/netrenderui/NetRenderHost.h"

CNetRenderPurgeJobs::CNetRenderPurgeJobs(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

int32_t CNetRenderPurgeJobs::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err =
            FindSetElementProcs("quit", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey))
        return err;
    return FindSetElementProcs("purgecancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
}

int32_t CNetRenderPurgeJobs::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible())
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify || !message->IDName())
        return CUIHostCanvas::DispatchUIMessage(message);
    // The layout's name is also the group of the window's own messages, so the group tells a
    // request to open from a button press.
    if (message->NameEqual(kLayout) && !message->GroupEqual(kLayout)) {
        OpenEditDialogModal(*this);
        return kStatusHandled;
    }
    const bool quit = message->NameEqual("quit");
    if (!message->GroupEqual(kLayout) || (!quit && !message->NameEqual("purgecancel")))
        return CUIHostCanvas::DispatchUIMessage(message);
    EndModal();
    Hide();
    if (!quit)
        return kStatusHandled;
    CNetRenderHost* manager = GetNetRenderHost();
    if (!manager)
        return kStatusHandled;
    if (CNetFragProcServer* server = manager->NetworkJobs()) {
        CPointerBusy busy;
        try {
            // Stopped and new jobs stay in the job index for the next start.
            for (int32_t i = server->GetJobCount() - 1; i >= 0; --i) {
                // Counting down keeps the indices still to visit valid if a cancelled job leaves
                // the list: with 3 jobs the order is 2, 1, 0.
                const SNetJobInfo info = server->GetJobInfo(uint32_t(i));
                if (info.state == kJobRunning && info.job)
                    server->CancelJob(info.job);
            }
        } catch (...) {
            // The first job that cannot be cancelled stops the purge; the quit asks again.
        }
    }
    // The mask clears this one bit and leaves the document's other flags as they were.
    if (CDocWindow* doc = manager->DocWindow())
        doc->SetDocumentFlags(doc->DocumentFlags() & ~CDocWindow::kQuitWaiting);
    return manager->QuitProgram();
}
