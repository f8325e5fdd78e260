#pragma once
// Ray set-up: a ray's fields take their starting values, it inherits what its parent passes
// down, and it takes a fresh identity from the counter of its path. The single-thread path has
// one counter; the thread-indexed path one per render thread, so threads never share a word.

#include <cassert>
#include <cstdint>
#include <new>
#include <type_traits>

#include "quarn/scene/Ray.h"
#include "quarn/scene/ThreadSpacing.h"

// A ray identity counter: the generation word, then the serial word. Advancing it steps the
// 64-bit value they form.
struct alignas(64) SRayIdentityCounter {
    uint32_t generation = 0;
    uint32_t serial = 0;

    void Advance()
    {
        if (serial == 0xFFFFFFFFu) {
            ++generation;
            serial = 0;
        } else {
            ++serial;
        }
    }
};

// The counters of the single-thread path and of the render threads, each render thread's on a
// page of its own. They start at 0 with the program and nothing resets them.
extern SRayIdentityCounter gRayIdentityST;
extern CPagedThreadArray<SRayIdentityCounter, kRenderThreadSlots> gRayIdentityMT;

// Gives the ray the next identity of its path (thread -1: the single-thread path's counter, else
// the render thread's): an identity no ray has had before, for a working copy of a ray that must
// never find the memos its original or any other ray left.
inline void TakeNextRayIdentity(SRay& ray, int32_t thread)
{
    SRayIdentityCounter& counter =
        thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? gRayIdentityMT[uint32_t(thread)] : gRayIdentityST;
    counter.Advance();
    ray.id = counter.generation;
    ray.serial = counter.serial;
}

// Room for a ray that InitRayST or InitRayMT is to build: the record is built there once, not
// first by its declaration and again by the set-up (720 bytes a ray).
union URayRoom {
    URayRoom() {}
    SRay ray;
};

struct SRayLimits {
    double nearLimit = 0.0;
    double farLimit = 0.0;
};

namespace RaySetupDetail {

// Both entry points below run this in line: a call more per ray costs a fair share of the set-up.
inline void SetUpRayFields(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                           const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                           C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum, int32_t threadIndex,
                           SRayIdentityCounter& counter)
{
    // Built in place: assigning a fresh record would build it aside and copy all of it.
    static_assert(std::is_trivially_destructible_v<SRay>);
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

    counter.Advance();
    ray.id = counter.generation;
    ray.serial = counter.serial;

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

}  // namespace RaySetupDetail

// Sets every field of the ray to its starting value, gives it the next identity of the
// single-thread path and, with a parent, takes the parent's parameters, kind flags, bounce and
// total reflection counts, ray budget and statistics, one level deeper. Callers that continue a
// ray copy its path length and tree origin and give it its shadow cache node; callers that
// start a tree set its parameters, statistics, shadow cache root and ray budget.
inline SRay& InitRayST(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                       const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                       C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum)
{
    RaySetupDetail::SetUpRayFields(origin, direction, ray, parent, colorFilter, importance, limits, mediumObject,
                                   mediumPart, stratum, 0, gRayIdentityST);
    return ray;
}
// The same with the identity counter of the thread index (0 to 7), which the ray keeps.
inline SRay& InitRayMT(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                       const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                       C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum, int32_t threadIndex)
{
    assert(threadIndex >= 0 && uint32_t(threadIndex) < kRenderThreadSlots && "a thread index outside 0..7");
    const uint32_t slot = uint32_t(threadIndex) < kRenderThreadSlots ? uint32_t(threadIndex) : 0;
    RaySetupDetail::SetUpRayFields(origin, direction, ray, parent, colorFilter, importance, limits, mediumObject,
                                   mediumPart, stratum, threadIndex, gRayIdentityMT[slot]);
    return ray;
}
