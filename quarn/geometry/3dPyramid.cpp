/*
 * Intersects rays with a square pyramid face by face, and supplies its texture mapping, inside
 * tests, bounds and triangle meshes. A crossing carries its face number in the hit's part field,
 * from which the normal is looked up later. Texture patches use another numbering, so a patch must
 * pass through the patch-to-face table before it indexes the normals. Two tessellations exist: one
 * appends world-space points without normals, the other object-space points with face normals,
 * which feeds the static geometry cache. Their point order matches, but their texture coordinates
 * and triangle order do not.
 */
#include "quarn/geometry/3dPyramid.h"

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/EntityCreator.h"

namespace {

const SBoundingBox kPyramidLocalBox_{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
constexpr double kPyramidParallel_ = 1e-6;
// The apex lies in all four side planes, so it serves as the known point of each in the ray test.
const C3dVector kPyramidApex_(0, 0.5, 0);

// The outward normals by the ray tests' face number.
const C3dVector kPyramidFaceNormals_[5] = {
    {0, -1, 0},
    {0, C3dPyramid::kSideB, -C3dPyramid::kSideA},
    {-C3dPyramid::kSideA, C3dPyramid::kSideB, 0},
    {0, C3dPyramid::kSideB, C3dPyramid::kSideA},
    {C3dPyramid::kSideA, C3dPyramid::kSideB, 0},
};
// The ray tests' face number of each texture patch.
constexpr int32_t kPyramidPatchFace_[5] = {0, 2, 3, 4, 1};

// Takes the ray tests' face number, not a patch number. Opposite sides share a formula, because
// only the coordinate along the base edge and the height enter it.
STextureValues PyramidFaceTexture_(int32_t face, const C3dVector& p)
{
    STextureValues t;
    if (face == 0) {
        t.u = p.x + 0.5;
        t.v = p.z + 0.5;
        t.tangentU.Set(1, 0, 0);
        t.tangentV.Set(0, 0, 1);
        return t;
    }
    // At the apex the half-height is 0 and u is not a number; the point and normal stand.
    const double across = (face == 1 || face == 3) ? p.x : p.z;
    // The side is 0.5 - y wide at height y, so the division spreads each section over 0..1. At y =
    // 0 the width is 0.5: x = -0.25 gives u = 0 and x = 0.25 gives u = 1.
    t.u = across / (0.5 - p.y) + 0.5;
    t.v = p.y + 0.5;
    if (face == 1 || face == 3)
        t.tangentU.Set(1, 0, 0);
    else
        t.tangentU.Set(0, 0, 1);
    t.tangentV.Set(0, 1, 0);
    return t;
}

// Writes hit only when the face is crossed, which lets ListCrossings offer the same slot to the
// next face after a miss. The range tests are negated so that values that are not numbers fail
// them.
bool PyramidFaceCrossing_(const SRay& ray, int32_t face, SShapeHit& hit)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    C3dVector p;
    double t;
    if (face == 0) {
        if (!(std::fabs(d.y) > kPyramidParallel_))
            return false;
        t = (-0.5 - o.y) / d.y;
        p.Set(o.x + t * d.x, -0.5, o.z + t * d.z);
        if (!(-0.5 <= p.x && p.x <= 0.5 && -0.5 <= p.z && p.z <= 0.5))
            return false;
    } else {
        const C3dVector& n = kPyramidFaceNormals_[face];
        const double nd = n.x * d.x + n.y * d.y + n.z * d.z;
        if (!(std::fabs(nd) > kPyramidParallel_))
            return false;
        const C3dVector ao(kPyramidApex_.x - o.x, kPyramidApex_.y - o.y, kPyramidApex_.z - o.z);
        // Plane equation through the apex: t = n . (apex - o) / n . d. From (0, 0, -5) along +z,
        // face 1 gives t of about 4.75 and the point (0, 0, -0.25), within the half-width 0.25 at
        // that height.
        t = (n.x * ao.x + n.y * ao.y + n.z * ao.z) / nd;
        p.Set(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
        const double h = (0.5 - p.y) / 2.0;
        const double along = (face == 1 || face == 3) ? p.x : p.z;
        if (!(-0.5 <= p.y && p.y <= 0.5 && -0.5 <= p.x && p.x <= 0.5 && -0.5 <= p.z && p.z <= 0.5 && -h <= along &&
              along <= h))
            return false;
    }
    hit.distance = t;
    hit.part = face;
    hit.point = p;
    hit.texture = PyramidFaceTexture_(face, p);
    return true;
}

// The normal indices below count from 0, whereas TessellateLocal appends, so mesh.normals must be
// empty on entry. They follow the triangle order -x, +x, -z, +z, base, base into normals stored as
// -x, -z, +x, +z, base; a change of either order must be made here too.
void MakePyramidCacheMesh_(C3dObject& object, SCacheMesh& mesh)
{
    static_cast<C3dPyramid&>(object).TessellateLocal(mesh.points, mesh.normals, mesh.texCoords, mesh.polygons,
                                                     false);
    // One normal per triangle: the four sides, then the base's two.
    mesh.faceNormals = {0, 2, 1, 3, 4, 4};
}

} // namespace

C3dObject* C3dPyramid::CreatorCallback() const { return NewValidEntity<C3dPyramid>(); }

// The result is in face order, not by distance: a ray coming from +z along -z lists the far face 1
// before the near face 3. Since edges belong to both adjoining faces, a ray through one can be
// listed twice. No near or far limit is applied here.
uint32_t C3dPyramid::ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const
{
    uint32_t n = 0;
    for (int32_t face = 0; face < 5; ++face)
        if (PyramidFaceCrossing_(ray, face, out[n]))
            ++n;
    return n;
}

C3dVector C3dPyramid::HitNormal(const SShapeHit& hit) const
{
    return kPyramidFaceNormals_[hit.part >= 0 && hit.part < 5 ? hit.part : 0];
}

bool C3dPyramid::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                           int32_t)
{
    u = v = 0.0;
    tangentU.Set(0, 0, 0);
    tangentV.Set(0, 0, 0);
    // The side formula would divide by 0.5 - y = 0 here, so the apex gets fixed values, with a
    // zero tangentU.
    if (p.y == 0.5) {
        tangentV.Set(0, 1, 0);
        return true;
    }
    STextureValues t;
    // The base is recognised only at exactly y = -0.5. Elsewhere the larger of |x| and |z| picks
    // the side pair, and face 1 or 2 stands for both sides of its pair: (0.1, 0, 0.25) uses x,
    // giving u = 0.1 / 0.5 + 0.5 = 0.7 and v = 0.5.
    if (p.y == -0.5)
        t = PyramidFaceTexture_(0, p);
    else if (std::fabs(p.z) >= std::fabs(p.x))
        t = PyramidFaceTexture_(1, p);
    else if (std::fabs(p.z) < std::fabs(p.x))
        t = PyramidFaceTexture_(2, p);
    else
        return true;  // a coordinate that is not a number
    return UnpackTextureValues(t, u, v, tangentU, tangentV);
}

// At v the side is v wide and v / 2 from the axis. Patch 2 with u = 0.75, v = 0.5 gives (0.125, 0,
// 0.25). Here v grows towards the base, while PointToUV has it grow towards the apex, so the two
// are not inverses on the sides.
bool C3dPyramid::UVToPoint(double u, double v, C3dVector& p, int32_t patch)
{
    switch (patch) {
    case 0: p.Set(u - 0.5, -0.5, v - 0.5); break;
    case 1: p.Set(-v / 2.0, 0.5 - v, -v * (u - 0.5)); break;
    case 2: p.Set(v * (u - 0.5), 0.5 - v, v / 2.0); break;
    case 3: p.Set(v / 2.0, 0.5 - v, v * (u - 0.5)); break;
    case 4: p.Set(-v * (u - 0.5), 0.5 - v, -v / 2.0); break;
    default: break;
    }
    return true;
}

void C3dPyramid::NormalAt(C3dVector& normal, const C3dVector&, int32_t patch)
{
    if (patch < 0 || patch > 4)
        return;
    NormalToWorld(normal, kPyramidFaceNormals_[kPyramidPatchFace_[patch]]);
}

// The larger of |x| and |z| decides which side is nearest. At the origin toBase is about 1.618 and
// toSide 0.5 * 1.4472 = 0.7236, so the side sets the value. Points outside give a negative value;
// nothing is clamped.
double C3dPyramid::LocalInsideValue(const C3dVector& q)
{
    const double toBase = (q.y + 0.5) * 3.236068086;
    const double toSide = (0.5 - (2.0 * std::fmax(std::fabs(q.x), std::fabs(q.z)) + q.y)) * 1.447213644;
    return std::fmin(toBase, toSide);
}

// Strict comparisons leave the faces outside, although the ray tests count them as hit. At y = 0
// the half-width is 0.25, so x = 0.2 is inside and x = 0.25 is not.
bool C3dPyramid::LocalIsInside(const C3dVector& q)
{
    const double h = (0.5 - q.y) / 2.0;
    return -0.5 < q.y && q.y < 0.5 && -h < q.x && q.x < h && -h < q.z && q.z < h;
}

const SBoundingBox& C3dPyramid::LocalBounds() { return kPyramidLocalBox_; }

void C3dPyramid::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const
{
    box = ResetBox();
    // The five real corners give a tighter result under rotation than the eight corners of the
    // local box, whose upper four are not part of the shape.
    const C3dVector corners[5] = {{-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, -0.5, -0.5}, {-0.5, -0.5, -0.5},
                                  kPyramidApex_};
    for (const C3dVector& c : corners)
        ExtendBoundsByPoint(TransformPoint34(c, m), box);
}

bool C3dPyramid::DrawWireframe(C3dDraw& draw, int32_t, bool, bool)
{
    return DrawShapeTables(draw, *this, gPyramidTables);
}

void TessellateUnitPyramid(const C34Matrix& world, std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                           std::vector<SMeshBuilder>& polygons)
{
    // The arrays may already hold other shapes, so the new indices are offset by the sizes found
    // on entry.
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    const C3dVector local[5] = {C3dVector(0, 0.5, 0), {-0.5, -0.5, -0.5}, {0.5, -0.5, -0.5}, {0.5, -0.5, 0.5}, {-0.5, -0.5, 0.5}};
    for (const C3dVector& p : local)
        points.push_back(TransformPoint34(p, world));
    // Entries 0 to 4 run parallel to the points for the sides. The base needs its own set, 5 to 8,
    // because the same corners lie elsewhere in the texture there: corner n uses entry n + 4.
    const double tex[9][2] = {{0.25, 0.5}, {0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}, {0.5, 0}, {1, 0}, {1, 1}, {0.5, 1}};
    for (const auto& t : tex)
        texCoords.emplace_back(t[0], t[1], 0.0);
    // Every face wound outward, the base like the sides.
    const int32_t triangles[6][6] = {{0, 1, 2, 0, 1, 2}, {0, 2, 3, 0, 2, 3}, {0, 3, 4, 0, 3, 4},
                                     {0, 4, 1, 0, 4, 1}, {1, 3, 2, 5, 7, 6}, {1, 4, 3, 5, 8, 7}};
    for (const auto& t : triangles)
        polygons.push_back(MakeIndexedTriangle(p0 + t[0], p0 + t[1], p0 + t[2], t0 + t[3], t0 + t[4], t0 + t[5]));
}

bool C3dPyramid::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                            std::vector<SMeshBuilder>& polygons, int32_t)
{
    TessellateUnitPyramid(GetWorldMatrix(), points, texCoords, polygons);
    return false;
}

bool C3dPyramid::TessellateLocal(std::vector<C3dVector>& points, std::vector<C3dVector>& normals,
                                 std::vector<C3dVector>& texCoords, std::vector<SMeshBuilder>& polygons, bool)
{
    const int32_t p0 = int32_t(points.size());
    const int32_t t0 = int32_t(texCoords.size());
    const SBoundingBox& b = kPyramidLocalBox_;
    points.push_back(kPyramidApex_);
    points.emplace_back(b.min.x, b.min.y, b.min.z);
    points.emplace_back(b.max.x, b.min.y, b.min.z);
    points.emplace_back(b.max.x, b.min.y, b.max.z);
    points.emplace_back(b.min.x, b.min.y, b.max.z);
    for (int32_t face : {2, 1, 4, 3, 0})
        normals.push_back(kPyramidFaceNormals_[face]);
    // Each side maps its base edge to (0, 0) and (1, 0) and the apex to (0.5, 1). The base's two
    // triangles together cover the full square with entries 0 to 3.
    const double tex[5][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0.5, 1}};
    for (const auto& t : tex)
        texCoords.emplace_back(t[0], t[1], 0.0);
    const int32_t triangles[6][6] = {{1, 0, 4, 0, 4, 1}, {2, 0, 3, 0, 4, 1}, {1, 0, 2, 0, 4, 1},
                                     {3, 0, 4, 0, 4, 1}, {3, 1, 4, 0, 3, 1}, {3, 2, 1, 0, 2, 3}};
    for (const auto& t : triangles)
        polygons.push_back(MakeIndexedTriangle(p0 + t[0], p0 + t[1], p0 + t[2], t0 + t[3], t0 + t[4], t0 + t[5]));
    return false;
}

bool C3dPyramid::BuildStaticGeometry(float displacement)
{
    BuildShapeCache(*this, displacement, 0.01f, false, {30, 80}, MakePyramidCacheMesh_);
    return true;
}
