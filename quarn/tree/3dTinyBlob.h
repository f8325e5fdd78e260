#pragma once
// C3dTinyBlob: one wood element of a tree, a small metaball without a sign. Its matrix maps the
// local unit sphere into the tree's space; it lists the elements it blends with (itself among
// them), and a ray meets the 0.5 level of the summed field of the linked elements whose boxes
// the ray crosses. Hits report the shared scratch blob carrying the element's material.
//
// The box kept in box[6] (minimum corner, then maximum corner) is the element's bounds, the one
// the neighbour linking compares.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/Ray.h"

class C3dTinyBlob : public C3dTinyObject {
public:
    // The identity placement (an element the caller places through its box only).
    C3dTinyBlob();
    explicit C3dTinyBlob(const C34Matrix& placement);
    ~C3dTinyBlob() override;

    double box[6] = {0, 0, 0, 0, 0, 0};
    int32_t elementIndex = 0;

    uint32_t NeighbourCount() const { return neighbours_.Used(); }
    C3dTinyBlob* Neighbour(uint32_t i) const { return *neighbours_[i]; }
    bool HasNeighbour(const C3dTinyBlob* other) const
    {
        for (uint32_t i = 0; i < neighbours_.Used(); ++i)
            if (*neighbours_[i] == other)
                return true;
        return false;
    }
    bool AppendNeighbour(C3dTinyBlob* other) { return neighbours_.Grow(other, 1); }
    // Links other once (no check of the boxes); false when the list cannot grow.
    bool LinkOnce(C3dTinyBlob* other) { return HasNeighbour(other) || AppendNeighbour(other); }
    void ClearLinks() { neighbours_.RemoveAll(); }

    bool PointToUV(const C3dVector& point, double& u, double& v, C3dVector& tangent, C3dVector& tangent2,
                   int32_t side) override;
    bool UVToPoint(double u, double v, C3dVector& point, int32_t side) override;
    double Field(const C3dVector& point) override;
    C3dVector Gradient(const C3dVector& point) override;
    double* DeferredHitDistance() override { return &cache_[0].distance; }
    double* DeferredHitDistanceMT(int32_t thread) override;
    // Closer than 0.5 to the local origin: the element alone.
    bool IsInside(const C3dVector& point) override;
    bool IsInsideMT(const C3dVector& point, int32_t) override { return IsInside(point); }
    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;

private:
    struct SCachedHit {
        double distance = 0.0;
        C3dVector point;
        C3dVector normal;
    };
    bool Nearest_(SRay& ray, int32_t thread);
    SCachedHit* Cache_(int32_t thread) { return thread < 0 ? &cache_[0] : &cache_[1 + thread]; }
    bool HoldsHit_(const SRay& ray, int32_t thread) const
    {
        return thread < 0 ? IsRayCached(ray) : IsRayCachedPerThread(ray);
    }

    CDynTable<C3dTinyBlob*> neighbours_{CDynParms(0, 8)};
    // Entry 0 the single-thread path, then one per render thread.
    SCachedHit cache_[1 + kRenderThreadSlots];
    bool scratchHeld_ = false;
};
