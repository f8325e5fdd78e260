#pragma once
// C3dTreeInstance: an instance of a tree. Besides forwarding to its master tree as every
// instance does, it owns a triangle-mesh instance of the tree's internal mesh (the leaves and
// wood as one mesh), made again whenever it gets a master, with the internal mesh's material,
// placement and family, and the leaf-instance records of its master's leaves.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/3dInstance.h"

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

    C3dTriangleMeshInstance* SubInstance() const { return subInstance_; }
    uint32_t LeafInstanceCount() const { return leafInstances_.Used(); }

    // The single-thread scratch of a tree's ray test.
    double scratch[9] = {};

private:
    void DeleteLeafInstances_();

    C3dTriangleMeshInstance* subInstance_ = nullptr;                 // owned
    CDynTable<C3dTinyObject*> leafInstances_{CDynParms(0, 32)};     // owned records
};
