#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseModes.h"

namespace {

class NoiseLibraryTest : public ::testing::Test {
protected:
    void SetUp() override { ResetNoiseState(); }
};

TEST_F(NoiseLibraryTest, ResetWritesThePermutationAndClearsThePhases)
{
    gNoisePhaseST = 3.0;
    gNoisePhaseMT[5] = 2.0;
    ResetNoiseState();
    // The two resets cover separate phases: ResetNoiseState clears gNoisePhaseST only, and
    // gNoisePhaseMT keeps its 2.0 until ResetNoiseStateMT runs.
    EXPECT_EQ(gNoisePhaseMT[5], 2.0) << "the single-thread reset leaves the threads' phases";
    ResetNoiseStateMT();
    EXPECT_EQ(LatticePermutation[0], 144);
    EXPECT_EQ(LatticePermutation[15], 248);
    EXPECT_EQ(LatticePermutation[144], 167);
    EXPECT_EQ(LatticePermutation[255], 178);
    // 256 distinct values with minimum 0 and maximum 255 can only be a permutation of 0..255, so
    // no entry is lost or doubled.
    std::set<int32_t> values(LatticePermutation, LatticePermutation + 256);
    EXPECT_EQ(values.size(), 256u);
    EXPECT_EQ(*values.begin(), 0);
    EXPECT_EQ(*values.rbegin(), 255);
    EXPECT_EQ(gNoisePhaseST, 0.0);
    EXPECT_EQ(gNoisePhaseMT[5], 0.0);
}

TEST(NoiseCellIndex, TruncatesAndDropsNegativesOneCell)
{
    struct Case {
        double v;
        int32_t cell;
    } const cases[] = {
        {0.0, 0}, {0.7, 0}, {1.0, 1}, {-0.5, -1}, {-2.0, -3}, {-2.5, -3},
        {1e30, INT32_MAX}, {-1e30, INT32_MIN}, {NAN, 0},
    };
    // Negatives are truncated and then lowered by one, so -2.0 lands in -3 just as -2.5 does; this
    // is not floor. Values out of range saturate instead of wrapping, and NaN gives 0.
    for (const Case& c : cases)
        EXPECT_EQ(CellIndex(c.v), c.cell) << c.v;
}

TEST_F(NoiseLibraryTest, LatticeNoiseAtLatticePointsAndSelectors)
{
    const double zero[3] = {0, 0, 0};
    // 167 is reached by two look-ups from 0: entry 0 of the permutation holds 144 and entry 144
    // holds 167.
    EXPECT_DOUBLE_EQ(LatticeNoise(zero, 0), 167 * kNoiseInv255);
    EXPECT_DOUBLE_EQ(LinearLatticeNoise(zero, 0), 167 * kNoiseInv255);
    const double p[3] = {3, 5, 7};
    EXPECT_DOUBLE_EQ(LatticeNoise(p, 1), LatticeHash2(3, 5) * kNoiseInv255);
    EXPECT_DOUBLE_EQ(LatticeNoise(p, 2), LatticeHash3(3, 5, 7) * kNoiseInv255);
    const double q[3] = {0.3, 0.4, 0.5};
    // Selectors 0, 1 and 2 use one, two and three coordinates; other selectors must give exactly
    // 0.
    for (int32_t selector : {3, -1, 7}) {
        EXPECT_EQ(LatticeNoise(q, selector), 0.0);
        EXPECT_EQ(LinearLatticeNoise(q, selector), 0.0);
    }
}

TEST_F(NoiseLibraryTest, LatticeNoiseIsContinuousAcrossNegativeWholeNumbers)
{
    for (int32_t selector : {0, 1, 2}) {
        // CellIndex puts -2.0 in cell -3 but -2.0 + 1e-9 in cell -2, so the point and its upper
        // neighbour are interpolated in different cells. The results agree only if the far end of
        // one cell matches the near end of the next.
        const double at[3] = {-2.0, -7.0, -1.0};
        const double below[3] = {-2.0 - 1e-9, -7.0 - 1e-9, -1.0 - 1e-9};
        const double above[3] = {-2.0 + 1e-9, -7.0 + 1e-9, -1.0 + 1e-9};
        EXPECT_NEAR(LatticeNoise(at, selector), LatticeNoise(below, selector), 1e-6);
        EXPECT_NEAR(LatticeNoise(at, selector), LatticeNoise(above, selector), 1e-6);
        EXPECT_NEAR(LinearLatticeNoise(at, selector), LinearLatticeNoise(above, selector), 1e-6);
    }
}

TEST_F(NoiseLibraryTest, ResultsStayInTheUnitRangeEvenForHugeInput)
{
    for (int i = 0; i < 2000; ++i) {
        const double p[3] = {i * 0.37 - 300.0, i * -1.13 + 50.0, i * 0.071};
        for (int32_t selector : {0, 1, 2}) {
            const double a = LatticeNoise(p, selector), b = LinearLatticeNoise(p, selector);
            ASSERT_GE(a, 0.0);
            ASSERT_LE(a, 1.0);
            ASSERT_GE(b, 0.0);
            ASSERT_LE(b, 1.0);
        }
    }
    // NaN would fail both comparisons below, so the result must be a real number even when a
    // coordinate is not.
    const double huge[3] = {1e300, -1e300, NAN};
    const double v = LatticeNoise(huge, 2);
    EXPECT_GE(v, 0.0);
    EXPECT_LE(v, 1.0);
}

TEST_F(NoiseLibraryTest, RawNoiseTruncatesTowardZero)
{
    // At -0.5 the cell is 0 and s(-0.5) = 1: the value of cell 1 carries the whole weight.
    EXPECT_DOUBLE_EQ(RawNoise1(-0.5), LatticeHash1(1));
    EXPECT_DOUBLE_EQ(RawNoise1(2.0), LatticeHash1(2));
    EXPECT_DOUBLE_EQ(RawNoise1(2.5), (LatticeHash1(2) + LatticeHash1(3)) / 2.0);
    // Cells sharing a bit with the mask read 0: 4 is free of mask 3, 5 is not.
    EXPECT_DOUBLE_EQ(MaskedRawNoise1(4.0, 3), LatticeHash1(4));
    EXPECT_DOUBLE_EQ(MaskedRawNoise1(5.0, 3), 0.0);
    // Halfway between cells 4 and 5, the masked cell 5 contributes 0 and only half the value of
    // cell 4 remains.
    EXPECT_DOUBLE_EQ(MaskedRawNoise1(4.5, 3), LatticeHash1(4) / 2.0);
}

TEST_F(NoiseLibraryTest, DisplaceByNoiseMovesTheSecondWithTheMovedFirst)
{
    double first = 0.0, second = 0.0;
    DisplaceByNoise2(first, second, 1.0, 512.0);
    // d = 1: first moves by the raw value of lattice point (0, 0).
    EXPECT_DOUBLE_EQ(first, LatticeHash2(0, 0));
    // The second coordinate is sampled at the old first plus 125.37 and the already moved first
    // plus 205.55. Sampling before first is updated would change the result. The factor 255 brings
    // the unit-range noise back to the raw scale.
    double u = 125.37, v = first + 205.55;
    const double start[3] = {u, v, 0.0};
    EXPECT_NEAR(second, LatticeNoise(start, 1) * 255.0, 1e-6);
    double a = 3.0, b = 4.0;
    DisplaceByNoise2(a, b, 1.0, 0.0);
    EXPECT_EQ(a, 3.0);
    EXPECT_EQ(b, 4.0);
}

TEST_F(NoiseLibraryTest, WarpPointKeepsZAndMovesByUnitSteps)
{
    double out[3];
    WarpPoint(10.0, 20.0, 30.0, out);
    EXPECT_EQ(out[2], 30.0);
    // Two unit steps can move the point by at most 2 in the xy plane; 1e-12 allows for rounding.
    EXPECT_LE(std::hypot(out[0] - 10.0, out[1] - 20.0), 2.0 + 1e-12);
}

TEST(NoisePoint, MissingCoordinatesAreOneHalf)
{
    const double p[3] = {1.25, 2.5, 3.75};
    const SNoisePoint a = MakeNoisePoint(p, 0), b = MakeNoisePoint(p, 1), c = MakeNoisePoint(p, 2);
    EXPECT_EQ(a.v[0], 1.25f);
    EXPECT_EQ(a.v[1], 0.5f);
    EXPECT_EQ(a.v[2], 0.5f);
    EXPECT_EQ(b.v[1], 2.5f);
    EXPECT_EQ(b.v[2], 0.5f);
    EXPECT_EQ(c.v[2], 3.75f);
}

// Mode tests: noise functions with known values and a call log.
int gModeCalls = 0;

double ModeConstant(const double*, int32_t) { ++gModeCalls; return 0.37; }
double ModeX(const double* p, int32_t) { ++gModeCalls; return p[0]; }
// Gives 0 where x is exactly 1.0 and 0.9 elsewhere, so a product test can make just the first
// factor zero.
double ModeZeroAtOrigin(const double* p, int32_t) { return p[0] == 1.0 ? 0.0 : 0.9; }

// The position in this table is the mode number: the tests below single out 8 (ModeEdge) and 11
// (ModeSwirledHalving) by index, so the order must be kept.
constexpr NoiseMode kAllModes[13] = {
    ModeHalving2,    ModeHalving18,  ModeHalving15,      ModeWeightedMax, ModeHeterogeneous,
    ModeRotatedMean, ModeRotatedMin, ModeRotatedProduct, ModeEdge,        ModeRotationsMax,
    ModeRotationsMin, ModeSwirledHalving, ModeDriftMax,
};

TEST_F(NoiseLibraryTest, ModesWithoutAFunctionGiveOneHalf)
{
    for (NoiseMode mode : kAllModes) {
        double p[3] = {1, 2, 3};
        EXPECT_EQ(mode(nullptr, p, 2, 4), 0.5);
    }
}

TEST_F(NoiseLibraryTest, ModesWithoutOctavesReturnTheFirstValue)
{
    // x at the given point is 1.5 for all but mode 11, which starts from a swirled point.
    for (int m = 0; m < 13; ++m) {
        if (m == 11)
            continue;
        // The point is rebuilt for each mode, because a combiner may leave it changed and the next
        // one would start from the wrong x.
        double p[3] = {1.5, 2.0, 3.0};
        gModeCalls = 0;
        const double v = kAllModes[m](ModeX, p, 2, 0);
        if (m == 8) {
            EXPECT_DOUBLE_EQ(v, 1.0) << "edge: min(1, 8 * 0.15)";
        } else {
            EXPECT_DOUBLE_EQ(v, 1.5) << m;
            EXPECT_EQ(gModeCalls, 1) << m;
        }
    }
}

TEST_F(NoiseLibraryTest, ModeMergesFollowTheirRules)
{
    // A constant survives every weighted mean, whatever the octave count.
    for (int32_t n = 0; n <= 9; ++n) {
        double p[3] = {4, 5, 6};
        EXPECT_NEAR(ModeHalving2(ModeConstant, p, 2, n), 0.37, 1e-15) << n;
    }
    // Halving with one octave: (f(p) + 2 f(p/2)) / 3, and the point is left halved.
    double p[3] = {6, 8, 10};
    // With x = 6 this is (6 + 2 * 3) / 3 = 4. The halved point stays in the caller's array, so a
    // second call with the same array would start at x = 3.
    EXPECT_DOUBLE_EQ(ModeHalving2(ModeX, p, 2, 1), (6.0 + 2.0 * 3.0) / 3.0);
    EXPECT_EQ(p[0], 3.0);
    EXPECT_EQ(p[2], 5.0);
    // A product with a zero first factor stays 0.
    for (int32_t n : {1, 5, 9}) {
        double q[3] = {1.0, 0.0, 0.0};
        EXPECT_EQ(ModeRotatedProduct(ModeZeroAtOrigin, q, 2, n), 0.0);
    }
    // Drift restores only x.
    double d[3] = {1.0, 2.0, 3.0};
    ModeDriftMax(ModeX, d, 2, 2);
    EXPECT_EQ(d[0], 1.0);
    // y drifts once per octave and is not put back: 2 becomes 333.23, then 647.8985.
    EXPECT_DOUBLE_EQ(d[1], 0.95 * (0.95 * 2.0 + 331.33) + 331.33);
    // Weighted max with one octave: max(f0, 1.5 f(Ta p)) / 1.5.
    double w[3] = {0.0, 0.0, 0.0};
    // From the origin f0 is 0, so the weight 1.5 cancels out and the result is the x of the
    // transformed point, 425.
    EXPECT_DOUBLE_EQ(ModeWeightedMax(ModeX, w, 2, 1), 425.0);
    // Copy modes leave the caller's point alone.
    double c[3] = {1, 2, 3};
    ModeRotatedMean(ModeX, c, 2, 3);
    ModeHeterogeneous(ModeX, c, 2, 3);
    ModeRotationsMax(ModeX, c, 2, 5);
    EXPECT_EQ(c[0], 1.0);
    EXPECT_EQ(c[1], 2.0);
    EXPECT_EQ(c[2], 3.0);
}

TEST_F(NoiseLibraryTest, RotationsTakeTheMeanOfTwoScales)
{
    double p[3] = {2.0, 3.0, -5.0};
    // t = 3: max(f(p), f(R1 p), f(R2 p)) with R1 = (-z, y, x), R2 = (x, z, y); then f(p / 2).
    const double expected = (std::max({2.0, 5.0, 2.0}) + 1.0) / 2.0;
    // The first scale gives max(2, 5, 2) = 5 and the halved point gives 1, so the mean is 3.
    EXPECT_DOUBLE_EQ(ModeRotationsMax(ModeX, p, 2, 3), expected);
    // Selector 0 turns the second rotation into (-y, x, z).
    EXPECT_DOUBLE_EQ(ModeRotationsMax(ModeX, p, 0, 2), std::max({2.0, 5.0, -3.0}));
    EXPECT_DOUBLE_EQ(ModeRotationsMin(ModeX, p, 0, 2), -3.0);
}

TEST_F(NoiseLibraryTest, HeterogeneousStartsCoarseAndScalesByThePreviousTerm)
{
    double p[3] = {4.0, 0.0, 0.0};
    // n = 1: q = p / 2 = (2, 0, 0), b = 2; q turns to 2 (0.9396 * 2, 0.342 * 2): t = 3.7584 * 2.1 * 0.65.
    const double t = 2.0 * 0.9396 * 2.0 * (2.0 + 0.1) * 0.65;
    // The second term is about 5.1302, and dividing by the total weight 1 + 0.65 gives about
    // 4.3213.
    EXPECT_NEAR(ModeHeterogeneous(ModeX, p, 2, 1), (2.0 + t) / 1.65, 1e-12);
}

TEST(NoiseModeDecode, ModeWordChoosesCombinerAndOctaves)
{
    struct Case {
        int32_t word;
        NoiseMode mode;
        int32_t octaves;
    } const cases[] = {
        {0, ModeHalving2, 0},         {37 << 8, ModeWeightedMax, 7}, {(14 << 8) | 0xff, ModeHalving18, 4},
        {129 << 8, ModeDriftMax, 9},  {130 << 8, ModeHalving2, 0},   {250 << 8, ModeHalving2, 0},
        {95 << 8, ModeRotationsMax, 5}, {-(5 << 8), ModeHalving2, 0},
    };
    // The word shifted right by 8 is split in decimal: 37 gives mode 3 with 7 octaves, and 129
    // gives mode 12 with 9. The low byte is ignored, as 0xff shows. A mode number past 12, such as
    // that of 130, or a negative word falls back to ModeHalving2 without octaves.
    for (const Case& c : cases) {
        const SNoiseModeChoice choice = NoiseModeFunction(c.word);
        EXPECT_EQ(choice.mode, c.mode) << c.word;
        EXPECT_EQ(choice.octaves, c.octaves) << c.word;
    }
}

} // namespace
