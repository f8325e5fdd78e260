#pragma once
// The smooth noises behind the non-cellular bases: the terrain's own gradient noise with its
// tables, a 2D slice of it, warped variants, and signed wrappers and vectors over the
// framework's lattice noise (CRandom::noise_).
//
// Every routine reads a point of three floats (a 2D routine only x and y) and returns one float
// or writes three floats to the caller's buffer. The gradient tables are built once per process
// (BuildGradientTables, seed 1) and read-only after.

#include <cstdint>

inline constexpr uint32_t kGradientTableSize = 2048;

extern int32_t GradientPerm[kGradientTableSize];
extern float GradientTable[kGradientTableSize][3];

void BuildGradientTables();

// Gradient noise, 1.5 times the blended value; 0 at lattice points.
float GradientNoise3D(const float* p);
float GradientNoise2D(const float* p);
// The 2D gradient noise with half of each gradient's z added to its corner, times 1.3.
float GradientSlice2D(const float* p);
// The gradient noise at p + GradientVector(p) + 0.5.
float WarpedGradientNoise3D(const float* p);
float WarpedGradientNoise2D(const float* p);
// (G(p), G(p + (10, 0, 0)), G(p + (10, 10, 0))); the 2D form gives (G(x, y), G(x + 10, y), 0).
void GradientVector3D(const float* p, float* out);
void GradientVector2D(const float* p, float* out);

// 2 N - 1 with N the framework's lattice noise at (x, y, z), resp. (x, y).
float SignedNoise3D(const float* p);
float SignedNoise2D(const float* p);
// (S3(p), S3(p + (10, 0, 0)), S3(p + (10, 10, 0))).
void SignedNoiseVector3D(const float* p, float* out);
// (S2(x, y), S2(x + 10, y), S2(x + 10, y + 10)); z is not read.
void PlanarNoiseVector3D(const float* p, float* out);
// (S2(x, y), S2(x + 10, y), 0).
void PlanarNoiseVector2D(const float* p, float* out);
// The lattice noise warped by the planar noise vector, mapped to about [-1, 1].
float WarpedSignedNoise3D(const float* p);
float WarpedSignedNoise2D(const float* p);
