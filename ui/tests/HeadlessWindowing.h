#pragma once
// What the window tests share: the stand-in monitor (HeadlessMonitor.h) and a compiled
// resource file opened read-only.

#include <memory>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "ui/tests/HeadlessMonitor.h"

// A compiled resource file, opened read-only.
inline std::unique_ptr<CResourceEnv> OpenUiResourceFile(const std::string& path)
{
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                          CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                          &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
}
