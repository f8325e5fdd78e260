#pragma once
// Image tests run with an application, a scratch environment and a scratch environment that
// answers as a resource environment, so that its images store themselves as resources do.

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/imaging/Image.h"

#include <memory>

class CResourceLikeEnv : public CSpoolEnv {
public:
    using CSpoolEnv::CSpoolEnv;
    ESystemId Identify() const override { return kResourceEnvId; }
};

class ImageFixture : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
        CFileSp scratch(Path("scratch.tmp").c_str());
        scratch_ = std::make_unique<CSpoolEnv>(&scratch, nullptr);
        CFileSp resources(Path("resources.tmp").c_str());
        resources_ = std::make_unique<CResourceLikeEnv>(&resources, nullptr);
        ASSERT_TRUE(scratch_->IsValid());
        ASSERT_TRUE(resources_->IsValid());
    }
    void TearDown() override
    {
        resources_.reset();
        scratch_.reset();
        appl_.reset();
        TestFolder::TearDown();
    }

    // An image linked to two slots of the environment's file, storing itself through its own
    // procedure.
    static std::unique_ptr<CImage> MakeImage(CSpoolSys* env, uint32_t width, uint32_t height,
                                             uint32_t bytesPerRow = 0)
    {
        CImCreation creation(env, width, height);
        creation.SetBytesPerRow(bytesPerRow);
        CImParms parms;
        auto image = std::make_unique<CImage>(creation, parms);
        if (!image->DoesSubscribe()) {
            EXPECT_TRUE(image->Subscribe(parms));
        }
        EXPECT_TRUE(image->IsValid());
        return image;
    }

    std::unique_ptr<CHeadlessAppl> appl_;
    std::unique_ptr<CSpoolEnv> scratch_;
    std::unique_ptr<CResourceLikeEnv> resources_;
};
