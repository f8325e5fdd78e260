/*
 * Checks that colours start black and add up without a limit, that their mean uses a rounded
 * third, and that a location built from a position resets its other fields.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dLocation.h"

namespace {

TEST(Color, NewColoursAreBlackAndAccumulateUnclamped)
{
    std::vector<C3dColor> grid(4);
    for (const auto& c : grid) EXPECT_EQ(c.r + c.g + c.b, 0.0f);
    C3dColor sum;
    sum += C3dColor(0.75f, 0.5f, 0.25f);
    sum += C3dColor(0.75f, 0.5f, 0.25f);
    EXPECT_EQ(sum.r, 1.5f);
    EXPECT_EQ(sum.b, 0.5f);
}

TEST(Color, MeanUsesTheSixDigitThird)
{
    // White gives 3 * 0.333333 = 0.999999, so an exact division by three would fail here.
    struct Case {
        C3dColor c;
        float mean;
    } cases[] = {
        {{1, 1, 1}, 0.99999899f},
        {{0.3f, 0.6f, 0.9f}, 0.59999937f},
        {{0, 0, 0}, 0.0f},
    };
    for (const auto& c : cases) EXPECT_EQ(c.c.Mean(), c.mean) << c.c;
}

TEST(Location, DefaultsAndFromPosition)
{
    C3dLocation l;
    // Values unlike the defaults, so that a field the call leaves alone shows; fourth goes back to
    // -1, not 0.
    l.tension = 1;
    l.twist = 2;
    l.sixth = 3;
    l.fourth = 4;
    l.FromPosition(C3dVector(1, 2, 3));
    EXPECT_EQ(l.position, C3dVector(1, 2, 3));
    EXPECT_EQ(l.tension, 0.0f);
    EXPECT_EQ(l.continuity, 0.0f);
    EXPECT_EQ(l.bias, 0.0f);
    EXPECT_EQ(l.fourth, -1.0f);
    EXPECT_EQ(l.twist, 0.0f);
    EXPECT_EQ(l.sixth, 0u);

    l.Clear();
    EXPECT_EQ(l.position, C3dVector());
    EXPECT_EQ(l.fourth, -1.0f);
}

}  // namespace
