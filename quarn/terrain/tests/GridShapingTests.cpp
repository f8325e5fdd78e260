#include "quarn/terrain/GridShaping.h"

#include <gtest/gtest.h>

#include "quarn/terrain/tests/GridCases.h"

#include <cstdlib>
#include <vector>

#include "fulcrum/core/CrtRandom.h"

namespace {

Grid16 Shaped(int32_t code, int32_t dx, int32_t dyUp, const Grid16& source, int32_t n)
{
    Grid16 destination(source.size(), 0xABCD);
    ShapeGrid(code, SShapePoint{100, 100}, SShapePoint{100 + dx, 100 - dyUp}, source.data(), destination.data(), n);
    return destination;
}

TEST(GridShaping, OtherSidesAreNotEvenCopied)
{
    const Grid16 source = FlatGrid(100, 5);
    const Grid16 destination = Shaped(kShapeRoundEdges, 0, 0, source, 100);
    EXPECT_EQ(destination, Grid16(source.size(), 0xABCD));
}

TEST(GridShaping, EdgeFalloffsAtZeroDrag)
{
    const int32_t n = 64, h = 32;
    const Grid16 source = FlatGrid(n, 40000);
    // Round edges: the centre keeps its value, every cell at distance h or more is 0.
    const Grid16 round = Shaped(kShapeRoundEdges, 0, 0, source, n);
    EXPECT_EQ(GridAt(round, n, h, h), 40000);
    EXPECT_EQ(GridAt(round, n, h, 0), 0);
    EXPECT_EQ(GridAt(round, n, 0, h), 0);
    EXPECT_EQ(GridAt(round, n, 0, 0), 0);
    EXPECT_GT(GridAt(round, n, h, h - 10), 0);
    // Square edges: the border rows and columns at distance h are 0, the centre stays.
    const Grid16 square = Shaped(kShapeSquareEdges, 0, 0, source, n);
    EXPECT_EQ(GridAt(square, n, h, h), 40000);
    EXPECT_EQ(GridAt(square, n, 0, 17), 0);
    EXPECT_EQ(GridAt(square, n, 40, 0), 0);
    EXPECT_GT(GridAt(square, n, 60, 60), 0); // distance 28
    // Codes that do nothing without a drag.
    for (int32_t code : {kShapeRaiseEdges, kShapeMosaic, kShapeNoise, kShapePosterize})
        EXPECT_EQ(Shaped(code, 0, 0, source, n), source) << "code " << code;
}

TEST(GridShaping, RoundEdgesStaysRightOnLargeGrids)
{
    // On 2048 and above (t^2 + u^2) x h passes 2^31: the dome must still fall off smoothly.
    const int32_t n = 4096, h = 2048;
    const Grid16 source = FlatGrid(n, 65535);
    const Grid16 round = Shaped(kShapeRoundEdges, 0, 0, source, n);
    EXPECT_EQ(GridAt(round, n, h, h), 65535);
    EXPECT_EQ(GridAt(round, n, h, 0), 0);
    // Distance 1500: m = 1500^2 / 2048 = 1098, g = (950 x 2048) >> 11 = 950.
    EXPECT_EQ(GridAt(round, n, h, h + 1500), (65535 * 950) >> 11);
    EXPECT_EQ(GridAt(round, n, 0, 0), 0);
}

TEST(GridShaping, DragsSteerTheShapes)
{
    const int32_t n = 64, h = 32;
    const Grid16 source = FlatGrid(n, 0);
    // Raise edges: dragging right raises the rim toward full at 4 dx >= h; left does nothing.
    const Grid16 raised = Shaped(kShapeRaiseEdges, 8, 0, source, n);
    EXPECT_EQ(GridAt(raised, n, h, h), 0);
    EXPECT_EQ(GridAt(raised, n, h, 0), 65535);
    EXPECT_EQ(Shaped(kShapeRaiseEdges, -8, 0, source, n), source);
    // Blob: the cone follows the drag (dy is up) and shrinks with a right drag.
    const Grid16 blob = Shaped(kShapeBlob, 4, 6, source, n);
    EXPECT_EQ(GridAt(blob, n, h + 6, h + 4), uint16_t((65535 * 28) >> 5));
    EXPECT_EQ(GridAt(blob, n, h, h), uint16_t((65535 * (28 - 7)) >> 5)); // distance sqrt(52) -> 7
    // Cross ridge: raised by the distance to the nearer centre line; with the centre dragged
    // off the grid the radius is negative and cells are lowered.
    const Grid16 cross = Shaped(kShapeCrossRidge, 0, 0, source, n);
    EXPECT_EQ(GridAt(cross, n, h, 10), 0);
    EXPECT_EQ(GridAt(cross, n, 10, 12), uint16_t((65535 * 20) >> 5));
    const Grid16 ridge2 = Shaped(kShapeCrossRidge2, 0, 0, source, n);
    EXPECT_EQ(GridAt(ridge2, n, h, 10), 65535);
    const Grid16 high = FlatGrid(n, 60000);
    const Grid16 off = Shaped(kShapeCrossRidge, 40, 0, high, n); // cx = 72, R = -8
    EXPECT_EQ(GridAt(off, n, 5, 5), uint16_t(60000 + ((5535 * -8) >> 5)));
    EXPECT_LT(GridAt(off, n, 20, 20), 60000);
}

TEST(GridShaping, MosaicPosterizeAndNoise)
{
    const int32_t n = 16;
    Grid16 source(size_t(n * n));
    for (size_t k = 0; k < source.size(); ++k)
        source[k] = uint16_t(k * 97);
    EXPECT_EQ(Shaped(kShapeMosaic, -1, 0, source, n), source);
    const Grid16 blocks = Shaped(kShapeMosaic, 4, 0, source, n);
    EXPECT_EQ(GridAt(blocks, n, 5, 6), GridAt(source, n, 6, 6)); // block (4..7) takes its centre (6, 6)
    EXPECT_EQ(GridAt(blocks, n, 15, 13), GridAt(source, n, 14, 14));
    const Grid16 steps = Shaped(kShapePosterize, 3, 0, source, n);
    for (size_t k = 0; k < source.size(); ++k)
        ASSERT_EQ(steps[k], source[k] / 48 * 48);
    // Noise of amplitude 16 |dx|, one draw per cell from the 15-bit generator.
    const Grid16 mid = FlatGrid(n, 30000);
    CrtSRand(5);
    const Grid16 noisy = Shaped(kShapeNoise, -10, 0, mid, n);
    CrtSRand(5);
    const int32_t first = CrtRand();
    EXPECT_EQ(noisy[0], int32_t(first / 32767.0 * 2.0 * 160.0 + 0.5 - 160.0 + 30000.0));
    for (uint16_t v : noisy)
        ASSERT_LE(std::abs(int32_t(v) - 30000), 160);
}

TEST(GridShaping, IntegerDistance)
{
    EXPECT_EQ(ShapeDistance(3, 4), 5);
    EXPECT_EQ(ShapeDistance(5, 5), 7);
    EXPECT_EQ(ShapeDistance(0, 0), 0);
    EXPECT_EQ(ShapeDistance(30000, 0), 30000);
    EXPECT_EQ(ShapeDistance(30000, 300), -1);
}

} // namespace
