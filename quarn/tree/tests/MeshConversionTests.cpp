// Metaball groups and trees made into triangle meshes: clusters on lattices of their own, the
// lattice counts, the faces' numbering, materials and names, Shift leaving the leaves out, and
// the refusals.

#include "quarn/tree/MeshConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <tuple>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTree.h"

namespace {

// Builds small metaball groups and generated trees, converts them and measures the resulting
// triangles, since exact vertex positions depend on the sampling. Two measures carry the shape
// checks: OpenSides finds gaps in a surface and InwardFaces finds faces turned the wrong way. The
// Shift key is read through the global function pointer gBlobShiftDown, which tests replace and
// the fixture puts back. Converted meshes belong to the caller: a metaball mesh goes into a
// unique_ptr, tree meshes go through FreeMeshes. A tree must be generated and given its leaf
// material before its leaves can be converted.
class MeshConversionTest : public PooledTest {
protected:
    void TearDown() override
    {
        // The hook is global, so a lambda left in it would decide the Shift state for whatever
        // test runs next.
        gBlobShiftDown = savedShift_;
        PooledTest::TearDown();
    }
    // A blob of the given radius of influence at a place; its surface alone is the sphere of half
    // that radius.
    static std::unique_ptr<C3dBlob> BlobAt(const C3dVector& at, double radius)
    {
        // The scale sits on the diagonal and the place in row 3. A blob of radius 2 at x = 1000 is
        // therefore expected as a sphere of radius 1 about (1000, 0, 0).
        auto blob = std::make_unique<C3dBlob>();
        C34Matrix m;
        m.m[0][0] = m.m[1][1] = m.m[2][2] = radius;
        m.m[3][0] = at.x;
        m.m[3][1] = at.y;
        m.m[3][2] = at.z;
        blob->SetFrameMatrix(m);
        return blob;
    }
    // Every side of the mesh's triangles is run once each way (vertices matched by position).
    static int OpenSides(const C3dTriangleMesh& mesh)
    {
        using Key = std::tuple<long, long, long>;
        // Each face has three vertices of its own, so neighbours never share an index and only
        // positions can match them. Rounding to 1/10000 absorbs small differences: 0.12341 and
        // 0.12344 both become 1234.
        const auto key = [](const C3dVector& p) {
            return Key(std::lround(p.x * 1e4), std::lround(p.y * 1e4), std::lround(p.z * 1e4));
        };
        // Sides are kept with their direction. In a closed surface with consistent winding, two
        // neighbouring triangles run their common side in opposite directions.
        std::map<std::pair<Key, Key>, int> sides;
        for (const SMeshFace& f : mesh.faces) {
            const Key k[3] = {key(mesh.vertices[size_t(f.vertex[0])]), key(mesh.vertices[size_t(f.vertex[1])]),
                              key(mesh.vertices[size_t(f.vertex[2])])};
            // Two corners on one key make a triangle without area at this rounding; its other
            // sides would only run out and back along one line.
            if (k[0] == k[1] || k[1] == k[2] || k[2] == k[0])
                continue;
            for (int s = 0; s < 3; ++s)
                ++sides[{k[s], k[(s + 1) % 3]}];
        }
        int open = 0;
        // A side is open when its reverse is missing or was run a different number of times. A
        // lone triangle gives 3; a side run twice one way and once the other gives 2, one for each
        // direction.
        for (const auto& [side, count] : sides) {
            const auto back = sides.find({side.second, side.first});
            open += back == sides.end() || back->second != count;
        }
        return open;
    }
    // The faces whose front (the mesh's face normal) looks away from the field's normals.
    static int InwardFaces(const C3dTriangleMesh& mesh)
    {
        // The three corner normals are summed without normalising because only the sign of the
        // product matters. A product of exactly 0, as from a face without a normal, does not count
        // as inward.
        int inward = 0;
        for (const SMeshFace& f : mesh.faces) {
            C3dVector n(0, 0, 0);
            for (int c = 0; c < 3; ++c)
                n = n + mesh.normals[size_t(f.normal[c])];
            inward += f.faceNormal.x * n.x + f.faceNormal.y * n.y + f.faceNormal.z * n.z < 0.0;
        }
        return inward;
    }
    // Equal minimum and maximum leave no spread in the segment and branch counts, and the fixed
    // seed makes runs repeatable. The defaults go in first so that these values replace them.
    static C3dTreeParms SmallTree(int32_t leafCount)
    {
        C3dTreeParms p;
        SetNewTreeParms(p);
        p.MinSegments = p.MaxSegments = 3;
        p.MaxBranchesPerSegment = p.MinBranchesPerSegment = 1;
        p.leafCount = leafCount;
        p.seed = 7;
        return p;
    }
    // Deletes the objects through the table's entries and then drops the entries, so that none is
    // left pointing at a freed mesh and the same table can take the next conversion.
    static void FreeMeshes(C3dObjectTable& table)
    {
        for (uint32_t i = 0; i < table.Used(); ++i)
            delete *table[i];
        (void)table.RemoveAll();
    }

    // Taken when the fixture is constructed, before a test body can replace the hook; googletest
    // constructs a new fixture for each test.
    bool (*savedShift_)() = gBlobShiftDown;
};

} // namespace

TEST_F(MeshConversionTest, TheLatticeCountsWholeStepsOfTheDiagonalWithinItsLimits)
{
    // The first two rows fit 12.5 steps per unit of diagonal at resolution 1: 4 * 12.5 = 50, and 4
    // * 0.45 * 12.5 = 22.5, cut to 22. The other rows are held to a limit. NaN needs care because
    // converting it to an integer is undefined in C++, so it has to be caught before the cast.
    struct {
        double diagonal;
        float resolution;
        int32_t count;
    } const cases[] = {
        {4.0, 1.0f, 50},
        {4.0, 0.45f, 22},
        {0.5, 0.01f, kMinMetaballLattice},
        {1.6, 1.0f, kMinMetaballLattice},
        {1e6, 1.0f, kMaxMetaballLattice},
        {std::numeric_limits<double>::quiet_NaN(), 1.0f, kMinMetaballLattice},
        {4.0, 0.0f, kMinMetaballLattice},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MetaballLatticeCount(c.diagonal, c.resolution), c.count) << c.diagonal << " at " << c.resolution;
    // The trunk's count is 220 times the resolution: 0.8 gives 176 and 0.01 gives 2.2, expected as
    // 2. Resolutions above 1 stay at 220.
    struct {
        float resolution;
        int32_t lattice;
    } const trunk[] = {{1.0f, 220}, {0.8f, 176}, {3.0f, 220}, {0.01f, 2}};
    for (const auto& c : trunk)
        EXPECT_EQ(TreeTrunkLattice(c.resolution), c.lattice) << c.resolution;
}

// Two blobs far apart (one of them a thousand units out) are two clusters of one mesh, each its
// own sphere; the second's faces count on from the first's vertices; the mesh takes the first
// blob's material and the group's name.
TEST_F(MeshConversionTest, MetaballClustersAreSampledApartIntoOneMeshWithTheFirstBlobsMaterial)
{
    CTestObject group("grou");
    group.SetName("Blobs 3");
    // Only this blob is given a material, so the material found on the mesh must have come from
    // it.
    auto near = BlobAt(C3dVector(0, 0, 0), 1.0);
    auto far = BlobAt(C3dVector(1000, 0, 0), 2.0);
    auto* material = new C3dMaterial;
    material->SetDefaults();
    near->SetMaterial(material);
    ASSERT_EQ(group.AddChild(near.get()), kNoErr);
    ASSERT_EQ(group.AddChild(far.get()), kNoErr);

    C3dTriangleMesh* made = nullptr;
    ASSERT_EQ(ConvertMetaballsToMesh(&group, made, 1.0f), kNoErr);
    // The conversion hands over a raw pointer; from here the unique_ptr frees the mesh even when a
    // later assertion returns early.
    std::unique_ptr<C3dTriangleMesh> mesh(made);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->Material(), material);
    EXPECT_STREQ(mesh->Name(), "Blobs 3");
    ASSERT_EQ(mesh->vertices.size(), mesh->normals.size());
    ASSERT_EQ(mesh->faces.size() * 3, mesh->vertices.size());
    size_t nearVertices = 0;
    for (size_t i = 0; i < mesh->vertices.size(); ++i) {
        const C3dVector& p = mesh->vertices[i];
        const bool isNear = p.x < 500;
        // Counts only the unbroken run of near vertices from index 0. With near vertices at 0 and
        // 1, a far one at 2 and a near one at 3, the count stays 2, because 2 no longer equals the
        // index.
        nearVertices += isNear && nearVertices == i;
        const C3dVector centre = isNear ? C3dVector(0, 0, 0) : C3dVector(1000, 0, 0);
        const double r = std::sqrt((p.x - centre.x) * (p.x - centre.x) + p.y * p.y + p.z * p.z);
        // Both tolerances are 8% of the expected radius: 0.04 of 0.5 and 0.08 of 1.0.
        EXPECT_NEAR(r, isNear ? 0.5 : 1.0, isNear ? 0.04 : 0.08) << i;
    }
    ASSERT_GT(nearVertices, 100u);
    ASSERT_LT(nearVertices, mesh->vertices.size()) << "the near cluster's vertices come first";
    for (size_t k = 0; k < mesh->faces.size(); ++k) {
        const SMeshFace& f = mesh->faces[k];
        for (int c = 0; c < 3; ++c) {
            // Corners 1 and 2 are swapped against the order of the vertices, which sets the
            // winding and so the front. Face 0 uses vertices 0, 2, 1 and face 1 uses 3, 5, 4.
            const int32_t corner = int32_t(3 * k) + (c == 0 ? 0 : 3 - c);
            ASSERT_EQ(f.vertex[c], corner);
            ASSERT_EQ(f.normal[c], corner);
            ASSERT_EQ(f.cornerFlags[c], 2);
        }
        ASSERT_EQ(f.flags, 0x21);
    }
    EXPECT_EQ(OpenSides(*mesh), 0);
    EXPECT_EQ(InwardFaces(*mesh), 0) << "the faces' fronts look outwards";
    // The conversion leaves its neighbour counts on the blobs, so they can be read afterwards.
    EXPECT_EQ(near->TouchingCount(), 0u);
}

// Two overlapping blobs are one cluster: one closed surface, with no wall inside where they meet.
TEST_F(MeshConversionTest, TouchingMetaballsMergeIntoOneClosedSurface)
{
    // The centres are 0.6 apart and each blob alone has a surface of radius 0.5, so the two
    // spheres would overlap between x = -0.2 and 0.2.
    CTestObject group("grou");
    auto a = BlobAt(C3dVector(-0.3, 0, 0), 1.0);
    auto b = BlobAt(C3dVector(0.3, 0, 0), 1.0);
    ASSERT_EQ(group.AddChild(a.get()), kNoErr);
    ASSERT_EQ(group.AddChild(b.get()), kNoErr);
    C3dTriangleMesh* made = nullptr;
    ASSERT_EQ(ConvertMetaballsToMesh(&group, made, 1.0f), kNoErr);
    std::unique_ptr<C3dTriangleMesh> mesh(made);
    EXPECT_EQ(a->TouchingCount(), 1u);
    ASSERT_GT(mesh->faces.size(), 100u);
    EXPECT_EQ(OpenSides(*mesh), 0);
    // Unmerged, the left sphere would have surface near (0.2, 0, 0), where this sum is 0.2, and
    // the check would fail. The sum of the absolute coordinates is never less than the distance
    // from the middle.
    for (const C3dVector& p : mesh->vertices)
        ASSERT_GT(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 0.3) << "no surface near the middle";
}

TEST_F(MeshConversionTest, AGroupWithoutBlobsMakesNoMesh)
{
    CTestObject group("grou"), other("sphr");
    C3dTriangleMesh stale;
    // Starting from a non-null pointer shows that a refusal clears the result. The pointer is only
    // overwritten: the mesh it names is a local object and must not be deleted.
    C3dTriangleMesh* made = &stale;
    EXPECT_EQ(ConvertMetaballsToMesh(&group, made, 1.0f), kErrFailedCreation);
    EXPECT_EQ(made, nullptr);
    // A child that is no blob changes nothing; a missing group, by contrast, has an error code of
    // its own.
    ASSERT_EQ(group.AddChild(&other), kNoErr);
    EXPECT_EQ(ConvertMetaballsToMesh(&group, made, 1.0f), kErrFailedCreation);
    EXPECT_EQ(ConvertMetaballsToMesh(nullptr, made, 1.0f), kErrInvalidParameter);
}

// A tree's leaves are placed copies of its leaf mesh, leaf k on its own block of vertices and
// normals, all sharing the leaf's texture coordinates; the trunk is its wood's surface. Shift
// leaves the leaves out but not the trunk; a tree without leaves still gives a "Leaves" mesh.
TEST_F(MeshConversionTest, ATreeBecomesItsLeavesThenItsTrunk)
{
    const C3dTreeParms p = SmallTree(3);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    auto* wood = new C3dMaterial;
    auto* leafMaterial = new C3dMaterial;
    wood->SetDefaults();
    leafMaterial->SetDefaults();
    tree.SetMaterial(wood);
    // The elements up to segmentCount are the wood; the leaves follow them in the same array.
    for (size_t e = 0; e < size_t(tree.TreeData()->segmentCount); ++e)
        tree.TreeData()->elements[e].object->material = wood;
    // This has to come before LeafMeshObject is dereferenced: a tree that was only generated still
    // answers null there.
    ASSERT_EQ(tree.SetMeshMaterial(leafMaterial), 0);
    const C3dTreeData& data = *tree.TreeData();
    C3dTriangleMesh& leaf = *tree.LeafMeshObject();
    const size_t V = leaf.vertices.size(), N = leaf.normals.size(), F = leaf.faces.size();
    ASSERT_GT(V, 2u);
    ASSERT_GT(F, 0u);
    const size_t leaves = data.elements.size() - size_t(data.segmentCount);
    ASSERT_GT(leaves, 2u);

    // Fixed to "not held" so that the real keyboard cannot change the outcome.
    gBlobShiftDown = [] { return false; };
    C3dObjectTable out;
    ASSERT_EQ(ConvertTreeToMeshes(&tree, out, 0.5f, true, true), kNoErr);
    ASSERT_EQ(out.Used(), 2u);
    auto* leafMesh = dynamic_cast<C3dTriangleMesh*>(*out[0]);
    auto* trunk = dynamic_cast<C3dTriangleMesh*>(*out[1]);
    ASSERT_NE(leafMesh, nullptr);
    ASSERT_NE(trunk, nullptr);
    EXPECT_STREQ(leafMesh->Name(), "Leaves");
    EXPECT_STREQ(trunk->Name(), "Trunk");
    EXPECT_EQ(leafMesh->Material(), leafMaterial);
    EXPECT_EQ(trunk->Material(), wood);

    ASSERT_EQ(leafMesh->vertices.size(), V * leaves);
    ASSERT_EQ(leafMesh->normals.size(), N * leaves);
    ASSERT_EQ(leafMesh->faces.size(), F * leaves);
    EXPECT_EQ(leafMesh->uvs.size(), leaf.uvs.size()) << "one texture table for all leaves";
    // Visits the first and the last leaf only. The step is never 0 because more than two leaves
    // were asserted above; with a single leaf the loop would not end.
    for (size_t k = 0; k < leaves; k += leaves - 1) {
        const C34Matrix& m = data.elements[size_t(data.segmentCount) + k].object->Matrix();
        for (size_t i = 0; i < V; ++i) {
            C3dVector q;
            m.TransformPoint(leaf.vertices[i], q);
            const C3dVector& got = leafMesh->vertices[V * k + i];
            EXPECT_NEAR(got.x, q.x, 1e-12);
            EXPECT_NEAR(got.y, q.y, 1e-12);
            EXPECT_NEAR(got.z, q.z, 1e-12);
        }
        for (size_t i = 0; i < N; ++i) {
            const C3dVector& n = leafMesh->normals[N * k + i];
            // Only the length is checked: whatever the leaf's matrix does to a normal, it has to
            // arrive as a unit vector.
            EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-9);
        }
        for (size_t f = 0; f < F; ++f) {
            const SMeshFace& from = leaf.faces[f];
            const SMeshFace& got = leafMesh->faces[F * k + f];
            for (int c = 0; c < 3; ++c) {
                // Vertex and normal indices move by different block sizes. With V = 4 and N = 1,
                // leaf 2 turns vertex 3 into 11 and normal 0 into 2.
                EXPECT_EQ(got.vertex[c], from.vertex[c] + int32_t(V * k));
                EXPECT_EQ(got.normal[c], from.normal[c] + int32_t(N * k));
                EXPECT_EQ(got.uv[c], from.uv[c]);
                EXPECT_EQ(got.cornerFlags[c], 0);
            }
            EXPECT_EQ(got.flags & 1, 0) << "flat, as the tree shades its leaves";
        }
    }
    ASSERT_GT(trunk->faces.size(), 50u);
    ASSERT_EQ(trunk->vertices.size(), 3 * trunk->faces.size());
    const SBoundingBox& b = data.bounds;
    for (const C3dVector& v : trunk->vertices)
        ASSERT_TRUE(v.x >= b.min.x && v.x <= b.max.x && v.y >= b.min.y && v.y <= b.max.y && v.z >= b.min.z &&
                    v.z <= b.max.z);
    // Unlike the metaballs, the trunk may have a few inward faces, fewer than one in fifty: at
    // 1000 faces up to 19 pass. The earlier check for more than 50 faces keeps the quotient at 1
    // or above.
    EXPECT_LT(InwardFaces(*trunk), int(trunk->faces.size() / 50)) << "the faces' fronts look outwards";
    EXPECT_EQ(trunk->faces[1].vertex[0], 3);
    EXPECT_EQ(trunk->faces[1].flags, 0x21);
    FreeMeshes(out);

    // Shift held: the trunk alone. The trunk alone when only it is wanted.
    gBlobShiftDown = [] { return true; };
    ASSERT_EQ(ConvertTreeToMeshes(&tree, out, 0.3f, true, true), kNoErr);
    ASSERT_EQ(out.Used(), 1u);
    EXPECT_STREQ((*out[0])->Name(), "Trunk");
    FreeMeshes(out);
    gBlobShiftDown = [] { return false; };
    // The first flag asks for the trunk and the second for the leaves, so this call gives the
    // leaves alone.
    ASSERT_EQ(ConvertTreeToMeshes(&tree, out, 0.3f, false, true), kNoErr);
    ASSERT_EQ(out.Used(), 1u);
    EXPECT_STREQ((*out[0])->Name(), "Leaves");
    FreeMeshes(out);

    // A tree without leaves: an empty "Leaves" mesh.
    const C3dTreeParms bare = SmallTree(0);
    C3dTree noLeaves;
    ASSERT_EQ(noLeaves.Generate(&bare), 0);
    // Called even without a material, because the leaf mesh is missing until this call has been
    // made.
    ASSERT_EQ(noLeaves.SetMeshMaterial(nullptr), 0);
    ASSERT_EQ(ConvertTreeToMeshes(&noLeaves, out, 0.3f, false, true), kNoErr);
    ASSERT_EQ(out.Used(), 1u);
    auto* empty = dynamic_cast<C3dTriangleMesh*>(*out[0]);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->vertices.size(), 0u);
    EXPECT_EQ(empty->faces.size(), 0u);
    FreeMeshes(out);
}

TEST_F(MeshConversionTest, ATreeWithoutDataOrLeafMeshIsRefused)
{
    gBlobShiftDown = [] { return false; };
    C3dObjectTable out;
    C3dTree empty;
    EXPECT_EQ(ConvertTreeToMeshes(&empty, out, 0.3f, true, true), kErrFailedCreation);
    // A null tree gets the same code as an empty one, whereas the metaball conversion answers
    // kErrInvalidParameter for a null group.
    EXPECT_EQ(ConvertTreeToMeshes(nullptr, out, 0.3f, true, true), kErrFailedCreation);
    const C3dTreeParms p = SmallTree(2);
    C3dTree grown;
    ASSERT_EQ(grown.Generate(&p), 0);
    ASSERT_EQ(grown.LeafMeshObject(), nullptr);
    EXPECT_EQ(ConvertTreeToMeshes(&grown, out, 0.3f, true, true), kErrFailedCreation) << "no leaf mesh to place";
    // The refused call had asked for the trunk as well, yet nothing was put in the table: a
    // missing leaf mesh stops the whole conversion.
    EXPECT_EQ(out.Used(), 0u);
    ASSERT_EQ(ConvertTreeToMeshes(&grown, out, 0.3f, true, false), kNoErr) << "the trunk needs none";
    EXPECT_EQ(out.Used(), 1u);
    FreeMeshes(out);
}
