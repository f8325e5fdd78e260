/*
 * Works slot by slot, making a missing preview texture before copying into it, so an error at slot
 * 1 leaves slot 0 already updated.
 */
#include "quarn/sky/SkyPreview.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/sky/3dSky.h"

int32_t EnsurePreviewCloudTextures(C3dSky& preview, const C3dSky& sky)
{
    for (uint32_t i = 0; i < 2; ++i) {
        if (!preview.CloudTextures[i]) {
            auto* texture = new (std::nothrow) C3dTexture;
            if (!texture || !texture->IsValid()) {
                // Deleting null does nothing, so one branch serves both failures.
                delete texture;
                return kErrOutOfMemory;
            }
            preview.SetTexture(i, texture);
        }
        if (const C3dTexture* source = sky.CloudTextures[i])
            if (int32_t err = source->CopyValuesTo(preview.CloudTextures[i]))
                return err;
    }
    return kNoErr;
}
