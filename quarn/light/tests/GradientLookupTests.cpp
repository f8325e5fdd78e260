#include "quarn/light/GradientLookup.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Black at `first`, white at `last`, the upper pivot's mid-point `mid`.
CGradientPivots GreyRamp(float first, float last, float mid, uint32_t flags)
{
    CGradientPivots g;
    g.colors = {{0, 0, 0, first, 0.5f}, {1, 1, 1, last, mid}};
    g.colorFlags = flags;
    return g;
}

} // namespace

TEST(GradientLookupTest, ColourAtFollowsMidPointsRepeatAndOffsetRules)
{
    constexpr uint32_t kRepeat = CGradientPivots::kRepeat;
    constexpr uint32_t kWrap = CGradientPivots::kWrapOffset;
    struct Case {
        const char* what;
        float first, last, mid;
        uint32_t flags;
        float position, offset;
        float grey;
    };
    const Case cases[] = {
        {"plain blend at the middle", 0, 1, 0.5f, 0, 0.5f, 0, 0.5f},
        {"mid-point 0.25 is half-way at a quarter", 0, 1, 0.25f, 0, 0.25f, 0, 0.5f},
        {"mid-point 0.25, three quarters", 0, 1, 0.25f, 0, 0.625f, 0, 0.75f},
        {"before the first pivot", 2, 4, 0.5f, 0, -7, 0, 0},
        {"after the last pivot", 2, 4, 0.5f, 0, 9, 0, 1},
        {"repeat: last + a quarter is first + a quarter", 2, 4, 0.5f, kRepeat, 4.5f, 0, 0.25f},
        {"repeat below the range", 2, 4, 0.5f, kRepeat, 1.5f, 0, 0.75f},
        {"offset without wrap clamps", 0, 1, 0.5f, 0, 0.75f, 0.5f, 1},
        {"offset with wrap comes in at the start", 0, 1, 0.5f, kWrap, 0.75f, 0.5f, 0.25f},
        {"negative offset with wrap", 0, 1, 0.5f, kWrap, 0.25f, -0.5f, 0.75f},
    };
    for (const Case& c : cases) {
        const CGradientPivots g = GreyRamp(c.first, c.last, c.mid, c.flags);
        C3dColor colour(0.3f, 0.6f, 0.9f);
        EXPECT_EQ(g.ColourAt(c.position, c.offset, colour), 0);
        EXPECT_NEAR(colour.r, c.grey, 1e-6) << c.what;
        EXPECT_NEAR(colour.b, c.grey, 1e-6) << c.what;
    }
}

TEST(GradientLookupTest, DegenerateGradientsLeaveOrClampWithoutNaN)
{
    CGradientPivots none;
    C3dColor colour(0.3f, 0.6f, 0.9f);
    none.ColourAt(0.5f, 0.2f, colour);
    EXPECT_EQ(colour.g, 0.6f) << "no pivot";

    CGradientPivots one;
    one.colors = {{1, 0, 0, 0.5f, 0.5f}};
    one.colorFlags = CGradientPivots::kRepeat | CGradientPivots::kWrapOffset;
    one.ColourAt(3.0f, 0.7f, colour);
    EXPECT_EQ(colour.r, 0.3f) << "one pivot leaves the caller's colour";

    // First and last pivots at one place: repeat and wrap cannot divide by the empty range, and
    // the look-up still gives the gradient's own values (here the upper pivots').
    CGradientPivots same = GreyRamp(1, 1, 0.5f, CGradientPivots::kRepeat | CGradientPivots::kWrapOffset);
    same.alphas = {{1, 1, 0.5f}, {0, 1, 0.5f}};
    same.alphaFlags = CGradientPivots::kRepeat;
    for (float position : {-3.0f, 1.0f, 8.0f}) {
        colour = C3dColor(0.3f, 0.6f, 0.9f);
        same.ColourAt(position, 0.25f, colour);
        EXPECT_EQ(colour.r, 1.0f) << position;
        float alpha = 0.5f;
        same.AlphaAt(position, 0.25f, alpha);
        EXPECT_EQ(alpha, 0.0f) << position;
    }
}

TEST(GradientLookupTest, AlphaLookupsAndCopies)
{
    CGradientPivots g;
    g.alphas = {{1, 0, 0.5f}, {0, 1, 0.5f}};
    float alpha = 0.7f;
    g.AlphaAt(2.0f, 0.0f, alpha);
    EXPECT_EQ(alpha, 0.0f) << "past the last pivot";
    g.AlphaAt(0.25f, 0.0f, alpha);
    EXPECT_FLOAT_EQ(alpha, 0.75f);
    g.InterpolateAlpha(-1.0f, alpha);
    EXPECT_EQ(alpha, 1.0f);

    CGradientPivots single;
    single.alphas = {{0.2f, 0.5f, 0.5f}};
    alpha = 0.7f;
    single.AlphaAt(0.9f, 0.0f, alpha);
    EXPECT_EQ(alpha, 0.7f) << "one alpha pivot leaves the value";

    CGradientPivots copy = GreyRamp(0, 3, 0.5f, CGradientPivots::kRepeat);
    SetGelGradient(copy, g);
    EXPECT_TRUE(copy.colors.empty());
    EXPECT_EQ(copy.colorFlags, 0u);
    ASSERT_EQ(copy.alphas.size(), 2u);
    EXPECT_EQ(copy.alphas[1].alpha, 0.0f);
}
