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

constexpr SImportPlugInDescription kLwPlugIn = {kLwFormats, 2, 3, LoadLwString};

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    int32_t answer = 0;
    if (AnswerCommonImportSelector(selector, data, kLwPlugIn, answer))
        return answer;
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    if (selector == kPlugProbeFile)
        return record && ProbeLightWaveName(LwRecordPath(*record).c_str()) ? kPlugYes : kPlugNo;
    return record && host ? ImportLightWaveFile(host, LwRecordPath(*record).c_str()) : kPlugErrNullRecord;
}

QUARN_PLUGIN_RECORD_SIZES()
