#include "platform/GLContext.h"

#include "platform/WinShimInternal.h"

#include <SDL.h>

namespace platform {

HGLRC CreateGLContext(HWND window, const SGLPixelFormat& format)
{
    const int channel = format.colorBits / 3;
    // The attributes must be in place before the display window is made again for OpenGL.
    (void)SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, format.doubleBuffer ? 1 : 0);
    (void)SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
    (void)SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
    (void)SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
    (void)SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, format.alphaBits);
    (void)SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, format.depthBits);
    (void)SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, format.stencilBits);
    SDL_Window* sdl = OpenGLDisplayWindow_(window);
    if (!sdl)
        return nullptr;
    // The OpenGL driver stays loaded for the life of the process once a window had it, rather
    // than being unloaded and loaded again with every OpenGL window that comes and goes.
    static const bool kKeptLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    (void)kKeptLoaded;
    return static_cast<HGLRC>(SDL_GL_CreateContext(sdl));
}

bool MakeGLCurrent(HWND window, HGLRC context)
{
    if (!context)
        return SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr) == 0;
    SDL_Window* sdl = DisplayWindow_(window);
    return sdl && SDL_GL_MakeCurrent(sdl, static_cast<SDL_GLContext>(context)) == 0;
}

HGLRC CurrentGLContext()
{
    return static_cast<HGLRC>(SDL_GL_GetCurrentContext());
}

bool DeleteGLContext(HGLRC context)
{
    if (!context)
        return false;
    if (CurrentGLContext() == context)
        (void)MakeGLCurrent(0, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    return true;
}

bool SwapGLBuffers(HWND window)
{
    SDL_Window* sdl = DisplayWindow_(window);
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return false;
    SDL_GL_SwapWindow(sdl);
    return true;
}

} // namespace platform
