/*
 * Adds up or multiplies octaves of noise at a point, each octave at a higher frequency and usually
 * a smaller weight. The sums copy the point, evaluate the basis or a signed noise, scale the copy
 * and repeat; most read octaves, lacunarity and weights from a fractal object, the others take
 * them as arguments. The planar sums scale x and y only. Since the loops test a whole counter
 * against a fractional octave count, a fraction adds a further loop pass. The Reconfigure
 * functions at the end change existing fractal objects in place.
 */
#include "quarn/terrain/FractalSums.h"

#include "quarn/math/FloatMath.h"
#include "quarn/material/GradientKernels.h"

#include <cmath>

namespace {

// Octave counts past the weight table are cut to it.
inline float OctavesWithinWeights(float octaves)
{
    // A count of 12.7 becomes exactly 12, so its fraction disappears too and the loops index
    // weights 0 to 11 at most.
    return octaves > float(kSpectralWeights) ? float(kSpectralWeights) : octaves;
}

// Tells whether a further octave i is due after the loop. The index test matters just below the
// limit: with 11.5 octaves the loop ends at i = 12, one past the table, and the fraction has to be
// dropped.
inline bool FractionHasWeight(float fraction, int32_t i)
{
    return fraction != 0.0f && i < kSpectralWeights;
}

// Leaves z alone, so the planar sums see the same z in every octave.
inline void FractalScalePlane(float* p, float factor)
{
    p[0] *= factor;
    p[1] *= factor;
}

// The fBm octave loop for octaves >= 1.
float FbmOctaveLoop2D(float* p, BasisEvaluator b, const float* w, float lacunarity, float octaves)
{
    // With 2.5 octaves the loop runs for i = 0, 1 and 2 and stops at i = 3; the fraction 0.5 is
    // then applied to octave 3 with w[3].
    const float o = OctavesWithinWeights(octaves);
    float sum = 0.0f;
    int32_t i = 0;
    do {
        sum += b(p) * w[i];
        FractalScalePlane(p, lacunarity);
        ++i;
    } while (float(i) < o);
    const float f = o - std::trunc(o);
    if (FractionHasWeight(f, i))
        sum += b(p) * f * w[i];
    return sum;
}

// The three channels of one octave of the vector sum, each times factor; moves p on to p''.
inline void FractalVectorOctave(float* p, BasisEvaluator b, float factor, float* result)
{
    // One basis gives three different channels by being read at three places. From the origin
    // these are (0, 0, 0), (5.5, 0, 0) and (5.5, 10.5, 0). The shifts stay in p, so the caller's
    // scaling multiplies them as well and they build up over the octaves.
    result[0] += b(p) * factor;
    p[0] += 5.5f;
    result[1] += b(p) * factor;
    p[1] += 10.5f;
    result[2] += b(p) * factor;
}

} // namespace

// Up to one octave the basis is simply faded in by the count, without a weight since w[0] is 1: a
// count of 0.3 gives 0.3 times the basis. Negative counts give 0.
float FractalSum2D(const float* point, const CFractalFunction& fractal)
{
    const float octaves = fractal.octaves;
    if (octaves < 0.0f)
        return 0.0f;
    float p[3] = {point[0], point[1], point[2]};
    if (octaves < 1.0f)
        return fractal.basis(p) * octaves;
    return FbmOctaveLoop2D(p, fractal.basis, fractal.weights, fractal.lacunarity, octaves);
}

void FractalSum2D(const float* point, const CFractalFunction& fractal, float& result)
{
    result = FractalSum2D(point, fractal);
}

// Unlike the planar sums it scales all three coordinates between octaves.
void FractalVectorSum3D(const float* point, const CFractalFunction& fractal, float* result)
{
    // Cleared before the point is read, so result must not overlap point.
    result[0] = result[1] = result[2] = 0.0f;
    const float octaves = fractal.octaves;
    if (octaves < 0.0f)
        return;
    float p[3] = {point[0], point[1], point[2]};
    const BasisEvaluator b = fractal.basis;
    if (octaves < 1.0f) {
        // Each channel is b times the octave count (0 + x rounds nothing away).
        FractalVectorOctave(p, b, octaves, result);
        return;
    }
    const float o = OctavesWithinWeights(octaves);
    const float lacunarity = fractal.lacunarity;
    int32_t i = 0;
    do {
        // FractalVectorOctave adds to its output, so each octave starts from a zeroed buffer and
        // gets its weight when it is added to the result.
        float octave[3] = {0.0f, 0.0f, 0.0f};
        FractalVectorOctave(p, b, 1.0f, octave);
        for (int a = 0; a < 3; ++a) {
            result[a] += octave[a] * fractal.weights[i];
            p[a] *= lacunarity;
        }
        ++i;
    } while (float(i) < o);
    const float f = o - std::trunc(o);
    if (f > 0.0f && i < kSpectralWeights) {
        float octave[3] = {0.0f, 0.0f, 0.0f};
        FractalVectorOctave(p, b, 1.0f, octave);
        for (int a = 0; a < 3; ++a)
            result[a] += octave[a] * f * fractal.weights[i];
    }
}

float FractalSumBySlot2D(const float* point, float lacunarity, int32_t slot, float H, float octaves)
{
    static float weights[kSpectralWeights];
    static bool firstCall = true;
    if (firstCall) {
        weights[0] = 1.0f;
        for (int32_t i = 1; i < kSpectralWeights; ++i)
            weights[i] = PowF(lacunarity, -float(i) * H);
        firstCall = false;
    }
    const BasisEvaluator b = BasisEvaluator2D(slot);
    float p[3] = {point[0], point[1], point[2]};
    if (octaves < 1.0f)
        return b(p) * octaves;
    return FbmOctaveLoop2D(p, b, weights, lacunarity, octaves);
}

// Folds the basis so that its zero crossings become crests: a basis of 0 gives 0.5, while 1 and -1
// both give -0.5. The sum can therefore be negative, and callers add a bias.
float HalfRidgeSum2D(const float* point, const CFractalFunction& fractal)
{
    const float octaves = fractal.octaves;
    if (octaves <= 0.0f)
        return 0.0f;
    float p[3] = {point[0], point[1], point[2]};
    const BasisEvaluator b = fractal.basis;
    if (octaves <= 1.0f)
        return octaves * (0.5f - std::fabs(b(p)));
    const float o = OctavesWithinWeights(octaves);
    float sum = 0.0f;
    int32_t i = 0;
    do {
        sum += fractal.weights[i] * (0.5f - std::fabs(b(p)));
        FractalScalePlane(p, fractal.lacunarity);
        ++i;
    } while (float(i) < o);
    const float f = o - std::trunc(o);
    if (FractionHasWeight(f, i))
        sum += f * fractal.weights[i] * (0.5f - std::fabs(b(p)));
    return sum;
}

// Takes the absolute value of each octave before adding, so the result is not negative and has
// creases where the basis crosses zero.
float TurbulenceSum2D(const float* point, const CFractalFunction& fractal)
{
    const float octaves = fractal.octaves;
    if (octaves <= 0.0f)
        return 0.0f;
    float p[3] = {point[0], point[1], point[2]};
    const BasisEvaluator b = fractal.basis;
    if (octaves <= 1.0f)
        return std::fabs(b(p) * octaves);
    const float o = OctavesWithinWeights(octaves);
    float sum = 0.0f;
    int32_t i = 0;
    do {
        sum += std::fabs(b(p) * fractal.weights[i]);
        FractalScalePlane(p, fractal.lacunarity);
        ++i;
    } while (float(i) < o);
    const float f = o - std::trunc(o);
    if (FractionHasWeight(f, i))
        sum += std::fabs(b(p) * f * fractal.weights[i]);
    return sum;
}

namespace {

// A product of ceil(octaves) factors; Factor gives factor i at the current point.
template <class Factor>
float OctaveProduct2D(const float* point, const CMultifractal& fractal, Factor factor)
{
    // The cap keeps i inside the weight table that the factors read. Callers must have dealt with
    // counts of 0 or less, because the loop body runs at least once.
    const float o = OctavesWithinWeights(fractal.octaves);
    float p[3] = {point[0], point[1], point[2]};
    float product = 1.0f;
    int32_t i = 0;
    do {
        product *= factor(p, i);
        FractalScalePlane(p, fractal.lacunarity);
        ++i;
    } while (float(i) < o);
    // A fraction gets no blending: 2.5 octaves multiply three whole factors, so the result jumps
    // as the count passes a whole number.
    return product;
}

} // namespace

// As the weights fall, later factors approach the offset, so with an offset below 1 more octaves
// shrink the product and above 1 they raise it.
float MultifractalProduct2D(const float* point, const CMultifractal& fractal)
{
    if (fractal.octaves <= 0.0f)
        return 0.0f;
    return OctaveProduct2D(point, fractal, [&fractal](const float* p, int32_t i) {
        return fractal.offset + fractal.basis(p) * fractal.weights[i];
    });
}

// Uses 1 - basis, so a factor is smallest where the basis peaks: at a basis of 1 only the offset
// is left.
float InvertedMultifractalProduct2D(const float* point, const CMultifractal& fractal)
{
    if (fractal.octaves <= 0.0f)
        return 0.0f;
    return OctaveProduct2D(point, fractal, [&fractal](const float* p, int32_t i) {
        return fractal.offset + (1.0f - fractal.basis(p)) * fractal.weights[i];
    });
}

float SignedNoiseProduct2D(const float* point, const CMultifractal& fractal)
{
    // Without octaves this is the empty product, 1, while the two products above give 0.
    if (fractal.octaves <= 0.0f)
        return 1.0f;
    return OctaveProduct2D(point, fractal, [&fractal](const float* p, int32_t i) {
        return SignedNoise2D(p) * fractal.weights[i] + fractal.offset;
    });
}

namespace {

// The first octave shared by the hybrid and compound sums: S2(p) + offset, whole when the
// octave count is 1 or more. False when that octave is the whole result.
inline bool FirstSignedOctave(const float* point, const CMultifractal& fractal, float* p, float& result)
{
    const float octaves = fractal.octaves;
    if (octaves <= 0.0f) {
        result = 0.0f;
        return false;
    }
    p[0] = point[0];
    p[1] = point[1];
    p[2] = point[2];
    // Octave 0 has weight 1, so none is applied. p stays at this octave's point, and the callers
    // scale it before reading the next.
    result = SignedNoise2D(p) + fractal.offset;
    if (octaves < 1.0f) {
        result = octaves * result;
        return false;
    }
    return true;
}

} // namespace

// Each octave is weighted by the running product of earlier signals and gains, so detail fades
// where the ground is low.
float HybridMultifractal2D(const float* point, const CMultifractal& fractal)
{
    float p[3], result;
    if (!FirstSignedOctave(point, fractal, p, result))
        return result;
    const float o = OctavesWithinWeights(fractal.octaves);
    // With offset 0.5, gain 0.5, zero noise and all weights 1, the result starts at 0.5 and the
    // weight at 0.25. Octave 1 has signal 0.5 and adds 0.125, giving 0.625; the weight falls to
    // 0.0625 and octave 2 adds 0.03125.
    float weight = fractal.gain * result;
    FractalScalePlane(p, fractal.lacunarity);
    int32_t i = 1;
    while (o > float(i)) {
        const float signal = (SignedNoise2D(p) + fractal.offset) * fractal.weights[i];
        ++i;
        result += weight * signal;
        // Updated only after use, so an octave is scaled by the signals before it and not by its
        // own.
        weight = weight * signal * fractal.gain;
        FractalScalePlane(p, fractal.lacunarity);
    }
    const float f = o - std::trunc(o);
    if (FractionHasWeight(f, i))
        result += SignedNoise2D(p) * f * weight * fractal.weights[i];
    return result;
}

float CompoundMultifractal2D(const float* point, const CMultifractal& fractal)
{
    float p[3], result;
    if (!FirstSignedOctave(point, fractal, p, result))
        return result;
    const float o = OctavesWithinWeights(fractal.octaves);
    int32_t i = 1;
    for (;;) {
        // Scaled before the test, so when the loop ends p is already at the octave that the
        // fraction below reads.
        FractalScalePlane(p, fractal.lacunarity);
        if (!(o > float(i)))
            break;
        // Each octave multiplies the result by 1 + w (S + offset), so detail grows with height: a
        // result of 0.5 with w 0.5 and S + offset 0.4 becomes 0.6. A result of 0 stays 0.
        result = result + fractal.weights[i] * (SignedNoise2D(p) + fractal.offset) * result;
        ++i;
    }
    const float f = o - std::trunc(o);
    if (FractionHasWeight(f, i))
        result = result + f * (SignedNoise2D(p) + fractal.offset) * fractal.weights[i] * result;
    return result;
}

float RidgedMultifractal2D(const float* point, const CMultifractal& fractal)
{
    const float octaves = fractal.octaves;
    if (octaves <= 0.0f)
        return 0.0f;
    float p[3] = {point[0], point[1], point[2]};
    // Squaring sharpens the crest, which lies where the noise is zero, and keeps the signal from
    // being negative.
    auto ridge = [&fractal](const float* q) {
        const float r = fractal.offset - std::fabs(SignedNoise2D(q));
        return r * r;
    };
    float signal = ridge(p);
    if (octaves < 1.0f)
        return octaves * signal;
    const float o = OctavesWithinWeights(octaves);
    float result = signal;
    int32_t i = 1;
    while (o > float(i)) {
        FractalScalePlane(p, fractal.lacunarity);
        // The previous signal, limited to [0, 1], weights the next octave, so detail gathers on
        // crests: after a signal of 0.25 the next ridge counts a quarter. Without the upper limit,
        // signals above 1 could build up from octave to octave.
        const float weight = signal < 0.0f ? 0.0f : (signal > 1.0f ? 1.0f : signal);
        signal = ridge(p) * weight;
        result += signal * fractal.weights[i];
        ++i;
    }
    return result;
}

// Builds its amplitude as factor^i and needs no weight table, so the octave count is not capped.
// With offset 1, factor 0.5 and noise 0.5 in both of two octaves, the product is 1.5 * 1.25 =
// 1.875.
float ExplicitMultifractal2D(const float* point, float factor, float lacunarity, float octaves, float offset)
{
    if (octaves <= 0.0f)
        return 1.0f;
    float p[3] = {point[0], point[1], point[2]};
    float product = 1.0f;
    float amplitude = 1.0f;
    int32_t i = 0;
    do {
        const float n = SignedNoise2D(p);
        FractalScalePlane(p, lacunarity);
        product = product * (offset + n * amplitude);
        ++i;
        amplitude *= factor;
    } while (float(i) < octaves);
    return product;
}

void NoiseVectorSum3D(const float* point, float* result, float scale, float factor, float octaves)
{
    // As in FractalVectorSum3D, result is cleared before point is read and must not overlap it.
    result[0] = result[1] = result[2] = 0.0f;
    if (octaves <= 0.0f)
        return;
    float p[3] = {point[0], point[1], point[2]};
    float amplitude = 1.0f;
    int32_t i = 0;
    do {
        // Scaling comes before the sample, so the first octave is already read at scale times the
        // point, not at the point itself.
        for (float& c : p)
            c *= scale;
        float v[3];
        SignedNoiseVector3D(p, v);
        for (int a = 0; a < 3; ++a)
            result[a] += amplitude * v[a];
        ++i;
        amplitude *= factor;
    } while (float(i) < octaves);
}

// The planar form: z is passed on unscaled and result[2] stays 0.
void NoiseVectorSum2D(const float* point, float* result, float scale, float factor, float octaves)
{
    result[0] = result[1] = result[2] = 0.0f;
    if (octaves <= 0.0f)
        return;
    float p[3] = {point[0], point[1], point[2]};
    float amplitude = 1.0f;
    int32_t i = 0;
    do {
        FractalScalePlane(p, scale);
        float v[3];
        PlanarNoiseVector2D(p, v);
        result[0] += amplitude * v[0];
        result[1] += amplitude * v[1];
        ++i;
        amplitude *= factor;
    } while (float(i) < octaves);
}

float DistortedFractalEvaluate2D(const CDistortedFractal& fractal, const float* point)
{
    if (!fractal.main)
        return 0.0f;
    float q[3] = {point[0], point[1], point[2]};
    // With an amount of 0 the displacement would be zero, so both distortion sums are skipped.
    if (fractal.amount != 0.0f && fractal.distortion) {
        float d[3];
        for (int a = 0; a < 3; ++a)
            d[a] = point[a] * fractal.inverseScale + 0.5f;
        const float a1 = FractalSum2D(d, *fractal.distortion);
        // Reads the distortion fractal at a second place, so that x and y are displaced
        // differently. z is not displaced.
        d[0] += 10.0f;
        const float a2 = FractalSum2D(d, *fractal.distortion);
        q[0] = point[0] + fractal.amount * a1;
        q[1] = point[1] + fractal.amount * a2;
    }
    return FractalSum2D(q, *fractal.main);
}

// Changes M in place, so pointers to it stay valid. The gain is left as it was; the overload below
// sets it first and then comes here.
void ReconfigureSharedMultifractal(CMultifractal& fractal, float offset, int32_t slot, float octaves, float H,
                                   float lacunarity)
{
    fractal.offset = offset;
    ReconfigureFractal(fractal, slot, octaves, H, lacunarity);
}

void ReconfigureSharedMultifractal(CMultifractal& fractal, float offset, float gain, int32_t slot, float octaves,
                                   float H, float lacunarity)
{
    fractal.gain = gain;
    ReconfigureSharedMultifractal(fractal, offset, slot, octaves, H, lacunarity);
}

// Gives both inner fractals one parameter set and skips an empty one. The basis part of the outer
// object is not touched.
void ReconfigureSharedDistortedFractal(CDistortedFractal& fractal, float amount, float scale, int32_t slot,
                                       float octaves, float H, float lacunarity)
{
    fractal.SetDistortion(amount, scale);
    if (fractal.distortion)
        ReconfigureFractal(*fractal.distortion, slot, octaves, H, lacunarity);
    if (fractal.main)
        ReconfigureFractal(*fractal.main, slot, octaves, H, lacunarity);
}
