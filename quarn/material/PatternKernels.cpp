/*
 * Computes pattern values for one point at a time, without changing any shared state. Two local
 * helpers reduce a coordinate to a half period or a distance from the grid, and the kernels
 * combine those results over the axes. The cell patterns first turn the point's cell into a hash,
 * which then decides subdivision, height or dot position.
 */
#include "quarn/material/PatternKernels.h"

#include <cmath>

#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseTypes.h"

namespace {

// 1 when v wrapped into [0, 2 pi) lies below pi.
int32_t PatternHalfPeriod(double v)
{
    // Both branches give the phase within a period. For example, 7 leaves 0.717 and yields 1,
    // while -1 becomes 2 pi - 1 = 5.283 and yields 0.
    double m;
    if (v > 0.0)
        m = v - kNoiseTwoPi * CellIndex(v / kNoiseTwoPi);
    else
        m = kNoiseTwoPi - (-v - kNoiseTwoPi * CellIndex(-v / kNoiseTwoPi));
    return m < kNoisePi ? 1 : 0;
}

// The distance from v to the nearest integer.
double PatternGridDistance(double v)
{
    const double f = v - CellIndex(v);
    return f <= 0.5 ? f : 1.0 - f;
}

} // namespace

double TriangleChecksPattern(const double& x, const double& y, const double&, int32_t type)
{
    if (type == 0)
        return PatternHalfPeriod(x);
    const double p = 0.5 * x + 0.866025 * y;
    const double q = 0.5 * x - 0.866025 * y;
    // The lowest bit is the parity of the three waves. At (1, 0) all three are 1, so the sum 3
    // gives 1.0; at (4, 0) only the two slanted waves count, so 2 gives 0.0.
    return ((PatternHalfPeriod(p) + PatternHalfPeriod(q) + PatternHalfPeriod(x)) & 1) ? 1.0 : 0.0;
}

double SineCellsPattern(const double& x, const double& y, const double& z, int32_t type)
{
    double s[3] = {0.5 * x + 0.5, 0.5 * y + 0.5, 0.5 * z + 0.5};
    static constexpr double kThresholds[3] = {0.1, 0.6, 0.9};
    for (double threshold : kThresholds) {
        // Each threshold is tested at the already doubled point, and the first failure fixes the
        // scale.
        if (!(CellBlocks(s, type) > threshold))
            break;
        for (double& c : s)
            c *= 2.0;
    }
    double v;
    switch (type) {
    case 0: v = std::sin(s[0]); break;
    case 1: v = std::sin(s[0]) * std::sin(s[1]); break;
    case 2: v = std::sin(s[0]) * std::sin(s[1]) * std::sin(s[2]); break;
    default: return 0.0;
    }
    return std::fabs(v);
}

double SubdividedGridPattern(int32_t type, int32_t depth, double a, double b, double c)
{
    const int32_t* P = LatticePermutation;
    // Iterative form of the recursion: each level doubles the used coordinates.
    for (;;) {
        switch (type) {
        case 0: {
            const int32_t i = CellIndex(a);
            if (LatticeHash1(i) > 128 && depth <= 2) {
                ++depth, a *= 2.0;
                continue;
            }
            // The distance is measured in the subdivided cell: a = 0.3 doubled three times is 2.4
            // and answers 0.4.
            return PatternGridDistance(a);
        }
        case 1: {
            if (LatticeHash2(CellIndex(a), CellIndex(b)) > 128 && depth < 3) {
                ++depth, a *= 2.0, b *= 2.0;
                continue;
            }
            return std::fmin(PatternGridDistance(a), PatternGridDistance(b));
        }
        case 2: {
            const int32_t i = CellIndex(a), j = CellIndex(b), k = CellIndex(c);
            const int32_t t = LatticeHash2(i, j);
            // The unsigned sum lets negative indices wrap, and the mask keeps the table index
            // within 0..255.
            if (P[(uint32_t(j >> 8) + uint32_t(k) + uint32_t(t)) & 255] > 128 && depth < 3) {
                ++depth, a *= 2.0, b *= 2.0, c *= 2.0;
                continue;
            }
            return std::fmin(std::fmin(PatternGridDistance(a), PatternGridDistance(b)), PatternGridDistance(c));
        }
        default:
            return b;
        }
    }
}

double CellSpotPattern(const double& x, const double& y, const double& z, int32_t type)
{
    const double t = LatticeHash3(CellIndex(x), CellIndex(y), CellIndex(z)) / 255.0;
    auto d2 = [](double v) {
        // The shift by 0.5 measures from cell centres: 3.5 gives 0, and 3.0 gives 0.5, where u
        // reaches 1.
        const double d = PatternGridDistance(v + 0.5);
        return d * d;
    };
    double u;
    switch (type) {
    case 0: u = 4.0 * d2(x); break;
    case 1: u = 4.0 * (d2(x) + d2(y)); break;
    case 2: u = 4.0 * (d2(x) + d2(y) + d2(z)); break;
    default: u = t; break;
    }
    return t * std::sqrt(1.0 - std::fmin(u, 1.0));
}

double PeriodicDotsPattern(double x, double y, int32_t period)
{
    // Below 4 the dot's radius period / 4 is 0 and its offsets have no range.
    if (period < 4)
        return 0.0;
    const double a = period;
    auto wrap = [a](double v) { return v > 0.0 ? v - a * CellIndex(v / a) : a - (-v - a * CellIndex(-v / a)); };
    const double e = wrap(x), g = wrap(y);
    const int32_t t = LatticeHash2(CellIndex(x / a), CellIndex(y / a));
    const int32_t m = period / 4, w = period / 2;
    // The offsets keep the whole dot inside its square. With period 8, m is 2 and w is 4, so
    // centres lie at 2..5 and the dot spans 0..7.
    const double dx = e - (m + t % w), dy = g - (m + LatticePermutation[(t + 1) & 255] % w);
    const double m2 = double(m) * m;
    return (m2 - (dx * dx + dy * dy)) / m2;
}

double DiagonalLatticePattern(const double& x, const double& y, const double& z, int32_t)
{
    const double p[3] = {x, y, z};
    const double turned[3] = {0.707 * x - 0.707 * y, 0.707 * x + 0.707 * y, z};
    // Sums of 0 and 2 both fold to c = 1, and a sum of 1 gives 0.
    const double c = std::fabs(LatticeNoise(p, 2) + LatticeNoise(turned, 2) - 1.0);
    return c * c * (3.0 - 2.0 * c);
}
