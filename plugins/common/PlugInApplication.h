#pragma once
// The services of the application object that import plug-ins use outside the host table:
// whether Shift is held, the error message box and the open-file dialog. The program exports
// them as the C functions QuarnApplShiftDown, QuarnApplNotifyError and QuarnApplGetFile, which a
// plug-in finds when it is first asked; a plug-in under a host without them (or in a test
// program, which sets its own) sees Shift up, writes its messages to the standard error stream
// and has no dialog to ask with.

#include <cstddef>
#include <cstdint>

struct SPlugInApplication {
    int32_t (*shiftDown)();               // non-zero while Shift is held
    void (*notifyError)(const char* text); // shows the text to the user
    // The open-file dialog (filter as description and pattern pairs ending in an empty text, or
    // null; title and default name or null): 0 with the chosen path, 24 cancelled, else an error.
    int32_t (*getFile)(char* path, size_t size, const char* filter, const char* title, const char* defaultName);
};

bool PlugInShiftDown();
void PlugInNotifyError(const char* text);
// The application's open-file dialog; 6 when the program offers none.
int32_t PlugInGetFile(char* path, size_t size, const char* filter, const char* title, const char* defaultName);
// Replaces the services (null: look them up again in the program).
void SetPlugInApplication(const SPlugInApplication* services);
