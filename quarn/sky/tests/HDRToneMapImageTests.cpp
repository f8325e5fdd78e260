/*
 * Tone maps a small HDRI image into an 8-bit picture and checks the picture's size, its pixels and
 * the refused targets. ToneMap must run before the picture can be read through PicturePixel or
 * ReadPixel8. The second half calls the operator directly on pictures made by the test.
 */
#include "quarn/sky/HDRToneMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/tests/ResEnvFixture.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/sky/3dHDRImage.h"

namespace {

class HDRToneMapImageTest : public ResEnvTest {
protected:
    HDRToneMapImageTest()
    {
        // The pool is shared by the whole process, so it is set up only if no earlier test has
        // done so.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

} // namespace

TEST_F(HDRToneMapImageTest, ThePictureHasTheImagesSizeAndOtherTargetsAreRefused)
{
    std::unique_ptr<C3dHDRImage> image(CreateHDRImage());
    ASSERT_NE(image, nullptr);
    image->width = 4;
    image->height = 2;
    image->intensity = 1.0;
    // Index 5 is row 1, column 1 of a 4-wide image (1 * 4 + 1), the one bright pixel read back
    // below.
    image->pixels = std::make_shared<C3dHDRImage::CPixels>(8, C3dHDRIColor{10, 10, 10, 136});
    (*image->pixels)[5] = C3dHDRIColor{250, 250, 250, 136};
    ASSERT_TRUE(image->ToneMap(nullptr));
    ASSERT_NE(image->picture, nullptr);
    EXPECT_EQ(image->picture->UnitsPerRow(), 4u);
    EXPECT_EQ(image->picture->TotalRows(), 2u);
    double r = -1, g = -1, b = -1;
    image->PicturePixel(1, 1, r, g, b);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(b, 1.0);
    image->PicturePixel(0, 0, r, g, b);
    EXPECT_LT(r, 0.5);
    // The 8-bit read says whether it read: not outside the picture, nor without one.
    r = g = b = -1;
    EXPECT_TRUE(image->ReadPixel8(1, 1, r, g, b));
    EXPECT_EQ(g, 1.0);
    for (const auto& [x, y] : {std::pair{4, 0}, std::pair{0, 2}, std::pair{-1, 0}}) {
        r = -1;
        EXPECT_FALSE(image->ReadPixel8(x, y, r, g, b)) << x << "," << y;
        EXPECT_EQ(r, -1.0);
    }
    C3dHDRImage plain;
    EXPECT_FALSE(plain.ReadPixel8(0, 0, r, g, b));

    CImParms own;
    CImage other(CImCreation(Scratch(), 3, 2), own);
    {
        // The inner scope ends this hold before the operator gets the picture.
        CHolder hold(&other, true);
        ASSERT_TRUE(hold.IsHeld());
        for (uint32_t i = 0; i < 6; ++i)
            other.Get()[i] = CImVector(0x01020304u);
    }
    ToneMapOperator op(image.get());
    // A 3 x 2 target does not match 4 x 2, and the refusal must come before any write: the last
    // pixel keeps its marker.
    EXPECT_FALSE(op.ToneMap(&other, nullptr));
    CHolder hold(&other);
    ASSERT_TRUE(hold.IsHeld());
    EXPECT_EQ(uint32_t(other.Get()[5]), 0x01020304u);
    // Projected: the light probe of a 4 x 2 image is 2 x 2.
    CImage probe(CImCreation(Scratch(), 2, 2), own);
    EXPECT_TRUE(op.ToneMapProjected(0, &probe, nullptr));
    EXPECT_FALSE(op.ToneMapProjected(3, &probe, nullptr));
}
