// The FBX and COLLADA export plug-in FbxSaver ("fbxsaver.vlb"): its entry point, file types and the
// three export steps.

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/fbxsaver/FbxSceneWriter.h"
#include "platform/scenekit/SceneKitFiles.h"
#include "quarn/files/PluginAbi.h"

namespace {

// FBX first, then COLLADA: description, type name, extension.
constexpr int kFbxSaverFormats[2][3] = {{1, 4, 2}, {11, 13, 12}};
// The numbers in the format rows are string numbers that LoadFbxSaverString resolves: row 0 reads
// "FBX export (*.fbx)", "FBX File" and ".fbx". The row order matters, since FbxCanExportType
// accepts the format indexes 0 and 1.
constexpr SImportPlugInDescription kFbxSaverPlugIn = {kFbxSaverFormats, 2, 3, LoadFbxSaverString};

// The module writes its files through the scene kit's standard provider.
const bool kFbxSaverFilesInstalled = (scenekit::InstallStandardFiles(), true);

constexpr int32_t FbxSaverCode(const char (&c)[5])
{
    // Each character passes through uint8_t first, so a negative char cannot smear its sign over
    // the higher bytes. "tmsh" gives 0x746D7368, the first letter on top.
    return int32_t(uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
                   uint8_t(c[3]));
}

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t VLEXPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    // The meaning of data depends on the selector; kPlugInit reads the same pointer as a version
    // record instead.
    auto* record = static_cast<PluginExportRecord*>(data);
    switch (selector) {
    case kPlugInit: {
        auto* version = static_cast<PluginVersionRecord*>(data);
        ImportPlugInInit(version);
        return version && version->flag ? kPlugErrCancelled : 0;
    }
    case kPlugCanExportType:
        return record && FbxCanExportType(record->fileType.typeIndex, record->objectType) ? kPlugYes : kPlugNo;
    case kPlugListExportTypes:
        // All six types go in or none: with room for five or fewer the record stays untouched, and
        // the answer is still 0.
        if (record && record->types && record->typeCapacity > 5) {
            const int32_t types[6] = {FbxSaverCode("tmsh"), FbxSaverCode("sphl"), FbxSaverCode("conl"),
                                      FbxSaverCode("cyll"), FbxSaverCode("cubl"), FbxSaverCode("pyrl")};
            for (int i = 0; i < 6; ++i)
                record->types[i] = types[i];
            record->typeCount = 6;
        }
        return 0;
    case kPlugBeginExport:
        return record && host ? CreateFbxSceneWriter(host, record) : kPlugErrNullRecord;
    case kPlugExportObject:
        return record && host ? ExportFbxObject(host, record) : kPlugErrNullRecord;
    case kPlugEndExport:
        return record && host ? FinishSceneExport(host, record) : kPlugErrNullRecord;
    default: {
        int32_t answer = 0;
        // A selector that the common handler does not take is answered with 0, not with an error.
        return AnswerCommonImportSelector(selector, data, kFbxSaverPlugIn, answer) ? answer : 0;
    }
    }
}

QUARN_PLUGIN_RECORD_SIZES()
