// Marching cubes over metaballs: the cube tables against known cases, a lone metaball becoming a
// closed, outward-wound sphere of radius 0.5, the edge rule, an empty list, and a tree's wood
// polygonised through its element grid.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/BlobPolygonise.h"

namespace {

using BlobPolygoniseTriangle = std::array<int, 3>;

// A triangle turned so that its smallest edge comes first (the winding kept).
BlobPolygoniseTriangle Canonical(BlobPolygoniseTriangle t)
{
    while (t[0] != std::min({t[0], t[1], t[2]}))
        t = {t[1], t[2], t[0]};
    return t;
}

std::multiset<BlobPolygoniseTriangle> RowTriangles(int index)
{
    std::multiset<BlobPolygoniseTriangle> out;
    const int8_t* row = MarchingCubesTriangleTable()[index];
    for (int t = 0; row[t] >= 0; t += 3)
        out.insert(Canonical({row[t], row[t + 1], row[t + 2]}));
    return out;
}

class BlobPolygoniseTest : public PooledTest {
protected:
    // Checks that the triangles close up: every side is shared by exactly two triangles that run
    // it in opposite directions (vertices matched by position).
    static void ExpectClosedAndWound(const C3dMaterializer& m)
    {
        using Key = std::tuple<long, long, long>;
        const auto key = [](const C3dVector& p) {
            return Key(std::lround(p.x * 1e5), std::lround(p.y * 1e5), std::lround(p.z * 1e5));
        };
        std::map<std::pair<Key, Key>, int> sides;
        for (uint32_t t = 0; t + 2 < m.vertices.Used(); t += 3) {
            const Key k[3] = {key(*m.vertices[t]), key(*m.vertices[t + 1]), key(*m.vertices[t + 2])};
            // A triangle whose corners met at a grid point has no sides of its own.
            if (k[0] == k[1] || k[1] == k[2] || k[2] == k[0])
                continue;
            for (int s = 0; s < 3; ++s)
                ++sides[{k[s], k[(s + 1) % 3]}];
        }
        int open = 0, doubled = 0;
        for (const auto& [side, count] : sides) {
            const auto back = sides.find({side.second, side.first});
            open += back == sides.end() || back->second != count;
            doubled += count > 1;
        }
        EXPECT_EQ(open, 0) << "every side is met once the other way";
        EXPECT_EQ(doubled, 0);
    }
};

} // namespace

TEST_F(BlobPolygoniseTest, TheCubeTablesCutTheEdgesOfEachCaseAndKnownCasesGiveTheirTriangles)
{
    const uint16_t* edges = MarchingCubesEdgeTable();
    EXPECT_EQ(edges[0], 0);
    EXPECT_EQ(edges[1], 0x109);
    EXPECT_EQ(edges[3], 0x30A);
    EXPECT_EQ(edges[255], 0);
    struct {
        int index;
        std::multiset<BlobPolygoniseTriangle> triangles;
    } const known[] = {
        {1, {Canonical({0, 8, 3})}},
        {3, {Canonical({1, 8, 3}), Canonical({9, 8, 1})}},
        {254, {Canonical({0, 3, 8})}},
        {0, {}},
        {255, {}},
    };
    for (const auto& k : known)
        EXPECT_EQ(RowTriangles(k.index), k.triangles) << k.index;
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(edges[c], edges[255 - c]) << "a case and its complement cut the same edges";
        const int8_t* row = MarchingCubesTriangleTable()[c];
        int n = 0;
        uint16_t used = 0;
        while (n < 16 && row[n] >= 0)
            used = uint16_t(used | 1u << row[n++]);
        EXPECT_LE(n, 15) << c;
        EXPECT_EQ(n % 3, 0) << c;
        EXPECT_EQ(used, edges[c]) << c << ": the triangles lie on the cut edges, all of them";
    }
}

TEST_F(BlobPolygoniseTest, ALoneMetaballBecomesAClosedSphereOfRadiusAHalf)
{
    C3dBlob blob;
    ASSERT_TRUE(blob.IsValid());
    C3dBlobMaterializer m(C3dVector(-1, -1, -1), C3dVector(1, 1, 1), 25);
    m.blobs.push_back(&blob);
    ASSERT_EQ(m.Materialize(), 0);
    const uint32_t n = m.vertices.Used();
    ASSERT_GT(n, 300u);
    EXPECT_EQ(n % 3, 0u);
    EXPECT_EQ(m.normals.Used(), n);
    const double cell = 2.0 / 25;
    for (uint32_t i = 0; i < n; ++i) {
        const C3dVector& p = *m.vertices[i];
        const C3dVector& g = *m.normals[i];
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z), 0.5, 0.25 * cell) << i;
        EXPECT_GT(g.x * p.x + g.y * p.y + g.z * p.z, 0.0) << i << ": the normal points away from the blob";
        if (i % 3 == 0 && i + 2 < n) {
            // Wound outwards: the face normal agrees with the position.
            const C3dVector& b = *m.vertices[i + 1];
            const C3dVector& c = *m.vertices[i + 2];
            const C3dVector u(b.x - p.x, b.y - p.y, b.z - p.z), v(c.x - p.x, c.y - p.y, c.z - p.z);
            const C3dVector f(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
            EXPECT_GE(f.x * p.x + f.y * p.y + f.z * p.z, 0.0) << i;
        }
    }
    ExpectClosedAndWound(m);

    // Nothing to sum, or a box without extent: no triangles.
    C3dBlobMaterializer empty(C3dVector(-1, -1, -1), C3dVector(1, 1, 1), 12);
    ASSERT_EQ(empty.Materialize(), 0);
    EXPECT_EQ(empty.vertices.Used(), 0u);
    C3dBlobMaterializer flat(C3dVector(-1, 0, -1), C3dVector(1, 0, 1), 12);
    flat.blobs.push_back(&blob);
    ASSERT_EQ(flat.Materialize(), 0);
    EXPECT_EQ(flat.vertices.Used(), 0u);
}

TEST_F(BlobPolygoniseTest, AnEdgeIsCutWhereTheFieldCrossesAHalf)
{
    SMaterializerCell a, b;
    a.position[0] = 1.0f;
    b.position[0] = 2.0f;
    b.position[1] = 4.0f;
    SetSample(a, {{0.0f, 2.0f, 0.0f}, 0.4f, false});
    SetSample(b, {{1.0f, 0.0f, 0.0f}, 0.6f, true});
    const SMaterializerCell m = InterpolateEdge(a, b);
    const SMaterializerSample s = SampleOf(m);
    EXPECT_FLOAT_EQ(m.position[0], 1.5f);
    EXPECT_FLOAT_EQ(m.position[1], 2.0f);
    EXPECT_FLOAT_EQ(s.gradient[0], 0.5f);
    EXPECT_FLOAT_EQ(s.gradient[1], 1.0f);
    EXPECT_FLOAT_EQ(s.value, 0.5f);
    // Nearer the higher value: a quarter along from 0.45 to 0.65.
    SetSample(a, {{0, 0, 0}, 0.45f, false});
    SetSample(b, {{0, 0, 0}, 0.65f, true});
    EXPECT_FLOAT_EQ(InterpolateEdge(a, b).position[0], 1.25f);
}

// A tree's wood through its own element grid: only the elements of the point's cell count, a
// point beyond the grid's box counts those of the border cell, and the mesh lies in the box.
TEST_F(BlobPolygoniseTest, ATreesWoodIsPolygonisedThroughItsElementGrid)
{
    C3dTreeParms p;
    SetNewTreeParms(p);
    p.MinSegments = p.MaxSegments = 3;
    p.leafCount = 0;
    p.seed = 11;
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    const C3dTreeData& data = *tree.TreeData();
    ASSERT_TRUE(data.HasGrid());
    const SBoundingBox b = data.bounds;
    C3dTinyBlobMaterializer m(40, &data, b.min, b.max);
    ASSERT_EQ(m.Materialize(), 0);
    ASSERT_GT(m.vertices.Used(), 30u);
    EXPECT_EQ(m.vertices.Used() % 3, 0u);
    for (uint32_t i = 0; i < m.vertices.Used(); ++i) {
        const C3dVector& v = *m.vertices[i];
        EXPECT_TRUE(v.x >= b.min.x && v.x <= b.max.x && v.y >= b.min.y && v.y <= b.max.y && v.z >= b.min.z &&
                    v.z <= b.max.z)
            << i;
    }
    // The trunk's base: the field of the listed elements of its cell, summed.
    SMaterializerCell base;
    base.position[0] = 0.0f;
    base.position[1] = -1.0f;
    base.position[2] = 0.0f;
    int32_t c[3];
    data.CellOf(C3dVector(0, -1, 0), c);
    uint32_t count = 0;
    const uint32_t* listed = data.CellIndices(c[0], c[1], c[2], count);
    double sum = 0.0;
    for (uint32_t i = 0; i < count; ++i)
        sum += data.elements[listed[i]].object->Field(C3dVector(0, -1, 0));
    EXPECT_GT(sum, 0.5);
    EXPECT_DOUBLE_EQ(m.FieldAt(base), sum);
    // Far below the box: the border cell's elements, which do not reach that far.
    SMaterializerCell below = base;
    below.position[1] = float(b.min.y - 10.0);
    EXPECT_EQ(m.FieldAt(below), 0.0);
}
