/*
 * Fills a character array from a text, either as a private copy or as a view of the caller's
 * memory, and empties it again; the capacity decides which storage may be freed.
 */
#include "plugins/terrainsaver/mesh/DynArray.h"

#include "plugins/terrainsaver/mesh/Errors.h"

namespace yqk {

void CharArray::Assign(const char* text, bool copy)
{
    if (!copy) {
        Release();
        data = const_cast<char*>(text);
        length = text ? int32_t(strlen(text) + 1) : 0;
        return;
    }
    if (!text) {
        Release();
        return;
    }
    const size_t bytes = strlen(text) + 1;
    if (bytes > size_t(INT32_MAX))
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    const int32_t needed = int32_t(bytes);
    if (IsView()) {
        data = static_cast<char*>(AllocBytes(needed));
        capacity = needed;
    } else if (capacity < needed) {
        // Capacity 10 with 12 bytes needed grows to 20, with 25 needed to 25; above half of
        // INT32_MAX doubling would overflow.
        const int32_t doubled = capacity > INT32_MAX / 2 ? INT32_MAX : capacity * 2;
        const int32_t grown = doubled > needed ? doubled : needed;
        data = static_cast<char*>(ReallocBytes(data, capacity, grown));
        capacity = grown;
    }
    memmove(data, text, bytes);
    length = needed;
}

void CharArray::Release()
{
    if (!IsView())
        free(data);
    data = nullptr;
    length = capacity = 0;
}

}  // namespace yqk
