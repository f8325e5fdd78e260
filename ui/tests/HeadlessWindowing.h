#pragma once
// What the window tests share: one stand-in monitor while no real display is used, and a
// compiled resource file opened read-only.

#include <memory>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"

// A 1024 x 768 monitor (work area 740 high) for headless runs; nothing when active is false.
inline void UseHeadlessMonitor(bool active)
{
    if (!active)
        return;
    platform::ResetWindowing();
    static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
    platform::SetMonitors(kMonitor, 1);
}

inline void ReleaseHeadlessMonitor(bool active)
{
    if (!active)
        return;
    platform::SetMonitors(nullptr, 0);
    platform::ResetWindowing();
}

inline std::unique_ptr<CResourceEnv> OpenUiResourceFile(const std::string& path)
{
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                          CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                          &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
}
