/*
 * Copies an elevation grid and reshapes the copy, with a drag setting the strength or the centre
 * of the shape. ShapeGrid first turns the drag into a centre, a reach R and a slope k. Mosaic,
 * noise and posterize finish inside that switch because they ignore the distance from the centre;
 * the other shapes share the loop at the end. There a weight of h, half the side, stands for one,
 * and results are clamped to 16 bits.
 */
#include "quarn/terrain/GridShaping.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/terrain/GridFilters.h"

namespace {

// Drags beyond this many pixels shape the grid as this many do: every shape is saturated
// long before, and the products below stay far inside 64 bits.
constexpr int64_t kShapeDragLimit = int64_t(1) << 20;

inline uint16_t ClampShaped(int64_t v)
{
    return uint16_t(std::clamp<int64_t>(v, 0, 65535));
}

inline int64_t ClampRange64(int64_t v, int64_t lo, int64_t hi)
{
    return std::min(std::max(v, lo), hi);
}

} // namespace

int32_t ShapeDistance(int64_t t, int64_t u)
{
    const int64_t sum = t * t + u * u;
    // The root of a double may round to either side, so the loops settle it in integers: t = u = 3
    // gives 18, hence 4.
    int64_t d = int64_t(std::sqrt(double(sum)));
    while (d * d > sum)
        --d;
    while ((d + 1) * (d + 1) <= sum)
        ++d;
    return d > 30000 ? -1 : int32_t(d);
}

void ShapeGrid(int32_t code, SShapePoint start, SShapePoint current, const uint16_t* source, uint16_t* destination,
               int32_t n)
{
    if (!IsFilterGridSide(n))
        return;
    std::memcpy(destination, source, size_t(n) * size_t(n) * sizeof(uint16_t));

    // For n = 256 this is 7 and h is 128, so >> shift divides by h; that holds only for powers of
    // two.
    const int32_t shift = std::countr_zero(uint32_t(n)) - 1; // s - 1
    const int64_t h = n / 2;
    // Widened before subtracting, as the difference of two 32-bit positions can overflow.
    const int64_t dx = ClampRange64(int64_t(current.x) - start.x, -kShapeDragLimit, kShapeDragLimit);
    const int64_t dy = ClampRange64(int64_t(start.y) - current.y, -kShapeDragLimit, kShapeDragLimit);
    const int64_t adx = dx < 0 ? -dx : dx;

    int64_t cx = h, cy = h, R = h, k = 0;
    switch (code) {
    case kShapeRoundEdges:
        k = 2 * dx;
        break;
    case kShapeRaiseEdges:
    case kShapeSquareEdges:
        k = 4 * dx;
        break;
    case kShapeBlob:
        cx = h + dx, cy = h + dy, R = h - dx;
        break;
    case kShapeBubble:
        cx = h + dx, cy = h + dy;
        break;
    case kShapeCrossRidge:
    case kShapeCrossRidge2:
        cx = h + dx, cy = h + dy;
        R = std::min({cx, n - cx, cy, n - cy});
        break;
    case kShapeMosaic: {
        const int64_t g = std::max<int64_t>(adx, 1);
        for (int32_t r = 0; r < n; ++r) {
            // Every block takes its middle sample, capped at the last row: with n = 16 and g = 5,
            // row 15 would read 17 and reads 15.
            const int64_t sr = std::min<int64_t>((r / g) * g + g / 2, n - 1);
            const uint16_t* from = source + size_t(sr) * size_t(n);
            uint16_t* out = destination + size_t(r) * size_t(n);
            for (int32_t c = 0; c < n; ++c)
                out[c] = from[std::min<int64_t>((c / g) * g + g / 2, n - 1)];
        }
        return;
    }
    case kShapeNoise: {
        const double a = double(16 * adx);
        uint16_t* cell = destination;
        for (size_t i = 0, count = size_t(n) * size_t(n); i < count; ++i, ++cell) {
            const double w = CrtRand() / 32767.0;
            // Adds between -a and a, rounded; without a drag the cell keeps its value but a number
            // is still drawn.
            const double v = std::trunc(w * 2.0 * a + 0.5 - a + *cell);
            *cell = uint16_t(std::clamp(v, 0.0, 65535.0));
        }
        return;
    }
    case kShapePosterize: {
        // At least 1, as it divides; a drag of 10 gives 160, and 1000 becomes 960.
        const int64_t q = adx == 0 ? 1 : 16 * adx;
        uint16_t* cell = destination;
        for (size_t i = 0, count = size_t(n) * size_t(n); i < count; ++i, ++cell)
            *cell = ClampShaped((*cell / q) * q);
        return;
    }
    default:
        return;
    }

    const int64_t R2 = R * R;
    for (int32_t r = 0; r < n; ++r) {
        uint16_t* row = destination + size_t(r) * size_t(n);
        const int64_t u = r > cy ? r - cy : cy - r;
        for (int32_t c = 0; c < n; ++c) {
            const int64_t t = c > cx ? c - cx : cx - c;
            const int64_t v = row[c];
            int64_t out = v;
            switch (code) {
            case kShapeRoundEdges: {
                const int64_t m = R2 > 0 ? std::min(std::max((t * t + u * u) * h / R2, int64_t(0)), R) : R;
                // For n = 8 and no drag, t = 2 and u = 0 give m = 1 and g = 3, so 1000 becomes
                // 750.
                const int64_t g = std::min(std::max(((R - m) * (R + k)) >> shift, int64_t(0)), R);
                out = (v * g) >> shift;
                break;
            }
            case kShapeRaiseEdges: {
                const int64_t m = std::min(std::max(std::max(t, u), int64_t(0)), R);
                const int64_t g = std::min(std::max((m * k) >> shift, int64_t(0)), R);
                out = v + (((65535 - v) * g) >> shift);
                break;
            }
            case kShapeSquareEdges: {
                const int64_t m = std::min(std::max(std::max(t, u), int64_t(0)), R);
                // Dragging left widens the untouched middle: h = 128 and dx = -32 keep full height
                // up to m = 64.
                const int64_t g = std::min(std::max(((R - m) * (R - k)) >> shift, int64_t(0)), R);
                out = (v * g) >> shift;
                break;
            }
            case kShapeBlob:
            case kShapeBubble: {
                // R can be negative, which std::clamp does not allow; min then yields R, so R - m
                // is 0 and the cell stays.
                const int64_t m = std::min(std::max<int64_t>(ShapeDistance(t, u), 0), R);
                out = v + (((65535 - v) * (R - m)) >> shift);
                break;
            }
            case kShapeCrossRidge: {
                // The smaller offset is 0 along the centre's row and column, which therefore keep
                // their elevations.
                const int64_t m = std::min(std::max(std::min(t, u), int64_t(0)), R);
                out = v + (((65535 - v) * m) >> shift);
                break;
            }
            case kShapeCrossRidge2: {
                const int64_t m = std::min(std::max(std::min(t, u), int64_t(0)), R);
                out = v + (((65535 - v) * (R - m)) >> shift);
                break;
            }
            default:
                break;
            }
            row[c] = ClampShaped(out);
        }
    }
}
