// Export of a terrain through another plug-in's triangle-mesh exporter: the mesh builder's arrays
// in world space, handed to that plug-in's export selectors on a copy of the export record that
// describes a triangle mesh.
#pragma once

#include <cstddef>
#include <cstdint>

struct PluginExportRecord;
struct PluginHostTable;
class CTerrainMesh;
struct CPB_Matrix34;

// One triangle of the exported mesh as the host's face words: vertex, texture-coordinate and
// normal indices, then six unused words of -1.
struct VLIndexedTriangle {
    int32_t vertex[3] = {-1, -1, -1};
    int32_t texCoord[3] = {-1, -1, -1};
    int32_t normal[3] = {-1, -1, -1};
    int32_t unused[6] = {-1, -1, -1, -1, -1, -1};
};
static_assert(sizeof(VLIndexedTriangle) == 60, "fifteen words a triangle");

class CMeshDelegateExport {
public:
    explicit CMeshDelegateExport(const PluginHostTable* hostTable) : host(hostTable) {}

    // 0 or the first failure (of the host or the delegate); the delegate's end selector always
    // follows its begin selector. Sets the record's done flag when the delegate set its own.
    int Export(PluginExportRecord* record, CTerrainMesh& mesh);

    // Every wanted texture map rendered at size and saved beside the exported file, named after
    // it; the maps are freed on every outcome once rendered. Sets the record's done flag when
    // everything was saved and freed. 0 or the host's answer.
    int RenderAndSaveMaps(PluginExportRecord* record, const int size[2]);

    // The file name of path without its folder and extension.
    static void BaseName(const char* path, char* out, size_t capacity);

    // The matrix that carries normals for points moved by m, as a column-vector map: the inverse
    // of m's linear part, or its adjugate (same directions) when that part is singular.
    static CPB_Matrix34 NormalMatrix(const CPB_Matrix34& m);

    const PluginHostTable* host;
};
