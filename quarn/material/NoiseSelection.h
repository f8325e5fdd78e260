#pragma once
// Noise selection: a packed noise code chooses a base noise, an octave combiner, an octave count
// and how many coordinates the noise reads. Bits 0-1 are the variant (0 x, 1 x and y, 2 all
// three), bits 2-7 the base noise type and m = code >> 8 gives the octave count (m mod 10) and
// the combiner (m div 10). A noise transform also carries the matrix that carries a point into
// the noise's space.

#include <cstdint>

#include "quarn/material/NoiseModes.h"

// A prepared noise: the matrix (rows in order, p' = M p), the code it was set up from, the
// octave count and the variant. The code stands where a stored description keeps 8 bytes that
// belong to the running program; the routines are looked up from it.
struct SNoiseTransform {
    double matrix[3][3];
    int32_t code;
    int32_t unused;
    int32_t octaves;
    int32_t variant;
};
static_assert(sizeof(SNoiseTransform) == 88);

// The base noise of a type: none for 0; 26 is type 6; 5 and 50-63 the default base noise.
NoiseFunction NoiseRoutineFor(int32_t type);
// The combiner and octave count of the code's m; a negative m falls back to the default with 0
// octaves.
void NoiseCombinerFor(int32_t code, NoiseMode& combiner, int32_t& octaves);
// The octave combiner over the code's base noise at p (p is not changed): 0.5 without a base
// noise.
double EvaluateNoiseCode(int32_t code, const double* p);

// Fills the code, octave count and variant of a transform.
void SetUpNoiseTransform(int32_t code, SNoiseTransform& transform);
// The matrix of angles a and b (degrees) and frequencies f, then the code:
// row 0 = (fx cos a, fx sin a cos b, -fx sin a sin b), row 1 = (-fy sin a, fy cos a cos b,
// fy cos a sin b), row 2 = (0, fz sin b, fz cos b). The phase and distortion forms turn a by
// 90 degrees; the phase form also scales every entry by 1/360.
void BuildNoiseTransform(int32_t code, float a, float b, const float* f, SNoiseTransform& transform);
void BuildPhaseTransform(int32_t code, float a, float b, const float* f, SNoiseTransform& transform);
void BuildDistortionTransform(int32_t code, float a, float b, const float* f, SNoiseTransform& transform);
