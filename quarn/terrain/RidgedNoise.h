#pragma once
// The gradient noise of the editor's own new-terrain kinds and the ridged multifractal built
// on it. The noise tables come from the calling thread's 15-bit generator, made once per
// process at the first evaluation.

#include <cstdint>

// The ridged kind's process-wide window and shape.
struct SRidgedState {
    double scale = 1.5;
    float ox = 1.0f;
    float oy = 1.0f;
    double H = 1.0;
    double offset = 1.0;
};
SRidgedState& RidgedState();

// Builds the permutation and gradient tables (P, G1, G2, G3, 514 entries each).
void BuildClassicNoiseTables();
// Three-dimensional gradient noise, about -1 .. 1, 0 at every lattice point.
double ClassicNoise3D(double x, double y, double z);
// Ridged multifractal of the noise with H and offset from the ridged state. The spectral
// weights are kept between calls and remade only when H, the lacunarity or the octave count
// change.
double RidgedMultifractal3D(const double p[3], double lacunarity, int32_t octaves, double gain);
