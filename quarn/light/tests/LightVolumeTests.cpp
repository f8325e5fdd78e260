/*
 * Shoots rays at the light volumes and checks nearest hits, full crossing lists, glow and inside
 * values, and the per-class answers. A light remembers its last test under the ray's id, so a
 * second call with the same id may be answered from the kept distance; many tests depend on
 * choosing ids to reuse or avoid that memory. Single-thread calls and thread-indexed calls keep
 * such results in separate places, except on the cluster light. The round volumes are unit spheres
 * about the origin, so a ray from z = -5 along +z enters at distance 4.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/light/Lights.h"

namespace {

class LightVolumeTest : public ShapeRayTest {};

// Crossings of the single-thread list after one all-crossings test.
std::vector<SCrossing> AllCrossings(C3dLight& light, SRay& ray)
{
    // Empties the light's own list first, because it would otherwise still hold the crossings of
    // an earlier call.
    ClearCrossings(light.Crossings());
    // True is expected even when the ray misses, so a miss shows only as an empty list.
    EXPECT_TRUE(light.IntersectAll(ray));
    std::vector<SCrossing> out;
    for (uint32_t i = 0; i < light.Crossings().Used(); ++i)
        out.push_back(*light.Crossings()[i]);
    // The entries were copied out by value, so the result stays usable after the light's list is
    // cleared for the next ray.
    return out;
}

} // namespace

TEST_F(LightVolumeTest, AHitBeyondTheSegmentIsKeptAndTakenLaterWithoutANewTest)
{
    C3dSphereLight light;
    SRay ray = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 7);
    // The entry at 4 lies past the segment end at 2, so the call reports no hit but still lowers
    // nearestLimit to 4.
    ray.farLimit = 2.0;
    EXPECT_FALSE(light.IntersectNearest(ray));
    EXPECT_EQ(ray.nearestLimit, 4.0);
    // The kept distance is used as it stands: moving the origin does not move the hit.
    ray.origin = C3dVector(0, 0, -50);
    // The segment 2 to 3 excludes the kept 4. This counts as a second miss in the statistics,
    // although the ray id was already tested.
    ray.nearLimit = 2.0;
    ray.farLimit = 3.0;
    EXPECT_FALSE(light.IntersectNearest(ray)) << "kept distance outside the new segment";
    EXPECT_EQ(stats_.misses, 2u);
    // The near end is inclusive: the kept distance 4 equals nearLimit and is accepted. A new test
    // from z = -50 would have given 49 instead.
    ray.nearLimit = 4.0;
    ray.farLimit = 6.0;
    ASSERT_TRUE(light.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 4.0);
    EXPECT_EQ(ray.hitObject, &light);

    // Beyond the segment and beyond the nearest hit so far: mailboxed, not kept.
    SRay far = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 8);
    far.farLimit = 2.0;
    // The entry at 4 is now also behind a nearest hit at 3, so no later segment of this ray could
    // want it. The light is marked as missed for this ray id and nearestLimit stays at 3.
    far.nearestLimit = 3.0;
    EXPECT_FALSE(light.IntersectNearest(far));
    EXPECT_TRUE(light.IsBoundsMissCached(far));
    EXPECT_EQ(far.nearestLimit, 3.0);
}

TEST_F(LightVolumeTest, SphereCrossingsFromInsideAndAlongATangent)
{
    C3dDistantLight light;
    // Distances are measured in units of the direction vector, not in world length: a radius of 1
    // along a direction of length 0.5 gives 1 / 0.5 = 2. The full list also keeps the crossing
    // behind the origin, at -2, while the nearest hit takes the one ahead.
    SRay inside = MakeRay(C3dVector(0, 0, 0), C3dVector(0, 0, 0.5));
    ASSERT_TRUE(light.IntersectNearest(inside));
    EXPECT_NEAR(inside.hitDistance, 2.0, 1e-12) << "from inside the far crossing";
    const std::vector<SCrossing> both = AllCrossings(light, inside);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_NEAR(both[0].distance, -2.0, 1e-12);
    EXPECT_NEAR(both[1].distance, 2.0, 1e-12);

    // Grazes the unit sphere at x = 1, where both roots coincide. The touch is listed as two equal
    // crossings, not one, so entries still come in pairs.
    SRay tangent = MakeRay(C3dVector(1, 0, -5), C3dVector(0, 0, 1));
    const std::vector<SCrossing> touch = AllCrossings(light, tangent);
    ASSERT_EQ(touch.size(), 2u);
    EXPECT_EQ(touch[0].distance, touch[1].distance);

    SRay miss = MakeRay(C3dVector(1.5, 0, -5), C3dVector(0, 0, 1));
    EXPECT_TRUE(AllCrossings(light, miss).empty());
}

TEST_F(LightVolumeTest, CrossingsAreSurfacesOnlyForVisibleLightsAndNonShadowRays)
{
    struct Case {
        bool visible;
        bool shadow;
        uint8_t surface;
    };
    // A crossing is listed in all four cases; what changes is its valid mark, which is 1 only for
    // a visible light and a ray that is not a shadow ray.
    const Case cases[] = {{true, false, 1}, {true, true, 0}, {false, false, 0}, {false, true, 0}};
    for (const Case& c : cases) {
        C3dClusterLight light;
        C3dObject::SetAttributeFlag(C3dLight::kVisible, &light, c.visible);
        SRay ray = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1));
        ray.shadow = c.shadow ? 1 : 0;
        for (const SCrossing& x : AllCrossings(light, ray)) {
            EXPECT_EQ(x.valid, c.surface) << c.visible << c.shadow;
            EXPECT_EQ(x.object, &light);
        }
    }
}

TEST_F(LightVolumeTest, HitsCarryTheSphereMappingOnlyOnTheSphereLight)
{
    C3dSphereLight sphere;
    C3dDistantLight distant;
    for (C3dLight* light : {static_cast<C3dLight*>(&sphere), static_cast<C3dLight*>(&distant)}) {
        // Runs up the y axis with a small z offset, keeping clear of the exact pole, where the
        // angle around the axis has no meaning.
        SRay ray = MakeRay(C3dVector(0, -5, 0.001), C3dVector(0, 1, 0));
        ray.wantsTexture = 1;
        // Values neither light should leave in place: the sphere light overwrites them with its
        // mapping, the distant light with zeros.
        ray.hit.u = ray.hit.v = 0.7;
        ASSERT_TRUE(light->IntersectNearest(ray));
        EXPECT_NEAR(ray.hit.v, 0.0, 1e-3) << FourCCText(light->TypeCode()) << ": the bottom pole is v = 0";
        const std::vector<SCrossing> crossings = AllCrossings(*light, ray);
        ASSERT_EQ(crossings.size(), 2u);
        EXPECT_NEAR(crossings[1].hit.v, 1.0, 1e-3) << "crossings are mapped on every spherical light";
    }
    // At the bottom pole a computed v and a cleared v are both 0, so that ray cannot tell the two
    // lights apart. This one meets the sphere at y = 0, where the mapping gives v = 0.5 and the
    // distant light still gives 0.
    SRay side = MakeRay(C3dVector(-5, 0, 0.5), C3dVector(1, 0, 0));
    side.wantsTexture = 1;
    ASSERT_TRUE(distant.IntersectNearest(side));
    EXPECT_EQ(side.hit.u, 0.0);
    EXPECT_EQ(side.hit.v, 0.0);
    ASSERT_TRUE(sphere.IntersectNearest(side));
    EXPECT_NEAR(side.hit.v, 0.5, 1e-12);
}

TEST_F(LightVolumeTest, SphereLightGlowAndInsideValues)
{
    C3dSphereLight light;
    struct Case {
        C3dVector origin;
        double glow;
    };
    // The glow is exp(6h - 6), with h half the chord through the unit sphere. Through the centre h
    // is 1 and the glow 1; at x = 0.6, h is 0.8 and the glow exp(-1.2), about 0.30; at the rim h
    // is 0 and the glow exp(-6). A ray that misses gets 1, not a value near 0.
    const Case cases[] = {{{0, 0, -5}, 1.0}, {{1, 0, -5}, std::exp(-6.0)}, {{0.6, 0, -5}, std::exp(6 * 0.8 - 6)},
                          {{3, 0, -5}, 1.0}};
    for (const Case& c : cases) {
        // The direction has length 2, so a glow taken from unscaled ray distances would come out
        // wrong.
        SRay ray = MakeRay(c.origin, C3dVector(0, 0, 2));
        EXPECT_NEAR(light.LightVolumeValue(ray), c.glow, 1e-12) << c.origin;
    }
    EXPECT_EQ(light.InsideValue(C3dVector(0, 0, 0)), 1.0);
    // Fits one minus the distance from the centre: 1 - 2 = -1. The value is positive inside and
    // negative outside.
    EXPECT_NEAR(light.InsideValue(C3dVector(0, 2, 0)), -1.0, 1e-12);
    EXPECT_TRUE(light.IsInside(C3dVector(0.5, 0, 0)));
    EXPECT_FALSE(light.IsInside(C3dVector(1, 0, 0))) << "strictly inside";
    C3dDistantLight distant;
    EXPECT_EQ(distant.InsideValue(C3dVector(0, 0, 0)), 1.0);
}

TEST_F(LightVolumeTest, ObjectAnswersOfEveryClass)
{
    struct Row {
        // std::function converts the returned pointer to C3dLight* itself, so the rows need no
        // cast.
        std::function<C3dLight*()> make;
        uint32_t patches;
        // Not the triangle count of the mesh: the cube answers 6 here although it tessellates into
        // 12 triangles.
        uint32_t primitives;
        bool solid;
        bool closed;
        bool unboundedWhenInfinite;
        double opacity;  // for a ray that misses the volume
        double boundsMax;
        bool hitFromOutside;
    };
    const Row rows[] = {
        {[] { return new C3dParallelLight; }, 1, 0, false, false, false, 1.0, 1.0, false},
        {[] { return new C3dDistantLight; }, 1, 0, false, false, false, 1.0, 1.0, true},
        {[] { return new C3dPyramidLight; }, 1, 6, true, true, true, 0.7, 0.5, false},
        {[] { return new C3dCubeLight; }, 6, 6, true, true, true, 0.7, 0.5, false},
        {[] { return new C3dCylinderLight; }, 1, 32, true, true, true, 0.7, 1.0, false},
        {[] { return new C3dConeLight; }, 2, 32, true, true, true, 0.7, 1.0, false},
        {[] { return new C3dSphereLight; }, 2, 256, true, true, true, 1.0, 1.0, true},
        {[] { return new C3dClusterLight; }, 1, 0, false, false, false, 1.0, 1.0, true},
        {[] { return new C3dSunLight; }, 1, 0, false, false, false, 1.0, 1.0, false},
        {[] { return new C3dHDRILight; }, 1, 0, false, false, false, 1.0, 1.0, false},
    };
    for (const Row& row : rows) {
        std::unique_ptr<C3dLight> light(row.make());
        const std::string type = FourCCText(light->TypeCode());
        EXPECT_EQ(light->UVPatchCount(), row.patches) << type;
        EXPECT_EQ(light->PrimitiveCount(), row.primitives) << type;
        EXPECT_EQ(light->CanTakePartInBoolean(), row.solid) << type;
        EXPECT_EQ(light->IsClosed(), row.closed) << type;
        EXPECT_EQ(light->HasVolume(), row.closed) << type;
        EXPECT_FALSE(light->IsUnbounded()) << type;
        // Set only after the default answer was checked. The flag makes just the solid volumes
        // unbounded, and it stays set for the checks below, so the local bounds are shown to
        // remain finite on an infinite light.
        C3dObject::SetAttributeFlag(C3dLight::kInfinite, light.get(), true);
        EXPECT_EQ(light->IsUnbounded(), row.unboundedWhenInfinite) << type;
        // Passes at x = 5 and y = 5, outside every volume in the table. The four flat-faced or
        // conical volumes answer 0.7 for such a ray, the others 1.
        SRay miss = MakeRay(C3dVector(5, 5, -5), C3dVector(0, 0, 1));
        EXPECT_EQ(light->LightVolumeValue(miss), row.opacity) << type;
        EXPECT_EQ(light->LocalBounds().max.x, row.boundsMax) << type;
        EXPECT_EQ(light->LocalBounds().min.y, -row.boundsMax) << type;
        // Starts non-zero so that a call leaving the vector alone would be noticed; every class
        // has to clear it.
        C3dVector normal(1, 1, 1);
        light->NormalAt(normal, C3dVector(1, 0, 0), 0);
        EXPECT_EQ(normal.Length(), 0.0) << type;
        // Rays are shot only at the lights that are hit as spheres and at the two sky lights,
        // which must not be hit. The faced volumes and the parallel light skip this block, so
        // their false in the last column is not a tested miss.
        if (light->TypeCode() == FourCC("sunl") || light->TypeCode() == FourCC("hdri") ||
            row.hitFromOutside) {
            SRay ray = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1));
            EXPECT_EQ(light->IntersectNearest(ray), row.hitFromOutside) << type;
            EXPECT_EQ(AllCrossings(*light, ray).size(), row.hitFromOutside ? 2u : 0u) << type;
            // Even a ray starting at the centre of a sphere is answered with false.
            SRay inside = MakeRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
            EXPECT_EQ(light->IsRayInside(inside), false) << type;
        }
    }
}

// A round volume whose frame is scaled to nothing has no inside: every ray misses it, none
// reports a hit with a point and normal that are not numbers. The faced volumes likewise.
TEST_F(LightVolumeTest, AVolumeScaledToNothingIsMissed)
{
    const std::function<C3dLight*()> makers[] = {
        [] { return new C3dSphereLight; }, [] { return new C3dDistantLight; }, [] { return new C3dClusterLight; },
        [] { return new C3dCubeLight; },   [] { return new C3dConeLight; },
    };
    // Each ray takes a new id, because the same light gets two frames in turn and a result
    // remembered from the first would otherwise answer for the second.
    uint32_t id = 100;
    for (const auto& make : makers) {
        std::unique_ptr<C3dLight> light(make());
        const std::string type = FourCCText(light->TypeCode());
        // The second scale flattens only y. Its matrix has no inverse either, although x and z
        // keep their size.
        for (const C3dVector scale : {C3dVector(0, 0, 0), C3dVector(1, 0, 1)}) {
            C34Matrix frame;
            frame.ScaleColumns(scale.x, scale.y, scale.z);
            light->SetFrameMatrix(frame);
            for (const C3dVector& origin : {C3dVector(0, 0, -5), C3dVector(0, 0, 0), C3dVector(0.2, 0.1, -3)}) {
                SRay ray = MakeRay(origin, C3dVector(0, 0, 1), ++id);
                ray.wantsTexture = 1;
                const bool hit = light->IntersectNearest(ray);
                EXPECT_FALSE(hit) << type << " scale y " << scale.y << " from z " << origin.z;
                if (hit) {
                    // One sum is enough to test three components: if any of them is infinite or
                    // not a number, the sum is not finite either.
                    EXPECT_TRUE(std::isfinite(ray.hit.worldNormal.x + ray.hit.worldNormal.y + ray.hit.worldNormal.z))
                        << type;
                }
                SRay all = MakeRay(origin, C3dVector(0, 0, 1), ++id);
                for (const SCrossing& c : AllCrossings(*light, all))
                    EXPECT_TRUE(std::isfinite(c.distance)) << type;
            }
        }
    }
}

TEST_F(LightVolumeTest, ClusterLightKeepsItsSingleThreadHitInTheThreadTable)
{
    C3dClusterLight light;  // one entry even on a one-processor machine
    ASSERT_NE(light.SavedHitDistanceMT(0), nullptr);
    SRay ray = MakeRay(C3dVector(0, 0, -5), C3dVector(0, 0, 1), 3);
    ray.farLimit = 2.0;
    EXPECT_FALSE(light.IntersectNearest(ray));
    // The plain, non-threaded call wrote its distance into slot 0 of the thread table, and the
    // separate single-thread value stayed 0.
    EXPECT_EQ(*light.SavedHitDistanceMT(0), 4.0);
    EXPECT_EQ(*light.SavedHitDistance(), 0.0);
    ray.nearLimit = 3.0;
    ray.farLimit = 5.0;
    // Same id and a segment around 4: the hit is taken back from slot 0.
    ASSERT_TRUE(light.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 4.0);
}

TEST_F(LightVolumeTest, ThreadIndexedTestsTouchOnlyTheirThreadsEntries)
{
    C3dSphereLight light;
    uint32_t threads = 0;
    while (threads < kRenderThreadSlots && light.SavedHitDistanceMT(int32_t(threads)))
        ++threads;
    // Below this check both matrices are requested once on the main thread, so any work done on
    // first request is over before the workers share the light.
    if (threads < 2)
        GTEST_SKIP() << "a machine with one processor makes no per-thread entries";
    (void)light.GetWorldMatrix();
    (void)light.GetInverseWorldMatrix();
    // Thread i keeps the hit of a ray from z = -(5 + i): distance 4 + i.
    std::vector<SRayStatistics> stats(threads);
    // Starts at -1, so a worker that never answered differs from one that failed with 0. Elements
    // of type int can be written by different threads at once, which the packed bits of
    // std::vector<bool> would not allow.
    std::vector<int> answers(threads, -1);
    std::vector<std::thread> workers;
    for (uint32_t i = 0; i < threads; ++i)
        workers.emplace_back([&, i] {
            for (int repeat = 0; repeat < 200; ++repeat) {
                // All threads use the same ids, 100 to 299, so only the thread index keeps their
                // remembered hits apart.
                SRay ray = MakeRay(C3dVector(0, 0, -5.0 - i), C3dVector(0, 0, 1), 100 + repeat);
                // Each worker counts into its own statistics, since a shared counter would be
                // written by several threads at once.
                ray.statistics = &stats[i];
                ray.threadIndex = int32_t(i);
                ray.farLimit = 2.0;
                const bool hit = light.IntersectNearestMT(ray);
                ray.nearLimit = 3.0 + i;
                ray.farLimit = 5.0 + i;
                // The first call must miss and leave the distance behind; the second must find it.
                // Thread 2 starts at z = -7: its hit at 6 lies past the first segment, which ends
                // at 2, and inside the second, from 5 to 7. A distance left by another thread
                // would fail the comparison.
                answers[i] = !hit && light.IntersectNearestMT(ray) && ray.hitDistance == 4.0 + i ? 1 : 0;
                // Stops at the first failure, so a later good round cannot overwrite the 0.
                if (!answers[i])
                    return;
            }
        });
    for (std::thread& w : workers)
        w.join();
    for (uint32_t i = 0; i < threads; ++i) {
        EXPECT_EQ(answers[i], 1) << i;
        EXPECT_EQ(*light.SavedHitDistanceMT(int32_t(i)), 4.0 + i);
    }
    EXPECT_EQ(*light.SavedHitDistance(), 0.0);
}

TEST_F(LightVolumeTest, ClusterSampleIndexIsKeptPerThread)
{
    C3dClusterLight light;
    light.SetSampleIndexMT(0, 5);
    EXPECT_EQ(light.SampleIndexMT(0), 5);
    light.SetSampleIndexMT(int32_t(kRenderThreadSlots), 9);  // no such thread: ignored
    EXPECT_EQ(light.SampleIndexMT(int32_t(kRenderThreadSlots)), 0);
    // The second slot exists only where the light made more than one per-thread entry, so this
    // part is conditional.
    if (light.SavedHitDistanceMT(1)) {
        light.SetSampleIndexMT(1, 7);
        EXPECT_EQ(light.SampleIndexMT(0), 5);
        EXPECT_EQ(light.SampleIndexMT(1), 7);
    }
}
