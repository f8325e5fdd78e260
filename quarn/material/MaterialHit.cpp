/*
 * Turns a ray's hit into surface values in two stages. First each texture in the material's cache
 * is mapped and sampled once and its answer kept in the cache entry; then the channels are
 * evaluated from that cache and change the sample's fields one after another. The single-thread
 * path and the render threads run the same code, told apart by a thread index of -1 or a slot
 * number, which selects the altitude and the result slot in use. While a key blend record is
 * present, the second stage mixes the channels of two keys by a fraction per channel.
 */
#include "quarn/material/MaterialHit.h"

#include <algorithm>

#include "quarn/material/Material.h"
#include "quarn/material/TextureMapping.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"

namespace {

// The three textured-value rules: the sample's transparency and density are evaluated as their
// complement and capped at 1; the reflection moves diffuse into specular.
void EvaluateOpacityRule(double& field, float constant, const auto& evaluate)
{
    // With a field of 0.3 the textures start from 0.7; if they turn that into 0.4 and the constant
    // is 0.1, the field becomes 0.6 + 0.1 = 0.7. Only the upper end is capped.
    double v = 1.0 - field;
    evaluate(v);
    field = std::min(1.0, 1.0 - v + constant);
}

void EvaluateReflectionRule(SSurfaceSample& sample, float constant, const auto& evaluate)
{
    // If the textures give 0.4 and the constant is 0.5, the reflection becomes 0.2, while specular
    // gains and diffuse loses the full 0.4, held at 1 and 0. A constant of 0 leaves no reflection
    // but still moves that share.
    double v = sample.reflection;
    evaluate(v);
    sample.reflection = constant > 0.0f ? v * constant : 0.0;
    sample.specular = std::min(1.0, sample.specular + v);
    sample.diffuse = std::max(0.0, sample.diffuse - v);
}

}  // namespace

// A negative thread reads altitude_, a slot number reads altitudeMT_ of that slot; EvaluateHit_
// sets the same one before any channel is evaluated.
void C3dMaterial::EvaluateColorChannel_(int32_t slot, const CColorComponent& record, C3dColor& color,
                                         int32_t thread) const
{
    EvaluateColorChannel(cache_, slot, record, color, thread < 0 ? altitude_ : altitudeMT_[thread], thread);
}

void C3dMaterial::EvaluateValueChannel_(int32_t slot, const CValueComponent& record, double& value,
                                         int32_t thread) const
{
    EvaluateValueChannel(cache_, slot, record, value, thread < 0 ? altitude_ : altitudeMT_[thread], thread);
}

void C3dMaterial::BlendColorChannel(int32_t c, float w, C3dColor& color, int32_t thread) const
{
    const CColorComponent& own = colorChannels_[c];
    // At fraction 0 the next key has no weight, so only the material's own record is evaluated,
    // and mode 0 leaves the colour as it came in.
    if (w == 0.0f || !keyBlend_) {
        if (own.blendMode != 0)
            EvaluateColorChannel_(c, own, color, thread);
        return;
    }
    // Copied before the first evaluation changes color, so that both keys start from the same
    // incoming colour; taken later, the next key would be applied on top of the first.
    C3dColor next = color;
    EvaluateColorChannel_(c, own, color, thread);
    // The next key's textures have cache slots of their own, kBlendSlotBase above those of the
    // material's own channels.
    EvaluateColorChannel_(CTextureCache::kBlendSlotBase + c, keyBlend_->colors[c], next, thread);
    C3dColor::Lerp(color, next, color, w);
}

void C3dMaterial::BlendValueChannel(int32_t c, float w, double& value, int32_t thread) const
{
    // Value channels are numbered from 6 but stored from 0, so channel 6 is entry 0, both here and
    // in the blend record.
    const CValueComponent& own = valueChannels_[c - 6];
    if (!keyBlend_) {
        if (own.blendMode != 0)
            EvaluateValueChannel_(c, own, value, thread);
        return;
    }
    // Unlike the colours there is no shortcut for fraction 0; the mixing of both records is left
    // to this call.
    EvaluateValueChannelBlended(cache_, c, own, keyBlend_->values[c - 6], w, value,
                                thread < 0 ? altitude_ : altitudeMT_[thread], thread);
}

void C3dMaterial::MapTexturesST(SHitPoint& hit) { MapTextures_(hit, -1); }

void C3dMaterial::MapTexturesMT(SHitPoint& hit) { MapTextures_(hit, hit.threadIndex); }

void C3dMaterial::MapTextures_(SHitPoint& hit, int32_t thread)
{
    // The cast keeps the comparison signed. Compared as unsigned, the single-thread index -1 would
    // look like a huge slot number and nothing would be mapped.
    if (!cache_ || thread >= int32_t(kRenderThreadSlots))
        return;
    // One sample for every texture: each mapping sets the coordinates, each texture the answer.
    STextureSample sample;
    sample.wantGradient = 1;
    const bool older = flags_ & kOlderMapping;
    const bool variant = flags_ & kMappingVariant;
    for (int32_t i = 0; i < cache_->EntryCount(); ++i) {
        CTextureCache::SEntry& e = cache_->Entry(i);
        CTextureCache::SResult& r = thread < 0 ? e.single : e.perThread[thread];
        CBaseTexture* texture = e.texture;
        if (!texture) {
            // An entry without a texture is marked invalid, so that a result left there by an
            // earlier hit is not taken for this one.
            r.valid = 0;
            continue;
        }
        e.mappingFlags = uint32_t(texture->mapping.flags);
        ClearTextureSample(sample);  // nothing of the previous texture's lookup carries over
        if (older)
            ComputeTextureMappingAlt(hit, sample, *texture);
        else
            ComputeTextureMapping(sample, hit, *texture, !variant);
        sample.extraInput = hit.curvature;
        if (thread < 0)
            texture->SampleST(sample, hit.normal);
        else
            texture->SampleMT(sample, hit.normal, thread);
        r.color = sample.colour;
        r.value = sample.value;
        const C3dVector g(sample.gradient[0], sample.gradient[1], sample.gradient[2]);
        const int32_t mode = texture->mapping.mode;
        // Under the default mapping, modes 0 and 1 have their gradient turned by the hit object's
        // world matrix, if there is an object, and scaled by 16: (0.5, 0, 0) without an object
        // becomes (8, 0, 0). In the other cases the texture's gradient is kept unchanged.
        if (!older && !variant && (mode == 0 || mode == 1) && hit.object) {
            hit.object->GetWorldMatrix().TransposeTransformVector(r.gradient, g);
            r.gradient = C3dVector(16.0 * r.gradient.x, 16.0 * r.gradient.y, 16.0 * r.gradient.z);
        } else if (!older && !variant && (mode == 0 || mode == 1)) {
            r.gradient = C3dVector(16.0 * g.x, 16.0 * g.y, 16.0 * g.z);
        } else {
            r.gradient = g;
        }
        r.valid = sample.valid;
    }
}

void C3dMaterial::EvaluateHitST(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds)
{
    EvaluateHit_(hit, sample, sceneBounds, -1);
}

void C3dMaterial::EvaluateHitMT(SHitPoint& hit, SSurfaceSample& sample, const SBoundingBox& sceneBounds)
{
    // A thread index without slots would write outside the per-thread tables.
    if (hit.threadIndex < 0 || uint32_t(hit.threadIndex) >= kRenderThreadSlots)
        return;
    EvaluateHit_(hit, sample, sceneBounds, hit.threadIndex);
}

void C3dMaterial::EvaluateHit_(SHitPoint& hit, SSurfaceSample& s, const SBoundingBox& sceneBounds, int32_t thread)
{
    // The altitude and the texture results must be in place before the first channel, because the
    // channel evaluation below is handed both.
    if (!cache_)
        return;
    // A scene whose box top is at 0 has altitude 0 rather than a division by zero.
    (thread < 0 ? altitude_ : altitudeMT_[thread]) = RelativeAltitude(hit.worldPoint.y, sceneBounds.max.y);
    if (thread < 0)
        MapTexturesST(hit);
    else
        MapTexturesMT(hit);

    // Channels with mode 0 are skipped here, so their fields keep the values the caller put into
    // the sample.
    if (!keyBlend_) {
        const auto colour = [&](int32_t c, C3dColor& field) {
            if (colorChannels_[c].blendMode != 0)
                EvaluateColorChannel_(c, colorChannels_[c], field, thread);
        };
        const auto value = [&](int32_t c, double& field) {
            if (ChannelMode(c) != 0)
                EvaluateValueChannel_(c, valueChannels_[c - 6], field, thread);
        };
        colour(kMatDiffuseC, s.diffuseColor);
        colour(kMatAmbientC, s.ambientColor);
        colour(kMatSpecularC, s.specularColor);
        colour(kMatSpecExp, s.specularExponentColor);
        colour(kMatAnisotropicC, s.anisotropyColor);
        s.anisotropy = anisotropic;
        colour(kMatTransC, s.transmissionColor);
        value(kMatDiffuse, s.diffuse);
        value(kMatAmbient, s.ambient);
        value(kMatSpecular, s.specular);
        const auto own = [&](int32_t c) {
            return [this, c, thread](double& v) { EvaluateValueChannel_(c, valueChannels_[c - 6], v, thread); };
        };
        if (ChannelMode(kMatTrans) != 0)
            EvaluateOpacityRule(s.transparency, ValueChannel(kMatTrans).constantA, own(kMatTrans));
        // Reflection follows diffuse and specular because its rule shifts value from one to the
        // other; run earlier, those channels would start from shifted values.
        if (ChannelMode(kMatReflect) != 0)
            EvaluateReflectionRule(s, ValueChannel(kMatReflect).constantA, own(kMatReflect));
        if (ChannelMode(kMatBump) != 0)
            ApplyBump(hit, s, thread);
        value(kMatMetallic, s.metallic);
        if (ChannelMode(kMatHTDensity) != 0)
            EvaluateOpacityRule(s.density, ValueChannel(kMatHTDensity).constantA, own(kMatHTDensity));
        return;
    }

    const SKeyBlendRecord& next = *keyBlend_;
    const auto w = [&](int32_t c) { return float(next.fraction[c]); };
    // The rule channels run when either key has a mode, so a texture present only in the next key
    // still blends in.
    const auto textured = [&](int32_t c) { return ChannelMode(c) != 0 || next.Mode(c) != 0; };
    const auto blended = [&](int32_t c) {
        return [this, c, thread, f = w(c)](double& v) { BlendValueChannel(c, f, v, thread); };
    };
    for (const auto& [c, field] : {std::pair<int32_t, C3dColor*>{kMatDiffuseC, &s.diffuseColor},
                                   {kMatAmbientC, &s.ambientColor},
                                   {kMatSpecularC, &s.specularColor},
                                   {kMatSpecExp, &s.specularExponentColor},
                                   {kMatTransC, &s.transmissionColor},
                                   {kMatAnisotropicC, &s.anisotropyColor}})
        BlendColorChannel(c, w(c), *field, thread);
    s.anisotropy = anisotropic;
    BlendValueChannel(kMatDiffuse, w(kMatDiffuse), s.diffuse, thread);
    BlendValueChannel(kMatAmbient, w(kMatAmbient), s.ambient, thread);
    BlendValueChannel(kMatSpecular, w(kMatSpecular), s.specular, thread);
    if (textured(kMatTrans))
        EvaluateOpacityRule(s.transparency, ValueChannel(kMatTrans).constantA, blended(kMatTrans));
    if (textured(kMatReflect))
        EvaluateReflectionRule(s, ValueChannel(kMatReflect).constantA, blended(kMatReflect));
    BlendBump(hit, s, w(kMatBump), thread);
    BlendValueChannel(kMatMetallic, w(kMatMetallic), s.metallic, thread);
    if (textured(kMatHTDensity))
        EvaluateOpacityRule(s.density, ValueChannel(kMatHTDensity).constantA, blended(kMatHTDensity));
}

namespace {

C3dVector EvaluateMaterialAtHit(const SRay& ray, C3dMaterial& material, SSurfaceSample& sample, bool threaded)
{
    SHitPoint hit;
    const SHitData& h = ray.hit;
    hit.worldPoint = h.worldPoint;
    hit.objectPoint = h.objectPoint;
    hit.normal = h.shadingNormal;
    hit.distance = ray.hitDistance;
    hit.u = h.u;
    hit.v = h.v;
    hit.tangentU = h.tangentU;
    hit.tangentV = h.tangentV;
    hit.object = ray.hitObject;
    hit.part = ray.hitPart;
    hit.shadingNormal = h.shadingNormal;
    // The side of the ray counts only for materials with the variant mapping; for the others the
    // factor is 1 and the offset vector is used as it is.
    const double side = material.Flags() & C3dMaterial::kMappingVariant ? double(ray.side) : 1.0;
    hit.objectNormal = C3dVector(ray.offsetVector.x * side, ray.offsetVector.y * side, ray.offsetVector.z * side);
    hit.curvature = ray.extraInput;
    // A ray without parameters gets a box whose top is at 0, which EvaluateHit_ turns into
    // altitude 0.
    static const SBoundingBox kNoSceneBounds{};
    const SBoundingBox& bounds = ray.parameters ? ray.parameters->worldBounds : kNoSceneBounds;
    if (threaded) {
        hit.threadIndex = ray.threadIndex;
        material.EvaluateHitMT(hit, sample, bounds);
    } else {
        material.EvaluateHitST(hit, sample, bounds);
    }
    // When the evaluation returns early, for a thread index without a slot or a material without a
    // cache, this is the ray's own shading normal, unbent.
    return hit.shadingNormal;
}

}  // namespace

C3dVector EvaluateMaterialAtHitST(const SRay& ray, C3dMaterial& material, SSurfaceSample& sample)
{
    return EvaluateMaterialAtHit(ray, material, sample, false);
}

C3dVector EvaluateMaterialAtHitMT(const SRay& ray, C3dMaterial& material, SSurfaceSample& sample)
{
    return EvaluateMaterialAtHit(ray, material, sample, true);
}
