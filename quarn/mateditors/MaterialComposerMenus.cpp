// The Material Composer's shading menus (703 for surface materials, 704 for volume materials),
// its anisotropy menu (705) and the surface/volume switch: menu items map to flag bits of the
// working material.

#include "quarn/mateditors/DTE2ElementProcs.h"
#include "quarn/mateditors/MaterialComposer.h"

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"

namespace {

using M = C3dMaterial;

// The surface menu's toggles: item, F or G word, bit, ticked when set (else when clear).
struct SComposerToggle {
    // The number serves twice, as the menu item's identity and as its bit in the tick mask, so it
    // has to stay between 1 and 31.
    int32_t item;
    bool second;
    uint32_t bit;
    bool tickedWhenSet;
};
// Items 14 to 16 are missing here because they are a group of exclusive choices, handled by hand
// in the tick and apply functions.
constexpr SComposerToggle kComposerSurfaceToggles[] = {
    {6, false, 0x2000u, true},   {7, false, 0x80u, false},      {8, false, 0x20u, false},
    {9, false, 0x200000u, false}, {10, false, 0x10u, true},     {11, false, 0x8000u, true},
    {12, false, 0x4000u, true},  {18, false, 0x40000000u, true}, {19, true, 0x2u, true},
    {20, true, 0x1u, true},      {21, true, 0x4u, true},        {22, true, 0x10u, true},
    {23, true, 0x8u, true},
};
// The same bit can sit under another number than in the surface menu: 0x80 is item 7 there and
// item 10 here. An item is therefore meaningless without knowing which menu it came from.
constexpr SComposerToggle kComposerVolumeToggles[] = {
    {6, false, 0x1000000u, true}, {7, false, 0x2000000u, true}, {9, false, 0x2000u, true},
    {10, false, 0x80u, false},    {11, false, 0x20u, false},    {12, false, 0x200000u, false},
    {13, false, 0x800000u, true}, {14, false, 0x8000u, true},   {15, false, 0x4000u, true},
};

bool ComposerToggleIsOn(const C3dMaterial& m, const SComposerToggle& t)
{
    // Comparing the two booleans covers both polarities. Surface item 7 has tickedWhenSet false,
    // so with bit 0x80 clear the test is false == false and the item is ticked.
    const bool set = ((t.second ? m.Flags2() : m.Flags()) & t.bit) != 0;
    return set == t.tickedWhenSet;
}

} // namespace

// Builds a mask in which bit n stands for menu item n, the form PopUpMenu_ expects. One of items 1
// to 4 is ticked in either menu.
uint32_t ComposerShadingTicks(const C3dMaterial& m, bool volume)
{
    const uint32_t f = m.Flags();
    uint32_t ticks = 0;
    const auto tick = [&ticks](int32_t item) { ticks |= 1u << item; };
    if (volume) {
        // The first match wins, so a fuzzy material that also has kVolumeLit ticks item 3 and not
        // item 2. Item 1 is what remains when none of the three flags is set.
        tick(f & M::kVolumeFuzzy ? 3 : f & M::kVolumeHypertexture ? 4 : f & M::kVolumeLit ? 2 : 1);
        for (const SComposerToggle& t : kComposerVolumeToggles)
            if (ComposerToggleIsOn(m, t))
                tick(t.item);
        return ticks;
    }
    // These bits mirror kModes in ComposerApplyShadingItem: 0x8 is item 2, 0x2 is item 3 and 0x4
    // is item 4. Change both places together.
    tick(f & 0x2u ? 3 : f & 0x4u ? 4 : f & 0x8u ? 2 : 1);
    for (const SComposerToggle& t : kComposerSurfaceToggles)
        if (ComposerToggleIsOn(m, t))
            tick(t.item);
    // The older mapping outranks the variant: with both bits set, item 14 alone is ticked out of
    // 14 to 16.
    const bool a = (f & M::kOlderMapping) != 0, b = (f & M::kMappingVariant) != 0;
    if (a)
        tick(14);
    if (!a && !b)
        tick(15);
    if (b && !a)
        tick(16);
    return ticks;
}

// An item that matches neither the groups nor the table, such as 0, leaves the material as it was.
void ComposerApplyShadingItem(C3dMaterial& m, bool volume, int32_t item)
{
    if (volume) {
        if (item >= 1 && item <= 4) {
            // The old kind and the lit bit go first, so that items 1 to 4 behave as exclusive
            // choices. Going from item 2 to item 1 would otherwise leave the material lit.
            m.SetFlag(M::kVolumeKinds | M::kVolumeLit, false);
            static constexpr uint32_t kKinds[4] = {M::kVolumeUniform, M::kVolumeUniform | M::kVolumeLit, M::kVolumeFuzzy,
                                                   M::kVolumeHypertexture};
            m.SetFlag(kKinds[item - 1], true);
            return;
        }
        // Flipping the bit also flips its tick whichever way tickedWhenSet points, so polarity
        // plays no part here.
        for (const SComposerToggle& t : kComposerVolumeToggles)
            if (t.item == item)
                m.SetFlag(t.bit, (m.Flags() & t.bit) == 0);
        return;
    }
    if (item >= 1 && item <= 4) {
        // 0xE is 0x2, 0x4 and 0x8 together. Item 1 adds nothing back, so it stands for all three
        // being clear.
        m.SetFlag(0xEu, false);
        static constexpr uint32_t kModes[4] = {0u, 0x8u, 0x2u, 0x4u};
        m.SetFlag(kModes[item - 1], true);
        return;
    }
    // Each choice settles both mapping bits, so ComposerShadingTicks afterwards finds a single one
    // of the three items.
    switch (item) {
    case 14:
        m.SetFlag(M::kOlderMapping, true);
        m.SetFlag(M::kMappingVariant, false);
        return;
    case 15: m.SetFlag(M::kOlderMapping | M::kMappingVariant, false); return;
    case 16:
        m.SetFlag(M::kOlderMapping, false);
        m.SetFlag(M::kMappingVariant, true);
        return;
    default: break;
    }
    for (const SComposerToggle& t : kComposerSurfaceToggles) {
        if (t.item != item)
            continue;
        if (!t.second) {
            m.SetFlag(t.bit, (m.Flags() & t.bit) == 0);
            return;
        }
        const bool on = (m.Flags2() & t.bit) == 0;
        C3dMaterial::SetFlag2(t.bit, &m, on);
        // Switching one of these on also asks for the flag they depend on; off leaves it.
        if (on) {
            // Starting from clear flags, switching on item 21 (bit 0x4) ends with items 18, 20 and
            // 21 ticked.
            m.SetFlag(0x40000000u, true);
            if (t.bit == 0x4u)
                C3dMaterial::SetFlag2(0x1u, &m, true);
        }
        return;
    }
}

void ComposerSwitchSurfaceVolume(C3dMaterial& m)
{
    // Read once before any write, since the saved kind is worked out from the flags as they stood
    // on entry.
    const uint32_t f = m.Flags();
    if ((f & M::kVolumeKinds) == 0) {
        // To volume: the kind saved when it last became a surface material, else uniform.
        uint32_t kind = 0;
        if (f & M::kSavedKindMark)
            kind = (f & M::kSavedUniform ? M::kVolumeUniform : 0u) | (f & M::kSavedFuzzy ? M::kVolumeFuzzy : 0u) |
                   (f & M::kSavedHypertexture ? M::kVolumeHypertexture : 0u);
        m.SetFlag(kind ? kind : uint32_t(M::kVolumeUniform), true);
        return;
    }
    // Wipes an earlier saved kind first; otherwise a material saved once as fuzzy and later as
    // uniform would come back as both.
    m.SetFlag(M::kSavedUniform | M::kSavedFuzzy | M::kSavedHypertexture, false);
    m.SetFlag((f & M::kVolumeUniform ? M::kSavedUniform : 0u) | (f & M::kVolumeFuzzy ? M::kSavedFuzzy : 0u) |
                  (f & M::kVolumeHypertexture ? M::kSavedHypertexture : 0u),
              true);
    m.SetFlag(M::kSavedKindMark, true);
    m.SetFlag(M::kVolumeKinds, false);
}

int32_t CMaterialComposer::PopUpMenu_(int32_t identity, const C2iVector& point, uint32_t ticks, int32_t& item)
{
    item = 0;
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), identity, loaded, HWND(0)))
        return err;
    if (!loaded)
        return kErrOutOfMemory;
    // Takes ownership, so the loaded menu is deleted on return.
    const std::unique_ptr<CMenu> menu(loaded);
    menu->SetFlag(CMenu::kIndependentChecks);
    // Items 1 to 31 are set or cleared explicitly from the mask; bit 0 is not used.
    for (uint32_t n = 1; n < 32; ++n)
        menu->CheckItem(n, (ticks >> n) & 1u, nullptr, true);
    item = TrackComposerMenu(*menu, point);
    return kNoErr;
}

int32_t CMaterialComposer::TrackComposerMenu(CMenu& menu, const C2iVector& point)
{
    return TrackDTE2Menu(menu, point);
}

int32_t CMaterialComposer::ShadingMenu(const C2iVector& point)
{
    // Taken once, because the menu number, the ticks and the meaning of the chosen item must all
    // agree on it.
    const bool volume = (working_.Flags() & M::kVolumeKinds) != 0;
    CImElement* element = middle ? FindEditDialogElement<CImElement>(middle, "shading mode") : nullptr;
    if (element)
        element->SetImOpacity(1.0f, true);
    int32_t item = 0;
    const int32_t err = PopUpMenu_(volume ? 704 : 703, point, ComposerShadingTicks(working_, volume), item);
    // The highlight is put out before the error test, so that a failed menu does not leave it lit.
    if (element)
        element->SetImOpacity(0.0f, true);
    if (err)
        return err;
    if (item > 0)
        ComposerApplyShadingItem(working_, volume, item);
    RestartComposerPreview();
    return kNoErr;
}

int32_t CMaterialComposer::AnisotropyMenu(const C2iVector& point)
{
    int32_t item = 0;
    if (const int32_t err = PopUpMenu_(705, point, (working_.Flags() & C3dMaterial::kAnisotropic) ? 1u << 1 : 0u, item))
        return err;
    if (item == 1)
        working_.SetFlag(C3dMaterial::kAnisotropic, (working_.Flags() & C3dMaterial::kAnisotropic) == 0);
    return kNoErr;
}

int32_t CMaterialComposer::SwitchStandardMaterial()
{
    // The switch comes first, so that the controls, the textured flag and the preview are brought
    // up to date from the new flags.
    ComposerSwitchSurfaceVolume(working_);
    LoadControls();
    working_.UpdateTexturedFlag();
    RestartComposerPreview();
    return kNoErr;
}
