#include "fulcrum/core/StringList.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"

void StringListClear(CStringList& list) { list.clear(); }

int32_t StringListAppend(CStringList& list, const char* text)
{
    if (list.size() == list.capacity())
        return StringListInsert(list, uint32_t(list.size()), text);
    try {
        list.emplace_back(text ? text : "");
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}

int32_t StringListInsert(CStringList& list, uint32_t index, const char* text)
{
    const size_t at = index < list.size() ? index : list.size();
    try {
        list.emplace(list.begin() + std::ptrdiff_t(at), text ? text : "");
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}
