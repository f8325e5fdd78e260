#pragma once
// The occupancy grid of the placement commands: a table of int32 cells over a region, one
// cell per cell size of grid units along each axis, 0 free and 1 occupied. Cells are stored
// row by row (and layer by layer), the column changing fastest. The table holds one cell more
// than the grid, so that a list of cell indexes with its count in word 0 fits the same size.

#include <cstdint>

struct SPlacementGrid {
    int32_t cellSizeX = 1;  // grid units per cell along x
    int32_t cellSizeY = 1;
    int32_t cellSizeZ = 1;
    int32_t columns = 0;    // cells along x
    int32_t layers = 0;     // cells along y (three-dimensional grids only)
    int32_t rows = 0;       // cells along z
    int32_t* cells = nullptr;
    uint64_t cellCount = 0; // cells of the grid, without the extra one; 0 when not allocated

    SPlacementGrid() = default;
    ~SPlacementGrid();
    SPlacementGrid(const SPlacementGrid&) = delete;
    SPlacementGrid& operator=(const SPlacementGrid&) = delete;
};

// The most cells a grid may have.
constexpr uint64_t kPlacementGridCellBudget = 64000000;

// What the user is told when a grid cannot be allocated.
extern const char* const kPlacementGridMemoryText;

// No cells, then ResetPlacementGrid.
void InitPlacementGrid(SPlacementGrid& grid);
// Cell sizes 1, 1, 1; the cells freed.
void ResetPlacementGrid(SPlacementGrid& grid);
void FreePlacementGrid(SPlacementGrid& grid);
// Frees the old cells, stores the counts and allocates their product + 1 cells, all free. A
// count below 1, a product above the cell budget or a failed allocation tells the user and answers false
// with no cells.
bool AllocatePlacementGrid2D(SPlacementGrid& grid, int32_t rows, int32_t columns);
bool AllocatePlacementGrid3D(SPlacementGrid& grid, int32_t rows, int32_t columns, int32_t layers);
// Marks the free cells of rows first..last and columns first..last of a two-dimensional grid
// occupied, one less free cell for each; cells already occupied stay as they are. Nothing for
// an empty range; the range is cut to the grid.
void MarkPlacementRect(SPlacementGrid& grid, int32_t lastRow, int32_t firstRow, int32_t& freeCells, int32_t firstColumn,
                       int32_t lastColumn);
