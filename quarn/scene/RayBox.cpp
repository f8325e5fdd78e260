// RayBoxEntryExit (declared in Optimizer.h): the optimizers, the triangle caches and the
// meshes clip their rays to boxes with it.

#include "quarn/scene/Optimizer.h"

#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Ray.h"

bool RayBoxEntryExit(const SBoundingBox& box, const SRay& ray, double& nearT, double& farT, bool useObjectSpaceRay)
{
    const C3dVector& o = useObjectSpaceRay ? ray.objectOrigin : ray.origin;
    const C3dVector& d = useObjectSpaceRay ? ray.objectDirection : ray.direction;
#if defined(__SSE2__)
    if (gRayBoxVectorPath) {
        float n, f;
        if (!RayBoxDetail::EntryExitVector(box, o, d, ray.nearLimit, ray.nearestLimit, n, f))
            return false;
        nearT = n;
        farT = f;
        return true;
    }
#endif
    return RayBoxDetail::EntryExitDouble(box, o, d, ray.nearLimit, ray.nearestLimit, nearT, farT) != 0;
}
