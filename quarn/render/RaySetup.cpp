/*
 * Starts a ray record from scratch for the single-thread and the thread-indexed path. Both entry
 * points run the same inlined set-up and differ in the counter they advance and the thread index
 * they store. The set-up rebuilds the record, copies the arguments in, draws an identity and then,
 * given a parent, overwrites the inheritable fields with the parent's. Identities are unique per
 * counter, not across counters.
 */
#include "quarn/render/RaySetup.h"

#include <cassert>
#include <new>
#include <type_traits>

SRayIdentityCounter gRayIdentityST;
SRayIdentityCounter gRayIdentityMT[kRenderThreadSlots];

namespace {

// In line in both entry points: a call more per ray costs a fair share of the set-up itself.
inline __attribute__((always_inline)) void SetUpRayFields(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                    const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                    C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum, int32_t threadIndex,
                    SRayIdentityCounter& counter)
{
    // Built in place: assigning a fresh record would build it aside and copy all of it.
    static_assert(std::is_trivially_destructible_v<SRay>);
    // The old contents of the ray end here, before the arguments are read. So origin, direction,
    // the colours and the parent must not refer to this same record or its fields.
    new (&ray) SRay;
    ray.origin = origin;
    ray.direction = direction;
    ray.threadIndex = threadIndex;
    ray.nearLimit = limits.nearLimit;
    ray.farLimit = limits.farLimit;
    ray.nearestLimit = limits.farLimit;
    ray.treeOrigin = origin;
    ray.parent = parent;
    ray.colorFilter = colorFilter;
    ray.importance = importance;
    ray.enclosingObject = mediumObject;
    ray.enclosingMember = mediumPart;
    ray.stratum = stratum;

    // The step comes before the read, so the first ray of a counter gets generation 0, serial 1.
    // After serial 0xFFFFFFFF the next ray gets the next generation with serial 0.
    counter.Advance();
    ray.id = counter.generation;
    ray.serial = counter.serial;

    // A ray without a parent keeps the starting values of the fields below, until its caller sets
    // them.
    if (!parent)
        return;
    ray.parameters = parent->parameters;
    ray.counted = parent->counted;
    ray.shadow = parent->shadow;
    ray.pick = parent->pick;
    ray.lightVolume = parent->lightVolume;
    ray.selectedOnly = parent->selectedOnly;
    ray.unselectedOnly = parent->unselectedOnly;
    ray.includeLocked = parent->includeLocked;
    ray.spareFlags[0] = parent->spareFlags[0];
    ray.spareFlags[1] = parent->spareFlags[1];
    ray.bounceCount = parent->bounceCount;
    ray.totalReflectionCount = parent->totalReflectionCount;
    ray.rayBudget = parent->rayBudget;
    ray.statistics = parent->statistics;
    ray.depth = parent->depth + 1;
}

}  // namespace

SRay& InitRayST(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum)
{
    SetUpRayFields(origin, direction, ray, parent, colorFilter, importance, limits, mediumObject, mediumPart, stratum,
                   0, gRayIdentityST);
    return ray;
}

SRay& InitRayMT(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum, int32_t threadIndex)
{
    assert(threadIndex >= 0 && uint32_t(threadIndex) < kRenderThreadSlots && "a thread index outside 0..7");
    // With asserts compiled out, this keeps the array access in bounds: -1 becomes 4294967295 as
    // unsigned, fails the test and selects slot 0. The ray still stores the index as passed.
    const uint32_t slot = uint32_t(threadIndex) < kRenderThreadSlots ? uint32_t(threadIndex) : 0;
    SetUpRayFields(origin, direction, ray, parent, colorFilter, importance, limits, mediumObject, mediumPart, stratum,
                   threadIndex, gRayIdentityMT[slot]);
    return ray;
}
