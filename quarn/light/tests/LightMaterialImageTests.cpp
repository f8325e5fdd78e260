/*
 * Checks the picture side of a light's gel and flare materials: the map list it offers, the images
 * it makes and the hit points it hands to a material. A recording material stands in for a
 * textured one, so the tests can see where it was evaluated and how its answer becomes a pixel.
 * Pixels reads images back as 32-bit values with alpha in the top byte.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/MapList.h"

namespace {

// A textured material that records the hits it is evaluated at and answers a fixed colour.
class CRecordingGel : public C3dMaterial {
public:
    // The flag makes the light treat this material as textured and evaluate it per pixel; the
    // plain gel below shows the constant colour path.
    CRecordingGel() { SetFlags(Flags() | kTextured); }
    void EvaluateHitST(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox&) override { Record(hit, sample); }
    void EvaluateHitMT(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox&) override { Record(hit, sample); }

    std::vector<SHitPoint> hits;

private:
    void Record(const SHitPoint& hit, SSurfaceSample& sample)
    {
        // The hit is copied, so it can be examined after the call that produced it.
        hits.push_back(hit);
        sample.diffuseColor = C3dColor(0.0f, 1.0f, 0.0f);
        sample.transparency = 0.5;
    }
};

class LightMaterialImageTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        // The object pool is shared by the process, so it is set up once and before the base
        // fixture runs.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ScratchApplTest::SetUp();
    }

    static std::vector<uint32_t> Pixels(CImage& image)
    {
        // The holder keeps the image held while its pixels are read.
        CHolder hold(&image);
        std::vector<uint32_t> out;
        for (uint32_t i = 0; i < image.UnitsPerRow() * image.TotalRows(); ++i)
            out.push_back(uint32_t(image.Get()[i]));
        return out;
    }
};

} // namespace

TEST_F(LightMaterialImageTest, OnlyALightUsingItsGelOffersTheDiffuseMap)
{
    C3dCubeLight light;
    EXPECT_EQ(light.ClearMapList(nullptr), 16);
    auto list = std::make_unique<SMapList>();
    // Filling the entries with junk first shows that clearing really resets them.
    for (SMapEntry& e : list->entries) {
        e.flag = 1;
        e.words[0] = e.words[1] = 7;
    }
    ASSERT_EQ(light.ClearMapList(list.get()), 0);
    for (const SMapEntry& e : list->entries)
        EXPECT_EQ(e.flag, 0);
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, &light, true);
    ASSERT_EQ(light.ClearMapList(list.get()), 0);
    EXPECT_EQ(list->entries[0].flag, 1);
    EXPECT_EQ(list->entries[0].words[0], 512u);
    EXPECT_EQ(list->entries[0].words[1], 512u);
    for (uint32_t i = 1; i < SMapList::kEntries; ++i)
        EXPECT_EQ(list->entries[i].flag, 0) << i;
}

TEST_F(LightMaterialImageTest, PicturesOfUntexturedAndTexturedGels)
{
    C3dSphereLight light;
    auto* plain = new C3dMaterial();
    plain->ColorChannel(kMatDiffuseC).constantA = C3dColor(1.0f, 0.0f, 0.0f);
    light.SetMaterial(plain);

    SLightAttributeRequest request;
    request.width = 4;
    request.height = 3;
    EXPECT_EQ(light.GetAttribute(&request, 0, 0), 0);
    EXPECT_EQ(request.image, nullptr) << "not wanted: nothing made";

    request.wanted = 1;
    ASSERT_EQ(light.GetAttribute(&request, 0, 0), 0);
    // The caller owns the picture it asked for, hence the smart pointer.
    std::unique_ptr<CImage> image(request.image);
    ASSERT_TRUE(image);
    const std::vector<uint32_t> pixels = Pixels(*image);
    ASSERT_EQ(pixels.size(), 12u);
    for (uint32_t p : pixels)
        EXPECT_EQ(p, 0x80FF0000u);

    // The raw pointer is kept to read the hits after the light has taken the material.
    auto* gel = new CRecordingGel();
    light.SetMaterial(gel);
    SLightAttributeRequest one;
    one.wanted = 1;
    one.width = one.height = 1;
    ASSERT_EQ(light.GetAttribute(&one, 0, 0), 0);
    std::unique_ptr<CImage> single(one.image);
    ASSERT_EQ(gel->hits.size(), 1u);
    EXPECT_EQ(gel->hits[0].u, 0.0);
    EXPECT_EQ(gel->hits[0].v, 0.0);
    EXPECT_NEAR(gel->hits[0].objectPoint.y, -1.0, 1e-12) << "(0, 0) is the sphere's bottom pole";
    EXPECT_EQ(gel->hits[0].object, &light);
    // Transparency 0.5 leaves alpha 0.5, and 127.5 is cut to 0x7F.
    EXPECT_EQ(Pixels(*single)[0], 0x7F00FF00u) << "the sample's colour, alpha from its transparency";

    SLightAttributeRequest empty;
    empty.wanted = 1;
    EXPECT_EQ(light.GetAttribute(&empty, 0, 0), 1) << "a picture of no pixels cannot be made";
    EXPECT_EQ(empty.image, nullptr);
}

TEST_F(LightMaterialImageTest, GelPreviewDrawsTheGradientDownTheImage)
{
    C3dGradient g;
    EXPECT_EQ(DrawGelPreview(nullptr, g), 16);
    ASSERT_EQ(g.AddColorEntry({0, 0, 0, 0, 0.5f}), 0);
    ASSERT_EQ(g.AddColorEntry({1, 0, 1, 1, 0.5f}), 0);
    ASSERT_EQ(g.AddAlphaEntry({1, 0, 0.5f}), 0);
    ASSERT_EQ(g.AddAlphaEntry({0, 1, 0.5f}), 0);
    CImParms parms;
    CImage image(CImCreation(appl_->SpoolEnv(), 2, 4), parms);
    ASSERT_EQ(DrawGelPreview(&image, g), 0);
    // Rows at positions 0, 0.25, 0.5 and 0.75; both columns alike.
    const std::vector<uint32_t> pixels = Pixels(image);
    // Row r of 4 is at position r / 4, so the end colour at 1 is not reached. At 0.25 alpha is
    // 0.75 * 255 = 191.25, cut to 0xBF, and red and blue are 63.75, cut to 0x3F.
    const uint32_t expected[] = {0xFF000000u, 0xBF3F003Fu, 0x7F7F007Fu, 0x3FBF00BFu};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(pixels[row * 2], expected[row]) << row;
        EXPECT_EQ(pixels[row * 2 + 1], expected[row]) << row;
    }

    // One colour pivot leaves the preview white; one row shows position 0 only.
    C3dGradient single;
    ASSERT_EQ(single.AddColorEntry({1, 0, 0, 0.5f, 0.5f}), 0);
    // A single row would divide nothing, so its position is 0.
    CImage line(CImCreation(appl_->SpoolEnv(), 3, 1), parms);
    ASSERT_EQ(DrawGelPreview(&line, single), 0);
    for (uint32_t p : Pixels(line))
        EXPECT_EQ(p, 0xFFFFFFFFu);
}

TEST_F(LightMaterialImageTest, FlareMaterialIsEvaluatedOnItsPlane)
{
    C3dConeLight light;
    auto* flare = new CRecordingGel();
    light.SetFlareMaterial(flare);
    SSurfaceSample sample;
    light.EvaluateGel(0.5f, -0.5f, sample, 3);
    ASSERT_EQ(flare->hits.size(), 1u);
    const SHitPoint& hit = flare->hits[0];
    // The plane runs from -1 to 1 and the texture from 0 to 1: (0.5 + 1) / 2 = 0.75 and (-0.5 + 1)
    // / 2 = 0.25.
    EXPECT_EQ(hit.u, 0.75);
    EXPECT_EQ(hit.v, 0.25);
    EXPECT_EQ(hit.objectPoint.z, 1.0);
    EXPECT_EQ(hit.worldPoint.x, 0.5);
    EXPECT_EQ(hit.normal.z, 1.0);
    EXPECT_EQ(hit.threadIndex, 3);
    EXPECT_EQ(hit.object, &light);
    EXPECT_EQ(sample.diffuseColor.g, 1.0f);
}
