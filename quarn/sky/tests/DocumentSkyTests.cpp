// A document's sky made and found through the sky services, and the dome light of its image.

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

class DocumentSkyTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        // The service tables are static members of C3dDocument. They are saved before the install
        // calls replace them, and the document is made only afterwards, so that it starts with the
        // sky and light makers in place.
        savedSky_ = C3dDocument::sSkyServices;
        savedLights_ = C3dDocument::sLightMakers;
        InstallDocumentSkyServices();
        InstallDocumentLightMakers();
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    void TearDown() override
    {
        // The document goes first, while the services it was built with are still installed; only
        // then are the old tables put back.
        doc_.reset();
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        ScratchApplTest::TearDown();
    }
    uint32_t CountOf(uint32_t family) const
    {
        uint32_t n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (uint32_t i = 0; i < doc_->Database()->Count(); ++i)
            n += doc_->Database()->Entity(i)->FamilyCode() == family;
        return n;
    }
    SDocumentSkyServices savedSky_;
    SDocumentLightMakers savedLights_;
    std::unique_ptr<C3dDocument> doc_;
};

} // namespace

TEST_F(DocumentSkyTest, PreparationMakesOneCurrentSkyAndTheDomeLightOfItsImage)
{
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    auto* sky = dynamic_cast<C3dSky*>(doc_->Sky());
    ASSERT_NE(sky, nullptr);
    EXPECT_STREQ(sky->Name(), "current sky");
    EXPECT_EQ(CountOf(FourCC("sky0")), 1u);
    EXPECT_NE(doc_->SunLight(), nullptr);
    EXPECT_EQ(doc_->HdriLight(), nullptr) << "an image without pixels lights nothing";
    // Nor an empty pixel table (a sky without an image reads back with one).
    sky->HdrImage->pixels = std::make_shared<C3dHDRImage::CPixels>(0);
    // The pixel pointer is now set but the table has size 0, so testing the pointer alone would
    // wrongly produce a light.
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    EXPECT_EQ(doc_->HdriLight(), nullptr);

    // Again, the sky's image now holding pixels: the same sky, and one dome light.
    ASSERT_NE(sky->HdrImage, nullptr);
    // Width, height and table size are set together: 2 x 2 needs 4 pixels.
    sky->HdrImage->width = 2;
    sky->HdrImage->height = 2;
    sky->HdrImage->pixels = std::make_shared<C3dHDRImage::CPixels>(4);
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    // The second call finds the dome light of the first and must reuse it; a light made per call
    // would give a count of 2 below.
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    EXPECT_EQ(doc_->Sky(), sky);
    EXPECT_EQ(CountOf(FourCC("sky0")), 1u);
    auto* light = dynamic_cast<C3dHDRILight*>(doc_->HdriLight());
    ASSERT_NE(light, nullptr);
    // The same object, not an equal copy: later changes to the sky's image reach the light through
    // this pointer.
    EXPECT_EQ(light->image, sky->HdrImage);
    uint32_t domes = 0;
    for (uint32_t i = 0; i < doc_->Database()->Count(); ++i)
        domes += dynamic_cast<C3dHDRILight*>(doc_->Database()->Entity(i)) != nullptr;
    EXPECT_EQ(domes, 1u);
}

TEST_F(DocumentSkyTest, ResettingTheHdriLightRestoresTheRecordAndMakesANewLight)
{
    // Without a sky there is nothing to reset, and that counts as success rather than as an error.
    EXPECT_EQ(doc_->ResetHdriLight(), kNoErr) << "no sky yet";
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    auto* sky = dynamic_cast<C3dSky*>(doc_->Sky());
    ASSERT_NE(sky, nullptr);
    ASSERT_NE(sky->HdrImage, nullptr);
    sky->HdrImage->SetName("studio");
    // Name and flags are both changed first, to tell apart what the reset keeps (the name) from
    // what it overwrites (the flags).
    sky->HdrImage->flags = 0;
    ASSERT_EQ(doc_->ResetHdriLight(), kNoErr);
    EXPECT_STREQ(sky->HdrImage->Name(), "studio");
    EXPECT_EQ(sky->HdrImage->flags, C3dHDRImage::kResetFlags) << "the record's defaults";
    auto* light = dynamic_cast<C3dHDRILight*>(doc_->HdriLight());
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->image, sky->HdrImage);
}

TEST_F(DocumentSkyTest, ARenderFromAnOrthographicCameraSetsTheSkysFlag)
{
    ASSERT_EQ(doc_->PrepareDocument(false, false), kNoErr);
    auto* sky = dynamic_cast<C3dSky*>(doc_->Sky());
    ASSERT_NE(sky, nullptr);
    struct Case {
        uint32_t camera;
        bool orthographic;
    } cases[] = {{1, true}, {7, false}, {6, true}, {0, false}};
    // The expected values alternate between true and false on one and the same sky, so the flag
    // has to be cleared again for a perspective camera and not merely set for an orthographic one.
    for (const Case& c : cases) {
        doc_->SetCurrentCamera(doc_->StandardCamera(c.camera));
        // Emptied before each render, so that the pointer checked below must have been filled in
        // by this PrepareRender.
        doc_->EnvParm().sky = nullptr;
        ASSERT_EQ(doc_->PrepareRender(), kNoErr) << C3dDocument::kStandardCameraNames[c.camera];
        EXPECT_EQ((sky->SkyFlags & 0x400) != 0, c.orthographic) << C3dDocument::kStandardCameraNames[c.camera];
        EXPECT_EQ(doc_->EnvParm().sky, sky);
        // Closes the render that PrepareRender opened before the next camera is chosen.
        EXPECT_EQ(doc_->EndRender(), kNoErr);
    }
}
