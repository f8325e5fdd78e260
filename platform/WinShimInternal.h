#pragma once
// Inside the windowing stand-in: what its other sources need of a window. Only the stand-in's
// own sources include this.

#include "platform/WinShim.h"

struct SDL_Window;

namespace platform {

// The window's display window, made again with OpenGL support when it has none; null without
// a display window or when the display cannot give one with OpenGL.
SDL_Window* OpenGLDisplayWindow_(HWND window);
// The window's display window as it is (null for none).
SDL_Window* DisplayWindow_(HWND window);

} // namespace platform
