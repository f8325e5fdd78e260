#pragma once
// The two services of the application object that import plug-ins use outside the host table:
// whether Shift is held, and the error message box. The program exports them as the C functions
// QuarnApplShiftDown and QuarnApplNotifyError, which a plug-in finds when it is first asked; a
// plug-in under a host without them (or in a test program, which sets its own) sees Shift up
// and writes its messages to the standard error stream.

#include <cstdint>

struct SPlugInApplication {
    int32_t (*shiftDown)();               // non-zero while Shift is held
    void (*notifyError)(const char* text); // shows the text to the user
};

bool PlugInShiftDown();
void PlugInNotifyError(const char* text);
// Replaces the services (null: look them up again in the program).
void SetPlugInApplication(const SPlugInApplication* services);
