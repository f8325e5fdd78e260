#include "quarn/geometry/PrimitiveShapes.h"

#include <gtest/gtest.h>

#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/TriangleCache.h"

namespace {

// Two triangles over four points of the unit square, one texture coordinate per point.
SCacheMesh SquareMesh()
{
    SCacheMesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    mesh.normals.assign(4, C3dVector(0, 1, 0));
    mesh.texCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh.polygons = {MakeIndexedTriangle(0, 1, 2, 0, 1, 2), MakeIndexedTriangle(0, 2, 3, 0, 2, 3)};
    return mesh;
}

} // namespace

TEST(FillTriangleCache, CopiesTheMeshWithCornersInOrderOrSwapped)
{
    for (bool swap : {false, true}) {
        STriangleCache cache;
        ASSERT_TRUE(FillTriangleCache(cache, SquareMesh(), swap));
        EXPECT_TRUE(cache.IsBuilt());
        EXPECT_EQ(cache.faces.count, 2u);
        EXPECT_EQ(cache.vertices.count, 4u);
        EXPECT_EQ(*cache.Vertex(2), C3dVector(1, 0, 1));
        EXPECT_EQ(cache.TexCoord(2)->y, 1.0f);
        const STriangleFace& f = *cache.Face(1);
        EXPECT_EQ(f.vertex[1], swap ? 3 : 2);
        EXPECT_EQ(f.texCoord[2], swap ? 2 : 3);
        EXPECT_EQ(f.normal[1], f.vertex[1]) << "a point's normal has the point's index";
    }
    SCacheMesh faceNormals = SquareMesh();
    faceNormals.normals = {{0, -1, 0}, {0, 1, 0}};
    faceNormals.faceNormals = {1, 0};
    STriangleCache cache;
    ASSERT_TRUE(FillTriangleCache(cache, faceNormals, false));
    EXPECT_EQ(cache.normals.count, 2u);
    EXPECT_EQ(cache.Face(0)->normal[2], 1);
    EXPECT_EQ(cache.Face(1)->normal[0], 0);
}

TEST(FillTriangleCache, AMeshThatNamesMissingEntriesFillsNothing)
{
    SCacheMesh badPoint = SquareMesh();
    badPoint.polygons[1].pointIndexes[2] = 4;
    SCacheMesh badTexture = SquareMesh();
    badTexture.polygons[0].valueIndexes[0] = -1;
    SCacheMesh shortPolygon = SquareMesh();
    shortPolygon.polygons[0].valueIndexes.pop_back();
    SCacheMesh badNormals = SquareMesh();
    badNormals.normals.pop_back();
    SCacheMesh badFaceNormal = SquareMesh();
    badFaceNormal.faceNormals = {0, 4};
    for (const SCacheMesh* mesh : {&badPoint, &badTexture, &shortPolygon, &badNormals, &badFaceNormal}) {
        STriangleCache cache;
        EXPECT_FALSE(FillTriangleCache(cache, *mesh, false));
        EXPECT_FALSE(cache.IsBuilt());
        EXPECT_EQ(cache.faces.count, 0u);
    }
}
