#include "quarn/geometry/3dTriangleMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/MeshBuildParts.h"

namespace {

class MeshBoxTreeBuildTest : public PooledTest {
protected:
    // Builds the mesh's bounds, normals, face table, grid and tree with at most `threads` build
    // threads.
    static void BuildWith(C3dTriangleMesh& m, uint32_t threads, bool wide = true)
    {
        MeshBuildPartsLimit().store(threads);
        MeshBuildWideAllowed().store(wide);
        m.ComputeBounds();
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        ASSERT_EQ(m.RebuildFaceTable(), 0);
        MeshBuildPartsLimit().store(kMeshBuildPartsMost);
        MeshBuildWideAllowed().store(true);
    }
    void TearDown() override
    {
        MeshBuildPartsLimit().store(kMeshBuildPartsMost);
        MeshBuildWideAllowed().store(true);
        PooledTest::TearDown();
    }
};

// count small faces scattered through a box, in random order.
void MeshBoxTreeScatter(C3dTriangleMesh& m, size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> at(-100.0, 100.0), near(-0.5, 0.5);
    m.vertices.reserve(3 * count);
    m.faces.resize(count);
    for (size_t f = 0; f < count; ++f) {
        const C3dVector centre(at(rng), at(rng) * 0.3, at(rng));
        for (int k = 0; k < 3; ++k) {
            m.faces[f].vertex[k] = int32_t(m.vertices.size());
            m.vertices.emplace_back(centre.x + near(rng), centre.y + near(rng), centre.z + near(rng));
        }
    }
}

uint32_t MeshBoxTreeBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Walks both trees from the root in child order: the same children with the same boxes (bit for
// bit), the same nodes below them and the same faces in the same order in every leaf, whichever
// slots the nodes were given; and each table holds the nodes reached and no other (no slot of a
// node pulled up into its parent, nor one a build thread left unused).
void ExpectSameMeshTree(const C3dTriangleMesh& a, const C3dTriangleMesh& b)
{
    const SMeshTreeNode* na = a.BoxTreeNodes();
    const SMeshTreeNode* nb = b.BoxTreeNodes();
    ASSERT_NE(na, nullptr);
    ASSERT_NE(nb, nullptr);
    std::vector<std::pair<uint32_t, uint32_t>> stack{{0u, 0u}};
    size_t nodes = 0, faces = 0;
    while (!stack.empty()) {
        const auto [ia, ib] = stack.back();
        stack.pop_back();
        ++nodes;
        const SMeshTreeNode& x = na[ia];
        const SMeshTreeNode& y = nb[ib];
        for (uint32_t k = 0; k < SMeshTreeNode::kWidth; ++k) {
            for (int axis = 0; axis < 3; ++axis) {
                ASSERT_EQ(MeshBoxTreeBits(x.lo[axis][k]), MeshBoxTreeBits(y.lo[axis][k])) << "node " << nodes;
                ASSERT_EQ(MeshBoxTreeBits(x.hi[axis][k]), MeshBoxTreeBits(y.hi[axis][k])) << "node " << nodes;
            }
            ASSERT_EQ(x.Count(k), y.Count(k)) << "node " << nodes;
            if (x.Count(k) == 0) {
                ASSERT_EQ(x.First(k) == 0, y.First(k) == 0);
                if (x.First(k) != 0)
                    stack.emplace_back(x.Inner(k), y.Inner(k));
                continue;
            }
            for (uint32_t i = 0; i < x.Faces(k); ++i)
                ASSERT_EQ(x.LeafFace(k, i, a.BoxTreeFaces().data()), y.LeafFace(k, i, b.BoxTreeFaces().data()))
                    << "node " << nodes;
            faces += x.Faces(k);
        }
    }
    EXPECT_EQ(faces, a.BoxTreeFaces().size());
    EXPECT_GT(nodes, 1000u);
    EXPECT_EQ(a.BoxTreeNodeCount(), nodes);
    EXPECT_EQ(b.BoxTreeNodeCount(), nodes);
}

TEST_F(MeshBoxTreeBuildTest, ATreeBuiltOnSeveralThreadsIsTheTreeBuiltOnOne)
{
    // Large enough that the root's splits are gathered and partitioned by several threads and
    // the subtrees are shared out among them: scattered faces in random order (most of them
    // change sides at the first splits), and a height field in row order (long runs on one side).
    struct SCase {
        const char* what;
        bool scattered;
    };
    for (const SCase& c : {SCase{"scattered faces", true}, SCase{"height field", false}}) {
        SCOPED_TRACE(c.what);
        const auto fill = [&c](C3dTriangleMesh& m) {
            if (c.scattered) {
                MeshBoxTreeScatter(m, 300000, 7);
                return;
            }
            const int32_t n = 390, w = n + 1;
            for (int32_t j = 0; j < w; ++j)
                for (int32_t i = 0; i < w; ++i)
                    m.vertices.emplace_back(i, std::sin(i * 0.05) * std::cos(j * 0.07) * 8.0, j);
            for (int32_t j = 0; j < n; ++j)
                for (int32_t i = 0; i < n; ++i) {
                    SMeshFace f;
                    f.vertex[0] = j * w + i, f.vertex[1] = (j + 1) * w + i, f.vertex[2] = (j + 1) * w + i + 1;
                    m.faces.push_back(f);
                    f.vertex[1] = (j + 1) * w + i + 1, f.vertex[2] = j * w + i + 1;
                    m.faces.push_back(f);
                }
        };
        auto one = std::make_unique<C3dTriangleMesh>();
        auto several = std::make_unique<C3dTriangleMesh>();
        fill(*one);
        fill(*several);
        BuildWith(*one, 1);
        BuildWith(*several, kMeshBuildPartsMost);
        ASSERT_EQ(one->BoxTreeFaces().size(), one->faces.size());
        ExpectSameMeshTree(*one, *several);
    }
}

TEST_F(MeshBoxTreeBuildTest, TheWideBinningGivesTheTreeOfTheNarrowOne)
{
    // Where the processor has the wider vectors, the bins are gathered with them unless turned
    // off; either way the tree must be the same, box for box. Faces of every size, so that the
    // bins' boxes decide the splits, on one thread and on several.
    for (const uint32_t threads : {1u, kMeshBuildPartsMost}) {
        SCOPED_TRACE(threads);
        auto wide = std::make_unique<C3dTriangleMesh>();
        auto narrow = std::make_unique<C3dTriangleMesh>();
        MeshBoxTreeScatter(*wide, 120000, 11);
        for (size_t v = 0; v < wide->vertices.size(); v += 7)
            wide->vertices[v] = C3dVector(wide->vertices[v].x * 1.5, wide->vertices[v].y, wide->vertices[v].z * 1.5);  // some faces stretched far across
        // Faces the gathering of the faces' boxes must take as the narrow one does: extents that
        // overflow, sides beyond the floats' range or at its end, and faces that cannot be hit
        // (a corner not finite or outside the table, no normal).
        const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
        const C3dVector special[][3] = {
            {{1e300, 0, 0}, {-1e300, 1, 0}, {0, 0, 1}},       {{1e39, 2e39, 3e39}, {1e39, -2e39, 3e39}, {2e39, 0, 1}},
            {{3.4e38, 3e38, -3.4e38}, {3.3e38, 3.4e38, 1}, {0, 3.4e38, 2}}, {{5e3, 5e3, 5e3}, {5e3, 5e3, 5e3}, {5e3, 5e3, 5e3}},
            {{nan, 0, 0}, {1, 0, 0}, {0, 1, 0}},               {{0, 0, -inf}, {1, 0, 0}, {0, 1, 0}},
            {{-1e-41, 2e-45, 0}, {1e-41, 0, -0.0}, {0, -1e-41, 1e-41}},
        };
        for (const auto& corners : special) {
            SMeshFace f;
            for (int k = 0; k < 3; ++k) {
                f.vertex[k] = int32_t(wide->vertices.size());
                wide->vertices.push_back(corners[k]);
            }
            wide->faces.push_back(f);
        }
        for (const int32_t outside : {-1, int32_t(wide->vertices.size()), std::numeric_limits<int32_t>::max()}) {
            SMeshFace f;
            f.vertex[0] = 0, f.vertex[1] = outside, f.vertex[2] = 2;
            wide->faces.push_back(f);
        }
        narrow->vertices = wide->vertices;
        narrow->faces = wide->faces;
        BuildWith(*wide, threads, true);
        BuildWith(*narrow, threads, false);
        ExpectSameMeshTree(*wide, *narrow);
    }
}

TEST_F(MeshBoxTreeBuildTest, TreesBuiltAtOnceOnSeveralThreadsAreTheTreesBuiltAlone)
{
    // The build threads are the process's: builds started together share them, each its own tree.
    constexpr int kMeshes = 4;
    std::unique_ptr<C3dTriangleMesh> alone[kMeshes], together[kMeshes];
    for (int i = 0; i < kMeshes; ++i) {
        alone[i] = std::make_unique<C3dTriangleMesh>();
        together[i] = std::make_unique<C3dTriangleMesh>();
        MeshBoxTreeScatter(*alone[i], i == 0 ? 300000 : 60000 * size_t(i), uint32_t(11 + i));
        MeshBoxTreeScatter(*together[i], i == 0 ? 300000 : 60000 * size_t(i), uint32_t(11 + i));
        BuildWith(*alone[i], 1);
        together[i]->ComputeBounds();
        ASSERT_EQ(together[i]->RecomputeFlatNormals(false), 0);
    }
    int32_t codes[kMeshes] = {};
    std::vector<std::thread> builders;
    for (int i = 0; i < kMeshes; ++i)
        builders.emplace_back([&, i] { codes[i] = together[i]->RebuildFaceTable(); });
    for (std::thread& t : builders)
        t.join();
    for (int i = 0; i < kMeshes; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(codes[i], 0);
        ExpectSameMeshTree(*alone[i], *together[i]);
    }
}

} // namespace
