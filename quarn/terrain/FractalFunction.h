#pragma once
// Fractal functions: a noise basis with the parameters of a fractal sum. The sums that read
// them are in FractalSums.h. Every fractal function is also a CBasisTable, so building one
// keeps the basis tables built.

#include "quarn/terrain/BasisTable.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>

inline constexpr int32_t kSpectralWeights = 12;

class CFractalFunction : public CBasisTable {
public:
    // slot: 0..30 of the 2D basis table. Weights w[i] = lacunarity^(-i H), w[0] = 1.
    CFractalFunction(const int32_t& slot, const float& octaves, const float& H, const float& lacunarity);

    BasisEvaluator basis;       // copy of the slot's evaluator
    float octaves;              // may be fractional
    float H;                    // fractal increment
    float lacunarity;           // frequency ratio between octaves
    float weights[kSpectralWeights];
};

// Re-binds the basis and recomputes the weights, as construction does.
void ReconfigureFractal(CFractalFunction& fractal, int32_t slot, float octaves, float H, float lacunarity);

// Plain fBm.
class CFractal : public CFractalFunction {
public:
    using CFractalFunction::CFractalFunction;
};

class CMultifractal : public CFractalFunction {
public:
    // Without a gain the gain is 0; only sums that do not read it suit this form.
    CMultifractal(const int32_t& slot, const float& octaves, const float& H, const float& lacunarity,
                  const float& offset);
    CMultifractal(const int32_t& slot, const float& octaves, const float& H, const float& lacunarity,
                  const float& offset, const float& gain);

    float offset;
    float gain = 0.0f;
};

// A main fractal sampled at a point displaced by a distortion fractal. Its own basis part
// (slot 0, 5 octaves, H 1, lacunarity 2.1) is never evaluated.
class CDistortedFractal : public CFractalFunction {
public:
    // The distortion fractal from the first set, the main fractal from the second.
    CDistortedFractal(const float& amount, const float& scale, const int32_t& distortionSlot,
                      const float& distortionOctaves, const float& distortionH, const int32_t& mainSlot,
                      const float& mainOctaves, const float& mainH, const float& lacunarity);
    // Both fractals from one set.
    CDistortedFractal(const float& amount, const float& scale, const int32_t& slot, const float& octaves,
                      const float& H, const float& lacunarity);
    ~CDistortedFractal() override;

    std::unique_ptr<CFractalFunction> distortion;  // may be empty; then amount must be 0
    std::unique_ptr<CFractalFunction> main;        // may be empty; then it is not evaluated
    float amount;        // distortion amplitude times the distortion scale
    float inverseScale;  // 1 / distortion scale; the scale itself when it is 0

    // amount and inverse scale from a distortion amount and scale.
    void SetDistortion(float distortionAmount, float scale);
};

// new T(args...), or nothing when memory is short.
template <class T, class... Args>
std::unique_ptr<T> TryCreateFractalObject(Args&&... args)
{
    try {
        return std::unique_ptr<T>(new T(std::forward<Args>(args)...));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
