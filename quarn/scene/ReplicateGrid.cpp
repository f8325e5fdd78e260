#include "quarn/scene/ReplicateGrid.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include "quarn/scene/PlacementGrid.h"

namespace {

constexpr double kCellBudget = 6.4e7;

int32_t ListFreeCells(SPlacementGrid& list, const SPlacementGrid& grid)
{
    int32_t* out = list.cells;
    out[0] = 0;
    // The list holds one word more than cells, and no more indexes than cells scanned are
    // written, so every write stays inside it.
    const uint64_t scanned = std::min(list.cellCount, grid.cells ? grid.cellCount : 0);
    for (uint64_t i = 0; i < scanned; ++i)
        if (grid.cells[i] == 0)
            out[++out[0]] = int32_t(i);
    return out[0];
}

} // namespace

bool SizeReplicateGrid(SPlacementGrid& grid, int32_t nx, int32_t ny, int32_t nz)
{
    ResetPlacementGrid(grid);
    if (nx <= 0 || ny <= 0 || nz <= 0)
        return false;
    const int64_t count[3] = {nx, ny, nz};
    int64_t divisor[3] = {1, 1, 1};
    double cells[3] = {double(nx), double(ny), double(nz)};
    // An axis of more than one cell can always be coarsened further, and coarsening never
    // grows an axis, so the loop ends: at the latest when every axis is down to one cell.
    while (cells[0] * cells[1] * cells[2] > kCellBudget) {
        for (int a = 0; a < 3; ++a) {
            const int64_t extended = count[a] + divisor[a];
            if (double(extended) / double(divisor[a] + 1) > 1.0) {
                ++divisor[a];
                cells[a] = double((count[a] + divisor[a]) / divisor[a]);
            }
        }
    }
    grid.cellSizeX = int32_t(divisor[0]);
    grid.cellSizeY = int32_t(divisor[1]);
    grid.cellSizeZ = int32_t(divisor[2]);
    return AllocatePlacementGrid3D(grid, int32_t(cells[2]), int32_t(cells[0]), int32_t(cells[1]));
}

bool SizeReplicationGrid(SPlacementGrid& grid, int32_t columns, int32_t rows)
{
    ResetPlacementGrid(grid);
    if (columns <= 0 || rows <= 0)
        return false;
    const int64_t a = columns, b = rows;
    int64_t c = a, d = b, g = 1, f = 1;
    if (double(a) * double(b) > kCellBudget) {
        // Each pass coarsens both axes by one step while they have more than one cell; the
        // cells only shrink, so the budget is reached at the latest at one cell each.
        do {
            if (double(a + g) / double(g + 1) > 1.0) {
                ++g;
                c = (a + g) / g;
            }
            if (double(b + f) / double(f + 1) > 1.0) {
                ++f;
                d = (b + f) / f;
            }
        } while (double(c) * double(d) > kCellBudget);
        grid.cellSizeX = int32_t(g);
        grid.cellSizeZ = int32_t(f);
    }
    return AllocatePlacementGrid2D(grid, int32_t(d), int32_t(c));
}

int32_t ListFreeCells3(SPlacementGrid& list, const SPlacementGrid& grid, int32_t nx, int32_t ny, int32_t nz)
{
    if (!AllocatePlacementGrid3D(list, nz, nx, ny))
        return -1;
    return ListFreeCells(list, grid);
}

int32_t ListFreeCells2(SPlacementGrid& list, const SPlacementGrid& grid)
{
    if (!AllocatePlacementGrid2D(list, grid.rows, grid.columns))
        return -1;
    return ListFreeCells(list, grid);
}

int32_t BuildWindowSums(const SPlacementGrid& grid, int32_t width, int32_t depth, SPlacementGrid& out)
{
    constexpr int32_t kNoMemory = 9;
    if (!grid.cells || width < 1 || depth < 1 || width > grid.columns || depth > grid.rows)
        return kNoMemory;
    const int32_t across = grid.columns - width + 1, down = grid.rows - depth + 1;
    if (!SizeReplicationGrid(out, across, down))
        return kNoMemory;
    // Sums over the rectangles from the grid's corner: each window's sum in four look-ups.
    const size_t stride = size_t(grid.columns) + 1;
    std::vector<int64_t> corner;
    try {
        corner.assign(stride * (size_t(grid.rows) + 1), 0);
    } catch (const std::bad_alloc&) {
        FreePlacementGrid(out);
        return kNoMemory;
    }
    for (int32_t r = 0; r < grid.rows; ++r) {
        int64_t rowSum = 0;
        for (int32_t c = 0; c < grid.columns; ++c) {
            rowSum += grid.cells[size_t(r) * size_t(grid.columns) + size_t(c)];
            corner[(size_t(r) + 1) * stride + size_t(c) + 1] = corner[size_t(r) * stride + size_t(c) + 1] + rowSum;
        }
    }
    for (int32_t j = 0; j < out.rows; ++j) {
        const size_t top = size_t(std::min<int64_t>(int64_t(j) * out.cellSizeZ, down - 1));
        for (int32_t i = 0; i < out.columns; ++i) {
            const size_t left = size_t(std::min<int64_t>(int64_t(i) * out.cellSizeX, across - 1));
            const size_t bottom = top + size_t(depth), right = left + size_t(width);
            const int64_t sum = corner[bottom * stride + right] - corner[top * stride + right] -
                                corner[bottom * stride + left] + corner[top * stride + left];
            out.cells[size_t(j) * size_t(out.columns) + size_t(i)] =
                int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
        }
    }
    return 0;
}
