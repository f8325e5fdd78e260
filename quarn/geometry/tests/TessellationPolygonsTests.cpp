/*
 * Checks the triangle builders for the unit sphere, the cylinder and the cube. The subdivision
 * stores corner positions in the builder's own points, whereas the mesh functions fill shared
 * point and texture lists that triangles name by index. Expected counts and indexes are exact, so
 * a change of grid size or point order has to be carried into them.
 */
#include "quarn/geometry/TessellationPolygons.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Compares the corners in their exact order, so a rotated triangle fails too. The ASSERT leaves
// just this helper, and the calling test goes on.
void ExpectTriangle(const SMeshBuilder& polygon, int32_t a, int32_t b, int32_t c)
{
    ASSERT_EQ(polygon.pointIndexes.size(), 3u);
    EXPECT_EQ(polygon.pointIndexes[0], a);
    EXPECT_EQ(polygon.pointIndexes[1], b);
    EXPECT_EQ(polygon.pointIndexes[2], c);
}

// Every index names an entry of its list.
void ExpectIndexesInRange(const std::vector<SMeshBuilder>& polygons, size_t points, size_t texCoords)
{
    for (const SMeshBuilder& p : polygons) {
        ASSERT_EQ(p.valueIndexes.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            ASSERT_GE(p.pointIndexes[k], 0);
            ASSERT_LT(size_t(p.pointIndexes[k]), points);
            ASSERT_GE(p.valueIndexes[k], 0);
            ASSERT_LT(size_t(p.valueIndexes[k]), texCoords);
        }
    }
}

C3dVector Unit(C3dVector v)
{
    v.Normalize();
    return v;
}

void ExpectNear(const C3dVector& a, const C3dVector& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

} // namespace

TEST(TessellateQuad, SubdividesIntoRowsOfUprightThenInvertedTrianglesOnTheUnitSphere)
{
    const C3dVector a(2, 0, 0), b(0, 3, 0), c(0, 0, 0.5);
    std::vector<SMeshBuilder> one;
    TessellateQuad(a, b, c, one, 1);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].pointCount, 3u);
    EXPECT_TRUE(one[0].pointIndexes.empty());
    ExpectNear(one[0].points[0], C3dVector(1, 0, 0));
    ExpectNear(one[0].points[1], C3dVector(0, 1, 0));
    ExpectNear(one[0].points[2], C3dVector(0, 0, 1));

    std::vector<SMeshBuilder> two;
    TessellateQuad(a, b, c, two, 2);
    ASSERT_EQ(two.size(), 4u);
    // The midpoints come from the raw corners and are normalised afterwards: ab is half of (2, 0,
    // 0) + (0, 3, 0), which differs from the midpoint of the two unit vectors.
    const C3dVector ab = Unit(C3dVector(1, 1.5, 0)), ac = Unit(C3dVector(1, 0, 0.25)),
                    bc = Unit(C3dVector(1, 1.5, 0.25) - C3dVector(1, 0, 0));
    // (r0 i0), (r0 i1), inverted (r0 i1), (r1 i0).
    const C3dVector want[4][3] = {{Unit(a), ab, ac}, {ab, Unit(b), bc}, {ab, ac, bc}, {ac, bc, Unit(c)}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j)
            ExpectNear(two[k].points[j], want[k][j]);

    std::vector<SMeshBuilder> five;
    TessellateQuad(a, b, c, five, 5);
    // n steps give n * n triangles: rows of 9, 7, 5, 3 and 1 for n = 5.
    EXPECT_EQ(five.size(), 25u);
    for (const SMeshBuilder& p : five)
        for (const C3dVector& q : p.points)
            EXPECT_NEAR(q.Length(), 1.0, 1e-12);

    std::vector<SMeshBuilder> none;
    TessellateQuad(a, b, c, none, 0);
    EXPECT_TRUE(none.empty());

    // A plain clear() would empty the vector but keep its capacity, hence the second check below.
    ClearMeshBuilders(five);
    EXPECT_TRUE(five.empty());
    EXPECT_EQ(five.capacity(), 0u) << "the storage is released";
}

TEST(CacheMeshes, SphereMeshHasItsCountsFirstTriangleAndUnitPoints)
{
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    EXPECT_FALSE(TessellateSphereForCache(points, texCoords, polygons));
    // 63 columns of 62 points make 3906, and the two poles follow as 3906 and 3907. Triangle 0
    // joins a pole to the starts of columns 1 and 0 (62 and 0), triangle 1 the other pole to their
    // ends (61 and 123). Texture coordinates form their own 64 by 64 grid.
    EXPECT_EQ(points.size(), 3908u);
    EXPECT_EQ(texCoords.size(), 4096u);
    ASSERT_EQ(polygons.size(), 7812u);
    ExpectTriangle(polygons[0], 3906, 62, 0);
    ExpectTriangle(polygons[1], 3907, 61, 123);
    ExpectIndexesInRange(polygons, points.size(), texCoords.size());
    for (const C3dVector& p : points)
        EXPECT_NEAR(p.Length(), 1.0, 1e-12);
    ExpectNear(points[3906], C3dVector(0, 1, 0));
    ExpectNear(points[3907], C3dVector(0, -1, 0));
    EXPECT_EQ(texCoords[64 * 63 + 63].x, 1.0);
    EXPECT_EQ(texCoords[64 * 63 + 63].y, 1.0);
}

TEST(CacheMeshes, CylinderMeshHasItsCountsAndFans)
{
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    // The texture list comes first here, unlike in the sphere's call. Both have the same type, so
    // the compiler accepts them swapped.
    EXPECT_FALSE(TessellateCylinderForCache(texCoords, points, polygons));
    EXPECT_EQ(points.size(), 4034u);
    EXPECT_EQ(texCoords.size(), 4034u);
    // 64 rings of 63 points give 63 * 63 * 2 = 7938 side triangles, and the two fans add 63 each.
    // The last ring starts at 63 * 63 = 3969.
    ASSERT_EQ(polygons.size(), 8064u);
    ExpectTriangle(polygons[0], 4032, 0, 1);
    ExpectTriangle(polygons[1], 4033, 3970, 3969);
    ExpectIndexesInRange(polygons, points.size(), texCoords.size());
    EXPECT_EQ(polygons[5].valueIndexes, polygons[5].pointIndexes) << "texture indexes follow the points";
    EXPECT_NEAR(points[3969].y, 1.0, 1e-12) << "the top ring";
    EXPECT_EQ(texCoords[0].x, 1.0);
    EXPECT_EQ(texCoords[0].y, 1.0);
}

TEST(CacheMeshes, CubeTrianglesCarryTheirFacesOutwardNormal)
{
    std::vector<C3dVector> points, normals, texCoords;
    std::vector<SMeshBuilder> polygons;
    EXPECT_TRUE(TessellateCubeForCache(points, polygons, normals, texCoords));
    ASSERT_EQ(points.size(), 8u);
    ASSERT_EQ(normals.size(), 6u);
    ASSERT_EQ(texCoords.size(), 4u);
    ASSERT_EQ(polygons.size(), 12u);
    ExpectIndexesInRange(polygons, points.size(), texCoords.size());
    ExpectTriangle(polygons[10], 4, 1, 0);
    EXPECT_EQ(normals[size_t(CubeCacheNormalIndex(10))], C3dVector(0, -1, 0));
    for (uint32_t i = 0; i < 12; ++i) {
        const SMeshBuilder& p = polygons[i];
        // This is the sum of the corners, not divided by three: three corners at 0.5 along the
        // normal give 1.5, and an inward normal would give -1.5.
        const C3dVector centre = (points[p.pointIndexes[0]] + points[p.pointIndexes[1]] + points[p.pointIndexes[2]]);
        const C3dVector& n = normals[size_t(CubeCacheNormalIndex(i))];
        EXPECT_NEAR(C3dVector::Dot(centre, n), 1.5, 1e-12) << "triangle " << i << " lies on the face of its normal";
    }
    // Past the last triangle the answer is -1, so an index has to be below 12 before it is cast to
    // size_t.
    EXPECT_EQ(CubeCacheNormalIndex(12), -1);
}
