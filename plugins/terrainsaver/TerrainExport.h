// The terrain export plug-in's entry: the selectors it answers, the export of one height field
// (reading the grid, its range and placement through the host), and the run that writes the
// result once the user has confirmed the options.
#pragma once

#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstddef>
#include <cstdint>

struct PluginExportRecord;
struct PluginHostTable;
class CTerrainMesh;

// Entry id of the module's string table ("" for an unknown id).
const char* TerrainSaverString(int id);
// String id of the table into out (size bytes, truncated with its terminating zero), re-encoded
// from the system's code page into the framework's encoding: the texts of the progress window.
void TerrainSaverProgressText(int id, char* out, size_t size);

// The body of the plug-in entry: every selector of the interface, with its record.
int32_t TerrainSaverDispatch(uint32_t selector, PluginHostTable* host, void* record);

// Selector 16: one height field's export. 0 (also without a document, or cancelled), 13 when the
// options' resource file cannot be had, or the host's error.
int ExportTerrainObject(PluginHostTable* host, PluginExportRecord* record);

// The placement of a terrain in the export: attribute 0 applied first, then attribute 5, with the
// rotation taken out (scale, shear and position kept).
CPB_Matrix34 TerrainExportTransform(const CPB_Matrix34& attribute0, const CPB_Matrix34& attribute5);

// Whether a terrain of this object type is a symmetric lattice ('symh', 'sfdf').
bool TerrainExportIsSymmetric(int32_t objectType);
// A terrain's placement moved by -32767 units along its own second row (its local vertical), so
// that elevation units are centred on the middle of the 16-bit range; a symmetric terrain keeps
// its base at 0.
CPB_Matrix34 TerrainExportShifted(const CPB_Matrix34& m, bool symmetric);

// What the export run needs of the options: the job as the options dialog holds it.
struct STerrainExportJob {
    PluginHostTable* host = nullptr;
    PluginExportRecord* record = nullptr;
    CTerrainMesh* mesh = nullptr;
    int mapSize[2] = {256, 256};
    bool mapsWanted = false;
    bool symmetric = false;
    CPB_Matrix34 terrainTransform;  // shifted to the elevation centre unless symmetric
    // Drops the mesh builder back to the grid and releases the preview (the dialog's own part).
    int (*releaseMeshAndPreview)(STerrainExportJob& job) = nullptr;
};

// Writes the confirmed export: a Skarvo file of the adaptive triangulation with its first map,
// or the triangle mesh through the chosen format's own plug-in with the maps saved beside it.
// The record's done flag is set only when the export was written. 0, 6 without a host or
// record, or the first error (a cancel of the texture maps counts as success).
int TerrainExportRun(STerrainExportJob& job);
