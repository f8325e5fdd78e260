/*
 * Finds where rays meet flat and parted shapes, measures shapes for their world bounds, and builds
 * triangle caches that can stand in for a shape. The ray code works in object space: a shape lists
 * its crossings with point and texture values, and these become a nearest hit or records in the
 * object's crossing list. The disc and side helpers give the raw crossings of caps and round
 * sides. A cache is made from a plain mesh that is checked, copied and only then handed to the
 * object, after which the bounds are taken from it.
 */
#include "quarn/geometry/PrimitiveShapes.h"

#include <cmath>
#include <memory>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/geometry/RootSolvers.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/3dObject.h"

double* C3dPartedShape::SavedHitDistanceMT(int32_t thread)
{
    // The pointer leads into the thread's own memo record, so a write through it changes the held
    // distance. It is null for the single-thread state, -1, and when the memo has no record for
    // the thread.
    SShapeHit* hit = thread >= 0 ? memo_.For(thread) : nullptr;
    return hit ? &hit->distance : nullptr;
}

bool C3dPartedShape::NearestHit(SRay& ray, int32_t thread)
{
    // The shape supplies two callables: one lists the crossings, the other works out the normal of
    // a given crossing.
    return NearestListedHit<kMaxCrossings>(
        *this, ray, thread, memo_, [this](const SRay& r, SShapeHit* out) { return ListCrossings(r, out); },
        [this](const SShapeHit& hit) { return HitNormal(hit); });
}

bool C3dPartedShape::AllCrossings(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    SShapeHit hits[kMaxCrossings];
    const uint32_t found = ListCrossings(ray, hits);
    // No more than the first two listed crossings are used, which is what the array below has room
    // for.
    const uint32_t n = found < 2 ? found : 2;
    // A lone crossing is dropped unless the shape asks for it through AddsSingleCrossing.
    if (n == 0 || (n == 1 && !AddsSingleCrossing()))
        return true;
    SCrossing crossings[2];
    for (uint32_t i = 0; i < n; ++i)
        crossings[i] = MakeCrossing(*this, ray, hits[i].distance, hits[i].point, HitNormal(hits[i]), hits[i].texture);
    AddCrossingsAscending(*this, ray, thread, crossings, n);
    return true;
}

const SBoundingBox& C3dFlatShape::LocalBounds()
{
    static const SBoundingBox kFlatBox{{-1, 0, -1}, {1, 0, 1}};
    return kFlatBox;
}

bool C3dFlatShape::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                             int32_t)
{
    return UnpackTextureValues(FlatTexture(p), u, v, tangentU, tangentV);
}

uint32_t C3dFlatShape::ListCrossings(const SRay& ray, SShapeHit out[kMaxCrossings]) const
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    // Written as a negated comparison so that a NaN direction is turned away as well as a ray
    // almost parallel to the plane.
    if (!(std::fabs(d.y) > kFlatParallelLimit))
        return 0;
    // The plane is y = 0: an origin at height 3 with d.y = -2 gives t = 1.5. A negative t, behind
    // the origin, is listed too. The point's y is set to exactly 0, free of rounding.
    const double t = -o.y / d.y;
    const C3dVector p(o.x + t * d.x, 0.0, o.z + t * d.z);
    if (!HoldsPoint(p))
        return 0;
    out[0].distance = t;
    out[0].part = 0;
    out[0].point = p;
    out[0].texture = FlatTexture(p);
    return 1;
}

bool C3dFlatShape::AllCrossings(SRay& ray, int32_t thread)
{
    TakeRayIntoObjectSpace(*this, ray);
    // One record is enough because the flat ListCrossings writes out[0] only.
    SShapeHit hit;
    if (ListCrossings(ray, &hit) == 0)
        return true;
    SCrossing crossings[2];
    crossings[0] = MakeCrossing(*this, ray, hit.distance, hit.point, HitNormal(hit), hit.texture);
    uint32_t n = 1;
    // In a boolean group the sheet gets a second crossing, kClosingStep further along the ray, so
    // that it is left again as a body with thickness would be. It has the first one's normal and
    // is told apart by valid = 0.
    if (AttributeFlags() & kBooleanGroupMember) {
        const C3dVector& o = ray.objectOrigin;
        const C3dVector& d = ray.objectDirection;
        const double t = hit.distance + kClosingStep;
        const C3dVector p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
        crossings[1] = MakeCrossing(*this, ray, t, p, HitNormal(hit), FlatTexture(p));
        crossings[1].valid = 0;
        n = 2;
    }
    AddCrossingsAscending(*this, ray, thread, crossings, n);
    return true;
}

bool DrawShapeTables(C3dDraw& draw, const C3dObject& object, CGeometryTables* tables)
{
    // Null tables draw nothing and answer false.
    return tables && CGeometryTables::DrawEdges(draw, object, *tables);
}

void ExtendByBoxCorners(SBoundingBox& box, const SBoundingBox& local, const C34Matrix& m)
{
    // The box is started afresh, so whatever it held before is lost.
    box = C3dObject::ResetBox();
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose between low and high: i = 5 is the corner of high x, low y
        // and high z. All eight are needed because a rotation can bring any of them to the
        // outside.
        const C3dVector corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                               (i & 4) ? local.max.z : local.min.z);
        ExtendBoundsByPoint(TransformPoint34(corner, m), box);
    }
}

// Grows the box by a disc in x-z, a ball and a half height along y, all around the centre. The
// three reaches add up on each axis. With the identity matrix, disc 1, ball 0 and height 1 the
// reach is (1, 1, 1), the box of a unit cylinder.
void ExtendByRoundShape(SBoundingBox& box, const C34Matrix& m, const C3dVector& centre, double disc, double ball,
                        double height)
{
    C3dVector c, reach;
    m.TransformPoint(centre, c);
    // The loop writes x, y and z through this pointer, so it relies on the three lying one after
    // another in C3dVector.
    double* r = &reach.x;
    for (int k = 0; k < 3; ++k) {
        // Local x, y and z go to the rows 0, 1 and 2: a unit circle in x-z reaches the length
        // of (m[0][k], m[2][k]) on world axis k, a unit ball that of the whole column.
        const double xz = m.m[0][k] * m.m[0][k] + m.m[2][k] * m.m[2][k];
        const double yy = m.m[1][k] * m.m[1][k];
        r[k] = std::fabs(disc) * std::sqrt(xz) + std::fabs(ball) * std::sqrt(xz + yy) + std::fabs(height) * std::sqrt(yy);
    }
    ExtendBoundsByTwoPoints(c - reach, box, c + reach);
}

bool FillTriangleCache(STriangleCache& cache, const SCacheMesh& mesh, bool swapCorners)
{
    const size_t points = mesh.points.size();
    // Two forms are accepted: without face normals every point has the normal of the same index;
    // with them every polygon names one normal for its three corners.
    const size_t normals = mesh.faceNormals.empty() ? points : mesh.normals.size();
    const size_t texCoords = mesh.texCoords.size();
    if (!mesh.faceNormals.empty() && mesh.faceNormals.size() != mesh.polygons.size())
        return false;
    if (mesh.faceNormals.empty() && mesh.normals.size() != points)
        return false;
    // All indexes are checked before Allocate, so a mesh that fails here leaves the cache
    // untouched, and the copying below needs no further tests. Only the first three corners of a
    // polygon are read.
    for (size_t j = 0; j < mesh.polygons.size(); ++j) {
        const SMeshBuilder& polygon = mesh.polygons[j];
        if (polygon.pointIndexes.size() < 3 || polygon.valueIndexes.size() < 3)
            return false;
        for (int k = 0; k < 3; ++k)
            if (polygon.pointIndexes[k] < 0 || size_t(polygon.pointIndexes[k]) >= points ||
                polygon.valueIndexes[k] < 0 || size_t(polygon.valueIndexes[k]) >= texCoords)
                return false;
        if (!mesh.faceNormals.empty() && (mesh.faceNormals[j] < 0 || size_t(mesh.faceNormals[j]) >= normals))
            return false;
    }
    if (!cache.Allocate(uint32_t(mesh.polygons.size()), uint32_t(points), uint32_t(normals), uint32_t(texCoords)))
        return false;
    for (size_t i = 0; i < points; ++i)
        *cache.Vertex(uint32_t(i)) = mesh.points[i];
    for (size_t i = 0; i < normals; ++i)
        *cache.Normal(uint32_t(i)) = mesh.normals[i];
    for (size_t i = 0; i < texCoords; ++i) {
        C2Vector& uv = *cache.TexCoord(uint32_t(i));
        uv.x = float(mesh.texCoords[i].x);
        uv.y = float(mesh.texCoords[i].y);
    }
    static constexpr uint32_t kStraight[3] = {0, 1, 2};
    static constexpr uint32_t kSwapped[3] = {0, 2, 1};
    // Swapping the last two corners reverses the winding. Point, normal and texture index move
    // together, so each corner keeps its own values.
    const uint32_t* order = swapCorners ? kSwapped : kStraight;
    for (size_t j = 0; j < mesh.polygons.size(); ++j) {
        const SMeshBuilder& polygon = mesh.polygons[j];
        STriangleFace& face = *cache.Face(uint32_t(j));
        for (uint32_t slot = 0; slot < 3; ++slot) {
            const uint32_t k = order[slot];
            const int32_t point = polygon.pointIndexes[k];
            const int32_t normal = mesh.faceNormals.empty() ? point : mesh.faceNormals[j];
            STriangleCache::SetFaceVertex(face, slot, point, normal, polygon.valueIndexes[k]);
        }
    }
    return true;
}

bool C3dPrimitive::NearestThroughCacheOrShape_(SRay& ray, int32_t thread)
{
    // A pick ray goes to the shape itself even when the object is rendered through its cache.
    if ((StateFlags() & kRendersThroughCache) && !ray.pick && HasTriangleCacheForm()) {
        // The cache tests read the object-space ray, so it has to be brought up to date first.
        TakeRayIntoObjectSpace(*this, ray);
        return thread < 0 ? IntersectTriangleCache(ray, false) : IntersectTriangleCacheMT(ray, false);
    }
    return NearestHit(ray, thread);
}

const SBoundingBox& C3dPrimitive::WorldBounds()
{
    STriangleCache* cache = TriangleCache();
    if (!cache)
        return C3dObject::WorldBounds();
    // With a cache present the bounds follow its triangles and not the shape, and are worked out
    // again on each call.
    return TransformBounds(cache->GetBounds(), cacheWorldBounds_, GetWorldMatrix());
}

bool BuildShapeCache(C3dObject& object, float displacement, float tolerance, bool swapCorners,
                     SCacheGridCells cells, void (*makeMesh)(C3dObject& object, SCacheMesh& mesh))
{
    // A cache that is already built is kept, whatever displacement, tolerance or cells are passed
    // now; it has to be removed first for new values to count.
    if (object.TriangleCache() && object.TriangleCache()->IsBuilt())
        return true;
    object.SetTriangleCache(nullptr);
    // Until the release below, the pointer owns the cache, so each early return frees it through
    // STriangleCache::Delete.
    std::unique_ptr<STriangleCache, void (*)(STriangleCache*)> cache(NewOrNull_<STriangleCache>(),
                                                                    &STriangleCache::Delete);
    if (!cache)
        return false;
    SCacheMesh mesh;
    // The mesh grows its vectors while it is made; running out of memory there becomes a plain
    // false.
    try {
        makeMesh(object, mesh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!FillTriangleCache(*cache, mesh, swapCorners))
        return false;
    cache->SetTolerance(tolerance);
    cache->SetScale(displacement);
    cache->SetGridCounts(cells.coarse, cells.coarse, cells.coarse, cells.fine, cells.fine, cells.fine);
    // Handed over only when filled and configured. After a failure the object has no cache, since
    // the old one was dropped above.
    object.SetTriangleCache(cache.release());
    return true;
}

bool DiscCrossing(const SRay& ray, double level, double& t, C3dVector& point, double radius)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    if (!(std::fabs(d.y) > kCapParallelLimit))
        return false;
    // Written before the radius test, so t means something only when the answer is true. With
    // level 1, o.y = 3 and d.y = -1 it is 2.
    t = (level - o.y) / d.y;
    const double x = o.x + t * d.x;
    const double z = o.z + t * d.z;
    // Written to be false for a NaN too (a ray through a frame scaled to nothing).
    if (!(x * x + z * z <= radius * radius))
        return false;
    point.Set(x, level, z);
    return true;
}

uint32_t SideCrossings(const SRay& ray, double a, double b, double c, double t[2], C3dVector points[2],
                       double lowest)
{
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    double roots[2];
    const int32_t n = SolveQuadraticAscending(a, b, c, roots);
    uint32_t found = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Roots outside the height range are skipped and the rest moved to the front in ascending
        // order. If the roots 2 and 5 lie at y = 1.5 and y = 0.5, the result is one crossing with
        // t[0] = 5.
        const double y = o.y + roots[i] * d.y;
        if (!(y >= lowest && y <= 1.0))  // also skips a NaN
            continue;
        t[found] = roots[i];
        points[found].Set(o.x + roots[i] * d.x, y, o.z + roots[i] * d.z);
        ++found;
    }
    return found;
}

STextureValues CapTexture()
{
    // The coordinates stay at their default of 0, so the whole cap has one texture point.
    STextureValues t;
    t.tangentU.Set(1, 0, 0);
    t.tangentV.Set(0, 0, -1);
    return t;
}

STextureValues RoundSideTexture(const C3dVector& p, double radius)
{
    STextureValues t;
    if (radius != 0.0) {
        double x = p.x / radius;
        // Rounding can push the quotient just past 1, where the arc cosine would be NaN.
        x = x < -1.0 ? -1.0 : (x > 1.0 ? 1.0 : x);
        t.u = std::acos(x) / (2.0 * 3.14159265358979323846);
        // The arc cosine covers half a turn, and the sign of z chooses the half: with radius 1, z
        // = 1 gives u = 0.25 and z = -1 gives 0.75.
        if (p.z < 0.0)
            t.u = 1.0 - t.u;
        t.v = (p.y + 1.0) / 2.0;
    } else {
        // At radius 0 there is no angle to divide for, so fixed values are used.
        t.u = 0.0;
        t.v = 1.0;
    }
    t.tangentU.Set(0, -p.z, p.x);
    t.tangentV.Set(0, 1, 0);
    return t;
}
