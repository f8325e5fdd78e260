// The 3DMF object import plug-in: its entry point, file types, probe and import selector.

#include <cstdio>
#include <cstring>

#include "plugins/common/ImportPlugInFrame.h"
#include "plugins/mf3dloader/MfImport.h"
#include "quarn/files/PluginAbi.h"

namespace {

// File type -> string numbers of description, type name and extension.
constexpr int kMf3dFormats[3][3] = {{1, 6, 2}, {4, 7, 5}, {10, 7, 11}};

// Binds the plug-in's own string table, so the shared import frame can ask for a text by number
// alone.
bool Mf3dLoadString(int32_t number, char* dst, size_t size)
{
    return LoadPlugInString(kMf3dStrings, size_t(kMf3dStringCount), number, dst, size);
}

// Judges a file by its first ten bytes, not its extension, and stores the matching row of
// kMf3dFormats in typeIndex: 0 for the text form, 1 for the binary one. Row 2 is never chosen
// here.
int32_t Mf3dProbe(PluginFileTypeRecord& record)
{
    // One byte longer than the record's field, so a path that fills the field is still terminated.
    char path[sizeof(record.path) + 1];
    std::memcpy(path, record.path, sizeof(record.path));
    path[sizeof(record.path)] = 0;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return kPlugNo;
    char head[10];
    const size_t got = std::fread(head, 1, sizeof(head), file);
    std::fclose(file);
    // A file under ten bytes is refused even if it begins with "3DMF".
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

constexpr SImportPlugInDescription kMf3dPlugIn = {kMf3dFormats, 3, 3, Mf3dLoadString};

} // namespace

// Common selectors are answered first; of the rest, the probe is picked out and anything else is
// handled as an import, which needs both a host and a record.
extern "C" __attribute__((visibility("default"))) int32_t VLIMPORTOBJECTPLUGINENTRY(uint32_t selector,
                                                                                  PluginHostTable* host, void* data)
{
    int32_t answer = 0;
    if (AnswerCommonImportSelector(selector, data, kMf3dPlugIn, answer))
        return answer;
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    if (selector == kPlugProbeFile)
        return record ? Mf3dProbe(*record) : kPlugNo;
    return record && host ? Import3dmfFile(host, record) : kPlugErrNullRecord;
}

QUARN_PLUGIN_RECORD_SIZES()
