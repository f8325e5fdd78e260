#include "fulcrum/appl/XTOSEventHandler.h"

#include "fulcrum/appl/GfxGDIContext.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/XTCanvas.h"
#include "fulcrum/appl/XTGlobals.h"
#include "fulcrum/core/XPException.h"

#include <GL/gl.h>

#include <new>

uint8_t CXTOSEventHandler::sm_fRegistered = 0;
uint8_t CXTOSEventHandler::sm_fLButtonDown = 0;

namespace {

CXTOSEventHandler* HandlerOf(HWND window)
{
    auto* base = reinterpret_cast<CXTOSEventHandlerBase*>(platform::GetWindowUserData(window));
    return dynamic_cast<CXTOSEventHandler*>(base);
}

} // namespace

CXTOSEventHandler::CXTOSEventHandler(const CXTOSEventHandler&) : CXTOSEventHandlerBase()
{
    throw CXPRunTimeError("CXTOSEventHandler's copy constructor disabled");
}

CXTOSEventHandler::~CXTOSEventHandler()
{
    DeleteBackBuffer_();
}

// ---- Creation ------------------------------------------------------------------------------------

int32_t CXTOSEventHandler::PreCreate(CXTCanvas* canvas)
{
    if (!canvas)
        return 16;
    if (canvas_)
        return 1;
    canvas_ = canvas;
    // The class goes with a reset of the windowing (tests), so the flag alone is not enough.
    if (!sm_fRegistered || !platform::IsClassRegistered(sm_szClassName)) {
        if (RegisterWndClass(&WndProc, sm_szClassName) != 0)
            return 1;
        sm_fRegistered = 1;
    }
    return 0;
}

int32_t CXTOSEventHandler::RegisterWndClass(WNDPROC proc, const char* name)
{
    if (!name)
        return 1;
    return platform::RegisterClass(name, proc) ? 0 : 1;
}

int32_t CXTOSEventHandler::PostCreate(CXTCanvas* canvas)
{
    if (!canvas || canvas != canvas_)
        return 1;
    if (!canvas_->HasStyle(CXTCanvas::kDoubleBuffered))
        return 0;
    const HDC dc = canvas_->DrawingDest();
    int32_t r = 1;
    if (!memDC_)
        memDC_ = platform::CreateCompatibleDC(dc);
    if (memDC_ && CreateBackBitmap(dc) == 0)
        r = 0;
    canvas_->ReleaseDrawingDest(dc);
    return r; // "back bitmap creation error"
}

int32_t CXTOSEventHandler::CreateBackBitmap(HDC)
{
    if (!canvas_)
        return 1;
    // The bitmap in use leaves its memory context before it goes.
    if (backBitmap_) {
        if (memDC_ && savedBitmap_)
            platform::SelectObject(memDC_, savedBitmap_);
        platform::DeleteObject(backBitmap_);
        backBitmap_ = nullptr;
        backRect_ = CiRect();
    }
    const CiRect& local = canvas_->Local();
    BITMAPINFOHEADER header;
    header.biWidth = local.right - local.left;
    header.biHeight = -(local.bottom - local.top); // rows from the top
    header.biBitCount = 32;
    backBitmap_ = platform::CreateDIBSection(header, nullptr);
    if (!backBitmap_)
        return 1; // "unable to create back bitmap"
    if (memDC_) {
        HBITMAP previous = platform::SelectObject(memDC_, backBitmap_);
        if (!previous) {
            platform::DeleteObject(backBitmap_);
            backBitmap_ = nullptr;
            return 1;
        }
        if (!savedBitmap_)
            savedBitmap_ = previous;
    }
    backRect_ = CiRect(0, 0, local.bottom - local.top, local.right - local.left);
    return 0;
}

void CXTOSEventHandler::DeleteBackBuffer_()
{
    if (memDC_ && savedBitmap_)
        platform::SelectObject(memDC_, savedBitmap_);
    if (backBitmap_)
        platform::DeleteObject(backBitmap_);
    if (memDC_)
        platform::DeleteDC(memDC_);
    memDC_ = nullptr;
    backBitmap_ = nullptr;
    savedBitmap_ = nullptr;
    backRect_ = CiRect();
}

int32_t CXTOSEventHandler::GetClassNameA(const char*& name)
{
    name = sm_szClassName;
    return 0;
}

// ---- Timers --------------------------------------------------------------------------------------

int32_t CXTOSEventHandler::SetTimer(CMsgTarget* target, uint32_t timerId, uint32_t elapse, int32_t& handle)
{
    handle = 0;
    if (!canvas_)
        return 1;
    int32_t made = 0;
    if (timers_.AddTimer(target, timerId, nullptr, made) != 0)
        return 1; // "unable to create timer"
    if (!platform::SetTimer(canvas_->DestWindow(), uintptr_t(made), elapse)) {
        // A refused system timer leaves no record behind that nothing would ever remove.
        timers_.RemoveTimer(made);
        return 1; // "unable to create timer"
    }
    handle = made;
    return 0;
}

int32_t CXTOSEventHandler::RemoveTimer(int32_t handle)
{
    if (!canvas_)
        return 1;
    if (handle > 0)
        platform::KillTimer(canvas_->DestWindow(), uintptr_t(handle));
    return timers_.RemoveTimer(handle) == 0 ? 0 : 1; // "unable to remove timer"
}

void CXTOSEventHandler::OnTimer(int32_t handle)
{
    CMsgTarget* target = nullptr;
    uint32_t timerId = 0;
    if (timers_.GetMsgTarget(handle, target) != 0 || timers_.GetTimerID(handle, timerId) != 0)
        return; // "unable to get timer ID"
    if (!target)
        return; // "invalid message target": a message without one would go to every canvas
    CXTTimerMsg msg(timerId);
    XTSendMsg(target, msg);
}

// ---- Mouse ---------------------------------------------------------------------------------------

int32_t CXTOSEventHandler::OnLButtonDown(int32_t x, int32_t y, intptr_t& result)
{
    SetLButtonDownFlag(1);
    if (!canvas_)
        return kXTNotHandled;
    CXTLButtonDownMsg msg(x, y);
    const int32_t r = canvas_->OnMsg(msg);
    result = 0;
    return r;
}

int32_t CXTOSEventHandler::OnLButtonUp(int32_t x, int32_t y, intptr_t& result)
{
    SetLButtonDownFlag(0);
    if (!canvas_)
        return kXTNotHandled;
    CXTLButtonUpMsg msg(x, y);
    const int32_t r = canvas_->OnMsg(msg);
    result = 0;
    return r;
}

int32_t CXTOSEventHandler::OnMouseMove(int32_t x, int32_t y, intptr_t& result)
{
    if (!canvas_)
        return kXTNotHandled;
    const CiRect& local = canvas_->Local();
    if (local.left < x && x < local.right && local.top < y && y < local.bottom) {
        if (CAppl* appl = CAppl::Appl())
            appl->SetCanvasMouseIn(canvas_, canvas_->LocalToFulcrumDesktop(C2iVector(x, y)));
    }
    int32_t r;
    if (LButtonDownFlag()) {
        CXTMouseDraggedMsg msg(x, y);
        r = XTSendMsg(canvas_, msg);
    } else {
        CXTMouseMoveMsg msg(x, y);
        r = XTSendMsg(canvas_, msg);
    }
    result = 0;
    return r;
}

// ---- Painting and destruction ------------------------------------------------------------------

int32_t CXTOSEventHandler::OnPaint(intptr_t& result)
{
    if (!canvas_ || !canvas_->IsValid())
        return kXTNotHandled;
    const HWND window = canvas_->DestWindow();
    PAINTSTRUCT paint;
    const HDC paintDC = platform::BeginPaint(window, paint);
    result = 0;
    if (!paintDC)
        return 0;
    const HDC saved = canvas_->EnterPaint_(paintDC);
    CiRect update(paint.rcPaint);
    if (canvas_->HasStyle(CXTCanvas::kDoubleBuffered)) {
        CGfxGDIContext* context = nullptr;
        do {
            const CiRect& local = canvas_->Local();
            if (CiRect(0, 0, local.bottom - local.top, local.right - local.left) != backRect_ || !backBitmap_) {
                if (!memDC_)
                    memDC_ = platform::CreateCompatibleDC(paintDC);
                if (!memDC_ || CreateBackBitmap(paintDC) != 0)
                    break;
            }
            if (canvas_->GfxInterface() == CGfxObject::kGDIInterface)
                context = XTNewObject_<CGfxGDIContext>();
            else if (canvas_->GfxInterface() == CGfxObject::kGDIPLUSInterface)
                context = XTNewObject_<CGfxGDIPLUSContext>();
            else
                break; // "invalid gfx interface type"
            if (!context || context->Create(memDC_, canvas_) != 0)
                break;
            CXTBkgndPaintMsg background(*context, &update);
            XTSendMsg(canvas_, background);
            CXTPaintMsg paintMsg(*context, &update);
            XTSendMsg(canvas_, paintMsg);
            platform::StretchBlt(paintDC, update.left, update.top, update.Width(), update.Height(), memDC_,
                                 update.left, update.top, update.Width(), update.Height(), platform::SRCCOPY);
        } while (false);
        if (context) {
            context->Destroy();
            delete context;
        }
    } else {
        CGfxContext* context = nullptr;
        if (canvas_->GetContext(context) == 0) {
            CXTPaintMsg paintMsg(*context, &update);
            XTSendMsg(canvas_, paintMsg);
        }
        // The context goes before the paint context it draws on.
        if (context)
            canvas_->ReleaseContext(context);
    }
    platform::EndPaint(window, paint);
    canvas_->LeavePaint_(saved);
    return 0;
}

int32_t CXTOSEventHandler::OnDestroy(intptr_t& result)
{
    DeleteBackBuffer_();
    if (!canvas_)
        return kXTNotHandled;
    CXTDestroyWndMsg msg;
    const int32_t r = canvas_->OnMsg(msg);
    result = 0;
    return r;
}

// ---- The window procedure ------------------------------------------------------------------------

LRESULT CXTOSEventHandler::HandleWMCreate(HWND window, LPARAM lParam)
{
    const auto* cs = reinterpret_cast<const CREATESTRUCT*>(lParam);
    if (!cs)
        return -1;
    if (cs->lpCreateParams)
        platform::SetWindowUserData(window, reinterpret_cast<intptr_t>(cs->lpCreateParams));
    return 0;
}

LRESULT CXTOSEventHandler::WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
        return HandleWMCreate(window, lParam);
    if (CXTOSEventHandler* handler = HandlerOf(window)) {
        intptr_t result = 0;
        const int32_t x = LowWordSigned(lParam), y = HighWordSigned(lParam);
        switch (message) {
        case WM_DESTROY:
            if (handler->OnDestroy(result) == 0)
                return result;
            break;
        case WM_PAINT:
            if (handler->OnPaint(result) == 0)
                return result;
            break;
        case WM_TIMER:
            handler->OnTimer(int32_t(wParam));
            return 0;
        case WM_ERASEBKGND:
            return 1; // the background is painted with the window
        case WM_MOUSEMOVE:
            if (handler->OnMouseMove(x, y, result) == 0)
                return result;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            if (handler->OnLButtonDown(x, y, result) == 0)
                return result;
            break;
        case WM_LBUTTONUP:
            if (handler->OnLButtonUp(x, y, result) == 0)
                return result;
            break;
        default:
            break;
        }
    }
    if (CPlatform* appl = CPlatform::Appl()) {
        CPlatformData data(window, message, wParam, lParam, 0);
        if (appl->Dispatcher(data))
            return data.Result();
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

// ---- OpenGL --------------------------------------------------------------------------------------

SGLPixelFormat CXTGLOSEventHandler::PixelFormat()
{
    SGLPixelFormat f;
    f.doubleBuffer = true;
    f.colorBits = 24;
    f.alphaBits = 1;
    f.depthBits = 24;
    f.stencilBits = 0;
    return f;
}

CXTGLOSEventHandler::~CXTGLOSEventHandler()
{
    // A context whose window never said it was going; the window's canvas may be gone too.
    if (glContext_)
        platform::DeleteGLContext(glContext_);
}

int32_t CXTGLOSEventHandler::PostCreate(CXTCanvas* canvas)
{
    if (!canvas || canvas != Canvas())
        return 1;
    CXTOSEventHandler::PostCreate(canvas);
    // A canvas without a window has nothing to draw OpenGL into; one with a window must get
    // its context, or it would paint through none.
    if (!canvas->IsValid())
        return 0;
    return SetupOpenGL();
}

int32_t CXTGLOSEventHandler::SetupOpenGL()
{
    CXTCanvas* canvas = Canvas();
    if (!canvas)
        return 1;
    if (glContext_)
        return 0;
    const HWND window = canvas->DestWindow();
    windowDC_ = canvas->DrawingDest();
    HGLRC context = platform::CreateGLContext(window, PixelFormat());
    if (!context || !platform::MakeGLCurrent(window, context)) {
        // Nothing is kept that a later paint could draw through.
        if (context)
            platform::DeleteGLContext(context);
        canvas->ReleaseDrawingDest(windowDC_);
        windowDC_ = nullptr;
        return 1;
    }
    glContext_ = context;
    return 0;
}

int32_t CXTGLOSEventHandler::ReleaseOpenGL()
{
    CXTCanvas* canvas = Canvas();
    if (!canvas || !glContext_)
        return 1;
    platform::MakeGLCurrent(0, nullptr);
    platform::DeleteGLContext(glContext_);
    canvas->ReleaseDrawingDest(windowDC_);
    glContext_ = nullptr;
    windowDC_ = nullptr;
    return 0;
}

int32_t CXTGLOSEventHandler::OnPaint(intptr_t& result)
{
    CXTCanvas* canvas = Canvas();
    if (!canvas || !canvas->IsValid())
        return kXTNotHandled;
    const HWND window = canvas->DestWindow();
    PAINTSTRUCT paint;
    const HDC paintDC = platform::BeginPaint(window, paint);
    bool swap = false;
    if (glContext_ && windowDC_ &&
        (platform::CurrentGLContext() == glContext_ || platform::MakeGLCurrent(window, glContext_))) {
        CGfxContext* context = nullptr;
        if (canvas->GetContext(context) == 0) {
            glClearColor(0, 0, 0, 0);
            glClear(GL_COLOR_BUFFER_BIT);
            glDisable(GL_DEPTH_TEST);
            CXTBkgndPaintMsg background(*context, nullptr);
            XTSendMsg(canvas, background);
            CXTPaintMsg paintMsg(*context, nullptr);
            XTSendMsg(canvas, paintMsg);
            canvas->ReleaseContext(context);
            swap = true;
        }
    }
    if (paintDC)
        platform::EndPaint(window, paint);
    if (swap)
        platform::SwapGLBuffers(window);
    result = 0;
    return 0;
}

int32_t CXTGLOSEventHandler::OnDestroy(intptr_t& result)
{
    const int32_t r = CXTOSEventHandler::OnDestroy(result);
    result = 0;
    ReleaseOpenGL();
    return r;
}
