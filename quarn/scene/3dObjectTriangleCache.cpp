// The ray tests of an object through its triangle cache: the nearest hit into the ray and the
// crossing of a boolean group member, in single-thread and thread-indexed forms. The cache is
// made on the first ray that needs it; a hit beyond the ray's current segment is held in the
// object's memo for the later call that reaches it.

#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/3dInstance.h"
#include "quarn/scene/3dObject.h"

namespace {

// Makes the object's cache when it has none yet: the object's builder fills it, then the cache
// takes its own copy of the material and the object's tolerance. With locked, the check and the
// build hold the triangle-grid build lock. Null when the object has no cache to build.
STriangleCache* EnsureObjectTriangleCache(C3dObject& object, bool locked)
{
    if (STriangleCache* cache = object.TriangleCache())
        return cache;
    const auto build = [&object]() {
        if (object.TriangleCache())
            return;
        const C3dAnimBase* material = object.Material();
        const float amount =
            material && STriangleCache::sDisplacementAmount ? STriangleCache::sDisplacementAmount(*material) : 0.0f;
        if (!object.BuildStaticGeometry(amount))
            return;
        STriangleCache* cache = object.TriangleCache();
        if (!cache)
            return;
        (void)cache->SetSource(material, &object);
        if (object.TriangleTolerance() != 0.0f)
            cache->SetTolerance(object.TriangleTolerance());
    };
    if (locked) {
        CFcSemaphoreHolder hold(STriangleCache::BuildLock());
        build();
    } else {
        build();
    }
    return object.TriangleCache();
}

// The hit block from a cache hit record: texture values and tangents when the ray asks for
// them, the object-space point and normal, and the world point and normals.
void FillHitFromCacheRecord(C3dObject& object, const SRay& ray, const STriangleCacheHit& record, SHitData& hit)
{
    const C3dVector& n = record.normal;
    if (ray.wantsTexture == 1) {
        hit.u = record.texS;
        hit.v = 1.0 - record.texT;
        const C3dVector facing = C3dVector::Dot(n, ray.direction) < 0.0 ? n : C3dVector(-n.x, -n.y, -n.z);
        const C3dVector side = (facing.x != 0.0 || facing.z != 0.0) ? C3dVector(0, 1, 0) : C3dVector(1, 0, 0);
        // tangent = -(facing x side)
        hit.tangentU = C3dVector(-(facing.y * side.z - facing.z * side.y), -(facing.z * side.x - facing.x * side.z),
                                 -(facing.x * side.y - facing.y * side.x));
        hit.tangentV = C3dVector(0, -1, 0);
    }
    hit.objectPoint = record.point;
    hit.objectNormal = n;
    object.GetWorldMatrix().TransformPoint(record.point, hit.worldPoint);
    object.GetInverseWorldMatrix().TransposeTransformVector(hit.worldNormal, n);
    hit.worldNormal.Normalize();
    hit.normal = hit.worldNormal;
    hit.shadingNormal = hit.worldNormal;
}

// An instance without a cache of its own answers through its master's cache, the master traced
// as the instance meanwhile. False in handled for any other object.
bool ForwardToInstanceMaster(C3dObject& object, SRay& ray, bool threadIndexed, bool& handled)
{
    handled = !object.TriangleCache() && (object.StateFlags() & C3dObject::kIsInstance);
    if (!handled)
        return false;
    C3dObject* master = object.InstanceMaster();
    if (!master || master == &object)
        return false;
    const int32_t thread = threadIndexed ? ray.threadIndex : -1;
    master->SetCurrentInstance(thread, &object);
    const bool hit = threadIndexed ? master->IntersectTriangleCacheMT(ray, false) : master->IntersectTriangleCache(ray, false);
    master->SetCurrentInstance(thread, nullptr);
    return hit;
}

// The object a ray is traced as (the instance the master is traced as, else the object) and the
// record where that one keeps its deferred hit.
C3dObject& CachePlaced(C3dObject& object, int32_t thread)
{
    C3dObject* instance = object.CurrentInstance(thread);
    return instance ? *instance : object;
}
STriangleCacheHit* CacheSavedRecord(C3dObject& placed, STriangleCache& cache, int32_t thread, uint32_t slot)
{
    if (auto* instance = dynamic_cast<C3dInstance*>(&placed); instance && instance->InstanceMaster())
        return instance->CacheSavedHit(thread);
    return &cache.savedHits[slot];
}

bool NearestThroughTriangleCache(C3dObject& object, SRay& ray, bool acceptAnyDistance, bool threadIndexed)
{
    if (threadIndexed && !ray.HasThreadSlot())
        return false;
    bool forwarded;
    const bool masterHit = ForwardToInstanceMaster(object, ray, threadIndexed, forwarded);
    if (forwarded)
        return masterHit;
    STriangleCache* cache = EnsureObjectTriangleCache(object, threadIndexed);
    const int32_t thread = RayThread(ray, threadIndexed);
    const uint32_t slot = threadIndexed ? uint32_t(ray.threadIndex) : 0;
    C3dObject& placed = CachePlaced(object, threadIndexed ? ray.threadIndex : -1);
    double* saved = threadIndexed ? placed.SavedHitDistanceMT(ray.threadIndex) : placed.SavedHitDistance();
    if (!cache) {
        MissRay(placed, ray, thread, true);
        return false;
    }
    STriangleCacheHit* savedRecord = CacheSavedRecord(placed, *cache, threadIndexed ? ray.threadIndex : -1, slot);
    if (!savedRecord)
        saved = nullptr;
    STriangleCacheHit record;
    if (saved && HoldsSavedHit(placed, ray, thread)) {
        const double d = *saved;
        if (d <= ray.nearLimit || d >= ray.farLimit) {
            ray.CountMiss();
            return false;
        }
        record = *savedRecord;
    } else {
        TakeRayIntoObjectSpace(placed, ray);
        const bool found = threadIndexed ? cache->NearestHitMT(ray) : cache->NearestHitST(ray);
        if (!found) {
            MissRay(placed, ray, thread, true);
            return false;
        }
        record = cache->hits[slot];
    }
    const double d = record.distance;
    if (!acceptAnyDistance) {
        if (ray.nearLimit > d || (d > ray.farLimit && d > ray.nearestLimit) || (d > ray.farLimit && !saved)) {
            MissRay(placed, ray, thread, true);
            return false;
        }
        if (d > ray.farLimit) {
            // Held for the later segment of the ray that reaches it.
            if (threadIndexed)
                placed.CacheObjectRayPerThread(ray);
            else
                placed.CacheObjectRay(ray);
            *savedRecord = record;
            *saved = d;
            ray.nearestLimit = d;
            ray.CountMiss();
            return false;
        }
    }
    ray.hitDistance = d;
    ray.hitObject = &placed;
    ray.subObject[0] = ray.subObject[1] = 0;
    FillHitFromCacheRecord(placed, ray, record, ray.hit);
    ray.CountHit();
    return true;
}

bool CrossingThroughTriangleCache(C3dObject& object, SRay& ray, SCrossing& crossing, bool threadIndexed)
{
    if (threadIndexed && !ray.HasThreadSlot())
        return false;
    if (!object.TriangleCache() && (object.StateFlags() & C3dObject::kIsInstance)) {
        // An instance without its own cache answers through its master's nearest hit, which
        // fills the ray; the crossing stays as it was.
        bool forwarded = false;
        return ForwardToInstanceMaster(object, ray, threadIndexed, forwarded);
    }
    // The single-thread crossing form also runs beside render threads (in boolean groups), so
    // its build holds the lock as well.
    STriangleCache* cache = EnsureObjectTriangleCache(object, true);
    if (!cache)
        return false;
    C3dObject& placed = CachePlaced(object, threadIndexed ? ray.threadIndex : -1);
    TakeRayIntoObjectSpace(placed, ray);
    if (!(threadIndexed ? cache->NearestHitMT(ray) : cache->NearestHitST(ray)))
        return false;
    const STriangleCacheHit& record = cache->hits[threadIndexed ? uint32_t(ray.threadIndex) : 0];
    crossing.distance = record.distance;
    crossing.object = &placed;
    FillHitFromCacheRecord(placed, ray, record, crossing.hit);
    return true;
}

} // namespace

bool C3dObject::IntersectTriangleCache(SRay& ray, bool acceptAnyDistance)
{
    return NearestThroughTriangleCache(*this, ray, acceptAnyDistance, false);
}

bool C3dObject::CrossingFromTriangleCache(SRay& ray, SCrossing& crossing)
{
    return CrossingThroughTriangleCache(*this, ray, crossing, false);
}

bool C3dObject::IntersectTriangleCacheMT(SRay& ray, bool acceptAnyDistance)
{
    return NearestThroughTriangleCache(*this, ray, acceptAnyDistance, true);
}

bool C3dObject::CrossingFromTriangleCacheMT(SRay& ray, SCrossing& crossing)
{
    return CrossingThroughTriangleCache(*this, ray, crossing, true);
}
