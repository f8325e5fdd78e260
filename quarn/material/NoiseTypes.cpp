/*
 * Supplies the base noises that a type number selects, each a function of a point and a selector
 * that says how many coordinates count. NoiseTypeFunction maps the number to a routine, which the
 * combiners then call once or more per point. Most routines build on the lattice helpers, adding
 * swirls, ridges, folds or blends of several scales. The shared state written here is WaveCentres:
 * SetNoiseOffsetConstants fills it from the current phase, and WaveNoise reads it, so the setter
 * has to run before that noise is evaluated and again after the phase changes.
 */
#include "quarn/material/NoiseTypes.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/Random.h"
#include "quarn/material/CellularNoise.h"
#include "quarn/material/PatternKernels.h"

// Centres of the six waves summed by WaveNoise, shared by every evaluation.
SWaveCentres WaveCentres;

namespace {

constexpr double kNoiseTypeRidge = 0.01176470586;

inline double NoiseTypeClamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

inline double NoiseTypeL(double x, double y, double z, int32_t selector)
{
    const double p[3] = {x, y, z};
    return LatticeNoise(p, selector);
}

// Truncation toward zero that stays defined for huge or NaN values.
inline int32_t NoiseTypeTrunc(double v)
{
    // Written as a negated comparison so that NaN enters this branch too and becomes 0. Converting
    // an out-of-range double to int32_t would be undefined, hence the limits on both sides.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    return v >= 2147483647.0 ? INT32_MAX : int32_t(v);
}

// v mod a into (0, a]: v - cell * a for v > 0, a - ((-v) - cell * a) otherwise.
inline double NoiseTypeLocal(double v, int32_t a)
{
    if (v > 0.0)
        return v - double(CellIndex(v / a)) * a;
    // Negative values are measured from the far side of the cell: v = -5 with a = 20 gives 20 - 5
    // = 15, so the pattern continues across zero instead of mirroring.
    return a - ((-v) - double(CellIndex(-v / a)) * a);
}

// A square wave with a period of about 2 pi, as 3217 / 512 is 6.283. v = 1 gives 512 and bit 1, v
// = 4 gives 2048 and bit 0. The 64-bit type lets INT32_MIN be negated without overflow.
inline int32_t NoiseTypeSquareBit(double v)
{
    const int64_t a = NoiseTypeTrunc(512.0 * v);
    const int64_t m = a >= 0 ? a % 3217 : 3216 - ((-a) % 3217);
    return m < 1608 ? 1 : 0;
}

// The fraction of v within its cell, folded to 1 - u above 0.5.
inline double NoiseTypeFoldedFraction(double v)
{
    const double u = v - CellIndex(v);
    return u > 0.5 ? 1.0 - u : u;
}

// Maps raw noise to a dark line at 0 that rises steeply: m = 85 gives r = 1 and 0.632, m = 255
// gives r = 3 and almost 1.
inline double NoiseTypeRidge(double m)
{
    const double r = kNoiseTypeRidge * m;
    return 1.0 - std::exp(-(r * r));
}

// Every layer measures from the same undisplaced x and y and only adds to acc, so the layers do
// not feed into each other. The negative last strength turns against the other three.
void NoiseTypeStandardSwirl(double x, double y, double* acc)
{
    SwirlDisplace(x, y, 80, 8, acc);
    SwirlDisplace(x, y, 170, 6, acc);
    SwirlDisplace(x, y, 280, 7, acc);
    SwirlDisplace(x, y, 120, -9, acc);
}

} // namespace

void SetNoiseOffsetConstants()
{
    static constexpr double kY[6] = {-207, 310, 197, -128, 453, -300};
    static constexpr double kZ[6] = {234, -107, 326, 38, -154, -433};
    static constexpr double kX[6] = {-210, 150, -320, -70, -270, 104};
    // Only the x centres move with the phase, each 1.7 times as far as the one before. At a phase
    // of 1 the first lies at 3 - 210 = -207 and the second at 5.1 + 150 = 155.1.
    const double k = 3.0 * gNoisePhaseST;
    double scale = 1.0;
    for (int i = 0; i < 6; ++i) {
        const double x = k * scale + kX[i];
        // Written only when changed: renders may be reading the centres.
        if (WaveCentres.x[i] != x)
            WaveCentres.x[i] = x;
        if (WaveCentres.y[i] != kY[i])
            WaveCentres.y[i] = kY[i];
        if (WaveCentres.z[i] != kZ[i])
            WaveCentres.z[i] = kZ[i];
        scale *= 1.7;
    }
}

// Each factor runs from 0 to 2, so dividing by 2, 4 or 8 brings the product to 0..1. One
// coordinate at pi/2 makes the whole product 0.
double SineProductNoise(const double* p, int32_t selector)
{
    switch (selector) {
    case 0: return (1.0 - std::sin(p[0])) / 2.0;
    case 1: return (1.0 - std::sin(p[0])) * (1.0 - std::sin(p[1])) / 4.0;
    case 2: return (1.0 - std::sin(p[0])) * (1.0 - std::sin(p[1])) * (1.0 - std::sin(p[2])) / 8.0;
    default: return 0.0;
    }
}

double SquareWaveChecker(const double* p, int32_t selector)
{
    switch (selector) {
    case 0: return NoiseTypeSquareBit(p[0]);
    case 1: return NoiseTypeSquareBit(p[0]) == NoiseTypeSquareBit(p[1]) ? 1.0 : 0.0;
    case 2:
        // Compares the z bit with the parity of the other two, so crossing into the next half
        // period on any single axis flips the result.
        return NoiseTypeSquareBit(p[2]) == ((NoiseTypeSquareBit(p[0]) + NoiseTypeSquareBit(p[1])) & 1) ? 1.0 : 0.0;
    default: return 0.0;
    }
}

double TriangularChecker(const double* p, int32_t selector)
{
    return TriangleChecksPattern(p[0], p[1], p[2], selector);
}

double CellBlocks(const double* p, int32_t selector)
{
    // Cells are pi wide. Truncation toward zero puts everything between -pi and pi into cell 0.
    const int32_t i = NoiseTypeTrunc(p[0] * kNoiseInvPi);
    switch (selector) {
    case 0: return LatticeHash1(i) * kNoiseInv255;
    case 1: return LatticeHash2(i, NoiseTypeTrunc(p[1] * kNoiseInvPi)) * kNoiseInv255;
    case 2:
        return LatticeHash3(i, NoiseTypeTrunc(p[1] * kNoiseInvPi), NoiseTypeTrunc(p[2] * kNoiseInvPi)) * kNoiseInv255;
    default: return 0.0;
    }
}

double PerturbedTriangleWave(const double* p, int32_t selector)
{
    // This is 8/255, so a raw noise value of 255 shifts the coordinate by 8. Summing the
    // coordinates makes the bands run diagonally.
    constexpr double kPerturb = 0.03137254902;
    double c;
    switch (selector) {
    case 0: c = p[0] + RawNoise1(p[0]) * kPerturb; break;
    case 1: c = p[0] + p[1] + (RawNoise1(p[0]) + RawNoise1(p[1])) * kPerturb; break;
    case 2: c = p[0] + p[1] + p[2] + (RawNoise1(p[0]) + RawNoise1(p[1]) + RawNoise1(p[2])) * kPerturb; break;
    default: return 0.0;
    }
    // Brings c into one period of 2 pi, then folds it into a triangle that peaks at pi. c = 1
    // gives 0.318; c = -1 gives b = 5.283, a = 1.682 and, after the fold, 0.318 as well.
    double b;
    if (c > 0.0)
        b = c - CellIndex(c / kNoiseTwoPi) * kNoiseTwoPi;
    else
        b = kNoiseTwoPi - (-c - CellIndex(-c / kNoiseTwoPi) * kNoiseTwoPi);
    double a = b * kNoiseInvPi;
    if (b > kNoisePi)
        a = 2.0 - a;
    return NoiseTypeClamp01(a);
}

// Divides the plane into cells of side a, each holding one disc whose place comes from the cell's
// hash, and adds to acc the shift a point gets when its disc is twisted. b is the twist at the
// centre in radians, its sign the direction.
void SwirlDisplace(const double& p, const double& q, int32_t a, int32_t b, double* acc)
{
    const int32_t a4 = a / 4, a2 = a / 2;
    const double h = NoiseTypeLocal(p, a), o = NoiseTypeLocal(q, a);
    const int32_t c = LatticeHash2(CellIndex(p / a), CellIndex(q / a));
    const double cx = a4 + c % a2;
    const double cy = a4 + LatticePermutation[(c + 1) & 255] % a2;
    // The radius shrinks as the centre leaves the middle of the cell, so the disc never crosses
    // the cell border and neighbours need no lookup. For a = 80, a centre at (20, 20) lies 28.28
    // from the middle and gets radius 11.
    const double r = std::trunc(a2 - std::sqrt((a2 - cx) * (a2 - cx) + (a2 - cy) * (a2 - cy)));
    const double dx = h - cx, dy = o - cy;
    const double d = std::sqrt(dx * dx + dy * dy);
    // Points outside the disc stay put; the test on r also keeps the division below away from
    // zero.
    if (r < d || r <= 0.0)
        return;
    const double s = (r - d) / r;
    const double t = s * s;
    // The twist falls with the fourth power of the distance from the rim and is 0 there, so no
    // seam shows. Halfway out, b = 8 turns by only 8 / 16 = 0.5.
    const double theta = t * t * b;
    const double cs = std::cos(theta), sn = std::sin(theta);
    // Adds the turned offset minus the original one, a pure displacement, so that several layers
    // can be summed.
    acc[0] += dx * cs - dy * sn - dx;
    acc[1] += dy * cs + dx * sn - dy;
}

double SwirledStripes(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1], z = p[2];
    double s[2] = {0.0, 0.0};
    double sz = 0.0;
    if (selector == 0) {
        NoiseTypeStandardSwirl(x, y, s);
        const double v = y + s[1];
        // The weights 2 and 1 times 255 make 765, which scales the raw noise to 0..1. Only the y
        // displacement is used here.
        return (2.0 * RawNoise1(v / 4.0) + RawNoise1(v / 2.0)) / 765.0;
    }
    if (selector != 1 && selector != 2)
        return 0.0;
    if (selector == 2) {
        const double phi = 0.2 * std::sqrt(x * x + z * z) + 2.0;
        // The angle grows with the distance from the y axis, which winds the xz plane into a
        // spiral. This assignment overwrites s[0], so it must come before the swirl calls that add
        // to it.
        s[0] = 0.2 * (x * std::cos(phi) - z * std::sin(phi));
        sz = 0.2 * (x * std::sin(phi) + z * std::cos(phi));
        const double y40 = y + 40.0;
        SwirlDisplace(z, y40, 80, 8, s);
        SwirlDisplace(z, y40, 170, 6, s);
        SwirlDisplace(z, y40, 120, 9, s);
    }
    NoiseTypeStandardSwirl(x, y, s);
    SwirlDisplace(x, y, 320, 12, s);
    const double q[3] = {x + s[0], y + s[1], z + sz};
    return FourOctaveLatticeSum(q, selector);
}

// The weights are 1/15, 2/15, 4/15 and 8/15 and sum to 1. The scales are 2, 1, 0.5 and 0.25, so
// the broadest layer counts for more than half; the differing turns in x and y keep the lattice
// directions from coinciding.
double FourOctaveLatticeSum(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1], z = p[2];
    return 0.06666666667 * NoiseTypeL(2.0 * x, 2.0 * y, 2.0 * z, selector) +
           0.13333333333 * NoiseTypeL(0.5 * x + 0.866025 * y, 0.5 * y - 0.866025 * x, z, selector) +
           0.26666666667 * NoiseTypeL(-0.25 * x + 0.433 * y, -0.433 * x - 0.25 * y, 0.5 * z, selector) +
           0.53333333333 * NoiseTypeL(-0.17675 * x - 0.17675 * y, 0.17675 * x - 0.17675 * y, 0.25 * z, selector);
}

double DisplacedLatticeSum(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1], z = p[2];
    double u = 0.5 * x + 0.866025 * y, v = 0.5 * y - 0.866025 * x;
    DisplaceByNoise2(u, v, 1.2, 2.0);
    const double n1 = NoiseTypeL(u, v, z, selector);
    u = 0.17675 * x - 0.17675 * y;
    v = -0.17675 * x - 0.17675 * y;
    DisplaceByNoise2(u, v, 1.2, 3.0);
    // v goes first on purpose: before displacement, (v, u, 0.25 z) is the same point as the
    // broadest layer of FourOctaveLatticeSum.
    const double n2 = NoiseTypeL(v, u, 0.25 * z, selector);
    return n1 * 0.33333333335 + n2 * 0.66666666667;
}

// Each cell of side 20 holds one blob that is 1 at its centre and decays exponentially. Centres
// lie between 5 and 14 on each axis, at least 5 from a wall, where exp(-4.75) leaves under 0.009;
// that is why neighbouring cells are not searched.
double BlobNoise(int32_t selector, double first, double second, double third)
{
    const int32_t* P = LatticePermutation;
    const double lx = NoiseTypeLocal(first, 20);
    const int32_t cx = CellIndex(first / 20.0);
    switch (selector) {
    case 0: {
        const double centre = LatticeHash1(cx) % 10 + 5;
        return std::exp(-0.95 * std::fabs(lx - centre));
    }
    case 1: {
        const double ly = NoiseTypeLocal(second, 20);
        const int32_t h = LatticeHash2(cx, CellIndex(second / 20.0));
        // The y centre takes a second lookup from the permutation table, so it does not simply
        // equal the x centre.
        const double dx = lx - (h % 10 + 5), dy = ly - (P[(h + 1) & 255] % 10 + 5);
        return std::exp(-0.95 * std::sqrt(dx * dx + dy * dy));
    }
    case 2: {
        const double ly = NoiseTypeLocal(second, 20), lz = NoiseTypeLocal(third, 20);
        const int32_t cz = CellIndex(third / 20.0);
        const int32_t h = LatticeHash3(cx, CellIndex(second / 20.0), cz);
        // Unsigned sums let negative cell numbers wrap without signed overflow before the mask.
        const int32_t m = P[(uint32_t(cz) + uint32_t(h) + 1u) & 255];
        const double dx = lx - (h % 10 + 5), dy = ly - (m % 10 + 5), dz = lz - (P[(m + 1) & 255] % 10 + 5);
        return std::exp(-0.95 * std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    default:
        return 0.0;
    }
}

double BlobPairNoise(const double* p, int32_t selector)
{
    const double x = 2.5 * p[0], y = 2.5 * p[1], z = 2.5 * p[2];
    // The second field is the same noise shifted by about half a cell beyond ten whole cells,
    // which fills gaps in the first. Two overlapping blobs can exceed 1, hence the cap.
    return std::min(1.0, BlobNoise(selector, x, y, z) + BlobNoise(selector, x + 210.31, y - 210.35, z + 210.37));
}

double RefinedCellBlocks(const double* p, int32_t selector) { return SineCellsPattern(p[0], p[1], p[2], selector); }

double ThreeDirectionFacets(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1];
    const int32_t a = LatticeHash1(NoiseTypeTrunc(x * kNoiseInvPi));
    if (selector == 0)
        return a * kNoiseInv255;
    // Adds strips along two more directions 60 degrees either side of x; their crossings with the
    // first set form the facets. Each set contributes up to a third, and z is not read.
    const int32_t b = LatticeHash1(NoiseTypeTrunc((0.5 * x + 0.866025 * y) * kNoiseInvPi));
    const int32_t c = LatticeHash1(NoiseTypeTrunc((0.5 * x - 0.866025 * y) * kNoiseInvPi));
    return (a + b + c) * kNoiseInv255 * 0.3333333333;
}

double MinimumRidge(const double* p, int32_t selector)
{
    switch (selector) {
    case 0: return NoiseTypeRidge(RawNoise1(p[0]));
    // The minimum puts a dark line wherever the raw noise of any one coordinate nears 0.
    case 1: return NoiseTypeRidge(std::min(RawNoise1(p[0]), RawNoise1(p[1])));
    case 2: return NoiseTypeRidge(std::min({RawNoise1(p[0]), RawNoise1(p[1]), RawNoise1(p[2])}));
    default: return 0.0;
    }
}

double BandedPlateaus(const double* p, int32_t selector)
{
    // With both noises at 0.5, e is 0.75 + 0.2 - 0.5 = 0.45.
    const double e = NoiseTypeClamp01(1.5 * NoiseTypeL(p[0] / 4, p[1] / 4, p[2] / 4, selector) +
                                      0.4 * LatticeNoise(p, selector) - 0.5);
    // Folding around 0.5 draws a band of 0 along that contour and reaches 1 once the smoothed
    // value is about 0.435 away from it.
    const double g = std::min(1.0, std::fabs((NoiseSmooth(NoiseSmooth(NoiseSmooth(e))) - 0.5) * 2.3));
    return NoiseSmooth(NoiseSmooth(g));
}

double ThreeDirectionRidges(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1], z = p[2];
    if (selector == 0)
        return NoiseTypeRidge(RawNoise1(x));
    if (selector != 1 && selector != 2)
        return 0.0;
    const double up = 0.5 * x + 0.866025 * y, um = 0.5 * x - 0.866025 * y;
    // Three line directions 60 degrees apart in the xy plane; selector 2 adds the matching three
    // in the zy plane.
    double m = std::min({RawNoise1(x), RawNoise1(up), RawNoise1(um)});
    if (selector == 2) {
        const double wp = 0.5 * z + 0.866025 * y, wm = 0.5 * z - 0.866025 * y;
        m = std::min({m, RawNoise1(z), RawNoise1(wp), RawNoise1(wm)});
    }
    return NoiseTypeRidge(m);
}

double WaveNoise(const double* p, int32_t selector)
{
    if (selector < 0 || selector > 2)
        return 0.0;
    // Each wave has 0.7 times the amplitude of the one before and 1/0.7 times its frequency. Since
    // sin + 1 reaches 2, the six can add up to about 1.18, so the sum is capped at the end.
    double sum = 0.0, f = 0.7, g = 0.2;
    for (int k = 0; k < 6; ++k) {
        const double dx = p[0] - WaveCentres.x[k];
        double d;
        if (selector == 0) {
            d = std::fabs(dx);
        } else {
            const double dy = p[1] - WaveCentres.y[k];
            const double dz = selector == 2 ? p[2] - WaveCentres.z[k] : 0.0;
            d = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        sum += (std::sin(f * d) + 1.0) * g;
        f /= 0.7;
        g *= 0.7;
    }
    return std::min(sum, 1.0);
}

double FoldedLatticeNoise(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1];
    const double n1 = LatticeNoise(p, selector);
    const double n2 = NoiseTypeL(-0.25 * x + 0.433018 * y, -0.25 * y - 0.433018 * x, p[2], selector);
    // The summed noise serves as a coordinate: its range of 0..2 stretches over 24 units of raw
    // noise, so the contours of the sum become repeated bands.
    return NoiseTypeClamp01(RawNoise1(12.0 * (n1 + n2)) * (1.0 / 255.0));
}

// Period 2 pi, with 0 at multiples of it and 1 at pi. t = 0 takes the second branch, where r = 2
// pi gives 2 - 2 = 0, so both branches meet.
double TriangleWave(double t)
{
    double r;
    if (t > 0.0)
        r = t - kNoiseTwoPi * std::floor(t / kNoiseTwoPi);
    else
        r = kNoiseTwoPi - ((-t) - kNoiseTwoPi * std::floor((-t) / kNoiseTwoPi));
    const double a = r * kNoiseInvPi;
    return r <= kNoisePi ? a : 2.0 - a;
}

double TriangleWaveNoise(const double* p, int32_t selector)
{
    double v = TriangleWave(p[0]);
    if (selector >= 1)
        v *= TriangleWave(p[1]);
    if (selector >= 2)
        v *= TriangleWave(p[2]);
    return v;
}

double SoftPlateaus(const double* p, int32_t selector)
{
    // Both noises at 0.5 give exactly 0.5. Unlike BandedPlateaus, nothing is folded, so low and
    // high areas stay distinct.
    const double e = NoiseTypeClamp01(1.5 * NoiseTypeL(p[0] / 4, p[1] / 4, p[2] / 4, selector) +
                                      0.5 * LatticeNoise(p, selector) - 0.5);
    return NoiseSmooth(NoiseSmooth(NoiseSmooth(e)));
}

double LayeredRock(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1], z = p[2];
    // h, n1 and n2 bend the layers: they are added to the coordinates below, so the strata waver
    // instead of running straight. The swapped axes and the 12.7 offset keep n1 and n2 different.
    const double h = NoiseTypeL(x / 2, z / 2, 0.0, 1);
    const double n1 = NoiseTypeL(z / 10, x / 10, y / 10, 2);
    const double n2 = NoiseTypeL(x / 10, z / 10, y / 10 + 12.7, 2);
    const double v = 8.0 * n1 + h;
    const double a = 7.0 * n2 + h;
    double f = std::max(MaskedRawNoise1(y / 2 + a, 3), MaskedRawNoise1(y / 2 + v + 2.5, 7));
    if (selector == 1 || selector == 2)
        f = std::max(f, MaskedRawNoise1(x / 2 + a, 3));
    if (selector == 2)
        f = std::max(f, MaskedRawNoise1(z / 2 + v, 3));
    // The factor is 4/255: f = 255 gives hh = 0 and a dark seam, f = 0 gives hh = 4 and nearly
    // full brightness. Taking the maximum of f therefore merges the seams of all layers.
    const double hh = (255.0 - f) * 0.01568627451;
    const double n = MaskedRawNoise1(0.2 * (x + v), 3) / 255.0;
    const double result =
        1.0 - std::exp(-(hh * hh)) - 0.2 * LatticeNoise(p, 2) - n * NoiseTypeL(0.75 * x, 0.75 * z, 0.75 * y, 2);
    // The two subtracted noises can push a seam below zero, so the result is cut off there.
    return result < 0.0 ? 0.0 : result;
}

double TwoScaleBlend(const double* p, int32_t selector)
{
    const double x = p[0], y = p[1], z = p[2];
    if (selector == 0) {
        const double v0 = LatticeNoise(p, 0);
        const double v1 = NoiseTypeL(1.2 * x + 77.33, 0.0, 0.0, 0);
        const double b = NoiseTypeL(0.075 * x + 177.66, 0.0, 0.0, 0);
        return v0 + b * (v1 - v0);
    }
    if (selector != 1 && selector != 2)
        return 0.0;
    const double u[3] = {0.0333 * (0.5 * x + 0.866025 * y), 0.0333 * (0.5 * y - 0.866025 * x), 0.0333 * z};
    // Slowly varying noise sets the scale of each pattern: for lattice values in 0..1, c stays
    // within 0.5..1 and f within 1..1.5. A third noise, b, then blends the two patterns.
    const double c = (LatticeNoise(u, selector) + 1.0) / 2.0;
    const double f = (NoiseTypeL(u[0] + 123.15, u[1] + 123.15, u[2] + 123.15, selector) + 2.0) / 2.0;
    const double v0 = NoiseTypeL(f * x, f * y, f * z, selector);
    const double v1 = NoiseTypeL(c * (0.5 * x - 0.866025 * y), c * (0.866025 * x + 0.5 * y), c * z, selector);
    const double b = NoiseTypeL(0.33 * (0.5 * x + 0.866025 * y), 0.33 * (0.5 * x - 0.866025 * y), 0.33 * z, selector);
    return v0 + b * (v1 - v0);
}

// Places at most one round spot in each block of side 2. The block's hash shifts the spot by less
// than 1, and only even cells of the shifted grid carry one, so it stays inside its block: with x
// from 6 to 8 and a shift of 0.5, it covers 6.5 to 7.5.
double SpotNoise(int32_t selector, double x, double y, double z)
{
    const int32_t* P = LatticePermutation;
    double d, e;
    switch (selector) {
    case 0: {
        const int32_t g = CellIndex(x / 2);
        const double h = x - LatticeHash1(g) / 256.0;
        const int32_t m = CellIndex(h);
        if (m & 1)
            return 0.0;
        // Brightness varies per spot from 0.5 to just under 1.
        d = LatticeHash1(m) / 512.0 + 0.5;
        // Adding 0.5 makes the folded fraction the distance to the cell's centre; it is at most
        // 0.5, so e reaches 1 at the cell's edge.
        const double u = NoiseTypeFoldedFraction(h + 0.5);
        e = 4.0 * u * u;
        break;
    }
    case 1: {
        const int32_t g = CellIndex(x / 2), k = CellIndex(y / 2);
        const double j = P[(uint32_t(g ^ k) * 42u) & 255] / 256.0;
        const double hx = x - j, hy = y - j;
        const int32_t m = CellIndex(hx), n = CellIndex(hy);
        if ((m & 1) || (n & 1))
            return 0.0;
        d = LatticeHash2(m, n) / 512.0 + 0.5;
        const double u = NoiseTypeFoldedFraction(hx + 0.5), w = NoiseTypeFoldedFraction(hy + 0.5);
        e = 4.0 * (u * u + w * w);
        break;
    }
    case 2: {
        const int32_t g = CellIndex(x / 2), k = CellIndex(y / 2), l = CellIndex(z / 2);
        // The arithmetic is unsigned so that the subtraction and negative cell numbers wrap before
        // the mask.
        const uint32_t index = (uint32_t((g ^ k) & 127) * 42u - uint32_t(g ^ l) * 107u) & 255;
        const double j = P[index] / 256.0;
        const double hx = x - j, hy = y - j, hz = z - j;
        const int32_t m = CellIndex(hx), n = CellIndex(hy), o = CellIndex(hz);
        if ((m & 1) || (n & 1) || (o & 1))
            return 0.0;
        d = LatticeHash3(m, n, o) / 512.0 + 0.5;
        const double u = NoiseTypeFoldedFraction(hx + 0.5), w = NoiseTypeFoldedFraction(hy + 0.5),
                     v = NoiseTypeFoldedFraction(hz + 0.5);
        e = 4.0 * (u * u + w * w + v * v);
        break;
    }
    default:
        return 0.0;
    }
    if (e >= 1.0)
        return 0.0;
    const double r = std::sqrt(1.0 - e);
    // r is the height of a hemisphere. Below 0.5 it is lowered further to soften the rim, as 0.4
    // becomes 0.4 * 0.9 = 0.36; at 0.5 the factor is 1, so the two parts join smoothly.
    return r < 0.5 ? d * r * (r + 0.5) : d * r;
}

double WarpedSpots(const double* p, int32_t selector)
{
    static constexpr double kOffsets[4][3] = {{0, 0, 0}, {9, 120, 332}, {822.5, 821.5, 441}, {321.5, 555.5, 842.5}};
    const int count = selector == 2 ? 4 : 2;
    double best = 0.0;
    for (int i = 0; i < count; ++i) {
        double w[3];
        WarpPoint(p[0] + kOffsets[i][0], p[1] + kOffsets[i][1], p[2] + kOffsets[i][2], w);
        const double v = SpotNoise(selector, w[0], w[1], w[2]);
        // Spots leave much of the space empty, so shifted layers are overlaid and the brightest
        // wins.
        best = i == 0 ? v : std::max(best, v);
    }
    return best;
}

double SubdividedTiles(const double* p, int32_t selector)
{
    return 2.0 * SubdividedGridPattern(selector, 1, 0.25 * p[0] + 0.5, 0.25 * p[1] + 0.5, 0.25 * p[2] + 0.875);
}

double RadialDistance(const double* p, int32_t selector)
{
    switch (selector) {
    case 0: return NoiseTypeClamp01(std::sqrt(p[0] * p[0]));
    case 1: return NoiseTypeClamp01(std::sqrt(p[0] * p[0] + p[1] * p[1]));
    case 2: return NoiseTypeClamp01(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]));
    default: return 0.0;
    }
}

double FrameworkValueNoise(const double* p, int32_t selector)
{
    const SNoisePoint q = MakeNoisePoint(p, selector);
    float v;
    if (selector >= 2)
        v = CRandom::noise_(q.v[0], q.v[1], q.v[2]);
    else if (selector == 1)
        v = CRandom::noise_(q.v[0], q.v[1]);
    else
        v = CRandom::noise_(q.v[0]);
    // Going to -1..1 and back changes the value only by float rounding, but dropping the step
    // could alter the last bits.
    const float s = 2.0f * v - 1.0f;
    return double((s + 1.0f) / 2.0f);
}

double EngineGradientNoise(const double* p, int32_t selector)
{
    const SNoisePoint q = MakeNoisePoint(p, selector);
    // Selectors 0 and 1 share the 2D form.
    const float v = selector >= 2 ? GradientNoise3D(q.v) : GradientNoise2D(q.v);
    return double((v + 1.0f) / 2.0f);
}

double WarpedValueNoise(const double* p, int32_t selector)
{
    const SNoisePoint q = MakeNoisePoint(p, selector);
    const float v = selector >= 2 ? WarpedSignedNoise3D(q.v) : WarpedSignedNoise2D(q.v);
    return double((v + 1.0f) / 2.0f);
}

double WarpedEngineGradientNoise(const double* p, int32_t selector)
{
    const SNoisePoint q = MakeNoisePoint(p, selector);
    const float v = selector >= 2 ? WarpedGradientNoise3D(q.v) : WarpedGradientNoise2D(q.v);
    return double((v + 1.0f) / 2.0f);
}

// Selector 0 rises from 0 at the origin, while 1 and 2 fall from 1. Nothing is clamped: (2, 0)
// with selector 1 gives -3.
double Paraboloid(const double* p, int32_t selector)
{
    switch (selector) {
    case 0: return p[0] * p[0];
    case 1: return 1.0 - (p[0] * p[0] + p[1] * p[1]);
    case 2: return 1.0 - (p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    default: return 0.0;
    }
}

NoiseFunction NoiseTypeFunction(int32_t type)
{
    static constexpr NoiseFunction kNoiseTypeTable[31] = {
        nullptr,              SineProductNoise,     SquareWaveChecker,   TriangularChecker,    CellBlocks,
        LinearLatticeNoise,   LatticeNoise,         PerturbedTriangleWave, SwirledStripes,     FourOctaveLatticeSum,
        DisplacedLatticeSum,  BlobPairNoise,        RefinedCellBlocks,   ThreeDirectionFacets, MinimumRidge,
        BandedPlateaus,       ThreeDirectionRidges, WaveNoise,           FoldedLatticeNoise,   TriangleWaveNoise,
        SoftPlateaus,         LayeredRock,          TwoScaleBlend,       WarpedSpots,          SubdividedTiles,
        RadialDistance,       LatticeNoise,         FrameworkValueNoise, EngineGradientNoise,  WarpedValueNoise,
        WarpedEngineGradientNoise,
    };
    // Type 0 returns null from the table, which the combiners turn into 0.5.
    if (type >= 0 && type <= 30)
        return kNoiseTypeTable[type];
    if (type == 49)
        return Paraboloid;
    // A null answer means the number is no cellular type, and the default below applies.
    if (NoiseFunction cellular = CellularNoiseType(type))
        return cellular;
    return LinearLatticeNoise;
}
