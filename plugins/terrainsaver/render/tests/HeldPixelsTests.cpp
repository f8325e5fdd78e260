/*
 * Checks how a pixel description derives its row fields from size, pitch and row order, and how a
 * held image is exposed through such a description without copying its pixels.
 */
#include "plugins/terrainsaver/render/HeldPixels.h"

#include "fulcrum/imaging/tests/ImageFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using RenderHeldPixelsTest = ImageFixture;

TEST(RenderPixelDesc, DerivedFieldsFollowTheRowOrder)
{
    uint8_t memory[64] = {};
    CPB_PixelDesc top;
    top.Init(memory, 16, 3, 4, 32, 32, 4, true, 0);
    EXPECT_EQ(top.firstRow, memory);
    EXPECT_EQ(top.usedBytes, 12);
    // Three pixels of 4 bytes use 12 of the 16 bytes in a row, leaving 4.
    EXPECT_EQ(top.rowRemainder, 4);
    EXPECT_EQ(top.rowStep, 16);
    EXPECT_EQ(top.stepRemainder, 4);
    CPB_PixelDesc bottom;
    // The negative height is stored as 4. The top row is the last in memory, at 3 x 16 = 48, and
    // going down means stepping back 16 bytes; from the end of a row's pixels that is -16 - 12 =
    // -28.
    bottom.Init(memory, 16, 3, -4, 32, 32, 4, false, 0);
    EXPECT_EQ(bottom.height, 4);
    EXPECT_EQ(bottom.firstRow, memory + 48);
    EXPECT_EQ(bottom.rowStep, -16);
    EXPECT_EQ(bottom.stepRemainder, -28);
    CPB_PixelDesc stale = bottom;
    stale.valid = 0;
    stale.width = 1;
    stale.Update();
    // A recomputed width of 1 would have given 4.
    EXPECT_EQ(stale.usedBytes, 12) << "an invalid description is left alone";
}

TEST_F(RenderHeldPixelsTest, AHeldImageIsDescribedAsTopDownWordsOverItsOwnPixels)
{
    auto image = MakeImage(scratch_.get(), 5, 3);
    ASSERT_TRUE(image->SetIVs(0xFF102030u));
    {
        CHeldPixels held(image.get());
        ASSERT_TRUE(held.IsValid());
        EXPECT_EQ(held.desc.width, 5);
        EXPECT_EQ(held.desc.height, 3);
        EXPECT_EQ(held.desc.rowBytes, int32_t(image->BytesPerRow()));
        EXPECT_EQ(held.desc.bytesPerPixel, 4);
        EXPECT_EQ(held.desc.topDown, 1);
        EXPECT_EQ(held.desc.firstRow, reinterpret_cast<uint8_t*>(image->Get()));
        EXPECT_TRUE(held.area == image->ActiveArea());
        uint32_t pixel;
        // Reads the last pixel, column 4 of row 2, so a wrong row step or pixel size would miss
        // it.
        memcpy(&pixel, held.desc.firstRow + held.desc.rowStep * 2 + 4 * 4, sizeof pixel);
        EXPECT_EQ(pixel, 0xFF102030u);
    }
    CHeldPixels none(nullptr);
    EXPECT_FALSE(none.IsValid());
}

}  // namespace
