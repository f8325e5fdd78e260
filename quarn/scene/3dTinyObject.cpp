/*
 * Remembers, for one small element, the last ray that missed its bounds and the last ray tested,
 * recognising a repeat by ray id and serial together. One set of four words serves single-threaded
 * callers; an array serves render threads through ThreadEntry_, which decides whether the ray's
 * thread has an entry. Neither set is copied into the other.
 */
#include "quarn/scene/3dTinyObject.h"

#include <cassert>
#include <new>

#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"

C3dTinyObject::C3dTinyObject(const C34Matrix& placement) : C3dTinyObject(placement, GetProcessorCount()) {}

// The inverse is computed once here; nothing later changes the placement.
C3dTinyObject::C3dTinyObject(const C34Matrix& placement, uint32_t processors)
    : matrix_(placement), inverseMatrix_(placement.Inverse())
{
    bounds_.min = C3dVector(0.0, 0.0, 0.0);
    bounds_.max = C3dVector(0.0, 0.0, 0.0);
    if (processors < 2)
        return;
    // Without the entries per-thread caching is only skipped.
    rayCacheMT_.reset(new (std::nothrow) SThreadCacheWords[processors]());
    // The count is set only when the array exists, so a nonzero threadEntries_ means that
    // rayCacheMT_ can be indexed.
    if (rayCacheMT_)
        threadEntries_ = processors;
}

C3dTinyObject::~C3dTinyObject() = default;

bool C3dTinyObject::IsRayCached(const SRay& ray) const
{
    return rayCache_[2] == ray.id && rayCache_[3] == ray.serial;
}

void C3dTinyObject::CacheRay(const SRay& ray)
{
    rayCache_[2] = ray.id;
    rayCache_[3] = ray.serial;
}

bool C3dTinyObject::IsBoundsMissCached(const SRay& ray) const
{
    return rayCache_[0] == ray.id && rayCache_[1] == ray.serial;
}

void C3dTinyObject::CacheBoundsMiss(const SRay& ray)
{
    rayCache_[0] = ray.id;
    rayCache_[1] = ray.serial;
}

void C3dTinyObject::ClearRayCache()
{
    for (uint32_t& word : rayCache_)
        word = 0;
}

bool C3dTinyObject::ThreadEntry_(const SRay& ray, uint32_t& entry) const
{
    if (!threadEntries_)
        return false;
    // With 8 entries, indices 0 to 7 pass.
    const bool inside = ray.threadIndex >= 0 && uint32_t(ray.threadIndex) < threadEntries_;
    assert(inside && "a ray's thread index lies outside the element's per-thread caches");
    if (!inside)
        return false;
    entry = uint32_t(ray.threadIndex);
    return true;
}

bool C3dTinyObject::IsRayCachedPerThread(const SRay& ray) const
{
    uint32_t t = 0;
    // ThreadEntry_ must come first: when it answers false, t is still 0 and there may be no array.
    return ThreadEntry_(ray, t) && rayCacheMT_[t].words[2] == ray.id && rayCacheMT_[t].words[3] == ray.serial;
}

void C3dTinyObject::CacheRayPerThread(const SRay& ray)
{
    uint32_t t = 0;
    if (!ThreadEntry_(ray, t))
        return;
    rayCacheMT_[t].words[2] = ray.id;
    rayCacheMT_[t].words[3] = ray.serial;
}

bool C3dTinyObject::IsBoundsMissCachedPerThread(const SRay& ray) const
{
    uint32_t t = 0;
    return ThreadEntry_(ray, t) && rayCacheMT_[t].words[0] == ray.id && rayCacheMT_[t].words[1] == ray.serial;
}

void C3dTinyObject::CacheBoundsMissPerThread(const SRay& ray)
{
    uint32_t t = 0;
    if (!ThreadEntry_(ray, t))
        return;
    rayCacheMT_[t].words[0] = ray.id;
    rayCacheMT_[t].words[1] = ray.serial;
}

void C3dTinyObject::ClearRayCacheForThread(int32_t thread)
{
    // Unlike a ray's index, a thread outside the entries is ignored here without an assertion.
    if (thread < 0 || uint32_t(thread) >= threadEntries_)
        return;
    for (uint32_t& word : rayCacheMT_[uint32_t(thread)].words)
        word = 0;
}
