/*
 * Checks the grid filters and tone curves on small square grids whose results can be worked out by
 * hand in integers. FilterGrid picks an operation by code and goes from a source to a destination,
 * which these tests start as a copy of the source so that untouched cells keep a known value.
 * EqualizeGrid and ToneGrid change one grid in place and are also called directly, on sides that
 * FilterGrid would refuse. Truncation matters throughout: most expected values are exact, so
 * rounding instead would fail.
 */
#include "quarn/terrain/GridFilters.h"

#include <gtest/gtest.h>

#include "quarn/terrain/tests/GridCases.h"

#include <cmath>
#include <vector>

namespace {

// The identity curve: entry k = trunc(k x 65535 / 127).
std::vector<uint16_t> IdentityCurve()
{
    // Neighbouring entries are about 516 apart, since 65535 / 127 = 516.02, and the truncation
    // makes some steps one larger.
    std::vector<uint16_t> curve(kToneCurveEntries);
    for (int32_t k = 0; k < kToneCurveEntries; ++k)
        curve[size_t(k)] = uint16_t(k * 65535 / 127);
    return curve;
}

TEST(GridFilters, SidesThatAreNotPowersOfTwoFromEightTo4096AreLeftAlone)
{
    for (int32_t n : {100, 4, 12}) {
        for (int32_t code : {1, 2, 3, 5, 6, 7, 8, 9, 10}) {
            const Grid16 source = FlatGrid(n, 1000);
            Grid16 destination = source;
            // A marker that differs from the source, so even a plain copy would be noticed. The
            // return value is 0 although nothing was done, so it does not tell a caller that the
            // side was refused.
            destination[size_t(n) + 1] = 7;
            EXPECT_EQ(FilterGrid(code, source.data(), destination.data(), n), 0);
            EXPECT_EQ(destination[size_t(n) + 1], 7) << "side " << n << " code " << code;
        }
    }
}

TEST(GridFilters, KernelsOnFlatGridsKeepTheEdgeColumnsAndClamp)
{
    struct SCase {
        int32_t code;
        uint16_t flat;
        uint16_t inner;
    } cases[] = {
        {kFilterSmooth, 1000, 1015},    // 260000 >> 8
        {kFilterSmooth, 65535, 65535},  // clamped
        {kFilterSharpen, 1000, 1023},   // 262000 >> 8
        {kFilterReliefNoise, 1000, 1245} // 2551000 >> 11
    };
    const int32_t n = 16;
    // The weights add up to slightly more than one: 260 / 256 for smoothing, 262 / 256 for
    // sharpening and 2551 / 2048 for relief noise. A flat 65535 would smooth to 66558, which does
    // not fit 16 bits, hence the clamp.
    for (const SCase& c : cases) {
        const Grid16 source = FlatGrid(n, c.flat);
        Grid16 destination = source;
        FilterGrid(c.code, source.data(), destination.data(), n);
        for (int32_t r = 0; r < n; ++r) {
            EXPECT_EQ(destination[size_t(r * n)], c.flat);
            EXPECT_EQ(destination[size_t(r * n + n - 1)], c.flat);
            // Columns 0 and n - 1 are left out, but rows 0 and n - 1 are filtered like the rest.
            for (int32_t col = 1; col < n - 1; ++col)
                ASSERT_EQ(destination[size_t(r * n + col)], c.inner) << "code " << c.code << " row " << r;
        }
    }
}

TEST(GridFilters, KernelReadsTheSourceAndFloorsNegativeSums)
{
    // A single spike under the sharpening kernel: its neighbours go negative and clamp to 0,
    // and the spike itself is computed from the source, not from results already written.
    const int32_t n = 8;
    Grid16 source = FlatGrid(n, 0);
    source[size_t(3 * n + 3)] = 1000;
    Grid16 destination = source;
    FilterGrid(kFilterSharpen, source.data(), destination.data(), n);
    // The centre weight is 3286, so the result is 3286000 >> 8 = 12835. The multiplication binds
    // tighter than the shift.
    EXPECT_EQ(destination[size_t(3 * n + 3)], 3286 * 1000 >> 8);
    EXPECT_EQ(destination[size_t(3 * n + 4)], 0);
    EXPECT_EQ(destination[size_t(2 * n + 2)], 0);
    // The first row reuses itself as the row before.
    Grid16 top = FlatGrid(n, 0);
    // With 256 in the cell, the shift by 8 gives back the kernel weight itself. The cell below
    // sees 30 from the row above it; the cell itself sees its own 20 plus that 30, because row 0
    // also stands in for the row above.
    top[size_t(2)] = 256;
    Grid16 smoothed = top;
    FilterGrid(kFilterSmooth, top.data(), smoothed.data(), n);
    EXPECT_EQ(smoothed[size_t(2)], (20 + 30) * 256 >> 8);
    EXPECT_EQ(smoothed[size_t(n + 2)], 30);
}

TEST(GridFilters, FillsAndInversions)
{
    const int32_t n = 8;
    Grid16 source = FlatGrid(n, 100);
    source[5] = 65535;
    // The first two codes fill with 0 whatever the source holds. The last two store 65535 - v, so
    // 100 becomes 65435 and 65535 becomes 0.
    for (int32_t code : {kFilterRaiseLower, kFilterNew, kFilterDampen, kFilterInvert}) {
        Grid16 destination = source;
        FilterGrid(code, source.data(), destination.data(), n);
        const bool inverts = code == kFilterDampen || code == kFilterInvert;
        EXPECT_EQ(destination[0], inverts ? 65435 : 0);
        EXPECT_EQ(destination[5], 0);
    }
}

TEST(GridFilters, EqualizeStretchesToTheFullRange)
{
    Grid16 twoLevels = {100, 200, 200, 100, 150, 100, 200, 100, 100};
    EqualizeGrid(3, twoLevels.data());
    EXPECT_EQ(twoLevels[0], 0);
    EXPECT_EQ(twoLevels[1], 65535);
    EXPECT_EQ(twoLevels[4], 32767); // trunc(50 x 65535 / 100)
    // A flat grid has no range to divide by and must come back unchanged, at zero as well as at
    // another level.
    for (uint16_t v : {uint16_t(0), uint16_t(777)}) {
        Grid16 flat = FlatGrid(4, v);
        EqualizeGrid(4, flat.data());
        EXPECT_EQ(flat, FlatGrid(4, v));
    }
    // Through the filter code, on the destination.
    Grid16 source = FlatGrid(8, 300);
    source[9] = 400;
    Grid16 destination = source;
    FilterGrid(kFilterEqualize, source.data(), destination.data(), 8);
    EXPECT_EQ(destination[0], 0);
    EXPECT_EQ(destination[9], 65535);
}

TEST(GridFilters, ToneCurveInterpolatesInsideTheBandOnly)
{
    const std::vector<uint16_t> curve = IdentityCurve();
    Grid16 grid = {600, 65535, 0, 30000};
    ToneGrid(grid.data(), 2, curve.data(), kToneCurve, 0, 65535);
    // 600 x 127 / 65535 = 1.16, so the result is 516 + 0.16 x 516, just under 600, and is cut to
    // 599.
    EXPECT_EQ(grid[0], 599); // index 1, between 516 and 1032
    // The top value falls on the last entry, which has no following entry to interpolate towards.
    EXPECT_EQ(grid[1], 65535);
    EXPECT_EQ(grid[2], 0);
    // A reversing curve, with a band that leaves out the first cell.
    std::vector<uint16_t> reverse(kToneCurveEntries);
    for (int32_t k = 0; k < kToneCurveEntries; ++k)
        reverse[size_t(k)] = uint16_t(65535 - curve[size_t(k)]);
    Grid16 banded = {600, 40000, 65535, 50000};
    ToneGrid(banded.data(), 2, reverse.data(), kToneCurve, 1000, 60000);
    EXPECT_EQ(banded[0], 600);
    EXPECT_EQ(banded[2], 65535);
    // The ideal result is 65535 - 40000 = 25535; the tolerance of 2 covers truncation in the curve
    // entries and in the interpolation.
    EXPECT_NEAR(banded[1], 25535, 2);
}

TEST(GridFilters, GaussianFalloffKeepsTheCentreAndFadesTheEdges)
{
    const int32_t n = 64, h = 32;
    Grid16 grid = FlatGrid(n, 50000);
    Grid16 destination = grid;
    FilterGrid(kFilterGaussianEdges, grid.data(), destination.data(), n);
    EXPECT_EQ(destination[size_t(h * n + h)], 50000);
    // The exponent is -1.6 at distance h from the centre and -3.2 at the corner, where the squared
    // distance is twice as large. From 50000 that leaves 10094 and 2038.
    EXPECT_EQ(destination[size_t(h * n + 0)], uint16_t(50000 * std::exp(-1.6)));
    EXPECT_EQ(destination[0], uint16_t(50000 * std::exp(-3.2)));
    // The band leaves cells outside it alone.
    Grid16 banded = FlatGrid(n, 50000);
    banded[0] = 100;
    // The Gaussian type takes no curve, so null is passed; the band is tested on the cell's own
    // value, and 100 lies below 1000.
    ToneGrid(banded.data(), n, nullptr, kToneGaussian, 1000, 65535);
    EXPECT_EQ(banded[0], 100);
    EXPECT_LT(banded[1], 50000);
}

TEST(GridFilters, ProfilesFollowTheCurveAlongRowsOrColumns)
{
    const int32_t n = 8;
    std::vector<uint16_t> ramp(kToneCurveEntries);
    for (int32_t k = 0; k < kToneCurveEntries; ++k)
        ramp[size_t(k)] = uint16_t(k * 500);
    struct SCase {
        int32_t type;
        int32_t along; // 0 rows, 1 columns
        bool floor;
    } cases[] = {{kToneRowsFloor, 0, true}, {kToneColumnsFloor, 1, true}, {kToneRowsAdd, 0, false},
                 {kToneColumnsAdd, 1, false}};
    for (const SCase& c : cases) {
        Grid16 grid = FlatGrid(n, 10000);
        // The band 0 to 0 excludes the value 10000, yet the cells change: the profile types do not
        // use the band.
        ToneGrid(grid.data(), n, ramp.data(), c.type, 0, 0);
        for (int32_t p = 0; p < n; ++p) {
            double x;
            int32_t i;
            // Only this type steps by 128 / n and truncates; the columns floor type uses 127 with
            // rounding like the two adding types. At p = 1 this gives x = 16 exactly, against
            // 15.875 rounded up to 16.
            if (c.type == kToneRowsFloor) {
                x = double(p) / n * 128.0, i = int32_t(x);
            } else {
                x = double(p) / n * 127.0, i = int32_t(x + 0.5);
            }
            // After rounding up, x - i is negative and the value is taken back from entry i: at p
            // = 1, 8000 - 62 = 7938.
            const int32_t v = std::max(0, i * 500 + int32_t(std::trunc((x - i) * 500)));
            // The floor types average the cell with the larger of curve and cell, so they cannot
            // lower it: at p = 1 the 8000 loses and 10000 stays, at p = 2 the 16000 gives 13000.
            // The adding types add half the curve value.
            const int32_t expected = c.floor ? (10000 + std::max(v, 10000)) / 2 : 10000 + v / 2;
            const size_t at = c.along == 0 ? size_t(p * n + 3) : size_t(3 * n + p);
            EXPECT_EQ(grid[at], expected) << "type " << c.type << " position " << p;
        }
    }
    // Type 7 clamps; type 0 inverts the whole grid whatever the band.
    std::vector<uint16_t> high(kToneCurveEntries, 65535);
    Grid16 grid = FlatGrid(n, 60000);
    // 60000 + 65535 / 2 = 92767, which would wrap in 16 bits without the clamp.
    ToneGrid(grid.data(), n, high.data(), kToneRowsAdd, 0, 0);
    EXPECT_EQ(grid[0], 65535);
    ToneGrid(grid.data(), n, nullptr, kToneInvert, 5, 5);
    EXPECT_EQ(grid[9], 0);
}

} // namespace
