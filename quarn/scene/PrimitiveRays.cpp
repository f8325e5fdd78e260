/*
 * Turns the distances a shape's ray test finds into results: a verdict on one candidate, a hit
 * written into the ray, or crossings put in a list. ChooseHitCandidate judges a distance against
 * the ray's limits and, for a deferred one, caches the ray and tightens its nearest limit.
 * WriteRayHit and MakeCrossing share FillHitData_, so a ray's hit and a listed crossing carry the
 * same points, normals and texture values. AddCrossingsAscending merges finished crossings by
 * distance through InsertHitRecords.
 */
#include "quarn/scene/PrimitiveRays.h"

#include "quarn/scene/3dObject.h"

bool InsertHitRecords(uint32_t n, CCrossingList& list, uint32_t index, const SCrossing* source)
{
    if (n == 0)
        return true;
    // An index past the end appends.
    const uint32_t at = index < list.Used() ? index : list.Used();
    if (!list.Insert(at, nullptr, n))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        *list[at + i] = source ? source[i] : SCrossing();
    return true;
}

EHitChoice ChooseHitCandidate(C3dObject& object, SRay& ray, int32_t thread, double d, double* savedDistance,
                              bool acceptAtFar)
{
    // The near limit is exclusive, and the far one too unless acceptAtFar is set: with limits 0
    // and 10, a distance of 10 hits only with acceptAtFar and 0 never does.
    if (d > ray.nearLimit && (d < ray.farLimit || (acceptAtFar && d == ray.farLimit)))
        return EHitChoice::kHit;
    // Counted for deferred candidates as well as for plain misses.
    ray.CountMiss();
    if (!savedDistance)
        return EHitChoice::kMissed;
    // With far 10 and nearest 50, a distance of 20 is deferred and lowers nearest to 20, so a
    // later 30 is a miss while another 20 is deferred again.
    if (d > ray.farLimit && d <= ray.nearestLimit) {
        // A negative thread selects the object's single cache. Either call sees the ray before its
        // nearest limit is lowered.
        if (thread < 0)
            object.CacheObjectRay(ray);
        else
            object.CacheObjectRayPerThread(ray);
        *savedDistance = d;
        ray.nearestLimit = d;
        return EHitChoice::kDeferred;
    }
    MarkRayMissed(object, ray, thread);
    return EHitChoice::kMissed;
}

namespace {
// Fills the hit block from the object-space point and normal; the texture values come from the
// shape's own values when given, else from its PointToUV on the patch.
void FillHitData_(C3dObject& object, bool wantsTexture, SHitData& hit, const C3dVector& objectPoint,
                  const C3dVector& objectNormal, int32_t patch, const STextureValues* texture = nullptr)
{
    hit.objectPoint = objectPoint;
    if (wantsTexture && texture) {
        hit.u = texture->u;
        hit.v = texture->v;
        hit.tangentU = texture->tangentU;
        hit.tangentV = texture->tangentV;
    } else if (wantsTexture) {
        object.PointToUV(objectPoint, hit.u, hit.v, hit.tangentU, hit.tangentV, patch);
    }
    hit.objectNormal = objectNormal;
    object.GetWorldMatrix().TransformPoint(objectPoint, hit.worldPoint);
    // Normals go through the transpose of the inverse so that they stay perpendicular under uneven
    // scaling: with x scaled by 2, (1, 1, 0) becomes (0.5, 1, 0), hence the normalising below.
    object.GetInverseWorldMatrix().TransposeTransformVector(hit.worldNormal, objectNormal);
    hit.worldNormal.Normalize();
    // Both start as the geometric world normal.
    hit.normal = hit.worldNormal;
    hit.shadingNormal = hit.worldNormal;
}
} // namespace

namespace {
void WriteRayHitWith_(C3dObject& object, SRay& ray, double d, const C3dVector& objectPoint,
                      const C3dVector& objectNormal, int32_t patch, const STextureValues* texture)
{
    ray.hitDistance = d;
    ray.hitObject = &object;
    // Cleared so that no sub-object of an earlier hit stays with this one.
    ray.subObject[0] = ray.subObject[1] = 0;
    FillHitData_(object, ray.wantsTexture == 1, ray.hit, objectPoint, objectNormal, patch, texture);
    ray.CountHit();
}

SCrossing MakeCrossingWith_(C3dObject& object, const SRay& ray, double d, const C3dVector& objectPoint,
                            const C3dVector& objectNormal, int32_t patch, const STextureValues* texture)
{
    // The ray is const here: unlike WriteRayHitWith_, this counts no hit and leaves the ray's own
    // hit alone.
    SCrossing c;
    c.distance = d;
    c.object = &object;
    FillHitData_(object, ray.wantsTexture == 1, c.hit, objectPoint, objectNormal, patch, texture);
    c.valid = 1;
    c.shadingObject = &object;
    c.sourceObject = &object;
    return c;
}
} // namespace

void WriteRayHit(C3dObject& object, SRay& ray, double d, const C3dVector& objectPoint,
                 const C3dVector& objectNormal, int32_t patch)
{
    WriteRayHitWith_(object, ray, d, objectPoint, objectNormal, patch, nullptr);
}

void WriteRayHit(C3dObject& object, SRay& ray, double d, const C3dVector& objectPoint,
                 const C3dVector& objectNormal, const STextureValues& texture)
{
    // The patch only matters to PointToUV, which is not called when texture values are supplied,
    // so 0 will do.
    WriteRayHitWith_(object, ray, d, objectPoint, objectNormal, 0, &texture);
}

SCrossing MakeCrossing(C3dObject& object, const SRay& ray, double d, const C3dVector& objectPoint,
                       const C3dVector& objectNormal, int32_t patch)
{
    return MakeCrossingWith_(object, ray, d, objectPoint, objectNormal, patch, nullptr);
}

SCrossing MakeCrossing(C3dObject& object, const SRay& ray, double d, const C3dVector& objectPoint,
                       const C3dVector& objectNormal, const STextureValues& texture)
{
    return MakeCrossingWith_(object, ray, d, objectPoint, objectNormal, 0, &texture);
}

void AddCrossingsAscending(C3dObject& object, SRay& ray, int32_t thread, const SCrossing* crossings, uint32_t n)
{
    CCrossingList* list = thread < 0 ? &object.Crossings() : object.CrossingsForThread(thread);
    if (!list) {
        ray.CountFailure();
        return;
    }
    // Sorting starts at this call's first record; entries already in the list are neither compared
    // nor moved.
    const uint32_t first = list->Used();
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t at = first;
        // Passing equal distances keeps their input order: 5, 2, 5 ends as 2, first 5, second 5.
        while (at < list->Used() && !(crossings[i].distance < (*list)[at]->distance))
            ++at;
        if (!InsertHitRecords(1, *list, at, &crossings[i])) {
            // Crossings inserted before the failure stay in the list; the rest are dropped.
            ray.CountFailure();
            return;
        }
    }
}
