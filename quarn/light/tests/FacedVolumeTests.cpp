/*
 * Shoots rays at the shapes that lights present as volumes, and compares hit distances, normals,
 * texture coordinates and inside answers with values worked out by hand. The base fixture supplies
 * the rays and the statistics; the helper All gathers the crossings of one ray, and SetOpen
 * switches a volume between closed and open at the bottom. The pyramid and cube span -0.5 to 0.5,
 * the cylinder and cone -1 to 1 in height, and the parallel light is a flat panel. Nearest hits
 * and full crossing lists are tested apart because they may differ: a crossing can lie behind the
 * ray's origin or on a far base that the nearest test passes over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/light/Lights.h"

namespace {

class FacedVolumeTest : public ShapeRayTest {
protected:
    // Returns every crossing of the ray, in the order in which the light lists them. IntersectAll
    // is expected to return true for a miss too, so callers tell a miss by the empty result.
    std::vector<SCrossing> All(C3dLight& light, SRay& ray)
    {
        // The list belongs to the light and may hold crossings from an earlier ray, which would be
        // counted again here.
        ClearCrossings(light.Crossings());
        EXPECT_TRUE(light.IntersectAll(ray));
        std::vector<SCrossing> out;
        // The list holds pointers, so the crossings are copied out by value before the list is
        // cleared.
        for (uint32_t i = 0; i < light.Crossings().Used(); ++i)
            out.push_back(*light.Crossings()[i]);
        ClearCrossings(light.Crossings());
        return out;
    }
};

void ExpectVector(const C3dVector& v, double x, double y, double z, const char* what)
{
    EXPECT_NEAR(v.x, x, 1e-9) << what;
    EXPECT_NEAR(v.y, y, 1e-9) << what;
    EXPECT_NEAR(v.z, z, 1e-9) << what;
}

// One light of each shape, indexed 0 pyramid, 1 cube, 2 cylinder, 3 cone.
struct FourVolumes {
    C3dPyramidLight pyramid;
    C3dCubeLight cube;
    C3dCylinderLight cylinder;
    C3dConeLight cone;
    // These pointers refer to the members of this very object. A copy of the struct would still
    // point into the original, so use it in place.
    C3dLight* lights[4] = {&pyramid, &cube, &cylinder, &cone};
};

// An open volume has its bottom at y = -1000000 instead of its normal base. A ray starting at y =
// 5 and going down therefore meets it at distance 1000005.
void SetOpen(C3dLight& light, bool open) { C3dObject::SetAttributeFlag(C3dLight::kInfinite, &light, open); }

} // namespace

TEST_F(FacedVolumeTest, NearestHitsOfTheFlatFacedVolumes)
{
    struct Case {
        const char* what;
        bool cube;
        bool open;
        C3dVector origin, direction;
        bool hit;
        double t;
        C3dVector normal;
        double tolerance = 1e-9;  // the pyramid's side normals are a little off 1/sqrt(5), 2/sqrt(5)
    };
    // These are the components the pyramid's hits must return. ExpectVector compares to 1e-9, so
    // the exact 1/sqrt(5) and 2/sqrt(5), off by up to 9e-6, would not pass here.
    const double ny = 0.44720483191134, nxz = 0.89443157274056;
    // A cube face reports the positive axis from either side, so x = -0.5 gives +x. The pyramid is
    // 0.25 wide to each side at y = 0, hence 5 - 0.25 = 4.75. At y = -100 the open pyramid's half
    // width is 100.5 / 2 = 50.25, hence 100 - 50.25 = 49.75. The slightly inexact side normals
    // shift that wall by about 1.2e-3, which is why the last row needs the wide tolerance of 2e-3.
    const Case cases[] = {
        {"cube x = -0.5 reports +x", true, false, {-5, 0.1, 0.2}, {1, 0, 0}, true, 4.5, {1, 0, 0}},
        {"cube x = 0.5 from +x", true, false, {5, 0.1, 0.2}, {-1, 0, 0}, true, 4.5, {1, 0, 0}},
        {"cube bottom from below reports +y", true, false, {0.1, -5, 0}, {0, 1, 0}, true, 4.5, {0, 1, 0}},
        {"open cube has no bottom", true, true, {0.1, -5, 0}, {0, 1, 0}, true, 5.5, {0, 1, 0}},
        {"cube parallel to x faces: z face", true, false, {0.1, 0.2, -5}, {1e-7, 0, 1}, true, 4.5, {0, 0, 1}},
        {"cube edge graze", true, false, {-5, 0.5, 0.5}, {1, 0, 0}, true, 4.5, {1, 0, 0}},
        {"cube miss", true, false, {-5, 0.6, 0}, {1, 0, 0}, false, 0, {}},
        {"pyramid base reports +y", false, false, {0.1, -5, 0.1}, {0, 1, 0}, true, 4.5, {0, 1, 0}},
        {"pyramid side towards -z", false, false, {0, 0, -5}, {0, 0, 1}, true, 4.75, {0, ny, -nxz}, 1e-5},
        {"pyramid side towards +x", false, false, {5, 0, 0}, {-1, 0, 0}, true, 4.75, {nxz, ny, 0}, 1e-5},
        {"pyramid apex from above", false, false, {0, 5, 0}, {0, -1, 0}, true, 4.5, {0, ny, -nxz}},
        {"pyramid below the closed base", false, false, {0, -0.6, -5}, {0, 0, 1}, false, 0, {}},
        {"open pyramid far below", false, true, {0, -100, -100}, {0, 0, 1}, true, 49.75, {0, ny, -nxz}, 2e-3},
    };
    for (const Case& c : cases) {
        // Both branches are cast to the base class, because the conditional operator needs one
        // common pointer type.
        std::unique_ptr<C3dLight> light(c.cube ? static_cast<C3dLight*>(new C3dCubeLight)
                                               : static_cast<C3dLight*>(new C3dPyramidLight));
        SetOpen(*light, c.open);
        SRay ray = MakeRay(c.origin, c.direction);
        ASSERT_EQ(light->IntersectNearest(ray), c.hit) << c.what;
        if (!c.hit) {
            // A miss must be remembered for this ray. There is no hit to compare, so the row ends
            // here.
            EXPECT_TRUE(light->IsBoundsMissCached(ray)) << c.what;
            continue;
        }
        EXPECT_NEAR(ray.hitDistance, c.t, c.tolerance) << c.what;
        ExpectVector(ray.hit.objectNormal, c.normal.x, c.normal.y, c.normal.z, c.what);
        EXPECT_EQ(ray.hitObject, light.get());
    }
}

TEST_F(FacedVolumeTest, NormalsAndPointsGoThroughTheLightsFrame)
{
    C3dCubeLight light;
    C34Matrix frame;
    frame.ScaleColumns(2.0, 4.0, 2.0);
    frame.Translate(10.0, 0.0, 0.0);
    light.SetFrameMatrix(frame);
    // The frame puts the cube at x 9 to 11, y -2 to 2 and z -1 to 1, so the ray meets x = 9 after
    // 9 units. In the light's own space the hit is (-0.5, 0.125, 0.1), and adding 0.5 to z and y
    // gives u = 0.6 and v = 0.625.
    SRay ray = MakeRay(C3dVector(0, 0.5, 0.2), C3dVector(1, 0, 0));
    ray.wantsTexture = 1;
    ASSERT_TRUE(light.IntersectNearest(ray));
    EXPECT_NEAR(ray.hitDistance, 9.0, 1e-9);
    ExpectVector(ray.hit.worldPoint, 9, 0.5, 0.2, "world point");
    ExpectVector(ray.hit.normal, 1, 0, 0, "the -x face reports +x");
    EXPECT_NEAR(ray.hit.u, 0.6, 1e-9);
    EXPECT_NEAR(ray.hit.v, 0.625, 1e-9);
    // The point is (0.45, 0.475, 0) in the cube's own space, just inside; x = 11 maps to exactly
    // 0.5, which is on the face.
    EXPECT_TRUE(light.IsInside(C3dVector(10.9, 1.9, 0)));
    EXPECT_FALSE(light.IsInside(C3dVector(11.0, 0, 0))) << "on a face is outside";
}

TEST_F(FacedVolumeTest, AHitBeyondTheSegmentIsKeptWhole)
{
    C3dCylinderLight light;
    SRay ray = MakeRay(C3dVector(-5, 0.5, 0), C3dVector(1, 0, 0), 3);
    ray.wantsTexture = 1;
    // The cylinder is met at distance 4, beyond this limit. The call answers false but still
    // records the 4 in the ray, and the later calls work from that record.
    ray.farLimit = 2.0;
    EXPECT_FALSE(light.IntersectNearest(ray));
    EXPECT_EQ(ray.nearestLimit, 4.0);
    // From y = 50 a newly computed ray would pass far above the cylinder, so the hit found further
    // down can only be the kept one.
    ray.origin = C3dVector(0, 50, 0);  // the kept hit is replayed, not recomputed
    ray.nearLimit = 2.0;
    ray.farLimit = 3.0;
    EXPECT_FALSE(light.IntersectNearest(ray)) << "kept hit outside the segment";
    ray.farLimit = 4.0;
    EXPECT_FALSE(light.IntersectNearest(ray)) << "the segment end is exclusive for a kept hit";
    // Distance 4 now lies strictly between 2 and 5, so the kept hit is accepted, and its point and
    // mapping must be as complete as those of a fresh hit. At y = 0.5, v is (0.5 + 1) / 2 = 0.75.
    ray.farLimit = 5.0;
    ASSERT_TRUE(light.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 4.0);
    ExpectVector(ray.hit.objectPoint, -1, 0.5, 0, "kept point");
    ExpectVector(ray.hit.objectNormal, -1, 0, 0, "mantle normal");
    EXPECT_NEAR(ray.hit.u, 0.5, 1e-12);
    EXPECT_NEAR(ray.hit.v, 0.75, 1e-12);
    // Each of the four calls is counted: the limits 2, 3 and 4 give the misses and 5 gives the
    // hit.
    EXPECT_EQ(stats_.misses, 3u);
    EXPECT_EQ(stats_.hits, 1u);
}

TEST_F(FacedVolumeTest, AllCrossingsOfTheFlatFacedVolumes)
{
    C3dCubeLight cube;
    // Visibility decides whether a crossing counts as a surface: this cube's are valid, while the
    // pyramid further down is left invisible and its crossings are not.
    C3dObject::SetAttributeFlag(C3dLight::kVisible, &cube, true);
    SRay through = MakeRay(C3dVector(5, 0.1, 0.2), C3dVector(-1, 0, 0));
    std::vector<SCrossing> x = All(cube, through);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].distance, 4.5);
    EXPECT_EQ(x[1].distance, 5.5);
    EXPECT_EQ(x[0].valid, 1);
    // The ray starts inside the cube, so one crossing lies behind its origin. The full list keeps
    // the negative distance.
    SRay behind = MakeRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
    x = All(cube, behind);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].distance, -0.5) << "the pair in ascending order";
    EXPECT_EQ(x[1].distance, 0.5);
    // Nearly parallel to the x faces (only the y and z faces are tested): the ray enters through
    // the bottom and leaves through the x = -0.5 plane, so only one crossing is found.
    SRay graze = MakeRay(C3dVector(-0.4999995, -5, 0), C3dVector(-1e-7, 1, 0));
    // The ray passes the bottom at x = -0.49999995, just inside, but the height of the top at x =
    // -0.50000005, just outside. With the x faces left out, that leaves the entry alone.
    EXPECT_TRUE(All(cube, graze).empty()) << "a single crossing appends nothing";
    // The x faces count again at this slope. The gap of 9.5e-6 to the plane x = -0.5 closes at
    // 2e-6 per unit, so the exit comes at 4.75.
    SRay steeper = MakeRay(C3dVector(-0.4999905, -5, 0), C3dVector(-2e-6, 1, 0));
    x = All(cube, steeper);
    ASSERT_EQ(x.size(), 2u) << "with the x faces tested the exit is found";
    EXPECT_NEAR(x[1].distance, 4.75, 1e-6);
    SRay shadow = MakeRay(C3dVector(5, 0.1, 0.2), C3dVector(-1, 0, 0));
    // For a shadow ray the crossings are not valid surfaces, even though the cube is visible.
    shadow.shadow = 1;
    for (const SCrossing& c : All(cube, shadow))
        EXPECT_EQ(c.valid, 0);
    SetOpen(cube, true);
    SRay down = MakeRay(C3dVector(0.1, 5, 0), C3dVector(0, -1, 0));
    x = All(cube, down);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[1].distance, 1000005.0) << "the open cube's far bottom";

    // The open pyramid: a vertical ray off the axis enters through a side; the far base is
    // listed first (face order), and the nearest test never reports it.
    C3dPyramidLight pyramid;
    SetOpen(pyramid, true);
    // At x = 0.2 the side stands where (0.5 - y) / 2 = 0.2, which is y = 0.1: 4.9 below the start,
    // and 5.1 above the start of the upward ray further down.
    SRay vertical = MakeRay(C3dVector(0.2, 5, 0), C3dVector(0, -1, 0));
    x = All(pyramid, vertical);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].distance, 1000005.0);
    EXPECT_EQ(x[0].hit.objectPoint.y, -1000000.0);
    EXPECT_NEAR(x[1].distance, 4.9, 1e-4);
    EXPECT_EQ(x[0].valid, 0) << "an invisible light's crossings are not surfaces";
    SRay again = MakeRay(C3dVector(0.2, 5, 0), C3dVector(0, -1, 0), 2);
    ASSERT_TRUE(pyramid.IntersectNearest(again));
    EXPECT_NEAR(again.hitDistance, 4.9, 1e-4);
    SRay up = MakeRay(C3dVector(0.2, -5, 0), C3dVector(0, 1, 0), 3);
    ASSERT_TRUE(pyramid.IntersectNearest(up));
    EXPECT_NEAR(up.hitDistance, 5.1, 1e-4) << "from inside the open pyramid, only the side";
    // A pick ray sees the pyramid closed.
    SRay pick = MakeRay(C3dVector(0.2, -5, 0), C3dVector(0, 1, 0), 4);
    // The base is back at y = -0.5 for this ray, although the pyramid is still open, so it is hit
    // at 4.5 before the side at 5.1.
    pick.pick = 1;
    ASSERT_TRUE(pyramid.IntersectNearest(pick));
    EXPECT_NEAR(pick.hitDistance, 4.5, 1e-9);
}

TEST_F(FacedVolumeTest, AllCrossingsOfTheRevolvedVolumes)
{
    struct Case {
        const char* what;
        bool cone;
        bool open;
        bool pick;
        C3dVector origin, direction;
        // Zero can mean "no hit" because no row expects a hit at the ray's origin.
        double nearest;  // 0: no hit
        std::vector<double> crossings;
    };
    // The cone narrows from radius 1 at y = -1 to its apex at y = 1, so at y = 0 it is 0.5 wide to
    // each side and is crossed at 4.5 and 5.5. Seen from below, the open volumes have their base
    // at -1000000 + 5 = -999995, behind the origin. The full list keeps that crossing, while the
    // nearest hit must skip it and give the top at 6. A pick ray sees the cone closed, with the
    // base back at 4.
    const Case cases[] = {
        {"cylinder axis", false, false, false, {0, 5, 0}, {0, -1, 0}, 4, {4, 6}},
        {"open cylinder axis", false, true, false, {0, 5, 0}, {0, -1, 0}, 4, {4, 1000005}},
        {"cylinder horizontal", false, false, false, {-5, 0.5, 0}, {1, 0, 0}, 4, {4, 6}},
        {"cylinder horizontal reversed", false, false, false, {5, 0.5, 0}, {-1, 0, 0}, 4, {4, 6}},
        {"open cylinder from below", false, true, false, {0, -5, 0}, {0, 1, 0}, 6, {-999995, 6}},
        {"cylinder miss", false, false, false, {-5, 0.5, 1.1}, {1, 0, 0}, 0, {}},
        {"cone axis", true, false, false, {0, 5, 0}, {0, -1, 0}, 4, {4, 6}},
        {"cone horizontal at y = 0", true, false, false, {-5, 0, 0}, {1, 0, 0}, 4.5, {4.5, 5.5}},
        {"open cone from below", true, true, false, {0, -5, 0}, {0, 1, 0}, 6, {-999995, 6}},
        {"open cone seen by a pick ray", true, true, true, {0, -5, 0}, {0, 1, 0}, 4, {4, 6}},
        {"cone above the apex", true, false, false, {-5, 1.5, 0}, {1, 0, 0}, 0, {}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<C3dLight> light(c.cone ? static_cast<C3dLight*>(new C3dConeLight)
                                               : static_cast<C3dLight*>(new C3dCylinderLight));
        SetOpen(*light, c.open);
        SRay ray = MakeRay(c.origin, c.direction);
        ray.pick = c.pick ? 1 : 0;
        ASSERT_EQ(light->IntersectNearest(ray), c.nearest != 0) << c.what;
        if (c.nearest != 0) {
            EXPECT_NEAR(ray.hitDistance, c.nearest, 1e-9) << c.what;
        }
        // The same ray is used again after the nearest test, so a limit or kept hit left by that
        // test must not cut the list short.
        const std::vector<SCrossing> x = All(*light, ray);
        ASSERT_EQ(x.size(), c.crossings.size()) << c.what;
        for (size_t i = 0; i < x.size(); ++i)
            EXPECT_NEAR(x[i].distance, c.crossings[i], 1e-6) << c.what << " #" << i;
    }
}

TEST_F(FacedVolumeTest, RevolvedNormalsAndApexMapping)
{
    C3dConeLight cone;
    SRay side = MakeRay(C3dVector(-5, 0, 0), C3dVector(1, 0, 0));
    ASSERT_TRUE(cone.IntersectNearest(side));
    // The cone's radius shrinks by 1 over a height of 2, so its normal has two parts outwards for
    // one part up, divided by sqrt(5).
    ExpectVector(side.hit.objectNormal, -2 / std::sqrt(5.0), 1 / std::sqrt(5.0), 0, "cone mantle");
    SRay apex = MakeRay(C3dVector(0, 5, 0), C3dVector(0, -1, 0));
    apex.wantsTexture = 1;
    const std::vector<SCrossing> x = All(cone, apex);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].hit.u, 0.0) << "apex";
    EXPECT_EQ(x[0].hit.v, 1.0);
    // At the apex the mantle has no single normal. The test asks only that the result is a number.
    EXPECT_FALSE(std::isnan(x[0].hit.normal.y));
    double u = -1, v = -1;
    C3dVector tu, tv;
    ASSERT_TRUE(cone.PointToUV(C3dVector(0, 1, 0), u, v, tu, tv, -1));
    EXPECT_EQ(u, 0.0);
    EXPECT_EQ(v, 1.0);
    // x / radius a little beyond 1 through rounding: u stays a number.
    ASSERT_TRUE(cone.PointToUV(C3dVector(0.5000000001, 0, 0), u, v, tu, tv, -1));
    EXPECT_EQ(u, 0.0);

    C3dCylinderLight cylinder;
    SRay top = MakeRay(C3dVector(0.3, 5, 0.4), C3dVector(0, -1, 0));
    top.wantsTexture = 1;
    ASSERT_TRUE(cylinder.IntersectNearest(top));
    ExpectVector(top.hit.objectNormal, 0, 1, 0, "top cap");
    ExpectVector(top.hit.tangentV, 0, 0, -1, "cap v tangent");
    // The round caps report the outward normal, so the bottom gives -y. This differs from the cube
    // and the pyramid, whose bottoms report +y.
    SRay below = MakeRay(C3dVector(0.3, -5, 0.4), C3dVector(0, 1, 0));
    ASSERT_TRUE(cylinder.IntersectNearest(below));
    ExpectVector(below.hit.objectNormal, 0, -1, 0, "bottom cap");
}

TEST_F(FacedVolumeTest, TextureMappingsOfTheVolumes)
{
    struct Case {
        const char* what;
        int shape;  // 0 pyramid, 1 cube, 2 cylinder, 3 cone
        C3dVector p;
        // A side of -1 leaves the choice of face to the point itself; other values select the
        // mapping whatever face the point is on.
        int32_t side;
        double u, v;
    };
    // The pyramid sides try x first. At y = 0 the half width is 0.25, so x = 0.25 still fits and
    // gives u = 1, while x = 0.26 does not and z gives 0.125 / 0.5 + 0.5 = 0.75. If neither fits,
    // the result is (0, 0). On side 4 the cube takes u from x, so -0.5 gives 0. Side 3 of the
    // cylinder and side 2 of the cone turn u by half a revolution, from 0.25 to 0.75.
    const Case cases[] = {
        {"pyramid apex", 0, {0, 0.5, 0}, -1, 0, 0},
        {"pyramid base", 0, {0.25, -0.5, -0.25}, -1, 0.75, 0.25},
        {"pyramid side across x", 0, {0.125, 0, -0.25}, -1, 0.75, 0.5},
        {"pyramid side across x first", 0, {0.25, 0, 0.125}, -1, 1.0, 0.5},
        {"pyramid side across z", 0, {0.26, 0, 0.125}, -1, 0.75, 0.5},
        {"pyramid off every face", 0, {0.3, 0, 0.3}, -1, 0, 0},
        {"cube x face", 1, {-0.5, 0.25, 0}, -1, 0.5, 0.75},
        {"cube x face on another side", 1, {-0.5, 0.25, 0}, 4, 0, 0.75},
        {"cube y face", 1, {0.25, 0.5, 0}, 2, 0.75, 0.5},
        {"cylinder cap", 2, {0.3, 1, 0}, -1, 0, 0},
        {"cylinder mantle +z", 2, {0, 0, 1}, -1, 0.25, 0.5},
        {"cylinder mantle -z", 2, {0, 0, -1}, -1, 0.75, 0.5},
        {"cylinder side 3 turns", 2, {0, 0, 1}, 3, 0.75, 0.5},
        {"cone base", 3, {0.3, -1, 0}, -1, 0, 0},
        {"cone mantle", 3, {0, 0, 0.5}, -1, 0.25, 0.5},
        {"cone side 2 turns", 3, {0, 0, 0.5}, 2, 0.75, 0.5},
        {"cone above", 3, {0, 1.5, 0}, -1, 0, 0},
    };
    FourVolumes volumes;
    C3dLight* const* lights = volumes.lights;
    for (const Case& c : cases) {
        double u = -1, v = -1;
        C3dVector tu, tv;
        ASSERT_TRUE(lights[c.shape]->PointToUV(c.p, u, v, tu, tv, c.side)) << c.what;
        EXPECT_NEAR(u, c.u, 1e-12) << c.what;
        EXPECT_NEAR(v, c.v, 1e-12) << c.what;
    }
    struct Back {
        int shape;
        double u, v;
        int32_t side;
        C3dVector p;
    };
    // On cube side 0, x and y are u - 0.5 and v - 0.5 and z is fixed at 0.5; on side 5, x is fixed
    // at -0.5 and z comes from u. The unknown side 9 gives the centre. The cylinder's side 3 and
    // the cone's side 2 land half a turn round, at negative z.
    const Back back[] = {
        {1, 0.75, 0.25, 0, {0.25, -0.25, 0.5}}, {1, 0.75, 0.25, 5, {-0.5, -0.25, 0.25}},
        {1, 0.75, 0.25, 9, {0, 0, 0}},          {2, 0.25, 0.5, 0, {0, 1, 0}},
        {2, 0.25, 0.75, 2, {0, 0.5, 1}},        {2, 0.25, 0.75, 3, {0, 0.5, -1}},
        {3, 0.0, 0.5, 0, {0.5, 0, 0}},          {3, 0.25, 0.5, 2, {0, 0, -0.5}},
    };
    for (const Back& b : back) {
        // The start value of 7 lies on none of the volumes, so a call that leaves the point
        // unwritten shows up.
        C3dVector p(7, 7, 7);
        ASSERT_TRUE(lights[b.shape]->UVToPoint(b.u, b.v, p, b.side));
        ExpectVector(p, b.p.x, b.p.y, b.p.z, "uv to point");
    }
    C3dVector kept(7, 7, 7);
    EXPECT_TRUE(volumes.pyramid.UVToPoint(0.5, 0.5, kept, 0));
    ExpectVector(kept, 7, 7, 7, "the pyramid leaves the point");
}

TEST_F(FacedVolumeTest, InsideTestsAreStrictAndFollowTheInfiniteBit)
{
    struct Case {
        int shape;
        C3dVector p;
        bool closed, open;
    };
    // Points on a wall or a top are outside in both states, such as (0.25, 0, 0) on the pyramid.
    // Points on or below the base become inside once the volume is open: the cone's radius at y =
    // -5 is (1 + 5) / 2 = 3, so z = 2.9 is within it.
    const Case cases[] = {
        {0, {0, 0, 0}, true, true},          {0, {0.25, 0, 0}, false, false}, {0, {0, -0.6, 0}, false, true},
        {0, {0, 0.5, 0}, false, false},      {1, {0.49, 0.49, -0.49}, true, true}, {1, {0.5, 0, 0}, false, false},
        {1, {0, -3, 0}, false, true},        {2, {0.99, 0, 0}, true, true},  {2, {0, -1, 0}, false, true},
        {2, {0, 1, 0}, false, false},        {3, {0.49, 0, 0}, true, true},  {3, {0.5, 0, 0}, false, false},
        {3, {0, -5, 2.9}, false, true},
    };
    FourVolumes volumes;
    C3dLight* const* lights = volumes.lights;
    for (const Case& c : cases) {
        // The volumes are shared by the rows, so both states are set explicitly each time. The
        // closed state goes through IsInside and the open one through the thread-indexed form.
        SetOpen(*lights[c.shape], false);
        EXPECT_EQ(lights[c.shape]->IsInside(c.p), c.closed) << c.shape << " closed " << c.p.x << "," << c.p.y;
        SetOpen(*lights[c.shape], true);
        EXPECT_EQ(lights[c.shape]->IsInsideMT(c.p, 0), c.open) << c.shape << " open " << c.p.x << "," << c.p.y;
    }
}

TEST_F(FacedVolumeTest, ParallelPanelAndPickSphere)
{
    struct Case {
        C3dVector origin;
        bool hit;
    };
    // The panel covers -1 to 1 in x and z with its edges included. The corner (1, 1) is sqrt(2)
    // from the centre, so it would miss if the round shape applied here.
    const Case cases[] = {{{1, 5, 1}, true}, {{1.0000001, 5, 0}, false}, {{0, 5, -1}, true}, {{0.2, 5, 1.01}, false}};
    for (const Case& c : cases) {
        C3dParallelLight light;
        light.shape = FourCC("roun");  // the panel stays square
        SRay ray = MakeRay(c.origin, C3dVector(0, -1, 0));
        EXPECT_EQ(light.IntersectNearest(ray), c.hit) << c.origin.x << "," << c.origin.z;
    }
    C3dParallelLight light;
    SRay flat = MakeRay(C3dVector(-5, 0, 0), C3dVector(1, 0.00001, 0));
    EXPECT_FALSE(light.IntersectNearest(flat)) << "in the panel's plane";
    // u is (0.5 + 1) / 2 = 0.75 from x, and v is (-0.5 + 1) / 2 = 0.25 from z.
    SRay down = MakeRay(C3dVector(0.5, 5, -0.5), C3dVector(0, -1, 0));
    down.wantsTexture = 1;
    ASSERT_TRUE(light.IntersectNearestMT(down));
    EXPECT_EQ(down.hitDistance, 5.0);
    EXPECT_EQ(down.hit.u, 0.75);
    EXPECT_EQ(down.hit.v, 0.25);
    ExpectVector(down.hit.objectNormal, 0, 1, 0, "panel normal");

    // A pick ray sees the unit sphere, far from the panel, untextured.
    SRay pick = MakeRay(C3dVector(0, 0.9, -5), C3dVector(0, 0, 1), 5);
    pick.pick = 1;
    pick.wantsTexture = 1;
    // Set to a value other than 0 beforehand, so that the 0 expected after the hit shows that u
    // was reset rather than never touched.
    pick.hit.u = 0.5;
    ASSERT_TRUE(light.IntersectNearest(pick));
    // At height 0.9 the sphere's half chord is sqrt(0.19), about 0.436, so the hit comes at about
    // 4.564.
    EXPECT_NEAR(pick.hitDistance, 5 - std::sqrt(1 - 0.81), 1e-12);
    EXPECT_EQ(pick.hit.u, 0.0);

    // Crossings: a surface for every ray; a group member gets a closing crossing 1e-7 on.
    SRay shadow = MakeRay(C3dVector(0.5, 5, -0.5), C3dVector(0, -1, 0));
    // Unlike the cube's crossings, the panel's crossing stays valid for a shadow ray.
    shadow.shadow = 1;
    std::vector<SCrossing> x = All(light, shadow);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(x[0].valid, 1);
    // A flat panel is crossed once and encloses nothing. As a group member it must give an entry
    // and an exit, so the second crossing closes the pair and is not itself a surface.
    C3dObject::SetAttributeFlag(C3dObject::kBooleanGroupMember, &light, true);
    x = All(light, shadow);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_EQ(x[0].valid, 1);
    EXPECT_EQ(x[1].valid, 0);
    EXPECT_NEAR(x[1].distance - x[0].distance, 1e-7, 1e-12);
    SRay missing = MakeRay(C3dVector(1.5, 5, 0), C3dVector(0, -1, 0));
    EXPECT_TRUE(All(light, missing).empty());
}
