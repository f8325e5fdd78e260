#include "quarn/scene/ReplicateGrid.h"

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "quarn/scene/PlacementGrid.h"

namespace {

struct SizeCase {
    int32_t nx, ny, nz;
    int32_t divisor[3];
    int32_t cells[3]; // columns (x), layers (y), rows (z)
};

std::vector<int32_t> Listed(const SPlacementGrid& list)
{
    return std::vector<int32_t>(list.cells + 1, list.cells + 1 + list.cells[0]);
}

} // namespace

TEST(ReplicateGrid, GridsAreCoarsenedOnlyAboveTheCellBudget)
{
    const SizeCase cases[] = {
        {400, 400, 400, {1, 1, 1}, {400, 400, 400}}, // exactly 64,000,000 cells
        {401, 400, 400, {2, 2, 2}, {201, 201, 201}}, // every axis coarsened once
        {64000001, 1, 1, {2, 1, 1}, {32000001, 1, 1}},
        // Axes of one cell are never coarsened; the others go on until the budget holds.
        {1000000, 1000, 1, {4, 4, 1}, {250001, 251, 1}},
    };
    for (const SizeCase& c : cases) {
        SPlacementGrid grid;
        ASSERT_TRUE(SizeReplicateGrid(grid, c.nx, c.ny, c.nz)) << c.nx << " x " << c.ny << " x " << c.nz;
        EXPECT_EQ(grid.cellSizeX, c.divisor[0]) << c.nx;
        EXPECT_EQ(grid.cellSizeY, c.divisor[1]) << c.nx;
        EXPECT_EQ(grid.cellSizeZ, c.divisor[2]) << c.nx;
        EXPECT_EQ(grid.columns, c.cells[0]) << c.nx;
        EXPECT_EQ(grid.layers, c.cells[1]) << c.nx;
        EXPECT_EQ(grid.rows, c.cells[2]) << c.nx;
        EXPECT_LE(grid.cellCount, 64000000u);
        ASSERT_NE(grid.cells, nullptr);
        EXPECT_EQ(grid.cells[grid.cellCount], 0); // the extra word is there and free
    }
}

TEST(ReplicateGrid, TheLargestCountsEndWithinTheBudget)
{
    SPlacementGrid grid;
    ASSERT_TRUE(SizeReplicateGrid(grid, INT32_MAX, INT32_MAX, INT32_MAX));
    EXPECT_LE(double(grid.columns) * grid.layers * grid.rows, 6.4e7);
    EXPECT_EQ(grid.cellCount, uint64_t(grid.columns) * uint64_t(grid.layers) * uint64_t(grid.rows));
}

TEST(ReplicateGrid, ACountBelowOneAllocatesNothing)
{
    for (const auto& counts : {std::vector<int32_t>{0, 5, 5}, {5, 0, 5}, {5, 5, 0}, {-3, 5, 5}, {5, 5, INT32_MIN}}) {
        SPlacementGrid grid;
        grid.cellSizeX = 7;
        EXPECT_FALSE(SizeReplicateGrid(grid, counts[0], counts[1], counts[2]));
        EXPECT_EQ(grid.cells, nullptr);
        EXPECT_EQ(grid.cellSizeX, 1); // reset before the counts are looked at
    }
    // Sizing again frees the cells of the last size.
    SPlacementGrid grid;
    ASSERT_TRUE(SizeReplicateGrid(grid, 2, 2, 2));
    EXPECT_FALSE(SizeReplicateGrid(grid, 2, 0, 2));
    EXPECT_EQ(grid.cells, nullptr);
}

TEST(ReplicateGrid, FreeCellsAreListedInTableOrderAfterTheirCount)
{
    SPlacementGrid grid;
    ASSERT_TRUE(SizeReplicateGrid(grid, 3, 2, 2)); // 12 cells
    for (int32_t i : {0, 4, 5, 11})
        grid.cells[i] = 1;
    SPlacementGrid list;
    EXPECT_EQ(ListFreeCells3(list, grid, 3, 2, 2), 8);
    EXPECT_EQ(Listed(list), (std::vector<int32_t>{1, 2, 3, 6, 7, 8, 9, 10}));

    for (uint64_t i = 0; i < grid.cellCount; ++i)
        grid.cells[i] = 1;
    EXPECT_EQ(ListFreeCells3(list, grid, 3, 2, 2), 0);
    EXPECT_EQ(list.cells[0], 0);
}

TEST(ReplicateGrid, ListsStayInsideBothTables)
{
    // Counts that do not match the grid: only the cells both tables hold are scanned.
    SPlacementGrid grid;
    ASSERT_TRUE(AllocatePlacementGrid2D(grid, 2, 2)); // 4 free cells
    SPlacementGrid list;
    EXPECT_EQ(ListFreeCells3(list, grid, 10, 10, 10), 4);
    EXPECT_EQ(ListFreeCells3(list, grid, 3, 1, 1), 3);
    EXPECT_EQ(Listed(list), (std::vector<int32_t>{0, 1, 2}));
    SPlacementGrid empty;
    EXPECT_EQ(ListFreeCells3(list, empty, 2, 2, 2), 0);
}

TEST(ReplicateGrid, TwoDimensionalListsUseTheGridsOwnSizes)
{
    SPlacementGrid grid;
    ASSERT_TRUE(AllocatePlacementGrid2D(grid, 2, 3)); // 2 rows of 3 columns
    grid.cells[1] = grid.cells[5] = 1;
    SPlacementGrid list;
    EXPECT_EQ(ListFreeCells2(list, grid), 4);
    EXPECT_EQ(Listed(list), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(list.columns, 3);
    EXPECT_EQ(list.rows, 2);
}

TEST(ReplicateGrid, AGridOverTheBudgetIsRefusedWithTheMessage)
{
    CHeadlessAppl appl;
    SPlacementGrid grid;
    EXPECT_FALSE(AllocatePlacementGrid3D(grid, 401, 400, 400));
    EXPECT_EQ(grid.cells, nullptr);
    EXPECT_FALSE(AllocatePlacementGrid3D(grid, INT32_MAX, INT32_MAX, INT32_MAX));
    ASSERT_EQ(appl.Errors().size(), 2u);
    EXPECT_EQ(appl.Errors()[0], "Not enough memory for random replicate.");
    SPlacementGrid list;
    EXPECT_EQ(ListFreeCells3(list, grid, 0, 1, 1), -1);
}

TEST(PlacementRectTest, MarkingCountsOnlyCellsThatWereFree)
{
    SPlacementGrid grid;
    InitPlacementGrid(grid);
    ASSERT_TRUE(AllocatePlacementGrid2D(grid, 4, 5));
    int32_t free = 20;
    MarkPlacementRect(grid, 1, 0, free, 1, 2);  // rows 0-1, columns 1-2
    EXPECT_EQ(free, 16);
    MarkPlacementRect(grid, 2, 1, free, 2, 3);  // one cell of it taken already
    EXPECT_EQ(free, 13);
    MarkPlacementRect(grid, 1, 0, free, 1, 2);
    EXPECT_EQ(free, 13) << "all occupied already";
    MarkPlacementRect(grid, 0, 3, free, 0, 4);  // an empty range
    MarkPlacementRect(grid, 9, -3, free, 4, 9);  // cut to the grid: the last column, all rows
    EXPECT_EQ(free, 13 - 4);
    EXPECT_EQ(grid.cells[1 * 5 + 2], 1);
    EXPECT_EQ(grid.cells[3 * 5 + 0], 0);
}

// The horizontal grid of random replication: coarsened both ways in step above the budget, left
// alone within it, refused for an empty axis.
TEST(ReplicateGrid, TheHorizontalGridIsCoarsenedOnBothAxesTogether)
{
    struct {
        int32_t columns, rows;
        bool made;
        int32_t cellsX, cellsZ, sizeX, sizeZ;
    } const cases[] = {
        {10000, 10000, true, 5001, 5001, 2, 2},
        {300, 200, true, 300, 200, 1, 1},  // within the budget
        {8000, 8000, true, 8000, 8000, 1, 1},  // exactly the budget
        {8001, 8000, true, 4001, 4001, 2, 2},
        {1, 100000000, true, 1, 50000001, 1, 2},  // one column stays one column
        {100, 0, false, 0, 0, 1, 1},
        {0, 100, false, 0, 0, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        SPlacementGrid grid;
        EXPECT_EQ(SizeReplicationGrid(grid, c.columns, c.rows), c.made);
        EXPECT_EQ(grid.columns, c.cellsX);
        EXPECT_EQ(grid.rows, c.cellsZ);
        EXPECT_EQ(grid.cellSizeX, c.sizeX);
        EXPECT_EQ(grid.cellSizeZ, c.sizeZ);
        EXPECT_EQ(grid.cells != nullptr, c.made);
    }
}

// Every placement of an object's window over the grid gets the number of occupied cells under
// it; an object larger than the grid has no placement.
TEST(ReplicateGrid, WindowSumsCountTheOccupiedCellsUnderEveryPlacement)
{
    SPlacementGrid grid;
    ASSERT_TRUE(AllocatePlacementGrid2D(grid, 3, 4));
    // Occupied: (column 0, row 0), (3, 0), (1, 1), (2, 2), (3, 2).
    const int32_t occupied[3][4] = {{1, 0, 0, 1}, {0, 1, 0, 0}, {0, 0, 1, 1}};
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 4; ++c)
            grid.cells[r * 4 + c] = occupied[r][c];
    SPlacementGrid sums;
    ASSERT_EQ(BuildWindowSums(grid, 2, 2, sums), 0);
    ASSERT_EQ(sums.columns, 3);
    ASSERT_EQ(sums.rows, 2);
    const int32_t expected[2][3] = {{2, 1, 1}, {1, 2, 2}};
    for (int32_t r = 0; r < 2; ++r)
        for (int32_t c = 0; c < 3; ++c)
            EXPECT_EQ(sums.cells[r * 3 + c], expected[r][c]) << c << ", " << r;
    ASSERT_EQ(BuildWindowSums(grid, 4, 3, sums), 0);
    EXPECT_EQ(sums.cells[0], 5) << "one placement covers the whole grid";
    EXPECT_EQ(BuildWindowSums(grid, 5, 1, sums), 9);
    EXPECT_EQ(BuildWindowSums(grid, 1, 0, sums), 9);
}
