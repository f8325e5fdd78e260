// The object's ray tests through its triangle cache: lazy build, the memo of held hits, the range
// checks and the hit block.

#include <gtest/gtest.h>

#include <cmath>

#include "quarn/scene/Ray.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// An object whose builder makes a cache of one face: the triangle (0,0,0), (s,0,0), (0,0,s) in
// the plane y = height with normal (0, 1, 0) and texture coordinates (x/s, z/s), or, tilted, the
// same face lifted along x. The side s is small, so that refinement stays quick.
constexpr double kCacheSide = 0.08;
class CCachedTestObject : public CTestObject {
public:
    explicit CCachedTestObject(double height = 0.0, bool tilted = false) : height_(height), tilted_(tilted) {}
    int builds = 0;
    float builtWith = -1.0f;
    double savedST = 0.0;
    double savedMT[8] = {};

    bool BuildStaticGeometry(float amount) override
    {
        ++builds;
        builtWith = amount;
        auto* cache = new STriangleCache;
        if (!cache->Allocate(1, 3, 3, 3)) {
            delete cache;
            return false;
        }
        const double e = kCacheSide;
        const C3dVector p[3] = {C3dVector(0, height_, 0), C3dVector(e, height_ + (tilted_ ? e : 0), 0),
                                C3dVector(0, height_, e)};
        for (uint32_t i = 0; i < 3; ++i) {
            cache->VertexEntry(i)->position = cache->VertexEntry(i)->displaced = p[i];
            *cache->Normal(i) = C3dVector(0, 1, 0);
            *cache->TexCoord(i) = C2Vector(float(p[i].x / e), float(p[i].z / e));
            STriangleCache::SetFaceVertex(*cache->Face(0), i, int32_t(i), int32_t(i), int32_t(i));
        }
        cache->SetScale(0.0f);
        cache->SetGridCounts(1, 1, 1, 4, 4, 4);
        SetTriangleCache(cache);
        return true;
    }
    double* SavedHitDistance() override { return &savedST; }
    double* SavedHitDistanceMT(int32_t thread) override { return &savedMT[thread]; }

private:
    double height_;
    bool tilted_;
};

class CCacheInstance : public CTestObject {
public:
    explicit CCacheInstance(C3dObject* master) : master_(master) { SetStateFlags(kIsInstance, this, true); }
    C3dObject* InstanceMaster() const override { return master_; }

private:
    C3dObject* master_;
};

// A ray straight down onto (x, z) from height y, with limits.
SRay DownRay(double x, double y, double z, double nearLimit, double farLimit, double lookAhead, uint32_t id)
{
    SRay ray;
    ray.origin = C3dVector(x, y, z);
    ray.direction = C3dVector(0, -1, 0);
    ray.nearLimit = nearLimit;
    ray.farLimit = farLimit;
    ray.nearestLimit = lookAhead;
    ray.id = id;
    ray.serial = 1;
    ray.wantsTexture = 1;
    return ray;
}

} // namespace

TEST(ObjectTriangleCache, TheFirstRayBuildsTheCacheWithTheObjectsToleranceAndMaterial)
{
    C3dObject::sMaterialCreator = [] { return static_cast<C3dAnimBase*>(new CTestMaterial); };
    CCachedTestObject object;
    object.SetMaterial(new CTestMaterial);
    SRay ray = DownRay(0.02, 2, 0.02, 0, 10, 10, 7);
    ASSERT_TRUE(object.IntersectTriangleCache(ray, false));
    ASSERT_TRUE(object.IntersectTriangleCacheMT(ray, false));
    EXPECT_EQ(object.builds, 1);
    EXPECT_EQ(object.builtWith, 0.0f);  // no materials code: nothing to displace
    ASSERT_NE(object.TriangleCache(), nullptr);
    EXPECT_EQ(object.TriangleCache()->tolerance, 0.01f);
    EXPECT_EQ(object.TriangleCache()->Owner(), &object);
    EXPECT_NE(object.TriangleCache()->Material(), nullptr);
    C3dObject::sMaterialCreator = nullptr;

    CTestObject plain;  // a class without a cache builder is hit by nothing
    SRay other = DownRay(0.02, 2, 0.02, 0, 10, 10, 8);
    EXPECT_FALSE(plain.IntersectTriangleCache(other, false));
    EXPECT_TRUE(plain.IsBoundsMissCached(other));
}

TEST(ObjectTriangleCache, RangeChecksAcceptHoldOrMissTheCacheHit)
{
    // The face lies 2 below the origin.
    struct SCase {
        const char* name;
        double nearLimit, farLimit, lookAhead;
        bool hit, held, mailbox;
    };
    for (const SCase& c : {SCase{"inside", 0, 10, 10, true, false, false},
                           SCase{"at the far limit", 0, 2, 10, true, false, false},
                           SCase{"at the near limit", 2, 10, 10, true, false, false},
                           SCase{"before the near limit", 2.5, 10, 10, false, false, true},
                           SCase{"within the look-ahead", 0, 1, 5, false, true, false},
                           SCase{"beyond the look-ahead", 0, 1, 1.5, false, false, true}}) {
        for (const bool mt : {false, true}) {
            CCachedTestObject object;
            SRenderStatistics stats;
            SRay ray = DownRay(0.02, 2, 0.02, c.nearLimit, c.farLimit, c.lookAhead, 11);
            ray.threadIndex = 3;
            ray.statistics = &stats;
            const bool hit = mt ? object.IntersectTriangleCacheMT(ray, false) : object.IntersectTriangleCache(ray, false);
            EXPECT_EQ(hit, c.hit) << c.name << mt;
                    EXPECT_EQ(stats.hits, c.hit ? 1u : 0u) << c.name;
            EXPECT_EQ(stats.misses, c.hit ? 0u : 1u) << c.name;
            EXPECT_EQ(mt ? object.IsRayCachedPerThread(ray) : object.IsRayCached(ray), c.held) << c.name;
            EXPECT_EQ(mt ? object.IsBoundsMissCachedPerThread(ray) : object.IsBoundsMissCached(ray), c.mailbox)
                << c.name;
            if (c.held) {
                EXPECT_EQ(ray.nearestLimit, 2.0) << c.name;
                EXPECT_EQ(mt ? object.savedMT[3] : object.savedST, 2.0);
            }
            // Asked to accept any distance, a hit the cache finds within the look-ahead is taken.
            if (c.held) {
                SRay any = DownRay(0.02, 2, 0.02, c.nearLimit, c.farLimit, c.lookAhead, 12);
                any.threadIndex = 3;
                EXPECT_TRUE(mt ? object.IntersectTriangleCacheMT(any, true) : object.IntersectTriangleCache(any, true));
                EXPECT_EQ(any.hitDistance, 2.0);
            }
        }
    }
}

TEST(ObjectTriangleCache, AHeldHitIsReplayedWithoutASecondCacheTest)
{
    for (const bool mt : {false, true}) {
        CCachedTestObject object;
        SRay ray = DownRay(0.02, 2, 0.02, 0, 1, 5, 21);
        ray.threadIndex = 5;
        ASSERT_FALSE(mt ? object.IntersectTriangleCacheMT(ray, false) : object.IntersectTriangleCache(ray, false));
        // Mark the held record: a fresh cache test could not give this point.
        STriangleCache* cache = object.TriangleCache();
        cache->savedHits[mt ? 5 : 0].point = C3dVector(9, 9, 9);
        ray.farLimit = 3;
        ASSERT_TRUE(mt ? object.IntersectTriangleCacheMT(ray, false) : object.IntersectTriangleCache(ray, false));
        EXPECT_EQ(ray.hit.objectPoint, C3dVector(9, 9, 9));
        EXPECT_EQ(ray.hitDistance, 2.0);
        // Replayed at the near limit: rejected, and the mailbox is left alone.
        ray.nearLimit = 2;
        ray.farLimit = 3;
        ASSERT_FALSE(mt ? object.IntersectTriangleCacheMT(ray, false) : object.IntersectTriangleCache(ray, false));
        EXPECT_FALSE(mt ? object.IsBoundsMissCachedPerThread(ray) : object.IsBoundsMissCached(ray));
    }
}

TEST(ObjectTriangleCache, HitBlockTakesTextureAndTangentsFromTheFace)
{
    CCachedTestObject flat;
    SRay ray = DownRay(0.02, 2, 0.04, 0, 10, 10, 31);
    ASSERT_TRUE(flat.IntersectTriangleCache(ray, false));
    EXPECT_EQ(ray.hitObject, &flat);
    EXPECT_NEAR(ray.hit.u, 0.25, 1e-6);
    EXPECT_NEAR(ray.hit.v, 1.0 - 0.5, 1e-6);  // v = 1 - interpolated t
    // The face normal (0, +-1, 0) takes the side axis (1, 0, 0): tangent -(n x x).
    // Oriented against the ray the normal is (0, 1, 0), so the tangent is (0, 0, 1).
    EXPECT_NEAR(ray.hit.tangentU.x, 0.0, 1e-12);
    EXPECT_NEAR(ray.hit.tangentU.y, 0.0, 1e-12);
    EXPECT_NEAR(ray.hit.tangentU.z, 1.0, 1e-12);
    EXPECT_EQ(ray.hit.tangentV, C3dVector(0, -1, 0));
    EXPECT_NEAR(ray.hit.worldPoint.y, 0.0, 1e-12);
    EXPECT_NEAR(std::fabs(ray.hit.worldNormal.y), 1.0, 1e-12);

    // Any other normal takes (0, 1, 0): the tangent is horizontal.
    CCachedTestObject tilted(0.0, true);
    SRay slanted = DownRay(0.01, 5, 0.01, 0, 10, 10, 32);
    ASSERT_TRUE(tilted.IntersectTriangleCache(slanted, false));
    EXPECT_NEAR(slanted.hit.tangentU.y, 0.0, 1e-12);
    EXPECT_GT(std::fabs(slanted.hit.tangentU.z), 0.1);
}

TEST(ObjectTriangleCache, CrossingsAndInstances)
{
    CCachedTestObject master(0.0);
    SRay ray = DownRay(0.02, 2, 0.02, 0, 10, 10, 41);
    SCrossing crossing;
    ASSERT_TRUE(master.CrossingFromTriangleCache(ray, crossing));
    EXPECT_EQ(crossing.distance, 2.0);
    EXPECT_EQ(crossing.object, &master);
    EXPECT_EQ(ray.hitObject, nullptr);  // the crossing form leaves the ray's hit alone
    ray.threadIndex = 2;
    SCrossing perThread;
    ASSERT_TRUE(master.CrossingFromTriangleCacheMT(ray, perThread));
    EXPECT_EQ(perThread.distance, 2.0);

    // An instance without a cache of its own is traced through its master's cache, under its
    // own placement, as the hit object; its crossing forms fill the ray, not the crossing.
    CCacheInstance instance(&master);
    ASSERT_EQ(instance.PlaceAtWorldPosition(C3dVector(5, 0, 0), false, false), kNoErr);
    SRay through = DownRay(5.02, 2, 0.02, 0, 10, 10, 42);
    ASSERT_TRUE(instance.IntersectTriangleCache(through, false));
    EXPECT_EQ(through.hitObject, &instance);
    EXPECT_EQ(through.hitDistance, 2.0);
    EXPECT_NEAR(through.hit.worldPoint.x, 5.02, 1e-12);
    EXPECT_EQ(master.CurrentInstance(-1), nullptr) << "the marking ends with the test";
    SRay missed = DownRay(0.02, 2, 0.02, 0, 10, 10, 44);  // where the master stands, not it
    EXPECT_FALSE(instance.IntersectTriangleCache(missed, false));
    SRay viaCrossing = DownRay(5.02, 2, 0.02, 0, 10, 10, 43);
    viaCrossing.threadIndex = 3;
    SCrossing untouched;
    untouched.distance = -7;
    ASSERT_TRUE(instance.CrossingFromTriangleCacheMT(viaCrossing, untouched));
    EXPECT_EQ(untouched.distance, -7);
    EXPECT_EQ(untouched.object, nullptr);
    EXPECT_EQ(viaCrossing.hitObject, &instance);
    EXPECT_EQ(master.CurrentInstance(3), nullptr);
    EXPECT_EQ(instance.TriangleCache(), nullptr);
}
