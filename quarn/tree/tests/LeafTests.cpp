// A leaf's ray caches against a mesh that counts the times it is asked: a hit beyond the window
// is kept and accepted in a later window without asking again, the bounds of the window, the
// per-thread entries, and which mesh of a two-mesh shape each test uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// A unit square in the plane z = 0 (x from -0.5 to 0.5, y from 0 to 1) that counts its ray tests.
class CLeafTestsCountingMesh : public C3dTriangleMesh {
public:
    bool IntersectNearest(SRay& ray) override
    {
        ++calls;
        return C3dTriangleMesh::IntersectNearest(ray);
    }
    bool IntersectNearestMT(SRay& ray) override
    {
        ++calls;
        return C3dTriangleMesh::IntersectNearestMT(ray);
    }
    int calls = 0;
};

class LeafTest : public PooledTest {
protected:
    // A shape of the given meshes (owned by the shape), held once by the fixture.
    CLeafMeshSet* Shape(std::initializer_list<C3dTriangleMesh*> meshes)
    {
        auto* set = new CLeafMeshSet;
        set->references = 1;
        for (C3dTriangleMesh* m : meshes)
            set->entries.push_back({m, 0, 0.0});
        shapes_.push_back(set);
        return set;
    }
    static CLeafTestsCountingMesh* Square()
    {
        auto* mesh = new CLeafTestsCountingMesh;
        const C3dVector corners[] = {{-0.5, 0, 0}, {0.5, 0, 0}, {0.5, 1, 0}, {-0.5, 1, 0}};
        for (const C3dVector& p : corners)
            EXPECT_TRUE(mesh->AddVertex(&p));
        const int32_t triangles[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : triangles) {
            SMeshFace face;
            for (int k = 0; k < 3; ++k) {
                face.vertex[k] = face.uv[k] = t[k];
                face.cornerFlags[k] = SMeshFace::kCornerNoNormal;
            }
            face.faceNormal = C3dTriangleMesh::FaceNormalOf(corners[t[0]], corners[t[1]], corners[t[2]]);
            EXPECT_TRUE(mesh->AddFace(&face));
        }
        EXPECT_EQ(FinishLeafMesh(*mesh, true), 0);
        return mesh;
    }
    // A ray down the z axis at (x, 0.5) from z = 5 with the window (near, far) and bound best.
    SRay Ray(double x, double nearLimit, double farLimit, double best, uint32_t id, int32_t thread = -1)
    {
        SRay r;
        r.origin = C3dVector(x, 0.5, 5);
        r.direction = C3dVector(0, 0, -1);
        r.nearLimit = nearLimit;
        r.farLimit = farLimit;
        r.nearestLimit = best;
        r.id = id;
        r.serial = 3;
        r.threadIndex = thread < 0 ? 0 : thread;
        r.statistics = &stats_;
        return r;
    }
    bool Test(C3dLeaf& leaf, SRay& ray, int32_t thread)
    {
        return thread < 0 ? leaf.IntersectNearest(ray) : leaf.IntersectNearestMT(ray);
    }
    void TearDown() override
    {
        for (CLeafMeshSet* s : shapes_)
            CLeafMeshSet::Release(s);
        PooledTest::TearDown();
    }

    std::vector<CLeafMeshSet*> shapes_;
    SRenderStatistics stats_;
};

} // namespace

// The leaf is placed scaled by 2 and moved to z = 1: the square's face is 4 from the rays' origin.
TEST_F(LeafTest, AHitBeyondTheWindowIsKeptAndAcceptedLaterWithoutAskingTheMeshAgain)
{
    for (int32_t thread : {-1, 0, 3}) {
        CLeafTestsCountingMesh* mesh = Square();
        C34Matrix m;
        m.m[0][0] = m.m[1][1] = m.m[2][2] = 2.0;
        m.m[3][2] = 1.0;
        C3dLeaf leaf(m, Shape({mesh}), 0);
        const std::string at = "thread " + std::to_string(thread);

        // Beyond the window, within the bound: kept, the bound becomes the hit.
        SRay ray = Ray(0.2, 0.0, 3.0, 10.0, 501, thread);
        EXPECT_FALSE(Test(leaf, ray, thread)) << at;
        EXPECT_EQ(mesh->calls, 1) << at;
        EXPECT_DOUBLE_EQ(ray.nearestLimit, 4.0) << at;
        EXPECT_EQ(thread < 0 ? IsHitCachedST(leaf, ray) : IsHitCachedMT(leaf, ray), true) << at;
        // The later cell reaches it: accepted from the cache.
        ray.nearLimit = 3.0;
        ray.farLimit = 6.0;
        ASSERT_TRUE(Test(leaf, ray, thread)) << at;
        EXPECT_EQ(mesh->calls, 1) << at << ": the cache answered";
        EXPECT_DOUBLE_EQ(ray.hitDistance, 4.0) << at;
        EXPECT_EQ(ray.hitObject, mesh) << at;
        EXPECT_NEAR(ray.hit.worldPoint.x, 0.2, 1e-12) << at;
        EXPECT_NEAR(ray.hit.worldPoint.z, 1.0, 1e-12) << at;
        EXPECT_NEAR(std::abs(ray.hit.normal.z), 1.0, 1e-12) << at << ": world normal of unit length";

        // Beyond the bound: a miss for this ray, never asked again.
        SRay far = Ray(0.2, 0.0, 2.0, 3.5, 502, thread);
        EXPECT_FALSE(Test(leaf, far, thread)) << at;
        EXPECT_TRUE(thread < 0 ? IsMissCachedST(leaf, far) : IsMissCachedMT(leaf, far)) << at;
        EXPECT_DOUBLE_EQ(far.nearestLimit, 3.5) << at;

        // At the near limit: refused and miss-cached. At the far limit: kept, not accepted.
        SRay atNear = Ray(0.2, 4.0, 6.0, 10.0, 503, thread);
        EXPECT_FALSE(Test(leaf, atNear, thread)) << at;
        EXPECT_TRUE(thread < 0 ? IsMissCachedST(leaf, atNear) : IsMissCachedMT(leaf, atNear)) << at;
        SRay atFar = Ray(0.2, 0.0, 4.0, 10.0, 504, thread);
        EXPECT_FALSE(Test(leaf, atFar, thread)) << at;
        EXPECT_TRUE(thread < 0 ? IsHitCachedST(leaf, atFar) : IsHitCachedMT(leaf, atFar)) << at;
        EXPECT_DOUBLE_EQ(atFar.nearestLimit, 4.0) << at;

        // Past the square's side: a plain miss, cached.
        SRay beside = Ray(1.2, 0.0, 10.0, 10.0, 505, thread);
        EXPECT_FALSE(Test(leaf, beside, thread)) << at;
        EXPECT_TRUE(thread < 0 ? IsMissCachedST(leaf, beside) : IsMissCachedMT(leaf, beside)) << at;
        EXPECT_EQ(mesh->calls, 5) << at;
    }
}

// The ray tests use the leaf's own mesh, the inside tests the shape's first mesh.
TEST_F(LeafTest, ALeafOfTheSecondMeshIntersectsThatMeshAndTestsInsideTheFirst)
{
    CLeafTestsCountingMesh* first = Square();
    CLeafTestsCountingMesh* second = Square();
    CLeafMeshSet* shape = Shape({first, second});
    C3dLeaf leaf(C34Matrix(), shape, 1);
    EXPECT_EQ(leaf.Mesh(), second);
    SRay ray = Ray(0.2, 0.0, 10.0, 10.0, 601);
    ASSERT_TRUE(leaf.IntersectNearest(ray));
    EXPECT_EQ(ray.hitObject, second);
    EXPECT_EQ(first->calls, 0);
    EXPECT_EQ(second->calls, 1);

    // A shape whose first mesh is missing: the inside tests answer false, the ray test still
    // uses the leaf's mesh; a leaf of an index the shape does not have answers no hit.
    CLeafMeshSet* holed = Shape({nullptr, Square()});
    C3dLeaf second1(C34Matrix(), holed, 1);
    EXPECT_FALSE(second1.IsInside(C3dVector(0, 0.5, 0)));
    EXPECT_FALSE(second1.IsInsideMT(C3dVector(0, 0.5, 0), 2));
    SRay again = Ray(0.2, 0.0, 10.0, 10.0, 602);
    EXPECT_TRUE(second1.IntersectNearest(again));
    C3dLeaf none(C34Matrix(), shape, 5);
    SRay missed = Ray(0.2, 0.0, 10.0, 10.0, 603);
    EXPECT_FALSE(none.IntersectNearest(missed));
    EXPECT_EQ(none.DeferredHitDistanceMT(kRenderThreadSlots), nullptr);
}

// The tree's leaf table: each entry is the leaf with its box widened by 1% per axis; the first
// leaf sets the tree's leaf box, later ones widen it; a grown tree counts every leaf it placed.
TEST_F(LeafTest, LeavesEnterTheTreesLeafTableWithWidenedBoxes)
{
    C3dTree tree;
    EXPECT_FALSE(AddLeaf(tree, nullptr));
    EXPECT_EQ(tree.leafTableCount, 0);
    CLeafMeshSet* shape = Shape({Square()});
    C34Matrix far;
    far.m[3][0] = 10.0;
    auto* a = new C3dLeaf(C34Matrix(), shape, 0);
    auto* b = new C3dLeaf(far, shape, 0);
    ASSERT_TRUE(AddLeaf(tree, a));
    ASSERT_EQ(tree.leafTable.size(), 1u);
    EXPECT_EQ(tree.leafTable[0].object, a);
    const auto widened = [](const C3dLeaf& leaf) {
        SBoundingBox box = leaf.Bounds();
        InflateBox(box, 0.01);
        return box;
    };
    const SBoundingBox boxA = widened(*a), boxB = widened(*b);
    EXPECT_LT(boxA.min.x, a->Bounds().min.x);
    EXPECT_GT(boxA.max.z, a->Bounds().max.z) << "a flat box widens too";
    for (const SBoundingBox* box : {&tree.leafTable[0].box, &tree.leafBox}) {
        EXPECT_EQ(box->min.x, boxA.min.x);
        EXPECT_EQ(box->max.x, boxA.max.x);
        EXPECT_EQ(box->max.z, boxA.max.z);
    }
    ASSERT_TRUE(AddLeaf(tree, b));
    EXPECT_EQ(tree.leafTableCount, 2);
    EXPECT_EQ(tree.leafTable[1].box.min.x, boxB.min.x);
    EXPECT_EQ(tree.leafBox.min.x, boxA.min.x);
    EXPECT_EQ(tree.leafBox.max.x, boxB.max.x);
    EXPECT_EQ(tree.leafBox.max.y, std::max(boxA.max.y, boxB.max.y));
    for (SOptimizerTinyObject& e : tree.leafTable)
        delete e.object;
    tree.leafTable.clear();

    C3dTreeParms p;
    SetNewTreeParms(p);
    p.MinSegments = p.MaxSegments = 3;
    p.seed = 5;
    C3dTree grown;
    ASSERT_EQ(grown.Generate(&p), 0);
    const C3dTreeData& data = *grown.TreeData();
    ASSERT_GT(data.leafCount, 0);
    EXPECT_EQ(grown.leafTableCount, data.leafCount);
    SBoundingBox all;
    bool first = true;
    for (const SOptimizerTinyObject& e : data.elements)
        if (auto* leaf = dynamic_cast<C3dLeaf*>(e.object)) {
            SBoundingBox box = leaf->Bounds();
            InflateBox(box, 0.01);
            if (first)
                all = box;
            else
                ExtendBoundsByBox(box, all);
            first = false;
        }
    EXPECT_DOUBLE_EQ(grown.leafBox.min.x, all.min.x);
    EXPECT_DOUBLE_EQ(grown.leafBox.max.y, all.max.y);
    EXPECT_DOUBLE_EQ(grown.leafBox.max.z, all.max.z);
}
