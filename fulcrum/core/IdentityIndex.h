#pragma once
// CIdentityIndex: a resource identity -> the index of its first record, in one flat table (open
// addressing, linear probing, a power of two at most three quarters full). A scene file's
// container finds each record it subscribes to by identity: the table is sized once from the
// record count, holds no node of its own for each record, and goes in one free.

#include <cstddef>
#include <cstdint>
#include <vector>

class CIdentityIndex {
public:
    static constexpr uint32_t kNone = UINT32_MAX;   // what Find answers for an identity not held

    // Adds identity -> index unless the identity is held already (its first index stays).
    // Answers whether it was added; kNone is never an index (may throw bad_alloc, the index then
    // as it was).
    bool Insert(int32_t identity, uint32_t index)
    {
        if (index == kNone)
            return false;
        if (4 * (size_ + 1) > 3 * slots_.size())
            Rehash_(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        SSlot& slot = slots_[Find_(identity)];
        if (slot.index != kNone)
            return false;
        slot = SSlot{identity, index};
        ++size_;
        return true;
    }
    uint32_t Find(int32_t identity) const { return size_ == 0 ? kNone : slots_[Find_(identity)].index; }
    bool Contains(int32_t identity) const { return Find(identity) != kNone; }
    size_t Size() const { return size_; }
    // Room for that many identities without a rehash (may throw bad_alloc).
    void Reserve(size_t identities)
    {
        size_t slots = slots_.empty() ? kFirstSlots : slots_.size();
        while (3 * slots < 4 * identities)
            slots *= 2;
        if (slots > slots_.size())
            Rehash_(slots);
    }
    // Empties the index and lets its table go.
    void Release()
    {
        std::vector<SSlot>().swap(slots_);
        size_ = 0;
    }

private:
    static constexpr size_t kFirstSlots = 16;
    struct SSlot {
        int32_t identity;
        uint32_t index;   // kNone: empty
    };

    size_t Home_(int32_t identity) const
    {
        uint64_t x = uint32_t(identity);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return size_t(x) & (slots_.size() - 1);
    }
    // The identity's slot, or the empty one where it would go.
    size_t Find_(int32_t identity) const
    {
        const size_t mask = slots_.size() - 1;
        size_t i = Home_(identity);
        while (slots_[i].index != kNone && slots_[i].identity != identity)
            i = (i + 1) & mask;
        return i;
    }
    void Rehash_(size_t slots)
    {
        std::vector<SSlot> old(slots, SSlot{0, kNone});
        old.swap(slots_);
        for (const SSlot& slot : old)
            if (slot.index != kNone)
                slots_[Find_(slot.identity)] = slot;
    }

    std::vector<SSlot> slots_;
    size_t size_ = 0;
};
