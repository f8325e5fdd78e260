/*
 * Runs one DXF import from a path to host meshes: probe, read, convert, then keep or discard the
 * result. One status integer ties the steps together: the reader and the converter write into it,
 * a non-zero value stops what follows, and DxfStatusToResult turns it into the plug-in result at
 * the end. The drawing owns the texts and records that the converter works on, so it outlives the
 * converter and is emptied last.
 */
#include "plugins/dxfloader/DxfImport.h"

#include <cstdio>
#include <string>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/common/MaterialMeshCache.h"
#include "plugins/dxfloader/DxfConverter.h"
#include "plugins/dxfloader/DxfReader.h"

const SPlugInString kDxfStrings[] = {
    {1, "AutoCAD DXF Files (*.dxf)"}, {2, ".dxf"},         {3, "AutoCAD DXF Import"},
    {4, "DXF File"},                  {5, "Parsing file"}, {6, "Processing entries"},
    {7, "Cleaning up"},
};
const int kDxfStringCount = int(sizeof(kDxfStrings) / sizeof(kDxfStrings[0]));

int32_t DxfStatusToResult(int status)
{
    if (status >= 1 && status <= 3)
        return kPlugErrFile;
    if (status == 4 || (status >= -5 && status <= -1))
        return kPlugErrMemory;
    if (status >= 5 && status <= 7)
        return kPlugErrWrongType;
    if (status == 8)
        return kPlugErrCancelled;
    return status;
}

namespace {

std::string DxfImportString(int number)
{
    char raw[64] = {}, text[64] = {};
    LoadPlugInString(kDxfStrings, size_t(kDxfStringCount), number, raw, sizeof(raw));
    PlugInConvertFromSys(text, sizeof(text), raw);
    return text;
}

// Progress values of a file too long for the host's 32-bit counts are scaled down together.
void DxfImportProgress(const PluginHostTable* host, const char* text, long done, long total, int& status)
{
    // Halving both keeps their ratio: 4,000,000,000 of 5,000,000,000 becomes 1,000,000,000 of
    // 1,250,000,000 after two rounds.
    while (total > INT32_MAX) {
        done >>= 1;
        total >>= 1;
    }
    if (host->HostShowProgress && host->HostShowProgress(text, int32_t(done), int32_t(total)) != 0)
        status = kDxfCancelled;
}

} // namespace

int32_t ImportDxfFile(const PluginHostTable* host, const char* path)
{
    if (!host || !path)
        return kPlugErrNullArg;
    const std::string parsing = DxfImportString(5);
    DxfSettings settings;
    settings.progressText = DxfImportString(6);
    if (!DxfProbeFile(path))
        return kPlugErrOpen;

    // Shape fonts are looked for in the plug-in's data folder, then beside the drawing.
    if (host->HostGetPlugInDataFolder) {
        char folder[1024] = {};
        if (host->HostGetPlugInDataFolder(folder, int32_t(sizeof(folder) - 1)) == 0 && folder[0])
            settings.shapeFontFolders.emplace_back(folder);
    }
    const std::string file(path);
    const size_t slash = file.find_last_of('/');
    // A path without a slash gives ".", "dir/a.dxf" gives "dir", and "/a.dxf" keeps its one slash
    // as "/" instead of an empty folder name.
    settings.shapeFontFolders.push_back(slash == std::string::npos ? "." : file.substr(0, slash == 0 ? 1 : slash));

    int status = 0;
    DxfDrawing drawing;
    DxfImportProgress(host, parsing.c_str(), 0, 1, status);
    if (status == 0)
        DxfReadFile(path, drawing, status, [&](long position, long total) {
            // The reader sets the cancel status itself when this answers true, so the answer goes
            // into a local and not into the shared status.
            int answer = 0;
            DxfImportProgress(host, parsing.c_str(), position, total, answer);
            return answer != 0;
        });
    PluginDoc doc = nullptr;
    if (status == 0) {
        drawing.IndexNames();
        doc = host->HostGetDocument ? host->HostGetDocument() : nullptr;
        if (host->HostBeginMeshImport)
            host->HostBeginMeshImport(doc);
        // The converter reports failures through the same status. It is destroyed at the end of
        // this block, before the meshes are released or discarded below.
        CDxfConverter converter(host, doc, drawing, settings, status);
        converter.ConvertEntityList(drawing.entities, nullptr);
    }
    if (status != 0) {
        DiscardMaterialMeshes(host);
    } else {
        ReleaseMaterialMeshes(host);
        if (host->HostEndMeshImport)
            host->HostEndMeshImport(doc, "DXF Group", 1, nullptr);
    }
    // Whatever the outcome, the import's texts and styles go with it.
    drawing.FreeTextStyles();
    drawing.pool.FreeStringPool();
    return DxfStatusToResult(status);
}
