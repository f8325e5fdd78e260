#pragma once
// Ray set-up: a ray's fields take their starting values, it inherits what its parent passes
// down, and it takes a fresh identity from the counter of its path. The single-thread path has
// one counter; the thread-indexed path one per render thread, so threads never share a word.

#include <cstdint>

#include "quarn/render/Ray.h"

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

// The counters of the single-thread path and of the render threads. They start at 0 with the
// program and nothing resets them.
extern SRayIdentityCounter gRayIdentityST;
extern SRayIdentityCounter gRayIdentityMT[kRenderThreadSlots];

struct SRayLimits {
    double nearLimit = 0.0;
    double farLimit = 0.0;
};

// Sets every field of the ray to its starting value, gives it the next identity of the
// single-thread path and, with a parent, takes the parent's parameters, kind flags, bounce and
// total reflection counts, ray budget and statistics, one level deeper. Callers that continue a
// ray copy its path length and tree origin and give it its shadow cache node; callers that
// start a tree set its parameters, statistics, shadow cache root and ray budget.
SRay& InitRayST(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum);
// The same with the identity counter of the thread index (0 to 7), which the ray keeps.
SRay& InitRayMT(const C3dVector& origin, const C3dVector& direction, SRay& ray, SRay* parent,
                const C3dColor& colorFilter, const C3dColor& importance, const SRayLimits& limits,
                C3dObject* mediumObject, C3dObject* mediumPart, int32_t stratum, int32_t threadIndex);
