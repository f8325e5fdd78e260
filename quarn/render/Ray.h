#pragma once
// The ray record of the tracer as the object tests use it: a distance t stands for
// origin + t * direction. Hits must lie beyond the near limit; the far limit is the end of the
// current search segment, and the nearest-hit limit the nearest distance found so far (an
// object that keeps a hit beyond the segment lowers it). The identity pair (id, serial) is
// unique per ray and path; objects compare it with their ray caches.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"

class C3dObject;

// Render threads that have their own slots in the per-thread tables of objects.
constexpr uint32_t kRenderThreadSlots = 8;

// Counters of the object tests, kept per render.
struct SRayStatistics {
    uint32_t tests = 0;
    uint32_t hits = 0;
    uint32_t misses = 0;
    // Tests that could not complete for want of memory: the render must report it (9).
    uint32_t failures = 0;
};

// Where and how a ray meets a surface: 26 doubles, copied whole between rays and crossings.
struct SHitData {
    C3dVector objectPoint;
    C3dVector worldPoint;
    C3dVector objectNormal;
    C3dVector worldNormal;
    C3dVector normal;         // geometric normal
    C3dVector shadingNormal;
    double u = 0.0;
    double v = 0.0;
    C3dVector tangentU;
    C3dVector tangentV;
};

struct SRay {
    C3dVector origin;
    C3dVector direction;  // not necessarily of unit length
    double nearLimit = 0.0;
    double farLimit = 0.0;
    double nearestLimit = 1e300;
    uint32_t id = 0;       // generation word of the identity
    uint32_t serial = 0;   // serial word of the identity
    int32_t threadIndex = 0;
    int32_t mode = 0;      // 1: not a picking ray (trajectories are not tested)
    double hitDistance = 0.0;
    C3dObject* hitObject = nullptr;
    uint32_t subObject[2] = {0, 0};
    C3dObject* hitPart = nullptr;        // the member of a group that was hit
    C3dObject* shadingObject = nullptr;  // whose material shades the hit
    C3dObject* enclosingObject = nullptr;  // the innermost object the ray starts inside
    int32_t enclosingSubObject = 0;
    C3dObject* enclosingMember = nullptr;  // of a group, its member the ray starts inside
    uint32_t hitDetail = 0;
    SHitData hit;
    uint8_t wantsTexture = 0;  // the hit's texture coordinates and tangents are wanted
    uint8_t boxMode = 0;       // every object is hit as its bounding box
    SRayStatistics* statistics = nullptr;
    C3dVector objectOrigin;     // the ray in the space of the object under test
    C3dVector objectDirection;

    bool HasThreadSlot() const { return threadIndex >= 0 && uint32_t(threadIndex) < kRenderThreadSlots; }
    void CountTest() const { if (statistics) ++statistics->tests; }
    void CountHit() const { if (statistics) ++statistics->hits; }
    void CountMiss() const { if (statistics) ++statistics->misses; }
    void CountFailure() const { if (statistics) ++statistics->failures; }
};

// The ray's object-space origin and direction through the matrix (origin as a point,
// direction as a vector).
inline void TransformRay(SRay& ray, const C34Matrix& m)
{
    m.TransformPoint(ray.origin, ray.objectOrigin);
    m.TransformVector(ray.direction, ray.objectDirection);
}

// 1 when the ray's segment meets the box.
inline int RayHitsBox(const SBoundingBox& box, const SRay& ray)
{
    return RayHitsBox(box, ray.origin, ray.direction, ray.nearLimit, ray.farLimit);
}
