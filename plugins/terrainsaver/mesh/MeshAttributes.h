// The attribute objects a mesh can carry in the extension areas of its triangulation's records:
// crease normals, the crease material with its slots, and the texture coordinate set. Each is bound
// to the triangulation it was attached to.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/HashTable.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <cstdint>
#include <vector>

namespace yqk {

struct ClusterContext;

class DuTriang;
struct DuFace;
struct DuVertex;

// An object's material: four packed colours, a presence mask and an exponent (0..128).
struct MaterialParams {
    static constexpr uint16_t kExponentPresent = 0x10;

    uint32_t colors[4] = {0, 0, 0, 0};
    uint16_t mask = 0;  // bit 1 << i: colour i present
    uint16_t exponent = 0;

    // Equal masks and equal present fields.
    bool operator==(const MaterialParams& other) const;
};

// Normals per face corner, shared between corners across smooth edges.
class DuCreaseNorm {
public:
    DuCreaseNorm() = default;
    DuCreaseNorm(const DuCreaseNorm&) = delete;
    DuCreaseNorm& operator=(const DuCreaseNorm&) = delete;
    virtual ~DuCreaseNorm();

    // Reserves the per-face normal indices (and smoothing ids when on) in triang's face records.
    void AttachNormals(DuTriang* triang);
    void EnableSmoothIds();
    void SetCreaseAngleFlag(bool on) { creaseAngleFlag_ = on; }
    bool CreaseAngleFlag() const { return creaseAngleFlag_; }
    // Computes the normals from the vertex coordinates (indexed by vertex id): one per smooth run
    // of corners around each vertex, runs ending at creases; equal normals share an entry.
    virtual void ComputeNormals(const DynArray<Float3>& coords);
    // From the cluster's source: its crease-angle flag, angle and tolerance; with every face of
    // the source in the cluster its normals and each face's indices; each face's smoothing id
    // when both keep them. True when the normals were copied.
    bool CopyNormalsFrom(const ClusterContext& context);

    DuTriang* Triang() const { return triang_; }
    int32_t* NormalIndices(DuFace* f) const;
    bool HasNormalIndices() const { return normalOffset_ >= 0; }
    int32_t SmoothIdOffset() const { return smoothIdOffset_; }
    int32_t* SmoothId(DuFace* f) const;
    bool SmoothIds() const { return smoothIds_; }

    DynArray<Float3> normals;
    float creaseAngle = 60.0f;     // degrees
    float mergeTolerance = 2.0f;   // degrees

protected:
    DuTriang* triang_ = nullptr;
    int32_t normalOffset_ = -1;
    int32_t smoothIdOffset_ = -1;
    bool smoothIds_ = false;
    bool creaseAngleFlag_ = true;
};

// The index of a unit normal in a table of normals: normals in one quantisation cell (about the
// merge tolerance wide) share an entry.
class NormalTable {
public:
    NormalTable(DynArray<Float3>& normals, float toleranceDegrees);
    int32_t NormalIndex(const Float3& unit);
    // A merge angle in radians: the cosine cos(angle) and the cell factor
    // 1.73205 / (2 sin(angle / 2)), at most 512.
    void SetMergeTolerance(float angle);
    float CellFactor() const { return cellFactor_; }
    float Cosine() const { return cosine_; }

private:
    struct Entry {
        HashNode header;
        uint32_t key;
        int32_t index;
    };
    DynArray<Float3>& normals_;
    float cellFactor_;
    float cosine_ = 1.0f;
    HashTable table_;
};

// One material slot of a crease material.
struct MaterialSlot {
    refptr<TxtInfo> texture;
    std::vector<DuFace*> faces;
    MaterialParams material;
    bool hasMaterial = false;
    bool hasTexture = false;
};

class DuTxtCoordSet;

// Per-face material slots with per-corner texture coordinates.
class DuCreaseMat {
public:
    DuCreaseMat() = default;
    DuCreaseMat(const DuCreaseMat&) = delete;
    DuCreaseMat& operator=(const DuCreaseMat&) = delete;
    virtual ~DuCreaseMat();

    void EnablePerCorner() { perCorner_ = true; }
    bool PerCorner() const { return perCorner_; }
    // Reserves the slot index (and the per-corner coordinate indices) in triang's face records;
    // too late once its pools exist.
    void AttachCreaseMat(DuTriang* triang);
    DuTriang* Triang() const { return triang_; }
    int32_t* SlotIndex(DuFace* f) const;
    int32_t* CoordIndices(DuFace* f) const;

    void ResizeSlots(int32_t n) { slots.resize(n < 0 ? 0 : size_t(n)); }
    void SetSlotTexture(int32_t slot, TxtInfo* texture);
    void SetSlotMaterial(int32_t slot, const MaterialParams& material);
    // Removes the slots at the ascending positions, keeping the order of the rest.
    void RemoveSlots(const std::vector<int32_t>& positions);
    // Drops the texture of every slot.
    void DropSlotTextures();
    // Fills every slot's face list from the listed faces (unless built and not forced).
    void BuildFaceLists(bool force);
    // Merges slots of equal texture and material into the first of them.
    void MergeDuplicateSlots();
    // Keeps only coordinates that textured faces use, in order of first use.
    void CompactCoordinates();

    DynArray<Float2> coords;
    std::vector<MaterialSlot> slots;

protected:
    DuTriang* triang_ = nullptr;
    bool perCorner_ = false;
    bool merged_ = false;
    bool listsBuilt_ = false;
    int32_t slotOffset_ = -1;
    int32_t coordOffset_ = -1;
};

// Per-face texture choice with up to two coordinate pairs per vertex.
class DuTxtCoordSet {
public:
    DuTxtCoordSet() = default;
    DuTxtCoordSet(const DuTxtCoordSet&) = delete;
    DuTxtCoordSet& operator=(const DuTxtCoordSet&) = delete;
    virtual ~DuTxtCoordSet() = default;

    // Reserves the vertex and face texture indices; stays bound to the first triangulation.
    void AttachTxtCoordSet(DuTriang* triang);
    DuTriang* Triang() const { return triang_; }
    int32_t* VertexTexture(DuVertex* v) const;
    int32_t* FaceTexture(DuFace* f) const;
    // Faces per texture index (-1 at position 0) among listed faces without the skip bits.
    int32_t CountFacesPerTexture(DynArray<int32_t>& counts, uint32_t skipMask) const;
    void SizeSecondCoordinates();
    bool AllFacesSameTexture(const DynArray<DuFace*>& faces) const;

    std::vector<refptr<TxtInfo>> textures;
    int32_t vertexTextureOffset = -1;
    int32_t faceTextureOffset = -1;
    DynArray<Float2> baseCoords;
    DynArray<Float2> secondCoords;

protected:
    DuTriang* triang_ = nullptr;
};

// Gives destination one slot per texture of set plus one for faces without texture, the set's
// coordinates, and every real face's slot and corner coordinate indices. Answers whether any face
// had no texture.
bool CreaseMatFromTxtCoordSet(const DuTxtCoordSet& set, DuCreaseMat& destination);

}  // namespace yqk
