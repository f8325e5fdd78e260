// The FBX and COLLADA scene import plug-in: its entry point, file types, probe and import.

#include <cstring>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/fbxloader/FbxSceneReader.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "quarn/files/PluginAbi.h"

namespace {

// COLLADA first, then FBX: description, type name, extension.
constexpr int kFbxFormats[2][3] = {{1, 4, 2}, {10, 12, 11}};
constexpr SImportPlugInDescription kFbxPlugIn = {kFbxFormats, 2, 3, LoadFbxLoaderString};

// The module reads its files through the scene kit's standard provider.
const bool kFbxLoaderFilesInstalled = (scenekit::InstallStandardFiles(), true);

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    if (selector == kPlugCanExportType)
        return kPlugNo;
    int32_t answer = 0;
    if (AnswerCommonImportSelector(selector, data, kFbxPlugIn, answer))
        return answer;
    if (selector == kPlugProbeFile) {
        if (!record)
            return kPlugNo;
        char path[sizeof(record->path) + 1];
        std::memcpy(path, record->path, sizeof(record->path));
        path[sizeof(record->path)] = 0;
        return ProbeFbxFile(path) ? kPlugYes : kPlugNo;
    }
    return record && host ? ImportFbxFile(host, record) : kPlugErrNullRecord;
}

QUARN_PLUGIN_RECORD_SIZES()
