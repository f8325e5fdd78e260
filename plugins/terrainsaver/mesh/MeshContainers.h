// Small containers of the mesh library: the texture slot table and bit sets.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"

#include <cstdint>
#include <mutex>

namespace yqk {

class TxtInfo;

// Textures by id. A free id is a null slot; the ids below the length that are free are kept on a
// stack. The table holds a reference to every texture in it. New textures made by the table get
// its two defaults (keep a power-of-two copy, make it square).
class SlotTable {
public:
    SlotTable(bool powerOfTwo = true, bool square = false) : powerOfTwo_(powerOfTwo), square_(square) {}
    SlotTable(const SlotTable&) = delete;
    SlotTable& operator=(const SlotTable&) = delete;
    ~SlotTable();

    int32_t Length() const { return slots_.count; }
    int32_t FreeCount() const { return free_.count; }
    const DynArray<int32_t>& FreeIds() const { return free_; }
    TxtInfo* Slot(int32_t id) const { return id >= 0 && id < slots_.count ? slots_[id] : nullptr; }
    void SetIdOffset(int32_t offset) { idOffset_ = offset; }

    // Makes slot id exist and takes it off the free stack; ids passed over on the way are free.
    void EnsureSlot(int32_t id);
    // The top of the free stack, or the length (a new null slot) when the stack is empty.
    int32_t AllocSlot();
    // Binds the texture to this table in its own slot (index >= 0) or a free one; answers the
    // slot, or -1 for no texture, one bound elsewhere, or an occupied slot.
    int32_t RegisterTexture(TxtInfo* texture);
    // The texture of id + offset, made (with the table's defaults) when the slot is empty; null
    // for a negative id.
    TxtInfo* TextureById(int32_t id);

private:
    DynArray<TxtInfo*> slots_;
    DynArray<int32_t> free_;
    bool powerOfTwo_;
    bool square_;
    int32_t idOffset_ = 0;
    std::mutex lookup_;
};

// A set of bits; up to 64 live in the set itself.
class BitSet {
public:
    BitSet() { Init(0); }
    explicit BitSet(int32_t n) { Init(n); }
    BitSet(const BitSet&) = delete;
    BitSet& operator=(const BitSet&) = delete;
    ~BitSet() { Release(); }

    void Init(int32_t n)
    {
        words_ = inline_;
        bits_ = 0;
        Resize(n);
    }
    void Release() { Resize(0); }
    // Every bit is cleared; a negative count counts as 0.
    void Resize(int32_t n);

    int32_t Size() const { return bits_; }
    bool IsInline() const { return words_ == inline_; }
    int32_t WordCount() const { return (bits_ + 31) / 32; }
    bool Test(int32_t i) const { return (words_[i >> 5] >> (i & 31)) & 1u; }
    void Set(int32_t i) { words_[i >> 5] |= 1u << (i & 31); }
    void Clear(int32_t i) { words_[i >> 5] &= ~(1u << (i & 31)); }

private:
    uint32_t inline_[2] = {0, 0};
    int32_t bits_ = 0;
    uint32_t* words_ = inline_;
};

}  // namespace yqk
