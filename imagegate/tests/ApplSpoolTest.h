#pragma once
// Fixture for tests that make pictures in the application's spool system: a headless
// application whose scratch spool environment lives in the test's folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"

// Points the per-user data folder (where the persistence file lives) at a test's folder for
// the guard's life.
class CImageGateDataHome {
public:
    explicit CImageGateDataHome(const std::string& folder)
    {
        const char* old = std::getenv("XDG_DATA_HOME");
        had_ = old != nullptr;
        saved_ = old ? old : "";
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
    }
    CImageGateDataHome(const CImageGateDataHome&) = delete;
    CImageGateDataHome& operator=(const CImageGateDataHome&) = delete;
    ~CImageGateDataHome()
    {
        if (had_)
            setenv("XDG_DATA_HOME", saved_.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

private:
    bool had_ = false;
    std::string saved_;
};

class ApplSpoolTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        dataHome_ = std::make_unique<CImageGateDataHome>(Path(""));
        appl_ = std::make_unique<CHeadlessAppl>("Quarn");
        CFileSp scratch(Path("spool.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    }
    void TearDown() override
    {
        appl_.reset();
        dataHome_.reset();
        TestFolder::TearDown();
    }

    CSpoolSys* Spool() const { return appl_->SpoolEnv(); }

private:
    std::unique_ptr<CImageGateDataHome> dataHome_;
    std::unique_ptr<CHeadlessAppl> appl_;
};
