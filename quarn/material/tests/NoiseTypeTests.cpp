/*
 * Checks the table from noise type numbers to functions, then the functions themselves: closed
 * forms at chosen points, the unit range over long walks, and cellular noise against a brute-force
 * search. The cellular and gradient tables are built once for the suite and shared by its tests,
 * while the noise state is reset before each fixture test. A test that overwrites a shared table
 * must therefore put it back. Most checks go through At, which looks the type up and calls it; the
 * cellular kernels are also called directly to see their distances and cell ids.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "fulcrum/core/Random.h"
#include "quarn/material/CellularNoise.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseTypes.h"
#include "quarn/material/CellularKernels.h"
#include "quarn/material/GradientKernels.h"
#include "quarn/material/NoiseCoordinate.h"

namespace {

class NoiseTypeTest : public ::testing::Test {
protected:
    // The tables are only read by most tests, so one build per suite is enough; the noise state is
    // cheap to change by accident and is reset per test instead.
    static void SetUpTestSuite()
    {
        BuildCellularTables();
        BuildGradientTables();
    }
    void SetUp() override { ResetNoiseState(); }
    // The type must not be 0, since NoiseTypeFunction returns null for it and the result is called
    // unchecked.
    static double At(int32_t type, double x, double y, double z, int32_t selector)
    {
        const double p[3] = {x, y, z};
        return NoiseTypeFunction(type)(p, selector);
    }
};

TEST_F(NoiseTypeTest, TypeNumbersChooseTheirFunctions)
{
    EXPECT_EQ(NoiseTypeFunction(0), nullptr);
    // Unassigned numbers, negative ones included, fall back to LinearLatticeNoise; only 0 means no
    // function.
    for (int32_t type : {5, 50, 99, -4, 1000})
        EXPECT_EQ(NoiseTypeFunction(type), LinearLatticeNoise) << type;
    EXPECT_EQ(NoiseTypeFunction(6), LatticeNoise);
    EXPECT_EQ(NoiseTypeFunction(26), LatticeNoise);
    EXPECT_EQ(NoiseTypeFunction(2), SquareWaveChecker);
    EXPECT_EQ(NoiseTypeFunction(19), TriangleWaveNoise);
    EXPECT_EQ(NoiseTypeFunction(49), Paraboloid);
    for (int32_t type = 31; type <= 48; ++type) {
        EXPECT_NE(NoiseTypeFunction(type), LinearLatticeNoise) << type;
        EXPECT_EQ(NoiseTypeFunction(type), CellularNoiseType(type)) << type;
    }
}

TEST_F(NoiseTypeTest, ClosedFormTypesAtChosenPoints)
{
    // For the square wave, x = 1 is step 512 (high) and x = 4 is step 2048 (low). Two coordinates
    // give 1 when both levels agree, and a high z flips that result. At -0.01 the step is -5,
    // which wraps to 3212 of 3217 and reads low.
    struct Case {
        int32_t type;
        double x, y, z;
        int32_t selector;
        double expected;
    } const cases[] = {
        // Square wave: a period of 3217 steps of 1/512, high for the first 1608.
        {2, 0.0, 0, 0, 0, 1.0},
        {2, 1607.9 / 512, 0, 0, 0, 1.0},
        {2, 1608.0 / 512, 0, 0, 0, 0.0},
        {2, 3216.9 / 512, 0, 0, 0, 0.0},
        {2, -0.001, 0, 0, 0, 1.0}, // truncates into step 0
        {2, -0.01, 0, 0, 0, 0.0},
        {2, 1.0, 4.0, 0, 1, 0.0},
        {2, 1.0, 1.0, 0, 1, 1.0},
        {2, 1.0, 4.0, 1.0, 2, 1.0},
        {2, 1.0, 1.0, 1.0, 2, 0.0},
        {2, 1.0, 1.0, 1.0, 3, 0.0},
        // Cell blocks: both sides of 0 truncate into cell 0.
        {4, 3.0, 0, 0, 0, 167 * kNoiseInv255},
        {4, -3.0, 0, 0, 0, 167 * kNoiseInv255},
        {4, 1.0, 1.0, 1.0, 3, 0.0},
        // Radial distance clamps at 1.
        {25, 0.6, 0, 0, 0, 0.6},
        {25, 3.0, 4.0, 0, 1, 1.0},
        {25, 0.0, 0.0, 1.0, 2, 1.0},
        {25, 0.3, 0.4, 0, 1, 0.5},
        // Paraboloid, not clamped.
        {49, 1.0, 1.0, 0, 1, -1.0},
        {49, 2.0, 0, 0, 0, 4.0},
        {49, 0.5, 0.5, 0.5, 2, 0.25},
        {49, 1.0, 1.0, 1.0, 5, 0.0},
        // Sine product.
        {1, -kNoisePi / 2, 0, 0, 0, 1.0},
        {1, 0.0, 0.0, 0.0, 2, 0.125},
        // Triangle-wave product.
        {19, kNoisePi, kNoisePi, 0, 1, kNoisePi * kNoiseInvPi * kNoisePi * kNoiseInvPi},
        {19, -kNoisePi / 2, 0, 0, 0, 0.5},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(At(c.type, c.x, c.y, c.z, c.selector), c.expected, 1e-9)
            << "type " << c.type << " at " << c.x << "," << c.y << "," << c.z << " selector " << c.selector;
}

TEST(NoiseTriangleWave, TruncatedConstants)
{
    EXPECT_NEAR(TriangleWave(0.0), 0.0, 1e-9);
    EXPECT_NEAR(TriangleWave(kNoisePi), 1.0, 1e-9);
    // The constants for pi and its inverse are cut short, so their product stays just below 1; the
    // strict comparison holds the wave to that.
    EXPECT_LT(TriangleWave(kNoisePi), 1.0);
    EXPECT_NEAR(TriangleWave(-kNoisePi / 2), 0.5, 1e-9);
    EXPECT_NEAR(TriangleWave(kNoisePi / 2 + kNoiseTwoPi), 0.5, 1e-9);
}

TEST_F(NoiseTypeTest, WaveCentresFollowThePhase)
{
    const double x[6] = {-210, 150, -320, -70, -270, 104};
    const double y[6] = {-207, 310, 197, -128, 453, -300};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(WaveCentres.x[k], x[k]);
        EXPECT_EQ(WaveCentres.y[k], y[k]);
    }
    EXPECT_EQ(WaveCentres.z[5], -433.0);
    gNoisePhaseST = 1.0;
    // Changing the phase alone does not move the centres; they are recomputed by this call. At
    // phase 1 the first x becomes 3 - 210 = -207 and the third 8.67 - 320 = -311.33.
    // ResetNoiseState brings back both phase and centres.
    SetNoiseOffsetConstants();
    EXPECT_DOUBLE_EQ(WaveCentres.x[0], 3.0 - 210.0);
    EXPECT_DOUBLE_EQ(WaveCentres.x[2], 3.0 * 1.7 * 1.7 - 320.0);
    ResetNoiseState();
    EXPECT_EQ(WaveCentres.x[0], -210.0);
}

TEST_F(NoiseTypeTest, WaveNoiseNeverExceedsOne)
{
    // At the first centre its term is (sin 0 + 1) 0.2; the sum of all terms is capped at 1.
    for (int i = 0; i < 4000; ++i) {
        // The walk starts at the x and y of the first centre, where that term is known, and moves
        // away in small steps.
        const double v = At(17, -210.0 + i * 0.173, -207.0 + i * 0.071, 234.0 - i * 0.05, 2);
        ASSERT_LE(v, 1.0);
    }
    EXPECT_EQ(At(17, 0, 0, 0, 3), 0.0);
}

TEST_F(NoiseTypeTest, NoiseTypesStayInTheUnitRange)
{
    // Not bounded: 8 and 21 (raw noise of negative input leaves 0..255), 28 and 30 (gradient
    // noise is nominally in [-1, 1]) and 49 (paraboloid).
    const int32_t types[] = {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 22,
                             23, 24, 25, 27, 29, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
                             45, 46, 47, 48};
    for (int32_t type : types) {
        for (int32_t selector : {0, 1, 2}) {
            for (int i = 0; i < 300; ++i) {
                // The walk crosses zero on all three axes (x runs from -90 to about 128.6), so
                // negative cells are covered as well. ASSERT stops at the first bad value and
                // spares the log thousands of repeats.
                const double v = At(type, i * 0.731 - 90.0, 40.0 - i * 0.377, i * 0.219 - 20.0, selector);
                ASSERT_GE(v, 0.0) << "type " << type << " selector " << selector << " i " << i;
                ASSERT_LE(v, 1.0) << "type " << type << " selector " << selector << " i " << i;
            }
        }
    }
}

TEST_F(NoiseTypeTest, ComposedTypesReachTheirParts)
{
    EXPECT_EQ(At(8, 1, 2, 3, 3), 0.0);
    // Type 24 is twice the subdivided grid distance: a lattice point lies on a grid line.
    EXPECT_NEAR(At(24, -2.0, -2.0, -3.5, 1), 0.0, 1e-12);
    // Type 27 is the framework's value noise itself.
    EXPECT_NEAR(At(27, 1.3, 2.7, 0.4, 2), CRandom::noise_(1.3f, 2.7f, 0.4f), 1e-6);
    // Type 28 maps the gradient noise from [-1, 1] to [0, 1]: 0 at lattice points gives 0.5.
    EXPECT_NEAR(At(28, 3.0, 4.0, 5.0, 2), 0.5, 1e-6);
    // Type 13 with selector 0 is the cell block of x / pi.
    EXPECT_NEAR(At(13, 1.0, 50.0, 0, 0), 167 * kNoiseInv255, 1e-12);
}

// Brute-force nearest features over the 3^d cells around the point, by the same tables.
std::vector<std::pair<float, uint8_t>> BruteForceFeatures(const float* point, int dim, bool multi)
{
    // Holds one pair per feature: the squared distance and the low byte of the cell's hash, the
    // form in which the kernels report ids. With multi a cell has count features from CellPoints3,
    // otherwise exactly one from CellPoints1.
    std::vector<std::pair<float, uint8_t>> found;
    SLatticeAxis axes[3];
    for (int a = 0; a < dim; ++a)
        axes[a] = LatticeAxis(point[a]);
    // In two dimensions the z loop runs once with offset 0, giving 9 cells instead of 27.
    const int zRange = dim == 3 ? 1 : 0;
    for (int oz = -zRange; oz <= zRange; ++oz) {
        for (int oy = -1; oy <= 1; ++oy) {
            for (int ox = -1; ox <= 1; ++ox) {
                const int o[3] = {ox, oy, dim == 3 ? oz : 0};
                // The hash is chained axis by axis: each result is added to the next masked cell
                // number as an index into CellHash. Offsets are added as unsigned so that -1 wraps
                // cleanly, and the mask 1023 folds cell -1 onto 1023.
                int32_t h = CellHash[(axes[0].cell + uint32_t(o[0])) & 1023];
                for (int a = 1; a < dim; ++a)
                    h = CellHash[h + int32_t((axes[a].cell + uint32_t(o[a])) & 1023)];
                const SCellRecord& r = multi ? CellPoints3[h] : CellPoints1[h & 255];
                const int count = multi ? r.count : 1;
                for (int j = 0; j < count; ++j) {
                    double s = 0.0;
                    for (int a = 0; a < dim; ++a) {
                        // Stored points are relative to their own cell, so adding the cell offset
                        // and taking off the fraction gives the vector from the sample to the
                        // feature. Coordinates are packed by dim: feature j starts at dim * j.
                        const double d = r.points[dim * j + a] - axes[a].fraction + o[a];
                        s += d * d;
                    }
                    found.push_back({float(s), uint8_t(h)});
                }
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [](auto& l, auto& r) { return l.first < r.first; });
    return found;
}

TEST_F(NoiseTypeTest, CellularKernelsFindTheNearestFeatures)
{
    for (int i = 0; i < 300; ++i) {
        const double p[3] = {i * 1.37 - 150.0, i * 0.59 - 80.0, 300.0 - i * 2.11};
        const SNoisePoint point = MakeNoisePoint(p, 2);
        float d[4];
        uint8_t ids[4];
        for (int dim : {2, 3}) {
            const auto multi = BruteForceFeatures(point.v, dim, true);
            if (dim == 3)
                CellularMulti3(point, 4, d);
            else
                CellularMulti2(point, 4, d);
            // Cells can hold no features in the multi table, so fewer than four may be found; the
            // kernels leave 100 in the unused slots.
            for (int k = 0; k < 4; ++k)
                ASSERT_NEAR(d[k], k < int(multi.size()) ? multi[k].first : 100.0f, 1e-5) << i << " " << dim;
            const auto single = BruteForceFeatures(point.v, dim, false);
            if (dim == 3)
                CellularNearest3(point, 4, d, ids);
            else
                CellularNearest2(point, 4, d, ids);
            for (int k = 0; k < 4; ++k) {
                // No size check is needed here: one feature per cell gives at least 9 candidates
                // for 4 slots.
                ASSERT_NEAR(d[k], single[k].first, 1e-5) << i << " " << dim;
                // When two features are equally far, either id could come first, so ids are
                // compared only where the next distance differs.
                if (k + 1 < int(single.size()) && single[k].first != single[k + 1].first) {
                    ASSERT_EQ(ids[k], single[k].second) << i << " " << dim;
                }
            }
        }
    }
}

TEST_F(NoiseTypeTest, CellularPatternRepeatsEvery1024AndMirrorsAtMinus100)
{
    for (int32_t type : {31, 34, 36, 39, 44, 45, 48}) {
        for (int32_t selector : {0, 1, 2}) {
            // Cell numbers are masked with 1023, hence the period of 1024. The coordinates are
            // exact binary fractions that survive the shift in float, which is why exact equality
            // can be asked for.
            EXPECT_EQ(At(type, 3.25, 7.125, -2.5, selector), At(type, 3.25 + 1024.0, 7.125, -2.5, selector)) << type;
            // Both points lie 0.25 from -100, on opposite sides, and must read the same.
            EXPECT_EQ(At(type, -100.25, 7.125, -2.5, selector), At(type, -99.75, 7.125, -2.5, selector)) << type;
        }
    }
}

TEST_F(NoiseTypeTest, PointOnAFeatureHasDistanceZero)
{
    // Cell (100, 100) of the shifted lattice holds the point (0, 0) + fraction.
    const int32_t h = CellHash[CellHash[100] + 100];
    const SCellRecord& single = CellPoints1[h & 255];
    const double p[3] = {single.points[0], single.points[1], 0.0};
    float d[1];
    uint8_t ids[1];
    CellularNearest2(MakeNoisePoint(p, 1), 1, d, ids);
    EXPECT_NEAR(d[0], 0.0f, 1e-10);
    EXPECT_EQ(ids[0], uint8_t(h));
    const SCellRecord& multi = CellPoints3[h];
    const double q[3] = {multi.points[0], multi.points[1], 0.0};
    EXPECT_NEAR(At(31, q[0], q[1], 0, 1), 0.0, 1e-5);
    EXPECT_NEAR(At(35, q[0], q[1], 0, 1), 0.0, 1e-10);
    const double v = At(45, p[0], p[1], 0, 1);
    // Type 45 returns the nearest cell's id byte scaled to 0..1. The division is done in float and
    // then widened, as the exact comparison needs the same rounding.
    EXPECT_EQ(v, double(float(uint8_t(h)) / 255.0f));
}

TEST_F(NoiseTypeTest, EmptyTablesGiveTheLimits)
{
    // The tables are shared by the whole suite and are not rebuilt between tests, so the contents
    // are copied here and restored at the end.
    std::vector<SCellRecord> saved(CellPoints3, CellPoints3 + kCellTableSize);
    std::memset(CellPoints3, 0, sizeof CellPoints3);
    // Zeroed records have count 0, so no feature is found: types 31 to 38 reach their upper limit
    // 1 and types 39 to 44 give 0. EXPECT is used because an ASSERT would return before the table
    // is restored.
    for (int32_t type = 31; type <= 44; ++type)
        EXPECT_EQ(At(type, 1.5, 2.5, 3.5, 2), type <= 38 ? 1.0 : 0.0) << type;
    std::copy(saved.begin(), saved.end(), CellPoints3);
}

} // namespace
