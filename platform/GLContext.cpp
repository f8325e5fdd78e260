/*
 * Creates and drives OpenGL contexts on two separate paths: SDL for windows, and EGL pbuffers on a
 * surfaceless display for drawing without one. An offscreen handle starts as a bare size; its
 * first context gives it a display and a pbuffer, and these stay for later contexts. Its contexts
 * are made current, swapped and deleted through the offscreen functions, not the window ones,
 * since the two paths ask different libraries which context is current.
 */
#include "platform/GLContext.h"

#include "platform/WinShimInternal.h"

#include <algorithm>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <SDL.h>

// display is set only once surface exists, and context is the one live context the handle may
// have. Deleting a context empties that field but leaves the other two.
struct SGLOffscreen_ {
    int32_t width = 0;
    int32_t height = 0;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
};

namespace platform {

HGLRC CreateGLContext(HWND window, const SGLPixelFormat& format)
{
    // An even split over red, green and blue: 24 bits give 8 each.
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
    [[maybe_unused]] static const bool kKeptLoaded = SDL_GL_LoadLibrary(nullptr) == 0;
    return static_cast<HGLRC>(SDL_GL_CreateContext(sdl));
}

bool MakeGLCurrent(HWND window, HGLRC context)
{
    // With no context to bind, the window argument is ignored and the current context is released.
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
    // Released first, so that the deleted context does not stay current on this thread.
    if (CurrentGLContext() == context)
        MakeGLCurrent(0, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    return true;
}

bool SwapGLBuffers(HWND window)
{
    SDL_Window* sdl = DisplayWindow_(window);
    // A window not made for OpenGL has no buffers to swap.
    if (!sdl || !(SDL_GetWindowFlags(sdl) & SDL_WINDOW_OPENGL))
        return false;
    SDL_GL_SwapWindow(sdl);
    return true;
}

int32_t DesktopBitsPerPixel()
{
    SDL_DisplayMode mode;
    // Asks for SDL's first display; 24 is the answer when video is down or the query fails.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &mode) != 0)
        return 24;
    // Counts colour bits, not storage: a 32-bit XRGB8888 mode gives 24.
    return int32_t(SDL_BITSPERPIXEL(mode.format));
}

namespace {

constexpr int32_t kGLOffscreenMaxSide = 8192;

// Mesa's surfaceless display: no window system, no display server. Initialised once and kept.
EGLDisplay GLOffscreenDisplay()
{
    // Runs on the first call only, so a failure is kept as well and later calls do not try again.
    static const EGLDisplay display = [] {
        // An extension function, so it is looked up at run time and may be null.
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay d = getPlatformDisplay
                           ? getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr)
                           : EGL_NO_DISPLAY;
        EGLint major = 0, minor = 0;
        if (d == EGL_NO_DISPLAY || !eglInitialize(d, &major, &minor))
            return EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

bool ChooseGLOffscreenConfig(EGLDisplay display, const SGLPixelFormat& format, EGLConfig& config)
{
    const int32_t channel = format.colorBits / 3;
    // Not every driver has every depth: the asked one, then 24 and 16 bits.
    for (const int32_t depth : {format.depthBits, std::min(format.depthBits, 24), std::min(format.depthBits, 16)}) {
        // For 32 bits the tries are 32, 24 and 16; for 16 all three are the same. EGL takes the
        // sizes as minimums, so the result may have more.
        const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, channel, EGL_GREEN_SIZE, channel, EGL_BLUE_SIZE, channel,
                                     EGL_ALPHA_SIZE, format.alphaBits, EGL_DEPTH_SIZE, depth,
                                     EGL_STENCIL_SIZE, format.stencilBits, EGL_NONE};
        EGLint count = 0;
        if (eglChooseConfig(display, attributes, &config, 1, &count) && count > 0)
            return true;
    }
    return false;
}

} // namespace

// Only records the size, from 1 to 8192 a side; EGL is not touched until a context is asked for.
HGLOFFSCREEN CreateGLOffscreen(int32_t width, int32_t height)
{
    if (width < 1 || height < 1 || width > kGLOffscreenMaxSide || height > kGLOffscreenMaxSide)
        return nullptr;
    auto* surface = new SGLOffscreen_;
    surface->width = width;
    surface->height = height;
    return surface;
}

// Does not destroy a context: DeleteGLOffscreenContext must come first, as it needs the handle's
// fields.
void DeleteGLOffscreen(HGLOFFSCREEN surface)
{
    if (!surface)
        return;
    if (surface->surface != EGL_NO_SURFACE)
        (void)eglDestroySurface(surface->display, surface->surface);
    delete surface;
}

int32_t GLOffscreenWidth(HGLOFFSCREEN surface)
{
    return surface ? surface->width : 0;
}

int32_t GLOffscreenHeight(HGLOFFSCREEN surface)
{
    return surface ? surface->height : 0;
}

HGLRC CreateGLOffscreenContext(HGLOFFSCREEN surface, const SGLPixelFormat& format)
{
    // One context at a time: the old one must be deleted before another is made.
    if (!surface || surface->context != EGL_NO_CONTEXT)
        return nullptr;
    EGLDisplay display = GLOffscreenDisplay();
    EGLConfig config;
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API) || !ChooseGLOffscreenConfig(display, format, config))
        return nullptr;
    // The surface's pixel format is set once, by its first context.
    if (surface->surface == EGL_NO_SURFACE) {
        const EGLint size[] = {EGL_WIDTH, surface->width, EGL_HEIGHT, surface->height, EGL_NONE};
        surface->surface = eglCreatePbufferSurface(display, config, size);
        if (surface->surface == EGL_NO_SURFACE)
            return nullptr;
        surface->display = display;
    }
    // Immediate mode and display lists need the compatibility profile.
    const EGLint attributes[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    surface->context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
    // The pbuffer stays on failure, and the next attempt uses it again.
    if (surface->context == EGL_NO_CONTEXT)
        return nullptr;
    return static_cast<HGLRC>(surface->context);
}

bool MakeGLOffscreenCurrent(HGLOFFSCREEN surface, HGLRC context)
{
    if (!surface || surface->display == EGL_NO_DISPLAY)
        return false;
    if (!context)
        return eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT) == EGL_TRUE;
    // A context made for another surface is turned away.
    if (static_cast<EGLContext>(context) != surface->context)
        return false;
    return eglMakeCurrent(surface->display, surface->surface, surface->surface, surface->context) == EGL_TRUE;
}

bool DeleteGLOffscreenContext(HGLOFFSCREEN surface, HGLRC context)
{
    if (!surface || !context || static_cast<EGLContext>(context) != surface->context)
        return false;
    // EGL only marks a current context for deletion, so it is released from this thread first.
    if (eglGetCurrentContext() == surface->context)
        (void)eglMakeCurrent(surface->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    (void)eglDestroyContext(surface->display, surface->context);
    surface->context = EGL_NO_CONTEXT;
    return true;
}

HGLRC CurrentGLOffscreenContext()
{
    return static_cast<HGLRC>(eglGetCurrentContext());
}

bool SwapGLOffscreen(HGLOFFSCREEN surface)
{
    // Swaps only while the handle's own context is current on this thread.
    if (!surface || surface->context == EGL_NO_CONTEXT || eglGetCurrentContext() != surface->context)
        return false;
    return eglSwapBuffers(surface->display, surface->surface) == EGL_TRUE;
}

} // namespace platform
