#pragma once
// The ray protocol that every geometric object follows, shared by the shapes so that each
// supplies only its own crossings and surface values.
//
// A ray is taken into object space through the inverse world matrix; its direction is not
// normalised, so a distance along the ray is the same in world and object space. The nearest-
// hit test keeps two ray identities per object (and per render thread): the mailbox, the last
// ray known to miss the object, and the saved ray, whose crossing beyond the current search
// segment is held (its distance in the shape's saved hit distance) until the ray's walk reaches
// it. The ray's nearest-hit limit serves as its look-ahead: how far a hit may still be held.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/render/Crossing.h"
#include "quarn/render/Ray.h"

class C3dObject;

// The point as a row vector times the matrix, translation included.
inline C3dVector TransformPoint34(const C3dVector& point, const C34Matrix& matrix)
{
    C3dVector out;
    return matrix.TransformPoint(point, out);
}

// Inserts n crossings at index of the list: an index at or past the end appends; otherwise the
// tail moves up. The records are copied from source when one is given (else left default).
// False when the list cannot grow.
bool InsertHitRecords(uint32_t n, CCrossingList& list, uint32_t index, const SCrossing* source);

// Brings the object's world and inverse world matrices up to date and takes the ray into object
// space.
void TakeRayIntoObjectSpace(C3dObject& object, SRay& ray);

// Whether every component of v is finite and nonzero (their product is; one that underflows or
// overflows answers false). Such a vector passes through a matrix that is the identity up to the
// signs of its zeros unchanged, bit for bit: x * 1 is x and adding a zero of either sign to a
// nonzero x gives x. A zero component could change sign and an infinite one turn into NaN.
inline bool PassesIdentityUnchanged(const C3dVector& v)
{
    const double p = v.x * v.y * v.z;
    return p != 0.0 && p - p == 0.0;
}

// Thread -1 names the single-thread state; any other the ray's render thread.
inline int32_t RayThread(const SRay& ray, bool threadIndexed)
{
    return threadIndexed ? ray.threadIndex : -1;
}

// Whether the object holds a deferred hit for this ray (its saved ray is the ray).
bool HoldsSavedHit(const C3dObject& object, const SRay& ray, int32_t thread);
// Records the ray as known to miss the object.
void MarkRayMissed(C3dObject& object, const SRay& ray, int32_t thread);

// Texture values a shape computes with its crossing (instead of asking its PointToUV).
struct STextureValues {
    double u = 0.0;
    double v = 0.0;
    C3dVector tangentU;
    C3dVector tangentV;
};

// Hands texture values out through the four outputs of a PointToUV; true.
inline bool UnpackTextureValues(const STextureValues& t, double& u, double& v, C3dVector& tangentU,
                                C3dVector& tangentV)
{
    u = t.u;
    v = t.v;
    tangentU = t.tangentU;
    tangentV = t.tangentV;
    return true;
}

enum class EHitChoice : uint8_t { kHit, kDeferred, kMissed };

// Decides what becomes of the candidate crossing d of a nearest-hit test. Strictly inside the
// ray's range (or at the far limit when acceptAtFar): a hit, left for WriteRayHit. Beyond the far
// limit but not beyond the look-ahead: held; the saved ray is the ray, *savedDistance := d, the
// look-ahead := d, one miss is counted. Otherwise the mailbox takes the ray and one miss is
// counted. A shape without a memo passes null savedDistance: then anything out of range only
// counts a miss.
EHitChoice ChooseHitCandidate(C3dObject& object, SRay& ray, int32_t thread, double d, double* savedDistance,
                              bool acceptAtFar);
// A nearest-hit test that found no crossing at all: the mailbox takes the ray (unless the shape
// keeps no memo) and one miss is counted.
void MissRay(C3dObject& object, SRay& ray, int32_t thread, bool useMemo);

// Writes the hit at distance d into the ray: distance, object, hit words cleared, the object-
// space point and unit normal, the texture values from the object's PointToUV on the patch when
// the ray asks for them, the world point, and the world normals (the object normal through the
// inverse world matrix as a normal, normalised). Counts one hit.
void WriteRayHit(C3dObject& object, SRay& ray, double d, const C3dVector& objectPoint,
                 const C3dVector& objectNormal, int32_t patch);

// The same with the shape's own texture values (written only when the ray asks for them).
void WriteRayHit(C3dObject& object, SRay& ray, double d, const C3dVector& objectPoint,
                 const C3dVector& objectNormal, const STextureValues& texture);

// A crossing at distance d filled as a hit would be (texture values only when the ray asks),
// crossing byte 1 and both object fields the object.
SCrossing MakeCrossing(C3dObject& object, const SRay& ray, double d, const C3dVector& objectPoint,
                       const C3dVector& objectNormal, int32_t patch);
SCrossing MakeCrossing(C3dObject& object, const SRay& ray, double d, const C3dVector& objectPoint,
                       const C3dVector& objectNormal, const STextureValues& texture);
// Adds the crossings of one all-crossings test to the object's list (single thread or the
// thread's) so that they stand in ascending distance after what the list held; a list that
// cannot grow counts a failure on the ray.
void AddCrossingsAscending(C3dObject& object, SRay& ray, int32_t thread, const SCrossing* crossings, uint32_t n);
