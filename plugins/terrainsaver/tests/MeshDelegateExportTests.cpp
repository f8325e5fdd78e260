#include "plugins/terrainsaver/MeshDelegateExport.h"
#include "plugins/terrainsaver/TerrainMesh.h"

#include "quarn/files/PluginAbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// What the delegate saw, and where it fails.
struct MeshDelegateSeen {
    std::vector<int32_t> selectors;
    int32_t failAt = -1;
    int32_t objectType = 0;
    int32_t format = -1;
    float attributes5 = 0;
    std::vector<int32_t> faces;
    std::vector<float> vertices;
    bool texCoordsNull = false;
    int32_t texCoordCount = -1, faceCount = 0, vertexCount = 0;
    bool setDone = false;
};
MeshDelegateSeen meshDelegateSeen;

int32_t MeshDelegateAttributes(PluginDoc, PluginObject, int32_t selector, float* data)
{
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(data, identity, sizeof identity);
    if (selector == 5)
        data[0] = 42.0f;
    return 0;
}

int32_t MeshDelegateCall(int32_t selector, void* data, int32_t index)
{
    auto* record = static_cast<PluginExportRecord*>(data);
    meshDelegateSeen.selectors.push_back(selector);
    meshDelegateSeen.format = index;
    meshDelegateSeen.objectType = record->objectType;
    meshDelegateSeen.attributes5 = record->worldMatrix[0];
    const auto* arrays = static_cast<const PluginMeshArrays*>(record->data);
    if (selector == kPlugExportObject) {
        meshDelegateSeen.faces.assign(arrays->faces, arrays->faces + arrays->faceCount * PluginMeshArrays::kFaceWords);
        meshDelegateSeen.vertices.assign(arrays->vertices, arrays->vertices + 3 * arrays->vertexCount);
        meshDelegateSeen.texCoordsNull = arrays->texCoords == nullptr;
        meshDelegateSeen.texCoordCount = arrays->texCoordCount;
        meshDelegateSeen.faceCount = arrays->faceCount;
        meshDelegateSeen.vertexCount = arrays->vertexCount;
        if (meshDelegateSeen.setDone)
            record->done = 1;
    }
    return selector == meshDelegateSeen.failAt ? 10024 : 0;
}

struct MeshDelegateHost {
    explicit MeshDelegateHost(int32_t failAt = -1, bool setDone = false)
    {
        meshDelegateSeen = MeshDelegateSeen();
        meshDelegateSeen.failAt = failAt;
        meshDelegateSeen.setDone = setDone;
        table.HostGetObjectAttributes = MeshDelegateAttributes;
        table.HostCallFormatDelegate = MeshDelegateCall;
    }
    PluginHostTable table{};
};

struct MeshDelegateTerrain {
    explicit MeshDelegateTerrain(bool symmetric)
    {
        grid.assign(9, 40000);
        grid[4] = 50000;
        mesh.Init(nullptr, grid.data(), 3, 3);
        mesh.SetRange(0.0f, 1.0f);
        mesh.SetResolution(3);
        mesh.SetSymmetric(symmetric);
        record = std::make_unique<PluginExportRecord>();
        std::memset(record.get(), 0, sizeof(PluginExportRecord));
        record->fileType.typeIndex = 4;
        record->objectType = 0x68666C64;  // 'hfld'
    }
    std::vector<uint16_t> grid;
    CTerrainMesh mesh;
    std::unique_ptr<PluginExportRecord> record;
};

TEST(MeshDelegateExport, TheDelegateGetsATriangleMeshInWorldSpace)
{
    for (bool symmetric : {false, true}) {
        MeshDelegateHost host(-1, true);
        MeshDelegateTerrain terrain(symmetric);
        CMeshDelegateExport exporter(&host.table);
        ASSERT_EQ(exporter.Export(terrain.record.get(), terrain.mesh), 0);
        EXPECT_EQ(meshDelegateSeen.selectors, (std::vector<int32_t>{15, 16, 17}));
        EXPECT_EQ(meshDelegateSeen.objectType, 0x746D7368) << "'tmsh'";
        EXPECT_EQ(meshDelegateSeen.format, 4);
        EXPECT_EQ(meshDelegateSeen.attributes5, 42.0f);
        EXPECT_EQ(terrain.record->done, 1);
        EXPECT_EQ(terrain.record->objectType, 0x68666C64) << "the caller's record is left as it was";
        // 2 x 2 points a row over a 3 x 3 grid: one cell, two triangles (doubled when mirrored).
        const int32_t copies = symmetric ? 2 : 1;
        EXPECT_EQ(meshDelegateSeen.faceCount, 2 * copies);
        EXPECT_EQ(meshDelegateSeen.vertexCount, 4 * copies);
        EXPECT_FALSE(meshDelegateSeen.texCoordsNull);
        for (int32_t t = 0; t < meshDelegateSeen.faceCount; ++t) {
            const int32_t* face = &meshDelegateSeen.faces[size_t(t) * 15];
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(face[3 + k], face[k]);
                EXPECT_EQ(face[6 + k], face[k]);
            }
            for (int k = 9; k < 15; ++k)
                EXPECT_EQ(face[k], -1);
        }
        // The non-symmetric terrain moves down by 32767 units.
        EXPECT_EQ(meshDelegateSeen.vertices[1], symmetric ? 40000.0f : 40000.0f - 32767.0f);
        EXPECT_EQ(terrain.mesh.VertexCount(), 0) << "the arrays are rebuilt at the next use";
    }
}

TEST(MeshDelegateExport, AFailingDelegateStillEndsAndItsFailureIsTheResult)
{
    for (int32_t failAt : {15, 16, 17}) {
        MeshDelegateHost host(failAt);
        MeshDelegateTerrain terrain(false);
        CMeshDelegateExport exporter(&host.table);
        EXPECT_EQ(exporter.Export(terrain.record.get(), terrain.mesh), 10024) << failAt;
        const std::vector<int32_t> expected = failAt == 15 ? std::vector<int32_t>{15, 17} : std::vector<int32_t>{15, 16, 17};
        EXPECT_EQ(meshDelegateSeen.selectors, expected) << failAt;
        EXPECT_EQ(terrain.record->done, 0);
    }
    MeshDelegateTerrain terrain(false);
    EXPECT_EQ(CMeshDelegateExport(nullptr).Export(terrain.record.get(), terrain.mesh), 10007);
}

TEST(MeshDelegateExport, NormalsOfASingularPlacementKeepTheirDirections)
{
    CPB_Matrix34 flat;
    flat.Set(2, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0);  // y squashed to nothing
    const CPB_Matrix34 n = CMeshDelegateExport::NormalMatrix(flat);
    CPB_Point3d up{0, 1, 0};
    n.ApplyTransposed(up);
    EXPECT_EQ(up.x, 0.0f);
    EXPECT_GT(up.y, 0.0f) << "an upward normal stays upward";
    EXPECT_EQ(up.z, 0.0f);
    CPB_Matrix34 scaled;
    scaled.Set(2, 0, 0, 0, 4, 0, 0, 0, 8, 1, 2, 3);
    const CPB_Matrix34 inverse = CMeshDelegateExport::NormalMatrix(scaled);
    EXPECT_FLOAT_EQ(inverse.m[4], 0.25f);
}

}  // namespace
