/*
 * Runs the shared ray helpers through a small unit-sphere probe and checks their results, then
 * checks the per-thread array by itself. A nearest-hit query takes the ray into object space,
 * looks for a hit already held for that ray, and otherwise solves for roots and lets the hit
 * choice accept, hold or refuse the candidate. The outcome is spread over the ray, the object's
 * saved distance and the fixture's statistics, so the tests look at all three. Tests that query
 * one sphere twice with the same ray depend on the order of those calls.
 */
#include "quarn/scene/PrimitiveRays.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/PerThreadArray.h"
#include "quarn/geometry/RootSolvers.h"
#include "quarn/scene/3dObject.h"

namespace {

// A unit sphere that follows the shared ray protocol the way the shapes do: the near root, else
// the far one, is the candidate; a held hit is accepted within [near, far].
class CProbeSphere : public C3dObject {
public:
    uint32_t TypeCode() const override { return FourCC("sphr"); }
    const char* ResourceTypeName() const override { return "CProbeSphere"; }
    bool IntersectNearest(SRay& ray) override { return Nearest_(ray, -1); }
    bool IntersectNearestMT(SRay& ray) override { return Nearest_(ray, ray.threadIndex); }
    // Returns true even when the ray misses, so callers must look at the list to learn whether
    // anything was added. No near or far limit is applied here; crossings behind the origin are
    // listed too.
    bool IntersectAll(SRay& ray) override
    {
        TakeRayIntoObjectSpace(*this, ray);
        double t[2];
        if (Roots_(ray, t) == 0)
            return true;
        // The roots come in ascending order, so t[1] is the far one. The helper is handed them
        // descending and the list still ends up ascending: from z = 20 along +z the array holds
        // -19, -21 and the list receives -21, -19.
        const SCrossing c[2] = {Crossing_(ray, t[1]), Crossing_(ray, t[0])};  // far first
        AddCrossingsAscending(*this, ray, -1, c, 2);
        return true;
    }
    bool PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tu, C3dVector& tv, int32_t) override
    {
        u = p.x;
        v = p.y;
        tu.Set(1, 0, 0);
        tv.Set(0, 1, 0);
        return true;
    }
    double* SavedHitDistance() override { return &saved_[0]; }
    // Thread n uses slot n + 1 because slot 0 belongs to the calls without a thread index. The
    // index must be below kRenderThreadSlots.
    double* SavedHitDistanceMT(int32_t thread) override { return &saved_[1 + thread]; }

    // Goes up only when Nearest_ gets past the held-hit check, so an unchanged count shows that a
    // held hit answered the query.
    int geometryTests = 0;

private:
    // Puts o + t d into |p|^2 = 1, which gives (d.d)t^2 + 2(o.d)t + (o.o - 1) = 0. The direction
    // is not normalized, so t means the same in world and object space. For o = (0, 0, -10) and d
    // = (0, 0, 1) this is t^2 - 20t + 99 = 0, with roots 9 and 11.
    int32_t Roots_(const SRay& ray, double t[2]) const
    {
        const C3dVector& o = ray.objectOrigin;
        const C3dVector& d = ray.objectDirection;
        return SolveQuadraticAscending(C3dVector::Dot(d, d), 2.0 * C3dVector::Dot(o, d), C3dVector::Dot(o, o) - 1.0, t);
    }
    C3dVector PointAt_(const SRay& ray, double t) const
    {
        C3dVector step;
        return ray.objectOrigin + step.SetScaled(t, ray.objectDirection);
    }
    SCrossing Crossing_(const SRay& ray, double t) { return MakeCrossing(*this, ray, t, PointAt_(ray, t), PointAt_(ray, t), 0); }
    // A thread of -1 selects the memo shared by the unindexed calls; other values select that
    // thread's own. A true result means that the hit fields of the ray were written.
    bool Nearest_(SRay& ray, int32_t thread)
    {
        TakeRayIntoObjectSpace(*this, ray);
        double* saved = thread < 0 ? SavedHitDistance() : SavedHitDistanceMT(thread);
        // This has to come before the root solving: a ray whose hit is held is judged by the
        // limits alone, and the saved distance is enough to rebuild its point.
        if (HoldsSavedHit(*this, ray, thread)) {
            if (*saved >= ray.nearLimit && *saved <= ray.farLimit) {
                WriteRayHit(*this, ray, *saved, PointAt_(ray, *saved), PointAt_(ray, *saved), 0);
                return true;
            }
            // The held hit stays in place for a later segment of the same ray. Only the miss is
            // counted here, which keeps it to one count per call.
            ray.CountMiss();
            return false;
        }
        ++geometryTests;
        double t[2];
        if (Roots_(ray, t) == 0) {
            MissRay(*this, ray, thread, true);
            return false;
        }
        // The comparison is strict, so a near root exactly on the near limit gives way to the far
        // one: with a limit of 9, roots 9 and 11 yield 11. If the far root is also out of range it
        // is still passed on, and the hit choice refuses it.
        const double d = t[0] > ray.nearLimit ? t[0] : t[1];
        // A result other than kHit can still change state: a candidate past the far limit but
        // within the look-ahead is stored in *saved and lowers nearestLimit, ready for the next
        // segment.
        if (ChooseHitCandidate(*this, ray, thread, d, saved, false) != EHitChoice::kHit)
            return false;
        const C3dVector p = PointAt_(ray, d);
        WriteRayHit(*this, ray, d, p, p, 0);
        return true;
    }

    // Slot 0 serves the unindexed calls and the rest serve one render thread apiece. They start at
    // zero, which the thread test relies on to see that slot 0 was left alone.
    double saved_[1 + kRenderThreadSlots] = {};
};

// Owns the statistics that the rays point to, so a ray must not outlive its test. Each test gets a
// new fixture and so starts with fresh counts.
class PrimitiveRaysTest : public PooledTest {
protected:
    // A ray from (x, 0, -10) along +z with the given direction length.
    SRay RayAlongZ(double x, double speed, uint32_t id)
    {
        // Distances count in direction lengths, not world units: at speed 2 a sphere surface 6
        // units away is met at distance 3.
        SRay ray;
        ray.origin.Set(x, 0.0, -10.0);
        ray.direction.Set(0.0, 0.0, speed);
        ray.nearLimit = 0.0;
        ray.farLimit = 1e6;
        ray.nearestLimit = 1e6;
        ray.id = id;
        ray.serial = 1;
        ray.statistics = &stats_;
        return ray;
    }

    SRayStatistics stats_;
};

SCrossing At(double d)
{
    SCrossing c;
    c.distance = d;
    return c;
}

} // namespace

TEST_F(PrimitiveRaysTest, DistancesAreTheSameInWorldAndObjectSpaceUnderAScaledWorldMatrix)
{
    CProbeSphere sphere;
    C34Matrix& m = sphere.GetTransform().mainMatrix;
    // With scale 4 and a shift of 1 in x, the ray at x = 1 passes through the centre. In object
    // space it starts at z = -2.5 with direction 0.5, and -2.5 + 0.5t = -1 gives t = 3, the same t
    // that reaches z = -4 in the world.
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 4.0;
    m.m[3][0] = 1.0;
    sphere.GetTransform().validBits = 0;
    sphere.GetTransform().MainMatrixToParts();
    SRay ray = RayAlongZ(1.0, 2.0, 1);
    // Makes the hit carry texture values, so hit.v below is the y that PointToUV reads from the
    // object point.
    ray.wantsTexture = 1;
    ASSERT_TRUE(sphere.IntersectNearest(ray));
    EXPECT_NEAR(ray.hitDistance, 3.0, 1e-12) << "(-10 + 2t) meets the radius-4 sphere at z = -4";
    EXPECT_NEAR(ray.objectDirection.z, 0.5, 1e-12) << "the object-space direction keeps its scaled length";
    EXPECT_NEAR(ray.hit.worldPoint.z, -4.0, 1e-12);
    EXPECT_NEAR(ray.hit.objectPoint.z, -1.0, 1e-12);
    EXPECT_NEAR(ray.hit.worldNormal.z, -1.0, 1e-12) << "the world normal is of unit length";
    EXPECT_NEAR(ray.hit.v, 0.0, 1e-12);
    EXPECT_EQ(ray.hitObject, &sphere);
    EXPECT_EQ(stats_.hits, 1u);
}

TEST_F(PrimitiveRaysTest, AHitBeyondTheSegmentIsHeldAndTakenWithoutANewTest)
{
    CProbeSphere sphere;
    SRay ray = RayAlongZ(0.0, 1.0, 7);
    // The roots are 9 and 11. The nearer lies past this segment's end at 5 but within the
    // look-ahead of 1e6, so it is held and not reported.
    ray.farLimit = 5.0;
    EXPECT_FALSE(sphere.IntersectNearest(ray));
    EXPECT_EQ(ray.nearestLimit, 9.0) << "the look-ahead comes down to the held crossing";
    EXPECT_TRUE(sphere.IsRayCached(ray));
    EXPECT_EQ(stats_.misses, 1u);

    // Moves the same ray on to its next segment, [5, 20], which contains the held distance of 9.
    ray.nearLimit = 5.0;
    ray.farLimit = 20.0;
    ASSERT_TRUE(sphere.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 9.0);
    EXPECT_EQ(sphere.geometryTests, 1) << "the held hit needs no second crossing test";
    EXPECT_EQ(stats_.hits, 1u);

    // The same ray in a segment that ends before the held hit: one more miss, the memo stays.
    ray.farLimit = 8.0;
    EXPECT_FALSE(sphere.IntersectNearest(ray));
    EXPECT_EQ(stats_.misses, 2u);
    EXPECT_TRUE(sphere.IsRayCached(ray));
}

TEST_F(PrimitiveRaysTest, ACrossingOutOfReachOrAMissGoesToTheMailbox)
{
    struct Case {
        double x, near, far, lookAhead;
        const char* what;
    } const cases[] = {
        {0.0, 0.0, 5.0, 8.0, "beyond the look-ahead"},
        {3.0, 0.0, 1e6, 1e6, "no crossing at all"},
        {0.0, 11.0, 1e6, 1e6, "both crossings before the near limit"},
    };
    uint32_t id = 100;
    // A new sphere, cleared counts and a new id per case keep a memo from one case out of the
    // next. The look-ahead must come back unchanged because a refused crossing is not held.
    for (const Case& c : cases) {
        CProbeSphere sphere;
        stats_ = {};
        SRay ray = RayAlongZ(c.x, 1.0, ++id);
        ray.nearLimit = c.near;
        ray.farLimit = c.far;
        ray.nearestLimit = c.lookAhead;
        EXPECT_FALSE(sphere.IntersectNearest(ray)) << c.what;
        EXPECT_TRUE(sphere.IsBoundsMissCached(ray)) << c.what;
        EXPECT_FALSE(sphere.IsRayCached(ray)) << c.what;
        EXPECT_EQ(ray.nearestLimit, c.lookAhead) << c.what;
        EXPECT_EQ(stats_.misses + stats_.hits, 1u) << c.what << ": one count per call";
    }
}

TEST_F(PrimitiveRaysTest, AGrazeAtTheNearLimitFallsThroughToTheFarRoot)
{
    CProbeSphere sphere;
    SRay ray = RayAlongZ(0.0, 1.0, 3);
    ray.nearLimit = 9.0;
    ASSERT_TRUE(sphere.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 11.0);
}

TEST_F(PrimitiveRaysTest, ThreadIndexedCallsKeepToTheirThreadsMemo)
{
    CProbeSphere sphere;
    SRay ray = RayAlongZ(0.0, 1.0, 9);
    ray.threadIndex = 3;
    ray.farLimit = 5.0;
    EXPECT_FALSE(sphere.IntersectNearestMT(ray));
    EXPECT_TRUE(sphere.IsRayCachedPerThread(ray));
    EXPECT_FALSE(sphere.IsRayCached(ray));
    EXPECT_EQ(*sphere.SavedHitDistanceMT(3), 9.0);
    EXPECT_EQ(*sphere.SavedHitDistance(), 0.0);
    // Only the thread index changes, so the same ray finds nothing in the other thread's memo.
    ray.threadIndex = 4;
    EXPECT_FALSE(sphere.IsRayCachedPerThread(ray));
}

TEST_F(PrimitiveRaysTest, AllCrossingsAreAddedInAscendingOrderBehindWhatTheListHeld)
{
    CProbeSphere sphere;
    // The entry at 100 lies farther than both new crossings. It keeps index 0, which shows that
    // new crossings are ordered among themselves and not merged into the older entries.
    ASSERT_TRUE(sphere.Crossings().Grow(At(100.0), 1));
    SRay miss = RayAlongZ(3.0, 1.0, 1);
    EXPECT_TRUE(sphere.IntersectAll(miss));
    EXPECT_EQ(sphere.Crossings().Used(), 1u);

    SRay ray = RayAlongZ(0.0, 1.0, 2);
    ray.origin.z = 20.0;  // both crossings lie behind the origin
    EXPECT_TRUE(sphere.IntersectAll(ray));
    ASSERT_EQ(sphere.Crossings().Used(), 3u);
    EXPECT_EQ(sphere.Crossings()[1]->distance, -21.0);
    EXPECT_EQ(sphere.Crossings()[2]->distance, -19.0);
    const SCrossing& c = *sphere.Crossings()[1];
    EXPECT_EQ(c.valid, 1);
    EXPECT_EQ(c.object, &sphere);
    EXPECT_EQ(c.shadingObject, &sphere);
    EXPECT_EQ(c.sourceObject, &sphere);
    EXPECT_EQ(c.hit.u, 0.0) << "no texture values unless the ray asks";
    EXPECT_EQ(stats_.hits + stats_.misses, 0u) << "crossing lists count nothing";
}

TEST_F(PrimitiveRaysTest, InsertHitRecordsAppendsAtTheEndAndShiftsTheTailOtherwise)
{
    CCrossingList list;
    const SCrossing two[2] = {At(1.0), At(2.0)};
    ASSERT_TRUE(InsertHitRecords(2, list, 0, two));
    const SCrossing more[2] = {At(5.0), At(6.0)};
    // A position past the end means append, so 99 puts 5 and 6 after 1 and 2.
    ASSERT_TRUE(InsertHitRecords(2, list, 99, more));
    const SCrossing mid = At(1.5);
    ASSERT_TRUE(InsertHitRecords(1, list, 1, &mid));
    // A null source still opens the slot, and its distance reads 0. The list is now 0, 1, 1.5, 2,
    // 5, 6.
    ASSERT_TRUE(InsertHitRecords(1, list, 0, nullptr));
    const double want[] = {0.0, 1.0, 1.5, 2.0, 5.0, 6.0};
    ASSERT_EQ(list.Used(), 6u);
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(list[i]->distance, want[i]) << i;
    EXPECT_TRUE(InsertHitRecords(0, list, 2, nullptr));
    EXPECT_EQ(list.Used(), 6u);
}

TEST_F(PrimitiveRaysTest, TheBaseObjectAnswersAsAShapeWithoutASurface)
{
    CProbeSphere plain;  // only the ray tests are its own
    SRay ray = RayAlongZ(0.0, 1.0, 1);
    EXPECT_FALSE(plain.IsRayInside(ray));
    // Being inside is read from a counter, with any of the tested nonzero values meaning inside.
    // The per-thread counters are separate, so thread 2 still answers false after this.
    plain.InsideCounter() = 3;
    EXPECT_TRUE(plain.IsRayInside(ray));
    ray.threadIndex = 2;
    EXPECT_FALSE(plain.IsRayInsideMT(ray));
    *plain.InsideCounterForThread(2) = 1;
    EXPECT_TRUE(plain.IsRayInsideMT(ray));
    ray.threadIndex = 99;
    EXPECT_FALSE(plain.IsRayInsideMT(ray)) << "a thread outside the tables";
    EXPECT_EQ(plain.LightVolumeValue(ray), 1.0);
    EXPECT_FALSE(plain.BuildStaticGeometry(0.01f));
    std::vector<C3dVector> points, uvs;
    std::vector<SMeshBuilder> polygons;
    EXPECT_FALSE(plain.Tessellate(points, uvs, polygons, 16));
    EXPECT_TRUE(points.empty() && polygons.empty());
}

TEST(PerThreadArrayTest, OneEntryPerProcessorUpToEightEachApartAndNoneOnASingleProcessor)
{
    // Pairs of processor count and expected entries. With no entries the array still counts as
    // valid, and At(0) gives null like any other index outside the range.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 0}, {2, 2}, {6, 6}, {8, 8}, {32, 8}};
    for (const auto& [processors, entries] : cases) {
        CPerThreadArray<double> a(processors);
        EXPECT_TRUE(a.IsValid());
        EXPECT_EQ(a.Count(), entries) << processors;
        EXPECT_EQ(a.At(-1), nullptr);
        EXPECT_EQ(a.At(int32_t(entries)), nullptr) << processors;
        if (entries) {
            EXPECT_EQ(*a.At(int32_t(entries) - 1), 0.0) << "entries start at zero";
        }
        if (entries >= 2) {
            // Measured in bytes, since subtracting the double pointers directly would count in
            // elements.
            const auto gap = reinterpret_cast<const unsigned char*>(a.At(1)) - reinterpret_cast<const unsigned char*>(a.At(0));
            EXPECT_GE(size_t(gap), sizeof(double) + kThreadEntryGap) << "threads' entries share no line pair";
        }
    }
}
