/*
 * Checks how an indexed mesh is copied into a triangle cache, and whether the bounding boxes of
 * the round shapes are both large enough and tight. The cache tests start from one small square
 * mesh and change a single property at a time, so a refusal can be traced to that change. The box
 * test compares ExtendBounds with a box grown point by point from a sampled surface under several
 * matrices.
 */
#include "quarn/geometry/PrimitiveShapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "quarn/geometry/3dCone.h"
#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/anim/tests/PooledTest.h"

namespace {

// Two triangles over four points of the unit square, one texture coordinate per point.
SCacheMesh SquareMesh()
{
    SCacheMesh mesh;
    mesh.points = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}};
    // One normal per point and no face normals, so a corner's normal index is its point index.
    mesh.normals.assign(4, C3dVector(0, 1, 0));
    mesh.texCoords = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    // The triangles share the diagonal from 0 to 2. Point and texture indexes agree, so a swap of
    // corners must show equally in both.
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
        // Swapping exchanges corners 1 and 2 and leaves corner 0: face 1 goes from 0, 2, 3 to 0,
        // 3, 2.
        EXPECT_EQ(f.vertex[1], swap ? 3 : 2);
        EXPECT_EQ(f.texCoord[2], swap ? 2 : 3);
        EXPECT_EQ(f.normal[1], f.vertex[1]) << "a point's normal has the point's index";
    }
    SCacheMesh faceNormals = SquareMesh();
    faceNormals.normals = {{0, -1, 0}, {0, 1, 0}};
    // Holds one normal index per face, used for its corners: face 0 takes normal 1 and face 1
    // takes normal 0. The number of normals then need not match the number of points.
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
    // The square has points 0 to 3, so 4 is the first index out of range. The other polygon is
    // still good, yet the whole mesh must be refused.
    badPoint.polygons[1].pointIndexes[2] = 4;
    SCacheMesh badTexture = SquareMesh();
    badTexture.polygons[0].valueIndexes[0] = -1;
    SCacheMesh shortPolygon = SquareMesh();
    // Leaves three points but only two texture indexes in the polygon.
    shortPolygon.polygons[0].valueIndexes.pop_back();
    SCacheMesh badNormals = SquareMesh();
    // Without face normals there must be a normal for each point; here three are left for four
    // points.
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

namespace {

// A turn about an axis, a stretch and a shift: a matrix that leaves no axis of a shape aligned.
C34Matrix TurnedStretched(double angle, const C3dVector& axis, const C3dVector& scale, const C3dVector& shift)
{
    // The rotation formula below holds only for an axis of unit length.
    C3dVector a = axis;
    a.Normalize();
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    const double r[3][3] = {{t * a.x * a.x + c, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y},
                            {t * a.x * a.y - s * a.z, t * a.y * a.y + c, t * a.y * a.z + s * a.x},
                            {t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, t * a.z * a.z + c}};
    const double k[3] = {scale.x, scale.y, scale.z};
    C34Matrix m;
    // Points are row vectors, so row i is where axis i goes. Scaling whole rows stretches the
    // shape along its own axes before the turn, which leaves the stretched axes oblique to the
    // box.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m.m[i][j] = k[i] * r[i][j];
    m.m[3][0] = shift.x;
    m.m[3][1] = shift.y;
    m.m[3][2] = shift.z;
    return m;
}

class RoundShapeBounds : public PooledTest {};

} // namespace

// Each round shape's box under a turned, stretched matrix holds every point of a fine sampling
// of its surface and is no wider than that sampling on any side.
TEST_F(RoundShapeBounds, EachBoxHoldsTheSurfaceUnderTheMatrixAndTouchesIt)
{
    C3dSphere sphere;
    C3dCone cone;
    C3dCylinder cylinder;
    C3dTorus ring, spindle;
    ring.SetMajorRadius(1.0);
    ring.SetMinorRadius(0.25);
    // The tube radius exceeds the ring radius, so the surface passes through its own axis: the
    // distance factor s in the sampler runs from -0.2 to 0.8.
    spindle.SetMajorRadius(0.3);
    spindle.SetMinorRadius(0.5);
    constexpr double kPi = 3.141592653589793;
    // Surface points at the parameters u, v in [0, 1].
    struct {
        const char* name;
        C3dObject* shape;
        // Plain function pointers take only lambdas without captures, so dimensions are repeated
        // as literals and must match the shapes above. The cone and cylinder samplers cover just
        // the side; an end disc lies within the hull of its rim and cannot widen the box.
        C3dVector (*point)(double u, double v);
    } const shapes[] = {
        {"sphere", &sphere,
         [](double u, double v) {
             return C3dVector(std::sin(kPi * v) * std::cos(2 * kPi * u), std::cos(kPi * v),
                              std::sin(kPi * v) * std::sin(2 * kPi * u));
         }},
        {"cone", &cone,
         [](double u, double v) { return C3dVector(v * std::cos(2 * kPi * u), 1.0 - 2.0 * v, v * std::sin(2 * kPi * u)); }},
        {"cylinder", &cylinder,
         [](double u, double v) { return C3dVector(std::cos(2 * kPi * u), 2.0 * v - 1.0, std::sin(2 * kPi * u)); }},
        {"ring torus", &ring,
         [](double u, double v) {
             const double s = 1.0 + 0.25 * std::sin(2 * kPi * v);
             return C3dVector(s * std::cos(2 * kPi * u), 0.25 * std::cos(2 * kPi * v), s * std::sin(2 * kPi * u));
         }},
        {"spindle torus", &spindle,
         [](double u, double v) {
             const double s = 0.3 + 0.5 * std::sin(2 * kPi * v);
             return C3dVector(s * std::cos(2 * kPi * u), 0.5 * std::cos(2 * kPi * v), s * std::sin(2 * kPi * u));
         }},
    };
    // The untransformed case comes first, then a mixed stretch, a nearly flat one with a factor of
    // 0.01, and a pure turn by 45 degrees.
    const C34Matrix matrices[] = {
        C34Matrix(),
        TurnedStretched(0.7, {1, 2, 3}, {2.0, 0.5, 1.3}, {10, -4, 2}),
        TurnedStretched(2.3, {-1, 0.2, 0.4}, {0.01, 3.0, 0.7}, {0, 0, 0}),
        TurnedStretched(kPi / 4, {0, 1, 0}, {1, 1, 1}, {-1, 1, 5}),
    };
    // The grid misses an extreme by at most half a step. For a full turn that is 1 - cos(pi /
    // 400), about 3e-5 of the radius, which fits within the 1e-4 allowed for tightness below.
    constexpr int kSteps = 400;
    for (const auto& shape : shapes)
        for (const C34Matrix& m : matrices) {
            SBoundingBox box = C3dObject::ResetBox();
            shape.shape->ExtendBounds(box, m);
            SBoundingBox sampled = C3dObject::ResetBox();
            for (int i = 0; i <= kSteps; ++i)
                for (int j = 0; j <= kSteps; ++j) {
                    C3dVector p;
                    m.TransformPoint(shape.point(double(i) / kSteps, double(j) / kSteps), p);
                    ExtendBoundsByPoint(p, sampled);
                }
            const double size = (box.max - box.min).Length();
            // Reads x, y and z as an array, which needs the three to be adjacent doubles in
            // C3dVector.
            const double* lo = &box.min.x;
            const double* hi = &box.max.x;
            const double* slo = &sampled.min.x;
            const double* shi = &sampled.max.x;
            for (int k = 0; k < 3; ++k) {
                // Containment allows only for rounding, while tightness must also allow for the
                // coarseness of the grid, hence the two tolerances.
                EXPECT_LE(lo[k], slo[k] + 1e-12 * size) << shape.name << " axis " << k;
                EXPECT_GE(hi[k], shi[k] - 1e-12 * size) << shape.name << " axis " << k;
                EXPECT_GT(lo[k], slo[k] - 1e-4 * size) << shape.name << " axis " << k << ": wider than the shape";
                EXPECT_LT(hi[k], shi[k] + 1e-4 * size) << shape.name << " axis " << k << ": wider than the shape";
            }
        }
}
