#pragma once
// Window tests run headless with one stand-in monitor; when the screenshot variable is set they
// run on a real X display and use its monitor.

#include <cstdlib>

#include "platform/Monitors.h"
#include "platform/WinShim.h"

// Installs the stand-in monitor unless the variable is set; true when it did.
inline bool BeginHeadlessMonitor(const char* screenshotVariable)
{
    if (std::getenv(screenshotVariable))
        return false;
    platform::ResetWindowing();
    static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
    platform::SetMonitors(kMonitor, 1);
    return true;
}

// Takes the stand-in monitor away again.
inline void EndHeadlessMonitor(bool installed)
{
    if (!installed)
        return;
    platform::SetMonitors(nullptr, 0);
    platform::ResetWindowing();
}
