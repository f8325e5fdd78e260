/*
 * Checks how a mesh is turned into the record and flat arrays handed to an export plug-in. Each
 * test starts from the fixture's two-face mesh and an empty record pointing at empty arrays, sets
 * the global hooks it needs, and calls FillMeshExportRecord. The hooks supply material words, map
 * sizes and memory, so failures of the map query and of each allocation can be brought about. They
 * are shared by all tests, and the fixture puts them back at the end.
 */
#include "quarn/files/MeshExportRecord.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/files/PluginHostMaps.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class MeshExportTest : public PooledTest {
protected:
    MeshExportTest()
    {
        record_ = std::make_unique<PluginExportRecord>();
        *record_ = {};
        // Zeroed so that the destructor can free the arrays even when a test ended before they
        // were filled.
        arrays_ = {};
        record_->data = &arrays_;
        mesh_.SetName("rock");
        mesh_.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 2, 0.5}};
        mesh_.normals = {{0, 0, 1}, {0, 1, 0}};
        SMeshFace f;
        f.vertex[0] = 0, f.vertex[1] = 1, f.vertex[2] = 2;
        f.normal[0] = 1, f.normal[1] = 0, f.normal[2] = 1;
        // -1 stands for no texture coordinate at this corner.
        f.uv[0] = f.uv[1] = f.uv[2] = -1;
        mesh_.faces = {f, f};
        for (uint32_t face = 0; face < 2; ++face) {
            // Bit 0x2 is the marked-edge bit the export clears: 0x3, 0x2 and 0x4 should become
            // 0x1, 0x0 and 0x4.
            uint8_t* marks = mesh_.EdgeMarks(face);
            marks[0] = 0x3, marks[1] = 0x2, marks[2] = 0x4;
        }
    }
    ~MeshExportTest() override
    {
        // Freed before the hooks are put back, while the release function the test chose still
        // stands.
        FreeMeshExportArrays(arrays_);
        gObjectMapQuery = nullptr;
        gFillMaterialRecord = nullptr;
        gExportAllocator = std::calloc;
        gExportRelease = std::free;
    }

    C3dTriangleMesh mesh_;
    std::unique_ptr<PluginExportRecord> record_;
    PluginMeshArrays arrays_;
};

int gAllocations = 0;
int gFailAt = -1;
std::set<void*> gLive;
// Fails the one call whose index, counted from 0, is gFailAt. Blocks handed out stay in gLive
// until CountingFree takes them, so whatever remains there was not released.
void* CountingCalloc(size_t n, size_t size)
{
    if (gAllocations++ == gFailAt)
        return nullptr;
    void* p = std::calloc(n, size);
    gLive.insert(p);
    return p;
}
void CountingFree(void* p)
{
    if (p)
        gLive.erase(p);
    std::free(p);
}

} // namespace

TEST_F(MeshExportTest, TheRecordCarriesTheMeshAndItsArraysAsFloatsAndFaceWords)
{
    // A leftover value, to show that filling resets it to 0.
    arrays_.firstVertex = 5;
    ASSERT_EQ(FillMeshExportRecord(&mesh_, *record_), 0);
    EXPECT_EQ(record_->object, &mesh_);
    EXPECT_EQ(record_->objectType, int32_t(FourCC("tmsh")));
    EXPECT_STREQ(record_->name, "rock");
    // Nothing has moved the mesh, so the matrix is the nine identity values followed by three
    // zeros.
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(record_->worldMatrix[i], identity[i]) << i;

    EXPECT_EQ(arrays_.vertexCount, 3);
    EXPECT_EQ(arrays_.normalCount, 2);
    EXPECT_EQ(arrays_.faceCount, 2);
    // Three floats per vertex: index 7 = 3 * 2 + 1 is the y of vertex 2, and normals[4] is the y
    // of normal 1.
    EXPECT_EQ(arrays_.vertices[7], 2.0f);
    EXPECT_EQ(arrays_.vertices[8], 0.5f);
    EXPECT_EQ(arrays_.normals[4], 1.0f);
    // No texture coordinates: no array and count 0.
    EXPECT_EQ(arrays_.texCoords, nullptr);
    EXPECT_EQ(arrays_.texCoordCount, 0);
    EXPECT_EQ(arrays_.firstVertex, 0);

    // A face is 60 bytes: vertex, texture-coordinate and normal indices, six words -1.
    const int32_t face[15] = {0, 1, 2, -1, -1, -1, 1, 0, 1, -1, -1, -1, -1, -1, -1};
    for (int f = 0; f < 2; ++f)
        for (int i = 0; i < 15; ++i)
            EXPECT_EQ(arrays_.faces[15 * f + i], face[i]) << f << " " << i;
    // The marked-edge bit is cleared, the others kept.
    EXPECT_EQ(mesh_.EdgeMarks(1)[0], 0x1);
    EXPECT_EQ(mesh_.EdgeMarks(1)[1], 0x0);
    EXPECT_EQ(mesh_.EdgeMarks(1)[2], 0x4);
}

TEST_F(MeshExportTest, MaterialWordsAndMapSizesComeFromTheirQueries)
{
    auto* material = new CTestEntity;
    mesh_.SetMaterial(material);
    // Word i holds i / 2, so the last one, 22, must arrive as 11.
    gFillMaterialRecord = [](const C3dAnimBase*, float out[23]) {
        for (int i = 0; i < 23; ++i)
            out[i] = float(i) / 2;
    };
    gObjectMapQuery = [](C3dObject*, SPluginMapSizes& s) -> int32_t {
        s.wanted[9] = 1;
        s.width[9] = 256;
        s.height[9] = 128;
        return 0;
    };
    mesh_.uvs = {{0.25f, 0.5f}};
    ASSERT_EQ(FillMeshExportRecord(&mesh_, *record_), 0);
    EXPECT_EQ(record_->material[22], 11.0f);
    // Slot 9 is the one the query asked for; slot 0, left alone, stays invalid.
    EXPECT_EQ(record_->maps[9].valid, 1);
    EXPECT_EQ(record_->maps[9].width, 256);
    EXPECT_EQ(record_->maps[9].height, 128);
    EXPECT_EQ(record_->maps[0].valid, 0);
    ASSERT_EQ(arrays_.texCoordCount, 1);
    EXPECT_EQ(arrays_.texCoords[1], 0.5f);
    mesh_.SetMaterial(nullptr);
}

TEST_F(MeshExportTest, AFailedMapQueryGivesSixAndNoArrays)
{
    gObjectMapQuery = [](C3dObject*, SPluginMapSizes&) -> int32_t { return 1; };
    EXPECT_EQ(FillMeshExportRecord(&mesh_, *record_), 6);
    EXPECT_EQ(arrays_.vertices, nullptr);
    // The marked-edge bit is cleared (0x3 to 0x1) even though the query failed.
    EXPECT_EQ(mesh_.EdgeMarks(0)[0], 0x1);

    // The host call reports its own codes: one for a missing object, one for missing maps, and one
    // for the query that still fails here.
    EXPECT_EQ(HostGetTextureMapSizes(nullptr, record_->maps), 10008);
    EXPECT_EQ(HostGetTextureMapSizes(&mesh_, nullptr), 10019);
    EXPECT_EQ(HostGetTextureMapSizes(&mesh_, record_->maps), 10024);
}

TEST_F(MeshExportTest, AFailedAllocationLeavesNothingAllocated)
{
    // With a texture coordinate there are four arrays: vertices, normals, texture coordinates and
    // faces. Without it none is made for the coordinates, and the round with failAt 3 would meet
    // no failure.
    mesh_.uvs = {{0.25f, 0.5f}};
    gExportAllocator = CountingCalloc;
    gExportRelease = CountingFree;
    for (int failAt = 0; failAt < 4; ++failAt) {
        gAllocations = 0;
        gFailAt = failAt;
        EXPECT_EQ(FillMeshExportRecord(&mesh_, *record_), 9) << failAt;
        EXPECT_EQ(arrays_.vertices, nullptr);
        EXPECT_EQ(arrays_.faces, nullptr);
        EXPECT_TRUE(gLive.empty()) << "left allocated at failure " << failAt;
        // Frees what a failed check left over, so that the next round starts from an empty set.
        for (void* p : gLive)
            std::free(p);
        gLive.clear();
    }
    // A missing mesh and a record without arrays to fill give the same code.
    EXPECT_EQ(FillMeshExportRecord(nullptr, *record_), 16);
    record_->data = nullptr;
    EXPECT_EQ(FillMeshExportRecord(&mesh_, *record_), 16);
}
