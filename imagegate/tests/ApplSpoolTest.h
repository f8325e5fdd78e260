#pragma once
// Fixture for tests that make pictures in the application's spool system: a headless
// application whose scratch spool environment lives in the test's folder.

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"

class ApplSpoolTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>("Quarn");
        CFileSp scratch(Path("spool.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    }
    void TearDown() override
    {
        appl_.reset();
        TestFolder::TearDown();
    }

    CSpoolSys* Spool() const { return appl_->SpoolEnv(); }

private:
    std::unique_ptr<CHeadlessAppl> appl_;
};
