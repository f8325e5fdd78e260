// Ray tests of the triangle mesh: the nearest hit walks the box tree nearest child first; all
// crossings walk the triangle grid cell by cell, testing each face once per ray (face mailboxes).

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <type_traits>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/geometry/MeshBuildParts.h"
#include "quarn/geometry/MeshWideWalk.h"
#include "quarn/scene/PrimitiveRays.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/math/WideVectors.h"
#include "quarn/scene/GridWalk.h"

namespace {

double MeshRayAxis(const C3dVector& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

// Entry and exit distances of the line origin + t direction through the box; false when it
// misses the box.
bool MeshLineThroughBox(const SBoundingBox& box, const C3dVector& o, const C3dVector& d, double& entry, double& exit)
{
    entry = -std::numeric_limits<double>::infinity();
    exit = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = MeshRayAxis(box.min, axis), hi = MeshRayAxis(box.max, axis);
        const double oa = MeshRayAxis(o, axis), da = MeshRayAxis(d, axis);
        if (da == 0.0) {
            if (oa < lo || oa > hi)
                return false;
            continue;
        }
        double t0 = (lo - oa) / da, t1 = (hi - oa) / da;
        if (t0 > t1)
            std::swap(t0, t1);
        entry = std::max(entry, t0);
        exit = std::min(exit, t1);
    }
    return entry <= exit;
}

// Whether every coordinate of the ray's origin o and direction d is finite; then from and along
// are the largest magnitudes of their coordinates.
inline bool MeshRayExtent(const C3dVector& o, const C3dVector& d, double& from, double& along)
{
#if defined(__SSE2__)
    // Magnitudes two at a time; a NaN fails the comparison with the largest double.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m128d oxy = _mm_and_pd(_mm_loadu_pd(&o.x), magnitude), oz = _mm_and_pd(_mm_load_sd(&o.z), magnitude);
    const __m128d dxy = _mm_and_pd(_mm_loadu_pd(&d.x), magnitude), dz = _mm_and_pd(_mm_load_sd(&d.z), magnitude);
    const __m128d largest = _mm_set1_pd(std::numeric_limits<double>::max());
    const int finite = _mm_movemask_pd(_mm_and_pd(
        _mm_and_pd(_mm_cmple_pd(oxy, largest), _mm_cmple_pd(dxy, largest)),
        _mm_unpacklo_pd(_mm_cmple_sd(oz, largest), _mm_cmple_sd(dz, largest))));
    const __m128d o2 = _mm_max_sd(_mm_max_sd(oxy, _mm_unpackhi_pd(oxy, oxy)), oz);
    const __m128d d2 = _mm_max_sd(_mm_max_sd(dxy, _mm_unpackhi_pd(dxy, dxy)), dz);
    from = _mm_cvtsd_f64(o2);
    along = _mm_cvtsd_f64(d2);
    return finite == 3;
#else
    if (!((o.x - o.x) + (o.y - o.y) + (o.z - o.z) + (d.x - d.x) + (d.y - d.y) + (d.z - d.z) == 0.0))
        return false;
    from = std::max({std::fabs(o.x), std::fabs(o.y), std::fabs(o.z)});
    along = std::max({std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)});
    return true;
#endif
}

// Whether the ray's distances to the tree's boxes stay well inside the range of floats: every
// distance to a point within reach of 0 on every axis (the tree's boxes) is below 1e37, so that
// no box that holds a hit is turned away by an overflow. from and along as MeshRayExtent gives
// them.
bool MeshRayFitsFloats(double reach, double from, double along)
{
    return from < 1e30 && reach < 1e30 && along < 1e30 && reach + from < 1e37 * along;
}

// A ray's slab distances to the boxes of a tree node (four at a time), in floats, made
// conservative: a box that holds a point of the ray (exactly) within [low, high] is never turned
// away, and the distance at which it is entered is never above the exact one.
// - The origin is rounded per axis towards the box side it is measured to (up for the near side
//   where the direction is positive, down where negative, the other way for the far side), so
//   that its rounding only moves near distances down and far ones up.
// - The rounding of the inverse direction, of the difference and of the product (under 4 parts
//   in 2^24) is covered by a margin of 2^-20. Where low is 0 or more, the near sides take an
//   inverse 2^-20 smaller and the far sides one 2^-20 larger: a near distance that comes out
//   negative lies below low either way, a far one below low turns the box away either way. A
//   negative low (kWiden) instead widens each window by 2^-20 of its ends.
// - Below 1e-35 (subnormal floats) the margin is an absolute 1e-35.
// - A zero direction has an infinite inverse: a side on the origin's side gives -infinity or
//   +infinity, one through the origin 0 x infinity, a NaN, which the minimum and maximum pass
//   by (the line lies in the slab).
struct SMeshRayBoxes {
    static constexpr uint32_t kWidth = SMeshTreeNode::kWidth;
    static constexpr size_t kAxisBytes = sizeof(float) * kWidth;  // one side of one axis
    static_assert(kWidth % 4 == 0 && offsetof(SMeshTreeNode, lo) == 0 && offsetof(SMeshTreeNode, hi) == 3 * kAxisBytes);
    SMeshRayBoxes(const C3dVector& o, const C3dVector& d, bool widen)
    {
#if defined(__SSE2__)
        // 1 / d in doubles, then floats; a zero direction gives an infinity of its sign, and the
        // sign picks the near side.
        const __m128d one = _mm_set1_pd(1.0);
        const __m128 inverse = _mm_movelh_ps(_mm_cvtpd_ps(_mm_div_pd(one, _mm_set_pd(d.y, d.x))),
                                             _mm_cvtpd_ps(_mm_div_sd(one, _mm_set_sd(d.z))));
        const __m128 origin = _mm_movelh_ps(_mm_cvtpd_ps(_mm_set_pd(o.y, o.x)), _mm_cvtpd_ps(_mm_set_sd(o.z)));
        // Floats at or above and at or below the origin: the rounded origin moved by at least
        // one step of the floats (2^-23 of it, or 1e-38 near 0).
        const __m128 magnitude = _mm_and_ps(origin, _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)));
        const __m128 step = _mm_add_ps(_mm_mul_ps(magnitude, _mm_set1_ps(1.0f / 8388608.0f)), _mm_set1_ps(1e-38f));
        const __m128 up = _mm_add_ps(origin, step), down = _mm_sub_ps(origin, step);
        const __m128 negative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(inverse), 31));
        const __m128 nearFrom = _mm_or_ps(_mm_and_ps(negative, down), _mm_andnot_ps(negative, up));
        const __m128 farFrom = _mm_or_ps(_mm_and_ps(negative, up), _mm_andnot_ps(negative, down));
        const __m128 nearInverse = widen ? inverse : _mm_mul_ps(inverse, _mm_set1_ps(1.0f - kMargin));
        const __m128 farInverse = widen ? inverse : _mm_mul_ps(inverse, _mm_set1_ps(1.0f + kMargin));
        // Each axis's lane in all four lanes.
        const auto spread = [](__m128 v, __m128 out[3]) {
            out[0] = _mm_shuffle_ps(v, v, 0x00);
            out[1] = _mm_shuffle_ps(v, v, 0x55);
            out[2] = _mm_shuffle_ps(v, v, 0xAA);
        };
        spread(nearFrom, nearOrigins);
        spread(farFrom, farOrigins);
        spread(nearInverse, nearInverses);
        spread(farInverse, farInverses);
        const uint32_t high = uint32_t(_mm_movemask_ps(inverse));
#pragma GCC unroll 3
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const size_t nearHigh = (high >> axis) & 1u;
            nearSide[axis] = kAxisBytes * (axis + 3 * nearHigh);
            farSide[axis] = kAxisBytes * (axis + 3 * (nearHigh ^ 1u));
        }
#else
        const double dir[3] = {d.x, d.y, d.z};
        const double from[3] = {o.x, o.y, o.z};
        for (int axis = 0; axis < 3; ++axis) {
            const float inverse = float(1.0 / dir[axis]);
            const bool nearHigh = std::signbit(inverse);
            const float up = MeshFloatAbove(from[axis]), down = MeshFloatBelow(from[axis]);
            nearOrigin[axis] = nearHigh ? down : up;
            farOrigin[axis] = nearHigh ? up : down;
            nearInverse[axis] = widen ? inverse : inverse * (1.0f - kMargin);
            farInverse[axis] = widen ? inverse : inverse * (1.0f + kMargin);
            nearSide[axis] = kAxisBytes * (size_t(axis) + (nearHigh ? 3 : 0));
            farSide[axis] = kAxisBytes * (size_t(axis) + (nearHigh ? 0 : 3));
        }
#endif
    }
    // The node's floats of one side of an axis.
    static const float* Side(const SMeshTreeNode& n, size_t offset)
    {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(&n) + offset);
    }
    static constexpr float kMargin = 1.0f / 1048576.0f;
    static constexpr float kTiny = 1e-35f;
#if defined(__SSE2__)
    // Bit k set where child k is met within [low, high] (floats at or below and at or above the
    // limits); enter holds where each is entered.
    template <bool kWiden>
    [[gnu::always_inline]] uint32_t Meet(const SMeshTreeNode& n, __m128 low, __m128 high, float enter[kWidth]) const
    {
        uint32_t met = 0;
        // Unrolled: the groups' tests overlap.
#pragma GCC unroll 4
        for (uint32_t group = 0; group < kWidth / 4; ++group) {
            const size_t at = 16 * group;
            const auto distance = [&](size_t offset, const __m128& origin, const __m128& inverse) {
                return _mm_mul_ps(_mm_sub_ps(_mm_load_ps(Side(n, offset + at)), origin), inverse);
            };
            // Two levels of maxima and minima, not a chain of three: the walk waits on this
            // result. maxps and minps give their second operand where either is NaN, so a NaN
            // distance (a side through the origin of a zero direction) drops out, with at most
            // the other axis of its pair: the window only grows.
            const __m128 in0 = _mm_max_ps(distance(nearSide[0], nearOrigins[0], nearInverses[0]), low);
            const __m128 out0 = _mm_min_ps(distance(farSide[0], farOrigins[0], farInverses[0]), high);
            const __m128 in12 = _mm_max_ps(distance(nearSide[1], nearOrigins[1], nearInverses[1]),
                                           distance(nearSide[2], nearOrigins[2], nearInverses[2]));
            const __m128 out12 = _mm_min_ps(distance(farSide[1], farOrigins[1], farInverses[1]),
                                            distance(farSide[2], farOrigins[2], farInverses[2]));
            __m128 in = _mm_max_ps(in12, in0);
            __m128 out = _mm_min_ps(out12, out0);
            if constexpr (kWiden) {
                // An entry at +infinity or an exit at -infinity becomes NaN here, and is not met.
                const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
                const __m128 margin = _mm_set1_ps(kMargin);
                in = _mm_sub_ps(in, _mm_mul_ps(_mm_and_ps(in, magnitude), margin));
                out = _mm_add_ps(out, _mm_mul_ps(_mm_and_ps(out, magnitude), margin));
            }
            _mm_store_ps(enter + 4 * group, in);
            met |= uint32_t(_mm_movemask_ps(_mm_cmple_ps(in, _mm_add_ps(out, _mm_set1_ps(kTiny))))) << (4 * group);
        }
        return met;
    }
    __m128 nearOrigins[3];  // per axis in all lanes
    __m128 farOrigins[3];
    __m128 nearInverses[3];
    __m128 farInverses[3];
#else
    template <bool kWiden>
    uint32_t Meet(const SMeshTreeNode& n, float low, float high, float enter[kWidth]) const
    {
        uint32_t met = 0;
        for (uint32_t k = 0; k < kWidth; ++k) {
            float in = low, out = high;
            for (int axis = 0; axis < 3; ++axis) {
                const float a = (Side(n, nearSide[axis])[k] - nearOrigin[axis]) * nearInverse[axis];
                const float b = (Side(n, farSide[axis])[k] - farOrigin[axis]) * farInverse[axis];
                in = a > in ? a : in;  // NaN passed by
                out = b < out ? b : out;
            }
            if constexpr (kWiden) {
                in -= std::fabs(in) * kMargin;
                out += std::fabs(out) * kMargin;
            }
            enter[k] = in;
            met |= in <= out + kTiny ? 1u << k : 0u;
        }
        return met;
    }
    float nearOrigin[3];
    float farOrigin[3];
    float nearInverse[3];
    float farInverse[3];
#endif
    size_t nearSide[3];  // byte offsets in a node
    size_t farSide[3];
};

// Copies a face test's hit record in the pieces the walk writes it (the face; the point's x and
// y; its z; the distance and alpha; beta), so that each read is served from one store while
// those writes may still be on their way: the walk often ends a few steps after its last hit,
// and a read that spans two pending stores waits until both are done.
inline void MeshCopySavedHit(SMeshSavedHit& to, const SMeshSavedHit& from)
{
#if defined(__SSE2__)
    to.face = from.face;
    _mm_storeu_pd(&to.point.x, _mm_loadu_pd(&from.point.x));
    to.point.z = from.point.z;
    _mm_storeu_pd(&to.distance, _mm_loadu_pd(&from.distance));
    to.beta = from.beta;
#else
    to = from;
#endif
}

C3dVector MeshCross(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

} // namespace

bool C3dTriangleMesh::IntersectNearest(SRay& ray) { return Nearest_(ray, -1); }
bool C3dTriangleMesh::IntersectNearestMT(SRay& ray) { return Nearest_(ray, RayThread(ray, true)); }
bool C3dTriangleMesh::IntersectAll(SRay& ray) { return All_(ray, -1, false); }
bool C3dTriangleMesh::IntersectAllMT(SRay& ray) { return All_(ray, RayThread(ray, true), false); }
bool C3dTriangleMesh::IntersectAll(SRay& ray, bool solid) { return All_(ray, -1, solid); }
bool C3dTriangleMesh::IntersectAllMT(SRay& ray, bool solid) { return All_(ray, RayThread(ray, true), solid); }

inline uint32_t* C3dTriangleMesh::RayCounter_(int32_t thread)
{
    if (thread < 0)
        return &rayCounter_;
    SMeshThreadState* state = rayState_.At(thread);
    return state ? &state->rayCounter : nullptr;
}

uint32_t* C3dTriangleMesh::FaceMailboxes_(int32_t thread)
{
    return faceMailboxes_.data() + size_t(thread + 1) * faces.size();
}

SMeshSavedHit* C3dTriangleMesh::PlacedSavedHit_(C3dObject& placed, int32_t thread)
{
    if (&placed == this)
        return SavedHit_(thread);
    auto* instance = dynamic_cast<C3dTriangleMeshInstance*>(&placed);
    return instance ? instance->SavedHit(thread) : nullptr;
}

inline SMeshSavedHit* C3dTriangleMesh::SavedHit_(int32_t thread)
{
    if (thread < 0)
        return &savedHit_;
    SMeshThreadState* state = rayState_.At(thread);
    return state ? &state->saved : nullptr;
}

namespace {

// What a face's test reads: the faces (corners and plane normal) and the vertices.
struct SMeshFaceTables {
    const SMeshFace* faces;
    const C3dVector* vertices;
    size_t vertexCount;
};

// A face's test: its hit within [low, high] into out (face, point, distance, barycentrics). The
// plane's distance comes first, from the normal and the first corner alone; the projection on
// the two axes other than the normal's largest part, its edge terms and their inverses only for
// a hit of the plane within the window. A face with a corner outside the table is never hit.
[[gnu::always_inline]] inline bool MeshRayTestFace(const SMeshFaceTables& tables, uint32_t face, const C3dVector& o,
                                                   const C3dVector& d, double low, double high, SMeshSavedHit& out)
{
    const SMeshFace& f = tables.faces[face];
    const uint32_t ia = uint32_t(f.vertex[0]), ib = uint32_t(f.vertex[1]), ic = uint32_t(f.vertex[2]);
    if (ia >= tables.vertexCount || ib >= tables.vertexCount || ic >= tables.vertexCount)
        return false;
    const C3dVector& n = f.faceNormal;
    const double denom = C3dVector::Dot(d, n);
    if (std::fabs(denom) < 1e-10)
        return false;
    const C3dVector& a = tables.vertices[ia];
    const double t = C3dVector::Dot(a - o, n) / denom;
    if (!(t >= low && t <= high))
        return false;
    int32_t uAxis, vAxis;
    C3dTriangleMesh::ProjectionAxes(n, uAxis, vAxis);
    const C3dVector& b = tables.vertices[ib];
    const C3dVector& c = tables.vertices[ic];
    const double au = MeshRayAxis(a, uAxis), av = MeshRayAxis(a, vAxis);
    const double e1u = MeshRayAxis(b, uAxis) - au, e2u = MeshRayAxis(c, uAxis) - au;
    const double e1v = MeshRayAxis(b, vAxis) - av, e2v = MeshRayAxis(c, vAxis) - av;
    const C3dVector p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    const double du = MeshRayAxis(p, uAxis) - au;
    const double dv = MeshRayAxis(p, vAxis) - av;
    double alpha, beta;
    if (std::fabs(e1u) < 1e-10) {
        beta = du * (1.0 / e2u);
        if (!(beta >= -1e-6 && beta <= 1.000001))
            return false;
        alpha = (dv - beta * e2v) * (1.0 / e1v);
    } else {
        beta = (e1u * dv - e1v * du) * (1.0 / (e1u * e2v - e2u * e1v));
        if (!(beta >= -1e-6 && beta <= 1.000001))
            return false;
        alpha = (du - beta * e2u) * (1.0 / e1u);
    }
    if (!(alpha >= -1e-6) || !(alpha + beta <= 1.000001))
        return false;
    out.face = int32_t(face);
    out.point = p;
    out.distance = t;
    out.alpha = alpha;
    out.beta = beta;
    return true;
}


// A child met but not yet entered: a leaf's faces or an inner node, and where the ray enters it.
struct SMeshPending {
    uint32_t first;
    uint32_t count;
    float enter;
};

// The nearest-hit search of one ray through the box tree: the ray, its window, the nearest hit
// so far and the tables the leaves read.
struct SMeshNearestSearch {
    const C3dVector& o;
    const C3dVector& d;
    double low;
    double high;      // the nearest hit so far, or the window's end
    float highF;      // high, rounded up to a float
    int32_t nearest;  // the record that holds the nearest hit, -1 for none
    // Two records take turns: a face's test writes into the one that does not hold the
    // nearest hit so far.
    SMeshSavedHit* found[2];
    const uint32_t* leafFaces;
    SMeshFaceTables faceTests;
    // highF + SMeshRayBoxes::kTiny, the limit past which a box begins too far, kept beside
    // highF (the single walks set it before their first visit) so that a visit does not form it
    // again.
    float highReach = 0.0f;

    // The limit for highF as it stands.
    void KeepReach() { highReach = highF + SMeshRayBoxes::kTiny; }
    // Tests a face; of two hits at one distance the later face wins.
    [[gnu::always_inline]] void TestFace(uint32_t face)
    {
        const int32_t slot = nearest == 0 ? 1 : 0;
        if (MeshRayTestFace(faceTests, face, o, d, low, high, *found[slot]) &&
            (nearest < 0 || found[slot]->distance < high || int32_t(face) > found[nearest]->face)) {
            nearest = slot;
            high = found[slot]->distance;
            highF = MeshFloatAbove(high);
            KeepReach();
        }
    }
    // Tests the faces of the face list from first on.
    [[gnu::always_inline]] void TestListed(uint32_t first, uint32_t count)
    {
        for (uint32_t k = first; k < first + count; ++k)
            TestFace(leafFaces[k]);
    }
    // Tests a leaf's faces: first and count as its node gives them.
    [[gnu::always_inline]] void TestLeaf(uint32_t first, uint32_t count)
    {
        if (count <= SMeshTreeNode::kListedMost)
            return TestListed(first, count);
        for (uint32_t face = first; face < first + (count - SMeshTreeNode::kListedMost); ++face)
            TestFace(face);
    }
    // Tests the faces of every leaf, without box tests (for rays whose distances to the boxes
    // the floats cannot hold). The nodes waiting are never more than the walk keeps, and the
    // children of one node more.
    template <uint32_t kStack>
    void TestEveryLeaf(const SMeshTreeNode* nodes)
    {
        uint32_t waiting[kStack + SMeshTreeNode::kWidth];
        uint32_t count = 0;
        waiting[count++] = 0;
        while (count > 0) {
            const SMeshTreeNode& node = SMeshTreeNode::At(nodes, waiting[--count]);
            for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k) {
                if (node.Count(k) != 0)
                    TestLeaf(node.First(k), node.Count(k));
                else if (node.First(k) != 0 && count < kStack + SMeshTreeNode::kWidth)
                    waiting[count++] = node.First(k);
            }
        }
    }
};

// Of the children of a node that the ray meets (the bits of met, one at least), puts all but the
// nearest on the stack, the farthest lowest, and answers the nearest's word (SMeshTreeNode::child).
// Of two, both words are read before their entries are compared, so that the next node's place
// does not wait for a read after the comparison.
[[gnu::always_inline]] inline uint32_t MeshQueueChildren(const SMeshTreeNode& node, uint32_t met, const float* enter,
                                                        SMeshPending* pending, uint32_t& waiting)
{
    constexpr uint32_t kFirstBits = SMeshTreeNode::kFirstBits, kFirstMost = SMeshTreeNode::kFirstMost;
    uint32_t side = uint32_t(__builtin_ctz(met));
    met &= met - 1;
    if (met == 0)
        return node.child[side];
    uint32_t other = uint32_t(__builtin_ctz(met));
    met &= met - 1;
    if (met == 0) {
        const uint32_t sideWord = node.child[side], otherWord = node.child[other];
        const float sideEnter = enter[side], otherEnter = enter[other];
        const bool swap = otherEnter < sideEnter;
        const uint32_t nearWord = swap ? otherWord : sideWord, farWord = swap ? sideWord : otherWord;
        pending[waiting++] = SMeshPending{farWord & kFirstMost, farWord >> kFirstBits, swap ? sideEnter : otherEnter};
        return nearWord;
    }
    uint32_t order[SMeshTreeNode::kWidth] = {side, other};
    uint32_t m = 2;
    for (; met != 0; met &= met - 1)
        order[m++] = uint32_t(__builtin_ctz(met));
    for (uint32_t i = 1; i < m; ++i)
        for (uint32_t j = i; j > 0 && enter[order[j - 1]] < enter[order[j]]; --j)
            std::swap(order[j - 1], order[j]);
    for (uint32_t i = 0; i + 1 < m; ++i)
        pending[waiting++] = SMeshPending{node.First(order[i]), node.Count(order[i]), enter[order[i]]};
    return node.child[order[m - 1]];
}

// Takes the waiting children off the stack, nearest first, passing by those that begin beyond
// the nearest hit so far and testing the leaves' faces, up to an inner node: answers it in at,
// or false when none is left.
[[gnu::always_inline]] inline bool MeshNextWaiting(SMeshNearestSearch& s, SMeshPending* pending, uint32_t& waiting,
                                                  uint32_t& at)
{
    while (waiting > 0) {
        const SMeshPending& p = pending[--waiting];
        if (p.enter > s.highReach)
            continue;
        if (p.count != 0) {
            s.TestLeaf(p.first, p.count);
            continue;
        }
        at = p.first;
        return true;
    }
    return false;
}

// The walk through the tree's nodes, nearest child first; meet gives a node's met children and
// their entries.
template <uint32_t kStack, class Meet>
[[gnu::always_inline]] inline void MeshWalkTree(SMeshNearestSearch& s, const SMeshTreeNode* nodes, Meet&& meet)
{
    SMeshPending pending[kStack];
    uint32_t waiting = 0;
    uint32_t at = 0;  // the place of the node whose children are tested next
    alignas(32) float enter[SMeshTreeNode::kWidth];
    for (;;) {
        const SMeshTreeNode& node = SMeshTreeNode::At(nodes, at);
        const uint32_t met = meet(node, enter);
        if (met != 0) {
            const uint32_t word = MeshQueueChildren(node, met, enter, pending, waiting);
            const uint32_t count = word >> SMeshTreeNode::kFirstBits;
            if (count == 0) {
                at = word;  // an inner child's word is its place
                continue;
            }
            s.TestLeaf(word & SMeshTreeNode::kFirstMost, count);
        }
        if (!MeshNextWaiting(s, pending, waiting, at))
            return;
    }
}

#if defined(__x86_64__)
// A ray's slab distances to a node's eight boxes in one pass of 256-bit vectors, in one of three
// forms, each conservative as SMeshRayBoxes is: a box that holds a point of the ray within
// [low, high] is never turned away, and the distance at which it is entered is never above the
// exact one. The face tests decide every hit, so the forms may differ in how much they widen.
// - kWidened (a near limit below 0) and kStepped form the distances as SMeshRayBoxes::Meet does,
//   lane for lane: (origin - side) x -inverse is exactly (side - origin) x inverse (a change of
//   sign is exact in both steps) and lets each side be read straight from the node; the maxima
//   and minima take the same operands in the same order, so that NaN distances drop out alike.
//   kStepped adds the exit's 1e-35 to the far distances and the limit before their minimum (the
//   minimum of x + c is the minimum of x, plus c, in floats too), the far distances in a fused
//   step, which rounds once, under the same margin as the product alone.
// - kFused forms side x inverse - origin x inverse in one fused step, which shortens the chain
//   of dependent steps at every visit. The inverse (of the direction rounded to floats) and the
//   product origin x inverse are formed in floats, and the product is moved by at least 2^-21
//   of it (|p| 2^-21 + 2^-100) up for the near sides and down for the far sides, past its
//   roundings: so it lies beyond the exact product, and a near distance comes out below the
//   exact (side - origin) x inverse, a far one above it. The inverses' margins of 2^-20 then
//   cover the roundings of the inverse and of the fused result (relative where the result is
//   normal; where it is subnormal its error, 2^-150, is far below the step). A side of
//   +-infinity (an unused child) gives an infinite distance of the side's sign, as before, and
//   no NaN arises. It needs finite products and normal inverses: taken only where every axis
//   passes MeshFusedLanes (not for a zero direction part).
enum EMeshWideForm { kMeshWidened, kMeshStepped, kMeshFused };

// The lanes (of four: the parts of a ray's origin from and direction along) that the fused form
// can take: the direction's part between 1e-37 and 1e37 in magnitude (a normal float whose
// inverse, with either margin, is a normal float too, so that each rounding is relative, as the
// margins take it: above about 8.5e37 the inverse is subnormal, and beyond the floats' largest
// the part rounds to infinity and its inverse to 0) and the tree's reach + |origin| below
// 5e36 |direction|, so that every product of a side or the origin with the inverse, margin and
// roundings included, stays below 1e37. A zero or NaN part fails. Formed without the inverse, so
// that the choice waits on no division; it asks nothing of the caller's own limits.
__attribute__((target("avx2,fma"), always_inline)) inline uint32_t MeshFusedLanes(__m256d from, __m256d along,
                                                                                 double reach)
{
    const __m256d absolute = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d part = _mm256_and_pd(along, absolute);
    const __m256d span = _mm256_add_pd(_mm256_set1_pd(reach), _mm256_and_pd(from, absolute));
    const __m256d inRange = _mm256_and_pd(_mm256_cmp_pd(part, _mm256_set1_pd(1e-37), _CMP_GE_OQ),
                                          _mm256_cmp_pd(part, _mm256_set1_pd(1e37), _CMP_LE_OQ));
    const __m256d fits =
        _mm256_and_pd(inRange, _mm256_cmp_pd(span, _mm256_mul_pd(part, _mm256_set1_pd(5e36)), _CMP_LT_OQ));
    return uint32_t(_mm256_movemask_pd(fits));
}

struct SMeshWideBoxes {
    __m256 nearOrigins[3];  // per axis in all lanes; kFused: origin x inverse, rounded up
    __m256 farOrigins[3];   // kFused: rounded down
    __m256 nearInverses[3];  // with their sign changed; kFused: as they are
    __m256 farInverses[3];
    __m256 low;
    size_t nearSide[3];  // byte offsets in a node (not set for the fused form)
    size_t farSide[3];
    uint32_t signs = 0;  // bit axis set where the direction is negative (the near side is the high one)
    bool fused = false;  // kFused's terms
    static constexpr float kFusedLeast = 0x1p-100f;

    // The ray's terms, each spread over all eight lanes; for kWidened and kStepped those of
    // SMeshRayBoxes (the same operations, lane for lane).
    __attribute__((target("avx2,fma"), always_inline)) SMeshWideBoxes(const C3dVector& o, const C3dVector& d,
                                                                     bool widen, float lowF, double reach)
    {
        const __m256d from = _mm256_setr_pd(o.x, o.y, o.z, 0.0);
        const __m256d along = _mm256_setr_pd(d.x, d.y, d.z, 1.0);
        const __m128 origin = _mm256_cvtpd_ps(from);
        const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
        // At or beyond one step of the floats from v: |v| 2^-23 + least.
        const auto step = [&](__m128 v, float least) __attribute__((target("avx2,fma"), always_inline)) {
            return _mm_add_ps(_mm_mul_ps(_mm_and_ps(v, magnitude), _mm_set1_ps(1.0f / 8388608.0f)), _mm_set1_ps(least));
        };
        const __m128 sign = _mm_set1_ps(-0.0f);
        __m128 nearFrom, farFrom, nearScale, farScale;
        // The signs and the choice of the form from the ray alone, not from a division: the walk's
        // first steps wait on neither.
        const uint32_t high = uint32_t(_mm256_movemask_pd(along));
        signs = high & 7u;
        fused = !widen && (MeshFusedLanes(from, along, reach) & 7u) == 7u;
        if (fused) {
            // In floats: the inverse of the rounded direction is under 2 roundings of 2^-24 from
            // the exact inverse (the direction's parts are normal floats), which with the
            // margin's product and the fused result's rounding the margin of 2^-20 covers; each
            // product origin x inverse is under 2 roundings (of the origin and of the product)
            // from the exact one, and the step of 2^-21 (itself rounded once) covers them.
            const __m128 inverse = _mm_div_ps(_mm_set1_ps(1.0f), _mm256_cvtpd_ps(along));
            nearScale = _mm_mul_ps(inverse, _mm_set1_ps(1.0f - SMeshRayBoxes::kMargin));
            farScale = _mm_mul_ps(inverse, _mm_set1_ps(1.0f + SMeshRayBoxes::kMargin));
            const __m128 nearProduct = _mm_mul_ps(origin, nearScale), farProduct = _mm_mul_ps(origin, farScale);
            // Not the 1e-38 of the origins: a subnormal term in a fused step costs the processor
            // a slow assist at every visit (an origin part of 0 gives a product of 0).
            const __m128 least = _mm_set1_ps(kFusedLeast), wide = _mm_set1_ps(1.0f / 2097152.0f);
            nearFrom = _mm_fmadd_ps(_mm_and_ps(nearProduct, magnitude), wide, _mm_add_ps(nearProduct, least));
            farFrom = _mm_fnmadd_ps(_mm_and_ps(farProduct, magnitude), wide, _mm_sub_ps(farProduct, least));
        } else {
            const __m128 inverse = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_set1_pd(1.0), along));
            const __m128 nearInverse = widen ? inverse : _mm_mul_ps(inverse, _mm_set1_ps(1.0f - SMeshRayBoxes::kMargin));
            const __m128 farInverse = widen ? inverse : _mm_mul_ps(inverse, _mm_set1_ps(1.0f + SMeshRayBoxes::kMargin));
            const __m128 up = _mm_add_ps(origin, step(origin, 1e-38f)), down = _mm_sub_ps(origin, step(origin, 1e-38f));
            const __m128 negative = _mm_castsi128_ps(_mm_srai_epi32(_mm_castps_si128(inverse), 31));
            nearFrom = _mm_blendv_ps(up, down, negative);
            farFrom = _mm_blendv_ps(down, up, negative);
            nearScale = _mm_xor_ps(nearInverse, sign);
            farScale = _mm_xor_ps(farInverse, sign);
        }
#pragma GCC unroll 3
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const __m256i lane = _mm256_set1_epi32(int32_t(axis));
            nearOrigins[axis] = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(nearFrom), lane);
            farOrigins[axis] = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(farFrom), lane);
            nearInverses[axis] = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(nearScale), lane);
            farInverses[axis] = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(farScale), lane);
        }
        // The fused form reads its sides at offsets fixed for its signs (SidesOfSigns).
        if (!fused)
            for (uint32_t axis = 0; axis < 3; ++axis) {
                const size_t nearHigh = (high >> axis) & 1u;
                nearSide[axis] = SMeshRayBoxes::kAxisBytes * (axis + 3 * nearHigh);
                farSide[axis] = SMeshRayBoxes::kAxisBytes * (axis + 3 * (nearHigh ^ 1u));
            }
        low = _mm256_set1_ps(lowF);
    }
    // The terms as the tests read them.
    struct SSpread {
        const SMeshWideBoxes& b;
        __attribute__((target("avx2,fma"), always_inline)) __m256 NearOrigin(uint32_t axis) const { return b.nearOrigins[axis]; }
        __attribute__((target("avx2,fma"), always_inline)) __m256 FarOrigin(uint32_t axis) const { return b.farOrigins[axis]; }
        __attribute__((target("avx2,fma"), always_inline)) __m256 NearInverse(uint32_t axis) const { return b.nearInverses[axis]; }
        __attribute__((target("avx2,fma"), always_inline)) __m256 FarInverse(uint32_t axis) const { return b.farInverses[axis]; }
        __attribute__((target("avx2,fma"), always_inline)) __m256 Low() const { return b.low; }
    };
    __attribute__((target("avx2,fma"), always_inline)) static __m256 Side(const SMeshTreeNode& n, size_t offset)
    {
        return _mm256_load_ps(SMeshRayBoxes::Side(n, offset));
    }
    // The sides of a node's boxes this ray's test reads: per axis the near ones, then the far.
    struct SSides {
        __m256 side[6];
    };
    __attribute__((target("avx2,fma"), always_inline)) SSides SidesOf(const SMeshTreeNode& n) const
    {
        return SSides{{Side(n, nearSide[0]), Side(n, nearSide[1]), Side(n, nearSide[2]), Side(n, farSide[0]),
                       Side(n, farSide[1]), Side(n, farSide[2])}};
    }
    // The same sides for the direction's signs kSigns (signs), at offsets fixed when compiled: a
    // visit then reads no offset and keeps no register for one.
    template <uint32_t kSigns>
    __attribute__((target("avx2,fma"), always_inline)) static SSides SidesOfSigns(const SMeshTreeNode& n)
    {
        constexpr size_t k = SMeshRayBoxes::kAxisBytes;
        constexpr size_t h0 = (kSigns >> 0) & 1u, h1 = (kSigns >> 1) & 1u, h2 = (kSigns >> 2) & 1u;
        return SSides{{Side(n, k * (0 + 3 * h0)), Side(n, k * (1 + 3 * h1)), Side(n, k * (2 + 3 * h2)),
                       Side(n, k * (0 + 3 * (h0 ^ 1u))), Side(n, k * (1 + 3 * (h1 ^ 1u))),
                       Side(n, k * (2 + 3 * (h2 ^ 1u)))}};
    }
    // Bit k set where child k is met within [low, highF]; enter holds where each is entered.
    // limit: highF for the widened form, highF + kTiny (the search's highReach) for the others.
    template <EMeshWideForm kForm>
    __attribute__((target("avx2,fma"), always_inline)) uint32_t Meet(const SMeshTreeNode& n, float limit,
                                                                   float enter[SMeshTreeNode::kWidth]) const
    {
        return MeetSidesWith<kForm, true>(SSpread{*this}, SidesOf(n), limit, enter);
    }
    // Meet for a ray whose signs are kSigns.
    template <EMeshWideForm kForm, uint32_t kSigns>
    __attribute__((target("avx2,fma"), always_inline)) uint32_t MeetSigned(const SMeshTreeNode& n, float limit,
                                                                         float enter[SMeshTreeNode::kWidth]) const
    {
        return MeetSidesWith<kForm, true>(SSpread{*this}, SidesOfSigns<kSigns>(n), limit, enter);
    }
    // The test with the terms as `terms` reads them; kReach: highF is already the limit the form
    // reads (highF + kTiny for the stepped and fused forms).
    template <EMeshWideForm kForm, bool kReach = false, class Terms>
    __attribute__((target("avx2,fma"), always_inline)) static uint32_t
    MeetSidesWith(const Terms& terms, const SSides& sides, float highF, float enter[SMeshTreeNode::kWidth])
    {
        const auto NearOrigin = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
            return terms.NearOrigin(axis);
        };
        const auto FarOrigin = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
            return terms.FarOrigin(axis);
        };
        const auto NearInverse = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
            return terms.NearInverse(axis);
        };
        const auto FarInverse = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
            return terms.FarInverse(axis);
        };
        static_assert(SMeshTreeNode::kWidth == 8);
        const __m256 tiny = _mm256_set1_ps(SMeshRayBoxes::kTiny);
        const auto nearAt = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
            if constexpr (kForm == kMeshFused)
                return _mm256_fmsub_ps(sides.side[axis], NearInverse(axis), NearOrigin(axis));
            else
                return _mm256_mul_ps(_mm256_sub_ps(NearOrigin(axis), sides.side[axis]), NearInverse(axis));
        };
        const auto farAt = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
            if constexpr (kForm == kMeshFused)
                return _mm256_fmsub_ps(sides.side[3 + axis], FarInverse(axis), FarOrigin(axis));
            else if constexpr (kForm == kMeshStepped)
                return _mm256_fmadd_ps(_mm256_sub_ps(FarOrigin(axis), sides.side[3 + axis]), FarInverse(axis), tiny);
            else
                return _mm256_mul_ps(_mm256_sub_ps(FarOrigin(axis), sides.side[3 + axis]), FarInverse(axis));
        };
        const __m256 high = _mm256_set1_ps(kForm == kMeshWidened || kReach ? highF : highF + SMeshRayBoxes::kTiny);
        const __m256 in0 = _mm256_max_ps(nearAt(0), terms.Low());
        const __m256 out0 = _mm256_min_ps(farAt(0), high);
        const __m256 in12 = _mm256_max_ps(nearAt(1), nearAt(2));
        const __m256 out12 = _mm256_min_ps(farAt(1), farAt(2));
        __m256 in = _mm256_max_ps(in12, in0);
        __m256 out = _mm256_min_ps(out12, out0);
        if constexpr (kForm != kMeshWidened) {
            // Met where in, max(in12, in0), is not greater than out, min(out12, out0): one
            // comparison, with the entry the walk keeps anyway. in0 and out0 are never NaN (the
            // limits are not); where in12 or out12 is, the maximum and the minimum drop it
            // (they answer their second operand), so that a NaN side turns no box away here.
            _mm256_store_ps(enter, in);
            return uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(in, out, _CMP_NGT_UQ)));
        }
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
        const __m256 margin = _mm256_set1_ps(SMeshRayBoxes::kMargin);
        in = _mm256_sub_ps(in, _mm256_mul_ps(_mm256_and_ps(in, magnitude), margin));
        out = _mm256_add_ps(out, _mm256_mul_ps(_mm256_and_ps(out, magnitude), margin));
        out = _mm256_add_ps(out, tiny);
        _mm256_store_ps(enter, in);
        return uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(in, out, _CMP_LE_OQ)));
    }
};

// The walk with the wide box tests; answers the record (of found) of the nearest hit, -1 for
// none. Every step is drawn into this one function (flatten), where the 256-bit instructions are
// allowed. The search is set up here, from plain arguments, so that no record is copied on the
// way in.
template <bool kWiden, uint32_t kStack>
__attribute__((target("avx2,fma"), flatten)) int32_t
MeshWalkWide(const C3dVector& o, const C3dVector& d, double low, double high, SMeshSavedHit* const found[2],
             const uint32_t* leafFaces, const SMeshFaceTables& faceTests, const SMeshTreeNode* nodes,
             double reach)
{
    SMeshNearestSearch search{o, d, low, high, MeshFloatAbove(high), -1, {found[0], found[1]}, leafFaces, faceTests};
    search.KeepReach();
    const SMeshWideBoxes boxes(o, d, kWiden, MeshFloatBelow(low), reach);
    const auto walk = [&](auto form) __attribute__((target("avx2,fma"), always_inline)) {
        MeshWalkTree<kStack>(search, nodes, [&](const SMeshTreeNode& n, float* enter) __attribute__((target("avx2,fma"))) {
            return boxes.template Meet<decltype(form)::value>(
                n, decltype(form)::value == kMeshWidened ? search.highF : search.highReach, enter);
        });
    };
    // The fused form, the common one, in a copy for each of the direction's eight sign patterns.
    const auto walkSigned = [&](auto signs) __attribute__((target("avx2,fma"), always_inline)) {
        MeshWalkTree<kStack>(search, nodes, [&](const SMeshTreeNode& n, float* enter) __attribute__((target("avx2,fma"))) {
            return boxes.template MeetSigned<kMeshFused, decltype(signs)::value>(n, search.highReach, enter);
        });
    };
    if constexpr (kWiden) {
        walk(std::integral_constant<EMeshWideForm, kMeshWidened>());
    } else if (boxes.fused) {
        // Chosen bit by bit (a table of eight targets would be one indirect jump, which camera and
        // shadow rays taking turns keep mispredicting).
        const auto bySigns = [&](auto high0) __attribute__((target("avx2,fma"), always_inline)) {
            constexpr uint32_t k0 = decltype(high0)::value;
            if (boxes.signs & 2u) {
                if (boxes.signs & 4u)
                    walkSigned(std::integral_constant<uint32_t, k0 | 6u>());
                else
                    walkSigned(std::integral_constant<uint32_t, k0 | 2u>());
            } else {
                if (boxes.signs & 4u)
                    walkSigned(std::integral_constant<uint32_t, k0 | 4u>());
                else
                    walkSigned(std::integral_constant<uint32_t, k0>());
            }
        };
        if (boxes.signs & 1u)
            bySigns(std::integral_constant<uint32_t, 1>());
        else
            bySigns(std::integral_constant<uint32_t, 0>());
    } else {
        walk(std::integral_constant<EMeshWideForm, kMeshStepped>());
    }
    return search.nearest;
}

// The batched walk: up to eight rays through the tree together. Each lane keeps its own window,
// nearest hit and face records (its search) and tests a node's boxes with its own terms, the
// single walk's test (SMeshWideBoxes::MeetSidesWith on its SMeshPacketTerms, stepped or fused
// alike for all lanes), but only at the nodes it meets; the choice of the next node, the queue
// of children waiting and their order are the packet's, once for all lanes. A child is entered
// by the lanes that meet it, and a waiting child is passed by for each lane whose nearest hit so
// far lies before its entry. A lane's faces get the search's own test, and of two hits at one
// distance the later face wins, whatever order the faces come in: so each lane's nearest hit is
// that of its own walk.
struct alignas(32) SMeshPacketPending {
    float enter[SRayPacket::kLanes];  // where each lane enters the child (lanes of the mask)
    uint32_t first;
    uint32_t count;
    uint32_t lanes;  // the lanes that meet it
};

// The 8 x 8 bit matrix of the bytes of x (row k: byte k) transposed.
inline uint64_t MeshTransposeBits(uint64_t x)
{
    uint64_t t = (x ^ (x >> 7)) & 0x00AA00AA00AA00AAull;
    x ^= t ^ (t << 7);
    t = (x ^ (x >> 14)) & 0x0000CCCC0000CCCCull;
    x ^= t ^ (t << 14);
    t = (x ^ (x >> 28)) & 0x00000000F0F0F0F0ull;
    x ^= t ^ (t << 28);
    return x;
}

// The packet's rays side by side, lane k in element k, for the face tests of every lane that
// meets a leaf at once (four lanes a vector of doubles); high is each lane's nearest hit so far.
struct alignas(32) SMeshPacketRays {
    double o[3][SRayPacket::kLanes];
    double d[3][SRayPacket::kLanes];
    double low[SRayPacket::kLanes];
    double high[SRayPacket::kLanes];
};

// A leaf's faces tested for the lanes of mask together: each face's corners and normal are read
// once, and each lane's test takes the operations of MeshRayTestFace in its order, four lanes a
// vector (the face's projection axes, edge terms and inverses are the face's own and formed
// once), so that each lane's hit, distance, point and barycentrics are those of its own test. Of
// two hits at one distance the later face wins, as TestLeaf has it.
__attribute__((target("avx2,fma"), always_inline)) inline void
MeshTestLeafLanes(SMeshNearestSearch* const* searches, SMeshPacketRays& rays, float* highs, uint32_t first,
                  uint32_t count, uint32_t mask)
{
    const SMeshNearestSearch& any = *searches[__builtin_ctz(mask)];
    const SMeshFaceTables& tables = any.faceTests;
    const __m256d absolute = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const bool named = count > SMeshTreeNode::kListedMost;
    const uint32_t faces = named ? count - SMeshTreeNode::kListedMost : count;
    for (uint32_t at = first; at < first + faces; ++at) {
        const uint32_t face = named ? at : any.leafFaces[at];
        const SMeshFace& f = tables.faces[face];
        const uint32_t ia = uint32_t(f.vertex[0]), ib = uint32_t(f.vertex[1]), ic = uint32_t(f.vertex[2]);
        if (ia >= tables.vertexCount || ib >= tables.vertexCount || ic >= tables.vertexCount)
            continue;
        const C3dVector& n = f.faceNormal;
        const C3dVector& a = tables.vertices[ia];
        const __m256d nx = _mm256_set1_pd(n.x), ny = _mm256_set1_pd(n.y), nz = _mm256_set1_pd(n.z);
        // The face's own terms, formed at the first lane whose plane hit lies in its window.
        bool formed = false;
        int32_t uAxis = 0, vAxis = 1;
        bool alongV = false;  // e1u is (nearly) 0: beta from u alone
        double au = 0, av = 0, e1u = 0, e2u = 0, e1v = 0, e2v = 0, inverseBeta = 0, inverseAlpha = 0;
        for (uint32_t group = 0; group < SRayPacket::kLanes; group += 4) {
            const uint32_t lanes = (mask >> group) & 0xFu;
            if (lanes == 0)
                continue;
            const __m256d dx = _mm256_load_pd(&rays.d[0][group]), dy = _mm256_load_pd(&rays.d[1][group]),
                          dz = _mm256_load_pd(&rays.d[2][group]);
            const __m256d ox = _mm256_load_pd(&rays.o[0][group]), oy = _mm256_load_pd(&rays.o[1][group]),
                          oz = _mm256_load_pd(&rays.o[2][group]);
            const __m256d denom =
                _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(dy, ny), _mm256_mul_pd(dx, nx)), _mm256_mul_pd(dz, nz));
            const __m256d toA = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(a.y), oy), ny),
                              _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(a.x), ox), nx)),
                _mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(a.z), oz), nz));
            const __m256d t = _mm256_div_pd(toA, denom);
            const __m256d inWindow = _mm256_and_pd(
                _mm256_cmp_pd(_mm256_and_pd(denom, absolute), _mm256_set1_pd(1e-10), _CMP_GE_OQ),
                _mm256_and_pd(_mm256_cmp_pd(t, _mm256_load_pd(&rays.low[group]), _CMP_GE_OQ),
                              _mm256_cmp_pd(t, _mm256_load_pd(&rays.high[group]), _CMP_LE_OQ)));
            uint32_t met = lanes & uint32_t(_mm256_movemask_pd(inWindow));
            if (met == 0)
                continue;
            if (!formed) {
                formed = true;
                C3dTriangleMesh::ProjectionAxes(n, uAxis, vAxis);
                const C3dVector& b = tables.vertices[ib];
                const C3dVector& c = tables.vertices[ic];
                au = MeshRayAxis(a, uAxis), av = MeshRayAxis(a, vAxis);
                e1u = MeshRayAxis(b, uAxis) - au, e2u = MeshRayAxis(c, uAxis) - au;
                e1v = MeshRayAxis(b, vAxis) - av, e2v = MeshRayAxis(c, vAxis) - av;
                alongV = std::fabs(e1u) < 1e-10;
                if (alongV) {
                    inverseBeta = 1.0 / e2u;
                    inverseAlpha = 1.0 / e1v;
                } else {
                    inverseBeta = 1.0 / (e1u * e2v - e2u * e1v);
                    inverseAlpha = 1.0 / e1u;
                }
            }
            const __m256d px = _mm256_add_pd(ox, _mm256_mul_pd(t, dx));
            const __m256d py = _mm256_add_pd(oy, _mm256_mul_pd(t, dy));
            const __m256d pz = _mm256_add_pd(oz, _mm256_mul_pd(t, dz));
            const __m256d pu = uAxis == 0 ? px : py;
            const __m256d pv = vAxis == 1 ? py : pz;
            const __m256d du = _mm256_sub_pd(pu, _mm256_set1_pd(au));
            const __m256d dv = _mm256_sub_pd(pv, _mm256_set1_pd(av));
            __m256d alpha, beta;
            if (alongV) {
                beta = _mm256_mul_pd(du, _mm256_set1_pd(inverseBeta));
                alpha = _mm256_mul_pd(_mm256_sub_pd(dv, _mm256_mul_pd(beta, _mm256_set1_pd(e2v))),
                                      _mm256_set1_pd(inverseAlpha));
            } else {
                beta = _mm256_mul_pd(
                    _mm256_sub_pd(_mm256_mul_pd(_mm256_set1_pd(e1u), dv), _mm256_mul_pd(_mm256_set1_pd(e1v), du)),
                    _mm256_set1_pd(inverseBeta));
                alpha = _mm256_mul_pd(_mm256_sub_pd(du, _mm256_mul_pd(beta, _mm256_set1_pd(e2u))),
                                      _mm256_set1_pd(inverseAlpha));
            }
            const __m256d lowest = _mm256_set1_pd(-1e-6), highest = _mm256_set1_pd(1.000001);
            const __m256d inside = _mm256_and_pd(
                _mm256_and_pd(_mm256_cmp_pd(beta, lowest, _CMP_GE_OQ), _mm256_cmp_pd(beta, highest, _CMP_LE_OQ)),
                _mm256_and_pd(_mm256_cmp_pd(alpha, lowest, _CMP_GE_OQ),
                              _mm256_cmp_pd(_mm256_add_pd(alpha, beta), highest, _CMP_LE_OQ)));
            met &= uint32_t(_mm256_movemask_pd(inside));
            if (met == 0)
                continue;
            alignas(32) double ts[4], xs[4], ys[4], zs[4], alphas[4], betas[4];
            _mm256_store_pd(ts, t);
            _mm256_store_pd(xs, px);
            _mm256_store_pd(ys, py);
            _mm256_store_pd(zs, pz);
            _mm256_store_pd(alphas, alpha);
            _mm256_store_pd(betas, beta);
            for (; met != 0; met &= met - 1) {
                const uint32_t j = uint32_t(__builtin_ctz(met)), k = group + j;
                SMeshNearestSearch& s = *searches[k];
                if (!(s.nearest < 0 || ts[j] < s.high || int32_t(face) > s.found[s.nearest]->face))
                    continue;
                const int32_t slot = s.nearest == 0 ? 1 : 0;
                SMeshSavedHit& out = *s.found[slot];
                out.face = int32_t(face);
                out.point = C3dVector(xs[j], ys[j], zs[j]);
                out.distance = ts[j];
                out.alpha = alphas[j];
                out.beta = betas[j];
                s.nearest = slot;
                s.high = ts[j];
                s.highF = MeshFloatAbove(s.high);
                rays.high[k] = s.high;
                highs[k] = s.highF;
            }
        }
    }
}

// Every lane's box terms side by side (lane k in element k), formed for all lanes at once by the
// operations SMeshWideBoxes forms one ray's by, element for element (so each lane's terms are
// those of its own record): row axis the near origins, 3 + axis the far origins, 6 + axis the
// near inverses, 9 + axis the far inverses, 12 the near limits, from the rays as SMeshPacketRays
// holds them. fused: the fused form, where every lane of lanes can take it.
struct alignas(32) SMeshPacketTerms {
    float row[13][SRayPacket::kLanes];
    uint32_t negative[3];  // per axis the lanes whose direction's inverse is negative
    bool fused = false;

    __attribute__((target("avx2,fma"), always_inline)) SMeshPacketTerms(const SMeshPacketRays& rays, uint32_t lanes,
                                                                        double reach)
    {
        constexpr uint32_t kLanes = SRayPacket::kLanes;
        static_assert(kLanes == 8);
        const auto& from = rays.o;
        const auto& along = rays.d;
        for (uint32_t k = 0; k < kLanes; ++k)
            row[12][k] = MeshFloatBelow(rays.low[k]);
        const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
        const auto step = [&](__m256 v, float least) __attribute__((target("avx2,fma"), always_inline)) {
            return _mm256_add_ps(_mm256_mul_ps(_mm256_and_ps(v, magnitude), _mm256_set1_ps(1.0f / 8388608.0f)),
                                 _mm256_set1_ps(least));
        };
        // Both halves of eight doubles to eight floats.
        const auto narrow = [&](__m256d a, __m256d b) __attribute__((target("avx2,fma"), always_inline)) {
            return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm256_cvtpd_ps(a)), _mm256_cvtpd_ps(b), 1);
        };
        const __m256d one = _mm256_set1_pd(1.0);
        __m256d fromLo[3], fromHi[3], alongLo[3], alongHi[3];
        // The form and the signs from the rays alone, as SMeshWideBoxes chooses them.
        uint32_t fusable = 0xFFu;
        for (uint32_t axis = 0; axis < 3; ++axis) {
            fromLo[axis] = _mm256_load_pd(&from[axis][0]);
            fromHi[axis] = _mm256_load_pd(&from[axis][4]);
            alongLo[axis] = _mm256_load_pd(&along[axis][0]);
            alongHi[axis] = _mm256_load_pd(&along[axis][4]);
            negative[axis] = uint32_t(_mm256_movemask_pd(alongLo[axis])) | uint32_t(_mm256_movemask_pd(alongHi[axis])) << 4;
            fusable &= MeshFusedLanes(fromLo[axis], alongLo[axis], reach) |
                       MeshFusedLanes(fromHi[axis], alongHi[axis], reach) << 4;
        }
        fused = (fusable & lanes) == lanes;
        const __m256 sign = _mm256_set1_ps(-0.0f);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            __m256 nearFrom, farFrom, nearScale, farScale;
            if (fused) {
                // As SMeshWideBoxes forms them, in floats.
                const __m256 inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), narrow(alongLo[axis], alongHi[axis]));
                nearScale = _mm256_mul_ps(inverse, _mm256_set1_ps(1.0f - SMeshRayBoxes::kMargin));
                farScale = _mm256_mul_ps(inverse, _mm256_set1_ps(1.0f + SMeshRayBoxes::kMargin));
                const __m256 origin = narrow(fromLo[axis], fromHi[axis]);
                const __m256 nearProduct = _mm256_mul_ps(origin, nearScale);
                const __m256 farProduct = _mm256_mul_ps(origin, farScale);
                const __m256 least = _mm256_set1_ps(SMeshWideBoxes::kFusedLeast);
                const __m256 wide = _mm256_set1_ps(1.0f / 2097152.0f);
                nearFrom = _mm256_fmadd_ps(_mm256_and_ps(nearProduct, magnitude), wide, _mm256_add_ps(nearProduct, least));
                farFrom = _mm256_fnmadd_ps(_mm256_and_ps(farProduct, magnitude), wide, _mm256_sub_ps(farProduct, least));
            } else {
                const __m256 inverse = narrow(_mm256_div_pd(one, alongLo[axis]), _mm256_div_pd(one, alongHi[axis]));
                const __m256 nearInverse = _mm256_mul_ps(inverse, _mm256_set1_ps(1.0f - SMeshRayBoxes::kMargin));
                const __m256 farInverse = _mm256_mul_ps(inverse, _mm256_set1_ps(1.0f + SMeshRayBoxes::kMargin));
                const __m256 origin = narrow(fromLo[axis], fromHi[axis]);
                const __m256 up = _mm256_add_ps(origin, step(origin, 1e-38f));
                const __m256 down = _mm256_sub_ps(origin, step(origin, 1e-38f));
                // Where the inverse is negative the near origin is the one below (blendv reads the sign).
                nearFrom = _mm256_blendv_ps(up, down, inverse);
                farFrom = _mm256_blendv_ps(down, up, inverse);
                nearScale = _mm256_xor_ps(nearInverse, sign);
                farScale = _mm256_xor_ps(farInverse, sign);
            }
            _mm256_store_ps(row[axis], nearFrom);
            _mm256_store_ps(row[3 + axis], farFrom);
            _mm256_store_ps(row[6 + axis], nearScale);
            _mm256_store_ps(row[9 + axis], farScale);
        }
    }
    // The byte offsets in a node of lane k's near and far side of an axis.
    size_t NearSide(uint32_t k, uint32_t axis) const
    {
        return SMeshRayBoxes::kAxisBytes * (axis + 3 * ((negative[axis] >> k) & 1u));
    }
    size_t FarSide(uint32_t k, uint32_t axis) const
    {
        return SMeshRayBoxes::kAxisBytes * (axis + 3 * (((negative[axis] >> k) & 1u) ^ 1u));
    }
    // Whether every lane of lanes reads the same sides as the first.
    bool SameSides(uint32_t lanes) const
    {
        for (uint32_t axis = 0; axis < 3; ++axis)
            if ((negative[axis] & lanes) != 0 && (negative[axis] & lanes) != lanes)
                return false;
        return true;
    }
    // Lane k's terms as SMeshWideBoxes::MeetSidesWith reads them.
    struct SLane {
        const SMeshPacketTerms& t;
        uint32_t k;
        __attribute__((target("avx2,fma"), always_inline)) __m256 NearOrigin(uint32_t axis) const { return _mm256_broadcast_ss(&t.row[axis][k]); }
        __attribute__((target("avx2,fma"), always_inline)) __m256 FarOrigin(uint32_t axis) const { return _mm256_broadcast_ss(&t.row[3 + axis][k]); }
        __attribute__((target("avx2,fma"), always_inline)) __m256 NearInverse(uint32_t axis) const { return _mm256_broadcast_ss(&t.row[6 + axis][k]); }
        __attribute__((target("avx2,fma"), always_inline)) __m256 FarInverse(uint32_t axis) const { return _mm256_broadcast_ss(&t.row[9 + axis][k]); }
        __attribute__((target("avx2,fma"), always_inline)) __m256 Low() const { return _mm256_broadcast_ss(&t.row[12][k]); }
    };
    // Lane k's sides of a node: per axis the near ones, then the far.
    __attribute__((target("avx2,fma"), always_inline)) SMeshWideBoxes::SSides SidesOf(const SMeshTreeNode& n,
                                                                                    uint32_t k) const
    {
        return SMeshWideBoxes::SSides{{SMeshWideBoxes::Side(n, NearSide(k, 0)), SMeshWideBoxes::Side(n, NearSide(k, 1)),
                                       SMeshWideBoxes::Side(n, NearSide(k, 2)), SMeshWideBoxes::Side(n, FarSide(k, 0)),
                                       SMeshWideBoxes::Side(n, FarSide(k, 1)), SMeshWideBoxes::Side(n, FarSide(k, 2))}};
    }
};

// The terms of the lanes' box tests side by side (lane k in element k) for packets whose lanes
// all read the same sides: a node's children are then tested one at a time for all lanes, each
// lane's distances formed by the operations of its own test (SMeshWideBoxes::MeetSidesWith, the
// same operands in the same order), so that each lane meets the children its own test meets and
// enters them at the same distances. The node's sides are read once a child, the lanes' terms
// stay in registers: of use where many lanes are active, as near the root.
struct SMeshPacketBoxes {
    __m256 nearOrigins[3];
    __m256 farOrigins[3];
    __m256 nearInverses[3];
    __m256 farInverses[3];
    __m256 low;
    size_t nearSide[3];
    size_t farSide[3];

    // From the lanes' terms; the sides those of lane first.
    __attribute__((target("avx2,fma"), always_inline)) SMeshPacketBoxes(const SMeshPacketTerms& terms, uint32_t first)
    {
        for (uint32_t axis = 0; axis < 3; ++axis) {
            nearOrigins[axis] = _mm256_load_ps(terms.row[axis]);
            farOrigins[axis] = _mm256_load_ps(terms.row[3 + axis]);
            nearInverses[axis] = _mm256_load_ps(terms.row[6 + axis]);
            farInverses[axis] = _mm256_load_ps(terms.row[9 + axis]);
            nearSide[axis] = terms.NearSide(first, axis);
            farSide[axis] = terms.FarSide(first, axis);
        }
        low = _mm256_load_ps(terms.row[12]);
    }
    // Byte c: the lanes that meet child c within [low, highs]; enter[c][k] where lane k enters it.
    template <EMeshWideForm kForm>
    __attribute__((target("avx2,fma"), always_inline)) uint64_t
    Meet(const SMeshTreeNode& n, const float* highs, float enter[SMeshTreeNode::kWidth][SRayPacket::kLanes]) const
    {
        static_assert(kForm != kMeshWidened);
        const __m256 tiny = _mm256_set1_ps(SMeshRayBoxes::kTiny);
        const __m256 high = _mm256_add_ps(_mm256_load_ps(highs), tiny);
        const char* node = reinterpret_cast<const char*>(&n);
        uint64_t columns = 0;
#pragma GCC unroll 8
        for (uint32_t c = 0; c < SMeshTreeNode::kWidth; ++c) {
            const auto side = [&](size_t offset) __attribute__((target("avx2,fma"), always_inline)) {
                return _mm256_broadcast_ss(reinterpret_cast<const float*>(node + offset) + c);
            };
            const auto nearAt = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
                if constexpr (kForm == kMeshFused)
                    return _mm256_fmsub_ps(side(nearSide[axis]), nearInverses[axis], nearOrigins[axis]);
                else
                    return _mm256_mul_ps(_mm256_sub_ps(nearOrigins[axis], side(nearSide[axis])), nearInverses[axis]);
            };
            const auto farAt = [&](uint32_t axis) __attribute__((target("avx2,fma"), always_inline)) {
                if constexpr (kForm == kMeshFused)
                    return _mm256_fmsub_ps(side(farSide[axis]), farInverses[axis], farOrigins[axis]);
                else
                    return _mm256_fmadd_ps(_mm256_sub_ps(farOrigins[axis], side(farSide[axis])), farInverses[axis], tiny);
            };
            const __m256 in0 = _mm256_max_ps(nearAt(0), low);
            const __m256 out0 = _mm256_min_ps(farAt(0), high);
            const __m256 in12 = _mm256_max_ps(nearAt(1), nearAt(2));
            const __m256 out12 = _mm256_min_ps(farAt(1), farAt(2));
            _mm256_store_ps(enter[c], _mm256_max_ps(in12, in0));
            const __m256 met = _mm256_and_ps(
                _mm256_and_ps(_mm256_cmp_ps(in0, out0, _CMP_NGT_UQ), _mm256_cmp_ps(in12, out0, _CMP_NGT_UQ)),
                _mm256_and_ps(_mm256_cmp_ps(in0, out12, _CMP_NGT_UQ), _mm256_cmp_ps(in12, out12, _CMP_NGT_UQ)));
            columns |= uint64_t(uint32_t(_mm256_movemask_ps(met))) << (8 * c);
        }
        return columns;
    }
};

// Asks for the lines of a child some lane meets, as soon as the node's test has found it: an inner
// node's four, or the face records of a leaf that names its faces. The walk waits on these loads
// (the nodes are far beyond the caches on large meshes): the child entered next is then on its
// way while the children are ordered, and those put on the stack while the walk goes on elsewhere.
inline void MeshFetchAhead(const SMeshTreeNode* nodes, const SMeshFace* faces, uint32_t first, uint32_t count)
{
    if (count == 0) {
        const char* node = reinterpret_cast<const char*>(&SMeshTreeNode::At(nodes, first));
        _mm_prefetch(node, _MM_HINT_T0);
        _mm_prefetch(node + 64, _MM_HINT_T0);
        _mm_prefetch(node + 128, _MM_HINT_T0);
        _mm_prefetch(node + 192, _MM_HINT_T0);
    } else if (count > SMeshTreeNode::kListedMost) {
        // Every line the records cross: the table need not start on a line.
        const char* face = reinterpret_cast<const char*>(faces + first);
        const size_t bytes = sizeof(SMeshFace) * (count - SMeshTreeNode::kListedMost);
        for (size_t at = 0; at < bytes; at += 64)
            _mm_prefetch(face + at, _MM_HINT_T0);
        _mm_prefetch(face + bytes - 1, _MM_HINT_T0);
    }
}

// Asks for the corners of a leaf's faces before the first face's test, so that the corners of
// every face are on their way together instead of each face's after the one before.
inline void MeshFetchCorners(const SMeshFaceTables& tables, const uint32_t* leafFaces, uint32_t first, uint32_t count)
{
    const bool named = count > SMeshTreeNode::kListedMost;
    const uint32_t n = named ? count - SMeshTreeNode::kListedMost : count;
    for (uint32_t at = first; at < first + n; ++at) {
        const SMeshFace& f = tables.faces[named ? at : leafFaces[at]];
        for (int32_t i : f.vertex) {
            // Both ends: a corner may cross a line.
            const uintptr_t at = reinterpret_cast<uintptr_t>(tables.vertices) + uintptr_t(uint32_t(i)) * sizeof(C3dVector);
            _mm_prefetch(reinterpret_cast<const char*>(at), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(at + sizeof(C3dVector) - 1), _MM_HINT_T0);
        }
    }
}

template <uint32_t kStack, EMeshWideForm kForm>
__attribute__((target("avx2,fma"), flatten)) void MeshWalkPacket(SMeshNearestSearch* const* searches, uint32_t lanes,
                                                                 SMeshPacketRays& rays, const SMeshPacketTerms& terms,
                                                                 const SMeshTreeNode* nodes)
{
    constexpr uint32_t kWidth = SMeshTreeNode::kWidth;
    static_assert(kWidth == 8 && SRayPacket::kLanes == 8);
    alignas(32) float highs[SRayPacket::kLanes];  // each lane's nearest hit so far, as a float above it
    for (uint32_t k = 0; k < SRayPacket::kLanes; ++k)
        highs[k] = (lanes >> k & 1u) ? searches[k]->highF : 0.0f;
    const __m256 tiny = _mm256_set1_ps(SMeshRayBoxes::kTiny);
    SMeshPacketPending pending[kStack];
    uint32_t waiting = 0;
    uint32_t at = 0;
    uint32_t active = lanes;
    const uint32_t first = uint32_t(__builtin_ctz(lanes));
    const SMeshNearestSearch& lead = *searches[first];  // its tables are every lane's
    const SMeshFace* const faces = lead.faceTests.faces;
    const auto testLeaf = [&](uint32_t first, uint32_t count, uint32_t mask)
                              __attribute__((target("avx2,fma"), always_inline)) {
        MeshFetchCorners(lead.faceTests, lead.leafFaces, first, count);
        if ((mask & (mask - 1)) != 0)
            return MeshTestLeafLanes(searches, rays, highs, first, count, mask);
        const uint32_t k = uint32_t(__builtin_ctz(mask));
        searches[k]->TestLeaf(first, count);
        highs[k] = searches[k]->highF;
        rays.high[k] = searches[k]->high;
    };
    alignas(32) float enter[SRayPacket::kLanes][kWidth];  // lane k's entry into child c
    const bool sameSides = terms.SameSides(lanes);
    const SMeshPacketBoxes packetBoxes(terms, first);
    alignas(32) float enterByChild[kWidth][SRayPacket::kLanes];  // lane k's entry into child c
    for (;;) {
        const SMeshTreeNode& n = SMeshTreeNode::At(nodes, at);
        // Each active lane's children met, as byte k of a word (rows), or the lanes that meet
        // each child, as byte c (columns): with half the lanes or more active and the same
        // sides for all, the children one at a time for all lanes; else lane by lane, the
        // node's sides read once where every lane reads the same.
        uint64_t rows = 0, columns = 0;
        const bool byChild = sameSides && __builtin_popcount(active) >= 4;
        if (byChild) {
            columns = packetBoxes.template Meet<kForm>(n, highs, enterByChild) & (uint64_t(active) * 0x0101010101010101ull);
            rows = columns;
        } else if (sameSides) {
            const SMeshWideBoxes::SSides sides = terms.SidesOf(n, first);
            for (uint32_t mask = active; mask != 0; mask &= mask - 1) {
                const uint32_t k = uint32_t(__builtin_ctz(mask));
                rows |= uint64_t(SMeshWideBoxes::MeetSidesWith<kForm>(SMeshPacketTerms::SLane{terms, k}, sides, highs[k],
                                                                      enter[k]))
                        << (8 * k);
            }
        } else {
            for (uint32_t mask = active; mask != 0; mask &= mask - 1) {
                const uint32_t k = uint32_t(__builtin_ctz(mask));
                rows |= uint64_t(SMeshWideBoxes::MeetSidesWith<kForm>(SMeshPacketTerms::SLane{terms, k},
                                                                      terms.SidesOf(n, k), highs[k], enter[k]))
                        << (8 * k);
            }
        }
        if (rows != 0) {
            if (!byChild)
                columns = MeshTransposeBits(rows);  // byte c: the lanes that meet child c
            uint32_t order[kWidth];
            float key[kWidth];
            uint32_t met[kWidth];
            uint32_t m = 0;
            // The children some lane meets: the nonzero bytes of columns (a loop over them, not
            // a test of each of the eight, whose outcome the processor cannot foresee).
            uint64_t any = columns | columns >> 4;
            any |= any >> 2;
            any |= any >> 1;
            any &= 0x0101010101010101ull;
            any = (any * 0x0102040810204080ull) >> 56;  // bit 8c to bit c
            for (uint32_t children = uint32_t(any) & 0xFFu; children != 0; children &= children - 1) {
                const uint32_t c = uint32_t(__builtin_ctz(children));
                met[c] = uint32_t(columns >> (8 * c)) & 0xFFu;
                MeshFetchAhead(nodes, faces, n.First(c), n.Count(c));
                // Nearest first by the entry of the lowest lane that meets it; the order only
                // decides how soon the lanes' windows close.
                const uint32_t lowest = uint32_t(__builtin_ctz(met[c]));
                key[c] = byChild ? enterByChild[c][lowest] : enter[lowest][c];
                order[m] = c;
                for (uint32_t j = m; j > 0 && key[order[j - 1]] < key[order[j]]; --j)
                    std::swap(order[j - 1], order[j]);
                ++m;
            }
            for (uint32_t i = 0; i + 1 < m; ++i) {
                const uint32_t c = order[i];
                SMeshPacketPending& p = pending[waiting++];
                if (byChild) {
                    _mm256_store_ps(p.enter, _mm256_load_ps(enterByChild[c]));
                } else {
                    for (uint32_t mask = met[c]; mask != 0; mask &= mask - 1) {
                        const uint32_t k = uint32_t(__builtin_ctz(mask));
                        p.enter[k] = enter[k][c];
                    }
                }
                p.first = n.First(c);
                p.count = n.Count(c);
                p.lanes = met[c];
            }
            const uint32_t c = order[m - 1];
            if (n.Count(c) == 0) {
                at = n.First(c);
                active = met[c];
                continue;
            }
            testLeaf(n.First(c), n.Count(c), met[c]);
        }
        // The next waiting child that some lane still needs.
        bool next = false;
        while (waiting > 0) {
            const SMeshPacketPending& p = pending[--waiting];
            const __m256 reach = _mm256_add_ps(_mm256_load_ps(highs), tiny);
            const uint32_t still =
                p.lanes & uint32_t(_mm256_movemask_ps(_mm256_cmp_ps(_mm256_load_ps(p.enter), reach, _CMP_NGT_UQ)));
            if (still == 0)
                continue;
            if (p.count != 0) {
                testLeaf(p.first, p.count, still);
                continue;
            }
            at = p.first;
            active = still;
            next = true;
            break;
        }
        if (!next)
            return;
    }
}

// Sets up the lanes' box terms and walks; the fused form where every lane can take it.
template <uint32_t kStack>
__attribute__((target("avx2,fma"))) void MeshWalkPacketLanes(SMeshNearestSearch* const* searches, uint32_t lanes,
                                                             double reach, const SMeshTreeNode* nodes)
{
    // Every lane's column set (a lane outside lanes takes the first lane's ray, whose terms its
    // vector's other lanes compute alike and drop), without clearing the whole record first.
    SMeshPacketRays rays;
    const uint32_t first = uint32_t(__builtin_ctz(lanes));
    for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
        const SMeshNearestSearch& s = *searches[(lanes >> k & 1u) ? k : first];
        rays.o[0][k] = s.o.x, rays.o[1][k] = s.o.y, rays.o[2][k] = s.o.z;
        rays.d[0][k] = s.d.x, rays.d[1][k] = s.d.y, rays.d[2][k] = s.d.z;
        rays.low[k] = s.low;
        rays.high[k] = s.high;
    }
    const SMeshPacketTerms terms(rays, lanes, reach);
    if (terms.fused)
        MeshWalkPacket<kStack, kMeshFused>(searches, lanes, rays, terms, nodes);
    else
        MeshWalkPacket<kStack, kMeshStepped>(searches, lanes, rays, terms, nodes);
}
#endif

// The SSE2 walk (processors without the wide one, and the tests that compare the two) and the
// test of every face (rays whose distances to the boxes the floats cannot hold), each out of
// line: drawn into the ray's entry they gave it a frame of several kilobytes and its registers
// to save on every ray. Each answers the record (of found) of the nearest hit, -1 for none.
template <bool kWiden>
[[gnu::noinline]] int32_t MeshWalkPlain(const C3dVector& o, const C3dVector& d, double low, double high,
                                        SMeshSavedHit* const found[2], const uint32_t* leafFaces,
                                        const SMeshFaceTables& faceTests, const SMeshTreeNode* nodes)
{
    constexpr uint32_t kStack = C3dTriangleMesh::kTreeWalkStack;
    SMeshNearestSearch search{o, d, low, high, MeshFloatAbove(high), -1, {found[0], found[1]}, leafFaces, faceTests};
    search.KeepReach();
    const SMeshRayBoxes slabs(o, d, kWiden);
#if defined(__SSE2__)
    const __m128 lowV = _mm_set1_ps(MeshFloatBelow(low));
    MeshWalkTree<kStack>(search, nodes, [&](const SMeshTreeNode& n, float* enter) __attribute__((always_inline)) {
        return slabs.template Meet<kWiden>(n, lowV, _mm_set1_ps(search.highF), enter);
    });
#else
    const float lowF = MeshFloatBelow(low);
    MeshWalkTree<kStack>(search, nodes, [&](const SMeshTreeNode& n, float* enter) {
        return slabs.template Meet<kWiden>(n, lowF, search.highF, enter);
    });
#endif
    return search.nearest;
}

[[gnu::noinline]] int32_t MeshTestEveryFace(const C3dVector& o, const C3dVector& d, double low, double high,
                                            SMeshSavedHit* const found[2], const uint32_t* leafFaces,
                                            const SMeshFaceTables& faceTests, const SMeshTreeNode* nodes)
{
    SMeshNearestSearch search{o, d, low, high, MeshFloatAbove(high), -1, {found[0], found[1]}, leafFaces, faceTests};
    search.TestEveryLeaf<C3dTriangleMesh::kTreeWalkStack>(nodes);
    return search.nearest;
}

// Whether the walks take the wide form: decided once, at start-up, switched only by tests. A
// plain variable, so that each ray reads it without a call or a guard; read before start-up sets
// it, it answers false, the SSE2 walk, which gives the same hits.
std::atomic<bool> gMeshWideWalk{MeshWideWalkAvailable()};
std::atomic<bool>& MeshWideWalkFlag() { return gMeshWideWalk; }
} // namespace

bool MeshWideWalkAvailable() { return WideVectorsAvailable(); }

bool MeshWideWalkInUse() { return MeshWideWalkFlag().load(std::memory_order_relaxed); }

bool UseMeshWideWalk(bool on)
{
    MeshWideWalkFlag().store(on && MeshWideWalkAvailable(), std::memory_order_relaxed);
    return MeshWideWalkInUse();
}

bool C3dTriangleMesh::TestFace_(uint32_t face, const C3dVector& o, const C3dVector& d, double low, double high,
                                SMeshSavedHit& out) const
{
    return MeshRayTestFace(SMeshFaceTables{faces.data(), vertices.data(), vertices.size()}, face, o, d, low, high, out);
}

template <class Visit>
void C3dTriangleMesh::WalkGrid_(const C3dVector& start, const C3dVector& d, Visit&& visit) const
{
    SGridWalk walk;
    walk.Init(bounds, gridDims[0], gridDims[1], gridDims[2]);
    walk.Start(start, d);
    int32_t cell[3];
    while (walk.Next(cell))
        if (visit(cell[0], cell[1], cell[2]))
            return;
}

C3dVector C3dTriangleMesh::StartPoint_(const C3dVector& o, const C3dVector& d, double entry) const
{
    C3dVector s(o.x + entry * d.x, o.y + entry * d.y, o.z + entry * d.z);
    s.x = std::clamp(s.x, bounds.min.x, bounds.max.x);
    s.y = std::clamp(s.y, bounds.min.y, bounds.max.y);
    s.z = std::clamp(s.z, bounds.min.z, bounds.max.z);
    return s;
}

void C3dTriangleMesh::FillMeshHit_(C3dObject& placed, const SRay& ray, const SMeshSavedHit& h, bool crossing,
                                   SHitData& hit)
{
    const SMeshFace& f = faces[h.face];
    const double w0 = 1.0 - h.alpha - h.beta;
    const double w[3] = {w0, h.alpha, h.beta};
    hit.objectPoint = h.point;
    hit.objectNormal = f.faceNormal;
    // At the identity a point or normal of finite, nonzero components comes out unchanged.
    const C34Matrix& world = placed.GetWorldMatrix();
    const C34Matrix& inverse = placed.GetInverseWorldMatrix();
    const bool identity = placed.GetTransform().WorldIsIdentity();
    if (identity && PassesIdentityUnchanged(h.point))
        hit.worldPoint = h.point;
    else
        world.TransformPoint(h.point, hit.worldPoint);
    // Formed in a local and written to the three fields from it (copying one field to the next
    // read back the halves just written, which waits on the stores), x and y in one piece: a
    // reader that takes them in one piece, as the callers that start the next ray from the hit
    // do, is served from that store at once, where two separate stores make it wait. The same
    // multiplications as Normalize's, lane for lane.
    C3dVector worldNormal;
    if (identity && PassesIdentityUnchanged(f.faceNormal))
        worldNormal = f.faceNormal;
    else
        inverse.TransposeTransformVector(worldNormal, f.faceNormal);
    // The shading normal: the face's own (the same operations as the world normal's, so the
    // same value), or the corners' normals blended where the face is smooth.
#if defined(__SSE2__)
    const double scale = worldNormal.InverseLength();
    const __m128d xy = _mm_mul_pd(_mm_set_pd(worldNormal.y, worldNormal.x), _mm_set1_pd(scale));
    const double z = worldNormal.z * scale;
    _mm_storeu_pd(&hit.worldNormal.x, xy);
    hit.worldNormal.z = z;
    _mm_storeu_pd(&hit.normal.x, xy);
    hit.normal.z = z;
    _mm_storeu_pd(&hit.shadingNormal.x, xy);
    hit.shadingNormal.z = z;
#else
    worldNormal.Normalize();
    hit.worldNormal = worldNormal;
    hit.normal = worldNormal;
    hit.shadingNormal = worldNormal;
#endif
    C3dVector n = f.faceNormal;
    if (f.flags & SMeshFace::kSmooth) {
        C3dVector sum(0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            const int32_t ni = f.normal[k];
            const bool own = !(f.cornerFlags[k] & SMeshFace::kCornerNoNormal) && ni >= 0 && uint32_t(ni) < NormalCount();
            const C3dVector& c = own ? normals[ni] : f.faceNormal;
            sum = sum + C3dVector(c.x * w[k], c.y * w[k], c.z * w[k]);
        }
        if (sum.SquaredMag() != 0.0) {
            sum.Normalize();
            n = sum;
            if (identity && PassesIdentityUnchanged(n))
                hit.shadingNormal = n;
            else
                inverse.TransposeTransformVector(hit.shadingNormal, n);
            hit.shadingNormal.Normalize();
        }
    }
    if (ray.wantsTexture != 1)
        return;
    if (f.flags & SMeshFace::kHasUVs) {
        double u = 0.0, v = 0.0;
        for (int k = 0; k < 3; ++k) {
            const int32_t ti = f.uv[k];
            if ((f.cornerFlags[k] & SMeshFace::kCornerNoUV) || ti < 0 || uint32_t(ti) >= UVCount())
                continue;  // counts as (0, 0)
            u += w[k] * uvs[ti].x;
            v += w[k] * uvs[ti].y;
        }
        hit.u = u;
        hit.v = 1.0 - v;
        // The ray tests orient the object-space shading normal, the crossings the world one.
        C3dVector facing = crossing ? hit.shadingNormal : n;
        if (!(C3dVector::Dot(ray.direction, facing) < 0.0))
            facing = C3dVector(-facing.x, -facing.y, -facing.z);
        const C3dVector r = (!crossing && facing.x == 0.0 && facing.z == 0.0) ? C3dVector(1, 0, 0) : C3dVector(0, 1, 0);
        hit.tangentU = MeshCross(r, facing);
        hit.tangentV = C3dVector(0, -1, 0);
    } else {
        // A projection over the local box; u adds the box's largest x, as stored images expect.
        hit.u = (h.point.x + bounds.max.x) / (bounds.max.x - bounds.min.x);
        hit.v = (bounds.max.z - h.point.z) / (bounds.max.z - bounds.min.z);
        hit.tangentU = C3dVector(1, 0, 0);
        hit.tangentV = C3dVector(0, 0, -1);
    }
}

bool C3dTriangleMesh::Nearest_(SRay& ray, int32_t thread)
{
    if (LocatorsActive())
        RefreshLocators();
    C3dObject& placed = Placed_(thread);
    if ((StateFlags() & kRendersThroughCache) && !ray.pick) {
        TakeRayIntoObjectSpace(placed, ray);
        return thread < 0 ? IntersectTriangleCache(ray, false) : IntersectTriangleCacheMT(ray, false);
    }
    TakeRayIntoObjectSpaceOrCopy(placed, ray);
    uint32_t* counter = RayCounter_(thread);
    // The mesh traced as itself keeps its hit beside its counter; an instance keeps its own.
    SMeshSavedHit* saved = &placed == this ? SavedHit_(thread) : PlacedSavedHit_(placed, thread);
    if (!counter || !saved) {
        ray.CountMiss();
        return false;
    }
    if (HoldsSavedHit(placed, ray, thread)) {
        if (saved->face >= 0 && uint32_t(saved->face) < FaceCount() && ray.nearLimit < saved->distance &&
            saved->distance < ray.farLimit)
            return WriteNearest_(placed, ray, *saved);
        ray.CountMiss();
        return false;
    }
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = ray.nearLimit;
    const double high = ray.nearestLimit;
    // (The tree's root turns away a ray that misses the mesh's box.)
    double from, along;
    if (!faceTableBuilt || treeNodeCount_ == 0 || tableFaces_ != faces.size() ||
        !MeshRayExtent(o, d, from, along) || !(low <= high)) {
        MissRay(placed, ray, thread, true);
        return false;
    }
    ++*counter;
    // The nearest hit of every face within [low, high], of two at one distance the later face,
    // as a test of the faces in order would give. Nodes are entered nearest first and those
    // that begin beyond the nearest hit so far are passed by; a node that begins exactly there
    // is still entered, for the tie.
    // The two records the face tests take turns in are left unset (a fill of both took a fair
    // share of a ray's time): a record is read only after a face's hit wrote every field of it.
    union UMeshFound {
        UMeshFound() {}
        SMeshSavedHit hit;
    } records[2];
    SMeshSavedHit* const found[2] = {&records[0].hit, &records[1].hit};
    const uint32_t* leafFaces = treeFaces_.data();
    const SMeshFaceTables faceTests{faces.data(), vertices.data(), vertices.size()};
    const SMeshTreeNode* nodes = treeNodes_.data();
    // The wide walk where it runs, else the SSE2 one, for a window from 0 on or from below it.
    const auto walk = [&](auto widen) __attribute__((always_inline)) {
        constexpr bool kWiden = decltype(widen)::value;
#if defined(__x86_64__)
        if (MeshWideWalkFlag().load(std::memory_order_relaxed))
            return MeshWalkWide<kWiden, kTreeWalkStack>(o, d, low, high, found, leafFaces, faceTests, nodes,
                                                         treeReach_);
#endif
        return MeshWalkPlain<kWiden>(o, d, low, high, found, leafFaces, faceTests, nodes);
    };
    int32_t nearest;
    if (!MeshRayFitsFloats(treeReach_, from, along))  // distances beyond the floats' range: every face
        nearest = MeshTestEveryFace(o, d, low, high, found, leafFaces, faceTests, nodes);
    else if (low >= 0.0)
        nearest = walk(std::false_type());
    else
        nearest = walk(std::true_type());
    return FinishNearest_(placed, ray, thread, *saved, nearest < 0 ? nullptr : found[nearest]);
}

uint32_t C3dTriangleMesh::IntersectNearestPacketMT(SRayPacket& packet, uint32_t lanes)
{
#if defined(__x86_64__)
    if ((lanes & (lanes - 1)) == 0 || !MeshWideWalkFlag().load(std::memory_order_relaxed))
        return C3dObject::IntersectNearestPacketMT(packet, lanes);
    const int32_t thread = packet[uint32_t(__builtin_ctz(lanes))].threadIndex;
    bool plain = true;  // rays the batched walk can take: one thread's, not picking
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t) { plain = plain && ray.threadIndex == thread && !ray.pick; });
    if (!plain)
        return C3dObject::IntersectNearestPacketMT(packet, lanes);
    RefreshLocators();
    C3dObject& placed = Placed_(thread);
    uint32_t* counter = RayCounter_(thread);
    SMeshSavedHit* saved = PlacedSavedHit_(placed, thread);
    if ((StateFlags() & kRendersThroughCache) || !counter || !saved || !faceTableBuilt || treeNodeCount_ == 0 ||
        tableFaces_ != faces.size())
        return C3dObject::IntersectNearestPacketMT(packet, lanes);
    // Lane by lane, what Nearest_ does before its walk. A lane that would not walk the tree in
    // the plain wide form (a kept hit, a window from below 0, distances beyond the floats)
    // takes Nearest_ alone. A lane that will walk has its search set up in the same pass.
    uint32_t hit = 0, walking = 0;
    const auto alone = [&](SRay& ray, uint32_t k) {
        if (Nearest_(ray, thread))
            hit |= 1u << k;
    };
    union UMeshPacketFound {
        UMeshPacketFound() {}
        SMeshSavedHit hit;
    } records[SRayPacket::kLanes][2];
    union UMeshPacketSearch {
        UMeshPacketSearch() {}
        SMeshNearestSearch search;
    } searchStore[SRayPacket::kLanes];
    // Set for the walking lanes only: the walk reads no other.
    SMeshNearestSearch* searches[SRayPacket::kLanes];
    const SMeshFaceTables faceTests{faces.data(), vertices.data(), vertices.size()};
    const uint32_t* leafFaces = treeFaces_.data();
    const double reach = treeReach_;
    placed.GetWorldMatrix();
    const C34Matrix& inverse = placed.GetInverseWorldMatrix();
    const bool identity = placed.GetTransform().WorldIsIdentity();
    uint32_t apart = 0;  // lanes that take Nearest_ alone, after this pass
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t k) {
        TakeRayIntoObjectSpaceOrCopy(inverse, identity, ray);
        const C3dVector& o = ray.objectOrigin;
        const C3dVector& d = ray.objectDirection;
        double from, along;
        if (HoldsSavedHit(placed, ray, thread) || !MeshRayExtent(o, d, from, along) ||
            !(ray.nearLimit <= ray.nearestLimit) || !(ray.nearLimit >= 0.0) ||
            !MeshRayFitsFloats(reach, from, along)) {
            apart |= 1u << k;
            return;
        }
        walking |= 1u << k;
        searches[k] = new (&searchStore[k].search) SMeshNearestSearch{o,
                                                                      d,
                                                                      ray.nearLimit,
                                                                      ray.nearestLimit,
                                                                      MeshFloatAbove(ray.nearestLimit),
                                                                      -1,
                                                                      {&records[k][0].hit, &records[k][1].hit},
                                                                      leafFaces,
                                                                      faceTests};
    });
    // The lanes apart in lane order, then the walking lanes, as before the set-up was taken
    // into the checks' pass; the ray counter only counts the walks.
    ForEachLane(packet, apart, alone);
    if ((walking & (walking - 1)) == 0) {
        ForEachLane(packet, walking, alone);
        return hit;
    }
    *counter += uint32_t(__builtin_popcount(walking));
    MeshWalkPacketLanes<kTreeWalkStack>(searches, walking, treeReach_, treeNodes_.data());
    ForEachLane(packet, walking, [&](SRay& ray, uint32_t k) {
        const SMeshNearestSearch& search = *searches[k];
        if (FinishNearest_(placed, ray, thread, *saved, search.nearest < 0 ? nullptr : search.found[search.nearest]))
            hit |= 1u << k;
    });
    return hit;
#else
    return C3dObject::IntersectNearestPacketMT(packet, lanes);
#endif
}

bool C3dTriangleMesh::WriteNearest_(C3dObject& placed, SRay& ray, const SMeshSavedHit& h)
{
    ray.hitDistance = h.distance;
    ray.hitObject = &placed;
    ray.subObject[0] = uint32_t(h.face);
    ray.subObject[1] = kHitFaceMark;
    if (!ray.distanceOnly)
        FillMeshHit_(placed, ray, h, false, ray.hit);
    ray.CountHit();
    return true;
}

inline bool C3dTriangleMesh::FinishNearest_(C3dObject& placed, SRay& ray, int32_t thread, SMeshSavedHit& saved,
                                            const SMeshSavedHit* nearest)
{
    if (!nearest) {
        MissRay(placed, ray, thread, true);
        return false;
    }
    MeshCopySavedHit(saved, *nearest);
    // A hit within the ray's range is written at once, as ChooseHitCandidate chooses it, from the
    // walk's record (the copy's stores need not be waited for).
    if (nearest->distance > ray.nearLimit && nearest->distance <= ray.farLimit)
        return WriteNearest_(placed, ray, *nearest);
    switch (ChooseHitCandidate(placed, ray, thread, saved.distance, &saved.distance, true)) {
    case EHitChoice::kHit:
        return WriteNearest_(placed, ray, saved);
    case EHitChoice::kDeferred:
    case EHitChoice::kMissed:
        break;
    }
    return false;
}

bool C3dTriangleMesh::All_(SRay& ray, int32_t thread, bool solid)
{
    C3dObject& placed = Placed_(thread);
    TakeRayIntoObjectSpace(placed, ray);
    uint32_t* counter = RayCounter_(thread);
    double entry, exit;
    EnsureGrid_();
    if (!counter || !faceTableBuilt || gridCells.empty() || tableFaces_ != faces.size() ||
        faceMailboxes_.size() != faces.size() * (1 + size_t(kRenderThreadSlots)) ||
        !MeshLineThroughBox(bounds, ray.objectOrigin, ray.objectDirection, entry, exit))
        return true;
    const uint32_t mark = ++*counter;
    uint32_t* mailboxes = FaceMailboxes_(thread);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<SCrossing> found;
    const bool closing = solid && !IsClosed();
    WalkGrid_(StartPoint_(o, d, entry), d, [&](int32_t x, int32_t y, int32_t z) {
        const SMeshGridCell* cell = GridCell(x, y, z);
        for (uint32_t k = 0; k < cell->count; ++k) {
            const uint32_t face = gridFaceIndices[cell->start + k];
            uint32_t& mailbox = mailboxes[face];
            if (mailbox == mark)
                continue;
            mailbox = mark;
            SMeshSavedHit h;
            if (!TestFace_(face, o, d, -inf, inf, h))
                continue;
            SCrossing c;
            c.distance = h.distance;
            c.object = &placed;
            c.valid = 1;
            c.shadingObject = c.sourceObject = &placed;
            FillMeshHit_(placed, ray, h, true, c.hit);
            try {
                found.push_back(c);
                if (closing) {
                    // An open surface acts as a thin solid: it is left again at once.
                    SCrossing close;
                    close.distance = h.distance + 0.00001;
                    close.object = &placed;
                    found.push_back(close);
                }
            } catch (const std::bad_alloc&) {
                ray.CountFailure();
                return true;
            }
        }
        return false;
    });
    std::stable_sort(found.begin(), found.end(),
                     [](const SCrossing& a, const SCrossing& b) { return a.distance < b.distance; });
    if (!found.empty())
        AddCrossingsAscending(placed, ray, thread, found.data(), uint32_t(found.size()));
    return true;
}
