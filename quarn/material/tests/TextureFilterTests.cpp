/*
 * Checks the value filters one type at a time, with expected results worked out for a fixed
 * context, and then that the thread form reads its own slot. The contexts are globals, so each
 * test assigns them before it filters.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/material/TextureFilter.h"

namespace {

struct FilterCase {
    int32_t type;
    int32_t steps;
    float gain, bias;
    double x;
    double expected;
};

// Context of every case: A = 0.25, B = 0.5, C = 0.75, D = 0.5.
TEST(TextureFilter, EveryTypeOnTheSingleThreadContext)
{
    gTextureContextST = {0.25, 0.5, 0.75, 0.5f};
    const double s = 3 * 0.3 * 0.3 - 2 * 0.3 * 0.3 * 0.3; // smooth(0.3)
    // Type 0 passes values through without limits, while 15 and -1 give 0. Type 1 rounds up to a
    // step: 0.3 x 4 = 1.2 becomes 2 / 4 = 0.5, and with no steps it gives 1. Type 9 multiplies by
    // gain x A + bias: 0.8 x (2 x 0.25 + 0.5) = 0.8.
    const FilterCase cases[] = {
        {0, 0, 0, 0, 1.7, 1.7},
        {0, 0, 0, 0, -0.3, -0.3},
        {1, 4, 1, 0, 0.0, 0.0},
        {1, 4, 1, 0, 0.3, 0.5},
        {1, 4, 1, 0, 0.9, 1.0},
        {1, 0, 1, 0, 0.1, 1.0},
        {2, 0, 1, 0, 2.3, s},
        {2, 0, 1, 0, -0.7, s},
        {3, 0, 1, 0, 0.0, 0.5},
        {3, 0, 1, 0.75f, 1.0, 1.0},
        {4, 0, 1, 0, -0.25, 0.1875},
        {4, 0, 1, 0, 0.75, 0.75},
        {4, 0, 1, 0, -1.5, 1.0},
        {5, 0, 2, 0.1f, -0.5, 0.25 + double(0.1f)},
        {5, 0, 0.5f, 0, 0.25, 0.5},
        {5, 0, 3, 0, 0.5, 0.125},
        {5, 0, 3, 0.25f, -0.5, 0.25}, // a negative power base filters to q, not NaN
        {6, 0, 1, 0, 0.0, 1.0},
        {6, 0, 2, 0.5f, 0.5, std::exp(-4.0)},
        {7, 0, 1, 0, 1.7, 1.0},
        {7, 0, 1, 0, -0.3, 0.0},
        {8, 2, 1, 0.5f, 0.4, (0.6 - 0.25 + 0.2) * 0.68}, // below B = 0.58 the band fades by l
        {9, 0, 2, 0.5f, 0.8, 0.8},
        {10, 0, 1, 0, 0.8, 0.4},
        {11, 0, 1, 0, 0.8, 0.6},
        {12, 0, 1, 0, 0.5, 0.5},
        {12, 0, 1, 0, 2.0, 1.0},
        {13, 4, 1, 0, 0.4, 0.0}, // n A = 1 >= 0.9
        {14, 0, 1, 0, 0.8, 0.4},
        {15, 0, 1, 0, 0.5, 0.0},
        {-1, 0, 1, 0, 0.5, 0.0},
    };
    for (const FilterCase& c : cases) {
        const STextureFilter filter{c.type, c.steps, c.gain, c.bias};
        EXPECT_NEAR(FilterValueST(filter, c.x), c.expected, 1e-7) << "type " << c.type << " x " << c.x;
    }
}

TEST(TextureFilter, HeightBandIsZeroAtOrBelowItsFloor)
{
    const STextureFilter band{8, 1, 1.0f, 1.0f};
    for (double b : {0.0, 0.2, 0.33}) {
        // Only B varies here; the other context values stay zero, so the change from 0 to 1 is due
        // to B.
        gTextureContextST = {0.0, b, 0.0, 0.0f};
        EXPECT_EQ(FilterValueST(band, 0.9), 0.0) << b;
    }
    gTextureContextST = {0.0, 0.9, 0.0, 0.0f};
    EXPECT_EQ(FilterValueST(band, 0.9), 1.0);
}

TEST(TextureFilter, ThreadFormsReadOnlyTheirSlot)
{
    const STextureFilter byA{9, 0, 1.0f, 0.0f};
    gTextureContextST = {0.0, 0.0, 0.0, 0.0f};
    // Each slot gets a different A, and type 9 with gain 1 and bias 0 returns x times A, so the
    // result names the slot that was read.
    for (uint32_t t = 0; t < kRenderThreadSlots; ++t)
        gTextureContextMT[t] = {double(t) / 8.0, 0.0, 0.0, 0.0f};
    for (int32_t t = 0; t < int32_t(kRenderThreadSlots); ++t)
        EXPECT_DOUBLE_EQ(FilterValueMT(t, byA, 1.0), t / 8.0);
    EXPECT_EQ(FilterValueST(byA, 1.0), 0.0);
}

} // namespace
