#pragma once
// The exports of the program over the real plug-in set: the render to disk's image export
// plug-ins, the terrain editor's object and picture exports and the export of meshes. Each is
// the program's implementation of the small interface its command was written against; the
// save dialog over the format list is shared.

#include <cstdint>
#include <string>
#include <vector>

#include "quarn/files/ObjectExport.h"
#include "quarn/render/DiskRenderCommand.h"
#include "quarn/images/MoviePlugIns.h"
#include "quarn/terrainui/TerrainPlugInExport.h"

class C3dObject;

// The save dialog over the open set's format list (without the all-formats pair), proposing
// name with the extension of the remembered type, starting in the remembered folder of pictures
// (pictureFolder) or of other exports: 0 with the chosen file's path, its extension replaced by
// (or extended with) the chosen type's, and the chosen entry; 24 when cancelled; the filter's
// failure; 1 when the remembered folders cannot be saved. The chosen type is remembered for the
// next export of the same list.
//
// With options, the application's save dialog shows its image options: the format list (its
// choice comes back as 32 x (format + 1) in the first word of size, whose next two words are
// the width and height) and, with optionFlag, the panorama types (the chosen one in *option,
// the size fitted to it).
struct SExportDialogOptions {
    bool withOptions = false;
    bool optionFlag = false;
    int32_t* size = nullptr;    // three words: format value, width, height; may be null
    int32_t* option = nullptr;  // may be null
};
int32_t ChooseExportFile(const char* title, const char* name, std::string& path, int32_t& typeIndex,
                         bool pictureFolder = false, const SExportDialogOptions* options = nullptr);
// The save dialog of a picture export: the fixed types PNG and TIFF (format entries 5 and 7 of
// the open set's list, whose remembered entry must have an extension), from the remembered
// folder of pictures (remembered there again). The record's path takes the chosen file with the
// entry's extension (its extension field stays), and the entry's plug-in begins the export. 0,
// 24 when cancelled, 1 when the remembered folder cannot be saved, the format list's error, or
// the plug-in's answer (27 for its 10022).
int32_t BeginPictureExportThroughPlugIn(PluginFileTypeRecord* record, const char* title);
// The flag word an image export begins with: for type index 6, 4 when there is no option or it
// is 1, 2 when it is 4; otherwise 0.
uint32_t ImageExportFlags(int32_t typeIndex, const int32_t* option);
// The application's "exporting" mark, set while a plug-in writes an export.
bool ApplicationIsExporting();

// The image export plug-ins (".vli") of the render to disk.
class CPlugInImageExports : public CImageExportPlugins {
public:
    int32_t Load() override;
    void UnloadAll() override;
    const char* Text(int32_t n) override;
    int32_t ChooseFile(const char* title, const char* proposedName, SImageExportRecord& record,
                       CFileSp& chosen) override;
    int32_t BeginExport(SImageExportRecord& record, const CFileSp& file) override;
    int32_t ExportRow(SImageExportRecord& record) override;
    int32_t EndExport(SImageExportRecord& record) override;

private:
    PluginImageExportRecord record_ = {};
    int32_t typeIndex_ = 0;
    std::string text_;
};

// The terrain editor's exports: the working terrain as an object (".vlb") or a picture (".vli").
class CPlugInTerrainExports : public CTerrainExportPlugIns {
public:
    int32_t LoadPlugIns(const char* extension) override;
    void UnloadAllPlugIns() override;
    std::string PlugInText(int32_t number, const char* fallback) override;
    int32_t CollectObjectFormats() override;
    int32_t TextureMapSizes(PluginExportRecord& record) override;
    int32_t BeginObjectExport(const char* title, PluginExportRecord& record) override;
    int32_t ExportObject(PluginExportRecord& record) override;
    int32_t EndExport(PluginExportRecord& record) override;
    int32_t BeginImageExport(const char* title, PluginImageExportRecord& record, std::string& path) override;
    int32_t ExportImageRow(PluginImageExportRecord& record) override;
    int32_t EndImageExport(PluginImageExportRecord& record) override;

private:
    int32_t typeIndex_ = 0;
};

// The object export plug-ins (".vlb") for meshes, one part per mesh: the dialog of the first
// part chooses the file and the type of every part.
class CPlugInObjectExports : public CObjectExportPlugins {
public:
    int32_t Load(const char* extension) override;
    void UnloadAll() override;
    int32_t FindFormats(int32_t request) override;
    int32_t BeginExport(const char* title, PluginExportRecord& record, bool showSaveDialog) override;
    int32_t ExportObject(PluginExportRecord& record) override;
    int32_t EndExport(PluginExportRecord& record, bool last) override;

private:
    std::string path_;
    int32_t typeIndex_ = 0;
};

// The program's exports, made once: the render to disk's and the terrain editor's.
CPlugInImageExports& ProgramImageExports();
CPlugInTerrainExports& ProgramTerrainExports();
// A triangle mesh or a group of meshes through the object export plug-ins (".vlb"): one save
// dialog and one export for all its meshes. 0 for no object, else the export's code.
int32_t ExportMeshObjects(C3dObject* object);
// Another object as a temporary triangle mesh of its surface (tessellated at subdivision 32, with
// its name, placement, flags and material), exported as a mesh and deleted: 9 when the mesh cannot
// be made, else the conversion's error or the export's result.
int32_t ExportPrimitiveAsMesh(C3dObject* object);
// A mesh or group through ExportMeshObjects, anything else through ExportPrimitiveAsMesh.
int32_t ExportSelectionThroughPlugIns(C3dObject* object);
// The metaball export: the group's blobs made into one mesh at the resolution (the export
// dialog's slider / 100), exported through the given plug-ins (the program's object exports
// when null) and deleted. The conversion's or the export's code.
int32_t ExportMetaballsAsMesh(C3dObject* group, float resolution, CObjectExportPlugins* plugins = nullptr);
// Exported objects carry their materials: the export records' material words are filled from
// the object's material in the order of the material record (attribute selector 30).
void InstallExportMaterialRecord();

class CDocWindow;
// The file menu's image export: the document's render image, row by row from the top, through
// the image export plug-ins (".vli"), with the progress text "%ld%% complete (row:%ld)". 0 also
// when the dialog is cancelled; a failed or cancelled export deletes the file the plug-in began.
int32_t ExportRenderImageThroughPlugIn(CDocWindow& window);
class C3dHDRImage;
// The HDR image's export the same way: the image tone-mapped into the 32-bit rows, its stored
// colours as the float rows (four floats a pixel, the fourth 1.0).
int32_t ExportHdrImageThroughPlugIn(CDocWindow& window, C3dHDRImage* image);

class C3dHeightField;
// The terrain of the document as an object ('hfld') through the object export plug-ins (".vlb"):
// its grid, name, world matrix and material. 0 (also when the dialog is cancelled), the plug-ins'
// error, 6 when the texture maps cannot be described, 9 when the grid cannot be held.
int32_t ExportTerrainThroughPlugIn(C3dHeightField* terrain);

// The light's export through the object export plug-ins (".vlb"): a record named after the
// light with its shape's type, world matrix, maps and a PluginLightRecord. 0 (also when the
// dialog is cancelled) or the first failure.
int32_t ExportLightThroughPlugIn(C3dObject* light, const char* folder = nullptr);

// The movie plug-ins (".vlm") of the movie run and the make-movie dialog over the real set.
class CPlugInMovieSet : public CMoviePlugIns {
public:
    int32_t LoadPlugIns(const char* folder, const char* extension) override;
    int32_t FormatCount() const override { return int32_t(formats_.size()); }
    const SFormat* Format(int32_t index) const override;
    int32_t SortFormatsAndBuildFilter(std::string& filter) override;
    int32_t CallFormatPlugIn(int32_t index, uint32_t selector, void* record, bool delegate) override;
    int32_t UnloadAllPlugIns() override;
    void HostDispose(void* block) override;

private:
    // The set's format list as the movie code sees it, in the list's order.
    void TakeFormats_();
    std::vector<SFormat> formats_;
};
CPlugInMovieSet& ProgramMoviePlugIns();
