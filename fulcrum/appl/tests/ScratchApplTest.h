#pragma once
// A headless application with its scratch environment in a fresh test folder: spooled tables
// made by default live there.

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <memory>

class ScratchApplTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
        CFileSp scratch(Path("scratch.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    }
    void TearDown() override
    {
        appl_.reset();
        TestFolder::TearDown();
    }

    std::unique_ptr<CHeadlessAppl> appl_;
};
