/*
 * Places a shared mesh from a leaf set into the scene through the leaf's own matrix: world rays
 * and points go into leaf space by the inverse matrix, the mesh answers there, and hits are
 * carried back. The single-thread and per-thread ray tests run one routine and differ in the cache
 * entry and marks they use. A hit beyond the ray's present window stays in that entry, so the same
 * ray can be answered later without tracing the mesh again.
 */
#include "quarn/tree/3dLeaf.h"

#include <limits>

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// The identity of the rays a leaf hands its mesh: never a renderer's, and never deferred by the
// mesh (their window is unbounded), so the mesh's own caches cannot answer for another leaf.
constexpr uint32_t kLeafRayId = 0xFFFFFFFFu;
constexpr uint32_t kLeafRaySerial = 0xFFFFFFFEu;

} // namespace

C3dLeaf::C3dLeaf(const C34Matrix& placement, CLeafMeshSet* set, int32_t meshIndex)
    : C3dTinyObject(placement), set_(set), meshIndex_(meshIndex)
{
    if (!set_)
        return;
    // Held until the destructor releases it; the leaf keeps no mesh pointer and looks its mesh up
    // in the set on each use.
    set_->AddReference();
    if (C3dTriangleMesh* mesh = set_->Mesh(meshIndex_)) {
        SBoundingBox box;
        InitEmptyBox(box);
        mesh->ExtendBounds(box, placement);
        // A mesh that adds no points leaves the box inverted, and then no bounds are set.
        if (box.min.x <= box.max.x)
            SetBounds(box);
    }
}

C3dLeaf::~C3dLeaf() { CLeafMeshSet::Release(set_); }

C3dTriangleMesh* C3dLeaf::Mesh() const { return set_ ? set_->Mesh(meshIndex_) : nullptr; }

bool C3dLeaf::PointToUV(const C3dVector&, double& u, double& v, C3dVector& tangent, C3dVector& tangent2, int32_t)
{
    u = v = 0.0;
    tangent = tangent2 = C3dVector(0, 0, 0);
    return true;
}

double* C3dLeaf::DeferredHitDistanceMT(int32_t thread)
{
    // Entry 0 belongs to the single-thread path, so thread 0 uses entry 1; a number outside the
    // slots gets null.
    return thread >= 0 && uint32_t(thread) < kRenderThreadSlots ? &cache_[1 + thread].distance : nullptr;
}

bool C3dLeaf::IsInside(const C3dVector& point)
{
    C3dTriangleMesh* first = set_ ? set_->Mesh(0) : nullptr;
    if (!first)
        return false;
    C3dVector local;
    InverseMatrix().TransformPoint(point, local);
    return first->IsInside(local);
}

bool C3dLeaf::IsInsideMT(const C3dVector& point, int32_t thread)
{
    C3dTriangleMesh* first = set_ ? set_->Mesh(0) : nullptr;
    if (!first)
        return false;
    C3dVector local;
    InverseMatrix().TransformPoint(point, local);
    return first->IsInsideMT(local, thread);
}

bool C3dLeaf::IntersectNearest(SRay& ray) { return Intersect_(ray, -1); }

bool C3dLeaf::IntersectNearestMT(SRay& ray)
{
    if (!ray.HasThreadSlot())
        return false;
    return Intersect_(ray, ray.threadIndex);
}

bool C3dLeaf::Intersect_(SRay& ray, int32_t thread)
{
    C3dTriangleMesh* mesh = Mesh();
    if (!mesh)
        return false;
    TransformRay(ray, InverseMatrix());
    SCachedHit& own = thread < 0 ? cache_[0] : cache_[1 + thread];
    const bool held = thread < 0 ? IsRayCached(ray) : IsRayCachedPerThread(ray);
    const auto miss = [&] {
        if (thread < 0)
            CacheBoundsMiss(ray);
        else
            CacheBoundsMissPerThread(ray);
    };
    if (!held) {
        SRay local;
        CopyRay(local, ray);
        local.origin = ray.objectOrigin;
        local.direction = ray.objectDirection;
        local.nearLimit = 0.0;
        local.farLimit = local.nearestLimit = std::numeric_limits<double>::infinity();
        local.id = kLeafRayId;
        local.serial = kLeafRaySerial;
        local.statistics = nullptr;
        local.pick = 0;
        // Cleared because the copied ray may already carry another object's hit, which the test
        // below would take for the mesh's.
        local.hitObject = nullptr;
        const bool hit = thread < 0 ? mesh->IntersectNearest(local) : mesh->IntersectNearestMT(local);
        if (!hit || !local.hitObject) {
            miss();
            return false;
        }
        const double d = local.hitDistance;
        const SCachedHit found{d,           local.hit.worldPoint, local.hit.normal, local.hit.shadingNormal,
                               local.hit.u, local.hit.v,          local.hit.tangentU, local.hit.tangentV};
        // A hit past the window is deferred unless a nearer one is already noted: with farLimit
        // 10, nearestLimit 40 and d 25, it is cached and nearestLimit drops to 25. The same ray
        // coming back with farLimit 30 is then answered from the cache; with 20 it still gets no
        // hit.
        if (d >= ray.farLimit) {
            if (d > ray.nearestLimit) {
                miss();
            } else {
                if (thread < 0)
                    CacheRay(ray);
                else
                    CacheRayPerThread(ray);
                own = found;
                ray.nearestLimit = d;
            }
            ray.CountTest();
            return false;
        }
        if (d <= ray.nearLimit) {
            miss();
            ray.CountTest();
            return false;
        }
        own = found;
    } else if (!(own.distance >= ray.nearLimit && own.distance <= ray.farLimit)) {
        ray.CountTest();
        return false;
    }
    ray.hitDistance = own.distance;
    ray.hitObject = mesh;
    ray.subObject[0] = ray.subObject[1] = 0;
    SHitData& hit = ray.hit;
    // The mesh was traced in leaf space, so what it reported as world values are this leaf's
    // object values.
    hit.objectPoint = own.point;
    hit.objectNormal = own.normal;
    Matrix().TransformPoint(own.point, hit.worldPoint);
    C3dVector n;
    // The transposed inverse keeps a normal perpendicular to a stretched surface: a scale of 2 in
    // x turns (1, 1, 0) into (0.5, 1, 0) before normalizing.
    InverseMatrix().TransposeTransformVector(n, own.shadingNormal);
    n.Normalize();
    hit.worldNormal = hit.normal = hit.shadingNormal = n;
    hit.u = own.u;
    hit.v = own.v;
    hit.tangentU = own.tangentU;
    hit.tangentV = own.tangentV;
    return true;
}
