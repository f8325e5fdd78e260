/*
 * Builds small scenes of fake objects, hands them to a CBSPTreeOptimizer and checks the tree in
 * two ways: by reading its nodes directly, and by sending rays and counting the intersection tests
 * each fake object received. The order is the same throughout: AddObject, then Build, then
 * queries. The scenes use symmetric or evenly spaced positions, so the split plane and the hit
 * distances can be worked out by hand.
 */
#include "quarn/render/BspTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "quarn/render/tests/AccelerationFixtures.h"

namespace {

class BspTreeTest : public PooledTest {};

// Recurses to the leaves and returns the largest depth stored in one, so a tree that is a single
// root leaf gives that root's own depth. An inner node must have both children, since neither
// pointer is checked.
uint32_t TreeDepth(const CBSPTreeNode* node)
{
    if (node->IsLeaf())
        return node->depth;
    return std::max(TreeDepth(node->left), TreeDepth(node->right));
}

}  // namespace

TEST_F(BspTreeTest, SplitsOnlyAboveTheObjectLimitAndWithinTheDepthLimit)
{
    struct Case {
        const char* name;
        uint32_t maxDepth, minObjects;
        int spheres;
        int nodes;  // -1: more than one
        uint32_t maxTreeDepth;
    } cases[] = {
        {"5 objects stay a leaf", 5, 5, 5, 1, 0},
        {"6 objects are split", 5, 5, 6, -1, 5},
        {"many objects, depth 5 at most", 5, 5, 200, -1, 5},
        {"never split", 0, 0xFFFFFFFF, 200, 1, 0},
    };
    // The limit is exclusive: with minObjects 5, five spheres leave one node while six give more
    // than one. A maxDepth of 0 keeps even 200 spheres in the root.
    for (const Case& c : cases) {
        // Declared before the tree, so the spheres are destroyed after it; the tree is handed raw
        // pointers only.
        std::vector<std::unique_ptr<CFakeSphere>> spheres;
        CBSPTreeOptimizer tree(c.maxDepth, c.minObjects);
        ASSERT_TRUE(tree.IsValid());
        for (int i = 0; i < c.spheres; ++i) {
            spheres.push_back(std::make_unique<CFakeSphere>(C3dVector(3.0 * i, 2.0 * (i % 7), 1.0 * (i % 5)), 0.4));
            ASSERT_TRUE(tree.AddObject(spheres.back().get()));
        }
        ASSERT_TRUE(tree.Build()) << c.name;
        if (c.nodes > 0)
            EXPECT_EQ(tree.NodeCount(), c.nodes) << c.name;
        else
            EXPECT_GT(tree.NodeCount(), 1) << c.name;
        EXPECT_LE(TreeDepth(tree.Root()), c.maxTreeDepth) << c.name;
        EXPECT_FALSE(tree.AddObject(spheres[0].get())) << "frozen after Build";
        ASSERT_TRUE(tree.Reset());
        EXPECT_EQ(tree.NodeCount(), 1) << "the old tree is gone";
    }
}

TEST_F(BspTreeTest, AFlatSceneIsWidenedBeforeSplitting)
{
    CFakeSphere a(C3dVector(0, 0, 0), 1), b(C3dVector(4, 0, 0), 1);
    // The height is removed before the objects are added, so the tree meets a zero y extent
    // whenever it reads the boxes.
    a.box.min.y = a.box.max.y = 0;
    b.box.min.y = b.box.max.y = 0;
    CBSPTreeOptimizer tree(5, 5);
    ASSERT_TRUE(tree.AddObject(&a));
    ASSERT_TRUE(tree.AddObject(&b));
    ASSERT_TRUE(tree.Build());
    // A zero height at y = 0 becomes 0.5 in total, a quarter on either side. In x the leftmost
    // sphere reaches -1, and the root begins 0.02 beyond that.
    EXPECT_NEAR(tree.Root()->box.min.y, -0.25, 1e-6);
    EXPECT_NEAR(tree.Root()->box.max.y, 0.25, 1e-6);
    EXPECT_NEAR(tree.Root()->box.min.x, -1.02, 1e-12) << "other axes keep their extent";
}

TEST_F(BspTreeTest, AStraddlingObjectIsInBothChildrenAndTestedOnce)
{
    // Six small spheres force a split at x = 0; the long one crosses the plane.
    std::vector<std::unique_ptr<CMarkingSphere>> spheres;
    for (double x : {-9.0, -7.0, -5.0, 5.0, 7.0, 9.0})
        spheres.push_back(std::make_unique<CMarkingSphere>(C3dVector(x, 5, 0), 0.5));
    CMarkingSphere straddler(C3dVector(0, 0, 0), 2);
    // Depth 1 allows a single split, so the root's children are leaves and their object lists can
    // be searched directly. Seven objects exceed the limit of 5.
    CBSPTreeOptimizer tree(1, 5);
    for (auto& s : spheres)
        ASSERT_TRUE(tree.AddObject(s.get()));
    ASSERT_TRUE(tree.AddObject(&straddler));
    ASSERT_TRUE(tree.Build());
    ASSERT_FALSE(tree.Root()->IsLeaf());
    const auto holds = [&straddler](const CBSPTreeNode* n) {
        for (uint32_t i = 0; i < n->objects.Used(); ++i)
            if ((*n->objects[i])->object == &straddler)
                return true;
        return false;
    };
    EXPECT_TRUE(holds(tree.Root()->left));
    EXPECT_TRUE(holds(tree.Root()->right));

    // A ray along x through the corner of the straddler's box misses the sphere: asked once.
    SRay ray = AccelRay(C3dVector(-20, 1.9, 1.9), C3dVector(1, 0, 0));
    EXPECT_FALSE(tree.NearestHitST(ray));
    EXPECT_EQ(straddler.nearestTests, 1);
    SRay threadRay = AccelRay(C3dVector(-20, 1.9, 1.9), C3dVector(1, 0, 0));
    threadRay.threadIndex = 5;
    EXPECT_FALSE(tree.NearestHitMT(threadRay));
    // The counter runs on from the first ray, so 2 means the threaded query added exactly one
    // test.
    EXPECT_EQ(straddler.nearestTests, 2);
}

TEST_F(BspTreeTest, ARayStartingOnASplitPlaneGoesWhereItsDirectionPoints)
{
    // Two groups of three spheres, split at x = 0; rays start on the plane.
    std::vector<std::unique_ptr<CFakeSphere>> spheres;
    for (double x : {-6.0, -4.0, -2.0, 2.0, 4.0, 6.0})
        spheres.push_back(std::make_unique<CFakeSphere>(C3dVector(x, 0, 0), 0.5));
    CBSPTreeOptimizer tree(1, 5);
    for (auto& s : spheres)
        ASSERT_TRUE(tree.AddObject(s.get()));
    ASSERT_TRUE(tree.Build());
    // The case depends on the rays starting exactly on the plane, so its position is established
    // first.
    ASSERT_NEAR(tree.Root()->left->box.max.x, 0.0, 1e-12);
    struct Case {
        C3dVector d;
        int hit;  // index of the sphere hit
    } cases[] = {{{1, 0, 0}, 3}, {{-1, 0, 0}, 2}};
    for (const Case& c : cases) {
        for (auto& s : spheres)
            s->nearestTests = 0;
        SRay ray = AccelRay(C3dVector(0, 0, 0), c.d);
        ASSERT_TRUE(tree.NearestHitST(ray));
        EXPECT_EQ(ray.hitObject, spheres[size_t(c.hit)].get());
        EXPECT_DOUBLE_EQ(ray.hitDistance, 1.5);
        // Index 3 is the sphere at x = 2 and index 2 the one at -2, both with their surface at 2 -
        // 0.5 = 1.5. The sphere checked for no tests is the outermost of the opposite group: 0 at
        // x = -6, or 5 at x = 6.
        const int other = c.hit == 3 ? 0 : 5;
        EXPECT_EQ(spheres[size_t(other)]->nearestTests, 0) << "the other side is never visited";
    }
}

TEST_F(BspTreeTest, AnUnboundedHitCountsEvenWhenNoBoundedObjectIsHit)
{
    CFakeSphere sphere(C3dVector(0, 0, 0), 1);
    CFakeGroundPlane ground(-4);
    CBSPTreeOptimizer tree(5, 5);
    ASSERT_TRUE(tree.AddObject(&ground));
    ASSERT_TRUE(tree.AddObject(&sphere));
    ASSERT_TRUE(tree.Build());
    // Starting at x = 3, the ray passes the unit sphere by and can only meet the plane, 4 below
    // its origin.
    SRay ray = AccelRay(C3dVector(3, 0, 0), C3dVector(0, -1, 0));
    ASSERT_TRUE(tree.NearestHitST(ray));
    EXPECT_EQ(ray.hitObject, &ground);
    EXPECT_DOUBLE_EQ(ray.hitDistance, 4.0);
}
