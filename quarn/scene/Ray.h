#pragma once
// SRay: one ray of the tracer, from the camera, towards a light, in reflection, in refraction
// or straight through a surface. It carries its geometry and distance window, the record of its
// nearest hit as the acceleration structure and the objects' ray tests fill it, the flags that
// say what kind of ray it is, the colour weights it inherits from its parent and the colour that
// hit shading leaves in it. Rays form a tree: a child points to its parent. A ray owns nothing it
// points to; it lives on the stack of the code that traces it.
//
// A distance t stands for origin + t * direction. Hits must lie beyond the near limit; the far
// limit is the end of the current search segment, and the nearest-hit limit the nearest distance
// found so far (an object that keeps a hit beyond the segment lowers it). The identity pair
// (id, serial) is unique per ray and path; objects compare it with their mailboxes.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/RenderStatistics.h"

class C3dObject;
class C3dRaytraceParm;
class CShadowCacheTree;

// Render threads that have their own slots in the per-thread tables of objects.
constexpr uint32_t kRenderThreadSlots = 8;

// Where and how a ray meets a surface: 26 doubles, copied whole between rays and crossings.
struct SHitData {
    C3dVector objectPoint;    // the hit in the hit object's own space
    C3dVector worldPoint;     // the hit point
    C3dVector objectNormal;
    C3dVector worldNormal;
    C3dVector normal;         // geometric normal, as the object test reports it
    C3dVector shadingNormal;  // the normal shading uses; a textured material may bend it
    // Surface parameters: u, v and the two surface tangents.
    double u = 0.0;
    double v = 0.0;
    C3dVector tangentU;
    C3dVector tangentV;
};

struct SRay {
    C3dVector origin;
    C3dVector direction;  // unit length for the rays the renderer builds
    double nearLimit = 0.0;
    double farLimit = 0.0;
    double nearestLimit = 1e300;
    uint32_t id = 0;       // generation word of the identity
    uint32_t serial = 0;   // serial word of the identity
    int32_t threadIndex = 0;
    int32_t mode = 0;      // 1: not a picking ray (trajectories are not tested)
    C3dRaytraceParm* parameters = nullptr;
    double hitDistance = 0.0;
    // Rays towards a light: the distance to it.
    double targetDistance = 0.0;
    // Written by the surround probe of the material step; handed on to the textures.
    float extraInput = 0.0f;
    // Distance travelled from the origin of the tree's root ray to this ray's origin.
    double pathLength = 0.0;
    C3dVector treeOrigin;
    C3dObject* hitObject = nullptr;  // null: the ray hit nothing
    uint32_t subObject[2] = {0, 0};
    C3dObject* hitPart = nullptr;        // the member of a group that was hit
    C3dObject* shadingObject = nullptr;  // whose material shades the hit (the material owner)
    // A hit reported on an object that stands in for others and is shared by all their hits (the
    // scratch blob of metaball and tree-wood hits, a tree's leaf mesh): that object, and in
    // standInSelected whether what it stood for was selected. The stand-in's own flags belong to
    // no hit in particular; the selection marks read the ray's record.
    C3dObject* standIn = nullptr;
    // The medium: the object the ray travels inside (null: outside every object) and, for a
    // group, its member whose material applies.
    C3dObject* enclosingObject = nullptr;
    int32_t enclosingSubObject = 0;
    C3dObject* enclosingMember = nullptr;
    uint32_t hitDetail = 0;
    SHitData hit;
    // The hit's texture coordinates and tangents are wanted. Every ray asks for them unless its
    // maker clears the byte: the material step reads them for any texture mapped by coordinates.
    uint8_t wantsTexture = 1;
    uint8_t boxMode = 0;       // every object is hit as its bounding box
    SRenderStatistics* statistics = nullptr;

    // Kind of ray; a child takes all of them from its parent.
    uint8_t counted = 1;         // counts against the ray budget and as a shaded ray
    uint8_t shadow = 0;          // towards a light
    uint8_t pick = 0;            // picks objects in a view: only the nearest hit is wanted
    uint8_t lightVolume = 0;     // may hit visible light volumes (thread-indexed path only)
    uint8_t selectedOnly = 0;    // pick rays: only selected objects
    uint8_t unselectedOnly = 0;  // pick rays: only objects that are not selected
    uint8_t includeLocked = 0;   // pick rays: locked objects may be hit
    uint8_t spareFlags[2] = {0, 0};
    // The nearest hit is already in the ray (a packet of camera rays found it): hit shading
    // takes it as it stands instead of searching, once.
    uint8_t nearestFound = 0;
    // The caller reads only whether, where along the ray and what the ray hits (a shadow ray
    // that only asks whether the light is blocked): a shape's nearest-hit test may leave the
    // hit block unwritten. Child rays never take it over.
    uint8_t distanceOnly = 0;
    uint8_t standInSelected = 0;  // see standIn

    SRay* parent = nullptr;
    C3dColor transmittedColor;  // seen straight through the hit surface
    C3dColor colorFilter;       // applied to this ray's colour before it reaches its parent
    C3dColor importance;        // product of the colour filters from the root down
    int32_t depth = 0;          // rays above this one in the tree
    int32_t bounceCount = 0;    // reflections and refractions on the path
    int32_t totalReflectionCount = 0;  // consecutive total internal reflections
    uint32_t* rayBudget = nullptr;     // one counter per primary ray, shared by its tree

    C3dVector objectOrigin;     // the ray in the space of the object under test
    C3dVector objectDirection;
    CShadowCacheTree* shadowCacheNode = nullptr;
    int32_t stratum = -1;       // sample index of lens and gloss sampling; -1 none
    int32_t side = 1;           // side of the surface the test reports: +1 or -1
    C3dVector offsetVector;     // per-hit vector handed to the textures
    C3dVector lensOffset;       // depth of field: how far the origin moved over the lens

    C3dColor color;             // the result: the colour this ray sees
    double shadowTransmission = 1.0;
    C3dColor shadowFilter{1.0f, 1.0f, 1.0f};
    C3dObject* blocker = nullptr;  // shadow rays: the opaque object that blocked the light
    // Set on the ray of a path through a transparent object where that path left the object.
    uint8_t exited = 0;
    C3dVector exitPoint;

    bool HasThreadSlot() const { return threadIndex >= 0 && uint32_t(threadIndex) < kRenderThreadSlots; }
    void CountTest() const { if (statistics) ++statistics->tests; }
    void CountHit() const { if (statistics) ++statistics->hits; }
    void CountMiss() const { if (statistics) ++statistics->misses; }
    void CountFailure() const { if (statistics) ++statistics->failures; }
    // A hit on a stand-in: the object reported and the selection of what it stands for.
    void SetStandIn(C3dObject* object, bool selected)
    {
        standIn = object;
        standInSelected = selected ? 1 : 0;
    }
};

// The origin and direction of source; the rest of destination stays.
inline void CopyRayFrame(SRay& destination, const SRay& source)
{
    destination.origin = source.origin;
    destination.direction = source.direction;
}
// The whole ray record.
inline void CopyRay(SRay& destination, const SRay& source) { destination = source; }

// The ray's object-space origin and direction through the matrix (origin as a point,
// direction as a vector).
inline void TransformRay(SRay& ray, const C34Matrix& m)
{
    m.TransformPoint(ray.origin, ray.objectOrigin);
    m.TransformVector(ray.direction, ray.objectDirection);
}

// 1 when the box lies within the ray's reach: between the near limit and the nearest hit so
// far. The far limit (the end of a walker's current cell) is not used: an object whose box
// begins beyond the cell can still be hit in a later one, and a box miss marks the object as
// done for the whole ray.
inline int RayHitsBox(const SBoundingBox& box, const SRay& ray)
{
    return RayHitsBox(box, ray.origin, ray.direction, ray.nearLimit, ray.nearestLimit);
}
