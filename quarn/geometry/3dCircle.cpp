/*
 * Maps, tessellates and bounds a flat unit disc centred on the origin of the plane y = 0. Both
 * texture queries go through CircleTexture_ and differ only in the side they pass. Both
 * tessellators append their points with CircleFan_ and then add index triangles, wound opposite
 * ways. The cached mesh comes from the object-space tessellator, through a callback handed to
 * BuildShapeCache.
 */
#include "quarn/geometry/3dCircle.h"

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/EntityCreator.h"

namespace {

constexpr double kCircleTwoPi_ = 6.283185307179586;

// Works from the angle and radius of p and ignores p.y. Mirroring by the sign of x turns the half
// range of acos into a full turn. For p = (-0.5, 0, 0) and side -1, r = 0.5 and acos(0) gives u =
// 0.25, mirrored to 0.75, with v = 0.5.
STextureValues CircleTexture_(const C3dVector& p, int32_t side)
{
    STextureValues t;
    const double r = std::sqrt(p.x * p.x + p.z * p.z);
    // Rounding can push p.z / r just past 1, where acos gives NaN, hence the clamp. The centre has
    // no angle, so u starts at 0 there.
    t.u = r > 0.0 ? std::acos(std::fmax(-1.0, std::fmin(1.0, p.z / r))) / kCircleTwoPi_ : 0.0;
    t.v = 1.0 - r;
    if (side == 1 || (side == -1 && p.x < 0.0))
        t.u = 1.0 - t.u;
    // Unit vectors round the circle and outward. At the centre they would divide by zero, so t
    // keeps the tangents it was constructed with.
    if (r > 0.0) {
        t.tangentU.Set(p.z / r, 0.0, -p.x / r);
        t.tangentV.Set(p.x / r, 0.0, p.z / r);
    }
    return t;
}

// The rim points and the centre with planar texture coordinates; the centre's index.
int32_t CircleFan_(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords, int32_t n,
                   const C34Matrix* world)
{
    const int32_t first = int32_t(points.size());
    double a = 0.0;
    for (int32_t k = 0; k < n; ++k, a += kCircleTwoPi_ / n) {
        const C3dVector p(std::cos(a), 0.0, std::sin(a));
        points.push_back(world ? TransformPoint34(p, *world) : p);
        texCoords.emplace_back(p.x / 2.0 + 0.5, p.z / 2.0 + 0.5, 0.0);
    }
    points.push_back(world ? TransformPoint34(C3dVector(), *world) : C3dVector());
    texCoords.emplace_back(0.5, 0.5, 0.0);
    return first;
}

void MakeCircleCacheMesh_(C3dObject& object, SCacheMesh& mesh)
{
    static_cast<C3dCircle&>(object).TessellateLocal(mesh.points, mesh.texCoords, mesh.polygons, 32);
    // Sized from mesh.points, so this must follow the tessellation.
    mesh.normals.assign(mesh.points.size(), C3dVector(0, 1, 0));
}

} // namespace

C3dObject* C3dCircle::CreatorCallback() const { return NewValidEntity<C3dCircle>(); }

STextureValues C3dCircle::FlatTexture(const C3dVector& p) const { return CircleTexture_(p, -1); }

bool C3dCircle::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                          int32_t side)
{
    return UnpackTextureValues(CircleTexture_(p, side), u, v, tangentU, tangentV);
}

bool C3dCircle::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    point.Set(v * std::cos(kCircleTwoPi_ * u), 0.0, v * std::sin(kCircleTwoPi_ * u));
    return true;
}

void C3dCircle::NormalAt(C3dVector& normal, const C3dVector&, int32_t) { NormalToWorld(normal, C3dVector(0, -1, 0)); }

void C3dCircle::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    box = ResetBox();
    for (int k = 0; k < 24; ++k) {
        // Steps of 15 degrees; k = 0, 6, 12 and 18 land on the axes, so an unrotated disc gets its
        // full extent.
        const double a = k * 15 * 0.01745329251994;
        ExtendBoundsByPoint(TransformPoint34(C3dVector(std::sin(a), 0.0, std::cos(a)), m), box);
    }
}

bool C3dCircle::DrawWireframe(C3dDraw& draw, int32_t, bool fast, bool selected)
{
    return DrawShapeTables(draw, *this, gCircleTables[WireframeLevel(fast, selected)]);
}

bool C3dCircle::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                           std::vector<SMeshBuilder>& polygons, int32_t n)
{
    if (n < 0)
        return false;
    // Taken before the fan is appended, because the vectors may already hold other shapes and the
    // indices are absolute.
    const int32_t p0 = int32_t(points.size()), t0 = int32_t(texCoords.size());
    CircleFan_(points, texCoords, n, &GetWorldMatrix());
    for (int32_t k = 0; k < n; ++k)
        polygons.push_back(MakeIndexedTriangle(p0 + n, p0 + (k + 1) % n, p0 + k, t0 + n, t0 + (k + 1) % n, t0 + k));
    return false;
}

bool C3dCircle::TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                                std::vector<SMeshBuilder>& polygons, int32_t n)
{
    if (n < 0)
        return false;
    const int32_t p0 = int32_t(points.size()), t0 = int32_t(texCoords.size());
    CircleFan_(points, texCoords, n, nullptr);
    // The remainder closes the fan: with n = 32, slice 31 joins rim point 31 to rim point 0.
    for (int32_t k = 0; k < n; ++k)
        polygons.push_back(MakeIndexedTriangle(p0 + n, p0 + k, p0 + (k + 1) % n, t0 + n, t0 + k, t0 + (k + 1) % n));
    return false;
}

bool C3dCircle::BuildStaticGeometry(float displacement)
{
    BuildShapeCache(*this, displacement, 0.015f, false, {10, 30}, MakeCircleCacheMesh_);
    return true;
}
