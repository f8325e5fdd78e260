/*
 * Turns surfaces and polygons of an object file into host meshes and triangles. MeshFor supplies
 * the mesh that EmitPolygon fills, and EndObject closes the import once everything is emitted. One
 * triangulator is reused for all polygons, and a null scene marks a stand-alone object.
 */
#include "plugins/lwobloader/LwMeshes.h"

#include <algorithm>
#include <cstring>

#include "plugins/common/MaterialMeshCache.h"
#include "plugins/common/PolygonTriangulator.h"
#include "plugins/lwobloader/LwScene.h"

LwMeshBuilder::LwMeshBuilder(const PluginHostTable* host, PluginDoc doc, const LwscObject* scene)
    : host_(host), doc_(doc), scene_(scene), triangulator_(std::make_unique<PolygonTriangulator>())
{
}

LwMeshBuilder::~LwMeshBuilder() = default;

float LwMeshBuilder::AmbientIntensity() const
{
    return scene_ && scene_->header ? scene_->header->ambientIntensity : 0.0f;
}

// The mesh is looked up by a whole material record, so the name and the ambient level both take
// part in the request.
int32_t LwMeshBuilder::MeshFor(const char* surfaceName, PluginObject& mesh)
{
    PluginMaterialRecord record;
    SetDefaultMaterial(&record);
    if (surfaceName) {
        // The length is bounded by the text field less one, and the same cut length is used for
        // the name.
        const size_t n = strnlen(surfaceName, sizeof(record.text) - 1);
        std::memcpy(record.text, surfaceName, n);
        std::memcpy(record.name, surfaceName, n);
    }
    // The fraction is dropped: an intensity of 0.25 gives 63.
    if (scene_)
        record.attributes[MaterialAttributeSlot(1)] = int32_t(255.0f * AmbientIntensity());
    return GetMaterialMesh(host_, doc_, &record, &mesh) == 0 ? 0 : int32_t(kPlugErrMemory);
}

int32_t LwMeshBuilder::EmitPolygon(PluginObject mesh, const uint32_t* corners, size_t count,
                                   const std::vector<float>& points, int64_t& triangles)
{
    const size_t pointCount = points.size() / 3;
    const size_t n = std::min<size_t>(count, PolygonTriangulator::kMaxCorners);
    if (n < 3)
        return 0;
    // Checked before anything is started, since the indices come from the file and address the
    // point table directly. A bad one drops the polygon without failing the import.
    for (size_t i = 0; i < n; ++i)
        if (corners[i] >= pointCount)
            return 0;
    PolygonTriangulator& t = *triangulator_;
    TriangulatorBegin(&t, int(n));
    for (size_t j = 0; j < n; ++j) {
        // Filled from the last corner to the first, so corners 4, 7, 9 go in as 9, 7, 4.
        const float* p = &points[3 * size_t(corners[n - 1 - j])];
        t.x[j] = p[0], t.y[j] = p[1], t.z[j] = p[2];
        t.cornerDataA[j] = int32_t(corners[n - 1 - j]);
        t.cornerDataB[j] = 0;
    }
    const int answer = TriangulatePolygon(&t);
    // Answer 3 means out of memory and fails the import. Other nonzero answers just add no
    // triangles and return 0. Both paths call TriangulatorEnd to match the begin.
    if (answer == 3) {
        TriangulatorEnd(&t);
        return kPlugErrMemory;
    }
    int32_t result = 0;
    if (answer == 0) {
        triangles += t.count;
        // Stops at the first host failure; the caller's count has by then grown by the full number
        // of triangles.
        for (int32_t k = 0; k < t.count && result == 0; ++k) {
            float c[3][3];
            for (int q = 0; q < 3; ++q) {
                const int32_t at = t.triangleCorners[3 * k + q];
                c[q][0] = float(t.x[at]), c[q][1] = float(t.y[at]), c[q][2] = float(t.z[at]);
            }
            int32_t index = 0;
            if (host_->HostAddTriangle(doc_, mesh, &index, c[0], c[1], c[2]) != 0 ||
                host_->HostSetTriangleEdges(doc_, mesh, index, uint8_t(t.edgeFlags[3 * k]), uint8_t(t.edgeFlags[3 * k + 1]),
                                            uint8_t(t.edgeFlags[3 * k + 2])) != 0)
                result = kPlugErrMemory;
        }
    }
    TriangulatorEnd(&t);
    return result;
}

void LwMeshBuilder::SetShadowOptions(PluginObject mesh) const
{
    if (!scene_)
        return;
    // Each value is the masked bit itself, not 0 or 1: options 5 set attribute 19 to 1, 17 to 0
    // and 18 to 4.
    const int32_t s = scene_->shadowOptions;
    host_->HostSetMaterialValue(doc_, mesh, 19, s & 1);
    host_->HostSetMaterialValue(doc_, mesh, 17, s & 2);
    host_->HostSetMaterialValue(doc_, mesh, 18, s & 4);
}

bool LwMeshBuilder::ShowProgress(const char* text, int64_t done, int64_t total) const
{
    const auto clamp = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX)); };
    return host_->HostShowProgress(text, clamp(done), clamp(total)) == 0;
}

PluginObject LwMeshBuilder::EndObject(const char* group)
{
    // The material meshes are released before the host ends the import they belong to.
    ReleaseMaterialMeshes(host_);
    PluginObject made = nullptr;
    host_->HostEndMeshImport(doc_, group, scene_ ? 0 : 1, &made);
    return made;
}
