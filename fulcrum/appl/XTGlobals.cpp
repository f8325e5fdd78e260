#include "fulcrum/appl/XTGlobals.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/MsgTarget.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTCanvasMgr.h"
#include "fulcrum/appl/XTControl.h"

namespace {

// Made with its table at static initialisation; the table lives on the ordinary heap, as the
// framework pool may not exist yet.
struct SMsgTargetHandles {
    SMsgTargetHandles() { mgr.Create(); }
    CXTMsgTargetHandleMgr mgr;
};

} // namespace

CXTMsgTargetHandleMgr& XTMsgTargetHandleMgr()
{
    static SMsgTargetHandles handles;
    return handles.mgr;
}

int32_t XTGetHandleToMsgTarget(const CXPUUID& key, uint32_t& handle)
{
    if (XTMsgTargetHandleMgr().GetHandleForKey(key, 0, handle) == 0)
        return 0;
    const int32_t r = XTMsgTargetHandleMgr().GetNewHandle(key, handle);
    if (r == 0)
        XTMsgTargetHandleMgr().SetHandleObject(handle, nullptr);
    return r;
}

int32_t XTSetMsgTargetPtr(const uint32_t& handle, CMsgTarget* target)
{
    return XTMsgTargetHandleMgr().SetHandleObject(handle, target);
}

int32_t XTReleaseMsgTargetHandle(uint32_t& handle)
{
    return XTMsgTargetHandleMgr().ReleaseHandle(handle);
}

int32_t XTSendMsg(CMsgTarget* target, CXTMsg& msg)
{
    if (target)
        return target->OnMsg(msg);
    return XTBroadcastMsgToCanvas(msg);
}

int32_t XTSendMsg(const uint32_t& handle, CXTMsg& msg)
{
    CMsgTarget* target = nullptr;
    if (XTMsgTargetHandleMgr().GetHandleObject(handle, target) != 0 || !target)
        return kXTNotHandled;
    return XTSendMsg(target, msg);
}

int32_t XTBroadcastMsgToCanvas(CXTMsg& msg)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !appl->GetCanvasMgr())
        return 1;
    return appl->GetCanvasMgr()->SendMsg(msg, 0);
}

CXTCanvas* XTSetCanvasCapture(CXTCanvas* canvas)
{
    CAppl* appl = CAppl::Appl();
    return appl ? appl->SetCapture(canvas) : nullptr;
}

CXTControl* XTSetCtrlCapture(CXTControl* control)
{
    if (control)
        return control->OwnerCanvas() ? control->OwnerCanvas()->SetCapture(control) : nullptr;
    CAppl* appl = CAppl::Appl();
    CXTCanvas* canvas = appl ? appl->GetCapture() : nullptr;
    return canvas ? canvas->SetCapture(nullptr) : nullptr;
}
