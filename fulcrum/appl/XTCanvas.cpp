/*
 * Runs a widget window from creation to deletion and routes its messages to the controls it holds.
 * Create makes an event handler, then a window if the style asks for one, then the control
 * manager, and joins the application's canvas manager last; Destroy undoes this and may end with
 * the canvas deleted. Messages enter through OnMsg, which tries the canvas's own handlers before
 * the controls. Mouse messages go to the capture control when there is one, otherwise to the
 * controls under the point, and moves first bring the enter and exit state up to date.
 */
#include "fulcrum/appl/XTCanvas.h"

#include "fulcrum/appl/GfxGDIContext.h"
#include "fulcrum/appl/GfxGLContext.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/XTCanvasMgr.h"
#include "fulcrum/appl/XTControl.h"
#include "fulcrum/appl/XTCtrlMgr.h"
#include "fulcrum/appl/XTGlobals.h"
#include "fulcrum/appl/XTOSEventHandler.h"

#include <cmath>
#include <new>

namespace {

C2Vector PointOf(const CXTMouseMsg& msg)
{
    return C2Vector(float(msg.x()), float(msg.y()));
}

} // namespace

// Destroy, DestroyCtrlMgr and ReleaseEventHandler are virtual, but called from a destructor they
// run the versions of this class: an override in a derived class is not reached from here.
CXTCanvas::~CXTCanvas()
{
    deleting_ = 1; // references dropped from here on must not delete it again
    Destroy();
    // A canvas that never had a window still has what Create made.
    DestroyCtrlMgr(ctrlMgr_);
    ReleaseEventHandler(handler_);
}

int32_t CXTCanvas::Release()
{
    if (--refCount_ > 0)
        return refCount_;
    // Back to 0, since a Release without an AddRef gives -1. An AddRef and Release pair during
    // destruction then counts 0, 1, 0 and stops at the deleting_ test.
    refCount_ = 0;
    if (!deleting_)
        delete this;
    return 0;
}

// ---- Creation and destruction -------------------------------------------------------------------

int32_t CXTCanvas::Create(const CiRect& desktop, uint32_t attributes, uint32_t style, uint32_t gfxInterfaces)
{
    if (handler_)
        return 1; // created already
    attributes_ = attributes;
    style_ = style;
    const uint32_t interfaces = gfxInterfaces & 0x15;
    // For example 0x16 is masked to 0x14, and 0x14 & (~0x14 + 1) leaves 0x4. CreateEventHandler
    // chooses the handler by this field, so it must be set before the handler is made.
    gfxInterface_ = interfaces & (~interfaces + 1); // the lowest bit set
    auto fail = [this]() {
        ReleaseEventHandler(handler_);
        return 1;
    };
    if (CreateEventHandler(handler_) != 0)
        return fail(); // "couldn't create event handler"
    if (handler_->PreCreate(this) != 0)
        return fail(); // "event handler pre-creation error"
    // Either style alone asks for a window. With neither, no window is made here, and both
    // creation steps of the handler still run.
    if ((HasStyle(kOwnWindow) || HasStyle(kOwnWindowToo)) && OldStyleCreate(desktop, attributes, style) != 0)
        return fail(); // "OldStyleCreate failure"
    if (handler_->PostCreate(this) != 0)
        return fail(); // "event handler post-creation error"
    if (CreateCtrlMgr(ctrlMgr_) != 0)
        return fail(); // "control manager creation error"
    CXTCreateWndMsg created;
    OnMsg(created);
    if (HasAttr(kShowOnCreate))
        Show(true, false);
    CAppl* appl = CAppl::Appl();
    // Joined last, so an earlier failure leaves nothing in the manager's list. Add takes the
    // reference that Destroy later gives up. An application without a canvas manager is no failure
    // here, unlike in JoinCanvasMgr_.
    if (appl && appl->GetCanvasMgr() && appl->GetCanvasMgr()->Add(this) != 0)
        return fail(); // "couldn't add ourselve to the CanvasMgr"
    return 0;
}

// Needs handler_ to be made already: the window class name comes from it, and its pointer travels
// to the new window as the creation parameter.
int32_t CXTCanvas::OldStyleCreate(const CiRect& desktop, uint32_t, uint32_t style)
{
    if (!(style & (kOwnWindow | kOwnWindowToo)))
        return 1; // "unsupported fulcrum style"
    const char* className = nullptr;
    CPlatform* appl = CPlatform::Appl();
    // The module instance of a program has no meaning here: it is not required.
    if (!handler_ || !appl || handler_->GetClassNameA(className) != 0 || !className)
        return 1;
    if (!CreateWindow_(desktop, WS_POPUP, className, static_cast<void*>(handler_)))
        return 1; // "unable to create window"
    CImVector color(0xFF000000u);
    // The colour of the cover canvas is taken over; the default above stays when there is no cover
    // or this canvas is the cover itself.
    if (CCanvas* cover = appl->FulcrumCover(); cover && cover != this)
        color = cover->BkColor();
    SetBkColor(color);
    return 0;
}

// The application's pointers to the canvas go first, then the controls, then Destruct_, then the
// handler, and the place in the manager last. When the list holds the only reference, Remove
// counts 1, 2, 1, 0 and the last step deletes the canvas, so only Remove's answer is used after it
// and no member is touched.
int32_t CXTCanvas::Destroy()
{
    if (!IsValid())
        return 0;
    CAppl* appl = CAppl::Appl();
    if (appl && appl->GetCanvasMouseIn() == this)
        appl->SetCanvasMouseIn(nullptr, C2iVector(0, 0));
    // The application's capture never names a canvas that is gone.
    if (appl && appl->GetCapture() == this)
        appl->SetCapture(nullptr);
    capture_ = nullptr;
    if (ctrlMgr_) {
        // ctrlMgr_ must still be set during this call: a control being destroyed calls back into
        // GetCapture and RemoveControl of its canvas.
        ctrlMgr_->DestroyAll();
        DestroyCtrlMgr(ctrlMgr_);
    }
    Destruct_();
    ReleaseEventHandler(handler_);
    // May delete this canvas: nothing may follow.
    if (appl && appl->GetCanvasMgr())
        return appl->GetCanvasMgr()->Remove(this) == 0 ? 0 : 1;
    return 0;
}

int32_t CXTCanvas::JoinCanvasMgr_()
{
    CAppl* appl = CAppl::Appl();
    return appl && appl->GetCanvasMgr() ? appl->GetCanvasMgr()->Add(this) : 1;
}

int32_t CXTCanvas::CreateEventHandler(CXTOSEventHandlerBase*& handler)
{
    // Null first, so that Create's failure path finds nothing to release when the allocation
    // throws.
    handler = nullptr;
    try {
        if (gfxInterface_ == CGfxObject::kGLInterface)
            handler = new CXTGLOSEventHandler;
        else
            handler = new CXTOSEventHandler;
    } catch (const std::bad_alloc&) {
        return 1; // "memory error"
    }
    return 0;
}

// The window's user data is cleared only while it still holds this very handler, and before the
// delete, because the window would otherwise keep a dangling pointer. A null handler answers 0, so
// the failure path of Create, Destroy and the destructor can each call this.
int32_t CXTCanvas::ReleaseEventHandler(CXTOSEventHandlerBase*& handler)
{
    if (!handler)
        return 0;
    // A window that outlives its handler (a failed creation) must not reach it any more.
    if (HWND window = DestWindow(); window && platform::GetWindowUserData(window) == intptr_t(handler))
        platform::SetWindowUserData(window, 0);
    delete handler;
    handler = nullptr;
    return 0;
}

int32_t CXTCanvas::CreateCtrlMgr(CXTCtrlMgr*& manager)
{
    return CXTCtrlMgr::MakeNew(manager);
}

int32_t CXTCanvas::DestroyCtrlMgr(CXTCtrlMgr*& manager)
{
    return CXTCtrlMgr::DestroyMade(manager);
}

// ---- Contexts and painting -----------------------------------------------------------------------

int32_t CXTCanvas::GetContext(CGfxContext*& out)
{
    out = nullptr;
    // One context per canvas: a second call answers 1 with out null and does not hand out the
    // first context again.
    if (Context_())
        return 1;
    CGfxContext* context = nullptr;
    switch (gfxInterface_) {
    case CGfxObject::kGDIInterface:
        context = XTNewObject_<CGfxGDIContext>();
        break;
    case CGfxObject::kGDIPLUSInterface:
        context = XTNewObject_<CGfxGDIPLUSContext>();
        break;
    case CGfxObject::kGLInterface:
        context = XTNewObject_<CGfxGLContext>();
        break;
    default:
        return 1; // "memory error"
    }
    if (!context)
        return 1;
    if (context->Create(this) != 0) {
        delete context; // "context creation error"
        return 1;
    }
    // Stored only once its Create has succeeded; after a failure the canvas still has no context
    // and a later call can try again.
    SetContext_(context);
    out = context;
    return 0;
}

// Nested paints work because the caller keeps the destination that was replaced and passes it to
// the matching LeavePaint_, inner paint before outer.
HDC CXTCanvas::EnterPaint_(HDC paintDC)
{
    const HDC saved = WndDC();
    WndDC() = paintDC;
    IncrDCCount();
    return saved;
}

void CXTCanvas::LeavePaint_(HDC saved)
{
    DecrDCCount();
    WndDC() = saved;
}

int32_t CXTCanvas::OnPaint(CXTPaintMsg& msg)
{
    DispatchMsgToChildren(msg, CXTCtrlMgr::kOldestFirst);
    return kXTNotHandled;
}

int32_t CXTCanvas::OnBkgndPaint(CXTBkgndPaintMsg& msg)
{
    CGfxContext& context = msg.Context();
    CRect client;
    GetClientRect(client);
    // The pen and brush are locals whose addresses are given to the context, so PopAttrib has to
    // put the former objects back before the block ends. When PushAttrib fails nothing is drawn,
    // as the old state could not be restored.
    if (context.PushAttrib(CGfxContext::kPenAttrib | CGfxContext::kBrushAttrib) == 0) {
        CGfxStaticPen pen;
        CGfxStaticSolidBrush brush;
        pen.SetColor(CGfxColor(0, 0, 0, 1));
        brush.SetColor(CGfxColor(0, 0, 0, 1));
        context.SelectObject(&pen);
        context.SelectObject(&brush);
        context.FillRect(client);
        context.PopAttrib(CGfxContext::kPenAttrib | CGfxContext::kBrushAttrib);
    }
    return kXTNotHandled;
}

// ---- Messages ------------------------------------------------------------------------------------

int32_t CXTCanvas::OnMsg(CXTMsg& msg)
{
    // Any answer but kXTNotHandled ends the routing. OnMouseEnter and OnMouseExit answer 0, so
    // these messages are not passed on as they are: the controls get their own from the enter and
    // exit check.
    const int32_t r = CMsgTarget::OnMsg(msg);
    if (r != kXTNotHandled)
        return r;
    if (msg.MsgClass() == kXTBuiltInClass) {
        switch (msg.Msg()) {
        case kXTLButtonDown:
        case kXTLButtonUp:
        case kXTMouseMove:
        case kXTMouseDragged:
            return kXTNotHandled; // their handlers offered them to the controls already
        default:
            break;
        }
    }
    return DispatchMsgToChildren(msg, 0);
}

// The capture control gets the message wherever the point lies, so a control that captured on a
// press also sees a release outside its rectangle.
int32_t CXTCanvas::OfferButton_(CXTMouseMsg& msg)
{
    if (capture_)
        return capture_->OnMsg(msg);
    CXTCtrlMsgPtInCond under(PointOf(msg));
    return DispatchMsgToChildren(msg, 0, under);
}

// The enter and exit check runs handlers of the control, which may change capture_, hence the
// second test. The send without a target goes to the canvases of the manager, this one included;
// with capture_ now null, the second pass takes the uncaptured path below.
int32_t CXTCanvas::OfferMove_(CXTMouseMsg& msg)
{
    const C2Vector point = PointOf(msg);
    if (capture_) {
        CheckMouseEnterExitCtrlCapture(point);
        if (capture_)
            return capture_->OnMsg(msg);
        // The capture was given up meanwhile (by the control's exit handler, say).
        return XTSendMsg(static_cast<CMsgTarget*>(nullptr), msg);
    }
    // Done before the move is offered, so that a control learns of the pointer's entry before it
    // sees the move.
    if (ctrlMgr_)
        ctrlMgr_->CheckMouseEnterExit(point);
    CXTCtrlMsgPtInCond under(point);
    return DispatchMsgToChildren(msg, 0, under);
}

int32_t CXTCanvas::OnLButtonDown(CXTLButtonDownMsg& msg)
{
    return OfferButton_(msg);
}

int32_t CXTCanvas::OnLButtonUp(CXTLButtonUpMsg& msg)
{
    return OfferButton_(msg);
}

int32_t CXTCanvas::OnMouseMove(CXTMouseMoveMsg& msg)
{
    return OfferMove_(msg);
}

int32_t CXTCanvas::OnMouseDragged(CXTMouseDraggedMsg& msg)
{
    return OfferMove_(msg);
}

int32_t CXTCanvas::OnMouseEnter(CXTMouseEnterMsg& msg)
{
    if (capture_)
        CheckMouseEnterExitCtrlCapture(PointOf(msg));
    else if (ctrlMgr_)
        ctrlMgr_->CheckMouseEnterExit(PointOf(msg));
    return 0;
}

int32_t CXTCanvas::OnMouseExit(CXTMouseExitMsg& msg)
{
    if (capture_)
        CheckMouseEnterExitCtrlCapture(PointOf(msg));
    else if (ctrlMgr_)
        ctrlMgr_->CheckMouseEnterExit(PointOf(msg));
    return 0;
}

int32_t CXTCanvas::CheckMouseEnterExitCtrlCapture(const C2Vector& point)
{
    if (!capture_)
        return 0;
    const bool inside = capture_->PtInControl(point);
    // Truncated toward zero for the message only, 12.7 to 12 and -0.5 to 0; the inside test used
    // the exact point.
    const int32_t x = int32_t(std::trunc(point.x)), y = int32_t(std::trunc(point.y));
    if (captureMouseIn_ && !inside) {
        // The flag changes before the message goes out. A handler that leads back here then finds
        // the new state, and the exit is not sent twice.
        captureMouseIn_ = 0;
        CXTMouseExitMsg exit(x, y);
        XTSendMsg(capture_, exit);
    } else if (!captureMouseIn_ && inside) {
        captureMouseIn_ = 1;
        CXTMouseEnterMsg enter(x, y);
        XTSendMsg(capture_, enter);
    }
    return 0;
}

int32_t CXTCanvas::DispatchMsgToChildren(CXTMsg& msg, uint32_t flags)
{
    CXTCtrlMsgCond all;
    return DispatchMsgToChildren(msg, flags, all);
}

int32_t CXTCanvas::DispatchMsgToChildren(CXTMsg& msg, uint32_t flags, CXTCtrlMsgCond& condition)
{
    return ctrlMgr_ ? ctrlMgr_->SendMsg(msg, flags, condition) : kXTNotHandled;
}

// ---- Controls, capture and timers ------------------------------------------------------------------

int32_t CXTCanvas::AddControl(CXTControl* control)
{
    if (!control)
        return 16;
    return ctrlMgr_ ? ctrlMgr_->Add(control) : 1;
}

int32_t CXTCanvas::RemoveControl(CXTControl* control)
{
    if (!control)
        return 16;
    // Cleared before the manager lets go of the control, since that may drop its last reference
    // and leave capture_ dangling.
    if (capture_ == control)
        capture_ = nullptr; // a control that leaves keeps no capture behind
    return ctrlMgr_ ? ctrlMgr_->Remove(control) : 1;
}

CXTControl* CXTCanvas::ChildFromID(const uint32_t& ctrlId) const
{
    return ctrlMgr_ ? ctrlMgr_->GetControlFromID(ctrlId) : nullptr;
}

CXTControl* CXTCanvas::SetCapture(CXTControl* control)
{
    CXTControl* previous = capture_;
    capture_ = control;
    CAppl* appl = CAppl::Appl();
    if (control) {
        // Starting from the control's own state means that a control captured with the pointer
        // inside gets no second enter message; the next one is the exit.
        captureMouseIn_ = control->IsMouseIn() ? 1 : 0;
        if (appl)
            appl->SetCapture(this);
    } else if (appl) {
        appl->SetCapture(nullptr);
    }
    return previous;
}

int32_t CXTCanvas::SetTimer(CXTControl* target, uint32_t timerId, uint32_t elapse, int32_t& handle)
{
    handle = 0;
    if (!handler_ || !target)
        return 1;
    return handler_->SetTimer(target, timerId, elapse, handle);
}

int32_t CXTCanvas::SetTimer(uint32_t timerId, uint32_t elapse, int32_t& handle)
{
    // Zeroed first, so that a failed start leaves the caller no old handle to mistake for a
    // running timer.
    handle = 0;
    if (!handler_)
        return 1;
    return handler_->SetTimer(this, timerId, elapse, handle);
}

int32_t CXTCanvas::KillTimer(int32_t& handle)
{
    if (!handler_)
        return 1;
    const int32_t r = handler_->RemoveTimer(handle);
    // On failure the handle keeps its value, so the caller can still name the timer.
    if (r == 0)
        handle = 0;
    return r;
}

// ---- Rectangles ----------------------------------------------------------------------------------

int32_t CXTCanvas::GetClientRect(CRect& rect)
{
    const CiRect& l = Local();
    // A canvas 800 wide and 600 high gives {0, 0, 599, 799}, in the order top, left, bottom,
    // right.
    rect = CRect(0, 0, float(l.bottom - l.top - 1), float(l.right - l.left - 1));
    return 0;
}

int32_t CXTCanvas::GetWndRect(CRect& rect)
{
    const CiRect& d = Destination();
    rect = CRect(float(d.top), float(d.left), float(d.bottom), float(d.right));
    return 0;
}
