/*
 * Tests overlap of points, segments and triangles with the cube of side 1 centred on the origin,
 * and the mapping of points to grid cells. Points are classified by bit masks against face, edge
 * and corner planes. For triangles a quick phase may settle the answer or leave it open, and the
 * combined test must then agree with the expected hit. Tables hold cases just on either side of a
 * plane.
 */
#include <gtest/gtest.h>

#include "quarn/math/UnitCube.h"

namespace {

// Cross product of the two sides leaving t[0], not scaled to unit length; its direction follows
// the vertex order.
C3dVector Normal(const C3dVector t[3])
{
    C3dVector a = t[1] - t[0], b = t[2] - t[0];
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

TEST(UnitCube, ClassifiesAgainstFaceEdgeAndCornerPlanes)
{
    EXPECT_EQ(ClassifyUnitCubeFaces(C3dVector(0, 0, 0), 0x3F), 0u);
    EXPECT_EQ(ClassifyUnitCubeFaces(C3dVector(0.6, 0.6, 0), 0x3F), 0x1u | 0x4u);
    EXPECT_EQ(ClassifyUnitCubeFaces(C3dVector(-0.6, -0.6, -0.6), 0x3F), 0x2u | 0x8u | 0x20u);
    EXPECT_EQ(ClassifyUnitCubeFaces(C3dVector(0.6, 0.6, 0), 0x4), 0x4u);  // masked
    EXPECT_EQ(ClassifyUnitCubeFaces(C3dVector(0.5, -0.5, 0), 0x3F), 0u);  // on the planes: strict
    // Edge planes bound sums and differences of two coordinates by 1: here x + y = 1.2, and in the
    // next check z - y = 1.2. The mask comes first in this call but last in the face and corner
    // calls.
    EXPECT_EQ(ClassifyUnitCubeEdges(0xFFF, C3dVector(0.6, 0.6, 0)), 0x1u);
    EXPECT_EQ(ClassifyUnitCubeEdges(0xFFF, C3dVector(0, -0.6, 0.6)), 0x800u);
    // Each corner of the cube beyond exactly one corner plane, in bit order: x+y+z, x+y-z, x-y+z,
    // x-y-z, each above 1.5 then below -1.5.
    const C3dVector corners[8] = {{0.6, 0.6, 0.6},  {-0.6, -0.6, -0.6}, {0.6, 0.6, -0.6},  {-0.6, -0.6, 0.6},
                                  {0.6, -0.6, 0.6}, {-0.6, 0.6, -0.6},  {0.6, -0.6, -0.6}, {-0.6, 0.6, 0.6}};
    // A corner such as (0.6, 0.6, 0.6) sums to 1.8, past 1.5, while its other sign combinations
    // reach only 0.6 in size, so a single bit is set.
    for (uint32_t bit = 0; bit < 8; ++bit)
        EXPECT_EQ(ClassifyUnitCubeCorners(corners[bit], 0xFF), 1u << bit) << corners[bit];
    EXPECT_EQ(ClassifyUnitCubeCorners(C3dVector(0.6, 0.6, 0.6), 0xFE), 0u);
}

TEST(UnitCube, SegmentTest)
{
    // In the two edge cases the ends share no face side, so face planes alone cannot reject them.
    // At x + y = 0.999 the midpoint (0.4995, 0.4995, 0) is inside the cube.
    struct Case {
        const char* name;
        C3dVector p, q;
        bool hits;
    } cases[] = {
        {"through the centre", {-2, 0, 0}, {2, 0, 0}, true},
        {"inside", {0.1, 0.1, 0.1}, {0.2, 0.2, 0.2}, true},
        {"beyond a face", {0.6, -2, 0}, {0.6, 2, 0}, false},
        {"stops short", {-2, 0, 0}, {-0.6, 0, 0}, false},
        // Parallel to the z edge at x = y = 0.5, just past it along the diagonal x + y = 1.001.
        {"just outside an edge", {0.6, 0.401, -2}, {0.401, 0.6, 2}, false},
        {"just inside an edge", {0.6, 0.399, -2}, {0.399, 0.6, 2}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SegmentHitsUnitCube(c.p, c.q), c.hits) << c.name;
        EXPECT_EQ(SegmentHitsUnitCube(c.q, c.p), c.hits) << c.name << " reversed";
    }
}

TEST(UnitCube, TriangleOverlapPhases)
{
    // trivial is 1 for a sure hit, 0 for a sure miss and -1 for undecided. The tilted case lies in
    // x + y + z = 1.4, which passes just below the corner sum of 1.5, so it stays undecided at
    // first and then hits.
    struct Case {
        const char* name;
        C3dVector t[3];
        int trivial;
        int hits;
    } cases[] = {
        {"corner at the origin", {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}}, 1, 1},
        {"all beyond x = 0.5", {{2, 0, 0}, {2, 1, 0}, {2, 0, 1}}, 0, 0},
        {"surrounds the cube in z = 0", {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}}, -1, 1},
        {"beyond an edge plane", {{1.2, 0, -5}, {0, 1.2, -5}, {0.6, 0.6, 5}}, 0, 0},
        {"edge crosses the cube", {{-2, 0, 0}, {2, 0.1, 0}, {5, 5, 5}}, -1, 1},
        {"plane misses along the diagonal", {{-10, -10, 0.8}, {10, -10, 0.8}, {0, 10, 0.8}}, 0, 0},
        {"tilted plane cuts a corner", {{0.7, 0.7, 0}, {0.7, 0, 0.7}, {0, 0.7, 0.7}}, -1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TriangleCubeTrivial(c.t), c.trivial) << c.name;
        EXPECT_EQ(TriangleHitsUnitCube(c.t, Normal(c.t)), c.hits) << c.name;
    }
    const C3dVector flat[3] = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
    EXPECT_EQ(TriangleCubeExact(flat, C3dVector(0, 0, 0)), 0);  // a zero normal never overlaps
}

TEST(UnitCube, PointToGridCellClampsToTheGrid)
{
    // Over this box the cells measure 1, 2 and 0.5. The point (1.5, 3.9, 1.49) gives 1.5, 1.95 and
    // 2.98, hence cell 1, 1, 2. For 1e300 the quotient exceeds an int32_t, so the clamp has to
    // come before the conversion.
    const int32_t counts[3] = {4, 5, 6};
    const SBoundingBox box{{0, 0, 0}, {4, 10, 3}};
    struct Case {
        C3dVector p;
        int32_t cell[3];
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{4, 10, 3}, {3, 4, 5}},  // the maximum corner lies in the last cell
        {{-1, -5, -0.1}, {0, 0, 0}},
        {{1.5, 3.9, 1.49}, {1, 1, 2}},
        {{1e300, -1e300, 99}, {3, 0, 5}},
    };
    for (const Case& c : cases) {
        int32_t cell[3] = {-9, -9, -9};
        PointToGridCell(counts, box, c.p, cell);
        EXPECT_EQ(cell[0], c.cell[0]) << c.p;
        EXPECT_EQ(cell[1], c.cell[1]) << c.p;
        EXPECT_EQ(cell[2], c.cell[2]) << c.p;
    }
}

}  // namespace
