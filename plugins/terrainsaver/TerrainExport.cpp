/*
 * Answers the plug-in's selectors for height fields and takes an export from the host's request to
 * the written result. The export selector leads to ExportTerrainObject, which gathers the grid,
 * its range and its placement and runs the options dialog. TerrainExportRun then works from a job
 * record and goes one of two ways: through the mesh exporter of a delegate format, or by writing
 * this plug-in's own file from the adaptive triangulation. A return of 0 can also mean a cancel or
 * no document, so the record's done flag is what reports a written export.
 */
#include "plugins/terrainsaver/TerrainExport.h"

#include "plugins/terrainsaver/ExportTerrainDlg.h"
#include "plugins/terrainsaver/MeshDelegateExport.h"
#include "plugins/terrainsaver/TerrainFileWriter.h"
#include "plugins/terrainsaver/TerrainMesh.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResourceEnv.h"
#include "quarn/files/PluginAbi.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int32_t kTerrainExportHeightField = 0x68666C64;  // 'hfld'
constexpr int32_t kTerrainExportTriangleMesh = 0x746D7368; // 'tmsh'
constexpr int kTerrainExportNotAttached = 6;
constexpr int kTerrainExportNoResources = 13;

// The module's string table.
const char* const kTerrainExportStrings[] = {
    "",
    "Skarvo Files (*.vrn)",
    ".vrn",
    "Mesh Export",
    "Skarvo File",
    "Creating image maps",
    "Saving Image Maps",
    "Creating Preview Maps",
    "Default",
    "Tessellating",
    "Building Multi-Res Information",
};

// Copies string id into out of size bytes, truncated with its terminating zero.
void TerrainExportLoadString(int id, char* out, size_t size)
{
    const char* text = kTerrainExportStrings[id];
    // Size must be at least 1, or size - 1 would wrap, and id must lie inside the table, as
    // neither is checked here. Five bytes take ".vrn" whole but cut "Mesh Export" to "Mesh".
    const size_t length = std::min(std::strlen(text), size - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
}

int32_t TerrainExportExtendFormats(PluginHostTable* host, PluginExportRecord* record)
{
    // Other object types gain no formats, which is not an error.
    if (record->objectType != kTerrainExportHeightField)
        return 0;
    if (!host || !host->HostFindFormats)
        return kPlugErrNullArg;
    // Every format whose plug-in exports triangle meshes joins the list for this height field,
    // with this plug-in as its owner.
    auto copy = std::make_unique<PluginExportRecord>();
    std::memset(copy.get(), 0, sizeof(PluginExportRecord));
    copy->fileType = record->fileType;
    copy->object = nullptr;
    copy->objectType = kTerrainExportTriangleMesh;
    return host->HostFindFormats(&copy->fileType, kPlugCanExportType);
}

}  // namespace

const char* TerrainSaverString(int id)
{
    constexpr int count = int(sizeof kTerrainExportStrings / sizeof kTerrainExportStrings[0]);
    return id >= 0 && id < count ? kTerrainExportStrings[id] : "";
}

void TerrainSaverProgressText(int id, char* out, size_t size)
{
    // A size of 0 has to stop here, because the loader subtracts 1 from it.
    if (!out || size == 0)
        return;
    TerrainExportLoadString(id, out, size);
    // The conversion runs in place, with the same buffer as source and destination.
    CIntlSupport::ConvertFromSys(out, int32_t(size), out, CIntlSupport::kDefaultEncoding);
}

int32_t TerrainSaverDispatch(uint32_t selector, PluginHostTable* host, void* data)
{
    // Both pointers view the same data; which of them is meaningful depends on the selector, so
    // each case uses only its own.
    auto* type = static_cast<PluginFileTypeRecord*>(data);
    auto* record = static_cast<PluginExportRecord*>(data);
    switch (selector) {
    case kPlugInit:
        // The international support is set up once for the module's life; the interface
        // language (1 or 2, anything else European) decides how the progress texts are encoded.
        if (static bool intlReady = false; !intlReady) {
            CIntlSupport::Initialize();
            intlReady = true;
        }
        if (auto* version = static_cast<PluginVersionRecord*>(data)) {
            const int32_t language = version->language == 1 || version->language == 2 ? version->language : 0;
            CIntlSupport::SetLanguage(CIntlSupport::EIntlConstants(language));
            AnswerPlugInit(*version);
        }
        return 0;
    case kPlugCountFormats:
        // The count of formats is returned in the index field: there is one, and its index is 0.
        if (type)
            type->typeIndex = 1;
        return 0;
    case kPlugGetFormat:
        if (type && type->typeIndex == 0) {
            TerrainExportLoadString(1, type->path, sizeof type->path);
            TerrainExportLoadString(4, type->typeName, sizeof type->typeName);
            TerrainExportLoadString(2, type->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (type)
            TerrainExportLoadString(3, type->path, sizeof type->path);
        return 0;
    case kPlugCanExportType:
        return record && record->fileType.typeIndex == 0 && record->objectType == kTerrainExportHeightField ? kPlugYes
                                                                                                         : kPlugNo;
    case kPlugListExportTypes:
        // The type is written only when the caller's array has room for it; otherwise the record
        // stays untouched and the answer is still 0.
        if (record && record->types && record->typeCapacity >= 1) {
            record->types[0] = kTerrainExportHeightField;
            record->typeCount = 1;
        }
        return 0;
    case kPlugExtendFormats:
        return record ? TerrainExportExtendFormats(host, record) : kPlugErrNullArg;
    case kPlugClearExtension:
        if (type)
            type->extension[0] = 0;
        return 0;
    case kPlugExportObject:
        // The done flag is the run's to set: only a written export is reported as done.
        return record ? ExportTerrainObject(host, record) : kPlugErrNullRecord;
    default:
        return 0;
    }
}

CPB_Matrix34 TerrainExportTransform(const CPB_Matrix34& attribute0, const CPB_Matrix34& attribute5)
{
    CPB_Matrix34 product;
    CPB_Matrix34::Multiply(product, attribute0, attribute5);
    CPB_TransformParts parts;
    product.Decompose(parts);
    // A terrain scaled by 2 and turned by 30 degrees is therefore exported at scale 2, unturned,
    // in the same position.
    parts.angleX = parts.angleY = parts.angleZ = 0;
    CPB_Matrix34 out;
    out.Compose(parts);
    return out;
}

bool TerrainExportIsSymmetric(int32_t objectType)
{
    return objectType == 0x73796D68 || objectType == 0x73666466;
}

// Elements 3 to 5 are the second row and 9 to 11 the position. With a second row of (0, 0.01, 0)
// and the position at 0, the y position becomes -327.67, so elevation 32767 lands at 0 and
// elevation 0 at -327.67.
CPB_Matrix34 TerrainExportShifted(const CPB_Matrix34& m, bool symmetric)
{
    CPB_Matrix34 out = m;
    if (!symmetric)
        for (int j = 0; j < 3; ++j)
            out.m[9 + j] += -32767.0f * m.m[3 + j];
    return out;
}

int ExportTerrainObject(PluginHostTable* host, PluginExportRecord* record)
{
    if (!host || !record)
        return kPlugErrNullArg;
    const PluginDoc doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
    // Without a document there is nothing to export; the call succeeds but leaves the done flag
    // alone.
    if (!doc)
        return 0;
    const auto* grid = static_cast<const PluginHeightFieldRecord*>(record->data);
    // Only square grids of at least 2 by 2 samples are taken, which is why the width can be passed
    // for both sides further down.
    if (!grid || !grid->samples || grid->width < 2 || grid->height != grid->width)
        return kPlugErrNullArg;
    if (!host->HostGetObjectValue || !host->HostGetObjectAttributes || !host->HostGetObjectType ||
        !host->HostGetPlugInDataFolder)
        return kPlugErrNullArg;
    float low = 0, high = 1;
    if (const int error = host->HostGetObjectValue(doc, record->object, 1, &low))
        return error;
    if (const int error = host->HostGetObjectValue(doc, record->object, 2, &high))
        return error;
    CPB_Matrix34 attribute5, attribute0;
    if (const int error = host->HostGetObjectAttributes(doc, record->object, 5, attribute5.m))
        return error;
    if (const int error = host->HostGetObjectAttributes(doc, record->object, 0, attribute0.m))
        return error;
    // Declared before the dialog that is created from it, so it is destroyed after the dialog.
    const std::unique_ptr<CResourceEnv> resources = OpenPlugInDataResources(host, "exportterrain.dat");
    if (!resources)
        return kTerrainExportNoResources;
    const std::unique_ptr<CExportTerrain> dialog(CreateExportDialog(resources.get()));
    if (!dialog)
        return kTerrainExportNoResources;
    dialog->AttachHost(record, host);
    int32_t type = 0;
    if (const int error = host->HostGetObjectType(doc, record->object, &type))
        return error;
    // The type comes from the host's object, as the record's objectType only names the kind of
    // data being exported.
    const bool symmetric = TerrainExportIsSymmetric(type);
    dialog->clipLow = low;
    dialog->clipHigh = high;
    const CPB_Matrix34 transform = TerrainExportTransform(attribute0, attribute5);
    dialog->SetTerrainTransform(transform.m, 0, symmetric);
    // A cancel while the grid is being attached ends the export quietly, with the done flag not
    // set.
    if (const int error = dialog->AttachTerrainGrid(grid->width, grid->width, grid->samples))
        return error == kPlugErrCancelled ? 0 : error;
    SIOFormatItem format{};
    // This entry is optional here: without it the zeroed format has no delegate and counts as this
    // plug-in's own. TerrainExportRun, in contrast, insists on it.
    if (host->HostGetFormatInfo)
        if (const int error = host->HostGetFormatInfo(&format, record->fileType.typeIndex))
            return error;
    dialog->ownFormat = format.delegate ? 0 : 1;
    // The application's active-window stack holds its own host canvases; the dialog's nested
    // loop takes the input while it runs.
    return dialog->Run();
}

// Writes what the dialog confirmed. The two ways treat a cancel of the maps differently: with a
// delegate the mesh is already out and the export counts as done, while for the own file nothing
// has been written yet and done stays unset.
int TerrainExportRun(STerrainExportJob& job)
{
    if (!job.host || !job.record || !job.mesh)
        return kTerrainExportNotAttached;
    PluginHostTable& host = *job.host;
    PluginExportRecord& record = *job.record;
    CTerrainMesh& mesh = *job.mesh;
    // Every map gets the size, wanted or not; the valid flags alone decide below whether maps are
    // made.
    for (PluginImageRecord& map : record.maps)
        map.width = job.mapSize[0], map.height = job.mapSize[1];
    record.extraMap.width = job.mapSize[0], record.extraMap.height = job.mapSize[1];
    job.mapsWanted = std::any_of(std::begin(record.maps), std::end(record.maps),
                                 [](const PluginImageRecord& map) { return map.valid != 0; });
    SIOFormatItem format{};
    if (!host.HostGetFormatInfo)
        return kPlugErrNullArg;
    if (const int error = host.HostGetFormatInfo(&format, record.fileType.typeIndex))
        return error;
    const auto closeProgress = [&host]() {
        if (host.HostShowProgress)
            host.HostShowProgress(nullptr, 0, 0);
    };

    if (format.delegate) {
        CMeshDelegateExport exporter(&host);
        // Cleared first, so that a 1 found after Export can only come from the delegate; in that
        // case no maps are rendered here.
        record.done = 0;
        if (const int error = exporter.Export(&record, mesh)) {
            closeProgress();
            return error;
        }
        if (record.done != 1 && job.mapsWanted) {
            // Runs only after the delegate has finished with the mesh, since it drops the mesh
            // builder back to the grid.
            if (job.releaseMeshAndPreview)
                if (const int error = job.releaseMeshAndPreview(job))
                    return error;
            const int result = exporter.RenderAndSaveMaps(&record, job.mapSize);
            if (result && result != kPlugErrCancelled) {
                closeProgress();
                return result;
            }
        }
        closeProgress();
        record.done = 1;
        return 0;
    }

    if (const int error = mesh.ClearOutput())
        return error;
    // The own file is written from the adaptive triangulation, so a mesh still in grid mode is
    // refined first.
    if (mesh.gridMode)
        if (const int error = mesh.SwitchToAdaptive(5, 5))
            return error;
    CTerrainFileWriter writer;
    writer.host = &host;
    writer.hostObject = record.object;
    // The length is bounded by the field, so a path that fills it without a closing zero is not
    // read past its end.
    writer.path = std::string(record.fileType.path, strnlen(record.fileType.path, sizeof record.fileType.path));
    if (job.mapsWanted) {
        if (const int error = writer.PrepareTexture(record.maps, job.mapSize)) {
            writer.Release();
            return error == kPlugErrCancelled ? 0 : error;
        }
        // The texture extents and offsets are needed only when a map was prepared, and come from
        // the mesh so that both use the same mapping.
        writer.uExtent = mesh.uExtent;
        writer.vExtent = mesh.vExtent;
        writer.xOffset = mesh.xCentre;
        writer.zOffset = mesh.zCentre;
    }
    const int result = writer.Write(mesh.GetMeshObject(), job.terrainTransform.m, job.symmetric);
    // Released before the result is looked at, so that a failed write gives up the writer's
    // resources too.
    writer.Release();
    if (result)
        return result;
    record.done = 1;
    return 0;
}
