#include "quarn/light/GradientLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"

namespace {

class GradientLookupTest : public PooledTest {};

using SColorPivot = C3dGradient::SGradientColorEntry;
using SAlphaPivot = C3dGradient::SGradientAlphaEntry;

// A gradient of the pivots (no defaults) with the two flag words.
std::unique_ptr<C3dGradient> MakeGradient(const std::vector<SColorPivot>& colours,
                                          const std::vector<SAlphaPivot>& alphas, int32_t colourFlags = 0,
                                          int32_t alphaFlags = 0)
{
    auto g = std::make_unique<C3dGradient>();
    for (const SColorPivot& c : colours)
        EXPECT_EQ(g->AddColorEntry(c), 0);
    for (const SAlphaPivot& a : alphas)
        EXPECT_EQ(g->AddAlphaEntry(a), 0);
    g->firstSetting = colourFlags;
    g->secondSetting = alphaFlags;
    return g;
}

// Black at `first`, white at `last`, the upper pivot's mid-point `mid`.
std::unique_ptr<C3dGradient> GreyRamp(float first, float last, float mid, int32_t flags)
{
    return MakeGradient({{0, 0, 0, first, 0.5f}, {1, 1, 1, last, mid}}, {}, flags);
}

} // namespace

TEST_F(GradientLookupTest, ColourAtFollowsMidPointsRepeatAndOffsetRules)
{
    constexpr int32_t kRepeat = C3dGradient::kRepeat;
    constexpr int32_t kWrap = C3dGradient::kWrapOffset;
    struct Case {
        const char* what;
        float first, last, mid;
        int32_t flags;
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
        const auto g = GreyRamp(c.first, c.last, c.mid, c.flags);
        C3dColor colour(0.3f, 0.6f, 0.9f);
        EXPECT_EQ(g->ColourAt(c.position, c.offset, colour), 0);
        EXPECT_NEAR(colour.r, c.grey, 1e-6) << c.what;
        EXPECT_NEAR(colour.b, c.grey, 1e-6) << c.what;
    }
}

TEST_F(GradientLookupTest, DegenerateGradientsLeaveOrClampWithoutNaN)
{
    const auto none = MakeGradient({}, {});
    C3dColor colour(0.3f, 0.6f, 0.9f);
    none->ColourAt(0.5f, 0.2f, colour);
    EXPECT_EQ(colour.g, 0.6f) << "no pivot";

    const auto one = MakeGradient({{1, 0, 0, 0.5f, 0.5f}}, {}, C3dGradient::kRepeat | C3dGradient::kWrapOffset);
    one->ColourAt(3.0f, 0.7f, colour);
    EXPECT_EQ(colour.r, 0.3f) << "one pivot leaves the caller's colour";

    // First and last pivots at one place: repeat and wrap cannot divide by the empty range, and
    // the look-up still gives one of the gradient's own values.
    const auto same = MakeGradient({{0, 0, 0, 1, 0.5f}, {1, 1, 1, 1, 0.5f}}, {{1, 1, 0.5f}, {0, 1, 0.5f}},
                                   C3dGradient::kRepeat | C3dGradient::kWrapOffset, C3dGradient::kRepeat);
    for (float position : {-3.0f, 1.0f, 8.0f}) {
        colour = C3dColor(0.3f, 0.6f, 0.9f);
        same->ColourAt(position, 0.25f, colour);
        EXPECT_TRUE(colour.r == 0.0f || colour.r == 1.0f) << position << ": " << colour.r;
        float alpha = 0.5f;
        same->AlphaAt(position, 0.25f, alpha);
        EXPECT_TRUE(alpha == 0.0f || alpha == 1.0f) << position << ": " << alpha;
    }
}

TEST_F(GradientLookupTest, AlphaLookupsAndCopies)
{
    const auto g = MakeGradient({}, {{1, 0, 0.5f}, {0, 1, 0.5f}}, 0, C3dGradient::kWrapOffset);
    float alpha = 0.7f;
    g->AlphaAt(2.0f, 0.0f, alpha);
    EXPECT_EQ(alpha, 0.0f) << "past the last pivot";
    g->AlphaAt(0.25f, 0.0f, alpha);
    EXPECT_FLOAT_EQ(alpha, 0.75f);
    g->InterpolateAlpha(-1.0f, alpha);
    EXPECT_EQ(alpha, 1.0f);

    const auto single = MakeGradient({}, {{0.2f, 0.5f, 0.5f}});
    alpha = 0.7f;
    single->AlphaAt(0.9f, 0.0f, alpha);
    EXPECT_EQ(alpha, 0.7f) << "one alpha pivot leaves the value";

    auto copy = GreyRamp(0, 3, 0.5f, C3dGradient::kRepeat);
    SetGelGradient(*copy, *g);
    EXPECT_EQ(copy->ColorCount(), 0u);
    EXPECT_EQ(copy->firstSetting, 0);
    ASSERT_EQ(copy->AlphaCount(), 2u);
    EXPECT_EQ(copy->AlphaPivot(1).alpha, 0.0f);
    EXPECT_EQ(copy->secondSetting, C3dGradient::kWrapOffset);
}
