// Mesh copies: a new mesh object built from a selection of another's faces, with the vertices they
// use, their per-vertex data, the texture, transform, name, properties and the history.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>

namespace yqk {

class DuTrans;

// Copy options.
constexpr uint32_t kCopyNoCoords = 0x1;
constexpr uint32_t kCopyNoTxtCoords = 0x2;
constexpr uint32_t kCopyNoMaterial = 0x20;
constexpr uint32_t kCopyNoCreaseMat = 0x40;
constexpr uint32_t kCopyNoNormals = 0x100;
constexpr uint32_t kCopyNoTxtCoordSet = 0x200;
constexpr uint32_t kCopyNoXForm = 0x400;
constexpr uint32_t kCopyNoProps = 0x800;
constexpr uint32_t kCopyNoName = 0x1000;
constexpr uint32_t kCopyNoPicture = 0x2000;
constexpr uint32_t kCopyNoTxtInfo = 0x4000;
constexpr uint32_t kCopyNoHistory = 0x80000;
constexpr uint32_t kCopyNoSlotTextures = 0x100000;
constexpr uint32_t kCopyNoSlotMaterials = 0x200000;
constexpr uint32_t kCopyNoTargets = 0x400000;
// Face materials are copied as they are even when every copied face uses one material.
constexpr uint32_t kCopyAlwaysFaceMaterials = 0x40000000;
constexpr uint32_t kCopyKeepDuplicateSlots = 0x40000000;
// Clone flag: textures are cloned instead of shared.
constexpr uint32_t kCloneTextures = 0x80000000u;

struct ClusterContext {
    DuTrans* source = nullptr;
    DuTrans* destination = nullptr;
    DynArray<DuFace*> faces;          // selected source faces, the list head last
    DynArray<DuVertex*> vertices;     // source vertices, the list head last
    DynArray<DuFace*> newFaces;       // by selection position
    DynArray<DuVertex*> newVertices;  // by source position
    DynArray<int32_t> savedFaceIds;
    DynArray<int32_t> savedVertexIds;
    uint32_t cloneFlags = 0;
    uint32_t copyOptions = 0;
};

class DuClusBase {
public:
    virtual DuTrans* CreateMesh();
    virtual DuTriang* CreateTriang();
    virtual ~DuClusBase() = default;
    virtual void PrepareTriang(ClusterContext& context);
    virtual void FinishCluster(ClusterContext&) {}
    virtual void BuildTriang(ClusterContext& context, uint32_t mask);
    virtual void CopyProps(ClusterContext& context);

    // A new mesh object of all of source's faces; null for a null source.
    DuTrans* Extract(DuTrans* source);

    uint32_t cloneFlags = 0;
    uint32_t copyOptions = 0;
};

class DuCreaseMat;
class DuTxtCoordSet;

// The crease material of a cluster: all of the source's slots and coordinates when the cluster
// holds every face, else only those its faces use, renumbered by first use. A null source gives
// one empty slot.
void CopyCreaseMatFrom(DuCreaseMat& destination, const DuCreaseMat* source, const ClusterContext& context);

// Whether the faces can share one material: all have the same slot and, when that slot is
// textured, every vertex gets the same texture coordinates from all its corners. The records'
// ids are their positions in the lists while a copy runs.
bool UsesOneMaterial(const DuCreaseMat& materials, const DynArray<DuFace*>& faces,
                     const DynArray<DuVertex*>& vertices);
// The texture coordinate set of a cluster: the textures its faces use and the coordinates of its
// vertices.
void CopyTxtCoordSetFrom(DuTxtCoordSet& destination, const DuTxtCoordSet& source, const ClusterContext& context);

// A copy of the whole mesh.
DuTrans* CopyMesh(DuTrans* source);

}  // namespace yqk
