/*
 * Lets a displaced triangle cache sample a material without a ray: a hit is filled in from the
 * owner's surface at (u, v), the mapping turns it into texture coordinates, and the texture's
 * answer is reduced to one number. The caches reach both functions through static pointers, which
 * InstallMaterialDisplacement sets.
 */
#include "quarn/material/MaterialDisplacement.h"

#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/material/TextureMapping.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// The material's flag: its value channels take a texture's single value, not its colour.
constexpr uint32_t kDisplacementSingleValue = 0x10000000u;

} // namespace

bool MaterialDisplacementValue(const C3dAnimBase& base, C3dObject& owner, double u, double v, double& value)
{
    const auto* material = dynamic_cast<const C3dMaterial*>(&base);
    if (!material)
        return false;
    CBaseTexture* texture = material->ChannelTextures(kMatDisplace)[0];
    if (!texture)
        return false;
    SHitPoint hit;
    if (!owner.UVToPoint(u, v, hit.objectPoint, 0))
        return false;
    // The normal is asked for at the point UVToPoint has just found, so that call must have
    // succeeded; both use index 0.
    owner.NormalAt(hit.normal, hit.objectPoint, 0);
    owner.GetWorldMatrix().TransformPoint(hit.objectPoint, hit.worldPoint);
    hit.shadingNormal = hit.normal;
    hit.objectNormal = hit.normal;
    hit.u = u;
    hit.v = v;
    hit.object = &owner;

    STextureSample sample;
    ClearTextureSample(sample);
    // These are the flag tests of C3dMaterial::MapTextures_; keep them in step, or the
    // displacement would be mapped differently from the shading textures.
    if (material->Flags() & C3dMaterial::kOlderMapping)
        ComputeTextureMappingAlt(hit, sample, *texture);
    else
        ComputeTextureMapping(sample, hit, *texture, !(material->Flags() & C3dMaterial::kMappingVariant));
    // Caches are refined from the render threads under the build lock; the threaded evaluation
    // then uses the first thread's slots.
    if (GetProcessorCount() > 1)
        texture->SampleMT(sample, hit.normal, 0);
    else
        texture->SampleST(sample, hit.normal);
    // A colour of (0.2, 0.4, 0.9) gives 1.5 / 3 = 0.5.
    if (material->Flags() & kDisplacementSingleValue)
        value = sample.value;
    else
        value = (double(sample.colour.r) + double(sample.colour.g) + double(sample.colour.b)) / 3.0;
    return true;
}

float MaterialDisplacementAmount(const C3dAnimBase& base)
{
    const auto* material = dynamic_cast<const C3dMaterial*>(&base);
    return material ? material->ValueChannel(kMatDisplace).constantA : 0.0f;
}

void InstallMaterialDisplacement()
{
    STriangleCache::sDisplacementValue = &MaterialDisplacementValue;
    STriangleCache::sDisplacementAmount = &MaterialDisplacementAmount;
}
