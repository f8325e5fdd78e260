#include "quarn/edit/TorusRadiusEdit.h"

#include <gtest/gtest.h>

TEST(TorusRadiusEditTest, TypedValuesAreClampedToTheirRanges)
{
    struct Case {
        bool ringMode;
        double typed;
        double shown;
        bool clamped;
        double ring, tube;
    } const cases[] = {
        {true, 5000, 4000, true, 4000.0 / 256, 1.0},  // the highest value
        {true, 100, 256, true, 1.0, 1.0},             // the ring no smaller than the tube
        {false, 0, 1, true, 4.0 - 1.0 / 256, 1.0 / 256},
        {false, 2000, 1024, true, 0.0, 4.0},          // the tube no larger than the outer radius
        {false, 512, 512, false, 2.0, 2.0},           // the outer radius stays
        {true, 1024, 1024, false, 4.0, 1.0},          // the tube stays
    };
    for (const Case& c : cases) {
        STorusRadiusValues values;
        values.Initialise(3.0, 1.0);
        ASSERT_EQ(values.outerValue, 1024);
        double typed = c.typed;
        EXPECT_EQ(values.Type(typed, c.ringMode), c.clamped) << c.typed;
        EXPECT_EQ(typed, c.shown) << c.typed;
        EXPECT_EQ(values.ring, c.ring) << c.typed;
        EXPECT_EQ(values.tube, c.tube) << c.typed;
        EXPECT_EQ(values.Shown(c.ringMode), int32_t(c.shown)) << c.typed;
    }
}

TEST(TorusRadiusEditTest, RingEditsMoveTheOuterRadiusAndTubeEditsKeepIt)
{
    STorusRadiusValues values;
    values.Initialise(3.0, 1.0);
    values.Drag(512, false);
    EXPECT_EQ(values.ring, 2.0);
    EXPECT_EQ(values.Shown(true), 512);  // Space shows the ring as it now is
    values.Drag(1280, true);
    EXPECT_EQ(values.tube, 2.0);
    EXPECT_EQ(values.outer, 7.0);
    EXPECT_EQ(values.outerValue, 1792);
}
