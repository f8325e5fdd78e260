/*
 * Allocates the material's texture on first request with a non-throwing new, and binds it only
 * when one exists.
 */
#include "garnet/kernel/GarnetMaterial.h"

#include <new>

CGarnetTexture* CGarnetMaterial::CreateEmptyTexture()
{
    if (!texture_)
        texture_ = CRef<CGarnetTexture>(new (std::nothrow) CGarnetTexture());
    return texture_.Get();
}

void CGarnetMaterial::AttachTexture()
{
    if (CGarnetTexture* texture = texture_.Get())
        texture->ActiveTexture();
}
