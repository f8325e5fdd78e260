/*
 * Checks when CGarnetTexture keeps, clears or drops its texels as it is resized, and that writes
 * outside it change nothing.
 */
#include <gtest/gtest.h>

#include "garnet/kernel/GarnetTexture.h"

TEST(GarnetTexture, TexelsAreKeptWhileTheCountStaysTheSame)
{
    CGarnetTexture t;
    EXPECT_EQ(t.Texels(), nullptr);
    t.AllocTexture(4, 2);
    ASSERT_NE(t.Texels(), nullptr);
    const uint8_t red[4] = {255, 0, 0, 255};
    t.SetTexel(3, 1, red);
    // Byte 28 is the red of the last of eight texels.
    EXPECT_EQ(t.Texels()[(1 * 4 + 3) * 4], 255);
    EXPECT_EQ(t.Texels()[0], 0);

    t.AllocTexture(2, 4);  // same count: the texels stay, the shape changes
    EXPECT_EQ(t.Width(), 2u);
    EXPECT_EQ(t.Texels()[(1 * 4 + 3) * 4], 255);

    t.AllocTexture(3, 3);  // another count: new texels, all 0
    EXPECT_EQ(t.Texels()[(1 * 4 + 3) * 4], 0);

    t.AllocTexture(0, 0);
    EXPECT_EQ(t.Texels(), nullptr);
    EXPECT_EQ(t.Height(), 0u);
}

TEST(GarnetTexture, TexelsOutsideTheTextureAreIgnored)
{
    CGarnetTexture t;
    const uint8_t white[4] = {255, 255, 255, 255};
    t.SetTexel(0, 0, white);  // no texels yet
    t.AllocTexture(2, 2);
    // Without a check on x alone, 0 * 2 + 2 would land on texel (0, 1).
    t.SetTexel(2, 0, white);
    t.SetTexel(0, 2, white);
    for (uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(t.Texels()[i], 0) << i;
}
