#include "plugins/common/ImportPlugInFrame.h"

#include <clocale>
#include <cstring>
#include <string>

int32_t gPlugInLanguage = 0;

namespace {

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
        gImportFrameSavedNumeric = current ? current : "C";
    }
    if (record) {
        gPlugInLanguage = record->language;
        AnswerPlugInit(*record);
    }
    std::setlocale(LC_NUMERIC, "C");
    return 0;
}

int32_t ImportPlugInTerminate()
{
    if (gImportFrameInitCount > 0 && --gImportFrameInitCount == 0)
        std::setlocale(LC_NUMERIC, gImportFrameSavedNumeric.c_str());
    return 0;
}

bool LoadPlugInString(const SPlugInString* table, size_t count, int32_t number, char* dst, size_t size)
{
    if (!dst || size == 0)
        return false;
    dst[0] = 0;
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
    size_t n = std::strlen(src);
    if (n >= size)
        n = size - 1;
    std::memmove(dst, src, n);
    dst[n] = 0;
}

int32_t SingleFormatImportEntry(const SImportPlugInFormat& format, uint32_t selector, PluginHostTable* host,
                                void* data)
{
    auto* record = static_cast<PluginFileTypeRecord*>(data);
    auto text = [&](int32_t number, char* dst, size_t size) {
        LoadPlugInString(format.strings, format.stringCount, number, dst, size);
    };
    const auto path = [&] { return std::string(record->path, strnlen(record->path, sizeof(record->path))); };
    switch (selector) {
    case kPlugInit: return ImportPlugInInit(static_cast<PluginVersionRecord*>(data));
    case kPlugTerminate: return ImportPlugInTerminate();
    case kPlugCountFormats:
        if (record)
            record->typeIndex = 1;
        return 0;
    case kPlugGetFormat:
        if (record && record->typeIndex == 0) {
            text(1, record->path, sizeof(record->path));
            text(4, record->typeName, sizeof(record->typeName));
            text(2, record->extension, 5);
        }
        return 0;
    case kPlugGetName:
        if (record)
            text(3, record->path, sizeof(record->path));
        return 0;
    case kPlugProbeFile: return record && format.probe(path().c_str()) ? kPlugYes : format.probeNo;
    case kPlugClearExtension:
        if (record)
            record->extension[0] = 0;
        return 0;
    case kPlugImport: return record && host ? format.import(host, path().c_str()) : kPlugErrNullRecord;
    default: return 0;
    }
}
