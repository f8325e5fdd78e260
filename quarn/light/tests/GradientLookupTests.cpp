#include "quarn/light/GradientLookup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/core/tests/GlobalPool.h"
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

// A midpoint of 0 leaves no first half to the span (the value is half-way at its first pivot),
// one of 1 no second half (the full value only at its last pivot); both look-ups agree.
TEST_F(GradientLookupTest, InterpolationAtPivotsMidpointsAndEmptyHalfSpans)
{
    const auto g = MakeGradient({{0, 0, 0, 0, 0.5f}, {1, 1, 1, 0.5f, 0}, {0, 0, 0, 1, 1}},
                                {{0, 0, 0.5f}, {1, 0.5f, 0}, {0, 1, 1}});
    const struct {
        float t, value;
    } cases[] = {{-1, 0}, {0, 0.5f}, {0.25f, 0.75f}, {0.5f, 1}, {0.75f, 0.75f}, {1, 0}, {2, 0}};
    for (const auto& c : cases) {
        C3dColor colour(0.3f, 0.6f, 0.9f);
        EXPECT_EQ(g->InterpolateColour(c.t, colour), 0);
        EXPECT_FLOAT_EQ(colour.r, c.value) << c.t;
        EXPECT_FLOAT_EQ(colour.b, c.value) << c.t;
        float alpha = 0.3f;
        g->InterpolateAlpha(c.t, alpha);
        EXPECT_FLOAT_EQ(alpha, c.value) << c.t;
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

// The copy replaces each table and its flag word, colour first; a table that cannot grow stops
// it with 9, leaving the alpha pivots as they were when the colour copy failed.
TEST_F(GradientLookupTest, CopyGradientReplacesBothTablesAndStopsAtTheFirstError)
{
    const auto source = MakeGradient({{1, 0, 0, 0, 0.5f}, {0, 0, 1, 1, 0.25f}}, {{0.5f, 0.2f, 0.5f}, {1, 0.8f, 0.7f}},
                                     C3dGradient::kRepeat, C3dGradient::kWrapOffset);
    struct Case {
        const char* what;
        long allocations;  // how many the heap grants, -1 all
        bool oldAlpha;     // the destination starts with one alpha pivot (its table holds room)
        int32_t result;
        uint32_t colours, alphas;  // the destination's counts after the copy
    };
    const Case cases[] = {
        {"whole copy", -1, true, 0, 2, 2},
        {"the colour table cannot grow", 0, true, 9, 0, 1},
        {"the alpha table cannot grow", 1, false, 9, 2, 0},
    };
    for (const Case& c : cases) {
        // The destination's tables take their memory from the pool they were made under, and go
        // before it. A table that never held a pivot must grow for the first one copied.
        CRefusingPool pool;
        auto destination = std::make_unique<C3dGradient>();
        if (c.oldAlpha)
            ASSERT_EQ(destination->AddAlphaEntry({0.3f, 0.5f, 0.5f}), 0);
        pool.left = c.allocations;
        EXPECT_EQ(CopyGradient(*destination, *source), c.result) << c.what;
        pool.left = -1;
        ASSERT_EQ(destination->ColorCount(), c.colours) << c.what;
        ASSERT_EQ(destination->AlphaCount(), c.alphas) << c.what;
        EXPECT_EQ(destination->firstSetting, C3dGradient::kRepeat) << c.what;
        EXPECT_EQ(destination->secondSetting, c.allocations == 0 ? 0 : C3dGradient::kWrapOffset) << c.what;
        if (c.colours == 2)
            EXPECT_EQ(destination->ColorPivot(1).midpoint, 0.25f) << c.what;
        if (c.alphas == 2)
            EXPECT_EQ(destination->AlphaPivot(1).alpha, 1.0f) << c.what;
        if (c.allocations == 0)
            EXPECT_EQ(destination->AlphaPivot(0).alpha, 0.3f) << "the old alpha pivot stays";
    }
    // Onto itself: nothing changes (a copy that first emptied the table would lose it).
    EXPECT_EQ(CopyGradient(*source, *source), 0);
    EXPECT_EQ(source->ColorCount(), 2u);
    EXPECT_EQ(source->AlphaCount(), 2u);
}
