/*
 * Keeps one counted texture reference per slot and releases it when the slot changes or the trays
 * are destroyed.
 */
#include "quarn/mateditors/ComposerTrays.h"

#include <random>

#include "quarn/material/MaterialTextureOps.h"

CComposerTrays::~CComposerTrays()
{
    for (int32_t slot = 0; slot < kSlots; ++slot)
        SetSlotElementTexture(slot, nullptr);
}

void CComposerTrays::SetSlotElementTexture(int32_t slot, CBaseTexture* texture)
{
    if (slot < 0 || slot >= kSlots || slots_[slot] == texture)
        return;
    // Taken before the old reference is released, in case the old texture is what keeps the new
    // one alive.
    if (texture)
        MaterialTextureOps().Reference(texture);
    CBaseTexture* old = slots_[slot];
    slots_[slot] = texture;
    if (old)
        MaterialTextureOps().Release(old);
}

uint32_t CComposerTrays::Random32()
{
    static std::mt19937 generator{std::random_device{}()};
    return uint32_t(generator());
}
