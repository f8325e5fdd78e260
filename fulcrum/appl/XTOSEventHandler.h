#pragma once
// The event handlers of widget windows. A handler registers the window class of widget
// windows, receives its window's messages in the class's window procedure, turns them into
// widget messages for its canvas, paints the window (through a back buffer for double-buffered
// canvases, or through OpenGL) and runs the window's timers.
//
// Index
//   CXTOSEventHandlerBase   what a widget window holds
//   CXTOSEventHandler       windows drawn with the GDI contexts
//   CXTGLOSEventHandler     windows drawn with OpenGL

#include "fulcrum/appl/XTTimerMgr.h"
#include "fulcrum/core/Rect.h"
#include "platform/GLContext.h"
#include "platform/GdiDraw.h"

#include <cstdint>

class CMsgTarget;
class CXTCanvas;

class CXTOSEventHandlerBase {
public:
    virtual ~CXTOSEventHandlerBase() = default;
    virtual int32_t PreCreate(CXTCanvas* canvas) = 0;
    virtual int32_t PostCreate(CXTCanvas* canvas) = 0;
    virtual int32_t GetClassNameA(const char*& name) = 0;
    virtual int32_t SetTimer(CMsgTarget* target, uint32_t timerId, uint32_t elapse, int32_t& handle) = 0;
    virtual int32_t RemoveTimer(int32_t handle) = 0;
};

class CXTOSEventHandler : public CXTOSEventHandlerBase {
public:
    static constexpr const char* sm_szClassName = "CXTOSEventHandler";

    CXTOSEventHandler() = default;
    // Raises CXPRunTimeError: a handler belongs to one window.
    CXTOSEventHandler(const CXTOSEventHandler& other);
    CXTOSEventHandler& operator=(const CXTOSEventHandler&) = delete;
    // Gives back the back buffer when the window did not.
    ~CXTOSEventHandler() override;

    // 16 for null, 1 when the handler already has a canvas or the class cannot be registered.
    int32_t PreCreate(CXTCanvas* canvas) override;
    // Makes the back buffer of a double-buffered canvas; 1 for another canvas than the
    // handler's or when the buffer cannot be made.
    int32_t PostCreate(CXTCanvas* canvas) override;
    int32_t GetClassNameA(const char*& name) override;
    // A record in the timer table and a system timer on the window named by its handle; 1
    // without a canvas or when either cannot be had (no record is left behind).
    int32_t SetTimer(CMsgTarget* target, uint32_t timerId, uint32_t elapse, int32_t& handle) override;
    int32_t RemoveTimer(int32_t handle) override;

    // Message handlers: 0 when the message was handled (result set), otherwise the message
    // goes on to default processing.
    virtual int32_t OnLButtonDown(int32_t x, int32_t y, intptr_t& result);
    virtual int32_t OnLButtonUp(int32_t x, int32_t y, intptr_t& result);
    virtual int32_t OnMouseMove(int32_t x, int32_t y, intptr_t& result);
    virtual int32_t OnPaint(intptr_t& result);
    virtual int32_t OnDestroy(intptr_t& result);
    // Failures (no such timer, no target) are swallowed.
    virtual void OnTimer(int32_t handle);
    // 0 when the class was registered, 1 for a null name or a refusal.
    virtual int32_t RegisterWndClass(WNDPROC proc, const char* name);
    virtual uint8_t LButtonDownFlag() const { return sm_fLButtonDown; }
    virtual void SetLButtonDownFlag(uint8_t down) { sm_fLButtonDown = down; }
    // A back bitmap of the canvas's local size for the memory context; 1 without a canvas or
    // when it cannot be made (then there is none).
    virtual int32_t CreateBackBitmap(HDC dc);

    // The procedure of every widget window: the handler lives in the window's user-data slot.
    static LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    // -1 for a null creation record; keeps the creation parameter as the window's handler.
    static LRESULT HandleWMCreate(HWND window, LPARAM lParam);
    // Whether the window class is registered (once per process and run of the windowing).
    static bool Registered() { return sm_fRegistered != 0; }
    static void ForgetRegistration() { sm_fRegistered = 0; }

    CXTCanvas* Canvas() const { return canvas_; }
    HDC MemoryDC() const { return memDC_; }
    HBITMAP BackBitmap() const { return backBitmap_; }
    const CiRect& BackBitmapRect() const { return backRect_; }
    const CXTTimerMgr& Timers() const { return timers_; }

protected:
    void DeleteBackBuffer_();

private:
    static uint8_t sm_fRegistered;
    static uint8_t sm_fLButtonDown; // one for every widget window of the process

    CXTCanvas* canvas_ = nullptr; // not owned
    HDC memDC_ = nullptr;
    HBITMAP backBitmap_ = nullptr;
    HBITMAP savedBitmap_ = nullptr; // what the memory context held before the back bitmap
    CiRect backRect_;
    CXTTimerMgr timers_;
};

class CXTGLOSEventHandler : public CXTOSEventHandler {
public:
    // The pixel format of widget windows drawn with OpenGL.
    static SGLPixelFormat PixelFormat();

    CXTGLOSEventHandler() = default;
    ~CXTGLOSEventHandler() override;

    // The base's creation, then the OpenGL context of the canvas's window; 1 for another
    // canvas or when no OpenGL context can be had on the window.
    int32_t PostCreate(CXTCanvas* canvas) override;
    int32_t OnPaint(intptr_t& result) override;
    int32_t OnDestroy(intptr_t& result) override;
    // 1 without a canvas or when the context cannot be made or made current (nothing is kept).
    virtual int32_t SetupOpenGL();
    // 1 without a canvas or without a context.
    virtual int32_t ReleaseOpenGL();

    HGLRC GLContext() const { return glContext_; }

private:
    HGLRC glContext_ = nullptr;
    HDC windowDC_ = nullptr; // the canvas's drawing destination, held while the context lives
};
