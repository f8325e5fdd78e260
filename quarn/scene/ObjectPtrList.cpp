/*
 * Keeps the pointers in one array, newest at index 0, so each insertion shifts the existing
 * entries up by one.
 */
#include "quarn/scene/ObjectPtrList.h"

#include <cstring>
#include <new>

#include "fulcrum/core/GrowableArrayLock.h"

SObjectPtrList::~SObjectPtrList() { delete[] items; }

bool SObjectPtrList::PushFront(C3dObject* object)
{
    if (count >= capacity) {
        // A zero step could never cover the new count.
        if (growth == 0)
            return false;
        // Capacity rises in whole steps: with growth 16, a full list of 16 goes to 32. The 64-bit
        // sum cannot wrap before the UINT32_MAX check.
        uint64_t wanted = capacity;
        while (wanted < uint64_t(count) + 1)
            wanted += growth;
        if (wanted > UINT32_MAX)
            return false;
        CFcSemaphoreHolder hold(GrowableArrayLock());
        C3dObject** grown = new (std::nothrow) C3dObject*[wanted];
        if (!grown)
            return false;
        // The old array is freed only after this copy, so a failed allocation leaves the list
        // intact.
        if (count)
            std::memcpy(grown, items, sizeof(C3dObject*) * count);
        delete[] items;
        items = grown;
        capacity = uint32_t(wanted);
    }
    if (count)
        std::memmove(items + 1, items, sizeof(C3dObject*) * count);
    items[0] = object;
    ++count;
    return true;
}

bool SObjectPtrList::Contains(const C3dObject* object) const
{
    for (uint32_t i = count; i-- > 0;)
        if (items[i] == object)
            return true;
    return false;
}
