/*
 * Checks how blobs are linked to overlapping neighbours and how a ray walks those links to gather
 * candidates. Each test places unit-cube blobs, links or parents them, then starts the walk from
 * one blob and reads the candidate list, in one test along with the miss caches the walk leaves
 * behind.
 */
#include "quarn/tree/3dBlob.h"

#include <gtest/gtest.h>

#include "quarn/scene/Ray.h"
#include "quarn/scene/ObjectPtrList.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class BlobTest : public PooledTest {};

// A blob whose box is the unit cube about its position.
class CCubeBlob : public C3dBlob {
public:
    explicit CCubeBlob(const C3dVector& at)
    {
        GetTransform().mainComponents.Position.position = at;
        // Bounds are computed through a matrix, so it is rebuilt once the position has changed.
        RebuildTransformMatrix();
    }
    void ExtendBounds(SBoundingBox& box, const C34Matrix& m) const override
    {
        // Two opposite corners are enough because these blobs are moved but never rotated.
        C3dVector lo(-0.5, -0.5, -0.5), hi(0.5, 0.5, 0.5), p;
        ExtendBoundsByPoint(m.TransformPoint(lo, p), box);
        ExtendBoundsByPoint(m.TransformPoint(hi, p), box);
    }
};

SRay RayAlongX(double y)
{
    SRay r;
    r.origin = C3dVector(-10, y, 0);
    r.direction = C3dVector(1, 0, 0);
    r.farLimit = 100;
    r.id = 4;
    r.serial = 2;
    r.threadIndex = 5;
    return r;
}

TEST_F(BlobTest, TouchingBlobsAreThoseWhoseBoxesOverlap)
{
    // Along x, a ends at 0.5 and b starts at 0.4, so they overlap; far starts at 4.5.
    CCubeBlob a({0, 0, 0}), b({0.9, 0, 0}), far({5, 0, 0});
    EXPECT_TRUE(a.AddTouchingBlob(&b));
    EXPECT_FALSE(a.AddTouchingBlob(&b)) << "listed once";
    EXPECT_FALSE(a.AddTouchingBlob(&far));
    EXPECT_FALSE(a.AddTouchingBlob(nullptr));
    EXPECT_EQ(a.TouchingCount(), 1u);
}

TEST_F(BlobTest, ARayCollectsEachReachableBlobOnceFrontFirst)
{
    CCubeBlob a({0, 0, 0}), b({0.9, 0, 0}), c({0.9, 0.9, 0});
    ASSERT_TRUE(a.AddTouchingBlob(&b));
    // The link back makes a cycle, yet a must be listed once. The walk reaches c only through b,
    // and c's box starts at y = 0.4, above the ray.
    ASSERT_TRUE(b.AddTouchingBlob(&a));
    ASSERT_TRUE(b.AddTouchingBlob(&c));

    SObjectPtrList list(4);
    SRay ray = RayAlongX(0.0);
    EXPECT_TRUE(a.CollectRayCandidates(ray, list, nullptr, 0));
    ASSERT_EQ(list.count, 2u);
    // The order is not by distance: the ray enters a at 9.5 and b at 10.4, yet b comes first.
    EXPECT_EQ(list.items[0], &b);
    EXPECT_EQ(list.items[1], &a);
    EXPECT_TRUE(c.IsBoundsMissCached(ray)) << "c's box is missed and remembered";
    EXPECT_FALSE(c.IsBoundsMissCachedPerThread(ray));

    SObjectPtrList perThread(4);
    EXPECT_TRUE(a.CollectRayCandidatesMT(ray, perThread, nullptr, 0));
    EXPECT_EQ(perThread.count, 2u);
    EXPECT_TRUE(c.IsBoundsMissCachedPerThread(ray));
}

TEST_F(BlobTest, OnlyBlobsOfTheGivenGroupAreWalked)
{
    CTestObject group("grou");
    CCubeBlob inGroup({0, 0, 0}), loose({0, 0, 0});
    ASSERT_EQ(group.AddChild(&inGroup), kNoErr);
    SObjectPtrList list(4);
    SRay ray = RayAlongX(0.0);
    // A true result does not mean that a candidate was added, so the count is checked separately.
    EXPECT_TRUE(inGroup.CollectRayCandidates(ray, list, nullptr, 0)) << "not walked: its parent is a group";
    EXPECT_EQ(list.count, 0u);
    EXPECT_FALSE(loose.CollectRayCandidates(ray, list, &group, 0)) << "not walked: it is outside the group";
    EXPECT_EQ(list.count, 0u);
    EXPECT_TRUE(inGroup.CollectRayCandidates(ray, list, &group, 0));
    EXPECT_EQ(list.count, 1u);
}

}  // namespace
