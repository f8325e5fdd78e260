// The 3DMF object import plug-in: its entry point, file types, probe and import selector.

#include <cstdio>
#include <cstring>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/mf3dloader/MfImport.h"
#include "quarn/files/PluginAbi.h"

namespace {

// File type -> string numbers of description, type name and extension.
constexpr int kMf3dFormats[3][3] = {{1, 6, 2}, {4, 7, 5}, {10, 7, 11}};

void Mf3dLoadString(int number, char* dst, size_t size)
{
    LoadPlugInString(kMf3dStrings, size_t(kMf3dStringCount), number, dst, size);
}

int32_t Mf3dProbe(PluginFileTypeRecord& record)
{
    char path[sizeof(record.path) + 1];
    std::memcpy(path, record.path, sizeof(record.path));
    path[sizeof(record.path)] = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return kPlugNo;
    char head[10];
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    if (got < sizeof(head))
        return kPlugNo;
    if (std::memcmp(head, "3DMF", 4) == 0) {
        record.typeIndex = 1;
        return kPlugYes;
    }
    if (std::memcmp(head, "3DMetafile", 10) == 0) {
        record.typeIndex = 0;
        return kPlugYes;
    }
    return kPlugNo;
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
            record->typeIndex = 3;
        return 0;
    case kPlugGetFormat:
        if (record && record->typeIndex >= 0 && record->typeIndex < 3) {
            const int* strings = kMf3dFormats[record->typeIndex];
            Mf3dLoadString(strings[0], record->path, sizeof(record->path));
            Mf3dLoadString(strings[1], record->typeName, sizeof(record->typeName));
            Mf3dLoadString(strings[2], record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            Mf3dLoadString(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile: return record ? Mf3dProbe(*record) : kPlugNo;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return 0;
    case kPlugImport: return record && host ? Import3dmfFile(host, record) : kPlugErrNullRecord;
    default: return 0;
    }
}

QUARN_PLUGIN_RECORD_SIZES()
