/*
 * Answers rays, texture mapping, bounds, drawing and meshing for the unit sphere about its
 * object-space origin. The ray methods pass the work to shared unit-sphere routines, with a kept
 * distance per object and per thread. Two free functions hold the mapping formulas, which
 * PointToUV and UVToPoint wrap. One mesh stays in object space for the displacement cache; the
 * other is appended in world space to the caller's lists.
 */
#include "quarn/geometry/3dSphere.h"

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/PrimitiveShapes.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/geometry/UnitSphereRays.h"
#include "quarn/scene/EntityCreator.h"

namespace {

constexpr double kSpherePi_ = 3.14159265358979323846;

// Rounding can push a quotient such as p.y / r just past 1, where std::acos returns NaN.
double ClampUnitSphere_(double x) { return x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x); }

void MakeSphereCacheMesh_(C3dObject&, SCacheMesh& mesh)
{
    TessellateSphereForCache(mesh.points, mesh.texCoords, mesh.polygons);
    mesh.normals = mesh.points;
    for (C3dVector& n : mesh.normals)
        n.Normalize();
}

} // namespace

C3dObject* C3dSphere::CreatorCallback() const { return NewValidEntity<C3dSphere>(); }

bool C3dSphere::NearestHit(SRay& ray, int32_t thread)
{
    // A negative thread number selects the object's own slot, any other that thread's, so threads
    // do not overwrite each other's kept distance.
    return UnitSphereNearestHit(*this, ray, thread, thread < 0 ? &saved_ : savedMT_.At(thread), nullptr);
}

bool C3dSphere::AllCrossings(SRay& ray, int32_t thread)
{
    SCrossing crossings[2];
    if (UnitSphereCrossingPair(*this, ray, crossings))
        AddCrossingsAscending(*this, ray, thread, crossings, 2);
    // True on a miss as well; a miss shows only in that no crossings were added.
    return true;
}

STextureValues SphereTextureValues(const C3dVector& p, int32_t side)
{
    STextureValues t;
    const double r = p.Length();
    // The angle is measured from the bottom pole: y = -r gives v = 0, y = 0 gives 0.5 and y = r
    // gives 1. Dividing by r allows a p of any length but 0.
    const double theta = std::acos(ClampUnitSphere_(-p.y / r));
    t.v = theta / kSpherePi_;
    // At the poles sin(theta), the divisor below, is 0, so u is fixed at 0 there.
    if (t.v == 0.0 || t.v == 1.0) {
        t.u = 0.0;
    } else {
        const double x = ClampUnitSphere_((p.x / r) / std::sin(theta));
        // acos cannot tell z from -z, so phi covers only 0 to 0.5 and 1 - phi stands for the other
        // half. With side -1, (0, 0, 1) gives u = 0.25 and (0, 0, -1) gives 0.75.
        const double phi = std::acos(x) / (2.0 * kSpherePi_);
        if (side == -1)
            t.u = p.z > 0.0 ? phi : 1.0 - phi;
        else
            t.u = side == 0 ? phi : 1.0 - phi;
    }
    const double xr = p.x / r;
    const double zr = p.z / r;
    const double s = std::sqrt(xr * xr + zr * zr);
    // At a pole the direction round the axis is not defined; +x stands for it there.
    if (s > 0.0)
        t.tangentU.Set(-zr / s, 0.0, xr / s);
    else
        t.tangentU.Set(1.0, 0.0, 0.0);
    t.tangentV.Set(0.0, 1.0, 0.0);
    return t;
}

bool C3dSphere::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                          int32_t side)
{
    return UnpackTextureValues(SphereTextureValues(p, side), u, v, tangentU, tangentV);
}

C3dVector SpherePointOfUV(double u, double v, int32_t side)
{
    const double theta = kSpherePi_ * v;
    // The cosine is the same for u and 1 - u, so side alone decides the sign of z: u = 0.75 and v
    // = 0.5 give z = 1 on side 0 and z = -1 on side 1.
    const double turn = side == 0 ? u : 1.0 - u;
    const double x = std::sin(theta) * std::cos(2.0 * kSpherePi_ * turn);
    const double y = -std::cos(theta);
    const double z2 = 1.0 - x * x - y * y;
    const double z = z2 > 0.0 ? std::sqrt(z2) : 0.0;
    return C3dVector(x, y, side == 1 ? -z : z);
}

bool C3dSphere::UVToPoint(double u, double v, C3dVector& point, int32_t patch)
{
    point = SpherePointOfUV(u, v, patch);
    return true;
}

void C3dSphere::NormalAt(C3dVector& normal, const C3dVector& point, int32_t) { NormalToWorld(normal, point); }

const SBoundingBox& C3dSphere::LocalBounds()
{
    static const SBoundingBox kBox{{-1, -1, -1}, {1, 1, 1}};
    return kBox;
}

void C3dSphere::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // The unit sphere's exact box under the matrix.
    ExtendByRoundShape(box, m, C3dVector(0, 0, 0), 0.0, 1.0, 0.0);
}

bool C3dSphere::DrawWireframe(C3dDraw& draw, int32_t, bool fast, bool selected)
{
    return DrawShapeTables(draw, *this, gSphereTables[WireframeLevel(fast, selected)]);
}

bool C3dSphere::BuildStaticGeometry(float displacement)
{
    return BuildShapeCache(*this, displacement, 0.01f, false, {30, 40}, MakeSphereCacheMesh_);
}

void TessellateUnitSphere(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                          std::vector<SMeshBuilder>& polygons, int32_t n)
{
    const int32_t base = int32_t(points.size());
    const int32_t texBase = int32_t(texCoords.size());
    for (int32_t i = 0; i < n; ++i) {
        const double phi = 2.0 * i * kSpherePi_ / n;
        for (int32_t k = 1; k < n; ++k) {
            const double theta = -kSpherePi_ / 2.0 + k * kSpherePi_ / n;
            const C3dVector p(std::cos(theta) * std::cos(phi), std::sin(theta), std::cos(theta) * std::sin(phi));
            points.push_back(TransformPoint34(p, world));
        }
    }
    // The poles follow the n(n - 1) ring points. With n = 4 there are 12 ring points, the bottom
    // pole is base + 12, the top base + 13, and 24 triangles result.
    const int32_t bottom = base + n * (n - 1);
    const int32_t top = bottom + 1;
    points.push_back(TransformPoint34(C3dVector(0, -1, 0), world));
    points.push_back(TransformPoint34(C3dVector(0, 1, 0), world));
    // Row 0 belongs to the top pole and row n to the bottom. The extra column gives the seam its
    // own u = 1.
    for (int32_t r = 0; r <= n; ++r)
        for (int32_t c = 0; c <= n; ++c)
            texCoords.emplace_back(double(c) / n, double(r) / n, 0.0);

    auto point = [&](int32_t meridian, int32_t k) { return base + meridian * (n - 1) + k - 1; };
    auto tex = [&](int32_t row, int32_t column) { return texBase + row * (n + 1) + column; };
    for (int32_t e = 1; e <= n; ++e) {
        const int32_t a = e - 1;
        // The point index wraps to meridian 0 at the seam, while the texture column e runs on to
        // n; wrapping both would squeeze the whole texture into the last strip.
        const int32_t b = e % n;
        polygons.push_back(
            MakeIndexedTriangle(bottom, point(b, 1), point(a, 1), tex(n, a), tex(n - 1, e), tex(n - 1, a)));
        polygons.push_back(
            MakeIndexedTriangle(top, point(a, n - 1), point(b, n - 1), tex(0, a), tex(1, a), tex(1, e)));
    }
    // With n = 2 there is a single ring, which the two fans already join to the poles, so no quads
    // are made.
    for (int32_t i = 0; i < n && n > 2; ++i) {
        const int32_t i1 = (i + 1) % n;
        for (int32_t k = 1; k <= n - 2; ++k) {
            polygons.push_back(MakeIndexedTriangle(point(i, k), point(i1, k), point(i1, k + 1), tex(n - k, i),
                                                   tex(n - k, i + 1), tex(n - k - 1, i + 1)));
            polygons.push_back(MakeIndexedTriangle(point(i, k), point(i1, k + 1), point(i, k + 1), tex(n - k, i),
                                                   tex(n - k - 1, i + 1), tex(n - k - 1, i)));
        }
    }
}

bool C3dSphere::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                           std::vector<SMeshBuilder>& polygons, int32_t n)
{
    if (n >= 2)
        TessellateUnitSphere(GetWorldMatrix(), points, texCoords, polygons, n);
    return false;
}
