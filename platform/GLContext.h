#pragma once
// OpenGL rendering contexts on windows of the windowing stand-in. A window's display window is
// made able to take a context the first time one is asked for; windows without a display
// window (no video driver, or a driver without OpenGL) get none, and every call says so.

#include "platform/WinShim.h"

#include <cstdint>

struct SGLContext_;
using HGLRC = SGLContext_*;

// The pixel format a context asks for (bits per channel and buffer).
struct SGLPixelFormat {
    bool doubleBuffer = true;
    int32_t colorBits = 24; // red, green and blue together
    int32_t alphaBits = 0;
    int32_t depthBits = 24;
    int32_t stencilBits = 0;
};

namespace platform {

// A new context on the window, current on it; null when none can be made.
HGLRC CreateGLContext(HWND window, const SGLPixelFormat& format);
// Makes the context current on the window; a null context makes none current.
bool MakeGLCurrent(HWND window, HGLRC context);
HGLRC CurrentGLContext();
// False for null; a current context stops being current first.
bool DeleteGLContext(HGLRC context);
// Shows what was drawn into the back buffer of the window's context.
bool SwapGLBuffers(HWND window);

} // namespace platform
