#pragma once
// Noise modes: the combiners that call a noise function at one or several transformed copies of
// a point and merge the values. Modes marked "in place" write the moved coordinates back into
// the caller's point; a caller that needs its point afterwards passes a copy.

#include <cstdint>

#include "quarn/material/NoiseLibrary.h"

// function (may be null: the result is then 0.5), point, selector passed on, octave count n.
using NoiseMode = double (*)(NoiseFunction f, double* p, int32_t selector, int32_t n);

double ModeHalving2(NoiseFunction f, double* p, int32_t selector, int32_t n);       // in place
double ModeHalving18(NoiseFunction f, double* p, int32_t selector, int32_t n);      // in place
double ModeHalving15(NoiseFunction f, double* p, int32_t selector, int32_t n);      // in place
double ModeWeightedMax(NoiseFunction f, double* p, int32_t selector, int32_t n);    // in place
double ModeHeterogeneous(NoiseFunction f, double* p, int32_t selector, int32_t n);
double ModeRotatedMean(NoiseFunction f, double* p, int32_t selector, int32_t n);
double ModeRotatedMin(NoiseFunction f, double* p, int32_t selector, int32_t n);
double ModeRotatedProduct(NoiseFunction f, double* p, int32_t selector, int32_t n); // in place
double ModeEdge(NoiseFunction f, double* p, int32_t selector, int32_t n);           // in place
double ModeRotationsMax(NoiseFunction f, double* p, int32_t selector, int32_t n);
double ModeRotationsMin(NoiseFunction f, double* p, int32_t selector, int32_t n);
double ModeSwirledHalving(NoiseFunction f, double* p, int32_t selector, int32_t n);
double ModeDriftMax(NoiseFunction f, double* p, int32_t selector, int32_t n);       // in place, x restored

// The combiner and octave count of a component's mode word: m = word >> 8, count m mod 10,
// combiner m / 10 (0, above 12 or a negative m: ModeHalving2; a negative m counts 0 octaves).
struct SNoiseModeChoice {
    NoiseMode mode;
    int32_t octaves;
};
SNoiseModeChoice NoiseModeFunction(int32_t word);
