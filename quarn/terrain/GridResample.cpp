/*
 * Resamples square 16-bit elevation grids by bilinear interpolation: between plain buffers, within
 * one terrain, or from a region of one terrain into another. Each routine turns an output index
 * into a base cell and a fraction, blends along the columns and then between the two rows. At the
 * far edge a cell stands in as its own neighbour, so nothing beyond the grid is read. The terrain
 * routines keep a CMemHolder in scope while they use the grid memory.
 */
#include "quarn/terrain/GridResample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/HeightField.h"

void ResampleGrid(uint16_t* destination, const uint16_t* source, int32_t w, int32_t h)
{
    // Here w is the side of the square source and h the side of the square destination, not a
    // width and a height. The buffers must not overlap, since source cells are read again after
    // output has been written.
    if (w <= 0 || h <= 0)
        return;
    const int64_t span = w - 1;
    // A single output cell would make the divisor zero; with 1 it simply takes source cell 0.
    const int64_t steps = h > 1 ? h - 1 : 1;
    for (int32_t i = 0; i < h; ++i) {
        // Whole-number positions make the last output land exactly on the last source cell. For w
        // = 4 and h = 3, row 1 is at 3 / 2, so r0 is 1 and fy 0.5; row 2 is at 6 / 2, exactly row
        // 3.
        const int64_t rowPos = i * span;
        const int32_t r0 = int32_t(rowPos / steps);
        const long double fy = (long double)(rowPos % steps) / steps;
        const uint16_t* row0 = source + size_t(r0) * size_t(w);
        const uint16_t* row1 = r0 < w - 1 ? row0 + w : row0;
        uint16_t* out = destination + size_t(i) * size_t(h);
        for (int32_t j = 0; j < h; ++j) {
            const int64_t colPos = j * span;
            const int32_t c0 = int32_t(colPos / steps);
            const long double fx = (long double)(colPos % steps) / steps;
            const int32_t c1 = c0 < w - 1 ? c0 + 1 : c0;
            const long double top = row0[c0] + fx * (row0[c1] - row0[c0]);
            const long double bottom = row1[c0] + fx * (row1[c1] - row1[c0]);
            const long double v = top + fy * (bottom - top);
            out[j] = uint16_t(std::clamp<long double>(v, 0.0L, 65535.0L));
        }
    }
}

int32_t ResampleTerrainToSide(C3dHeightField* terrain, int32_t& side, int32_t s)
{
    // Rounds down to a multiple of 16, but never below 16: 100 becomes 96 and 10 becomes 16. This
    // also keeps s - 1 above zero for the scale.
    s = std::max(16, s / 16 * 16);
    const int32_t m = side;
    if (s == m)
        return kNoErr;
    C3dHeightField::CMemHolder holder(true, terrain);
    CSpoolMem* block = terrain->gridMemory.Block();
    if (!holder.IsHeld() || !block || m <= 0)
        return kErrOutOfMemory;
    // The elevation memory keeps its size: both grids must fit in it.
    const uint64_t capacity = block->Size() / sizeof(uint16_t);
    if (uint64_t(s) * uint64_t(s) > capacity || uint64_t(m) * uint64_t(m) > capacity)
        return kErrOutOfMemory;
    // Output goes to a separate buffer because later rows still need the old cells. A failure up
    // to this point leaves the grid and side unchanged.
    std::unique_ptr<uint16_t[]> work(new (std::nothrow) uint16_t[size_t(s) * size_t(s)]);
    if (!work)
        return kErrOutOfMemory;
    // Rows are read at a stride of m, so the side passed in must be the terrain's current one.
    const uint16_t* from = terrain->Grid();
    const double scale = double(m - 1) / double(s - 1);
    for (int32_t i = 0; i < s; ++i) {
        const double y = i * scale;
        const int32_t r0 = std::min(int32_t(y), m - 1);
        const double fy = y - r0;
        const uint16_t* row0 = from + size_t(r0) * size_t(m);
        const uint16_t* row1 = r0 + 1 < m ? row0 + m : row0;
        uint16_t* out = work.get() + size_t(i) * size_t(s);
        for (int32_t j = 0; j < s; ++j) {
            const double x = j * scale;
            const int32_t c0 = std::min(int32_t(x), m - 1);
            const double fx = x - c0;
            const int32_t c1 = c0 + 1 < m ? c0 + 1 : c0;
            const double top = row0[c0] + fx * (row0[c1] - row0[c0]);
            const double bottom = row1[c0] + fx * (row1[c1] - row1[c0]);
            out[j] = uint16_t(std::clamp(std::trunc(top + fy * (bottom - top)), 0.0, 65535.0));
        }
    }
    std::memcpy(terrain->Grid(), work.get(), size_t(s) * size_t(s) * sizeof(uint16_t));
    // The cells are now packed at stride s, so the terrain's side and the caller's must both
    // change, or rows would be read from the wrong places.
    terrain->gridMemory.SetGridSide(s);
    side = s;
    return kNoErr;
}

bool ResampleTerrainInto(C3dHeightField* source, C3dHeightField* destination, const SGridRegion* region)
{
    const int32_t a = source->GridSide();
    const int32_t m = destination->GridSide();
    const SGridRegion whole{0, 0, a, a};
    const SGridRegion& r = region ? *region : whole;
    const int32_t q = r.right - r.left;
    // The region is treated as a square of side q, taken from its left and right. The 64-bit sums
    // cannot overflow for large offsets.
    if (q <= 0 || m <= 0 || r.top < 0 || r.left < 0 || int64_t(r.top) + q > a || int64_t(r.left) + q > a)
        return false;
    C3dHeightField::CMemHolder from(false, source);
    C3dHeightField::CMemHolder to(true, destination);
    if (!from.IsHeld() || !to.IsHeld())
        return false;
    const uint16_t* src = source->Grid() + size_t(r.top) * size_t(a) + size_t(r.left);
    uint16_t* dst = destination->Grid();
    // Equal sides need no blending, so the cells are copied exactly; row by row, because the
    // source stride is a and not q.
    if (m == q) {
        for (int32_t row = 0; row < q; ++row)
            std::memmove(dst + size_t(row) * size_t(m), src + size_t(row) * size_t(a), size_t(q) * sizeof(uint16_t));
        return true;
    }
    // The step is in 1/256 of a cell, rounded down so that the base never passes q - 1. For q =
    // 100 and m = 64 it is 402, and the last output is at 98 + 238/256.
    const int64_t f = m > 1 ? (int64_t(q - 1) * 256) / (m - 1) : 0;
    for (int32_t i = 0; i < m; ++i) {
        const int64_t ry = i * f;
        const int32_t r0 = int32_t(ry >> 8);
        const int32_t fy = int32_t(ry & 255);
        const uint16_t* row0 = src + size_t(r0) * size_t(a);
        const uint16_t* row1 = r0 + 1 < q ? row0 + a : row0;
        uint16_t* out = dst + size_t(i) * size_t(m);
        for (int32_t k = 0; k < m; ++k) {
            const int64_t rx = k * f;
            const int32_t c0 = int32_t(rx >> 8);
            const int32_t fx = int32_t(rx & 255);
            const int32_t c1 = c0 + 1 < q ? c0 + 1 : c0;
            // Going from 100 to 200 with fx = 64 gives 125. The fraction stays below 256, so each
            // blend lies between its two inputs and needs no clamp.
            const int32_t top = row0[c0] + (((row0[c1] - row0[c0]) * fx) >> 8);
            const int32_t bottom = row1[c0] + (((row1[c1] - row1[c0]) * fx) >> 8);
            out[k] = uint16_t(top + (((bottom - top) * fy) >> 8));
        }
    }
    return true;
}
