/*
 * Checks CTerrainMesh on small height grids whose results can be worked out by hand. The tests of
 * the mesh itself wrap their samples in TerrainMeshGrid, call BuildArrays and read the public
 * arrays back; the output test then calls BuildOutput, which mirrors and transforms those same
 * arrays in place. Heights are 16-bit, so range fractions become thresholds out of 65535: the low
 * one is the cut and lies at height 0 in the mesh, the high one flattens whatever rises above it.
 * The last test samples heights without building a mesh.
 */
#include "plugins/terrainsaver/TerrainMesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// A builder over a grid of the given side, at full resolution, cut at half the range.
struct TerrainMeshGrid {
    explicit TerrainMeshGrid(std::vector<uint16_t> values, float low = 0.0f, float high = 1.0f)
        : heights(std::move(values))
    {
        // Rounding keeps a root that comes out slightly low from giving a side one too small. The
        // number of values has to be a square: 25 values give side 5.
        side = int32_t(std::lround(std::sqrt(double(heights.size()))));
        mesh.Init(nullptr, heights.data(), side, side);
        mesh.SetRange(low, high);
        // The mesh limits what is asked for here: side 5 ends up with 4 points a row and side 257
        // with 256, while side 2 keeps the minimum of 2.
        mesh.SetResolution(side);
    }
    // Declared before mesh, so it is destroyed after it and the pointer given to Init stays valid
    // for the mesh's whole life.
    std::vector<uint16_t> heights;
    int32_t side = 0;
    CTerrainMesh mesh;
};

// The plan-view turn of triangle t (the y part of its cross product): negative for the winding
// the builder uses, zero for a triangle that is a line in plan.
float TerrainMeshPlanTurn(const CTerrainMesh& mesh, size_t t)
{
    const CPB_Point3d& a = mesh.vertices[mesh.indices[3 * t]];
    const CPB_Point3d& b = mesh.vertices[mesh.indices[3 * t + 1]];
    const CPB_Point3d& c = mesh.vertices[mesh.indices[3 * t + 2]];
    // For corners (x, z) = (0, 1), (0, 0), (1, 0) this is (0 - 1) * (1 - 0) - 0 = -1. The stored
    // normals point up all the same, so they lie opposite to the cross product taken in index
    // order.
    return (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
}

TEST(TerrainMesh, RangeAndResolutionFollowTheirFractionsAndLimits)
{
    std::vector<uint16_t> flat(257 * 257, 100);
    TerrainMeshGrid grid(flat);
    grid.mesh.SetRange(0.25f, 0.75f);
    // Fractions are scaled and cut off, not rounded: 0.25 * 4095 = 1023.75 gives 1023, and 0.25 *
    // 65535 = 16383.75 gives 16383.
    EXPECT_EQ(grid.mesh.low12, 1023);
    EXPECT_EQ(grid.mesh.high12, 3071);
    EXPECT_EQ(grid.mesh.low16, 16383);
    EXPECT_EQ(grid.mesh.high16, 49151);
    // NaN falls to the lower limit and 7 is clamped to 1, so a bad setting still leaves a usable
    // range.
    grid.mesh.SetRange(NAN, 7.0f);
    EXPECT_EQ(grid.mesh.low16, 0);
    EXPECT_EQ(grid.mesh.high16, 65535);

    const struct {
        int32_t asked, points;
        float spacing, fraction;
    } cases[] = {{1, 2, 256.0f, 0.0f}, {257, 256, 256.0f / 255.0f, 256.0f / 257.0f}, {129, 129, 2.0f, 129.0f / 257.0f}};
    // The spacing stretches the points over the whole grid: 129 points have 128 gaps over 256
    // units, which is 2. The fraction is points over side, except that the minimum of 2 points
    // reads back as exactly 0.
    for (const auto& c : cases) {
        grid.mesh.SetResolution(c.asked);
        EXPECT_EQ(grid.mesh.pointsPerRow, c.points) << c.asked;
        EXPECT_EQ(grid.mesh.rows, c.points) << c.asked;
        EXPECT_EQ(grid.mesh.xSpacing, c.spacing) << c.asked;
        EXPECT_FLOAT_EQ(grid.mesh.ResolutionFraction(), c.fraction) << c.asked;
    }
    EXPECT_EQ(grid.mesh.MinLevel(true), 2);
    EXPECT_EQ(grid.mesh.MaxLevel(true), 256);
}

TEST(TerrainMesh, AnUncutGridGivesTwoTrianglesACellFacingUpAndFlatAboveTheHighEnd)
{
    const int32_t side = 5;
    std::vector<uint16_t> values;
    for (int32_t i = 0; i < side * side; ++i)
        values.push_back(uint16_t(1000 + 977 * i));
    // The high end becomes 16383, while the last sample is 1000 + 977 * 24 = 24448, so the far
    // corner is certain to be flattened.
    TerrainMeshGrid grid(values, 0.0f, 0.25f);
    ASSERT_EQ(grid.mesh.BuildArrays(), 0);
    const int32_t n = grid.mesh.pointsPerRow;
    ASSERT_EQ(n, side - 1);
    EXPECT_EQ(grid.mesh.FaceCount(), 2 * (n - 1) * (n - 1));
    EXPECT_EQ(grid.mesh.VertexCount(), n * n);
    EXPECT_FALSE(grid.mesh.dirty);
    for (const CPB_Point3d& p : grid.mesh.vertices)
        EXPECT_LE(p.y, float(grid.mesh.high16));
    EXPECT_EQ(grid.mesh.vertices.back().y, float(16383)) << "the far corner is flattened to high16";
    for (const CPB_Point3d& n : grid.mesh.normals) {
        EXPECT_GT(n.y, 0.0f);
        EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
    }
    for (size_t t = 0; t < grid.mesh.indices.size() / 3; ++t)
        EXPECT_LT(TerrainMeshPlanTurn(grid.mesh, t), 0.0f);
    // Positions are centred; texture coordinates span 0..1.
    EXPECT_EQ(grid.mesh.vertices[0].x, -2.0f);
    // Four points over 4 grid units are 4/3 apart, and c0 lies one step along z from the grid's
    // corner.
    EXPECT_FLOAT_EQ(grid.mesh.vertices[0].z, -2.0f + 4.0f / 3.0f) << "the first vertex is c0 of the first cell";
    EXPECT_FLOAT_EQ(grid.mesh.texCoords[0].v, 1.0f / 3.0f);
}

// One cell, corners c0 = (0, 1), c1 = (0, 0), c2 = (1, 0), c3 = (1, 1) of a 2 x 2 grid cut at
// 32767: A above, Z exactly at the cut, b below.
TEST(TerrainMesh, EachCellCaseGivesItsTrianglesWithCutsOnTheEdgesAtHeightZero)
{
    constexpr uint16_t A = 40000, Z = 32767, b = 20000;
    // Triangles follow from the polygon left above the cut: one corner leaves a triangle, two
    // adjacent ones a quad, three a pentagon of 3 triangles. A saddle leaves two separate
    // triangles that share no vertex, hence 6. A corner at the cut counts as above only if another
    // corner is strictly above it.
    const struct {
        uint16_t c0, c1, c2, c3;
        size_t triangles, vertices;
    } cases[] = {
        {b, b, b, b, 0, 0},  {Z, Z, b, Z, 0, 0},  // nothing above the cut
        {Z, A, A, A, 2, 4},                       // a corner at the cut counts as above
        {A, b, b, b, 1, 3},  {b, b, A, b, 1, 3},  // one corner
        {A, A, b, b, 2, 4},  {b, A, A, b, 2, 4}, {b, b, A, A, 2, 4}, {A, b, b, A, 2, 4},  // two adjacent
        {A, A, A, b, 3, 5},  {b, A, A, A, 3, 5}, {A, b, A, A, 3, 5},                   // three
        {A, b, A, b, 2, 6},  {b, A, b, A, 2, 6},                                        // saddles
    };
    for (const auto& c : cases) {
        // Samples are stored row by row, z = 0 first, so the corners go in as c1, c2, c0, c3.
        TerrainMeshGrid grid({c.c1, c.c2, c.c0, c.c3}, 0.5f, 1.0f);
        ASSERT_EQ(grid.mesh.BuildArrays(), 0);
        const std::vector<uint16_t> corners = {c.c0, c.c1, c.c2, c.c3};
        EXPECT_EQ(grid.mesh.indices.size(), 3 * c.triangles) << ::testing::PrintToString(corners);
        EXPECT_EQ(grid.mesh.vertices.size(), c.vertices) << ::testing::PrintToString(corners);
        for (size_t t = 0; t < c.triangles; ++t)
            EXPECT_LT(TerrainMeshPlanTurn(grid.mesh, t), 0.0f) << ::testing::PrintToString(corners);
        for (const CPB_Point3d& p : grid.mesh.vertices) {
            EXPECT_GE(p.y, 0.0f);
            // Centred coordinates: the cell runs from -0.5 to 0.5; a cut lies on its border.
            const bool onBorder = std::fabs(p.x) == 0.5f || std::fabs(p.z) == 0.5f;
            EXPECT_TRUE(onBorder) << p.x << " " << p.z;
        }
    }
}

TEST(TerrainMesh, ClippedCellsShareEveryVertexAndEdgeOfTheirNeighbours)
{
    const int32_t side = 13;
    std::mt19937 random(7);
    std::vector<uint16_t> values;
    for (int32_t i = 0; i < side * side; ++i) {
        // Values run from 12000 to 51999, on both sides of the cut at 32767. The fixed seed and
        // the plain remainder give the same terrain on any platform, which a standard distribution
        // would not promise.
        uint16_t v = uint16_t(random() % 40000 + 12000);
        // A sample exactly at the cut would put an edge cut on top of its corner, and the check
        // for repeated positions would then fail for a valid mesh.
        values.push_back(v == 32767 ? 32766 : v);
    }
    TerrainMeshGrid grid(values, 0.5f, 1.0f);
    grid.mesh.SetResolution(7);  // lattice lines every 2 grid units, at even centred positions
    ASSERT_EQ(grid.mesh.BuildArrays(), 0);
    ASSERT_GT(grid.mesh.FaceCount(), 0);
    std::set<std::tuple<float, float, float>> positions;
    for (const CPB_Point3d& p : grid.mesh.vertices) {
        // Positions are compared exactly, which holds only if neighbouring cells reuse the stored
        // vertex instead of computing the cut again.
        EXPECT_TRUE(positions.insert({p.x, p.y, p.z}).second) << "a vertex stored twice at " << p.x << " " << p.z;
        EXPECT_GE(p.y, 0.0f);
        if (p.y == 0.0f) {
            EXPECT_TRUE(std::fmod(p.x, 2.0f) == 0.0f || std::fmod(p.z, 2.0f) == 0.0f)
                << "a cut lies on a lattice line: " << p.x << " " << p.z;
        }
    }
    // Every directed edge once: neighbouring triangles run their shared edge both ways.
    std::map<std::pair<uint32_t, uint32_t>, int> edges;
    for (size_t t = 0; t < grid.mesh.indices.size() / 3; ++t)
        for (int k = 0; k < 3; ++k)
            ++edges[{grid.mesh.indices[3 * t + size_t(k)], grid.mesh.indices[3 * t + size_t((k + 1) % 3)]}];
    // A count of 2 would mean that two triangles run the edge in the same direction, so that one
    // of them is wound the wrong way or stored twice.
    for (const auto& [edge, count] : edges)
        EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
}

TEST(TerrainMesh, AVertexOfOnlyDegenerateTrianglesGetsTheUpNormal)
{
    // c0 exactly at the cut, c1 above, c2 and c3 below: the cut on edge c3-c0 falls on c0.
    TerrainMeshGrid grid({40000, 20000, 32767, 20000}, 0.5f, 1.0f);
    ASSERT_EQ(grid.mesh.BuildArrays(), 0);
    ASSERT_EQ(grid.mesh.vertices.size(), 4u);
    // The last vertex coincides with c0, so its triangle has no area and contributes nothing to
    // its normal. Normalising that zero sum would divide by zero, hence the fixed up vector.
    const CPB_Point3d& n = grid.mesh.normals[3];
    EXPECT_EQ(n.x, 0.0f);
    EXPECT_EQ(n.y, 1.0f);
    EXPECT_EQ(n.z, 0.0f);
}

TEST(TerrainMesh, SymmetricOutputIsMirroredAndTransformedOnce)
{
    std::vector<uint16_t> values(3 * 3, 5000);
    values[4] = 9000;
    TerrainMeshGrid grid(values);
    grid.mesh.SetSymmetric(true);
    ASSERT_EQ(grid.mesh.BuildArrays(), 0);
    // Copies, because BuildOutput overwrites the mesh's own arrays.
    const std::vector<CPB_Point3d> before = grid.mesh.vertices;
    const std::vector<uint32_t> triangles = grid.mesh.indices;
    const std::vector<CPB_Point2d> uv = grid.mesh.texCoords;
    const size_t n = before.size();
    CPB_Matrix34 move;
    move.m[9] = 10.0f;  // translation by x + 10
    CPB_Matrix34 turn;  // normals: x and y exchanged (a column-vector map)
    turn.Set(0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0);
    ASSERT_EQ(grid.mesh.BuildOutput(&move, &turn), 0);
    ASSERT_EQ(grid.mesh.vertices.size(), 2 * n);
    ASSERT_EQ(grid.mesh.indices.size(), 2 * triangles.size());
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(grid.mesh.vertices[i].x, before[i].x + 10.0f);
        EXPECT_EQ(grid.mesh.vertices[n + i].x, before[i].x + 10.0f);
        EXPECT_EQ(grid.mesh.vertices[n + i].y, -before[i].y);
        EXPECT_EQ(grid.mesh.vertices[n + i].z, before[i].z);
        EXPECT_EQ(grid.mesh.texCoords[n + i].u, uv[i].u + 0.5f);
        EXPECT_LE(uv[i].u, 0.5f) << "u spans half the doubled extent";
        // Normals went up (y); the exchange puts them along x, still unit length.
        EXPECT_GT(grid.mesh.normals[i].x, 0.0f);
        // The sign proves the order: the mirror negates y first and the exchange then moves it to
        // x. Mirroring after the exchange would leave x positive.
        EXPECT_LT(grid.mesh.normals[n + i].x, 0.0f);
    }
    for (size_t t = 0; t < triangles.size() / 3; ++t) {
        // Mirroring in y leaves the plan-view turn as it was, so the corner order is reversed to
        // make the copy face down. Its indices are shifted by n to reach the second half of the
        // vertices.
        EXPECT_EQ(grid.mesh.indices[triangles.size() + 3 * t], triangles[3 * t + 2] + n);
        EXPECT_EQ(grid.mesh.indices[triangles.size() + 3 * t + 2], triangles[3 * t] + n);
    }
    EXPECT_TRUE(grid.mesh.outputValid);
    // Applying the work again would give 4 * n vertices and shift x by 20.
    ASSERT_EQ(grid.mesh.BuildOutput(&move, &turn), 0);
    EXPECT_EQ(grid.mesh.vertices.size(), 2 * n) << "finished arrays are not mirrored again";
    EXPECT_EQ(grid.mesh.vertices[0].x, before[0].x + 10.0f);
    grid.mesh.ResetOutput();
    EXPECT_FALSE(grid.mesh.outputValid);
    EXPECT_EQ(grid.mesh.VertexCount(), 0);
}

TEST(TerrainMesh, SamplesInterpolateAndNeverReadPastTheGrid)
{
    // A 2 x 2 grid: 0 and 1000 on row 0, 2000 and 3000 on row 1.
    TerrainMeshGrid grid({0, 1000, 2000, 3000});
    // Coordinates outside the grid are clamped and NaN counts as 0. Results are cut off: x =
    // 1.00001 becomes 1, z = 0.99999 gives 1000 + 2000 * 0.99999 = 2999.98, and so 2999.
    const struct {
        float x, z;
        int32_t expected;
    } cases[] = {{0, 0, 0}, {0.5f, 0, 500}, {0, 0.5f, 1000}, {0.5f, 0.5f, 1500}, {1, 1, 3000},
                 {1.00001f, 0.99999f, 2999}, {5, 5, 3000}, {-1, NAN, 0}, {0.25f, 1, 2250}};
    for (const auto& c : cases)
        EXPECT_EQ(grid.mesh.Sample(c.x, c.z), c.expected) << c.x << " " << c.z;
    // The float fraction may land just under 1500 and be cut to 1499, so the checks below compare
    // with high16 itself.
    grid.mesh.SetRange(0.0f, 1500.0f / 65535.0f);
    EXPECT_EQ(grid.mesh.Sample(1, 1), int32_t(grid.mesh.high16)) << "clamped to high16 before interpolating";
    // The corners are 1000 and 3000, the latter clamped to 1500 first, which gives 1250. Clamping
    // after interpolation would give 2000 and then 1500.
    EXPECT_EQ(grid.mesh.Sample(1, 0.5f), int32_t(grid.mesh.high16) - 250);
    EXPECT_EQ(grid.mesh.Sample(0.5f, 0), 500);
}

}  // namespace
