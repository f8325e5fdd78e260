/*
 * Checks the base class of small counted elements through a minimal ball-shaped subclass: its
 * starting state, its inverse matrix, its ray caches and its deletion by the last reference. Rays
 * are remembered in two separate places, one cache for single-threaded use and one set of entries
 * per thread, and the tests fill, query and clear them independently. The number of processors
 * given at construction decides how many thread entries exist, which in turn bounds the thread
 * index a ray may carry.
 */
#include "quarn/scene/3dTinyObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn/scene/Ray.h"

namespace {

// The least element: a ball of radius 0.5 around the placement's origin.
class CTestElement : public C3dTinyObject {
public:
    // The destructor writes through deaths, so the counter has to outlive the element; null means
    // that nobody counts.
    CTestElement(const C34Matrix& placement, uint32_t processors, int* deaths = nullptr)
        : C3dTinyObject(placement, processors), deaths_(deaths)
    {
    }
    ~CTestElement() override
    {
        if (deaths_)
            ++*deaths_;
    }
    bool PointToUV(const C3dVector&, double& u, double& v, C3dVector&, C3dVector&, int32_t) override
    {
        u = v = 0.0;
        return true;
    }
    bool UVToPoint(double, double, C3dVector&, int32_t) override { return true; }
    double Field(const C3dVector&) override { return 0.0; }
    C3dVector Gradient(const C3dVector&) override { return C3dVector(0.0, 0.0, 0.0); }
    double* DeferredHitDistance() override { return &distance_; }
    double* DeferredHitDistanceMT(int32_t) override { return nullptr; }
    bool IsInside(const C3dVector& p) override
    {
        C3dVector local;
        InverseMatrix().TransformPoint(p, local);
        // Squared distance against 0.5 * 0.5 = 0.25 saves the root. The comparison is strict, so a
        // point exactly on the surface is outside.
        return local.x * local.x + local.y * local.y + local.z * local.z < 0.25;
    }
    bool IsInsideMT(const C3dVector& p, int32_t) override { return IsInside(p); }

private:
    int* deaths_;
    double distance_ = 0.0;
};

SRay RayOf(uint32_t id, uint32_t serial, int32_t thread)
{
    // Id, serial and thread are all that the cache tests depend on, so no origin or direction is
    // set.
    SRay ray;
    ray.id = id;
    ray.serial = serial;
    ray.threadIndex = thread;
    return ray;
}

// Rows 0 to 2 are the local axes, turned about z and scaled one by one, and row 3 is the
// translation. With turn 0, scales of 1 and translation (2, 3, 4), m[3][1] is 3. Scaling whole
// rows keeps the axes perpendicular even when the scales differ.
C34Matrix Placement(double turn, double sx, double sy, double sz, double tx, double ty, double tz)
{
    C34Matrix m;
    const double c = std::cos(turn), s = std::sin(turn);
    m.m[0][0] = c * sx, m.m[0][1] = s * sx, m.m[0][2] = 0.0;
    m.m[1][0] = -s * sy, m.m[1][1] = c * sy, m.m[1][2] = 0.0;
    m.m[2][0] = 0.0, m.m[2][1] = 0.0, m.m[2][2] = sz;
    m.m[3][0] = tx, m.m[3][1] = ty, m.m[3][2] = tz;
    return m;
}

} // namespace

TEST(TinyObject, AnElementStartsUncountedWithEmptyCaches)
{
    CTestElement e(Placement(0.0, 1, 1, 1, 2, 3, 4), 4);
    EXPECT_EQ(e.ReferenceCount(), 0);
    EXPECT_EQ(e.State(), 0u);
    EXPECT_EQ(e.Bounds().min.x, 0.0);
    EXPECT_EQ(e.Bounds().max.z, 0.0);
    EXPECT_EQ(e.Matrix().m[3][1], 3.0);
    for (uint32_t w = 0; w < C3dTinyObject::kCacheWords; ++w)
        EXPECT_EQ(e.RayCache()[w], 0u);
    ASSERT_EQ(e.ThreadEntries(), 4u);
    for (uint32_t w = 0; w < C3dTinyObject::kCacheWords; ++w)
        for (uint32_t t = 0; t < 4; ++t)
            EXPECT_EQ(e.ThreadCacheWord(t, w), 0u);
}

TEST(TinyObject, OnOneProcessorThereAreNoPerThreadCaches)
{
    // Zero processors must behave like one, with no thread entries made.
    for (uint32_t processors : {0u, 1u}) {
        CTestElement e(C34Matrix::Identity(), processors);
        EXPECT_EQ(e.ThreadEntries(), 0u);
        // Nothing is cached per thread, and asking is no mistake.
        const SRay ray = RayOf(0, 0, 0);
        e.CacheRayPerThread(ray);
        e.CacheBoundsMissPerThread(ray);
        EXPECT_FALSE(e.IsRayCachedPerThread(ray));
        EXPECT_FALSE(e.IsBoundsMissCachedPerThread(ray));
        e.ClearRayCacheForThread(0);
    }
}

TEST(TinyObject, TheInverseUndoesThePlacement)
{
    const C34Matrix placements[] = {
        C34Matrix::Identity(),
        Placement(0.7, 1, 1, 1, 5, -2, 0.5),
        Placement(-2.1, 0.25, 3, 0.5, -10, 4, 7), // scaled unevenly
    };
    for (const C34Matrix& m : placements) {
        CTestElement e(m, 1);
        C34Matrix product;
        product.SetProduct(e.InverseMatrix(), e.Matrix());
        const C34Matrix identity;
        // The matrix has four rows of three columns, so all 12 values are compared, the
        // translation row included.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(product.m[r][c], identity.m[r][c], 1e-12) << r << "," << c;
        // The element's own test works in its local space through the inverse.
        C3dVector centre(m.m[3][0], m.m[3][1], m.m[3][2]);
        // The translation row is where the local origin lands, so the inverse takes this point
        // back to about (0, 0, 0), well within the radius whatever the scale.
        EXPECT_TRUE(e.IsInside(centre));
    }
}

TEST(TinyObject, CachesKeepTheirRaysPerThreadAndPerPair)
{
    CTestElement e(C34Matrix::Identity(), 4);
    // Rays a and b share id 7 and differ in serial and thread, while other shares serial and
    // thread with a but not the id. A cache that compared only part of this would mix them up.
    const SRay a = RayOf(7, 1, 2), b = RayOf(7, 2, 3), other = RayOf(8, 1, 2);
    e.CacheRayPerThread(a);
    e.CacheBoundsMissPerThread(b);
    EXPECT_TRUE(e.IsRayCachedPerThread(a));
    EXPECT_FALSE(e.IsRayCachedPerThread(other));
    EXPECT_FALSE(e.IsRayCachedPerThread(RayOf(7, 1, 3))); // the same ray on another thread
    EXPECT_TRUE(e.IsBoundsMissCachedPerThread(b));
    // Same id and serial as b, but thread 2 has recorded no bounds miss; only thread 3 has.
    EXPECT_FALSE(e.IsBoundsMissCachedPerThread(RayOf(7, 2, 2)));
    EXPECT_FALSE(e.IsRayCached(a)); // the single-thread cache is apart
    e.CacheRay(a);
    e.CacheBoundsMiss(b);
    EXPECT_TRUE(e.IsRayCached(a));
    EXPECT_TRUE(e.IsBoundsMissCached(b));
    e.ClearRayCache();
    EXPECT_FALSE(e.IsRayCached(a));
    EXPECT_TRUE(e.IsRayCachedPerThread(a));
    // Clears the entry of thread 2, which holds a; the miss of b under thread 3 has to survive.
    e.ClearRayCacheForThread(2);
    e.ClearRayCacheForThread(4);  // past the arrays: nothing
    e.ClearRayCacheForThread(-1);
    EXPECT_FALSE(e.IsRayCachedPerThread(a));
    EXPECT_TRUE(e.IsBoundsMissCachedPerThread(b));
}

TEST(TinyObject, AThreadPastTheArraysIsNeverIndexed)
{
    CTestElement e(C34Matrix::Identity(), 2);
    // With two entries the valid indices are 0 and 1, so 2 is the first one past the end.
    for (int32_t thread : {2, 7, -1}) {
        const SRay stray = RayOf(1, 1, thread);
        EXPECT_DEBUG_DEATH(e.CacheRayPerThread(stray), "thread index");
        // A debug build must die on the check, while a release build simply runs the statement, so
        // there the inner expectation tests that the answer is false.
        EXPECT_DEBUG_DEATH(EXPECT_FALSE(e.IsRayCachedPerThread(stray)), "thread index");
        EXPECT_DEBUG_DEATH(EXPECT_FALSE(e.IsBoundsMissCachedPerThread(stray)), "thread index");
    }
}

TEST(TinyObject, TheLastReferenceDeletesTheElement)
{
    int deaths = 0;
    {
        CRef<CTestElement> owner(new CTestElement(C34Matrix::Identity(), 4, &deaths));
        CRef<CTestElement> second = owner;
        EXPECT_EQ(owner->ReferenceCount(), 2);
        // Brings the count from 2 to 1, so the element lives on until second leaves the scope.
        owner.Release();
        EXPECT_EQ(deaths, 0);
    }
    EXPECT_EQ(deaths, 1);
}
