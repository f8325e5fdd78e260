#pragma once
// The monitors of the desktop, in the system's order (the primary first), with their bounds
// and work areas in desktop coordinates.

#include "platform/WinShim.h"

#include <cstdint>

struct SMonitorInfo {
    RECT bounds;
    RECT work; // without panels and docks
};

namespace platform {

int32_t MonitorCount();
// False for an index outside [0, MonitorCount()).
bool MonitorAt(int32_t index, SMonitorInfo& out);
// The monitor that the window overlaps most; the primary (0) when it overlaps none.
int32_t MonitorFromWindow(HWND window);
// Replaces the display's monitors by a list of our own (tests); a count of 0 restores them.
void SetMonitors(const SMonitorInfo* monitors, int32_t count);

} // namespace platform
