#include <gtest/gtest.h>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/renderui/RenderOptions.h"

class FloatColorBufferTest : public PooledTest {};

TEST_F(FloatColorBufferTest, AllocatesFourFloatsPerPixelOrNothing)
{
    struct Case {
        int32_t w, h;
        bool allocated;
    } cases[] = {
        {4, 3, true},
        {1, 1, true},
        {-1, 3, false},
        {16384, 16384, false},   // 2^32 bytes: one past what 32 bits hold
        {65536, 65536, false},   // 2^36 bytes: wraps to 0 in 32-bit arithmetic
        {2147437309, 536882497, false},  // 2^64 + 537552 bytes: wraps to 525 KB in 64 bits
    };
    for (const Case& c : cases) {
        SFloatColorBuffer b;
        b.Allocate(c.w, c.h);
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.pixels != nullptr, c.allocated) << c.w << "x" << c.h;
        if (b.pixels) {
            b.pixels[uint32_t(c.w * c.h) * 4 - 1] = 1.0f;  // last float is inside the block
            EXPECT_EQ(b.pixels[0], 0.0f);
        }
    }
}

TEST(RenderOptions, SetsAndClearsOnlyTheGivenBits)
{
    uint32_t word = 0x10;
    SetRenderOptionFlag(0x400000 | 0x2, word, true);
    EXPECT_EQ(word, 0x400012u);
    SetRenderOptionFlag(0x10 | 0x8000000, word, false);
    EXPECT_EQ(word, 0x400002u);
}
