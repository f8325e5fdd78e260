#pragma once
// Bilinear resampling of elevation grids: between two separate grids, of a terrain to a new
// side inside its own elevation memory, and of a terrain (or a square region of it) into
// another terrain.

#include <cstdint>

class C3dHeightField;

// The w x w source into the h x h destination, corners onto corners: destination (i, j) reads
// the source at i (w - 1) / (h - 1), j (w - 1) / (h - 1), along the row first, truncated.
void ResampleGrid(uint16_t* destination, const uint16_t* source, int32_t w, int32_t h);

// Resamples the terrain's grid (side in side) to s rounded down to a multiple of 16 (at least
// 16) and writes it into the start of the terrain's elevation memory, which keeps its size;
// side becomes the new side. 9 when the work block cannot be had, the grid cannot be held or
// the elevation memory is too small for either side; the terrain is then unchanged.
int32_t ResampleTerrainToSide(C3dHeightField* terrain, int32_t& side, int32_t s);

// A square region of the source terrain, in source cells; right - left is its side.
struct SGridRegion {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// The source terrain (or the region of it) into the whole destination terrain, copied when
// the sides agree, else fixed-point bilinear with 8 fractional bits. False when a grid cannot
// be held or the region does not lie inside the source grid (then nothing is written).
bool ResampleTerrainInto(C3dHeightField* source, C3dHeightField* destination, const SGridRegion* region);
