// The render command on a real scene document: the render reads the document's render flags
// and sky, and the sky's HDRI image is given its light samples before the first pixel.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/render/Antialias.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

// The document as the render command sees it, with a small render rectangle of the render image.
class CDocumentRenderTestWindow : public CRenderWindow {
public:
    explicit CDocumentRenderTestWindow(C3dDocument& document) : document_(document) {}
    int32_t PrepareRender() override { return document_.PrepareRender(); }
    C3dRaytraceParm* RaytraceParm() override { return document_.GetRaytraceParm(); }
    CImage* RenderImage() override { return document_.RenderImage(); }
    SFloatColorBuffer* FloatBuffer() override { return document_.RenderBuffer(); }
    CiRect& RenderRect() override { return renderRect; }
    int32_t ImageWidth() override { return RenderImage()->TotalArea().Width(); }
    int32_t ImageHeight() override { return RenderImage()->TotalArea().Height(); }
    void ViewRects(CiRect& view, CiRect& source, CiRect& display) override
    {
        view = source = display = RenderImage()->TotalArea();
    }
    void FinishRender() override { (void)document_.EndRender(); }
    int32_t SendStatus(const char*, const char*) override { return 0; }
    void DocumentName(char* out, uint32_t size) override { std::snprintf(out, size, "%s", ""); }
    void WaitForButtonUp() override {}
    bool ShiftDown() override { return true; }  // one full-resolution pass, no window updates

    CiRect renderRect{0, 0, 6, 8};

private:
    C3dDocument& document_;
};

int32_t DocumentRenderText(const char*, char* out, uint32_t size)
{
    std::snprintf(out, size, "%s", "Antialiasing");
    return kNoErr;
}

class DocumentRenderTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        savedSky_ = C3dDocument::sSkyServices;
        savedLights_ = C3dDocument::sLightMakers;
        savedShading_ = ShadingServices();
        savedLoader_ = gLoadRenderText;
        gLoadRenderText = DocumentRenderText;
        InstallDocumentSkyServices();
        InstallLightShadingServices();
        InstallDocumentLightMakers();
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        ASSERT_EQ(document_->PrepareDocument(false, false), kNoErr);
        sky_ = dynamic_cast<C3dSky*>(document_->Sky());
        ASSERT_NE(sky_, nullptr);
        ASSERT_NE(document_->RenderImage(), nullptr);
        window_ = std::make_unique<CDocumentRenderTestWindow>(*document_);
    }
    void TearDown() override
    {
        window_.reset();
        document_.reset();
        SetShadingServices(savedShading_);
        gLoadRenderText = savedLoader_;
        gSkyVisibleAir = nullptr;
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        ScratchApplTest::TearDown();
    }
    // A fresh render of the rectangle; the command's result.
    int32_t Render()
    {
        document_->GetRaytraceParm()->ResetProgress();
        window_->renderRequest = CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetImage;
        return RenderCommand(*window_);
    }
    uint32_t Pixel(int32_t x, int32_t y)
    {
        CImage& image = *document_->RenderImage();
        CHolder hold(&image);
        return uint32_t(image.Get()[uint32_t(y) * image.UnitsPerRow() + uint32_t(x)]);
    }

    SDocumentSkyServices savedSky_;
    SDocumentLightMakers savedLights_;
    SShadingServices savedShading_;
    CRenderTextLoader savedLoader_ = nullptr;
    std::unique_ptr<C3dDocument> document_;
    std::unique_ptr<CDocumentRenderTestWindow> window_;
    C3dSky* sky_ = nullptr;
};

} // namespace

// An empty scene: every camera ray misses, so every pixel of the rectangle is the sky's plain
// background colour under the document's render flags (its defaults: antialiasing, post gamma
// and dithering).
TEST_F(DocumentRenderTest, RaysThatMissShowTheDocumentsSkyUnderTheDocumentsRenderFlags)
{
    sky_->SkyFlags = 0;  // no dome modes: the plain background colour
    sky_->DefaultC = C3dColor(0.2f, 0.4f, 0.6f);
    const uint32_t flags = document_->EnvParm().flags;
    ASSERT_EQ(flags & (kRenderAntialias | kRenderPostGamma | kRenderDither),
              uint32_t(kRenderAntialias | kRenderPostGamma | kRenderDither));
    ASSERT_EQ(Render(), kRenderDone);

    const C3dRaytraceParm& parm = *document_->GetRaytraceParm();
    ASSERT_NE(parm.settings, nullptr);
    EXPECT_EQ(parm.settings->sky, sky_);
    EXPECT_EQ(parm.settings->options, flags);
    C3dColor expected = sky_->DefaultC;
    ApplyPostGamma(expected);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            const uint32_t p = Pixel(x, y);
            // Dithering moves a component by at most one step.
            EXPECT_NEAR(double((p >> 16) & 0xFF), expected.r * 255.0, 1.0) << x << "," << y;
            EXPECT_NEAR(double((p >> 8) & 0xFF), expected.g * 255.0, 1.0) << x << "," << y;
            EXPECT_NEAR(double(p & 0xFF), expected.b * 255.0, 1.0) << x << "," << y;
        }
    EXPECT_EQ(Pixel(8, 0) & 0x80000000u, 0u) << "outside the rectangle nothing was sampled";
    EXPECT_EQ(parm.progress[C3dRaytraceParm::kSavedBlockSize], -1) << "antialiasing phase ran to the end";

    // A document without a sky renders with none: nothing is left from the render before.
    document_->SetSky(nullptr);
    ASSERT_EQ(Render(), kRenderDone);
    EXPECT_EQ(parm.settings->sky, nullptr);
    EXPECT_EQ(Pixel(3, 3) & 0xFFFFFFu, 0u) << "no sky: black";
    document_->SetSky(sky_);
}

// Before the render the document's HDRI light is given the sky's image, and an image that
// lights the scene gets its light samples in high quality unless it has them already.
TEST_F(DocumentRenderTest, TheSkysHdriImageIsPreparedInHighQualityBeforeTheRender)
{
    C3dHDRImage* image = sky_->HdrImage;
    ASSERT_NE(image, nullptr);
    sky_->SkyFlags = 0;
    constexpr int32_t kSentinelSamples = 12345;
    struct Case {
        const char* what;
        bool pixels;
        bool lights;  // flag 0x2
        uint8_t prepared;
        uint8_t quality;
        bool expectPrepared;  // given new samples of quality 1
    } cases[] = {
        {"fresh image", true, true, 0, 0, true},
        {"prepared for a preview", true, true, 1, 0, true},
        {"already prepared", true, true, 1, 1, false},
        {"takes no part in rendering", true, false, 0, 0, false},
        {"no pixels", false, true, 0, 0, false},
    };
    for (const Case& c : cases) {
        image->width = 8;
        image->height = 4;
        image->pixels.reset();
        if (c.pixels)
            image->pixels = std::make_shared<C3dHDRImage::CPixels>(32, C3dHDRIColor{200, 180, 160, 129});
        image->flags = c.lights ? (image->flags | C3dHDRImage::kRenderImage) : (image->flags & ~C3dHDRImage::kRenderImage);
        image->lightingPrepared = c.prepared;
        image->preparedWithQuality = c.quality;
        image->lightSampleCount = kSentinelSamples;
        // The document makes its HDRI light for an image with pixels.
        ASSERT_EQ(document_->PrepareDocument(false, false), kNoErr) << c.what;
        auto* light = dynamic_cast<C3dHDRILight*>(document_->HdriLight());
        if (light)
            light->image = nullptr;

        ASSERT_EQ(Render(), kRenderDone) << c.what;
        if (light) {
            EXPECT_EQ(light->image, image) << c.what << ": the light shows the sky's image";
        }
        if (c.expectPrepared) {
            EXPECT_TRUE(image->IsLightingPrepared(1)) << c.what;
            EXPECT_NE(image->lightSampleCount, kSentinelSamples) << c.what;
            EXPECT_GT(image->lightSampleCount, 0) << c.what;
        } else {
            EXPECT_EQ(image->lightSampleCount, kSentinelSamples) << c.what << ": left as it was";
            EXPECT_EQ(image->preparedWithQuality, c.quality) << c.what;
        }
    }
}
