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

// The message that opens a title of a window's menu bar (wParam the title) when dispatched.
constexpr UINT kMenuBarOpenMessage_ = 0x0093;
// The window's bar changed: its rows appear or go (the client area then changes size, told
// by WM_SIZE) and it is drawn again.
void MenuBarChanged_(HWND window);
// Draws the bar again over the pixels last shown.
void MenuBarRepaint_(HWND window);
// A key for the bar's keyboard hold or a shortcut of its items; true when the bar took it.
bool MenuBarKey_(HWND window, UINT virtualKey, bool down);
void ResetMenuBarKeys_();
// The window of that serial; 0 for none.
HWND WindowFromSerial_(uint64_t serial);
// A window that goes takes its menu bar and the bar's popups with it.
void DestroyMenuBarOf_(uint64_t serial);

} // namespace platform

namespace platform {

// The X server's keyboard focus, for displays that are X servers (false on any other): whether
// the display window holds it, and giving it to a shown display window. The focus given reverts
// to the pointer's window, never to no window, when its window unmaps.
bool HoldsDisplayFocus_(SDL_Window* window);
// Whether the X server's keyboard focus is held by no window: none at all (keys then reach
// nobody), or the window under the pointer by the server's rule (which the display library does
// not count as a focus, so the program would count as inactive).
bool DisplayFocusLost_(SDL_Window* any);
bool GiveDisplayFocus_(SDL_Window* window);
// Gives the focus back to the server's own rule: the keys go to the window under the pointer.
bool GivePointerRootFocus_(SDL_Window* any);
// The pointer's place on the X server of the display window, asked of the server itself (the
// display library's own answer is only as fresh as the last pointer event it saw).
bool QueryDisplayPointer_(SDL_Window* any, int& x, int& y);
// Makes an unmapped display window one that no window manager handles (placed where asked,
// never framed, never given the keyboard), false where the display is not X.
bool MakeUnmanaged_(SDL_Window* window);
// The server's keyboard focus, taken and given back as it was (the display library gives a
// window it maps the keyboard when no window manager runs).
bool TakeDisplayFocus_(SDL_Window* any, unsigned long& focus, int& revert);
void RestoreDisplayFocus_(SDL_Window* any, unsigned long focus, int revert);
// Raises the window on the display without asking a window manager to give it the keyboard.
void RaiseDisplayWindow_(SDL_Window* window);
// Waits until the X server has done what it was asked and sent its events.
void SyncDisplay_(SDL_Window* any);
// From now on a request about a window that went away meanwhile (a window manager's frame gone
// as the window it held unmapped) is dropped, not the end of the program; other errors go on to
// the handler before.
void QuietVanishedWindows_();

} // namespace platform
