/*
 * Tests the cellular and gradient noise kernels together with the tables they read. The tables are
 * checked by replaying the seeded draws and by frozen checksums. The kernels are then compared
 * with a slow scan, with values worked out from the table entries, and with each other at shifted
 * or mirrored points. Kernels add 100 to a coordinate and fold it before taking the cell index
 * modulo 1024, so the tests that work out cells by hand apply the same offset.
 */
#include "quarn/material/CellularKernels.h"
#include "quarn/material/GradientKernels.h"
#include "quarn/material/NoiseCoordinate.h"

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Tests that read the tables use this fixture; the coordinate folding test needs no table and goes
// without it.
class NoiseKernelTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the tests share one set of tables and must
    // not write to them.
    static void SetUpTestSuite()
    {
        BuildGradientTables();
        BuildCellularTables();
    }
};

// FNV-1a over the bytes of a table.
uint32_t Checksum(const void* data, size_t size)
{
    // Reading unsigned bytes keeps values above 127 from being sign-extended before the xor, which
    // would change the hash.
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 16777619u;
    return h;
}

// Hashes the count and the points separately, so padding inside a record cannot affect the result.
// Multiplying by 31 at each step makes the order of the records count too.
uint32_t RecordChecksum(const SCellRecord* table)
{
    uint32_t h = 0;
    for (uint32_t i = 0; i < kCellTableSize; ++i)
        h = h * 31u + Checksum(&table[i].count, 1) + Checksum(table[i].points, sizeof table[i].points);
    return h;
}

TEST_F(NoiseKernelTest, CellularTablesFollowTheSeededDrawOrder)
{
    // Cell 0 takes draws 1 and 2 for its counts, then 3..5 for its CellPoints1 point.
    CRndSeed seed(1u);
    const uint32_t a = CRandom::uint32_(seed);
    const uint32_t b = CRandom::uint32_(seed);
    // Bit 17 of the first draw gives a count of 1 or 2; the second draw, shifted and taken modulo
    // 3, gives 1 to 3.
    EXPECT_EQ(CellPoints2[0].count, ((a >> 17) & 1) + 1);
    EXPECT_EQ(CellPoints3[0].count, ((b >> 17) % 3) + 1);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(CellPoints1[0].points[f], UnitFromDraw(CRandom::uint32_(seed)));

    std::vector<int32_t> sorted(CellHash, CellHash + 1024);
    std::sort(sorted.begin(), sorted.end());
    // Once sorted, the entries must read 0 to 1023, which proves the first half is a permutation
    // with no duplicate or gap.
    for (int32_t i = 0; i < 1024; ++i)
        ASSERT_EQ(sorted[size_t(i)], i);
    for (uint32_t i = 0; i < 1024; ++i) {
        // The second half repeats the first, so a nested lookup can add an index of up to 1023 to
        // a hash of up to 1023 and reach entry 2046 without wrapping.
        ASSERT_EQ(CellHash[i + 1024], CellHash[i]);
        ASSERT_EQ(std::memcmp(&CellPoints3[i], &CellPoints3[i + 1024], sizeof(SCellRecord)), 0);
        ASSERT_EQ(CellPoints1[i].count, 1);
        ASSERT_GE(CellPoints3[i].count, 1);
        ASSERT_LE(CellPoints3[i].count, 3);
        for (int f = 0; f < 9; ++f) {
            const float v = CellPoints3[i].points[f];
            // Floats past the last point must be exactly zero: with a count of 2, floats 0 to 5
            // lie in [0, 1) and 6 to 8 are 0.
            ASSERT_TRUE(f < 3 * CellPoints3[i].count ? (v >= 0.0f && v < 1.0f) : v == 0.0f);
        }
    }
    // Frozen from the first build: any change of draw order or arithmetic shows here.
    EXPECT_EQ(Checksum(CellHash, sizeof CellHash), 3736408221u);
    EXPECT_EQ(RecordChecksum(CellPoints1), 2252045120u);
    EXPECT_EQ(RecordChecksum(CellPoints2), 636539544u);
    EXPECT_EQ(RecordChecksum(CellPoints3), 580178802u);
    // Holds only while nothing has drawn from the C library generator since the tables were built.
    EXPECT_EQ(CrtRand(), 41);  // the C library generator restarted at 1
}

TEST_F(NoiseKernelTest, GradientTablesHoldUnitGradientsFromTheSeed)
{
    CRndSeed seed(1u);
    float x, y, z, length;
    // Triples outside the unit ball are thrown away, but their three draws are still used up. The
    // replay must reject the same ones to stay in step with the table, and drawing x, y and z in
    // separate statements fixes their order.
    do {
        x = 2.0f * UnitFromDraw(CRandom::uint32_(seed)) - 1.0f;
        y = 2.0f * UnitFromDraw(CRandom::uint32_(seed)) - 1.0f;
        z = 2.0f * UnitFromDraw(CRandom::uint32_(seed)) - 1.0f;
        length = std::sqrt(x * x + y * y + z * z);
    } while (length > 1.0f);
    EXPECT_EQ(GradientTable[0][0], x / length);
    EXPECT_EQ(GradientTable[0][2], z / length);
    for (uint32_t i = 0; i < 1024; ++i) {
        const float* g = GradientTable[i];
        ASSERT_NEAR(g[0] * g[0] + g[1] * g[1] + g[2] * g[2], 1.0f, 1e-5f);
        ASSERT_EQ(std::memcmp(g, GradientTable[i + 1024], sizeof(float) * 3), 0);
        ASSERT_EQ(GradientPerm[i + 1024], GradientPerm[i]);
    }
    EXPECT_EQ(Checksum(GradientPerm, sizeof GradientPerm), 1952684877u);
    EXPECT_EQ(Checksum(GradientTable, sizeof GradientTable), 2196223925u);
}

TEST(NoiseCoordinateTest, FoldMirrorsAndAlwaysEnds)
{
    struct Case {
        float in;
        // A negative expected value means that only the range is checked. Large input mirrors at
        // 2147483647, so 3.0e9 becomes 2 * 2147483647 - 3.0e9 = 1294967294.
        double out;
    } cases[] = {
        {12.5f, 12.5}, {-12.5f, 12.5}, {3.0e9f, 4294967294.0 - 3.0e9},
        {1.0e30f, -1.0}, {INFINITY, 0.0}, {NAN, 0.0},
    };
    for (const Case& c : cases) {
        const double folded = FoldCoordinate(c.in);
        EXPECT_GE(folded, 0.0) << c.in;
        EXPECT_LE(folded, 2147483647.0) << c.in;
        if (c.out >= 0.0) {
            EXPECT_EQ(folded, c.out) << c.in;
        }
    }
}

// The k nearest over the 3 x 3 (x 3) cells around the point, by brute force in double.
struct SNearest {
    // Squared distance, as the kernels return it.
    double distance;
    int id;
};

// Lists every feature point in the neighbouring cells, nearest first. Each record holds at least
// one point, so even in 2D the nine cells give at least nine entries and callers can read the
// first four.
std::vector<SNearest> BruteForceNearest(const float* p, int dim)
{
    std::vector<SNearest> found;
    int cell[3];
    double fraction[3];
    for (int a = 0; a < dim; ++a) {
        // The offset is added in float, then the value is folded: -2.6 becomes about 97.4, which
        // is cell 97 with fraction 0.4.
        const double v = FoldCoordinate(p[a] + 100.0f);
        cell[a] = int(uint32_t(v) & 1023);
        fraction[a] = v - double(uint32_t(v));
    }
    for (int ox = -1; ox <= 1; ++ox)
        for (int oy = -1; oy <= 1; ++oy)
            for (int oz = (dim == 3 ? -1 : 0); oz <= (dim == 3 ? 1 : 0); ++oz) {
                const int o[3] = {ox, oy, oz};
                // The mask wraps neighbours at the edge of the table, so cell 0 with offset -1
                // becomes 1023.
                int32_t h = CellHash[(cell[0] + ox) & 1023];
                for (int a = 1; a < dim; ++a)
                    h = CellHash[h + ((cell[a] + o[a]) & 1023)];
                const int r = h & 255;
                for (int j = 0; j < CellPoints3[r].count; ++j) {
                    double s = 0;
                    for (int a = 0; a < dim; ++a) {
                        // Points are packed by dimension: the second point is floats 2 and 3 in
                        // 2D, but 3 to 5 in 3D. The difference runs from the query to the feature
                        // point, with the cell offset added.
                        const double d = CellPoints3[r].points[dim * j + a] - fraction[a] + o[a];
                        s += d * d;
                    }
                    found.push_back({s, (r + j) & 255});
                }
            }
    // A stable sort keeps points at equal distance in scan order, so the expected ids do not vary
    // between runs.
    std::stable_sort(found.begin(), found.end(),
                     [](const SNearest& a, const SNearest& b) { return a.distance < b.distance; });
    return found;
}

TEST_F(NoiseKernelTest, CellularSearchesFindTheSameNeighboursAsABruteForceScan)
{
    CRndSeed seed(7u);
    for (int n = 0; n < 300; ++n) {
        const float p[3] = {CRandom::real_(seed) * 40.0f - 20.0f, CRandom::real_(seed) * 40.0f - 20.0f,
                            CRandom::real_(seed) * 40.0f - 20.0f};
        for (int dim = 2; dim <= 3; ++dim) {
            const std::vector<SNearest> expected = BruteForceNearest(p, dim);
            float d[4], ox[4], oy[4], oz[4], plain[4];
            uint8_t ids[4];
            if (dim == 3) {
                CellularSearch3D(p, 4, d, ids, ox, oy, oz);
                CellularDistances3D(p, 4, plain);
            } else {
                CellularSearch2D(p, 4, d, ids, ox, oy);
                CellularDistances2D(p, 4, plain);
            }
            for (int t = 0; t < 4; ++t) {
                ASSERT_NEAR(d[t], expected[size_t(t)].distance, 1e-5) << dim << "D point " << n << " #" << t;
                ASSERT_EQ(ids[t], expected[size_t(t)].id) << dim << "D point " << n << " #" << t;
                // The search that returns only distances must agree bit for bit with the full one,
                // not just closely.
                ASSERT_EQ(plain[t], d[t]);
                const float len = ox[t] * ox[t] + oy[t] * oy[t] + (dim == 3 ? oz[t] * oz[t] : 0.0f);
                ASSERT_NEAR(len, d[t], 1e-5);
            }
            // Asking for fewer neighbours must give the same leading values, so an early cut-off
            // for small k may not drop a nearer point.
            for (uint8_t k = 1; k < 4; ++k) {
                float fewer[4];
                if (dim == 3)
                    CellularDistances3D(p, k, fewer);
                else
                    CellularDistances2D(p, k, fewer);
                for (int t = 0; t < k; ++t)
                    ASSERT_EQ(fewer[t], d[t]);
            }
        }
    }
}

TEST_F(NoiseKernelTest, CellularSearchIsPeriodicAndMirroredBelowMinus100)
{
    // The first three pairs differ by 1024 on one axis. The last two mirror: -150.25 + 100 =
    // -50.25 folds to 50.25, the same as -49.75 + 100. These values are exact in float, so the
    // results can be compared bitwise.
    const float pairs[][2][3] = {
        {{3.25f, 7.5f, 1.125f}, {1027.25f, 7.5f, 1.125f}},
        {{3.25f, 7.5f, 1.125f}, {3.25f, 1031.5f, 1.125f}},
        {{3.25f, 7.5f, 1.125f}, {3.25f, 7.5f, 1025.125f}},
        {{-150.0f, 2.5f, 0.75f}, {-50.0f, 2.5f, 0.75f}},
        {{-150.25f, 2.5f, 0.75f}, {-49.75f, 2.5f, 0.75f}},
    };
    for (const auto& pair : pairs) {
        float a[4], b[4], ga, gb;
        CellularDistances3D(pair[0], 4, a);
        CellularDistances3D(pair[1], 4, b);
        EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << pair[0][0] << " " << pair[1][0];
        ga = GradientNoise3D(pair[0]);
        gb = GradientNoise3D(pair[1]);
        EXPECT_EQ(ga, gb) << pair[0][0] << " " << pair[1][0];
    }
}

TEST_F(NoiseKernelTest, CellularSearchOnACellCornerFindsRealPoints)
{
    for (float x : {0.0f, 5.0f, -3.0f}) {
        const float p[3] = {x, 2.0f, 0.0f};
        float d[4], pair[2];
        CellularDistances2D(p, 4, d);
        CellularPairSearch2D(p, pair);
        // From a corner, a point in the 3 x 3 cells is at most 2 away on each axis, so its squared
        // distance is no more than 8. A value of 100 or more would mean a slot that no point
        // filled.
        for (float v : d)
            EXPECT_LT(v, 100.0f);
        EXPECT_LE(pair[0], pair[1]);
        EXPECT_LT(pair[1], 100.0f);
    }
}

TEST_F(NoiseKernelTest, FeatureIdsWrapPastRecord255)
{
    // Find a cell whose record is 255 and stand on that record's second feature point.
    ASSERT_GE(CellPoints3[255].count, 2) << "the table has no second point in record 255";
    const int bx = 200;
    int by = -1;
    // Looks along column 200 for the first row whose hash selects record 255, using the same
    // nested lookup as the 2D search.
    for (int y = 0; y < 1024 && by < 0; ++y)
        if ((CellHash[CellHash[bx] + y] & 255) == 255)
            by = y;
    ASSERT_GE(by, 0);
    // Subtracting 100 cancels the offset the kernel adds, so the query lands in cell (200, by),
    // right on the second point.
    const float p[3] = {float(bx - 100) + CellPoints3[255].points[2],
                        float(by - 100) + CellPoints3[255].points[3], 0.0f};
    float d[1], ox[1], oy[1];
    uint8_t id[1];
    CellularSearch2D(p, 1, d, id, ox, oy);
    EXPECT_LT(d[0], 1e-8f);
    // The id is the record plus the point index, modulo 256: (255 + 1) & 255 = 0.
    EXPECT_EQ(id[0], 0);
}

TEST_F(NoiseKernelTest, GradientNoiseIsZeroOnTheLatticeAndTheSliceShowsHalfTheGradientZ)
{
    const float points[][3] = {{0, 0, 0}, {3, -7, 12}, {-250, 40, 1}, {511, 1023, -99}};
    for (const auto& p : points) {
        EXPECT_EQ(GradientNoise3D(p), 0.0f);
        EXPECT_EQ(GradientNoise2D(p), 0.0f);
        // Repeats the fold for small values: -250 + 100 = -150 becomes cell 150, and 1023 + 100 =
        // 1123 wraps to 99.
        const int bx = int(p[0] + 100.0f >= 0 ? p[0] + 100.0f : -(p[0] + 100.0f)) & 1023;
        const int by = int(p[1] + 100.0f >= 0 ? p[1] + 100.0f : -(p[1] + 100.0f)) & 1023;
        const int32_t b00 = GradientPerm[GradientPerm[bx] + by];
        // On a lattice point the x and y offsets are zero, so only the z component remains, taken
        // at half a cell.
        EXPECT_EQ(GradientSlice2D(p), 1.3f * (0.5f * GradientTable[b00][2]));
    }
}

TEST_F(NoiseKernelTest, GradientNoiseAlongALatticeEdgeBlendsItsTwoEndGradients)
{
    // On the x edge from (4, 9, 2) only the x components of the two end gradients contribute.
    for (float t : {0.25f, 0.5f, 0.875f}) {
        const float p[3] = {4.0f + t, 9.0f, 2.0f};
        const int bx = 104, by = 109, bz = 102;
        const int32_t g0 = GradientPerm[GradientPerm[bx] + by] + bz;
        const int32_t g1 = GradientPerm[GradientPerm[bx + 1] + by] + bz;
        // Smoothstep weight between the two ends: t = 0.25 gives 0.0625 * 2.5 = 0.15625.
        const double s = double(t) * t * (3 - 2 * double(t));
        // The far end is one cell further on, so its offset is t - 1 and negative.
        const double low = GradientTable[g0][0] * t, high = GradientTable[g1][0] * (t - 1.0);
        EXPECT_NEAR(GradientNoise3D(p), 1.5 * (low + s * (high - low)), 1e-6) << t;
    }
}

TEST_F(NoiseKernelTest, NoiseVectorsSampleTheirDocumentedOffsets)
{
    const float p[3] = {1.3f, -2.6f, 0.7f};
    float v[3];
    GradientVector3D(p, v);
    // The shift is computed in float just as the kernel does it, which is why exact equality can
    // be asked for.
    const float third[3] = {p[0] + 10.0f, p[1] + 10.0f, p[2]};
    EXPECT_EQ(v[2], GradientNoise3D(third));

    float a[3], b[3];
    // Same x and y but another z: the planar vector must ignore z completely.
    const float q[3] = {p[0], p[1], 55.0f};
    PlanarNoiseVector3D(p, a);
    PlanarNoiseVector3D(q, b);
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
    const float planarThird[3] = {p[0] + 10.0f, p[1] + 10.0f, 0.0f};
    EXPECT_EQ(a[2], SignedNoise2D(planarThird));

    PlanarNoiseVector2D(p, b);
    EXPECT_EQ(b[0], a[0]);
    EXPECT_EQ(b[1], a[1]);
    EXPECT_EQ(b[2], 0.0f);
    // The first two planar components displace the sample point, and 2v - 1 then maps 0..1 to
    // -1..1.
    EXPECT_EQ(WarpedSignedNoise2D(p),
              2.0f * CRandom::noise_(p[0] + a[0] + 0.5f, p[1] + a[1] + 0.5f) - 1.0f);
}

} // namespace
