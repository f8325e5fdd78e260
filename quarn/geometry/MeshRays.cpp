// Ray tests of the triangle mesh: the nearest hit and all crossings, walking the mesh's triangle
// grid cell by cell along the ray and testing each face once per ray (face mailboxes).

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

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

// Whether the ray origin + t direction meets the box for some t in [low, high]; inverse holds
// 1 / direction per axis (huge where the direction is 0).
[[gnu::always_inline]] inline bool MeshRayMeetsBox(const SMeshFaceBox& box, const C3dVector& o, const double inverse[3], double low,
                            double high)
{
    const double x0 = (double(box.lo[0]) - o.x) * inverse[0], x1 = (double(box.hi[0]) - o.x) * inverse[0];
    const double y0 = (double(box.lo[1]) - o.y) * inverse[1], y1 = (double(box.hi[1]) - o.y) * inverse[1];
    const double z0 = (double(box.lo[2]) - o.z) * inverse[2], z1 = (double(box.hi[2]) - o.z) * inverse[2];
    const double enter = std::max({low, std::min(x0, x1), std::min(y0, y1), std::min(z0, z1)});
    const double leave = std::min({high, std::max(x0, x1), std::max(y0, y1), std::max(z0, z1)});
    return enter <= leave;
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
    if (!faceTableBuilt || gridCells.empty() || projections.size() != faces.size() ||
        gridFaceBoxes.size() != gridFaceIndices.size() || gridRuns[0].first.size() != gridCells.size() + 1 ||
        gridRuns[1].first.size() != gridCells.size() + 1 ||
        faceMailboxes_.size() != faces.size() * (1 + size_t(kRenderThreadSlots)) ||
        !MeshLineThroughBox(bounds, ray.objectOrigin, ray.objectDirection, entry, exit) || ray.nearLimit > exit ||
        entry > ray.nearestLimit) {
        MissRay(*this, ray, thread, true);
        return false;
    }
    const uint32_t mark = ++*counter;
    uint32_t* mailboxes = FaceMailboxes_(thread);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    const double low = ray.nearLimit;
    double high = ray.nearestLimit;
    // Per axis 1 / d, or a huge value of any sign where d is 0: the slab distances stay finite
    // and a ray along the slab is kept only from within it.
    const double inverse[3] = {d.x != 0.0 ? 1.0 / d.x : 1e300, d.y != 0.0 ? 1.0 / d.y : 1e300,
                               d.z != 0.0 ? 1.0 / d.z : 1e300};
    SMeshSavedHit best, pending, candidate;
    WalkGrid_(StartPoint_(o, d, entry > 0 ? entry : 0.0), d, [&](int32_t x, int32_t y, int32_t z) {
        const SMeshGridCell* cell = GridCell(x, y, z);
        if (cell->count == 0)
            return false;
        // Whether a point lies in the cell, widened by 0.001.
        const auto inCell = [&](const C3dVector& p) {
            const int32_t index[3] = {x, y, z};
            for (int axis = 0; axis < 3; ++axis) {
                const double lo = MeshRayAxis(bounds.min, axis) + index[axis] * cellSize[axis] - 0.001;
                const double hi = lo + cellSize[axis] + 0.002;
                const double v = MeshRayAxis(p, axis);
                if (!(v >= lo && v <= hi))
                    return false;
            }
            return true;
        };
        const SMeshFaceBox* boxes = gridFaceBoxes.data() + cell->start;
        const size_t cellIndex = size_t(cell - gridCells.data());
        const SMeshFaceBox* runs = gridRuns[0].boxes.data() + gridRuns[0].first[cellIndex];
        const SMeshFaceBox* longRuns = gridRuns[1].boxes.data() + gridRuns[1].first[cellIndex];
        for (uint32_t k = 0; k < cell->count; ++k) {
            // A face whose box the ray misses within [low, high] can neither be hit nor be the
            // held candidate (whose point lies in its box): its mailbox is not even read. The
            // faces are still tested in the list's order.
            if (k % kFaceBoxRun[1] == 0 && !MeshRayMeetsBox(longRuns[k / kFaceBoxRun[1]], o, inverse, low, high)) {
                k += kFaceBoxRun[1] - 1;
                continue;
            }
            if (k % kFaceBoxRun[0] == 0 && !MeshRayMeetsBox(runs[k / kFaceBoxRun[0]], o, inverse, low, high)) {
                k += kFaceBoxRun[0] - 1;
                continue;
            }
            if (!MeshRayMeetsBox(boxes[k], o, inverse, low, high))
                continue;
            const uint32_t face = gridFaceIndices[cell->start + k];
            uint32_t& mailbox = mailboxes[face];
            if (mailbox == mark) {
                if (pending.face != int32_t(face) || pending.distance > high)
                    continue;
                candidate = pending;
            } else {
                mailbox = mark;
                if (!TestFace_(face, o, d, low, high, candidate))
                    continue;
                high = candidate.distance;
            }
            if (inCell(candidate.point))
                best = candidate;
            else
                pending = candidate;
        }
        return best.face >= 0;
    });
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
