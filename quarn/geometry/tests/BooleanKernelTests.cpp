/*
 * Checks the mesh boolean kernel from its point and edge predicates up to whole combines. BoxPiece
 * and SpherePiece turn shared-vertex meshes into pieces whose polygons each own their corners, and
 * the combine tests judge results by measures that do not depend on how the kernel cuts: area,
 * enclosed volume, orientation and owner. Owners are addresses of local ints cast to object
 * pointers, which serve only as tags and must never be followed. CheckClosed answers true for an
 * open piece, so the tests expect false from it where a surface is closed.
 */
#include "quarn/scene/BooleanKernel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/math/34Matrix.h"

namespace {

SMeshBuilder Polygon(std::vector<C3dVector> points)
{
    SMeshBuilder p;
    p.points = std::move(points);
    p.pointCount = uint32_t(p.points.size());
    return p;
}

// The cube cache mesh scaled to the box and made into a piece of free-standing triangles.
SBooleanPiece BoxPiece(const C3dVector& lo, const C3dVector& hi, C3dObject* owner = nullptr)
{
    std::vector<C3dVector> points, normals, tex;
    std::vector<SMeshBuilder> polygons;
    TessellateCubeForCache(points, polygons, normals, tex);
    SBooleanPiece piece;
    for (const SMeshBuilder& indexed : polygons) {
        std::vector<C3dVector> corners;
        for (int32_t i : indexed.pointIndexes) {
            const C3dVector& p = points[size_t(i)];
            // The cached cube spans -0.5 to 0.5, so adding 0.5 gives a fraction of the box: p.x =
            // -0.5 lands on lo.x and 0.5 on hi.x.
            corners.emplace_back(lo.x + (p.x + 0.5) * (hi.x - lo.x), lo.y + (p.y + 0.5) * (hi.y - lo.y),
                                 lo.z + (p.z + 0.5) * (hi.z - lo.z));
        }
        SMeshBuilder polygon = Polygon(corners);
        polygon.owner = owner;
        piece.polygons.push_back(polygon);
    }
    piece.Finalize();
    return piece;
}

SBooleanPiece SpherePiece(int32_t n, C3dObject* owner)
{
    std::vector<C3dVector> points, tex;
    std::vector<SMeshBuilder> polygons;
    const C34Matrix identity;
    TessellateUnitSphere(identity, points, tex, polygons, n);
    SBooleanPiece piece;
    for (const SMeshBuilder& indexed : polygons) {
        std::vector<C3dVector> corners;
        for (int32_t i : indexed.pointIndexes)
            corners.push_back(points[size_t(i)]);
        SMeshBuilder polygon = Polygon(corners);
        polygon.owner = owner;
        piece.polygons.push_back(polygon);
    }
    piece.Finalize();
    return piece;
}

C3dVector Cross(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double Area(const SMeshBuilder& t)
{
    return Cross(t.points[1] - t.points[0], t.points[2] - t.points[0]).Length() * 0.5;
}
// The enclosed volume by the divergence theorem: exact for a closed, consistently turned
// surface even where its triangles meet in T-junctions.
double Volume(const SBooleanPiece& piece)
{
    double sum = 0.0;
    // Each triangle and the origin span a tetrahedron whose signed volume is a sixth of this
    // triple product; the parts outside the surface cancel. The absolute value accepts a surface
    // turned inwards as well as outwards.
    for (const SMeshBuilder& t : piece.polygons)
        sum += C3dVector::Dot(t.points[0], Cross(t.points[1], t.points[2])) / 6.0;
    return std::fabs(sum);
}
C3dVector Centroid(const SMeshBuilder& t)
{
    C3dVector c(0, 0, 0);
    for (const C3dVector& p : t.points)
        c = c + p;
    return C3dVector(c.x / double(t.points.size()), c.y / double(t.points.size()), c.z / double(t.points.size()));
}

TEST(BooleanKernel, PredicatesOnAPolygon)
{
    const SMeshBuilder t = Polygon({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    // 1 means strictly inside, 2 on the boundary and 0 outside or off the plane. The slanted edge
    // is x + y = 4, so (2, 2) lies on it and (3, 3), with sum 6, is beyond.
    struct Case {
        const char* what;
        C3dVector p;
        int32_t answer;
    } cases[] = {
        {"inside", {1, 1, 0}, 1},
        {"on an edge", {2, 0, 0}, 2},
        {"on the slanted edge", {2, 2, 0}, 2},
        {"at a corner", {4, 0, 0}, 2},
        {"outside", {3, 3, 0}, 0},
        {"beyond an edge's end on its line", {5, 0, 0}, 0},
        {"off the plane", {1, 1, 0.001}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PointInPolygon(c.p, t), c.answer);
    }
    // An edge through the plane inside the polygon, one ending on the plane, one missing it.
    C3dVector at;
    EXPECT_EQ(EdgeCrossesPolygon({{1, 1, -1}, {1, 1, 3}}, t, at), 1);
    EXPECT_NEAR(at.z, 0.0, 1e-12);
    EXPECT_EQ(EdgeCrossesPolygon({{2, 0, 5}, {2, 0, 0}}, t, at), 2);
    EXPECT_EQ(EdgeCrossesPolygon({{3, 3, -1}, {3, 3, 1}}, t, at), 0);
    EXPECT_EQ(EdgeCrossesPolygon({{1, 1, 1}, {1, 1, 2}}, t, at), 0);
    // An edge lying in the polygon's plane answers 0 even though it runs inside the triangle.
    EXPECT_EQ(EdgeCrossesPolygon({{1, 1, 0}, {2, 1, 0}}, t, at), 0);

    // Parallel segments: overlapping, touching end to end, apart, and off each other's line.
    EXPECT_EQ(SegmentsOverlap({{0, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}), 1);
    EXPECT_EQ(SegmentsOverlap({{0, 0, 0}, {2, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}), 2);
    EXPECT_EQ(SegmentsOverlap({{0, 0, 0}, {1, 0, 0}}, {{2, 0, 0}, {3, 0, 0}}), 0);
    EXPECT_EQ(SegmentsOverlap({{0, 0, 0}, {2, 0, 0}}, {{0, 1, 0}, {2, 1, 0}}), 0);
}

TEST(BooleanKernel, ClassifiesAgainstAClosedPiece)
{
    const SBooleanPiece cube = BoxPiece({0, 0, 0}, {2, 2, 2});
    // Added to x, this puts the ray's second point beyond the box in every case: the smallest x,
    // 0.5, becomes 10.5, past the face at x = 2.
    const double far = 10.0;
    struct Case {
        const char* what;
        C3dVector p;
        int32_t answer;
    } cases[] = {
        {"centre", {1, 1, 1}, 1},
        {"inside, its ray through a shared edge", {0.5, 1, 1}, 1},
        {"outside the box", {3, 1, 1}, -1},
        {"in the box's reach but beyond", {1, 2.5, 1}, -1},
        {"on a face", {2, 1, 1}, -2},
        {"on a face's diagonal", {1, 1, 0}, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 1 is inside, -1 outside and -2 on the surface. The rays from (1, 1, 1) and (0.5, 1, 1)
        // leave through (2, 1, 1), the middle of a face, where its two triangles share their
        // diagonal; counting a crossing for both would give an even number and turn inside into
        // outside.
        EXPECT_EQ(ClassifyPoint(c.p, C3dVector(c.p.x + far, c.p.y, c.p.z), cube), c.answer);
    }
}

TEST(BooleanKernel, ClosedAndOpenPieces)
{
    const C3dVector a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(0, 0, 1);
    SBooleanPiece tetra;
    tetra.polygons = {Polygon({a, c, b}), Polygon({a, b, d}), Polygon({a, d, c}), Polygon({b, c, d})};
    EXPECT_FALSE(CheckClosed(tetra));
    EXPECT_EQ(tetra.open, 0);
    EXPECT_TRUE(tetra.HasPolygonBounds());
    tetra.polygons.pop_back();
    // The first CheckClosed left boxes for four polygons, so they are dropped along with the
    // removed face.
    tetra.polygonBounds.clear();
    EXPECT_TRUE(CheckClosed(tetra));
    EXPECT_EQ(tetra.open, 1);
    // Corners within the point tolerance close the surface all the same.
    SBooleanPiece cube = BoxPiece({0, 0, 0}, {1, 1, 1});
    // The triangles hold their own corners, so this moves one copy and opens a gap of 0.000004 to
    // the neighbours.
    cube.polygons[0].points[0].x += 0.000004;
    EXPECT_FALSE(CheckClosed(cube));
}

TEST(BooleanKernel, PieceCopyAppendAndFinalize)
{
    SBooleanPiece empty;
    EXPECT_EQ(empty.Finalize(), -1);
    SBooleanPiece a = BoxPiece({0, 0, 0}, {1, 1, 1});
    a.open = 1;
    SBooleanPiece copy;
    copy.Copy(a);
    EXPECT_EQ(copy.count, 12);
    EXPECT_EQ(copy.open, 1);
    copy.Copy(copy);
    EXPECT_EQ(copy.count, 12);
    copy.Copy(empty);
    EXPECT_EQ(copy.count, 0);
    EXPECT_TRUE(copy.polygons.empty());

    SBooleanPiece b = BoxPiece({2, 0, 0}, {3, 1, 1});
    a.Append(b);
    // Appending a piece to itself adds nothing: the 24 is a's own 12 and b's 12.
    a.Append(a);
    EXPECT_EQ(a.count, 24);
    EXPECT_FALSE(a.HasPolygonBounds());
    // Without polygon boxes a copy leaves the open byte.
    SBooleanPiece c;
    c.Copy(a);
    EXPECT_EQ(c.open, 0);
    ASSERT_EQ(a.Finalize(), 1);
    EXPECT_EQ(a.bounds.max.x, 3.0);
}

TEST(BooleanKernel, SplitTrianglesKeepOrientationAreaAndTextureMap)
{
    SMeshBuilder t = Polygon({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}});
    // Each texture value is the point divided by 4, a linear map, so a correct interpolation at
    // any new point gives the same ratio: (2, 2, 0) must get (0.5, 0.5, 0).
    t.values = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    t.valueCount = 3;
    int owner = 0;
    t.owner = reinterpret_cast<C3dObject*>(&owner);
    t.filled = 0;
    const C3dVector n = PolygonNormal(t);
    struct Case {
        const char* what;
        std::vector<SPointEdge> segments;
    } cases[] = {
        {"edge to edge", {{{2, 0, 0}, {0, 2, 0}}}},
        {"corner to edge", {{{0, 0, 0}, {2, 2, 0}}}},
        {"inner polyline", {{{1, 1, 0}, {2, 1, 0}}, {{2, 1, 0}, {1, 2, 0}}}},
        {"a segment equal to an edge is ignored", {{{4, 0, 0}, {0, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SBooleanContext context;
        std::vector<SMeshBuilder> fragments;
        SplitPolygon(context, t, c.segments, fragments);
        ASSERT_FALSE(fragments.empty());
        double area = 0.0;
        for (const SMeshBuilder& f : fragments) {
            EXPECT_GT(C3dVector::Dot(PolygonNormal(f), n), 0.99);
            EXPECT_EQ(f.owner, t.owner);
            EXPECT_EQ(f.filled, 0);
            area += Area(f);
            ASSERT_EQ(f.valueCount, f.pointCount);
            for (uint32_t k = 0; k < f.pointCount; ++k) {
                EXPECT_NEAR(f.values[k].x, f.points[k].x / 4.0, 1e-12);
                EXPECT_NEAR(f.values[k].y, f.points[k].y / 4.0, 1e-12);
            }
        }
        // The triangle's area is 4 x 4 / 2 = 8, so a lost or doubled fragment would show here; the
        // ignored segment must leave the full area too.
        EXPECT_NEAR(area, 8.0, 1e-9);
    }
}

TEST(BooleanKernel, CombinesBoxesByVolume)
{
    // [0,2]^3 and [1,3]^3: intersection 1, A minus B 7, union 15.
    struct Case {
        // Each box holds 8 and they share 1: 8 - 1 = 7 and 8 + 8 - 1 = 15.
        int32_t operation;
        double volume;
    } cases[] = {{kBooleanCombineIntersect, 1.0}, {kBooleanCombineSubtract, 7.0}, {kBooleanCombineUnion, 15.0}};
    // One context serves the three operations and the replaced operand below, so leftovers from an
    // earlier combine must not affect the next.
    SBooleanContext context;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        SBooleanPiece a = BoxPiece({0, 0, 0}, {2, 2, 2});
        SBooleanPiece b = BoxPiece({1, 1, 1}, {3, 3, 3});
        SBooleanPiece result;
        BooleanCombine(context, a, b, c.operation, result);
        ASSERT_GT(result.count, 0);
        EXPECT_TRUE(result.HasPolygonBounds());
        EXPECT_NEAR(Volume(result), c.volume, 1e-9);
    }
    // The result may replace an operand.
    SBooleanPiece a = BoxPiece({0, 0, 0}, {2, 2, 2});
    SBooleanPiece b = BoxPiece({1, 1, 1}, {3, 3, 3});
    BooleanCombine(context, a, b, kBooleanCombineSubtract, a);
    EXPECT_NEAR(Volume(a), 7.0, 1e-9);
}

TEST(BooleanKernel, SphereMinusCube)
{
    int sphereTag = 0, cubeTag = 0;
    C3dObject* sphere = reinterpret_cast<C3dObject*>(&sphereTag);
    C3dObject* cube = reinterpret_cast<C3dObject*>(&cubeTag);
    SBooleanPiece a = SpherePiece(16, sphere);
    // The cube's face at x = 0.5 lies inside the sphere, its corners about 0.87 from the centre,
    // and its face at x = 1.5 lies outside, so the cut leaves a notch with cube fragments as its
    // walls.
    SBooleanPiece b = BoxPiece({0.5, -0.5, -0.5}, {1.5, 0.5, 0.5}, cube);
    SBooleanPiece original = b;
    SBooleanContext context;
    SBooleanPiece result;
    BooleanCombine(context, a, b, kBooleanCombineSubtract, result);
    int fromSphere = 0, fromCube = 0;
    for (const SMeshBuilder& f : result.polygons) {
        const C3dVector c = Centroid(f);
        if (f.owner == sphere) {
            ++fromSphere;
            // No remaining sphere fragment may have its centroid in the notch; the 1e-6 margin
            // lets one lie on its walls.
            EXPECT_FALSE(c.x > 0.5 + 1e-6 && std::fabs(c.y) < 0.5 - 1e-6 && std::fabs(c.z) < 0.5 - 1e-6);
            continue;
        }
        ASSERT_EQ(f.owner, cube);
        ++fromCube;
        EXPECT_LT(c.Length(), 1.0);
        // Reversed: it faces the opposite way from the cube face it came from.
        for (const SMeshBuilder& face : original.polygons)
            if (PointInPolygon(c, face) == 1) {
                // Only a face with the centroid strictly inside is compared, which leaves out
                // neighbours it merely touches.
                EXPECT_LT(C3dVector::Dot(PolygonNormal(f), PolygonNormal(face)), -0.99);
            }
    }
    EXPECT_GT(fromSphere, 0);
    EXPECT_GT(fromCube, 0);
    EXPECT_FALSE(CheckClosed(result));
}

TEST(BooleanKernel, TwoCubesSharingAFaceKeepItOnceAsA)
{
    int tagA = 0, tagB = 0;
    C3dObject* ownerA = reinterpret_cast<C3dObject*>(&tagA);
    SBooleanPiece a = BoxPiece({0, 0, 0}, {1, 1, 1}, ownerA);
    SBooleanPiece b = BoxPiece({1, 0, 0}, {2, 1, 1}, reinterpret_cast<C3dObject*>(&tagB));
    SBooleanContext context;
    SBooleanPiece result;
    BooleanCombine(context, a, b, kBooleanCombineUnion, result);
    double sharedArea = 0.0, total = 0.0;
    for (const SMeshBuilder& f : result.polygons) {
        total += Area(f);
        bool onShared = true;
        for (const C3dVector& p : f.points)
            onShared = onShared && std::fabs(p.x - 1.0) < 1e-12;
        if (onShared) {
            sharedArea += Area(f);
            EXPECT_EQ(f.owner, ownerA);
        }
    }
    EXPECT_NEAR(sharedArea, 1.0, 1e-9);
    // Each cube has area 6; keeping one of the two copies of the shared face leaves 12 - 1 = 11.
    EXPECT_NEAR(total, 11.0, 1e-9);
}

TEST(BooleanKernel, PassCutsTouchingBoxesButNotApartOnes)
{
    SBooleanContext context;
    SBooleanPiece a = BoxPiece({0, 0, 0}, {1, 1, 1});
    SBooleanPiece touching = BoxPiece({1, 0.25, 0.25}, {2, 0.75, 0.75});
    EXPECT_EQ(IntersectMeshTrianglePairs(context, a, touching), 1);
    EXPECT_FALSE(context.segments.empty());
    EXPECT_EQ(context.scratchSize, 100u);
    EXPECT_EQ(context.scratchEdges[0].size(), 100u);
    EXPECT_EQ(context.scratchCounts[1].size(), 100u);

    SBooleanContext apart;
    // A gap of 0.000001 already counts as apart, though CheckClosed above bridges a shift of
    // 0.000004. The pass still answers 1 and makes one list per triangle of a, 12 in all, but no
    // scratch.
    SBooleanPiece away = BoxPiece({1.000001, 0, 0}, {2, 1, 1});
    EXPECT_EQ(IntersectMeshTrianglePairs(apart, a, away), 1);
    EXPECT_TRUE(apart.segments.empty());
    EXPECT_EQ(apart.segmentsOfA.size(), 12u);
    EXPECT_EQ(apart.scratchSize, 0u);
    EXPECT_TRUE(apart.scratchEdges[0].empty());

    EXPECT_TRUE(BoxesOverlap({{0, 0, 0}, {1, 1, 1}}, {{1, 1, 1}, {2, 2, 2}}));
    EXPECT_FALSE(BoxesOverlap({{0, 0, 0}, {1, 1, 1}}, {{0, 0, 1.5}, {1, 1, 2}}));
}

TEST(BooleanKernel, ScratchGrowsWithTheBusiestPolygonAndNeverShrinks)
{
    SBooleanContext context;
    // The sizes fit six entries per segment of the busiest polygon, with a floor of 100: 16 gives
    // 96 and stays at 100, 17 gives 102, 20 gives 120. The 3 after 17 leaves 102 in place.
    struct Step {
        size_t segments;
        uint32_t size;
    } steps[] = {{0, 100}, {16, 100}, {17, 102}, {3, 102}, {20, 120}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.segments);
        context.segmentsOfA.assign(2, {});
        context.segmentsOfB.assign(1, std::vector<uint32_t>(s.segments));
        SizeTriangulationScratch(context);
        EXPECT_EQ(context.scratchSize, s.size);
        for (const auto& edges : context.scratchEdges)
            EXPECT_EQ(edges.size(), s.size);
    }
    // A polygon with more edges than the scratch holds still splits whole.
    SBooleanContext small;
    small.scratchSize = 1;
    MakeTriangulationScratch(small);
    std::vector<SPointEdge> cuts;
    // Eleven upright cuts at x = 1/3 to 11/3 run from the bottom side to the slanted one, y = 4 -
    // x, and divide the triangle into twelve strips.
    for (int i = 1; i < 12; ++i)
        cuts.push_back({{double(i) / 3.0, 0, 0}, {double(i) / 3.0, 4.0 - double(i) / 3.0, 0}});
    std::vector<SMeshBuilder> fragments;
    SplitPolygon(small, Polygon({{0, 0, 0}, {4, 0, 0}, {0, 4, 0}}), cuts, fragments);
    double area = 0.0;
    for (const SMeshBuilder& f : fragments)
        area += Area(f);
    EXPECT_NEAR(area, 8.0, 1e-9);
}

}  // namespace
