#pragma once
// Handles for objects: a 32-bit handle (generation << 16 | index) names an entry of a table
// that maps it to an object. Objects that ask with the same key share one entry until all of
// them released it. An entry's generation changes each time it is given out, so a released
// handle never names the entry's next owner.

#include "fulcrum/appl/EntryLists.h"
#include "fulcrum/core/BaseRecord.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

template <class T, class K, int32_t kInitial, int32_t kGrowth> class CXTHandleMgr : public CBaseObject {
public:
    static constexpr int32_t kMaxCapacity = 65535;
    static constexpr uint32_t kMaxGeneration = 4095;

    CXTHandleMgr() = default;
    ~CXTHandleMgr() override { Destroy(); }
    CXTHandleMgr(const CXTHandleMgr&) = delete;
    CXTHandleMgr& operator=(const CXTHandleMgr&) = delete;

    // A table of kInitial free entries; 1 when it cannot be made.
    int32_t Create()
    {
        Destroy();
        if (!Allot_(kInitial))
            return 1;
        capacity_ = kInitial;
        ChainFree_(0, kInitial);
        freeHead_ = 0;
        usedHead_ = -1;
        return 0;
    }

    int32_t Destroy()
    {
        std::vector<SEntry>().swap(store_);
        entries_ = nullptr;
        capacity_ = 0;
        freeHead_ = usedHead_ = -1;
        return 0;
    }

    // Always a new entry for the key, with one reference and its target as it was; handle 0
    // and 1 when none can be had.
    int32_t GetNewHandle(const K& key, uint32_t& handle)
    {
        handle = 0;
        if (!entries_)
            return 1;
        if (freeHead_ < 0 && IncrArraySize() != 0)
            return 1; // "couldn't resize the array"
        const int32_t b = entrylists::TakeFree(entries_, freeHead_, usedHead_);
        SEntry& e = entries_[b];
        e.generation = e.generation >= kMaxGeneration ? 1 : uint16_t(e.generation + 1);
        e.key = key;
        e.refCount = 1;
        handle = (uint32_t(e.generation) << 16) | uint32_t(b);
        return 0;
    }

    // The handle of the entry in use with this key, with one more reference; without one, a
    // new entry when create is set, else 1 and handle 0.
    int32_t GetHandleForKey(const K& key, uint8_t create, uint32_t& handle)
    {
        handle = 0;
        if (!entries_)
            return 1;
        for (int32_t i = usedHead_; i >= 0; i = entries_[i].next) {
            SEntry& e = entries_[i];
            if (std::memcmp(&e.key, &key, sizeof(K)) == 0) {
                ++e.refCount;
                handle = (uint32_t(e.generation) << 16) | uint32_t(i);
                return 0;
            }
        }
        return create ? GetNewHandle(key, handle) : 1;
    }

    // Drops one reference; the entry is free again at 0. The handle becomes 0.
    int32_t ReleaseHandle(uint32_t& handle)
    {
        int32_t i = 0;
        if (GetBlockIndexFromHandle(handle, i) != 0)
            return 1; // "index for handle not found"
        SEntry& e = entries_[i];
        if (--e.refCount == 0)
            entrylists::GiveBack(entries_, i, freeHead_, usedHead_);
        handle = 0;
        return 0;
    }

    int32_t GetHandleObject(const uint32_t& handle, T& target) const
    {
        int32_t i = 0;
        if (GetBlockIndexFromHandle(handle, i) != 0)
            return 1; // "invalid handle"
        target = entries_[i].target;
        return 0;
    }

    int32_t SetHandleObject(const uint32_t& handle, const T& target)
    {
        int32_t i = 0;
        if (GetBlockIndexFromHandle(handle, i) != 0)
            return 1; // "invalid handle"
        entries_[i].target = target;
        return 0;
    }

    int32_t Capacity() const { return capacity_; }

protected:
    struct SEntry {
        T target{};
        K key{};
        int32_t refCount = 0;
        uint16_t generation = 1;
        int32_t next = -1;
        int32_t previous = -1;
    };

    // kGrowth more free entries; 1 beyond 65,535 entries or without memory.
    int32_t IncrArraySize()
    {
        const int32_t capacity = capacity_ + kGrowth;
        if (capacity > kMaxCapacity)
            return 1; // "max array size reached : cannot add more handles"
        if (!Allot_(capacity))
            return 1; // "memory error"
        ChainFree_(capacity_, capacity);
        freeHead_ = capacity_;
        capacity_ = capacity;
        return 0;
    }

    // 0 and the index of a handle that names an entry in use.
    int32_t GetBlockIndexFromHandle(const uint32_t& handle, int32_t& index) const
    {
        if (!entries_ || handle == 0)
            return 1;
        const uint32_t generation = handle >> 16, i = handle & 0xFFFF;
        if (generation > kMaxGeneration || i >= uint32_t(capacity_))
            return 1;
        const SEntry& e = entries_[i];
        if (e.refCount <= 0 || e.generation != generation)
            return 1;
        index = int32_t(i);
        return 0;
    }

private:
    // Room for the entries, the old ones kept. The store grows geometrically underneath, so
    // that growing the table step by step does not copy it over and over.
    bool Allot_(int32_t capacity)
    {
        try {
            store_.resize(size_t(capacity));
        } catch (const std::bad_alloc&) {
            return false;
        }
        entries_ = store_.data();
        return true;
    }

    // Entries [from, to) as fresh free entries in index order.
    void ChainFree_(int32_t from, int32_t to)
    {
        for (int32_t i = from; i < to; ++i)
            entries_[i] = SEntry{};
        entrylists::ChainFree(entries_, from, to);
    }

    std::vector<SEntry> store_;
    SEntry* entries_ = nullptr; // store_'s entries; null without a table
    int32_t capacity_ = 0;
    int32_t freeHead_ = -1;
    int32_t usedHead_ = -1;
};
