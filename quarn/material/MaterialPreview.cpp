// C3dMaterial: its kernel material for the OpenGL preview, refreshed from the channels when the
// material's preview is stale: transparency, the four colours and the shininess, and a texture
// baked over the object when the material holds procedural or picture textures.

#include "quarn/material/Material.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "garnet/kernel/GarnetMaterial.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/MaterialPreviewBake.h"

namespace {

constexpr uint32_t kPreviewProcedural = FourCC("vltx");
constexpr uint32_t kPreviewPicture = FourCC("pctx");
// Channel numbers 0 to 14 have texture slots, six colour channels followed by nine value channels;
// the numbers above them are not scanned.
constexpr int32_t kPreviewChannelRecords = 15;

// Clamped to 0..1, then raised to 0.625 (the preview's gamma).
CRGBAColor PreviewGamma(const CRGBAColor& c)
{
    // 0 and 1 stay as they are and 0.25 rises to about 0.42. Alpha is passed through untouched, so
    // the curve does not alter the transparency.
    auto g = [](float v) { return std::pow(std::clamp(v, 0.0f, 1.0f), 0.625f); };
    return CRGBAColor(g(c.r), g(c.g), g(c.b), c.a);
}

} // namespace

CGarnetMaterial* C3dMaterial::EnsureGarnetMaterial()
{
    // Made on first use without throwing; after a failed allocation the result is null, and
    // callers have to check for it.
    if (!previewMaterial_)
        SetPreviewMaterial(new (std::nothrow) CGarnetMaterial);
    return previewMaterial_;
}

bool C3dMaterial::HasAnyChannelTexture() const
{
    for (int32_t c = 0; c < kPreviewChannelRecords; ++c)
        for (const CBaseTexture* t : ChannelTextures(c))
            if (t)
                return true;
    return false;
}

float C3dMaterial::PreviewTransparency() const
{
    float t = ValueChannel(kMatTrans).constantA;
    const bool byBrightness = (flags_ & kAlphaByBrightness) != 0;
    // A constant of 0.5 gives 0.2. A constant of 0 with a texture mode set is first lifted to 0.2
    // and gives 0.08, so a textured transparency still shows. With neither a constant, a mode nor
    // the flag, the result stays 0.
    if (t > 0.0f || ChannelMode(kMatTrans) != 0 || byBrightness) {
        if (byBrightness || t < 0.01f)
            t += 0.2f;
        t *= 0.4f;
    }
    return t;
}

CRGBAColor C3dMaterial::PreviewDiffuseColor(float transparency) const
{
    // A textured diffuse colour is replaced by white here, so the channel's constant does not tint
    // the preview.
    const C3dColor c = ChannelMode(kMatDiffuseC) != 0 ? C3dColor(1.0f, 1.0f, 1.0f) : ColorChannel(kMatDiffuseC).constantA;
    const C3dColor tc = ColorChannel(kMatTransC).constantA;
    // k grows with refract: 0 at 1 or below, about 0.78 at 1.5. At 0 the transmitted part of the
    // sum below vanishes.
    const float k = 1.0f - std::exp(-3.0f * std::max(0.0f, refract - 1.0f));
    const float diffuse = ValueChannel(kMatDiffuse).constantA;
    const float trans = ValueChannel(kMatTrans).constantA;
    const float reflect = ValueChannel(kMatReflect).constantA;
    const float metallic = ValueChannel(kMatMetallic).constantA;
    const float cc[3] = {c.r, c.g, c.b}, tt[3] = {tc.r, tc.g, tc.b};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        const float f = tt[i] + (cc[i] - tt[i]) * k;
        // Metallic pulls the reflected part towards the diffuse colour: a component of 0.5 at
        // metallic 1 gives weight 0.5, at metallic 0 weight 1.
        const float w = metallic > 0.0f ? 1.0f - (1.0f - cc[i]) * metallic : 1.0f;
        out[i] = cc[i] * diffuse + tt[i] * f * trans * k + reflect * w;
    }
    // With a texture in any channel the material colour is opaque; the baked texels carry an alpha
    // of their own.
    const float alpha = HasAnyChannelTexture() ? 1.0f : 1.0f - transparency;
    return CRGBAColor(out[0], out[1], out[2], alpha);
}

CRGBAColor C3dMaterial::PreviewSpecularColor() const
{
    const float s = ValueChannel(kMatSpecular).constantA;
    const float metallic = ValueChannel(kMatMetallic).constantA;
    const C3dColor d = ColorChannel(kMatDiffuseC).constantA;
    const C3dColor sc = ColorChannel(kMatSpecularC).constantA;
    const float dd[3] = {d.r, d.g, d.b}, ss[3] = {sc.r, sc.g, sc.b};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        // With s 0.8, metallic 0.5 and a diffuse component of 0.2 the weight is 0.8 * (1 - 0.5 *
        // 0.8) = 0.48.
        const float weight = s <= 0.0f ? 0.0f : metallic == 0.0f ? s : s * (1.0f - metallic * (1.0f - dd[i]));
        out[i] = weight * ss[i];
    }
    return CRGBAColor(out[0], out[1], out[2], 1.0f);
}

CRGBAColor C3dMaterial::PreviewEmissiveColor() const
{
    const float metallic = ValueChannel(kMatMetallic).constantA;
    // Only a metallic material glows, by at most a fifth of full brightness for diffuse components
    // up to 1: metallic 1 with a component of 0.5 gives 0.1.
    if (!(metallic > 0.0f))
        return CRGBAColor(0.0f, 0.0f, 0.0f, 1.0f);
    const C3dColor d = ColorChannel(kMatDiffuseC).constantA;
    return CRGBAColor(0.2f * (1.0f - metallic * (1.0f - d.r)), 0.2f * (1.0f - metallic * (1.0f - d.g)),
                      0.2f * (1.0f - metallic * (1.0f - d.b)), 1.0f);
}

CGarnetMaterial* C3dMaterial::RefreshPreviewKernelMaterial(C3dObject& object)
{
    // Nothing is recomputed until the stale flag is set again. If the allocation below fails, the
    // flag stays set and the next call tries once more.
    if (!previewStale_)
        return previewMaterial_;
    CGarnetMaterial* kernel = EnsureGarnetMaterial();
    if (!kernel)
        return nullptr;
    // The same value feeds the kernel's transparency and the alpha of the diffuse colour, so it is
    // worked out once.
    const float t = PreviewTransparency();
    kernel->SetTransparency(t);
    kernel->SetDiffuse(PreviewGamma(PreviewDiffuseColor(t)));
    const float ambient = ValueChannel(kMatAmbient).constantA;
    const C3dColor ac = ColorChannel(kMatAmbientC).constantA;
    kernel->SetAmbient(CRGBAColor(ambient * ac.r, ambient * ac.g, ambient * ac.b, 1.0f));
    kernel->SetSpecular(PreviewGamma(PreviewSpecularColor()));
    kernel->SetEmissive(PreviewGamma(PreviewEmissiveColor()));
    // The exponent sum of a very glossy material would make the shininess negative, which the
    // kernel cannot send: it is kept within 0..1 (the kernel's range).
    const C3dColor e = ColorChannel(kMatSpecExp).constantA;
    kernel->SetShininess(std::clamp((1.0f - (e.r + e.g + e.b) * 0.333333f) * 1024.0f, 0.0f, 1.0f));

    // Only these two texture types call for a bake; the search ends at the first channel that has
    // one.
    bool baked = false;
    for (int32_t c = 0; c < kPreviewChannelRecords && !baked; ++c)
        for (const CBaseTexture* texture : ChannelTextures(c))
            if (texture && (texture->TypeCode() == kPreviewProcedural || texture->TypeCode() == kPreviewPicture))
                baked = true;
    if (CGarnetTexture* texture = kernel->CreateEmptyTexture()) {
        // An object that was baked earlier but no longer needs it has its texture released, so the
        // old picture does not stay on it.
        if (!baked) {
            texture->ReleaseTexture();
        } else {
            BakePreviewTexture(*this, *texture, object);
            texture->GenerateTexture();
        }
    }
    previewStale_ = 0;
    return kernel;
}
