#pragma once
// Putting textures into materials and taking them out again: the Material Composer's slots,
// picture slots chosen from the document's picture list, and the removal of a picture from
// every channel (and key) that shows it.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class C3dMaterial;
class C3dObject;
class C3dTexture;
class CBaseTexture;
class CDTE2;
class CComposerTrays;
class CObjMatPresets;
class CPictureHolder;

// The component (0-2) of a channel in mode that a texture of slot (0-3) replaces; -1 for none.
int32_t SlotComponentForMode(int32_t mode, int32_t slot);

// Puts texture (null empties the slot) into the composer's slot and into every channel of the
// working material that shows that slot and holds a texture there now. With keepMapping the
// new texture takes the old slot texture's mapping and transform when both have one type.
int32_t SetComposerSlotTexture(CComposerTrays& composer, CBaseTexture* texture, int32_t slot, bool keepMapping);

// A picture texture of entry index of the document's picture list (-1: a random entry) into
// the slot. 20 when the list is empty, 9 when the texture cannot be made.
int32_t PictureSlotTexture(CComposerTrays& composer, int32_t slot, int32_t index);

// Removes every picture texture showing picture from the channels 0-14 of material and of
// every key of their timelines, modes adjusted; then the textured flag and cache are renewed.
int32_t RemovePictureFromMaterial(C3dMaterial& material, const CPictureHolder* picture);
// 1 for a null material, else as above.
int32_t RemovePictureFromMaterialRef(C3dMaterial* material, const CPictureHolder* picture);
// The object's material, and for a group each child not marked excluded, depth first.
void RemovePictureFromObject(C3dObject* object, const CPictureHolder* picture);

// A new procedural texture copied from the editor's working texture goes into the DiffuseC
// channel (mode 0x10000000) and, when a used component outputs a gradient, into the Bump
// channel (mode 0x10000000, value 0.3). 9 when it cannot be made; out (when asked) receives it.
int32_t ApplyNewTextureToMaterial(C3dTexture** out, const C3dTexture& working, C3dMaterial& material);

// A new procedural texture filled from a random texture preset into the slot, keeping the old
// slot texture's mapping, and keyed in automatic key mode. 9 when it cannot be made, else the
// preset's error.
int32_t NewRandomSlotTexture(CComposerTrays& composer, int32_t slot);

// The deep texture editor's texture as a new texture of the object's material; a group hands it
// to each child not marked excluded, depth first, stopping at the first error. The material undo
// action records the object first; in animation mode the material and the new texture are keyed
// on all channels at the current time (the duration extended to it) and the time palette told.
int32_t ApplyEditorTextureToObject(CDTE2& editor, C3dObject* object);
// The same for the document window's current material, which takes its defaults first. 6
// without a current material.
int32_t ApplyEditorTextureToCurrentMaterial(CDTE2& editor);

// A click on a composer slot at point: a picture slot offers the document's pictures; otherwise,
// unless Command is held, Shift opens the texture preset library to pick for the slot and a
// plain click pops up its picker, whose pick becomes the slot's texture (keyed in automatic key
// mode) - both answer 26. The preview is restarted and 0 answered otherwise; 9 out of memory.
int32_t ClickComposerSlot(const C2iVector& point, int32_t slot, CComposerTrays& composer);

// The preset window shows textures in picking mode for the asking window (tag), its texture and
// the place the pick goes back to; with a texture, the window's own texture takes a copy, ready
// to evaluate. The window's set-up error, else 0.
int32_t OpenTexturePresetPicker(C3dTexture* texture, CObjMatPresets& window, const char* tag, void* returnPlace);
// A press in the deep texture editor that picks a texture preset: nothing with Command, the
// library opened to pick with Shift, else the pop-up picker, whose pick becomes the editor's
// texture (its gradient flags kept). 0 or 9.
int32_t PickTexturePresetForEditor(CDTE2& editor, const C2iVector& point);

// The composer's time controls on its working material at the clock's key time: 0 keys the
// material and its textures, 1 removes the keys there (Shift: the whole animation), 2 and 3 fill
// the controls (the material, then the texture of slots A-D), 4 and 5 go to the next or
// previous key, 7 restarts the preview, 8 answers 26 when a key lies at the time, 11
// re-evaluates. Then, unless the composer is closing, the document is marked changed.
int32_t ComposerTimeControl(CComposerTrays& composer, int32_t event);
// The texture of the last channel 0-14 whose mode names the slot, or null.
CBaseTexture* ComposerSlotTextureOf(const C3dMaterial& material, int32_t slot);
