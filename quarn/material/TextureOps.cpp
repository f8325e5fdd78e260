/*
 * Implements the material's texture operations by forwarding them to the texture classes, mostly
 * with null tolerated. One constant instance is both returned directly and installed by address.
 */
#include "quarn/material/TextureOps.h"

#include "quarn/material/3dTexture.h"
#include "quarn/material/MaterialTextureOps.h"

namespace {

class CBaseTextureOps final : public CMaterialTextureOps {
public:
    void Reference(CBaseTexture* t) const override
    {
        if (t)
            t->Reference();
    }
    void Release(CBaseTexture* t) const override
    {
        // Unreference reports when the last reference has gone; the texture is then deleted, so
        // the caller must not use the pointer afterwards.
        if (t && t->Unreference())
            delete t;
    }
    bool IsEqual(const CBaseTexture* a, const CBaseTexture* b) const override
    {
        // Two nulls count as equal, a null and a texture do not.
        return a == b || (a && b && a->IsEqual(b));
    }
    C3dAnimBase* Entity(CBaseTexture* t) const override { return t; }
    uint32_t TypeCode(const CBaseTexture* t) const override { return t ? t->TypeCode() : 0; }
    void PrepareEvaluation(CBaseTexture* t, bool keepGradientFlags) const override
    {
        // Textures that are not procedural, and null, fail the cast and need no preparation.
        if (auto* procedural = dynamic_cast<C3dTexture*>(t))
            procedural->PrepareEvaluation(keepGradientFlags);
    }
    CBaseTexture* Clone(const CBaseTexture* t) const override { return t ? t->Clone() : nullptr; }
};

const CBaseTextureOps gBaseTextureOps;

}  // namespace

const CMaterialTextureOps& BaseTextureOps() { return gBaseTextureOps; }

void InstallBaseTextureOps() { SetMaterialTextureOps(&gBaseTextureOps); }
