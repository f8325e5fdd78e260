#pragma once
// A message box that asks: OK alone, Yes and No, or Abort, Retry and Ignore, answered with the
// button chosen. On a display it is a window of the system's; without one the caption and
// text go to the error output and the harmless answer comes back at once.

#include <cstdint>

namespace platform {

enum : uint32_t {
    MB_ABORTRETRYIGNORE = 0x2,
    MB_YESNO = 0x4,
};
enum : int32_t {
    IDOK = 1,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7,
};

// flags: the buttons (MB_YESNO, MB_ABORTRETRYIGNORE, else OK) and the icon (MB_ICONERROR,
// MB_ICONINFORMATION of WinShim.h). Without a display: IDOK, IDNO or IDIGNORE.
int32_t AskMessageBox(const char* text, const char* caption, uint32_t flags);

} // namespace platform
