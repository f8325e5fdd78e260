#pragma once
// The widget layer's window: a canvas whose window is run by an event handler, holding
// controls in a control manager, routing mouse and paint messages to them with pointer
// capture and enter/exit tracking, and drawing through a context of its graphics interface.
// It counts its references and belongs to the application's canvas manager, which holds one
// of them: destroying it takes it out of the manager, which normally deletes it.

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>

class CXTControl;
class CXTCtrlMgr;
class CXTCtrlMsgCond;
class CXTOSEventHandlerBase;

class CXTCanvas : public CCanvas {
public:
    // Attributes.
    static constexpr uint32_t kShowOnCreate = 0x1;
    // Styles: 1 or 2, the canvas makes its own window; 4, painting goes through a back buffer.
    static constexpr uint32_t kOwnWindow = 0x1;
    static constexpr uint32_t kOwnWindowToo = 0x2;
    static constexpr uint32_t kDoubleBuffered = 0x4;

    // No window, no handler, count 0: Create makes them.
    CXTCanvas() = default;
    ~CXTCanvas() override;

    int32_t AddRef() override { return ++refCount_; }
    // At 0 the window deletes itself and answers 0.
    int32_t Release() override;
    int32_t OnMsg(CXTMsg& msg) override;
    int32_t OnLButtonDown(CXTLButtonDownMsg& msg) override;
    int32_t OnLButtonUp(CXTLButtonUpMsg& msg) override;
    int32_t OnMouseMove(CXTMouseMoveMsg& msg) override;
    int32_t OnMouseDragged(CXTMouseDraggedMsg& msg) override;
    int32_t OnMouseEnter(CXTMouseEnterMsg& msg) override;
    int32_t OnMouseExit(CXTMouseExitMsg& msg) override;
    int32_t OnPaint(CXTPaintMsg& msg) override;
    // Fills the client area with opaque black.
    int32_t OnBkgndPaint(CXTBkgndPaintMsg& msg) override;
    bool IsOfType(uint32_t type) const override { return type == 1 || type == 2; }
    // A context of the canvas's graphics interface, kept by the canvas; 1 when it has one
    // already or none can be made.
    int32_t GetContext(CGfxContext*& out) override;

    // The interface is the lowest of 1, 4 and 16 set in gfxInterfaces. 1 on failure; what was
    // made before the failure stays until Destroy.
    virtual int32_t Create(const CiRect& desktop, uint32_t attributes, uint32_t style, uint32_t gfxInterfaces);
    // Destroys the controls and the window and leaves the canvas manager (which may delete the
    // canvas); 0, also for a canvas without a window. 1 when leaving the manager failed.
    virtual int32_t Destroy();
    virtual uint32_t Style() const { return style_; }
    virtual bool HasStyle(uint32_t bits) const { return (style_ & bits) == bits; }
    virtual uint32_t Attr() const { return attributes_; }
    virtual bool HasAttr(uint32_t bits) const { return (attributes_ & bits) == bits; }
    virtual uint32_t GfxInterface() const { return gfxInterface_; }
    // 16 for null, 1 without a control manager.
    virtual int32_t AddControl(CXTControl* control);
    virtual int32_t RemoveControl(CXTControl* control);
    // The previous capture control; a control takes the application's pointer capture too.
    virtual CXTControl* SetCapture(CXTControl* control);
    virtual CXTControl* GetCapture() const { return capture_; }
    // Timers whose messages go to the control or to the canvas; 1 without an event handler.
    virtual int32_t SetTimer(CXTControl* target, uint32_t timerId, uint32_t elapse, int32_t& handle);
    virtual int32_t SetTimer(uint32_t timerId, uint32_t elapse, int32_t& handle);
    // The handle becomes 0 once the timer is gone.
    virtual int32_t KillTimer(int32_t& handle);
    // {0, 0, height - 1, width - 1}.
    virtual int32_t GetClientRect(CRect& rect);
    // The desktop rectangle.
    virtual int32_t GetWndRect(CRect& rect);
    virtual int32_t CreateEventHandler(CXTOSEventHandlerBase*& handler);
    virtual int32_t ReleaseEventHandler(CXTOSEventHandlerBase*& handler);
    virtual int32_t CreateCtrlMgr(CXTCtrlMgr*& manager);
    virtual int32_t DestroyCtrlMgr(CXTCtrlMgr*& manager);
    // 26 without a control manager.
    virtual int32_t DispatchMsgToChildren(CXTMsg& msg, uint32_t flags);
    virtual int32_t DispatchMsgToChildren(CXTMsg& msg, uint32_t flags, CXTCtrlMsgCond& condition);
    // Enter and exit messages for the capture control as the point enters or leaves it.
    virtual int32_t CheckMouseEnterExitCtrlCapture(const C2Vector& point);

    CXTControl* ChildFromID(const uint32_t& ctrlId) const;
    // While its window paints, the canvas hands out the paint context as its drawing
    // destination: EnterPaint_ answers the destination to put back with LeavePaint_.
    HDC EnterPaint_(HDC paintDC);
    void LeavePaint_(HDC saved);
    CXTOSEventHandlerBase* EventHandler() const { return handler_; }
    CXTCtrlMgr* CtrlMgr() const { return ctrlMgr_; }
    int32_t RefCount() const { return refCount_; }

protected:
    // The canvas's own window of the handler's class, at the desktop rectangle.
    int32_t OldStyleCreate(const CiRect& desktop, uint32_t attributes, uint32_t style);
    // Joins the application's canvas manager (which takes a reference); 1 without one.
    int32_t JoinCanvasMgr_();

private:
    // Offers a button message to the capture control, or to the controls under the point.
    int32_t OfferButton_(CXTMouseMsg& msg);
    int32_t OfferMove_(CXTMouseMsg& msg);

    CXTOSEventHandlerBase* handler_ = nullptr; // owned
    int32_t refCount_ = 0;
    uint32_t attributes_ = 0;
    uint32_t style_ = 0;
    CXTCtrlMgr* ctrlMgr_ = nullptr; // owned
    CXTControl* capture_ = nullptr; // not owned
    uint8_t captureMouseIn_ = 0;
    uint32_t gfxInterface_ = 0;
    uint8_t deleting_ = 0;
};
