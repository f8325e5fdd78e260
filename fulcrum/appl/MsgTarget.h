#pragma once
// Base of everything that receives widget messages: the application object and every
// canvas. OnMsg routes the framework's own messages to one handler per kind; every handler
// here answers 26 (not handled).

#include "fulcrum/appl/XTMsg.h"
#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/XPUUID.h"

#include <cstdint>

class CMsgTarget : public CBaseObject {
public:
    CMsgTarget() = default;
    // A target that goes leaves no handle naming it.
    ~CMsgTarget() override;

    virtual int32_t AddRef() = 0;
    virtual int32_t Release() = 0;

    // Messages of another class than the framework's answer 26.
    virtual int32_t OnMsg(CXTMsg& msg);
    virtual int32_t OnCreate(CXTCreateCtrlMsg&) { return kXTNotHandled; }
    virtual int32_t OnCreate(CXTCreateWndMsg&) { return kXTNotHandled; }
    virtual int32_t OnDestroy(CXTDestroyCtrlMsg&) { return kXTNotHandled; }
    virtual int32_t OnDestroy(CXTDestroyWndMsg&) { return kXTNotHandled; }
    virtual int32_t OnLButtonDown(CXTLButtonDownMsg&) { return kXTNotHandled; }
    virtual int32_t OnLButtonUp(CXTLButtonUpMsg&) { return kXTNotHandled; }
    virtual int32_t OnMouseMove(CXTMouseMoveMsg&) { return kXTNotHandled; }
    virtual int32_t OnMouseDragged(CXTMouseDraggedMsg&) { return kXTNotHandled; }
    virtual int32_t OnMouseEnter(CXTMouseEnterMsg&) { return kXTNotHandled; }
    virtual int32_t OnMouseExit(CXTMouseExitMsg&) { return kXTNotHandled; }
    virtual int32_t OnPaint(CXTPaintMsg&) { return kXTNotHandled; }
    virtual int32_t OnBkgndPaint(CXTBkgndPaintMsg&) { return kXTNotHandled; }
    virtual int32_t OnNotify(CXTNotifyMsg&) { return kXTNotHandled; }
    virtual int32_t OnTimer(CXTTimerMsg&) { return kXTNotHandled; }
    virtual int32_t OnCmd(CXTCmdMsg&) { return kXTNotHandled; }
    // Takes the handle of the key (shared with every target that registers the same key) and
    // binds it to this target; 0 when already registered, else the handle manager's code.
    virtual int32_t RegisterMsgTarget(const CXPUUID& key);
    // Binds the handle to no target and releases it; 0 when not registered.
    virtual int32_t UnregisterMsgTarget();

    // The handle under which the widget layer finds this target; 0 while not registered.
    uint32_t MsgTargetHandle() const { return handle_; }

protected:
    uint32_t handle_ = 0;
};
