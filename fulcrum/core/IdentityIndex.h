#pragma once
// CIdentityIndex: a resource identity -> the index of its first record, in one flat table. A scene
// file's container finds each record it subscribes to by identity: the table is sized once from
// the record count, holds no node of its own for each record, and goes in one free.

#include <cstdint>

#include "fulcrum/core/FlatTable.h"

class CIdentityIndex : public CFlatTable<int32_t, uint32_t, UINT32_MAX> {
public:
    static constexpr uint32_t kNone = UINT32_MAX;   // what Find answers for an identity not held

    // Adds identity -> index unless the identity is held already (its first index stays).
    // Answers whether it was added; kNone is never an index (may throw bad_alloc, the index then
    // as it was).
    bool Insert(int32_t identity, uint32_t index)
    {
        if (index == kNone)
            return false;
        SSlot& slot = SlotToAdd_(identity);
        if (slot.value != kNone)
            return false;
        slot = SSlot{identity, index};
        Taken_();
        return true;
    }
    bool Contains(int32_t identity) const { return Find(identity) != kNone; }
};
