#include <gtest/gtest.h>

#include <cmath>

#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/PatternKernels.h"

namespace {

class PatternKernelTest : public ::testing::Test {
protected:
    void SetUp() override { ResetNoiseState(); }
};

TEST_F(PatternKernelTest, TriangleChecksUseTheWrittenPeriod)
{
    EXPECT_EQ(TriangleChecksPattern(1.0, 0.0, 0.0, 0), 1.0);
    EXPECT_EQ(TriangleChecksPattern(4.0, 0.0, 0.0, 0), 0.0);
    EXPECT_EQ(TriangleChecksPattern(0.0, 0.0, 0.0, 0), 0.0);
    EXPECT_EQ(TriangleChecksPattern(-1.0, 0.0, 0.0, 0), 0.0);
    // Three waves all high near (1, 0): odd count gives 1; z is never read.
    EXPECT_EQ(TriangleChecksPattern(1.0, 0.0, 123.0, 1), 1.0);
    EXPECT_EQ(TriangleChecksPattern(1.0, 0.0, -9.0, 2), 1.0);
}

TEST_F(PatternKernelTest, SineCellsAnswerZeroForUnknownTypes)
{
    EXPECT_EQ(SineCellsPattern(0.3, 0.4, 0.5, 3), 0.0);
    const double v = SineCellsPattern(0.3, 0.4, 0.5, 2);
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
}

TEST_F(PatternKernelTest, SubdividedGridStopsAtDepthThree)
{
    // A cell whose hash asks for subdivision.
    int32_t cell = 0;
    while (LatticeHash1(cell) <= 128)
        ++cell;
    const double a = cell + 0.3;
    // Started at depth 3, the grid no longer subdivides: the distance of a itself.
    EXPECT_NEAR(SubdividedGridPattern(0, 3, a, 0.0, 0.0), 0.3, 1e-12);
    EXPECT_NEAR(SubdividedGridPattern(1, 3, a, 0.45, 0.0), 0.3, 1e-12);
    // From depth 1 it does subdivide, so the result is the distance of a doubled coordinate.
    const double deeper = SubdividedGridPattern(0, 1, a, 0.0, 0.0);
    EXPECT_NE(deeper, 0.3);
    EXPECT_EQ(SubdividedGridPattern(4, 1, a, 0.77, 0.0), 0.77);
}

} // namespace

// Spots: the cell's height at its centre, 0 on a corner of the cell in two dimensions. Dots: 1
// at the dot's centre, 0 on its rim; a period without room for a dot answers 0.
TEST_F(PatternKernelTest, SpotsAndDotsPeakAtTheirCentres)
{
    const double t = LatticeHash3(2, -3, 0) / 255.0;
    EXPECT_DOUBLE_EQ(CellSpotPattern(2.5, -2.5, 0.5, 2), t);
    EXPECT_DOUBLE_EQ(CellSpotPattern(2.5, -2.5, 0.5, 0), t);
    EXPECT_EQ(CellSpotPattern(2.0, -3.0, 0.5, 1), 0.0);
    EXPECT_DOUBLE_EQ(CellSpotPattern(2.5, -2.5, 0.5, 7), t * std::sqrt(1.0 - t));

    const int32_t a = 16, m = a / 4, w = a / 2;
    const int32_t h = LatticeHash2(1, 2);
    const double cx = a + m + h % w, cy = 2 * a + m + LatticePermutation[(h + 1) & 255] % w;
    EXPECT_DOUBLE_EQ(PeriodicDotsPattern(cx, cy, a), 1.0);
    EXPECT_NEAR(PeriodicDotsPattern(cx + m, cy, a), 0.0, 1e-12);
    EXPECT_LT(PeriodicDotsPattern(cx + 0.8 * m, cy + 0.8 * m, a), 0.0);
    for (int32_t small : {0, 1, 3, -8})
        EXPECT_EQ(PeriodicDotsPattern(5.0, 5.0, small), 0.0) << small;
}

// The diagonal kernel: the smooth step of |n(p) + n(turned p) - 1|, in [0, 1]; at the origin both
// noises are taken at the same point.
TEST_F(PatternKernelTest, TheDiagonalKernelSmoothsTheSumOfTwoLatticeNoises)
{
    const double origin[3] = {0, 0, 0};
    const double c = std::fabs(2.0 * LatticeNoise(origin, 2) - 1.0);
    EXPECT_DOUBLE_EQ(DiagonalLatticePattern(0.0, 0.0, 0.0, 0), c * c * (3.0 - 2.0 * c));
    for (double x = -3.0; x < 3.0; x += 0.37) {
        const double v = DiagonalLatticePattern(x, 0.5 * x + 0.1, 1.3, 2);
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
}
