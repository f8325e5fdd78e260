#include "quarn/geometry/PrimitiveShapes.h"

#include <memory>

#include "quarn/geometry/GeometryTables.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/render/TriangleCache.h"
#include "quarn/scene/3dObject.h"

SShapeHit* HeldShapeHit(C3dObject& object, const SRay& ray, int32_t thread, CShapeHitMemo& memo)
{
    return HoldsSavedHit(object, ray, thread) ? memo.For(thread) : nullptr;
}

bool DrawShapeTables(C3dDraw& draw, const C3dObject& object, CGeometryTables* tables)
{
    return tables && CGeometryTables::DrawEdges(draw, object, *tables);
}

void ExtendByBoxCorners(SBoundingBox& box, const SBoundingBox& local, const C34Matrix& m)
{
    box = C3dObject::ResetBox();
    for (int i = 0; i < 8; ++i) {
        const C3dVector corner((i & 1) ? local.max.x : local.min.x, (i & 2) ? local.max.y : local.min.y,
                               (i & 4) ? local.max.z : local.min.z);
        ExtendBoundsByPoint(TransformPoint34(corner, m), box);
    }
}

bool FillTriangleCache(STriangleCache& cache, const SCacheMesh& mesh, bool swapCorners)
{
    const size_t points = mesh.points.size();
    const size_t normals = mesh.faceNormals.empty() ? points : mesh.normals.size();
    const size_t texCoords = mesh.texCoords.size();
    if (!mesh.faceNormals.empty() && mesh.faceNormals.size() != mesh.polygons.size())
        return false;
    if (mesh.faceNormals.empty() && mesh.normals.size() != points)
        return false;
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

bool BuildShapeCache(C3dObject& object, float displacement, float tolerance, bool swapCorners,
                     void (*makeMesh)(C3dObject& object, SCacheMesh& mesh))
{
    if (object.TriangleCache() && object.TriangleCache()->IsBuilt())
        return true;
    object.SetTriangleCache(nullptr);
    std::unique_ptr<STriangleCache> cache(NewOrNull_<STriangleCache>());
    if (!cache)
        return false;
    SCacheMesh mesh;
    try {
        makeMesh(object, mesh);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!FillTriangleCache(*cache, mesh, swapCorners))
        return false;
    cache->SetTolerance(tolerance);
    cache->SetScale(displacement);
    object.SetTriangleCache(std::move(cache));
    return true;
}
