/*
 * Drives the exports of pictures, terrains, meshes, lights and movies through the loaded plug-in
 * set. The usual path is to load the libraries, collect the formats, let the user choose a file,
 * begin, hand over objects or rows, then end and unload. The adapter classes put this path behind
 * the interfaces of the export code and keep the chosen type index between calls, so a file has to
 * be chosen before the begin. Pictures and lights run the whole path in one function.
 * ChooseExportFile and BeginPictureExportThroughPlugIn share the remembered type, which counts
 * from 1 while the type indices count from 0.
 */
#include "quarn/pluginhost/PlugInExports.h"
#include "quarn/pluginhost/PlugInApplication.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <cstring>
#include <strings.h>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/PersisFile.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/files/PluginHostMaps.h"
#include "quarn/pluginhost/DocWindowPlugInHost.h"
#include "quarn/pluginhost/PlugInHostServices.h"
#include "quarn/pluginhost/PlugInCommands.h"
#include "quarn/pluginhost/PlugInErrors.h"
#include "quarn/pluginhost/VLPlugin.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/light/3dLight.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/tree/MeshConversions.h"

namespace {

constexpr uint32_t kExportsFilterBytes = 1024;
// Bits of the image export flags: 4 for the plain export, 2 for the other option word.

// Slots of the remembered folders: pictures (and types whose extension is ".bmp"), other exports.
constexpr uint32_t kExportsPictureSlot = 5;
constexpr uint32_t kExportsOtherSlot = 7;

// The remembered export type (from 1) and the size of the list it belongs to.
int32_t gExportsRememberedType = 1;
size_t gExportsRememberedCount = 0;

void ExportsCopy(char* out, size_t size, const std::string& text)
{
    // Text that does not fit is cut to size - 1 characters, and the result is still terminated.
    std::snprintf(out, size, "%s", text.c_str());
}

void ExportsSetPath(PluginFileTypeRecord& record, const std::string& path, int32_t typeIndex)
{
    // The path and the type index are stored in any case; the file spec and the extension are
    // replaced only when their lookups succeed.
    ExportsCopy(record.path, sizeof record.path, path);
    CFileSp spec;
    if (spec.Set(path.c_str()) == kNoErr)
        std::memcpy(record.fileSpec, &spec.FileSpec(), sizeof record.fileSpec);
    char extension[8] = {};
    if (GetFormatExtension(typeIndex, extension) == kNoErr)
        ExportsCopy(record.extension, sizeof record.extension, extension);
    record.typeIndex = typeIndex;
}

} // namespace

uint32_t ImageExportFlags(int32_t typeIndex, const int32_t* option)
{
    // Only format entry 6 has flags. For it a null option or option 1 gives 4, option 4 gives 2
    // and any other option, such as 0, gives 0.
    if (typeIndex != 6)
        return 0;
    if (!option || *option == 1)
        return 4;
    return *option == 4 ? 2 : 0;
}

namespace {

// Sets the application's "exporting" mark for its lifetime.
class CExportingMark {
public:
    CExportingMark()
    {
        if (auto* app = dynamic_cast<CPlugInApplication*>(CAppl::Appl()))
            app->SetExporting(true);
    }
    ~CExportingMark()
    {
        if (auto* app = dynamic_cast<CPlugInApplication*>(CAppl::Appl()))
            app->SetExporting(false);
    }
    // A copy would switch the mark off at its own end while the first object still stood, so
    // copying is ruled out.
    CExportingMark(const CExportingMark&) = delete;
    CExportingMark& operator=(const CExportingMark&) = delete;
};

} // namespace

bool ApplicationIsExporting()
{
    // The answer is also false when the running application is not a CPlugInApplication.
    auto* app = dynamic_cast<CPlugInApplication*>(CAppl::Appl());
    return app && app->Exporting();
}

// Path and typeIndex are written at the very end, so a cancelled or failed choice leaves the
// caller's values alone. The call needs a format list and answers kErrUnexpectedStatus without
// one.
int32_t ChooseExportFile(const char* title, const char* name, std::string& path, int32_t& typeIndex,
                         bool pictureFolder, const SExportDialogOptions* options)
{
    std::vector<SIOFormatItem>* list = PlugInFormatList();
    if (!list)
        return kErrUnexpectedStatus;
    char filter[kExportsFilterBytes] = {};
    // Building the filter also sorts the format list, so it has to come before any lookup by index
    // below.
    if (const int32_t err = BuildFileDialogFilter(filter, sizeof filter, false))
        return err;
    // The remembered type is a position in a list, so it is dropped when the length differs: type
    // 7 of an 8-entry list becomes type 1 once a list of 3 is open. Lists of equal length share
    // the remembered type.
    if (list->size() != gExportsRememberedCount) {
        gExportsRememberedType = 1;
        gExportsRememberedCount = list->size();
    }
    char extension[8] = {};
    (void)GetFormatExtension(gExportsRememberedType - 1, extension);
    auto* platform = dynamic_cast<CPlatform*>(CAppl::Appl());
    if (!platform)
        return kErrUnexpectedStatus;
    // The remembered folder: pictures in slot 5, other exports in slot 7.
    CPersisFile persis;
    CFileSp out, folder;
    if (persis.Loaded())
        folder = persis.Slot(pictureFolder ? kExportsPictureSlot : kExportsOtherSlot);
    const bool rememberedBmp = std::strcmp(extension, ".bmp") == 0;
    bool replaces = false;
    const std::string proposed = ExportPathWithExtension(name ? name : "", extension);
    auto* app = dynamic_cast<CPlugInApplication*>(platform);
    // Without a CPlugInApplication the plain dialog below is used, and the caller's option words
    // stay as they were.
    if (options && options->withOptions && app) {
        // The dialog with the image options: the format and panorama choices come back through
        // the caller's words.
        CPlugInApplication::SImageSizeRecord size;
        // The dialog works on a local copy, which goes back to the caller only after success, so
        // cancelling does not change the caller's size words.
        if (options->size)
            size = {options->size[0], options->size[1], options->size[2]};
        if (const int32_t err = app->PutFileDialog(out, replaces, folder, filter, "lst", proposed.c_str(),
                                                   int32_t(gExportsRememberedType), true, options->optionFlag,
                                                   options->size ? &size : nullptr, options->option))
            return err;
        if (options->size) {
            options->size[0] = size.format;
            options->size[1] = size.width;
            options->size[2] = size.height;
        }
    } else if (const int32_t err = platform->PutFile(out, replaces, folder, filter, title ? title : "", proposed.c_str())) {
        return err;
    }
    persis.SetSlot(rememberedBmp ? kExportsPictureSlot : kExportsOtherSlot, folder);
    if (!persis.Save())
        return kErrGeneric;
    // The type of the chosen name's extension, else the remembered one.
    const char* slash = std::strrchr(out.Path(), '/');
    // The dot is searched from the last slash on, so a dot in a folder name does not count:
    // "/maps.old/island" has no extension and keeps the remembered type.
    const char* dot = std::strrchr(slash ? slash : out.Path(), '.');
    int32_t index = gExportsRememberedType - 1;
    if (dot)
        (void)FindFormatByExtension(dot, &index);
    // Stored counting from 1: index 4 is remembered as 5, and the next call looks up 5 - 1.
    gExportsRememberedType = index + 1;
    (void)GetFormatExtension(index, extension);
    // From here the name follows the type: the extension the user typed is replaced by that of the
    // entry, so the path and the type index agree.
    typeIndex = index;
    // The file is not deleted here: the writer replaces it once the new one is complete.
    path = ExportPathWithExtension(out.Path(), extension);
    return kNoErr;
}

// Offers just PNG and TIFF, and goes on to begin the export itself. The record's path is the
// proposed name on entry and the chosen file on return; the rows and the end are left to the
// caller.
int32_t BeginPictureExportThroughPlugIn(PluginFileTypeRecord* record, const char* title)
{
    if (!record)
        return kErrGeneric;
    std::vector<SIOFormatItem>* list = PlugInFormatList();
    if (!list)
        return kErrUnexpectedStatus;
    // The same reset as in ChooseExportFile, since both use the same remembered type.
    if (list->size() != gExportsRememberedCount) {
        gExportsRememberedType = 1;
        gExportsRememberedCount = list->size();
    }
    char extension[8] = {};
    if (const int32_t err = GetFormatExtension(gExportsRememberedType - 1, extension))
        return err;
    if (!HostFileDialogs())
        return kErrUnexpectedStatus;
    // The dialog's list is pairs of label and pattern, closed by an empty string. The literal's
    // own terminator supplies that second zero.
    static constexpr char kPictureFilter[] = "PNG (*.png)\0*.png\0Tiff(*.tif)\0*.tif\0";
    CPersisFile persis;
    CFileSp out, folder;
    if (persis.Loaded())
        folder = persis.Slot(kExportsPictureSlot);
    bool replaces = false;
    // The length is bounded by the field, so a path that fills it without a terminator is not read
    // past its end.
    const std::string name(record->path, strnlen(record->path, sizeof record->path));
    const std::string proposed = ExportPathWithExtension(name, extension);
    if (const int32_t err = HostPutFile(out, replaces, folder, kPictureFilter, title ? title : "",
                                        proposed.c_str()))
        return err;
    persis.SetSlot(kExportsPictureSlot, folder);
    if (!persis.Save())
        return kErrGeneric;
    // The pair chosen, told by the name's extension: PNG is format entry 5, TIFF entry 7.
    const char* slash = std::strrchr(out.Path(), '/');
    const char* dot = std::strrchr(slash ? slash : out.Path(), '.');
    // These are fixed positions, not lookups, so they depend on the order of the format list. Case
    // is ignored: "scan.TIFF" gives 7, a name without an extension stays 5, and any other
    // extension, such as ".jpg", gives 1.
    int32_t typeIndex = 5;
    if (dot && (strcasecmp(dot, ".tif") == 0 || strcasecmp(dot, ".tiff") == 0))
        typeIndex = 7;
    else if (dot && strcasecmp(dot, ".png") != 0)
        typeIndex = 1;
    // Remembering the type here makes the next dialog propose this extension, as long as the list
    // keeps its length.
    gExportsRememberedType = typeIndex + 1;
    if (const int32_t err = GetFormatExtension(typeIndex, extension))
        return err;
    // The path takes the entry's extension; the record's extension field is left as it was.
    const std::string path = ExportPathWithExtension(out.Path(), extension);
    ExportsCopy(record->path, sizeof record->path, path);
    CFileSp spec;
    if (spec.Set(path.c_str()) == kNoErr)
        std::memcpy(record->fileSpec, &spec.FileSpec(), sizeof record->fileSpec);
    record->typeIndex = typeIndex;
    return BeginExportThroughPlugIn(record, typeIndex);
}

// ---- Image exports ------------------------------------------------------------------------------

int32_t CPlugInImageExports::Load() { return LoadPlugIns(PlugInFolderOfApplication().c_str(), ".vli"); }

void CPlugInImageExports::UnloadAll() { UnloadAllPlugIns(); }

const char* CPlugInImageExports::Text(int32_t n)
{
    // The text is kept in the member because the caller gets a bare pointer; it is valid until the
    // next call of Text. An empty text is answered as null.
    text_ = GetPluginText("", n);
    return text_.empty() ? nullptr : text_.c_str();
}

int32_t CPlugInImageExports::ChooseFile(const char* title, const char* proposedName, SImageExportRecord&,
                                        CFileSp& chosen)
{
    // The type index goes to typeIndex_, where BeginExport, ExportRow and EndExport pick it up;
    // the caller sees only the file.
    std::string path;
    if (const int32_t err = ChooseExportFile(title, proposedName, path, typeIndex_, true))
        return err;
    return chosen.Set(path.c_str());
}

int32_t CPlugInImageExports::BeginExport(SImageExportRecord& record, const CFileSp& file)
{
    // The object can serve several exports, as the one of ProgramImageExports does, so the record
    // is cleared to keep values of an earlier export out.
    record_ = PluginImageExportRecord{};
    ExportsSetPath(record_.fileType, file.Path(), typeIndex_);
    record_.resolution = record.resolution;
    record_.bitsPerPixel = record.bitsPerPixel;
    record_.width = record.rowLength;
    record_.height = record.rowCount;
    record_.reserved2 = 1;
    record_.flags = ImageExportFlags(typeIndex_, nullptr);
    return BeginExportThroughPlugIn(&record_, typeIndex_);
}

int32_t CPlugInImageExports::ExportRow(SImageExportRecord& record)
{
    // Only the row fields change from call to call. Size, resolution and flags are those
    // BeginExport stored, so later changes to them in the caller's record have no effect.
    record_.row = record.rowsHanded;
    record_.rowPixels = record.rowPixels;
    record_.rowFloats = record.rowFloats;
    return ExportThroughPlugIn(&record_, typeIndex_);
}

// The end also frees the set's libraries, so the next export has to start with Load again.
int32_t CPlugInImageExports::EndExport(SImageExportRecord&) { return EndExportThroughPlugIn(&record_, typeIndex_, true); }

// ---- Terrain exports ----------------------------------------------------------------------------

int32_t CPlugInTerrainExports::LoadPlugIns(const char* extension)
{
    return ::LoadPlugIns(PlugInFolderOfApplication().c_str(), extension);
}

// The scope operator is essential: without it the member would call itself without end.
void CPlugInTerrainExports::UnloadAllPlugIns() { ::UnloadAllPlugIns(); }

std::string CPlugInTerrainExports::PlugInText(int32_t number, const char* fallback)
{
    return GetPluginText(fallback, number);
}

int32_t CPlugInTerrainExports::CollectObjectFormats()
{
    // Clearing first keeps the formats of an earlier query out of the list.
    if (const int32_t err = ClearFormatList())
        return err;
    auto record = std::make_unique<PluginExportRecord>();
    // All bytes are zeroed so that the plug-ins find null pointers and zero counts in the fields
    // not filled in here.
    std::memset(static_cast<void*>(record.get()), 0, sizeof(PluginExportRecord));
    record->objectType = int32_t(FourCC("hfld"));
    const int32_t found = FindFormats(&record->fileType, kPlugCanExportType);
    ExtendFormats(record.get());
    // ExtendFormats runs whatever the query answered, so the list decides: with at least one entry
    // the result is 0, and the query's own answer comes back only when the list is empty or
    // absent.
    return PlugInFormatList() && !PlugInFormatList()->empty() ? int32_t(kNoErr) : found;
}

int32_t CPlugInTerrainExports::TextureMapSizes(PluginExportRecord& record)
{
    // The cast is unchecked, so record.object has to point to a C3dObject before this call.
    return HostGetTextureMapSizes(static_cast<C3dObject*>(record.object), record.maps);
}

int32_t CPlugInTerrainExports::BeginObjectExport(const char* title, PluginExportRecord& record)
{
    std::string path;
    // The chosen index stays in typeIndex_ for ExportObject and EndExport. The image export below
    // uses the same member, so the two kinds must not be interleaved on one object.
    if (const int32_t err = ChooseExportFile(title, record.name, path, typeIndex_))
        return err;
    ExportsSetPath(record.fileType, path, typeIndex_);
    return BeginExportThroughPlugIn(&record, typeIndex_);
}

int32_t CPlugInTerrainExports::ExportObject(PluginExportRecord& record)
{
    // The mark covers just the plug-in's work on the object, and its destructor clears it on
    // return, whatever the answer. ApplicationIsExporting reports it meanwhile.
    CExportingMark exporting;
    return ExportThroughPlugIn(&record, typeIndex_);
}

int32_t CPlugInTerrainExports::EndExport(PluginExportRecord& record)
{
    return EndExportThroughPlugIn(&record, typeIndex_, true);
}

int32_t CPlugInTerrainExports::BeginImageExport(const char* title, PluginImageExportRecord& record, std::string& path)
{
    // The record's path field comes in holding the proposed name; ExportsSetPath overwrites it
    // below with the chosen file, which the caller also gets in path.
    const std::string name(record.fileType.path, strnlen(record.fileType.path, sizeof record.fileType.path));
    if (const int32_t err = ChooseExportFile(title, name.c_str(), path, typeIndex_, true))
        return err;
    ExportsSetPath(record.fileType, path, typeIndex_);
    record.flags = ImageExportFlags(typeIndex_, nullptr);
    return BeginExportThroughPlugIn(&record, typeIndex_);
}

int32_t CPlugInTerrainExports::ExportImageRow(PluginImageExportRecord& record)
{
    return ExportThroughPlugIn(&record, typeIndex_);
}

int32_t CPlugInTerrainExports::EndImageExport(PluginImageExportRecord& record)
{
    return EndExportThroughPlugIn(&record, typeIndex_, true);
}

int32_t ExportTerrainThroughPlugIn(C3dHeightField* terrain)
{
    // The terrain is passed as both the first and the second argument. A null terrain is an error
    // here, while the mesh exports below treat a null object as nothing to do.
    return terrain ? ExportHeightFieldObject(terrain, terrain, ProgramTerrainExports()) : int32_t(kErrGeneric);
}

// ---- Mesh exports -------------------------------------------------------------------------------

int32_t CPlugInObjectExports::Load(const char* extension)
{
    return LoadPlugIns(PlugInFolderOfApplication().c_str(), extension);
}

void CPlugInObjectExports::UnloadAll() { UnloadAllPlugIns(); }

int32_t CPlugInObjectExports::FindFormats(int32_t request)
{
    // The list is rebuilt for triangle meshes and the given request. Unlike the terrain query,
    // this one answers with the plug-ins' result directly.
    if (const int32_t err = ClearFormatList())
        return err;
    auto record = std::make_unique<PluginExportRecord>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(PluginExportRecord));
    record->objectType = int32_t(FourCC("tmsh"));
    return ::FindFormats(&record->fileType, request);
}

int32_t CPlugInObjectExports::BeginExport(const char* title, PluginExportRecord& record, bool showSaveDialog)
{
    // Without the dialog the path and type of the previous call are used again, so the first begin
    // on an object has to show it.
    if (showSaveDialog)
        if (const int32_t err = ChooseExportFile(title, record.name, path_, typeIndex_))
            return err;
    ExportsSetPath(record.fileType, path_, typeIndex_);
    return BeginExportThroughPlugIn(&record, typeIndex_);
}

int32_t CPlugInObjectExports::ExportObject(PluginExportRecord& record) { return ExportThroughPlugIn(&record, typeIndex_); }

int32_t CPlugInObjectExports::EndExport(PluginExportRecord& record, bool last)
{
    // Passing last as false keeps the libraries loaded, so that further meshes can follow.
    return EndExportThroughPlugIn(&record, typeIndex_, last);
}

CPlugInImageExports& ProgramImageExports()
{
    // One object serves the whole program and is made at the first call. Its type index and record
    // outlast each export, so only one export can use it at a time.
    static CPlugInImageExports exports;
    return exports;
}

CPlugInTerrainExports& ProgramTerrainExports()
{
    static CPlugInTerrainExports exports;
    return exports;
}

int32_t ExportMeshObjects(C3dObject* object)
{
    if (!object)
        return kNoErr;
    // A fresh object for each export, so no path or type index is carried over from an earlier
    // one.
    CPlugInObjectExports exports;
    return ExportMeshesThroughPlugIn(object, exports);
}

int32_t ExportPrimitiveAsMesh(C3dObject* object)
{
    if (!object)
        return kNoErr;
    // The temporary mesh never joins the document.
    std::unique_ptr<C3dTriangleMesh> mesh(new (std::nothrow) C3dTriangleMesh());
    // The nothrow form of new answers null instead of throwing, which makes this test meaningful.
    if (!mesh)
        return kErrOutOfMemory;
    // On failure the mesh is freed by its unique_ptr and no plug-in is involved yet.
    if (const int32_t err = TessellateInto(object, mesh.get()))
        return err;
    CPlugInObjectExports exports;
    return ExportMeshListThroughPlugIn({mesh.get()}, exports, nullptr);
}

int32_t ExportSelectionThroughPlugIns(C3dObject* object)
{
    // Meshes and groups go out as they are, other objects are tessellated first. A null object
    // fails both casts and ends in ExportPrimitiveAsMesh, which answers kNoErr.
    if (dynamic_cast<C3dTriangleMesh*>(object) || dynamic_cast<C3dGroup*>(object))
        return ExportMeshObjects(object);
    return ExportPrimitiveAsMesh(object);
}

int32_t ExportMetaballsAsMesh(C3dObject* group, float resolution, CObjectExportPlugins* plugins)
{
    C3dTriangleMesh* made = nullptr;
    if (const int32_t err = ConvertMetaballsToMesh(group, made, resolution))
        return err;
    // The converted mesh belongs to this function from here on and is freed once the export has
    // returned.
    std::unique_ptr<C3dTriangleMesh> mesh(made);
    CPlugInObjectExports programExports;
    // The program's own set stands in when the caller gives none.
    return ExportMeshListThroughPlugIn({mesh.get()}, plugins ? *plugins : programExports, nullptr);
}

namespace {

// The progress text of an image export, taken only when it formats exactly two numbers.
std::string ExportsProgressFormat()
{
    // The text is used as an snprintf format with two long values; a translation with other
    // conversions would misread the arguments, hence the fallback to the built-in text.
    const std::string format = GetPluginText("%ld%% complete (row:%ld)", 4);
    return TerrainProgressFormatSafe(format) ? format : "%ld%% complete (row:%ld)";
}

} // namespace

namespace {

// The rows of one picture for an image export: the 32-bit row and, when there is one, its float
// row; false when the rows cannot be had.
using CExportsRowSource = std::function<bool(int32_t row, const uint32_t*& pixels, const float*& floats)>;

// An image export of width x height rows through the ".vli" plug-ins of the program: the save
// dialog, the begin, every row from the top with its progress, the end. 0 also when the dialog
// is cancelled; a failed or cancelled export deletes the file the plug-in began.
int32_t ExportsPicture(CDocWindow& window, const std::string& baseName, int32_t width, int32_t height,
                       const CExportsRowSource& rows, bool panoramaTypes)
{
    CDocWindowPlugInHost host(window);
    // Declared after the host and so destroyed before it: the pointer given to the scope stays
    // valid for the scope's whole life.
    CPlugInDocHostScope scope(&host);
    int32_t result = LoadPlugIns(PlugInFolderOfApplication().c_str(), ".vli");
    if (result) {
        UnloadAllPlugIns();
        return result;
    }
    auto record = std::make_unique<PluginImageExportRecord>();
    *record = PluginImageExportRecord{};
    // The name ends at its first dot: "island.v2.pic" gives "island". Without a dot the whole name
    // is kept.
    const std::string name = baseName.substr(0, baseName.find('.'));
    ExportsCopy(record->fileType.path, sizeof record->fileType.path, name);
    record->resolution = 72.0f;
    record->bitsPerPixel = 32;
    record->width = width;
    record->height = height;
    record->reserved2 = 1;
    int32_t typeIndex = 0;
    std::string path;
    // The dialog's image options: the bits per pixel, and for an HDR image its panorama type. The
    // rows handed over stay the image's own, so the size the dialog fits to a panorama type is
    // not taken (the plug-in would read past every row).
    int32_t size[3] = {record->bitsPerPixel, width, height};
    int32_t panorama = 0;
    SExportDialogOptions dialog;
    dialog.withOptions = true;
    dialog.optionFlag = panoramaTypes;
    dialog.size = size;
    dialog.option = panoramaTypes ? &panorama : nullptr;
    result = ChooseExportFile(GetPluginText("Exporting image as ", 1).c_str(), name.c_str(), path, typeIndex, true,
                              &dialog);
    // Nothing has begun yet, so there is no end to call and no file to remove; unloading is
    // enough.
    if (result == kStatusCancelled || result == kStatusReserved27) {
        UnloadAllPlugIns();
        return kNoErr;
    }
    bool begun = false;
    if (!result) {
        ExportsSetPath(record->fileType, path, typeIndex);
        // Any other depth coming back from the dialog leaves the 32 set above.
        if (size[0] == 32 || size[0] == 64 || size[0] == 96)
            record->bitsPerPixel = size[0];
        // For a plain picture the option is null, so entry 6 gets flag 4. For an HDR image the
        // panorama word decides: 4 gives flag 2, and an untouched 0 gives none.
        record->flags = ImageExportFlags(typeIndex, dialog.option);
        result = BeginExportThroughPlugIn(record.get(), typeIndex);
        // Set even when the begin failed, so the plug-in still gets its end call and the file it
        // may have started is removed.
        begun = true;
    }
    if (!result) {
        const std::string format = ExportsProgressFormat();
        char text[160];
        CTimer last;
        last.RememberTicks();
        for (int32_t row = 0; row < record->height && !result; ++row) {
            record->row = row;
            // The source points the record at its row. The HDR source fills the same float buffer
            // again for the next row, so these pointers hold for one row only.
            if (!rows(row, record->rowPixels, record->rowFloats)) {
                result = kErrOutOfMemory;
                break;
            }
            result = ExportThroughPlugIn(record.get(), typeIndex);
            // Redrawing waits for more than 30 ticks since the last time, so that fast rows are
            // not slowed by the display.
            if (!result && last.DeltaTicks() > 30) {
                last.RememberTicks();
                // Row 300 of 1200 gives 25. The product is taken in 64 bits because row * 100
                // would overflow 32 bits from row 21474837 on.
                std::snprintf(text, sizeof text, format.c_str(), long(int64_t(row) * 100 / record->height), long(row));
                if (window.ShowProgress(text, double(row), double(record->height)))
                    result = kStatusCancelled;
            }
        }
        // The tick limit can skip the last rows, so the full count is shown separately. Stopping
        // here still counts as a cancelled export, and the file is removed.
        if (!result) {
            std::snprintf(text, sizeof text, format.c_str(), 100L, long(record->height));
            if (window.ShowProgress(text, double(record->height), double(record->height)))
                result = kStatusCancelled;
        }
    }
    // The end is called after a failure too, and before the file is removed, so that the plug-in
    // can finish with it first. Its answer counts only when nothing failed earlier.
    const int32_t ended = begun ? EndExportThroughPlugIn(record.get(), typeIndex, true) : int32_t(kNoErr);
    window.HideProgress();
    if (!result)
        result = ended;
    // A failed or cancelled export leaves no partly written file behind.
    if (result && begun)
        (void)std::remove(record->fileType.path);
    UnloadAllPlugIns();
    return result == kStatusCancelled || result == kStatusReserved27 ? int32_t(kNoErr) : result;
}

} // namespace

int32_t ExportRenderImageThroughPlugIn(CDocWindow& window)
{
    C3dDocument& document = window.Document();
    CImage* image = document.RenderImage();
    if (!image || image->UnitsPerRow() == 0)
        return kErrNotFound;
    // The row source below reads through image->Get(), so the holder has to live until
    // ExportsPicture returns.
    CHolder holder(image);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    const int32_t width = int32_t(image->UnitsPerRow()), height = int32_t(image->TotalRows());
    SFloatColorBuffer* floats = document.RenderBuffer();
    // Float rows are handed over only when the buffer has exactly the picture's size; otherwise
    // every row gets a null float pointer.
    const bool withFloats = floats && floats->pixels && floats->width == width && floats->height == height;
    return ExportsPicture(window, document.GetTitle() ? document.GetTitle() : "", width, height,
                          [&](int32_t row, const uint32_t*& pixels, const float*& rowFloats) {
                              // Rows are stepped by BytesPerRow, not by width * 4, since an image
                              // row may be longer than its pixels.
                              pixels = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(image->Get()) +
                                                                         size_t(row) * image->BytesPerRow());
                              // Four floats per pixel: at a width of 800, row 2 starts at float 2
                              // * 800 * 4 = 6400.
                              rowFloats = withFloats ? floats->pixels + size_t(row) * size_t(width) * 4 : nullptr;
                              return true;
                          },
                          false);
}

int32_t ExportHdrImageThroughPlugIn(CDocWindow& window, C3dHDRImage* hdr)
{
    // The pixel count is checked up front because the row source indexes the pixels without a test
    // of its own.
    if (!hdr || !hdr->pixels || hdr->width <= 0 || hdr->height <= 0 ||
        hdr->pixels->size() < size_t(hdr->width) * size_t(hdr->height))
        return kErrNotFound;
    const int32_t width = hdr->width, height = hdr->height;
    // The whole image tone-mapped first; the float rows from the stored colours.
    std::vector<CImVector> mapped;
    std::vector<float> floats;
    // The size comes from the image and can be large; running out of memory becomes a result code
    // instead of an exception leaving the export.
    try {
        mapped.resize(size_t(width) * size_t(height));
        floats.resize(size_t(width) * 4);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    ToneMapOperator toneMap(hdr);
    if (!toneMap.ToneMapPixels(mapped.data(), uint32_t(width), uint32_t(height), nullptr))
        return kErrOutOfMemory;
    const C3dHDRImage::CPixels& pixels = *hdr->pixels;
    return ExportsPicture(window, hdr->Name() ? hdr->Name() : "", width, height,
                          [&](int32_t row, const uint32_t*& rowPixels, const float*& rowFloats) {
                              for (int32_t x = 0; x < width; ++x) {
                                  const C3dHDRIColor& p = pixels[size_t(row) * size_t(width) + size_t(x)];
                                  // The three colour bytes share one exponent: with e = 129 the
                                  // scale is 2^-7, so a byte of 128 becomes 1.0. An exponent of 0
                                  // stands for black.
                                  const float scale = p.e ? std::ldexp(1.0f, int(p.e) - 136) : 0.0f;
                                  float* f = &floats[size_t(x) * 4];
                                  f[0] = float(p.r) * scale;
                                  f[1] = float(p.g) * scale;
                                  f[2] = float(p.b) * scale;
                                  f[3] = 1.0f;
                              }
                              rowPixels = reinterpret_cast<const uint32_t*>(&mapped[size_t(row) * size_t(width)]);
                              // The one-row buffer is filled anew for each row, which saves
                              // holding a float copy of the whole image.
                              rowFloats = floats.data();
                              return true;
                          },
                          true);
}

namespace {

constexpr uint32_t kExportsNoFalloff = 0x400;
constexpr uint32_t kExportsSquaredFalloff = 0x80000000;
constexpr uint32_t kExportsRangedFalloff = 0x20000000;
constexpr uint32_t kExportsNoShadows = 0x800;

void ExportsLightRecord(C3dLight& light, PluginLightRecord& out)
{
    out = PluginLightRecord{};
    const float rgb[3] = {light.color.r, light.color.g, light.color.b};
    // Both colour fields get the same light colour.
    for (int i = 0; i < 3; ++i)
        out.color[i] = out.color2[i] = rgb[i];
    out.intensity = float(light.intensity);
    out.value2 = float(light.specularIntensity);
    out.value3 = float(light.softShadow);
    out.falloff = float(light.range);
    const uint32_t flags = light.AttributeFlags();
    // The order decides when several bits are set: no falloff wins over squared, squared over
    // ranged. Flags 0x20000400 give 0, 0x20000000 alone gives 1, and none of the three bits gives
    // 2.
    out.mode = (flags & kExportsNoFalloff) ? 0 : (flags & kExportsSquaredFalloff) ? 3 : (flags & kExportsRangedFalloff) ? 1 : 2;
    out.castsShadows = (flags & kExportsNoShadows) ? 0 : 1;
}

} // namespace

int32_t ExportLightThroughPlugIn(C3dObject* object, const char* folder)
{
    // Anything but a light, null included, is refused before a library is loaded.
    auto* light = dynamic_cast<C3dLight*>(object);
    if (!light)
        return kErrUnexpectedType;
    // The temporary folder string lives until LoadPlugIns has returned, so its c_str() is valid
    // for the call.
    if (const int32_t err = LoadPlugIns(folder ? folder : PlugInFolderOfApplication().c_str(), ".vlb")) {
        UnloadAllPlugIns();
        return err;
    }
    auto record = std::make_unique<PluginExportRecord>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(PluginExportRecord));
    ExportsCopy(record->name, sizeof record->name, light->Name() && light->Name()[0] ? light->Name() : "Light");
    record->object = light;
    const uint32_t shape = light->TypeCode();
    // The light's shape picks the type code, and any shape not named here is exported as "sphl".
    record->objectType = int32_t(shape == FourCC("cone")   ? FourCC("conl")
                                 : shape == FourCC("cube") ? FourCC("cubl")
                                 : shape == FourCC("cyln") ? FourCC("cyll")
                                 : shape == FourCC("pyrm") ? FourCC("pyrl")
                                                           : FourCC("sphl"));
    const C34Matrix& world = light->GetWorldMatrix();
    // The matrix is laid out flat, three values per row: row 3, column 1 lands at index 10.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            record->worldMatrix[3 * r + c] = float(world.m[r][c]);
    HostGetTextureMapSizes(light, record->maps);
    PluginLightRecord values;
    ExportsLightRecord(*light, values);
    // The record only points to the values, so they have to stay in scope until the last plug-in
    // call below.
    record->data = &values;
    record->partFlags = 3;
    record->partCount = 1;
    // From here each step runs only while result is 0, so the first failure skips the rest and is
    // what the caller gets.
    int32_t result = ClearFormatList();
    if (!result)
        result = FindFormats(&record->fileType, kPlugCanExportType);
    int32_t typeIndex = 0;
    std::string path;
    if (!result)
        result = ChooseExportFile("Exporting Light as ", record->name, path, typeIndex);
    if (!result) {
        ExportsSetPath(record->fileType, path, typeIndex);
        result = BeginExportThroughPlugIn(record.get(), typeIndex);
    }
    if (!result)
        result = ExportThroughPlugIn(record.get(), typeIndex);
    if (!result)
        result = EndExportThroughPlugIn(record.get(), typeIndex, true);
    UnloadAllPlugIns();
    // A cancelled dialog or a silent stop is not an error to the caller.
    return result == kStatusCancelled || result == kStatusReserved27 ? int32_t(kNoErr) : result;
}

// ---- Movies -------------------------------------------------------------------------------------

void CPlugInMovieSet::TakeFormats_()
{
    // The copy must match the plug-in list index for index, since CallFormatPlugIn hands its index
    // straight to that list. Without a list it stays empty.
    formats_.clear();
    if (std::vector<SIOFormatItem>* list = PlugInFormatList())
        for (const SIOFormatItem& item : *list)
            formats_.push_back({item.menuText, item.typeName, item.extension});
}

int32_t CPlugInMovieSet::LoadPlugIns(const char* folder, const char* extension)
{
    const int32_t result = ::LoadPlugIns(folder, extension);
    // Taken after a failed load as well, so the copy does not keep the formats of an earlier set.
    TakeFormats_();
    return result;
}

const CMoviePlugIns::SFormat* CPlugInMovieSet::Format(int32_t index) const
{
    // The pointer goes into formats_ and is invalid after the next load, sort or unload; callers
    // should not keep it. An index outside the list gives null.
    return index >= 0 && size_t(index) < formats_.size() ? &formats_[size_t(index)] : nullptr;
}

int32_t CPlugInMovieSet::SortFormatsAndBuildFilter(std::string& filter)
{
    char buffer[kExportsFilterBytes * 4] = {};
    const int32_t result = BuildFileDialogFilter(buffer, sizeof buffer, false);
    // The filter sorted the list: the indices the dialog answers refer to this order.
    TakeFormats_();
    if (result)
        return result;
    // The filter holds zeros between its parts, so its end is the first pair of zeros. For "A",
    // "*.a" and the closing zero the loop stops at 5.
    size_t length = 0;
    while (buffer[length] || buffer[length + 1])
        ++length;
    // The length is given explicitly because a plain C string assignment would stop at the first
    // zero. Both closing zeros are kept, so the example yields 7 characters.
    filter.assign(buffer, length + 2);
    return kNoErr;
}

int32_t CPlugInMovieSet::CallFormatPlugIn(int32_t index, uint32_t selector, void* record, bool delegate)
{
    return ::CallFormatPlugIn(index, int32_t(selector), record, delegate);
}

int32_t CPlugInMovieSet::UnloadAllPlugIns()
{
    ::UnloadAllPlugIns();
    // With the copy emptied, Format answers null for every index until the next load.
    formats_.clear();
    return kNoErr;
}

void CPlugInMovieSet::HostDispose(void* block) { DisposePlugInBlock(block); }

CPlugInMovieSet& ProgramMoviePlugIns()
{
    static CPlugInMovieSet movies;
    return movies;
}
