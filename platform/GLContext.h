#pragma once
// OpenGL rendering contexts on windows of the windowing stand-in, and on offscreen surfaces. A
// window's display window is made able to take a context the first time one is asked for;
// windows without a display window (no video driver, or a driver without OpenGL) get none, and
// every call says so. An offscreen surface draws without any window or display server (a
// pbuffer of EGL's surfaceless platform, a compatibility-profile context): tests and image
// output read its pixels back with glReadPixels.

#include "platform/WinShim.h"

#include <cstdint>

struct SGLContext_;
using HGLRC = SGLContext_*;
struct SGLOffscreen_;
using HGLOFFSCREEN = SGLOffscreen_*;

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

// The bits per pixel of the desktop's display mode; 24 when no display can be asked.
int32_t DesktopBitsPerPixel();

// An offscreen surface of width x height pixels (each 1 to 8192), without a pixel format yet:
// the first context made on it chooses one. Null when the sizes are out of range.
HGLOFFSCREEN CreateGLOffscreen(int32_t width, int32_t height);
// Deletes the surface; its context must have been deleted first.
void DeleteGLOffscreen(HGLOFFSCREEN surface);
int32_t GLOffscreenWidth(HGLOFFSCREEN surface);
int32_t GLOffscreenHeight(HGLOFFSCREEN surface);
// A context on the surface with the format (a depth the driver lacks falls back to 24 bits,
// then 16); null when none can be made or the surface already has one. Not yet current.
HGLRC CreateGLOffscreenContext(HGLOFFSCREEN surface, const SGLPixelFormat& format);
// Makes the surface's context current; with a null context, makes none current.
bool MakeGLOffscreenCurrent(HGLOFFSCREEN surface, HGLRC context);
bool DeleteGLOffscreenContext(HGLOFFSCREEN surface, HGLRC context);
// The offscreen context current on this thread, or null.
HGLRC CurrentGLOffscreenContext();
// Finishes the drawing into the surface (it has a single buffer to read back).
bool SwapGLOffscreen(HGLOFFSCREEN surface);

} // namespace platform
