/*
 * Checks the unit sphere around the origin: ray hits, texture mapping, inside tests, bounds,
 * meshes and the triangle cache. A nearest-hit call either takes a crossing, holds it for a later
 * segment of the same ray, or records a miss, and the tests read these outcomes back from both the
 * ray and the sphere. Render rays can go through a cache of flat faces that the first of them
 * builds, while pick rays meet the exact surface. Several tests therefore depend on the order of
 * their calls.
 */
#include "quarn/geometry/3dSphere.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// The sphere is made anew for each test and, with no placement set, its world and object
// coordinates agree.
class SphereTest : public ShapeRayTest {
protected:
    C3dSphere sphere_;
};

} // namespace

// From the centre one root is negative and the other is 1 / |d|, so (0, 0, 2) hits at 0.5 and (0,
// -0.5, 0) at 2.
TEST_F(SphereTest, ARayFromTheCentreHitsAtTheFarCrossingAtOneOverItsSpeed)
{
    const C3dVector directions[] = {{0, 0, 2}, {3, 0, 0}, {0, -0.5, 0}, {1, 1, 1}};
    for (const C3dVector& d : directions) {
        SRay ray = MakeRay(C3dVector(0, 0, 0), d);
        ASSERT_TRUE(sphere_.IntersectNearest(ray)) << d;
        EXPECT_NEAR(ray.hitDistance, 1.0 / d.Length(), 1e-12) << d;
        EXPECT_NEAR(ray.hit.objectPoint.Length(), 1.0, 1e-12);
        // The hit point has length 1, so a dot product of 1 means that the normal equals it; an
        // inward normal would give -1.
        EXPECT_NEAR(C3dVector::Dot(ray.hit.worldNormal, ray.hit.objectPoint), 1.0, 1e-12) << "outward normal";
    }
    // Every ray made by the fixture points to the same statistics object, so the count adds up
    // over the loop.
    EXPECT_EQ(stats_.hits, 4u);
}

TEST_F(SphereTest, AGrazingRayHitsAtItsSingleCrossing)
{
    // At x = 1 both roots fall together at z = 0, a distance of 5. A ray a ten-millionth further
    // out has no root and is remembered as a miss.
    SRay ray = MakeRay(C3dVector(1, 0, -5), C3dVector(0, 0, 1));
    ASSERT_TRUE(sphere_.IntersectNearest(ray));
    EXPECT_NEAR(ray.hitDistance, 5.0, 1e-12);
    SRay miss = MakeRay(C3dVector(1.0000001, 0, -5), C3dVector(0, 0, 1), 2);
    EXPECT_FALSE(sphere_.IntersectNearest(miss));
    EXPECT_TRUE(sphere_.IsBoundsMissCached(miss));
}

TEST_F(SphereTest, ACrossingBeyondTheSegmentIsHeldAndTakenAtTheLimitsOfALaterSegment)
{
    SRay ray = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 7);
    // The crossings are at 4 and 6, both past this limit. The nearer one is held, and nearestLimit
    // drops from 1e9 to 4.
    ray.farLimit = 2.0;
    EXPECT_FALSE(sphere_.IntersectNearest(ray));
    EXPECT_EQ(ray.nearestLimit, 4.0);
    EXPECT_EQ(*sphere_.SavedHitDistance(), 4.0);
    // The held distance lies exactly on the next segment's near limit: the sphere still takes it.
    ray.nearLimit = 4.0;
    // The sphere takes a hit on the near limit but not on the far one, so adjoining segments such
    // as 2 to 4 and 4 to 6 yield a crossing at 4 exactly once. The cylinder does the opposite at
    // both ends.
    ray.farLimit = 6.0;
    ASSERT_TRUE(sphere_.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 4.0);
    EXPECT_NEAR(ray.hit.objectPoint.z, -1.0, 1e-12);

    // A crossing exactly at the far limit is held too; beyond the look-ahead it goes to the mailbox.
    SRay atFar = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 8);
    atFar.farLimit = 4.0;
    EXPECT_FALSE(sphere_.IntersectNearest(atFar));
    EXPECT_TRUE(sphere_.IsRayCached(atFar));
    SRay beyond = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 9);
    beyond.farLimit = 2.0;
    // The crossing at 4 is now past nearestLimit as well, so it is filed as a miss instead of
    // being held, and the limit stays at 3.
    beyond.nearestLimit = 3.0;
    EXPECT_FALSE(sphere_.IntersectNearest(beyond));
    EXPECT_TRUE(sphere_.IsBoundsMissCached(beyond));
    EXPECT_EQ(beyond.nearestLimit, 3.0);
}

TEST_F(SphereTest, ThreadIndexedTestsKeepTheirThreadsSavedDistance)
{
    C3dSphere sphere;  // its per-thread entries follow the machine's processors
    // A null entry pointer means that this thread index has no storage, so it must be tested
    // before anything is read through it.
    if (!sphere.SavedHitDistanceMT(1))
        GTEST_SKIP() << "a machine with one processor makes no per-thread entries";
    SRay ray = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 11);
    ray.threadIndex = 1;
    ray.farLimit = 2.0;
    // The held distance goes to entry 1; entry 0 and the single-thread value must keep their
    // initial 0.
    EXPECT_FALSE(sphere.IntersectNearestMT(ray));
    EXPECT_EQ(*sphere.SavedHitDistanceMT(1), 4.0);
    EXPECT_EQ(*sphere.SavedHitDistance(), 0.0);
    EXPECT_EQ(*sphere.SavedHitDistanceMT(0), 0.0);
}

TEST_F(SphereTest, AllCrossingsAreBothRootsInAscendingOrderWhateverTheRange)
{
    // The sphere lies behind the origin, so both roots are negative: z = -1 at -6 and z = 1 at -4.
    // The near limit of 0 does not filter them.
    SRay ray = MakeRay(C3dVector(0, 0, 5), C3dVector(0, 0, 1));
    EXPECT_TRUE(sphere_.IntersectAll(ray));
    ASSERT_EQ(sphere_.Crossings().Used(), 2u);
    EXPECT_NEAR(sphere_.Crossings()[0]->distance, -6.0, 1e-12);
    EXPECT_NEAR(sphere_.Crossings()[1]->distance, -4.0, 1e-12);
    EXPECT_EQ(sphere_.Crossings()[0]->valid, 1);
    SRay miss = MakeRay(C3dVector(2, 0, 5), C3dVector(0, 0, 1));
    // The return value is true for a miss too, so a caller has to look at the list. Its two
    // entries are left over from the first ray, because the call does not empty it.
    EXPECT_TRUE(sphere_.IntersectAll(miss));
    EXPECT_EQ(sphere_.Crossings().Used(), 2u);
}

TEST_F(SphereTest, PointToUVMapsPolesAndTheEquator)
{
    // u grows from +x through +z, and v from the bottom pole to the top. The point on +x itself
    // gets 1 here, not the 0 that the cylinder gives. At the poles x and z are both 0 and define
    // no angle, so u is set to 0.
    struct Case {
        C3dVector p;
        double u, v;
    } const cases[] = {
        {{0, -1, 0}, 0.0, 0.0}, {{0, 1, 0}, 0.0, 1.0},   {{1, 0, 0}, 1.0, 0.5},
        {{-1, 0, 0}, 0.5, 0.5}, {{0, 0, 1}, 0.25, 0.5}, {{0, 0, -1}, 0.75, 0.5},
    };
    for (const Case& c : cases) {
        double u = -1, v = -1;
        C3dVector tu, tv;
        EXPECT_TRUE(sphere_.PointToUV(c.p, u, v, tu, tv, -1));
        EXPECT_NEAR(u, c.u, 1e-12) << c.p;
        EXPECT_NEAR(v, c.v, 1e-12) << c.p;
        EXPECT_TRUE(std::isfinite(tu.x) && std::isfinite(tu.z)) << c.p << ": a tangent also at the poles";
        EXPECT_EQ(tv, C3dVector(0, 1, 0));
    }
    double u = 0, v = 0;
    C3dVector tu, tv;
    // Over the full turn this point has u = 0.25; side 1 mirrors it to 1 - 0.25.
    sphere_.PointToUV(C3dVector(0, 0, 1), u, v, tu, tv, 1);
    EXPECT_NEAR(u, 0.75, 1e-12) << "side 1 takes the second half";
    C3dVector p;
    sphere_.UVToPoint(0.25, 0.5, p, 0);
    EXPECT_NEAR(p.x, 0.0, 1e-12);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(p.z, 1.0, 1e-12);
}

TEST_F(SphereTest, InsideTestsAreStrictAtTheSurface)
{
    EXPECT_FALSE(sphere_.IsInside(C3dVector(1, 0, 0)));
    EXPECT_EQ(sphere_.InsideValue(C3dVector(0, 1, 0)), 0.0);
    EXPECT_TRUE(sphere_.IsInside(C3dVector(0, 0.99, 0)));
    EXPECT_EQ(sphere_.InsideValue(C3dVector(0, 0, 0)), 1.0);
    // Outside the sphere the value goes below zero, so its sign alone tells the two sides apart.
    EXPECT_LT(sphere_.InsideValue(C3dVector(0, 0, 3)), 0.0);
}

TEST_F(SphereTest, ExtendBoundsGrowsTheBoxByTheSphereUnderTheMatrix)
{
    C34Matrix m;
    // Row 0 doubles x and row 3 moves the sphere by 5 in y, so it covers x from -2 to 2 and y from
    // 4 to 6. The upper y stays at 100 because of the point added before.
    m.m[0][0] = 2.0;
    m.m[3][1] = 5.0;
    SBoundingBox box = C3dObject::ResetBox();
    ExtendBoundsByPoint(C3dVector(0, 100, 0), box);
    sphere_.ExtendBounds(box, m);
    EXPECT_NEAR(box.min.x, -2.0, 1e-12);
    EXPECT_NEAR(box.max.x, 2.0, 1e-12);
    EXPECT_NEAR(box.min.y, 4.0, 1e-12);
    EXPECT_EQ(box.max.y, 100.0) << "the box is not emptied first";
    EXPECT_NEAR(box.max.z, 1.0, 1e-12);
}

TEST_F(SphereTest, TessellateMakesMeridiansRingsAndPoles)
{
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    // The return value is false although the mesh is made, so it is no sign of failure.
    EXPECT_FALSE(sphere_.Tessellate(points, texCoords, polygons, 32));
    // With n = 32 there are 31 rings of 32 points plus two poles, 33 * 33 texture values, and 2 *
    // 32 * 31 triangles. The poles follow the rings, which puts the bottom one at index 992.
    EXPECT_EQ(points.size(), 994u);
    EXPECT_EQ(texCoords.size(), 1089u);
    ASSERT_EQ(polygons.size(), 1984u);
    for (const SMeshBuilder& p : polygons)
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(size_t(p.pointIndexes[k]), points.size());
            ASSERT_LT(size_t(p.valueIndexes[k]), texCoords.size());
        }
    for (const C3dVector& p : points)
        EXPECT_NEAR(p.Length(), 1.0, 1e-12);
    EXPECT_EQ(points[992], C3dVector(0, -1, 0));
    EXPECT_EQ(polygons[0].pointIndexes[0], 992) << "the first triangle closes the bottom pole";

    std::vector<SMeshBuilder> two;
    points.clear();
    texCoords.clear();
    sphere_.Tessellate(points, texCoords, two, 2);
    // A single ring of two points and the two poles remain.
    EXPECT_EQ(points.size(), 4u);
    EXPECT_EQ(two.size(), 4u) << "n = 2 has only the two caps";
    std::vector<SMeshBuilder> none;
    EXPECT_FALSE(sphere_.Tessellate(points, texCoords, none, 1));
    EXPECT_TRUE(none.empty());
}

TEST_F(SphereTest, TheCacheIsBuiltFromTheSphereMeshAndKeptWhileBuilt)
{
    ASSERT_TRUE(sphere_.BuildStaticGeometry(1.0f));
    STriangleCache* cache = sphere_.TriangleCache();
    ASSERT_NE(cache, nullptr);
    // The same formulas with n = 63 give 2 * 63 * 62 faces, 63 * 62 + 2 points and 64 * 64 texture
    // values. Here index 3906, the first after the rings, is the top pole.
    EXPECT_EQ(cache->faces.count, 7812u);
    EXPECT_EQ(cache->vertices.count, 3908u);
    EXPECT_EQ(cache->normals.count, 3908u);
    EXPECT_EQ(cache->texCoords.count, 4096u);
    EXPECT_EQ(cache->tolerance, 0.01f);
    EXPECT_EQ(cache->CoarseCounts()[1], 30);
    EXPECT_EQ(cache->FineCounts()[2], 40);
    const STriangleFace& first = *cache->Face(0);
    EXPECT_EQ(first.vertex[0], 3906);
    EXPECT_EQ(first.vertex[1], 62);
    EXPECT_EQ(first.normal[1], 62) << "a point's normal has the point's index";
    EXPECT_NEAR(cache->Normal(62)->Length(), 1.0, 1e-12);
    EXPECT_EQ(*cache->Vertex(3906), C3dVector(0, 1, 0));

    // The new tolerance leaves the cache for the ray test to build; once built it is kept.
    EXPECT_FALSE(cache->IsBuilt());
    // Setting the flag by hand stands in for the ray test's build, and 42 is a marker no unit
    // sphere could contain: if it survives, the vertices were not written again.
    cache->built = 1;
    cache->Vertex(0)->x = 42.0;
    ASSERT_TRUE(sphere_.BuildStaticGeometry(0.5f));
    EXPECT_EQ(sphere_.TriangleCache()->Vertex(0)->x, 42.0) << "a built cache is not touched";
    EXPECT_EQ(sphere_.TriangleCache()->scale, 1.0f);
    // Clearing the flag lets the next call replace marker and scale. The cache is fetched anew
    // each time, so the checks do not rely on the earlier pointer.
    sphere_.TriangleCache()->built = 0;
    ASSERT_TRUE(sphere_.BuildStaticGeometry(0.5f));
    EXPECT_NE(sphere_.TriangleCache()->Vertex(0)->x, 42.0) << "an unbuilt one is made again";
    EXPECT_EQ(sphere_.TriangleCache()->scale, 0.5f);
}

TEST_F(SphereTest, RenderRaysGoThroughTheTriangleCacheAndPickRaysTestTheExactSphere)
{
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &sphere_, true);
    const C3dVector origin(0.013, 0.021, -5), along(0, 0, 1);
    const double exact = 5.0 - std::sqrt(1.0 - origin.x * origin.x - origin.y * origin.y);

    // The pick ray has to come first: after a render ray the cache would exist and the null check
    // below would prove nothing.
    SRay pick = MakeRay(origin, along, 1);
    pick.pick = 1;
    ASSERT_TRUE(sphere_.IntersectNearest(pick));
    EXPECT_NEAR(pick.hitDistance, exact, 1e-12);
    EXPECT_EQ(sphere_.TriangleCache(), nullptr) << "a pick ray builds no cache";

    SRay render = MakeRay(origin, along, 2);
    ASSERT_TRUE(sphere_.IntersectNearest(render));
    ASSERT_NE(sphere_.TriangleCache(), nullptr) << "the first render ray builds the cache";
    // Together the two bounds show that the hit came from the flat faces: close to the exact
    // distance, but measurably behind it.
    EXPECT_NEAR(render.hitDistance, exact, 0.01);
    EXPECT_GT(render.hitDistance, exact + 1e-7) << "the flat faces lie inside the sphere";

    const SBoundingBox cacheBox = sphere_.TriangleCache()->GetBounds();
    const SBoundingBox& box = sphere_.WorldBounds();
    EXPECT_DOUBLE_EQ(box.max.x, cacheBox.max.x) << "the world box is the cache's (identity placement)";
    EXPECT_DOUBLE_EQ(box.min.y, cacheBox.min.y);
    EXPECT_GT(box.max.x, 1.0) << "the cache's box holds its displaced faces";
}

TEST_F(SphereTest, TheCreatorMakesAValidSphere)
{
    // The callback returns a raw pointer to a new object, which the caller has to delete.
    std::unique_ptr<C3dObject> made(sphere_.CreatorCallback());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->TypeCode(), FourCC("sphr"));
    EXPECT_TRUE(made->IsValid());
    EXPECT_EQ(made->LocalBounds().max.y, 1.0);
}
