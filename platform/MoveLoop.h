#pragma once
// Moving a window with the pointer while the left button is held, as a caption drag does: the
// window follows the pointer's movement from where the drag started until the button is
// released. Pointer messages of the drag are taken from the queue.

#include "platform/WinShim.h"

namespace platform {

// Returns once the left button is up; false for a window that does not exist.
bool RunMoveLoop(HWND window, POINT desktopStart);

// Called on every pass of the loop (tests move the pointer and release the button there);
// null for none. Without a display and without a hook the loop ends at once.
using MoveLoopHook = void (*)(HWND window);
void SetMoveLoopHook(MoveLoopHook hook);

} // namespace platform
