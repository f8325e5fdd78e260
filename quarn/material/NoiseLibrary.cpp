/*
 * Produces value noise on an integer lattice. A coordinate is split into a cell and a fraction,
 * the cell's corners are hashed through the shared permutation, and the hashes are blended by the
 * fraction. The lattice functions scale the result to [0, 1], while the raw ones leave it in hash
 * units for callers that scale it themselves. The permutation has to be set up before the first
 * evaluation: while it holds zeros, every hash and so every noise value is 0.
 */
#include "quarn/material/NoiseLibrary.h"

#include <cmath>
#include <cstring>
#include <mutex>

#include "quarn/material/NoiseTypes.h"

int32_t LatticePermutation[256];
double gNoisePhaseST = 0.0;
double gNoisePhaseMT[kRenderThreadSlots] = {};

namespace {

constexpr int32_t kNoiseLibPermutation[256] = {
    144, 241, 81,  34,  126, 79,  8,   254, 164, 57,  130, 85,  96,  11,  52,  248,
    23,  21,  114, 82,  54,  197, 211, 218, 88,  194, 149, 15,  136, 107, 74,  97,
    72,  51,  128, 135, 243, 30,  191, 86,  161, 115, 209, 19,  84,  69,  168, 94,
    39,  53,  12,  22,  200, 193, 169, 205, 123, 180, 213, 65,  0,   24,  3,   207,
    118, 13,  1,   139, 196, 235, 138, 62,  31,  192, 50,  131, 189, 232, 6,   219,
    125, 63,  44,  111, 5,   121, 229, 228, 157, 40,  108, 27,  41,  153, 90,  174,
    46,  28,  163, 18,  109, 152, 255, 132, 78,  148, 16,  253, 61,  2,   64,  183,
    127, 33,  195, 172, 221, 71,  233, 212, 146, 171, 122, 156, 203, 100, 201, 102,
    216, 141, 20,  104, 105, 247, 83,  177, 137, 110, 59,  176, 87,  225, 143, 173,
    167, 9,   188, 226, 98,  242, 103, 250, 29,  48,  68,  187, 95,  91,  55,  145,
    202, 66,  25,  151, 186, 56,  99,  214, 140, 47,  60,  7,   198, 208, 58,  237,
    89,  236, 239, 227, 77,  75,  67,  220, 134, 92,  182, 185, 101, 133, 170, 158,
    179, 184, 106, 10,  76,  17,  70,  14,  150, 38,  43,  222, 199, 162, 223, 32,
    231, 119, 181, 244, 160, 166, 240, 26,  217, 206, 251, 49,  165, 93,  37,  190,
    210, 112, 142, 238, 204, 234, 155, 73,  252, 175, 159, 80,  4,   230, 120, 113,
    35,  154, 36,  42,  246, 215, 129, 224, 117, 45,  147, 245, 116, 249, 124, 178,
};

// The cell of v and its fraction, the fraction kept in [0, 1] even for clamped or NaN input.
inline int32_t NoiseLibCell(double v, double& fraction)
{
    // 2.25 gives cell 2 and fraction 0.25; -2.5 gives cell -3 and fraction 0.5.
    const int32_t c = CellIndex(v);
    const double d = v - double(c);
    // A value far above the 32-bit range leaves a huge difference, which becomes 1. NaN fails the
    // first comparison and becomes 0, so the blend weights stay finite.
    fraction = d > 0.0 ? (d < 1.0 ? d : 1.0) : 0.0;
    return c;
}

// The sum is unsigned because the cell may be clamped to INT32_MAX, where a signed increment would
// overflow; here it wraps to INT32_MIN.
inline int32_t NoiseLibNext(int32_t i) { return int32_t(uint32_t(i) + 1u); }

inline double NoiseLibLerp(double a, double b, double w) { return a + w * (b - a); }

// Smooth only changes the weights: the fraction goes through NoiseSmooth, which flattens the slope
// at cell borders, or is used as it is. Corners and hashes are the same for both.
template <bool Smooth>
double NoiseLibLattice(const double* p, int32_t selector)
{
    double tx, ty, tz;
    // The selector also limits which elements of p are read, so a one-dimensional caller needs
    // only p[0].
    switch (selector) {
    case 0: {
        const int32_t i = NoiseLibCell(p[0], tx);
        const double wx = Smooth ? NoiseSmooth(tx) : tx;
        // Hashes are 0 to 255 and the weight is within [0, 1], so the blend stays in that range
        // before scaling.
        return NoiseLibLerp(LatticeHash1(i), LatticeHash1(NoiseLibNext(i)), wx) * kNoiseInv255;
    }
    case 1: {
        const int32_t i = NoiseLibCell(p[0], tx), j = NoiseLibCell(p[1], ty);
        const int32_t i1 = NoiseLibNext(i), j1 = NoiseLibNext(j);
        const double wx = Smooth ? NoiseSmooth(tx) : tx;
        const double wy = Smooth ? NoiseSmooth(ty) : ty;
        // Blends along x on the two rows j and j1 first, then between the rows along y.
        const double a = NoiseLibLerp(LatticeHash2(i, j), LatticeHash2(i1, j), wx);
        const double b = NoiseLibLerp(LatticeHash2(i, j1), LatticeHash2(i1, j1), wx);
        return NoiseLibLerp(a, b, wy) * kNoiseInv255;
    }
    case 2: {
        const int32_t i = NoiseLibCell(p[0], tx), j = NoiseLibCell(p[1], ty), k = NoiseLibCell(p[2], tz);
        const int32_t i1 = NoiseLibNext(i), j1 = NoiseLibNext(j), k1 = NoiseLibNext(k);
        const double wx = Smooth ? NoiseSmooth(tx) : tx;
        const double wy = Smooth ? NoiseSmooth(ty) : ty;
        const double wz = Smooth ? NoiseSmooth(tz) : tz;
        // Eight corner hashes are reduced to four along x, then to two along y and one along z.
        // The digit in a0 to b1 tells the z layer, the letter the y row.
        const double a0 = NoiseLibLerp(LatticeHash3(i, j, k), LatticeHash3(i1, j, k), wx);
        const double b0 = NoiseLibLerp(LatticeHash3(i, j1, k), LatticeHash3(i1, j1, k), wx);
        const double a1 = NoiseLibLerp(LatticeHash3(i, j, k1), LatticeHash3(i1, j, k1), wx);
        const double b1 = NoiseLibLerp(LatticeHash3(i, j1, k1), LatticeHash3(i1, j1, k1), wx);
        return NoiseLibLerp(NoiseLibLerp(a0, b0, wy), NoiseLibLerp(a1, b1, wy), wz) * kNoiseInv255;
    }
    default:
        return 0.0;
    }
}

// Truncation toward zero without undefined conversion of huge or NaN values.
inline int32_t NoiseLibTruncate(double v)
{
    // The negated comparison also catches NaN, which is then told apart and becomes 0. In-range
    // values lose their fraction: -2.7 gives -2, where CellIndex gives -3.
    if (!(v > -2147483648.0))
        return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0)
        return INT32_MAX;
    return int32_t(v);
}

// Unscaled smooth two-dimensional noise with (u, v) as lattice coordinates.
double NoiseLibRaw2(double u, double v)
{
    // The result stays in 0 to 255; DisplaceByNoise2 includes the scale in its own factor.
    double tx, ty;
    const int32_t i = NoiseLibCell(u, tx), j = NoiseLibCell(v, ty);
    const int32_t i1 = NoiseLibNext(i), j1 = NoiseLibNext(j);
    const double wx = NoiseSmooth(tx), wy = NoiseSmooth(ty);
    const double a = NoiseLibLerp(LatticeHash2(i, j), LatticeHash2(i1, j), wx);
    const double b = NoiseLibLerp(LatticeHash2(i, j1), LatticeHash2(i1, j1), wx);
    return NoiseLibLerp(a, b, wy);
}

} // namespace

void ResetNoiseState()
{
    // Renders read these tables without a lock: a reset writes only what differs, so a repeated
    // reset never writes under a running render.
    if (std::memcmp(LatticePermutation, kNoiseLibPermutation, sizeof LatticePermutation) != 0)
        std::memcpy(LatticePermutation, kNoiseLibPermutation, sizeof LatticePermutation);
    if (gNoisePhaseST != 0.0)
        gNoisePhaseST = 0.0;
    SetNoiseOffsetConstants();
}

void ResetNoiseStateMT()
{
    ResetNoiseState();
    for (double& phase : gNoisePhaseMT)
        if (phase != 0.0)
            phase = 0.0;
}

void ResetNoiseStateForProcessors(uint32_t processors)
{
    if (processors < 2)
        ResetNoiseState();
    else
        ResetNoiseStateMT();
}

void EnsureNoiseState()
{
    // Serialised so that two first calls never write at once; after the first, the reset finds
    // every value in place and writes nothing.
    static std::mutex guard;
    // Held for the whole reset, comparisons included, so a second caller returns only once the
    // tables are complete.
    const std::lock_guard<std::mutex> lock(guard);
    ResetNoiseStateMT();
}

int32_t CellIndex(double v)
{
    if (v != v)
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    // The bound is one above INT32_MIN so that the subtraction below cannot overflow:
    // -2147483647.0 still passes and ends exactly at INT32_MIN.
    if (v < -2147483647.0)
        return INT32_MIN;
    const int32_t i = int32_t(v);
    return v < 0.0 ? i - 1 : i;
}

double LatticeNoise(const double* p, int32_t selector) { return NoiseLibLattice<true>(p, selector); }

double LinearLatticeNoise(const double* p, int32_t selector) { return NoiseLibLattice<false>(p, selector); }

double RawNoise1(const double& x)
{
    // For 2.5 the weight is 0.5, halfway between cells 2 and 3. For -1.75 the cell is -1 and t is
    // -0.75, so the weight is about 2.53 and the result runs past the hash of cell 0.
    const int32_t i = NoiseLibTruncate(x);
    const double t = x - double(i);
    const double a = LatticeHash1(i);
    return a + NoiseSmooth(t) * (LatticeHash1(NoiseLibNext(i)) - a);
}

double MaskedRawNoise1(const double& x, int32_t mask)
{
    const int32_t i = NoiseLibTruncate(x);
    const int32_t i1 = NoiseLibNext(i);
    const double t = x - double(i);
    // With mask 3 only cells divisible by 4 keep their hash: the noise is 0 from 1 to 3, rises to
    // the hash of cell 4 and falls back to 0 at 5. Mask 0 gives RawNoise1.
    const double a = (i & mask) != 0 ? 0.0 : double(LatticeHash1(i));
    const double b = (i1 & mask) != 0 ? 0.0 : double(LatticeHash1(i1));
    return a + NoiseSmooth(t) * (b - a);
}

void DisplaceByNoise2(double& first, double& second, double f, double a)
{
    // The factor is 1/512. As the raw noise reaches at most 255, a coordinate moves by less than
    // half of a, and only towards the sign of a.
    const double d = a * 0.001953125;
    first += NoiseLibRaw2(first * f, second * f) * d;
    // The swapped coordinates and the offsets sample another part of the lattice, so the two
    // shifts differ even where both coordinates are equal.
    second += NoiseLibRaw2((second + 125.37) * f, (first + 205.55) * f) * d;
}

void WarpPoint(double x, double y, double z, double* out)
{
    const double p[3] = {x * 0.125, y * 0.125, z * 0.125};
    // Noise in [0, 1] becomes an angle of up to a full turn. Each of the two displacements is a
    // step of length 1 in that direction, so the point moves by at most 2 in the plane; z only
    // influences the angles.
    const double a1 = LatticeNoise(p, 2) * kNoiseTwoPi;
    const double f = std::cos(a1) + x;
    const double g = y - std::sin(a1);
    // The second angle is sampled at the point already moved by the first step, so the order of
    // the two steps matters.
    const double q[3] = {f * 0.06, g * 0.06, z * 0.06};
    const double a2 = LatticeNoise(q, 2) * kNoiseTwoPi;
    out[0] = std::cos(a2) + f;
    out[1] = g - std::sin(a2);
    out[2] = z;
}

SNoisePoint MakeNoisePoint(const double* p, int32_t selector)
{
    // p[1] and p[2] are read only when the selector covers them, so p may be shorter for lower
    // dimensions.
    SNoisePoint point{{float(p[0]), 0.5f, 0.5f}};
    if (selector >= 1)
        point.v[1] = float(p[1]);
    if (selector >= 2)
        point.v[2] = float(p[2]);
    return point;
}
