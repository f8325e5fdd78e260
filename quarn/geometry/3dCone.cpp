/*
 * Intersects, maps, tessellates and bounds a cone with its apex at (0, 1, 0) and its unit base
 * disc at y = -1, so the radius at height y is (1 - y) / 2. Ray queries gather base and side hits
 * in ListConeCrossings_, each tagged with a part number, and HitNormal hands such a hit to
 * RoundShapeNormal. World tessellation is two fans made by TessellateUnitCone. The object-space
 * one stacks n rings instead and feeds the cached mesh, whose normals come from ConeSmoothNormal,
 * as NormalAt's do.
 */
#include "quarn/geometry/3dCone.h"

#include <cmath>

#include "quarn/geometry/3dCylinder.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/EntityCreator.h"

namespace {

const SBoundingBox kConeLocalBox_{{-1, -1, -1}, {1, 1, 1}};
constexpr double kConeTwoPi_ = 6.283185307179586;

// The side quadratic of the object-space ray: x^2 + z^2 = ((1 - y) / 2)^2 (both nappes; the
// height test keeps the lower one).
void ConeSide_(const SRay& ray, double& a, double& b, double& c)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    // Zero for a ray parallel to a line of the side and negative for a steeper one, so the solver
    // cannot assume a positive leading term. From (2, 0, 0) along (-1, 0, 0) the terms are a = 1,
    // b = -4, c = 3.75, with roots 1.5 and 2.5, which are x = 0.5 and x = -0.5.
    a = d.z * d.z + d.x * d.x - d.y * d.y * 0.25;
    b = 2.0 * (o.z * d.z + o.x * d.x) - (o.y * d.y - d.y) * 0.5;
    c = o.z * o.z + o.x * o.x - (o.y * o.y - 2.0 * o.y + 1.0) * 0.25;
}

// The base, then the side roots in ascending order; the number written.
uint32_t ListConeCrossings_(const SRay& ray, SShapeHit* out)
{
    uint32_t n = 0;
    // On a miss n stays 0 and the first side root takes out[0]. The base comes first whatever its
    // distance, so the list as a whole is not sorted. Up to three entries can be written.
    if (DiscCrossing(ray, -1.0, out[0].distance, out[0].point)) {
        out[0].part = 1;
        out[0].texture = CapTexture();
        n = 1;
    }
    double a, b, c, t[2];
    C3dVector p[2];
    ConeSide_(ray, a, b, c);
    const uint32_t sides = SideCrossings(ray, a, b, c, t, p);
    for (uint32_t i = 0; i < sides; ++i, ++n) {
        out[n].part = 2;
        out[n].distance = t[i];
        out[n].point = p[i];
        // The second argument is 0 at the apex and 1 at the base rim, the same as the radius at
        // that height.
        out[n].texture = RoundSideTexture(p[i], (1.0 - p[i].y) / 2.0);
    }
    return n;
}

void MakeConeCacheMesh_(C3dObject& object, SCacheMesh& mesh)
{
    static_cast<C3dCone&>(object).TessellateLocal(mesh.points, mesh.texCoords, mesh.polygons, 63);
    mesh.normals.reserve(mesh.points.size());
    for (const C3dVector& p : mesh.points)
        mesh.normals.push_back(ConeSmoothNormal(p));
}

} // namespace

// Off the axis the y term nearly cancels, leaving an almost radial normal: (1, -1, 0) gives y of
// about 0.0001 before normalizing.
C3dVector ConeSmoothNormal(const C3dVector& p)
{
    const float s = std::sqrt(9999.0f * 9999.0f + 0.005f * 0.005f);
    const double dy = 4999.5 - p.y;
    C3dVector n(p.x, float(std::sqrt(dy * dy + p.x * p.x + p.z * p.z) * s / 9999.0 + (p.y - 4999.5)), p.z);
    // At the apex and the base centre the terms cancel to a zero vector, which has no direction.
    // Taking p.y instead gives (0, 1, 0) and (0, -1, 0).
    if (n.x == 0.0 && n.y == 0.0 && n.z == 0.0)
        n.y = p.y;
    n.Normalize();
    return n;
}

C3dObject* C3dCone::CreatorCallback() const { return NewValidEntity<C3dCone>(); }

uint32_t C3dCone::ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const
{
    return ListConeCrossings_(ray, out);
}

C3dVector C3dCone::HitNormal(const SShapeHit& hit) const { return RoundShapeNormal(hit, true); }

bool C3dCone::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                        int32_t patch)
{
    STextureValues t;
    // Patch -1 means the patch is worked out from the point. The base needs y exactly -1 and a
    // radius below 1, so a rim point falls through to the side.
    if (patch == 0 || (patch == -1 && p.y == -1.0 && p.x * p.x + p.z * p.z < 1.0)) {
        t = CapTexture();
    } else if (p.y >= -1.0 && p.y <= 1.0) {
        const double w = 1.0 - (p.y + 1.0) / 2.0;
        // Heights within rounding of the apex snap to 0, and the flips below skip them too. For
        // patch 2 with z < 0 both flips apply and cancel out.
        t = RoundSideTexture(p, std::fabs(w) < 1e-7 ? 0.0 : w);
        // Patch -1 chose the half by the sign of z; other patches take the second half only for 2.
        if (patch != -1 && std::fabs(w) >= 1e-7 && p.z < 0.0)
            t.u = 1.0 - t.u;
        if (patch == 2 && std::fabs(w) >= 1e-7)
            t.u = 1.0 - t.u;
    }
    return UnpackTextureValues(t, u, v, tangentU, tangentV);
}

bool C3dCone::UVToPoint(double u, double v, C3dVector& point, int32_t patch)
{
    // Turning by 1 - u leaves the cosine unchanged, so patch 2 is patch 1 reflected in z = 0. For
    // u = 0.25 and v = 0.5 patch 1 gives (0, 0, 0.5) and patch 2 gives (0, 0, -0.5).
    const double turn = patch == 2 ? 1.0 - u : u;
    const double r = 1.0 - v;
    const double x = std::cos(kConeTwoPi_ * turn) * r;
    const double z2 = r * r - x * x;
    // At the ends of the half turn z2 should be 0 but can round below it, which would make the
    // root NaN.
    const double z = z2 > 0.0 ? std::sqrt(z2) : 0.0;
    point.Set(x, 2.0 * v - 1.0, patch == 2 ? -z : z);
    return true;
}

void C3dCone::NormalAt(C3dVector& normal, const C3dVector& point, int32_t)
{
    NormalToWorld(normal, ConeSmoothNormal(point));
}

double C3dCone::LocalInsideValue(const C3dVector& q)
{
    const double r = std::sqrt(q.x * q.x + q.z * q.z);
    // Positive exactly where LocalIsInside holds, zero on the surface and negative outside, since
    // both factors are positive. On the axis near y = -0.382 the two terms meet at about 1, the
    // largest value.
    return std::fmin((1.0 - q.y - 2.0 * r) * 0.723606798, (q.y + 1.0) * 1.618033991);
}

bool C3dCone::LocalIsInside(const C3dVector& q)
{
    const double r = std::sqrt(q.x * q.x + q.z * q.z);
    // Strict comparisons leave out points on the surface.
    return -1.0 < q.y && q.y < 1.0 && r < (1.0 - q.y) / 2.0;
}

const SBoundingBox& C3dCone::LocalBounds() { return kConeLocalBox_; }

void C3dCone::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // The base's unit disc at y = -1 and the apex: the exact box under the matrix.
    box = ResetBox();
    ExtendByRoundShape(box, m, C3dVector(0, -1, 0), 1.0, 0.0, 0.0);
    ExtendBoundsByPoint(TransformPoint34(C3dVector(0, 1, 0), m), box);
}

bool C3dCone::DrawWireframe(C3dDraw& draw, int32_t, bool fast, bool selected)
{
    return DrawShapeTables(draw, *this, gConeTables[WireframeLevel(fast, selected)]);
}

bool C3dCone::BuildStaticGeometry(float displacement)
{
    return BuildShapeCache(*this, displacement, 0.015f, false, {30, 80}, MakeConeCacheMesh_);
}

void TessellateUnitCone(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                        std::vector<SMeshBuilder>& polygons, int32_t n)
{
    // Points and texture coordinates get separate bases because the two vectors may differ in
    // length on entry. The new block is n rim points, then the apex, then the base centre.
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    for (int32_t i = 0; i < n; ++i) {
        const double a = i * kConeTwoPi_ / n;
        points.push_back(TransformPoint34(C3dVector(std::cos(a), -1.0, std::sin(a)), world));
        texCoords.emplace_back(0.5 + 0.5 * std::cos(a), 0.5 + 0.5 * std::sin(a), 0.0);
    }
    points.push_back(TransformPoint34(C3dVector(0, 1, 0), world));
    points.push_back(TransformPoint34(C3dVector(0, -1, 0), world));
    texCoords.emplace_back(0.5, 0.5, 0.0);
    texCoords.emplace_back(0.5, 0.5, 0.0);
    const int32_t apex = n;
    const int32_t centre = n + 1;
    auto triangle = [&](int32_t a, int32_t b, int32_t c) {
        polygons.push_back(MakeIndexedTriangle(p0 + a, p0 + b, p0 + c, t0 + a, t0 + b, t0 + c));
    };
    // Wound outward, as every closed tessellation is.
    for (int32_t w = 0; w < n; ++w) {
        const int32_t a = (w + 1) % n;
        triangle(apex, w, a);
        // The rim edge runs the opposite way to the side triangle's, which keeps the two fans
        // consistently wound.
        triangle(centre, a, w);
    }
}

bool C3dCone::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                         std::vector<SMeshBuilder>& polygons, int32_t n)
{
    // Nothing is appended for n below 1, and the result is false either way.
    if (n >= 1)
        TessellateUnitCone(GetWorldMatrix(), points, texCoords, polygons, n);
    return false;
}

bool C3dCone::TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                              std::vector<SMeshBuilder>& polygons, int32_t n)
{
    if (n < 1)
        return false;
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    for (int32_t r = 0; r < n; ++r) {
        // The last ring stops at y = 1 - 2 / n with radius 1 / n, as the apex is a single point
        // added later. For n = 4 the radii are 1, 0.75, 0.5 and 0.25.
        const double y = -1.0 + 2.0 * r / n;
        const double radius = (1.0 - y) / 2.0;
        for (int32_t i = 0; i < n; ++i) {
            const double theta = i * kConeTwoPi_ / n;
            points.emplace_back(radius * std::cos(theta), y, radius * std::sin(theta));
            texCoords.emplace_back(double(i) / n, double(r) / n, 0.0);
        }
    }
    points.emplace_back(0.0, -1.0, 0.0);
    points.emplace_back(0.0, 1.0, 0.0);
    texCoords.emplace_back(0.0, 0.0, 0.0);
    texCoords.emplace_back(0.0, 0.0, 0.0);
    const int32_t centre = n * n;
    const int32_t apex = centre + 1;
    // First index of the highest ring. For n = 4 the rings fill 0 to 15, so top is 12, the centre
    // 16 and the apex 17.
    const int32_t top = n * (n - 1);
    auto triangle = [&](int32_t a, int32_t b, int32_t c) {
        polygons.push_back(MakeIndexedTriangle(p0 + a, p0 + b, p0 + c, t0 + a, t0 + b, t0 + c));
    };
    for (int32_t m = 0; m < n; ++m) {
        const int32_t o = (m + 1) % n;
        triangle(centre, m, o);
        triangle(apex, o + top, m + top);
    }
    // Joins each ring to the one above, so n rings make n - 1 bands. Both triangles of a cell
    // share the diagonal from j to j1 on the upper ring; for n = 4 the first cell is (0, 5, 1) and
    // (0, 4, 5).
    for (int32_t k = 0; k + 1 < n; ++k)
        for (int32_t j = 0; j < n; ++j) {
            const int32_t j1 = (j + 1) % n;
            triangle(k * n + j, (k + 1) * n + j1, k * n + j1);
            triangle(k * n + j, (k + 1) * n + j, (k + 1) * n + j1);
        }
    return false;
}
