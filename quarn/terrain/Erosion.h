#pragma once
// Erosion of the terrain editor: drops start at random cells, walk downhill with some
// randomness (the grid wraps around its edges) and, when their path is long enough, carve a
// smoothed channel that deepens toward the middle of the path and widens downstream.

#include <cstdint>

class C3dHeightField;

// A brush position in grid cells; y counts from the other edge of the grid.
struct SErodePoint {
    int16_t x = 0;
    int16_t y = 0;
};

// The walk of one drop: entries 0 .. k.
struct SDropPath {
    static constexpr int32_t kMaxIndex = 320;
    int32_t k = 0;
    int32_t x[kMaxIndex + 1];
    int32_t y[kMaxIndex + 1];
    int32_t z[kMaxIndex + 1];
};

// Runs the drops on the grid in place. The framework's global random stream is reseeded from
// the millisecond clock first; the drops draw from the calling thread's 15-bit generator.
// With a point the drops start near it, else anywhere but the two outer rings.
void Erode(int32_t drops, uint16_t* grid, int32_t n, const SErodePoint* point, int32_t depth, uint16_t low,
           uint16_t high);

// The downhill walk from (x0, y0): stops before a higher cell, after more than five flat
// steps in balance, at a cell above high or at or below low, or at the last entry.
void TraceDropPath(const uint16_t* grid, int32_t n, int32_t x0, int32_t y0, uint16_t low, uint16_t high,
                   SDropPath& path);

// Carves a path of more than nine entries with the depth profile; false (nothing changed)
// for shorter ones. The path's elevations are reworked in place.
bool CarveDropPath(uint16_t* grid, int32_t n, SDropPath& path, int32_t depth);

// One working scale of ErodedTerrain.
struct SErosionPass {
    int32_t side;
    int32_t drops;
    int32_t depth;
};

// The scales ErodedTerrain works at for a terrain of side n, up to capacity; the count.
int32_t ErosionSchedule(int32_t n, SErosionPass* passes, int32_t capacity);

// "elev eroded": shrinks the terrain to a quarter, then erodes and regrows it scale by scale
// back to its side, the valleys filled by inverted passes. 0 or a resampling error (the
// terrain then stays at the scale reached).
int32_t ErodedTerrain(C3dHeightField* terrain, uint16_t low, uint16_t high);
