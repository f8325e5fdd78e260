#pragma once
// Fractal sums and products over the fractal functions of FractalFunction.h.
//
// A 2D sum multiplies only x and y by the lacunarity between octaves; a 3D sum all three.
// Octave counts are kept within the 12 spectral weights: beyond 12 whole octaves the extra ones
// are left out, and a fraction is dropped when it would need a 13th weight.

#include "quarn/terrain/FractalFunction.h"

#include <cstdint>

// fBm: ceil(octaves) full octaves, then the fraction as one more octave.
float FractalSum2D(const float* point, const CFractalFunction& fractal);
void FractalSum2D(const float* point, const CFractalFunction& fractal, float& result);
// Three fBm channels per octave at p, p + (5.5, 0, 0) and p + (5.5, 10.5, 0).
void FractalVectorSum3D(const float* point, const CFractalFunction& fractal, float* result);
// fBm over a 2D table slot with process-wide weights filled from the first call's lacunarity
// and H; later calls keep those weights whatever they pass.
float FractalSumBySlot2D(const float* point, float lacunarity, int32_t slot, float H, float octaves);

// Sums of the fractal's own basis b.
float HalfRidgeSum2D(const float* point, const CFractalFunction& fractal);   // w (0.5 - |b|)
float TurbulenceSum2D(const float* point, const CFractalFunction& fractal);  // |b w|

// Products and multifractals; all but the first two use the signed lattice noise S2 in place of
// the basis.
float MultifractalProduct2D(const float* point, const CMultifractal& fractal);
float InvertedMultifractalProduct2D(const float* point, const CMultifractal& fractal);
float SignedNoiseProduct2D(const float* point, const CMultifractal& fractal);
float HybridMultifractal2D(const float* point, const CMultifractal& fractal);
float CompoundMultifractal2D(const float* point, const CMultifractal& fractal);
float RidgedMultifractal2D(const float* point, const CMultifractal& fractal);

// The product of (offset + S2 amplitude) over the octaves, the amplitude falling by factor.
float ExplicitMultifractal2D(const float* point, float factor, float lacunarity, float octaves, float offset);
// Sums of noise vectors; the point is scaled before every octave, the first included.
void NoiseVectorSum3D(const float* point, float* result, float scale, float factor, float octaves);
void NoiseVectorSum2D(const float* point, float* result, float scale, float factor, float octaves);

// The main fractal at the point displaced by two samples of the distortion fractal.
float DistortedFractalEvaluate2D(const CDistortedFractal& fractal, const float* point);

void ReconfigureSharedMultifractal(CMultifractal& fractal, float offset, int32_t slot, float octaves, float H,
                                   float lacunarity);
void ReconfigureSharedMultifractal(CMultifractal& fractal, float offset, float gain, int32_t slot, float octaves,
                                   float H, float lacunarity);
// Both inner fractals take the one parameter set.
void ReconfigureSharedDistortedFractal(CDistortedFractal& fractal, float amount, float scale, int32_t slot,
                                       float octaves, float H, float lacunarity);
