// The sun and the HDRI dome light a document makes for itself through the light classes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

class DocumentLightTest : public ScratchApplTest {
protected:
    // The makers are a static table shared by all documents, so the old table is saved before the
    // installer changes it, and the document is created after that.
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        saved_ = C3dDocument::sLightMakers;
        InstallDocumentLightMakers();
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    void TearDown() override
    {
        // The document goes first, while the installed makers are still in place and the base
        // fixture is still set up.
        doc_.reset();
        C3dDocument::sLightMakers = saved_;
        ScratchApplTest::TearDown();
    }
    SDocumentLightMakers saved_;
    std::unique_ptr<C3dDocument> doc_;
};

} // namespace

TEST_F(DocumentLightTest, TheDefaultSunIsAWhiteSunLightAlongTheUnitDefaultDirection)
{
    ASSERT_EQ(doc_->CreateDefaultSun(), kNoErr);
    auto* sun = dynamic_cast<C3dSunLight*>(doc_->SunLight());
    ASSERT_NE(sun, nullptr);
    EXPECT_STREQ(sun->Name(), "sunlight");
    C3dBase* found = nullptr;
    EXPECT_EQ(doc_->Database()->FindByName("sunlight", FourCC("lght"), FourCC("sunl"), found), kNoErr);
    EXPECT_EQ(found, sun);
    // The length is sqrt(2900), about 53.85, which gives a direction of roughly (0.743, 0.557,
    // -0.371).
    const double n = std::sqrt(40.0 * 40 + 30 * 30 + 20 * 20);
    EXPECT_NEAR(sun->sunVector.x, 40 / n, 1e-12);
    EXPECT_NEAR(sun->sunVector.y, 30 / n, 1e-12);
    EXPECT_NEAR(sun->sunVector.z, -20 / n, 1e-12);
    EXPECT_FLOAT_EQ(sun->discColor.g, 1.0f);
    EXPECT_FLOAT_EQ(sun->haloColor.b, 1.0f);
}

TEST_F(DocumentLightTest, TheHdriLightShowsTheSkyImageAndIsMadeOnce)
{
    // This local is destroyed when the test body ends, before TearDown drops the document.
    C3dHDRImage image;
    doc_->CreateHdriLightForSky(doc_->Database(), &image);
    doc_->CreateHdriLightForSky(doc_->Database(), &image);
    auto* light = dynamic_cast<C3dHDRILight*>(doc_->HdriLight());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->image, &image);
    uint32_t lights = 0;
    // A failed cast adds 0, so other entities in the database do not disturb the count.
    for (uint32_t i = 0; i < doc_->Database()->Count(); ++i)
        lights += dynamic_cast<C3dHDRILight*>(doc_->Database()->Entity(i)) != nullptr;
    EXPECT_EQ(lights, 1u);
    // The light only points at the image: it goes before the image does.
    (void)doc_->Database()->Remove(light, true, true);
    // Clears the document's own pointer as well, so it does not name the removed light when
    // TearDown destroys the document.
    doc_->SetHdriLight(nullptr);
}
