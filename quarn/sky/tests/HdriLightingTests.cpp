// The HDRI image's lighting preparation: sample quality, sphere patches, dense samples and the
// document's HDRI light.
#include "quarn/light/HdriLighting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "quarn/light/Lights.h"
#include "quarn/math/34Matrix.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

// A 4 x 2 image of one colour: every look-up gives it.
void FillUniformHdri(C3dHDRImage& image)
{
    // Assigns the flags outright, so kRenderImage is the only one left set. The 8 pixels below
    // must match 4 x 2.
    image.width = 4;
    image.height = 2;
    image.intensity = 1.0;
    image.flags = C3dHDRImage::kRenderImage;
    image.pixels = std::make_shared<C3dHDRImage::CPixels>(8, C3dHDRIColor{128, 64, 32, 129});
}

// Lighting preparation writes to state shared by the process: the HDRI orientation, the current
// document and the light makers. The fixture saves the first two and puts them back, and resets
// the makers to their empty default.
class HdriLightingTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        savedOrientation_ = HdriOrientation();
        savedDocument_ = C3dDocument::sCurrentDocument;
        FillUniformHdri(image_);
    }
    void TearDown() override
    {
        // The static pointer is restored before doc_ is destroyed, so it never refers to a deleted
        // document. The document goes before the base fixture is torn down.
        C3dDocument::sCurrentDocument = savedDocument_;
        C3dDocument::sLightMakers = SDocumentLightMakers();
        doc_.reset();
        HdriOrientation() = savedOrientation_;
        ScratchApplTest::TearDown();
    }

    // The document's light stores a pointer to this image, so the image has to outlive doc_.
    C3dHDRImage image_;
    std::unique_ptr<C3dDocument> doc_;
    SHdriOrientation savedOrientation_;
    C3dDocument* savedDocument_ = nullptr;
};

} // namespace

TEST_F(HdriLightingTest, SampleQualityFollowsTheQualityOnlyWhenAsked)
{
    struct Case {
        bool useQuality;
        double quality;
        int32_t expected;
    };
    // With the quality in use, the results follow 4 + 8 * quality as a whole number: 0.5 gives 8,
    // and 0.04 gives 4.32, hence 4. Without it the result stays 4 even at quality 1.
    for (const Case c : {Case{false, 1.0, 4}, Case{true, 0.0, 4}, Case{true, 0.04, 4}, Case{true, 0.5, 8},
                         Case{true, 1.0, 12}}) {
        image_.preparedWithQuality = c.useQuality ? 1 : 0;
        image_.quality = c.quality;
        EXPECT_EQ(HdriSampleQuality(image_), c.expected) << c.useQuality << " " << c.quality;
    }
}

TEST_F(HdriLightingTest, PatchesCoverTheSphereExceptStraightDownTheZAxis)
{
    std::vector<SHdriSamplePatch> all, kept;
    BuildIcosphereTriangles(all);
    // An icosahedron has 20 faces, and cutting each edge into n parts splits a face into n * n
    // triangles.
    ASSERT_EQ(all.size(), size_t(20 * kHdriPatchDivisions * kHdriPatchDivisions));
    for (const SHdriSamplePatch& p : all)
        for (const C3dVector& c : p.corners)
            ASSERT_NEAR(c.Length(), 1.0, 1e-5);

    BuildHdriSampleTriangles(kept);
    ASSERT_FALSE(kept.empty());
    EXPECT_LT(kept.size(), all.size()) << "some patches face down the z axis";
    for (const SHdriSamplePatch& p : kept) {
        EXPECT_GE(p.centre.z, kHdriLowestPatchZ);
        EXPECT_NEAR(p.centre.Length(), 1.0, 1e-12);
        for (int i = 0; i < 4; ++i) {
            EXPECT_GE(p.u[i], 0.0);
            EXPECT_LE(p.u[i], 1.0);
        }
    }
    // The first patch starts at the top vertex, a quarter turn from the map's centre: straight
    // above the centre of the angular map.
    EXPECT_EQ(kept[0].corners[0], C3dVector(0, 1, 0));
    EXPECT_NEAR(kept[0].u[0], 0.5, 1e-9);
    EXPECT_NEAR(kept[0].v[0], 0.25, 1e-9);
}

TEST_F(HdriLightingTest, DenseSamplesShareTheImagesLightOverThePatches)
{
    // Stale samples are planted first: the build must replace them, as appending would leave n + 3
    // entries.
    image_.lightSampleCount = 3;
    image_.lightColors.assign(3, C3dColor(9, 9, 9));
    BuildHdriSamples(image_);
    std::vector<SHdriSamplePatch> patches;
    // Builds the patches a second time and relies on the same order, so that sample i can be
    // matched with patch i.
    BuildHdriSampleTriangles(patches);
    const size_t n = patches.size();
    ASSERT_EQ(image_.lightSampleCount, int32_t(n));
    ASSERT_EQ(image_.lightColors.size(), n);
    ASSERT_EQ(image_.lightDirections.size(), n);
    C3dColor one;
    image_.LookupDirection(C3dVector(0, 1, 0), one, true, false);
    // With a black colour the comparisons below would hold for samples that are zero, so the test
    // stops here.
    ASSERT_GT(one.r, 0.0f);
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(image_.lightDirections[i], patches[i].centre);
        // Each sample gets 2 / n of the colour; with 100 patches that would be 0.02 of it.
        EXPECT_NEAR(image_.lightColors[i].r, one.r * 2.0 / double(n), 1e-7);
        sum += image_.lightColors[i].r;
    }
    EXPECT_NEAR(sum, 2.0 * one.r, 1e-4) << "together the samples carry twice the image's colour";
}

TEST_F(HdriLightingTest, PreparingOrientsTheImageAndBindsTheDocumentsHdriLight)
{
    image_.orientation[0] = 0.1;
    image_.orientation[1] = 0.2;
    image_.orientation[2] = 0.3;
    image_.castShadows = 1;
    image_.shadowIntensity = 0.25f;
    image_.shadowSoftness = 0.5f;
    image_.quality = 1.0;

    // Without a document: the image is still prepared.
    C3dDocument::sCurrentDocument = nullptr;
    PrepareHdriLighting(&image_, true);
    EXPECT_EQ(image_.lightingPrepared, 1);
    EXPECT_EQ(image_.preparedWithQuality, 1);
    C34Matrix expected;
    // The second angle is measured from a quarter turn and comes first: 0.2 becomes about 1.3708.
    // An orientation of {0, pi/2, 0} therefore means no rotation.
    expected.SetEulerAnglesXYZ(C3dVector(1.5707963267948966 - 0.2, 0.1, 0.3));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_DOUBLE_EQ(HdriOrientation().m[r][c], expected.m[r][c]) << r << c;
    ASSERT_GT(image_.lightSampleCount, 0);
    const int32_t samples = image_.lightSampleCount;

    doc_ = std::make_unique<C3dDocument>();
    ASSERT_TRUE(doc_->EngineInit());
    C3dDocument::sCurrentDocument = doc_.get();
    // The document obtains its light through this hook, so it must be set before the preparation
    // runs.
    C3dDocument::sLightMakers.createHdriLight = &CreateHdriLight;
    // Cleared so that the later check proves this second call set it again.
    image_.lightingPrepared = 0;
    PrepareHdriLighting(&image_, true);
    auto* light = dynamic_cast<C3dHDRILight*>(doc_->HdriLight());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->image, &image_);
    // The mask keeps bits 0x100, 0x400 and 0x800; the first two must be set and the last clear.
    EXPECT_EQ(light->AttributeFlags() & 0xD00u, 0x500u) << "lit, without falloff, with shadows";
    // The fade is the complement of the image's shadow intensity: 1 - 0.25.
    EXPECT_DOUBLE_EQ(light->shadowFade, 0.75);
    EXPECT_DOUBLE_EQ(light->softShadow, 0.5);
    EXPECT_EQ(image_.lightingPrepared, 1);
    EXPECT_EQ(image_.lightSampleCount, samples);

    // Again, without the quality and shadows: the same light, the samples replaced.
    const uint32_t count = doc_->Database()->Count();
    image_.castShadows = 0;
    // The image is already marked as prepared, yet the call must still rebuild the samples and
    // update the light.
    PrepareHdriLighting(&image_, false);
    EXPECT_EQ(doc_->HdriLight(), light);
    EXPECT_EQ(doc_->Database()->Count(), count);
    // Shadows are off, so the fade is 1 although shadowIntensity is still 0.25.
    EXPECT_DOUBLE_EQ(light->shadowFade, 1.0);
    EXPECT_EQ(image_.preparedWithQuality, 0);
    EXPECT_LE(image_.lightSampleCount, samples) << "fewer cuts";
}
