/*
 * Computes a texture description at a time between two animation keys. Evaluate turns the time
 * into a fraction u and hands both key values to BlendTextureDescription, which walks the
 * distortion, output and component blocks with one overload per block type. Colours use a
 * whole-number weight derived from u, the other blended numbers u itself. A blended result needs
 * preparing before use, because matrices and derived codes are not computed here.
 */
#include "quarn/material/TextureDataEval.h"

#include <cmath>

namespace {

// Works in double and rounds once to float. With p = 2, n = 6 and u = 0.25 it gives 3; u is not
// limited, so a value outside 0..1 extrapolates.
float TextureDataEvalLerp(float p, float n, double u)
{
    return float(double(p) + (double(n) - double(p)) * u);
}

void TextureDataEvalBlend(const STextureDisplaceFields& p, const STextureDisplaceFields& n, double u,
                          STextureDisplaceFields& out)
{
    out.code = p.code;
    out.amount = TextureDataEvalLerp(p.amount, n.amount, u);
    out.angle1 = TextureDataEvalLerp(p.angle1, n.angle1, u);
    out.angle2 = TextureDataEvalLerp(p.angle2, n.angle2, u);
    for (int i = 0; i < 3; ++i)
        out.frequency[i] = TextureDataEvalLerp(p.frequency[i], n.frequency[i], u);
}

void TextureDataEvalBlend(const STextureNoiseFields& p, const STextureNoiseFields& n, double u,
                          STextureNoiseFields& out)
{
    out.code = p.code;
    out.angle1 = TextureDataEvalLerp(p.angle1, n.angle1, u);
    out.angle2 = TextureDataEvalLerp(p.angle2, n.angle2, u);
    for (int i = 0; i < 3; ++i)
        out.frequency[i] = TextureDataEvalLerp(p.frequency[i], n.frequency[i], u);
}

void TextureDataEvalBlend(const STextureFilter& p, const STextureFilter& n, double u, STextureFilter& out)
{
    out.type = p.type;
    out.steps = p.steps;
    out.gain = TextureDataEvalLerp(p.gain, n.gain, u);
    out.bias = TextureDataEvalLerp(p.bias, n.bias, u);
}

void TextureDataEvalBlend(const SComponentColor& p, const SComponentColor& n, uint32_t weight, SComponentColor& out)
{
    out.mode = p.mode;
    out.space = p.space;
    for (int i = 0; i < 3; ++i) {
        out.colors[i] = p.colors[i];
        // BlendRGB works in place on the earlier key's colour, so the copy has to come first.
        out.colors[i].BlendRGB(weight, &n.colors[i]);
    }
}

// The words of a prepared noise transform come from the earlier key; its matrix is left alone.
void TextureDataEvalWords(const SNoiseTransform& p, SNoiseTransform& out)
{
    out.code = p.code;
    out.unused = p.unused;
    out.octaves = p.octaves;
    out.variant = p.variant;
}

} // namespace

void BlendTextureDescription(const STextureDescription& p, const STextureDescription& n, double u,
                             STextureDescription& out)
{
    // Colours blend in steps of 1/256: u = 0.3 gives 76.8, cut to 76, and u = 1 gives 256. u must
    // not be negative, as the weight is unsigned.
    const uint32_t weight = uint32_t(int32_t(std::trunc(u * 256.0)));
    out.componentCount = p.componentCount;
    out.wantedOutputs = p.wantedOutputs;
    out.blendAB = p.blendAB;
    out.blendBC = p.blendBC;
    TextureDataEvalBlend(p.distortion, n.distortion, u, out.distortion);
    TextureDataEvalBlend(p.outputFilter, n.outputFilter, u, out.outputFilter);
    TextureDataEvalBlend(p.outputColour, n.outputColour, weight, out.outputColour);
    // All three components are blended, whatever componentCount says.
    for (int k = 0; k < 3; ++k) {
        const STextureComponent& a = p.components[k];
        const STextureComponent& b = n.components[k];
        STextureComponent& c = out.components[k];
        c.outputKinds = a.outputKinds;
        c.gradientFlag = a.gradientFlag;
        TextureDataEvalBlend(a.noise, b.noise, u, c.noise);
        TextureDataEvalBlend(a.phase, b.phase, u, c.phase);
        TextureDataEvalBlend(a.filter, b.filter, u, c.filter);
        TextureDataEvalBlend(a.colour, b.colour, weight, c.colour);
        TextureDataEvalWords(a.noiseTransform, c.noiseTransform);
        TextureDataEvalWords(a.phaseTransform, c.phaseTransform);
    }
}

w3dCTextureEval* w3dCTextureEval::Shared()
{
    static w3dCTextureEval shared;
    return &shared;
}

int32_t w3dCTextureEval::Evaluate(C3dTexture::SData& out, const w3dCEvalDataT<Key>& data)
{
    const Key& prev = *data.prevKey;
    const Key* next = data.nextKey;
    // The null test must precede the dereference, and the gap test keeps the divisor below away
    // from zero.
    if (!next || std::fabs(next->time - prev.time) < 0.0001) {
        // This copies the whole record, prepared fields and last result included, unlike the blend
        // below.
        out = prev.value;
        return 0;
    }
    // Keys at 10 and 20 with time 12.5 give u = 0.25.
    const double u = (data.time - prev.time) / (next->time - prev.time);
    BlendTextureDescription(prev.value, next->value, u, out);
    return 0;
}
