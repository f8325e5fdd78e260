// The LightWave object import plug-in: its entry point, file types, probe and import.

#include <cstring>
#include <string>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/lwobloader/LwReaders.h"
#include "plugins/lwobloader/LwStrings.h"
#include "quarn/files/PluginAbi.h"

namespace {

// File type -> string numbers of description, type name and extension.
constexpr int kLwFormats[2][3] = {{1, 4, 2}, {8, 10, 9}};

std::string LwRecordPath(const PluginFileTypeRecord& record)
{
    return std::string(record.path, strnlen(record.path, sizeof(record.path)));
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
            record->typeIndex = 2;
        return 0;
    case kPlugGetFormat:
        if (record && record->typeIndex >= 0 && record->typeIndex < 2) {
            const int* strings = kLwFormats[record->typeIndex];
            LoadLwString(strings[0], record->path, sizeof(record->path));
            LoadLwString(strings[1], record->typeName, sizeof(record->typeName));
            LoadLwString(strings[2], record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            LoadLwString(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile: return record && ProbeLightWaveName(LwRecordPath(*record).c_str()) ? kPlugYes : kPlugNo;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return 0;
    case kPlugImport: return record && host ? ImportLightWaveFile(host, LwRecordPath(*record).c_str()) : kPlugErrNullRecord;
    default: return 0;
    }
}

QUARN_PLUGIN_RECORD_SIZES()
