#pragma once
// Texture mapping at a hit: the mapping modes that turn a hit into a texture's coordinates and
// surface tangents, before the texture answers the sample. Nothing allocates; the matrices are
// built on the stack for each texture and hit.

#include <cstdint>

#include "quarn/material/BaseTexture.h"
#include "quarn/material/MaterialHit.h"

// Clears and fills the sample's coordinates and tangents by the texture's mapping mode (0-16;
// others leave them 0), then folds them (mirror or tile) unless the mode stops early.
// variantClear: the material's mapping variant flag is not set.
void ComputeTextureMapping(STextureSample& sample, const SHitPoint& hit, CBaseTexture& texture, bool variantClear);
// The same coordinates with the older mapping's world-space tangents.
void ComputeTextureMappingAlt(const SHitPoint& hit, STextureSample& sample, CBaseTexture& texture);

// Four lattice noises of the point at growing scales, turned and weighted (the random mapping).
double NoiseOctaves4(double x, double y, double z, int32_t selector);
