#pragma once
// SObjectPtrList: a plain growable list of object pointers that ray tests fill front first
// (the candidate blobs of one ray). It never owns the objects. Growing it takes the
// program-wide lock of growable arrays, since render threads grow their own lists at once.

#include <cstdint>

class C3dObject;

struct SObjectPtrList {
    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t growth = 16;
    C3dObject** items = nullptr;

    SObjectPtrList() = default;
    explicit SObjectPtrList(uint32_t growthStep) : growth(growthStep) {}
    ~SObjectPtrList();
    SObjectPtrList(const SObjectPtrList&) = delete;
    SObjectPtrList& operator=(const SObjectPtrList&) = delete;

    // Inserts the object at index 0; false (list unchanged) when the list cannot grow.
    bool PushFront(C3dObject* object);
    // Searched from the last entry, as the walks that fill the list expect to find recent ones.
    bool Contains(const C3dObject* object) const;
    void Clear() { count = 0; }
};
