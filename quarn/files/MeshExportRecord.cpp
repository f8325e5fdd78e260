#include "quarn/files/MeshExportRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/PluginHostMaps.h"
#include "quarn/geometry/3dTriangleMesh.h"

CMaterialRecordFiller gFillMaterialRecord = nullptr;
CExportAllocator gExportAllocator = std::calloc;
CExportRelease gExportRelease = std::free;

namespace {

// A zero-filled array of count items of size bytes; true with null for count 0.
template <class T>
bool MeshExportRecordAllocate(size_t count, size_t size, T*& out)
{
    out = nullptr;
    if (count == 0)
        return true;
    out = static_cast<T*>(gExportAllocator(count, size));
    return out != nullptr;
}

void PutVectors(std::span<const C3dVector> from, float* to)
{
    for (size_t i = 0; i < from.size(); ++i) {
        to[3 * i] = float(from[i].x);
        to[3 * i + 1] = float(from[i].y);
        to[3 * i + 2] = float(from[i].z);
    }
}

} // namespace

void FreeMeshExportArrays(PluginMeshArrays& arrays)
{
    gExportRelease(arrays.vertices);
    gExportRelease(arrays.texCoords);
    gExportRelease(arrays.normals);
    gExportRelease(arrays.faces);
    arrays.vertices = nullptr;
    arrays.texCoords = nullptr;
    arrays.normals = nullptr;
    arrays.faces = nullptr;
    arrays.vertexCount = arrays.texCoordCount = arrays.normalCount = arrays.faceCount = 0;
}

int32_t FillMeshExportRecord(C3dTriangleMesh* mesh, PluginExportRecord& record)
{
    if (!mesh || !record.data)
        return kErrInvalidParameter;
    mesh->UpdateDerivedTables();

    record.object = mesh;
    record.objectType = int32_t(FourCC("tmsh"));
    std::snprintf(record.name, sizeof record.name, "%s", mesh->Name());
    const C34Matrix& world = mesh->GetWorldMatrix();
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            record.worldMatrix[3 * r + c] = float(world.m[r][c]);
    std::memset(record.material, 0, sizeof record.material);
    if (gFillMaterialRecord && mesh->Material())
        gFillMaterialRecord(mesh->Material(), record.material);
    const int32_t mapsAnswer = HostGetTextureMapSizes(mesh, record.maps);
    mesh->ClearEdgeMarks(C3dTriangleMesh::kEdgeMarked);
    if (mapsAnswer != 0)
        return kErrNotFound;

    auto& out = *static_cast<PluginMeshArrays*>(record.data);
    const size_t counts[4] = {mesh->vertices.size(), mesh->normals.size(), mesh->uvs.size(),
                              mesh->faces.size()};
    for (size_t n : counts)
        if (n > size_t(INT32_MAX))
            return kErrOutOfMemory;
    PluginMeshArrays arrays = {};
    if (!MeshExportRecordAllocate(counts[0], 3 * sizeof(float), arrays.vertices) ||
        !MeshExportRecordAllocate(counts[1], 3 * sizeof(float), arrays.normals) ||
        !MeshExportRecordAllocate(counts[2], 2 * sizeof(float), arrays.texCoords) ||
        !MeshExportRecordAllocate(counts[3], PluginMeshArrays::kFaceWords * sizeof(int32_t), arrays.faces)) {
        FreeMeshExportArrays(arrays);
        out.vertices = out.texCoords = out.normals = nullptr;
        out.faces = nullptr;
        return kErrOutOfMemory;
    }
    arrays.vertexCount = int32_t(counts[0]);
    arrays.normalCount = int32_t(counts[1]);
    arrays.texCoordCount = int32_t(counts[2]);
    arrays.faceCount = int32_t(counts[3]);

    PutVectors(mesh->vertices, arrays.vertices);
    PutVectors(mesh->normals, arrays.normals);
    for (size_t i = 0; i < counts[2]; ++i) {
        arrays.texCoords[2 * i] = mesh->uvs[i].x;
        arrays.texCoords[2 * i + 1] = mesh->uvs[i].y;
    }
    for (size_t i = 0; i < counts[3]; ++i) {
        const SMeshFace& f = mesh->faces[i];
        int32_t* w = arrays.faces + PluginMeshArrays::kFaceWords * i;
        for (int k = 0; k < 3; ++k) {
            w[k] = f.vertex[k];
            w[3 + k] = f.uv[k];
            w[6 + k] = f.normal[k];
        }
        for (int k = 9; k < PluginMeshArrays::kFaceWords; ++k)
            w[k] = -1;
    }
    out = arrays;
    return kNoErr;
}
