#pragma once
// Occupancy grids of random replication: a grid sized within the cell budget by coarsening its
// axes, and the list of its free cells (word 0 the count, then the cell indexes).

#include <cstdint>

struct SPlacementGrid;

// Resets the grid, then coarsens the axes until the cells number at most 64,000,000, stores
// the cell sizes reached and allocates the cells. False, with nothing allocated, when a count
// is below 1 or the allocation fails.
bool SizeReplicateGrid(SPlacementGrid& grid, int32_t nx, int32_t ny, int32_t nz);
// The two-dimensional form over the horizontal axes: columns along x, rows along z, coarsened
// in turn (each pass one step on every axis of more than one cell) until the cells number at
// most 64,000,000; the divisors reached become the x and z cell sizes. False when a count is 0
// or the cells cannot be allocated (the user is told).
bool SizeReplicationGrid(SPlacementGrid& grid, int32_t columns, int32_t rows);

// The sums of grid's cells under every placement of an object width x depth cells large: out is
// sized for (columns - width + 1) x (rows - depth + 1) placements through SizeReplicationGrid
// (a coarsened out cell holds the placement at its first column and row) and each of its cells
// holds the sum of the grid cells the object covers there. 0; 9 when the object does not fit on
// the grid or out cannot be allocated.
int32_t BuildWindowSums(const SPlacementGrid& grid, int32_t width, int32_t depth, SPlacementGrid& out);

// Allocates list for nx x ny x nz cells and writes into it the indexes of the free cells of
// grid, in table order, with their number in word 0. Only cells that both tables hold are
// scanned. Answers the number of free cells, or -1 when the list cannot be allocated.
int32_t ListFreeCells3(SPlacementGrid& list, const SPlacementGrid& grid, int32_t nx, int32_t ny, int32_t nz);
// The same for a two-dimensional grid, with the grid's own columns and rows.
int32_t ListFreeCells2(SPlacementGrid& list, const SPlacementGrid& grid);
