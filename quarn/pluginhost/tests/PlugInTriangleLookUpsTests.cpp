// The normals and texture coordinates a plug-in gives a large mesh of an import, looked up on a
// thread of their own: the mesh comes out as the look-ups made in line make it, whatever the
// plug-in calls between.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "platform/SystemInfo.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInTriangleLookUps.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/pluginhost/tests/PlugInHostFixture.h"

namespace {

using PlugInTriangleLookUpsTest = PlugInHostTest;

// What a run of the calls gave: the normals read back between the calls (bits; a missing one as
// a marker) and whether the mesh's normals were with the thread before and after each progress
// report (made at triangle 1000 j + 999) and while the second mesh was filled.
struct SNormalRun {
    std::vector<uint32_t> reads;
    std::vector<bool> beforeProgress, afterProgress, duringOther;
};

uint32_t NormalRunBits(float v)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Adds triangle i of a grid of that many columns (every seventh turned over) to the mesh: the
// host's answer; its corners in a, b, c and its number in index.
int32_t AddGridTriangle(PluginHostTable& t, PluginDoc doc, PluginObject mesh, int32_t i, int32_t columns,
                        float (&a)[3], float (&b)[3], float (&c)[3], int32_t& index)
{
    const int32_t q = i / 2, x = q % columns, y = q / columns, upper = i % 2;
    const float pa[3] = {float(x), float(y), 0}, pb[3] = {float(x + 1), float(y + upper), 0},
                pc[3] = {float(x + upper), float(y + 1), 0};
    const bool turned = i % 7 == 3;
    std::memcpy(a, pa, sizeof a);
    std::memcpy(b, turned ? pc : pb, sizeof b);
    std::memcpy(c, turned ? pb : pc, sizeof c);
    return t.HostAddTriangle(doc, mesh, &index, a, b, c);
}

// The calls a reader makes for a grid of triangles: corners, texture coordinates and normals
// (shared, parallel but of other lengths, turned against the face, of no length, missing), with
// the normals read back, progress, refusals and a small second mesh filled between them.
void FillNormalGrid(PluginHostTable& t, PluginDoc doc, PluginObject mesh, PluginObject other, int32_t triangles,
                    SNormalRun& run)
{
    auto* m = static_cast<C3dTriangleMesh*>(mesh);
    for (int32_t i = 0; i < triangles; ++i) {
        float a[3], b[3], c[3];
        int32_t index = -1;
        ASSERT_EQ(AddGridTriangle(t, doc, mesh, i, 150, a, b, c, index), kPlugOk);
        const float* corners[3] = {a, b, c};
        float uv[3][2], n[3][3];
        const float *np[3] = {}, *uvp[3] = {};
        for (int k = 0; k < 3; ++k) {
            uv[k][0] = corners[k][0] / 64;
            uv[k][1] = corners[k][1] / 64;
            const float scale = float(1 + (i + k) % 3);
            const bool none = (i + k) % 29 == 0;
            n[k][0] = none ? 0.0f : scale * float(int(corners[k][0]) % 5) * 0.25f;
            n[k][1] = none ? 0.0f : scale * float(int(corners[k][1]) % 3) * 0.5f;
            n[k][2] = none ? 0.0f : scale * ((i + k) % 5 == 0 ? -1.0f : 1.0f);
            if ((i + k) % 17 != 0)
                np[k] = n[k];
            if ((i + k) % 23 != 0)
                uvp[k] = uv[k];
        }
        // Texture coordinates before the normals and after them, some triangles without either.
        if (i % 2 == 0 && i % 37 != 0)
            ASSERT_EQ(t.HostSetTriangleUVs(doc, mesh, index, uvp[0], uvp[1], uvp[2]), kPlugOk);
        if (i % 41 != 0)
            ASSERT_EQ(t.HostSetTriangleNormals(doc, mesh, index, np[0], np[1], np[2]), kPlugOk);
        if (i % 2 == 1 && i % 37 != 0)
            ASSERT_EQ(t.HostSetTriangleUVs(doc, mesh, index, uvp[0], uvp[1], uvp[2]), kPlugOk);
        if (i % 1000 == 999) {
            run.beforeProgress.push_back(m->LookUpsLent());
            EXPECT_EQ(t.HostSetTriangleNormals(doc, mesh, index + 1, n[0], n[1], n[2]), kPlugErrRange);
            EXPECT_EQ(t.HostSetTriangleNormals(nullptr, mesh, index, n[0], n[1], n[2]), kPlugErrNoDocument);
            EXPECT_EQ(t.HostSetTriangleUVs(doc, mesh, -1, uv[0], uv[1], uv[2]), kPlugErrRange);
            t.HostShowProgress("Normals", i, triangles);
            run.afterProgress.push_back(m->LookUpsLent());
        }
        if (i % 97 == 5) {
            float out[3][3] = {};
            float* outs[3] = {out[0], out[1], out[2]};
            ASSERT_EQ(t.HostGetTriangleNormals(doc, mesh, index - 3, &outs[0], &outs[1], &outs[2]), kPlugOk);
            for (int k = 0; k < 3; ++k)
                for (int c3 = 0; c3 < 3; ++c3)
                    run.reads.push_back(outs[k] ? NormalRunBits(out[k][c3]) : 0xFFFFFFFFu);
            float* uvOuts[3] = {out[0], out[1], out[2]};
            ASSERT_EQ(t.HostGetTriangleUVs(doc, mesh, index - 2, &uvOuts[0], &uvOuts[1], &uvOuts[2]), kPlugOk);
            for (int k = 0; k < 3; ++k)
                for (int c2 = 0; c2 < 2; ++c2)
                    run.reads.push_back(uvOuts[k] ? NormalRunBits(out[k][c2]) : 0xFFFFFFFFu);
        }
        if (other && i >= 17000 && i < 17010) {
            int32_t o = -1;
            ASSERT_EQ(t.HostAddTriangle(doc, other, &o, a, b, c), kPlugOk);
            ASSERT_EQ(t.HostSetTriangleNormals(doc, other, o, n[0], n[1], n[2]), kPlugOk);
            ASSERT_EQ(t.HostSetTriangleUVs(doc, other, o, uv[0], uv[1], uv[2]), kPlugOk);
            run.duringOther.push_back(m->LookUpsLent());
        }
    }
}

void ExpectSameNormals(C3dTriangleMesh& got, C3dTriangleMesh& want)
{
    ASSERT_EQ(got.NormalCount(), want.NormalCount());
    ASSERT_EQ(got.FaceCount(), want.FaceCount());
    EXPECT_EQ(got.VertexCount(), want.VertexCount());
    EXPECT_EQ(got.UVCount(), want.UVCount());
    for (uint32_t i = 0; i < want.NormalCount(); ++i)
        ASSERT_EQ(std::memcmp(got.GetNormal(i), want.GetNormal(i), sizeof(C3dVector)), 0) << "normal " << i;
    for (uint32_t i = 0; i < want.UVCount(); ++i)
        ASSERT_EQ(std::memcmp(got.GetUV(i), want.GetUV(i), sizeof(C2Vector)), 0) << "texture coordinate " << i;
    for (uint32_t f = 0; f < want.FaceCount(); ++f) {
        const SMeshFace &g = *got.GetFace(f), &w = *want.GetFace(f);
        ASSERT_EQ(g.flags, w.flags) << "face " << f;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(g.cornerFlags[k], w.cornerFlags[k]) << "face " << f << " corner " << k;
            if (!(w.cornerFlags[k] & SMeshFace::kCornerNoNormal))
                ASSERT_EQ(g.normal[k], w.normal[k]) << "face " << f << " corner " << k;
            if (!(w.cornerFlags[k] & SMeshFace::kCornerNoUV))
                ASSERT_EQ(g.uv[k], w.uv[k]) << "face " << f << " corner " << k;
        }
    }
}

} // namespace

TEST_F(PlugInTriangleLookUpsTest, ALargeMeshOfAnImportGetsTheNormalsAndTextureCoordinatesOfTheLookUpsInLine)
{
    constexpr int32_t kTriangles = 40000;
    PluginObject inLine = nullptr, inLineOther = nullptr, imported = nullptr, importedOther = nullptr;
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &inLine, nullptr), kPlugOk);
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &inLineOther, nullptr), kPlugOk);
    // Outside an import every look-up is made in the call.
    SNormalRun want;
    FillNormalGrid(T(), Doc(), inLine, inLineOther, kTriangles, want);
    ASSERT_FALSE(HasFatalFailure());
    for (const auto* lent : {&want.beforeProgress, &want.afterProgress, &want.duringOther})
        for (const bool l : *lent)
            EXPECT_FALSE(l);

    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &imported, nullptr), kPlugOk);
    ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &importedOther, nullptr), kPlugOk);
    SNormalRun got;
    FillNormalGrid(T(), Doc(), imported, importedOther, kTriangles, got);
    ASSERT_FALSE(HasFatalFailure());
    // A small mesh keeps its look-ups in line; a large one hands them over, and the progress
    // (which may draw) finds them done. The small mesh's calls leave the large one's with the
    // thread.
    ASSERT_EQ(got.beforeProgress.size(), size_t(kTriangles / 1000));
    for (size_t j = 0; j < got.beforeProgress.size(); ++j) {
        const int32_t i = int32_t(1000 * j + 999);
        if (i % 41 != 0)
            EXPECT_EQ(got.beforeProgress[j], i + 1 >= 16384) << i;
        EXPECT_FALSE(got.afterProgress[j]) << i;
    }
    ASSERT_EQ(got.duringOther.size(), 10u);
    for (const bool lent : got.duringOther)
        EXPECT_TRUE(lent);
    ASSERT_EQ(T().HostEndMeshImport(Doc(), "Grid", 0, nullptr), kPlugOk);

    EXPECT_EQ(got.reads, want.reads);
    ExpectSameNormals(*static_cast<C3dTriangleMesh*>(imported), *static_cast<C3dTriangleMesh*>(inLine));
    ExpectSameNormals(*static_cast<C3dTriangleMesh*>(importedOther), *static_cast<C3dTriangleMesh*>(inLineOther));
    EXPECT_GT(static_cast<C3dTriangleMesh*>(inLine)->NormalCount(), 20u);
}

// The plug-in's own changes of a mesh whose look-ups are with the thread wait for them: a
// deletion frees nothing the thread still works in, the arrays and a clearing of the normals
// find the faces answered.
TEST_F(PlugInTriangleLookUpsTest, AMeshChangedOrDeletedWhileItsLookUpsAreUnderWayWaitsForThem)
{
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    for (int change = 0; change < 3; ++change) {
        PluginObject mesh = nullptr;
        ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &mesh, nullptr), kPlugOk);
        auto* m = static_cast<C3dTriangleMesh*>(mesh);
        SNormalRun run;
        FillNormalGrid(T(), Doc(), mesh, nullptr, 17500, run);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(m->LookUpsLent()) << change;
        if (change == 0) {
            ASSERT_EQ(T().HostDeleteObject(Doc(), mesh), kPlugOk);
            continue;
        }
        if (change == 1) {
            // Arrays that leave the normals as they are: the faces keep what the thread answered.
            float point[3] = {1, 2, 3};
            PluginMeshArrays arrays = {};
            arrays.vertices = point;
            arrays.vertexCount = 1;
            arrays.firstVertex = 0;
            ASSERT_EQ(T().HostSetMeshArrays(Doc(), mesh, &arrays), kPlugOk);
            EXPECT_FALSE(m->LookUpsLent());
            EXPECT_EQ(m->GetFace(17499)->cornerFlags[1] & SMeshFace::kCornerNoNormal, 0);
            EXPECT_EQ(m->GetFace(17499)->cornerFlags[1] & SMeshFace::kCornerNoUV, 0);
        } else {
            ASSERT_EQ(T().HostClearMeshUVs(Doc(), mesh), kPlugOk);
            EXPECT_EQ(m->UVCount(), 0u);
            EXPECT_NE(m->GetFace(17499)->cornerFlags[1] & SMeshFace::kCornerNoUV, 0);
            ASSERT_EQ(T().HostClearMeshNormals(Doc(), mesh), kPlugOk);
            EXPECT_EQ(m->NormalCount(), 0u);
            EXPECT_NE(m->GetFace(17499)->cornerFlags[1] & SMeshFace::kCornerNoNormal, 0);
        }
    }
    ASSERT_EQ(T().HostEndMeshImport(Doc(), "Grid", 0, nullptr), kPlugOk);
}

namespace {
// Two large meshes filled a triangle about: one gets texture coordinates from the start and
// normals only late, the other normals from the start and texture coordinates late.
void FillTwoGrids(PluginHostTable& t, PluginDoc doc, PluginObject m0, PluginObject m1, int32_t triangles)
{
    constexpr int32_t kColumns = 150;
    for (int32_t i = 0; i < triangles; ++i) {
        for (int which = 0; which < 2; ++which) {
            PluginObject mesh = which ? m1 : m0;
            const int32_t q = i / 2, x = q % kColumns, y = q / kColumns, upper = i % 2;
            float a[3] = {float(x), float(y), 0}, b[3] = {float(x + 1), float(y + upper), 0},
                  c[3] = {float(x + upper), float(y + 1), 0};
            int32_t index = -1;
            ASSERT_EQ(t.HostAddTriangle(doc, mesh, &index, a, b, c), kPlugOk);
            float uv[3][2], n[3][3];
            const float* corners[3] = {a, b, c};
            for (int k = 0; k < 3; ++k) {
                uv[k][0] = corners[k][0] / (which ? 32 : 64);
                uv[k][1] = corners[k][1] / 64;
                n[k][0] = float(int(corners[k][0]) % (which ? 7 : 5)) * 0.25f;
                n[k][1] = float(int(corners[k][1]) % 3) * 0.5f;
                n[k][2] = 1.0f;
            }
            const bool uvs = which ? i >= 18000 : true, normals = which ? true : i >= 20000;
            if (uvs)
                ASSERT_EQ(t.HostSetTriangleUVs(doc, mesh, index, uv[0], uv[1], uv[2]), kPlugOk);
            if (normals)
                ASSERT_EQ(t.HostSetTriangleNormals(doc, mesh, index, n[0], n[1], n[2]), kPlugOk);
            if (i % 3000 == 2999)
                ASSERT_EQ(t.HostSetTriangleEdges(doc, mesh, index - 5, 1, 0, 1), kPlugOk);
        }
    }
}
} // namespace

// Each switch between the meshes takes the look-ups of the one back before the other's are lent,
// and a mesh whose texture coordinates (or normals) start late has only its other table lent.
TEST_F(PlugInTriangleLookUpsTest, TwoLargeMeshesFilledInTurnGetTheLookUpsOfTheCallsMadeInLine)
{
    PluginObject w0 = nullptr, w1 = nullptr, g0 = nullptr, g1 = nullptr;
    for (PluginObject* p : {&w0, &w1})
        ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), p, nullptr), kPlugOk);
    FillTwoGrids(T(), Doc(), w0, w1, 30000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
    for (PluginObject* p : {&g0, &g1})
        ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), p, nullptr), kPlugOk);
    FillTwoGrids(T(), Doc(), g0, g1, 30000);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(T().HostEndMeshImport(Doc(), "Grid", 0, nullptr), kPlugOk);
    ExpectSameNormals(*static_cast<C3dTriangleMesh*>(g0), *static_cast<C3dTriangleMesh*>(w0));
    ExpectSameNormals(*static_cast<C3dTriangleMesh*>(g1), *static_cast<C3dTriangleMesh*>(w1));
}

namespace {
// The calls a reader makes for a small grid whose normals come from the case's rule, with a read
// of the normals, a second mesh's normals and the corners' other calls between them.
using SNormalRule = void (*)(int32_t i, int k, float n[3]);

void FillSmallGrid(PluginHostTable& t, PluginDoc doc, PluginObject mesh, PluginObject other, SNormalRule rule,
                   std::vector<uint32_t>& reads, bool& held)
{
    constexpr int32_t kTriangles = 3000;
    auto* m = static_cast<C3dTriangleMesh*>(mesh);
    for (int32_t i = 0; i < kTriangles; ++i) {
        float a[3], b[3], c[3];
        int32_t index = -1;
        ASSERT_EQ(AddGridTriangle(t, doc, mesh, i, 40, a, b, c, index), kPlugOk);
        float n[3][3];
        const float* np[3] = {};
        for (int k = 0; k < 3; ++k) {
            rule(i, k, n[k]);
            if ((i + k) % 17 != 0)
                np[k] = n[k];
        }
        if (i % 41 != 0)
            ASSERT_EQ(t.HostSetTriangleNormals(doc, mesh, index, np[0], np[1], np[2]), kPlugOk);
        held = held || m->LookUpsLent();
        if (i % 500 == 250)
            ASSERT_EQ(t.HostSetTriangleEdges(doc, mesh, index - 3, 0, 1, 0), kPlugOk);
        if (i >= 1200 && i < 1203) {
            int32_t o = -1;
            ASSERT_EQ(t.HostAddTriangle(doc, other, &o, a, b, c), kPlugOk);
            ASSERT_EQ(t.HostSetTriangleNormals(doc, other, o, n[0], n[1], n[2]), kPlugOk);
        }
        if (i == 2000) {
            float out[3][3] = {};
            float* outs[3] = {out[0], out[1], out[2]};
            ASSERT_EQ(t.HostGetTriangleNormals(doc, mesh, 1500, &outs[0], &outs[1], &outs[2]), kPlugOk);
            for (int k = 0; k < 3; ++k)
                for (int c3 = 0; c3 < 3; ++c3)
                    reads.push_back(outs[k] ? NormalRunBits(out[k][c3]) : 0xFFFFFFFFu);
        }
    }
}

// Normals of a few directions, each given with the same bits wherever it comes: some turned
// against the face, some of no length.
void SharedDirections(int32_t i, int k, float n[3])
{
    const int d = (i / 3 + k) % 9;
    n[0] = float(d % 3) - 1.0f;
    n[1] = d == 4 ? 0.0f : 0.5f * float(d / 3);
    n[2] = d == 7 ? -2.0f : (d == 4 ? 0.0f : 1.0f);
}
// Parallel normals of other lengths: their unit normals differ in the last bits, which the
// look-ups take as one.
void ParallelLengths(int32_t i, int k, float n[3])
{
    const float scale = float(1 + (i + k) % 7) / 3.0f;
    n[0] = scale * 0.3f;
    n[1] = scale * float((i / 5) % 3) * 0.25f;
    n[2] = scale;
}
// One normal that is not a number among shared ones.
void OneNotANumber(int32_t i, int k, float n[3])
{
    SharedDirections(i, k, n);
    if (i == 777 && k == 1)
        n[1] = std::numeric_limits<float>::quiet_NaN();
}
// 0 and -0 in one coordinate of normals otherwise the same.
void SignedZeros(int32_t i, int k, float n[3])
{
    n[0] = (i + k) % 2 ? -0.0f : 0.0f;
    n[1] = 0.0f;
    n[2] = 1.0f;
}
} // namespace

// A small mesh of an import keeps its normals until the mesh is next read or changed and looks
// them up then: the tables and faces come out as the look-ups in line make them, whether the
// normals are found by their bits or (normals a hair apart, not finite) one at a time.
TEST_F(PlugInTriangleLookUpsTest, ASmallMeshOfAnImportGetsTheNormalsOfTheLookUpsInLine)
{
    const struct {
        const char* name;
        SNormalRule rule;
    } cases[] = {{"shared directions", SharedDirections},
                 {"parallel, other lengths", ParallelLengths},
                 {"one not a number", OneNotANumber},
                 {"0 and -0", SignedZeros}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PluginObject inLine = nullptr, inLineOther = nullptr, imported = nullptr, importedOther = nullptr;
        for (PluginObject* p : {&inLine, &inLineOther})
            ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), p, nullptr), kPlugOk);
        std::vector<uint32_t> want, got;
        bool heldInLine = false, held = false;
        FillSmallGrid(T(), Doc(), inLine, inLineOther, c.rule, want, heldInLine);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_FALSE(heldInLine);

        ASSERT_EQ(T().HostBeginMeshImport(Doc()), kPlugOk);
        for (PluginObject* p : {&imported, &importedOther})
            ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), p, nullptr), kPlugOk);
        FillSmallGrid(T(), Doc(), imported, importedOther, c.rule, got, held);
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_TRUE(held);
        // A third mesh holding its normals is deleted: they are settled first.
        PluginObject dropped = nullptr;
        ASSERT_EQ(T().HostCreateObject(Doc(), int32_t(FourCC("tmsh")), &dropped, nullptr), kPlugOk);
        float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, d[3] = {0, 1, 0}, n[3] = {0, 0, 1};
        int32_t index = -1;
        ASSERT_EQ(T().HostAddTriangle(Doc(), dropped, &index, a, b, d), kPlugOk);
        ASSERT_EQ(T().HostSetTriangleNormals(Doc(), dropped, index, n, n, n), kPlugOk);
        EXPECT_TRUE(static_cast<C3dTriangleMesh*>(dropped)->LookUpsLent());
        ASSERT_EQ(T().HostDeleteObject(Doc(), dropped), kPlugOk);
        ASSERT_EQ(T().HostEndMeshImport(Doc(), "Grid", 0, nullptr), kPlugOk);

        EXPECT_EQ(got, want);
        ExpectSameNormals(*static_cast<C3dTriangleMesh*>(imported), *static_cast<C3dTriangleMesh*>(inLine));
        ExpectSameNormals(*static_cast<C3dTriangleMesh*>(importedOther), *static_cast<C3dTriangleMesh*>(inLineOther));
        EXPECT_GT(static_cast<C3dTriangleMesh*>(inLine)->NormalCount(), 1u);
    }
}

namespace {

// The small mesh the plug-in below fills, and whether its normals were still held when a message
// it sent was handled.
C3dTriangleMesh* gHeldMesh = nullptr;
std::vector<bool> gHeldWhenHandled;

int32_t HeldMeshHandler(const PluginMessageRecord*)
{
    gHeldWhenHandled.push_back(gHeldMesh && gHeldMesh->LookUpsLent());
    return kPlugOk;
}

// A plug-in's run that begins an import, gives one triangle of a new mesh its normals and returns
// without ending the import.
int32_t HeldMeshEntry(uint32_t, PluginHostTable* t, void*)
{
    PluginDoc doc = t->HostGetDocument();
    PluginObject mesh = nullptr;
    if (t->HostBeginMeshImport(doc) != kPlugOk || t->HostCreateObject(doc, int32_t(FourCC("tmsh")), &mesh, nullptr) != kPlugOk)
        return kPlugErrFailed;
    float a[3] = {0, 0, 0}, b[3] = {1, 0, 0}, c[3] = {0, 1, 0}, n[3] = {0, 0, 1};
    int32_t index = -1;
    if (t->HostAddTriangle(doc, mesh, &index, a, b, c) != kPlugOk ||
        t->HostSetTriangleNormals(doc, mesh, index, n, n, n) != kPlugOk)
        return kPlugErrFailed;
    gHeldMesh = static_cast<C3dTriangleMesh*>(mesh);
    return gHeldMesh->LookUpsLent() ? kPlugOk : kPlugErrFailed;
}

} // namespace

// A small mesh's normals held during an import are written into its faces before anything but
// the plug-in's own filling sees the mesh: a message the plug-in sends (whose handling may draw,
// save or render) and the end of the plug-in's run, whatever it was called for.
TEST_F(PlugInTriangleLookUpsTest, HeldNormalsAreWrittenBeforeAMessageIsHandledAndWhenThePlugInReturns)
{
    CFileSp spec;
    ASSERT_EQ(spec.Set((platform::ProgramFolder() + "PlugInFixtures/good/fixture_importer.vlo").c_str()), kNoErr);
    auto* plugin = new CVLPlugin(spec);
    ASSERT_EQ(LoadPlugIn(plugin), kNoErr);
    const PluginEntryProc entry = plugin->entry;

    // A message sent while the mesh holds its normals.
    gHeldMesh = nullptr;
    gHeldWhenHandled.clear();
    ASSERT_EQ(HeldMeshEntry(0, &T(), nullptr), kPlugOk);
    // A plug-in call's return on another thread leaves this thread's import alone.
    std::thread([] { SettleOwnTriangleLookUps(); }).join();
    EXPECT_TRUE(gHeldMesh->LookUpsLent());
    const PluginCommandRecord any = {0, nullptr, nullptr, nullptr, HeldMeshHandler};
    ASSERT_EQ(T().HostAddCommand(plugin, &any), kPlugOk);
    const PluginMessageRecord sent = {0, 0, "held", nullptr, nullptr, {}, 0, {}};
    EXPECT_EQ(T().HostSendCommandMessage(plugin, &sent), kPlugOk);
    EXPECT_EQ(gHeldWhenHandled, std::vector<bool>{false});
    ASSERT_EQ(T().HostRemoveCommand(plugin, &any), kPlugOk);
    CloseMeshImport();

    // A run of the plug-in that leaves its import open: the mesh is the application's again.
    gHeldMesh = nullptr;
    plugin->entry = HeldMeshEntry;
    EXPECT_EQ(plugin->Call(kPlugImport, nullptr), kPlugOk);
    plugin->entry = entry;
    ASSERT_NE(gHeldMesh, nullptr);
    EXPECT_FALSE(gHeldMesh->LookUpsLent());
    EXPECT_EQ(gHeldMesh->NormalCount(), 1u);
    EXPECT_EQ(gHeldMesh->GetFace(0)->cornerFlags[2] & SMeshFace::kCornerNoNormal, 0);
    CloseMeshImport();
    ASSERT_EQ(UnloadPlugIn(plugin), kNoErr);
}
