/*
 * Checks the making of random stones step by step: parameter draws, cube and sphere base meshes,
 * their deformation, and the finished result. Since the parameters are drawn at random, the tests
 * check ranges, counts and surface properties, or recompute the expected position from the base
 * vertex. Shared helpers verify that a surface is closed, evenly wound and facing outward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/StoneGenerator.h"

namespace {

class StoneGenerator : public PooledTest {
protected:
    // Every directed edge once and its reverse once: the surface is closed and consistently
    // wound.
    static void ExpectClosedAndWoundAlike(const C3dTriangleMesh& m)
    {
        // A face 0, 1, 2 enters the edges 0-1, 1-2 and 2-0, so its neighbour across the first must
        // enter 1-0. A hole leaves an edge without its reverse, and a flipped face enters one
        // direction twice.
        std::map<std::pair<int32_t, int32_t>, int> directed;
        for (const SMeshFace& f : m.faces)
            for (int k = 0; k < 3; ++k)
                ++directed[{f.vertex[k], f.vertex[(k + 1) % 3]}];
        for (const auto& [edge, count] : directed) {
            EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
            const auto back = directed.find({edge.second, edge.first});
            EXPECT_TRUE(back != directed.end() && back->second == 1) << edge.first << "-" << edge.second;
        }
    }
    // Face normals point away from the origin.
    static void ExpectOutward(C3dTriangleMesh& m)
    {
        // This fills the face normals read below, which is why the mesh is not const. The sign
        // test against the face centre works because the base shapes surround the origin.
        ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
        for (const SMeshFace& f : m.faces) {
            const C3dVector& a = m.vertices[size_t(f.vertex[0])];
            const C3dVector& b = m.vertices[size_t(f.vertex[1])];
            const C3dVector& c = m.vertices[size_t(f.vertex[2])];
            const C3dVector centre((a.x + b.x + c.x) / 3, (a.y + b.y + c.y) / 3, (a.z + b.z + c.z) / 3);
            EXPECT_GT(C3dVector::Dot(f.faceNormal, centre), 0.0);
        }
    }
};

TEST_F(StoneGenerator, ResolutionAndFoldComeFromTheirDraws)
{
    struct SCase {
        int32_t r1, r2, r3, n;
    } const cases[] = {{-1, -1, 5, 16}, {-1, 7, 0, 24}, {3, -1, -1, 32}, {0, 0, 0, 12}, {-5, -5, -5, 12}};
    // A positive first number gives 32, a positive second 24 and a positive third 16; with none
    // positive, zero included, the result is 12.
    for (const SCase& c : cases)
        EXPECT_EQ(StoneResolution(c.r1, c.r2, c.r3), c.n) << c.r1 << " " << c.r2 << " " << c.r3;
    EXPECT_EQ(FoldStoneDisplacement(901), 899);
    EXPECT_EQ(FoldStoneDisplacement(900), 900);
    // Values above 900 are mirrored back to 1800 - d, so 1200 becomes 600.
    EXPECT_EQ(FoldStoneDisplacement(1200), 600);
    for (int i = 0; i < 50; ++i) {
        const SStoneParameters p = DrawStoneParameters();
        EXPECT_TRUE(p.shape == 0 || p.shape == 1);
        EXPECT_GE(p.seed, 0);
        EXPECT_LE(p.seed, 32768);
        EXPECT_GE(p.blend, 0.66);
        EXPECT_LE(p.blend, 1.0);
        EXPECT_GE(p.amplitude, 250);
        EXPECT_LE(p.amplitude, 400);
        EXPECT_GE(p.frequency, 0.6);
        EXPECT_LE(p.frequency, 2.0);
    }
}

TEST_F(StoneGenerator, CubeBasesHaveTheirEdgeResolutionAndAreClosed)
{
    struct SCase {
        int32_t n, k;
    } const cases[] = {{12, 4}, {16, 4}, {24, 6}, {32, 8}};
    for (const SCase& c : cases) {
        C3dTriangleMesh m;
        ASSERT_EQ(BuildCubeBase(c.n, m), 0);
        // k counts the points along a cube edge, so each side has e * e quads.
        const int32_t e = c.k - 1;
        // Every quad gives two triangles, or four round a new centre vertex.
        const int32_t quads = 6 * e * e;
        // A quad split round a centre has two triangles more than a plain one and adds one vertex,
        // so half the surplus faces is the number of centres. For k = 4, 112 faces would mean (112
        // - 108) / 2 = 2 centres.
        const int32_t centres = (int32_t(m.FaceCount()) - 2 * quads) / 2;
        // Six sides of k * k points count the edge points more than once; subtracting 12k and
        // adding 8 corrects this, leaving 56 for k = 4.
        EXPECT_EQ(int32_t(m.VertexCount()) - centres, 6 * c.k * c.k - 12 * c.k + 8) << c.n;
        // The first ring lies along x at z = -1 with k points per edge.
        EXPECT_EQ(m.vertices[0].x, -1.0);
        EXPECT_EQ(m.vertices[size_t(e)].x, 1.0);
        EXPECT_EQ(m.vertices[size_t(e)].z, -1.0);
        EXPECT_NEAR(m.vertices[1].x, 2.0 / e - 1.0, 1e-12);
        ExpectClosedAndWoundAlike(m);
        ExpectOutward(m);
    }
}

TEST_F(StoneGenerator, SphereBaseHasItsSegmentsAndBands)
{
    C3dTriangleMesh m;
    ASSERT_EQ(BuildSphereBase(m, 32), 0);
    // The 16 bands consist of a fan of 32 triangles at each pole and 14 bands of quads, with 15
    // rings between them.
    const int32_t fans = 2 * 32, quads = 14 * 32;
    const int32_t centres = (int32_t(m.FaceCount()) - fans - 2 * quads) / 2;
    EXPECT_EQ(int32_t(m.VertexCount()) - centres, 2 + 15 * 32);
    EXPECT_NEAR(m.vertices[0].y, -1.0, 1e-12);
    EXPECT_NEAR(m.vertices[size_t(1 + 15 * 32)].y, 1.0, 1e-12);
    // Ring 1 at latitude pi / 16 above the pole.
    EXPECT_NEAR(m.vertices[1].y, std::sin(3.14159265358979 / 16 - 1.5707963268), 1e-9);
    ExpectClosedAndWoundAlike(m);
    ExpectOutward(m);
}

TEST_F(StoneGenerator, DeformationPutsVerticesOnTheDisplacedSphereByTheBlend)
{
    for (double blend : {1.0, 0.66}) {
        C3dTriangleMesh base;
        ASSERT_EQ(BuildCubeBase(16, base), 0);
        C3dTriangleMesh m;
        ASSERT_EQ(BuildCubeBase(16, m), 0);
        // DeformStone moves vertices in place, so base keeps the starting position of each vertex
        // for the comparison.
        m.vertices = base.vertices;
        ASSERT_EQ(DeformStone(m, 1234, 300, 1.1, blend), 0);
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            C3dVector u = base.vertices[i];
            u.Normalize();
            const int32_t d = StoneDisplacement(1234, 300, 1.1, u);
            EXPECT_GE(d, 0);
            EXPECT_LE(d, 900);
            // The displacement shrinks the radius: d = 0 leaves 1, and d = 512 gives 0.5. With a
            // blend of 0.66, 0.34 of the original position is kept.
            const double a = (1024.0 - d) / 1024.0;
            // x and z are not squashed.
            const double keep = 1.0 - blend;
            EXPECT_NEAR(m.vertices[i].x, keep * base.vertices[i].x + blend * a * u.x, 1e-12);
            EXPECT_NEAR(m.vertices[i].z, keep * base.vertices[i].z + blend * a * u.z, 1e-12);
        }
    }
}

TEST_F(StoneGenerator, AStoneIsASmoothedSolidStone)
{
    // Each call draws new parameters, so several stones are made, each in an empty mesh.
    for (int i = 0; i < 4; ++i) {
        C3dTriangleMesh m;
        ASSERT_EQ(GenerateStone(m), 0);
        EXPECT_GT(m.FaceCount(), 0u);
        EXPECT_TRUE(m.IsClosed());
        EXPECT_EQ(m.SubTypeCode(), FourCC("stne"));
        EXPECT_TRUE(m.IsSmoothed());
        EXPECT_TRUE(m.FaceTableBuilt());
        EXPECT_GT(m.NormalCount(), 0u);
        EXPECT_LT(m.bounds.max.x, 1.1);
        EXPECT_GT(m.bounds.min.x, -1.1);
        // Counts the edges independently of the mesh's own closed flag.
        ExpectClosedAndWoundAlike(m);
    }
}

} // namespace
