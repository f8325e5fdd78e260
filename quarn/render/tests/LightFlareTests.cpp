// The flare's half-angle against the light's size: next to nothing without extent, a quarter
// turn's cosine scaled by 1 + size / 10, towards one radian for very large lights.

#include "quarn/render/LightFlares.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(LightFlareTest, TheHalfAngleGrowsWithTheLightsSize)
{
    struct {
        double size;
        float angle;
    } const cases[] = {
        {0.0, float(std::cos(M_PI / 2))},
        {10.0, float(std::cos(M_PI / 4))},
        {20.0, float(std::cos(M_PI / 6))},
        {1e9, 1.0f},
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(FlareHalfAngle(c.size), c.angle) << c.size;
    EXPECT_GT(FlareHalfAngle(0.0), 0.0f);
    EXPECT_LT(FlareHalfAngle(0.0), 1e-16f) << "only a ray aimed exactly at the light";
}
