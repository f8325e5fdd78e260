// The editor background's dither generator and tint ramp.

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/terrainui/TerrainBackground.h"

TEST(TerrainBackgroundTest, SeedingSetsTheDiagonalBitsAndNextXorsTheTaps)
{
    CrtSRand(77);
    R250Seed();
    int32_t i = -1, j = -1;
    const uint32_t* words = R250State(i, j);
    EXPECT_EQ(i, 0);
    EXPECT_EQ(j, 103);
    for (int32_t k = 0; k < 32; ++k) {
        const uint32_t bit = 0x80000000u >> k;
        EXPECT_EQ(words[7 * k] & ~(bit - 1u), bit) << k;
    }
    // The first seeded word that no bit touches comes from three draws.
    CrtSRand(77);
    const uint32_t r1 = uint32_t(CrtRand()), r2 = uint32_t(CrtRand()), r3 = uint32_t(CrtRand());
    (void)r1, (void)r2, (void)r3;
    const uint32_t s1 = uint32_t(CrtRand()), s2 = uint32_t(CrtRand()), s3 = uint32_t(CrtRand());
    EXPECT_EQ(words[1], (((s1 << 12) ^ s2) << 12) ^ s3);

    // While the second tap has not come round to rewritten words, each value is the xor of
    // the two seeded words 103 apart, and it replaces the first.
    const std::vector<uint32_t> before(words, words + 250);
    for (int32_t n = 0; n < 147; ++n) {
        ASSERT_EQ(R250Next(), before[n] ^ before[n + 103]) << n;
        ASSERT_EQ(words[n], before[n] ^ before[n + 103]) << n;
    }
}

TEST(TerrainBackgroundTest, TintRampRunsFromBlackToTheTintAtFullBrightness)
{
    uint32_t ramp[256];
    BuildTintRamp(0x00402010u, ramp);
    EXPECT_EQ(ramp[0], 0u);
    EXPECT_EQ(ramp[255], 0x00FF7F3Fu);
    EXPECT_EQ(ramp[128], uint32_t(128) << 16 | uint32_t(64) << 8 | uint32_t(32));
    BuildTintRamp(0, ramp);
    EXPECT_EQ(ramp[200], 0u);
}

TEST(TerrainBackgroundTest, TintedPixelsFollowBrightnessTextureAndDither)
{
    uint32_t ramp[256];
    for (uint32_t k = 0; k < 256; ++k)
        ramp[k] = k;
    std::vector<uint8_t> texture(256 * 256, 255);
    struct Case {
        uint8_t level;
        uint32_t lowest, highest;
    };
    // A flat picture: entry trunc(255 x level / 256) + 1 less the dither of 0..3; at 0 the
    // results fall below the ramp and take its first step.
    const Case cases[] = {{200, 197, 200}, {0, 1, 1}, {255, 252, 255}};
    for (const Case& c : cases) {
        // A 2 x 2 picture stretched over a larger area reads its last row and column.
        const std::vector<uint8_t> picture(4, c.level);
        std::vector<uint32_t> out(37 * 23, 0xDEADu);
        R250Seed();
        TintedBackgroundPixels(picture.data(), 2, 2, texture.data(), ramp, 37, 23, out.data());
        for (uint32_t pixel : out) {
            ASSERT_GE(pixel, c.lowest) << int(c.level);
            ASSERT_LE(pixel, c.highest) << int(c.level);
        }
    }
    // The texture modulates: a dark texel gives a dark pixel.
    std::vector<uint8_t> dark(256 * 256, 0);
    const std::vector<uint8_t> picture(4, 255);
    std::vector<uint32_t> out(8 * 8);
    TintedBackgroundPixels(picture.data(), 2, 2, dark.data(), ramp, 8, 8, out.data());
    EXPECT_EQ(out[9], 1u);
}
