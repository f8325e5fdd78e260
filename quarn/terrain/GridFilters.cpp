/*
 * Applies whole-grid filters to square grids of 16-bit elevations stored row after row. FilterGrid
 * selects the operation by code: the kernels and the inversion read source and write destination,
 * while equalizing and the Gaussian falloff work in place on destination and therefore depend on
 * the copy of source already there. ToneGrid can also be called directly, with a curve and an
 * elevation band.
 */
#include "quarn/terrain/GridFilters.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

namespace {

// The weighted sum is shifted right by shift, which divides it by a power of two. The weights need
// not add up to that divisor: the smoothing weights total 260 against 256, so a flat area of 1000
// becomes 1015.
struct SGridKernel3 {
    int32_t k[3][3]; // row before, same row, row after; columns c - 1, c, c + 1
    int32_t shift;
};

constexpr SGridKernel3 kGridKernelSmooth = {{{30, 30, 30}, {30, 20, 30}, {30, 30, 30}}, 8};
constexpr SGridKernel3 kGridKernelSharpen = {{{-378, -378, -378}, {-378, 3286, -378}, {-378, -378, -378}}, 8};
constexpr SGridKernel3 kGridKernelRelief = {{{2330, 258, -1147}, {924, -4474, 925}, {1147, 258, 2330}}, 11};

inline uint16_t ClampElevation32(int64_t v)
{
    // Clamping has to precede the narrowing, which would wrap 65536 round to 0.
    return uint16_t(std::clamp<int64_t>(v, 0, 65535));
}

// One pass of a 3x3 kernel; the edge rows reuse themselves, the edge columns are not written.
void ApplyGridKernel(const SGridKernel3& kernel, const uint16_t* source, uint16_t* destination, int32_t n)
{
    // Row offsets are made by shifting, which is right only for a power of two: 256 gives 8.
    // Source and destination must be separate grids, because each result reads neighbours that an
    // in-place pass would already have changed.
    const int32_t shift = std::countr_zero(uint32_t(n));
    for (int32_t r = 0; r < n; ++r) {
        const uint16_t* above = source + (size_t(std::max(0, r - 1)) << shift);
        const uint16_t* row = source + (size_t(r) << shift);
        const uint16_t* below = source + (size_t(std::min(n - 1, r + 1)) << shift);
        uint16_t* out = destination + (size_t(r) << shift);
        for (int32_t c = 1; c < n - 1; ++c) {
            // 32 bits are enough: the largest total of positive weights in the three kernels is
            // 8172, and 8172 x 65535 is about 536 million.
            int32_t s = 0;
            for (int32_t d = -1; d <= 1; ++d) {
                s += kernel.k[0][d + 1] * above[c + d];
                s += kernel.k[1][d + 1] * row[c + d];
                s += kernel.k[2][d + 1] * below[c + d];
            }
            out[c] = ClampElevation32(s >> kernel.shift);
        }
    }
}

// The curve between entries at position x with base index i, never below 0.
inline int32_t ToneProfileAt(const uint16_t* curve, double x, int32_t i)
{
    // The last entry has no successor and serves as its own, so the curve is flat there. When i
    // was rounded up, x - i is negative and the line is extended backwards, which can dip below 0;
    // hence the max.
    const int32_t e = curve[i];
    const int32_t f = i + 1 < kToneCurveEntries ? curve[i + 1] : e;
    return std::max(0, e + int32_t(std::trunc((x - i) * (f - e))));
}

} // namespace

bool IsFilterGridSide(int32_t n)
{
    // The range test comes first, so only positive values reach the unsigned cast. 256 passes; 300
    // fails for not being a power of two.
    return n >= 8 && n <= 4096 && std::has_single_bit(uint32_t(n));
}

int32_t FilterGrid(int32_t code, const uint16_t* source, uint16_t* destination, int32_t n)
{
    // A refused side also returns 0, so the caller cannot tell it from a finished filter.
    if (!IsFilterGridSide(n))
        return 0;
    const size_t count = size_t(n) * size_t(n);
    switch (code) {
    case kFilterSmooth:
        ApplyGridKernel(kGridKernelSmooth, source, destination, n);
        break;
    case kFilterSharpen:
        ApplyGridKernel(kGridKernelSharpen, source, destination, n);
        break;
    case kFilterReliefNoise:
        ApplyGridKernel(kGridKernelRelief, source, destination, n);
        break;
    case kFilterRaiseLower:
    case kFilterNew:
        std::fill(destination, destination + count, uint16_t(0));
        break;
    case kFilterDampen:
    case kFilterInvert:
        for (size_t k = 0; k < count; ++k)
            destination[k] = uint16_t(65535 - source[k]);
        break;
    case kFilterEqualize:
        EqualizeGrid(n, destination);
        break;
    case kFilterGaussianEdges:
        // The Gaussian type never reads the curve, so null is allowed here, and the full band lets
        // every cell through.
        ToneGrid(destination, n, nullptr, kToneGaussian, 0, 65535);
        break;
    default:
        break;
    }
    return 0;
}

void EqualizeGrid(int32_t n, uint16_t* grid)
{
    if (n <= 0)
        return;
    const size_t count = size_t(n) * size_t(n);
    const auto [lo, hi] = std::minmax_element(grid, grid + count);
    const int32_t m = *lo;
    const int32_t top = *hi;
    // A flat grid would make the range below zero and divide by it.
    if (top == m || top == 0)
        return;
    const double range = float(top - m);
    for (size_t k = 0; k < count; ++k) {
        // With a lowest cell of 1000 and a highest of 3000, a cell of 2000 becomes 1000 x 65535 /
        // 2000, truncated to 32767.
        const double v = std::trunc(double(float(grid[k] - m)) * 65535.0 / range);
        grid[k] = uint16_t(std::clamp(v, 0.0, 65535.0));
    }
}

void ToneGrid(uint16_t* grid, int32_t n, const uint16_t* curve, int32_t type, uint16_t low, uint16_t high)
{
    if (n <= 0)
        return;
    const size_t count = size_t(n) * size_t(n);
    switch (type) {
    case kToneInvert:
        for (size_t k = 0; k < count; ++k)
            grid[k] = uint16_t(65535 - grid[k]);
        return;
    case kToneCurve:
        for (size_t k = 0; k < count; ++k) {
            const uint16_t cell = grid[k];
            // Both limits are inclusive; if low exceeds high, no cell changes.
            if (cell < low || cell > high)
                continue;
            // Elevations 0 to 65535 map onto entries 0 to 127. Cell 32768 gives x of about 63.501,
            // so between entries of 30000 and 30200 it becomes 30100.
            const double x = cell / 65535.0 * 127.0;
            const int32_t i = std::clamp(int32_t(x), 0, kToneCurveEntries - 1);
            const int32_t e = curve[i];
            const int32_t f = i < kToneCurveEntries - 1 ? curve[i + 1] : curve[kToneCurveEntries - 1];
            grid[k] = ClampElevation32(int64_t(e) + int64_t(std::trunc((f - e) * (x - i))));
        }
        return;
    case kToneGaussian: {
        const int32_t h = n / 2;
        const double n2 = double(n) * double(n);
        for (int32_t r = 0; r < n; ++r) {
            uint16_t* row = grid + size_t(r) * size_t(n);
            const double dr2 = double(r - h) * double(r - h);
            for (int32_t c = 0; c < n; ++c) {
                if (row[c] < low || row[c] > high)
                    continue;
                const double dc2 = double(c - h) * double(c - h);
                // The factor is 1 at row and column n / 2 and never more, so no clamp is needed.
                // For n = 256, the first corner gets exp(-3.2), turning 65535 into 2671.
                row[c] = uint16_t(std::trunc(row[c] * std::exp(-6.4 * (dc2 + dr2) / n2)));
            }
        }
        return;
    }
    case kToneRowsFloor:
    case kToneColumnsFloor:
    case kToneRowsAdd:
    case kToneColumnsAdd: {
        const bool alongRows = type == kToneRowsFloor || type == kToneRowsAdd;
        // The profile value of each row (types 5, 7) or column (6, 8).
        std::vector<int32_t> profile(size_t(n), 0);
        for (int32_t p = 0; p < n; ++p) {
            if (type == kToneRowsFloor) {
                const double x = double(p) / n * 128.0;
                profile[size_t(p)] = ToneProfileAt(curve, x, int32_t(x));
            } else {
                // Rows truncate x to choose the base entry, columns round it to the nearest. With
                // n = 256, column 6 gives x of about 2.977 and base 3, so its fraction is slightly
                // negative.
                const double x = double(p) / n * 127.0;
                profile[size_t(p)] = ToneProfileAt(curve, x, int32_t(x + 0.5));
            }
        }
        // With a profile value of 3000, a cell of 1000 becomes 2000 under the floor types and 2500
        // under the adding types; a cell of 5000 stays put under the floor types.
        const bool floorType = type == kToneRowsFloor || type == kToneColumnsFloor;
        for (int32_t r = 0; r < n; ++r) {
            uint16_t* row = grid + size_t(r) * size_t(n);
            for (int32_t c = 0; c < n; ++c) {
                const int32_t v = profile[size_t(alongRows ? r : c)];
                const int32_t cell = row[c];
                // The profile reaches half a step past its ends, so it may leave the range.
                row[c] = ClampElevation32(floorType ? (cell + std::max(v, cell)) / 2 : cell + v / 2);
            }
        }
        return;
    }
    default:
        return;
    }
}
