/*
 * Checks the rebuilding of crease normals from the arithmetic up: arctangent and normalising, the
 * per-face normals and corner weights, the merge table's tolerance, and finally whole rebuilds.
 * The rebuilds run on a closed octahedron whose links and per-corner normal indices the fixture
 * sets up. A creaser has to be given coordinates, normals and triangulation through SetupCreaser
 * before it computes anything. A split rebuild then writes the replaced indices into a block, and
 * applying that block exchanges them back.
 */
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFCreaser.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/tests/OpenEdges.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace yqk;

// The five fixed cases allow only rounding error, while the sweep over the other angles allows the
// approximation's 0.005 radians.
TEST(UMFCreaserRebuild, ApproxAtan2IsExactAtTheAxesAndDiagonals)
{
    struct Case {
        float y, x, expected;
    };
    for (const Case& c : {Case{1, 1, 0.7853982f}, Case{1, 0, 1.5707964f}, Case{0, -1, 3.1415927f},
                          Case{-1, 1, -0.7853982f}, Case{-1, -1, -2.3561945f}}) {
        SCOPED_TRACE(testing::Message() << c.y << ", " << c.x);
        EXPECT_NEAR(ApproxAtan2(c.y, c.x), c.expected, 2e-7f);
    }
    // Elsewhere within the approximation's error of the true angle.
    for (float a = -3.1f; a < 3.1f; a += 0.1f)
        EXPECT_NEAR(ApproxAtan2(std::sin(a) * 3.0f, std::cos(a) * 3.0f), a, 0.005f) << a;

    // A zero vector has no direction, and NormaliseVector answers with x = 1 for it instead of
    // dividing by zero. (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
    Float3 zero{0, 0, 0}, v{3, 0, 4};
    NormaliseVector(zero);
    NormaliseVector(v);
    EXPECT_EQ(zero.x, 1.0f);
    EXPECT_NEAR(v.x, 0.6f, 1e-6f);
    EXPECT_NEAR(v.z, 0.8f, 1e-6f);
}

// A closed octahedron with crease normals, its six corners at the unit axes (T on top).
struct UMFCreaserOctahedron {
    // The owner is declared first because the reference below binds to what it holds. Members are
    // destroyed in reverse, so the normals go while the triangulation they are attached to still
    // exists.
    std::unique_ptr<DuTriang> own{new DuTriang(-1, -1, 16)};
    DuTriang& triang = *own;
    DuCreaseNorm normals;
    DynArray<Float3> coords;
    std::vector<DuFace*> faces;
    std::vector<DuVertex*> vertices;

    UMFCreaserOctahedron()
    {
        // The per-corner indices live in the face records, so the normals are attached before the
        // pools for those records are created.
        normals.AttachNormals(&triang);
        triang.CreatePools();
        const Float3 at[6] = {{0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1}};
        for (int i = 0; i < 6; ++i) {
            vertices.push_back(triang.AddVertex(0, i));
            coords.Append(at[i]);
        }
        // The corners turn so that each normal points outwards: (5, 1, 2) spans the points (0, 0,
        // 1), (1, 0, 0), (0, 1, 0) and gives (1, 1, 1) before normalising.
        const int corners[8][3] = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 1, 4},
                                   {5, 1, 2}, {5, 2, 3}, {5, 3, 4}, {5, 4, 1}};
        OpenEdges open;
        for (const auto& c : corners) {
            DuFace* f = triang.AddFace(0, int32_t(faces.size()));
            for (int k = 0; k < 3; ++k)
                f->v[k] = vertices[size_t(c[k])];
            // Pairs each edge with the one waiting from an earlier face; after the eighth face the
            // surface is closed.
            LinkToOpenEdges(triang, f, open);
            faces.push_back(f);
        }
    }

    // Every corner's normal, by value.
    std::vector<std::array<float, 3>> CornerNormals()
    {
        std::vector<std::array<float, 3>> out;
        for (DuFace* f : faces)
            for (int k = 0; k < 3; ++k) {
                const Float3& n = normals.normals[normals.NormalIndices(f)[k]];
                out.push_back({n.x, n.y, n.z});
            }
        return out;
    }
    std::vector<int32_t> CornerIndices()
    {
        std::vector<int32_t> out;
        for (DuFace* f : faces)
            for (int k = 0; k < 3; ++k)
                out.push_back(normals.NormalIndices(f)[k]);
        return out;
    }
    // A reference whose origin is the vertex.
    DuRef From(int vertex)
    {
        // A reference names the edge opposite a corner and starts at the corner after that one. A
        // vertex at corner 0 is therefore the origin of slot 2, which is PrevCorner(0). The answer
        // is 0 if no face uses the vertex.
        for (DuFace* f : faces)
            for (int k = 0; k < 3; ++k)
                if (f->v[k] == vertices[size_t(vertex)])
                    return MakeRef(f, PrevCorner(k));
        return 0;
    }
};

TEST(UMFCreaserRebuild, FaceDataWeighsCornersByTheirAnglesAndSkipsDegenerateFaces)
{
    UMFCreaserOctahedron o;
    UMFCreaser creaser;
    creaser.SetupCreaser(&o.coords, &o.normals, &o.triang, 0.01f);
    struct Case {
        std::array<Float3, 3> at;
        Float3 normal;
        std::array<float, 3> weights;
    };
    // An eighth of a turn, so the right angle in the first case weighs 2q and the other two q
    // each. The third triangle has legs 2 and 1, with angles atan(1/2) = 0.4636 and atan(2) =
    // 1.1071. The collinear one gets weights of 0 and adds nothing to a sum, and the sliver gets
    // equal weights.
    const float q = 0.7853982f;
    const Case cases[] = {
        {{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}, {0, 0, 1}, {2 * q, q, q}},
        {{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}}, {0, 0, 1}, {0, 0, 0}},  // collinear
        {{{{0, 0, 0}, {0, 2, 0}, {0, 0, 1}}}, {1, 0, 0}, {2 * q, 0.4636476f, 1.1071487f}},
        {{{{0, 0, 0}, {1000, 0, 0}, {1000, 0.001f, 0}}}, {0, 0, 1}, {1, 1, 1}},  // a sliver corner
    };
    DuFace* f = o.faces[0];
    for (const Case& c : cases) {
        // Only the points of this one face are moved, each looked up by its vertex id.
        for (int k = 0; k < 3; ++k)
            o.coords[f->v[k]->id] = c.at[size_t(k)];
        creaser.ComputeFaceData(f);
        const UMFCreaser::FaceNormal& d = creaser.faceNormals[f->id];
        EXPECT_NEAR(d.normal.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(d.normal.y, c.normal.y, 1e-6f);
        EXPECT_NEAR(d.normal.z, c.normal.z, 1e-6f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(d.weight[k], c.weights[size_t(k)], 5e-4f) << k;  // within the arctangent's error
    }

    // The merge tolerance's cell factor: 1.73205 / (2 sin(angle / 2)), at most 512.
    struct Tolerance {
        float degrees, factor;
    };
    // 60 degrees gives 1.73205 / (2 * 0.5), the constant itself. 0.19 degrees would give about 522
    // and is held at 512.
    for (const Tolerance& t : {Tolerance{60.0f, 1.73205f}, Tolerance{2.0f, 49.6221f}, Tolerance{0.19f, 512.0f}}) {
        NormalTable table(o.normals.normals, 0.0f);
        table.SetMergeTolerance(t.degrees * 3.14159265f / 180.0f);
        EXPECT_NEAR(table.CellFactor(), t.factor, 1e-3f) << t.degrees;
        EXPECT_NEAR(table.Cosine(), std::cos(t.degrees * 3.14159265f / 180.0f), 1e-6f);
    }
}

TEST(UMFCreaserRebuild, AllCornersGetTheirGroupsNormalAndASplitRebuildsOnlyWhatChanged)
{
    // Eight distinct normals mean one for each face, six mean one for each vertex.
    struct Case {
        float creaseDegrees;
        size_t distinct;  // normals the corners use
    };
    // Neighbouring faces' normals lie about 70.5 degrees apart: a 60 degree crease keeps every
    // face's own normal; the plain creaser smooths each whole ring.
    for (const Case& c : {Case{60.0f, 8}, Case{0.0f, 6}}) {
        SCOPED_TRACE(c.creaseDegrees);
        UMFCreaserOctahedron o;
        std::unique_ptr<UMFCreaser> creaser;
        // The angle creaser takes a cosine. Neighbouring normals have the dot product 1/3, below
        // cos 60 = 0.5, so every edge is a crease.
        if (c.creaseDegrees > 0)
            creaser = std::make_unique<UMFAngleCreaser>(std::cos(c.creaseDegrees * 3.14159265f / 180));
        else
            creaser = std::make_unique<UMFCreaser>();
        creaser->SetupCreaser(&o.coords, &o.normals, &o.triang, 2.0f * 3.14159265f / 180);
        creaser->RebuildAllNormals();
        const auto normals = o.CornerNormals();
        const std::set<std::array<float, 3>> distinct(normals.begin(), normals.end());
        EXPECT_EQ(distinct.size(), c.distinct);
        if (c.distinct == 6)
            for (size_t i = 0; i < normals.size(); ++i) {
                // CornerNormals lists three entries per face, so entry 13 is corner 1 of face 4.
                // The corners lie on the unit sphere around the origin, which makes the position
                // itself the expected normal.
                const Float3& p = o.coords[o.faces[i / 3]->v[i % 3]->id];
                EXPECT_NEAR(normals[i][0], p.x, 1e-5f);
                EXPECT_NEAR(normals[i][2], p.z, 1e-5f) << "a smooth corner's normal points away from the centre";
            }

        // Nothing moved: the block is its length word alone.
        auto* history = new UMFHistory(&o.triang, true, true);
        history->SetCreaseNorm(&o.normals);
        DynArray<uintptr_t> block;
        // The first word counts the words after it and is written even when no corner changed.
        EXPECT_FALSE(creaser->RebuildSplitNormals(block, o.From(5), 8));
        ASSERT_EQ(block.count, 1);
        EXPECT_EQ(block[0], 0u);

        // The top moves sideways: the split rebuild around it must give every corner what a full
        // rebuild gives, and the block applied again must give the old indices back.
        const auto before = o.CornerIndices();
        o.coords[5] = {0.4f, 0.2f, 1.0f};
        // Emptied so that the length word stands at index 0 again.
        block.count = 0;
        EXPECT_TRUE(creaser->RebuildSplitNormals(block, o.From(5), 8));
        ASSERT_GT(block.count, 1);
        EXPECT_EQ(block[0], uintptr_t(block.count - 1));
        const auto split = o.CornerIndices();
        EXPECT_NE(split, before);
        // Indices are compared, not values: the full rebuild must find the entries the split
        // rebuild left in the table, not add equal ones under new numbers.
        creaser->RebuildAllNormals();
        EXPECT_EQ(o.CornerIndices(), split) << "the split rebuild reached every changed corner";
        // The block is applied without its length word. This works after the full rebuild because
        // that rebuild left the corners' indices unchanged.
        UMFHistory::ApplyNormalBlock(&o.normals, block.items + 1, block.count - 1, 8);
        EXPECT_EQ(o.CornerIndices(), before) << "the block undoes itself";
    }
}

}  // namespace
