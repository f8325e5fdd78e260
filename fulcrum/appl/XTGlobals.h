#pragma once
// The widget layer's public functions: handles of message targets, and sending messages to a
// target, to a handle or to every canvas.

#include "fulcrum/appl/XTHandleMgr.h"
#include "fulcrum/core/XPUUID.h"

#include <cstdint>
#include <new>

class CMsgTarget;
class CXTCanvas;
class CXTControl;
class CXTMsg;

using CXTMsgTargetHandleMgr = CXTHandleMgr<CMsgTarget*, CXPUUID, 100, 100>;

// The one handle manager of the process.
CXTMsgTargetHandleMgr& XTMsgTargetHandleMgr();

// The handle of the key with one more reference, or a new one whose target is null.
int32_t XTGetHandleToMsgTarget(const CXPUUID& key, uint32_t& handle);
int32_t XTSetMsgTargetPtr(const uint32_t& handle, CMsgTarget* target);
int32_t XTReleaseMsgTargetHandle(uint32_t& handle);

// The target's answer; a null target sends the message to every canvas of the application's
// canvas manager (1 without application or manager).
int32_t XTSendMsg(CMsgTarget* target, CXTMsg& msg);
// 26 for a handle that names no target.
int32_t XTSendMsg(const uint32_t& handle, CXTMsg& msg);
int32_t XTBroadcastMsgToCanvas(CXTMsg& msg);
// Gives the pointer capture to the canvas (null releases it); answers the previous one.
CXTCanvas* XTSetCanvasCapture(CXTCanvas* canvas);
// Gives the pointer capture to the control through its canvas, answering the canvas's previous
// capture control (null when the control has no canvas). Null releases the capture of the
// canvas that holds the application's, answering its previous control.
CXTControl* XTSetCtrlCapture(CXTControl* control);

// A new object of the framework's pool, or null when there is no memory.
template <class T> T* XTNewObject_()
{
    try {
        return new T;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
