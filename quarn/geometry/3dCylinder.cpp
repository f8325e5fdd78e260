/*
 * Intersects, maps and meshes a cylinder of radius 1 and height 2 in object space. Ray hits are
 * gathered in a fixed part order, caps before side, and carry all that RoundShapeNormal needs to
 * give a normal afterwards. Caps are told from the side by y being exactly 1 or -1, both for UV
 * values and for cached normals, so points on them must not pick up rounding error.
 * TessellateUnitCylinder builds the mesh by index arithmetic, which rests on the order in which it
 * adds points and texture coordinates.
 */
#include "quarn/geometry/3dCylinder.h"

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/math/VectorNormalize.h"
#include "quarn/scene/EntityCreator.h"

namespace {

const SBoundingBox kCylinderLocalBox_{{-1, -1, -1}, {1, 1, 1}};
constexpr double kCylinderTwoPi_ = 6.283185307179586;

// The side quadratic of the object-space ray: x^2 + z^2 = 1.
void CylinderSide_(const SRay& ray, double& a, double& b, double& c)
{
    // Putting o + t * d into the equation gives a * t^2 + b * t + c = 0. From (-3, 0, 0) along +x
    // that is a = 1, b = -6, c = 8, with roots 2 and 4. y takes no part, so the height limit has
    // to be applied to the roots separately.
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    a = d.x * d.x + d.z * d.z;
    b = 2.0 * (o.x * d.x + o.z * d.z);
    c = o.x * o.x + o.z * o.z - 1.0;
}

// The top cap, the bottom cap, then the side roots in ascending order; the number written.
uint32_t ListCylinderCrossings_(const SRay& ray, SShapeHit* out)
{
    uint32_t n = 0;
    for (int32_t part = 0; part < 2; ++part) {
        // The slot is handed to DiscCrossing before a hit is certain; after a miss n stays put and
        // the next part reuses it.
        SShapeHit& hit = out[n];
        if (DiscCrossing(ray, part == 0 ? 1.0 : -1.0, hit.distance, hit.point)) {
            hit.part = part;
            hit.texture = CapTexture();
            ++n;
        }
    }
    double a, b, c, t[2];
    C3dVector p[2];
    CylinderSide_(ray, a, b, c);
    const uint32_t sides = SideCrossings(ray, a, b, c, t, p);
    // n runs on from the caps, so a ray yields at most four records, and the list as a whole is
    // not sorted by distance.
    for (uint32_t i = 0; i < sides; ++i, ++n) {
        out[n].part = 2;
        out[n].distance = t[i];
        out[n].point = p[i];
        out[n].texture = RoundSideTexture(p[i], 1.0);
    }
    return n;
}

void MakeCylinderCacheMesh_(C3dObject&, SCacheMesh& mesh)
{
    TessellateCylinderForCache(mesh.texCoords, mesh.points, mesh.polygons);
    mesh.normals.reserve(mesh.points.size());
    for (const C3dVector& p : mesh.points) {
        // Points at cap height take the cap's direction, rim points included. A cap centre needs
        // this branch, since it has no radial direction to normalise.
        if (p.y == 1.0 || p.y == -1.0) {
            mesh.normals.emplace_back(0.0, p.y, 0.0);
        } else {
            C3dVector n(p.x, 0.0, p.z);
            n.Normalize();
            mesh.normals.push_back(n);
        }
    }
}

} // namespace

C3dVector RoundShapeNormal(const SShapeHit& hit, bool cone)
{
    if (hit.part == 0)
        return C3dVector(0, 1, 0);
    if (hit.part == 1)
        return C3dVector(0, -1, 0);
    C3dVector n(hit.point.x, 0.0, hit.point.z);
    // The radial part must have length 1 before y is set for the cone, or the lean would vary with
    // height. The cone widens by 1 over a height of 2, so its normal is in the ratio 1 to 0.5: at
    // (1, -1, 0) it is about (0.894, 0.447, 0).
    NormalizeVector(n);
    if (cone) {
        // At the apex the horizontal part vanishes and the normal points straight up.
        n.y = 0.5;
        NormalizeVector(n);
    }
    return n;
}

C3dObject* C3dCylinder::CreatorCallback() const { return NewValidEntity<C3dCylinder>(); }

uint32_t C3dCylinder::ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const
{
    return ListCylinderCrossings_(ray, out);
}

C3dVector C3dCylinder::HitNormal(const SShapeHit& hit) const { return RoundShapeNormal(hit, false); }

bool C3dCylinder::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                            int32_t)
{
    // The rim counts as cap. CapTexture takes no point, so the values do not vary across a cap.
    return UnpackTextureValues((p.y == 1.0 || p.y == -1.0) ? CapTexture() : RoundSideTexture(p, 1.0), u, v, tangentU, tangentV);
}

bool C3dCylinder::UVToPoint(double u, double v, C3dVector& point, int32_t)
{
    // Covers the side only: u is the turn about the axis and v the height, so u = 0.25, v = 1
    // gives about (0, 1, 1). u wraps round, but v outside 0..1 leaves the cylinder.
    point.Set(std::cos(kCylinderTwoPi_ * u), 2.0 * v - 1.0, std::sin(kCylinderTwoPi_ * u));
    return true;
}

void C3dCylinder::NormalAt(C3dVector& normal, const C3dVector& point, int32_t patch)
{
    // The point is read in object space, although the normal goes out in world space.
    C3dVector local(0, 1, 0);
    if (patch != 0) {
        local.Set(point.x, 0.0, point.z);
        local.Normalize();
    }
    NormalToWorld(normal, local);
}

double C3dCylinder::LocalInsideValue(const C3dVector& q)
{
    // The radius counts as well as the height: (0.6, 0.2, 0.8) lies at distance 1 from the axis
    // and gives 0.
    return 1.0 - std::fmax(std::sqrt(q.x * q.x + q.z * q.z), std::fabs(q.y));
}

bool C3dCylinder::LocalIsInside(const C3dVector& q)
{
    return -1.0 < q.y && q.y < 1.0 && std::sqrt(q.x * q.x + q.z * q.z) < 1.0;
}

const SBoundingBox& C3dCylinder::LocalBounds() { return kCylinderLocalBox_; }

// The reset drops whatever the caller had in the box, so the result covers this cylinder alone.
void C3dCylinder::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    // The unit disc swept from y = -1 to 1: the exact box under the matrix.
    box = ResetBox();
    ExtendByRoundShape(box, m, C3dVector(0, 0, 0), 1.0, 0.0, 1.0);
}

bool C3dCylinder::DrawWireframe(C3dDraw& draw, int32_t, bool fast, bool selected)
{
    return DrawShapeTables(draw, *this, gCylinderTables[WireframeLevel(fast, selected)]);
}

bool C3dCylinder::BuildStaticGeometry(float displacement)
{
    return BuildShapeCache(*this, displacement, 0.025f, false, {30, 80}, MakeCylinderCacheMesh_);
}

void TessellateUnitCylinder(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                            std::vector<SMeshBuilder>& polygons, int32_t n)
{
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    // Points are the bottom ring, the top ring, the bottom centre and the top centre; for n = 8
    // these are 0-7, 8-15, 16 and 17.
    for (double y : {-1.0, 1.0})
        for (int32_t i = 0; i < n; ++i) {
            const double a = i * kCylinderTwoPi_ / n;
            points.push_back(TransformPoint34(C3dVector(std::cos(a), y, std::sin(a)), world));
        }
    points.push_back(TransformPoint34(C3dVector(0, -1, 0), world));
    points.push_back(TransformPoint34(C3dVector(0, 1, 0), world));
    // Each row has n + 1 entries because the seam needs both ends of the texture. For n = 8 the
    // cap circles are 0-8 and 9-17, the side rows 18-26 and 27-35, the centres 36 and 37.
    for (double centreU : {0.25, 0.75})
        for (int32_t k = 0; k <= n; ++k) {
            const double a = n > 0 ? k * kCylinderTwoPi_ / n : 0.0;  // n = 0: the caps keep one entry
            texCoords.emplace_back(centreU + 0.24 * std::cos(a), 0.25 + 0.24 * std::sin(a), 0.0);
        }
    for (double v : {0.5, 1.0})
        for (int32_t k = 0; k <= n; ++k)
            texCoords.emplace_back(n > 0 ? double(n - k) / n : 0.0, v, 0.0);
    texCoords.emplace_back(0.25, 0.25, 0.0);
    texCoords.emplace_back(0.75, 0.25, 0.0);

    const int32_t pointEnd = int32_t(points.size()) - p0;
    const int32_t texEnd = int32_t(texCoords.size()) - t0;
    auto triangle = [&](int32_t a, int32_t b, int32_t c, int32_t ta, int32_t tb, int32_t tc) {
        polygons.push_back(MakeIndexedTriangle(p0 + a, p0 + b, p0 + c, t0 + ta, t0 + tb, t0 + tc));
    };
    // Point indexes wrap with % n while texture indexes do not: for n = 8 and e = 8 the bottom
    // triangle is points 16, 0, 7 with texture 36, 8, 7. The two fans run in opposite directions
    // so that both face outward.
    for (int32_t e = 1; e <= n; ++e) {
        triangle(pointEnd - 2, e % n, e - 1, texEnd - 2, e, e - 1);
        triangle(pointEnd - 1, n + e - 1, n + e % n, texEnd - 1, n + e, n + 1 + e);
    }
    // Each side quad is split along the diagonal from h - 1 to n + j. For n = 8 the last one joins
    // points 7, 0, 8 and 15 with texture entries 25, 26, 35 and 34.
    for (int32_t h = 1; h <= n; ++h) {
        const int32_t j = h % n;
        triangle(h - 1, j, n + j, 2 * n + 1 + h, 2 * n + 2 + h, 3 * n + 3 + h);
        triangle(h - 1, n + j, n + h - 1, 2 * n + 1 + h, 3 * n + 3 + h, 3 * n + 2 + h);
    }
}

bool C3dCylinder::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                             std::vector<SMeshBuilder>& polygons, int32_t n)
{
    // The guard keeps the vectors untouched for n = 0, where the mesher would still add centres
    // and texture entries.
    if (n >= 1)
        TessellateUnitCylinder(GetWorldMatrix(), points, texCoords, polygons, n);
    return false;
}
