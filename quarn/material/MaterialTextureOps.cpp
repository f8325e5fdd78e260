#include "quarn/material/MaterialTextureOps.h"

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
