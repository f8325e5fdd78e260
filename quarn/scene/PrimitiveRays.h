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

#include <bit>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dObject.h"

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
// space. In line: every object test of every ray starts here.
inline void TakeRayIntoObjectSpace(const C34Matrix& inverse, SRay& ray);
inline void TakeRayIntoObjectSpace(C3dObject& object, SRay& ray)
{
    object.GetWorldMatrix();
    TakeRayIntoObjectSpace(object.GetInverseWorldMatrix(), ray);
}

// The ray's origin and direction through a matrix: TransformPoint of the origin into
// objectOrigin, TransformVector of the direction into objectDirection (neither the same vector
// as an input).
inline void TransformOriginAndDirection(const C34Matrix& inverse, const C3dVector& o, const C3dVector& d,
                                        C3dVector& objectOrigin, C3dVector& objectDirection)
{
#if defined(__SSE2__)
    // TransformPoint of the origin and TransformVector of the direction with x and y side by side
    // and the two z alone: the same products and sums in the same order, so the same bits.
    const double(&m)[4][3] = inverse.m;
    const __m128d r0 = _mm_loadu_pd(&m[0][0]), r1 = _mm_loadu_pd(&m[1][0]), r2 = _mm_loadu_pd(&m[2][0]);
    const __m128d point = _mm_add_pd(
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(o.x), r0), _mm_mul_pd(_mm_set1_pd(o.y), r1)),
                   _mm_mul_pd(_mm_set1_pd(o.z), r2)),
        _mm_loadu_pd(&m[3][0]));
    const __m128d vector = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(d.x), r0), _mm_mul_pd(_mm_set1_pd(d.y), r1)),
                                      _mm_mul_pd(_mm_set1_pd(d.z), r2));
    const double pointZ = ((o.x * m[0][2] + o.y * m[1][2]) + o.z * m[2][2]) + m[3][2];
    const double vectorZ = (d.x * m[0][2] + d.y * m[1][2]) + d.z * m[2][2];
    _mm_storeu_pd(&objectOrigin.x, point);
    _mm_storeu_pd(&objectDirection.x, vector);
    objectOrigin.z = pointZ;
    objectDirection.z = vectorZ;
#else
    inverse.TransformPoint(o, objectOrigin);
    inverse.TransformVector(d, objectDirection);
#endif
}

// The same through the inverse world matrix the caller brought up to date (once for a packet).
inline void TakeRayIntoObjectSpace(const C34Matrix& inverse, SRay& ray)
{
#if defined(__SSE2__)
    TransformOriginAndDirection(inverse, ray.origin, ray.direction, ray.objectOrigin, ray.objectDirection);
#else
    TransformRay(ray, inverse);
#endif
}

// In one comparison: the bits doubled (the sign shifted out), less 2, lie below those of the
// largest finite value only for a nonzero finite value (a zero wraps round).
inline bool IsFiniteAndNonzero(double v)
{
    return std::bit_cast<uint64_t>(v) * 2u - 2u < 0xFFDFFFFFFFFFFFFDull;
}

// The same through an inverse that only scales and translates (MatrixScalesAndTranslates): each
// part its own product, the origin's plus the translation. When the product of the six products
// is finite and nonzero, so is each of them, and each zero product the full transform adds to a
// lane then leaves that lane's sum as it is: the same bits. Otherwise the full transform.
inline void TakeRayIntoObjectSpaceScaled(const C34Matrix& inverse, SRay& ray)
{
#if defined(__SSE2__)
    const double(&m)[4][3] = inverse.m;
    const __m128d scale = _mm_loadh_pd(_mm_load_sd(&m[0][0]), &m[1][1]);
    const __m128d point = _mm_mul_pd(_mm_loadu_pd(&ray.origin.x), scale);
    const __m128d vector = _mm_mul_pd(_mm_loadu_pd(&ray.direction.x), scale);
    const double pointZ = ray.origin.z * m[2][2], vectorZ = ray.direction.z * m[2][2];
    const __m128d pairs = _mm_mul_pd(point, vector);
    const double all = ((_mm_cvtsd_f64(pairs) * _mm_cvtsd_f64(_mm_unpackhi_pd(pairs, pairs))) * pointZ) * vectorZ;
    if (!IsFiniteAndNonzero(all))
        return TakeRayIntoObjectSpace(inverse, ray);
    _mm_storeu_pd(&ray.objectOrigin.x, _mm_add_pd(point, _mm_loadu_pd(&m[3][0])));
    _mm_storeu_pd(&ray.objectDirection.x, vector);
    ray.objectOrigin.z = pointZ + m[3][2];
    ray.objectDirection.z = vectorZ;
#else
    const double(&m)[4][3] = inverse.m;
    const C3dVector p(ray.origin.x * m[0][0], ray.origin.y * m[1][1], ray.origin.z * m[2][2]);
    const C3dVector v(ray.direction.x * m[0][0], ray.direction.y * m[1][1], ray.direction.z * m[2][2]);
    if (!IsFiniteAndNonzero(p.x * p.y * p.z * v.x * v.y * v.z))
        return TakeRayIntoObjectSpace(inverse, ray);
    ray.objectOrigin = C3dVector(p.x + m[3][0], p.y + m[3][1], p.z + m[3][2]);
    ray.objectDirection = v;
#endif
}

// TransposeTransformVector (a normal through the inverse) of a matrix that only scales, by the
// same argument: the vector's own products when their product is finite and nonzero.
inline void TransposeTransformVectorScaled(const C34Matrix& matrix, C3dVector& out, const C3dVector& in)
{
    const double(&m)[4][3] = matrix.m;
    const double x = in.x * m[0][0], y = m[1][1] * in.y, z = m[2][2] * in.z;
    if (!IsFiniteAndNonzero((x * y) * z)) {
        matrix.TransposeTransformVector(out, in);
        return;
    }
    out.x = x;
    out.y = y;
    out.z = z;
}

// Whether every component of v is finite and nonzero (their product is; one that underflows or
// overflows answers false). Such a vector passes through a matrix that is the identity up to the
// signs of its zeros unchanged, bit for bit: x * 1 is x and adding a zero of either sign to a
// nonzero x gives x. A zero component could change sign and an infinite one turn into NaN.
inline bool PassesIdentityUnchanged(const C3dVector& v)
{
    return IsFiniteAndNonzero(v.x * v.y * v.z);
}

// Whether the ray's origin and direction come through TakeRayIntoObjectSpace unchanged, bit for
// bit, at an inverse that is the identity up to the signs of its zeros: every component finite
// and none a negative zero. Each lane of the transform sums the component times 1 with zeros: a
// nonzero component comes out as itself, and a +0 is one of the zeros summed, whose sum is then
// +0 (in the default rounding, which rays are traced in). A -0 could come out +0, and an infinite
// component turns the other lanes it is multiplied into to NaN. A camera on an axis has a +0.
inline bool RayPassesIdentityUnchanged(const SRay& ray)
{
#if defined(__SSE2__)
    const __m128d oxy = _mm_loadu_pd(&ray.origin.x), dxy = _mm_loadu_pd(&ray.direction.x);
    const __m128d zs = _mm_unpacklo_pd(_mm_load_sd(&ray.origin.z), _mm_load_sd(&ray.direction.z));
    const __m128d zero = _mm_setzero_pd();
    // v - v is 0 for a finite v and NaN otherwise; a zero lane ANDed with itself keeps its sign.
    const __m128d finite = _mm_and_pd(_mm_and_pd(_mm_cmpeq_pd(_mm_sub_pd(oxy, oxy), zero),
                                                 _mm_cmpeq_pd(_mm_sub_pd(dxy, dxy), zero)),
                                      _mm_cmpeq_pd(_mm_sub_pd(zs, zs), zero));
    const __m128d negativeZero = _mm_or_pd(_mm_or_pd(_mm_and_pd(_mm_cmpeq_pd(oxy, zero), oxy),
                                                     _mm_and_pd(_mm_cmpeq_pd(dxy, zero), dxy)),
                                           _mm_and_pd(_mm_cmpeq_pd(zs, zero), zs));
    return _mm_movemask_pd(_mm_andnot_pd(negativeZero, finite)) == 3;
#else
    const auto passes = [](const C3dVector& v) {
        return (v.x - v.x) + (v.y - v.y) + (v.z - v.z) == 0.0 && !(v.x == 0.0 && std::signbit(v.x)) &&
               !(v.y == 0.0 && std::signbit(v.y)) && !(v.z == 0.0 && std::signbit(v.z));
    };
    return passes(ray.origin) && passes(ray.direction);
#endif
}

// TakeRayIntoObjectSpace through the inverse the caller brought up to date (identity: whether
// that is the identity up to the signs of its zeros), except that at the identity a ray that
// passes it unchanged is copied: the same bits, and the walk that follows does not wait on the
// products.
inline void TakeRayIntoObjectSpaceOrCopy(const C34Matrix& inverse, bool identity, SRay& ray)
{
    if (identity && RayPassesIdentityUnchanged(ray)) {
        ray.objectOrigin = ray.origin;
        ray.objectDirection = ray.direction;
    } else {
        TakeRayIntoObjectSpace(inverse, ray);
    }
}
// The same for the object. Its identity flag is set only once both matrices are filled, so it is
// read first and the matrices are brought up to date only for a ray that takes the product.
inline void TakeRayIntoObjectSpaceOrCopy(C3dObject& object, SRay& ray)
{
    if (object.GetTransform().WorldIsIdentity())
        return TakeRayIntoObjectSpaceOrCopy(object.GetTransform().inverseWorldMatrix, true, ray);
    TakeRayIntoObjectSpace(object, ray);
}

// Thread -1 names the single-thread state; any other the ray's render thread.
inline int32_t RayThread(const SRay& ray, bool threadIndexed)
{
    return threadIndexed ? ray.threadIndex : -1;
}

// Whether the object holds a deferred hit for this ray (its saved ray is the ray).
inline bool HoldsSavedHit(const C3dObject& object, const SRay& ray, int32_t thread)
{
    return thread < 0 ? object.IsRayCached(ray) : object.IsRayCachedPerThread(ray);
}
// Records the ray as known to miss the object.
inline void MarkRayMissed(C3dObject& object, const SRay& ray, int32_t thread)
{
    if (thread < 0)
        object.CacheBoundsMiss(ray);
    else
        object.CacheBoundsMissPerThread(ray);
}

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
inline void MissRay(C3dObject& object, SRay& ray, int32_t thread, bool useMemo)
{
    if (useMemo)
        MarkRayMissed(object, ray, thread);
    ray.CountMiss();
}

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
