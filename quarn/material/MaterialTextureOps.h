#pragma once
// What a material asks of the textures in its channels: counted references, equality, the
// texture as an animated entity and readying a procedural texture for evaluation. The texture
// code installs its operations once at start-up; until then a material treats its textures as
// opaque handles (nothing counted, equal only to themselves, no timelines).

#include <cstdint>

class CBaseTexture;
class C3dAnimBase;

class CMaterialTextureOps {
public:
    virtual ~CMaterialTextureOps() = default;

    virtual void Reference(CBaseTexture*) const {}
    // Gives up one reference; the texture is deleted with its last one.
    virtual void Release(CBaseTexture*) const {}
    virtual bool IsEqual(const CBaseTexture* a, const CBaseTexture* b) const { return a == b; }
    // The texture's entity part (its timelines and keys), or null.
    virtual C3dAnimBase* Entity(CBaseTexture*) const { return nullptr; }
    // The texture's type code ('vltx' procedural, 'pctx' picture); 0 when unknown.
    virtual uint32_t TypeCode(const CBaseTexture*) const { return 0; }
    // Readies a procedural texture for evaluation at hits.
    virtual void PrepareEvaluation(CBaseTexture*, bool) const {}
    // A new texture of the same kind and values, holding no reference; null when it cannot be
    // made (opaque handles cannot be duplicated).
    virtual CBaseTexture* Clone(const CBaseTexture*) const { return nullptr; }
    // Deletes a texture nothing refers to (a duplicate a failed copy leaves behind).
    virtual void Dispose(CBaseTexture*) const;
};

// The installed operations (the opaque-handle defaults when none is installed).
const CMaterialTextureOps& MaterialTextureOps();
// Installs ops (not owned; it must outlive every material); null restores the defaults.
void SetMaterialTextureOps(const CMaterialTextureOps* ops);
