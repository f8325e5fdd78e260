/*
 * Checks a triangle cache that keeps base faces, splits them into small displaced ones on demand
 * and finds ray hits through a coarse and a fine grid. The first tests cover its arrays, growth
 * and stale flags. Later ones fill a cache from a list of corner positions, optionally give it a
 * material, an owner and a displacement procedure, then build the grids, refine cells and trace
 * rays. Refined faces are appended behind the base faces, so indexes from baseCount on mean
 * refined geometry. The displacement and material hooks are static, which is why a scope object
 * installs and removes them.
 */
#include "quarn/scene/TriangleCache.h"

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "quarn/scene/Ray.h"
#include "quarn/scene/tests/ObjectFixtures.h"

#include <gtest/gtest.h>

// Free has to cope with arrays that were never allocated, and with being the first call on a
// cache.
TEST(TriangleCache, FreeOnAnEmptyCacheLeavesItEmptyAndNotBuilt)
{
    STriangleCache cache;
    cache.Free();
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.faces.data, nullptr);
    EXPECT_EQ(cache.faces.count + cache.vertices.count + cache.normals.count + cache.texCoords.count, 0u);
}

TEST(TriangleCache, AllocatedArraysStartZeroAndFreeDropsEverything)
{
    STriangleCache cache;
    // The counts are given as faces, vertices, normals and texture coordinates.
    ASSERT_TRUE(cache.Allocate(2, 3, 3, 0));
    EXPECT_EQ(cache.faces.count, 2u);
    EXPECT_EQ(cache.vertices.capacity, 3u);
    EXPECT_EQ(cache.normals.baseCount, 3u);
    EXPECT_EQ(cache.texCoords.data, nullptr);  // an empty array is not allocated
    EXPECT_EQ(cache.VertexEntry(2)->displaced.z, 0.0);
    EXPECT_EQ(cache.Face(1)->faceNormal.x, 0.0);

    cache.VertexEntry(1)->position = C3dVector(1, 2, 3);
    // Vertex reads the position part of the same entry that VertexEntry returns, so the write
    // above is visible here.
    EXPECT_EQ(cache.Vertex(1)->y, 2.0);
    // Set by hand so that the check after Free can pass only if Free clears it.
    cache.built = 1;
    cache.Free();
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.vertices.data, nullptr);
    EXPECT_EQ(cache.faces.capacity, 0u);
    EXPECT_EQ(cache.normals.baseCount, 0u);
}

TEST(TriangleCache, FacesAreFilledSlotBySlotAndCopiedWhole)
{
    STriangleFace face;
    for (uint32_t slot = 0; slot < 3; ++slot)
        STriangleCache::SetFaceVertex(face, slot, int32_t(10 + slot), int32_t(20 + slot), int32_t(30 + slot));
    // The index arrays hold three corners, so slot 3 must be ignored; the values 99 must not turn
    // up in the checks below.
    STriangleCache::SetFaceVertex(face, 3, 99, 99, 99);  // no fourth corner
    // Set before the copy, because CopyFace has to carry the normal along with the nine indexes.
    face.faceNormal = C3dVector(0, 0, 1);
    EXPECT_EQ(face.vertex[2], 12);
    EXPECT_EQ(face.normal[0], 20);
    EXPECT_EQ(face.texCoord[1], 31);

    STriangleFace copy;
    STriangleCache::CopyFace(copy, face);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.vertex[i], face.vertex[i]);
        EXPECT_EQ(copy.normal[i], face.normal[i]);
        EXPECT_EQ(copy.texCoord[i], face.texCoord[i]);
    }
    EXPECT_EQ(copy.faceNormal.z, 1.0);
}

TEST(TriangleCache, AddedElementsFollowTheBaseAndSurviveGrowth)
{
    STriangleCache cache;
    // Room for exactly one element of each kind, so the first Add of every kind has to enlarge its
    // array.
    ASSERT_TRUE(cache.Allocate(1, 1, 1, 1));
    // Written before the growth to show that old contents are carried over.
    cache.Vertex(0)->x = 5;
    // The result is the new element's index: one base vertex, so the added one is number 1.
    // Enlarging may move the array, so a pointer taken from Vertex or Face should not be kept
    // across an Add.
    EXPECT_EQ(cache.AddVertex({C3dVector(7, 0, 0), C3dVector()}), 1);
    EXPECT_EQ(cache.vertices.capacity, 1u + STriangleCache::kElementGrowth);
    // Growth raises count and capacity but not baseCount, which keeps marking where the added
    // elements begin.
    EXPECT_EQ(cache.vertices.baseCount, 1u);
    EXPECT_EQ(cache.Vertex(0)->x, 5.0);
    EXPECT_EQ(cache.Vertex(1)->x, 7.0);
    EXPECT_EQ(cache.AddFace(STriangleFace()), 1);
    EXPECT_EQ(cache.faces.capacity, 1u + STriangleCache::kFaceGrowth);
    EXPECT_EQ(cache.AddNormal(C3dVector(0, 1, 0)), 1);
    EXPECT_EQ(cache.AddTextureCoordinate(C2Vector(0.5f, 0.25f)), 1);
    EXPECT_EQ(cache.TexCoord(1)->y, 0.25f);
}

TEST(TriangleCache, AllocationBuildsTheCacheWithALocatorOverItsVertexEntries)
{
    STriangleCache cache;
    EXPECT_EQ(cache.tolerance, 0.1f);
    EXPECT_EQ(cache.scale, 1.0f);
    ASSERT_TRUE(cache.Allocate(10, 12, 12, 14));
    EXPECT_EQ(cache.faces.count, 10u);
    EXPECT_EQ(cache.vertices.baseCount, 12u);
    EXPECT_EQ(cache.normals.capacity, 12u);
    EXPECT_EQ(cache.texCoords.count, 14u);
    EXPECT_TRUE(cache.IsBuilt());
    ASSERT_NE(cache.locator, nullptr);
    EXPECT_EQ(cache.locator->stride, 2u);

    // Entries are two vectors apart: the locator finds positions, never the displaced copies.
    cache.VertexEntry(3)->position = C3dVector(0.5, 0.25, 2);
    cache.VertexEntry(3)->displaced = C3dVector(7, 7, 7);
    ASSERT_GE(cache.locator->Add(3), 0);
    EXPECT_EQ(cache.locator->Find(0.5, 0.25, 2, 1e-9), 3);
    EXPECT_EQ(cache.locator->Find(7, 7, 7, 1e-9), -1);
}

TEST(TriangleCache, ToleranceIsClampedAndOnlyAChangeMakesTheCacheStale)
{
    struct SCase {
        float given;
        float stored;
    };
    // The range is 0.005 to 0.1, and the comparison is made after clamping: 0.5 becomes 0.1,
    // equals the starting value and leaves the cache built, while 0.001 becomes 0.005 and makes it
    // stale.
    for (const SCase& c : {SCase{0.001f, 0.005f}, SCase{0.5f, 0.1f}, SCase{0.01f, 0.01f}}) {
        STriangleCache cache;
        ASSERT_TRUE(cache.Allocate(1, 3, 1, 0));
        // Set by hand to show that a change of tolerance drops the derived data too, and that an
        // unchanged one keeps it.
        cache.derivedBuilt = 1;
        cache.SetTolerance(c.given);
        EXPECT_EQ(cache.tolerance, c.stored) << c.given;
        EXPECT_EQ(cache.IsBuilt(), c.stored == 0.1f) << c.given;  // 0.1 is the starting value
        EXPECT_EQ(cache.derivedBuilt, c.stored == 0.1f ? 1 : 0);
    }
    STriangleCache cache;
    ASSERT_TRUE(cache.Allocate(1, 3, 1, 0));
    // Bounds include the height that displacement can reach, so a new scale must invalidate the
    // box as well as the cache.
    cache.boxValid = 1;
    cache.SetScale(1.0f);
    EXPECT_TRUE(cache.IsBuilt());
    cache.SetScale(0.5f);
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.boxValid, 0);
}

// ---- Refinement, displacement and ray tests ----

namespace {

// A cache over the given triangles (corner positions in order), one vertex entry per distinct
// position, every normal (0, 1, 0) and texture coordinates (x, z).
struct STriangleSoup {
    std::vector<C3dVector> corners;  // three per face
};

// Merges equal corners, then allocates and fills the cache. For FlatSquare the six corners become
// four points with the indexes 0 1 2 and 0 2 3. It returns void because the fatal ASSERT macros
// need that.
void FillCacheFromSoup(STriangleCache& cache, const STriangleSoup& soup)
{
    std::vector<C3dVector> points;
    std::vector<int32_t> index;
    for (const C3dVector& c : soup.corners) {
        int32_t at = -1;
        for (size_t i = 0; i < points.size(); ++i)
            if (points[i] == c)
                at = int32_t(i);
        if (at < 0) {
            at = int32_t(points.size());
            points.push_back(c);
        }
        index.push_back(at);
    }
    const uint32_t n = uint32_t(points.size());
    ASSERT_TRUE(cache.Allocate(uint32_t(soup.corners.size() / 3), n, n, n));
    for (uint32_t i = 0; i < n; ++i) {
        // Both copies start equal, so an undisplaced cache can be tested before any refinement.
        cache.VertexEntry(i)->position = cache.VertexEntry(i)->displaced = points[i];
        *cache.Normal(i) = C3dVector(0, 1, 0);
        *cache.TexCoord(i) = C2Vector(float(points[i].x), float(points[i].z));
    }
    for (uint32_t f = 0; f < cache.faces.count; ++f) {
        for (uint32_t k = 0; k < 3; ++k) {
            const int32_t v = index[f * 3 + k];
            // One index serves all three arrays, since normals and texture coordinates were filled
            // once per vertex in the same order.
            STriangleCache::SetFaceVertex(*cache.Face(f), k, v, v, v);
        }
        // Comes after the loop because the normal depends on all three corner indexes.
        cache.ComputeFaceNormal(*cache.Face(f), false);
    }
}

// The longest edge is the diagonal, leg times the square root of 2, and it decides how often the
// face is split.
STriangleSoup RightTriangle(double leg)
{
    return {{C3dVector(0, 0, 0), C3dVector(leg, 0, 0), C3dVector(0, 0, leg)}};
}

// Two faces sharing the diagonal of the square [0, s]^2 in the plane y = 0.
STriangleSoup FlatSquare(double s)
{
    return {{C3dVector(0, 0, 0), C3dVector(s, 0, 0), C3dVector(s, 0, s), C3dVector(0, 0, 0), C3dVector(s, 0, s),
             C3dVector(0, 0, s)}};
}

// Brings the cache to its fully refined state. The grids are built first because they supply the
// coarse counts and the face lists that RefineCell works from; a result of 0 means success.
void RefineEverything(STriangleCache& cache)
{
    ASSERT_EQ(cache.BuildGrids(), 0);
    const int32_t* n = cache.CoarseCounts();
    for (int32_t i = 0; i < n[0]; ++i)
        for (int32_t j = 0; j < n[1]; ++j)
            for (int32_t k = 0; k < n[2]; ++k)
                ASSERT_EQ(cache.RefineCell(i, j, k), 0);
}

// Everything is static because the hook is a plain function pointer without a context argument.
// The counter is an ordinary int, so this procedure is for tests on a single thread.
struct SDisplacementCalls {
    static inline int calls = 0;
    static inline double value = 0.5;
    static inline bool hasTexture = true;
    static bool Proc(const C3dAnimBase&, C3dObject&, double, double, double& out)
    {
        ++calls;
        // The value is written even when false is returned, so a cache that ignored the result
        // would visibly move its vertices.
        out = value;
        return hasTexture;
    }
};

// Installs the counting displacement for one test and removes it after.
struct SDisplacementScope {
    // Passing null leaves displacement off but still installs the material creator. The destructor
    // sets both hooks to null rather than to earlier values, so scopes must not be nested. Tests
    // declare the scope first, so that it outlives their caches.
    explicit SDisplacementScope(STriangleCache::CDisplacementProc proc)
    {
        SDisplacementCalls::calls = 0;
        SDisplacementCalls::value = 0.5;
        SDisplacementCalls::hasTexture = true;
        STriangleCache::sDisplacementValue = proc;
        C3dObject::sMaterialCreator = [] { return static_cast<C3dAnimBase*>(new CTestMaterial); };
    }
    ~SDisplacementScope()
    {
        STriangleCache::sDisplacementValue = nullptr;
        C3dObject::sMaterialCreator = nullptr;
    }
};

// World and object space are the same here. The direction is stored as given, so for a direction
// that is not of unit length, distances count in multiples of it.
SRay CacheRay(const C3dVector& o, const C3dVector& d)
{
    SRay ray;
    ray.origin = ray.objectOrigin = o;
    ray.direction = ray.objectDirection = d;
    ray.nearLimit = 0.0;
    ray.farLimit = ray.nearestLimit = 1e30;
    return ray;
}

// The nearest refined face at a distance within the ray's near and nearest-hit limits.
double BruteForceCacheDistance(const STriangleCache& cache, const SRay& ray)
{
    double best = -1;
    STriangleCacheHit h;
    for (uint32_t f = cache.faces.baseCount; f < cache.faces.count; ++f)
        if (cache.TestFace(f, ray.objectOrigin, ray.objectDirection, h) && h.distance >= ray.nearLimit &&
            h.distance <= ray.nearestLimit && (best < 0 || h.distance < best))
            best = h.distance;
    return best;
}

} // namespace

TEST(TriangleCacheRefinement, FacesAreSplitUntilEveryEdgeIsBelowTheTolerance)
{
    struct SCase {
        double leg;
        uint32_t leaves;
    };
    // Legs 0.1: the diagonal 0.141 exceeds 0.1, one split leaves edges 0.05 / 0.071. Legs 0.15:
    // the halves' diagonal 0.106 still exceeds it, so two levels.
    for (const SCase& c : {SCase{0.1, 4}, SCase{0.15, 16}}) {
        STriangleCache cache;
        FillCacheFromSoup(cache, RightTriangle(c.leg));
        // The first three counts are for the coarse grid, the last three for the fine one. With
        // one coarse cell, a single RefineCell handles the whole face.
        cache.SetGridCounts(1, 1, 1, 4, 4, 4);
        RefineEverything(cache);
        // Just the final pieces are appended, not the levels between: 4 after one split, 4 x 4 =
        // 16 after two.
        EXPECT_EQ(cache.faces.count - cache.faces.baseCount, c.leaves) << c.leg;
        EXPECT_EQ(cache.tolerance, 0.1f);
    }
    // A base face smaller than the tolerance is still split, at half its longest edge; the
    // tolerance is the cache's own again afterwards.
    STriangleCache small;
    FillCacheFromSoup(small, RightTriangle(0.001));
    small.SetGridCounts(1, 1, 1, 2, 2, 2);
    RefineEverything(small);
    // A lower bound, because one split leaves the diagonal exactly at the limit of half the
    // longest edge, where rounding can cause a further level.
    EXPECT_GE(small.faces.count - small.faces.baseCount, 4u);
    EXPECT_EQ(small.tolerance, 0.1f);
    // A face without extent never splits forever: it becomes one leaf.
    STriangleCache point;
    // The three equal corners merge into one vertex, so every edge has length 0.
    FillCacheFromSoup(point, {{C3dVector(1, 1, 1), C3dVector(1, 1, 1), C3dVector(1, 1, 1)}});
    point.SetGridCounts(1, 1, 1, 1, 1, 1);
    RefineEverything(point);
    EXPECT_EQ(point.faces.count - point.faces.baseCount, 1u);
}

TEST(TriangleCacheRefinement, NeighboursShareTheirEdgeMidpointAndDisplaceEachVertexOnce)
{
    SDisplacementScope scope(&SDisplacementCalls::Proc);
    CTestObject owner;
    CTestMaterial material;
    STriangleCache cache;
    FillCacheFromSoup(cache, FlatSquare(0.1));
    ASSERT_EQ(cache.SetSource(&material, &owner), 0);
    cache.SetScale(0.2f);
    // Several coarse cells list the same two faces, so the exact counts below also show that a
    // face is split once however many cells ask for it.
    cache.SetGridCounts(2, 2, 2, 4, 4, 4);
    RefineEverything(cache);
    // Four corners, four outer midpoints and the one midpoint of the shared diagonal.
    EXPECT_EQ(cache.vertices.count, 9u);
    EXPECT_EQ(cache.faces.count - cache.faces.baseCount, 8u);
    EXPECT_EQ(SDisplacementCalls::calls, 9);
    for (uint32_t v = 0; v < cache.vertices.count; ++v) {
        const STriangleVertex& e = *cache.VertexEntry(v);
        // The normals are (0, 1, 0), so each vertex rises by value times scale, 0.5 * 0.2 = 0.1,
        // and x stays. The margin allows for the scale being a float.
        EXPECT_NEAR(e.displaced.y, e.position.y + 0.5 * 0.2, 1e-7) << v;
        EXPECT_EQ(e.displaced.x, e.position.x);
    }
    // A refined face's normal comes from the displaced corners.
    EXPECT_NEAR(std::fabs(cache.Face(cache.faces.baseCount)->faceNormal.y), 1.0, 1e-12);
}

TEST(TriangleCacheRefinement, NothingMovesWithoutADisplacementTexture)
{
    struct SCase {
        const char* name;
        bool installed;
        bool hasTexture;
        bool withOwner;
    };
    // Each row removes one of the three things displacement needs and keeps the other two.
    for (const SCase& c : {SCase{"no procedure", false, true, true}, SCase{"no texture", true, false, true},
                           SCase{"no owner", true, true, false}}) {
        SDisplacementScope scope(c.installed ? &SDisplacementCalls::Proc : nullptr);
        SDisplacementCalls::hasTexture = c.hasTexture;
        CTestObject owner;
        CTestMaterial material;
        STriangleCache cache;
        FillCacheFromSoup(cache, FlatSquare(0.3));
        if (c.withOwner) {
            ASSERT_EQ(cache.SetSource(&material, &owner), 0);
        }
        cache.SetGridCounts(2, 2, 2, 4, 4, 4);
        RefineEverything(cache);
        // More than the four base corners proves that splitting took place, so the loop also
        // checks new midpoints.
        ASSERT_GT(cache.vertices.count, 4u) << c.name;
        for (uint32_t v = 0; v < cache.vertices.count; ++v)
            EXPECT_EQ(cache.VertexEntry(v)->displaced, cache.VertexEntry(v)->position) << c.name << " " << v;
    }
}

TEST(TriangleCacheRefinement, InvertedOwnerTakesOneMinusTheValue)
{
    SDisplacementScope scope(&SDisplacementCalls::Proc);
    SDisplacementCalls::value = 0.25;
    CTestObject owner;
    // This flag on the owner turns the value 0.25 into 1 - 0.25 = 0.75; at the default scale 1
    // that is the full height.
    C3dObject::SetAttributeFlag(0x10, &owner, true);
    CTestMaterial material;
    STriangleCache cache;
    FillCacheFromSoup(cache, RightTriangle(0.1));
    ASSERT_EQ(cache.SetSource(&material, &owner), 0);
    RefineEverything(cache);
    EXPECT_NEAR(cache.VertexEntry(0)->displaced.y, 0.75, 1e-12);
}

TEST(TriangleCacheSource, SourceCopiesTheMaterialAndMakesTheGridsStale)
{
    // No displacement is wanted here, but SetSource needs the material creator that the scope
    // installs.
    SDisplacementScope scope(nullptr);
    STriangleCache cache;
    // Without a material the call fails with a nonzero code.
    EXPECT_EQ(cache.SetSource(nullptr, nullptr), 9);
    FillCacheFromSoup(cache, FlatSquare(1));
    ASSERT_EQ(cache.BuildGrids(), 0);
    EXPECT_TRUE(cache.GridsBuilt());
    CTestMaterial material;
    ASSERT_EQ(cache.SetSource(&material, nullptr), 0);  // no owner: the grids stay
    EXPECT_TRUE(cache.GridsBuilt());
    ASSERT_NE(cache.Material(), nullptr);
    // The cache holds a material of its own, so the caller's may change or go away independently.
    EXPECT_NE(cache.Material(), &material);
    CTestObject owner;
    // An owner makes displacement possible, so grids and box computed without one no longer hold.
    ASSERT_EQ(cache.SetSource(&material, &owner), 0);
    EXPECT_FALSE(cache.GridsBuilt());
    EXPECT_EQ(cache.boxValid, 0);
    EXPECT_EQ(cache.Owner(), &owner);
    // Read after the second SetSource, so that whatever that call deletes is not counted; the one
    // deletion expected from Free is the cache's own material.
    const int before = CTestMaterial::deleted;
    cache.Free();
    EXPECT_EQ(CTestMaterial::deleted, before + 1);
}

TEST(TriangleCacheGrids, CoarseCellsListTheFacesOfTheirBoxesAndTheBoxCoversTheDisplacement)
{
    STriangleCache cache;
    FillCacheFromSoup(cache, FlatSquare(1));
    cache.SetScale(0.5f);
    cache.SetGridCounts(4, 2, 4, 8, 8, 8);
    ASSERT_EQ(cache.BuildGrids(), 0);
    // Bounds must allow for the greatest displacement before any vertex is refined. The height 0.5
    // gives a margin of 0.005, the width 1 a margin of 0.01.
    const SBoundingBox& box = cache.GetBounds();
    // y from 0 to 0.5 (normal times scale), then 1% wider on every side.
    EXPECT_NEAR(box.min.y, -0.005, 1e-12);
    EXPECT_NEAR(box.max.y, 0.505, 1e-12);
    EXPECT_NEAR(box.min.x, -0.01, 1e-12);
    // Both faces' boxes cover the whole square at the bottom layer: every bottom cell lists both.
    for (int32_t i = 0; i < 4; ++i)
        for (int32_t k = 0; k < 4; ++k)
            EXPECT_EQ(cache.CoarseCellCount(i, 0, k), 2u);
    // The faces' boxes reach y = 0.5, which lies in the upper layer.
    EXPECT_EQ(cache.CoarseCellCount(0, 1, 0), 2u);
    // A new tolerance makes the grids stale; a refined fine cell only lists faces that touch it.
    ASSERT_EQ(cache.RefineCell(0, 0, 0), 0);
    // Refinement works cell by cell: the neighbouring cell stays unrefined although it lists the
    // same faces.
    EXPECT_TRUE(cache.CellRefined(0, 0, 0));
    EXPECT_FALSE(cache.CellRefined(1, 0, 0));
    EXPECT_GT(cache.FineCellCount(0, 0, 0), 0u);
    // No displacement procedure is installed, so the refined faces stay at y = 0 and the last of
    // the 8 fine layers is empty, while the coarse grid allowed for the full height.
    EXPECT_EQ(cache.FineCellCount(0, 7, 0), 0u);
    cache.SetTolerance(0.05f);
    EXPECT_FALSE(cache.GridsBuilt());
}

// Freeing the cells' face lists empties both grids and leaves them to be filled again: a rebuild
// after it lists the same faces (and the sanitizer build sees no list freed twice or lost).
TEST(TriangleCacheGrids, FreeingTheCellListsEmptiesTheGridsUntilTheyAreBuiltAgain)
{
    STriangleCache cache;
    FillCacheFromSoup(cache, FlatSquare(1));
    cache.SetGridCounts(2, 2, 2, 4, 4, 4);
    ASSERT_EQ(cache.BuildGrids(), 0);
    ASSERT_EQ(cache.RefineCell(0, 0, 0), 0);
    // Remembered so that the rebuilt grid can be compared with the first one.
    const uint32_t listed = cache.CoarseCellCount(0, 0, 0);
    ASSERT_GT(listed, 0u);
    cache.FreeCellLists();
    EXPECT_FALSE(cache.GridsBuilt());
    // The counts can still be read while the grids are not built, and are 0.
    EXPECT_EQ(cache.CoarseCellCount(0, 0, 0), 0u);
    EXPECT_FALSE(cache.CellRefined(0, 0, 0));
    cache.FreeCellLists();  // twice is harmless
    ASSERT_EQ(cache.BuildGrids(), 0);
    EXPECT_EQ(cache.CoarseCellCount(0, 0, 0), listed);
}

TEST(TriangleCacheRays, TheTriangleTestMissesParallelRaysAndReportsWeights)
{
    STriangleCache cache;
    FillCacheFromSoup(cache, RightTriangle(1));
    for (uint32_t v = 0; v < 3; ++v)
        cache.VertexEntry(v)->displaced = cache.VertexEntry(v)->position;
    STriangleCacheHit hit;
    // In the plane of the face: |det| below 1e-10.
    EXPECT_FALSE(cache.TestFace(0, C3dVector(-1, 0, 0.2), C3dVector(1, 0, 0), hit));
    // Both coordinates lie within the legs, but 0.8 + 0.8 = 1.6 exceeds 1, so the point is past
    // the diagonal.
    EXPECT_FALSE(cache.TestFace(0, C3dVector(0.8, 1, 0.8), C3dVector(0, -1, 0), hit));  // outside
    // The remaining weight, 1 - 0.25 - 0.5 = 0.25, belongs to the corner at the origin.
    ASSERT_TRUE(cache.TestFace(0, C3dVector(0.25, 2, 0.5), C3dVector(0, -1, 0), hit));
    EXPECT_DOUBLE_EQ(hit.distance, 2.0);
    EXPECT_FLOAT_EQ(hit.u, 0.25f);  // weight of the corner (1, 0, 0)
    EXPECT_FLOAT_EQ(hit.v, 0.5f);   // weight of the corner (0, 0, 1)
    EXPECT_EQ(hit.point, C3dVector(0.25, 0, 0.5));
    // Behind the origin: the triangle test itself does not look at distances.
    ASSERT_TRUE(cache.TestFace(0, C3dVector(0.25, -2, 0.5), C3dVector(0, -1, 0), hit));
    // The search and the brute-force helper have to apply the ray's limits themselves, since a
    // negative distance still counts as a hit here.
    EXPECT_DOUBLE_EQ(hit.distance, -2.0);
}

TEST(TriangleCacheRays, TheSearchReturnsTheNearestHitWithinTheRaysLimits)
{
    // Two parallel squares at y = 0 and y = 1, given far one first.
    STriangleSoup soup = FlatSquare(1);
    for (C3dVector& c : soup.corners)
        c.y = 1;
    const STriangleSoup lower = FlatSquare(1);
    soup.corners.insert(soup.corners.end(), lower.corners.begin(), lower.corners.end());
    STriangleCache cache;
    FillCacheFromSoup(cache, soup);
    // With scale 0 the bounds gain no height for displacement, leaving two plain squares.
    cache.SetScale(0.0f);
    cache.SetGridCounts(1, 1, 1, 4, 4, 4);
    struct SCase {
        double originY, dirY, nearLimit, nearest;
        double expected;  // -1: no hit
    };
    for (const SCase& c : {SCase{2, -1, 0, 1e30, 1},        // the upper square is nearer
                           SCase{-1, 1, 0, 1e30, 1},        // from below: the lower one
                           SCase{0.5, -1, 0, 1e30, 0.5},    // between them: never the one behind
                           SCase{2, -1, 1.5, 1e30, 2},      // within the near limit: the farther
                           SCase{2, -1, 0, 0.5, -1},        // beyond the look-ahead: nothing
                           SCase{2, 1, 0, 1e30, -1}}) {     // away from both
        // x = 0.3 and z = 0.6 keep the ray off the squares' diagonal and off the edges that
        // halving creates, so no two faces tie for the hit.
        SRay ray = CacheRay(C3dVector(0.3, c.originY, 0.6), C3dVector(0, c.dirY, 0));
        ray.nearLimit = c.nearLimit;
        ray.nearestLimit = c.nearest;
        // Neither BuildGrids nor RefineCell was called: the search prepares what it needs, and
        // later rows reuse what earlier ones refined.
        const bool hit = cache.NearestHitST(ray);
        EXPECT_EQ(hit, c.expected >= 0) << c.originY << " " << c.dirY;
        if (hit && c.expected >= 0) {
            EXPECT_NEAR(cache.hits[0].distance, c.expected, 1e-12);
            // The reported face is a refined one, not the base face it came from.
            EXPECT_GE(cache.hits[0].face, int32_t(cache.faces.baseCount));
        }
    }
}

namespace {

// A displaced bumpy surface: a 4x4 quad grid of [-1, 1]^2 refined at 0.1 with the height field
// sin(5u) cos(5v) * 0.3 as the displacement.
bool BumpDisplacement(const C3dAnimBase&, C3dObject&, double u, double v, double& out)
{
    // The product of sine and cosine lies in -1..1 and is mapped to 0..1, so scale 0.3 gives
    // heights from 0 to 0.3. It touches no shared state, which lets several threads call it at
    // once.
    out = 0.5 + 0.5 * std::sin(5 * u) * std::cos(5 * v);
    return true;
}

void FillBumpyCache(STriangleCache& cache, CTestObject& owner, CTestMaterial& material)
{
    STriangleSoup soup;
    // Multiples of 0.5 are exact in binary, so neighbouring quads compute identical corners and
    // these merge: 32 faces over 25 vertices.
    const double step = 0.5;
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 4; ++k) {
            const double x = -1 + i * step, z = -1 + k * step;
            const C3dVector a(x, 0, z), b(x + step, 0, z), c(x + step, 0, z + step), d(x, 0, z + step);
            soup.corners.insert(soup.corners.end(), {a, b, c, a, c, d});
        }
    FillCacheFromSoup(cache, soup);
    ASSERT_EQ(cache.SetSource(&material, &owner), 0);
    cache.SetScale(0.3f);
    cache.SetGridCounts(6, 3, 6, 16, 8, 16);
}

std::vector<SRay> BumpyRays(int n)
{
    // The fixed seed makes repeated calls with the same n return the same rays.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-1.2, 1.2);
    std::vector<SRay> rays;
    for (int i = 0; i < n; ++i) {
        // Origins lie above the greatest height 0.3 and spread to 1.2 on a surface that ends at 1,
        // so the list holds misses as well as hits.
        const C3dVector o(u(rng), 1.5, u(rng));
        C3dVector d(u(rng) * 0.7, -1.0, u(rng) * 0.7);
        rays.push_back(CacheRay(o, d));
    }
    return rays;
}

} // namespace

TEST(TriangleCacheRays, LazyRefinementFindsWhatTheFullyRefinedCacheHolds)
{
    SDisplacementScope scope(&BumpDisplacement);
    CTestObject owner;
    CTestMaterial material;
    // Both caches get the same input. One is refined completely and searched face by face, the
    // other refines cells only as rays reach them.
    STriangleCache full, lazy;
    FillBumpyCache(full, owner, material);
    FillBumpyCache(lazy, owner, material);
    RefineEverything(full);
    int hits = 0;
    for (SRay ray : BumpyRays(300)) {
        const double expected = BruteForceCacheDistance(full, ray);
        const bool hit = lazy.NearestHitST(ray);
        ASSERT_EQ(hit, expected >= 0);
        if (hit) {
            ++hits;
            EXPECT_NEAR(lazy.hits[0].distance, expected, 1e-9);
        }
    }
    // Guards against a pass in which nearly every ray misses and little is compared.
    EXPECT_GT(hits, 100);
}

TEST(TriangleCacheRays, RenderThreadsSharingOneCacheFindTheSingleThreadHits)
{
    SDisplacementScope scope(&BumpDisplacement);
    CTestObject owner;
    CTestMaterial material;
    STriangleCache single, shared;
    FillBumpyCache(single, owner, material);
    FillBumpyCache(shared, owner, material);
    const std::vector<SRay> rays = BumpyRays(400);
    std::vector<double> expected;
    // Misses are stored as -1, so a hit on one side and a miss on the other also fails the
    // distance comparison. The ray is a copy, leaving the list untouched for the threads.
    for (SRay ray : rays)
        expected.push_back(single.NearestHitST(ray) ? single.hits[0].distance : -1.0);

    // Sized before the threads start; each thread then appends to its own element, so no lock is
    // needed.
    std::vector<std::vector<double>> found(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < rays.size(); ++i) {
                // Each thread traces all 400 rays but starts 50 further on than the one before, so
                // different unrefined cells are requested at the same time.
                SRay ray = rays[(i + size_t(t) * 50) % rays.size()];
                // Selects the slot in hits that the threaded search fills, so concurrent threads
                // need different indexes.
                ray.threadIndex = t;
                found[size_t(t)].push_back(shared.NearestHitMT(ray) ? shared.hits[t].distance : -1.0);
            }
        });
    // All threads must have ended before their results are read.
    for (std::thread& th : threads)
        th.join();
    // Undoes the shifted start: for t = 3 and i = 300 the ray is (300 + 150) % 400 = 50.
    for (int t = 0; t < 8; ++t)
        for (size_t i = 0; i < rays.size(); ++i)
            EXPECT_NEAR(found[size_t(t)][i], expected[(i + size_t(t) * 50) % rays.size()], 1e-9) << t << " " << i;
    SRay outside = rays[0];
    // One past the indexes 0 to 7 used above; the search must report no hit for it.
    outside.threadIndex = 8;
    EXPECT_FALSE(shared.NearestHitMT(outside));
}
