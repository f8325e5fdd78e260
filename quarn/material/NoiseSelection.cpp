/*
 * Unpacks a noise code, either to evaluate it at once or to fill a transform. The three Build
 * functions write the matrix first and then let SetUpNoiseTransform write the remaining fields;
 * they differ only in the angle offset and the scale.
 */
#include "quarn/material/NoiseSelection.h"

#include <cmath>

#include "quarn/material/NoiseTypes.h"

namespace {

constexpr double kNoiseSelectDegrees = 0.01745329251994;

// The rotation acts first and each frequency then scales one output axis. With both angles 0 the
// matrix is diagonal: fx, fy, fz.
void NoiseSelectMatrix(double a, double b, const float* f, double scale, SNoiseTransform& t)
{
    const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    const double fx = f[0] * scale, fy = f[1] * scale, fz = f[2] * scale;
    t.matrix[0][0] = fx * ca, t.matrix[0][1] = fx * sa * cb, t.matrix[0][2] = -fx * sa * sb;
    t.matrix[1][0] = -fy * sa, t.matrix[1][1] = fy * ca * cb, t.matrix[1][2] = fy * ca * sb;
    t.matrix[2][0] = 0.0, t.matrix[2][1] = fz * sb, t.matrix[2][2] = fz * cb;
}

}  // namespace

NoiseFunction NoiseRoutineFor(int32_t type) { return NoiseTypeFunction(type & 63); }

void NoiseCombinerFor(int32_t code, NoiseMode& combiner, int32_t& octaves)
{
    const SNoiseModeChoice choice = NoiseModeFunction(code);
    combiner = choice.mode;
    octaves = choice.octaves;
}

double EvaluateNoiseCode(int32_t code, const double* p)
{
    NoiseMode combiner;
    int32_t octaves;
    NoiseCombinerFor(code, combiner, octaves);
    // Several combiners write into their point, so they get a copy. Code 3098 is 12 * 256 + 6 * 4
    // + 2: ModeHalving18 with 2 octaves over LatticeNoise, variant 2.
    double q[3] = {p[0], p[1], p[2]};
    return combiner(NoiseRoutineFor((code >> 2) & 63), q, code & 3, octaves);
}

void SetUpNoiseTransform(int32_t code, SNoiseTransform& transform)
{
    NoiseMode combiner;
    transform.code = code;
    transform.unused = 0;
    transform.variant = code & 3;
    // Only the octave count is kept; the combiner found here is dropped.
    NoiseCombinerFor(code, combiner, transform.octaves);
}

void BuildNoiseTransform(int32_t code, float a, float b, const float* f, SNoiseTransform& transform)
{
    NoiseSelectMatrix(a * kNoiseSelectDegrees, b * kNoiseSelectDegrees, f, 1.0, transform);
    SetUpNoiseTransform(code, transform);
}

void BuildPhaseTransform(int32_t code, float a, float b, const float* f, SNoiseTransform& transform)
{
    NoiseSelectMatrix((a + 90.0) * kNoiseSelectDegrees, b * kNoiseSelectDegrees, f, 0.002777777778, transform);
    SetUpNoiseTransform(code, transform);
}

void BuildDistortionTransform(int32_t code, float a, float b, const float* f, SNoiseTransform& transform)
{
    NoiseSelectMatrix((a + 90.0) * kNoiseSelectDegrees, b * kNoiseSelectDegrees, f, 1.0, transform);
    SetUpNoiseTransform(code, transform);
}
