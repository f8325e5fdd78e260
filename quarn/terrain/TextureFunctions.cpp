/*
 * Turns vector noise into colours or a height term. The classes share one pattern: sample fractals
 * at the point or at shifted copies of it, optionally rotate the result by angles that are noise
 * themselves, apply scale and bias, then clamp or fold into range. The matrix helpers supply the
 * rotation and FoldColour the mirroring. CMultiGrey_2 and CPainterly_2 instead warp the point
 * first and add to what the caller passes in, so their output buffer must hold valid values
 * beforehand.
 */
#include "quarn/terrain/TextureFunctions.h"

#include "quarn/math/FloatMath.h"
#include "quarn/terrain/FractalSums.h"

#include <cmath>

// ---- Matrices and colour steps -----------------------------------------------------------

SNoiseMatrix SNoiseMatrix::Identity()
{
    return {{1, 0, 0, 0, 1, 0, 0, 0, 1}};
}

void SNoiseMatrix::PreMultiply(const SNoiseMatrix& r)
{
    // The product is built apart because At still reads the old elements; writing in place would
    // mix old and new values.
    SNoiseMatrix product;
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            product.m[3 * column + row] = r.At(row, 0) * At(0, column) + r.At(row, 1) * At(1, column) +
                                          r.At(row, 2) * At(2, column);
    *this = product;
}

void SNoiseMatrix::Apply(const float* v, float* out) const
{
    // out must not overlap v, since each row reads all three inputs after earlier rows have been
    // written.
    for (int row = 0; row < 3; ++row)
        out[row] = At(row, 0) * v[0] + At(row, 1) * v[1] + At(row, 2) * v[2];
}

namespace {

// A rotation in the plane of axes a and b (the third axis fixed): rows a, b of the identity
// replaced by (cos, -sign sin) and (sign sin, cos).
SNoiseMatrix NoiseRotationInPlane(int a, int b, float angle, float sign)
{
    // Storage is by columns, so m[3 * b + a] is row a, column b. With a = 0, b = 1 and sign 1 the
    // first two rows become (c, -s, 0) and (s, c, 0).
    SNoiseMatrix r = SNoiseMatrix::Identity();
    const float c = CosF(angle), s = SinF(angle);
    r.m[3 * a + a] = c;
    r.m[3 * b + a] = -sign * s;
    r.m[3 * a + b] = sign * s;
    r.m[3 * b + b] = c;
    return r;
}

} // namespace

SNoiseMatrix RotationAboutX(float angle)
{
    return NoiseRotationInPlane(1, 2, angle, 1.0f);
}

SNoiseMatrix RotationAboutY(float angle)
{
    // Rows (cos, 0, sin), (0, 1, 0), (-sin, 0, cos).
    return NoiseRotationInPlane(0, 2, angle, -1.0f);
}

SNoiseMatrix RotationAboutZ(float angle)
{
    return NoiseRotationInPlane(0, 1, angle, 1.0f);
}

SNoiseMatrix NoiseAngles(const float* v, float angleFactor)
{
    // Each factor goes on the left, so the result is Rz * Ry * Rx and a vector is turned about x
    // first. Rotations do not commute, so another order of these lines gives other colours.
    SNoiseMatrix m = SNoiseMatrix::Identity();
    m.PreMultiply(RotationAboutX(angleFactor * v[0]));
    m.PreMultiply(RotationAboutY(angleFactor * v[1]));
    m.PreMultiply(RotationAboutZ(angleFactor * v[2]));
    return m;
}

void FoldColour(float* colour)
{
    // Unlike a clamp, folding keeps variation beyond the range. An even whole part keeps the
    // fraction (2.25 gives 0.25), an odd one mirrors it (1.25 gives 2 - 1.25 = 0.75), and -0.4
    // gives 0.4. The curve is continuous, so no hard colour edges appear where a channel crosses a
    // whole number.
    for (int i = 0; i < 3; ++i) {
        float c = std::fabs(colour[i]);
        if (c > 1.0f) {
            const float k = std::trunc(c);
            c = std::fmod(k, 2.0f) == 0.0f ? c - k : k + 1.0f - c;
        }
        colour[i] = c;
    }
}

void ClampColour(float* colour)
{
    for (int i = 0; i < 3; ++i)
        colour[i] = colour[i] < 0.0f ? 0.0f : (colour[i] > 1.0f ? 1.0f : colour[i]);
}

CTexFuncBase::~CTexFuncBase() = default;

namespace {

inline void TexFuncOffsetPoint(const float* p, float dx, float dy, float dz, float* out)
{
    out[0] = p[0] + dx;
    out[1] = p[1] + dy;
    out[2] = p[2] + dz;
}

// (F(p), F(p + (10.5, 0, 0)), F(p + (10.5, 10.5, 0))) of a distorted fractal.
void DistortedChannelTriple(const CDistortedFractal& fractal, const float* p, float* out)
{
    // One scalar fractal serves all three channels; the shifts make each channel read a different
    // place, as reading the same place would give plain grey.
    float q[3];
    out[0] = DistortedFractalEvaluate2D(fractal, p);
    TexFuncOffsetPoint(p, 10.5f, 0.0f, 0.0f, q);
    out[1] = DistortedFractalEvaluate2D(fractal, q);
    TexFuncOffsetPoint(p, 10.5f, 10.5f, 0.0f, q);
    out[2] = DistortedFractalEvaluate2D(fractal, q);
}

// colour = (M · w) · scale + bias, folded.
void TurnedColour(const SNoiseMatrix& m, const float* w, float scale, float bias, float* colour)
{
    // The rotation comes before scale and bias, so the bias is the same for each channel whatever
    // the angles.
    m.Apply(w, colour);
    for (int i = 0; i < 3; ++i)
        colour[i] = colour[i] * scale + bias;
    FoldColour(colour);
}

} // namespace

// ---- Vector fBm colours ------------------------------------------------------------------

CRGB_fBm_2::CRGB_fBm_2(int32_t slot, float octaves, float H, float lacunarity, float biasValue,
                       float scaleValue)
    : fractal(TryCreateFractalObject<CFractalFunction>(slot, octaves, H, lacunarity)), bias(biasValue),
      scale(scaleValue)
{
}

void CRGB_fBm_2::Evaluate(const float* point, float* colour) const
{
    // The raw sum goes straight into the caller's colour, which therefore needs no initial value;
    // scale is applied before bias.
    FractalVectorSum3D(point, *fractal, colour);
    for (int i = 0; i < 3; ++i)
        colour[i] = colour[i] * scale + bias;
    ClampColour(colour);
}

void CRGBN_fBm_2::Evaluate(const float* point, float* colour) const
{
    FractalVectorSum3D(point, *fractal, colour);
    for (int i = 0; i < 3; ++i)
        colour[i] = colour[i] * scale + bias;
    // The length is taken after scale and bias, so the bias shifts the direction too: (3, 0, 4)
    // has length 5 and becomes (0.6, 0, 0.8). The clamp then sets negative components to 0, so the
    // final colour can be shorter than 1.
    const float length = std::sqrt(colour[0] * colour[0] + colour[1] * colour[1] + colour[2] * colour[2]);
    if (length != 0.0f) {
        for (int i = 0; i < 3; ++i)
            colour[i] /= length;
    }
    ClampColour(colour);
}

template <class Inner>
CDisplacedRGB<Inner>::CDisplacedRGB(int32_t slot, float octaves, float H, float lacunarity, float biasValue,
                                    float scaleValue)
    : fractal(TryCreateFractalObject<CFractalFunction>(slot, octaves, H, lacunarity)),
      inner(TryCreateFractalObject<Inner>(slot, octaves, H, lacunarity, biasValue, scaleValue)),
      bias(biasValue), scale(scaleValue)
{
}

template <class Inner>
void CDisplacedRGB<Inner>::Evaluate(const float* point, float* colour) const
{
    // The displacement is read half a unit away along each axis, because both fractals are built
    // from the same arguments and would otherwise be sampled at the same point. The bias enters
    // twice, once in the displacement and once in the inner colour, while scale acts only in the
    // inner function.
    float shifted[3], d[3];
    TexFuncOffsetPoint(point, 0.5f, 0.5f, 0.5f, shifted);
    FractalVectorSum3D(shifted, *fractal, d);
    float q[3];
    for (int i = 0; i < 3; ++i)
        q[i] = point[i] + (d[i] + bias) * 0.5f;
    inner->Evaluate(q, colour);
}

// The template's members are defined in this file, so other files can link only against the
// instantiations listed here; a further Inner type needs its own line.
template class CDisplacedRGB<CRGB_fBm_2>;
template class CDisplacedRGB<CRGBN_fBm_2>;

// ---- Rotated colours ---------------------------------------------------------------------

CColoredGeneralFractal::CColoredGeneralFractal(int32_t slot, float octaves, float H, float lacunarity,
                                               float biasValue, float scaleValue, float angle)
    : angleFractal(TryCreateFractalObject<CFractalFunction>(slot, octaves, H, lacunarity)),
      colourFractal(TryCreateFractalObject<CFractalFunction>(slot, octaves, H, lacunarity)), bias(biasValue),
      scale(scaleValue), angleFactor(angle)
{
}

void CColoredGeneralFractal::Evaluate(const float* point, float* colour) const
{
    // v supplies the three angles and w the colour to be turned. The angle fractal is read at a
    // point shifted by 0.5 because it has the same arguments as the colour fractal.
    float shifted[3], v[3], w[3];
    TexFuncOffsetPoint(point, 0.5f, 0.5f, 0.5f, shifted);
    FractalVectorSum3D(shifted, *angleFractal, v);
    FractalVectorSum3D(point, *colourFractal, w);
    TurnedColour(NoiseAngles(v, angleFactor), w, scale, bias, colour);
}

CColoredDistortedGeneralFractal_2::CColoredDistortedGeneralFractal_2(int32_t slot, float octaves, float H,
                                                                     float lacunarity, float biasValue,
                                                                     float scaleValue, float angle,
                                                                     float amount, float distortion)
    : angleFractal(TryCreateFractalObject<CFractalFunction>(slot, octaves, H, lacunarity)),
      colourFractal(TryCreateFractalObject<CDistortedFractal>(amount, distortion, slot, octaves, H, lacunarity)),
      bias(biasValue), scale(scaleValue), angleFactor(angle), distortionAmount(amount),
      distortionScale(distortion)
{
}

void CColoredDistortedGeneralFractal_2::Evaluate(const float* point, float* colour) const
{
    // The angles are a vector sum at the shifted point, while the colour is three scalar samples
    // of the distorted fractal. Amount and distortion act through the fractal built in the
    // constructor; their fields are not read here.
    float shifted[3], v[3], w[3];
    TexFuncOffsetPoint(point, 0.5f, 0.5f, 0.5f, shifted);
    FractalVectorSum3D(shifted, *angleFractal, v);
    DistortedChannelTriple(*colourFractal, point, w);
    TurnedColour(NoiseAngles(v, angleFactor), w, scale, bias, colour);
}

CColoredDblDistrtGeneralFractal_2::CColoredDblDistrtGeneralFractal_2(int32_t slot, float octaves, float H,
                                                                     float lacunarity, float biasValue,
                                                                     float scaleValue, float angle,
                                                                     float amount, float distortion)
    : angleFractal(TryCreateFractalObject<CDistortedFractal>(amount, distortion, slot, octaves, H, lacunarity)),
      colourFractal(TryCreateFractalObject<CDistortedFractal>(amount, distortion, slot, octaves, H, lacunarity)),
      bias(biasValue), scale(scaleValue), angleFactor(angle), distortionAmount(amount),
      distortionScale(distortion)
{
}

void CColoredDblDistrtGeneralFractal_2::Evaluate(const float* point, float* colour) const
{
    // The angle samples use shifts of (13.5, 0), (39, 0) and (39, 35.5), none of which matches the
    // colour's (0, 0), (10.5, 0) and (10.5, 10.5). Both fractals have the same arguments, so
    // matching shifts would tie the angles to the colour.
    float q[3], v[3], w[3];
    TexFuncOffsetPoint(point, 13.5f, 0.0f, 0.0f, q);
    v[0] = DistortedFractalEvaluate2D(*angleFractal, q);
    TexFuncOffsetPoint(point, 39.0f, 0.0f, 0.0f, q);
    v[1] = DistortedFractalEvaluate2D(*angleFractal, q);
    TexFuncOffsetPoint(point, 39.0f, 35.5f, 0.0f, q);
    v[2] = DistortedFractalEvaluate2D(*angleFractal, q);
    DistortedChannelTriple(*colourFractal, point, w);
    TurnedColour(NoiseAngles(v, angleFactor), w, scale, bias, colour);
}

// ---- Warped multifractals ----------------------------------------------------------------

namespace {

// p + warp · NoiseVectorSum2D(0.3 p, 3.1, 0.35, 5 octaves).
void WarpedByPlanarNoise(const float* p, float warp, float* q)
{
    // Shrinking the coordinates to 0.3 stretches the noise, so the warp bends the pattern over
    // distances larger than one basis unit. With warp 0 the point passes through unchanged.
    const float small[3] = {0.3f * p[0], 0.3f * p[1], 0.3f * p[2]};
    float d[3];
    NoiseVectorSum2D(small, d, 3.1f, 0.35f, 5.0f);
    for (int i = 0; i < 3; ++i)
        q[i] = p[i] + warp * d[i];
}

} // namespace

CMultiGrey_2::CMultiGrey_2(float warp, float output, float amplitude)
    : warpAmount(warp), outputFactor(output), amplitudeFactor(amplitude)
{
}

void CMultiGrey_2::Evaluate(const float* point, float* sample) const
{
    float q[3];
    WarpedByPlanarNoise(point, warpAmount, q);
    const float h = ExplicitMultifractal2D(q, amplitudeFactor, 2.7f, 5.0f, 0.15f);
    // Only the height element is touched, so the caller must pass all seven floats of a sample
    // with the height already set. With h = 0.004 and outputFactor 0.5 the height grows by 0.2.
    float& height = sample[kPresetSampleHeight];
    height = height + outputFactor * (h * 100.0f);
}

CPainterly_2::CPainterly_2(float noise, float angle, float warp, float weight)
    : noiseFactor(noise), angleFactor(angle), warpAmount(warp), colourWeight(weight)
{
}

void CPainterly_2::Evaluate(const float* point, float* colour) const
{
    float v[3], q[3], c[3], r[3], at[3];
    // The angles come from the unwarped point and the colour from the warped one; the channel
    // shifts are applied after the warp, so all three channels share a single displacement.
    NoiseVectorSum3D(point, v, 2.9f, noiseFactor, 6.0f);
    WarpedByPlanarNoise(point, warpAmount, q);
    auto e = [](const float* x) { return ExplicitMultifractal2D(x, 0.6f, 2.7f, 5.0f, 0.2f); };
    c[0] = e(q) * 100.0f;
    TexFuncOffsetPoint(q, 10.5f, 0.0f, 0.0f, at);
    c[1] = e(at) * 100.0f;
    TexFuncOffsetPoint(q, 10.5f, 10.5f, 0.0f, at);
    c[2] = e(at) * 100.0f;
    NoiseAngles(v, angleFactor).Apply(c, r);
    // The fold acts on the sum, not on the added part alone: an incoming 0.8 plus 0.5 is 1.3 and
    // ends as 0.7. Evaluating twice on the same buffer therefore accumulates.
    for (int i = 0; i < 3; ++i)
        colour[i] = colour[i] + colourWeight * r[i];
    FoldColour(colour);
}
