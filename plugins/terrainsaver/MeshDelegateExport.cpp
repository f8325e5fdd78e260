/*
 * Hands a terrain mesh to another plug-in's export selectors and, as a separate operation, has the
 * host render and save the texture maps beside the exported file. Export passes arrays that point
 * straight into the mesh builder's storage, so the mesh output must stay built until the
 * delegate's end selector has returned. Both operations go through host table entries that are
 * checked before use. Each sets the done flag on the caller's record only after its own work has
 * succeeded.
 */
#include "plugins/terrainsaver/MeshDelegateExport.h"

#include "plugins/terrainsaver/TerrainExport.h"
#include "plugins/terrainsaver/TerrainMesh.h"
#include "quarn/files/PluginAbi.h"

#include <cstring>
#include <new>
#include <vector>

// The face array crosses as a bare pointer to its first word, so one struct must be exactly one
// face's stride.
static_assert(sizeof(VLIndexedTriangle) == PluginMeshArrays::kFaceWords * sizeof(int32_t), "the host's face words");

static_assert(sizeof(CPB_Point3d) == 3 * sizeof(float), "vertex arrays cross as plain floats");
static_assert(sizeof(CPB_Point2d) == 2 * sizeof(float), "texture coordinates cross as plain floats");

namespace {

constexpr int kMeshDelegateOutOfMemory = 9;

}  // namespace

// Stretching x by 2 gives the inverse diag(0.5, 1, 1), so the slope normal (1, 1, 0) becomes (0.5,
// 1, 0) and leans less, as the stretched slope does. Flattening the third axis, diag(1, 1, 0), has
// the adjugate diag(0, 0, 1), which turns normals onto the flattened axis.
CPB_Matrix34 CMeshDelegateExport::NormalMatrix(const CPB_Matrix34& m)
{
    CPB_Matrix34 out;
    const float d = m.Determinant();
    if (d == 0.0f) {
        // Normals are normalised afterwards, so the adjugate serves as well as the inverse
        // would; the matrix itself (what a plain inverse falls back to) would turn them wrongly.
        m.Adjugate(out);
        return out;
    }
    m.Inverse(out);
    return out;
}

int CMeshDelegateExport::Export(PluginExportRecord* record, CTerrainMesh& mesh)
{
    if (!host || !record)
        return kPlugErrNoDocument;
    // The changes below stay on this copy; of what the delegate does to it, only the done flag is
    // carried back.
    PluginExportRecord copy;
    std::memcpy(&copy, record, sizeof copy);
    copy.objectType = int32_t(uint32_t('t') << 24 | uint32_t('m') << 16 | uint32_t('s') << 8 | uint32_t('h'));
    PluginMeshArrays arrays{};
    copy.data = &arrays;

    const PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
    CPB_Matrix34 m;
    if (!host->HostGetObjectAttributes)
        return kPlugErrNullArg;
    if (const int error = host->HostGetObjectAttributes(doc, record->object, 0, m.m))
        return error;
    m = TerrainExportShifted(m, mesh.symmetric);
    const CPB_Matrix34 normals = NormalMatrix(m);
    if (const int error = mesh.BuildOutput(&m, &normals))
        return error;
    if (const int error = host->HostGetObjectAttributes(doc, record->object, 5, copy.worldMatrix))
        return error;

    const bool textured = !mesh.texCoords.empty();
    // No vertex is copied here: the pointer stays usable only while the mesh keeps this output.
    arrays.vertices = const_cast<float*>(&mesh.VertexAt(0)->x);
    arrays.vertexCount = mesh.DisplayVertexCount();
    // An empty vector has no element 0 to take the address of, so it crosses as null with a count
    // of 0.
    arrays.normals = mesh.normals.empty() ? nullptr : &mesh.normals[0].x;
    arrays.normalCount = int32_t(mesh.normals.size());
    arrays.texCoords = textured ? &mesh.texCoords[0].u : nullptr;
    arrays.texCoordCount = textured ? int32_t(mesh.texCoords.size()) : 0;
    arrays.faceCount = int32_t(mesh.indices.size() / 3);
    // The triangles: all index sets repeat the vertex numbering (no texture indices without
    // texture coordinates).
    std::vector<VLIndexedTriangle> faces;
    try {
        faces.resize(size_t(arrays.faceCount));
    } catch (const std::bad_alloc&) {
        // The delegate has not been called yet, so no end selector is owed.
        return kMeshDelegateOutOfMemory;
    }
    for (size_t t = 0; t < faces.size(); ++t) {
        VLIndexedTriangle& face = faces[t];
        for (int k = 0; k < 3; ++k) {
            // Triangle 2 reads indices 6 to 8. With corners 4, 5, 6 and no texture coordinates it
            // becomes vertex 4, 5, 6, texture -1, -1, -1 and normal 4, 5, 6.
            const auto index = int32_t(mesh.indices[3 * t + size_t(k)]);
            face.vertex[k] = index;
            face.texCoord[k] = textured ? index : -1;
            face.normal[k] = index;
        }
    }
    arrays.faces = faces.empty() ? nullptr : &faces[0].vertex[0];

    if (!host->HostCallFormatDelegate)
        return kPlugErrNullArg;
    const int32_t format = record->fileType.typeIndex;
    int result = host->HostCallFormatDelegate(kPlugBeginExport, &copy, format);
    if (result == 0)
        result = host->HostCallFormatDelegate(kPlugExportObject, &copy, format);
    // The first failure wins: an object error of 5 is kept whatever the end selector answers,
    // while an end error counts only when the earlier selectors gave 0.
    const int end = host->HostCallFormatDelegate(kPlugEndExport, &copy, format);
    if (result == 0)
        result = end;
    // This has to follow the end selector, because the delegate's arrays point into the output
    // being reset.
    mesh.ResetOutput();
    if (result)
        return result;
    if (copy.done == 1)
        record->done = 1;
    return 0;
}

// "maps\hill.v2.vrn" gives "hill.v2", as only the last dot counts, and ".vrn" stays whole because
// its dot leads the name. Longer names are cut to capacity - 1 characters; a capacity of 0 writes
// nothing.
void CMeshDelegateExport::BaseName(const char* path, char* out, size_t capacity)
{
    if (!capacity)
        return;
    const char* name = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    const char* dot = std::strrchr(name, '.');
    size_t length = dot && dot != name ? size_t(dot - name) : std::strlen(name);
    if (length >= capacity)
        length = capacity - 1;
    std::memcpy(out, name, length);
    out[length] = 0;
}

int CMeshDelegateExport::RenderAndSaveMaps(PluginExportRecord* record, const int size[2])
{
    if (!host || !record)
        return kPlugErrNoDocument;
    if (!host->HostRenderTextureMaps || !host->HostFreeTextureMaps || !host->HostSaveTextureMaps ||
        !host->HostGetTextureMapNames)
        return kPlugErrNullArg;
    const auto progress = [this](const char* text, int32_t done, int32_t total) {
        return host->HostShowProgress ? host->HostShowProgress(text, done, total) : 0;
    };
    // The extra map is worked on as a copy, whereas the record's own maps array is changed in
    // place.
    PluginImageRecord extra = record->extraMap;
    char text[64];
    TerrainSaverProgressText(5, text, sizeof text);
    progress(text, 0, 1);
    for (PluginImageRecord& map : record->maps)
        if (map.valid)
            map.width = size[0], map.height = size[1];
    if (extra.valid)
        extra.width = size[0], extra.height = size[1];
    PluginImageRecord* maps = record->maps;
    const auto freeMaps = [&]() { return host->HostFreeTextureMaps(maps, &extra); };
    if (const int error = host->HostRenderTextureMaps(record->object, maps, 2, &extra)) {
        freeMaps();
        return error;
    }
    TerrainSaverProgressText(6, text, sizeof text);
    // This is the one progress answer that can stop the run; the answer to the first text is
    // ignored.
    if (const int answer = progress(text, 0, 1)) {
        freeMaps();
        return answer;
    }
    // The exported file's path, as the record's FSSpec holds it.
    char path[261];
    std::memcpy(path, record->fileType.fileSpec + 8, 260);
    // The copied 260 bytes need not contain a zero, so the extra byte ends the string.
    path[260] = 0;
    char base[261];
    BaseName(path, base, sizeof base);
    if (const int error = host->HostGetTextureMapNames(record->object, maps, 2, base, &extra)) {
        freeMaps();
        return error;
    }
    if (const int error = host->HostSaveTextureMaps(maps, path, &extra)) {
        freeMaps();
        return error;
    }
    // A failed free is returned and leaves the done flag unset, even though the maps were saved.
    const int result = freeMaps();
    if (result == 0)
        record->done = 1;
    return result;
}
