// The Wavefront OBJ object import plug-in: its entry point, file type, probe and import.

#include <cstring>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/objloader/ObjLoaderStrings.h"
#include "plugins/objloader/ObjReader.h"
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
    // Meshes by OBJ group and material: the grouping the options dialog offers first. The
    // plug-in has no options dialog yet, so every import uses it.
    return ReadObjFile(host, record, kObjByGroupAndMaterial);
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
