#pragma once
// CFlatTable: small keys with a small value each, in one flat table (open addressing, linear
// probing, the table a power of two at most three quarters full). A slot whose value is kEmpty
// holds no key. The tables built on it keep many keys without a node of their own for each, and
// empty in one clear or one free.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

template <class Key, class Value, Value kEmpty>
class CFlatTable {
    static_assert(std::is_trivially_copyable_v<Key> && sizeof(Key) <= sizeof(uint64_t), "keys are small values");

public:
    struct SSlot {
        Key key;
        Value value;
    };

    size_t Size() const { return size_; }
    // The key's value, or kEmpty for a key not held.
    Value Find(Key key) const { return size_ == 0 ? kEmpty : slots_[Find_(key)].value; }
    // Room for that many keys without a rehash (may throw bad_alloc).
    void Reserve(size_t keys)
    {
        size_t slots = slots_.empty() ? kFirstSlots : slots_.size();
        while (3 * slots < 4 * keys)
            slots *= 2;
        if (slots > slots_.size())
            Rehash_(slots);
    }
    // Empties the table and keeps its room.
    void Clear()
    {
        if (size_ != 0)
            std::fill(slots_.begin(), slots_.end(), SSlot{Key{}, kEmpty});
        size_ = 0;
    }
    // Empties the table and lets its room go.
    void Release()
    {
        std::vector<SSlot>().swap(slots_);
        size_ = 0;
    }

protected:
    // The key's slot, or the empty one where it would go, with room made for one more key (may
    // throw bad_alloc, the table then as it was). A caller that fills an empty slot calls Taken_.
    SSlot& SlotToAdd_(Key key)
    {
        if (4 * (size_ + 1) > 3 * slots_.size())
            Rehash_(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        return slots_[Find_(key)];
    }
    void Taken_() { ++size_; }
    // The key's slot (its value kEmpty for a key not held); only while the table holds a key.
    size_t SlotOf_(Key key) const { return Find_(key); }
    SSlot& SlotAt_(size_t i) { return slots_[i]; }
    // Lets the key in slot i go. The keys after it in its run move back, so that every key stays
    // reachable from its home.
    void EraseAt_(size_t i)
    {
        --size_;
        slots_[i].value = kEmpty;
        const size_t mask = slots_.size() - 1;
        for (size_t j = (i + 1) & mask; slots_[j].value != kEmpty; j = (j + 1) & mask) {
            const size_t home = Home_(slots_[j].key);
            // Moves when its home does not lie cyclically in (i, j].
            if (((j - home) & mask) >= ((j - i) & mask)) {
                slots_[i] = slots_[j];
                slots_[j].value = kEmpty;
                i = j;
            }
        }
    }

private:
    static constexpr size_t kFirstSlots = 16;

    size_t Home_(Key key) const
    {
        uint64_t x = 0;
        std::memcpy(&x, &key, sizeof key);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return size_t(x) & (slots_.size() - 1);
    }
    size_t Find_(Key key) const
    {
        const size_t mask = slots_.size() - 1;
        size_t i = Home_(key);
        while (slots_[i].value != kEmpty && std::memcmp(&slots_[i].key, &key, sizeof key) != 0)
            i = (i + 1) & mask;
        return i;
    }
    void Rehash_(size_t slots)
    {
        std::vector<SSlot> old(slots, SSlot{Key{}, kEmpty});
        old.swap(slots_);
        for (const SSlot& slot : old)
            if (slot.value != kEmpty)
                slots_[Find_(slot.key)] = slot;
    }

    std::vector<SSlot> slots_;
    size_t size_ = 0;
};
