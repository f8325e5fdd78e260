#pragma once
// C3dLeaf: one leaf of a tree, a placement of one mesh of the tree's leaf shape. A ray is taken
// into the leaf's space and given to the mesh; the result is kept per ray (single thread, and
// per render thread) so that a leaf listed in several cells of the tree's grid is asked once,
// and a hit beyond the current cell is accepted when the walk reaches it.

#include <cstdint>

#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/Ray.h"

class CLeafMeshSet;
class C3dTriangleMesh;

class C3dLeaf : public C3dTinyObject {
public:
    // Takes one reference on the set; the box is the mesh's bounds through the placement (the
    // base's zero box without a set or mesh).
    C3dLeaf(const C34Matrix& placement, CLeafMeshSet* set, int32_t meshIndex);
    ~C3dLeaf() override;

    int32_t MeshIndex() const { return meshIndex_; }
    C3dTriangleMesh* Mesh() const;
    CLeafMeshSet* Shape() const { return set_; }

    bool PointToUV(const C3dVector&, double& u, double& v, C3dVector& tangent, C3dVector& tangent2, int32_t) override;
    bool UVToPoint(double, double, C3dVector&, int32_t) override { return true; }
    double Field(const C3dVector&) override { return 0.0; }
    C3dVector Gradient(const C3dVector&) override { return C3dVector(0, 0, 0); }
    double* DeferredHitDistance() override { return &cache_[0].distance; }
    double* DeferredHitDistanceMT(int32_t thread) override;
    // The inside tests of the set's first mesh, the point taken into the leaf's space.
    bool IsInside(const C3dVector& point) override;
    bool IsInsideMT(const C3dVector& point, int32_t thread) override;
    // The ray in the owner's space: near limit tmin, far limit tlimit, nearest-hit limit tbest.
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;

private:
    struct SCachedHit {
        double distance = 0.0;
        C3dVector point;
        C3dVector normal;
        C3dVector shadingNormal;
        double u = 0.0;
        double v = 0.0;
        C3dVector tangentU;
        C3dVector tangentV;
    };
    bool Intersect_(SRay& ray, int32_t thread);

    SCachedHit cache_[1 + kRenderThreadSlots];
    CLeafMeshSet* set_ = nullptr;
    int32_t meshIndex_ = 0;
};

// The tree walk's tests of an element before it is asked: the ray's identity in the element's
// miss cache, or in its hit cache (single thread, or the ray's thread entry).
inline bool IsMissCachedST(const C3dTinyObject& o, const SRay& ray) { return o.IsBoundsMissCached(ray); }
inline bool IsHitCachedST(const C3dTinyObject& o, const SRay& ray) { return o.IsRayCached(ray); }
inline bool IsMissCachedMT(const C3dTinyObject& o, const SRay& ray) { return o.IsBoundsMissCachedPerThread(ray); }
inline bool IsHitCachedMT(const C3dTinyObject& o, const SRay& ray) { return o.IsRayCachedPerThread(ray); }
