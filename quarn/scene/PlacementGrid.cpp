#include "quarn/scene/PlacementGrid.h"

#include "fulcrum/core/HostServices.h"

#include <cstdlib>


const char* const kPlacementGridMemoryText = "Not enough memory for random replicate.";

namespace {

// The cell budget of every placement grid: callers coarsen their grids to stay within it, so
// a larger table comes from counts that went wrong and is refused before the allocator is asked.
constexpr uint64_t kMaxCells = kPlacementGridCellBudget;

bool PlacementGridAllocate(SPlacementGrid& grid, uint64_t cells)
{
    FreePlacementGrid(grid);
    if (cells > 0 && cells <= kMaxCells)
        grid.cells = static_cast<int32_t*>(std::calloc(size_t(cells + 1), sizeof(int32_t)));
    if (!grid.cells) {
        HostNotifyError(kPlacementGridMemoryText);
        return false;
    }
    grid.cellCount = cells;
    return true;
}

uint64_t Count(int32_t n)
{
    return n > 0 ? uint64_t(n) : 0;
}

} // namespace

SPlacementGrid::~SPlacementGrid()
{
    FreePlacementGrid(*this);
}

void InitPlacementGrid(SPlacementGrid& grid)
{
    grid.cells = nullptr;
    grid.cellCount = 0;
    ResetPlacementGrid(grid);
}

void ResetPlacementGrid(SPlacementGrid& grid)
{
    grid.cellSizeX = grid.cellSizeY = grid.cellSizeZ = 1;
    FreePlacementGrid(grid);
}

void FreePlacementGrid(SPlacementGrid& grid)
{
    std::free(grid.cells);
    grid.cells = nullptr;
    grid.cellCount = 0;
}

bool AllocatePlacementGrid2D(SPlacementGrid& grid, int32_t rows, int32_t columns)
{
    grid.rows = rows;
    grid.columns = columns;
    grid.layers = 0;
    return PlacementGridAllocate(grid, Count(rows) * Count(columns));
}

bool AllocatePlacementGrid3D(SPlacementGrid& grid, int32_t rows, int32_t columns, int32_t layers)
{
    grid.rows = rows;
    grid.columns = columns;
    grid.layers = layers;
    // Each count is below 2^31, so the first product cannot wrap; the second is checked.
    const uint64_t area = Count(rows) * Count(columns);
    const uint64_t depth = Count(layers);
    if (depth && area > kMaxCells / depth)
        return PlacementGridAllocate(grid, kMaxCells + 1);
    return PlacementGridAllocate(grid, area * depth);
}

void MarkPlacementRect(SPlacementGrid& grid, int32_t lastRow, int32_t firstRow, int32_t& freeCells, int32_t firstColumn,
                       int32_t lastColumn)
{
    if (!grid.cells || lastRow < firstRow || lastColumn < firstColumn)
        return;
    // Only cells of the grid are marked: the rectangle is cut to its rows and columns.
    firstRow = firstRow < 0 ? 0 : firstRow;
    firstColumn = firstColumn < 0 ? 0 : firstColumn;
    lastRow = lastRow >= grid.rows ? grid.rows - 1 : lastRow;
    lastColumn = lastColumn >= grid.columns ? grid.columns - 1 : lastColumn;
    for (int32_t r = firstRow; r <= lastRow; ++r)
        for (int32_t c = firstColumn; c <= lastColumn; ++c) {
            int32_t& cell = grid.cells[int64_t(r) * grid.columns + c];
            if (cell == 0) {
                cell = 1;
                --freeCells;
            }
        }
}
