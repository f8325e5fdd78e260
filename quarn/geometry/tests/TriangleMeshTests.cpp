#include "quarn/geometry/3dTriangleMesh.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/geometry/MeshBuildParts.h"

namespace {

class TriangleMeshTest : public PooledTest {
protected:
    // Adds a triangle by positions and answers its face index.
    static uint32_t Tri(C3dTriangleMesh& m, C3dVector a, C3dVector b, C3dVector c)
    {
        EXPECT_EQ(m.AddTriangle(a, b, c), 0);
        return m.FaceCount() - 1;
    }
    // Finishes a filled mesh the way its fillers do.
    static void Finish(C3dTriangleMesh& m)
    {
        m.ComputeBounds();
        m.MarkChanged();
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        ASSERT_EQ(m.RebuildFaceTable(), 0);
    }
};

TEST_F(TriangleMeshTest, TablesGrowInStepsAndInsertionPastTheEndAppends)
{
    C3dTriangleMesh m;
    const C3dVector v(1, 2, 3);
    ASSERT_TRUE(m.AddVertex(&v));
    EXPECT_EQ(m.vertices.capacity(), 300u);
    for (int i = 0; i < 299; ++i)
        ASSERT_TRUE(m.AddVertex(&v));
    ASSERT_TRUE(m.AddVertex(nullptr));  // a full table: reserve only
    EXPECT_EQ(m.VertexCount(), 300u);
    EXPECT_EQ(m.vertices.capacity(), 600u);

    SMeshFace f;
    ASSERT_TRUE(m.AddFace(&f));
    EXPECT_EQ(m.faces.capacity(), 1000u);
    ASSERT_TRUE(m.AppendNormals(nullptr, 5));
    EXPECT_EQ(m.NormalCount(), 0u);
    EXPECT_GE(m.normals.capacity(), 5u);

    ASSERT_TRUE(m.InsertVertex(1000, C3dVector(7, 7, 7)));  // past the end
    EXPECT_EQ(m.GetVertex(300)->x, 7.0);
    ASSERT_TRUE(m.InsertVertex(0, C3dVector(-1, 0, 0)));
    EXPECT_EQ(m.GetVertex(0)->x, -1.0);
    EXPECT_EQ(m.GetVertex(1)->x, 1.0);
    EXPECT_EQ(m.VertexCount(), 302u);

    ASSERT_EQ(m.ResizeArrays(3, 2, 1, 4), 0);
    EXPECT_EQ(m.FaceCount(), 4u);
    EXPECT_EQ(m.GetFace(3)->vertex[2], 0);
    EXPECT_EQ(m.CompactArrays(), 0);
    EXPECT_EQ(m.faces.capacity(), 4u);
    m.ResetGeometry();
    EXPECT_EQ(m.VertexCount() + m.NormalCount() + m.UVCount() + m.FaceCount(), 0u);
    EXPECT_EQ(m.VertexData(), nullptr);

    // Filled a face at a time, the face table doubles up to 8 MB and grows four times over from
    // there, its faces kept.
    C3dTriangleMesh large;
    for (int32_t i = 0; i < 256000; ++i) {
        f.vertex[0] = i;
        ASSERT_TRUE(large.AddFace(&f));
    }
    EXPECT_EQ(large.faces.capacity(), 256000u);
    f.vertex[0] = -5;
    ASSERT_TRUE(large.AddFace(&f));
    EXPECT_EQ(large.faces.capacity(), 1024000u);
    EXPECT_EQ(large.GetFace(0)->vertex[0], 0);
    EXPECT_EQ(large.GetFace(255999)->vertex[0], 255999);
    EXPECT_EQ(large.GetFace(256000)->vertex[0], -5);
}

TEST_F(TriangleMeshTest, BoundsAreWidenedByOnePercentOrByATinyMarginWhenFlat)
{
    const double inf = std::numeric_limits<double>::infinity();
    C3dTriangleMesh empty;
    empty.ComputeBounds();
    EXPECT_EQ(empty.bounds.min.x, inf);
    EXPECT_EQ(empty.bounds.max.z, -inf);
    EXPECT_TRUE(empty.Flags() & C3dObject::kFrameBoundsStale);

    C3dTriangleMesh m;
    Tri(m, C3dVector(0, 2, 0), C3dVector(10, 2, 0), C3dVector(0, 2, 4));
    m.ComputeBounds();
    EXPECT_DOUBLE_EQ(m.bounds.min.x, -0.1);
    EXPECT_DOUBLE_EQ(m.bounds.max.x, 10.1);
    EXPECT_DOUBLE_EQ(m.bounds.max.z, 4.04);
    EXPECT_DOUBLE_EQ(m.bounds.min.y, 2 - 0.0000001);
    EXPECT_DOUBLE_EQ(m.bounds.max.y, 2 + 0.0000001);

    // Under a translation the box moves with the matrix; the previous content is dropped.
    C34Matrix shift;
    shift.m[3][0] = 5;
    SBoundingBox box = C3dObject::ResetBox();
    box.min.x = -1000;
    m.ExtendBounds(box, shift);
    EXPECT_DOUBLE_EQ(box.min.x, 4.9);
    EXPECT_DOUBLE_EQ(box.max.x, 15.1);
}

TEST_F(TriangleMeshTest, TheBoundsOfALargeMeshReadOnSeveralThreadsAreThoseOfOneReadingInOrder)
{
    // Enough vertices for every build thread to read a run; the extremes of each axis lie in
    // different runs, the first run is all not-a-number and others hold some.
    const size_t count = 800000;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    C3dTriangleMesh m;
    m.vertices.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const double t = double(i % 1000) * 0.001;
        m.vertices[i] = i < count / 8 + 5 ? C3dVector(nan, nan, nan) : C3dVector(t, 2.0 + t, -t);
        if (i % 777 == 0)
            m.vertices[i].y = nan;
    }
    m.vertices[count / 8 + 10] = C3dVector(-50.0, 3.0, 0.0);
    m.vertices[count / 2] = C3dVector(0.5, 90.0, -70.0);
    m.vertices[count - 1] = C3dVector(60.0, -4.0, 5.0);
    SBoundingBox expected;
    expected.min = C3dVector(std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::infinity());
    expected.max = C3dVector(-expected.min.x, -expected.min.y, -expected.min.z);
    for (const C3dVector& v : m.vertices) {
        expected.min = C3dVector(std::fmin(expected.min.x, v.x), std::fmin(expected.min.y, v.y),
                                 std::fmin(expected.min.z, v.z));
        expected.max = C3dVector(std::fmax(expected.max.x, v.x), std::fmax(expected.max.y, v.y),
                                 std::fmax(expected.max.z, v.z));
    }
    m.ComputeBounds();
    const double widen[3] = {1.1, 0.94, 0.75};  // 1% of each axis's extent
    EXPECT_DOUBLE_EQ(m.bounds.min.x, expected.min.x - widen[0]);
    EXPECT_DOUBLE_EQ(m.bounds.max.x, expected.max.x + widen[0]);
    EXPECT_DOUBLE_EQ(m.bounds.min.y, expected.min.y - widen[1]);
    EXPECT_DOUBLE_EQ(m.bounds.max.y, expected.max.y + widen[1]);
    EXPECT_DOUBLE_EQ(m.bounds.min.z, expected.min.z - widen[2]);
    EXPECT_DOUBLE_EQ(m.bounds.max.z, expected.max.z + widen[2]);
    EXPECT_EQ(expected.min.x, -50.0);
    EXPECT_EQ(expected.max.y, 90.0);
    EXPECT_EQ(expected.min.z, -70.0);
}

TEST_F(TriangleMeshTest, TheTreesSidesRoundOutwardsToTheNextFloatAsTheLibraryStepDoes)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double flMax = double(std::numeric_limits<float>::max());
    const double flDen = double(std::numeric_limits<float>::denorm_min());
    const double cases[] = {0.0,          -0.0,         1.0,          -1.0,      0.1,          -0.1,
                            1.0 / 3.0,    -2.0 / 3.0,   1e-40,        -1e-40,    0.4 * flDen,  -0.4 * flDen,
                            flDen,        -flDen,       1.5 * flDen,  flMax,     -flMax,       1.5 * flMax,
                            -1.5 * flMax, flMax * (1 + 1e-12), inf, -inf,      16777217.0,   -16777217.0,
                            1e30,         -1e-30,       123456.789,   -0.5};
    for (const double v : cases) {
        const float f = float(v);
        const float below = double(f) > v ? std::nextafter(f, -std::numeric_limits<float>::infinity()) : f;
        const float above = double(f) < v ? std::nextafter(f, std::numeric_limits<float>::infinity()) : f;
        SCOPED_TRACE(v);
        EXPECT_EQ(std::signbit(MeshFloatBelow(v)), std::signbit(below));
        EXPECT_EQ(MeshFloatBelow(v), below);
        EXPECT_EQ(std::signbit(MeshFloatAbove(v)), std::signbit(above));
        EXPECT_EQ(MeshFloatAbove(v), above);
        EXPECT_LE(double(MeshFloatBelow(v)), v);
        EXPECT_GE(double(MeshFloatAbove(v)), v);
    }
    // Every step from every kind of float: zeros, subnormals, the largest, the infinities.
    const float floats[] = {0.0f,  -0.0f, std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                            std::numeric_limits<float>::min(), std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 1.0f, -3.5f};
    for (const float f : floats)
        for (const bool up : {false, true}) {
            const float want = std::nextafter(f, up ? std::numeric_limits<float>::infinity()
                                                    : -std::numeric_limits<float>::infinity());
            SCOPED_TRACE(testing::Message() << f << (up ? " up" : " down"));
            EXPECT_EQ(MeshNextFloat(f, up), want);
            EXPECT_EQ(std::signbit(MeshNextFloat(f, up)), std::signbit(want));
        }
    EXPECT_TRUE(std::isnan(MeshFloatBelow(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE(std::isnan(MeshFloatAbove(std::numeric_limits<double>::quiet_NaN())));
}

TEST_F(TriangleMeshTest, FacesTakeTheirNormalFromTheCornersAndTrianglesShareVertices)
{
    C3dTriangleMesh m;
    const uint32_t f = Tri(m, C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1));
    const SMeshFace& face = *m.GetFace(f);
    EXPECT_EQ(face.faceNormal.x, 0.0);
    EXPECT_EQ(face.faceNormal.y, 1.0);
    EXPECT_EQ(face.faceNormal.z, 0.0);
    for (uint8_t corner : face.cornerFlags)
        EXPECT_EQ(corner, 3);
    EXPECT_EQ(face.flags, 0);

    Tri(m, C3dVector(1, 0, 0), C3dVector(1, 0, 1), C3dVector(0, 0, 1));
    EXPECT_EQ(m.VertexCount(), 4u);
    EXPECT_EQ(m.GetFace(1)->vertex[0], 1);
    EXPECT_EQ(m.GetFace(1)->vertex[2], 2);

    // A degenerate face keeps a zero normal.
    ASSERT_EQ(m.AddFaceByIndices(0, 0, 1), 0);
    EXPECT_EQ(m.GetFace(2)->faceNormal.SquaredMag(), 0.0);
    EXPECT_EQ(m.FindVertex(C3dVector(1, 0, 1)), 3);
    EXPECT_EQ(m.FindVertex(C3dVector(1, 0, 1.001)), -1);
}

// A locator over many points finds what a scan of the query's bucket finds: the first point
// added within tolerance of the query and in its bucket, through every growth of its table.
TEST_F(TriangleMeshTest, ALargeLocatorFindsWhatAScanOfTheBucketFinds)
{
    std::vector<C3dVector> points;
    for (int i = 0; i < 30000; ++i) {
        const double x = (i % 97) * 0.37 - 11.0, y = (i % 89) * (1.0 / 999.0), z = double(i / 97) * 0.013;
        points.emplace_back(x, y, z);
        if (i % 5 == 0)
            points.emplace_back(x + 3e-11, y - 3e-11, z); // a near twin, later in the table
    }
    C3dPointLocator locator(&points[0].x);
    for (size_t i = 0; i < points.size(); ++i)
        ASSERT_GE(locator.Add(int32_t(i)), 0);
    const double tolerance = C3dTriangleMesh::kMatchTolerance;
    const auto scan = [&](const C3dVector& q) {
        for (size_t i = 0; i < points.size(); ++i)
            if (C3dPointLocator::BucketOf(points[i].x, points[i].y, points[i].z) == C3dPointLocator::BucketOf(q.x, q.y, q.z) &&
                std::fabs(points[i].x - q.x) < tolerance && std::fabs(points[i].y - q.y) < tolerance &&
                std::fabs(points[i].z - q.z) < tolerance)
                return int32_t(i);
        return int32_t(-1);
    };
    for (size_t i = 0; i < points.size(); i += 37) {
        const C3dVector& p = points[i];
        for (const C3dVector& q : {p, C3dVector(p.x + 2e-11, p.y, p.z), C3dVector(p.x, p.y + 1e-3, p.z)})
            ASSERT_EQ(locator.Find(q.x, q.y, q.z, tolerance), scan(q)) << i;
    }
    // Many elements under few keys (copies of three points, added by turns): each is found as
    // its first copy, however the probe runs lie after the table has doubled.
    std::vector<C3dVector> copies;
    for (int i = 0; i < 6000; ++i)
        copies.emplace_back(double(i % 3), 0.5, -2.0);
    C3dPointLocator crowded(&copies[0].x);
    for (size_t i = 0; i < copies.size(); ++i)
        ASSERT_GE(crowded.Add(int32_t(i)), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(crowded.Find(double(k), 0.5, -2.0, tolerance), k);
    std::vector<float> uvs;
    for (int i = 0; i < 20000; ++i)
        uvs.insert(uvs.end(), {float(i % 211) / 211.0f, float(i / 211) / 97.0f});
    C2dPointLocator flat(uvs.data());
    for (int32_t i = 0; i < 20000; ++i)
        ASSERT_GE(flat.Add(i), 0);
    for (int32_t i = 0; i < 20000; i += 53)
        EXPECT_EQ(flat.Find(uvs[2 * size_t(i)], uvs[2 * size_t(i) + 1], 1e-7), i) << i;
}

// Find-or-add with the locators' memo answers as a look-up followed by an addition does: the same
// index for every query (near twins within tolerance, a point asked again after others took its
// memo entry, a coordinate a hair below a cell's edge, within tolerance of a point above it), and the same tables, through every growth
// of the tables and of the memo.
TEST_F(TriangleMeshTest, FindOrAddAnswersAsALookUpAndAnAdditionDo)
{
    C3dTriangleMesh remembered, plain;
    ASSERT_EQ(remembered.BuildLocators(), 0);
    ASSERT_EQ(plain.BuildLocators(), 0);
    std::vector<C3dVector> pool;
    for (int i = 0; i < 9000; ++i) {
        const C3dVector p((i % 31) * 0.25 - 3.0, (i / 31 % 29) * (1.0 / 999.0), (i / 899) * 0.5);
        pool.push_back(p);
        if (i % 7 == 0)
            pool.emplace_back(p.x + 4e-11, p.y, p.z - 4e-11);             // within tolerance
        if (i % 11 == 0)
            pool.emplace_back(p.x, p.y + 16.0 / 999.0 - 5e-11, p.z);      // a hair below a cell's edge
    }
    uint64_t seed = 12345;
    const auto next = [&seed](size_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return size_t(seed >> 33) % n;
    };
    for (int q = 0; q < 60000; ++q) {
        // Mostly the neighbourhood of a slowly moving place, as a file's triangles ask.
        const size_t at = std::min(pool.size() - 1, size_t(q) * pool.size() / 60000 + next(200));
        const C3dVector& p = pool[at];
        int32_t got = -1;
        ASSERT_TRUE(remembered.FindOrAddVertex(p, got));
        int32_t want = plain.FindVertex(p);
        if (want < 0) {
            ASSERT_TRUE(plain.AddVertex(&p));
            want = int32_t(plain.VertexCount()) - 1;
        }
        ASSERT_EQ(got, want) << q;
        ASSERT_TRUE(remembered.FindOrAddNormal(p, got));
        want = plain.FindNormal(p);
        if (want < 0) {
            ASSERT_TRUE(plain.AddNormal(&p));
            want = int32_t(plain.NormalCount()) - 1;
        }
        ASSERT_EQ(got, want) << q;
        const float uv[2] = {float(p.x), float(p.y)};
        ASSERT_TRUE(remembered.FindOrAddUV(uv, got));
        want = plain.FindUV(uv);
        if (want < 0) {
            const C2Vector added(uv[0], uv[1]);
            ASSERT_TRUE(plain.AddUV(&added));
            want = int32_t(plain.UVCount()) - 1;
        }
        ASSERT_EQ(got, want) << q;
    }
    ASSERT_EQ(remembered.VertexCount(), plain.VertexCount());
    ASSERT_EQ(remembered.NormalCount(), plain.NormalCount());
    ASSERT_EQ(remembered.UVCount(), plain.UVCount());
    EXPECT_GT(plain.VertexCount(), 4000u);
    for (uint32_t i = 0; i < plain.VertexCount(); ++i)
        ASSERT_EQ(std::memcmp(remembered.GetVertex(i), plain.GetVertex(i), sizeof(C3dVector)), 0) << i;
    // Without locators the same calls scan the tables, with the same answers.
    C3dTriangleMesh scanned;
    for (int k = 0; k < 3; ++k) {
        int32_t index = -1;
        ASSERT_TRUE(scanned.FindOrAddVertex(C3dVector(k % 2, 0, 0), index));
        EXPECT_EQ(index, k % 2);
    }
    EXPECT_FALSE(scanned.LocatorsActive());
}

// The texture-coordinate locator's remembered answers are its look-up's, asked again and again:
// queries that are the table's floats, doubles between floats (one rounds to a stored float but
// lies outside tolerance), values beyond the floats' range, infinities, -0 and NaN.
TEST_F(TriangleMeshTest, TextureCoordinateLocatorRemembersWhatItsLookUpAnswers)
{
    std::vector<float> uvs;
    for (int i = 0; i < 3000; ++i)
        uvs.insert(uvs.end(), {float(i % 61) / 61.0f, float(i / 61) / 53.0f});
    uvs.insert(uvs.end(), {std::numeric_limits<float>::infinity(), -0.0f});
    C2dPointLocator locator(uvs.data());
    for (int32_t i = 0; i < int32_t(uvs.size() / 2); ++i)
        ASSERT_TRUE(locator.Register(i));
    const double tolerance = C3dTriangleMesh::kMatchTolerance;
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 3001; i += 7) {
            const double u = uvs[2 * size_t(i)], v = uvs[2 * size_t(i) + 1];
            const double queries[][2] = {{u, v},         {u + 3e-11, v}, {u, v - 3e-11}, {1e300, v},
                                         {-1e39, u},     {u, std::numeric_limits<double>::quiet_NaN()},
                                         {u, -0.0},      {std::numeric_limits<double>::infinity(), v},
                                         {u * (1 + 1e-8), v}};  // rounds to u's float
            for (const auto& q : queries) {
                SLocatorQuery query;
                EXPECT_EQ(locator.FindRemembered(q[0], q[1], tolerance, uvs.size() / 2, query),
                          locator.Find(q[0], q[1], tolerance))
                    << i << " " << q[0] << " " << q[1];
            }
        }
}

// The cells' table keeps 32 bits of each key: keys that share them share a probe run, and each
// key's elements stay in the order they came through every growth of the table, among the
// elements of many other keys.
TEST_F(TriangleMeshTest, CellKeysSharingTheirUpperBitsKeepTheirElementsInOrder)
{
    CPointLocatorCells cells;
    std::vector<uint64_t> keyOf;
    const uint64_t twins[3] = {0x9E3779B900000001ull, 0x9E3779B900000002ull, 0x9E3779B9FFFFFFFFull};
    uint64_t seed = 7;
    for (int32_t i = 0; i < 40000; ++i) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const uint64_t key = i % 5 < 3 ? twins[i % 5] : seed;
        keyOf.push_back(key);
        ASSERT_TRUE(cells.Add(key, i));
    }
    for (int32_t from : {0, 1, 2, 777, 20000, 39990}) {
        for (const uint64_t key : twins) {
            int32_t want = -1;
            for (int32_t i = from; i < int32_t(keyOf.size()) && want < 0; ++i)
                if (keyOf[size_t(i)] == key)
                    want = i;
            EXPECT_EQ(cells.First(key, [&](int32_t i) { return keyOf[size_t(i)] == key && i >= from; }), want)
                << from;
        }
    }
    EXPECT_EQ(cells.First(0x9E3779B900000003ull, [&](int32_t i) { return keyOf[size_t(i)] == 0x9E3779B900000003ull; }), -1);
}

// When a table gets its first element (or an insertion moves its indices) only that table's
// locator is made anew; the other two keep their cells and memo. Every answer is the one that
// rebuilding all three locators at those points gives: near twins within tolerance, points a
// hair either side of a cell's edge, points asked again, normals emptied and filled again, and a
// vertex inserted at the front.
TEST_F(TriangleMeshTest, ALocatorMadeForOneTableAnswersAsAllThreeRebuilt)
{
    C3dTriangleMesh kept, rebuilt;
    ASSERT_EQ(kept.BuildLocators(), 0);
    ASSERT_EQ(rebuilt.BuildLocators(), 0);
    std::vector<C3dVector> pool;
    const double edge = 16.0 / 999.0;
    for (int i = 0; i < 3000; ++i) {
        const C3dVector p((i % 17) * edge, (i / 17 % 13) * 0.125, (i / 221) * edge);
        pool.push_back(p);
        pool.emplace_back(p.x + 4e-11, p.y - 3e-11, p.z);  // within tolerance, same cell
        pool.emplace_back(p.x - 4e-11, p.y, p.z + 2e-11);  // within tolerance, the cell below
        pool.emplace_back(p.x + 3e-10, p.y, p.z);          // outside tolerance
    }
    uint64_t seed = 99;
    const auto next = [&seed](size_t n) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return size_t(seed >> 33) % n;
    };
    const auto firstOf = [](uint32_t before, uint32_t after) { return before == 0 && after > 0; };
    for (int q = 0; q < 24000; ++q) {
        const C3dVector& p = pool[std::min(pool.size() - 1, size_t(q) * pool.size() / 24000 + next(64))];
        const float uv[2] = {float(p.x), float(p.z)};
        int32_t got = -1, want = -1;
        // Vertices from the start; normals and texture coordinates begin later, after the vertex
        // locator's memo holds answers.
        const uint32_t vertices = rebuilt.VertexCount();
        ASSERT_TRUE(kept.FindOrAddVertex(p, got));
        ASSERT_TRUE(rebuilt.FindOrAddVertex(p, want));
        ASSERT_EQ(got, want) << q;
        if (firstOf(vertices, rebuilt.VertexCount()))
            ASSERT_EQ(rebuilt.BuildLocators(), 0);
        if (q >= 3000) {
            const uint32_t normals = rebuilt.NormalCount();
            ASSERT_TRUE(kept.FindOrAddNormal(p, got));
            ASSERT_TRUE(rebuilt.FindOrAddNormal(p, want));
            ASSERT_EQ(got, want) << q;
            if (firstOf(normals, rebuilt.NormalCount()))
                ASSERT_EQ(rebuilt.BuildLocators(), 0);
        }
        if (q >= 6000) {
            const uint32_t uvs = rebuilt.UVCount();
            ASSERT_TRUE(kept.FindOrAddUV(uv, got));
            ASSERT_TRUE(rebuilt.FindOrAddUV(uv, want));
            ASSERT_EQ(got, want) << q;
            if (firstOf(uvs, rebuilt.UVCount()))
                ASSERT_EQ(rebuilt.BuildLocators(), 0);
        }
        if (q == 12000) {
            ASSERT_EQ(kept.ClearNormals(), 0);
            ASSERT_EQ(rebuilt.ClearNormals(), 0);
        }
        if (q == 18000) {
            ASSERT_TRUE(kept.InsertVertex(0, pool[5]));
            ASSERT_TRUE(rebuilt.InsertVertex(0, pool[5]));
            ASSERT_EQ(rebuilt.BuildLocators(), 0);
        }
        EXPECT_EQ(kept.FindVertex(p), rebuilt.FindVertex(p)) << q;
        EXPECT_EQ(kept.FindNormal(p), rebuilt.FindNormal(p)) << q;
        EXPECT_EQ(kept.FindUV(uv), rebuilt.FindUV(uv)) << q;
    }
    ASSERT_TRUE(kept.LocatorsActive());
    ASSERT_EQ(kept.VertexCount(), rebuilt.VertexCount());
    ASSERT_EQ(kept.NormalCount(), rebuilt.NormalCount());
    ASSERT_EQ(kept.UVCount(), rebuilt.UVCount());
    EXPECT_GT(kept.VertexCount(), 2000u);
    EXPECT_GT(kept.NormalCount(), 1000u);
    for (uint32_t i = 0; i < kept.VertexCount(); ++i)
        ASSERT_EQ(std::memcmp(kept.GetVertex(i), rebuilt.GetVertex(i), sizeof(C3dVector)), 0) << i;
    for (uint32_t i = 0; i < kept.NormalCount(); ++i)
        ASSERT_EQ(std::memcmp(kept.GetNormal(i), rebuilt.GetNormal(i), sizeof(C3dVector)), 0) << i;
    for (uint32_t i = 0; i < kept.UVCount(); ++i)
        ASSERT_EQ(std::memcmp(kept.GetUV(i), rebuilt.GetUV(i), sizeof(C2Vector)), 0) << i;
}

// Locators left to their first use register a table's elements at its first look-up (elements
// added before that included) and answer as locators built at once: near twins, points either
// side of a cell's edge, and a table never looked up in that gets elements meanwhile.
TEST_F(TriangleMeshTest, LocatorsBuiltOnFirstUseAnswerAsLocatorsBuiltAtOnce)
{
    C3dTriangleMesh early, late;
    const double edge = 1.0 / 999.0;
    for (C3dTriangleMesh* mesh : {&early, &late})
        for (int i = 0; i < 600; ++i) {
            const C3dVector p(i % 7 * edge - 3e-11 * (i % 3), i / 7 * 0.01, (i % 5) * 4e-11);
            const C2Vector uv(float(p.x), float(p.y));
            ASSERT_TRUE(mesh->AddVertex(&p));
            ASSERT_TRUE(mesh->AddNormal(&p));
            ASSERT_TRUE(mesh->AddUV(&uv));
        }
    ASSERT_EQ(early.BuildLocators(), 0);
    ASSERT_EQ(late.BuildLocators(true), 0);
    for (C3dTriangleMesh* mesh : {&early, &late}) {
        const C3dVector extra(5, 5, 5);
        ASSERT_TRUE(mesh->AddVertex(&extra));  // before the first vertex look-up
        ASSERT_TRUE(mesh->AddVertex(&extra));  // a twin: the look-up finds the first
    }
    for (int i = 0; i < 1400; ++i) {
        const C3dVector q(i % 9 * edge + (i % 4 - 2) * 2e-11, i / 9 % 90 * 0.01, (i % 5) * 4e-11);
        const float uv[2] = {float(q.x), float(q.y)};
        ASSERT_EQ(late.FindNormal(q), early.FindNormal(q)) << i;
        int32_t a = -1, b = -1;
        ASSERT_TRUE(early.FindOrAddVertex(q, a));
        ASSERT_TRUE(late.FindOrAddVertex(q, b));
        ASSERT_EQ(a, b) << i;
        ASSERT_TRUE(early.FindOrAddUV(uv, a));
        ASSERT_TRUE(late.FindOrAddUV(uv, b));
        ASSERT_EQ(a, b) << i;
    }
    EXPECT_EQ(late.FindVertex(C3dVector(5, 5, 5)), 600);
    EXPECT_TRUE(late.LocatorsActive());
    ASSERT_EQ(late.VertexCount(), early.VertexCount());
    ASSERT_EQ(late.UVCount(), early.UVCount());
    EXPECT_GT(late.VertexCount(), 800u);
}

// A mesh filled one element at a time grows its tables by at least half their size: a large
// import copies them a few dozen times, not once every thousand faces.
TEST_F(TriangleMeshTest, TablesFilledOneAtATimeGrowGeometrically)
{
    C3dTriangleMesh mesh;
    const SMeshFace face{};
    const C3dVector point(1, 2, 3);
    int faceMoves = 0, vertexMoves = 0;
    const void* faces = nullptr;
    const void* vertices = nullptr;
    for (int i = 0; i < 200000; ++i) {
        ASSERT_TRUE(mesh.AddFace(&face));
        ASSERT_TRUE(mesh.AddVertex(&point));
        faceMoves += mesh.GetFace(0) != faces;
        vertexMoves += mesh.GetVertex(0) != vertices;
        faces = mesh.GetFace(0);
        vertices = mesh.GetVertex(0);
    }
    EXPECT_LT(faceMoves, 40);
    EXPECT_LT(vertexMoves, 40);
}

// Resident pages among the whole pages of [from, to), by mincore; SIZE_MAX when it cannot tell.
static size_t TriangleMeshResidentPages(const void* from, const void* to)
{
    const auto a = (reinterpret_cast<uintptr_t>(from) + 4095) / 4096 * 4096;
    const auto b = reinterpret_cast<uintptr_t>(to) / 4096 * 4096;
    if (b <= a)
        return 0;
    std::vector<unsigned char> in((b - a) / 4096);
    if (mincore(reinterpret_cast<void*>(a), b - a, in.data()) != 0)
        return SIZE_MAX;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1u;
    return n;
}

TEST_F(TriangleMeshTest, ATableFilledOneAtATimeHasItsRoomMadeAheadAndGivenBackWhenTheFillingEnds)
{
    void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(probe, MAP_FAILED);
    const bool canPopulate = madvise(probe, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
    munmap(probe, 4096);
    if (!canPopulate)
        GTEST_SKIP() << "the system makes no pages resident on request";
    C3dTriangleMesh mesh;
    ASSERT_EQ(mesh.BuildLocators(), 0);
    SMeshFace face{};
    const uint32_t count = 300000;
    for (uint32_t i = 0; i < count; ++i) {
        face.vertex[0] = int32_t(i);
        ASSERT_TRUE(mesh.AddFace(&face));
    }
    ASSERT_GE(mesh.faces.capacity(), count + (size_t(8) << 20) / sizeof(SMeshFace));
    const char* end = reinterpret_cast<const char*>(mesh.faces.data() + count);
    const char* roomEnd = reinterpret_cast<const char*>(mesh.faces.data() + mesh.faces.capacity());
    // The room ahead of the last face (here to 3.9 MB past it) is made resident though nothing
    // wrote it, beyond the huge page that the last face's write made; nothing beyond two
    // stretches of 2 MB and the huge page that ends them.
    const size_t mb = size_t(1) << 20;
    size_t ahead = 0;
    for (int i = 0; i < 200 && (ahead = TriangleMeshResidentPages(end + 2 * mb, end + 3 * mb)) < mb / 4096 - 1; ++i)
        usleep(10000);
    EXPECT_GE(ahead, mb / 4096 - 1);
    EXPECT_EQ(TriangleMeshResidentPages(end + 6 * mb, roomEnd), 0u);
    // The filling's end gives back every whole page past the last face, and keeps the faces.
    mesh.DropLocators();
    EXPECT_EQ(TriangleMeshResidentPages(end, roomEnd), 0u);
    for (uint32_t i = 0; i < count; i += 997)
        EXPECT_EQ(mesh.faces[i].vertex[0], int32_t(i));
    EXPECT_EQ(mesh.faces[count - 1].vertex[0], int32_t(count - 1));
}

TEST_F(TriangleMeshTest, LocatorBucketsRepeatEverySixteenThousandthsAndSearchOnlyTheirOwnBucket)
{
    const double period = 16.0 / 999.0;
    for (double c : {0.0, 0.3, -2.7, 12.345})
        EXPECT_EQ(C3dPointLocator::BucketOf(c, c + 0.01, c - 0.02),
                  C3dPointLocator::BucketOf(c + 3 * period, c + 0.01 - period, c - 0.02 + 7 * period))
            << c;
    EXPECT_EQ(LocatorBucketCoordinate(0.5 / 999.0), 0);
    EXPECT_EQ(LocatorBucketCoordinate(1.5 / 999.0), 1);
    EXPECT_EQ(LocatorBucketCoordinate(15.5 / 999.0), 15);
    EXPECT_EQ(LocatorBucketCoordinate(16.0 / 999.0 - 1e-9), 0);  // just below a period: bucket 0
    EXPECT_EQ(C2dPointLocator::BucketOf(15.5 / 999.0, 2.5 / 999.0), 15 * 16 + 2);

    // Two vertices within the match tolerance on opposite sides of a bucket edge.
    const C3dVector below(1.0 / 999.0 - 2e-11, 0.5, 0.5);
    const C3dVector above(1.0 / 999.0 + 2e-11, 0.5, 0.5);
    C3dTriangleMesh scanned;
    ASSERT_TRUE(scanned.AddVertex(&below));
    EXPECT_EQ(scanned.FindVertex(above), 0);

    C3dTriangleMesh located;
    ASSERT_EQ(located.BuildLocators(), 0);
    ASSERT_TRUE(located.AddVertex(&below));  // the first vertex rebuilds the locators
    EXPECT_TRUE(located.LocatorsActive());
    EXPECT_EQ(located.FindVertex(below), 0);
    EXPECT_EQ(located.FindVertex(above), -1);
    EXPECT_EQ(located.FindVertex(C3dVector(9, 9, 9)), -1);

    // Later additions are registered even when the table moves as it grows.
    for (int i = 1; i <= 400; ++i) {
        const C3dVector p(i * 0.25, 0, 0);
        ASSERT_TRUE(located.AddVertex(&p));
    }
    EXPECT_EQ(located.FindVertex(C3dVector(100, 0, 0)), 400);
    const C2Vector uv(0.25f, 0.5f);
    ASSERT_TRUE(located.AddUV(&uv));  // the first texture coordinate rebuilds all three
    EXPECT_TRUE(located.LocatorsActive());
    EXPECT_EQ(located.FindVertex(C3dVector(0.25, 0, 0)), 1);
    ASSERT_TRUE(located.InsertVertex(0, C3dVector(-5, 0, 0)));
    EXPECT_EQ(located.FindVertex(C3dVector(0.25, 0, 0)), 2);  // indices after the insertion moved
    EXPECT_EQ(located.CompactArrays(), 0);
    EXPECT_FALSE(located.LocatorsActive());
    EXPECT_EQ(located.FindVertex(above), 1);  // the scan finds it again
}

// A point's cell along one axis: its period of 16 thousandths and its bucket in it, by floor and
// truncation, also at the edges of periods and buckets, for negative, huge and non-finite values
// (bucket 0 of period 0 for the last, which once converted a NaN to an integer).
TEST_F(TriangleMeshTest, LocatorCellsAreThePeriodAndTheBucketOfEachCoordinate)
{
    const auto reference = [](double c) {
        const double t = c * 999.0 * 0.0625;
        const double period = std::floor(t + 0.00001);
        const int64_t whole = std::isfinite(period) && std::fabs(period) < 1e15 ? int64_t(period) : 0;
        const double h = std::trunc(16.0 * (t - period));
        return whole * 16 + (std::isnan(h) || h < 0 ? 0 : (h > 15 ? 15 : int32_t(h)));
    };
    std::vector<double> values = {0.0, -0.0, 1e-300, -1e-300, 1e14, -1e14, 1.6e11, -1.6e11, 1e300, -1e300,
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    for (int k = -40; k <= 40; ++k)
        for (double edge : {k / 999.0, 16.0 * k / 999.0})
            for (double d : {0.0, 1e-12, -1e-12, 1e-9, -1e-9, 1.1e-8, -1.1e-8})
                values.push_back(edge + d);
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 20000; ++i) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        values.push_back((double(state % 2000001) - 1000000.0) * 1e-3 * (i % 2 ? 1.0 : 1e-3));
    }
    for (double c : values)
        ASSERT_EQ(LocatorCellCoordinate(c), reference(c)) << c;
}

TEST_F(TriangleMeshTest, SmoothingMergesFacesWithinTheAngleAndSharesEqualNormals)
{
    // Two faces meeting at a right angle along the edge x = 0..1, z = 0: a floor and a wall.
    auto build = [](C3dTriangleMesh& m) {
        Tri(m, C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1));   // normal (0, 1, 0)
        Tri(m, C3dVector(0, 0, 0), C3dVector(0, 1, 0), C3dVector(1, 0, 0));   // normal (0, 0, 1)
        Finish(m);
    };
    struct SCase {
        double angle;
        uint32_t normals;
    };
    for (const SCase& c : {SCase{0, 2}, SCase{89, 2}, SCase{91, 3}, SCase{180, 3}}) {
        C3dTriangleMesh m;
        build(m);
        m.SetSmoothingAngle(c.angle);
        ASSERT_EQ(m.SmoothNormals(nullptr, false), 0);
        EXPECT_EQ(m.NormalCount(), c.normals) << c.angle;
        const C3dVector& shared = *m.GetNormal(m.GetFace(0)->normal[0]);  // corner on the edge
        if (c.angle > 90) {
            EXPECT_NEAR(shared.y, std::sqrt(0.5), 1e-12);
            EXPECT_NEAR(shared.z, std::sqrt(0.5), 1e-12);
            EXPECT_EQ(m.GetFace(0)->normal[0], m.GetFace(1)->normal[0]);
        } else {
            EXPECT_EQ(shared.y, 1.0);
        }
    }

    C3dTriangleMesh m;
    build(m);
    ASSERT_EQ(m.SmoothNormals(nullptr, false), 0);
    ASSERT_EQ(m.SetSmoothingAll(true), 0);
    EXPECT_TRUE(m.IsSmoothed());
    EXPECT_EQ(m.GetFace(1)->flags & SMeshFace::kSmooth, SMeshFace::kSmooth);
    EXPECT_EQ(m.GetFace(1)->cornerFlags[2], SMeshFace::kCornerNoUV);
    ASSERT_EQ(m.ClearNormals(), 0);
    EXPECT_FALSE(m.IsSmoothed());
    EXPECT_EQ(m.NormalCount(), 0u);
    EXPECT_EQ(m.GetFace(1)->cornerFlags[2], 3);
    EXPECT_EQ(m.GetFace(1)->flags & SMeshFace::kSmooth, 0);
}

TEST_F(TriangleMeshTest, SmoothingAcrossNeighbourMeshesMeetsThemAtTheSharedPlace)
{
    C3dTriangleMesh floor, wall;
    Tri(floor, C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1));
    Tri(wall, C3dVector(0, 0, 0), C3dVector(0, 1, 0), C3dVector(1, 0, 0));
    Finish(floor);
    Finish(wall);
    floor.SetSmoothingAngle(180);
    const std::vector<C3dObject*> group = {&floor, &wall};
    ASSERT_EQ(floor.SmoothNormals(&group, false), 0);
    const C3dVector& edge = *floor.GetNormal(floor.GetFace(0)->normal[1]);  // (1, 0, 0) lies in both
    EXPECT_NEAR(edge.z, std::sqrt(0.5), 1e-12);
    const C3dVector& own = *floor.GetNormal(floor.GetFace(0)->normal[2]);  // (0, 0, 1) only in the floor
    EXPECT_EQ(own.y, 1.0);
}

TEST_F(TriangleMeshTest, TheGridSizeFollowsTheFaceCountAndCellsListTheFacesTouchingThem)
{
    struct SCase {
        uint32_t faces;
        int32_t n;
    };
    for (const SCase& c : {SCase{0, 1}, SCase{9, 1}, SCase{10, 5}, SCase{99, 5}, SCase{100, 10}, SCase{499, 10},
                           SCase{500, 15}, SCase{999, 15}, SCase{1000, 20}, SCase{4999, 20}, SCase{5000, 25},
                           SCase{9999, 25}, SCase{10000, 30}})
        EXPECT_EQ(C3dTriangleMesh::GridResolutionFor(c.faces), c.n) << c.faces;

    // A 10 x 10 floor of 200 triangles in a 10-cell grid: a triangle in one corner square lists
    // in the cells it touches only.
    C3dTriangleMesh m;
    for (int i = 0; i < 10; ++i)
        for (int k = 0; k < 10; ++k) {
            Tri(m, C3dVector(i, 0, k), C3dVector(i + 1, 0, k), C3dVector(i, 0, k + 1));
            Tri(m, C3dVector(i + 1, 0, k), C3dVector(i + 1, 0, k + 1), C3dVector(i, 0, k + 1));
        }
    Finish(m);
    EXPECT_TRUE(m.FaceTableBuilt());
    EXPECT_EQ(m.GridDimensions()[0], 10);
    ASSERT_EQ(m.BoxTreeFaces().size(), 200u);
    int32_t uAxis = -1, vAxis = -1;
    C3dTriangleMesh::ProjectionAxes(m.faces[0].faceNormal, uAxis, vAxis);
    EXPECT_EQ(uAxis, 0);  // projected on x-z
    EXPECT_EQ(vAxis, 2);
    // Every face is in some cell; the flat floor sits in the middle layer only.
    for (int32_t y = 0; y < 10; ++y) {
        const SMeshGridCell* cell = m.GridCell(0, y, 0);
        ASSERT_NE(cell, nullptr);
        if (y == 5)
            EXPECT_GE(cell->count, 2u);
        else
            EXPECT_EQ(cell->count, 0u) << y;
    }
    EXPECT_EQ(m.GridCell(10, 0, 0), nullptr);

    // The face table is built once until a copy or a reset clears it.
    const size_t tableFaces = m.BoxTreeFaces().size();
    Tri(m, C3dVector(20, 0, 0), C3dVector(21, 0, 0), C3dVector(20, 0, 1));
    EXPECT_EQ(m.RebuildFaceTable(), 0);
    EXPECT_EQ(m.BoxTreeFaces().size(), tableFaces);
    // The copy takes the faces' edge marks too (kept beside the faces).
    m.EdgeMarks(200)[1] = C3dTriangleMesh::kEdgeMarked;
    EXPECT_EQ(m.EdgeMarks(201), nullptr);
    C3dTriangleMesh copy;
    ASSERT_EQ(m.CopyValuesTo(&copy), 0);
    EXPECT_EQ(copy.FaceCount(), 201u);
    EXPECT_EQ(copy.BoxTreeFaces().size(), 201u);
    EXPECT_EQ(copy.GridDimensions()[0], 10);
    ASSERT_NE(copy.EdgeMarks(200), nullptr);
    EXPECT_EQ(copy.EdgeMarks(200)[1], C3dTriangleMesh::kEdgeMarked);
    EXPECT_EQ(copy.EdgeMarks(199)[1], 0);
    EXPECT_DOUBLE_EQ(copy.bounds.max.x, 21.21);
}

TEST_F(TriangleMeshTest, NormalAtFindsTheFaceUnderAPointAndItsHeight)
{
    C3dTriangleMesh m;
    // A ramp rising along x: y = x / 2 over x, z in 0..2.
    Tri(m, C3dVector(0, 0, 0), C3dVector(2, 1, 0), C3dVector(0, 0, 2));
    Tri(m, C3dVector(2, 1, 0), C3dVector(2, 1, 2), C3dVector(0, 0, 2));
    // A vertical wall at x = 3 with corners at heights 0, 3 and 0.
    Tri(m, C3dVector(3, 0, 0), C3dVector(3, 3, 1), C3dVector(3, 0, 2));
    C3dVector n, p;
    C3dTriangleMesh unbuilt;
    p = C3dVector(1, 5, 1);
    unbuilt.NormalAtPoint(n, p);
    EXPECT_EQ(n.y, 1.0);
    EXPECT_EQ(p.y, 5.0);

    Finish(m);
    struct SCase {
        C3dVector at;
        double height;
        bool wall;
    };
    for (const SCase& c : {SCase{C3dVector(1, 7, 1), 0.5, false}, SCase{C3dVector(1.5, -3, 0.2), 0.75, false},
                           SCase{C3dVector(3, 0, 1), 1.0, true}})
    {
        p = c.at;
        m.NormalAtPoint(n, p);
        EXPECT_NEAR(p.y, c.height, 1e-9) << c.at.x;
        if (c.wall) {
            EXPECT_NEAR(std::fabs(n.x), 1.0, 1e-12);
        } else {
            EXPECT_GT(n.y, 0.0);
            EXPECT_NEAR(n.y / n.x, -2.0, 1e-9);  // the ramp's normal (-1, 2, 0) / sqrt 5
        }
    }
    // Outside the x-z extent the border column is examined: nothing lies under the point.
    p = C3dVector(-10, 4, 1);
    m.NormalAtPoint(n, p);
    EXPECT_EQ(n.y, 1.0);
    EXPECT_EQ(p.y, 4.0);
}

TEST_F(TriangleMeshTest, IdentityAndSurfaceMappingOverTheBounds)
{
    C3dTriangleMesh m;
    EXPECT_EQ(m.TypeCode(), FourCC("tmsh"));
    EXPECT_EQ(m.SubTypeCode(), 0u);
    C3dObject::SetAttributeFlag(C3dObject::kStone, &m, true);
    EXPECT_EQ(m.SubTypeCode(), FourCC("stne"));
    EXPECT_FALSE(m.IsClosed());
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kSolid, &m, true);
    EXPECT_TRUE(m.IsClosed());

    m.bounds.min = C3dVector(-1, 0, 2);
    m.bounds.max = C3dVector(3, 1, 6);
    double u, v;
    C3dVector tu, tv, p;
    ASSERT_TRUE(m.PointToUV(C3dVector(0, 0.5, 5), u, v, tu, tv, 0));
    EXPECT_DOUBLE_EQ(u, 0.25);
    EXPECT_DOUBLE_EQ(v, 0.75);
    EXPECT_EQ(tv.z, -1.0);
    ASSERT_TRUE(m.UVToPoint(u, v, p, 0));
    EXPECT_DOUBLE_EQ(p.x, 0.0);
    EXPECT_DOUBLE_EQ(p.y, 0.0);
    EXPECT_DOUBLE_EQ(p.z, 5.0);
}

} // namespace

namespace {

class TriangleMeshInstanceTest : public PooledTest {};

TEST_F(TriangleMeshInstanceTest, ScratchExistsOnlyWithSeveralProcessors)
{
    struct SCase {
        uint32_t processors;
        bool scratch;
    } const cases[] = {{1, false}, {2, true}, {8, true}};
    for (const SCase& c : cases) {
        C3dTriangleMeshInstance instance(c.processors);
        EXPECT_EQ(instance.scratchVectors != nullptr, c.scratch) << c.processors;
        for (uint32_t* a : instance.scratchWords)
            EXPECT_EQ(a != nullptr, c.scratch);
        for (uint64_t* a : instance.scratchLongs)
            EXPECT_EQ(a != nullptr, c.scratch);
        if (c.scratch) {
            EXPECT_EQ(instance.scratchLongs[1][c.processors - 1], 0u);
        }
        EXPECT_EQ(instance.scratchVector.x, 0.0);
        EXPECT_EQ(instance.TypeCode(), FourCC("tmin"));
        EXPECT_EQ(instance.RecomputeFlatNormals(false), kErrNotFound);  // no master yet
    }
}

TEST_F(TriangleMeshInstanceTest, SmoothingThroughAnInstanceChangesTheMaster)
{
    C3dTriangleMesh master;
    ASSERT_EQ(master.AddTriangle(C3dVector(0, 0, 0), C3dVector(0, 0, 1), C3dVector(1, 0, 0)), 0);
    ASSERT_EQ(master.AddTriangle(C3dVector(1, 0, 0), C3dVector(0, 0, 1), C3dVector(1, 0.2, 1)), 0);
    master.ComputeBounds();
    ASSERT_EQ(master.RecomputeFlatNormals(false), 0);
    ASSERT_EQ(master.RebuildFaceTable(), 0);
    std::unique_ptr<C3dObject> made(master.NewSameClass());
    auto* instance = dynamic_cast<C3dTriangleMeshInstance*>(made.get());
    ASSERT_NE(instance, nullptr);
    instance->SetMaster(&master);
    EXPECT_EQ(instance->MasterMesh(), &master);
    EXPECT_FALSE(master.IsSmoothed());
    ASSERT_EQ(instance->SmoothNormals(nullptr, false), 0);
    ASSERT_EQ(instance->SetSmoothingAll(true), 0);
    EXPECT_TRUE(master.IsSmoothed());
    EXPECT_GT(master.NormalCount(), 0u);
    // The instance answers with the master's shape.
    EXPECT_EQ(instance->PrimitiveCount(), 2u);
    EXPECT_EQ(instance->LocalBounds().max.y, master.LocalBounds().max.y);
}

} // namespace
