/*
 * Checks the pixel encoding of sky colours and the two renders that turn a sky into a picture: an
 * angular map in an HDR image and a preview texture handed to a view. Expected asks the sky
 * directly for the colour along a ray, and the tests compare it with rendered pixels. The renders
 * work with shared state, such as the environment's sky, the sky's flags and the render-running
 * flag, so the tests also check what a finished, cancelled or refused render leaves behind.
 */
#include "quarn/sky/SkyImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/HDRToneMap.h"

namespace {

int32_t gSkyImageProgressCalls = 0;
// Lets the first call pass and returns 1, which cancels, from the second on. The count is global,
// so the fixture sets it to 0 before each test.
int32_t CancelSecondSkyProgress(const char*, int32_t, int32_t)
{
    return ++gSkyImageProgressCalls >= 2 ? 1 : 0;
}

class SkyImagesTest : public PooledTest {
protected:
    C3dSky sky;
    C3dSky other;
    C3dEnvParm env;
    C3dRaytraceParm parameters;
    C3dHDRImage image;
    SkyImagesTest()
    {
        sky.SetDefaults();
        // A soft sky, blue at the zenith and white at the horizon, without sun, moon or clouds.
        sky.SkyFlags = 0x2 | 0x8000;
        sky.SkyFlags2 = 0;
        sky.Render = SSkyRenderValues();
        sky.Render.zenithColor = C3dColor(0.1f, 0.2f, 0.9f);
        sky.Render.horizonColor = C3dColor(1.0f, 1.0f, 1.0f);
        sky.Render.horizonHaze = 1.0;
        other.SetDefaults();
        // The environment starts with a different sky from the one rendered, so a test can tell
        // whether env.sky was put back.
        env.sky = &other;
        parameters.SetEnvironment(&env, nullptr);
        gSkyImageProgressCalls = 0;
    }
    ~SkyImagesTest() override
    {
        SetReportProgressProc(nullptr);
        // This flag is shared by the process; left at true, it would make later renders return
        // kErrBusy.
        C3dObjectTransform::sRenderRunning.store(false);
    }
    // The colour the renders give a ray from origin along d.
    C3dColor Expected(const C3dVector& origin, const C3dVector& d, bool highRange)
    {
        const SRayLimits limits{0.0, std::numeric_limits<double>::infinity()};
        SRay ray;
        InitRayMT(origin, d, ray, nullptr, C3dColor(), C3dColor(), limits, nullptr, nullptr, -1, 0);
        ray.parameters = &parameters;
        // The angular map's centre pixel is compared byte for byte, so the path taken here has to
        // be the one the renders take on this machine.
        if (GetProcessorCount() >= 2)
            sky.SkyColor(ray, -1.0f, highRange);
        else
            sky.SkyColorST(ray, -1.0f, highRange);
        return ray.color;
    }
    static bool Zero(const C3dHDRIColor& c) { return c.r == 0 && c.g == 0 && c.b == 0 && c.e == 0; }
};

// Stands in for a real view. It reads the sky's flags through a reference during the hand-over, so
// it sees a change that lasts only as long as the render.
class CRecordingSkyView : public CSkyTextureView {
public:
    explicit CRecordingSkyView(const C3dSky& sky) : sky_(sky) {}
    void CopySkyTexture(const CGarnetTexture& texture) override
    {
        width = texture.Width();
        texels.assign(texture.Texels(), texture.Texels() + size_t(texture.Width()) * texture.Height() * 4);
        flagsWhileRendered = sky_.SkyFlags;
    }
    uint32_t width = 0;
    uint32_t flagsWhileRendered = 0;
    std::vector<uint8_t> texels;

private:
    const C3dSky& sky_;
};

} // namespace

TEST(SkyPixelEncoding, SharedExponentFormOfSkyColours)
{
    // The largest component sets the common exponent: 1.0 = 0.5 * 2^1 gives 0.5 * 256 = 128 and 1
    // + 128 = 129, with 0.5 and 0.25 scaled along to 64 and 32. 3.0 = 0.75 * 2^2 gives 192 and
    // 130. A largest component of 5e-33 already counts as black, with exponent 0.
    const struct {
        C3dColor colour;
        uint8_t r, g, b, e;
    } cases[] = {
        {C3dColor(1.0f, 0.5f, 0.25f), 128, 64, 32, 129},
        {C3dColor(0.0f, 0.0f, 0.0f), 0, 0, 0, 0},
        {C3dColor(1e-33f, 5e-33f, 0.0f), 0, 0, 0, 0},
        {C3dColor(0.0f, 3.0f, 0.0f), 0, 192, 0, 130},
    };
    for (const auto& c : cases) {
        const C3dHDRIColor p = EncodeSkyPixel(c.colour);
        EXPECT_EQ(p.r, c.r);
        EXPECT_EQ(p.g, c.g);
        EXPECT_EQ(p.b, c.b);
        EXPECT_EQ(p.e, c.e);
    }
}

TEST_F(SkyImagesTest, AngularMapLooksAlongZAtTheCentreAndLeavesTheRimAndLowerHalfBlack)
{
    ASSERT_EQ(sky.RenderToHdrImage(8, &image, parameters, true), kNoErr);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 8);
    ASSERT_TRUE(image.pixels && image.pixels->size() == 64u);
    EXPECT_EQ(image.renderedFromSky, 1);
    EXPECT_EQ(env.sky, &other);
    const auto& px = *image.pixels;
    // Index i lies at 2 * i / 8 - 1, so row 4 is the horizon itself and still gets sky; the black
    // half starts at row 5, at 0.25.
    for (int y = 5; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_TRUE(Zero(px[size_t(y) * 8 + x])) << x << "," << y;
    EXPECT_TRUE(Zero(px[0]));  // the corner lies outside the disc
    const C3dHDRIColor centre = EncodeSkyPixel(Expected(C3dVector(0, 1, 0), C3dVector(0, 0, 1), true));
    EXPECT_EQ(std::memcmp(&px[4 * 8 + 4], &centre, 4), 0);
    EXPECT_FALSE(Zero(px[4 * 8 + 4]));

    // Size 1: the only pixel lies at (-1, -1), outside the disc.
    ASSERT_EQ(sky.RenderToHdrImage(1, &image, parameters, false), kNoErr);
    ASSERT_EQ(image.pixels->size(), 1u);
    EXPECT_TRUE(Zero((*image.pixels)[0]));
}

TEST_F(SkyImagesTest, CancelledOrRefusedRendersRestoreTheParameters)
{
    SetReportProgressProc(&CancelSecondSkyProgress);
    // A cancelled render still returns kNoErr; what tells it apart is renderedFromSky, 0 instead
    // of 1. The count of 2 shows that progress is not reported again after the cancel.
    ASSERT_EQ(sky.RenderToHdrImage(32, &image, parameters, false), kNoErr);
    EXPECT_EQ(gSkyImageProgressCalls, 2);
    EXPECT_EQ(image.renderedFromSky, 0);
    EXPECT_EQ(env.sky, &other);
    EXPECT_EQ(parameters.Optimizer(), parameters.OwnOptimizer());
    EXPECT_FALSE(SkyImageRenderRunning());

    SetReportProgressProc(nullptr);
    C3dHDRImage untouched;
    // Poses as a render in progress: both entry points must refuse and leave their output as it
    // was.
    C3dObjectTransform::sRenderRunning.store(true);
    EXPECT_EQ(sky.RenderToHdrImage(4, &untouched, parameters, false), kErrBusy);
    CRecordingSkyView view(sky);
    EXPECT_EQ(sky.RenderPreviewTexture(&view, parameters), kErrBusy);
    EXPECT_EQ(untouched.width, 0);
    EXPECT_EQ(view.width, 0u);
}

TEST_F(SkyImagesTest, PreviewTextureIsRenderedWithoutVisibleAirOrTheAtmosphereModel)
{
    sky.SkyFlags |= 0x800000 | 0x1000000;
    CRecordingSkyView view(sky);
    ASSERT_EQ(sky.RenderPreviewTexture(&view, parameters), kNoErr);
    EXPECT_EQ(view.width, 512u);
    EXPECT_EQ(view.flagsWhileRendered & (0x800000u | 0x1000000u), 0u);
    EXPECT_EQ(sky.SkyFlags & (0x800000u | 0x1000000u), 0x800000u | 0x1000000u);
    ASSERT_EQ(view.texels.size(), 512u * 512u * 4u);

    // Texel (j, i) = (polar 90 degrees, azimuth 0) looks along +x, capped and truncated.
    sky.SkyFlags &= ~(0x800000u | 0x1000000u);
    // Both bits are off again at this point, as they were during the render, so the sky is asked
    // under the same conditions.
    const C3dColor c = Expected(C3dVector(0, 0, 0), C3dVector(1, 0, 0), false);
    // The column carries the polar angle: 256 of 512 over 180 degrees is 90.
    const size_t at = (size_t(0) * 512 + 256) * 4;
    // Capping comes before the cast, so the product stays within 0 to 255; the cast then drops the
    // fraction, as 0.5 * 255 = 127.5 gives 127.
    const auto byte = [](float v) { return uint8_t(std::min(std::max(v, 0.0f), 1.0f) * 255.0f); };
    EXPECT_EQ(view.texels[at], byte(c.r));
    EXPECT_EQ(view.texels[at + 1], byte(c.g));
    EXPECT_EQ(view.texels[at + 2], byte(c.b));
    EXPECT_EQ(view.texels[at + 3], 255);
}
