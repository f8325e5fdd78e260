// The plain indexed triangle mesh the multi-resolution tools work on: positions, corner indices,
// optional per-face attributes (material, smoothing group, texture and normal index per corner)
// and opaque per-vertex and per-face blocks that travel with their elements when they are
// reordered. The record owns its arrays; the counts can lag behind them while a mesh is replayed
// between levels of detail.
#pragma once

#include <array>
#include <cstdint>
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

struct IMESH {
    static constexpr uint32_t kFaceAttributes = 0x1;
    static constexpr uint32_t kVertexData = 0x8;
    static constexpr uint32_t kFaceData = 0x10;
    // New face normals must point to positive z instead of turning little.
    static constexpr uint32_t kUpwardFaces = 0x40;
    // As kUpwardFaces; quadrics and errors are taken from vertexData vectors.
    static constexpr uint32_t kDataQuadrics = 0x80;

    std::string meshName = "IMESH No Name";
    uint32_t numVertices = 0;
    uint32_t numFaces = 0;
    uint32_t numMaterials = 0;
    int32_t numTexCoords = 0;
    uint32_t numNormals = 0;
    uint32_t flags = 0;
    std::vector<std::array<float, 3>> vertices;
    std::vector<std::array<uint32_t, 3>> faces;  // corner order 0, 1, 2
    std::vector<std::array<float, 2>> texCoords;
    std::vector<std::array<float, 3>> normals;
    std::vector<IMeshFaceAttributes> faceAttributes;  // with kFaceAttributes, one per face
    std::vector<IMeshMaterial> materials;
    IMeshBlock faceData;    // with kFaceData
    IMeshBlock vertexData;  // with kVertexData

    bool HasFaceAttributes() const { return (flags & kFaceAttributes) != 0; }
};

// A copy of every array and block; like every fresh record it is named "IMESH No Name".
IMESH CopyIMesh(const IMESH& mesh);

}  // namespace yqk
