// The VRML 1.0 object import plug-in: its entry point, file type, probe and import selector.

#include <cstring>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/vrmlloader/VrmlImport.h"
#include "quarn/files/PluginAbi.h"

namespace {

// Supplies the plug-in's own string table, so the entry point needs to name only number and
// target.
void VrmlLoaderString(int number, char* dst, size_t size)
{
    LoadPlugInString(kVrmlStrings, kVrmlStringCount, number, dst, size);
}

// The path of a file type record, terminated within its field.
const char* VrmlLoaderPath(PluginFileTypeRecord& record, char (&path)[sizeof(PluginFileTypeRecord::path) + 1])
{
    // The whole field is copied and a terminator set in the extra byte, so a path that fills the
    // field completely still ends.
    std::memcpy(path, record.path, sizeof(record.path));
    path[sizeof(record.path)] = 0;
    return path;
}

} // namespace

// What data points to depends on the selector: a version record for kPlugInit, a file type record
// for the others that use it.
extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    char path[sizeof(PluginFileTypeRecord::path) + 1];
    switch (selector) {
    case kPlugInit: return ImportPlugInInit(static_cast<PluginVersionRecord*>(data));
    case kPlugTerminate: return ImportPlugInTerminate();
    case kPlugCountFormats:
        // In this call typeIndex carries the number of formats back; in the next one it is the
        // index asked for, and 0 is the one that gets an answer.
        if (record)
            record->typeIndex = 1;
        return 0;
    case kPlugGetFormat:
        if (record && record->typeIndex == 0) {
            VrmlLoaderString(1, record->path, sizeof(record->path));
            VrmlLoaderString(4, record->typeName, sizeof(record->typeName));
            // Five bytes hold ".wrl" and its terminator.
            VrmlLoaderString(2, record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            VrmlLoaderString(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile:
        if (!record)
            return kPlugNo;
        // The probe goes by the extension alone; contents are checked when the import runs.
        if (!VrmlProbePath(VrmlLoaderPath(*record, path)))
            return kPlugNo;
        record->typeIndex = 0;
        return kPlugYes;
    case kPlugImport:
        if (!record || !host)
            return kPlugErrNullRecord;
        return ImportVrmlFile(host, VrmlLoaderPath(*record, path));
    default: return 0; // kPlugClearExtension included: the record stays as it is
    }
}

QUARN_PLUGIN_RECORD_SIZES()
