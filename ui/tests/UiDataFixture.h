#pragma once
// The program's compiled resource files in tests: where they are, opened as the program opens
// them, and the windows of their layouts.

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoCanvas.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

inline std::string DataPath(const std::string& name)
{
    return std::string(QUARN_DATA_DIR) + "/" + name + ".dat";
}

// A compiled file opened read-only, as the program opens its files.
inline std::unique_ptr<CResourceEnv> OpenFile(const std::string& path)
{
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                          CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                          &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
}

inline std::unique_ptr<CResourceEnv> OpenData(const std::string& name)
{
    return OpenFile(DataPath(name));
}

// The window of a layout, built as the program builds its windows; null when it fails.
inline std::unique_ptr<CHoCanvas> BuildWindow(CResourceEnv& env, const std::string& layout)
{
    CHoCanvas* made = nullptr;
    EXPECT_EQ(CHoCanvas::CreateFromRes(made, env, layout.c_str()), kNoErr) << layout;
    return std::unique_ptr<CHoCanvas>(made);
}

// The application's environment is the compiled system.dat, as in the program.
inline void UseSystemFile(CHeadlessAppl& appl)
{
    CFileSp system(DataPath("system").c_str());
    ASSERT_TRUE(appl.SetupResEnv(&system));
}
