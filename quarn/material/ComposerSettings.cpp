/*
 * Changes one state bit of an object and the mode of a triangle cache.
 */
#include "quarn/material/ComposerSettings.h"

#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/3dObject.h"

void SetObjectFlaggedLight(C3dObject* object, int32_t value)
{
    C3dObject::SetStateFlags(C3dObject::kFlaggedLight, object, value != 0);
}

void SetTriangleCacheMode(STriangleCache& cache, int32_t mode)
{
    if (mode == cache.mode)
        return;
    // Asking for 7 stores 1, and the flags clear even if 1 was current.
    cache.mode = mode < 6 ? mode : 1;
    cache.built = 0;
    cache.derivedBuilt = 0;
}
