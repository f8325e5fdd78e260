/*
 * Checks the tolerant comparisons and box helpers, the reproducible random sequence, and that a
 * hidden object yields no crossings. The random test reseeds first, so its values do not depend on
 * which tests ran before it.
 */
#include "quarn/scene/RenderMath.h"

#include <gtest/gtest.h>

#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/render/tests/RenderFixtures.h"

TEST(RenderMath, TolerantComparisonsAndPointsAgainstBoxes)
{
    EXPECT_TRUE(ExceedsByEpsilon(1.0 + 2e-10, 1.0));
    EXPECT_FALSE(ExceedsByEpsilon(1.0 + 1e-11, 1.0));
    // The size counts, not the sign, and the bound itself lies outside.
    EXPECT_TRUE(IsWithinEpsilon(-9e-11));
    EXPECT_FALSE(IsWithinEpsilon(1e-10));

    const SBoundingBox box{{0, 0, 0}, {1, 2, 3}};
    struct Case {
        C3dVector p;
        bool inside;
        C3dVector clamped;
    } cases[] = {
        {{0.5, 1, 1}, true, {0.5, 1, 1}},
        {{0, 1, 1}, false, {0, 1, 1}},  // on a face: not strictly inside
        {{-4, 9, 1.5}, false, {0, 2, 1.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PointInBoxStrict(c.p, box), c.inside);
        EXPECT_EQ(ClampToBox(box, c.p), c.clamped);
    }
    EXPECT_DOUBLE_EQ(Hypot(3, 4), 5.0);
}

TEST(RenderMath, RandomUnitFollowsTheCLibrarySequence)
{
    CrtSRand(1);
    EXPECT_DOUBLE_EQ(RandomUnit(), 41.0 / 32767.0);  // the first value of seed 1
    EXPECT_DOUBLE_EQ(RandomUnit(), 18467.0 / 32767.0);
}

class IntersectAllVisibleTest : public PooledTest {};

TEST_F(IntersectAllVisibleTest, HiddenObjectsAreNotAskedForCrossings)
{
    // 0 sets no flag and is the visible control; the other two values each hide the sphere alone.
    // The visible sphere gives two crossings, one going in and one coming out.
    for (uint32_t hidden : {0u, 0x1u, 0x400000u}) {
        CFakeSphere s(C3dVector(0, 0, 5), 1);
        C3dObject::SetAttributeFlag(hidden, &s, true);
        SRay ray;
        ray.direction = C3dVector(0, 0, 1);
        EXPECT_EQ(IntersectAllVisible(&s, ray), hidden == 0) << hidden;
        EXPECT_EQ(s.Crossings().Used(), hidden == 0 ? 2u : 0u) << hidden;
    }
}
