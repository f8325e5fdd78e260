/*
 * Evaluates lattice gradient noise and signed noise at 2D and 3D points, as single values, as
 * vectors and warped by such a vector. The gradient functions look corners up through GradientPerm
 * into GradientTable, so BuildGradientTables must run first; until then the tables are all zero
 * and these functions return 0. The signed functions rescale CRandom::noise_ and use neither
 * table. The vector functions sample one scalar function at points 10 units apart, and the warped
 * ones add that vector to the point before the final look-up.
 */
#include "quarn/material/GradientKernels.h"

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"
#include "quarn/material/NoiseCoordinate.h"

#include <cmath>
#include <utility>

int32_t GradientPerm[kGradientTableSize];
float GradientTable[kGradientTableSize][3];

void BuildGradientTables()
{
    // The seed is fixed, and the vectors and then the shuffle draw from it in turn, so adding or
    // moving a draw changes the values that follow.
    CRndSeed seed(1u);
    CrtSRand(1);
    auto signedUnit = [&seed] { return 2.0f * UnitFromDraw(CRandom::uint32_(seed)) - 1.0f; };
    for (uint32_t i = 0; i < 1024; ++i) {
        GradientPerm[i] = int32_t(i);
        float x, y, z, length;
        // Points outside the unit sphere are drawn again, because keeping the corners of the cube
        // would favour diagonal directions. (0.9, 0.9, 0) has length 1.27 and is rejected; (0.3,
        // 0, 0.4) has length 0.5 and becomes (0.6, 0, 0.8).
        do {
            x = signedUnit();
            y = signedUnit();
            z = signedUnit();
            length = std::sqrt(x * x + y * y + z * z);
        } while (!(length <= 1.0f));
        GradientTable[i][0] = x / length;
        GradientTable[i][1] = y / length;
        GradientTable[i][2] = z / length;
    }
    for (uint32_t q = 0; q < 1024; ++q) {
        // The mask keeps j within 0 to 1023; since entries are only swapped, each number stays in
        // the table exactly once.
        const uint32_t j = (CRandom::uint32_(seed) >> 17) & 1023;
        std::swap(GradientPerm[q], GradientPerm[j]);
    }
    // The second half repeats the first, so sums of two indices, at most 1023 + 1023 = 2046, need
    // no masking.
    for (uint32_t i = 0; i < 1024; ++i) {
        GradientPerm[i + 1024] = GradientPerm[i];
        for (int a = 0; a < 3; ++a)
            GradientTable[i + 1024][a] = GradientTable[i][a];
    }
}

namespace {

// One axis of the gradient lattice: the two cells around the coordinate, the offsets from
// them and the s-curve weight.
struct SGradientAxis {
    int32_t b0, b1;
    float r0, r1, s;
};

inline SGradientAxis GradientAxis(float coordinate)
{
    const SLatticeAxis axis = LatticeAxis(coordinate);
    SGradientAxis g;
    g.b0 = int32_t(axis.cell);
    // The cell after 1023 is 0, so the two ends of the lattice meet.
    g.b1 = int32_t((axis.cell + 1) & 1023);
    g.r0 = axis.fraction;
    g.r1 = g.r0 - 1.0f;
    // The weight has zero slope at r0 = 0 and r0 = 1, so neighbouring cells join without a crease;
    // r0 = 0.25 gives 0.0625 * 2.5 = 0.15625.
    g.s = g.r0 * g.r0 * (3.0f - 2.0f * g.r0);
    return g;
}

inline float GradientLerp(float t, float a, float b)
{
    return a + t * (b - a);
}

inline float GradientDot3(int32_t g, float x, float y, float z)
{
    return GradientTable[g][0] * x + GradientTable[g][1] * y + GradientTable[g][2] * z;
}

inline float GradientDot2(int32_t g, float x, float y)
{
    return GradientTable[g][0] * x + GradientTable[g][1] * y;
}

inline float GradientDotSlice(int32_t g, float x, float y)
{
    // Equals GradientDot3 with z held at 0.5, so the vector's z component counts too.
    return GradientTable[g][0] * x + GradientTable[g][1] * y + 0.5f * GradientTable[g][2];
}

// The bilinear blend of the four corners of the point's square; Corner gives a corner's
// contribution from its gradient number and offsets.
template <class Corner>
inline float GradientBlendSquare(const float* p, Corner corner)
{
    const SGradientAxis x = GradientAxis(p[0]);
    const SGradientAxis y = GradientAxis(p[1]);
    const int32_t i = GradientPerm[x.b0];
    const int32_t j = GradientPerm[x.b1];
    const int32_t b00 = GradientPerm[i + y.b0];
    const int32_t b10 = GradientPerm[j + y.b0];
    const int32_t b01 = GradientPerm[i + y.b1];
    const int32_t b11 = GradientPerm[j + y.b1];
    const float low = GradientLerp(x.s, corner(b00, x.r0, y.r0), corner(b10, x.r1, y.r0));
    const float high = GradientLerp(x.s, corner(b01, x.r0, y.r1), corner(b11, x.r1, y.r1));
    return GradientLerp(y.s, low, high);
}

// (F(p), F(p + (10, 0, 0)), F(p + (10, 10, 0))), the second move keeping the first; a 2D
// function gets z = 0.
template <class Function>
inline void SampleStaircase(const float* p, float* out, int dimension, Function function)
{
    // q is a copy, so out may be the same array as p. (1, 2, 3) is sampled at (1, 2, 3), (11, 2,
    // 3) and (11, 12, 3).
    float q[3] = {p[0], p[1], dimension == 3 ? p[2] : 0.0f};
    out[0] = function(q);
    q[0] += 10.0f;
    out[1] = function(q);
    q[1] += 10.0f;
    out[2] = function(q);
}

} // namespace

float GradientNoise3D(const float* p)
{
    const SGradientAxis x = GradientAxis(p[0]);
    const SGradientAxis y = GradientAxis(p[1]);
    const SGradientAxis z = GradientAxis(p[2]);
    const int32_t i = GradientPerm[x.b0];
    const int32_t j = GradientPerm[x.b1];
    const int32_t b00 = GradientPerm[i + y.b0];
    const int32_t b10 = GradientPerm[j + y.b0];
    const int32_t b01 = GradientPerm[i + y.b1];
    const int32_t b11 = GradientPerm[j + y.b1];
    // bz is added without another permutation look-up, which is why GradientTable needs its
    // repeated half too.
    auto layer = [&](int32_t bz, float rz) {
        const float low = GradientLerp(x.s, GradientDot3(b00 + bz, x.r0, y.r0, rz), GradientDot3(b10 + bz, x.r1, y.r0, rz));
        const float high = GradientLerp(x.s, GradientDot3(b01 + bz, x.r0, y.r1, rz), GradientDot3(b11 + bz, x.r1, y.r1, rz));
        return GradientLerp(y.s, low, high);
    };
    return 1.5f * GradientLerp(z.s, layer(z.b0, z.r0), layer(z.b1, z.r1));
}

float GradientNoise2D(const float* p)
{
    return 1.5f * GradientBlendSquare(p, GradientDot2);
}

float GradientSlice2D(const float* p)
{
    return 1.3f * GradientBlendSquare(p, GradientDotSlice);
}

void GradientVector3D(const float* p, float* out)
{
    SampleStaircase(p, out, 3, GradientNoise3D);
}

void GradientVector2D(const float* p, float* out)
{
    // Copies p[2], so p needs three values although GradientNoise2D reads two.
    const float q[3] = {p[0] + 10.0f, p[1], p[2]};
    out[0] = GradientNoise2D(p);
    out[1] = GradientNoise2D(q);
    out[2] = 0.0f;
}

float WarpedGradientNoise3D(const float* p)
{
    float d[3];
    GradientVector3D(p, d);
    const float q[3] = {p[0] + d[0] + 0.5f, p[1] + d[1] + 0.5f, p[2] + d[2] + 0.5f};
    return GradientNoise3D(q);
}

float WarpedGradientNoise2D(const float* p)
{
    float d[3];
    GradientVector2D(p, d);
    const float q[3] = {p[0] + d[0] + 0.5f, p[1] + d[1] + 0.5f, p[2]};
    return GradientNoise2D(q);
}

float SignedNoise3D(const float* p)
{
    return 2.0f * CRandom::noise_(p[0], p[1], p[2]) - 1.0f;
}

float SignedNoise2D(const float* p)
{
    return 2.0f * CRandom::noise_(p[0], p[1]) - 1.0f;
}

void SignedNoiseVector3D(const float* p, float* out)
{
    SampleStaircase(p, out, 3, SignedNoise3D);
}

void PlanarNoiseVector3D(const float* p, float* out)
{
    SampleStaircase(p, out, 2, SignedNoise2D);
}

void PlanarNoiseVector2D(const float* p, float* out)
{
    const float q[3] = {p[0] + 10.0f, p[1], 0.0f};
    out[0] = SignedNoise2D(p);
    out[1] = SignedNoise2D(q);
    out[2] = 0.0f;
}

float WarpedSignedNoise3D(const float* p)
{
    float d[3];
    // This vector depends on x and y only; p[2] enters just in the look-up below.
    PlanarNoiseVector3D(p, d);
    return 2.0f * CRandom::noise_(p[0] + d[0] + 0.5f, p[1] + d[1] + 0.5f, p[2] + d[2] + 0.5f) - 1.0f;
}

float WarpedSignedNoise2D(const float* p)
{
    float d[3];
    PlanarNoiseVector2D(p, d);
    return 2.0f * CRandom::noise_(p[0] + d[0] + 0.5f, p[1] + d[1] + 0.5f) - 1.0f;
}
