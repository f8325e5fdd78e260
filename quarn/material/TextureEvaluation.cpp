/*
 * Evaluates a procedural texture at a point in two stages. PrepareTextureDescription derives
 * matrices, noise bindings and combination codes from the stored fields, and has to run again
 * after those fields change. EvaluateTextureST and EvaluateTextureMT then fill their path's
 * scratch through the input transform and share TexEvalRun, which evaluates component A, blends B
 * and C onto the running result, filters the value, derives wanted outputs and converts the colour
 * space. The paths differ in the scratch, context and blend factor they use: one global set, or
 * one slot per thread.
 */
#include "quarn/material/TextureEvaluation.h"

#include <algorithm>
#include <cmath>

#include "quarn/material/NoiseTypes.h"
#include "quarn/material/TextureCombine.h"

namespace {

constexpr int32_t kHlsSpaceWord = 64;

double TexEvalClamp01(double x) { return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x); }

// Truncation toward zero that stays defined for any value a stored description can produce
// (NaN gives 0, magnitudes are limited far beyond any colour arithmetic).
int32_t TexEvalInt(double x)
{
    if (!(x == x))
        return 0;
    return static_cast<int32_t>(std::clamp(x, -1.0e6, 1.0e6));
}

uint8_t TexEvalByte(double x) { return uint8_t(TexEvalInt(std::clamp(x, 0.0, 255.0))); }

int32_t TexEvalChannel(CImVector c, int k) { return TexEvalInt(k == 0 ? c.R_() : (k == 1 ? c.G_() : c.B_())); }

CImVector TexEvalRGB(int32_t r, int32_t g, int32_t b)
{
    // Channel sums and differences are limited here, so 200 + 100 ends as 255 and 50 - 80 as 0.
    return CImVector(uint8_t(std::clamp(r, 0, 255)), uint8_t(std::clamp(g, 0, 255)), uint8_t(std::clamp(b, 0, 255)));
}

// The component's noise through the binding shape of the component evaluation.
double TexEvalBindingNoise(void* user, const double* p, int32_t selector, int32_t)
{
    const auto* n = static_cast<const STexturePreparedNoise*>(user);
    double q[3] = {p[0], p[1], p[2]};
    return n->combiner(n->base, q, selector, n->octaves);
}

// Fills a prepared noise and the binding through which component evaluation calls it. The binding
// stores the address of n, so the STexturePrepared that holds both must stay in place while in
// use; the bindings of a copy would still point into the source.
void TexEvalBind(const SNoiseTransform& t, STexturePreparedNoise& n, STextureNoiseBinding& b, bool needsBase)
{
    // Bits 2 to 7 of the code pick the base routine: code 20 gives 20 >> 2 = 5.
    n.base = NoiseRoutineFor((t.code >> 2) & 63);
    NoiseCombinerFor(t.code, n.combiner, n.octaves);
    std::copy(&t.matrix[0][0], &t.matrix[0][0] + 9, &b.matrix[0][0]);
    b.userData = &n;
    // A null noise marks a displacement or distortion without a base routine as off. Component
    // noises pass needsBase as false and stay bound even with a null base.
    b.noise = needsBase && !n.base ? nullptr : TexEvalBindingNoise;
    b.selector = t.variant;
    b.parameter = t.variant;
}

// trunc(w + t (c - w)) per channel.
CImVector TexEvalLerp(CImVector w, CImVector c, double t)
{
    int32_t out[3];
    // The sum is truncated here, whereas LerpColor truncates the change: 100 towards 50 at 0.25
    // gives 87 here and 88 there. t itself is not limited, only the finished channels.
    for (int k = 0; k < 3; ++k)
        out[k] = TexEvalInt(TexEvalChannel(w, k) + t * (TexEvalChannel(c, k) - TexEvalChannel(w, k)));
    return TexEvalRGB(out[0], out[1], out[2]);
}

CImVector TexEvalGradient3(CImVector w, CImVector c1, CImVector c2, double v, bool smooth)
{
    CImVector out(0u);
    if (smooth)
        ColorRampSmooth(out, w, c1, c2, v);
    else
        ColorRampLinear(out, w, c1, c2, v);
    return out;
}

// from + trunc(t (to - from)) per channel; from at t <= 0, to at t >= 1.
CImVector TexEvalLerpColour(CImVector from, CImVector to, double t)
{
    CImVector out(0u);
    LerpColor(to, from, out, t);
    return out;
}

double TexEvalSpeckle(const double* a, int32_t form) { return NoiseAtPoint(a, form != 0); }

CImVector TexEvalNormalColour(const double* g)
{
    // The added 0.005 keeps the divisor above zero, so a zero gradient yields 128 in each channel.
    // For (1, 0, 0) the quotient is about 0.9975, which gives red 128 + 127 = 255.
    const double d = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2] + 0.005);
    int32_t c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = 128 - TexEvalInt(-128.0 * (g[k] / d));
    return TexEvalRGB(c[0], c[1], c[2]);
}

CImVector TexEvalGrey(double v)
{
    const uint8_t b = TexEvalByte(std::trunc(255.0 * v));
    return CImVector(b, b, b);
}

double TexEvalBlendValue(int32_t mode, double rv, double nv, double f)
{
    switch (mode) {
    case 0: case 1: return rv;
    case 2: return (rv + nv) * 0.5;
    case 3: return rv * nv;
    case 4: return std::max(rv, nv);
    case 5: return std::min(rv, nv);
    case 6: return TexEvalClamp01(rv + nv - 0.5);
    case 7: return TexEvalClamp01(rv - nv);
    case 17: return rv < 0.5 ? 2.0 * rv * nv : 1.0 - 2.0 * (1.0 - rv) * (1.0 - nv);
    case 18: return std::fabs(nv - rv);
    // Modes 8 to 22 without a case above mix by f; an unknown mode keeps rv.
    default: return (mode >= 8 && mode <= 22) ? rv + (nv - rv) * f : rv;
    }
}

CImVector TexEvalBlendColour(int32_t mode, CImVector r, CImVector n, double rv, double nv, double f)
{
    int32_t out[3];
    for (int k = 0; k < 3; ++k) {
        const int32_t a = TexEvalChannel(r, k), b = TexEvalChannel(n, k);
        switch (mode) {
        case 0: case 1: out[k] = a; break;
        case 2: out[k] = (a + b) / 2; break;
        case 3: out[k] = a * b / 255; break;
        // Modes 4 and 5 compare the component values, not the channels, so all three channels come
        // from the same colour.
        case 4: out[k] = nv > rv ? b : a; break;
        case 5: out[k] = nv < rv ? b : a; break;
        case 6: out[k] = a + b; break;
        case 7: out[k] = a - b; break;
        // In integers, a = 64 and b = 100 give 12800 / 255 = 50; a = 200 and b = 100 give 255 - 66
        // = 189.
        case 17: out[k] = a < 128 ? 2 * a * b / 255 : 255 - 2 * (255 - a) * (255 - b) / 255; break;
        case 18: out[k] = std::abs(a - b); break;
        default: out[k] = TexEvalChannel(TexEvalLerpColour(r, n, f), k); break;
        }
    }
    return TexEvalRGB(out[0], out[1], out[2]);
}

void TexEvalBlendGradient(int32_t mode, const double* n, double rv, double nv, double f, double* r)
{
    for (int k = 0; k < 3; ++k) {
        switch (mode) {
        case 0: case 1: break;
        case 2: r[k] = (r[k] + n[k]) * 0.5; break;
        case 3: r[k] *= n[k]; break;
        case 4: if (nv > rv) r[k] = n[k]; break;
        case 5: if (nv < rv) r[k] = n[k]; break;
        case 6: r[k] = std::clamp(r[k] + n[k], -1.0, 1.0); break;
        // Mode 18 keeps the sign here, unlike the value and colour forms, which take the
        // magnitude.
        case 7: case 18: r[k] -= n[k]; break;
        default: r[k] += (n[k] - r[k]) * f; break;
        }
    }
}

CImVector TexEvalConvertSpace(CImVector c, int32_t fromWord, int32_t toWord)
{
    if (fromWord == toWord)
        return c;
    // Words other than 64 are not told apart: a change between two of them leaves the colour as it
    // is.
    return toWord == kHlsSpaceWord ? ColourRGBToHLS(c) : (fromWord == kHlsSpaceWord ? ColourHLSToRGB(c) : c);
}

void TexEvalComponentOutput(STextureOutput& out, const STextureComponentResult& r)
{
    out.value = r.value;
    std::copy(r.gradient, r.gradient + 3, out.gradient);
}

// Steps 2 to 7 of an evaluation, after the input transform has filled scratch.
template <class EvaluateComponent>
void TexEvalRun(const STextureDescription& d, const STexturePrepared& prepared, STextureScratch& scratch,
                const STextureContext& context, double& blendFactor, STextureOutput& out,
                const EvaluateComponent& evaluate)
{
    const int32_t count = TextureComponentCount(prepared.inputs);
    STextureComponentResult r;
    evaluate(0, prepared.inputs.components[0], r);
    TexEvalComponentOutput(out, r);
    out.colour = 0u;
    // Position-dependent colour modes read A's point for B and C too.
    const double* aPoint = scratch.points[0];
    const STextureComponent& a = d.components[0];
    if (a.outputKinds & kTextureOutputColour)
        out.colour = ComponentColor(a.colour, out.value, a.colour.colors[0], context, aPoint);
    for (int32_t i = 1; i < count; ++i) {
        STextureOutput next{};
        evaluate(i, prepared.inputs.components[i], r);
        TexEvalComponentOutput(next, r);
        const bool ab = i == 1;
        // The pass for B uses the AB codes and the pass for C the BC codes; the blocks of
        // components i - 1 and i give the spaces to convert from and to.
        BlendComponents(out, next, ab ? d.blendAB : d.blendBC, ab ? d.colourKindAB : d.colourKindBC,
                        ab ? d.gradientKindAB : d.gradientKindBC, ab ? d.valueKindAB : d.valueKindBC,
                        d.components[i - 1].colour, d.components[i].colour, context, aPoint, blendFactor);
    }
    // Filtering precedes FinishOutput, so that a colour or gradient derived from the value sees
    // the filtered value.
    if (d.outputKinds & kTextureOutputValue)
        out.value = FilterValue(context, d.outputFilter, out.value);
    FinishOutput(out, d.outputKinds, d.wantedOutputs, d.outputColour, context, aPoint);
    if (d.wantedOutputs & kTextureOutputColour) {
        if (d.colourConversion == 2)
            out.colour = ColourHLSToRGB(out.colour);
        else if (d.colourConversion == 1)
            out.colour = ColourRGBToHLS(out.colour);
    }
}

}  // namespace

namespace {

// The colour conversion a component asks for: it converts when it maps its value to a colour in
// a space other than the output's; an output in hue-lightness-saturation converts back in any case.
void TexEvalColourModeRule(const STextureComponent& c, int32_t outputSpace, int32_t& conversion)
{
    // If neither branch applies, conversion keeps what an earlier component chose. An RGB output
    // with a mapping component in space 64 gives 2.
    if (c.colour.mode != 0 && outputSpace != c.colour.space)
        conversion = outputSpace != kHlsSpaceWord ? 2 : 1;
    else if (outputSpace == kHlsSpaceWord)
        conversion = 2;
}

}  // namespace

void PrepareTextureDescription(STextureDescription& d, bool keepGradientFlags, STexturePrepared& prepared)
{
    STextureInputData& in = prepared.inputs;
    in = STextureInputData{};
    // TextureComponentCount reads this field, so it must be set first.
    in.componentCount = d.componentCount;
    const int32_t count = TextureComponentCount(in);
    // All three components are prepared whatever the count; the count limits only the combination
    // codes and the gradient union below.
    for (int32_t i = 0; i < 3; ++i) {
        STextureComponent& c = d.components[i];
        BuildNoiseTransform(c.noise.code, c.noise.angle1, c.noise.angle2, c.noise.frequency, c.noiseTransform);
        BuildPhaseTransform(c.phase.code, c.phase.angle1, c.phase.angle2, c.phase.frequency, c.phaseTransform);
        c.gradientFlag = keepGradientFlags ? c.outputKinds & kTextureOutputGradient : 0;
        STextureComponentInputs& ci = in.components[i];
        ci.wantGradient = c.gradientFlag;
        ci.displacementAmount = c.phase.amount;
        ci.filter = c.filter;
        TexEvalBind(c.noiseTransform, prepared.noises[i], ci.noise, false);
        // Slots 0 to 2 hold the component noises, 3 to 5 the phase noises and 6 the distortion, so
        // that no two bindings share user data.
        TexEvalBind(c.phaseTransform, prepared.noises[3 + i], ci.displacement, true);
    }
    const STextureDisplaceFields& s = d.distortion;
    BuildDistortionTransform(s.code, s.angle1, s.angle2, s.frequency, d.distortionTransform);
    TexEvalBind(d.distortionTransform, prepared.noises[6], in.displacement, true);
    in.displacementOn = in.displacement.noise ? 1 : 0;
    in.displacementAmount = s.amount;

    // The combination codes: B onto A when there are two components or more, C onto the AB
    // result with three; a single component leaves both pairs as they were.
    const int32_t outputSpace = d.outputColour.space;
    int32_t kinds = d.components[0].outputKinds;
    int32_t conversion = 0;
    if (count == 1)
        TexEvalColourModeRule(d.components[0], outputSpace, conversion);
    if (count >= 2) {
        kinds = CombinationKinds(kinds, d.components[1].outputKinds, d.colourKindAB, d.gradientKindAB, d.valueKindAB,
                                 d.blendAB);
        // A's space is not consulted here: when two colours are blended, the running one is
        // converted to the next component's space.
        TexEvalColourModeRule(d.components[1], outputSpace, conversion);
    }
    if (count == 3) {
        kinds = CombinationKinds(kinds, d.components[2].outputKinds, d.colourKindBC, d.gradientKindBC, d.valueKindBC,
                                 d.blendBC);
        TexEvalColourModeRule(d.components[2], outputSpace, conversion);
    }
    d.outputKinds = kinds;
    d.colourConversion = conversion;
    int32_t gradients = 0;
    for (int32_t i = 0; i < count; ++i)
        gradients |= d.components[i].gradientFlag;
    in.vectorDisplacement = gradients;
    d.gradientComponents = gradients;
    // The distorted input only with a distortion noise and an amount above 0 (a NaN amount is not).
    d.inputTransform = in.displacementOn && s.amount > 0.0f ? 1 : 0;
}

// Chooses how BlendComponents treats colour, gradient and value for one pair, and returns the
// union of both kinds. Special cases test for exact kinds: after A with colour (2) and B with
// value (1) the union is 3, so the tests for f1 == 2 no longer hold when C is added.
int32_t CombinationKinds(int32_t resultKinds, int32_t nextKinds, int32_t& colourKind, int32_t& gradientKind,
                         int32_t& valueKind, int32_t blendMode)
{
    const int32_t f1 = resultKinds, f2 = nextKinds;
    const bool rc = f1 & kTextureOutputColour, nc = f2 & kTextureOutputColour;
    const bool rg = f1 & kTextureOutputGradient, ng = f2 & kTextureOutputGradient;
    const bool rv = f1 & kTextureOutputValue, nv = f2 & kTextureOutputValue;
    if (rc && nc)
        colourKind = 1;
    else if (nc)
        colourKind = 6;
    else if (rc)
        colourKind = blendMode == 0 ? 7 : (f1 == 2 && f2 == 1 ? 3 : (f1 == 2 && (f2 == 4 || f2 == 5) ? 5 : 0));
    else
        colourKind = 0;
    if (rg && ng)
        gradientKind = 1;
    else if (ng)
        gradientKind = blendMode == 0 || blendMode == 1 ? 6 : ((f1 == 1 || f1 == 3) && f2 == 4 ? 2 : 6);
    else if (rg)
        gradientKind = f1 == 4 && (f2 == 1 || f2 == 3) ? 3 : 0;
    else
        gradientKind = 0;
    valueKind = rv && nv ? 1 : (nv ? 6 : (rv ? 7 : 0));
    return f1 | f2;
}

// Maps v to a colour by the block's mode. The working colour w takes the place of colors[0] as the
// low end of the ramps: callers pass colors[0] itself, except that blend mode 1 passes the running
// colour when both sides have one. Mode 0 and unknown modes return w.
CImVector ComponentColor(const SComponentColor& block, double v, CImVector w, const STextureContext& context,
                         const double* aPoint)
{
    const CImVector c1 = block.colors[1], c2 = block.colors[2];
    const auto smooth = [&](double x) { return TexEvalGradient3(w, c1, c2, x, true); };
    const auto linear = [&](double x) { return TexEvalGradient3(w, c1, c2, x, false); };
    constexpr uint32_t kWhite = 0xFFFFFF;
    switch (block.mode) {
    case 1: return TexEvalRGB(TexEvalInt(255.0 * v), TexEvalInt(w.G_()), TexEvalInt(w.B_()));
    case 2: return TexEvalRGB(TexEvalInt(w.R_()), TexEvalInt(255.0 * v), TexEvalInt(w.B_()));
    case 3: return TexEvalRGB(TexEvalInt(w.R_()), TexEvalInt(w.G_()), TexEvalInt(255.0 * v));
    case 4: return smooth(v);
    case 5: return TexEvalLerp(w, c1, v);
    case 6: return linear(v);
    case 7: {
        CImVector jittered = linear(v);
        JitterColorAt(aPoint, jittered);
        return jittered;
    }
    case 8: {
        // Below 0.2 a fixed ramp runs from (0, 16, 64) towards (16, 80, 156), ignoring the block's
        // colours: v = 0.1 gives x = 0.5 and (8, 48, 110).
        if (v < 0.2) {
            const double x = 5.0 * v;
            return TexEvalRGB(TexEvalInt(16.0 * x), TexEvalInt(16.0 + 64.0 * x), TexEvalInt(64.0 + 92.0 * x));
        }
        // t serves only the white test; the ramp uses v. With speckle 0.5 and v = 0.4, t is 0.25:
        // context.a = 0.3 gives a sum of 1.0 and white, 0.5 gives 0.8 and the ramp.
        const double t = (v - 0.2) * 1.25;
        return TexEvalSpeckle(aPoint, 0) * 0.4 + t + 0.85 - context.a > 0.96 ? CImVector(kWhite) : linear(v);
    }
    case 9: {
        // One sine period mixes w towards c2, then two periods mix that towards c1. At v = 0.25
        // the factors are 1 and about 0.5, so the result lies halfway between c2 and c1.
        const double a = 6.2831853072 * v;
        return TexEvalLerpColour(TexEvalLerpColour(w, c2, 0.5 + 0.5 * std::sin(a)), c1,
                                 0.5 + 0.5 * std::sin(2.0 * a));
    }
    case 10: return linear(TexEvalClamp01(TexEvalSpeckle(aPoint, 0) - 0.5 + v));
    case 11: {
        int32_t out[3];
        // Each channel of w sets its own sine frequency, (channel >> 1) radians per unit of v; v =
        // 0 gives 127 throughout.
        for (int k = 0; k < 3; ++k)
            out[k] = TexEvalInt((std::sin((TexEvalChannel(w, k) >> 1) * v) + 1.0) * 127.0);
        return TexEvalRGB(out[0], out[1], out[2]);
    }
    case 12: {
        const CImVector b = linear(v);
        // The constants are 4, 6 and 8 pi: red, green and blue swing two, three and four times per
        // unit of v, by up to 64 around the ramp.
        return TexEvalRGB(TexEvalInt(b.R_() + 64.0 * std::sin(12.566370614 * v)),
                          TexEvalInt(b.G_() + 64.0 * std::sin(18.849555921538578 * v)),
                          TexEvalInt(b.B_() + 64.0 * std::sin(25.132741228718103 * v)));
    }
    case 13: {
        const double r = TexEvalSpeckle(aPoint, 0);
        // White is tested first and so wins over the two fixed colours below: r = 0.5, context.b =
        // 0.9 and context.a = 0.1 give 1.0.
        if (0.4 * r + context.b - context.a > 0.95)
            return CImVector(kWhite);
        const double u = context.b + 0.1 * r;
        if (u <= 0.0)
            return CImVector(0xE0E040u);
        if (u < 0.08 && context.a < 0.12)
            return CImVector(0xFFE07Fu);
        return smooth(v);
    }
    case 14:
        return 0.4 * TexEvalSpeckle(aPoint, 0) + context.b - 2.0 * context.a > 0.85 ? CImVector(kWhite) : smooth(v);
    // context.a = 0.5 scales v by 0.75. At 0.125 or below the factor is not positive, so a
    // non-negative v clamps to 0 and gives w.
    case 15: return smooth(TexEvalClamp01((2.0 * context.a - 0.25) * v));
    case 16: return smooth(TexEvalClamp01((2.0 * context.c - 0.25) * v));
    case 17: return smooth(TexEvalClamp01(context.d * v));
    default: return w;
    }
}

void BlendComponents(STextureOutput& result, STextureOutput& next, int32_t blendMode, int32_t colourKind,
                     int32_t gradientKind, int32_t valueKind, const SComponentColor& previous,
                     const SComponentColor& following, const STextureContext& context, const double* aPoint,
                     double& blendFactor)
{
    // f aliases the path's blend factor, so what is set here remains there after the call. Modes
    // without a case below leave it as it was.
    double& f = blendFactor;
    const double rv = result.value, nv = next.value;
    const auto smoothstep = [](double t) { return t * t * (3.0 - 2.0 * t); };
    switch (blendMode) {
    case 8: f = rv; break;
    case 9: f = nv; break;
    case 10: f = context.a; break;
    case 11: f = TexEvalClamp01(context.b); break;
    case 12: f = context.c; break;
    // Rises from 0 at context.a = 0.03125 to 1 at 0.28125.
    case 13: f = smoothstep(TexEvalClamp01(4.0 * context.a - 0.125)); break;
    case 14: f = TexEvalClamp01(smoothstep(smoothstep(TexEvalSpeckle(aPoint, 1)))); break;
    case 15: f = TexEvalClamp01((rv - nv) * 3.0); break;
    case 16: f = TexEvalClamp01((nv - rv) * 3.0); break;
    case 19: f = context.d; break;
    // Not clamped: 0 at context.d = 0.375 and 1 at 0.625. Beyond these, values and gradients
    // extrapolate, while LerpColor holds colours at an end.
    case 20: f = 4.0 * context.d - 1.5; break;
    case 21: f = TexEvalClamp01((context.d - 0.5) * 2.0); break;
    case 22: f = TexEvalClamp01(1.0 - 2.0 * context.d); break;
    default: break;
    }
    const auto nextColour = [&](CImVector working) {
        return ComponentColor(following, nv, working, context, aPoint);
    };
    const auto blendColours = [&]() {
        // Channels of two different spaces cannot be mixed, so the running colour first moves to
        // the following block's space.
        result.colour = TexEvalConvertSpace(result.colour, previous.space, following.space);
        result.colour = TexEvalBlendColour(blendMode, result.colour, next.colour, rv, nv, f);
    };
    double blendRv = rv;
    switch (colourKind) {
    case 1:
        // Mode 1 does not mix: the converted running colour becomes the working colour, so a
        // following block of colour mode 1 replaces red and keeps the rest.
        if (blendMode == 1) {
            result.colour = nextColour(TexEvalConvertSpace(result.colour, previous.space, following.space));
        } else {
            next.colour = nextColour(following.colors[0]);
            blendColours();
        }
        break;
    case 2:
        next.colour = nextColour(following.colors[0]);
        result.colour = TexEvalGrey(rv);
        blendColours();
        break;
    case 3:
        next.colour = TexEvalGrey(nv);
        // The next value becomes the running one, but the comparison in modes 4 and 5 still sees
        // the old rv.
        result.value = blendRv = nv;
        blendColours();
        break;
    case 4:
        next.colour = nextColour(following.colors[0]);
        result.colour = TexEvalNormalColour(result.gradient);
        blendColours();
        break;
    case 5:
        std::copy(next.gradient, next.gradient + 3, result.gradient);
        next.colour = TexEvalNormalColour(result.gradient);
        blendColours();
        break;
    case 6:
        result.colour = nextColour(following.colors[0]);
        break;
    default: break;
    }
    // Gradients follow colours, since colour kind 4 reads the running gradient before it is mixed.
    switch (gradientKind) {
    case 0: break;
    case 6: std::copy(next.gradient, next.gradient + 3, result.gradient); break;
    case 2:
        // The running result has no gradient, so its value is spread over the three axes as the
        // first operand.
        result.gradient[0] = result.gradient[1] = result.gradient[2] = rv;
        TexEvalBlendGradient(blendMode, next.gradient, rv, nv, f, result.gradient);
        break;
    case 3:
        next.gradient[0] = next.gradient[1] = next.gradient[2] = nv;
        TexEvalBlendGradient(blendMode, next.gradient, rv, nv, f, result.gradient);
        break;
    default: TexEvalBlendGradient(blendMode, next.gradient, rv, nv, f, result.gradient); break;
    }
    // Kind 7 keeps the running value and kind 6 takes the next one. The rest mix, with blendRv
    // differing from rv only after colour kind 3.
    if (valueKind == 7)
        result.value = blendRv;
    else if (valueKind == 6)
        result.value = nv;
    else
        result.value = TexEvalBlendValue(blendMode, blendRv, nv, f);
}

void FinishOutput(STextureOutput& out, int32_t produced, int32_t wanted, const SComponentColor& block,
                  const STextureContext& context, const double* aPoint)
{
    const bool wantColour = wanted & kTextureOutputColour, wantGradient = wanted & kTextureOutputGradient;
    const auto fromColour = [&]() {
        if (!wantGradient)
            return;
        // Maps a channel in steps of 1/256: 128 gives 0, 0 gives -0.5 and 255 about 0.496.
        out.gradient[0] = (TexEvalInt(out.colour.R_()) - 128) * 0.00390625;
        out.gradient[1] = (TexEvalInt(out.colour.G_()) - 128) * 0.00390625;
        out.gradient[2] = (TexEvalInt(out.colour.B_()) - 128) * 0.00390625;
    };
    switch (produced) {
    case 1:
    case 5:
        // With a value but no colour, the block's mapping applies in full, and the return skips
        // the quarter-strength tint at the end.
        if (wantColour)
            out.colour = ComponentColor(block, out.value, block.colors[0], context, aPoint);
        if (produced == 1 && wantGradient)
            out.gradient[0] = out.gradient[1] = out.gradient[2] = out.value;
        return;
    case 2:
        if (wanted & kTextureOutputValue)
            out.value = (out.colour.R_() + out.colour.G_() + out.colour.B_()) / 765.0;
        fromColour();
        break;
    case 3: fromColour(); break;
    case 4:
        if (wantColour)
            out.colour = TexEvalNormalColour(out.gradient);
        // A zero gradient gives 1.5 / 3 = 0.5.
        if (wanted & kTextureOutputValue)
            out.value = TexEvalClamp01((out.gradient[0] + out.gradient[1] + out.gradient[2] + 1.5) / 3.0);
        break;
    default: break;
    }
    if (wantColour && block.mode != 0) {
        // Moves the colour a quarter of the way to the mapped one: 100 towards 200 gives 125. The
        // change is truncated, so a difference below 4 has no effect.
        const CImVector m = ComponentColor(block, out.value, block.colors[0], context, aPoint);
        int32_t c[3];
        for (int k = 0; k < 3; ++k)
            c[k] = TexEvalChannel(out.colour, k) +
                   TexEvalInt(0.25 * (TexEvalChannel(m, k) - TexEvalChannel(out.colour, k)));
        out.colour = TexEvalRGB(c[0], c[1], c[2]);
    }
}

void EvaluateTextureST(STextureDescription& d, const STexturePrepared& prepared, double x, double y, double z)
{
    // The input transform runs first, because the steps after it read the scratch it fills. The
    // result goes to d.output and the state is global, so calls on this path must not overlap.
    ChooseInputTransformST(prepared.inputs)(x, y, z, prepared.inputs);
    TexEvalRun(d, prepared, gTextureScratchST, gTextureContextST, gTextureBlendFactorST, d.output,
               [](int32_t i, const STextureComponentInputs& c, STextureComponentResult& r) {
                   EvaluateComponentST(i, c, r);
               });
}

void EvaluateTextureMT(const STextureDescription& d, const STexturePrepared& prepared, double x, double y, double z,
                       int32_t thread, STextureOutput& out)
{
    // A slot outside the range returns with out untouched.
    if (thread < 0 || uint32_t(thread) >= kRenderThreadSlots)
        return;
    ChooseInputTransformMT(prepared.inputs)(x, y, z, prepared.inputs, thread);
    // d and prepared are const here, so threads may share them as long as each has its own slot
    // and its own out.
    TexEvalRun(d, prepared, gTextureScratchMT[thread], gTextureContextMT[thread], gTextureBlendFactorMT[thread], out,
               [thread](int32_t i, const STextureComponentInputs& c, STextureComponentResult& r) {
                   EvaluateComponentMT(thread, c, r, i);
               });
}

CImVector ColourRGBToHLS(CImVector c)
{
    PackedRGBToHLS(c);
    return c;
}

CImVector ColourHLSToRGB(CImVector c)
{
    const double h = c.R_() / 255.0, l = c.G_() / 255.0, s = c.B_() / 255.0;
    if (s <= 0.0) {
        const uint8_t g = TexEvalByte(l * 255.0 + 0.5);
        return CImVector(g, g, g);
    }
    // q and p are the high and low channel levels. Red packed as h 0, l 128, s 255 gives q = 1 and
    // p = 1/255, hence (255, 1, 1).
    const double q = l < 0.5 ? l * (1.0 + s) : l + s - l * s, p = 2.0 * l - q;
    const auto hue = [p, q](double t) {
        // One wrap is enough, since h lies in 0..1 and is shifted by at most a third.
        t = t < 0.0 ? t + 1.0 : (t > 1.0 ? t - 1.0 : t);
        return t < 1.0 / 6.0 ? p + (q - p) * 6.0 * t
                             : (t < 0.5 ? q : (t < 2.0 / 3.0 ? p + (q - p) * (2.0 / 3.0 - t) * 6.0 : p));
    };
    return CImVector(TexEvalByte(hue(h + 1.0 / 3.0) * 255.0 + 0.5), TexEvalByte(hue(h) * 255.0 + 0.5),
                     TexEvalByte(hue(h - 1.0 / 3.0) * 255.0 + 0.5));
}
