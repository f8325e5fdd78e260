#pragma once
// C3dObjectTable: a table of object pointers (selections, transient lists) that owns nothing.

#include <cstdint>
#include <vector>

#include "fulcrum/core/DynTable.h"

class C3dObject;

class C3dObjectTable : public CDynTable<C3dObject*> {
public:
    explicit C3dObjectTable(uint32_t expansion = 32) : CDynTable<C3dObject*>(CDynParms(0, expansion)) {}
    // Appends n object pointers from source; false when the table cannot grow.
    bool AppendRange(C3dObject* const* source, uint32_t n)
    {
        if (n == 0)
            return true;
        // Taken first: the source may be this table's own entries, which growing moves.
        std::vector<C3dObject*> copied(source, source + n);
        const uint32_t start = Used();
        if (!Grow(static_cast<C3dObject* const*>(nullptr), n))
            return false;
        for (uint32_t i = 0; i < n; ++i)
            *(*this)[start + i] = copied[i];
        return true;
    }
    // The index of the object's first entry, or -1.
    int32_t IndexOf(const C3dObject* object) const;
};

// The object at the cursor, advancing it, while the cursor is below the table's count; null
// (the cursor kept) after the last. Callers start the cursor at 0.
inline C3dObject* NextTableObject(uint32_t& cursor, const CDynTable<C3dObject*>& table)
{
    if (cursor >= table.Used())
        return nullptr;
    return *table[cursor++];
}
