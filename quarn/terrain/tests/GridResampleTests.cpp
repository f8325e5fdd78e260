#include "quarn/terrain/GridResample.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/tests/TerrainCases.h"

namespace {

class GridResampleTest : public TerrainCaseTest {};

TEST(GridResample, GridsMapCornersOntoCornersAndTruncate)
{
    // 2 x 2 up to 3 x 3: the middle cells are exact halves, truncated.
    const Grid16 source = {0, 101, 1000, 2001};
    Grid16 destination(9, 0);
    ResampleGrid(destination.data(), source.data(), 2, 3);
    EXPECT_EQ(destination, (Grid16{0, 50, 101, 500, 775, 1051, 1000, 1500, 2001}));
    // 4 x 4 down to 2 x 2 takes the corners.
    Grid16 big(16);
    for (size_t k = 0; k < 16; ++k)
        big[k] = uint16_t(k * 1000);
    Grid16 small(4, 0);
    ResampleGrid(small.data(), big.data(), 4, 2);
    EXPECT_EQ(small, (Grid16{0, 3000, 12000, 15000}));
}

TEST_F(GridResampleTest, TerrainToSideRoundsToSixteenAndKeepsItsMemory)
{
    auto terrain = MakeTerrain(128, [](int32_t c, int32_t r) { return uint16_t(c * 500 + r); });
    const uint32_t bytes = terrain->gridMemory.Block()->Size();
    int32_t side = 128;
    ASSERT_EQ(ResampleTerrainToSide(terrain.get(), side, 100), kNoErr);
    EXPECT_EQ(side, 96);
    EXPECT_EQ(terrain->GridSide(), 96);
    EXPECT_EQ(terrain->gridMemory.Block()->Size(), bytes);
    const Grid16 cells = Cells(*terrain);
    EXPECT_EQ(GridAt(cells, 96, 0, 0), 0);
    EXPECT_EQ(GridAt(cells, 96, 0, 95), 127 * 500);
    EXPECT_EQ(GridAt(cells, 96, 95, 95), 127 * 500 + 127);
    // Back up to the full side; the same side does nothing; a side too large for the memory
    // is refused and leaves the terrain as it was.
    ASSERT_EQ(ResampleTerrainToSide(terrain.get(), side, 128), kNoErr);
    EXPECT_EQ(side, 128);
    ASSERT_EQ(ResampleTerrainToSide(terrain.get(), side, 135), kNoErr);
    EXPECT_EQ(side, 128);
    const Grid16 before = Cells(*terrain);
    EXPECT_EQ(ResampleTerrainToSide(terrain.get(), side, 256), kErrOutOfMemory);
    EXPECT_EQ(side, 128);
    EXPECT_EQ(terrain->GridSide(), 128);
    EXPECT_EQ(Cells(*terrain), before);
}

TEST_F(GridResampleTest, TerrainIntoTerrainCopiesOrInterpolatesARegion)
{
    auto source = MakeTerrain(32, [](int32_t c, int32_t r) { return uint16_t(c * 256 + r * 8192 / 8); });
    auto same = MakeTerrain(16, uint16_t(0));
    const SGridRegion region{4, 8, 20, 24};
    ASSERT_TRUE(ResampleTerrainInto(source.get(), same.get(), &region));
    const Grid16 copied = Cells(*same);
    EXPECT_EQ(GridAt(copied, 16, 0, 0), 8 * 256 + 4 * 1024);
    EXPECT_EQ(GridAt(copied, 16, 15, 15), 23 * 256 + 19 * 1024);
    // Into 31 cells: step ((16 - 1) x 256) / 30 = 128, so every second cell is a midpoint.
    auto larger = MakeTerrain(31, uint16_t(0));
    ASSERT_TRUE(ResampleTerrainInto(source.get(), larger.get(), &region));
    const Grid16 blended = Cells(*larger);
    EXPECT_EQ(GridAt(blended, 31, 0, 1), 8 * 256 + 4 * 1024 + 128);
    EXPECT_EQ(GridAt(blended, 31, 1, 0), 8 * 256 + 4 * 1024 + 512);
    EXPECT_EQ(GridAt(blended, 31, 30, 30), 23 * 256 + 19 * 1024);
    // A region reaching past the grid is refused.
    const SGridRegion outside{20, 20, 36, 36};
    EXPECT_FALSE(ResampleTerrainInto(source.get(), larger.get(), &outside));
    EXPECT_EQ(Cells(*larger), blended);
}

} // namespace
