#pragma once
// The ray test of the unit sphere about the origin of an object's space, shared by the sphere
// primitive and the spherical light volumes: the two crossings of the ray's line, and the
// nearest-hit rule with its kept hit for a later segment of the ray.

#include <cstdint>

#include "quarn/scene/PrimitiveRays.h"

class C3dObject;

// The two distances (near first) at which the object-space ray meets the unit sphere, in units
// of its object-space direction; false when the line misses it. A tangent line gives two equal
// distances.
bool UnitSphereCrossings(const SRay& ray, double& nearT, double& farT);

// The object-space point at distance t along the object-space ray.
C3dVector ObjectRayPoint(const SRay& ray, double t);

// Nearest hit of the unit sphere. The ray is taken into object space; thread -1 uses the
// single-thread caches. saved is where the distance kept for a later segment lives (null: none
// is kept). A kept distance is taken when it lies within the segment, limits included; a crossing
// at or beyond the far limit is kept when the look-ahead reaches it, else mailboxed as a miss.
// A hit's texture values come from the object's PointToUV (side -1), or are the given ones.
bool UnitSphereNearestHit(C3dObject& object, SRay& ray, int32_t thread, double* saved,
                          const STextureValues* texture);

// The two crossings of the ray's line with the unit sphere (near first, any distance), filled as
// hits with the sphere mapping of their points; false when the line misses. The ray is taken
// into object space.
bool UnitSphereCrossingPair(C3dObject& object, SRay& ray, SCrossing out[2]);
