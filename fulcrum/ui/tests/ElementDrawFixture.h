#pragma once
// A headless application with its spool and scratch environments, a resource file to hold
// element records, a recording root and small image helpers, for the drawing element kinds.

#include "fulcrum/core/ResEntry.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImRecord.h"
#include "fulcrum/ui/tests/RecordingRoot.h"

#include <cstring>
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

    // A width x height image resource of one colour.
    void StoreImage(int32_t identity, const char* name, uint32_t width, uint32_t height, uint32_t pixel)
    {
        CImParms own;
        CImage image(CImCreation(Scratch(), width, height), own);
        ASSERT_TRUE(image.SetIVs(pixel));
        CImResRef ref(identity, false);
        if (name)
            ref.SetName(name);
        const CImParms parms(false, ref, CSmRef(), &CImage::StorageP, nullptr, CSuParms::kDefaultPriority);
        ASSERT_EQ(CResourceEnv::AddResource(env_.get(), &image, parms, true), kNoErr);
    }
    // An image list naming image resources by identity, each loaded as flags say.
    void StoreImageList(int32_t identity, const char* name, const std::vector<std::pair<int32_t, uint32_t>>& images)
    {
        std::string bytes = std::string("ixim0100") + std::string(16, '\0');
        for (const auto& [image, flags] : images) {
            SIxImRecord record;
            record.identity = image;
            record.flags = flags | SIxImRecord::kNamesImage;
            uint8_t raw[SIxImRecord::kSize];
            record.Write(raw);
            bytes.append(reinterpret_cast<char*>(raw), sizeof raw);
        }
        AddRecord("ixim", identity, name, bytes);
    }

    // Users of a shared object of the environment, 0 when it is not shared.
    uint32_t Users(CSubscriber* object)
    {
        CSharedTable* table = env_->SharedResTable();
        CHolder holder(table, true);
        for (uint32_t i = 0; holder.IsHeld() && i < table->Used(); ++i)
            if (table->GetEntry(i)->Subscriber() == object)
                return table->GetEntry(i)->Users();
        return 0;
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
