/*
 * Keeps textures in numbered slots with counted references, and bits in a resizable word array. A
 * slot is filled by RegisterTexture or, on first lookup, by TextureById. EnsureSlot and AllocSlot
 * keep the stack of free ids in step with the slot array, and the destructor gives back the one
 * reference each filled slot holds.
 */
#include "plugins/terrainsaver/mesh/MeshContainers.h"

#include "plugins/terrainsaver/mesh/Memory.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <cstdlib>
#include <cstring>

namespace yqk {

SlotTable::~SlotTable()
{
    for (TxtInfo* texture : slots_)
        if (texture) {
            // Cleared before the reference goes: DropRef may end the texture's life, and a texture
            // held elsewhere must not point at a dead table.
            texture->slotTable = nullptr;
            texture->DropRef();
        }
}

void SlotTable::EnsureSlot(int32_t id)
{
    if (id < 0)
        return;
    if (id < slots_.count) {
        if (slots_[id])
            return;
        for (int32_t i = 0; i < free_.count; ++i)
            if (free_[i] == id) {
                free_.RemoveAt(i);
                break;
            }
        return;
    }
    const int32_t length = slots_.count;
    // EnsureSlot(5) at length 2 grows the array to 6 and frees 2, 3 and 4; AllocSlot then hands
    // out 4 first.
    slots_.Resize(id + 1);
    for (int32_t i = length; i < id; ++i)
        free_.Append(i);
}

int32_t SlotTable::AllocSlot()
{
    if (free_.count > 0)
        return free_[--free_.count];
    const int32_t id = slots_.count;
    EnsureSlot(id);
    return id;
}

int32_t SlotTable::RegisterTexture(TxtInfo* texture)
{
    if (!texture || texture->slotTable)
        return -1;
    if (texture->index >= 0 && Slot(texture->index))
        return -1;
    int32_t id = texture->index;
    if (id < 0)
        id = AllocSlot();
    else
        EnsureSlot(id);
    texture->slotTable = this;
    texture->index = id;
    texture->TakeRef();
    slots_[id] = texture;
    return id;
}

TxtInfo* SlotTable::TextureById(int32_t id)
{
    std::lock_guard<std::mutex> hold(lookup_);
    // Summed in 64 bits so that the offset cannot overflow; INT32_MAX is refused because
    // EnsureSlot sizes to slot + 1.
    const int64_t slot = int64_t(id) + idOffset_;
    if (slot < 0 || slot > INT32_MAX - 1)
        return nullptr;
    EnsureSlot(int32_t(slot));
    if (!slots_[slot]) {
        TxtInfo* made = new TxtInfo();
        made->powerOfTwo = powerOfTwo_;
        made->square = square_;
        made->index = int32_t(slot);
        made->slotTable = this;
        made->TakeRef();
        slots_[slot] = made;
    }
    return slots_[slot];
}

void BitSet::Resize(int32_t n)
{
    if (n < 0)
        n = 0;
    if (n == bits_)
        return;
    const int32_t words = int32_t((int64_t(n) + 31) / 32);
    uint32_t* old = words_ == inline_ ? nullptr : words_;
    // 64 bits fit the two inline words; 65 need a third and go to the heap.
    uint32_t* fresh = words < 3 ? inline_ : static_cast<uint32_t*>(AllocElements(words, sizeof(uint32_t)));
    if (words > 0)
        memset(fresh, 0, size_t(words) * sizeof(uint32_t));
    words_ = fresh;
    bits_ = n;
    free(old);
}

}  // namespace yqk
