// The plain indexed triangle mesh the multi-resolution tools work on: positions, corner indices,
// optional per-face attributes (material, smoothing group, texture and normal index per corner)
// and opaque per-vertex and per-face blocks that travel with their elements when they are
// reordered. The record owns its arrays; the counts can lag behind them while a mesh is replayed
// between levels of detail.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yqk {

// Opaque elements of a fixed byte size, copied and reordered byte-wise.
struct IMeshBlock {
    uint32_t count = 0;
    uint32_t elementSize = 0;
    std::vector<uint8_t> data;  // count x elementSize bytes
};

struct IMeshFaceAttributes {
    // The first texture index of a face without texture coordinates.
    static constexpr int32_t kNoTexture = 9999999;

    int32_t material = 0;
    int32_t smoothingGroup = 0;
    std::array<int32_t, 3> texIndex = {0, 0, 0};
    std::array<int32_t, 3> normalIndex = {0, 0, 0};
};

struct IMeshMaterial {
    std::string name;
    std::array<float, 4> ambient = {0, 0, 0, 0};  // red, green, blue; the fourth is unused
    std::array<float, 4> diffuse = {0, 0, 0, 0};
    std::array<float, 4> specular = {0, 0, 0, 0};
    float shininess = 0;
    int32_t textured = 0;
    std::string textureFile;  // "In Memory" for a texture the source object holds
};

// A triangle strip: its index list is shared by the copies of the record.
struct IMeshTriStrip {
    int32_t count = 0;
    std::shared_ptr<std::vector<uint32_t>> indices;
};

// The material of a strip and its two opaque arrays; the second only for a textured material.
struct IMeshStripAttributes {
    int32_t material = 0;
    std::vector<uint8_t> first;
    std::vector<uint8_t> second;
};

struct IMESH {
    static constexpr uint32_t kFaceAttributes = 0x1;
    static constexpr uint32_t kStripAttributes = 0x2;
    static constexpr uint32_t kMeshData = 0x4;
    static constexpr uint32_t kVertexData = 0x8;
    static constexpr uint32_t kFaceData = 0x10;
    static constexpr uint32_t kExtraData = 0x20;
    // New face normals must point to positive z instead of turning little.
    static constexpr uint32_t kUpwardFaces = 0x40;
    // As kUpwardFaces; quadrics and errors are taken from vertexData vectors.
    static constexpr uint32_t kDataQuadrics = 0x80;

    std::string meshName = "IMESH No Name";
    uint32_t numVertices = 0;
    uint32_t numFaces = 0;
    int32_t numTriStrips = 0;
    uint32_t numMaterials = 0;
    int32_t numTexCoords = 0;
    uint32_t numNormals = 0;
    uint32_t flags = 0;
    IMeshBlock meshData;  // with kMeshData
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint32_t, 3>> faces;  // corner order 0, 1, 2
    std::vector<IMeshTriStrip> triStrips;
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<float, 3>> normals;
    std::vector<IMeshFaceAttributes> faceAttributes;  // with kFaceAttributes, one per face
    std::vector<IMeshStripAttributes> stripAttributes;  // with kStripAttributes, one per strip
    std::vector<IMeshMaterial> materials;
    IMeshBlock faceData;    // with kFaceData
    IMeshBlock vertexData;  // with kVertexData
    IMeshBlock extraData;   // with kExtraData

    bool HasFaceAttributes() const { return (flags & kFaceAttributes) != 0; }
};

// "IMESH No Name", every count, flag, array and block empty.
void InitIMesh(IMESH& mesh);
// Sizes every array to its count (materials only with the switch, attribute arrays only with
// their flags) and empties every block its flag names.
void AllocIMeshArrays(IMESH& mesh, bool withMaterials);
// Gives every present block count x elementSize bytes of data.
void AllocIMeshBlockData(IMESH& mesh);
// A copy of the arrays and of each present block's data; the triangle strips share their index
// lists with the source and the strip attributes are left empty. Like every fresh record it is
// named "IMESH No Name".
IMESH CopyIMesh(const IMESH& mesh);
// Releases every array and block. The material table says which strips carry a second array;
// without it only the first is released. A record from the heap is deleted unless it is to be
// kept; a kept record is left as InitIMesh leaves it.
void FreeIMesh(IMESH*& mesh, const std::vector<IMeshMaterial>* materialTable, bool keepRecord);

}  // namespace yqk
