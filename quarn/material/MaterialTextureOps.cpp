#include "quarn/material/MaterialTextureOps.h"

#include "quarn/material/BaseTexture.h"

namespace {

const CMaterialTextureOps gOpaqueTextureOps;
const CMaterialTextureOps* gInstalledTextureOps = nullptr;

}  // namespace

const CMaterialTextureOps& MaterialTextureOps()
{
    return gInstalledTextureOps ? *gInstalledTextureOps : gOpaqueTextureOps;
}

void SetMaterialTextureOps(const CMaterialTextureOps* ops)
{
    gInstalledTextureOps = ops;
}

void CMaterialTextureOps::Dispose(CBaseTexture* texture) const
{
    if (texture)
        DisposeObject(texture);
}
