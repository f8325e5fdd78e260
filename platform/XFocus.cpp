// The X server's keyboard focus, asked of and given to the server itself: the display library
// gives the focus so that it reverts to no window at all when its window unmaps, which leaves
// the keyboard dead on a server without a window manager.

#include "platform/WinShimInternal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace platform {

namespace {

bool XFocusWindow(SDL_Window* window, Display*& display, Window& x)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    x = info.info.x11.window;
    return display && x;
}

// A window that went away meanwhile is no fault of the program's: the server's error is dropped.
int XFocusIgnoreError(Display*, XErrorEvent*)
{
    return 0;
}

} // namespace

namespace {

// The window that holds the server's keyboard focus (None, PointerRoot or a window), and the X
// window of the given SDL window; false where the display is not X.
bool DisplayFocus(SDL_Window* window, Window& x, Window& focus)
{
    Display* display = nullptr;
    if (!XFocusWindow(window, display, x))
        return false;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return true;
}

} // namespace

bool HoldsDisplayFocus_(SDL_Window* window)
{
    Window x = 0, focus = 0;
    return DisplayFocus(window, x, focus) && focus == x;
}

bool DisplayFocusLost_(SDL_Window* any)
{
    Window x = 0, focus = 0;
    return DisplayFocus(any, x, focus) && (focus == None || focus == PointerRoot);
}

bool GivePointerRootFocus_(SDL_Window* any)
{
    Display* display = nullptr;
    Window x = 0;
    if (!XFocusWindow(any, display, x))
        return false;
    XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(display);
    return true;
}

bool GiveDisplayFocus_(SDL_Window* window)
{
    Display* display = nullptr;
    Window x = 0;
    if (!XFocusWindow(window, display, x))
        return false;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(&XFocusIgnoreError);
    XWindowAttributes attributes;
    const bool viewable = XGetWindowAttributes(display, x, &attributes) && attributes.map_state == IsViewable;
    if (viewable)
        XSetInputFocus(display, x, RevertToPointerRoot, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
    return viewable;
}

} // namespace platform

namespace platform {

bool QueryDisplayPointer_(SDL_Window* any, int& x, int& y)
{
    Display* display = nullptr;
    Window window = 0;
    if (!XFocusWindow(any, display, window))
        return false;
    Window root = 0, child = 0;
    int wx = 0, wy = 0;
    unsigned int mask = 0;
    return XQueryPointer(display, DefaultRootWindow(display), &root, &child, &x, &y, &wx, &wy, &mask) != 0;
}

bool MakeUnmanaged_(SDL_Window* window)
{
    Display* display = nullptr;
    Window x = 0;
    if (!XFocusWindow(window, display, x))
        return false;
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    XChangeWindowAttributes(display, x, CWOverrideRedirect, &attributes);
    XFlush(display);
    return true;
}

bool TakeDisplayFocus_(SDL_Window* any, unsigned long& focus, int& revert)
{
    Display* display = nullptr;
    Window x = 0;
    if (!XFocusWindow(any, display, x))
        return false;
    Window held = 0;
    XGetInputFocus(display, &held, &revert);
    focus = held;
    return true;
}

void RestoreDisplayFocus_(SDL_Window* any, unsigned long focus, int revert)
{
    Display* display = nullptr;
    Window x = 0;
    if (!XFocusWindow(any, display, x))
        return;
    XSync(display, False);
    XErrorHandler previous = XSetErrorHandler(&XFocusIgnoreError);
    XSetInputFocus(display, Window(focus), revert, CurrentTime);
    XSync(display, False);
    XSetErrorHandler(previous);
}

// The display library's raise also asks a window manager to activate the window, which moves
// the keyboard to it: a restack of the program's windows would take the keyboard from the window
// just clicked (the menu bar) or just opened (its menu). On X the window is only raised; where the
// keyboard goes stays with the user's clicks and the program's own focus calls.
void RaiseDisplayWindow_(SDL_Window* window)
{
    Display* display = nullptr;
    Window x = 0;
    if (!XFocusWindow(window, display, x)) {
        if (window)
            SDL_RaiseWindow(window);
        return;
    }
    XRaiseWindow(display, x);
    XFlush(display);
}

void SyncDisplay_(SDL_Window* any)
{
    Display* display = nullptr;
    Window x = 0;
    if (XFocusWindow(any, display, x))
        XSync(display, False);
}

namespace {

XErrorHandler gBeforeQuiet = nullptr;

int QuietVanishedWindow(Display* display, XErrorEvent* error)
{
    if (error && (error->error_code == BadWindow || error->error_code == BadDrawable))
        return 0;
    return gBeforeQuiet ? gBeforeQuiet(display, error) : 0;
}

} // namespace

void QuietVanishedWindows_()
{
    const XErrorHandler before = XSetErrorHandler(&QuietVanishedWindow);
    if (before != &QuietVanishedWindow)
        gBeforeQuiet = before;
}

} // namespace platform
