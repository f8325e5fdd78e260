#pragma once
// CFlatCountMap: how many times each key was added, in one flat table. The object database keeps
// its ids and its entities in it: a scene of many objects adds, finds and lets go of each without
// a node of its own, and emptying it is one clear of the table.

#include <cstdint>

#include "fulcrum/core/FlatTable.h"

template <class Key>
class CFlatCountMap : public CFlatTable<Key, uint32_t, 0> {
    using Table = CFlatTable<Key, uint32_t, 0>;

public:
    // Counts the key once more (may throw bad_alloc, the map then as it was).
    void Add(Key key)
    {
        auto& slot = Table::SlotToAdd_(key);
        if (slot.value == 0) {
            slot.key = key;
            Table::Taken_();
        }
        ++slot.value;
    }
    // Counts the key once less; a key counted no more is gone. Nothing for a key not held.
    void Remove(Key key)
    {
        if (Table::Size() == 0)
            return;
        const size_t i = Table::SlotOf_(key);
        auto& slot = Table::SlotAt_(i);
        if (slot.value == 0 || --slot.value > 0)
            return;
        Table::EraseAt_(i);
    }
    uint32_t Count(Key key) const { return Table::Find(key); }
    bool Contains(Key key) const { return Count(key) != 0; }
};
