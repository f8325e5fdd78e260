// The DXF object import plug-in: its entry point, file type, probe and import selector.

#include <cstring>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/dxfloader/DxfImport.h"
#include "plugins/dxfloader/DxfReader.h"
#include "quarn/files/PluginAbi.h"

namespace {

void DxfLoadString(int number, char* dst, size_t size)
{
    LoadPlugInString(kDxfStrings, size_t(kDxfStringCount), number, dst, size);
}

std::string DxfRecordPath(const PluginFileTypeRecord& record)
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
            DxfLoadString(1, record->path, sizeof(record->path));
            DxfLoadString(4, record->typeName, sizeof(record->typeName));
            DxfLoadString(2, record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            DxfLoadString(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile: return record && DxfProbeFile(DxfRecordPath(*record).c_str()) ? kPlugYes : 0;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return 0;
    case kPlugImport:
        return record && host ? ImportDxfFile(host, DxfRecordPath(*record).c_str()) : kPlugErrNullRecord;
    default: return 0;
    }
}

QUARN_PLUGIN_RECORD_SIZES()
