#pragma once
// Walks over the document's tables of entities and over plain tables of object pointers: a
// walk raises the table's scan count while it runs, so that the table is not compacted under
// it; counting objects of a type; and emptying a table that owns its objects.

#include <cstdint>

#include "fulcrum/core/DynTable.h"

class C3dObject;
class C3dObjectSpoolTable;

// Starts a walk: false for an empty table; otherwise the iterator is at 0 and the table's scan
// count raised (EndScan lowers it).
bool BeginTableWalk(CDynTable<C3dObject*>& table, CIterator& it);
// From the iterator's place on, the first entry equal to *object: true with the iterator left
// on it, false (the iterator past the end) when there is none.
bool FindNextPointer(const CDynTable<C3dObject*>& table, CIterator& it, C3dObject* const* object);
// The same over an entity table of the document.
bool FindNextObject(const C3dObjectSpoolTable& table, CIterator& it, C3dObject* const* object);
// The index of *object in the entity table: true with it, false when absent. The table's scan
// count is back where it was.
bool FindObjectIndex(C3dObject* const* object, C3dObjectSpoolTable& table, uint32_t* index);
// The number of objects ('3dob') of the type in the table: 0, or the table's error (made
// non-zero) when it cannot be held.
int32_t CountObjectsOfType(C3dObjectSpoolTable& table, uint32_t type, uint32_t* count);

// Deletes the objects of a table that owns them, last first, and empties it; 0.
template <class T> int32_t DeleteAllEntries(CDynTable<T*>& table)
{
    while (table.Used() > 0) {
        const uint32_t last = table.Used() - 1;
        delete *table[last];
        table.Remove(last, 1);
    }
    return 0;
}
