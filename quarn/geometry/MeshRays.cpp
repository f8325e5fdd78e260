// Ray tests of the triangle mesh: the nearest hit and all crossings, walking the mesh's triangle
// grid cell by cell along the ray and testing each face once per ray (face mailboxes).

#include <algorithm>
#include <cstddef>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/PrimitiveRays.h"
#include "quarn/render/GridOptimizer.h"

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

bool MeshFinite(const C3dVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A ray's slab distances to the two boxes of a tree pair. Per axis the near side of a box is the
// low one where the direction is positive (or 0), the high one otherwise; 1 / d is huge (1e300)
// where d is 0, so that the distances stay finite and a ray along a slab meets it only from
// within. Distances are formed in doubles from the floats of the boxes.
struct SMeshRayBoxes {
    SMeshRayBoxes(const C3dVector& o, const C3dVector& d)
    {
        const double dir[3] = {d.x, d.y, d.z};
        const double from[3] = {o.x, o.y, o.z};
        for (int axis = 0; axis < 3; ++axis) {
            origin[axis] = from[axis];
            inverse[axis] = dir[axis] != 0.0 ? 1.0 / dir[axis] : 1e300;
#if defined(__SSE2__)
            origins[axis] = _mm_set1_pd(origin[axis]);
            inverses[axis] = _mm_set1_pd(inverse[axis]);
#endif
            const bool nearHigh = inverse[axis] < 0.0;
            nearSide[axis] = (nearHigh ? offsetof(SMeshTreePair, hi) : offsetof(SMeshTreePair, lo)) + 8 * size_t(axis);
            farSide[axis] = (nearHigh ? offsetof(SMeshTreePair, lo) : offsetof(SMeshTreePair, hi)) + 8 * size_t(axis);
        }
    }
    // The pair's two floats of one side of an axis.
    static const float* Side(const SMeshTreePair& p, size_t offset)
    {
        return reinterpret_cast<const float*>(reinterpret_cast<const char*>(&p) + offset);
    }
    // Bit s set where box s is met within [low, high]; enter[s] where it is entered.
    [[gnu::always_inline]] uint32_t Meet(const SMeshTreePair& p, double low, double high, double enter[2]) const
    {
#if defined(__SSE2__)
        const auto distances = [&](size_t offset, int axis) {
            const __m128d side =
                _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Side(p, offset)))));
            return _mm_mul_pd(_mm_sub_pd(side, origins[axis]), inverses[axis]);
        };
        const __m128d in = _mm_max_pd(_mm_max_pd(distances(nearSide[0], 0), _mm_set1_pd(low)),
                                      _mm_max_pd(distances(nearSide[1], 1), distances(nearSide[2], 2)));
        const __m128d out = _mm_min_pd(_mm_min_pd(distances(farSide[0], 0), _mm_set1_pd(high)),
                                       _mm_min_pd(distances(farSide[1], 1), distances(farSide[2], 2)));
        _mm_storeu_pd(enter, in);
        return uint32_t(_mm_movemask_pd(_mm_cmple_pd(in, out)));
#else
        uint32_t met = 0;
        for (int s = 0; s < 2; ++s) {
            double in = low, out = high;
            for (int axis = 0; axis < 3; ++axis) {
                in = std::max((double(Side(p, nearSide[axis])[s]) - origin[axis]) * inverse[axis], in);
                out = std::min((double(Side(p, farSide[axis])[s]) - origin[axis]) * inverse[axis], out);
            }
            enter[s] = in;
            met |= in <= out ? 1u << s : 0u;
        }
        return met;
#endif
    }
#if defined(__SSE2__)
    __m128d origins[3];  // origin and inverse per axis in both lanes
    __m128d inverses[3];
#endif
    double origin[3];
    double inverse[3];
    size_t nearSide[3];  // byte offsets in a pair
    size_t farSide[3];
};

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

uint32_t* C3dTriangleMesh::RayCounter_(int32_t thread)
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

SMeshSavedHit* C3dTriangleMesh::SavedHit_(int32_t thread)
{
    if (thread < 0)
        return &savedHit_;
    SMeshThreadState* state = rayState_.At(thread);
    return state ? &state->saved : nullptr;
}

bool C3dTriangleMesh::TestFace_(uint32_t face, const C3dVector& o, const C3dVector& d, double low, double high,
                                SMeshSavedHit& out) const
{
    const SMeshFaceProjection& pr = projections[face];
    const C3dVector& n = pr.normal;
    const double denom = C3dVector::Dot(d, n);
    if (std::fabs(denom) < 1e-10)
        return false;
    const C3dVector& a = pr.a;
    const double t = C3dVector::Dot(a - o, n) / denom;
    if (!(t >= low && t <= high))
        return false;
    const C3dVector p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    const double du = MeshRayAxis(p, pr.uAxis) - MeshRayAxis(a, pr.uAxis);
    const double dv = MeshRayAxis(p, pr.vAxis) - MeshRayAxis(a, pr.vAxis);
    double alpha, beta;
    if (std::fabs(pr.e1u) < 1e-10) {
        beta = du * pr.inverse;
        if (!(beta >= -1e-6 && beta <= 1.000001))
            return false;
        alpha = (dv - beta * pr.e2v) * pr.secondInverse;
    } else {
        beta = (pr.e1u * dv - pr.e1v * du) * pr.inverse;
        if (!(beta >= -1e-6 && beta <= 1.000001))
            return false;
        alpha = (du - beta * pr.e2u) * pr.secondInverse;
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

void C3dTriangleMesh::FillMeshHit_(const SRay& ray, const SMeshSavedHit& h, bool crossing, SHitData& hit)
{
    const SMeshFace& f = faces[h.face];
    const double w0 = 1.0 - h.alpha - h.beta;
    const double w[3] = {w0, h.alpha, h.beta};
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
        }
    }
    hit.objectPoint = h.point;
    hit.objectNormal = f.faceNormal;
    GetWorldMatrix().TransformPoint(h.point, hit.worldPoint);
    GetInverseWorldMatrix().TransposeTransformVector(hit.worldNormal, f.faceNormal);
    hit.worldNormal.Normalize();
    hit.normal = hit.worldNormal;
    GetInverseWorldMatrix().TransposeTransformVector(hit.shadingNormal, n);
    hit.shadingNormal.Normalize();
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
    RefreshLocators();
    if ((StateFlags() & kRendersThroughCache) && !ray.pick) {
        TakeRayIntoObjectSpace(*this, ray);
        return thread < 0 ? IntersectTriangleCache(ray, false) : IntersectTriangleCacheMT(ray, false);
    }
    TakeRayIntoObjectSpace(*this, ray);
    uint32_t* counter = RayCounter_(thread);
    SMeshSavedHit* saved = SavedHit_(thread);
    if (!counter || !saved) {
        ray.CountMiss();
        return false;
    }
    const auto write = [&](const SMeshSavedHit& h) {
        ray.hitDistance = h.distance;
        ray.hitObject = this;
        ray.subObject[0] = ray.subObject[1] = 0;
        FillMeshHit_(ray, h, false, ray.hit);
        ray.CountHit();
        return true;
    };
    if (HoldsSavedHit(*this, ray, thread)) {
        if (saved->face >= 0 && uint32_t(saved->face) < FaceCount() && ray.nearLimit < saved->distance &&
            saved->distance < ray.farLimit)
            return write(*saved);
        ray.CountMiss();
        return false;
    }
    double entry, exit;
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = ray.nearLimit;
    double high = ray.nearestLimit;
    if (!faceTableBuilt || treePairCount_ == 0 || projections.size() != faces.size() || !MeshFinite(o) ||
        !MeshFinite(d) || !(low <= high) || !MeshLineThroughBox(bounds, o, d, entry, exit) || low > exit ||
        entry > high) {
        MissRay(*this, ray, thread, true);
        return false;
    }
    ++*counter;
    // The nearest hit of every face within [low, high], of two at one distance the later face,
    // as a test of the faces in order would give. Nodes are entered nearest first and those
    // that begin beyond the nearest hit so far are passed by; a node that begins exactly there
    // is still entered, for the tie.
    const SMeshRayBoxes slabs(o, d);
    // Two records take turns: a face's test writes into the one that does not hold the
    // nearest hit so far.
    SMeshSavedHit found[2];
    int32_t nearest = -1;
    const SMeshTreePair* pairs = treePairs_.data();
    const uint32_t* leafFaces = treeFaces_.data();
    const auto testLeaf = [&](uint32_t first, uint32_t count) __attribute__((always_inline)) {
        for (uint32_t k = first; k < first + count; ++k) {
            const uint32_t face = leafFaces[k];
            const int32_t slot = nearest == 0 ? 1 : 0;
            if (TestFace_(face, o, d, low, high, found[slot]) &&
                (nearest < 0 || found[slot].distance < high || int32_t(face) > found[nearest].face)) {
                nearest = slot;
                high = found[slot].distance;
            }
        }
    };
    // Nodes met but not yet entered: a leaf's faces or an inner node's pair of children.
    struct SPending {
        uint32_t first;
        uint32_t count;
        double enter;
    };
    SPending pending[kTreeDepth];
    uint32_t waiting = 0;
    uint32_t at = 0;  // the pair whose boxes are tested next
    for (;;) {
        const SMeshTreePair& pair = pairs[at];
        double enter[2];
        const uint32_t met = slabs.Meet(pair, low, high, enter);
        if (met != 0) {
            uint32_t side = met >> 1;
            if (met == 3) {
                side = enter[1] < enter[0] ? 1u : 0u;
                pending[waiting++] = SPending{pair.first[side ^ 1u], pair.count[side ^ 1u], enter[side ^ 1u]};
            }
            if (pair.count[side] == 0) {
                at = pair.first[side];
                continue;
            }
            testLeaf(pair.first[side], pair.count[side]);
        }
        // The nearest node that waits and may still hold a nearer hit.
        bool next = false;
        while (waiting > 0 && !next) {
            const SPending& p = pending[--waiting];
            if (p.enter > high)
                continue;
            if (p.count != 0) {
                testLeaf(p.first, p.count);
                continue;
            }
            at = p.first;
            next = true;
        }
        if (!next)
            break;
    }
    SMeshSavedHit best;
    if (nearest >= 0)
        best = found[nearest];
    if (best.face < 0) {
        MissRay(*this, ray, thread, true);
        return false;
    }
    *saved = best;
    switch (ChooseHitCandidate(*this, ray, thread, best.distance, &saved->distance, true)) {
    case EHitChoice::kHit:
        return write(best);
    case EHitChoice::kDeferred:
    case EHitChoice::kMissed:
        break;
    }
    return false;
}

bool C3dTriangleMesh::All_(SRay& ray, int32_t thread, bool solid)
{
    TakeRayIntoObjectSpace(*this, ray);
    uint32_t* counter = RayCounter_(thread);
    double entry, exit;
    if (!counter || !faceTableBuilt || gridCells.empty() || projections.size() != faces.size() ||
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
            c.object = this;
            c.valid = 1;
            c.shadingObject = c.sourceObject = this;
            FillMeshHit_(ray, h, true, c.hit);
            try {
                found.push_back(c);
                if (closing) {
                    // An open surface acts as a thin solid: it is left again at once.
                    SCrossing close;
                    close.distance = h.distance + 0.00001;
                    close.object = this;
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
        AddCrossingsAscending(*this, ray, thread, found.data(), uint32_t(found.size()));
    return true;
}
