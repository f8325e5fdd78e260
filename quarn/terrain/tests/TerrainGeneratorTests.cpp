#include "quarn/terrain/TerrainGenerators.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

class TerrainGeneratorTest : public TerrainCaseTest {};

TEST(TerrainGenerators, SmoothBandSmoothsInBandCellsRowsThenColumns)
{
    const int32_t n = 8;
    Grid16 grid = FlatGrid(n, 1000);
    grid[size_t(3 * n + 3)] = 2000;
    Grid16 banded = grid;
    ASSERT_TRUE(SmoothBand(grid.data(), n, 0, 65535));
    // Row pass: (1000 + 4000 + 1000) >> 2 = 1500, neighbours 1250; then the column pass.
    EXPECT_EQ(GridAt(grid, n, 3, 3), (1000 + 3000 + 1000) >> 2);
    EXPECT_EQ(GridAt(grid, n, 2, 3), (1000 + 2000 + 1500) >> 2);
    EXPECT_EQ(GridAt(grid, n, 3, 2), (1000 + 2500 + 1000) >> 2);
    // The cell before the last column weighs itself three to one.
    Grid16 edge = FlatGrid(n, 0);
    for (int32_t r = 0; r < n; ++r)
        edge[size_t(r * n + n - 2)] = 400;
    ASSERT_TRUE(SmoothBand(edge.data(), n, 0, 65535));
    EXPECT_EQ(GridAt(edge, n, 4, n - 2), 300);
    EXPECT_EQ(GridAt(edge, n, 4, n - 1), 0);
    // A band of 1..0 changes nothing; one that leaves the spike out smooths only its
    // neighbours toward it.
    const Grid16 before = banded;
    ASSERT_TRUE(SmoothBand(banded.data(), n, 1, 0));
    EXPECT_EQ(banded, before);
    ASSERT_TRUE(SmoothBand(banded.data(), n, 0, 1999));
    EXPECT_EQ(GridAt(banded, n, 3, 3), 2000);
    EXPECT_EQ(GridAt(banded, n, 3, 2), (1000 + 2 * ((1000 + 2000 + 2000) >> 2) + 1000) >> 2);
}

TEST_F(TerrainGeneratorTest, NoiseLeavesFlatGroundOrOnlyRaises)
{
    auto flat = MakeTerrain(32, uint16_t(20000));
    CrtSRand(2);
    ASSERT_EQ(SlopeNoise(flat.get(), 0, 65535), kNoErr);
    EXPECT_EQ(Cells(*flat), FlatGrid(32, 20000));
    ASSERT_EQ(HeightNoise(flat.get()), kNoErr);
    for (uint16_t v : Cells(*flat)) {
        ASSERT_GE(v, 20000);
        ASSERT_LE(v, 20000 + 10000 * 1280 / 65535 + 1);
    }
    // On a slope of 1000 a cell (slope sum 6000) the noise reaches slope / 16 either way.
    auto slope = MakeTerrain(32, [](int32_t c, int32_t) { return uint16_t(c * 1000); });
    const Grid16 before = Cells(*slope);
    ASSERT_EQ(SlopeNoise(slope.get(), 0, 65535), kNoErr);
    const Grid16 after = Cells(*slope);
    EXPECT_NE(after, before);
    for (int32_t c = 2; c < 30; ++c)
        EXPECT_LE(std::abs(GridAt(after, 32, 10, c) - GridAt(before, 32, 10, c)), 6000 * 4096 / 65535 + 1);
}

TEST_F(TerrainGeneratorTest, SpikesKeepTheLastRowAndSawtoothStaysInRange)
{
    auto terrain = MakeTerrain(32, [](int32_t c, int32_t r) { return uint16_t(30000 + (c + r) % 3); });
    const Grid16 before = Cells(*terrain);
    CrtSRand(9);
    ASSERT_EQ(Spikes(terrain.get()), kNoErr);
    const Grid16 after = Cells(*terrain);
    EXPECT_TRUE(std::equal(after.end() - 32, after.end(), before.end() - 32));
    EXPECT_NE(after, before);
    for (size_t k = 0; k < after.size(); ++k)
        ASSERT_LE(after[k] - before[k], 16384) << k; // at most value x 16384 / 65535 added
    ASSERT_EQ(Sawtooth(terrain.get()), kNoErr);
    EXPECT_NE(Cells(*terrain), after);
}

TEST_F(TerrainGeneratorTest, SubcontoursClearFallsToFortyPercent)
{
    // Falling from left to right: every inner cell of the pattern is cleared; with a band that
    // excludes 0 the smoothing keeps the zeros, so those cells drop to 40 %.
    auto terrain = MakeTerrain(16, [](int32_t c, int32_t) { return uint16_t(60000 - c * 1000); });
    ASSERT_EQ(Subcontours(terrain.get(), 1, 65535), kNoErr);
    const Grid16 cells = Cells(*terrain);
    for (int32_t c = 1; c < 15; ++c)
        EXPECT_EQ(GridAt(cells, 16, 5, c), (60000 - c * 1000) * 40 / 100) << c;
    // A rise of at most n x 5.5 per two cells is not a fall that clears.
    auto gentle = MakeTerrain(16, [](int32_t c, int32_t) { return uint16_t(1000 + c * 44); });
    ASSERT_EQ(Subcontours(gentle.get(), 1, 0), kNoErr);
    EXPECT_EQ(GridAt(Cells(*gentle), 16, 5, 7), 1000 + 7 * 44);
}

TEST_F(TerrainGeneratorTest, SubplateausLowerByTwelvePerStep)
{
    EXPECT_EQ(SubplateauPasses(64), 1);
    EXPECT_EQ(SubplateauPasses(128), 1);
    EXPECT_EQ(SubplateauPasses(512), 3);
    EXPECT_EQ(SubplateauPasses(4096), 6);
    auto terrain = MakeTerrain(512, uint16_t(1000));
    ASSERT_EQ(Subplateaus(terrain.get(), 0, 65535), kNoErr);
    const Grid16 cells = Cells(*terrain);
    EXPECT_EQ(GridAt(cells, 512, 256, 256), 1000 - 3 * 2 * 12);
    EXPECT_EQ(GridAt(cells, 512, 0, 100), 1000);
    // Low plateaus bottom out at 0.
    Grid16 low = FlatGrid(8, 10), out = FlatGrid(8, 10);
    PlateauStep(low.data(), out.data(), 8);
    EXPECT_EQ(GridAt(out, 8, 4, 4), 0);
    EXPECT_EQ(GridAt(out, 8, 0, 4), 10);
}

TEST_F(TerrainGeneratorTest, MoundsOnlyRaiseThenStep)
{
    auto small = MakeTerrain(32, uint16_t(100));
    CrtSRand(21);
    ASSERT_EQ(MoundLayer(small.get(), 0, 65535, 0.5), kNoErr);
    const Grid16 cells = Cells(*small);
    // The plateau step lowers by 12; every inner cell is the best of its block less 12.
    EXPECT_TRUE(std::any_of(cells.begin(), cells.end(), [](uint16_t v) { return v > 1000; }));
    EXPECT_EQ(GridAt(cells, 32, 0, 0), 100);
    auto large = MakeTerrain(128, uint16_t(100));
    ASSERT_EQ(Mounds(large.get(), 0, 65535), kNoErr);
    EXPECT_EQ(large->GridSide(), 128);
}

} // namespace
