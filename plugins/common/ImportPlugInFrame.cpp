/*
 * Answers the host's selectors for import plug-ins. SingleFormatImportEntry passes each selector
 * to AnswerCommonImportSelector first and handles only the probe and the import itself. Init and
 * terminate share a count and a saved locale name, so they must come in pairs.
 */
#include "plugins/common/ImportPlugInFrame.h"

#include <clocale>
#include <cstring>
#include <string>

int32_t gPlugInLanguage = 0;

namespace {

// Inits not yet matched by a terminate; only the first saves the numeric category and only the
// last terminate restores it.
int gImportFrameInitCount = 0;
// The numeric category as the host had it when the first init came.
std::string gImportFrameSavedNumeric;

} // namespace

int32_t ImportPlugInInit(PluginVersionRecord* record)
{
    if (gImportFrameInitCount++ == 0) {
        // The host has set the process locale up already; the plug-in only keeps the numeric
        // category it finds so that terminate can give it back.
        const char* current = std::setlocale(LC_NUMERIC, nullptr);
        // Copied, because a later setlocale call may overwrite the string it returned.
        gImportFrameSavedNumeric = current ? current : "C";
    }
    if (record) {
        gPlugInLanguage = record->language;
        AnswerPlugInit(*record);
    }
    // Done on every init, so that number parsing and printing use a point as the decimal sign
    // whatever the host's locale.
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

int32_t ImportPlugInTerminate()
{
    // A terminate without an init changes nothing and can't take the count below 0.
    if (gImportFrameInitCount > 0 && --gImportFrameInitCount == 0)
        std::setlocale(LC_NUMERIC, gImportFrameSavedNumeric.c_str());
    return 0;
}

bool LoadPlugInString(const SPlugInString* table, size_t count, int32_t number, char* dst, size_t size)
{
    if (!dst || size == 0)
        return false;
    dst[0] = 0;
    // A null table counts as empty, and the first entry wins if a number occurs twice.
    for (size_t i = 0; table && i < count; ++i)
        if (table[i].number == number) {
            PlugInConvertFromSys(dst, size, table[i].text);
            return true;
        }
    return false;
}

void PlugInConvertFromSys(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return;
    if (!src) {
        dst[0] = 0;
        return;
    }
    // With size 5, "abcdef" is cut to "abcd" and its terminator.
    size_t n = std::strlen(src);
    if (n >= size)
        n = size - 1;
    // The two texts may overlap, which memcpy would not allow.
    std::memmove(dst, src, n);
    dst[n] = 0;
}

int32_t SingleFormatImportEntry(const SImportPlugInFormat& format, uint32_t selector, PluginHostTable* host,
                                void* data)
{
    static constexpr int kSingleFormatStrings[1][3] = {{1, 4, 2}};
    const SImportPlugInDescription plugIn{kSingleFormatStrings, 1, 3, nullptr, format.strings, format.stringCount};
    int32_t answer = 0;
    // Unknown selectors are answered here too, so only the probe and the import go on below.
    if (AnswerCommonImportSelector(selector, data, plugIn, answer))
        return answer;
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    if (!record)
        return selector == kPlugImport ? kPlugErrNullRecord : format.probeNo;
    // The length is bounded by the field, so a path that fills it without a terminator is not read
    // past its end.
    const std::string path(record->path, strnlen(record->path, sizeof(record->path)));
    if (selector == kPlugProbeFile)
        return format.probe(path.c_str()) ? kPlugYes : format.probeNo;
    return host ? format.import(host, path.c_str()) : kPlugErrNullRecord;
}

// A text of the plug-in's string table, through its own loader or from its table.
static void ImportPlugInText(const SImportPlugInDescription& plugIn, int32_t number, char* dst, size_t size)
{
    if (plugIn.loadString)
        (void)plugIn.loadString(number, dst, size);
    else
        LoadPlugInString(plugIn.strings, plugIn.stringCount, number, dst, size);
}

bool AnswerCommonImportSelector(uint32_t selector, void* data, const SImportPlugInDescription& plugIn, int32_t& answer)
{
    // For kPlugInit the data is a version record instead, so this pointer must not be read in that
    // case.
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    answer = 0;
    switch (selector) {
    case kPlugInit: answer = ImportPlugInInit(static_cast<PluginVersionRecord*>(data)); return true;
    case kPlugTerminate: answer = ImportPlugInTerminate(); return true;
    case kPlugCountFormats:
        if (record)
            record->typeIndex = plugIn.formatCount;
        return true;
    case kPlugGetFormat:
        // The index comes in from the host and is checked before it selects a row of formats; with
        // one format only 0 passes.
        if (record && record->typeIndex >= 0 && record->typeIndex < plugIn.formatCount) {
            const int* strings = plugIn.formats[record->typeIndex];
            ImportPlugInText(plugIn, strings[0], record->path, sizeof(record->path));
            ImportPlugInText(plugIn, strings[1], record->typeName, sizeof(record->typeName));
            // Room for four bytes of extension and the terminator.
            ImportPlugInText(plugIn, strings[2], record->extension, 5);
        }
        return true;
    case kPlugGetName:
        if (record)
            ImportPlugInText(plugIn, plugIn.nameString, record->path, sizeof(record->path));
        return true;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return true;
    case kPlugProbeFile:
    // False hands the selector back to the caller, with the answer still 0.
    case kPlugImport: return false;
    default: return true;
    }
}
