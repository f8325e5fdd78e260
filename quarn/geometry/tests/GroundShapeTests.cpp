/*
 * Checks the two ground shapes: a slab filling the layer from y = -1 to 1, and a plane at y = 0.
 * Both are unbounded for ordinary rays, while pick rays are held to a local box reaching 10 units
 * each way in x and z. The crossing tests empty a shape's list between rays and then read distance
 * and the valid mark, which is 0 for a closing crossing that stands for no real surface. Distances
 * count in multiples of the ray's direction. Mapping, inside values, bounds and the selection
 * overlay follow.
 */
#include <gtest/gtest.h>

#include "garnet/kernel/GarnetContext.h"
#include "quarn/geometry/3dPlane.h"
#include "quarn/geometry/3dSlab.h"
#include "quarn/geometry/tests/ShapeTestRays.h"

namespace {

class GroundShapeTest : public ShapeRayTest {
protected:
    C3dSlab slab_;
    C3dPlane plane_;
};

} // namespace

TEST_F(GroundShapeTest, SlabHitsTheNearerPlaneAndMissesParallelRays)
{
    struct Case {
        C3dVector origin, direction;
        bool hits;
        double t, y;
    } const cases[] = {
        {{0, 5, 0}, {0, -1, 0}, true, 4.0, 1.0},
        {{0, -5, 0}, {0, 2, 0}, true, 2.0, -1.0},
        {{0, 0, 0}, {0, -1, 0}, true, 1.0, -1.0},          // from inside, the bottom plane ahead
        {{0, 0, 0}, {1, 0.000009, 0}, false, 0.0, 0.0},    // parallel, inside the layer
        {{0, 5, 0}, {0, 1, 0}, false, 0.0, 0.0},           // both planes behind
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        SRay ray = MakeRay(c.origin, c.direction, id++);
        ray.wantsTexture = 1;
        ASSERT_EQ(slab_.IntersectNearest(ray), c.hits) << c.origin << c.direction;
        if (!c.hits)
            continue;
        EXPECT_EQ(ray.hitDistance, c.t);
        EXPECT_EQ(ray.hit.objectPoint.y, c.y);
        // The normal does not turn outward on the bottom plane, so code that needs the outer side
        // has to work it out from the hit point.
        EXPECT_EQ(ray.hit.objectNormal, C3dVector(0, 1, 0)) << "also on the bottom plane";
    }
    // Each ray is counted once, either as a hit or as a miss.
    EXPECT_EQ(stats_.hits + stats_.misses, 5u);
    // Repeats the last case, id 5 included. That ray missed a moment ago, and still no miss is
    // remembered for it.
    EXPECT_FALSE(slab_.IsBoundsMissCached(MakeRay({0, 5, 0}, {0, 1, 0}, 5))) << "the slab keeps no memo";
}

TEST_F(GroundShapeTest, OnlyPickRaysAreHeldToTheLocalBox)
{
    for (C3dObject* shape : {static_cast<C3dObject*>(&slab_), static_cast<C3dObject*>(&plane_)}) {
        // x = 50 is far outside the local box, yet an ordinary ray hits; the same ray marked as a
        // pick does not.
        SRay render = MakeRay(C3dVector(50, 5, 0), C3dVector(0, -1, 0));
        EXPECT_TRUE(shape->IntersectNearest(render)) << shape->ResourceTypeName();
        SRay pick = render;
        pick.pick = 1;
        EXPECT_FALSE(shape->IntersectNearest(pick)) << shape->ResourceTypeName();
        pick.origin.x = 10.0;
        EXPECT_TRUE(shape->IntersectNearest(pick)) << shape->ResourceTypeName() << ": the box's edge counts";
    }
    struct Case {
        double x;
        bool hits;
    } const edges[] = {{10.00000000001, true}, {10.001, false}, {-10.00000000001, true}};
    for (const Case& c : edges) {
        SRay pick = MakeRay(C3dVector(c.x, 5, 0), C3dVector(0, -1, 0));
        pick.pick = 1;
        EXPECT_EQ(plane_.IntersectNearest(pick), c.hits) << c.x;
        // This flag lifts the box limit for a pick ray, so even x = 1000 hits.
        pick.spareFlags[0] = 1;  // unbounded pick
        pick.origin.x = 1000.0;
        EXPECT_TRUE(plane_.IntersectNearest(pick));
    }
}

TEST_F(GroundShapeTest, SlabCrossingsAndItsClosingPairForARayAlongTheLayer)
{
    // From y = -3 the ray meets y = -1 at 2 and y = 1 at 4, both real surfaces.
    SRay through = MakeRay(C3dVector(0, -3, 0), C3dVector(0, 1, 0));
    EXPECT_TRUE(slab_.IntersectAll(through));
    ASSERT_EQ(slab_.Crossings().Used(), 2u);
    EXPECT_EQ(slab_.Crossings()[0]->distance, 2.0);
    EXPECT_EQ(slab_.Crossings()[1]->distance, 4.0);
    EXPECT_EQ(slab_.Crossings()[0]->valid, 1);

    // A ray along the layer meets neither plane, so inside the layer it gets a made-up pair at
    // -1000000 and 1000000. The boundary heights 1 and -1 count as within the layer here, although
    // IsInside refuses them.
    for (double y : {0.0, 1.0, -1.0, 1.5}) {
        slab_.Crossings().RemoveAll();
        SRay along = MakeRay(C3dVector(0, y, 0), C3dVector(1, 0, 0));
        EXPECT_TRUE(slab_.IntersectAll(along));
        if (y > 1.0) {
            EXPECT_EQ(slab_.Crossings().Used(), 0u) << "outside the layer";
            continue;
        }
        ASSERT_EQ(slab_.Crossings().Used(), 2u) << y;
        EXPECT_EQ(slab_.Crossings()[0]->distance, -1000000.0);
        EXPECT_EQ(slab_.Crossings()[1]->distance, 1000000.0);
        EXPECT_EQ(slab_.Crossings()[1]->valid, 0) << "a closing crossing";
        // Even the closing crossing names its shape, so code reading the list can tell whose pair
        // it ends.
        EXPECT_EQ(slab_.Crossings()[1]->object, &slab_);
        EXPECT_EQ(slab_.Crossings()[1]->sourceObject, &slab_);
    }
}

// Alone the plane is only a surface. As a member of a boolean group it stands for the solid
// half-space below y = 0, and each ray that crosses it gets a second crossing 1000000 away on the
// solid side.
TEST_F(GroundShapeTest, PlaneAsABooleanMemberAddsTheClosingCrossingOfItsHalfSpace)
{
    SRay down = MakeRay(C3dVector(0, 2, 0), C3dVector(0, -1, 0));
    EXPECT_TRUE(plane_.IntersectAll(down));
    ASSERT_EQ(plane_.Crossings().Used(), 1u) << "alone the plane is a surface";
    EXPECT_FALSE(plane_.IsInside(C3dVector(0, -1, 0)));

    C3dObject::SetAttributeFlag(C3dObject::kBooleanGroupMember, &plane_, true);
    EXPECT_TRUE(plane_.IsInside(C3dVector(0, -1, 0)));
    // The surface itself is not inside; the test is strict.
    EXPECT_FALSE(plane_.IsInside(C3dVector(0, 0, 0)));
    plane_.Crossings().RemoveAll();
    plane_.IntersectAll(down);
    ASSERT_EQ(plane_.Crossings().Used(), 2u);
    EXPECT_EQ(plane_.Crossings()[0]->distance, 2.0);
    EXPECT_EQ(plane_.Crossings()[0]->valid, 1);
    // Going down, the ray enters the solid at 2 and closes at 2 + 1000000.
    EXPECT_EQ(plane_.Crossings()[1]->distance, 1000002.0);
    EXPECT_EQ(plane_.Crossings()[1]->valid, 0);

    plane_.Crossings().RemoveAll();
    // Going up, the ray starts in the solid, so the closing crossing lies behind it at 2 - 1000000
    // = -999998. It must come first to keep the list in order of distance.
    SRay up = MakeRay(C3dVector(0, -2, 0), C3dVector(0, 1, 0));
    plane_.IntersectAll(up);
    ASSERT_EQ(plane_.Crossings().Used(), 2u);
    EXPECT_EQ(plane_.Crossings()[0]->distance, -999998.0) << "going up, the closing crossing comes first";
    EXPECT_EQ(plane_.Crossings()[1]->distance, 2.0);

    plane_.Crossings().RemoveAll();
    SRay flat = MakeRay(C3dVector(0, 0, 0), C3dVector(1, 0, 0));
    plane_.IntersectAll(flat);
    EXPECT_EQ(plane_.Crossings().Used(), 0u) << "a ray in the plane crosses nothing";
    EXPECT_FALSE(plane_.IntersectNearest(flat));
}

TEST_F(GroundShapeTest, MappingsOfTheRayTestsAndOfPointToUVDiffer)
{
    double u = 0, v = 0;
    C3dVector tu, tv;
    // The slab maps 0.1 x and 0.1 z: 5 gives 0.5 and -3 gives -0.3, so values may be negative.
    slab_.PointToUV(C3dVector(5, 1, -3), u, v, tu, tv, -1);
    EXPECT_DOUBLE_EQ(u, 0.5);
    EXPECT_DOUBLE_EQ(v, -0.3);
    // The plane's PointToUV spreads its box over 0 to 1: (10 + 10) / 20 = 1 and (-10 + 10) / 20 =
    // 0. UVToPoint goes the other way, 0.5 giving the middle.
    plane_.PointToUV(C3dVector(10, 0, -10), u, v, tu, tv, -1);
    EXPECT_EQ(u, 1.0);
    EXPECT_EQ(v, 0.0);
    C3dVector p;
    plane_.UVToPoint(0.5, 0.5, p, 0);
    EXPECT_EQ(p, C3dVector(0, 0, 0));

    // Uses the same corner as above. There u is 1 in both mappings, and v tells them apart: 0 from
    // PointToUV, 0.1 * -10 = -1 from the ray.
    SRay ray = MakeRay(C3dVector(10, 3, -10), C3dVector(0, -1, 0));
    ray.wantsTexture = 1;
    ASSERT_TRUE(plane_.IntersectNearest(ray));
    EXPECT_DOUBLE_EQ(ray.hit.u, 1.0) << "the ray test maps 0.1 x";
    EXPECT_DOUBLE_EQ(ray.hit.v, -1.0);
    EXPECT_EQ(ray.hit.objectPoint.y, 0.0);
}

TEST_F(GroundShapeTest, InsideValuesAndBounds)
{
    struct Case {
        double y, value;
        bool inside;
    } const cases[] = {{0.0, 1.0, true}, {1.0, 0.0, false}, {-1.0, 0.0, false}, {3.0, 0.0, false}, {0.5, 0.5, true}};
    for (const Case& c : cases) {
        EXPECT_EQ(slab_.InsideValue(C3dVector(7, c.y, 7)), c.value) << c.y;
        EXPECT_EQ(slab_.IsInside(C3dVector(7, c.y, 7)), c.inside) << c.y;
        EXPECT_EQ(plane_.InsideValue(C3dVector(7, c.y, 7)), 1.0);
    }
    C34Matrix m;
    m.m[3][1] = 2.0;
    // Starts larger than the slab, so a box that was only extended would keep its 100s. The shift
    // of 2 in y turns -1 and 1 into 1 and 3.
    SBoundingBox box{{-100, -100, -100}, {100, 100, 100}};
    slab_.ExtendBounds(box, m);
    EXPECT_EQ(box.min, C3dVector(-10, 1, -10)) << "the box is emptied first";
    EXPECT_EQ(box.max, C3dVector(10, 3, 10));
    EXPECT_TRUE(slab_.IsUnbounded() && plane_.IsUnbounded());
}

TEST_F(GroundShapeTest, SlabOverlayIsItsLocalBoxInRedWhenSelected)
{
    // Releasing first keeps overlays left by earlier tests out of the count of one below.
    CGarnetContext::Release();
    CGarnetContext* context = CGarnetContext::Context();
    ASSERT_NE(context, nullptr);
    const CGarnetRenderStyle style;
    C3dObject::SetObjectFlags(C3dObject::kSelected, &slab_, true);
    slab_.DrawOverlay(style, 0);
    ASSERT_EQ(context->BoxOverlays().size(), 1u);
    const SGarnetBoxOverlay& box = context->BoxOverlays()[0];
    EXPECT_EQ(box.color, redC);
    EXPECT_EQ(box.min[0], -10.0f);
    EXPECT_EQ(box.min[1], -1.0f);
    EXPECT_EQ(box.max[2], 10.0f);
    // Comes after the last read of box, which refers to an overlay owned by the context.
    CGarnetContext::Release();
}
