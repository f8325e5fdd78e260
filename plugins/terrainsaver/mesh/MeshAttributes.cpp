#include "plugins/terrainsaver/mesh/MeshAttributes.h"

namespace yqk {

bool MaterialParams::operator==(const MaterialParams& other) const
{
    if (mask != other.mask)
        return false;
    for (int i = 0; i < 4; ++i)
        if ((mask & (1u << i)) && colors[i] != other.colors[i])
            return false;
    return !(mask & kExponentPresent) || exponent == other.exponent;
}

void DuCreaseMat::SetSlotTexture(int32_t slot, TxtInfo* texture)
{
    if (slot < 0 || size_t(slot) >= slots.size())
        return;
    slots[size_t(slot)].texture.Assign(texture);
    slots[size_t(slot)].hasTexture = texture != nullptr;
}

void DuCreaseMat::SetSlotMaterial(int32_t slot, const MaterialParams& material)
{
    if (slot < 0 || size_t(slot) >= slots.size())
        return;
    MaterialSlot& s = slots[size_t(slot)];
    s.material = material;
    s.material.exponent = material.exponent > 128 ? 128 : material.exponent;
    s.hasMaterial = material.mask != 0 || material.exponent != 0;
}

void DuCreaseMat::DropSlotTextures()
{
    for (MaterialSlot& slot : slots) {
        slot.texture.Assign(nullptr);
        slot.hasTexture = false;
    }
}

}  // namespace yqk
