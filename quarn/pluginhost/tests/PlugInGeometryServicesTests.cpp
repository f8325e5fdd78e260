// The host services that build and read geometry for plug-ins: triangle meshes and the end of a
// mesh import, terrain grids, path vertices and the sky's star field.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/tests/PlugInHostFixture.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/StarField.h"
#include "quarn/terrain/HeightField.h"

namespace {

using PlugInGeometryServicesTest = PlugInHostTest;

// A mesh of one triangle with the corners scaled by size, finished.
C3dTriangleMesh* GeometryServicesTriangle(PlugInHostTest& test, PluginHostTable& t, PluginDoc doc, float size,
                                          float x = 0, float z = 0)
{
    PluginObject mesh = nullptr;
    EXPECT_EQ(t.HostCreateObject(doc, int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
    const float a[3] = {x, 0, z}, b[3] = {x + size, 0, z}, c[3] = {x, size, z};
    int32_t index = -1;
    EXPECT_EQ(t.HostAddTriangle(doc, mesh, &index, a, b, c), kPlugOk);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(t.HostFinishMesh(doc, mesh), kPlugOk);
    (void)test;
    return static_cast<C3dTriangleMesh*>(mesh);
}

// The centre of the mesh's vertices in the world.
C3dVector GeometryServicesWorldCentre(C3dTriangleMesh* mesh)
{
    C3dVector lo(1e300, 1e300, 1e300), hi(-1e300, -1e300, -1e300);
    for (uint32_t i = 0; i < mesh->VertexCount(); ++i) {
        C3dVector w;
        mesh->GetWorldMatrix().TransformPoint(*mesh->GetVertex(i), w);
        lo = C3dVector(std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z));
        hi = C3dVector(std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z));
    }
    return C3dVector((lo.x + hi.x) / 2, (lo.y + hi.y) / 2, (lo.z + hi.z) / 2);
}

double GeometryServicesExtent(C3dTriangleMesh* mesh)
{
    double lo = 1e300, hi = -1e300;
    for (uint32_t i = 0; i < mesh->VertexCount(); ++i) {
        lo = std::min({lo, mesh->GetVertex(i)->x, mesh->GetVertex(i)->y});
        hi = std::max({hi, mesh->GetVertex(i)->x, mesh->GetVertex(i)->y});
    }
    return hi - lo;
}

} // namespace

TEST_F(PlugInGeometryServicesTest, EveryTriangleEntryRefusesAFaceIndexAtTheFaceCount)
{
    C3dTriangleMesh* mesh = GeometryServicesTriangle(*this, T(), Doc(), 1.0f);
    const int32_t count = int32_t(mesh->FaceCount());
    const float p[3] = {1, 2, 3};
    float buffer[3];
    float* out = buffer;
    EXPECT_EQ(T().HostSetTriangleVertices(Doc(), mesh, count, p, p, p), kPlugErrRange);
    EXPECT_EQ(T().HostSetTriangleNormals(Doc(), mesh, count, p, p, p), kPlugErrRange);
    EXPECT_EQ(T().HostSetTriangleUVs(Doc(), mesh, count, p, p, p), kPlugErrRange);
    EXPECT_EQ(T().HostSetTriangleEdges(Doc(), mesh, count, 1, 1, 1), kPlugErrRange);
    EXPECT_EQ(T().HostGetTriangleVertices(Doc(), mesh, count, &out, &out, &out), kPlugErrRange);
    EXPECT_EQ(T().HostGetTriangleNormals(Doc(), mesh, count, &out, &out, &out), kPlugErrRange);
    EXPECT_EQ(T().HostGetTriangleUVs(Doc(), mesh, -1, &out, &out, &out), kPlugErrRange);
    // Another kind of object is no mesh.
    C3dObject* sphere = CreateWithWindow("sphere");
    EXPECT_EQ(T().HostFinishMesh(Doc(), sphere), kPlugErrWrongType);
}

TEST_F(PlugInGeometryServicesTest, TriangleNormalsFaceTheFaceAndMissingNormalsReadAsNull)
{
    C3dTriangleMesh* mesh = GeometryServicesTriangle(*this, T(), Doc(), 1.0f);
    float a[3] = {-1, -1, -1}, b[3] = {-1, -1, -1}, c[3] = {-1, -1, -1};
    float *pa = a, *pb = b, *pc = c;
    ASSERT_EQ(T().HostGetTriangleNormals(Doc(), mesh, 0, &pa, &pb, &pc), kPlugOk);
    EXPECT_TRUE(pa == nullptr && pb == nullptr && pc == nullptr);

    const C3dVector face = mesh->GetFace(0)->faceNormal;
    const float against[3] = {float(-face.x * 3), float(-face.y * 3), float(-face.z * 3)};
    ASSERT_EQ(T().HostSetTriangleNormals(Doc(), mesh, 0, against, nullptr, nullptr), kPlugOk);
    pa = a;
    ASSERT_EQ(T().HostGetTriangleNormals(Doc(), mesh, 0, &pa, &pb, &pc), kPlugOk);
    ASSERT_NE(pa, nullptr);
    EXPECT_NEAR(a[0] * face.x + a[1] * face.y + a[2] * face.z, 1.0, 1e-6);
    EXPECT_EQ(pb, nullptr);
}

TEST_F(PlugInGeometryServicesTest, MeshArraysAreCopiedAndIndicesOutsideTheTablesRefused)
{
    PluginObject mesh = nullptr;
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
    float vertices[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    float uvs[] = {0, 0, 1, 0, 0, 1};
    int32_t faces[2][15] = {{0, 1, 2, -1, -1, -1, -1, -1, -1}, {0, 2, 1, 0, 1, 2, -1, -1, -1}};
    PluginMeshArrays arrays = {};
    arrays.vertices = vertices;
    arrays.vertexCount = 3;
    arrays.texCoords = uvs;
    arrays.texCoordCount = 3;
    arrays.faces = &faces[0][0];
    arrays.faceCount = 2;
    ASSERT_EQ(T().HostSetMeshArrays(Doc(), mesh, &arrays), kPlugOk);
    auto* m = static_cast<C3dTriangleMesh*>(mesh);
    ASSERT_EQ(m->FaceCount(), 2u);
    EXPECT_EQ(m->GetFace(0)->flags & SMeshFace::kHasUVs, 0);
    EXPECT_NE(m->GetFace(1)->flags & SMeshFace::kHasUVs, 0);
    EXPECT_EQ(m->GetFace(1)->vertex[1], 2);

    // A face that names a vertex past the tables, and ranges that run past 32 bits.
    const struct {
        int32_t word, value;
    } badFaces[] = {{0, 3}, {2, -1}, {3, 3}, {6, 0}};
    for (const auto& bad : badFaces) {
        int32_t face[15] = {0, 1, 2, -1, -1, -1, -1, -1, -1};
        face[bad.word] = bad.value;
        PluginMeshArrays one = {};
        one.faces = face;
        one.faceCount = 1;
        one.firstFace = 2;
        EXPECT_EQ(T().HostSetMeshArrays(Doc(), mesh, &one), kPlugErrRange) << bad.word;
    }
    PluginMeshArrays huge = arrays;
    huge.firstVertex = 0x7FFFFFFF;
    EXPECT_EQ(T().HostSetMeshArrays(Doc(), mesh, &huge), kPlugErrRange);
    // A count no mesh could hold is refused before the tables grow.
    PluginMeshArrays absurd = arrays;
    absurd.vertexCount = 1000000000;
    EXPECT_EQ(T().HostSetMeshArrays(Doc(), mesh, &absurd), kPlugErrMemory);
    PluginMeshArrays negative = arrays;
    negative.vertexCount = -4;
    EXPECT_EQ(T().HostSetMeshArrays(Doc(), mesh, &negative), kPlugErrRange);
    EXPECT_EQ(m->FaceCount(), 2u);
    EXPECT_EQ(T().HostSetMeshArrays(Doc(), mesh, nullptr), kPlugErrNullArg);
}

// Arrays copied into a mesh that is being filled a triangle at a time: the triangles after them
// find the copied corners, normals and texture coordinates instead of adding them again.
TEST_F(PlugInGeometryServicesTest, TrianglesAfterMeshArraysFindTheCopiedElements)
{
    PluginObject mesh = nullptr;
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
    auto* m = static_cast<C3dTriangleMesh*>(mesh);
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, up[3] = {0, 0, 1}, t0[2] = {0, 0};
    ASSERT_EQ(T().HostAddTriangle(Doc(), mesh, nullptr, a, b, c), kPlugOk);
    ASSERT_EQ(T().HostSetTriangleNormals(Doc(), mesh, 0, up, up, up), kPlugOk);
    ASSERT_EQ(T().HostSetTriangleUVs(Doc(), mesh, 0, t0, t0, t0), kPlugOk);
    ASSERT_TRUE(m->LocatorsActive());
    float vertices[] = {5, 6, 7, 8, 6, 7, 5, 9, 7};
    float normals[] = {1, 0, 0};
    float uvs[] = {0.25f, 0.75f};
    int32_t face[15] = {3, 4, 5, 1, 1, 1, 1, 1, 1};
    PluginMeshArrays arrays = {};
    arrays.vertices = vertices;
    arrays.vertexCount = 3;
    arrays.firstVertex = 3;
    arrays.normals = normals;
    arrays.normalCount = 1;
    arrays.firstNormal = 1;
    arrays.texCoords = uvs;
    arrays.texCoordCount = 1;
    arrays.firstTexCoord = 1;
    arrays.faces = face;
    arrays.faceCount = 1;
    arrays.firstFace = 1;
    ASSERT_EQ(T().HostSetMeshArrays(Doc(), mesh, &arrays), kPlugOk);
    int32_t index = -1;
    ASSERT_EQ(T().HostAddTriangle(Doc(), mesh, &index, vertices + 3, vertices, vertices + 6), kPlugOk);
    ASSERT_EQ(index, 2);
    EXPECT_EQ(m->VertexCount(), 6u);
    EXPECT_EQ(m->GetFace(2)->vertex[0], 4);
    EXPECT_EQ(m->GetFace(2)->vertex[1], 3);
    ASSERT_EQ(T().HostSetTriangleUVs(Doc(), mesh, 2, uvs, uvs, t0), kPlugOk);
    EXPECT_EQ(m->UVCount(), 2u);
    EXPECT_EQ(m->GetFace(2)->uv[0], 1);
    EXPECT_EQ(m->GetFace(2)->uv[2], 0);
    ASSERT_EQ(T().HostSetTriangleNormals(Doc(), mesh, 1, normals, normals, normals), kPlugOk);
    EXPECT_EQ(m->NormalCount(), 2u);
    EXPECT_EQ(m->GetFace(1)->normal[0], 1);
}

TEST_F(PlugInGeometryServicesTest, EndingAMeshImportScalesLargeMeshesDropsEmptyOnesAndGroups)
{
    struct SCase {
        float size;
        bool scaled;
    };
    // A common extent E above 10 is scaled by 10 log10(E) / E (about 0.03 for 1000); one of 8
    // stays. E is the meshes' bounds, which keep a margin of 1% on each side.
    const SCase cases[] = {{1000.0f, true}, {8.0f, false}};
    for (const SCase& c : cases) {
        ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
        C3dTriangleMesh* mesh = GeometryServicesTriangle(*this, T(), Doc(), c.size);
        const SBoundingBox& box = mesh->LocalBounds();
        const double E = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
        const double scale = c.scaled ? 10.0 * std::log10(E) / E : 1.0;
        EXPECT_EQ(E > 10.0, c.scaled);
        PluginObject empty = nullptr;
        ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &empty, nullptr), kPlugOk);
        PluginObject out = nullptr;
        ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 1, &out), kPlugOk);
        // One mesh remains: it is returned, ungrouped, and the empty one is gone.
        EXPECT_EQ(out, mesh) << c.size;
        EXPECT_EQ(mesh->Parent(), nullptr);
        EXPECT_EQ(T().HostValidateObject(Doc(), empty), kPlugErrNotFound);
        EXPECT_NEAR(GeometryServicesExtent(mesh), c.size * scale, 1e-3) << c.size;
        if (c.scaled) {
            EXPECT_NEAR(scale, 0.03, 0.001);
        }
        C3dVector at;
        mesh->WorldOrigin(at);
        EXPECT_NEAR(at.y, 3.0, 1e-9);
    }

    // Two meshes go into a group placed at (0, 3, 0); a mesh the plug-in deleted itself is
    // skipped, not touched.
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    C3dTriangleMesh* a = GeometryServicesTriangle(*this, T(), Doc(), 2.0f);
    C3dTriangleMesh* b = GeometryServicesTriangle(*this, T(), Doc(), 4.0f);
    C3dTriangleMesh* gone = GeometryServicesTriangle(*this, T(), Doc(), 4.0f);
    ASSERT_EQ(T().HostDeleteObject(Doc(), gone), kPlugOk);
    PluginObject out = nullptr;
    ASSERT_EQ(T().HostEndMeshImport(Doc(), "Imported", 1, &out), kPlugOk);
    auto* group = dynamic_cast<C3dGroup*>(static_cast<C3dObject*>(out));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(a->Parent(), group);
    EXPECT_EQ(b->Parent(), group);
    EXPECT_EQ(group->StateFlags() & 0x280u, 0x280u);
    C3dVector at;
    group->WorldOrigin(at);
    EXPECT_NEAR(at.x, 0.0, 1e-9);
    EXPECT_NEAR(at.y, 3.0, 1e-9);

    // Parts of one model placed apart keep their places relative to each other, scaled with the
    // model, where each used to be left at the group's origin.
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    C3dTriangleMesh* left = GeometryServicesTriangle(*this, T(), Doc(), 2.0f, -40.0f, 0.0f);
    C3dTriangleMesh* right = GeometryServicesTriangle(*this, T(), Doc(), 2.0f, 40.0f, 30.0f);
    ASSERT_EQ(T().HostEndMeshImport(Doc(), "Apart", 1, nullptr), kPlugOk);
    const double fitted = 10.0 * std::log10(82.04) / 82.04; // the bounds keep a 1% margin
    const C3dVector l = GeometryServicesWorldCentre(left), r = GeometryServicesWorldCentre(right);
    EXPECT_NEAR(r.x - l.x, 80.0 * fitted, 0.05);
    EXPECT_NEAR(r.z - l.z, 30.0 * fitted, 0.05);
    EXPECT_NEAR(r.y - l.y, 0.0, 1e-6);
}

// The fit of a mesh of many vertices (scaled on several threads) moves every vertex, each exactly
// as the fit's formula gives it, and the face normals and the box tree follow the moved vertices.
TEST_F(PlugInGeometryServicesTest, AFittedImportMovesEveryVertexOfALargeMesh)
{
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    PluginObject handle = nullptr;
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &handle, nullptr), kPlugOk);
    // 50,000 triangles of their own corners (150,000 vertices), spread over 500 units.
    constexpr int32_t kTriangles = 50000;
    for (int32_t i = 0; i < kTriangles; ++i) {
        const float x = float(i % 250) * 2.0f, z = float(i / 250) * 2.5f, y = float(i % 7) * 0.3f;
        const float a[3] = {x, y, z}, b[3] = {x + 1.5f, y, z}, c[3] = {x, y + 1.0f, z + 0.5f};
        ASSERT_EQ(T().HostAddTriangle(Doc(), handle, nullptr, a, b, c), kPlugOk);
    }
    ASSERT_EQ(T().HostFinishMesh(Doc(), handle), kPlugOk);
    auto* mesh = static_cast<C3dTriangleMesh*>(handle);
    ASSERT_EQ(mesh->VertexCount(), uint32_t(3 * kTriangles));
    const std::vector<C3dVector> before(mesh->vertices.begin(), mesh->vertices.end());
    const SBoundingBox box = mesh->LocalBounds();
    const double E = std::max({box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z});
    const double scale = 10.0 * std::log10(E) / E;
    const C3dVector centre((box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2);
    ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 1, nullptr), kPlugOk);
    size_t wrong = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        const C3dVector& v = before[i];
        const C3dVector& now = *mesh->GetVertex(uint32_t(i));
        wrong += now.x != scale * v.x - scale * centre.x || now.y != scale * v.y - scale * centre.y ||
                 now.z != scale * v.z - scale * centre.z;
    }
    EXPECT_EQ(wrong, 0u);
    for (uint32_t f = 0; f < mesh->FaceCount(); f += 997) {
        const SMeshFace& face = *mesh->GetFace(f);
        const C3dVector n = C3dTriangleMesh::FaceNormalOf(*mesh->GetVertex(uint32_t(face.vertex[0])),
                                                          *mesh->GetVertex(uint32_t(face.vertex[1])),
                                                          *mesh->GetVertex(uint32_t(face.vertex[2])));
        EXPECT_EQ(face.faceNormal.x, n.x) << f;
        EXPECT_EQ(face.faceNormal.y, n.y) << f;
        EXPECT_EQ(face.faceNormal.z, n.z) << f;
    }
    EXPECT_TRUE(mesh->FaceTableBuilt());
    EXPECT_EQ(mesh->BoxTreeFaces().size(), size_t(kTriangles));
}

// A mesh the plug-in finishes while its import is open waits for its face table (the box tree that
// renders and picks it) until the import's end, which builds it once: fitted or not, when the
// plug-in ends its run without ending the import, and at once outside an import.
TEST_F(PlugInGeometryServicesTest, AnImportsMeshesGetTheirFaceTablesOnceAtItsEnd)
{
    for (const uint8_t fit : {uint8_t(0), uint8_t(1)}) {
        ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
        C3dTriangleMesh* mesh = GeometryServicesTriangle(*this, T(), Doc(), 50.0f);
        EXPECT_FALSE(mesh->FaceTableBuilt()) << int(fit);
        EXPECT_GT(mesh->LocalBounds().max.x, mesh->LocalBounds().min.x) << "the bounds are the finish's";
        ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, fit, nullptr), kPlugOk);
        EXPECT_TRUE(mesh->FaceTableBuilt()) << int(fit);
        EXPECT_GT(mesh->BoxTreeNodeCount(), 0u) << int(fit);
    }
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    C3dTriangleMesh* unended = GeometryServicesTriangle(*this, T(), Doc(), 1.0f);
    EXPECT_FALSE(unended->FaceTableBuilt());
    CloseMeshImport();
    EXPECT_TRUE(unended->FaceTableBuilt());
    // The import is closed: a mesh finished now builds its table at once.
    EXPECT_TRUE(GeometryServicesTriangle(*this, T(), Doc(), 1.0f)->FaceTableBuilt());
    // An import begun again before its end builds what waited.
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    C3dTriangleMesh* first = GeometryServicesTriangle(*this, T(), Doc(), 1.0f);
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    EXPECT_TRUE(first->FaceTableBuilt());
    ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 0, nullptr), kPlugOk);
}

// A mesh from arrays (whose faces carry no normals until a finish works them out): two triangles
// at a slant, so that every face normal has three parts.
PluginObject GeometryServicesArrayMesh(PluginHostTable& t, PluginDoc doc)
{
    PluginObject mesh = nullptr;
    EXPECT_EQ(t.HostCreateObject(doc, int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
    float vertices[] = {0, 0, 0, 3, 1, 0.5f, 0.25f, 2, 1, 2, 3, -1};
    int32_t faces[2][15] = {{0, 1, 2, -1, -1, -1, -1, -1, -1}, {1, 3, 2, -1, -1, -1, -1, -1, -1}};
    PluginMeshArrays arrays = {};
    arrays.vertices = vertices;
    arrays.vertexCount = 4;
    arrays.faces = &faces[0][0];
    arrays.faceCount = 2;
    EXPECT_EQ(t.HostSetMeshArrays(doc, mesh, &arrays), kPlugOk);
    return mesh;
}

// The face normal of each face from the given vertices.
std::vector<C3dVector> GeometryServicesNormalsOf(C3dTriangleMesh& mesh, const std::vector<C3dVector>& vertices)
{
    std::vector<C3dVector> normals;
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const SMeshFace& face = *mesh.GetFace(f);
        normals.push_back(C3dTriangleMesh::FaceNormalOf(vertices.at(size_t(face.vertex[0])),
                                                        vertices.at(size_t(face.vertex[1])),
                                                        vertices.at(size_t(face.vertex[2]))));
    }
    return normals;
}

// Each face's normal against the given normals, bit for bit.
void GeometryServicesExpectNormals(C3dTriangleMesh& mesh, const std::vector<C3dVector>& normals, const char* label)
{
    ASSERT_EQ(size_t(mesh.FaceCount()), normals.size()) << label;
    for (uint32_t f = 0; f < mesh.FaceCount(); ++f) {
        const SMeshFace& face = *mesh.GetFace(f);
        EXPECT_EQ(face.faceNormal.x, normals[f].x) << label << " face " << f;
        EXPECT_EQ(face.faceNormal.y, normals[f].y) << label << " face " << f;
        EXPECT_EQ(face.faceNormal.z, normals[f].z) << label << " face " << f;
    }
}

// The flat normals of a mesh finished during an import are worked out once, at the fit of the
// import's end; whatever comes first meets the normals of the finish: a host service before the
// end (here one that then moves a corner: the normals stay the finish's, as the end leaves them
// unfitted), an end without the fit, the plug-in ending its run without the end, and a mesh the
// plug-in deletes after finishing it.
TEST_F(PlugInGeometryServicesTest, AFinishedMeshOfAnImportMeetsTheNormalsOfItsFinishOrItsFit)
{
    enum class EAfter { kFitted, kUnfitted, kCornerMoved, kRunEnded, kDeleted };
    for (const EAfter after : {EAfter::kFitted, EAfter::kUnfitted, EAfter::kCornerMoved, EAfter::kRunEnded,
                               EAfter::kDeleted}) {
        const std::string label = "case " + std::to_string(int(after));
        ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
        PluginObject handle = GeometryServicesArrayMesh(T(), Doc());
        auto* mesh = static_cast<C3dTriangleMesh*>(handle);
        ASSERT_EQ(T().HostFinishMesh(Doc(), handle), kPlugOk);
        const std::vector<C3dVector> finished(mesh->vertices.begin(), mesh->vertices.end());
        // The normals of the finish: its points and its faces as they were then.
        const std::vector<C3dVector> finishNormals = GeometryServicesNormalsOf(*mesh, finished);
        switch (after) {
        case EAfter::kFitted:
            ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 1, nullptr), kPlugOk);
            GeometryServicesExpectNormals(*mesh, GeometryServicesNormalsOf(*mesh, {mesh->vertices.begin(), mesh->vertices.end()}),
                                          label.c_str());
            EXPECT_NE(mesh->GetVertex(1)->x, finished[1].x) << "the fit moved the points";
            break;
        case EAfter::kUnfitted:
            ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 0, nullptr), kPlugOk);
            GeometryServicesExpectNormals(*mesh, finishNormals, label.c_str());
            break;
        case EAfter::kCornerMoved: {
            const float moved[3] = {-4, 7, 9};
            ASSERT_EQ(T().HostSetTriangleVertices(Doc(), handle, 0, moved, nullptr, nullptr), kPlugOk);
            ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 0, nullptr), kPlugOk);
            GeometryServicesExpectNormals(*mesh, finishNormals, label.c_str());
            break;
        }
        case EAfter::kRunEnded:
            CloseMeshImport();
            GeometryServicesExpectNormals(*mesh, finishNormals, label.c_str());
            break;
        case EAfter::kDeleted:
            ASSERT_EQ(T().HostDeleteObject(Doc(), handle), kPlugOk);
            ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 1, nullptr), kPlugOk);
            continue;
        }
        EXPECT_TRUE(mesh->FaceTableBuilt()) << label;
    }
}

// During an import the mesh services take a handle they checked as checked again: a mesh the
// plug-in deleted, one the document lost otherwise, another kind of object and a null handle are
// still refused, and the next mesh is its own.
TEST_F(PlugInGeometryServicesTest, AnImportRefusesAMeshHandleThatLeftTheDocument)
{
    const float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0};
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    PluginObject first = nullptr, second = nullptr;
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &first, nullptr), kPlugOk);
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &second, nullptr), kPlugOk);
    int32_t index = -1;
    ASSERT_EQ(T().HostAddTriangle(Doc(), first, &index, a, b, c), kPlugOk);
    ASSERT_EQ(T().HostSetTriangleEdges(Doc(), first, index, 1, 1, 1), kPlugOk);
    EXPECT_EQ(T().HostAddTriangle(Doc(), nullptr, &index, a, b, c), kPlugErrNullObject);
    C3dObject* sphere = CreateWithWindow("sphere");
    ASSERT_NE(sphere, nullptr);
    EXPECT_EQ(T().HostAddTriangle(Doc(), sphere, &index, a, b, c), kPlugErrWrongType);
    // The handle checked last goes on working, and the other mesh gets its own triangles.
    ASSERT_EQ(T().HostAddTriangle(Doc(), first, &index, a, b, c), kPlugOk);
    ASSERT_EQ(T().HostAddTriangle(Doc(), second, &index, b, c, a), kPlugOk);
    ASSERT_EQ(T().HostAddTriangle(Doc(), second, &index, b, c, a), kPlugOk);
    EXPECT_EQ(static_cast<C3dTriangleMesh*>(first)->FaceCount(), 2u);
    EXPECT_EQ(static_cast<C3dTriangleMesh*>(second)->FaceCount(), 2u);
    // Deleted by the plug-in, just after its last use.
    ASSERT_EQ(T().HostDeleteObject(Doc(), second), kPlugOk);
    EXPECT_EQ(T().HostAddTriangle(Doc(), second, &index, a, b, c), kPlugErrNotFound);
    EXPECT_EQ(T().HostSetTriangleEdges(Doc(), second, 0, 1, 1, 1), kPlugErrNotFound);
    // Taken out of the document by the host itself, after its last use.
    ASSERT_EQ(T().HostAddTriangle(Doc(), first, &index, a, b, c), kPlugOk);
    Document().DeleteObject(nullptr, static_cast<C3dObject*>(first), true, 0);
    EXPECT_EQ(T().HostAddTriangle(Doc(), first, &index, a, b, c), kPlugErrNotFound);
    EXPECT_EQ(T().HostFinishMesh(Doc(), first), kPlugErrNotFound);
    ASSERT_EQ(T().HostEndMeshImport(Doc(), nullptr, 0, nullptr), kPlugOk);
}

TEST_F(PlugInGeometryServicesTest, TerrainGridsTakeTheirSidesAndClampTheirIndices)
{
    auto* terrain = dynamic_cast<C3dHeightField*>(CreateWithHost("hfld"));
    ASSERT_NE(terrain, nullptr);
    for (int32_t side : {100, 8192, 8, 0, -16})
        EXPECT_EQ(T().HostSetHeightFieldSize(Doc(), terrain, side, 0), kPlugErrBadSize) << side;
    ASSERT_EQ(T().HostSetHeightFieldSize(Doc(), terrain, 16, 0), kPlugOk);
    int32_t side = 0;
    ASSERT_EQ(T().HostGetHeightFieldSize(Doc(), terrain, &side), kPlugOk);
    ASSERT_EQ(side, 16);

    std::vector<uint16_t> values(256);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = uint16_t(i * 7);
    ASSERT_EQ(T().HostSetElevations(Doc(), terrain, values.data()), kPlugOk);
    struct SCase {
        int32_t x, y;
        size_t sample;
    };
    // Past the side is the last sample; -1 is taken as 65535, the last column.
    const SCase cases[] = {{16, 16, 255}, {-1, 0, 15}, {0, -1, 240}, {3, 2, 35}, {100000, 1, 31}};
    for (const SCase& c : cases) {
        uint16_t value = 0;
        ASSERT_EQ(T().HostGetElevation(Doc(), terrain, c.x, c.y, &value), kPlugOk);
        EXPECT_EQ(value, values[c.sample]) << c.x << "," << c.y;
    }
    std::vector<uint16_t> copy(256);
    uint16_t* into = copy.data();
    ASSERT_EQ(T().HostGetElevations(Doc(), terrain, &into), kPlugOk);
    EXPECT_EQ(copy, values);

    // An unlock needs a lock of the plug-in's own.
    EXPECT_EQ(T().HostUnlockElevations(Doc(), terrain), kPlugErrWrongType);
    uint16_t* grid = nullptr;
    ASSERT_EQ(T().HostLockElevations(Doc(), terrain, &grid), kPlugOk);
    ASSERT_NE(grid, nullptr);
    grid[0] = 4242;
    EXPECT_EQ(T().HostUnlockElevations(Doc(), terrain), kPlugOk);
    EXPECT_EQ(T().HostUnlockElevations(Doc(), terrain), kPlugErrWrongType);
    EXPECT_EQ(T().HostUpdateHeightField(Doc(), terrain), kPlugOk);
    uint16_t first = 0;
    ASSERT_EQ(T().HostGetElevation(Doc(), terrain, 0, 0, &first), kPlugOk);
    EXPECT_EQ(first, 4242);

    C3dObject* sphere = CreateWithWindow("sphere");
    EXPECT_EQ(T().HostIsHeightField(Doc(), sphere), kPlugErrWrongType);
    EXPECT_EQ(T().HostIsHeightField(Doc(), terrain), kPlugOk);
}

TEST_F(PlugInGeometryServicesTest, PathPointsAndStarsGoInAndComeBack)
{
    C3dObject* path = CreateWithHost("path");
    ASSERT_NE(path, nullptr);
    PluginPathPoint point = {};
    point.position[0] = 2.0f;
    point.flags = 1;
    EXPECT_EQ(T().HostSetPathPoint(Doc(), path, -2, &point), kPlugErrNegativeIndex);
    ASSERT_EQ(T().HostSetPathPoint(Doc(), path, -1, &point), kPlugOk);
    PluginPathPoint back = {};
    EXPECT_EQ(T().HostGetPathPoint(Doc(), path, -1, &back), kPlugErrNegativeIndex);
    const int32_t last = int32_t(static_cast<C3dPath*>(path)->VertexCount()) - 1;
    ASSERT_EQ(T().HostGetPathPoint(Doc(), path, last, &back), kPlugOk);
    EXPECT_FLOAT_EQ(back.position[0], 2.0f);
    EXPECT_EQ(T().HostGetPathPoint(Doc(), path, last + 1, &back), kPlugErrNotFound);
    C3dObject* sphere = CreateWithWindow("sphere");
    EXPECT_EQ(T().HostGetPathPoint(Doc(), sphere, 0, &back), kPlugErrWrongType);

    auto* sky = dynamic_cast<C3dSky*>(Document().Sky());
    ASSERT_NE(sky, nullptr);
    std::vector<PluginStarRecord> stars(10);
    for (PluginStarRecord& s : stars)
        s.direction[1] = 1.0f;
    ASSERT_EQ(T().HostClearStarField(Doc()), kPlugOk);
    ASSERT_EQ(T().HostSetStarField(Doc(), stars.data(), 10), kPlugOk);
    ASSERT_EQ(T().HostSetStarField(Doc(), stars.data(), 10), kPlugOk);
    EXPECT_EQ(sky->StarField->Used(), 20u);
    ASSERT_EQ(T().HostClearStarField(Doc()), kPlugOk);
    ASSERT_EQ(T().HostSetStarField(Doc(), stars.data(), 10), kPlugOk);
    EXPECT_EQ(sky->StarField->Used(), 10u);
    EXPECT_EQ(T().HostUpdateStarField(Doc()), kPlugOk);
    EXPECT_EQ(T().HostSetStarField(Doc(), stars.data(), 0), kPlugErrNullRecord);
    EXPECT_EQ(T().HostSetStarField(Doc(), nullptr, 3), kPlugErrNullArg);
    // A count past what a field holds is refused before anything is read.
    EXPECT_EQ(T().HostSetStarField(Doc(), stars.data(), 0x7FFFFFFF), kPlugErrMemory);
}

TEST_F(PlugInGeometryServicesTest, TheSkyTakesABackdropAndAnHdrImageOfACheckedSize)
{
    auto* sky = dynamic_cast<C3dSky*>(Document().Sky());
    ASSERT_NE(sky, nullptr);
    auto* sun = dynamic_cast<C3dObject*>(Document().SunLight());
    ASSERT_NE(sun, nullptr);
    C3dObject::SetAttributeFlag(0x100, sun, true);
    ASSERT_EQ(T().HostSetSkyBackdrop(Doc(), 0.25f, 0.5f, 0.75f, 0), kPlugOk);
    EXPECT_NE(sun->AttributeFlags() & 0x100u, 0u);
    EXPECT_EQ(sky->SkyFlags & ~0xFE7FBE80u, 0u);
    EXPECT_FLOAT_EQ(sky->DefaultC.g, 0.5f);
    ASSERT_EQ(T().HostSetSkyBackdrop(Doc(), 0.25f, 0.5f, 0.75f, 1), kPlugOk);
    EXPECT_EQ(sun->AttributeFlags() & 0x100u, 0u);

    float rgb[3] = {};
    float intensity = 0;
    ASSERT_EQ(T().HostSetSkyAmbient(Doc(), 0.1f, 0.2f, 0.3f, 2.0f), kPlugOk);
    ASSERT_EQ(T().HostGetSkyAmbient(Doc(), rgb, &intensity), kPlugOk);
    EXPECT_FLOAT_EQ(rgb[2], 0.3f);
    EXPECT_FLOAT_EQ(intensity, 2.0f);
    EXPECT_EQ(T().HostGetSkyAmbient(Doc(), nullptr, &intensity), kPlugErrNullArg);
    EXPECT_EQ(T().HostGetSkyAmbient(Doc(), rgb, nullptr), kPlugErrNullRecord);

    if (!sky->HdrImage) {
        EXPECT_EQ(T().HostSetHdriImage(Doc(), "x", nullptr, nullptr, nullptr, nullptr, 1, 1), kPlugErrWrongType);
        GTEST_SKIP() << "the document's sky has no HDR image";
    }
    const std::vector<uint8_t> r = {1, 2, 3, 4, 5, 6}, g(6, 7), b(6, 8), e(6, 128);
    for (const auto& [w, h] : {std::pair<int32_t, int32_t>{0, 6}, {6, 0}, {-1, -6}, {1 << 14, 1 << 14}})
        EXPECT_EQ(T().HostSetHdriImage(Doc(), "sized", r.data(), g.data(), b.data(), e.data(), w, h), kPlugErrBadSize)
            << w << "x" << h;
    EXPECT_EQ(T().HostSetHdriImage(Doc(), "planes", r.data(), nullptr, b.data(), e.data(), 3, 2), kPlugErrNullArg);
    ASSERT_EQ(T().HostSetHdriImage(Doc(), "Studio", r.data(), g.data(), b.data(), e.data(), 3, 2), kPlugOk);
    EXPECT_EQ(sky->HdrImage->width, 3);
    EXPECT_STREQ(sky->HdrImage->Name(), "Studio");
    const auto* pixels = static_cast<const C3dHDRIColor*>(T().HostGetHdriPixels());
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(pixels[5].r, 6);
    EXPECT_EQ(pixels[5].e, 128);
}
