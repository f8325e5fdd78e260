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

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    switch (selector) {
    case kPlugInit: return ImportPlugInInit(static_cast<PluginVersionRecord*>(data));
    case kPlugTerminate: return ImportPlugInTerminate();
    case kPlugCountFormats:
        if (record)
            record->typeIndex = 1;
        return 0;
    case kPlugGetFormat:
        if (record && record->typeIndex == 0) {
            LoadObjString(1, record->path, sizeof(record->path));
            LoadObjString(4, record->typeName, sizeof(record->typeName));
            LoadObjString(2, record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            LoadObjString(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile: return record ? ObjLoaderProbe(*record) : kPlugNo;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return 0;
    case kPlugImport: return record && host ? ObjLoaderImport(host, record) : kPlugErrNullRecord;
    default: return 0;
    }
}

QUARN_PLUGIN_RECORD_SIZES()
