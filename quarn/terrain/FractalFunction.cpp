/*
 * Sets up fractal functions: each gets a copy of its basis routine and a table of octave weights.
 * All constructors go through ReconfigureFractal, directly or through the base class. The
 * distorted kind additionally owns two separate fractal functions, one for the distortion and one
 * for the main value.
 */
#include "quarn/terrain/FractalFunction.h"

#include "quarn/math/FloatMath.h"

// Weight i is lacunarity to the power -i * H: lacunarity 2 with H 1 gives 1, 0.5, 0.25. The
// routine is looked up once, so a fractal configured while its slot is empty keeps the zero basis
// until it is reconfigured.
void ReconfigureFractal(CFractalFunction& fractal, int32_t slot, float octaves, float H, float lacunarity)
{
    fractal.basis = BasisEvaluator2D(slot);
    fractal.octaves = octaves;
    fractal.H = H;
    fractal.lacunarity = lacunarity;
    fractal.weights[0] = 1.0f;
    for (int32_t i = 1; i < kSpectralWeights; ++i)
        fractal.weights[i] = PowF(lacunarity, -float(i) * H);
}

CFractalFunction::CFractalFunction(const int32_t& slot, const float& octaveCount, const float& increment,
                                   const float& frequencyRatio)
{
    ReconfigureFractal(*this, slot, octaveCount, increment, frequencyRatio);
}

// Leaves gain at its default; the overload below sets it.
CMultifractal::CMultifractal(const int32_t& slot, const float& octaveCount, const float& increment,
                             const float& frequencyRatio, const float& offsetValue)
    : CFractalFunction(slot, octaveCount, increment, frequencyRatio), offset(offsetValue)
{
}

CMultifractal::CMultifractal(const int32_t& slot, const float& octaveCount, const float& increment,
                             const float& frequencyRatio, const float& offsetValue, const float& gainValue)
    : CFractalFunction(slot, octaveCount, increment, frequencyRatio), offset(offsetValue), gain(gainValue)
{
}

namespace {
// Settings of the distorted fractal's own base part, independent of the values the caller passes
// for its two inner functions.
constexpr int32_t kDistortedOwnSlot = 0;
constexpr float kDistortedOwnOctaves = 5.0f;
constexpr float kDistortedOwnH = 1.0f;
constexpr float kDistortedOwnLacunarity = 2.1f;
} // namespace

// Stores the reciprocal of scale and multiplies the amount by scale: amount 0.5 with scale 4 gives
// 2 and 0.25. A scale of 0 skips the division, leaving the amount as passed and inverseScale 0.
void CDistortedFractal::SetDistortion(float distortionAmount, float scale)
{
    amount = distortionAmount;
    inverseScale = scale;
    if (scale != 0.0f) {
        amount = distortionAmount * scale;
        inverseScale = 1.0f / scale;
    }
}

CDistortedFractal::CDistortedFractal(const float& distortionAmount, const float& scale,
                                     const int32_t& distortionSlot, const float& distortionOctaves,
                                     const float& distortionH, const int32_t& mainSlot,
                                     const float& mainOctaves, const float& mainH,
                                     const float& frequencyRatio)
    : CFractalFunction(kDistortedOwnSlot, kDistortedOwnOctaves, kDistortedOwnH, kDistortedOwnLacunarity)
{
    // Both inner functions below share one frequency ratio, while slot, octaves and H are given
    // for each.
    SetDistortion(distortionAmount, scale);
    distortion = TryCreateFractalObject<CFractalFunction>(distortionSlot, distortionOctaves, distortionH,
                                                          frequencyRatio);
    main = TryCreateFractalObject<CFractalFunction>(mainSlot, mainOctaves, mainH, frequencyRatio);
}

// Uses one set of parameters for both roles, but still creates two objects.
CDistortedFractal::CDistortedFractal(const float& distortionAmount, const float& scale, const int32_t& slot,
                                     const float& octaveCount, const float& increment,
                                     const float& frequencyRatio)
    : CDistortedFractal(distortionAmount, scale, slot, octaveCount, increment, slot, octaveCount, increment,
                        frequencyRatio)
{
}

// The explicit resets release distortion before main, whatever order the members are declared in.
CDistortedFractal::~CDistortedFractal()
{
    distortion.reset();
    main.reset();
}
