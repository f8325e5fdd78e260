/*
 * Tests a ray against the radius-1 sphere in an object's own space. The nearest-hit path answers
 * from a kept distance when the object already holds one for this ray; otherwise it solves the
 * crossings and writes a hit, keeps the distance for a later segment or records a miss. The pair
 * path ignores the ray's limits and the kept distance.
 */
#include "quarn/geometry/UnitSphereRays.h"

#include <cmath>

#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dObject.h"

bool UnitSphereCrossings(const SRay& ray, double& nearT, double& farT)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    // c and h are lengths along the normalised direction; the second multiplication by invLength
    // turns them into multiples of d, which need not be a unit vector. With o = (0, 0, -3) and d =
    // (0, 0, 2), invLength is 0.5, c is 3 and h is 1, giving nearT = 1 and farT = 2.
    const double invLength = 1.0 / d.Length();
    const double c = invLength * -(d.x * o.x + d.y * o.y + d.z * o.z);
    const double h2 = 1.0 - (o.x * o.x + o.y * o.y + o.z * o.z - c * c);
    // Also false for a NaN: a frame scaled to nothing has no inverse, and the ray taken through
    // it has no numbers left.
    if (!(h2 >= 0.0))
        return false;
    const double h = std::sqrt(h2);
    nearT = (c - h) * invLength;
    farT = (c + h) * invLength;
    return true;
}

C3dVector ObjectRayPoint(const SRay& ray, double t)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    return C3dVector(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
}

namespace {
bool WriteUnitSphereHit_(C3dObject& object, SRay& ray, double t, const STextureValues* texture)
{
    const C3dVector p = ObjectRayPoint(ray, t);
    if (texture)
        WriteRayHit(object, ray, t, p, p, *texture);
    else
        WriteRayHit(object, ray, t, p, p, -1);
    return true;
}
} // namespace

bool UnitSphereNearestHit(C3dObject& object, SRay& ray, int32_t thread, double* saved,
                          const STextureValues* texture)
{
    TakeRayIntoObjectSpace(object, ray);
    if (HoldsSavedHit(object, ray, thread)) {
        // Outside the segment the distance is left as it is, so a later segment can still take it.
        if (saved && *saved >= ray.nearLimit && *saved <= ray.farLimit)
            return WriteUnitSphereHit_(object, ray, *saved, texture);
        ray.CountMiss();
        return false;
    }
    double nearT = 0.0, farT = 0.0;
    if (!UnitSphereCrossings(ray, nearT, farT)) {
        MissRay(object, ray, thread, true);
        return false;
    }
    // A crossing at or beyond the far limit is held when the look-ahead still reaches it.
    auto holdOrMiss = [&](double t) {
        if (t > ray.nearestLimit || !saved) {
            MissRay(object, ray, thread, true);
            return false;
        }
        if (thread < 0)
            object.CacheObjectRay(ray);
        else
            object.CacheObjectRayPerThread(ray);
        *saved = t;
        // Drawing the look-ahead in to t means a farther crossing tested later against this limit
        // is not held; this segment itself still counts a miss.
        ray.nearestLimit = t;
        ray.CountMiss();
        return false;
    };
    double t = nearT;
    if (nearT >= ray.farLimit)
        return holdOrMiss(nearT);
    if (nearT <= ray.nearLimit) {
        // The ray starts inside the sphere (or the near crossing lies behind the range).
        if (farT <= ray.nearLimit) {
            MissRay(object, ray, thread, true);
            return false;
        }
        if (farT >= ray.farLimit)
            return holdOrMiss(farT);
        t = farT;
    }
    return WriteUnitSphereHit_(object, ray, t, texture);
}

bool UnitSphereCrossingPair(C3dObject& object, SRay& ray, SCrossing out[2])
{
    TakeRayIntoObjectSpace(object, ray);
    double t[2] = {0.0, 0.0};
    if (!UnitSphereCrossings(ray, t[0], t[1]))
        return false;
    for (int i = 0; i < 2; ++i) {
        const C3dVector p = ObjectRayPoint(ray, t[i]);
        out[i] = MakeCrossing(object, ray, t[i], p, p,
                              ray.wantsTexture == 1 ? SphereTextureValues(p, -1) : STextureValues());
    }
    return true;
}
