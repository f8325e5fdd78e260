// The Wavefront OBJ object import plug-in: its entry point, file type, probe and import.

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/objloader/ObjLoaderDlg.h"
#include "plugins/objloader/ObjLoaderStrings.h"
#include "plugins/objloader/ObjReader.h"
#include "plugins/objloader/ObjStatements.h"
#include "quarn/files/PluginAbi.h"

namespace {

int32_t ObjLoaderProbe(const PluginFileTypeRecord& record)
{
    char path[sizeof(record.path) + 1];
    std::memcpy(path, record.path, sizeof(record.path));
    path[sizeof(record.path)] = 0;
    return ProbeObjFile(path);
}

int32_t ObjLoaderImport(const PluginHostTable* host, const PluginFileTypeRecord* record)
{
    // The user chooses the grouping first: 13 without the resource file, 9 when the dialog
    // cannot be built, 24 when it is cancelled.
    const std::unique_ptr<CResourceEnv> resources = OpenPlugInDataResources(host, "objloader.dat");
    if (!resources)
        return kErrFailedCreation;
    const std::unique_ptr<CObjLoaderDlg> dialog(CreateObjLoaderDlg(resources.get()));
    if (!dialog)
        return kErrOutOfMemory;
    dialog->SetHost(host);
    // The file is parsed while the user chooses; the statements that depend on the grouping wait
    // for it. Without the memory for that, the import parses the file itself.
    char path[sizeof(record->path) + 1];
    std::memcpy(path, record->path, sizeof(record->path));
    path[sizeof(record->path)] = 0;
    std::unique_ptr<ObjFileParse> ahead;
    try {
        ahead = std::make_unique<ObjFileParse>(path, EObjParsing::kBySize);
    } catch (const std::bad_alloc&) {
    }
    if (const int32_t result = dialog->RunDialog())
        return result;
    return ReadObjFile(host, record, dialog->Mode(), EObjParsing::kBySize, ahead.get());
}

constexpr int kObjFormats[1][3] = {{1, 4, 2}};
constexpr SImportPlugInDescription kObjPlugIn = {kObjFormats, 1, 3, LoadObjString};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    int32_t answer = 0;
    if (AnswerCommonImportSelector(selector, data, kObjPlugIn, answer))
        return answer;
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    if (selector == kPlugProbeFile)
        return record ? ObjLoaderProbe(*record) : kPlugNo;
    return record && host ? ObjLoaderImport(host, record) : kPlugErrNullRecord;
}

QUARN_PLUGIN_RECORD_SIZES()
