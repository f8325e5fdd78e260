#pragma once
// Modal dialog windows: a window of the layer's own dialog class whose procedure is the
// caller's, run in a nested message loop until the procedure ends it. The loop dispatches the
// messages of every window, as the system's own modal loops do, and yields the processor for
// a millisecond whenever nothing is waiting.

#include "platform/WinShim.h"

#include <cstdint>

// A dialog procedure answers non-zero for a message it handled; the layer's default handling
// takes the others.
using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

namespace platform {

// Creates a hidden dialog window of the style, owned by owner, sends its procedure
// WM_INITDIALOG with param as lParam and runs the loop until EndDialog. Answers the result
// given to EndDialog, or -1 when the window cannot be made. WM_QUIT ends the loop (result 0)
// and is queued again for the loop outside.
intptr_t DialogBox(HWND owner, uint32_t style, DLGPROC proc, LPARAM param);
// Ends the dialog's loop with the result; its window is destroyed when the loop returns.
// False for a window that is not a running dialog or one already ended.
bool EndDialog(HWND dialog, intptr_t result);
bool IsDialog(HWND dialog);

// Called at every pass of every modal loop with the dialog it runs (tests drive the loop
// through it); null removes it. While a hook is set the loop does not yield.
using ModalLoopHook = void (*)(HWND dialog);
void SetModalLoopHook(ModalLoopHook hook);

} // namespace platform
