#include "quarn/geometry/3dTriangleMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/MeshWideWalk.h"
#include "quarn/render/GridOptimizer.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// A mesh whose ray counter the tests read: it rises once for every walk of the grid.
class CCountedMesh : public C3dTriangleMesh {
public:
    uint32_t Walks() const { return rayCounter_; }
};

class MeshRayTest : public PooledTest {
protected:
    // A square floor at height y over x in [x0, x1], z in [0, 2], as two triangles.
    static void Floor(C3dTriangleMesh& m, double y, double x0 = 0, double x1 = 2)
    {
        ASSERT_EQ(m.AddTriangle(C3dVector(x0, y, 0), C3dVector(x1, y, 0), C3dVector(x0, y, 2)), 0);
        ASSERT_EQ(m.AddTriangle(C3dVector(x1, y, 0), C3dVector(x1, y, 2), C3dVector(x0, y, 2)), 0);
    }
    static void Finish(C3dTriangleMesh& m)
    {
        m.ComputeBounds();
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        ASSERT_EQ(m.RebuildFaceTable(), 0);
    }
    // A ray straight down from (x, top, z).
    SRay Down(double x, double z, double top = 5)
    {
        SRay ray;
        ray.origin = C3dVector(x, top, z);
        ray.direction = C3dVector(0, -1, 0);
        ray.nearLimit = 0;
        ray.farLimit = 100;
        ray.nearestLimit = 1000;
        ray.id = ++nextId_;
        ray.serial = 1;
        ray.threadIndex = 0;
        ray.statistics = &stats_;
        return ray;
    }
    // 40 random rays from height top over [0, side]^2, falling at least drop per unit, give the
    // hit, distance and face of every face's test (m is a CFaceTestMesh, defined below).
    template <class Mesh>
    void ExpectSlantedRaysHitAsEveryFace(Mesh& m, double side, double top, double drop, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int r = 0; r < 40; ++r) {
            const C3dVector o(unit(random) * side, top, unit(random) * side);
            const C3dVector d(unit(random) - 0.5, -drop - unit(random) * 0.5, unit(random) - 0.5);
            SCOPED_TRACE(testing::Message() << "ray " << r);
            ExpectHitAsEveryFace(m, o, d);
        }
    }
    // The ray from o along d gives the hit, distance and face of every face's test.
    template <class Mesh>
    void ExpectHitAsEveryFace(Mesh& m, const C3dVector& o, const C3dVector& d)
    {
        const SMeshSavedHit nearest = m.BruteNearest(o, d);
        SRay ray = Down(0, 0);
        ray.origin = o;
        ray.direction = d;
        ray.farLimit = ray.nearestLimit = 1e30;
        ASSERT_EQ(m.IntersectNearest(ray), nearest.face >= 0);
        if (nearest.face >= 0) {
            EXPECT_EQ(ray.hitDistance, nearest.distance);
            EXPECT_EQ(C3dTriangleMesh::HitFace(ray), nearest.face);
        }
    }
    uint32_t nextId_ = 0;
    SRayStatistics stats_;
};

TEST_F(MeshRayTest, ARayThroughASharedEdgeOrCornerHitsAndOneBesideTheMeshMisses)
{
    C3dTriangleMesh m;
    Floor(m, 0);
    Finish(m);
    for (const C3dVector& at : {C3dVector(1, 0, 1), C3dVector(0, 0, 2), C3dVector(2, 0, 0), C3dVector(0.5, 0, 0.3)}) {
        SRay ray = Down(at.x, at.z);
        ASSERT_TRUE(m.IntersectNearest(ray)) << at.x << " " << at.z;
        EXPECT_DOUBLE_EQ(ray.hitDistance, 5.0);
        EXPECT_EQ(ray.hitObject, &m);
        EXPECT_NEAR(ray.hit.worldPoint.x, at.x, 1e-12);
        EXPECT_NEAR(ray.hit.objectNormal.y, 1.0, 1e-12);
    }
    SRay beside = Down(2.5, 1);
    EXPECT_FALSE(m.IntersectNearest(beside));
    SRay beyondFloor = Down(1, 1);
    beyondFloor.direction = C3dVector(0, 1, 0);  // away from the floor
    EXPECT_FALSE(m.IntersectNearest(beyondFloor));
}

TEST_F(MeshRayTest, ASlantedRayWalksTheGridToTheCellOfItsHit)
{
    // 200 triangles over a 10 x 10 floor and a wall beyond it: a 10-cell grid.
    C3dTriangleMesh m;
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 10; ++k) {
            ASSERT_EQ(m.AddTriangle(C3dVector(i, 0, k), C3dVector(i + 1, 0, k), C3dVector(i, 0, k + 1)), 0);
            ASSERT_EQ(m.AddTriangle(C3dVector(i + 1, 0, k), C3dVector(i + 1, 0, k + 1), C3dVector(i, 0, k + 1)), 0);
        }
    ASSERT_EQ(m.AddTriangle(C3dVector(10, -1, 0), C3dVector(10, 4, 0), C3dVector(10, -1, 10)), 0);
    Finish(m);
    ASSERT_EQ(m.GridDimensions()[0], 10);
    struct SCase {
        C3dVector origin, direction, point;
    };
    for (const SCase& c : {SCase{C3dVector(0.5, 3, 0.5), C3dVector(1, -0.4, 0.8), C3dVector(8, 0, 6.5)},
                           SCase{C3dVector(9.5, 3, 9.5), C3dVector(-1, -0.5, -0.25), C3dVector(3.5, 0, 8)},
                           SCase{C3dVector(0.5, 1, 0.5), C3dVector(1, 0.1, 0.2), C3dVector(10, 1.95, 2.4)}}) {
        SRay ray = Down(0, 0);
        ray.origin = c.origin;
        ray.direction = c.direction;
        ASSERT_TRUE(m.IntersectNearest(ray)) << c.point.x;
        EXPECT_NEAR(ray.hit.worldPoint.x, c.point.x, 1e-9);
        EXPECT_NEAR(ray.hit.worldPoint.y, c.point.y, 1e-9);
        EXPECT_NEAR(ray.hit.worldPoint.z, c.point.z, 1e-9);
    }
}

TEST_F(MeshRayTest, AHitBeyondTheFarLimitIsHeldAndGivenBackWithoutASecondWalk)
{
    CCountedMesh m;
    Floor(m, 0);
    Finish(m);
    SRay ray = Down(1, 1);
    ray.farLimit = 3;
    EXPECT_FALSE(m.IntersectNearest(ray));
    EXPECT_DOUBLE_EQ(ray.nearestLimit, 5.0);
    EXPECT_EQ(m.Walks(), 1u);
    ray.farLimit = 10;
    ASSERT_TRUE(m.IntersectNearest(ray));
    EXPECT_DOUBLE_EQ(ray.hitDistance, 5.0);
    EXPECT_EQ(m.Walks(), 1u);

    // A hit exactly at the far limit is taken; the held hit of a ray is not kept for another.
    SRay atFar = Down(1, 1);
    atFar.farLimit = 5;
    EXPECT_TRUE(m.IntersectNearest(atFar));
    EXPECT_EQ(m.Walks(), 2u);
}

TEST_F(MeshRayTest, OfTwoFacesHitAtOneDistanceTheLaterInTheCellWins)
{
    C3dTriangleMesh m;
    Floor(m, 0);
    // The same first triangle again, with texture coordinates that set it apart.
    ASSERT_EQ(m.AddFaceByIndices(0, 1, 2), 0);
    const C2Vector uv(0.75f, 0.25f);
    ASSERT_TRUE(m.AddUV(&uv));
    SMeshFace& twin = *m.GetFace(2);
    twin.flags |= SMeshFace::kHasUVs;
    for (int k = 0; k < 3; ++k) {
        twin.uv[k] = 0;
        twin.cornerFlags[k] &= uint8_t(~SMeshFace::kCornerNoUV);
    }
    Finish(m);
    SRay ray = Down(0.5, 0.5);
    ray.wantsTexture = 1;
    ASSERT_TRUE(m.IntersectNearest(ray));
    EXPECT_FLOAT_EQ(float(ray.hit.u), 0.75f);
    EXPECT_FLOAT_EQ(float(ray.hit.v), 0.75f);  // 1 - the interpolated t
    EXPECT_EQ(ray.hit.tangentV.y, -1.0);
}

TEST_F(MeshRayTest, WithoutTextureCoordinatesUIsTheHitXPlusTheBoxsLargestX)
{
    C3dTriangleMesh m;
    Floor(m, 0, -1, 3);
    Finish(m);
    SRay ray = Down(1.5, 0.5);
    ray.wantsTexture = 1;
    ASSERT_TRUE(m.IntersectNearest(ray));
    const SBoundingBox& b = m.bounds;
    EXPECT_DOUBLE_EQ(ray.hit.u, (1.5 + b.max.x) / (b.max.x - b.min.x));
    EXPECT_DOUBLE_EQ(ray.hit.v, (b.max.z - 0.5) / (b.max.z - b.min.z));
    EXPECT_EQ(ray.hit.tangentU.x, 1.0);
    EXPECT_EQ(ray.hit.tangentV.z, -1.0);
}

TEST_F(MeshRayTest, AllCrossingsIncludeThoseBehindTheOriginSortedAndPairedForAnOpenMesh)
{
    C3dTriangleMesh m;
    Floor(m, 0);
    Floor(m, 2);
    Finish(m);
    struct SCase {
        bool solidArgument;
        bool closedMesh;
        std::vector<double> distances;
    };
    for (const SCase& c : {SCase{false, false, {-1, 1}}, SCase{true, true, {-1, 1}},
                           SCase{true, false, {-1, -1 + 0.00001, 1, 1 + 0.00001}}}) {
        C3dObject::SetAttributeFlag(C3dTriangleMesh::kSolid, &m, c.closedMesh);
        ClearCrossings(m.Crossings());
        SRay ray = Down(0.7, 0.4, 1);
        ASSERT_TRUE(m.IntersectAll(ray, c.solidArgument));
        ASSERT_EQ(m.Crossings().Used(), c.distances.size());
        for (uint32_t i = 0; i < c.distances.size(); ++i) {
            const SCrossing& crossing = *m.Crossings()[i];
            EXPECT_NEAR(crossing.distance, c.distances[i], 1e-12) << i;
            EXPECT_EQ(crossing.object, &m);
            EXPECT_EQ(crossing.valid, c.distances.size() == 4 && i % 2 == 1 ? 0 : 1) << i;
        }
    }
    ClearCrossings(m.Crossings());
    SRay beside = Down(5, 5);
    EXPECT_TRUE(m.IntersectAll(beside, true));
    EXPECT_EQ(m.Crossings().Used(), 0u);
}

// The face table's build leaves the grid to its first reader: render threads that all ask for
// crossings at once get the grid built once, and every one the crossings of the single-thread
// walk (a second build under a reader would free the cells it walks).
TEST_F(MeshRayTest, RenderThreadsThatFirstAskForCrossingsAtOnceAllGetEveryCrossing)
{
    C3dTriangleMesh m;
    for (int layer = 0; layer < 6; ++layer)
        for (int i = 0; i < 40; ++i)
            Floor(m, layer * 0.5 + i * 0.001, i * 0.1, i * 0.1 + 0.1);
    Finish(m);
    ASSERT_GE(m.FaceCount(), 480u);
    std::atomic<int> ready{0};
    std::vector<std::vector<double>> seen(kRenderThreadSlots);
    // The ray is made here: making one counts the fixture's ray ids, which the threads would share.
    const SRay down = Down(1.234, 0.7, 10);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < kRenderThreadSlots; ++t)
        threads.emplace_back([&, t] {
            SRay ray = down;
            ray.threadIndex = int32_t(t);
            ray.id = 1 + t;
            ++ready;
            while (ready.load() < int(kRenderThreadSlots)) {
            }
            if (!m.IntersectAllMT(ray))
                return;
            const CCrossingList& list = *m.CrossingsForThread(int32_t(t));
            for (uint32_t i = 0; i < list.Used(); ++i)
                seen[t].push_back(list[i]->distance);
        });
    for (std::thread& th : threads)
        th.join();
    SRay single = Down(1.234, 0.7, 10);
    ClearCrossings(m.Crossings());
    ASSERT_TRUE(m.IntersectAll(single));
    std::vector<double> expected;
    for (uint32_t i = 0; i < m.Crossings().Used(); ++i)
        expected.push_back(m.Crossings()[i]->distance);
    ASSERT_EQ(expected.size(), 6u);
    for (uint32_t t = 0; t < kRenderThreadSlots; ++t)
        EXPECT_EQ(seen[t], expected) << "thread " << t;
}

} // namespace

TEST_F(MeshRayTest, AMeshThatRendersThroughItsTriangleCacheAnswersFromTheCacheExceptForPickRays)
{
    C3dTriangleMesh m;
    Floor(m, 0);
    Finish(m);
    // The cache holds one face at y = 1 instead of the floor at y = 0.
    auto* cache = new STriangleCache;
    ASSERT_TRUE(cache->Allocate(1, 3, 3, 3));
    const C3dVector p[3] = {C3dVector(0, 1, 0), C3dVector(0.06, 1, 0), C3dVector(0, 1, 0.06)};
    for (uint32_t i = 0; i < 3; ++i) {
        cache->VertexEntry(i)->position = cache->VertexEntry(i)->displaced = p[i];
        *cache->Normal(i) = C3dVector(0, 1, 0);
        STriangleCache::SetFaceVertex(*cache->Face(0), i, int32_t(i), int32_t(i), int32_t(i));
    }
    cache->SetGridCounts(1, 1, 1, 2, 2, 2);
    m.SetTriangleCache(cache);
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, &m, true);
    for (const bool mt : {false, true}) {
        SRay ray = Down(0.01, 0.01);
        ASSERT_TRUE(mt ? m.IntersectNearestMT(ray) : m.IntersectNearest(ray));
        EXPECT_DOUBLE_EQ(ray.hitDistance, 4.0);
        EXPECT_EQ(ray.hitObject, &m);
    }
    SRay pick = Down(0.01, 0.01);
    pick.pick = 1;
    ASSERT_TRUE(m.IntersectNearest(pick));
    EXPECT_DOUBLE_EQ(pick.hitDistance, 5.0);
}

TEST_F(MeshRayTest, AHitHeldForALaterGridCellIsFoundThereByTheOptimizer)
{
    // A long floor along x and a small triangle beside the ray inside its box: the scene grid
    // has three cells on x, the ray meets the floor in the last one, so the mesh holds the hit
    // found from the first cell until the walk gets there. A post at the far end, beside the
    // ray, gives the box its height. Alone, the floor is tested once over the whole grid.
    C3dTriangleMesh m;
    Floor(m, 0, 0, 30);
    ASSERT_EQ(m.AddTriangle(C3dVector(29, 0, 0), C3dVector(30, 0, 0), C3dVector(29, 2, 0)), 0);
    Finish(m);
    C3dTriangleMesh beside;
    ASSERT_EQ(beside.AddTriangle(C3dVector(15, 1, 1.8), C3dVector(15.1, 1, 1.8), C3dVector(15, 1, 1.9)), 0);
    Finish(beside);
    for (int form = 0; form < 4; ++form) {
        const bool mt = (form & 1) != 0, alone = (form & 2) != 0;
        CGridOptimizer grid;
        ASSERT_TRUE(grid.Reset());
        ASSERT_TRUE(grid.AddObject(&m));
        if (!alone) {
            ASSERT_TRUE(grid.AddObject(&beside));
        }
        ASSERT_TRUE(grid.Build());
        EXPECT_EQ(grid.Dimensions()[0], 3);
        SRay ray = Down(0, 1);
        ray.origin = C3dVector(-1, 1, 1);
        ray.direction = C3dVector(27, -1, 0);  // reaches y = 0 at x = 26
        ray.nearLimit = 1e-4;
        ray.farLimit = ray.nearestLimit = 1e30;
        ray.mode = 1;
        ASSERT_TRUE(mt ? grid.NearestHitMT(ray) : grid.NearestHitST(ray)) << mt << alone;
        EXPECT_EQ(ray.hitObject, &m);
        EXPECT_NEAR(ray.hitDistance, 1.0, 1e-9);
    }
}

TEST_F(MeshRayTest, WorldBoundsComeFromTheTriangleCacheWhenThereIsOne)
{
    C3dTriangleMesh m;
    Floor(m, 0);
    Finish(m);
    m.GetTransform().mainMatrix.m[3][0] = 10.0;
    m.GetTransform().validBits = 0;
    m.GetTransform().MainMatrixToParts();
    m.MarkDirty();
    const SBoundingBox own = m.WorldBounds();
    EXPECT_NEAR(own.min.x, 10 - 0.02, 1e-9);
    auto* cache = new STriangleCache;
    ASSERT_TRUE(cache->Allocate(1, 3, 3, 3));
    const C3dVector p[3] = {C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1)};
    for (uint32_t i = 0; i < 3; ++i) {
        cache->VertexEntry(i)->position = p[i];
        *cache->Normal(i) = C3dVector(0, 1, 0);
        STriangleCache::SetFaceVertex(*cache->Face(0), i, int32_t(i), int32_t(i), int32_t(i));
    }
    cache->SetScale(2.0f);  // displaced up to y = 2, then 1% wider
    m.SetTriangleCache(cache);
    const SBoundingBox& viaCache = m.WorldBounds();
    EXPECT_NEAR(viaCache.min.x, 10 - 0.01, 1e-9);
    EXPECT_NEAR(viaCache.max.x, 11 + 0.01, 1e-9);
    EXPECT_NEAR(viaCache.max.y, 2 + 0.02, 1e-9);
    std::unique_ptr<C3dObject> fresh(m.CreatorCallback());
    ASSERT_NE(dynamic_cast<C3dTriangleMesh*>(fresh.get()), nullptr);
    EXPECT_EQ(static_cast<C3dTriangleMesh*>(fresh.get())->FaceCount(), 0u);
}

namespace {

// The two faces of cell (i, j) of a lattice of (n + 1) x (n + 1) vertices, split along the
// diagonal from (i, j) to (i + 1, j + 1).
void MeshRayQuad(C3dTriangleMesh& m, int32_t n, int32_t i, int32_t j)
{
    const int32_t w = n + 1;
    const int32_t a = j * w + i, b = a + 1, c = a + w, d = c + 1;
    SMeshFace f;
    f.vertex[0] = a, f.vertex[1] = c, f.vertex[2] = d;
    m.faces.push_back(f);
    f.vertex[0] = a, f.vertex[1] = d, f.vertex[2] = b;
    m.faces.push_back(f);
}

// Every cell's two faces, row by row.
void MeshRayLattice(C3dTriangleMesh& m, int32_t n)
{
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i)
            MeshRayQuad(m, n, i, j);
}

// A flat floor of 24 x 24 unit quads at y = 0 (exact normals and distances) with copies of
// some of its faces: one in the middle of the table, one at its end, and a third copy of one
// face, so that rays at shared corners and edges and at copied faces meet several faces at one
// distance.
constexpr int32_t kMeshRayTieFloorSize = 24;
void MeshRayTieFloor(C3dTriangleMesh& m)
{
    const int32_t n = kMeshRayTieFloorSize, w = n + 1;
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < w; ++i)
            m.vertices.emplace_back(i, 0, j);
    const auto quad = [&](int32_t i, int32_t j) { MeshRayQuad(m, n, i, j); };
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < n; ++i)
            quad(i, j);
        if (j == n / 2)
            for (int32_t i = 0; i < n; i += 3)
                quad(i, (i * 7) % n);
    }
    for (int32_t i = 1; i < n; i += 2)
        quad(i, (i * 5) % n);
    m.faces.push_back(m.faces[100]);
}

// The tie floor with 12 standing triangles at random (faces that lie across cells and project
// on every axis), and far, one triangle well off below it.
void MeshRayStandingTieFloor(C3dTriangleMesh& m, C3dTriangleMesh& far, std::mt19937& random)
{
    MeshRayTieFloor(m);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double span = kMeshRayTieFloorSize;
    for (int k = 0; k < 12; ++k) {
        const int32_t first = int32_t(m.vertices.size());
        const double x = unit(random) * span, z = unit(random) * span;
        m.vertices.emplace_back(x, 0, z);
        m.vertices.emplace_back(x + unit(random) * 4 - 2, 3, z + unit(random) * 4 - 2);
        m.vertices.emplace_back(x + unit(random) * 4 - 2, unit(random) * 3, z + unit(random) * 4 - 2);
        SMeshFace f;
        f.vertex[0] = first, f.vertex[1] = first + 1, f.vertex[2] = first + 2;
        m.faces.push_back(f);
    }
    (void)far.AddTriangle(C3dVector(60, -5, 60), C3dVector(61, -5, 60), C3dVector(60, -5, 61));
}

// The scene grid over m, and other beside it when given.
void MeshRayGrid(CGridOptimizer& grid, C3dTriangleMesh& m, C3dTriangleMesh* other)
{
    ASSERT_TRUE(grid.Reset());
    ASSERT_TRUE(grid.AddObject(&m));
    if (other) {
        ASSERT_TRUE(grid.AddObject(other));
    }
    ASSERT_TRUE(grid.Build());
}

// A mesh whose single-face test the brute-force search below calls directly.
class CFaceTestMesh : public C3dTriangleMesh {
public:
    bool Test(uint32_t face, const C3dVector& o, const C3dVector& d, double low, double high,
              SMeshSavedHit& out) const
    {
        return TestFace_(face, o, d, low, high, out);
    }
    // The face of the last single-thread nearest hit.
    int32_t LastFace() const { return savedHit_.face; }
    // Every face's test in face order within [low, 1e30], a later face replacing an earlier one
    // at the same distance.
    SMeshSavedHit BruteNearest(const C3dVector& o, const C3dVector& d, double low = 0.0) const
    {
        SMeshSavedHit nearest, h;
        for (uint32_t f = 0; f < faces.size(); ++f)
            if (Test(f, o, d, low, nearest.face >= 0 ? nearest.distance : 1e30, h))
                nearest = h;
        return nearest;
    }
};

// The most children the walk's stack has room for.
constexpr uint32_t kMeshRayWalkStack = C3dTriangleMesh::kTreeWalkStack;

// Whether the mesh hits the ray (its window taken to 1e30) at the distance and face of the test
// of every face in order (BruteNearest); answers whether it hit. r names the ray.
bool MeshRayHitsAsEveryFaceDoes(CFaceTestMesh& m, SRay ray, int r)
{
    ray.farLimit = ray.nearestLimit = 1e30;
    const SMeshSavedHit nearest = m.BruteNearest(ray.origin, ray.direction);
    const bool hit = m.IntersectNearest(ray);
    EXPECT_EQ(hit, nearest.face >= 0) << "ray " << r;
    if (hit && nearest.face >= 0) {
        EXPECT_EQ(ray.hitDistance, nearest.distance) << "ray " << r;
        EXPECT_EQ(C3dTriangleMesh::HitFace(ray), nearest.face) << "ray " << r;
    }
    return hit;
}

// Walks the box tree from the root: every node's box holds its children's and each leaf's
// faces' corners; answers the number of times each face is listed and the most children that
// the nodes on one path from the root to a leaf pass by (what the walk's stack must hold), and
// where given, the leaves that name their faces and those that list them.
uint32_t MeshTreeCheck(const C3dTriangleMesh& m, std::vector<uint32_t>& listed, size_t* namedLeaves = nullptr,
                       size_t* listedLeaves = nullptr)
{
    listed.assign(m.faces.size(), 0);
    const SMeshTreeNode* nodes = m.BoxTreeNodes();
    if (!nodes)
        return 0;
    struct SAt {
        uint32_t node, depth;
    };
    std::vector<SAt> todo{{0, 0}};
    uint32_t deepest = 0;
    size_t reached = 0;
    while (!todo.empty()) {
        const SAt at = todo.back();
        todo.pop_back();
        ++reached;
        EXPECT_LT(at.node, m.BoxTreeNodeCount());
        const SMeshTreeNode& n = nodes[at.node];
        uint32_t children = 0;
        for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k)
            children += n.lo[0][k] <= n.hi[0][k] ? 1 : 0;
        const uint32_t waiting = at.depth + (children > 0 ? children - 1 : 0);
        for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k) {
            const auto holds = [&](const C3dVector& v) {
                const double c[3] = {v.x, v.y, v.z};
                for (int axis = 0; axis < 3; ++axis)
                    if (!(n.lo[axis][k] <= c[axis] && c[axis] <= n.hi[axis][k]))
                        return false;
                return true;
            };
            if (n.lo[0][k] > n.hi[0][k])  // unused
                continue;
            if (n.Count(k) == 0) {
                const SMeshTreeNode& child = nodes[n.Inner(k)];
                for (uint32_t s = 0; s < SMeshTreeNode::kWidth; ++s)
                    for (int axis = 0; axis < 3; ++axis)
                        if (child.lo[axis][s] <= child.hi[axis][s]) {
                            EXPECT_LE(n.lo[axis][k], child.lo[axis][s]);
                            EXPECT_GE(n.hi[axis][k], child.hi[axis][s]);
                        }
                todo.push_back({n.Inner(k), waiting});
                continue;
            }
            deepest = std::max(deepest, waiting);
            const bool named = n.Count(k) > SMeshTreeNode::kListedMost;
            if (size_t* leaves = named ? namedLeaves : listedLeaves)
                ++*leaves;
            EXPECT_LE(n.Faces(k), named ? SMeshTreeNode::kNamedMost : SMeshTreeNode::kListedMost);
            for (uint32_t i = 0; i < n.Faces(k); ++i) {
                const uint32_t face = n.LeafFace(k, i, m.BoxTreeFaces().data());
                if (face >= m.faces.size()) {
                    ADD_FAILURE() << "face " << face << " beyond the table";
                    continue;
                }
                ++listed[face];
                for (int c = 0; c < 3; ++c)
                    EXPECT_TRUE(holds(m.vertices[size_t(m.faces[face].vertex[c])])) << "face " << face;
            }
        }
    }
    // Every node below the root holds three faces or more in its leaves unless two or more of
    // its children are nodes: the node table is sized for that. It holds the nodes reached and
    // no other.
    EXPECT_LE(reached, m.BoxTreeFaces().size() / 3 * 2 + 3);
    EXPECT_EQ(reached, m.BoxTreeNodeCount());
    return deepest;
}

} // namespace

TEST_F(MeshRayTest, TheTreeGivesTheNearestHitOfEveryFaceOnRandomRays)
{
    // Bumpy height fields (60 x 60 quads: 7200 faces, one build thread; 160 x 160: 51200
    // faces, built on several threads where there are processors) with a few standing and
    // slanted triangles, so that faces lie across cells and project on every axis.
    for (const int32_t n : {60, 160}) {
        SCOPED_TRACE(n);
        CFaceTestMesh m;
        std::mt19937 random(46);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        const int32_t w = n + 1;
        const double step = 30.0 / n;
        for (int32_t j = 0; j < w; ++j)
            for (int32_t i = 0; i < w; ++i)
                m.vertices.emplace_back(i * step, 3.0 * std::sin(i * step * 0.6) * std::cos(j * step * 0.4) + unit(random),
                                        j * step);
        MeshRayLattice(m, n);
        for (int k = 0; k < 40; ++k) {
            const int32_t first = int32_t(m.vertices.size());
            const C3dVector at(unit(random) * 30, unit(random) * 4 - 2, unit(random) * 30);
            for (int c = 0; c < 3; ++c)
                m.vertices.emplace_back(at.x + unit(random) * 6 - 3, at.y + unit(random) * 6,
                                        at.z + unit(random) * 6 - 3);
            SMeshFace f;
            f.vertex[0] = first, f.vertex[1] = first + 1, f.vertex[2] = first + 2;
            m.faces.push_back(f);
        }
        Finish(m);
        const int32_t* dims = m.GridDimensions();
        ASSERT_EQ(dims[0], n == 60 ? 25 : 30);
        // Every cell lists its faces in ascending order, whichever thread found them.
        for (int32_t z = 0; z < dims[2]; ++z)
            for (int32_t y = 0; y < dims[1]; ++y)
                for (int32_t x = 0; x < dims[0]; ++x) {
                    const SMeshGridCell* cell = m.GridCell(x, y, z);
                    const uint32_t* list = m.GridFaceIndices() + cell->start;
                    ASSERT_TRUE(std::adjacent_find(list, list + cell->count, std::greater_equal<uint32_t>()) ==
                                list + cell->count);
                }

        const auto corner = [&](uint32_t face, int c) { return m.vertices[size_t(m.faces[face].vertex[c])]; };
        int32_t hits = 0;
        const int rays = n == 60 ? 1600 : 500;
        for (int r = 0; r < rays; ++r) {
            C3dVector o(unit(random) * 40 - 5, unit(random) * 20 - 5, unit(random) * 40 - 5);
            C3dVector d;
            const int kind = r % 4;
            if (kind == 0) {
                d = C3dVector(unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5);
            } else {
                // Aimed at a corner or an edge point of a face, where the test's edge tolerance
                // decides; kind 3 along an axis through that point.
                const uint32_t face = uint32_t(unit(random) * double(m.faces.size())) % uint32_t(m.faces.size());
                const double s = kind == 1 ? 0.0 : unit(random);
                const C3dVector a = corner(face, 0), b = corner(face, 1 + r % 2);
                const C3dVector target(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
                if (kind == 3) {
                    const int axis = r / 4 % 3;
                    d = C3dVector(axis == 0 ? 1 : 0, axis == 1 ? -1 : 0, axis == 2 ? 1 : 0);
                    o = C3dVector(target.x - 20 * d.x, target.y - 20 * d.y, target.z - 20 * d.z);
                } else {
                    d = C3dVector(target.x - o.x, target.y - o.y, target.z - o.z);
                }
            }
            SRay ray = Down(0, 0);
            ray.origin = o;
            ray.direction = d;
            hits += MeshRayHitsAsEveryFaceDoes(m, ray, r) ? 1 : 0;
        }
        EXPECT_GT(hits, rays / 2);
    }
}

TEST_F(MeshRayTest, OnExactTiesTheTreeTakesTheLastFaceAsTheTestOfEveryFaceInOrderDoes)
{
    // A flat floor of 24 x 24 unit quads (exact normals and distances) with copies of some of
    // its faces: one in the middle of the table, one at its end, and a third copy of one face,
    // so that rays at shared corners and edges and at copied faces meet several faces at one
    // distance, in different leaves of the tree.
    CFaceTestMesh m;
    const int32_t n = kMeshRayTieFloorSize;
    MeshRayTieFloor(m);
    Finish(m);
    std::vector<uint32_t> listed;
    size_t namedLeaves = 0, listedLeaves = 0;
    MeshTreeCheck(m, listed, &namedLeaves, &listedLeaves);
    EXPECT_TRUE(std::all_of(listed.begin(), listed.end(), [](uint32_t k) { return k == 1; }));
    // Both kinds of leaf: a cell's two faces named, the copies listed.
    EXPECT_GT(namedLeaves, 0u);
    EXPECT_GT(listedLeaves, 0u);

    std::mt19937 random(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int ties = 0;
    for (int r = 0; r < 1500; ++r) {
        // At a lattice corner, an edge midpoint or a quad's diagonal midpoint.
        const double x = int(unit(random) * n) + (r % 3 == 1 ? 0.5 : 0.0);
        const double z = int(unit(random) * n) + (r % 3 == 2 ? 0.5 : 0.0);
        const C3dVector target(x, 0, z);
        const C3dVector d(unit(random) - 0.5, -0.2 - unit(random), unit(random) - 0.5);
        const C3dVector o(target.x - 10 * d.x, target.y - 10 * d.y, target.z - 10 * d.z);
        const SMeshSavedHit nearest = m.BruteNearest(o, d);
        uint32_t atNearest = 0;
        SMeshSavedHit h;
        for (uint32_t f = 0; f < m.faces.size(); ++f)
            atNearest += m.Test(f, o, d, nearest.distance, nearest.distance, h) ? 1 : 0;
        ties += atNearest > 1 ? 1 : 0;
        SRay ray = Down(0, 0);
        ray.origin = o;
        ray.direction = d;
        ray.farLimit = ray.nearestLimit = 1e30;
        ASSERT_EQ(m.IntersectNearest(ray), nearest.face >= 0) << "ray " << r;
        if (nearest.face < 0)
            continue;
        EXPECT_EQ(ray.hitDistance, nearest.distance) << "ray " << r;
        EXPECT_EQ(C3dTriangleMesh::HitFace(ray), nearest.face) << "ray " << r;
        EXPECT_EQ(ray.hit.objectPoint.x, nearest.point.x) << "ray " << r;
        EXPECT_EQ(ray.hit.objectPoint.z, nearest.point.z) << "ray " << r;
    }
    EXPECT_GT(ties, 1000);
}

TEST_F(MeshRayTest, TheTreeListsEveryFaceThatCanBeHitOnceAndStaysShallow)
{
    struct SCase {
        const char* what;
        uint32_t copies;      // of one triangle: every centre equal
        bool brokenFaces;     // a face off the vertex table and one of no area
    };
    for (const SCase& c : {SCase{"copies of one face", 3000, false}, SCase{"two faces", 2, false},
                           SCase{"faces that cannot be hit", 5, true}}) {
        SCOPED_TRACE(c.what);
        CFaceTestMesh m;
        m.vertices = {C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1), C3dVector(2, 0, 0)};
        SMeshFace f;
        f.vertex[0] = 0, f.vertex[1] = 2, f.vertex[2] = 1;
        for (uint32_t k = 0; k < c.copies; ++k)
            m.faces.push_back(f);
        if (c.brokenFaces) {
            SMeshFace off = f, flat = f;
            off.vertex[2] = 7;
            flat.vertex[1] = 1;
            flat.vertex[2] = 3;  // corners 0, 1 and 3 lie on one line
            m.faces.insert(m.faces.begin() + 1, {off, flat});
        }
        Finish(m);
        std::vector<uint32_t> listed;
        const uint32_t depth = MeshTreeCheck(m, listed);
        EXPECT_LE(depth, kMeshRayWalkStack);
        for (uint32_t face = 0; face < m.faces.size(); ++face)
            EXPECT_EQ(listed[face], (c.brokenFaces && (face == 1 || face == 2)) ? 0u : 1u) << face;
        SRay ray = Down(0.25, 0.25);
        ASSERT_TRUE(m.IntersectNearest(ray));
        EXPECT_EQ(m.LastFace(), int32_t(m.faces.size() - 1));
        EXPECT_EQ(m.LastFace(), m.BruteNearest(ray.origin, ray.direction).face);
    }

    // A height field large enough for the build to split its work over threads gives the
    // nearest hit of every face.
    CFaceTestMesh big;
    const int32_t n = 380, w = n + 1;
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < w; ++i)
            big.vertices.emplace_back(i, std::sin(i * 0.05) * std::cos(j * 0.07) * 8.0 + ((i * 31 + j * 17) % 7) * 0.1,
                                      j);
    MeshRayLattice(big, n);
    Finish(big);
    std::vector<uint32_t> listed;
    EXPECT_LE(MeshTreeCheck(big, listed), kMeshRayWalkStack);
    EXPECT_TRUE(std::all_of(listed.begin(), listed.end(), [](uint32_t k) { return k == 1; }));
    ExpectSlantedRaysHitAsEveryFace(big, n, 30, 0.1, 11);
}

TEST_F(MeshRayTest, SmallTreesWithAnyNumberOfChildrenANodeGiveTheNearestHitOfEveryFace)
{
    // Meshes of 1 to 48 faces (scattered triangles, some of them copies, or strips of a
    // lattice) make nodes of every number of children, with leaves and nodes side by side.
    std::mt19937 random(8);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<bool> seen(SMeshTreeNode::kWidth + 1, false);
    for (uint32_t count = 1; count <= 48; ++count)
        for (const bool strip : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (strip ? " faces of a strip" : " scattered faces"));
            CFaceTestMesh m;
            if (strip) {
                const int32_t n = int32_t(count);  // a strip of n x 1 quads, only its first count faces
                for (int32_t j = 0; j < 2; ++j)
                    for (int32_t i = 0; i <= n; ++i)
                        m.vertices.emplace_back(i, unit(random), j);
                for (int32_t i = 0; i < n; ++i)
                    MeshRayQuad(m, n, i, 0);
                m.faces.resize(count);
            } else {
                for (uint32_t f = 0; f < count; ++f) {
                    if (f % 5 == 4) {  // a copy: same box, same centre
                        m.faces.push_back(m.faces[f - 1]);
                        continue;
                    }
                    const int32_t first = int32_t(m.vertices.size());
                    const C3dVector at(unit(random) * 10, unit(random) * 4, unit(random) * 10);
                    for (int c = 0; c < 3; ++c)
                        m.vertices.emplace_back(at.x + unit(random) * 4 - 2, at.y + unit(random), at.z + unit(random) * 4 - 2);
                    SMeshFace face;
                    face.vertex[0] = first, face.vertex[1] = first + 1, face.vertex[2] = first + 2;
                    m.faces.push_back(face);
                }
            }
            Finish(m);
            std::vector<uint32_t> listed;
            EXPECT_LE(MeshTreeCheck(m, listed), kMeshRayWalkStack);
            EXPECT_TRUE(std::all_of(listed.begin(), listed.end(), [](uint32_t k) { return k == 1; }));
            const SMeshTreeNode* nodes = m.BoxTreeNodes();
            ASSERT_NE(nodes, nullptr);
            // The nodes the walk reaches (those whose children were pulled up are not).
            for (std::vector<uint32_t> todo{0}; !todo.empty();) {
                const SMeshTreeNode& nd = nodes[todo.back()];
                todo.pop_back();
                uint32_t children = 0;
                for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k) {
                    children += nd.lo[0][k] <= nd.hi[0][k] ? 1 : 0;
                    if (nd.Count(k) == 0 && nd.First(k) != 0)
                        todo.push_back(nd.Inner(k));
                }
                seen[children] = true;
            }
            for (int r = 0; r < 60; ++r) {
                const uint32_t face = uint32_t(r) % count;
                const C3dVector a = m.vertices[size_t(m.faces[face].vertex[0])];
                const C3dVector b = m.vertices[size_t(m.faces[face].vertex[1 + r % 2])];
                const double s = r % 3 == 0 ? 0.0 : unit(random);  // a corner or along an edge
                const C3dVector target(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z));
                const C3dVector o(unit(random) * 16 - 3, 8 + unit(random) * 4, unit(random) * 16 - 3);
                SCOPED_TRACE(testing::Message() << "ray " << r);
                ExpectHitAsEveryFace(m, o, C3dVector(target.x - o.x, target.y - o.y, target.z - o.z));
            }
        }
    for (uint32_t children = 1; children <= SMeshTreeNode::kWidth; ++children)
        EXPECT_TRUE(seen[children]) << "no node of " << children << " children";
}

TEST_F(MeshRayTest, FacesThatCannotBeHitAreLeftOutOfTheTreeWhicheverBuildThreadMeetsThem)
{
    // A height field of 180,000 faces (listed by several threads where there are processors)
    // with faces off the vertex table scattered through it, the first and the last among them.
    CFaceTestMesh m;
    const int32_t n = 300, w = n + 1;
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < w; ++i)
            m.vertices.emplace_back(i, std::sin(i * 0.05) * std::cos(j * 0.07) * 8.0, j);
    MeshRayLattice(m, n);
    std::vector<bool> broken(m.faces.size(), false);
    for (size_t f = 0; f < m.faces.size(); f += 997)
        broken[f] = true;
    broken.back() = true;
    for (size_t f = 0; f < m.faces.size(); ++f)
        if (broken[f])
            m.faces[f].vertex[2] = int32_t(m.vertices.size()) + 5;
    Finish(m);
    std::vector<uint32_t> listed;
    MeshTreeCheck(m, listed);
    for (size_t f = 0; f < m.faces.size(); ++f)
        ASSERT_EQ(listed[f], broken[f] ? 0u : 1u) << f;
    ExpectSlantedRaysHitAsEveryFace(m, n, 20, 0.2, 5);
}

TEST_F(MeshRayTest, TheTreeSaysItHasGatheredItsFacesOnEveryWayOutAndSkipsFacesWithoutANormal)
{
    // The face table waits on this signal before it builds the rest: a build that ends early
    // must give it too. A face whose corners meet in one point has no normal and no place in the
    // tree.
    C3dTriangleMesh m;
    const int32_t n = 4, w = n + 1;
    for (int32_t j = 0; j < w; ++j)
        for (int32_t i = 0; i < w; ++i)
            m.vertices.emplace_back(i, 0.0, j);
    MeshRayLattice(m, n);
    m.faces[5].vertex[1] = m.faces[5].vertex[2] = m.faces[5].vertex[0];
    Finish(m);
    std::vector<uint32_t> listed;
    MeshTreeCheck(m, listed);
    for (size_t f = 0; f < m.faces.size(); ++f)
        EXPECT_EQ(listed[f], f == 5 ? 0u : 1u) << f;

    std::atomic<bool> gathered{false};
    EXPECT_EQ(m.BuildBoxTree(&gathered), 0);
    EXPECT_TRUE(gathered.load());
    EXPECT_GT(m.BoxTreeNodeCount(), 0u);

    for (SMeshFace& f : m.faces)  // nothing left that can be hit
        f.vertex[1] = f.vertex[2] = f.vertex[0];
    (void)m.RecomputeFlatNormals(false);
    gathered = false;
    EXPECT_EQ(m.BuildBoxTree(&gathered), 0);
    EXPECT_TRUE(gathered.load());
    EXPECT_EQ(m.BoxTreeNodeCount(), 0u);

    C3dTriangleMesh empty;
    gathered = false;
    EXPECT_EQ(empty.BuildBoxTree(&gathered), 0);
    EXPECT_TRUE(gathered.load());
}

TEST_F(MeshRayTest, TheTreesSinglePrecisionBoxTestsLoseNoHitAtBoxSidesFarOriginsOrTheFloatsLimits)
{
    // Faces in planes whose coordinates floats cannot hold (a floor at y = 0.1, a wall at
    // x = 1.7, a step at z = 2.3) and a slanted face, so that box sides lie a rounding away from
    // the faces and boxes are flat on an axis; once near 0 and once a million away from it,
    // where a float of a coordinate is off by far more than the boxes' widening.
    for (const C3dVector& at : {C3dVector(0, 0, 0), C3dVector(1e6 + 0.37, 0.01, -2.5e5 - 0.11)}) {
        SCOPED_TRACE(at.x);
        const auto p = [&](double x, double y, double z) { return C3dVector(at.x + x, at.y + y, at.z + z); };
        CFaceTestMesh m;
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_EQ(m.AddTriangle(p(0.1 + i, 0.1, 0), p(1.1 + i, 0.1, 0), p(0.1 + i, 0.1, 2)), 0);
            ASSERT_EQ(m.AddTriangle(p(1.1 + i, 0.1, 0), p(1.1 + i, 0.1, 2), p(0.1 + i, 0.1, 2)), 0);
        }
        ASSERT_EQ(m.AddTriangle(p(1.7, 0.1, 0.3), p(1.7, 1.3, 0.3), p(1.7, 0.1, 2.9)), 0);
        ASSERT_EQ(m.AddTriangle(p(1.7, 1.3, 0.3), p(1.7, 1.3, 2.9), p(1.7, 0.1, 2.9)), 0);
        ASSERT_EQ(m.AddTriangle(p(0.3, 0.1, 2.3), p(2.9, 0.1, 2.3), p(0.3, 0.7, 2.3)), 0);
        ASSERT_EQ(m.AddTriangle(p(0.2, 0.3, 0.2), p(2.9, 0.9, 0.4), p(0.5, 1.1, 1.9)), 0);
        Finish(m);

        struct SCase {
            const char* what;
            C3dVector o, d;
            double low;
        };
        std::vector<SCase> cases = {
            {"along the floor's plane", p(0.1, 0.1, 0.7), {1, 0, 0.3}, 0},
            {"in the wall's plane", p(1.7, 0.9, -1), {0, 0, 1}, 0},
            {"in the step's plane", p(-1, 0.4, 2.3), {1, 0, 0}, 0},
            {"straight down on a floor edge", p(1.1, 4, 0.7), {0, -1, 0}, 0},
            {"straight down on the wall's top edge", p(1.7, 4, 1.1), {0, -1, 0}, 0},
            {"behind the origin (negative near limit)", p(1.3, -4, 1.3), {0, -1, 0}, -100},
            {"behind and ahead of the origin", p(0.6, 0.5, 1.2), {0.3, -1, 0.2}, -10},
            {"with subnormal and tiny direction parts", p(2.05, 3, 1.35), {1e-310, -1, -1e-300}, 0},
            {"with a tiny direction", p(1.2, 3, 1.4), {0, -1e-20, 1e-21}, 0},
            {"with direction parts of a few 1e-36", p(1.2, 3, 1.4), {3e-36, -2e-36, 1.9e-36}, 0},
            {"with a direction beyond the floats", p(-2e36, 3e36, 1.0), {1e36, -1.5e36, 0}, 0},
            {"with direction parts whose float inverses are subnormal", p(1.2, 1e29, 1.4), {1e-20, -2e38, 1e-20}, 0},
            {"with a direction part beyond the floats' largest", p(1.2, 1e29, 1.4), {1e-20, -4e38, 1e-20}, 0},
            {"from beyond the floats' range", p(1.3, 1e35, 1.4), {0, -1, 0}, 0},
        };
        // Rays at every corner and edge middle of every face: from close by, from 0 and from
        // far away.
        const C3dVector ways[3] = {{0.3, 0.7, -0.2}, {-0.6, 0.3, 0.45}, {0.1, 1.0, 0.05}};
        for (const SMeshFace& f : m.faces)
            for (int c = 0; c < 3; ++c) {
                const C3dVector a = m.vertices[size_t(f.vertex[c])], b = m.vertices[size_t(f.vertex[(c + 1) % 3])];
                const C3dVector middle(0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z));
                for (const C3dVector& target : {a, middle}) {
                    cases.push_back({"from 0", {0.1, 0.2, 0.3}, {target.x - 0.1, target.y - 0.2, target.z - 0.3}, 0});
                    for (const double distance : {0.7, 3.1, 1e5, 1e8})
                        for (const C3dVector& w : ways) {
                            const C3dVector o(target.x + distance * w.x, target.y + distance * w.y,
                                              target.z + distance * w.z);
                            cases.push_back({"from close by or far away", o, {-w.x, -w.y, -w.z}, 0});
                        }
                }
            }
        // Rays with their origin exactly on a side or corner of each box of the tree.
        const SMeshTreeNode* nodes = m.BoxTreeNodes();
        ASSERT_NE(nodes, nullptr);
        for (std::vector<uint32_t> todo{0}; !todo.empty();) {
            const uint32_t n = todo.back();
            todo.pop_back();
            for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k) {
                if (!(nodes[n].lo[0][k] <= nodes[n].hi[0][k]))
                    continue;
                if (nodes[n].Count(k) == 0)
                    todo.push_back(nodes[n].Inner(k));
                const double x[2] = {nodes[n].lo[0][k], nodes[n].hi[0][k]};
                const double y[2] = {nodes[n].lo[1][k], nodes[n].hi[1][k]};
                const double z[2] = {nodes[n].lo[2][k], nodes[n].hi[2][k]};
                const double mx = 0.5 * (x[0] + x[1]), mz = 0.5 * (z[0] + z[1]);
                for (int s = 0; s < 2; ++s) {
                    cases.push_back({"on a box side x", {x[s], at.y + 3, mz}, {0, -1, 0.01}, 0});
                    cases.push_back({"on a box side y", {at.x - 1, y[s], mz}, {1, 0, 0.05}, 0});
                    cases.push_back({"on a box side z", {mx, at.y + 3, z[s]}, {0.02, -1, 0}, 0});
                    cases.push_back({"at a box corner", {x[s], y[s], z[s]}, {s ? -1.0 : 1.0, -0.5, 0.25}, 0});
                }
            }
        }
        size_t hits = 0;
        for (const SCase& c : cases) {
            SCOPED_TRACE(c.what);
            const SMeshSavedHit nearest = m.BruteNearest(c.o, c.d, c.low);
            SRay ray = Down(0, 0);
            ray.origin = c.o;
            ray.direction = c.d;
            ray.nearLimit = c.low;
            ray.farLimit = ray.nearestLimit = 1e30;
            const bool hit = m.IntersectNearest(ray);
            ASSERT_EQ(hit, nearest.face >= 0);
            if (hit) {
                ++hits;
                EXPECT_EQ(ray.hitDistance, nearest.distance);
                EXPECT_EQ(m.LastFace(), nearest.face);
            }
        }
        EXPECT_GT(hits, cases.size() / 2);
    }
}

TEST_F(MeshRayTest, AMeshReachingBeyondTheFloatsRangeTestsEveryLeafForTheNearestHitOfEveryFace)
{
    // The tie floor (leaves that name their faces and leaves that list them) with one face far
    // beyond the floats' range: every ray then tests every leaf of the tree without its boxes,
    // and gets the nearest hit of every face, of two at one distance the later face.
    CFaceTestMesh m;
    MeshRayTieFloor(m);
    const int32_t first = int32_t(m.vertices.size());
    m.vertices.emplace_back(3e30, 5, 0);
    m.vertices.emplace_back(3e30, 5, 1);
    m.vertices.emplace_back(3e30 + 1e15, 5, 0);
    SMeshFace far;
    far.vertex[0] = first, far.vertex[1] = first + 1, far.vertex[2] = first + 2;
    m.faces.push_back(far);
    Finish(m);
    std::mt19937 random(5);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int hits = 0;
    for (int r = 0; r < 300; ++r) {
        const double x = int(unit(random) * kMeshRayTieFloorSize) + (r % 2 ? 0.5 : 0.0);
        const double z = int(unit(random) * kMeshRayTieFloorSize);
        const C3dVector d(unit(random) - 0.5, -0.2 - unit(random), unit(random) - 0.5);
        const C3dVector o(x - 10 * d.x, -10 * d.y, z - 10 * d.z);
        SRay ray = Down(0, 0);
        ray.origin = o;
        ray.direction = d;
        hits += MeshRayHitsAsEveryFaceDoes(m, ray, r) ? 1 : 0;
    }
    EXPECT_GT(hits, 250);
}

TEST_F(MeshRayTest, TheSceneGridGivesTheMeshsOwnHitWhetherTheMeshIsAloneInItOrCellsAreWalked)
{
    // The tie floor with standing triangles: alone in the scene grid (tested once over the whole
    // grid) and beside a small triangle far off below it (the grid walks its cells and the mesh
    // holds hits found beyond a cell). Either way the grid gives the mesh's own nearest hit:
    // distance, face, point and normal, on exact ties, from outside and from inside the grid.
    CFaceTestMesh m;
    C3dTriangleMesh far;
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double span = kMeshRayTieFloorSize;
    MeshRayStandingTieFloor(m, far, random);
    Finish(m);
    Finish(far);

    for (const bool alone : {true, false}) {
        SCOPED_TRACE(alone);
        CGridOptimizer grid;
        ASSERT_NO_FATAL_FAILURE(MeshRayGrid(grid, m, alone ? nullptr : &far));
        const int32_t* dims = grid.Dimensions();
        EXPECT_GT(dims[0] * dims[1] * dims[2], 1);  // alone too, but then the cells are not walked
        int hits = 0;
        for (int r = 0; r < 900; ++r) {
            // At a lattice corner, an edge midpoint or a diagonal midpoint; from far above or
            // from just above it, inside the grid.
            const double x = int(unit(random) * span) + (r % 3 == 1 ? 0.5 : 0.0);
            const double z = int(unit(random) * span) + (r % 3 == 2 ? 0.5 : 0.0);
            const C3dVector d(unit(random) - 0.5, -0.2 - unit(random), unit(random) - 0.5);
            const double back = r % 2 ? 40.0 : 0.5;
            SRay expected = Down(0, 0);
            expected.origin = C3dVector(x - back * d.x, -back * d.y, z - back * d.z);
            expected.direction = d;
            expected.nearLimit = 1e-4;
            expected.farLimit = expected.nearestLimit = 1e30;
            expected.mode = 1;
            const bool want = m.IntersectNearest(expected);
            const int32_t wantFace = m.LastFace();
            hits += want ? 1 : 0;
            for (const bool mt : {false, true}) {
                SRay ray = expected;
                ray.id = ++nextId_;
                ray.hitObject = nullptr;
                ray.hitDistance = 0;
                ray.hit = SHitData();
                ASSERT_EQ(mt ? grid.NearestHitMT(ray) : grid.NearestHitST(ray), want) << "ray " << r << " mt " << mt;
                if (!want)
                    continue;
                EXPECT_EQ(ray.hitObject, &m);
                EXPECT_EQ(ray.hitDistance, expected.hitDistance) << "ray " << r << " mt " << mt;
                EXPECT_EQ(ray.hit.worldPoint.x, expected.hit.worldPoint.x) << "ray " << r;
                EXPECT_EQ(ray.hit.worldPoint.y, expected.hit.worldPoint.y) << "ray " << r;
                EXPECT_EQ(ray.hit.worldPoint.z, expected.hit.worldPoint.z) << "ray " << r;
                EXPECT_EQ(ray.hit.worldNormal.x, expected.hit.worldNormal.x) << "ray " << r;
                EXPECT_EQ(ray.hit.worldNormal.y, expected.hit.worldNormal.y) << "ray " << r;
                EXPECT_EQ(ray.hit.worldNormal.z, expected.hit.worldNormal.z) << "ray " << r;
                if (!mt) {
                    EXPECT_EQ(m.LastFace(), wantFace) << "ray " << r;
                }
            }
        }
        EXPECT_GT(hits, 800);
    }
}

TEST_F(MeshRayTest, TheWideAndTheFourLaneWalksGiveTheSameHitsAtBoxSidesCornersAndTheFloatsLimits)
{
    if (!MeshWideWalkAvailable())
        GTEST_SKIP() << "this processor has no 256-bit vector walk";
    struct SRestore {
        ~SRestore() { UseMeshWideWalk(true); }
    } restore;
    std::mt19937 random(12);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    // Meshes whose trees hold nodes of every number of children (scattered faces with copies, 1
    // to 40 of them), a tie floor (several faces at one distance), and a bumpy field near 0 and
    // a million away from it (boxes a rounding away from the faces).
    std::vector<std::unique_ptr<CFaceTestMesh>> meshes;
    for (uint32_t count = 1; count <= 40; count += 3) {
        auto m = std::make_unique<CFaceTestMesh>();
        for (uint32_t f = 0; f < count; ++f) {
            if (f % 5 == 4) {
                m->faces.push_back(m->faces[f - 1]);
                continue;
            }
            const int32_t first = int32_t(m->vertices.size());
            const C3dVector at(unit(random) * 10, unit(random) * 4, unit(random) * 10);
            for (int c = 0; c < 3; ++c)
                m->vertices.emplace_back(at.x + unit(random) * 4 - 2, at.y + unit(random), at.z + unit(random) * 4 - 2);
            SMeshFace face;
            face.vertex[0] = first, face.vertex[1] = first + 1, face.vertex[2] = first + 2;
            m->faces.push_back(face);
        }
        meshes.push_back(std::move(m));
    }
    meshes.push_back(std::make_unique<CFaceTestMesh>());
    MeshRayTieFloor(*meshes.back());
    for (const double away : {0.0, 1e6 + 0.37}) {
        auto m = std::make_unique<CFaceTestMesh>();
        const int32_t n = 24;
        for (int32_t j = 0; j <= n; ++j)
            for (int32_t i = 0; i <= n; ++i)
                m->vertices.emplace_back(away + i * 0.3, std::sin(i * 0.7) * std::cos(j * 0.5) + 0.1, j * 0.3 - away);
        MeshRayLattice(*m, n);
        meshes.push_back(std::move(m));
    }
    const double inf = std::numeric_limits<double>::infinity();
    size_t rays = 0, hits = 0;
    std::vector<bool> seen(SMeshTreeNode::kWidth + 1, false);
    for (auto& mesh : meshes) {
        CFaceTestMesh& m = *mesh;
        Finish(m);
        SCOPED_TRACE(testing::Message() << m.faces.size() << " faces");
        const SMeshTreeNode* nodes = m.BoxTreeNodes();
        ASSERT_NE(nodes, nullptr);
        struct SCase {
            C3dVector o, d;
            double low;
        };
        std::vector<SCase> cases;
        // From each corner of every box towards the box and away from it, along its sides
        // (direction parts of 0 and -0) and from the middle of each side, straight and slanted.
        for (std::vector<uint32_t> todo{0}; !todo.empty();) {
            const SMeshTreeNode& nd = nodes[todo.back()];
            todo.pop_back();
            uint32_t children = 0;
            for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k)
                children += nd.lo[0][k] <= nd.hi[0][k] ? 1 : 0;
            seen[children] = true;
            for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k) {
                if (!(nd.lo[0][k] <= nd.hi[0][k]))
                    continue;
                if (nd.Count(k) == 0)
                    todo.push_back(nd.Inner(k));
                const double x[2] = {nd.lo[0][k], nd.hi[0][k]};
                const double y[2] = {nd.lo[1][k], nd.hi[1][k]};
                const double z[2] = {nd.lo[2][k], nd.hi[2][k]};
                const C3dVector middle(0.5 * (x[0] + x[1]), 0.5 * (y[0] + y[1]), 0.5 * (z[0] + z[1]));
                for (int s = 0; s < 8; ++s) {
                    const C3dVector corner(x[s & 1], y[(s >> 1) & 1], z[s >> 2]);
                    const C3dVector in(middle.x - corner.x, middle.y - corner.y, middle.z - corner.z);
                    cases.push_back({corner, in, 0});
                    cases.push_back({corner, {-in.x, -in.y, -in.z}, -3});
                    cases.push_back({corner, {s & 1 ? -0.0 : 0.0, -1, 0}, 0});
                    cases.push_back({corner, {1, 0, -0.0}, 0});
                    cases.push_back({corner, {-0.0, 0, s & 4 ? -1.0 : 1.0}, 0});
                    cases.push_back({{corner.x, corner.y + 5, corner.z}, {0, -1, 0}, 0});
                }
                for (int axis = 0; axis < 3; ++axis)
                    for (int s = 0; s < 2; ++s) {
                        C3dVector o = middle;
                        (axis == 0 ? o.x : axis == 1 ? o.y : o.z) = (axis == 0 ? x : axis == 1 ? y : z)[s];
                        cases.push_back({o, {0.3, -1, 0.2}, 0});
                        cases.push_back({o, {axis == 0 ? 0.0 : 1.0, axis == 1 ? 0.0 : -1.0, axis == 2 ? 0.0 : 0.5}, 0});
                    }
            }
        }
        // Random rays from above, tiny and huge directions, near limits below 0, and rays the
        // walk turns away before it starts (directions of infinity and NaN).
        for (int r = 0; r < 200; ++r) {
            const C3dVector target = m.vertices[size_t(r) % m.vertices.size()];
            const C3dVector d(unit(random) - 0.5, -0.1 - unit(random), unit(random) - 0.5);
            const double scale = r % 4 == 0 ? 1e-30 : r % 4 == 1 ? 1e25 : 1.0;
            const C3dVector o(target.x - 7 * d.x, target.y - 7 * d.y, target.z - 7 * d.z);
            cases.push_back({o, {d.x * scale, d.y * scale, d.z * scale}, r % 3 == 0 ? -2.0 : 0.0});
        }
        // From origins with parts of exactly 0 (products of 0 with the inverse).
        cases.push_back({{0, 6, 0}, {0.4, -1, 0.3}, 0});
        cases.push_back({{0, 0, 0}, {0.5, 0.01, 0.5}, 0});
        cases.push_back({{-0.0, 6, 3}, {0.2, -1, -0.1}, 0});
        cases.push_back({{1, 5, 1}, {0, -inf, 0}, 0});
        cases.push_back({{1, 5, 1}, {std::nan(""), -1, 0}, 0});
        for (const SCase& c : cases) {
            SRay wide = Down(0, 0), narrow = Down(0, 0);
            for (SRay* ray : {&wide, &narrow}) {
                ray->origin = c.o;
                ray->direction = c.d;
                ray->nearLimit = c.low;
                ray->farLimit = ray->nearestLimit = 1e30;
            }
            ASSERT_TRUE(UseMeshWideWalk(true));
            const bool wideHit = m.IntersectNearest(wide);
            const int32_t wideFace = m.LastFace();
            ASSERT_FALSE(UseMeshWideWalk(false));
            narrow.id = ++nextId_;
            ASSERT_EQ(m.IntersectNearest(narrow), wideHit)
                << "ray from " << c.o.x << " " << c.o.y << " " << c.o.z << " along " << c.d.x << " " << c.d.y << " " << c.d.z;
            ++rays;
            if (!wideHit)
                continue;
            ++hits;
            EXPECT_EQ(m.LastFace(), wideFace);
            EXPECT_EQ(std::memcmp(&narrow.hitDistance, &wide.hitDistance, sizeof(double)), 0);
            EXPECT_EQ(std::memcmp(&narrow.hit.objectPoint, &wide.hit.objectPoint, sizeof(C3dVector)), 0);
        }
    }
    EXPECT_GT(hits, rays / 5);
    for (uint32_t children = 1; children <= SMeshTreeNode::kWidth; ++children)
        EXPECT_TRUE(seen[children]) << "no node of " << children << " children";
}

namespace {

// Whether two rays left by a nearest-hit query agree bit for bit in everything the query
// writes: the limits, the hit's object, words, distance and hit block.
::testing::AssertionResult MeshRaySameQueryResult(const SRay& a, const SRay& b)
{
    const auto bits = [](double v) {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        return u;
    };
    if (a.hitObject != b.hitObject || a.subObject[0] != b.subObject[0] || a.subObject[1] != b.subObject[1])
        return ::testing::AssertionFailure() << "hit object or face differs";
    if (bits(a.nearLimit) != bits(b.nearLimit) || bits(a.farLimit) != bits(b.farLimit) ||
        bits(a.nearestLimit) != bits(b.nearestLimit))
        return ::testing::AssertionFailure() << "limits differ: far " << a.farLimit << " / " << b.farLimit;
    if (a.hitObject && (bits(a.hitDistance) != bits(b.hitDistance) || std::memcmp(&a.hit, &b.hit, sizeof a.hit) != 0))
        return ::testing::AssertionFailure() << "hit differs: distance " << a.hitDistance << " / " << b.hitDistance;
    if (std::memcmp(&a.objectOrigin, &b.objectOrigin, sizeof(C3dVector)) != 0 ||
        std::memcmp(&a.objectDirection, &b.objectDirection, sizeof(C3dVector)) != 0)
        return ::testing::AssertionFailure() << "object-space ray differs";
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(MeshRayTest, RayPacketsGiveEveryLaneTheHitOfItsOwnQueryThroughTheMeshAndTheSceneGrid)
{
    // The tie floor with standing triangles (exact ties at shared corners and copied faces),
    // alone in the scene grid (the lanes reach the mesh's batched walk together) and beside a
    // far triangle (the grid's cells, lane after lane). Packets of eight rays: coherent ones
    // (a row of neighbouring directions from one eye, and parallel rays from neighbouring
    // origins, like a tile's shadow rays) and mixed ones (directions of different signs, a
    // window from below 0, a lane along an axis, a lane that misses), and rows just inside and
    // beyond the faces' edges. Each lane ends exactly as the single query of a copy of it, on
    // the four-lane and on the wide walk.
    CFaceTestMesh m;
    C3dTriangleMesh far;
    std::mt19937 random(31);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double span = kMeshRayTieFloorSize;
    MeshRayStandingTieFloor(m, far, random);
    Finish(m);
    Finish(far);
    const bool wideBefore = MeshWideWalkInUse();
    for (const bool wide : {true, false}) {
        if (UseMeshWideWalk(wide) != wide)
            continue;
        for (const bool alone : {true, false}) {
            SCOPED_TRACE(::testing::Message() << "wide " << wide << " alone " << alone);
            CGridOptimizer grid;
            ASSERT_NO_FATAL_FAILURE(MeshRayGrid(grid, m, alone ? nullptr : &far));
            int hits = 0;
            for (int p = 0; p < 240; ++p) {
                const int kind = p % 4;
                SRay rays[SRayPacket::kLanes], expected[SRayPacket::kLanes];
                const double x = int(unit(random) * span) + (p % 2 ? 0.5 : 0.0);
                const double z = int(unit(random) * span);
                const C3dVector eye(x + 3, 9, z - 6);
                for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                    SRay& ray = rays[k];
                    ray = Down(0, 0);
                    ray.mode = 1;
                    ray.nearLimit = 1e-4;
                    ray.farLimit = ray.nearestLimit = 1e30;
                    if (kind == 0) {
                        // A row of an image: one eye, directions a small step apart, aimed at
                        // lattice corners and edges every other lane.
                        ray.origin = eye;
                        const C3dVector target(x + 0.5 * k, 0, z + (k % 2 ? 0.5 : 0.0));
                        ray.direction = target - eye;
                    } else if (kind == 1) {
                        // Shadow rays of neighbouring hits: one direction, origins a step apart.
                        ray.origin = C3dVector(x + 0.25 * k, 0.01 + 0.1 * (k % 3), z + 0.125 * k);
                        ray.direction = C3dVector(-0.3, k == 5 ? -0.8 : 0.8, 0.2);
                        ray.distanceOnly = 1;  // as the benchmark's shadow rays ask
                        if (k == 5)
                            ray.origin.y = 4;  // this one falls back onto the floor
                    } else if (kind == 3) {
                        // Just inside and just beyond a cell's side (lanes 0-3) and its diagonal
                        // (lanes 4-7), within and past the face test's tolerance: the face a lane
                        // takes turns on that tolerance and on the rule for ties.
                        constexpr double kOffsets[4] = {-2e-6, -5e-7, 5e-7, 2e-6};
                        const double i = std::floor(x), along = 0.2 + 0.15 * (k % 4);
                        ray.origin = eye;
                        const C3dVector target = k < 4 ? C3dVector(i + 1 + kOffsets[k], 0, z + along)
                                                       : C3dVector(i + along + kOffsets[k % 4], 0, z + along);
                        ray.direction = target - eye;
                    } else {
                        ray.origin = C3dVector(unit(random) * span, 6, unit(random) * span);
                        ray.direction = C3dVector(unit(random) - 0.5, -0.2 - unit(random), unit(random) - 0.5);
                        if (k == 2)
                            ray.nearLimit = -1.0;
                        if (k == 4)
                            ray.direction = C3dVector(0, -1, 0);
                        if (k == 6)
                            ray.origin = C3dVector(-50, 6, -50);
                    }
                    ray.direction.Normalize();
                    expected[k] = ray;
                    expected[k].id = ++nextId_;
                    ray.id = ++nextId_;
                    const bool want = grid.NearestHitMT(expected[k]);
                    hits += want ? 1 : 0;
                }
                SRayPacket packet;
                for (uint32_t k = 0; k < SRayPacket::kLanes; ++k)
                    packet.lanes[k] = &rays[k];
                packet.count = p % 7 == 6 ? 5 : SRayPacket::kLanes;
                const uint32_t hit = grid.NearestHitPacketMT(packet);
                for (uint32_t k = 0; k < packet.count; ++k) {
                    EXPECT_EQ((hit >> k) & 1u, expected[k].hitObject ? 1u : 0u) << "packet " << p << " lane " << k;
                    EXPECT_TRUE(MeshRaySameQueryResult(rays[k], expected[k])) << "packet " << p << " lane " << k;
                }
                EXPECT_EQ(hit >> packet.count, 0u);
            }
            EXPECT_GT(hits, 1000);
        }
    }
    UseMeshWideWalk(wideBefore);
}

// A mesh at the identity copies a ray of finite parts, none -0, into object space instead of
// taking it through its inverse matrix: the copy must be the product's bits (a +0 part stays
// +0), and rays with a -0 part (which the product may turn into +0) or a mesh that was moved
// must still get the product. The same hits whichever way the ray came.
TEST_F(MeshRayTest, ARayComesIntoObjectSpaceWithTheInverseMatrixsBitsAtTheIdentityAndMoved)
{
    struct SCase {
        C3dVector o, d;
    };
    const SCase cases[] = {
        {{0.5, 5, 0.25}, {0.125, -1, 0.0625}},
        {{-0.0, 5, 1.5}, {0.25, -1, -0.0}},
        {{1.25, 5, 0.0}, {0.0, -1, 0.5}},
        {{1e-300, 5, 1.0}, {-1e-300, -1, 1e-17}},
        {{1.75, 3e5, 0.5}, {-1e-6, -1e5, 3e-7}},
    };
    for (const bool moved : {false, true}) {
        C3dTriangleMesh m;
        Floor(m, 0);
        Finish(m);
        if (moved) {
            ASSERT_EQ(m.MoveTo(C3dVector(0.25, 0, 0)), 0);
        }
        const C34Matrix& inverse = m.GetInverseWorldMatrix();
        ASSERT_EQ(m.GetTransform().WorldIsIdentity(), !moved);
        for (const SCase& c : cases) {
            SRay ray = Down(0, 0);
            ray.origin = c.o;
            ray.direction = c.d;
            SRay product = ray;
            TakeRayIntoObjectSpace(inverse, product);
            m.IntersectNearestMT(ray);
            EXPECT_EQ(std::memcmp(&ray.objectOrigin, &product.objectOrigin, sizeof(C3dVector)), 0) << moved;
            EXPECT_EQ(std::memcmp(&ray.objectDirection, &product.objectDirection, sizeof(C3dVector)), 0) << moved;
        }
    }
}
