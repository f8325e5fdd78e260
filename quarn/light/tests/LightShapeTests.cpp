/*
 * Checks the light volumes as geometry: the triangle mesh each one produces, the box it fills
 * under a matrix, and whether a newly made light counts as visible. The first two tests run tables
 * of factories, so every row gets a fresh light and no state passes between rows. Output
 * containers are filled with junk beforehand, which shows whether a call appends to them or starts
 * over: Tessellate appends, ExtendBounds replaces.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/light/Lights.h"

namespace {
class LightShapeTest : public PooledTest {};
} // namespace

TEST_F(LightShapeTest, MeshesHaveTheirCountsAndValidIndexes)
{
    struct Case {
        const char* what;
        // A plain function pointer, so each lambda must capture nothing and return exactly
        // C3dLight*; that is why the table rows cast the new object.
        C3dLight* (*make)();
        int32_t segments;
        size_t points, texCoords, triangles;
    };
    // The counts follow the segment number n. A cylinder has 2n + 2 points, 4n + 6 texture
    // coordinates and 4n triangles, so 8 gives 18, 38 and 32. A sphere has n(n - 1) + 2 points, (n
    // + 1)² texture coordinates and 2n(n - 1) triangles, so 4 gives 14, 25 and 24; with one
    // segment it adds nothing at all.
    const Case cases[] = {
        {"pyramid", [] { return static_cast<C3dLight*>(new C3dPyramidLight); }, 0, 5, 9, 6},
        {"cube", [] { return static_cast<C3dLight*>(new C3dCubeLight); }, 0, 8, 8, 12},
        {"cylinder 8", [] { return static_cast<C3dLight*>(new C3dCylinderLight); }, 8, 18, 38, 32},
        {"cylinder 0", [] { return static_cast<C3dLight*>(new C3dCylinderLight); }, 0, 2, 6, 0},
        {"cone 8", [] { return static_cast<C3dLight*>(new C3dConeLight); }, 8, 10, 10, 16},
        {"sphere 2", [] { return static_cast<C3dLight*>(new C3dSphereLight); }, 2, 4, 9, 4},
        {"sphere 4", [] { return static_cast<C3dLight*>(new C3dSphereLight); }, 4, 14, 25, 24},
        {"sphere 1", [] { return static_cast<C3dLight*>(new C3dSphereLight); }, 1, 0, 0, 0},
        {"parallel", [] { return static_cast<C3dLight*>(new C3dParallelLight); }, 8, 0, 0, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<C3dLight> light(c.make());
        std::vector<C3dVector> points{C3dVector(9, 9, 9)}, tex{C3dVector(9, 9, 0)};  // indexes follow what is there
        std::vector<SMeshBuilder> polygons;
        // The answer is false for every row, whether a mesh was added or not, so only the
        // container sizes tell the two apart.
        EXPECT_FALSE(light->Tessellate(points, tex, polygons, c.segments)) << c.what;
        EXPECT_EQ(points.size() - 1, c.points) << c.what;
        EXPECT_EQ(tex.size() - 1, c.texCoords) << c.what;
        EXPECT_EQ(polygons.size(), c.triangles) << c.what;
        for (const C3dVector& t : tex)
            EXPECT_FALSE(std::isnan(t.x) || std::isnan(t.y)) << c.what;
        // Every face turned outward: the mesh face normal (c - a) x (b - a) of each triangle
        // points away from the inside, so the enclosed volume a . (c x b) / 6 is not negative.
        double volume = 0.0;
        // Sums signed tetrahedra between the origin and each triangle. The third corner is called
        // d here because c already names the table row.
        for (const SMeshBuilder& p : polygons) {
            ASSERT_EQ(p.pointIndexes.size(), 3u);
            for (int32_t i : p.pointIndexes)
                EXPECT_TRUE(i >= 1 && size_t(i) < points.size()) << c.what;
            for (int32_t i : p.valueIndexes)
                EXPECT_TRUE(i >= 1 && size_t(i) < tex.size()) << c.what;
            const C3dVector& a = points[size_t(p.pointIndexes[0])];
            const C3dVector& b = points[size_t(p.pointIndexes[1])];
            const C3dVector& d = points[size_t(p.pointIndexes[2])];
            volume += (a.x * (d.y * b.z - d.z * b.y) + a.y * (d.z * b.x - d.x * b.z) + a.z * (d.x * b.y - d.y * b.x)) / 6.0;
        }
        EXPECT_GE(volume, 0.0) << c.what;  // 0 for the flat two-segment sphere
        ClearMeshBuilders(polygons);
    }
}

TEST_F(LightShapeTest, BoundsUnderAMatrixFollowTheSampledOutline)
{
    struct Case {
        const char* what;
        C3dLight* (*make)();
        SBoundingBox box;
    };
    const Case cases[] = {
        {"pyramid", [] { return static_cast<C3dLight*>(new C3dPyramidLight); }, {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}},
        {"cube", [] { return static_cast<C3dLight*>(new C3dCubeLight); }, {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}}},
        {"cylinder", [] { return static_cast<C3dLight*>(new C3dCylinderLight); }, {{-1, -1, -1}, {1, 1, 1}}},
        {"cone", [] { return static_cast<C3dLight*>(new C3dConeLight); }, {{-1, -1, -1}, {1, 1, 1}}},
        {"sphere", [] { return static_cast<C3dLight*>(new C3dSphereLight); }, {{-1, -1, -1}, {1, 1, 1}}},
    };
    C34Matrix moved;
    moved.Translate(10.0, 0.0, 0.0);
    for (const Case& c : cases) {
        std::unique_ptr<C3dLight> light(c.make());
        // Starts away from every expected box. Had the old contents been merged in, the pyramid
        // would report min.x 5 instead of 9.5 and max.y 6 instead of 0.5.
        SBoundingBox box{{5, 5, 5}, {6, 6, 6}};
        light->ExtendBounds(box, moved);
        EXPECT_NEAR(box.min.x, c.box.min.x + 10, 1e-12) << c.what << ": the box starts empty";
        EXPECT_NEAR(box.max.x, c.box.max.x + 10, 1e-12) << c.what;
        EXPECT_NEAR(box.min.y, c.box.min.y, 1e-12) << c.what;
        EXPECT_NEAR(box.max.y, c.box.max.y, 1e-12) << c.what;
        EXPECT_NEAR(box.min.z, c.box.min.z, 1e-12) << c.what;
        EXPECT_NEAR(box.max.z, c.box.max.z, 1e-12) << c.what;
    }
}

TEST_F(LightShapeTest, TheSkyLightsAreNeverShownAndTheFixedLightsAlways)
{
    C3dParallelLight parallel;
    C3dDistantLight distant;
    C3dClusterLight cluster;
    C3dSunLight sun;
    C3dHDRILight hdri;
    C3dSphereLight sphere;
    // Nothing is set on these lights, so the answers are those of a newly constructed object.
    EXPECT_TRUE(parallel.IsVisible());
    EXPECT_TRUE(distant.IsVisible());
    EXPECT_TRUE(cluster.IsVisible());
    EXPECT_FALSE(sun.IsVisible());
    EXPECT_FALSE(hdri.IsVisible());
    EXPECT_TRUE(sphere.IsVisible()) << "without a view companion an object is shown";
}
