/*
 * Checks the two flat shapes in the plane y = 0: a square with x and z from -1 to 1, and a disc of
 * radius 1. Rays with separate ids are sent at both, through the nearest-hit and the all-crossings
 * calls, and the texture mapping, bounds and meshes are compared with worked values. The square
 * also has a particle mode, in which rays other than pick rays meet small spheres from its
 * particle table instead of the flat surface. The shared fixture supplies the rays and the hit and
 * miss counters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn/geometry/3dCircle.h"
#include "quarn/geometry/3dSquare.h"
#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/scene/TriangleCache.h"

namespace {

class FlatShapeTest : public ShapeRayTest {
protected:
    C3dSquare square_;
    C3dCircle circle_;
};

double FlatDistance(const C3dVector& a, const C3dVector& b) { return (a - b).Length(); }

// A square in particle mode with one alive particle at each of the given places.
void PlaceParticles(C3dSquare& square, std::initializer_list<C3dVector> places)
{
    // The flag alone switches the square's behaviour; the table is emptied first so that indexes
    // in it match the order of the given places.
    C3dObject::SetStateFlags(C3dSquare::kParticleMode, &square, true);
    ParticleTable& table = square.Particles();
    (void)table.RemoveAll();
    for (const C3dVector& p : places) {
        particle part;
        part.position = p;
        part.alive = 1;
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(table.Append(part));
    }
}

} // namespace

// The normal is (0, 1, 0) whichever side the ray comes from, so it cannot tell a caller which side
// was hit.
TEST_F(FlatShapeTest, SquareHitsFromEitherSideWithTheUpperNormal)
{
    struct Case {
        C3dVector origin, direction;
        bool hits;
        const char* what;
    } const cases[] = {
        {{0.5, 1, -0.25}, {0, -1, 0}, true, "from above"},
        {{0.5, -1, -0.25}, {0, 1, 0}, true, "from below"},
        {{1, 1, 0}, {0, -1, 0}, true, "on the edge x = 1"},
        {{1.0000001, 1, 0}, {0, -1, 0}, false, "just outside"},
        {{0, 1, 0}, {1, 0.00001, 0}, false, "|d.y| at the limit"},
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        // Each case gets its own id, so no result held for an earlier ray can answer it.
        SRay ray = MakeRay(c.origin, c.direction, id++);
        ray.wantsTexture = 1;
        ASSERT_EQ(square_.IntersectNearest(ray), c.hits) << c.what;
        if (!c.hits)
            continue;
        EXPECT_DOUBLE_EQ(ray.hitDistance, 1.0) << c.what;
        EXPECT_EQ(FlatDistance(ray.hit.objectNormal, C3dVector(0, 1, 0)), 0.0) << c.what;
        // Texture values are worked out for the rays at (0.5, -0.25) only: u = (0.5 + 1) / 2 =
        // 0.75 and v = (-0.25 + 1) / 2 = 0.375.
        if (c.origin.x == 0.5) {
            EXPECT_DOUBLE_EQ(ray.hit.u, 0.75);
            EXPECT_DOUBLE_EQ(ray.hit.v, 0.375);
        }
    }
}

// A flat shape has no thickness, so one ray gives one crossing. As a member of a boolean group it
// adds a second, 1e-7 farther on and marked not valid, so that crossings come as an entering and
// leaving pair.
TEST_F(FlatShapeTest, ABooleanMemberAddsAClosingCrossing)
{
    SRay ray = MakeRay(C3dVector(0.5, 1, -0.25), C3dVector(0, -1, 0), 1);
    ASSERT_TRUE(square_.IntersectAll(ray));
    ASSERT_EQ(square_.Crossings().Used(), 1u);
    ClearCrossings(square_.Crossings());

    C3dObject::SetAttributeFlag(C3dObject::kBooleanGroupMember, &square_, true);
    C3dObject::SetAttributeFlag(C3dObject::kBooleanGroupMember, &circle_, true);
    for (C3dObject* shape : {static_cast<C3dObject*>(&square_), static_cast<C3dObject*>(&circle_)}) {
        // The point (0.5, -0.25) lies within the disc too, as 0.25 + 0.0625 is below 1, so the
        // same ray serves both shapes.
        SRay r = MakeRay(C3dVector(0.5, 1, -0.25), C3dVector(0, -1, 0), 2);
        ASSERT_TRUE(shape->IntersectAll(r));
        CCrossingList& list = shape->Crossings();
        ASSERT_EQ(list.Used(), 2u);
        EXPECT_DOUBLE_EQ(list[0]->distance, 1.0);
        EXPECT_EQ(list[0]->valid, 1);
        EXPECT_DOUBLE_EQ(list[1]->distance, 1.0 + 1e-7);
        EXPECT_EQ(list[1]->valid, 0);
    }
}

TEST_F(FlatShapeTest, SquareGeometry)
{
    std::vector<C3dVector> points, tex;
    std::vector<SMeshBuilder> polygons;
    // False again means success. The mesh is a 3 by 3 grid of points, with number 4 in the centre,
    // and its four cells are cut into two triangles each.
    EXPECT_FALSE(TessellateSquareForCache(tex, points, polygons));
    EXPECT_EQ(points.size(), 9u);
    EXPECT_EQ(tex.size(), 9u);
    ASSERT_EQ(polygons.size(), 8u);
    EXPECT_EQ(FlatDistance(points[4], C3dVector()), 0.0);
    EXPECT_EQ(polygons[0].pointIndexes, (std::vector<int32_t>{0, 4, 3}));

    ASSERT_TRUE(square_.BuildStaticGeometry(0.5f));
    ASSERT_NE(square_.TriangleCache(), nullptr);
    EXPECT_EQ(square_.TriangleCache()->faces.count, 8u);

    EXPECT_FALSE(square_.IsUnbounded());
    // The inside value is 1 although no point is inside: the square has no volume, so IsInside is
    // the call to ask.
    EXPECT_EQ(square_.InsideValue(C3dVector()), 1.0);
    EXPECT_FALSE(square_.IsInside(C3dVector()));
    C3dObject::SetStateFlags(C3dSquare::kParticleMode, &square_, true);
    // Particles may lie anywhere, as the ones at z = 3 and 5 in the next test do, so particle mode
    // makes the square unbounded.
    EXPECT_TRUE(square_.IsUnbounded());
}

TEST_F(FlatShapeTest, ParticlesAreHitAsSmallSpheres)
{
    // The nearer particle wins; the radius is 0.1.
    PlaceParticles(square_, {C3dVector(0, 0, 5), C3dVector(0, 0, 3)});
    SRay ray = MakeRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1), 1);
    ray.wantsTexture = 1;
    ASSERT_TRUE(square_.IntersectNearest(ray));
    // The particle at z = 3 is met at 3 - 0.1 = 2.9. It stands second in the table, so distance
    // decides and not table order.
    EXPECT_NEAR(ray.hitDistance, 2.9, 1e-12);
    EXPECT_EQ(ray.hitObject, &square_);
    EXPECT_NEAR(FlatDistance(ray.hit.worldNormal, C3dVector(0, 0, -1)), 0.0, 1e-12);
    EXPECT_EQ(stats_.hits, 1u);

    // Limits are inclusive: a particle met exactly at the far limit is hit.
    SRay atFar = MakeRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1), 2);
    // Takes the computed distance rather than 2.9, because rounding could put a literal just short
    // of the hit.
    atFar.farLimit = ray.hitDistance;
    EXPECT_TRUE(square_.IntersectNearest(atFar));

    // A miss counts nothing; a pick ray meets the square itself.
    const uint32_t misses = stats_.misses;
    SRay miss = MakeRay(C3dVector(0, 0, 0), C3dVector(1, 0, 0), 3);
    EXPECT_FALSE(square_.IntersectNearest(miss));
    EXPECT_EQ(stats_.misses, misses);
    // Neither particle is near this ray, so the hit at distance 1 can come only from the flat
    // square.
    SRay pick = MakeRay(C3dVector(0, 1, 0), C3dVector(0, -1, 0), 4);
    pick.pick = 1;
    EXPECT_TRUE(square_.IntersectNearest(pick));
    EXPECT_DOUBLE_EQ(pick.hitDistance, 1.0);

    // No alive particle, no hit.
    square_.Particles()[0]->alive = 0;
    square_.Particles()[1]->alive = 0;
    SRay none = MakeRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1), 5);
    EXPECT_FALSE(square_.IntersectNearest(none));
}

// PointToUV measures u as the part of a full turn from +z toward +x, so (1, 0, 0) gives 0.25, and
// v as 1 minus the distance from the centre.
TEST_F(FlatShapeTest, CircleMapping)
{
    struct Case {
        C3dVector p;
        double u, v;
    } const cases[] = {
        {{0, 0, 1}, 0.0, 0.0},
        {{1, 0, 0}, 0.25, 0.0},
        {{-1, 0, 0}, 0.75, 0.0},
        {{0, 0, 0}, 0.0, 1.0},
    };
    for (const Case& c : cases) {
        double u = -1, v = -1;
        // Starting values no answer would have show that the call writes its outputs, even at the
        // centre, where the angle is undefined and both tangents must become zero.
        C3dVector tu(9, 9, 9), tv(9, 9, 9);
        ASSERT_TRUE(circle_.PointToUV(c.p, u, v, tu, tv, -1));
        EXPECT_NEAR(u, c.u, 1e-12) << c.p.x << "," << c.p.z;
        EXPECT_NEAR(v, c.v, 1e-12);
        if (c.p.x == 0 && c.p.z == 0) {
            EXPECT_EQ(tu.Length() + tv.Length(), 0.0);
        }
    }
    C3dVector p;
    // UVToPoint does not undo PointToUV: its angle starts at +x and turns toward +z, and v is the
    // radius itself. So (0, 0.5) gives (0.5, 0, 0).
    ASSERT_TRUE(circle_.UVToPoint(0.25, 1, p, 0));
    EXPECT_NEAR(FlatDistance(p, C3dVector(0, 0, 1)), 0.0, 1e-12);
    ASSERT_TRUE(circle_.UVToPoint(0, 0.5, p, 0));
    EXPECT_NEAR(FlatDistance(p, C3dVector(0.5, 0, 0)), 0.0, 1e-12);
}

TEST_F(FlatShapeTest, CircleRaysBoundsAndTessellation)
{
    // The rim belongs to the disc: 0.36 + 0.64 = 1. With z = 0.81 the sum is 1.0161 and the ray
    // misses.
    SRay rim = MakeRay(C3dVector(0.6, 1, 0.8), C3dVector(0, -1, 0), 1);
    EXPECT_TRUE(circle_.IntersectNearest(rim));
    SRay outside = MakeRay(C3dVector(0.6, 1, 0.81), C3dVector(0, -1, 0), 2);
    EXPECT_FALSE(circle_.IntersectNearest(outside));

    SRay centre = MakeRay(C3dVector(0, 1, 0), C3dVector(0, -1, 0), 3);
    centre.wantsTexture = 1;
    ASSERT_TRUE(circle_.IntersectAll(centre));
    ASSERT_EQ(circle_.Crossings().Used(), 1u);
    EXPECT_EQ(circle_.Crossings()[0]->hit.u, 0.0);
    EXPECT_EQ(circle_.Crossings()[0]->hit.v, 1.0);

    // Starts far from the disc on purpose. A maximum of 1 instead of 6 shows that the call
    // replaces the box rather than growing it.
    SBoundingBox box{{5, 5, 5}, {6, 6, 6}};
    circle_.ExtendBounds(box, C34Matrix());
    EXPECT_NEAR(box.min.x, -1.0, 1e-12);
    EXPECT_NEAR(box.max.z, 1.0, 1e-12);
    // Turned by half a step of the 24-gon, the box is the polygon's, inside the disc's.
    C34Matrix turn;
    // One step of the 24-gon is 15 degrees. After half a step the corners nearest the x axis stand
    // 7.5 degrees off it, so the box reaches only cos 7.5°, about 0.9914.
    const double a = 7.5 * M_PI / 180.0;
    turn.m[0][0] = std::cos(a);
    turn.m[0][2] = -std::sin(a);
    turn.m[2][0] = std::sin(a);
    turn.m[2][2] = std::cos(a);
    circle_.ExtendBounds(box, turn);
    EXPECT_NEAR(box.max.x, std::cos(a), 1e-12);
    EXPECT_LT(box.max.x, 1.0);

    std::vector<C3dVector> points, tex;
    std::vector<SMeshBuilder> polygons;
    EXPECT_FALSE(circle_.Tessellate(points, tex, polygons, 32));
    EXPECT_EQ(points.size(), 33u);
    EXPECT_EQ(tex.size(), 33u);
    ASSERT_EQ(polygons.size(), 32u);
    // The centre is stored last, as point 32 after the 32 rim points, and begins this triangle.
    EXPECT_EQ(polygons[0].pointIndexes, (std::vector<int32_t>{32, 1, 0}));
    // Only the polygons are cleared. The 33 points stay, so the second mesh is appended behind
    // them and its indexes start at 33; it also winds the other way, rim 0 before rim 1.
    polygons.clear();
    EXPECT_FALSE(circle_.TessellateLocal(points, tex, polygons, 32));
    EXPECT_EQ(polygons[0].pointIndexes, (std::vector<int32_t>{33 + 32, 33 + 0, 33 + 1}));

    ASSERT_TRUE(circle_.BuildStaticGeometry(0.5f));
    ASSERT_NE(circle_.TriangleCache(), nullptr);
    EXPECT_EQ(circle_.TriangleCache()->faces.count, 32u);
    EXPECT_EQ(circle_.TriangleCache()->tolerance, 0.015f);
}
