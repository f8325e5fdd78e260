/*
 * Checks a triangle mesh's tessellation, generated texture coordinates, static triangle cache,
 * wireframe thinning and baked attribute pictures, mostly on one fixture of three triangles. The
 * geometry tests run on the pooled fixture; those that bake pictures use an application fixture
 * that makes sure of the object pool first. A mapped material is handed to the mesh, which then
 * derives its coordinates from the mapping and the bounds. Expected values are read back through
 * the mesh's own face and vertex tables, so no test relies on how corners are numbered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// Two triangles over the square x, z in 0..2 at y = 0, and a third standing at x = 4.
void FillMeshTessellationFixture(C3dTriangleMesh& m)
{
    // A failed ASSERT in this void helper returns only from the helper; the calling test goes on
    // with a partly filled mesh.
    ASSERT_EQ(m.AddTriangle(C3dVector(0, 0, 0), C3dVector(0, 0, 2), C3dVector(2, 0, 0)), 0);
    ASSERT_EQ(m.AddTriangle(C3dVector(2, 0, 0), C3dVector(0, 0, 2), C3dVector(2, 0, 2)), 0);
    ASSERT_EQ(m.AddTriangle(C3dVector(4, 0, 0), C3dVector(4, 1, 0), C3dVector(4, 0, 1)), 0);
    // The bounds become (0, 0, 0) to (4, 1, 2). The standing triangle alone gives y an extent,
    // without which a mapping over y would divide by zero.
    m.ComputeBounds();
    // The face normals are needed later: face projection picks its axes from them, and the cache
    // copies them.
    ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
}

// A material holding one texture of a mapping kind in a channel; the texture is released again
// before the material goes.
class CMappedMeshMaterial {
public:
    // The material holds only a pointer to the texture, which stays owned here; that is why the
    // destructor has to detach it.
    CMappedMeshMaterial(int32_t channel, int32_t mappingKind) : channel_(channel)
    {
        material = new C3dMaterial;
        material->SetDefaults();
        texture_ = std::make_unique<C3dTexture>();
        texture_->mapping.mode = mappingKind;
        material->SetChannelTexture(channel, 0, texture_.get());
    }
    // Gives the material to the mesh (which owns it from then on).
    void GiveTo(C3dTriangleMesh& mesh)
    {
        mesh.SetMaterial(material);
        given_ = &mesh;
    }
    // Declare this object after the mesh it is given to, so that it is destroyed first: the
    // destructor still calls into the mesh. The texture is detached before the material can be
    // freed, and `texture_` itself dies only after this body has run.
    ~CMappedMeshMaterial()
    {
        material->SetChannelTexture(channel_, 0, nullptr);
        if (given_)
            given_->SetMaterial(nullptr);
        else
            delete material;
    }
    C3dMaterial* material = nullptr;

private:
    int32_t channel_;
    std::unique_ptr<C3dTexture> texture_;
    // Null until GiveTo is called; it decides whether the mesh or this object lets the material
    // go.
    C3dTriangleMesh* given_ = nullptr;
};

class MeshTessellation : public PooledTest {};

TEST_F(MeshTessellation, WithoutTextureCoordinatesTheTrianglesCarryOnlyPointsInWorldSpace)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    // Two points are there beforehand to show that Tessellate appends: the mesh's vertex 0 becomes
    // point 2, and each point index is shifted by the same 2.
    std::vector<C3dVector> points(2), uvs;
    std::vector<SMeshBuilder> polygons;
    EXPECT_FALSE(m.Tessellate(points, uvs, polygons, 0));
    ASSERT_EQ(points.size(), 2u + m.VertexCount());
    EXPECT_TRUE(uvs.empty());
    ASSERT_EQ(polygons.size(), 3u);
    for (uint32_t f = 0; f < 3; ++f) {
        ASSERT_EQ(polygons[f].pointIndexes.size(), 3u);
        EXPECT_TRUE(polygons[f].valueIndexes.empty());
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(polygons[f].pointIndexes[k], 2 + m.faces[f].vertex[k]);
    }
    // Corner B of the standing triangle is (4, 1, 0), the one corner of the fixture that is off y
    // = 0.
    EXPECT_EQ(points[2 + m.faces[2].vertex[1]].y, 1.0);
}

TEST_F(MeshTessellation, GeneratedCoordinatesFollowTheMappingThreePerFace)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    CMappedMeshMaterial mat(0, 1);
    mat.GiveTo(m);
    std::vector<C3dVector> points, uvs;
    std::vector<SMeshBuilder> polygons;
    (void)m.Tessellate(points, uvs, polygons, 0);
    // Three faces with three corners each give nine entries. Corners are not shared between faces,
    // so corner k of face f is found at 3 * f + k.
    ASSERT_EQ(m.UVCount(), 9u);
    ASSERT_EQ(uvs.size(), 9u);
    EXPECT_EQ(m.uvMappingMode, 1);
    for (uint32_t f = 0; f < 3; ++f)
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(m.faces[f].uv[k], int32_t(3 * f + k));
            EXPECT_EQ(polygons[f].valueIndexes[k], int32_t(3 * f + k));
            // u along x, v down z over the bounds.
            const C3dVector& p = m.vertices[size_t(m.faces[f].vertex[k])];
            // For the corner (2, 0, 0) this gives u = 2 / 4 = 0.5 and v = 1 - 0 / 2 = 1, v being
            // turned over so that it falls as z grows.
            const double ex = m.bounds.max.x - m.bounds.min.x, ez = m.bounds.max.z - m.bounds.min.z;
            EXPECT_NEAR(m.uvs[3 * f + k].x, (p.x - m.bounds.min.x) / ex, 1e-6);
            EXPECT_NEAR(m.uvs[3 * f + k].y, 1.0 - (p.z - m.bounds.min.z) / ez, 1e-6);
        }
    // The same mapping again changes nothing; dropping the textures empties the table.
    m.GenerateUVs();
    // A second run must not append to the table, which would make it 18 entries.
    EXPECT_EQ(m.UVCount(), 9u);
}

TEST_F(MeshTessellation, FaceProjectionMappingUsesEachFacesOwnAxes)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    CMappedMeshMaterial mat(0, 12);
    mat.GiveTo(m);
    m.GenerateUVs();
    ASSERT_EQ(m.UVCount(), 9u);
    ASSERT_TRUE(m.FaceTableBuilt());
    // The standing face lies in x = 4, so it is mapped over y and z, not x and z.
    int32_t h = -1, o = -1;
    // The axes come back as indexes, 0 for x, 1 for y and 2 for z, which is how `pc`, `mn` and
    // `mx` are indexed below.
    C3dTriangleMesh::ProjectionAxes(m.faces[2].faceNormal, h, o);
    // When the axes are y and z, u has to run along z and v along y, so a pair reported as (1, 2)
    // is turned round before it is compared.
    if (h == 1 && o == 2)
        std::swap(h, o);
    EXPECT_NE(h, 0);
    EXPECT_NE(o, 0);
    const C3dVector& p = m.vertices[size_t(m.faces[2].vertex[1])];  // (4, 1, 0)
    const double pc[3] = {p.x, p.y, p.z};
    const double mn[3] = {m.bounds.min.x, m.bounds.min.y, m.bounds.min.z};
    const double mx[3] = {m.bounds.max.x, m.bounds.max.y, m.bounds.max.z};
    // Entry 7 is face 2, corner 1. With h = 2 and o = 1, the point (4, 1, 0) gives u = 0 / 2 = 0
    // and v = 1 - 1 / 1 = 0.
    EXPECT_NEAR(m.uvs[7].x, (pc[h] - mn[h]) / (mx[h] - mn[h]), 1e-6);
    EXPECT_NEAR(m.uvs[7].y, 1.0 - (pc[o] - mn[o]) / (mx[o] - mn[o]), 1e-6);
}

TEST_F(MeshTessellation, TheCacheTakesFacesAsACBWithOneNormalPerFaceWhenTheMeshHasNone)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    // Emptying the vertex normals forces the cache to fall back on the face normals, one per face,
    // so all three corners of face f carry normal index f.
    m.normals.clear();
    EXPECT_TRUE(m.BuildStaticGeometry(0.5f));
    STriangleCache* cache = m.TriangleCache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->faces.count, 3u);
    ASSERT_EQ(cache->normals.count, 3u);
    EXPECT_EQ(cache->texCoords.count, m.VertexCount());  // one pair per vertex
    EXPECT_EQ(cache->tolerance, 0.01f);
    EXPECT_EQ(cache->scale, 0.5f);
    for (uint32_t f = 0; f < 3; ++f) {
        const STriangleFace& cf = *cache->Face(f);
        const SMeshFace& mf = m.faces[f];
        EXPECT_EQ(cf.vertex[0], mf.vertex[0]);
        // The second and third corners change places, which reverses the winding: mesh corners (a,
        // b, c) are cached as (a, c, b).
        EXPECT_EQ(cf.vertex[1], mf.vertex[2]);
        EXPECT_EQ(cf.vertex[2], mf.vertex[1]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(cf.normal[k], int32_t(f));
        EXPECT_EQ(cache->Normal(f)->y, mf.faceNormal.y);
    }
}

TEST_F(MeshTessellation, WireframeLevelAndStepThinLargeMeshes)
{
    C3dTriangleMesh m;
    struct SLevel {
        bool converted;
        uint32_t contextDetail;
        int32_t mode;
        uint32_t level;
    } const levels[] = {{true, 63, 5, 126}, {true, 64, 5, 64}, {true, 0xFFFFFFFFu, 5, 64}, {false, 63, 5, 5}};
    // A converted mesh doubles a detail below 64 (63 gives 126) and gets 64 from there up, even
    // for the largest value. Another mesh takes the mode, 5, as its level. The flag is set on each
    // round because the cases share one mesh.
    for (const SLevel& c : levels) {
        C3dObject::SetAttributeFlag(C3dTriangleMesh::kConvertedMesh, &m, c.converted);
        EXPECT_EQ(m.WireframeDetail(c.contextDetail, c.mode), c.level) << c.contextDetail;
    }
    struct SStep {
        uint32_t level, faces, step;
    } const steps[] = {{0, 100000, 1}, {128, 100000, 1}, {1, 100000, 1000}, {1, 50, 1}, {64, 100000, 64}};
    // Levels 0 and 128 skip no face. Level 1 takes every 1000th of 100000 faces, leaving about
    // 100, while a mesh of 50 faces is not thinned and its step stays at 1 instead of dropping to
    // 0.
    for (const SStep& c : steps)
        EXPECT_EQ(C3dTriangleMesh::WireframeFaceStep(c.level, c.faces), c.step) << c.level;
}

TEST_F(MeshTessellation, HiddenEdgesAreNotDrawn)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    m.faces[0].flags |= SMeshFace::kHideEdgeAB | SMeshFace::kHideEdgeBC | SMeshFace::kHideEdgeCA;
    m.faces[1].flags |= SMeshFace::kHideEdgeBC;
    std::vector<std::pair<C3dVector, C3dVector>> edges;
    m.ForEachWireframeEdge(128, [&](const C3dVector& a, const C3dVector& b) { edges.emplace_back(a, b); });
    // Face 0 gives no edge, face 1 gives two and face 2 all three. Level 128 has a step of 1, so
    // thinning takes none away.
    ASSERT_EQ(edges.size(), 5u);
    // Face 1's drawn edges are a-b and c-a.
    EXPECT_EQ(edges[0].first.x, m.vertices[size_t(m.faces[1].vertex[0])].x);
    EXPECT_EQ(edges[1].first.z, m.vertices[size_t(m.faces[1].vertex[2])].z);
}

class MeshAttributeMaps : public ScratchApplTest {
protected:
    void SetUp() override
    {
        // The pool is shared by the whole process, so it is made only if no earlier test did so.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ScratchApplTest::SetUp();
    }
    // Baked pictures belong to the caller. The array must hold kAttributeKinds entries; those
    // without a picture are harmless, as deleting null does nothing.
    static void ReleasePictures(SAttributeEntry* entries)
    {
        for (uint32_t k = 0; k < C3dTriangleMesh::kAttributeKinds; ++k) {
            delete entries[k].picture;
            entries[k].picture = nullptr;
        }
    }
};

TEST_F(MeshAttributeMaps, TexturedChannelsAreWantedAndACubeSourceBakesTwiceTheSize)
{
    // Without a list the call answers with the number 16; with one it fills the entries and
    // returns 0.
    EXPECT_EQ(C3dTriangleMesh().GetAttributeList(nullptr), 16);
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    CMappedMeshMaterial mat(0, 1);
    mat.GiveTo(m);
    SAttributeEntry entries[C3dTriangleMesh::kAttributeKinds];
    // Set beforehand to show that the call clears an entry it does not want, and does not merely
    // leave it alone.
    entries[3].wanted = 1;  // not an attribute kind that is mapped
    ASSERT_EQ(m.GetAttributeList(entries), 0);
    for (uint32_t k = 0; k < C3dTriangleMesh::kAttributeKinds; ++k) {
        EXPECT_EQ(entries[k].wanted, k == 0 ? 1 : 0) << k;
        EXPECT_EQ(entries[k].width, k == 0 ? 512 : 0) << k;
    }
    // The default of 512 is cut to 4 to keep the bake small; the cube as source then doubles it to
    // 8, which is written back into the entry.
    entries[0].width = entries[0].height = 4;
    C3dCube cube;
    m.sourceObject = &cube;
    ASSERT_EQ(m.BakeAttributeMaps(entries, 0, nullptr), 0);
    ASSERT_NE(entries[0].picture, nullptr);
    EXPECT_EQ(entries[0].width, 8);
    EXPECT_EQ(entries[0].height, 8);
    EXPECT_EQ(entries[1].picture, nullptr);
    // The cube is declared after the mesh and so destroyed before it; the pointer must be cleared
    // while the cube still lives.
    m.sourceObject = nullptr;
    ReleasePictures(entries);
}

TEST_F(MeshAttributeMaps, PixelsHoldTheChannelColoursAndGreys)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    auto* material = new C3dMaterial;
    material->SetDefaults();
    // The mesh owns the material from here. It has no texture to detach, so no wrapper is needed.
    m.SetMaterial(material);
    SSurfaceSample s;
    s.InitFromMaterial(*material);
    ASSERT_GT(s.diffuse, 0.0);  // so that the colour and the grey differ from black
    SAttributeEntry entries[C3dTriangleMesh::kAttributeKinds];
    for (uint32_t k : {0u, 3u, 6u, 10u})
        entries[k] = {nullptr, 1, 2, 2};
    ASSERT_EQ(m.BakeAttributeMaps(entries, 0, nullptr), 0);
    // Both conversions cut off and do not round: 0.5 * 255 = 127.5 gives 127. The grey keeps the
    // low eight bits, so 382 would become 126.
    const auto channel = [](double c) { return uint8_t(std::trunc(c * 255.0)); };
    const auto grey = [](double x) { return uint8_t(int64_t(std::trunc(x)) & 0xFF); };
    // The order follows the kinds 0, 3, 6 and 10 in the loops: diffuse colour, black, diffuse
    // grey, reflection grey.
    const CImVector expected[4] = {
        CImVector(channel(s.diffuseColor.r * s.diffuse), channel(s.diffuseColor.g * s.diffuse),
                  channel(s.diffuseColor.b * s.diffuse)),
        CImVector(uint8_t(0), uint8_t(0), uint8_t(0)),
        CImVector(grey(255.0 * s.diffuse), grey(255.0 * s.diffuse), grey(255.0 * s.diffuse)),
        CImVector(grey(255.0 * s.reflection), grey(255.0 * s.reflection), grey(255.0 * s.reflection)),
    };
    int i = 0;
    for (uint32_t k : {0u, 3u, 6u, 10u}) {
        ASSERT_NE(entries[k].picture, nullptr) << k;
        CImNavigator nav(entries[k].picture);
        ASSERT_TRUE(nav.IsValid());
        EXPECT_EQ(nav.AtAbs(1, 1)->Get(), expected[i].Get()) << k;
        ++i;
    }
    ReleasePictures(entries);
}

TEST_F(MeshAttributeMaps, APictureThatCannotBeMadeLeavesNoneBehind)
{
    C3dTriangleMesh m;
    FillMeshTessellationFixture(m);
    SAttributeEntry entries[C3dTriangleMesh::kAttributeKinds];
    entries[0] = {nullptr, 1, 4, 4};
    entries[6] = {nullptr, 1, 4, 4};
    SAttributeEntry extra{nullptr, 1, 0, 0};
    m.sourceObject = nullptr;
    // Without a size no picture can be made.
    entries[0].width = entries[0].height = 0;
    // Entry 6 has a usable size of 4 by 4, yet it must end up without a picture too: one failure
    // fails the whole bake.
    EXPECT_EQ(m.BakeAttributeMaps(entries, 0, &extra), 9);
    for (const SAttributeEntry& e : entries)
        EXPECT_EQ(e.picture, nullptr);
    EXPECT_EQ(extra.picture, nullptr);
    EXPECT_EQ(m.BakeAttributeMaps(nullptr, 0, nullptr), 0);
}

} // namespace
