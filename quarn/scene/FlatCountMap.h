#pragma once
// CFlatCountMap: how many times each key was added, in one flat table (open addressing, linear
// probing, the table a power of two at most three quarters full). The object database keeps its
// ids and its entities in it: a scene of many objects adds, finds and lets go of each without a
// node of its own, and emptying it is one clear of the table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

template <class Key>
class CFlatCountMap {
    static_assert(std::is_trivially_copyable_v<Key> && sizeof(Key) <= sizeof(uint64_t), "keys are small values");

public:
    // Counts the key once more (may throw bad_alloc, the map then as it was).
    void Add(Key key)
    {
        if (4 * (size_ + 1) > 3 * slots_.size())
            Rehash_(slots_.empty() ? kFirstSlots : 2 * slots_.size());
        SSlot& slot = slots_[Find_(key)];
        if (slot.count == 0) {
            slot.key = key;
            ++size_;
        }
        ++slot.count;
    }
    // Counts the key once less; a key counted no more is gone. Nothing for a key not held.
    void Remove(Key key)
    {
        if (size_ == 0)
            return;
        size_t i = Find_(key);
        if (slots_[i].count == 0 || --slots_[i].count > 0)
            return;
        --size_;
        // The keys after it in its run move back, so that every key stays reachable from its home.
        const size_t mask = slots_.size() - 1;
        for (size_t j = (i + 1) & mask; slots_[j].count != 0; j = (j + 1) & mask) {
            const size_t home = Home_(slots_[j].key);
            // Moves when its home does not lie cyclically in (i, j].
            if (((j - home) & mask) >= ((j - i) & mask)) {
                slots_[i] = slots_[j];
                slots_[j].count = 0;
                i = j;
            }
        }
    }
    uint32_t Count(Key key) const { return size_ == 0 ? 0 : slots_[Find_(key)].count; }
    bool Contains(Key key) const { return Count(key) != 0; }
    size_t Size() const { return size_; }
    // Empties the map and keeps its table.
    void Clear()
    {
        if (size_ != 0)
            std::memset(static_cast<void*>(slots_.data()), 0, slots_.size() * sizeof(SSlot));
        size_ = 0;
    }
    // Room for that many keys without a rehash (may throw bad_alloc).
    void Reserve(size_t keys)
    {
        size_t slots = slots_.empty() ? kFirstSlots : slots_.size();
        while (3 * slots < 4 * keys)
            slots *= 2;
        if (slots > slots_.size())
            Rehash_(slots);
    }

private:
    static constexpr size_t kFirstSlots = 16;
    struct SSlot {
        Key key;
        uint32_t count;   // 0: empty
    };

    static uint64_t Mix_(Key key)
    {
        uint64_t x = 0;
        std::memcpy(&x, &key, sizeof key);
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdull;
        x ^= x >> 33;
        return x;
    }
    size_t Home_(Key key) const { return size_t(Mix_(key)) & (slots_.size() - 1); }
    // The key's slot, or the empty one where it would go.
    size_t Find_(Key key) const
    {
        const size_t mask = slots_.size() - 1;
        size_t i = Home_(key);
        while (slots_[i].count != 0 && std::memcmp(&slots_[i].key, &key, sizeof key) != 0)
            i = (i + 1) & mask;
        return i;
    }
    void Rehash_(size_t slots)
    {
        std::vector<SSlot> old(slots, SSlot{Key{}, 0});
        old.swap(slots_);
        for (const SSlot& slot : old)
            if (slot.count != 0)
                slots_[Find_(slot.key)] = slot;
    }

    std::vector<SSlot> slots_;
    size_t size_ = 0;
};
