#pragma once
// CComposerTrays: the Material Composer's four texture trays as the texture assignment sees
// them: the working material, the trays A-D each holding a counted reference to its texture, the
// pending preview flag and where a texture picked in the preset library goes back to. The window
// (MaterialComposer.h) hooks in through the virtual operations.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/Vector.h"

class C3dAnimBase;
class C3dMaterial;
class C3dTexture;
class CBaseTexture;
class w3dCAnimManager;

class CComposerTrays {
public:
    static constexpr int32_t kSlots = 4;

    CComposerTrays() = default;
    // Releases the slot textures; the working material is the owner's.
    virtual ~CComposerTrays();
    CComposerTrays(const CComposerTrays&) = delete;
    CComposerTrays& operator=(const CComposerTrays&) = delete;

    C3dMaterial* WorkingMaterial() const { return material_; }
    void SetWorkingMaterial(C3dMaterial* material) { material_ = material; }

    CBaseTexture* SlotTexture(int32_t slot) const { return slot >= 0 && slot < kSlots ? slots_[slot] : nullptr; }
    // The slot takes a counted reference to texture (null empties it); the old one is released.
    virtual void SetSlotElementTexture(int32_t slot, CBaseTexture* texture);

    // Hooks of the window: the preview render, the preset grid, keys of an edited texture or
    // channel in automatic key mode, the type of the document's selected object that has a
    // material (0 when none) and a random 32-bit number.
    virtual void RestartComposerPreview() { pendingPreview = true; }
    virtual bool PresetGridShown() const { return false; }
    virtual void RefreshPresetGrid([[maybe_unused]] int32_t slot) { }
    virtual bool AutomaticKeys() const { return false; }
    virtual double CurrentKeyTime() const { return 0.0; }
    virtual void KeyEditedTexture([[maybe_unused]] CBaseTexture* texture) { }
    virtual uint32_t SelectedObjectType() const { return 0; }
    virtual uint32_t Random32();
    // Fills texture from a randomly chosen entry of the texture preset library; 0 or an error.
    virtual int32_t FillFromRandomTexturePreset([[maybe_unused]] C3dTexture& texture)
    {
        return 0;
    }
    // A slot click's surroundings: Command, the picture menu popped up at the point (chosen
    // 0-based index, -1 for none; 0 or 9), the texture preset library opened modally to pick for
    // the slot, and the library's pop-up picker at the point, which copies the picked preset and
    // its resource id into texture (0 or 9; picked tells whether one was).
    virtual bool CommandHeld() const { return false; }
    virtual int32_t PopUpPictureMenu([[maybe_unused]] const C2iVector& point,
                                     [[maybe_unused]] const std::vector<std::string>& names, int32_t& chosen)
    {
        chosen = -1;
        return 0;
    }
    virtual void OpenTexturePresetLibrary([[maybe_unused]] int32_t slot) { }
    virtual int32_t PickTexturePreset([[maybe_unused]] const C2iVector& point, [[maybe_unused]] C3dTexture& texture,
                                      bool& picked)
    {
        picked = false;
        return 0;
    }
    // The document's clock (null: none), Shift, the composer's refresh, the time controls'
    // list and state, the preview's shadow cache, closing, and the document window's change mark.
    virtual w3dCAnimManager* Clock() const { return nullptr; }
    virtual bool ShiftHeld() const { return false; }
    virtual void RefreshComposer() {}
    virtual void FillTimeControls([[maybe_unused]] const std::vector<C3dAnimBase*>& entities) { }
    virtual bool TimeControlsBusy() const { return false; }
    virtual bool ResetPreviewShadowCache() { return true; }
    virtual bool Closing() const { return false; }
    virtual void MarkDocumentChanged() {}

    bool pendingPreview = false;
    void* returnPlace = nullptr;  // where a texture picked in the preset library goes
    int32_t returnSlot = 0;

private:
    C3dMaterial* material_ = nullptr;
    CBaseTexture* slots_[kSlots] = {};
};
