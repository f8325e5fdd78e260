/*
 * Intersects, maps and meshes a unit cube in its object space; size, place and tilt come from the
 * world matrix. ListCrossings writes one record per face met, with distance, axis number, point
 * and texture values, and HitNormal later works from that record alone. Crossings, normals and
 * texture values share one axis numbering (0 x, 1 y, 2 z), while UVToPoint and NormalAt share a
 * different one for patches, so the two must not be mixed.
 */
#include "quarn/geometry/3dCube.h"

#include <cmath>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/TessellationPolygons.h"
#include "quarn/scene/EntityCreator.h"

namespace {

const SBoundingBox kCubeLocalBox_{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};

// The texture values of a point on a face of the axis (0 x, 1 y, 2 z); + and - faces share them.
STextureValues CubeFaceTexture_(int32_t axis, const C3dVector& p)
{
    // Adding 0.5 moves the range -0.5..0.5 to 0..1, and each tangent is the axis along which its
    // value grows. On an x face the point (0.5, 0.25, -0.5) gives u = 0 and v = 0.75.
    STextureValues t;
    if (axis == 0) {
        t.u = p.z + 0.5;
        t.v = p.y + 0.5;
        t.tangentU.Set(0, 0, 1);
        t.tangentV.Set(0, 1, 0);
    } else if (axis == 1) {
        t.u = p.x + 0.5;
        t.v = p.z + 0.5;
        t.tangentU.Set(1, 0, 0);
        t.tangentV.Set(0, 0, 1);
    } else {
        t.u = p.x + 0.5;
        t.v = p.y + 0.5;
        t.tangentU.Set(1, 0, 0);
        t.tangentV.Set(0, 1, 0);
    }
    return t;
}

void MakeCubeCacheMesh_(C3dObject&, SCacheMesh& mesh)
{
    TessellateCubeForCache(mesh.points, mesh.polygons, mesh.normals, mesh.texCoords);
    // One index per polygon keeps faceNormals parallel to polygons.
    for (uint32_t i = 0; i < mesh.polygons.size(); ++i)
        mesh.faceNormals.push_back(CubeCacheNormalIndex(i));
}

} // namespace

C3dObject* C3dCube::CreatorCallback() const { return NewValidEntity<C3dCube>(); }

C3dVector C3dCube::HitNormal(const SShapeHit& hit) const
{
    C3dVector n;
    // The part is an axis number, so it picks both the coordinate to test and the component to
    // write: part 1 at y = -0.5 gives a normal y of -1. The indexing needs x, y and z to lie side
    // by side in C3dVector.
    const double c = hit.part == 0 ? hit.point.x : (hit.part == 1 ? hit.point.y : hit.point.z);
    (&n.x)[hit.part] = c > 0.0 ? 1.0 : -1.0;
    return n;
}

uint32_t C3dCube::ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const
{
    const double o[3] = {ray.objectOrigin.x, ray.objectOrigin.y, ray.objectOrigin.z};
    const double d[3] = {ray.objectDirection.x, ray.objectDirection.y, ray.objectDirection.z};
    uint32_t n = 0;
    for (int32_t axis = 0; axis < 3; ++axis) {
        // A ray parallel to this pair of faces would divide by almost zero; written as a negation,
        // the test also skips a NaN component.
        if (!(std::fabs(d[axis]) > 1e-6))
            continue;
        const int32_t a = (axis + 1) % 3;
        const int32_t b = (axis + 2) % 3;
        // Entries follow face order, not distance: from z = -2 along +z the far face is listed
        // first with t = 2.5, then the near one with t = 1.5. Negative distances are listed too.
        for (double face : {0.5, -0.5}) {
            const double t = (face - o[axis]) / d[axis];
            const double pa = o[a] + t * d[a];
            const double pb = o[b] + t * d[b];
            if (pa < -0.5 || pa > 0.5 || pb < -0.5 || pb > 0.5)
                continue;
            SShapeHit& hit = out[n++];
            hit.distance = t;
            hit.part = axis;
            double p[3];
            // The face coordinate is stored as exactly +-0.5 rather than as o + t * d, whose
            // rounding could make the exact comparison in PointToUV miss the face.
            p[axis] = face;
            p[a] = pa;
            p[b] = pb;
            hit.point.Set(p[0], p[1], p[2]);
            hit.texture = CubeFaceTexture_(axis, hit.point);
        }
    }
    return n;
}

bool C3dCube::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV, int32_t)
{
    // On an edge the first match wins, so (0.5, 0.5, 0) is taken as an x face.
    const int32_t axis = (p.x == 0.5 || p.x == -0.5) ? 0 : ((p.y == 0.5 || p.y == -0.5) ? 1 : 2);
    const STextureValues t = CubeFaceTexture_(axis, p);
    return UnpackTextureValues(t, u, v, tangentU, tangentV);
}

bool C3dCube::UVToPoint(double u, double v, C3dVector& point, int32_t patch)
{
    // Undoes the + 0.5 of the texture values. Patch 2 runs u along z and v along y, as the x faces
    // do: u = 0.25, v = 1 gives (0.5, 0.5, -0.25). An unknown patch yields the centre and still
    // returns true.
    const double a = u - 0.5;
    const double b = v - 0.5;
    switch (patch) {
    case 0: point.Set(a, 0.5, b); break;
    case 1: point.Set(a, b, 0.5); break;
    case 2: point.Set(0.5, b, a); break;
    default: point.Set(0, 0, 0); break;
    }
    return true;
}

void C3dCube::NormalAt(C3dVector& normal, const C3dVector&, int32_t patch)
{
    const C3dVector local = patch == 1 ? C3dVector(0, 0, 1) : (patch == 2 ? C3dVector(1, 0, 0) : C3dVector(0, 1, 0));
    NormalToWorld(normal, local);
}

double C3dCube::LocalInsideValue(const C3dVector& q)
{
    if (q.x == 0.0 && q.y == 0.0 && q.z == 0.0)
        return 1.0;
    // The largest coordinate decides because the nearest face does: (0.25, 0, 0.1) gives 0.5, and
    // a point on a face gives 0.
    return 1.0 - 2.0 * std::fmax(std::fabs(q.x), std::fmax(std::fabs(q.y), std::fabs(q.z)));
}

bool C3dCube::LocalIsInside(const C3dVector& q)
{
    // The comparisons are strict, so a point on a face is not inside.
    return std::fabs(q.x) < 0.5 && std::fabs(q.y) < 0.5 && std::fabs(q.z) < 0.5;
}

const SBoundingBox& C3dCube::LocalBounds() { return kCubeLocalBox_; }

void C3dCube::ExtendBounds(SBoundingBox& box, const C34Matrix& m) const { ExtendByBoxCorners(box, kCubeLocalBox_, m); }

bool C3dCube::DrawWireframe(C3dDraw& draw, int32_t, bool, bool) { return DrawShapeTables(draw, *this, gCubeTables); }

bool C3dCube::BuildStaticGeometry(float displacement)
{
    return BuildShapeCache(*this, displacement, 0.01f, true, {30, 80}, MakeCubeCacheMesh_);
}

bool C3dCube::Tessellate(std::vector<C3dVector>& points, std::vector<C3dVector>& texCoords,
                         std::vector<SMeshBuilder>& polygons, int32_t)
{
    // Corners 0 to 3 go round the top and 4 to 7 round the bottom, corner i + 4 lying below corner
    // i; kTriangles depends on this order.
    static const C3dVector kCorners[8] = {{-0.5, 0.5, -0.5},  {-0.5, 0.5, 0.5},  {0.5, 0.5, 0.5},  {0.5, 0.5, -0.5},
                                          {-0.5, -0.5, -0.5}, {-0.5, -0.5, 0.5}, {0.5, -0.5, 0.5}, {0.5, -0.5, -0.5}};
    // The lower left corner of each face's texture square.
    static const double kSquares[6][2] = {{0, 0}, {0.25, 0}, {0.5, 0}, {0.75, 0}, {0.5, 0.25}, {0.75, 0.25}};
    // Per triangle: three points, then three texture indexes; every face wound outward (the
    // triangle mesh's face normal, (c - a) x (b - a), points away from the cube).
    static const int32_t kTriangles[12][6] = {
        {0, 2, 1, 0, 2, 3},     {0, 3, 2, 0, 1, 2},     {4, 5, 6, 4, 7, 6},     {4, 6, 7, 4, 6, 5},
        {5, 1, 6, 8, 11, 9},    {1, 2, 6, 11, 10, 9},   {4, 7, 0, 12, 13, 15},  {0, 7, 3, 15, 13, 14},
        {4, 0, 1, 16, 19, 18},  {4, 1, 5, 16, 18, 17},  {7, 2, 3, 20, 22, 23},  {7, 6, 2, 20, 21, 22},
    };
    // Both offsets are taken before anything is added, so the mesh can be appended to vectors that
    // already hold other shapes.
    const int32_t base = int32_t(points.size());
    const int32_t texBase = int32_t(texCoords.size());
    const C34Matrix& world = GetWorldMatrix();
    for (const C3dVector& c : kCorners)
        points.push_back(TransformPoint34(c, world));
    // Square i fills entries 4i to 4i + 3, going lower left, lower right, upper right, upper left;
    // indexes 8 to 11 in kTriangles thus belong to the third square.
    for (const auto& s : kSquares) {
        texCoords.emplace_back(s[0], s[1], 0.0);
        texCoords.emplace_back(s[0] + 0.25, s[1], 0.0);
        texCoords.emplace_back(s[0] + 0.25, s[1] + 0.25, 0.0);
        texCoords.emplace_back(s[0], s[1] + 0.25, 0.0);
    }
    for (const auto& t : kTriangles)
        polygons.push_back(MakeIndexedTriangle(base + t[0], base + t[1], base + t[2], texBase + t[3], texBase + t[4],
                                               texBase + t[5]));
    return false;
}
