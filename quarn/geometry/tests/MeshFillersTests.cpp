/*
 * Checks how meshes are filled from polygon lists, and the tolerant dictionaries and edge tree
 * used for merging points and testing closedness. Most tests feed small hand-made lists to a fill
 * call and compare the table sizes with the number of distinct corners, normals or texture
 * coordinates expected after merging. Others pass bad input and expect an error code with an empty
 * mesh or a null pointer. Meshes made by CreateMeshFromLists are handed to DisposeObject by the
 * test, while the other fill calls work on a mesh the test owns.
 */
#include "quarn/geometry/MeshFillers.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/TolerantDictionary.h"

namespace {

class MeshFillersTest : public PooledTest {};

// The polygon refers to shared lists by index and carries no points of its own; with uvs left out
// it has no texture coordinates.
SMeshBuilder Indexed(std::vector<int32_t> points, std::vector<int32_t> uvs = {})
{
    SMeshBuilder p;
    p.pointIndexes = std::move(points);
    p.valueIndexes = std::move(uvs);
    return p;
}

TEST(TolerantDictionary, NumbersDistinctKeysInFirstInsertionOrder)
{
    STolerantDictionary<C3dVector> points(&CompareDictionaryPoints);
    // The fourth key lies 0.000005 from the first and takes its number 0. The fifth lies 0.00002
    // away, too far to merge, and gets the next free number, 3.
    const C3dVector keys[] = {{1, 0, 0}, {0, 0, 0}, {2, 0, 0}, {1, 0.000005, 0}, {1, 0.00002, 0}, {0.5, 0, 0}};
    const int32_t numbers[] = {0, 1, 2, 0, 3, 4};
    for (size_t i = 0; i < std::size(keys); ++i) {
        SCOPED_TRACE(i);
        auto* node = points.Insert(keys[i]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->number, numbers[i]);
    }
    EXPECT_EQ(points.count, 5);
    // The order chain runs by x, then y.
    std::vector<double> xs;
    // The chain follows the key order, not the numbers: 0.5 went in last, as number 4, yet stands
    // second.
    for (auto* n = points.first; n; n = n->next)
        xs.push_back(n->key.x);
    EXPECT_EQ(xs, (std::vector<double>{0, 0.5, 1, 1, 2}));
    EXPECT_EQ(points.last->key.x, 2.0);
    points.Clear();
    // Numbering starts again after Clear: this key was number 2 before.
    EXPECT_EQ(points.Insert(keys[2])->number, 0);

    STolerantDictionary<SDictionaryUV> uvs(&CompareDictionaryUVs);
    // Texture coordinates merge on a much finer scale than points: 1e-10 apart is the same key,
    // 1e-8 apart a new one.
    EXPECT_EQ(uvs.Insert({0.5, 0.5})->number, 0);
    EXPECT_EQ(uvs.Insert({0.5, 0.5 + 1e-10})->number, 0);
    EXPECT_EQ(uvs.Insert({0.5, 0.5 + 1e-8})->number, 1);

    STolerantDictionary<SPointEdge> edges(&CompareEdgeKeys);
    EXPECT_EQ(edges.Insert({{0, 0, 0}, {1, 0, 0}})->number, 0);
    // The ends are swapped and one is moved by 0.000001, and it still finds the first edge.
    EXPECT_EQ(edges.Insert({{1, 0, 0}, {0, 0.000001, 0}})->number, 0);
    EXPECT_EQ(edges.Insert({{0, 0, 0}, {0, 1, 0}})->number, 1);
}

// The closedness test: every edge of a closed mesh belongs to two triangles, so the tree of
// distinct edges holds one and a half per triangle; an edge and its reverse are one key.
TEST_F(MeshFillersTest, ClosureCountsTheDistinctEdgesOfTheTriangles)
{
    SEdgeKey forward, backward;
    MakeEdgeKey(forward, C3dVector(0, 0, 0), C3dVector(1, 0, 0));
    MakeEdgeKey(backward, C3dVector(1, 0, 0), C3dVector(0, 0, 0));
    EXPECT_EQ(forward.first, backward.first);
    EXPECT_EQ(forward.second, backward.second);
    // Exactly one of the two comparisons must hold; which edge comes first is left open.
    EXPECT_TRUE(EdgeKeyLess(SEdgeKey{{0, 0, 0}, {1, 0, 0}}, SEdgeKey{{0, 0, 0}, {2, 0, 0}}) !=
                EdgeKeyLess(SEdgeKey{{0, 0, 0}, {2, 0, 0}}, SEdgeKey{{0, 0, 0}, {1, 0, 0}}));
    SEdgeTree tree;
    ASSERT_NE(tree.Insert(forward), nullptr);
    // Inserting a key already present still returns a node, so null cannot be read as "duplicate";
    // only the count shows that nothing was added.
    ASSERT_NE(tree.Insert(backward), nullptr);
    EXPECT_EQ(tree.count, 1);
    EXPECT_EQ(tree.FreeNodes(), 0);
    EXPECT_EQ(tree.FreeNodes(), 0) << "an empty tree";

    const std::vector<C3dVector> corners = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    struct Case {
        const char* what;
        std::vector<SMeshBuilder> faces;
        bool open;
    };
    // The tetrahedron has 4 triangles and 6 distinct edges, exactly one and a half each. Without a
    // side, 3 triangles still have 6 edges where 4.5 would be closed; a single triangle has 3
    // against 1.5.
    const Case cases[] = {
        {"one triangle", {Indexed({0, 1, 2})}, true},
        {"tetrahedron", {Indexed({0, 2, 1}), Indexed({0, 1, 3}), Indexed({1, 2, 3}), Indexed({2, 0, 3})}, false},
        {"tetrahedron without a side", {Indexed({0, 2, 1}), Indexed({0, 1, 3}), Indexed({1, 2, 3})}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        C3dTriangleMesh* mesh = nullptr;
        ASSERT_EQ(CreateMeshFromLists(mesh, corners, {}, {}, c.faces), kNoErr);
        // CheckMeshClosure returns true for an open mesh, not for a closed one.
        EXPECT_EQ(CheckMeshClosure(*mesh), c.open);
        // The mesh has four vertices, so 99 is out of range; even the closed tetrahedron must now
        // be reported as open.
        mesh->faces[0].vertex[2] = 99;
        EXPECT_TRUE(CheckMeshClosure(*mesh)) << "a corner outside the vertex table";
        DisposeObject(mesh);
    }
}

TEST_F(MeshFillersTest, TessellationSharesCornersAndTextureCoordinates)
{
    std::vector<C3dVector> points, normals, tex;
    std::vector<SMeshBuilder> polygons;
    TessellateCubeForCache(points, polygons, normals, tex);
    // Copies of the corners that differ by less than the tolerance, and one 0.00002 away.
    points.push_back(C3dVector(points[0].x + 0.000005, points[0].y, points[0].z));
    points.push_back(C3dVector(points[1].x, points[1].y + 0.00002, points[1].z));
    // Points 8 and 9 are the two just added: 8 merges into vertex 0, while 9 is too far from point
    // 1 and becomes the ninth vertex, index 8.
    polygons.push_back(Indexed({8, 9, 7}));
    // Four texture-coordinate indexes on a triangle: no texture coordinates for it.
    polygons.push_back(Indexed({0, 1, 2}, {0, 1, 2, 3}));
    C3dTriangleMesh mesh;
    ASSERT_EQ(FillMeshFromTessellation(mesh, points, tex, polygons), kNoErr);
    EXPECT_EQ(mesh.VertexCount(), 9u);
    EXPECT_EQ(mesh.FaceCount(), 14u);
    // The polygon with the mismatched index count still becomes a face, but adds no texture
    // coordinates.
    EXPECT_EQ(mesh.UVCount(), 4u);
    EXPECT_EQ(mesh.faces[12].vertex[0], 0);
    EXPECT_EQ(mesh.faces[12].vertex[1], 8);
    EXPECT_TRUE(mesh.faces[0].flags & SMeshFace::kHasUVs);
    EXPECT_EQ(mesh.faces[0].cornerFlags[0] & SMeshFace::kCornerNoUV, 0);
    EXPECT_FALSE(mesh.faces[13].flags & SMeshFace::kHasUVs);
    EXPECT_EQ(mesh.faces[13].cornerFlags[0] & SMeshFace::kCornerNoUV, SMeshFace::kCornerNoUV);
    EXPECT_TRUE(mesh.FaceTableBuilt());
    EXPECT_TRUE(C3dObject::TestAttributeFlag(&mesh, C3dTriangleMesh::kSolid));
    EXPECT_FALSE(C3dObject::TestAttributeFlag(&mesh, C3dObject::kStone));
    EXPECT_TRUE(mesh.Flags() & C3dObject::kFrameBoundsStale);
    EXPECT_TRUE(mesh.IsSmoothed());
}

TEST_F(MeshFillersTest, PiecesUseTheirOwnPointsAndBadPolygonsLeaveNothing)
{
    SMeshBuilder a;
    a.points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.pointCount = 3;
    a.values = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    a.valueCount = 3;
    // The copy keeps the same values, so both pieces share three texture coordinates. Their points
    // have (1,0,0) and (0,1,0) in common, which gives 3 + 3 - 2 = 4 vertices.
    SMeshBuilder b = a;
    b.points = {{1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    C3dTriangleMesh mesh;
    ASSERT_EQ(FillMeshFromPieces(mesh, {a, b}), kNoErr);
    EXPECT_EQ(mesh.VertexCount(), 4u);
    EXPECT_EQ(mesh.UVCount(), 3u);
    EXPECT_TRUE(mesh.IsSmoothed());

    SMeshBuilder tooFew = a;
    // The count decides, not the size of the vector, which still holds three points. The valid
    // piece before it and the contents of the earlier fill must both be gone after the error.
    tooFew.pointCount = 2;
    EXPECT_EQ(FillMeshFromPieces(mesh, {a, tooFew}), kErrInvalidFormat);
    EXPECT_EQ(mesh.FaceCount(), 0u);
    EXPECT_EQ(mesh.VertexCount(), 0u);
    std::vector<C3dVector> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Index 3 is one past the three points; in the next call the texture indexes point into an
    // empty list.
    EXPECT_EQ(FillMeshFromTessellation(mesh, points, {}, {Indexed({0, 1, 3})}), kErrInvalidFormat);
    EXPECT_EQ(FillMeshFromTessellation(mesh, points, {}, {Indexed({0, 1, 2}, {0, 1, 2})}), kErrInvalidFormat);
}

TEST_F(MeshFillersTest, ListsWithAndWithoutNormals)
{
    const std::vector<C3dVector> points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<SMeshBuilder> polygons = {Indexed({0, 1, 2}), Indexed({1, 3, 2})};
    C3dTriangleMesh* flat = nullptr;
    ASSERT_EQ(CreateMeshFromLists(flat, points, {}, {}, polygons), kNoErr);
    ASSERT_NE(flat, nullptr);
    EXPECT_FALSE(flat->IsSmoothed());
    EXPECT_TRUE(C3dObject::TestAttributeFlag(flat, C3dTriangleMesh::kSolid));
    EXPECT_FALSE(C3dObject::TestAttributeFlag(flat, C3dObject::kStone));
    DisposeObject(flat);

    // The second normal is within tolerance of the first, so the three become two. The second
    // polygon's indexes 1, 2, 0 therefore end up as 0, 1, 0.
    const std::vector<C3dVector> normals = {{0, 0, 1}, {0, 0, 1.000001}, {0, 1, 0}};
    polygons[0].normalIndexes = {0, 1, 2};
    polygons[1].normalIndexes = {1, 2, 0};
    C3dTriangleMesh* smooth = nullptr;
    ASSERT_EQ(CreateMeshFromLists(smooth, points, normals, {}, polygons), kNoErr);
    EXPECT_TRUE(smooth->IsSmoothed());
    EXPECT_EQ(smooth->NormalCount(), 2u);
    EXPECT_EQ(smooth->faces[1].normal[1], 1);
    DisposeObject(smooth);

    // Index 7 is past the three normals. The pointer stays null on failure, so there is nothing to
    // dispose of.
    polygons[1].normalIndexes = {1, 2, 7};
    C3dTriangleMesh* bad = nullptr;
    EXPECT_EQ(CreateMeshFromLists(bad, points, normals, {}, polygons), kErrInvalidFormat);
    EXPECT_EQ(bad, nullptr);
}

TEST_F(MeshFillersTest, TriangleWithNormalsTurnsThemToTheFace)
{
    C3dTriangleMesh mesh;
    const C3dVector a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    // The normals have length 2 but are stored at unit length, and the three equal ones share a
    // single entry.
    ASSERT_EQ(AddTriangleWithNormals(mesh, a, b, c, {0, 0, 2}, {0, 0, 2}, {0, 0, 2}), kNoErr);
    const C3dVector face = mesh.faces[0].faceNormal;
    ASSERT_EQ(mesh.NormalCount(), 1u);
    // Compared with the face's own normal, so the test does not depend on which way the mesh
    // orients a face.
    EXPECT_NEAR(C3dVector::Dot(mesh.normals[0], face), 1.0, 1e-12);
    EXPECT_EQ(mesh.faces[0].flags, SMeshFace::kSmooth);
    EXPECT_EQ(mesh.faces[0].cornerFlags[2], 0);
    // The opposite normal comes back negated, and is found again.
    ASSERT_EQ(AddTriangleWithNormals(mesh, b, C3dVector(1, 1, 0), c, C3dVector(-face.x, -face.y, -face.z), face,
                                     face),
              kNoErr);
    EXPECT_EQ(mesh.NormalCount(), 1u);
    EXPECT_EQ(mesh.faces[1].normal[0], 0);
    // The second triangle shares b and c with the first and adds only (1,1,0).
    EXPECT_EQ(mesh.VertexCount(), 4u);
}

}  // namespace
