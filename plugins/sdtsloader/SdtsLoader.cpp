// The SDTS terrain import plug-in: its entry point, file type, probe and import selector.

#include <cstring>
#include <string>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/sdtsloader/SdtsImport.h"
#include "quarn/files/PluginAbi.h"

namespace {

void SdtsLoadString(int number, char* dst, size_t size)
{
    LoadPlugInString(kSdtsStrings, size_t(kSdtsStringCount), number, dst, size);
}

std::string SdtsRecordPath(const PluginFileTypeRecord& record)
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
            record->typeIndex = 1;
        return 0;
    case kPlugGetFormat:
        if (record && record->typeIndex == 0) {
            SdtsLoadString(1, record->path, sizeof(record->path));
            SdtsLoadString(4, record->typeName, sizeof(record->typeName));
            SdtsLoadString(2, record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            SdtsLoadString(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile:
        return record && SdtsProbeFile(SdtsRecordPath(*record).c_str()) ? kPlugYes : kPlugNo;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return 0;
    case kPlugImport:
        return record && host ? ImportSdtsFile(host, SdtsRecordPath(*record).c_str()) : kPlugErrNullRecord;
    default: return 0;
    }
}

QUARN_PLUGIN_RECORD_SIZES()
