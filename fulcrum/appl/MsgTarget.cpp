/*
 * Sends each built-in message to the handler for its code, and ties the object to a handle through
 * which it can be reached. OnMsg checks the message's class, then its code, then the record's real
 * type, and passes the handler's answer back. Registration hands out this object's bare address,
 * so the destructor withdraws it.
 */
#include "fulcrum/appl/MsgTarget.h"

#include "fulcrum/appl/XTGlobals.h"

namespace {

// A record of the wrong type for its kind is refused rather than read past its end.
template <class M, class F> int32_t Route(CXTMsg& msg, F handler)
{
    // The cast gives null unless the record is an M or derived from it: a message with code
    // kXTPaint that is no CXTPaintMsg gets 16, and OnPaint is not called.
    M* typed = dynamic_cast<M*>(&msg);
    return typed ? handler(*typed) : 16;
}

} // namespace

int32_t CMsgTarget::OnMsg(CXTMsg& msg)
{
    // Codes count only within their class, so an equal number from another class is not mistaken
    // for one below.
    if (msg.MsgClass() != kXTBuiltInClass)
        return kXTNotHandled;
    switch (msg.Msg()) {
    case kXTCreateWnd:
        return Route<CXTCreateWndMsg>(msg, [this](CXTCreateWndMsg& m) { return OnCreate(m); });
    case kXTDestroyWnd:
        return Route<CXTDestroyWndMsg>(msg, [this](CXTDestroyWndMsg& m) { return OnDestroy(m); });
    case kXTLButtonDown:
        return Route<CXTLButtonDownMsg>(msg, [this](CXTLButtonDownMsg& m) { return OnLButtonDown(m); });
    case kXTLButtonUp:
        return Route<CXTLButtonUpMsg>(msg, [this](CXTLButtonUpMsg& m) { return OnLButtonUp(m); });
    case kXTMouseMove:
        return Route<CXTMouseMoveMsg>(msg, [this](CXTMouseMoveMsg& m) { return OnMouseMove(m); });
    case kXTPaint:
        return Route<CXTPaintMsg>(msg, [this](CXTPaintMsg& m) { return OnPaint(m); });
    case kXTMouseDragged:
        return Route<CXTMouseDraggedMsg>(msg, [this](CXTMouseDraggedMsg& m) { return OnMouseDragged(m); });
    case kXTCreateCtrl:
        // Windows and controls share the name OnCreate; the parameter type picks the overload.
        return Route<CXTCreateCtrlMsg>(msg, [this](CXTCreateCtrlMsg& m) { return OnCreate(m); });
    case kXTDestroyCtrl:
        return Route<CXTDestroyCtrlMsg>(msg, [this](CXTDestroyCtrlMsg& m) { return OnDestroy(m); });
    case kXTMouseEnter:
        return Route<CXTMouseEnterMsg>(msg, [this](CXTMouseEnterMsg& m) { return OnMouseEnter(m); });
    case kXTMouseExit:
        return Route<CXTMouseExitMsg>(msg, [this](CXTMouseExitMsg& m) { return OnMouseExit(m); });
    case kXTNotify:
        return Route<CXTNotifyMsg>(msg, [this](CXTNotifyMsg& m) { return OnNotify(m); });
    case kXTTimer:
        return Route<CXTTimerMsg>(msg, [this](CXTTimerMsg& m) { return OnTimer(m); });
    case kXTCmd:
        return Route<CXTCmdMsg>(msg, [this](CXTCmdMsg& m) { return OnCmd(m); });
    case kXTBkgndPaint:
        return Route<CXTBkgndPaintMsg>(msg, [this](CXTBkgndPaintMsg& m) { return OnBkgndPaint(m); });
    default:
        return kXTNotHandled;
    }
}

CMsgTarget::~CMsgTarget()
{
    CMsgTarget::UnregisterMsgTarget();
}

int32_t CMsgTarget::RegisterMsgTarget(const CXPUUID& key)
{
    // A second call keeps the first handle and ignores its key.
    if (handle_ != 0)
        return 0;
    uint32_t handle = 0;
    const int32_t r = XTGetHandleToMsgTarget(key, handle);
    // handle_ is still 0 here, so a failed call can be repeated.
    if (r != 0)
        return r;
    XTSetMsgTargetPtr(handle, this);
    handle_ = handle;
    return 0;
}

int32_t CMsgTarget::UnregisterMsgTarget()
{
    if (handle_ == 0)
        return 0;
    // The pointer is cleared while the handle is still held, so the handle no longer leads here
    // once given back.
    XTSetMsgTargetPtr(handle_, nullptr);
    return XTReleaseMsgTargetHandle(handle_);
}
