// The attribute objects a mesh can carry in the extension areas of its triangulation's records:
// crease normals, the crease material with its slots, and the texture coordinate set. Each is bound
// to the triangulation it was attached to.
#pragma once

#include "plugins/terrainsaver/mesh/GrowArray.h"
#include "plugins/terrainsaver/mesh/Holders.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <cstdint>
#include <vector>

namespace yqk {

class DuTriang;
struct DuFace;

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
    virtual ~DuCreaseNorm() = default;
    // Computes the normals from the vertex coordinates (indexed by vertex id).
    virtual void ComputeNormals(const GrowArray<Float3>& coords) = 0;

    DuTriang* Triang() const { return triang_; }

    GrowArray<Float3> normals;

protected:
    DuTriang* triang_ = nullptr;
};

// One material slot of a crease material.
struct MaterialSlot {
    refptr<TxtInfo> texture;
    std::vector<DuFace*> faces;
    MaterialParams material;
    bool hasMaterial = false;
    bool hasTexture = false;
};

// Per-face material slots with per-corner texture coordinates.
class DuCreaseMat {
public:
    virtual ~DuCreaseMat() = default;

    DuTriang* Triang() const { return triang_; }
    void ResizeSlots(int32_t n) { slots.resize(n < 0 ? 0 : size_t(n)); }
    void SetSlotTexture(int32_t slot, TxtInfo* texture);
    void SetSlotMaterial(int32_t slot, const MaterialParams& material);
    // Drops the texture of every slot.
    void DropSlotTextures();

    GrowArray<Float2> coords;
    std::vector<MaterialSlot> slots;

protected:
    DuTriang* triang_ = nullptr;
};

// Per-face texture choice with up to two coordinate pairs per vertex.
class DuTxtCoordSet {
public:
    virtual ~DuTxtCoordSet() = default;

    DuTriang* Triang() const { return triang_; }

    std::vector<refptr<TxtInfo>> textures;
    int32_t vertexTextureOffset = -1;
    int32_t faceTextureOffset = -1;
    GrowArray<Float2> baseCoords;
    GrowArray<Float2> secondCoords;

protected:
    DuTriang* triang_ = nullptr;
};

}  // namespace yqk
