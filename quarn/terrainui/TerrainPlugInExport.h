#pragma once
// The working terrain exported through plug-ins: as a 3D object through the object export
// plug-ins, or as a picture, row by row, through the image export plug-ins. The plug-in system
// is reached through CTerrainExportPlugIns, the least the exports need of it.

#include <cstdint>
#include <string>

#include "quarn/files/PluginAbi.h"

class CTerrainEditor;

// The object export hands the grid over as a PluginHeightFieldRecord, a picture export its rows
// in a PluginImageExportRecord (quarn/files/PluginAbi.h).

class CTerrainExportPlugIns {
public:
    virtual ~CTerrainExportPlugIns() = default;
    // Loads the plug-ins of the extension (".vlb" objects, ".vli" pictures); 0 or an error.
    virtual int32_t LoadPlugIns(const char* extension) = 0;
    virtual void UnloadAllPlugIns() = 0;
    // Text number of the plug-in texts, or fallback.
    virtual std::string PlugInText(int32_t /*number*/, const char* fallback) { return fallback; }

    // Object export: the formats of the object export plug-ins collected and extended; the
    // sizes of the texture maps filled in; the save dialog over the formats and the chosen
    // plug-in begun; the object; the end.
    virtual int32_t CollectObjectFormats() = 0;
    virtual int32_t TextureMapSizes(PluginExportRecord& record) = 0;
    virtual int32_t BeginObjectExport(const char* title, PluginExportRecord& record) = 0;
    virtual int32_t ExportObject(PluginExportRecord& record) = 0;
    virtual int32_t EndExport(PluginExportRecord& record) = 0;

    // Picture export: the save dialog and the chosen plug-in begun (24 or 27 when cancelled);
    // path receives the file the host's dialog chose. One row; the end.
    virtual int32_t BeginImageExport(const char* title, PluginImageExportRecord& record, std::string& path) = 0;
    virtual int32_t ExportImageRow(PluginImageExportRecord& record) = 0;
    virtual int32_t EndImageExport(PluginImageExportRecord& record) = 0;
    // Progress of the picture export; a non-zero answer cancels it.
    virtual int32_t ReportProgress(const char* /*text*/) { return 0; }
    virtual uint32_t Ticks() const;
};

// Whether a progress text may be used as the format of an image export's progress: it asks for
// exactly the two numbers (%ld) it gets, with %% for a percent sign, and nothing else.
bool TerrainProgressFormatSafe(const std::string& format);

// The plug-in system the editor's exports use (not owned); null when none is installed.
CTerrainExportPlugIns* TerrainExportPlugIns();
void SetTerrainExportPlugIns(CTerrainExportPlugIns* plugIns);

// The working terrain as an object ('hfld') with the scene terrain's name, matrix and
// material: 0, the plug-ins' error, 6 when the texture maps cannot be described, 9 when the
// grid cannot be held.
int32_t ExportTerrainObject(CTerrainEditor& editor, CTerrainExportPlugIns& plugIns);
class C3dHeightField;
// The same for any terrain: its grid, and the name, matrix and material of scene (the terrain
// itself for a terrain of the document).
int32_t ExportHeightFieldObject(C3dHeightField* terrain, C3dHeightField* scene, CTerrainExportPlugIns& plugIns);
// The working terrain as a picture at the editor's precision: 0 (also when cancelled), the
// plug-ins' error, 9 when the grid or the picture cannot be had. A failed export removes the
// file the host's dialog chose, and only that file.
int32_t ExportTerrainImage(CTerrainEditor& editor, CTerrainExportPlugIns& plugIns);
