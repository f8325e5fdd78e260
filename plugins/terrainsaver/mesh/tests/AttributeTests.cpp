#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Adds faces on vertices 0..n-1 (ids = index) and links every pair of opposite edges.
std::vector<DuFace*> AddLinkedFaces(DuTriang& t, int vertexCount, const std::vector<std::array<int, 3>>& corners)
{
    std::vector<DuVertex*> v(static_cast<size_t>(vertexCount));
    for (int i = vertexCount; i-- > 0;)
        v[size_t(i)] = t.AddVertex(0, i);
    std::vector<DuFace*> faces;
    std::map<std::pair<int, int>, DuRef> open;
    for (const auto& c : corners) {
        DuFace* f = t.AddFace(0, int32_t(faces.size()));
        for (int k = 0; k < 3; ++k)
            f->v[k] = v[size_t(c[size_t(k)])];
        for (int k = 0; k < 3; ++k) {
            const int s = c[size_t(NextCorner(k))], e = c[size_t(PrevCorner(k))];
            const auto reverse = open.find({e, s});
            if (reverse != open.end()) {
                t.LinkEdges(reverse->second, MakeRef(f, k));
                open.erase(reverse);
            } else {
                open[{s, e}] = MakeRef(f, k);
            }
        }
        faces.push_back(f);
    }
    return faces;
}

// A unit cube of twelve outward counter-clockwise triangles.
const std::vector<std::array<int, 3>> kCube = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                                               {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
const Float3 kCubePoints[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};

TEST(MeshAttributes, CubeNormalsFollowTheCreaseAngle)
{
    struct Case {
        float angle;
        int normals;
    } cases[] = {{60.0f, 6}, {100.0f, 8}};
    for (const Case& c : cases) {
        DuTriang t(-1, -1, 16);
        DuCreaseNorm creases;
        creases.creaseAngle = c.angle;
        creases.AttachNormals(&t);
        const auto faces = AddLinkedFaces(t, 8, kCube);
        DynArray<Float3> coords;
        coords.Append(kCubePoints, 8);
        creases.ComputeNormals(coords);
        EXPECT_EQ(creases.normals.count, c.normals) << c.angle;
        for (DuFace* f : faces)
            for (int k = 0; k < 3; ++k) {
                const int32_t index = creases.NormalIndices(f)[k];
                ASSERT_GE(index, 0);
                ASSERT_LT(index, creases.normals.count);
                const Float3& n = creases.normals[index];
                EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0f, 1e-5f);
            }
    }
}

TEST(MeshAttributes, SmoothingIdsDecideInsteadOfTheAngle)
{
    // Two faces hinged by 30 degrees along the edge 1-2.
    const Float3 points[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.57735f}};
    struct Case {
        bool smoothIds;
        int32_t first, second;
        bool creased;
    } cases[] = {{false, 0, 0, false}, {true, 1, 2, true}, {true, 1, 3, false}};
    for (const Case& c : cases) {
        DuTriang t(-1, -1, 16);
        DuCreaseNorm creases;
        if (c.smoothIds)
            creases.EnableSmoothIds();
        creases.AttachNormals(&t);
        const auto faces = AddLinkedFaces(t, 4, {{0, 1, 2}, {2, 1, 3}});
        if (c.smoothIds) {
            *creases.SmoothId(faces[0]) = c.first;
            *creases.SmoothId(faces[1]) = c.second;
        }
        DynArray<Float3> coords;
        coords.Append(points, 4);
        creases.ComputeNormals(coords);
        EXPECT_EQ(creases.normals.count == 2, c.creased) << c.first << "/" << c.second;
    }
    DuTriang t(-1, -1, 16);
    DuCreaseNorm late;
    late.AttachNormals(&t);
    testing::internal::CaptureStderr();
    late.EnableSmoothIds();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "It's too late to enable smoothID, triangulation has been constructed\n");
    EXPECT_FALSE(late.SmoothIds());
}

TEST(MeshAttributes, TheMeshObjectTakesCreaseNormals)
{
    DuTrans mesh;
    mesh.SetTriang(new DuTriang(-1, -1, 16));
    auto* creases = new DuCreaseNorm;
    creases->AttachNormals(mesh.Triang());
    AddLinkedFaces(*mesh.Triang(), 8, kCube);
    mesh.coords.Append(kCubePoints, 8);
    mesh.SetCreaseNorms(creases);
    mesh.InvalidateNormals();
    mesh.UpdateNormals(false);
    EXPECT_EQ(creases->normals.count, 6);
    EXPECT_EQ(mesh.Flags() & 0x60u, 0x60u);
    EXPECT_EQ(mesh.norms.items, nullptr);
}

TEST(MeshAttributes, ACopyTakesTheCreaseNormalsAndSmoothingIds)
{
    DuTrans mesh;
    mesh.SetTriang(new DuTriang(-1, -1, 16));
    auto* creases = new DuCreaseNorm;
    creases->EnableSmoothIds();
    creases->AttachNormals(mesh.Triang());
    const auto faces = AddLinkedFaces(*mesh.Triang(), 8, kCube);
    for (size_t i = 0; i < faces.size(); ++i)
        *creases->SmoothId(faces[i]) = int32_t(1u << (i / 2));  // one group bit a side
    mesh.coords.Append(kCubePoints, 8);
    mesh.SetCreaseNorms(creases);
    creases->SetCreaseAngleFlag(false);
    creases->creaseAngle = 33.0f;
    creases->ComputeNormals(mesh.coords);
    ASSERT_EQ(creases->normals.count, 6);

    std::unique_ptr<DuTrans> copy(CopyMesh(&mesh));
    ASSERT_TRUE(copy && copy->CreaseNorms());
    const DuCreaseNorm& copied = *copy->CreaseNorms();
    EXPECT_FALSE(copied.CreaseAngleFlag());
    EXPECT_EQ(copied.creaseAngle, 33.0f);
    ASSERT_EQ(copied.normals.count, 6);
    std::map<int32_t, int> ids;
    int faceCount = 0;
    for (DuFace* f = copy->Triang()->Faces(); f; f = f->next, ++faceCount) {
        ++ids[*copied.SmoothId(f)];
        for (int k = 0; k < 3; ++k) {
            const int32_t index = copied.NormalIndices(f)[k];
            ASSERT_GE(index, 0);
            ASSERT_LT(index, 6);
        }
    }
    EXPECT_EQ(faceCount, 12);
    EXPECT_EQ(ids.size(), 6u);
    for (const auto& [id, count] : ids)
        EXPECT_EQ(count, 2) << id;
}

TEST(MeshAttributes, EqualSlotsMergeIntoTheFirst)
{
    DuTriang t(-1, -1, 16);
    DuCreaseMat mat;
    mat.AttachCreaseMat(&t);
    const auto faces = AddLinkedFaces(t, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
    refptr<TxtInfo> texture(new TxtInfo("rock"));
    MaterialParams red;
    red.mask = 1;
    red.colors[0] = 0xFF0000;
    red.colors[1] = 0x123;  // not present: ignored by the comparison
    MaterialParams alsoRed = red;
    alsoRed.colors[1] = 0x456;
    mat.ResizeSlots(3);
    mat.SetSlotTexture(0, texture.get());
    mat.SetSlotMaterial(0, red);
    mat.SetSlotTexture(1, texture.get());
    mat.SetSlotMaterial(1, alsoRed);
    mat.SetSlotMaterial(2, red);
    for (int i = 0; i < 3; ++i)
        *mat.SlotIndex(faces[size_t(i)]) = i;
    mat.MergeDuplicateSlots();
    ASSERT_EQ(mat.slots.size(), 2u);
    EXPECT_EQ(*mat.SlotIndex(faces[0]), 0);
    EXPECT_EQ(*mat.SlotIndex(faces[1]), 0);
    EXPECT_EQ(*mat.SlotIndex(faces[2]), 1);
    EXPECT_EQ(texture->RefCount(), 2) << "the merged slot's reference went with it";
    mat.BuildFaceLists(false);
    EXPECT_EQ(mat.slots[0].faces.size(), 2u);
    EXPECT_EQ(mat.slots[1].faces.size(), 1u);

    DuCreaseMat late;
    late.EnablePerCorner();
    testing::internal::CaptureStderr();
    late.AttachCreaseMat(&t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "DuCreaseMat: too late to attach, triangulation has been already constructed\n");
    EXPECT_EQ(late.Triang(), nullptr);
    EXPECT_FALSE(late.PerCorner());
}

TEST(MeshAttributes, ATextureCoordinateSetBecomesSlotsPlusOne)
{
    DuTriang t(-1, -1, 16);
    DuTxtCoordSet set;
    set.AttachTxtCoordSet(&t);
    DuCreaseMat mat;
    mat.EnablePerCorner();
    mat.AttachCreaseMat(&t);
    const auto faces = AddLinkedFaces(t, 4, {{0, 1, 2}, {0, 2, 3}, {1, 3, 2}});
    set.textures.emplace_back(new TxtInfo("a"));
    set.textures.emplace_back(new TxtInfo("b"));
    const Float2 base[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    set.baseCoords.Append(base, 4);
    int32_t vertexTextures[4] = {0, -1, 1, -1};
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        *set.VertexTexture(v) = vertexTextures[v->id];
    set.SizeSecondCoordinates();
    EXPECT_EQ(set.secondCoords.count, 3);
    *set.FaceTexture(faces[0]) = 0;
    *set.FaceTexture(faces[1]) = 1;
    *set.FaceTexture(faces[2]) = -1;
    DynArray<int32_t> counts;
    EXPECT_EQ(set.CountFacesPerTexture(counts, 0), 3);
    EXPECT_EQ(counts[0], 1);
    EXPECT_EQ(counts[2], 1);
    EXPECT_TRUE(CreaseMatFromTxtCoordSet(set, mat)) << "one face has no texture";
    ASSERT_EQ(mat.slots.size(), 3u);
    EXPECT_EQ(mat.coords.count, 7);
    EXPECT_EQ(*mat.SlotIndex(faces[0]), 0);
    EXPECT_EQ(*mat.SlotIndex(faces[1]), 1);
    EXPECT_EQ(*mat.SlotIndex(faces[2]), 2);
    // Face 0 has texture 0: vertex 0 (texture 0) takes its second pair, vertices 1, 2 the base.
    EXPECT_EQ(mat.CoordIndices(faces[0])[0], 0 + 4);
    EXPECT_EQ(mat.CoordIndices(faces[0])[1], 1);
    EXPECT_EQ(mat.CoordIndices(faces[1])[1], 2 + 4) << "vertex 2 carries texture 1";
    DynArray<DuFace*> some;
    some.Append(faces[0]);
    EXPECT_TRUE(set.AllFacesSameTexture(some));
    some.Append(faces[1]);
    EXPECT_FALSE(set.AllFacesSameTexture(some));
}

}  // namespace
