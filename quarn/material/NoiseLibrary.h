#pragma once
// The texture noise library: the shared lattice permutation, the cell rule of a coordinate,
// lattice value noise in one, two and three dimensions (smooth and linear), the raw
// one-dimensional variants other noises build on, and two domain displacements.
//
// Every noise function reads a point of three doubles (selector 0: x only; 1: x and y; 2: all
// three) and never writes it. The permutation is written only by ResetNoiseState, on the
// user-interface thread while no render runs; evaluation reads it without a lock.

#include <cstdint>

#include "quarn/scene/Ray.h"

// The common shape of every numbered noise: point of three doubles, dimension selector.
using NoiseFunction = double (*)(const double* p, int32_t selector);

inline constexpr double kNoiseTwoPi = 6.2831853072;
inline constexpr double kNoisePi = 3.141592653589763;
inline constexpr double kNoiseInvPi = 0.31830988618;
inline constexpr double kNoiseInv255 = 0.003921568627;

// 256 entries, a permutation of 0..255 once ResetNoiseState has run (zeros before).
extern int32_t LatticePermutation[256];
// The phase value of the wave noise: one for the single-thread path, one per render thread.
extern double gNoisePhaseST;
extern double gNoisePhaseMT[kRenderThreadSlots];

// Writes the permutation, clears the single-thread phase and recomputes the wave centres.
void ResetNoiseState();
// The same values, and every render thread's phase cleared too.
void ResetNoiseStateMT();
// The reset for a machine of that many processors: the thread-indexed one from two on.
void ResetNoiseStateForProcessors(uint32_t processors);
// Sets the noise state up unless it holds its values already: start-up and every render
// preparation call it. Calls from several threads are serialised; once the state is set a call
// writes nothing, so a render running meanwhile reads unchanged tables.
void EnsureNoiseState();

// Truncation toward zero, minus 1 for negative values (-2.0 lands in cell -3 with fraction 1).
// Values beyond the 32-bit range are clamped to it and NaN gives cell 0.
int32_t CellIndex(double v);

// The lattice hashes; every index is taken modulo 256.
inline int32_t LatticeHash1(int32_t i)
{
    const int32_t* P = LatticePermutation;
    return P[(uint32_t(P[i & 255]) + uint32_t(i >> 8)) & 255];
}
inline int32_t LatticeHash2(int32_t i, int32_t j)
{
    const int32_t* P = LatticePermutation;
    return P[(uint32_t(P[i & 255]) + uint32_t(i >> 8) + uint32_t(j)) & 255];
}
inline int32_t LatticeHash3(int32_t i, int32_t j, int32_t k)
{
    const int32_t* P = LatticePermutation;
    return P[(uint32_t(LatticeHash2(i, j)) + uint32_t(j >> 8) + uint32_t(k)) & 255];
}

// 3t^2 - 2t^3.
inline double NoiseSmooth(double t) { return t * t * (3.0 - 2.0 * t); }

// Smooth lattice value noise in [0, 1] (noise types 6 and 26); 0 for a selector outside 0..2.
double LatticeNoise(const double* p, int32_t selector);
// The same with linear weights (noise type 5 and every type without a function of its own).
double LinearLatticeNoise(const double* p, int32_t selector);
// Smooth one-dimensional noise, unscaled (0..255 for non-negative x); the cell is x truncated
// toward zero, so for negative x the weight leaves [0, 1].
double RawNoise1(const double& x);
// As RawNoise1 with the value of every cell i with (i & mask) != 0 replaced by 0.
double MaskedRawNoise1(const double& x, int32_t mask);
// Moves both coordinates by two-dimensional noise of frequency f and amplitude a / 512; the
// second move reads the already moved first coordinate.
void DisplaceByNoise2(double& first, double& second, double f, double a);
// A copy of (x, y, z) displaced twice in the plane by lattice-noise angles.
void WarpPoint(double x, double y, double z, double* out);

// A float point from one, two or three doubles; missing coordinates are 0.5.
struct SNoisePoint {
    float v[3];
};
SNoisePoint MakeNoisePoint(const double* p, int32_t selector);
