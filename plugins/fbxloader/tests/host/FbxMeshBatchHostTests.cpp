// The FBX and COLLADA import's batch of triangles against the program's own mesh services: a
// batch the host takes gives the very tables the same triangles give one at a time, and a batch
// whose values the host's look-ups could take as one is handed back to go one at a time.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "plugins/fbxloader/FbxMeshBatch.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/pluginhost/tests/PlugInHostFixture.h"

namespace {

using FbxMeshBatchHostTest = PlugInHostTest;

SFbxTriangle BatchTriangle(const float (&p)[3][3], const float (&uv)[3][2], bool hideLast = false)
{
    SFbxTriangle t{};
    std::memcpy(t.position, p, sizeof t.position);
    std::memcpy(t.uv, uv, sizeof t.uv);
    // Normals off the face's plane and of other lengths: the host makes them unit length and
    // turns them to the face's outer side.
    for (int k = 0; k < 3; ++k) {
        t.normal[k][0] = 0.25f * float(k);
        t.normal[k][1] = k == 1 ? -3.0f : 2.0f;
        t.normal[k][2] = 0.5f;
    }
    t.normals = t.uvs = true;
    t.edges[0] = t.edges[1] = 1;
    t.edges[2] = hideLast ? 0 : 1;
    return t;
}

// A strip of quads cut in two along hidden diagonals: corners and texture coordinates shared
// between neighbours, the first column at x 0 and -0.
std::vector<SFbxTriangle> BatchStrip(int quads)
{
    std::vector<SFbxTriangle> strip;
    for (int i = 0; i < quads; ++i) {
        const float x0 = i == 0 ? -0.0f : float(i) * 0.5f, x1 = float(i + 1) * 0.5f;
        const float a[3] = {x0, 0, 0}, b[3] = {x1, 0, 0}, c[3] = {x1, 1, 0.25f}, d[3] = {x0, 1, 0.25f};
        const float ua[2] = {x0, 0}, ub[2] = {x1, 0}, uc[2] = {x1, 1}, ud[2] = {x0, 1};
        const float first[3][3] = {{a[0], a[1], a[2]}, {b[0], b[1], b[2]}, {c[0], c[1], c[2]}};
        const float second[3][3] = {{a[0], a[1], a[2]}, {c[0], c[1], c[2]}, {d[0], d[1], d[2]}};
        const float firstUV[3][2] = {{ua[0], ua[1]}, {ub[0], ub[1]}, {uc[0], uc[1]}};
        const float secondUV[3][2] = {{ua[0], ua[1]}, {uc[0], uc[1]}, {ud[0], ud[1]}};
        strip.push_back(BatchTriangle(first, firstUV, true));
        strip.push_back(BatchTriangle(second, secondUV));
    }
    // The second column's x as +0 where the first triangle gave -0: one corner for the host.
    strip[1].position[0][0] = 0.0f;
    return strip;
}

// Every table of the mesh, byte for byte, after the mesh was finished as an import finishes it.
std::string BatchTables(PluginHostTable& t, PluginDoc doc, PluginObject handle)
{
    EXPECT_EQ(t.HostFinishMesh(doc, handle), kPlugOk);
    auto* mesh = static_cast<C3dTriangleMesh*>(handle);
    std::string bytes;
    const auto put = [&bytes](const void* data, size_t n) { bytes.append(static_cast<const char*>(data), n); };
    const uint32_t counts[4] = {mesh->VertexCount(), mesh->NormalCount(), mesh->UVCount(), mesh->FaceCount()};
    put(counts, sizeof counts);
    // The tables lie packed: a face is its 64 bytes, without padding.
    if (counts[0])
        put(mesh->VertexData(), counts[0] * sizeof(C3dVector));
    if (counts[1])
        put(mesh->NormalData(), counts[1] * sizeof(C3dVector));
    if (counts[2])
        put(mesh->UVData(), counts[2] * sizeof(C2Vector));
    if (counts[3])
        put(mesh->GetFace(0), counts[3] * sizeof(SMeshFace));
    return bytes;
}

PluginObject BatchMesh(PluginHostTable& t, PluginDoc doc)
{
    PluginObject mesh = nullptr;
    EXPECT_EQ(t.HostCreateObject(doc, int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
    return mesh;
}

TEST_F(FbxMeshBatchHostTest, ABatchGivesTheTablesOfItsTrianglesOneAtATime)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    std::vector<SFbxTriangle> strip = BatchStrip(40);
    std::vector<SFbxTriangle> odd = BatchStrip(3);
    // A corner that is not a number and one at infinity each stay corners of their own (twice).
    odd[2].position[1][1] = nan;
    odd[3].position[0][1] = nan;
    odd[4].position[2][2] = inf;
    odd[5].position[0][2] = inf;
    // Triangles without normals or texture coordinates, and one with all edges hidden.
    odd[0].normals = false;
    odd[1].uvs = false;
    odd[2].edges[0] = odd[2].edges[1] = odd[2].edges[2] = 0;
    std::vector<SFbxTriangle> close = BatchStrip(2);
    // Two values a hair apart near 0, which the host's look-up takes as one.
    close[3].position[0][2] = 1e-12f;
    std::vector<SFbxTriangle> closeUV = BatchStrip(2);
    closeUV[3].uv[2][0] = 3e-11f;
    const struct {
        const char* name;
        const std::vector<SFbxTriangle>* triangles;
        EFbxBatch sent;
    } cases[] = {{"strip", &strip, EFbxBatch::kSent},
                 {"odd values", &odd, EFbxBatch::kSent},
                 {"corners a hair apart", &close, EFbxBatch::kOneByOne},
                 {"texture coordinates a hair apart", &closeUV, EFbxBatch::kOneByOne}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginObject single = BatchMesh(T(), Doc()), batched = BatchMesh(T(), Doc());
        ASSERT_TRUE(single && batched);
        for (const SFbxTriangle& triangle : *c.triangles)
            ASSERT_EQ(SendFbxTriangle(&T(), Doc(), single, triangle), kPlugOk);
        const EFbxBatch sent = SendFbxTriangles(&T(), Doc(), batched, *c.triangles);
        EXPECT_EQ(sent, c.sent);
        if (sent == EFbxBatch::kOneByOne) {
            auto* mesh = static_cast<C3dTriangleMesh*>(batched);
            EXPECT_EQ(mesh->FaceCount(), 0u) << "handed back untouched";
            for (const SFbxTriangle& triangle : *c.triangles)
                ASSERT_EQ(SendFbxTriangle(&T(), Doc(), batched, triangle), kPlugOk);
        }
        const std::string one = BatchTables(T(), Doc(), single), all = BatchTables(T(), Doc(), batched);
        EXPECT_EQ(one.size(), all.size());
        EXPECT_TRUE(one == all) << "the tables differ";
    }
    // A mesh that holds triangles already is not batched.
    PluginObject used = BatchMesh(T(), Doc());
    ASSERT_EQ(SendFbxTriangle(&T(), Doc(), used, strip[0]), kPlugOk);
    EXPECT_EQ(SendFbxTriangles(&T(), Doc(), used, strip), EFbxBatch::kOneByOne);
    EXPECT_EQ(static_cast<C3dTriangleMesh*>(used)->FaceCount(), 1u);
}

} // namespace
