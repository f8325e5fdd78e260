// The lights as scene objects: the triangle meshes of the pyramid, cube, cylinder, cone and
// sphere lights, their bounds under a matrix (from sampled outline points) and their wireframes
// in the views.

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/light/Lights.h"

namespace {

constexpr double kShapeDegree = 3.14159265358979323846 / 180.0;

// Starts the box empty and adds the local points through the matrix.
void BoundPointsUnder(SBoundingBox& box, const C34Matrix& m, const C3dVector* points, int count)
{
    // Whatever the caller's box held is dropped here, so this call has to come before any
    // BoundRingUnder on the same box.
    box = C3dObject::ResetBox();
    for (int i = 0; i < count; ++i)
        ExtendBoundsByPoint(TransformPoint34(points[i], m), box);
}

// Adds the ring of points (sin a, y, cos a) for a = 0, 15, ..., 345 degrees.
void BoundRingUnder(SBoundingBox& box, const C34Matrix& m, double y)
{
    // The ring has radius 1 and stops at 345 degrees because 360 would repeat the first point. It
    // includes 0, 90, 180 and 270 degrees, so an unrotated circle gets its full extent of 1 on x
    // and z. The box is widened here but not reset.
    for (int step = 0; step < 24; ++step) {
        const double a = step * 15.0 * kShapeDegree;
        ExtendBoundsByPoint(TransformPoint34(C3dVector(std::sin(a), y, std::cos(a)), m), box);
    }
}

} // namespace

bool C3dPyramidLight::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                 std::vector<SMeshBuilder>& polygons, int32_t)
{
    TessellateUnitPyramid(GetWorldMatrix(), points, texCoords, polygons);
    return false;
}

bool C3dCubeLight::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                              std::vector<SMeshBuilder>& polygons, int32_t)
{
    const double lo = -0.5, hi = 0.5;  // the class's local box
    // Corners 0 to 3 go round the top face and corner i + 4 lies straight below corner i. The
    // triangle table relies on this order.
    const C3dVector corners[8] = {{lo, hi, lo}, {lo, hi, hi}, {hi, hi, hi}, {hi, hi, lo},
                                  {lo, lo, lo}, {lo, lo, hi}, {hi, lo, hi}, {hi, lo, lo}};
    // Opposite faces share one quarter of the texture square: top and bottom use u and v from 0 to
    // 0.5, the two z faces u from 0.5 to 1 with v from 0 to 0.5, and the two x faces u and v from
    // 0.5 to 1.
    static const double kCubeLightTex[8][2] = {{0, 0}, {0.5, 0}, {0.5, 0.5}, {0, 0.5},
                                               {1, 0}, {1, 0.5}, {1, 1},     {0.5, 1}};
    // Per triangle: three corners, then three texture indexes.
    // Wound outward, as every closed tessellation is.
    static const int32_t kCubeLightTriangles[12][6] = {
        {0, 2, 1, 0, 2, 1}, {0, 3, 2, 0, 3, 2}, {4, 5, 6, 0, 1, 2}, {4, 6, 7, 0, 2, 3},
        {1, 6, 5, 1, 5, 4}, {1, 2, 6, 1, 2, 5}, {0, 4, 7, 1, 4, 5}, {0, 7, 3, 1, 5, 2},
        {0, 1, 4, 7, 6, 2}, {4, 1, 5, 2, 6, 5}, {3, 7, 2, 7, 2, 6}, {7, 6, 2, 2, 5, 6},
    };
    const C34Matrix& world = GetWorldMatrix();
    // The vectors may already hold vertices of other objects, so both sizes are read before
    // anything is added and then offset every table index. With 100 points present, the first
    // triangle names points 100, 102 and 101.
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    for (const C3dVector& c : corners)
        points.push_back(TransformPoint34(c, world));
    for (const auto& t : kCubeLightTex)
        texCoords.emplace_back(t[0], t[1], 0.0);
    for (const auto& t : kCubeLightTriangles)
        polygons.push_back(MakeIndexedTriangle(p0 + t[0], p0 + t[1], p0 + t[2], t0 + t[3], t0 + t[4], t0 + t[5]));
    return false;
}

bool C3dCylinderLight::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                  std::vector<SMeshBuilder>& polygons, int32_t segments)
{
    // A negative count adds nothing, and the answer is false just as it is after a mesh was added.
    if (segments >= 0)
        TessellateUnitCylinder(GetWorldMatrix(), points, texCoords, polygons, segments);
    return false;
}

bool C3dConeLight::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                              std::vector<SMeshBuilder>& polygons, int32_t segments)
{
    if (segments >= 0)
        TessellateUnitCone(GetWorldMatrix(), points, texCoords, polygons, segments);
    return false;
}

bool C3dSphereLight::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                std::vector<SMeshBuilder>& polygons, int32_t segments)
{
    // Fewer than two segments make no closed mesh (the polar triangles would name missing points).
    if (segments >= 2)
        TessellateUnitSphere(GetWorldMatrix(), points, texCoords, polygons, segments);
    return false;
}

void C3dPyramidLight::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // The origin lies within the hull of the other five points, so it does not widen the box. The
    // infinite bit plays no part here; IsUnbounded reports it.
    const C3dVector points[6] = {{-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, -0.5, 0.5},
                                 {-0.5, -0.5, 0.5},  {0, 0.5, 0},       {0, 0, 0}};
    BoundPointsUnder(box, m, points, 6);
}

void C3dCubeLight::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    C3dVector points[9];
    // The three low bits of i choose the signs on x, y and z, so i = 5 gives (0.5, -0.5, 0.5). The
    // ninth entry keeps its default-constructed value and is passed on with the rest.
    for (int i = 0; i < 8; ++i)
        points[i] = C3dVector((i & 1) ? 0.5 : -0.5, (i & 2) ? 0.5 : -0.5, (i & 4) ? 0.5 : -0.5);
    BoundPointsUnder(box, m, points, 9);
}

void C3dCylinderLight::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    const C3dVector origin;
    // This call resets the box, so the two rings have to follow it.
    BoundPointsUnder(box, m, &origin, 1);
    BoundRingUnder(box, m, 1.0);
    BoundRingUnder(box, m, -1.0);
}

void C3dConeLight::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    const C3dVector points[2] = {{0, 1, 0}, {0, 0, 0}};
    BoundPointsUnder(box, m, points, 2);
    // Together with the apex at y = 1, this ring of radius 1 spans the cone's full height of 2.
    BoundRingUnder(box, m, -1.0);
}

void C3dSphereLight::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    box = C3dObject::ResetBox();
    // i goes from pole to pole in steps of 7.5 degrees with both ends included, while j goes round
    // the y axis in steps of 15 degrees and leaves out the repeated last one. For example, i = 12
    // and j = 6 give (1, 0, 0).
    for (int i = 0; i <= 24; ++i) {
        const double t = i * 3.14159265358979323846 / 24.0;
        for (int j = 0; j < 24; ++j) {
            const double b = j * 2.0 * 3.14159265358979323846 / 24.0;
            const C3dVector p(std::sin(b) * std::sin(t), std::cos(t), std::cos(b) * std::sin(t));
            ExtendBoundsByPoint(TransformPoint34(p, m), box);
        }
    }
}

// The mode and the two flags are ignored, so the table alone decides what is drawn.
bool C3dPyramidLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gPyramidLightTables);
}

bool C3dCubeLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gCubeLightTables);
}

bool C3dCylinderLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gCylinderLightTables);
}

bool C3dConeLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gConeLightTables);
}

bool C3dSphereLight::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gSphereLightTables);
}
