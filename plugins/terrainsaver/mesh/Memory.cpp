#include "plugins/terrainsaver/mesh/Memory.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace yqk {

namespace {

// The byte count of a request, or -1 when it is negative or does not fit the 32-bit size field.
int64_t RequestBytes_(int32_t count, size_t elementSize)
{
    if (count < 0)
        return -1;
    const int64_t bytes = int64_t(count) * int64_t(elementSize);
    return bytes > INT32_MAX ? -1 : bytes;
}

int32_t ReportedSize_(int32_t count, size_t elementSize)
{
    const int64_t bytes = int64_t(count) * int64_t(elementSize);
    return bytes > INT32_MAX || bytes < INT32_MIN ? INT32_MAX : int32_t(bytes);
}

}  // namespace

void* AllocElements(int32_t count, size_t elementSize)
{
    const int64_t bytes = RequestBytes_(count, elementSize);
    void* storage = bytes < 0 ? nullptr : malloc(size_t(bytes));
    if (!storage && bytes != 0)
        throw MemErrorX("unknown", "malloc failed", ReportedSize_(count, elementSize));
    return storage;
}

void* ReallocElements(void* storage, int32_t newCount, size_t elementSize)
{
    const int64_t bytes = RequestBytes_(newCount, elementSize);
    if (bytes == 0) {
        free(storage);
        return nullptr;
    }
    void* grown = bytes < 0 ? nullptr : realloc(storage, size_t(bytes));
    if (!grown)
        throw MemErrorX("unknown", "realloc failed", ReportedSize_(newCount, elementSize));
    return grown;
}

void* AllocWords(int32_t count)
{
    return AllocElements(count, 4);
}

void* AllocBytes(int32_t count)
{
    return AllocElements(count, 1);
}

void* AllocPairs(int32_t count)
{
    return AllocElements(count, 8);
}

void* ReallocInts(void* storage, int32_t, int32_t newCount)
{
    return ReallocElements(storage, newCount, 4);
}

void* ReallocBytes(void* storage, int32_t, int32_t newCount)
{
    return ReallocElements(storage, newCount, 1);
}

void* ReallocPairs(void* storage, int32_t, int32_t newCount)
{
    return ReallocElements(storage, newCount, 8);
}

void* ReallocPoints(void* storage, int32_t, int32_t newCount)
{
    return ReallocElements(storage, newCount, 12);
}

void** ReallocGap(void** items, int32_t count, int32_t gap, int32_t newCapacity)
{
    if (gap < 0 || gap > count || newCapacity <= count)
        throw MemErrorX("unknown", "realloc failed", ReportedSize_(newCapacity, sizeof(void*)));
    void** grown = static_cast<void**>(ReallocElements(items, newCapacity, sizeof(void*)));
    memmove(grown + gap + 1, grown + gap, size_t(count - gap) * sizeof(void*));
    return grown;
}

}  // namespace yqk
