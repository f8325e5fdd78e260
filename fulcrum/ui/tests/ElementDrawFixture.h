#pragma once
// A headless application with its spool and scratch environments, a resource file to hold
// element records, a recording root and small image helpers, for the drawing element kinds.

#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/tests/RecordingRoot.h"

#include <memory>
#include <string>
#include <vector>

class ElementDrawTest : public ResEnvTest {
protected:
    void SetUp() override
    {
        ResEnvTest::SetUp();
        env_ = Open("elements.res");
        ASSERT_TRUE(env_->IsValid());
        root_ = std::make_unique<CRecordingRoot>(CiRect(0, 0, 200, 300));
    }
    void TearDown() override
    {
        root_.reset();
        env_.reset();
        ResEnvTest::TearDown();
    }

    // Stores bytes as the resource of that type, identity and name.
    void AddRecord(const char* type, int32_t identity, const char* name, const std::string& bytes)
    {
        CResRef ref(type, identity);
        if (name)
            ref.SetName(name);
        AddBytes(*env_, ref, bytes);
    }
    template <size_t N> static std::string Bytes(const uint8_t (&b)[N])
    {
        return std::string(reinterpret_cast<const char*>(b), N);
    }

    // A width x height image of the spool environment filled with value, its logical origin at
    // origin; owned by the test.
    std::unique_ptr<CImage> NewImage(uint32_t width, uint32_t height, uint32_t value,
                                     const C2iVector& origin = C2iVector(0, 0))
    {
        CImParms parms;
        auto image = std::make_unique<CImage>(CImCreation(appl_->SpoolEnv(), width, height), parms);
        EXPECT_TRUE(image->IsValid());
        EXPECT_TRUE(image->SetIVs(value));
        image->SetLogicalOrigin(origin);
        return image;
    }
    // The pixel at a logical position.
    static uint32_t At(CImage* image, int32_t x, int32_t y)
    {
        const C2iVector p = image->LogicalToActive(C2iVector(x, y));
        CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        return nav.AtAbs(p.x, p.y)->Get();
    }
    static std::vector<uint32_t> Row(CImage* image, int32_t y, int32_t x0, int32_t x1)
    {
        std::vector<uint32_t> out;
        for (int32_t x = x0; x < x1; ++x)
            out.push_back(At(image, x, y));
        return out;
    }

    std::unique_ptr<CTestResEnv> env_;
    std::unique_ptr<CRecordingRoot> root_;
};
