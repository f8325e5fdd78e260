// The editor background's dither generator and tint ramp.

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/terrain/editor/TerrainBackground.h"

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
