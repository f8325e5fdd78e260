#include "imagegate/api/TypeLists.h"

#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"
#include "imagegate/formats/FormatRegistry.h"
#include "imagegate/psplugins/PSPluginRegistry.h"
#include "imagegate/util/TextRoutines.h"

namespace {

struct STypeListPair_ {
    const char* description = nullptr;
    const char* pattern = nullptr;
    int32_t patternLength = 0;
    int32_t end = 0; // offset just past the pattern's NUL
};

// The pair starting at offset, when a whole pair (two terminated texts, the first not empty)
// lies inside size.
bool TypeListPairAt_(const char* list, int32_t size, int32_t offset, STypeListPair_& pair)
{
    if (!list || offset < 0 || offset >= size || list[offset] == 0)
        return false;
    const void* descriptionEnd = std::memchr(list + offset, 0, size_t(size - offset));
    if (!descriptionEnd)
        return false;
    const int32_t patternStart = int32_t(static_cast<const char*>(descriptionEnd) - list) + 1;
    if (patternStart >= size)
        return false;
    const void* patternEnd = std::memchr(list + patternStart, 0, size_t(size - patternStart));
    if (!patternEnd)
        return false;
    pair.description = list + offset;
    pair.pattern = list + patternStart;
    pair.patternLength = int32_t(static_cast<const char*>(patternEnd) - pair.pattern);
    pair.end = patternStart + pair.patternLength + 1;
    return true;
}

// Pair number index (from 0).
bool TypeListNthPair_(const char* list, int32_t size, int32_t index, STypeListPair_& pair)
{
    if (index < 0)
        return false;
    int32_t offset = 0;
    for (int32_t i = 0;; ++i) {
        if (!TypeListPairAt_(list, size, offset, pair))
            return false;
        if (i == index)
            return true;
        offset = pair.end;
    }
}

// The last three characters of a pattern; null when it is shorter.
const char* TypeListTail_(const STypeListPair_& pair)
{
    return pair.patternLength >= 3 ? pair.pattern + pair.patternLength - 3 : nullptr;
}

// Bytes the list uses, its final NUL included (at most size).
int32_t TypeListUsed_(const char* list, int32_t size)
{
    int32_t offset = 0;
    STypeListPair_ pair;
    while (TypeListPairAt_(list, size, offset, pair))
        offset = pair.end;
    return offset < size ? offset + 1 : size;
}

int16_t TypeListComparePairs_(const void* a, const void* b)
{
    return CompareNoCase(*static_cast<const char* const*>(a), *static_cast<const char* const*>(b));
}

void TypeListEmpty_(char* list, int32_t size)
{
    if (size > 0)
        list[0] = 0;
    if (size > 1)
        list[1] = 0;
}

} // namespace

int32_t TypeListAddEntry(const char* description, const char* extension, char* list, int32_t& position, int32_t size)
{
    if (!list || !extension || position < 0)
        return 1;
    if (!description)
        description = "";
    const int32_t descriptionLength = TextLength(description);
    const int32_t extensionLength = TextLength(extension);
    // description " (*" EXT ")" NUL "*" ext NUL and the list's terminating NUL.
    const int64_t needed = int64_t(descriptionLength) + 2 * int64_t(extensionLength) + 8;
    if (int64_t(position) + needed > size)
        return 1;
    if (TypeListFindExtension(extension, list, position + 1) >= 0)
        return 0;
    char* out = list + position;
    std::memcpy(out, description, size_t(descriptionLength));
    out += descriptionLength;
    std::memcpy(out, " (*", 3);
    out += 3;
    for (int32_t i = 0; i < extensionLength; ++i)
        *out++ = char(extension[i] >= 'a' && extension[i] <= 'z' ? extension[i] - 'a' + 'A' : extension[i]);
    *out++ = ')';
    *out++ = 0;
    *out++ = '*';
    for (int32_t i = 0; i < extensionLength; ++i)
        *out++ = LowerChar(extension[i]);
    *out++ = 0;
    position = int32_t(out - list);
    *out = 0;
    return 0;
}

int32_t TypeListAddTypeCodeEntry(const char* description, uint32_t type, char* list, int32_t& position, int32_t size)
{
    if (!list || position < 0)
        return 1;
    if (!description)
        description = "";
    const int32_t descriptionLength = TextLength(description);
    // description " (" CODE ")" NUL code NUL and the terminating NUL.
    if (int64_t(position) + descriptionLength + 14 > size)
        return 1;
    if (TypeListFindTypeCode(list, type, position + 1) >= 0)
        return 0;
    char code[5];
    FourCharCodeToText(type, code);
    char* out = list + position;
    std::memcpy(out, description, size_t(descriptionLength));
    out += descriptionLength;
    *out++ = ' ';
    *out++ = '(';
    for (int32_t i = 0; i < 4; ++i)
        *out++ = char(code[i] >= 'a' && code[i] <= 'z' ? code[i] - 'a' + 'A' : code[i]);
    *out++ = ')';
    *out++ = 0;
    for (int32_t i = 0; i < 4; ++i)
        *out++ = LowerChar(code[i]);
    *out++ = 0;
    position = int32_t(out - list);
    *out = 0;
    return 0;
}

int32_t TypeListSort(char* list, int32_t length)
{
    if (!list || length <= 0)
        return kNoErr;
    const char* starts[kTypeListMaxPairs];
    int32_t count = 0;
    int32_t offset = 0;
    STypeListPair_ pair;
    while (count < kTypeListMaxPairs && TypeListPairAt_(list, length, offset, pair)) {
        starts[count++] = pair.description;
        offset = pair.end;
    }
    std::unique_ptr<char[]> scratch(new (std::nothrow) char[size_t(length)]);
    if (!scratch)
        return kErrOutOfMemory;
    HeapSortRecords(starts, count, int32_t(sizeof starts[0]), &TypeListComparePairs_);
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
        TypeListPairAt_(list, length, int32_t(starts[i] - list), pair);
        const int32_t pairLength = pair.end - int32_t(starts[i] - list);
        std::memcpy(scratch.get() + out, starts[i], size_t(pairLength));
        out += pairLength;
    }
    if (out < length)
        scratch[size_t(out++)] = 0;
    std::memcpy(list, scratch.get(), size_t(out));
    return kNoErr;
}

void TypeListAppendAllPattern(int32_t& position, char* buffer, const char* list, int32_t listLength,
                              int32_t bufferSize)
{
    if (!buffer || position < 0 || position >= bufferSize)
        return;
    int32_t offset = 0;
    bool first = true;
    STypeListPair_ pair;
    while (TypeListPairAt_(list, listLength, offset, pair)) {
        offset = pair.end;
        const char* tail = TypeListTail_(pair);
        if (!tail)
            continue;
        if (position + 6 >= bufferSize)
            break;
        if (!first)
            buffer[position++] = ';';
        buffer[position++] = '*';
        buffer[position++] = '.';
        for (int32_t i = 0; i < 3; ++i)
            buffer[position++] = tail[i];
        first = false;
    }
    buffer[position++] = 0;
}

int32_t BuildReaderTypeList(char* list, int32_t size, uint8_t withVideo)
{
    if (!list || size <= 0)
        return kNoErr;
    TypeListEmpty_(list, size);
    int32_t position = 0;
    AppendReaderFilters(list, position, size);
    AddFormatReaderFilters(list, position, size);
    if (withVideo)
        TypeListAddEntry("Video File", ".avi", list, position, size);
    TypeListSort(list, size);
    if (TypeListCount(list, size) == 0)
        return kNoErr;

    char entry[256];
    ReadLibraryText(entry, 150, 1, int32_t(sizeof entry) - 8, "All Image Files");
    int32_t entryLength = TextLength(entry) + 1;
    TypeListAppendAllPattern(entryLength, entry, list, size, int32_t(sizeof entry));
    const int32_t used = TypeListUsed_(list, size);
    if (entryLength + used < size) {
        std::memmove(list + entryLength, list, size_t(used));
        std::memcpy(list, entry, size_t(entryLength));
    }
    return kNoErr;
}

void BuildWriterTypeList(char* list, int32_t size)
{
    if (!list || size <= 0)
        return;
    TypeListEmpty_(list, size);
    int32_t position = 0;
    AppendWriterFilters(list, position, size);
    AddFormatWriterFilters(list, position, size);
    TypeListSort(list, size);
}

int32_t TypeListFindExtension(const char* extension, const char* list, int32_t size)
{
    if (!extension || TextLength(extension) < 4)
        return -1;
    char wanted[4];
    for (int32_t i = 0; i < 3; ++i)
        wanted[i] = LowerChar(extension[1 + i]);
    if (extension[0] != '.')
        return -1;
    int32_t offset = 0;
    STypeListPair_ pair;
    for (int32_t index = 0; TypeListPairAt_(list, size, offset, pair); ++index) {
        offset = pair.end;
        const char* tail = TypeListTail_(pair);
        if (tail && LowerChar(tail[0]) == wanted[0] && LowerChar(tail[1]) == wanted[1] &&
            LowerChar(tail[2]) == wanted[2])
            return index;
    }
    return -1;
}

bool TypeListExtension(int32_t pair, const char* list, int32_t size, char* out)
{
    STypeListPair_ found;
    if (!out || !TypeListNthPair_(list, size, pair - 1, found))
        return false;
    const char* tail = TypeListTail_(found);
    if (!tail)
        return false;
    out[0] = '.';
    for (int32_t i = 0; i < 3; ++i)
        out[1 + i] = LowerChar(tail[i]);
    out[4] = 0;
    return true;
}

bool TypeListDescription(int32_t pair, const char* list, int32_t size, const char*& out)
{
    out = nullptr;
    STypeListPair_ found;
    if (!TypeListNthPair_(list, size, pair - 1, found))
        return false;
    out = found.description;
    return true;
}

bool TypeListTypeCode(int32_t pair, const char* list, int32_t size, uint32_t& type)
{
    type = 0;
    char extension[5];
    if (!TypeListExtension(pair, list, size, extension))
        return false;
    // Format plug-ins answer here too once the plug-in host registers writers.
    return WriterTypeForExtension(extension, type) && type != 0;
}

int32_t TypeListFindTypeCode(const char* list, uint32_t type, int32_t size)
{
    char code[5];
    FourCharCodeToText(type, code);
    int32_t offset = 0;
    STypeListPair_ pair;
    for (int32_t index = 0; TypeListPairAt_(list, size, offset, pair); ++index) {
        offset = pair.end;
        if (pair.patternLength >= 4 &&
            CompareNoCaseN(pair.pattern + pair.patternLength - 4, code, 4) == 0)
            return index;
    }
    return -1;
}

int32_t TypeListCount(const char* list, int32_t size)
{
    int32_t count = 0;
    int32_t offset = 0;
    STypeListPair_ pair;
    while (TypeListPairAt_(list, size, offset, pair)) {
        offset = pair.end;
        ++count;
    }
    return count;
}
