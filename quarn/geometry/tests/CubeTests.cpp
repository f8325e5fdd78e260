/*
 * Checks a unit cube centred on the origin, with faces at -0.5 and 0.5 on each axis, by sending it
 * rays, points and mesh requests. Ray distances are multiples of the direction vector, not
 * lengths. The ray's id ties calls together: a second call with the same id is answered from the
 * hit the cube holds, so tests that want a new computation pass a new id or use a new cube. Mesh
 * tests compare the tessellated polygons and the triangle cache, which order corners differently.
 */
#include "quarn/geometry/3dCube.h"

#include <gtest/gtest.h>

#include "quarn/geometry/tests/ShapeTestRays.h"
#include "quarn/scene/TriangleCache.h"

namespace {

class CubeTest : public ShapeRayTest {
protected:
    C3dCube cube_;
};

} // namespace

TEST_F(CubeTest, AnAxisRayCrossesOnlyTheFacesOfItsAxis)
{
    const C3dVector axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -2}};
    uint32_t id = 1;
    for (const C3dVector& d : axes) {
        // Starts three directions back, shifted off the axes so that no edge is met. For d = (0,
        // 0, -2) the origin is (0.1, 0.2, 6.3), which enters z = 0.5 at 2.9 and leaves z = -0.5 at
        // 3.4.
        const C3dVector origin(-3 * d.x + 0.1, -3 * d.y + 0.2, -3 * d.z + 0.3);
        SRay ray = MakeRay(origin, d, id++);
        ASSERT_TRUE(cube_.IntersectNearest(ray)) << d;
        C3dVector unit = d;
        unit.Normalize();
        EXPECT_EQ(ray.hit.objectNormal, C3dVector(-unit.x, -unit.y, -unit.z)) << d << ": the face met first";
        cube_.Crossings().RemoveAll();
        cube_.IntersectAll(ray);
        // Must be an ASSERT, because the next lines index both entries.
        ASSERT_EQ(cube_.Crossings().Used(), 2u) << d;
        EXPECT_LT(cube_.Crossings()[0]->distance, cube_.Crossings()[1]->distance);
        EXPECT_EQ(cube_.Crossings()[1]->hit.objectNormal, unit) << d << ": leaves through the opposite face";
    }
}

TEST_F(CubeTest, ADirectionComponentAtMostAMillionthNeverCrossesThatAxisFaces)
{
    struct Case {
        double dx;
        bool hits;
    } const cases[] = {{1e-6, false}, {-1e-6, false}, {2e-6, true}};
    for (const Case& c : cases) {
        // A new cube for each case, since these rays pass no id of their own and a held result
        // must not answer the next one.
        C3dCube cube;
        // Starts just inside the +x face; only the +x face could stop it before it leaves in z.
        SRay ray = MakeRay(C3dVector(0.5 - 1e-7, 0, -0.4), C3dVector(c.dx, 0, 0.01));
        // Mirrors the start to just inside the -x face, the one a negative dx moves toward.
        if (c.dx < 0)
            ray.origin.x = -ray.origin.x;
        EXPECT_EQ(cube.IntersectNearest(ray), c.hits) << c.dx;
        if (c.hits) {
            EXPECT_EQ(ray.hit.objectNormal, C3dVector(1, 0, 0));
        }
    }
}

TEST_F(CubeTest, AnEdgeCrossingBelongsToTheFaceTestedFirst)
{
    // At distance 0.5 the ray is at (0.5, 0.5, 0), on the +x and +y faces at once, so only the
    // order of testing decides.
    SRay ray = MakeRay(C3dVector(1, 1, 0), C3dVector(-1, -1, 0));
    ray.wantsTexture = 1;
    ASSERT_TRUE(cube_.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 0.5);
    EXPECT_EQ(ray.hit.objectNormal, C3dVector(1, 0, 0)) << "x before y";
    EXPECT_EQ(ray.hit.tangentU, C3dVector(0, 0, 1)) << "the x face's mapping";
}

TEST_F(CubeTest, AHeldHitMustLieStrictlyInsideTheRangeAFreshOneMayLieOnTheFarLimit)
{
    SRay ray = MakeRay(C3dVector(0.1, 0.2, -5), C3dVector(0, 0, 1), 3);
    ray.wantsTexture = 1;
    ray.farLimit = 2.0;
    // The face lies at 4.5, beyond the far limit of 2. The call fails but still records that
    // distance in the ray and in the cube, which the later calls with id 3 rely on.
    EXPECT_FALSE(cube_.IntersectNearest(ray));
    EXPECT_EQ(ray.nearestLimit, 4.5);
    EXPECT_EQ(*cube_.SavedHitDistance(), 4.5);
    // Puts the held 4.5 exactly on the near limit, then exactly on the far limit; both are
    // refused.
    for (const auto& [nearLimit, farLimit] : {std::pair{4.5, 6.0}, std::pair{2.0, 4.5}}) {
        ray.nearLimit = nearLimit;
        ray.farLimit = farLimit;
        EXPECT_FALSE(cube_.IntersectNearest(ray)) << nearLimit << " " << farLimit;
    }
    ray.nearLimit = 2.0;
    ray.farLimit = 6.0;
    ASSERT_TRUE(cube_.IntersectNearest(ray));
    EXPECT_EQ(ray.hitDistance, 4.5);
    EXPECT_EQ(ray.hit.objectPoint, C3dVector(0.1, 0.2, -0.5));
    EXPECT_DOUBLE_EQ(ray.hit.u, 0.6) << "the held texture values are replayed";
    EXPECT_EQ(ray.hit.objectNormal, C3dVector(0, 0, -1));

    SRay fresh = MakeRay(C3dVector(0.1, 0.2, -5), C3dVector(0, 0, 1), 4);
    fresh.farLimit = 4.5;
    ASSERT_TRUE(cube_.IntersectNearest(fresh));
    EXPECT_EQ(fresh.hitDistance, 4.5);
}

TEST_F(CubeTest, AllCrossingsAreAddedOnlyInPairsNearerFirst)
{
    SRay miss = MakeRay(C3dVector(2, 2, -5), C3dVector(0, 0, 1));
    // True does not mean a hit here: the list stays empty, so callers have to look at the count.
    EXPECT_TRUE(cube_.IntersectAll(miss));
    EXPECT_EQ(cube_.Crossings().Used(), 0u);
    // Enters z = 0.5 at 4.5 with x = 0.45, then reaches x = 0.5 at 5.0, before z = -0.5 would come
    // at 5.5.
    SRay through = MakeRay(C3dVector(0, 0, 5), C3dVector(0.1, 0, -1));
    EXPECT_TRUE(cube_.IntersectAll(through));
    ASSERT_EQ(cube_.Crossings().Used(), 2u);
    EXPECT_EQ(cube_.Crossings()[0]->distance, 4.5);
    EXPECT_EQ(cube_.Crossings()[1]->distance, 5.0) << "leaves through the x face before z = -0.5";
    EXPECT_EQ(cube_.Crossings()[1]->hit.objectNormal, C3dVector(1, 0, 0));
}

TEST_F(CubeTest, InsideValueAndTextureMapping)
{
    // The coordinate farthest from the centre decides: 1 - 2 * 0.3 = 0.4. On a face the value is
    // 0, and the point no longer counts as inside.
    EXPECT_NEAR(cube_.InsideValue(C3dVector(0.3, 0.3, 0.1)), 0.4, 1e-12);
    EXPECT_EQ(cube_.InsideValue(C3dVector(0, 0, 0)), 1.0);
    EXPECT_EQ(cube_.InsideValue(C3dVector(0.5, 0, 0)), 0.0);
    EXPECT_FALSE(cube_.IsInside(C3dVector(0.5, 0, 0)));
    EXPECT_TRUE(cube_.IsInside(C3dVector(0.49, -0.49, 0.49)));

    double u = 0, v = 0;
    C3dVector tu, tv;
    // On an x face u is z + 0.5 and v is y + 0.5. With -1 as the last argument the face is found
    // from the point itself.
    cube_.PointToUV(C3dVector(0.5, 0.2, -0.1), u, v, tu, tv, -1);
    EXPECT_NEAR(u, 0.4, 1e-12);
    EXPECT_NEAR(v, 0.7, 1e-12);
    cube_.PointToUV(C3dVector(0.1, -0.5, 0.3), u, v, tu, tv, -1);
    EXPECT_NEAR(v, 0.8, 1e-12) << "a y face maps z to v";
    C3dVector p;
    // Undoes the x face's mapping: z = 0.75 - 0.5 and y = 0.25 - 0.5, with 2 choosing the +x face.
    cube_.UVToPoint(0.75, 0.25, p, 2);
    EXPECT_EQ(p, C3dVector(0.5, -0.25, 0.25));
}

TEST_F(CubeTest, TessellateMakesTwelveTrianglesOverEightCorners)
{
    C34Matrix& m = cube_.GetTransform().mainMatrix;
    // The matrix is written directly, so the valid bits are cleared and the parts derived from it
    // again before the cube is used.
    m.m[3][0] = 10.0;
    cube_.GetTransform().validBits = 0;
    cube_.GetTransform().MainMatrixToParts();
    std::vector<C3dVector> points, texCoords;
    std::vector<SMeshBuilder> polygons;
    // False is the success answer: the vectors are filled. Corners are shared between faces, but
    // texture values are not, giving 6 * 4 = 24 of them.
    EXPECT_FALSE(cube_.Tessellate(points, texCoords, polygons, 32));
    ASSERT_EQ(points.size(), 8u);
    EXPECT_EQ(texCoords.size(), 24u);
    ASSERT_EQ(polygons.size(), 12u);
    EXPECT_EQ(points[2], C3dVector(10.5, 0.5, 0.5));
    // Wound outward: the +z face's second triangle.
    EXPECT_EQ(polygons[5].pointIndexes, (std::vector<int32_t>{1, 2, 6}));
    // Polygon 5 belongs to face 5 / 2 = 2, whose four texture values are numbers 8 to 11.
    EXPECT_EQ(polygons[5].valueIndexes, (std::vector<int32_t>{11, 10, 9}));
    EXPECT_EQ(texCoords[22], C3dVector(1, 0.5, 0));
}

TEST_F(CubeTest, TheCacheStoresCornersOneThreeTwoWithTheFacesNormal)
{
    ASSERT_TRUE(cube_.BuildStaticGeometry(1.0f));
    STriangleCache* cache = cube_.TriangleCache();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->faces.count, 12u);
    EXPECT_EQ(cache->vertices.count, 8u);
    EXPECT_EQ(cache->normals.count, 6u);
    EXPECT_EQ(cache->texCoords.count, 4u);
    const STriangleFace& face = *cache->Face(10);  // (4, 1, 0) of the y = -0.5 face
    // The polygon (4, 1, 0) is stored as (4, 0, 1), the last two corners swapped; the texture
    // indexes must follow the same swap.
    EXPECT_EQ(face.vertex[0], 4);
    EXPECT_EQ(face.vertex[1], 0);
    EXPECT_EQ(face.vertex[2], 1);
    EXPECT_EQ(face.texCoord[1], 2);
    EXPECT_EQ(face.texCoord[2], 3);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(*cache->Normal(uint32_t(face.normal[k])), C3dVector(0, -1, 0));
}
