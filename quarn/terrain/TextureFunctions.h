#pragma once
// Texture functions of the fractal engine: colours built from vector fBm, domain distortion
// and rotations driven by noise, and the height term of the "Dikes_2" preset.
//
// Evaluate writes a colour of three floats, except CMultiGrey_2, which adds to the height of a
// preset sample and CPainterly_2, which adds to the colour it is given.

#include "quarn/terrain/FractalFunction.h"

#include <memory>

// 3 x 3 float matrix stored by columns: element (row r, column c) at m[3c + r].
struct SNoiseMatrix {
    float m[9];

    static SNoiseMatrix Identity();
    float At(int row, int column) const { return m[3 * column + row]; }
    // this := r · this
    void PreMultiply(const SNoiseMatrix& r);
    void Apply(const float* v, float* out) const;
};

SNoiseMatrix RotationAboutX(float angle);
SNoiseMatrix RotationAboutY(float angle);
SNoiseMatrix RotationAboutZ(float angle);
// Rotations about x, y and z in turn by angleFactor times the components of v.
SNoiseMatrix NoiseAngles(const float* v, float angleFactor);

// Mirrors each channel into [0, 1]: |c|, then above 1 a repetition that alternates direction.
void FoldColour(float* colour);
void ClampColour(float* colour);

// What a texture function adds to when it serves a preset: seven floats, the first six unused
// and the last the height.
inline constexpr int kPresetSampleFloats = 7;
inline constexpr int kPresetSampleHeight = 6;

class CTexFuncBase {
public:
    virtual void Evaluate(const float* point, float* output) const = 0;
    virtual ~CTexFuncBase();
};

// Vector fBm, scaled and biased, clamped.
class CRGB_fBm_2 : public CTexFuncBase {
public:
    CRGB_fBm_2(int32_t slot, float octaves, float H, float lacunarity, float bias, float scale);
    void Evaluate(const float* point, float* colour) const override;

    std::unique_ptr<CFractalFunction> fractal;
    float bias;
    float scale;
};

// As CRGB_fBm_2, the colour divided by its length before the clamp (a zero colour stays 0).
class CRGBN_fBm_2 : public CRGB_fBm_2 {
public:
    using CRGB_fBm_2::CRGB_fBm_2;
    void Evaluate(const float* point, float* colour) const override;
};

// The inner function at a point displaced by vector fBm. Inner is CRGB_fBm_2 or CRGBN_fBm_2.
template <class Inner>
class CDisplacedRGB : public CTexFuncBase {
public:
    CDisplacedRGB(int32_t slot, float octaves, float H, float lacunarity, float bias, float scale);
    void Evaluate(const float* point, float* colour) const override;

    std::unique_ptr<CFractalFunction> fractal;
    std::unique_ptr<Inner> inner;
    float bias;
    float scale;
};

class CRGB_DfBm_2 : public CDisplacedRGB<CRGB_fBm_2> {
public:
    using CDisplacedRGB::CDisplacedRGB;
};

class CRGBN_DfBm_2 : public CDisplacedRGB<CRGBN_fBm_2> {
public:
    using CDisplacedRGB::CDisplacedRGB;
};

// Vector fBm turned by a rotation whose angles come from a second vector fBm; folded.
class CColoredGeneralFractal : public CTexFuncBase {
public:
    CColoredGeneralFractal(int32_t slot, float octaves, float H, float lacunarity, float bias, float scale,
                           float angleFactor);
    void Evaluate(const float* point, float* colour) const override;

    std::unique_ptr<CFractalFunction> angleFractal;
    std::unique_ptr<CFractalFunction> colourFractal;
    float bias;
    float scale;
    float angleFactor;
};

// The colour from three samples of a distorted fractal, turned by vector-fBm angles.
class CColoredDistortedGeneralFractal_2 : public CTexFuncBase {
public:
    CColoredDistortedGeneralFractal_2(int32_t slot, float octaves, float H, float lacunarity, float bias,
                                      float scale, float angleFactor, float distortionAmount,
                                      float distortionScale);
    void Evaluate(const float* point, float* colour) const override;

    std::unique_ptr<CFractalFunction> angleFractal;
    std::unique_ptr<CDistortedFractal> colourFractal;
    float bias;
    float scale;
    float angleFactor;
    float distortionAmount;
    float distortionScale;
};

// As above with the angles from three samples of a second distorted fractal.
class CColoredDblDistrtGeneralFractal_2 : public CTexFuncBase {
public:
    CColoredDblDistrtGeneralFractal_2(int32_t slot, float octaves, float H, float lacunarity, float bias,
                                      float scale, float angleFactor, float distortionAmount,
                                      float distortionScale);
    void Evaluate(const float* point, float* colour) const override;

    std::unique_ptr<CDistortedFractal> angleFractal;
    std::unique_ptr<CDistortedFractal> colourFractal;
    float bias;
    float scale;
    float angleFactor;
    float distortionAmount;
    float distortionScale;
};

// Adds outputFactor · 100 · a warped explicit multifractal to a preset sample's height.
class CMultiGrey_2 : public CTexFuncBase {
public:
    CMultiGrey_2(float warpAmount, float outputFactor, float amplitudeFactor);
    void Evaluate(const float* point, float* sample) const override;

    float warpAmount;
    float outputFactor;
    float amplitudeFactor;
};

// Adds a rotated, warped multifractal colour to the colour it is given; folded.
class CPainterly_2 : public CTexFuncBase {
public:
    CPainterly_2(float noiseFactor, float angleFactor, float warpAmount, float colourWeight);
    void Evaluate(const float* point, float* colour) const override;

    float noiseFactor;
    float angleFactor;
    float warpAmount;
    float colourWeight;
};
