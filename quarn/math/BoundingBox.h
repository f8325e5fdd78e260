#pragma once
// The scene's axis-aligned box, the operations that grow it, and the ray slab test that runs
// before every object's own ray test. The slab test has a double-precision path and a
// single-precision vector path; the process picks one once, before any rendering.

#include <limits>
#include <ostream>

#include "quarn/math/3dVector.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Valid when min <= max on every axis; nothing checks it.
struct SBoundingBox {
    C3dVector min;
    C3dVector max;
};

std::ostream& operator<<(std::ostream& os, const SBoundingBox& b);

// (min + max) / 2 on every axis.
inline C3dVector GetBoxCenter(const SBoundingBox& box)
{
    return C3dVector((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5);
}

inline SBoundingBox& CopyBounds(SBoundingBox& target, const SBoundingBox& source)
{
    target = source;
    return target;
}
// The editing layer's name of the same copy.
inline SBoundingBox& AssignBounds(SBoundingBox& target, const SBoundingBox& source) { return CopyBounds(target, source); }
// The centre into out.
inline C3dVector& GetBoxCenter(const SBoundingBox& box, C3dVector& out) { return out = GetBoxCenter(box); }

// An empty box: the minimum corner at +infinity and the maximum at -infinity, so that the first
// point added becomes the box.
inline void InitEmptyBox(SBoundingBox& box)
{
    const double inf = std::numeric_limits<double>::infinity();
    box.min = C3dVector(inf, inf, inf);
    box.max = C3dVector(-inf, -inf, -inf);
}
inline void ClearBox(SBoundingBox& box) { box = SBoundingBox{C3dVector(0, 0, 0), C3dVector(0, 0, 0)}; }
inline C3dVector* GetBoxMin(SBoundingBox& box) { return &box.min; }
inline C3dVector* GetBoxMax(SBoundingBox& box) { return &box.max; }
inline double BoxExtentX(const SBoundingBox& box) { return box.max.x - box.min.x; }
inline double BoxExtentY(const SBoundingBox& box) { return box.max.y - box.min.y; }
inline double BoxExtentZ(const SBoundingBox& box) { return box.max.z - box.min.z; }

// Moves every face out by a (in for a negative a, which may invert the box).
inline void InflateBounds(SBoundingBox& box, double a)
{
    box.min.x -= a;
    box.min.y -= a;
    box.min.z -= a;
    box.max.x += a;
    box.max.y += a;
    box.max.z += a;
}

// Grows each axis on both sides by f times the box's extent on it, or by 1e-7 where that
// extent lies strictly within +-1e-10.
inline void InflateBox(SBoundingBox& box, double f)
{
    double* lo[3] = {&box.min.x, &box.min.y, &box.min.z};
    double* hi[3] = {&box.max.x, &box.max.y, &box.max.z};
    for (int a = 0; a < 3; ++a) {
        const double extent = *hi[a] - *lo[a];
        const double d = (-1e-10 < extent && extent < 1e-10) ? 1e-7 : extent * f;
        *lo[a] -= d;
        *hi[a] += d;
    }
}

// Min and max are compared independently, so the first point fixes both corners of a box
// started at +1e37 / -1e37.
inline void ExtendBoundsByPoint(const C3dVector& p, SBoundingBox& box)
{
    if (box.min.x > p.x) box.min.x = p.x;
    if (box.min.y > p.y) box.min.y = p.y;
    if (box.min.z > p.z) box.min.z = p.z;
    if (box.max.x < p.x) box.max.x = p.x;
    if (box.max.y < p.y) box.max.y = p.y;
    if (box.max.z < p.z) box.max.z = p.z;
}

inline void ExtendBoundsByTwoPoints(const C3dVector& a, SBoundingBox& box, const C3dVector& b)
{
    ExtendBoundsByPoint(a, box);
    ExtendBoundsByPoint(b, box);
}

// The box starts all zero, so the origin always lies inside the result.
inline SBoundingBox& BoundsOfTwoPoints(const C3dVector& a, SBoundingBox& box, const C3dVector& b)
{
    box = SBoundingBox();
    ExtendBoundsByTwoPoints(a, box, b);
    return box;
}

inline void ExtendBoundsByBox(const SBoundingBox& source, SBoundingBox& target)
{
    if (source.min.x < target.min.x) target.min.x = source.min.x;
    if (source.max.x > target.max.x) target.max.x = source.max.x;
    if (source.min.y < target.min.y) target.min.y = source.min.y;
    if (source.max.y > target.max.y) target.max.y = source.max.y;
    if (source.min.z < target.min.z) target.min.z = source.min.z;
    if (source.max.z > target.max.z) target.max.z = source.max.z;
}

// Selects the single-precision vector path of the slab test: set at program start when the
// processor has SSE2; tests may force either path.
extern bool gRayBoxVectorPath;
// True when the processor reports SSE2.
bool ProcessorHasSSE2();

namespace RayBoxDetail {

// The reciprocal that stands in for a zero direction component.
constexpr double kZeroDirectionReciprocal = 16776704.001;

// One slab in double precision: false when it lies behind the origin or ends exactly at it.
inline bool Slab(double lo, double hi, double origin, double d, double& nearT, double& farT)
{
    const double r = d == 0.0 ? kZeroDirectionReciprocal : 1.0 / d;
    const double t1 = (lo - origin) * r;
    const double t2 = (hi - origin) * r;
    if (t2 < t1) {
        nearT = t2;
        farT = t1;
    } else {
        nearT = t1;
        farT = t2;
    }
    return !(farT <= 0.0);
}

// The slab test in double precision with the entry and exit distances of the box.
inline int EntryExitDouble(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                           double nearLimit, double farLimit, double& nearT, double& farT)
{
    double axisNear, axisFar;
    if (!Slab(box.min.x, box.max.x, origin.x, direction.x, nearT, farT)) return 0;
    if (!Slab(box.min.y, box.max.y, origin.y, direction.y, axisNear, axisFar)) return 0;
    if (!(nearT > axisNear)) nearT = axisNear;
    if (!(farT < axisFar)) farT = axisFar;
    if (!Slab(box.min.z, box.max.z, origin.z, direction.z, axisNear, axisFar)) return 0;
    if (!(nearT > axisNear)) nearT = axisNear;
    if (!(farT < axisFar)) farT = axisFar;
    if (!(farT >= nearT)) return 0;
    if (farLimit < nearT) return 0;
    if (farT < nearLimit) return 0;
    return 1;
}

inline int HitsBoxDouble(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                         double nearLimit, double farLimit)
{
    double nearT, farT;
    return EntryExitDouble(box, origin, direction, nearLimit, farLimit, nearT, farT);
}

#if defined(__SSE2__)
// A point or direction as the packed floats of the vector slab test; w fills the fourth lane.
inline __m128 PackedFloats(const C3dVector& v, float w)
{
    // Two conversions of two lanes each: every lane rounds as float(v.x) does, and w comes back
    // from double exactly.
    return _mm_movelh_ps(_mm_cvtpd_ps(_mm_loadu_pd(&v.x)), _mm_cvtpd_ps(_mm_set_pd(double(w), v.z)));
}

// The slab test on packed single-precision floats (the box sides lo and hi with a 0 fourth lane,
// the origin with 0, the direction with 1) with the entry and exit distances. A caller that
// tests several boxes with one ray converts the ray once.
inline int EntryExitPacked(__m128 lo, __m128 hi, __m128 o, __m128 d, double nearLimit, double farLimit, float& n,
                           float& f)
{
    const __m128 tA = _mm_div_ps(_mm_sub_ps(hi, o), d);
    const __m128 tB = _mm_div_ps(_mm_sub_ps(lo, o), d);
    const __m128 zero = _mm_setzero_ps();
    const int behind = _mm_movemask_ps(_mm_and_ps(_mm_cmple_ps(tA, zero), _mm_cmple_ps(tB, zero)));
    if (behind & 7) return 0;
    const __m128 lows = _mm_min_ps(tA, tB);
    const __m128 highs = _mm_max_ps(tA, tB);
    // The first lane holds the result: max(max(x, y), z) and min(min(x, y), z) in that order.
    const __m128 nearT = _mm_max_ss(_mm_max_ss(lows, _mm_shuffle_ps(lows, lows, 1)), _mm_shuffle_ps(lows, lows, 2));
    const __m128 farT =
        _mm_min_ss(_mm_min_ss(highs, _mm_shuffle_ps(highs, highs, 1)), _mm_shuffle_ps(highs, highs, 2));
    n = _mm_cvtss_f32(nearT);
    f = _mm_cvtss_f32(farT);
    if (float(farLimit) < n) return 0;
    if (f < n) return 0;
    if (f < float(nearLimit)) return 0;
    return 1;
}

// The slab test on packed single-precision floats with the entry and exit distances.
inline int EntryExitVector(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                           double nearLimit, double farLimit, float& n, float& f)
{
    return EntryExitPacked(PackedFloats(box.min, 0.0f), PackedFloats(box.max, 0.0f), PackedFloats(origin, 0.0f),
                           PackedFloats(direction, 1.0f), nearLimit, farLimit, n, f);
}

inline int HitsBoxVector(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                         double nearLimit, double farLimit)
{
    float n, f;
    return EntryExitVector(box, origin, direction, nearLimit, farLimit, n, f);
}
#endif

}  // namespace RayBoxDetail

// 1 when the segment [nearLimit, farLimit] of the ray origin + t * direction meets the box.
// A ray starting inside the box hits. The two paths agree on ordinary rays; they may differ
// where a direction component is zero.
inline int RayHitsBox(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                      double nearLimit, double farLimit)
{
#if defined(__SSE2__)
    if (gRayBoxVectorPath) return RayBoxDetail::HitsBoxVector(box, origin, direction, nearLimit, farLimit);
#endif
    return RayBoxDetail::HitsBoxDouble(box, origin, direction, nearLimit, farLimit);
}

// The older test with entry and exit distances (tolerance 1e-7).
int RayBoxEntryExit(const SBoundingBox& box, const C3dVector& origin, const C3dVector& direction,
                    double& entry, double& exit);

// True when the box has shrunk to a point: max - min lies strictly within +-1e-10 on every axis.
// An empty box (min above max) has extent and answers false.
inline bool BoundsHasNoExtent(const SBoundingBox& box)
{
    const double d[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    for (double v : d)
        if (!(v > -1e-10 && v < 1e-10))
            return false;
    return true;
}
