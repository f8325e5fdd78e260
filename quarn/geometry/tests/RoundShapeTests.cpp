/*
 * Checks the cylinder and the cone against hand-worked values for ray hits, texture mapping,
 * inside tests, meshes and triangle caches. The expected numbers describe shapes between y = -1
 * and y = 1: the cylinder has radius 1, while the cone narrows from radius 1 at its base to a
 * point at the top. Nearest-hit tests give a hit back through the ray itself, whereas the
 * all-crossings tests append to a list in the shape, which has to be emptied between rays. A shape
 * also holds a hit found outside a ray's range and can hand it out when the same ray returns, so
 * the ray ids and the order of calls matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// Google Test constructs a new fixture for each test, so held hits, crossing lists and caches
// never carry over from one test to another.
class RoundShapeTest : public ShapeRayTest {
protected:
    C3dCylinder cylinder_;
    C3dCone cone_;
};

// The casts to size_t turn a negative index into a huge number, so the single upper bound rejects
// it as well. A failed ASSERT leaves just this helper; the calling test goes on.
void ExpectMeshIndexesInRange(const std::vector<SMeshBuilder>& polygons, size_t points, size_t texCoords)
{
    for (const SMeshBuilder& p : polygons)
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(size_t(p.pointIndexes[k]), points);
            ASSERT_LT(size_t(p.valueIndexes[k]), texCoords);
        }
}

} // namespace

TEST_F(RoundShapeTest, CylinderNearestHitsByPart)
{
    struct Case {
        C3dVector origin, direction;
        // Distance counts in multiples of the direction vector, not in units of length: from y =
        // -5 to the cap at y = -1 is 4 units, which a direction of length 2 covers at t = 2.
        double t;
        C3dVector normal;
        const char* what;
    } const cases[] = {
        {{0, 5, 0}, {0, -1, 0}, 4.0, {0, 1, 0}, "down the axis: the top cap, no side roots"},
        {{0, -5, 0}, {0, 2, 0}, 2.0, {0, -1, 0}, "up the axis: the bottom cap"},
        {{1, 5, 0}, {0, -1, 0}, 4.0, {0, 1, 0}, "the rim counts as the cap"},
        {{-5, 0.5, 0}, {1, 0.00001, 0}, 4.0, {-1, 0, 0}, "parallel to the caps: only the side"},
        {{0, 0, 0}, {0, 0, 1}, 1.0, {0, 0, 1}, "from inside: the side ahead"},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        // A new id per case keeps a hit held for one ray from answering for the next.
        SRay ray = MakeRay(c.origin, c.direction, id++);
        ASSERT_TRUE(cylinder_.IntersectNearest(ray)) << c.what;
        EXPECT_NEAR(ray.hitDistance, c.t, 1e-9) << c.what;
        EXPECT_NEAR((ray.hit.objectNormal - c.normal).Length(), 0.0, 1e-9) << c.what;
    }
}

TEST_F(RoundShapeTest, CylinderTakesAHitOnTheFarLimitAndAHeldOneOnlyInsideTheRange)
{
    SRay atFar = MakeRay(C3dVector(0, 5, 0), C3dVector(0, -1, 0), 1);
    // The top cap at y = 1 is exactly 4 away from y = 5, so the far limit itself belongs to the
    // accepted range.
    atFar.farLimit = 4.0;
    ASSERT_TRUE(cylinder_.IntersectNearest(atFar));
    EXPECT_EQ(atFar.hitDistance, 4.0);

    SRay ray = MakeRay(C3dVector(0, 0.2, -5), C3dVector(0, 0, 1), 2);
    ray.wantsTexture = 1;
    // The side is met at z = -1, a distance of 4, which is past this limit. The call reports no
    // hit, yet it stores the distance and lowers nearestLimit from 1e9 to 4, telling the caller
    // where a hit waits.
    ray.farLimit = 1.0;
    EXPECT_FALSE(cylinder_.IntersectNearest(ray));
    EXPECT_EQ(*cylinder_.SavedHitDistance(), 4.0);
    EXPECT_EQ(ray.nearestLimit, 4.0);
    ray.nearLimit = 4.0;
    ray.farLimit = 5.0;
    EXPECT_FALSE(cylinder_.IntersectNearest(ray)) << "a held hit on the near limit is not taken";
    // With the range now 3 to 5, the held distance 4 lies strictly inside and is handed out. At
    // the point (0, 0.2, -1), three quarters of a turn from +x through +z gives u = 0.75, and the
    // height gives v = (0.2 + 1) / 2 = 0.6.
    ray.nearLimit = 3.0;
    ASSERT_TRUE(cylinder_.IntersectNearest(ray));
    EXPECT_EQ(ray.hit.objectPoint, C3dVector(0, 0.2, -1));
    EXPECT_DOUBLE_EQ(ray.hit.u, 0.75) << "the held texture values";
    EXPECT_DOUBLE_EQ(ray.hit.v, 0.6);
    EXPECT_EQ(ray.hit.tangentU, C3dVector(0, 1, 0)) << "(0, -z, x)";
}

TEST_F(RoundShapeTest, CylinderCrossingsComeInAscendingOrder)
{
    SRay axis = MakeRay(C3dVector(0, -5, 0), C3dVector(0, 1, 0));
    EXPECT_TRUE(cylinder_.IntersectAll(axis));
    ASSERT_EQ(cylinder_.Crossings().Used(), 2u) << "both caps and no side";
    EXPECT_EQ(cylinder_.Crossings()[0]->distance, 4.0);
    EXPECT_EQ(cylinder_.Crossings()[0]->hit.objectNormal, C3dVector(0, -1, 0));
    EXPECT_EQ(cylinder_.Crossings()[1]->distance, 6.0);

    // IntersectAll adds to the list without emptying it, so leftovers from the axis ray would
    // spoil the next count.
    cylinder_.Crossings().RemoveAll();
    // The ray reaches y = 1 at t = 2 with x = 0.8, inside the cap, and x = 1 at t = 2.5 with y =
    // 0.5, on the side. The side's other root, t = -2.5, lies at y = 5.5, above the cylinder, and
    // is dropped.
    SRay slanted = MakeRay(C3dVector(0, 3, 0), C3dVector(0.4, -1, 0));
    cylinder_.IntersectAll(slanted);
    ASSERT_EQ(cylinder_.Crossings().Used(), 2u);
    EXPECT_EQ(cylinder_.Crossings()[0]->distance, 2.0) << "top cap";
    EXPECT_NEAR(cylinder_.Crossings()[1]->distance, 2.5, 1e-12) << "leaves through the side at x = 1";
    EXPECT_EQ(cylinder_.Crossings()[1]->hit.objectNormal, C3dVector(1, 0, 0));
    cylinder_.Crossings().RemoveAll();
    SRay miss = MakeRay(C3dVector(3, 0, 0), C3dVector(0, 1, 0));
    cylinder_.IntersectAll(miss);
    EXPECT_EQ(cylinder_.Crossings().Used(), 0u);
}

TEST_F(RoundShapeTest, CylinderMappingAndInsideTests)
{
    struct Case {
        C3dVector p;
        double u, v;
    } const cases[] = {{{1, 0, 0}, 0.0, 0.5}, {{-1, 0, 0}, 0.5, 0.5}, {{0, 0, -1}, 0.75, 0.5}, {{0.3, 1, 0.2}, 0, 0}};
    for (const Case& c : cases) {
        // Starting from -1 shows that zeros are really written, as the last case expects for a
        // point on a cap.
        double u = -1, v = -1;
        C3dVector tu, tv;
        cylinder_.PointToUV(c.p, u, v, tu, tv, -1);
        EXPECT_NEAR(u, c.u, 1e-12) << c.p;
        EXPECT_NEAR(v, c.v, 1e-12) << c.p;
    }
    double u = 0, v = 0;
    C3dVector tu, tv;
    cylinder_.PointToUV(C3dVector(1.0000000001, 0, 0), u, v, tu, tv, -1);
    EXPECT_EQ(u, 0.0) << "x just past the radius is clamped, not NaN";
    C3dVector p;
    cylinder_.UVToPoint(0.25, 0.5, p, 0);
    EXPECT_NEAR((p - C3dVector(0, 0, 1)).Length(), 0.0, 1e-12);

    // One point each on the side, the top cap and the bottom rim: the surface itself does not
    // count as inside.
    for (const C3dVector& q : {C3dVector(1, 0, 0), C3dVector(0, 1, 0), C3dVector(0, -1, 1)})
        EXPECT_FALSE(cylinder_.IsInside(q)) << q;
    EXPECT_TRUE(cylinder_.IsInside(C3dVector(0.5, 0.5, 0)));
    EXPECT_EQ(cylinder_.InsideValue(C3dVector(0, 0, 0)), 1.0);
    EXPECT_EQ(cylinder_.InsideValue(C3dVector(0, 0.5, 1)), 0.0);
}

TEST_F(RoundShapeTest, CylinderTessellationAndCache)
{
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    EXPECT_FALSE(cylinder_.Tessellate(points, texCoords, polygons, 32));
    EXPECT_EQ(points.size(), 66u);
    // The count equals 4 * 33 + 2, against 2 * 32 + 2 points, so texture values need an index list
    // of their own.
    EXPECT_EQ(texCoords.size(), 134u);
    ASSERT_EQ(polygons.size(), 128u);
    ExpectMeshIndexesInRange(polygons, points.size(), texCoords.size());
    EXPECT_EQ(polygons[0].pointIndexes, (std::vector<int32_t>{64, 1, 0}));
    EXPECT_EQ(polygons[1].valueIndexes, (std::vector<int32_t>{133, 33, 34}));
    EXPECT_EQ(polygons[127].valueIndexes, (std::vector<int32_t>{97, 131, 130}));
    // Zero segments must add no triangles. A separate list is used because the earlier one still
    // holds 128.
    std::vector<SMeshBuilder> none;
    EXPECT_FALSE(cylinder_.Tessellate(points, texCoords, none, 0));
    EXPECT_TRUE(none.empty());

    ASSERT_TRUE(cylinder_.BuildStaticGeometry(1.0f));
    STriangleCache* cache = cylinder_.TriangleCache();
    ASSERT_NE(cache, nullptr);
    // The cache is finer than the mesh above: 64 rings of 63 points plus two cap centres make 4034
    // vertices, and 63 bands of 126 triangles plus 126 cap triangles make 8064 faces. Vertex 4032
    // is thus the first one after the rings, and 63 * 10 starts the eleventh ring, on the side at
    // +x.
    EXPECT_EQ(cache->faces.count, 8064u);
    EXPECT_EQ(cache->vertices.count, 4034u);
    EXPECT_EQ(cache->tolerance, 0.025f);
    EXPECT_EQ(*cache->Normal(4032), C3dVector(0, -1, 0));
    EXPECT_EQ(*cache->Normal(5), C3dVector(0, -1, 0)) << "the bottom ring lies exactly on y = -1";
    EXPECT_EQ(cache->Normal(63 * 10)->y, 0.0);
    EXPECT_NEAR(cache->Normal(63 * 10)->x, 1.0, 1e-12);
}

TEST_F(RoundShapeTest, ConeRayDownTheAxisMeetsTheApex)
{
    SRay ray = MakeRay(C3dVector(0, 2, 0), C3dVector(0, -1, 0));
    ray.wantsTexture = 1;
    ASSERT_TRUE(cone_.IntersectNearest(ray));
    EXPECT_NEAR(ray.hitDistance, 1.0, 1e-9);
    EXPECT_EQ(ray.hit.u, 0.0);
    EXPECT_EQ(ray.hit.v, 1.0);
    EXPECT_EQ(ray.hit.objectNormal, C3dVector(0, 1, 0)) << "the apex normal points up, not NaN";
}

TEST_F(RoundShapeTest, ConeSideAndBase)
{
    SRay flat = MakeRay(C3dVector(-5, 0, 0), C3dVector(1, 0, 0), 1);
    ASSERT_TRUE(cone_.IntersectNearest(flat));
    EXPECT_NEAR(flat.hitDistance, 4.5, 1e-12) << "parallel to the base: the side at radius 0.5";
    // The cone's radius shrinks by 0.5 per unit of height, so its outward normal is (-1, 0.5, 0)
    // on this side before division by its length, sqrt(1.25).
    const double s = 1.0 / std::sqrt(1.25);
    EXPECT_NEAR((flat.hit.objectNormal - C3dVector(-s, 0.5 * s, 0)).Length(), 0.0, 1e-12);

    SRay up = MakeRay(C3dVector(0.2, -3, 0.1), C3dVector(0, 1, 0), 2);
    ASSERT_TRUE(cone_.IntersectNearest(up));
    EXPECT_EQ(up.hitDistance, 2.0);
    EXPECT_EQ(up.hit.objectNormal, C3dVector(0, -1, 0));

    // Along the slope the side quadratic degenerates: only the base is crossed.
    SRay slope = MakeRay(C3dVector(-0.5, 1, 0), C3dVector(0.5, -1, 0), 3);
    EXPECT_TRUE(cone_.IntersectAll(slope));
    ASSERT_EQ(cone_.Crossings().Used(), 1u);
    EXPECT_EQ(cone_.Crossings()[0]->distance, 2.0);

    cone_.Crossings().RemoveAll();
    // At y = 0 the radius is 0.5, so the ray enters at z = 0.5 and leaves at z = -0.5.
    SRay through = MakeRay(C3dVector(0, 0, 5), C3dVector(0, 0, -1), 4);
    cone_.IntersectAll(through);
    ASSERT_EQ(cone_.Crossings().Used(), 2u);
    EXPECT_NEAR(cone_.Crossings()[0]->distance, 4.5, 1e-12);
    EXPECT_NEAR(cone_.Crossings()[1]->distance, 5.5, 1e-12);
}

TEST_F(RoundShapeTest, ConeMappingInsideAndNormals)
{
    double u = -1, v = -1;
    C3dVector tu, tv;
    // Patch 0 stands for the base and yields fixed values, even for a point that is not on it.
    cone_.PointToUV(C3dVector(0.3, 0.7, -0.2), u, v, tu, tv, 0);
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(tu, C3dVector(1, 0, 0));
    EXPECT_EQ(tv, C3dVector(0, 0, -1));
    cone_.PointToUV(C3dVector(0, 0, -0.5), u, v, tu, tv, -1);
    EXPECT_NEAR(u, 0.75, 1e-12);
    EXPECT_NEAR(v, 0.5, 1e-12);
    // The same point had u = 0.75 over the full turn; patch 1 folds it to 1 - 0.75.
    cone_.PointToUV(C3dVector(0, 0, -0.5), u, v, tu, tv, 1);
    EXPECT_NEAR(u, 0.25, 1e-12) << "other patches keep the first half";
    cone_.PointToUV(C3dVector(0, 0, 0.5), u, v, tu, tv, 2);
    EXPECT_NEAR(u, 0.75, 1e-12) << "patch 2 takes the second half";
    cone_.PointToUV(C3dVector(0, 3, 0), u, v, tu, tv, -1);
    EXPECT_EQ(u + v, 0.0) << "above the cone: zeros";
    C3dVector p;
    cone_.UVToPoint(0.25, 0.5, p, 0);
    EXPECT_NEAR((p - C3dVector(0, 0, 0.5)).Length(), 0.0, 1e-12);

    for (const C3dVector& q : {C3dVector(0, 1, 0), C3dVector(0, -1, 0), C3dVector(0.5, 0, 0)})
        EXPECT_FALSE(cone_.IsInside(q)) << q;
    EXPECT_TRUE(cone_.IsInside(C3dVector(0.1, 0, 0.1)));
    // This is the centre of the largest sphere that fits in the cone, equally far from base and
    // side. With base radius 1, height 2 and slant sqrt(5), its radius is 2 / (1 + sqrt(5)), about
    // 0.618, which puts the centre at y = -0.382.
    const double y = (1.0 - std::sqrt(5.0)) / (1.0 + std::sqrt(5.0));
    EXPECT_NEAR(cone_.InsideValue(C3dVector(0, y, 0)), 1.0, 1e-8);

    C3dVector n;
    // The ray hit at this height has a normal with y near 0.447, so NormalAt must not be taken as
    // interchangeable with the hit normal.
    cone_.NormalAt(n, C3dVector(0.5, 0, 0), 1);
    EXPECT_NEAR(n.Length(), 1.0, 1e-6);
    EXPECT_GT(n.x, 0.999);
    EXPECT_LT(std::fabs(n.y), 1e-3) << "the smoothed normal is close to horizontal";
    cone_.NormalAt(n, C3dVector(0, 0.5, 0), 1);
    EXPECT_NEAR(n.y, 1.0, 1e-6) << "on the axis the normal is the height's direction";
}

TEST_F(RoundShapeTest, ConeTessellationsAndCache)
{
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    EXPECT_FALSE(cone_.Tessellate(points, texCoords, polygons, 32));
    EXPECT_EQ(points.size(), 34u);
    EXPECT_EQ(texCoords.size(), 34u);
    ASSERT_EQ(polygons.size(), 64u);
    ExpectMeshIndexesInRange(polygons, points.size(), texCoords.size());
    EXPECT_EQ(polygons[0].pointIndexes, (std::vector<int32_t>{32, 0, 1})) << "wound outward";
    EXPECT_EQ(points[32], C3dVector(0, 1, 0));

    // Emptying the lists makes the next counts belong to the finer mesh alone.
    points.clear();
    texCoords.clear();
    polygons.clear();
    EXPECT_FALSE(cone_.TessellateLocal(points, texCoords, polygons, 63));
    EXPECT_EQ(points.size(), 3971u);
    EXPECT_EQ(polygons.size(), 7938u);
    ExpectMeshIndexesInRange(polygons, points.size(), texCoords.size());
    // The first 63 * 63 points form the rings, each with radius (1 - y) / 2, for example 0.25 at y
    // = 0.5. The last two points are left out because the base centre does not follow that rule.
    for (size_t i = 0; i < 3969; ++i)
        EXPECT_NEAR(std::hypot(points[i].x, points[i].z), (1.0 - points[i].y) / 2.0, 1e-12) << i;

    ASSERT_TRUE(cone_.BuildStaticGeometry(1.0f));
    STriangleCache* cache = cone_.TriangleCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->faces.count, 7938u);
    EXPECT_EQ(cache->vertices.count, 3971u);
    EXPECT_EQ(cache->tolerance, 0.015f);
    EXPECT_NEAR(cache->Normal(0)->Length(), 1.0, 1e-6);
}

TEST_F(RoundShapeTest, ThreadIndexedTestsHoldTheirHitInTheirThreadsEntry)
{
    if (!cone_.SavedHitDistanceMT(2))
        GTEST_SKIP() << "fewer than three processors make no entry for thread 2";
    SRay ray = MakeRay(C3dVector(0, -5, 0), C3dVector(0, 1, 0), 21);
    ray.threadIndex = 2;
    // The base is 4 away, so the hit is held rather than taken. It must land in the entry chosen
    // by threadIndex, leaving the shared one at 0.
    ray.farLimit = 1.0;
    EXPECT_FALSE(cone_.IntersectNearestMT(ray));
    EXPECT_EQ(*cone_.SavedHitDistanceMT(2), 4.0);
    EXPECT_EQ(*cone_.SavedHitDistance(), 0.0);
    EXPECT_FALSE(cone_.IsRayCached(ray)) << "the single-thread memo is untouched";
    // The id and thread index are unchanged, so widening the range is enough for the held hit to
    // be taken.
    ray.farLimit = 10.0;
    ASSERT_TRUE(cone_.IntersectNearestMT(ray));
    EXPECT_EQ(ray.hit.objectNormal, C3dVector(0, -1, 0)) << "the held base hit";
}
