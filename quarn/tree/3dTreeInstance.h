#pragma once
// C3dTreeInstance: an instance of a tree. Besides forwarding to its master tree as every
// instance does, it owns a triangle-mesh instance of the tree's internal mesh (the leaves and
// wood as one mesh), made again whenever it gets a master, with the internal mesh's material,
// placement and family, and the leaf-instance records of its master's leaves.
//
// Its ray test is the master's grid walk with the instance's placement, mailboxes and hit caches,
// so that the instance and its master (and other instances) trace the same tree data alternately
// without reading each other's results. A pick ray reports the instance.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/3dInstance.h"
#include "quarn/tree/3dTree.h"

class C3dTinyObject;
class C3dTriangleMeshInstance;

class C3dTreeInstance : public C3dInstance {
public:
    explicit C3dTreeInstance(uint32_t processors = GetProcessorCount());
    ~C3dTreeInstance() override;

    uint32_t FamilyCode() const override { return FourCC("3dob"); }
    uint32_t TypeCode() const override { return FourCC("trin"); }
    C3dObject* CreatorCallback() const override;
    // Stores the master; for a tree the mesh instance of its internal mesh is made anew (none
    // when the tree has no internal mesh yet) and the leaf-instance records are dropped.
    void SetMaster(C3dObject* master) override;

    C3dTree* MasterTree() const;

    bool IntersectNearest(SRay& ray) override;
    bool IntersectNearestMT(SRay& ray) override;
    bool IntersectAll(SRay& ray) override;
    bool IntersectAllMT(SRay& ray) override;
    // Inside the master's wood, the point taken through the instance's placement.
    bool IsInside(const C3dVector& p) override;
    bool IsInsideMT(const C3dVector& p, int32_t thread) override;
    const double* DeferredHitDistance() const override { return &hitCache_[0].distance; }
    const double* DeferredHitDistanceMT(int32_t thread) const override;
    double* SavedHitDistance() override { return &hitCache_[0].distance; }
    double* SavedHitDistanceMT(int32_t thread) override;

    C3dTriangleMeshInstance* SubInstance() const { return subInstance_; }
    uint32_t LeafInstanceCount() const { return leafInstances_.Used(); }

    // The single-thread scratch of a tree's ray test.
    double scratch[9] = {};

private:
    void DeleteLeafInstances_();

    STreeHitCache hitCache_[1 + kRenderThreadSlots];
    C3dTriangleMeshInstance* subInstance_ = nullptr;                 // owned
    CDynTable<C3dTinyObject*> leafInstances_{CDynParms(0, 32)};     // owned records
};
