// The progressive history builder's state: it rebuilds a mesh in progressive order as a
// triangulation and walks the recorded contractions from the finest level down, so that every
// contraction becomes a step of the compressed-model history. These are its table operations:
// registering face corners, walking the ring around a vertex, recognising a flip step and undoing
// a vertex mapping.
#pragma once

#include "plugins/terrainsaver/mesh/ContractionList.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/IMesh.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <cstdint>
#include <string>
#include <vector>

namespace yqk {

class SlotTable;

class DuTrans;

class UMFconvertor : public UMFTriang {
public:
    // A face removed by a step that is not applied yet.
    static constexpr uint32_t kFaceAbsent = kFaceMarked;
    // A vertex that no present face uses.
    static constexpr uint32_t kVertexDead = 0x8;

    // For each corner k of face: the vertex at k starts its walk at (face, k + 2), and the
    // neighbour's edge across edge k learns that it faces (face, k).
    void RegisterFaceCorners(DuFace* face);
    // Walks the ring of vertex from its registered edge, counting the present faces, and answers
    // the edge at which the ring splits: the last present edge before an absent face, else the
    // last whose neighbour does not link back. Both are 0 for a vertex without an edge.
    void FindSplitEdge(DuRef& edge, const DuVertex* vertex, int32_t& count) const;
    // Whether the current step's two faces form a quad around the removed vertex that a flip can
    // undo; sets f1 and f2.
    bool IsFlipStep();
    // Marks vertex dead and undoes its mapping, if it has one.
    void MarkDead(DuVertex* vertex);

    // Rebuilds the mesh as a triangulation owned by target (face ids = mesh face order, vertex ids
    // = mesh indices) with the crease normals and face materials its normals and materials need.
    void IMeshToTriang(const IMESH& imesh, const DuTrans* source);
    // Turns every face so that the vertex its record keeps sits at corner 0 (faceRotation keeps
    // the corner it sat at), then prepares the triangulation for the compressed model.
    void OrientFaces(const ContractionList& list);

    // Gives the rebuilt faces their smoothing groups, materials, normal and texture indices (taken
    // through each face's turn) and the target its normals, materials and coordinate table.
    void TransferFaceAttributes(const IMESH& imesh, const ContractionList& list, const DuTrans* source);

    // Before the current step is undone: undoes its normal changes at vertex's corners and, when
    // any of them changed, appends what the history needs to redo them: the fine index and the
    // first edge when the ring is uniform on both levels, else minus the number of pairs, then
    // (edge, fine index) at each corner where the pair of indices changes round the ring.
    void RecordCreaseNormals(const DuVertex* vertex, DuCreaseNorm& creases, std::vector<uintptr_t>& output);

    // One entry per material: the source object's textures or face materials when it has them,
    // else the mesh's materials with their colours (two or more) and their texture files read.
    void BuildMaterials(std::vector<MaterialSlot>& materialList, const IMESH& imesh, const DuTrans* source);

    // Rebuilds the mesh and replays its contractions from the finest level down into the steps of
    // a compressed-model history, which the target's triangulation then owns at its finest level.
    void BuildFromContractions(const IMESH& imesh, const ContractionList& list, const DuTrans* source);

    // Where a texture whose named path cannot be read is looked for by its bare file name; empty
    // for the working directory.
    std::string textureFolder;

    DuTrans* target = nullptr;
    // Where the textures that BuildMaterials loads are registered; none when null.
    SlotTable* textureTable = nullptr;
    bool creasesBySmoothing = false;
    bool creasesFromNormals = true;

    std::vector<DuVertex*> vertexRecords;  // by vertex index
    std::vector<DuFace*> faceRecords;      // in mesh face order
    std::vector<DuRef> vertexEdges;        // by vertex index, 0 = none
    std::vector<DuRef> cornerEdges;        // by face id x 3 + corner
    std::vector<uint8_t> faceRotation;
    std::vector<int32_t> vertexMap;
    uint32_t mapFlag = 0;
    int32_t liveFaces = 0;
    DuVertex* m_child = nullptr;
    DuVertex* m_parent = nullptr;
    int32_t childRingCount = 0;   // present faces round m_child, from its split edge search
    int32_t parentRingCount = 0;  // and round m_parent
    const ContractionRecord* step = nullptr;
    uint8_t debugStep = 0;        // reset at each step; no step diagnostics are enabled
    DuRef f1 = 0;
    DuRef f2 = 0;

private:
    DuRef& CornerEdge_(DuRef r);
    DuRef& VertexEdge_(const DuVertex* v);
    void RepairVertexEdge_(const DuVertex* v);
    std::vector<DuRef> RingFrom_(DuRef from, DuRef until) const;
    void RecordTextures_(const std::vector<DuRef>& ring, uintptr_t& flags, std::vector<uintptr_t>& out);
    // The steps of BuildFromContractions.
    void SkipDeadVertex_(int32_t j);
    void MapToDeadVertex_(int32_t j);
    void FlipStep_(uintptr_t& flags, std::vector<DuFace*>& faceChain, std::vector<DuRef>& textureRing);
    bool SpliceStep_(const std::vector<DuVertex*>& bare, int32_t faceCount, uintptr_t& flags, std::vector<uintptr_t>& out,
                     std::vector<DuFace*>& faceChain, std::vector<DuRef>& textureRing);
    UMFHistory* BuildHistory_(DuTriang& t, const std::vector<std::vector<uintptr_t>>& steps,
                              const std::vector<DuFace*>& faceChain, const std::vector<DuVertex*>& vertexChain,
                              DuCreaseNorm* creases);
};

// A new mesh object (the caller owns it) of the mesh in progressive order with the history of its
// contractions; source gives what the plain mesh does not carry. Flags: 0x1 no crease normals from
// the mesh's normals, 0x2 crease normals follow smoothing groups. The textures read from material
// files are registered in textureTable when one is given.
DuTrans* BuildProgressiveTrans(const IMESH& imesh, const ContractionList& list, const DuTrans* source, uint32_t flags,
                               SlotTable* textureTable = nullptr);

}  // namespace yqk
