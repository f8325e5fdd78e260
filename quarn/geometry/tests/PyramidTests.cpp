/*
 * Checks the pyramid's texture mapping, inside tests, bounds, ray crossings and triangle output
 * against values worked out by hand. The shape has its apex at y = 0.5 and a unit square base at y
 * = -0.5, so its half-width at height y is (0.5 - y) / 2. The ray tests cover the nearest hit and
 * the crossing list, with attention to points shared by several faces and to distances exactly on
 * a limit.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn/geometry/3dPyramid.h"
#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// Each test gets its own pyramid, so no held hit or crossing list carries over from another test.
class PyramidTest : public ShapeRayTest {
protected:
    C3dPyramid pyramid_;
};

double PyramidDistance(const C3dVector& a, const C3dVector& b) { return (a - b).Length(); }

} // namespace

TEST_F(PyramidTest, TextureMappingBothWays)
{
    // The expected values follow v = 0.5 - y and u = 0.5 + across / v, where v is also the width
    // at that height. On the +x side at y = 0 with z = 0.1 this gives 0.5 + 0.1 / 0.5 = 0.7. At
    // the apex the width is zero and u is expected to be 0.
    struct Case {
        C3dVector p;
        double u, v;
        C3dVector tangentU;
    } const cases[] = {
        {{0, 0.5, 0}, 0, 0, {0, 0, 0}},            // the apex: zero tangent
        {{0.5, -0.5, 0.5}, 1, 1, {1, 0, 0}},       // a base corner
        {{0, 0, -0.25}, 0.5, 0.5, {1, 0, 0}},      // the -z side
        {{0.25, 0, 0.1}, 0.7, 0.5, {0, 0, 1}},     // the +x side goes across by z
    };
    for (const Case& c : cases) {
        // Starting at -1, outside the expected range, shows up a value that was not written.
        double u = -1, v = -1;
        C3dVector tu, tv;
        ASSERT_TRUE(pyramid_.PointToUV(c.p, u, v, tu, tv, 0));
        EXPECT_NEAR(u, c.u, 1e-12) << c.p.x << "," << c.p.y << "," << c.p.z;
        EXPECT_NEAR(v, c.v, 1e-12);
        EXPECT_EQ(PyramidDistance(tu, c.tangentU), 0.0);
    }
    C3dVector p(7, 7, 7);
    // Patch 2 is the +z side here, whereas the edge test below numbers the faces differently and
    // calls the -x side 2.
    ASSERT_TRUE(pyramid_.UVToPoint(0.5, 1, p, 2));
    EXPECT_NEAR(PyramidDistance(p, C3dVector(0, -0.5, 0.5)), 0.0, 1e-12);
    // A patch number the pyramid does not have still returns true but leaves the point as it was,
    // so the result alone does not show that a point was written.
    C3dVector untouched(7, 7, 7);
    ASSERT_TRUE(pyramid_.UVToPoint(0.5, 1, untouched, 7));
    EXPECT_EQ(untouched.x, 7.0);

    C3dVector n;
    pyramid_.NormalAt(n, C3dVector(), 2);  // the +z side's patch
    // A side rises 1 over a run of 0.5, so its normal leans outward twice as much as upward.
    // kSideA is the outward part and kSideB the upward part.
    EXPECT_NEAR(PyramidDistance(n, C3dVector(0, C3dPyramid::kSideB, C3dPyramid::kSideA)), 0.0, 1e-5);
}

TEST_F(PyramidTest, InsideTestsAndBounds)
{
    // The first three points lie on the surface, at the apex, the base and the +x side, and count
    // as outside.
    EXPECT_FALSE(pyramid_.IsInside(C3dVector(0, 0.5, 0)));
    EXPECT_FALSE(pyramid_.IsInside(C3dVector(0.2, -0.5, 0.1)));
    EXPECT_FALSE(pyramid_.IsInside(C3dVector(0.25, 0, 0)));
    EXPECT_TRUE(pyramid_.IsInside(C3dVector(0, -0.2, 0)));
    EXPECT_NEAR(pyramid_.InsideValue(C3dVector(0, -0.5, 0)), 0.0, 1e-9);
    EXPECT_NEAR(pyramid_.InsideValue(C3dVector(0, 0.5, 0)), 0.0, 1e-8);
    // This is the centre of the inscribed sphere: the base is 0.309017 away, and so is each side,
    // 0.5 * 0.690983 / sqrt(1.25). The value thus runs from 0 on the surface to 1 there.
    EXPECT_NEAR(pyramid_.InsideValue(C3dVector(0, -0.190983, 0)), 1.0, 1e-5);

    // The old maximum of 6 would survive a merge. Expecting 0.5 shows that the pyramid replaces
    // the box it is given.
    SBoundingBox box{{5, 5, 5}, {6, 6, 6}};
    pyramid_.ExtendBounds(box, C34Matrix());
    EXPECT_EQ(PyramidDistance(box.min, C3dVector(-0.5, -0.5, -0.5)), 0.0);
    EXPECT_EQ(PyramidDistance(box.max, C3dVector(0.5, 0.5, 0.5)), 0.0);
}

TEST_F(PyramidTest, RayUpTheAxisMeetsTheBaseThenTheApex)
{
    SRay ray = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0), 1);
    ASSERT_TRUE(pyramid_.IntersectNearest(ray));
    EXPECT_DOUBLE_EQ(ray.hitDistance, 1.5);
    EXPECT_EQ(PyramidDistance(ray.hit.objectNormal, C3dVector(0, -1, 0)), 0.0);
    EXPECT_EQ(PyramidDistance(ray.hit.objectPoint, C3dVector(0, -0.5, 0)), 0.0);

    SRay all = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0), 2);
    ASSERT_TRUE(pyramid_.IntersectAll(all));
    CCrossingList& list = pyramid_.Crossings();
    // Four sides meet at the apex, yet it takes a single entry, so the list holds just the base
    // and the apex.
    ASSERT_EQ(list.Used(), 2u);
    EXPECT_DOUBLE_EQ(list[0]->distance, 1.5);
    EXPECT_NEAR(list[1]->distance, 2.5, 1e-12);
    // The apex is found first as the -z side.
    EXPECT_NEAR(PyramidDistance(list[1]->hit.objectNormal, C3dVector(0, C3dPyramid::kSideB, -C3dPyramid::kSideA)), 0.0,
                1e-12);
}

TEST_F(PyramidTest, AnEdgeBelongsToTheLowerFaceNumber)
{
    // Towards the edge between the -z side (1) and the -x side (2), at height 0.
    const C3dVector origin(-2, 0, -2);
    // At height 0 the half-width is 0.25, so the ray enters at (-0.25, 0, -0.25), distance 1.75,
    // where both sides are met at once.
    const C3dVector direction(1, 0, 1);
    SRay ray = MakeRay(origin, direction, 1);
    ASSERT_TRUE(pyramid_.IntersectNearest(ray));
    EXPECT_NEAR(PyramidDistance(ray.hit.objectNormal, C3dVector(0, C3dPyramid::kSideB, -C3dPyramid::kSideA)), 0.0,
                1e-12);

    SRay all = MakeRay(origin, direction, 2);
    ASSERT_TRUE(pyramid_.IntersectAll(all));
    CCrossingList& list = pyramid_.Crossings();
    // Both entries are that one entry point, listed once per side. The place where the ray leaves,
    // at 2.25, is not among them.
    ASSERT_EQ(list.Used(), 2u);
    EXPECT_EQ(list[0]->distance, list[1]->distance);
    EXPECT_NEAR(PyramidDistance(list[1]->hit.objectNormal, C3dVector(-C3dPyramid::kSideA, C3dPyramid::kSideB, 0)), 0.0,
                1e-12);
}

TEST_F(PyramidTest, RangeLimitsOfFreshAndHeldHits)
{
    // The base is at 1.5 along this ray.
    SRay atFar = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0), 1);
    // A fresh crossing exactly on the far limit is taken.
    atFar.farLimit = 1.5;
    EXPECT_TRUE(pyramid_.IntersectNearest(atFar));

    SRay atNear = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0), 2);
    atNear.nearLimit = 1.5;  // the base is not a candidate; the apex is
    ASSERT_TRUE(pyramid_.IntersectNearest(atNear));
    EXPECT_NEAR(atNear.hitDistance, 2.5, 1e-12);

    SRay atLookAhead = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0), 3);
    // The look-ahead is exclusive: a crossing exactly on it is refused.
    atLookAhead.nearestLimit = 1.5;
    EXPECT_FALSE(pyramid_.IntersectNearest(atLookAhead));

    SRay held = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0), 4);
    // The base at 1.5 lies past this limit, so the first call holds it. The second call then tests
    // the held distance, where the far limit is exclusive, unlike for a fresh crossing.
    held.farLimit = 1.0;
    EXPECT_FALSE(pyramid_.IntersectNearest(held));
    held.farLimit = 1.5;  // a held hit on the far limit is not taken
    EXPECT_FALSE(pyramid_.IntersectNearest(held));

    // Parallel to the base: only the sides.
    SRay flat = MakeRay(C3dVector(-2, -0.25, 0), C3dVector(1, 0, 0), 5);
    ASSERT_TRUE(pyramid_.IntersectNearest(flat));
    EXPECT_NEAR(PyramidDistance(flat.hit.objectNormal, C3dVector(-C3dPyramid::kSideA, C3dPyramid::kSideB, 0)), 0.0,
                1e-12);
}

TEST_F(PyramidTest, TessellationsAndCache)
{
    std::vector<C3dVector> points, normals, tex;
    std::vector<SMeshBuilder> polygons;
    // The result is false although the vectors are filled, so it must not be read as having no
    // output. Four sides and two base triangles make six polygons.
    EXPECT_FALSE(pyramid_.Tessellate(points, tex, polygons, 0));
    EXPECT_EQ(points.size(), 5u);
    // Values 0 to 4 serve the sides and 5 to 8 the base corners, so a base corner's value index is
    // its point index plus 4.
    EXPECT_EQ(tex.size(), 9u);
    ASSERT_EQ(polygons.size(), 6u);
    EXPECT_EQ(polygons[5].pointIndexes, (std::vector<int32_t>{1, 4, 3})) << "the base wound outward";
    EXPECT_EQ(polygons[5].valueIndexes, (std::vector<int32_t>{5, 8, 7}));

    points.clear();
    tex.clear();
    polygons.clear();
    EXPECT_FALSE(pyramid_.TessellateLocal(points, normals, tex, polygons, false));
    EXPECT_EQ(points.size(), 5u);
    EXPECT_EQ(normals.size(), 5u);
    EXPECT_EQ(tex.size(), 5u);
    ASSERT_EQ(polygons.size(), 6u);
    EXPECT_EQ(polygons[0].pointIndexes, (std::vector<int32_t>{1, 0, 4}));
    // There is one value per point here, but in another order: point 0, the apex, uses value 4,
    // and corners 1 and 4 use values 0 and 1.
    EXPECT_EQ(polygons[0].valueIndexes, (std::vector<int32_t>{0, 4, 1}));

    ASSERT_TRUE(pyramid_.BuildStaticGeometry(0.5f));
    const STriangleCache* cache = pyramid_.TriangleCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->faces.count, 6u);
    EXPECT_EQ(cache->normals.count, 5u);
    // The 0.5 passed to BuildStaticGeometry is not what the cache records.
    EXPECT_EQ(cache->tolerance, 0.01f);
}
