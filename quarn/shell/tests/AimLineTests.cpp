#include "quarn/shell/AimLine.h"

#include <gtest/gtest.h>

namespace {

constexpr double kAimLineTestTurn = 6.283185307179586;

} // namespace

// The step between two angles goes the short way across the half-turn boundary, and a step too
// small to matter is none.
TEST(AngleDelta, WrapsAcrossTheHalfTurnAndDropsTinySteps)
{
    struct Case {
        double from, to, delta;
    } cases[] = {
        {0.5, 1.0, 0.5},
        {3.0, -3.0, -6.0 + kAimLineTestTurn},   // from above 0 to below -2: one turn more
        {-3.0, 3.0, 6.0 - kAimLineTestTurn},    // from below 0 to above 2: one turn less
        {3.0, -1.5, -4.5},                      // not beyond -2: as it is
        {-0.5, 2.5, 2.5 + 0.5 - kAimLineTestTurn},  // from below 0 to above 2
        {1.0, 1.0 + 5e-11, 0.0},
        {0.0, -3.0, -3.0},                      // from at 0 is on neither side
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(AngleDelta(c.from, c.to), c.delta) << c.from << " to " << c.to;
}

// A click hits the aim line within 3 pixels: a vertical and a horizontal line across their span,
// a sloped one inside its box by the distance along the shorter axis.
TEST(AimLineHit, VerticalHorizontalAndSlopedLinesWithinThreePixels)
{
    struct Case {
        C2iVector a, b, p;
        bool hit;
    } cases[] = {
        {{10, 10}, {10, 50}, {13, 30}, true},   {{10, 10}, {10, 50}, {14, 30}, false},
        {{10, 10}, {10, 50}, {10, 51}, false},  {{10, 50}, {10, 10}, {7, 10}, true},
        {{10, 20}, {60, 20}, {35, 17}, true},   {{10, 20}, {60, 20}, {35, 24}, false},
        {{10, 20}, {60, 20}, {61, 20}, false},  {{0, 0}, {100, 50}, {50, 27}, true},
        {{0, 0}, {100, 50}, {50, 28}, false},   {{0, 0}, {20, 100}, {12, 50}, true},
        {{0, 0}, {20, 100}, {13, 50}, false},   {{0, 0}, {100, 50}, {101, 50}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AimLineHit(c.a, c.b, c.p), c.hit)
            << "(" << c.a.x << "," << c.a.y << ")-(" << c.b.x << "," << c.b.y << ") at " << c.p.x << "," << c.p.y;
}
