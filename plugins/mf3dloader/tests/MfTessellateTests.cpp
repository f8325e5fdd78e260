/*
 * Feeds hand-built 3DMF shapes to the converters and checks the vertices and polygons they append
 * to a PolygonAccumulator. Each case starts from a fresh fixture whose group has an identity
 * transform, so the expected coordinates follow from the input alone, with z negated on storing.
 * Several conversions may share one accumulator; corner indices then count from its first vertex,
 * not from the shape's. Caps depend on that order, as they are built from the cylinder or cone
 * converted before them.
 */
#include "plugins/mf3dloader/MfTessellate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct STessFixture {
    GroupFrame group;
    PolygonAccumulator a;
    STessFixture()
    {
        SetIdentity(group.transform);
        group.name[0] = 0;
    }
};

// Returns a reference that stays valid until the program ends: the static vector owns each object
// through a pointer, so growing it moves the pointers and not the objects. The type must be four
// characters, hence the space in "box ".
const MfQuadricObject& TessQuadric(const char (&type)[5], MfPoint3 o, MfPoint3 M, MfPoint3 m, MfPoint3 origin = {0, 0, 0})
{
    static std::vector<std::unique_ptr<MfQuadricObject>> kept;
    auto q = std::make_unique<MfQuadricObject>();
    q->type = MfCode(type);
    q->data = std::make_unique<MfQuadricData>();
    q->data->orientation = o, q->data->majorRadius = M, q->data->minorRadius = m, q->data->origin = origin;
    kept.push_back(std::move(q));
    return *kept.back();
}

size_t TessTriangles(const PolygonAccumulator& a)
{
    size_t n = 0;
    for (const auto& p : a.polygons)
        n += p.count == 3;
    return n;
}

// Copies the corner indices of one polygon. The result is empty for a slot that holds no corners,
// and a polygon number out of range throws.
std::vector<int32_t> TessCorners(const PolygonAccumulator& a, size_t polygon)
{
    const AccumPolygon& p = a.polygons.at(polygon);
    return std::vector<int32_t>(a.CornersOf(p), a.CornersOf(p) + p.count);
}

TEST(MfTessellate, TheUnitBoxHasItsFirstFaceInThePlaneZ0)
{
    STessFixture f;
    ASSERT_EQ(ConvertQuadric(TessQuadric("box ", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), &f.group, f.a), 0);
    ASSERT_EQ(f.a.vertices.size(), 8u);
    ASSERT_EQ(f.a.polygons.size(), 6u);
    const float expected[4][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int i = 0; i < 4; ++i) {
        const AccumVertex& v = f.a.vertices[size_t(TessCorners(f.a, 0)[size_t(i)])];
        EXPECT_EQ(v.x, expected[i][0]);
        EXPECT_EQ(v.y, expected[i][1]);
        // These four are all 0, and -0.0f equals 0.0f, so the negation itself is proved by vertex
        // 5 below.
        EXPECT_EQ(v.z, -expected[i][2]);
    }
    // Vertex 5 is O + o + M + m, stored with z negated.
    EXPECT_EQ(f.a.vertices[5].z, -1.0f);
}

TEST(MfTessellate, RingsAndCapsMakeTheirPolygons)
{
    STessFixture cylinder;
    ASSERT_EQ(ConvertQuadric(TessQuadric("cyln", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}), &cylinder.group, cylinder.a), 0);
    // Must follow the cylinder in the same group and accumulator. The value 3 asks for both caps;
    // they reuse the ring vertices, so the count stays at two rings of 40.
    ASSERT_EQ(ConvertCaps(3, MfCode("cyln"), &cylinder.group, cylinder.a), 0);
    ASSERT_EQ(cylinder.a.vertices.size(), 80u);
    // 40 side strips of two triangles make 80, and each cap is one polygon more: 82.
    ASSERT_EQ(cylinder.a.polygons.size(), 82u);
    EXPECT_EQ(TessTriangles(cylinder.a), 80u);
    // The two rings alternate in the vertex list: odd indices 1 to 79 lie at O + o, even indices 0
    // to 78 at O.
    EXPECT_EQ(TessCorners(cylinder.a, 80).front(), 1); // the ring at O + o first
    EXPECT_EQ(TessCorners(cylinder.a, 80).back(), 79);
    EXPECT_EQ(TessCorners(cylinder.a, 81).front(), 0);
    EXPECT_EQ(TessCorners(cylinder.a, 81).back(), 78);

    STessFixture cone;
    ASSERT_EQ(ConvertQuadric(TessQuadric("cone", {0, 0, 1}, {1, 0, 0}, {0, 1, 0}), &cone.group, cone.a), 0);
    ASSERT_EQ(ConvertCaps(2, MfCode("cone"), &cone.group, cone.a), 0);
    EXPECT_EQ(cone.a.vertices.size(), 41u);
    EXPECT_EQ(cone.a.polygons.size(), 40u); // a top cap is no cap of a cone
    EXPECT_EQ(cone.a.vertices[40].z, -1.0f); // the apex O + o

    // A disk after other geometry fans around its own centre.
    STessFixture disk;
    ASSERT_EQ(ConvertQuadric(TessQuadric("box ", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), &disk.group, disk.a), 0);
    ASSERT_EQ(ConvertQuadric(TessQuadric("disk", {}, {2, 0, 0}, {0, 2, 0}, {5, 5, 5}), &disk.group, disk.a), 0);
    EXPECT_EQ(disk.a.vertices.size(), 8u + 41u);
    EXPECT_EQ(disk.a.polygons.size(), 6u + 40u);
    // The disk's 41 vertices start at 8, after the box, and its centre comes last: 8 + 40 = 48.
    EXPECT_EQ(TessCorners(disk.a, 6)[1], 8 + 40);
    EXPECT_EQ(disk.a.vertices[48].x, 5.0f);
    // Caps without a cylinder or cone before them add nothing.
    STessFixture none;
    EXPECT_EQ(ConvertCaps(3, MfCode("cyln"), &none.group, none.a), 0);
    EXPECT_TRUE(none.a.polygons.empty());
}

TEST(MfTessellate, TheEllipsoidAndTheNurbPatchHaveFixedDensities)
{
    STessFixture e;
    ASSERT_EQ(ConvertQuadric(TessQuadric("elpd", {1, 0, 0}, {0, 1, 0}, {0, 0, 2}), &e.group, e.a), 0);
    // 1562 fits two poles and 39 rings of 40. The triangles agree: 2 * 40 at the poles and 38 * 40
    // * 2 between the rings give 3120.
    EXPECT_EQ(e.a.vertices.size(), 1562u);
    EXPECT_EQ(e.a.polygons.size(), 3120u);
    EXPECT_EQ(TessTriangles(e.a), 3120u);
    EXPECT_EQ(e.a.vertices[0].z, -2.0f);
    EXPECT_EQ(e.a.vertices[1].z, 2.0f);

    // A bilinear patch over knots 0..2 in u and 0..3 in v, weights 1.
    MfNurbPatchObject p;
    p.type = MfCode("nrbp");
    p.uOrder = p.vOrder = 2;
    p.columns = p.rows = 2;
    p.points = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
    // Each direction needs points plus order knots, here 2 + 2.
    p.uKnots = {0, 0, 2, 2};
    p.vKnots = {0, 0, 3, 3};
    STessFixture patch;
    ASSERT_EQ(ConvertNurbPatch(p, &patch.group, patch.a), 0);
    // A grid of 40 by 40 samples, with two triangles in each of its 39 * 39 cells: 3042.
    ASSERT_EQ(patch.a.vertices.size(), 1600u);
    EXPECT_EQ(patch.a.polygons.size(), 3042u);
    const AccumVertex& last = patch.a.vertices[1599];
    // The stored u and v are knot values, not scaled to 0..1, so the last sample holds the upper
    // ends 2 and 3.
    EXPECT_FLOAT_EQ(last.u, 2.0f);
    EXPECT_FLOAT_EQ(last.v, 3.0f);
    EXPECT_FLOAT_EQ(last.x, 1.0f);
    EXPECT_FLOAT_EQ(last.y, 1.0f);
    EXPECT_FLOAT_EQ(std::fabs(last.nz), 1.0f);
    EXPECT_EQ(last.flags, VertexAttributeValues::kUV | VertexAttributeValues::kNormal);

    // Zero weights have no point: the samples stay finite.
    for (auto& q : p.points)
        q.w = 0;
    STessFixture weightless;
    ASSERT_EQ(ConvertNurbPatch(p, &weightless.group, weightless.a), 0);
    for (const AccumVertex& v : weightless.a.vertices)
        ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.nx));
}

TEST(MfTessellate, ANurbCurveSamplesItsKnotRange)
{
    // A straight rational line from (0,0,0) to (4,0,0), the second point weighted 2 (stored
    // already multiplied by its weight).
    MfNurbCurveObject c;
    c.type = MfCode("nrbc");
    c.order = 2;
    c.points = {{0, 0, 0, 1}, {8, 0, 0, 2}};
    c.knots = {0, 0, 1, 1};
    STessFixture f;
    ASSERT_EQ(ConvertNurbCurve(c, &f.group, f.a), 0);
    ASSERT_EQ(f.a.vertices.size(), 40u);
    EXPECT_EQ(f.a.polygons.size(), 39u);
    EXPECT_FLOAT_EQ(f.a.vertices[0].x, 0.0f);
    // The end point is 8 divided by its weight 2.
    EXPECT_FLOAT_EQ(f.a.vertices[39].x, 4.0f);
    EXPECT_EQ(TessTriangles(f.a), 39u); // degenerate: (i, i+1, i+1)
    EXPECT_EQ(TessCorners(f.a, 0)[1], TessCorners(f.a, 0)[2]);
}

TEST(MfTessellate, MeshFacesKeepTheirSlotsAndRefuseForeignIndices)
{
    MfMeshObject m;
    m.type = MfCode("mesh");
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // Each face below is a corner count and a start in this list; a negative count marks a hole.
    // Face 3 starts at 9 and so reads 0, 2, 400.
    m.indices = {0, 1, 2, 0, 1, 2, 0, 2, 3, 0, 2, 400, 0, 1, 2, 3};
    m.faces = {{3, 0}, {-3, 3}, {3, 6}, {3, 9}, {4, 12}};
    STessFixture f;
    f.a.vertices.resize(2); // earlier geometry of the container
    ASSERT_EQ(ConvertMesh(m, &f.group, f.a), 0);
    ASSERT_EQ(f.a.polygons.size(), 5u);
    // Indices 0, 1, 2 move up by the two vertices already present. Refused faces leave an empty
    // polygon, so polygon numbers keep matching face numbers.
    EXPECT_EQ(TessCorners(f.a, 0), (std::vector<int32_t>{2, 3, 4}));
    EXPECT_TRUE(TessCorners(f.a, 1).empty()); // the hole is not cut
    EXPECT_TRUE(TessCorners(f.a, 3).empty()); // vertex 400 does not exist
    EXPECT_EQ(TessCorners(f.a, 4).size(), 4u);

    MfGeneralPolygonObject g;
    g.type = MfCode("gpgn");
    g.contours = {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, 0}, {1, 1, 1}}};
    STessFixture gf;
    ASSERT_EQ(ConvertGeneralPolygon(g, &gf.group, gf.a), 0);
    // The second contour adds no vertices but still takes a polygon slot.
    EXPECT_EQ(gf.a.vertices.size(), 4u);
    ASSERT_EQ(gf.a.polygons.size(), 2u);
    EXPECT_TRUE(TessCorners(gf.a, 1).empty());
}

TEST(MfTessellate, GroupTransformsApplyInnerFirst)
{
    GroupFrame outer, inner;
    SetIdentity(outer.transform);
    SetIdentity(inner.transform);
    inner.parent = &outer;
    MfFieldsObject scale, move;
    scale.values = {{2.0f}, {2.0f}, {2.0f}};
    move.values = {{1.0f}, {2.0f}, {3.0f}};
    ApplyTranslate(outer, move);
    ApplyScale(inner, scale);
    float x = 1, y = 1, z = 1;
    // Scaling first gives 2, 2, 2 and the outer move then 3, 4, 5; the other order would give 4,
    // 6, 8.
    TransformPoint(&inner, x, y, z);
    EXPECT_EQ(x, 3.0f);
    EXPECT_EQ(y, 4.0f);
    EXPECT_EQ(z, 5.0f);
    float nx = 0, ny = 3, nz = 0;
    TransformNormal(&inner, nx, ny, nz);
    // The normal comes back with length 1, unaffected by the move.
    EXPECT_FLOAT_EQ(ny, 1.0f);
}

} // namespace
