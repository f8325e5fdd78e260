/*
 * Keeps one pop-up window that hosts the preview kernel's context and relays input to the document
 * window. CreatePreviewScreen makes it and hooks it into the heartbeat, whose beats reach
 * PreviewScreenPointerHook and there turn the desktop pointer into a window point. Clicks, keys
 * and repaints go to CDocWindow::sDocWindow, looked up anew on each call, so a null there simply
 * ends the work. contextCreated_ records that the context was made on this window and decides
 * whether ReleasePreviewKernel releases it.
 */
#include "quarn/shell/PreviewScreen.h"

#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/CmFunction.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "garnet/kernel/GarnetContext.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/shell/DocWindow.h"

CPreviewScreen* CPreviewScreen::sScreen = nullptr;

CPreviewScreen::CPreviewScreen() : CCanvas(CiRect(), false, kStyle, nullptr, 0) {}

CPreviewScreen::~CPreviewScreen()
{
    ReleasePreviewKernel();
    // The heartbeat entry's identity is this object's address, which HeartbeatProc_ casts back and
    // uses, so the entry must be gone before the object is.
    if (subscribed_)
        if (CAppl* appl = CAppl::Appl(); appl && appl->HeartbeatCF())
            if (CCFEntry* member = appl->HeartbeatCF()->IdToEntry(reinterpret_cast<intptr_t>(this)))
                appl->HeartbeatCF()->RemoveMember(member);
    subscribed_ = 0;
    if (sScreen == this)
        sScreen = nullptr;
    if (sCurrent == this)
        sCurrent = nullptr;
}

bool CPreviewScreen::ShowNative()
{
    platform::ShowWindow(DestWindow(), true);
    return true;
}

int32_t CPreviewScreen::HandleButtonDown(CPlatformData& data)
{
    CDocWindow* doc = CDocWindow::sDocWindow;
    if (!doc)
        return kNoErr;
    const CUICmFunction* commands = doc->UICmF();
    // Without a command function the click passes; PreviewScreenPointerHook treats the same case
    // as a reason to stop.
    if (commands && commands->Modality() != doc->Modality()) {
        FulcrumBeep_();
        return kNoErr;
    }
    C2iVector point = doc->FulcrumDesktopToLocal(data.PointerLoc());
    if (doc->HoElement())
        point = doc->HoElement()->ParentToLocal(point);
    return doc->HandleViewButtonDown(&data, point);
}

int32_t CPreviewScreen::HandleKeyDown(CPlatformData& data)
{
    CDocWindow* doc = CDocWindow::sDocWindow;
    return doc && Visible() ? doc->HandleKeyDown(data) : int32_t(kNoErr);
}

bool CPreviewScreen::Repaint(const CiRect*)
{
    CGarnetContext* context = CGarnetContext::m_pGarnetContext;
    if (!suspended_ && contextCreated_ && context && context->Created() && CDocWindow::sDocWindow)
        CDocWindow::sDocWindow->InvalidateViews(false, true);
    return true;
}

bool CPreviewScreen::MakeKernelContext()
{
    if (contextCreated_)
        return true;
    CGarnetContext* context = CGarnetContext::Context();
    if (!context || !DestWindow())
        return false;
    // Another window's context (an editor's preview) is not this window's.
    if (context->Created())
        return false;
    // A failed Create leaves the flag 0, so a later call tries again.
    contextCreated_ = context->Create(reinterpret_cast<void*>(DestWindow()), kGarnetWindowSurface) ? 1 : 0;
    if (!contextCreated_)
        CGarnetContext::Release();
    return contextCreated_ != 0;
}

void CPreviewScreen::ReleasePreviewKernel()
{
    // The geometries are deleted before the context is released, and even when this window never
    // made one.
    DeleteSharedPreviewGeometries();
    if (contextCreated_)
        CGarnetContext::Release();
    contextCreated_ = 0;
}

int32_t CPreviewScreen::HeartbeatProc_(intptr_t identity, const CCFEntryParms*, CCFEntryData*)
{
    // The frames are drawn by the document window's view work; the beat keeps the pointer.
    return PreviewScreenPointerHook(*reinterpret_cast<CPreviewScreen*>(identity));
}

int32_t PreviewScreenPointerHook(CPreviewScreen& screen)
{
    CDocWindow* doc = CDocWindow::sDocWindow;
    if (!doc || !screen.Visible())
        return kNoErr;
    const POINT p = platform::GetCursorPos();
    const CiRect& area = screen.Destination();
    // The edges count as outside: with left 100 and right 500, x values 100 and 500 are refused,
    // while 101 becomes 1 in the preview.
    if (p.x <= area.left || p.x >= area.right || p.y <= area.top || p.y >= area.bottom)
        return kNoErr;
    const CUICmFunction* commands = doc->UICmF();
    if (!commands || commands->Modality() != doc->Modality())
        return kNoErr;
    const C2iVector inPreview(p.x - area.left, p.y - area.top);
    doc->UpdatePointer(&inPreview);
    return kNoErr;
}

int32_t CreatePreviewScreen()
{
    if (CPreviewScreen::sScreen)
        return kNoErr;
    auto* screen = new (std::nothrow) CPreviewScreen;
    if (!screen)
        return kErrOutOfMemory;
    CPreviewScreen::sScreen = screen;
    CPreviewScreenFrame::sCurrent = screen;
    // Without a heartbeat chain the window is still made and 0 returned; subscribed_ stays 0, so
    // the destructor looks for no entry.
    if (CAppl* appl = CAppl::Appl(); appl && appl->HeartbeatCF()) {
        const CCFEntry member(reinterpret_cast<intptr_t>(screen), &CPreviewScreen::HeartbeatProc_);
        screen->subscribed_ = appl->HeartbeatCF()->AddMember(&member) ? 1 : 0;
    }
    return kNoErr;
}

void DeletePreviewScreen()
{
    // The destructor clears sScreen, so CreatePreviewScreen can make a new window afterwards.
    delete CPreviewScreen::sScreen;
}
