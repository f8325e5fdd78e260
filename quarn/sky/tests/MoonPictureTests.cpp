// The moon picture shading the moon's disc.
#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/tests/ColourEquality.h"
#include "quarn/material/3dCImage.h"
#include "quarn/scene/Ray.h"
#include "quarn/sky/3dSky.h"

namespace {

class MoonPictureTest : public ResEnvTest {
protected:
    MoonPictureTest()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
    void SetUp() override
    {
        ResEnvTest::SetUp();
        sky_ = std::make_unique<C3dSky>();
        // A soft sky with the moon picture on, the moon ahead and above the horizon.
        sky_->SkyFlags = 0x2 | 0x20000;
        sky_->SkyFlags2 = 0;
        sky_->Render = SSkyRenderValues();
        sky_->Render.moonDirection = C3dVector(0, 0.6, 0.8);
        sky_->Render.moonGlowStrength = 0.0;
        sky_->MoonDiscI = 1.0;
    }
    void TearDown() override
    {
        sky_.reset();
        ResEnvTest::TearDown();
    }
    C3dColor Look(bool mt = false)
    {
        SRay ray;
        ray.direction = C3dVector(0, 0.6, 0.8);
        ray.threadIndex = 4;
        mt ? sky_->SkyColor(ray, -1.0f, false) : sky_->SkyColorST(ray, -1.0f, false);
        return ray.color;
    }
    // A picture of one grey level, given to the sky.
    void GivePicture(uint8_t grey)
    {
        C3dCImage* picture = NewDocumentPicture(Scratch(), 8, 8);
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(picture->Image()->SetIVsRGB(0xFF000000u | grey * 0x010101u));
        sky_->SetMoonImage(picture);
        CPictureHolder::DropUse(picture);  // the sky holds its own use
    }
    std::unique_ptr<C3dSky> sky_;
};

} // namespace

TEST_F(MoonPictureTest, ThePictureScalesTheDiscAroundItsDarkestGrey)
{
    const C3dColor bare = Look();
    ASSERT_GT(bare.r, 0.0f);
    // Grey 28 keeps e / 255 of the disc (e = 150 at no glow); 28 + 194 keeps all of it.
    GivePicture(28);
    const C3dColor dark = Look();
    EXPECT_NEAR(dark.r, bare.r * 150.0 / 255.0, 1e-5);
    EXPECT_NEAR(dark.b, bare.b * 150.0 / 255.0, 1e-5);
    EXPECT_EQ(Look(true), dark) << "every render thread reads the picture alike";
    GivePicture(222);
    EXPECT_NEAR(Look().g, bare.g, 1e-5);
    // A brighter glow raises the floor: e = 0.5 x 40 + 150.
    sky_->Render.moonGlowStrength = 0.5;
    GivePicture(28);
    const C3dColor glowBare = [&] {
        sky_->SetMoonImage(nullptr);
        return Look();
    }();
    GivePicture(28);
    EXPECT_NEAR(Look().r, glowBare.r * 170.0 / 255.0, 1e-5);
}
