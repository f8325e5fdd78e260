/*
 * Assigns textures to material channels for the composer's slots and the texture editor, removes
 * pictures from materials, and handles the composer's time controls. A slot is not a channel:
 * SlotComponentForMode translates a slot into a component of each channel from that channel's
 * blend mode, and both setting and reading a slot go through it. New textures are referenced
 * before they are handed out and deleted afterwards if nobody kept them. Error results are
 * non-zero, but 26 means a click was handled or a key was found.
 */
#include "quarn/mateditors/TextureAssignment.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/mateditors/DTE2.h"
#include "quarn/mateditors/ComposerTrays.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"

namespace {

// Indexed by slot: a channel whose mode equals entry s shows slot s alone, in its component 0. The
// last value is negative as an int32_t, so these modes should be compared for equality, not order.
constexpr int32_t kTextureAssignmentSlotModes[CComposerTrays::kSlots] = {0x10000000, 0x20000000, 0x40000000,
                                                                            int32_t(0x80000000u)};
// Attribute bit of a group member that the group's operations leave out.
constexpr uint32_t kTextureAssignmentExcluded = 0x10;
// A click the slot handled itself.
constexpr int32_t kStatusHandledTextureAssignment = 26;

void TextureAssignmentKeepMapping(CBaseTexture* from, CBaseTexture* to)
{
    if (!from || !to || from == to)
        return;
    const CMaterialTextureOps& ops = MaterialTextureOps();
    // Mapping is carried over only between textures of one type, so replacing a picture by another
    // kind of texture leaves the new texture's own placement alone.
    if (ops.TypeCode(from) != ops.TypeCode(to))
        return;
    to->mapping = from->mapping;
    to->scale = from->scale;
    to->offset = from->offset;
    to->rotation = from->rotation;
}

bool TextureAssignmentShows(CBaseTexture* texture, const CPictureHolder* picture)
{
    // The type code is tested first because the static_cast is valid only for a picture texture.
    return texture && MaterialTextureOps().TypeCode(texture) == FourCC("pctx") &&
           static_cast<CPictTexture*>(texture)->Picture() == picture;
}

// Empties the components of a record that show picture, adjusting the mode as the material
// does for a removal.
template <class R>
void TextureAssignmentDropPicture(R& record, const CPictureHolder* picture)
{
    for (int32_t k = 0; k < 3; ++k) {
        if (!TextureAssignmentShows(record.components[k], picture))
            continue;
        CBaseTexture* old = record.components[k];
        // The record lets go of the pointer before the reference is released, so it does not point
        // at a texture that may be gone.
        record.components[k] = nullptr;
        MaterialTextureOps().Release(old);
        const int32_t mode = record.blendMode;
        // Losing component 0 turns blending off altogether, losing 1 clears the altitude and value
        // bits, and losing 2 clears just the value bit. The mode is read anew on each pass, so
        // several removals add up.
        record.blendMode = k == 0 ? 0 : k == 1 ? mode & ~(kChannelBlendAltitude | kChannelBlendValue)
                                              : mode & ~kChannelBlendValue;
    }
}

template <class R>
void TextureAssignmentDropPictureInKeys(w3dCTimelineBase* timeline, const CPictureHolder* picture)
{
    // The cast gives null for a missing timeline or one with another record type, and nothing is
    // then done.
    if (auto* t = dynamic_cast<CComponentTimelineT<R>*>(timeline))
        for (uint32_t i = 0; i < t->KeyCount(); ++i)
            TextureAssignmentDropPicture(t->KeyAt(int32_t(i))->value, picture);
}

} // namespace

// Gives the component of a channel that belongs to a slot, or -1 when the channel does not use it.
// Mode 2 maps slots 0 and 1 straight to components, mode 4 maps slots 0 to 2. With mode
// 0x40000000, slot 2 gives component 0 and slot 1 gives -1.
int32_t SlotComponentForMode(int32_t mode, int32_t slot)
{
    if (mode == 0 || slot < 0 || slot >= CComposerTrays::kSlots)
        return -1;
    if (mode == 2)
        return slot <= 1 ? slot : -1;
    if (mode == 4)
        return slot <= 2 ? slot : -1;
    for (int32_t s = 0; s < CComposerTrays::kSlots; ++s)
        if (mode == kTextureAssignmentSlotModes[s])
            return s == slot ? 0 : -1;
    // Any other non-zero mode uses component 0, whichever slot is asked for.
    return 0;
}

int32_t SetComposerSlotTexture(CComposerTrays& composer, CBaseTexture* texture, int32_t slot, bool keepMapping)
{
    if (slot < 0 || slot >= CComposerTrays::kSlots)
        return 0;
    C3dMaterial* material = composer.WorkingMaterial();
    // Slots 1 and 2 also go through the material's blend components, before the channels are
    // walked, because the modes read below decide where the slot lands.
    if (material && (slot == 1 || slot == 2))
        material->ReplaceBlendComponent(texture, slot);
    // Must come before the channels and the slot element change, while SlotTexture still gives the
    // texture being replaced.
    if (keepMapping)
        TextureAssignmentKeepMapping(composer.SlotTexture(slot), texture);
    if (material) {
        for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
            const int32_t k = SlotComponentForMode(material->ChannelMode(c), slot);
            // Only a component that already has a texture is replaced; assigning to a slot does
            // not add texture to a bare channel.
            if (k < 0 || !material->ChannelTextures(c)[k])
                continue;
            material->SetChannelTexture(c, k, texture);
            // With automatic keys on, just the channel changed here is keyed, at the composer's
            // current key time.
            if (composer.AutomaticKeys()) {
                const double t = composer.CurrentKeyTime();
                uint8_t changed = 0;
                material->SetKeyAtTime(&t, &changed, c);
            }
        }
    }
    composer.SetSlotElementTexture(slot, texture);
    composer.RestartComposerPreview();
    if (composer.PresetGridShown())
        composer.RefreshPresetGrid(slot);
    return 0;
}

int32_t PictureSlotTexture(CComposerTrays& composer, int32_t slot, int32_t index)
{
    const uint32_t count = gPictureList ? gPictureList->Used() : 0;
    if (count == 0)
        return 20;
    // A negative index asks for a random picture. The product's upper 32 bits scale the random
    // number to 0 .. count - 1: with 10 pictures, 0x80000000 gives entry 5.
    const uint32_t entry =
        index < 0 ? uint32_t((uint64_t(composer.Random32()) * count) >> 32) : uint32_t(index);
    if (entry >= count)
        return 6;
    CPictTexture* texture = NewPictTexture();
    if (!texture)
        return 9;
    texture->SetPicture(gPictureList->GetEntry(entry)->picture);
    texture->Reference();  // held while it is handed around
    const uint32_t type = composer.SelectedObjectType();
    // A starting mapping mode chosen by the selected object's type; other types keep the mode the
    // new texture came with.
    if (type == FourCC("circ") || type == FourCC("cone") || type == FourCC("cylr"))
        texture->mapping.mode = 9;
    else if (type == FourCC("sphr"))
        texture->mapping.mode = 13;
    // For a picture chosen by index, the mapping of a picture already in the slot replaces the
    // mode set above. A random pick does not keep the mapping, so there the mode stands.
    const int32_t error = SetComposerSlotTexture(composer, texture, slot, index >= 0);
    composer.KeyEditedTexture(texture);
    // If neither the material nor the slot took a reference, this one was the last and the texture
    // is deleted here.
    if (texture->Unreference())
        delete texture;
    return error;
}

int32_t RemovePictureFromMaterial(C3dMaterial& material, const CPictureHolder* picture)
{
    w3dCTimelineList& list = material.Timelines();
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        // First the channels as they are now, then the records in the timelines. Keys hold texture
        // pointers of their own, so clearing the channels alone would leave the picture in the
        // animation.
        for (int32_t k = 0; k < 3; ++k)
            if (TextureAssignmentShows(material.ChannelTextures(c)[k], picture))
                material.SetChannelTexture(c, k, nullptr);
        // Channels 0 to 5 have colour records and the later ones value records; the template
        // argument must match, or the cast inside finds no keys.
        if (c < 6)
            TextureAssignmentDropPictureInKeys<CColorComponent>(list.Timeline(c), picture);
        else
            TextureAssignmentDropPictureInKeys<CValueComponent>(list.Timeline(c), picture);
    }
    // Done once after all channels, since the flag and the bindings depend on the textures left.
    material.UpdateTexturedFlag();
    material.RebindChannelTextures();
    return 0;
}

int32_t RemovePictureFromMaterialRef(C3dMaterial* material, const CPictureHolder* picture)
{
    // The 1 reports that there was no material; RemovePictureFromObject ignores it and goes on to
    // the children.
    return material ? RemovePictureFromMaterial(*material, picture) : 1;
}

void RemovePictureFromObject(C3dObject* object, const CPictureHolder* picture)
{
    if (!object)
        return;
    RemovePictureFromMaterialRef(dynamic_cast<C3dMaterial*>(object->Material()), picture);
    const uint32_t n = object->CountChildren(false);
    for (uint32_t i = 0; i < n; ++i) {
        C3dObject* child = object->GetChild(i);
        // An excluded child is skipped with everything below it, because the recursion does not
        // enter it.
        if (child && !C3dObject::TestAttributeFlag(child, kTextureAssignmentExcluded))
            RemovePictureFromObject(child, picture);
    }
}

// Gives the material a copy of the working texture, so later edits to the working one do not reach
// it. The pointer passed out carries no reference for the caller: it stays valid only while the
// material keeps the texture.
int32_t ApplyNewTextureToMaterial(C3dTexture** out, const C3dTexture& working, C3dMaterial& material)
{
    C3dTexture* texture = NewTexture();
    if (!texture)
        return 9;
    if (out)
        *out = texture;
    texture->Reference();  // held while the channels take theirs
    working.CopyValuesTo(texture);
    material.SetChannelTexture(kMatDiffuseC, 0, texture);
    // This is the slot 0 mode of the table above, so the composer will find the texture in slot 0,
    // component 0.
    material.SetChannelMode(kMatDiffuseC, 0x10000000);
    // The stored count is forced into 1 .. 3, the range of components examined: a count of 0 still
    // looks at the first.
    const int32_t used = std::clamp(texture->data.componentCount, 1, 3);
    bool gradient = false;
    for (int32_t k = 0; k < used; ++k)
        gradient = gradient || (texture->data.components[k].outputKinds & kTextureOutputGradient) != 0;
    // One component with gradient output is enough for the same texture to drive the bump channel
    // too, at an amount of 0.3.
    if (gradient) {
        material.SetChannelTexture(kMatBump, 0, texture);
        material.SetChannelMode(kMatBump, 0x10000000);
        material.ValueChannel(kMatBump).constantA = 0.3f;
        material.RefreshTextures();
    }
    material.UpdateTexturedFlag();
    material.RebindChannelTextures();
    if (texture->Unreference()) {
        // Nobody kept the texture, so the caller's pointer is cleared before it would dangle.
        if (out)
            *out = nullptr;
        delete texture;
    }
    return 0;
}

CBaseTexture* ComposerSlotTextureOf(const C3dMaterial& material, int32_t slot)
{
    CBaseTexture* found = nullptr;
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        const int32_t k = SlotComponentForMode(material.ChannelMode(c), slot);
        // There is no early exit: when several channels use the slot, the texture of the
        // highest-numbered one is returned. Null means that no channel shows the slot.
        if (k >= 0 && material.ChannelTextures(c)[k])
            found = material.ChannelTextures(c)[k];
    }
    return found;
}

namespace {

// The distinct textures of the material's channels with a mode.
std::vector<CBaseTexture*> TextureAssignmentChannelTextures(const C3dMaterial& material, bool onlyWithMode)
{
    std::vector<CBaseTexture*> out;
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        if (onlyWithMode && material.ChannelMode(c) == 0)
            continue;
        // A texture may sit in several channels or components; listing it once means it is keyed
        // or tested once.
        for (CBaseTexture* t : material.ChannelTextures(c))
            if (t && std::find(out.begin(), out.end(), t) == out.end())
                out.push_back(t);
    }
    return out;
}

bool TextureAssignmentKeyedAt(C3dAnimBase* entity, double t)
{
    if (!entity)
        return false;
    w3dCTimelineList& list = entity->Timelines();
    for (uint32_t c = 0; c < list.Count(); ++c)
        if (w3dCTimelineBase* timeline = list.Timeline(int32_t(c)); timeline && timeline->IsValueKeyedAt(&t))
            return true;
    return false;
}

} // namespace

// Carries out one time control event for the working material and its textures at the clock's
// current time. Without a material or a clock nothing happens and the answer is 0.
int32_t ComposerTimeControl(CComposerTrays& composer, int32_t event)
{
    C3dMaterial* material = composer.WorkingMaterial();
    w3dCAnimManager* clock = composer.Clock();
    if (!material || !clock)
        return 0;
    const double t = clock->AnimationTime();
    uint8_t changed = 0;
    int32_t answer = 0;
    const CMaterialTextureOps& ops = MaterialTextureOps();
    switch (event) {
    case 0:
        // The duration is stretched to the current time before keys are set there. The material
        // and each distinct texture are then keyed at the same time, including textures of
        // channels whose mode is 0.
        clock->ExtendDurationToCurrent();
        material->SetKeyAtTime(&t, &changed, -1);
        for (CBaseTexture* texture : TextureAssignmentChannelTextures(*material, false))
            if (C3dAnimBase* entity = ops.Entity(texture))
                entity->SetKeyAtTime(&t, &changed, -1);
        break;
    case 1:
        // With shift all of the material's timelines go, otherwise only its keys at this time. The
        // material is evaluated again afterwards so that it shows what the remaining keys give.
        if (composer.ShiftHeld())
            material->DeleteAllTimelines(false);
        else
            material->RemoveKeysAt(&t);
        material->EvaluateAtTime(&t, &changed, -1);
        composer.RefreshComposer();
        composer.RestartComposerPreview();
        break;
    case 2:
    case 3: {
        // The material comes first, followed by the texture entities of the slots in slot order;
        // slots without an entity add nothing.
        std::vector<C3dAnimBase*> entities{material};
        for (int32_t slot = 0; slot < CComposerTrays::kSlots; ++slot)
            if (C3dAnimBase* entity = ops.Entity(ComposerSlotTextureOf(*material, slot)))
                entities.push_back(entity);
        composer.FillTimeControls(entities);
        break;
    }
    case 4:
    case 5: {
        // The starting values lie at or beyond the ends of the range: if the search leaves them
        // unchanged, the clamp below sends the clock towards the end for event 4 and to the start
        // for event 5.
        double result = event == 4 ? 100000.0 : 0.0;
        if (event == 4)
            material->NextKeyTime(&result, &t, 0, true);
        else
            material->PreviousKeyTime(&result, &t, true);
        const double duration = clock->KeyDuration();
        // The clock is kept within 0 .. duration: with a duration of 5, a result of 100000 moves
        // it to 5.
        clock->SetAnimationTime(result < 0.0 ? 0.0 : result > duration ? duration : result);
        break;
    }
    case 7:
        if (composer.TimeControlsBusy())
            return 0;
        if (composer.ResetPreviewShadowCache())
            composer.RestartComposerPreview();
        break;
    // Answers 26 when the material or a texture of a channel with a mode has a key at exactly the
    // time asked about, else 0. Textures of channels with mode 0 are left out here, unlike in
    // event 0.
    case 8: {
        bool keyed = TextureAssignmentKeyedAt(material, t);
        for (CBaseTexture* texture : TextureAssignmentChannelTextures(*material, true))
            keyed = keyed || TextureAssignmentKeyedAt(ops.Entity(texture), t);
        answer = keyed ? 26 : 0;
        break;
    }
    case 11:
        answer = material->EvaluateAtTime(&t, &changed, -1);
        composer.RefreshComposer();
        break;
    default:
        break;
    }
    // Events that leave the switch by break come through here, so a new case does as well; the
    // early returns do not.
    if (!composer.Closing())
        composer.MarkDocumentChanged();
    return answer;
}

int32_t NewRandomSlotTexture(CComposerTrays& composer, int32_t slot)
{
    C3dTexture* texture = NewTexture();
    if (!texture)
        return 9;
    texture->Reference();  // held while the slot takes its own
    int32_t error = composer.FillFromRandomTexturePreset(*texture);
    // The slot is touched only if the preset could be loaded; on failure the old texture stays and
    // the new one is deleted below.
    if (!error)
        error = SetComposerSlotTexture(composer, texture, slot, true);
    if (!error && composer.AutomaticKeys())
        composer.KeyEditedTexture(texture);
    if (texture->Unreference())
        delete texture;
    return error;
}

namespace {

constexpr int32_t kTextureAssignmentNoMaterial = 6;

// Applies the editor's texture to material and, in animation mode, keys both.
int32_t TextureAssignmentApplyAndKey(CDTE2& editor, C3dMaterial& material)
{
    C3dTexture* made = nullptr;
    // The pointer in made is borrowed from the material and may be null if no channel kept the
    // texture, hence the test before it is keyed.
    if (const int32_t error = ApplyNewTextureToMaterial(&made, *editor.texture, material))
        return error;
    w3dCAnimManager* clock = editor.animation;
    if (clock && clock->AnimationMode()) {
        clock->ExtendDurationToCurrent();
        // Read after the duration has been extended and used for both calls, so material and
        // texture get keys at the same time.
        const double t = clock->AnimationTime();
        uint8_t changed = 0;
        material.SetKeyAtTime(&t, &changed, -1);
        if (made)
            made->SetKeyAtTime(&t, &changed, -1);
        editor.NotifyKeysAdded();
    }
    return 0;
}

} // namespace

int32_t ApplyEditorTextureToObject(CDTE2& editor, C3dObject* object)
{
    if (!object || !object->IsValid() || !editor.texture)
        return 0;
    // A group passes the texture on to its children, nested groups included, and its own material
    // is not touched. The first error ends the walk, but children already done keep their new
    // texture.
    if (dynamic_cast<C3dGroup*>(object)) {
        const uint32_t n = object->CountChildren(false);
        for (uint32_t i = 0; i < n; ++i) {
            C3dObject* child = object->GetChild(i);
            if (!child || C3dObject::TestAttributeFlag(child, kTextureAssignmentExcluded))
                continue;
            if (const int32_t error = ApplyEditorTextureToObject(editor, child))
                return error;
        }
        return 0;
    }
    auto* material = dynamic_cast<C3dMaterial*>(object->Material());
    if (!material)
        return 0;
    // Recorded before the material changes, once for each object, so a group gives one undo record
    // for every child with a material.
    editor.RecordMaterialUndo(object);
    return TextureAssignmentApplyAndKey(editor, *material);
}

int32_t ApplyEditorTextureToCurrentMaterial(CDTE2& editor)
{
    C3dMaterial* material = editor.CurrentMaterial();
    if (!material || !editor.texture)
        return kTextureAssignmentNoMaterial;
    // The material is reset first, so nothing of its earlier channels remains beside the new
    // texture. This route sets no keys and records no undo.
    material->SetDefaults();
    C3dTexture* made = nullptr;
    return ApplyNewTextureToMaterial(&made, *editor.texture, *material);
}

int32_t ClickComposerSlot(const C2iVector& point, int32_t slot, CComposerTrays& composer)
{
    CBaseTexture* current = composer.SlotTexture(slot);
    if (current && current->TypeCode() == FourCC("pctx")) {
        std::vector<std::string> names;
        const uint32_t count = gPictureList ? gPictureList->Used() : 0;
        // Names are gathered in list order, so the position chosen in the menu is also the index
        // that PictureSlotTexture expects.
        for (uint32_t i = 0; i < count; ++i)
            names.emplace_back(PictureName(gPictureList->GetEntry(i)->picture));
        int32_t chosen = -1;
        if (const int32_t error = composer.PopUpPictureMenu(point, names, chosen))
            return error;
        // A value still at -1 means nothing was picked, and the slot is left as it is.
        if (chosen >= 0 && uint32_t(chosen) < count)
            PictureSlotTexture(composer, slot, chosen);
    } else if (!composer.CommandHeld()) {
        if (composer.ShiftHeld()) {
            composer.OpenTexturePresetLibrary(slot);
            return kStatusHandledTextureAssignment;
        }
        C3dTexture* texture = NewTexture();
        if (!texture)
            return 9;
        texture->Reference();  // held while the slot takes its own
        bool picked = false;
        int32_t error = composer.PickTexturePreset(point, *texture, picked);
        // Closing the menu without a choice is no error: the slot stays, the unused texture is
        // deleted and the click still counts as handled.
        if (!error && picked) {
            error = SetComposerSlotTexture(composer, texture, slot, true);
            if (!error && composer.AutomaticKeys())
                composer.KeyEditedTexture(texture);
        }
        if (texture->Unreference())
            delete texture;
        return error ? error : kStatusHandledTextureAssignment;
    }
    composer.RestartComposerPreview();
    return 0;
}

int32_t OpenTexturePresetPicker(C3dTexture* texture, CObjMatPresets& window, const char* tag, void* returnPlace)
{
    // Kind, pick target and mode are set before SetupWindow, which therefore runs with the window
    // already in picking mode. No reference is taken on the texture here, so the caller must keep
    // it and the return place alive during the pick.
    window.SetKind(2);
    window.StopPreviewRender();
    window.pickTag = tag ? tag : "";
    window.pickTexture = texture;
    window.pickReturn = returnPlace;
    window.mode = CObjMatPresets::kPickingMode;
    if (const int32_t error = window.SetupWindow())
        return error;
    // Copied after the setup, once the window may have a texture of its own; picking then starts
    // from the caller's values without sharing the object.
    if (texture && window.Texture()) {
        texture->CopyValuesTo(window.Texture());
        window.Texture()->PrepareEvaluation(false);
    }
    return 0;
}

int32_t PickTexturePresetForEditor(CDTE2& editor, const C2iVector& point)
{
    if (editor.CommandHeld() || !editor.texture)
        return 0;
    if (editor.ShiftHeld()) {
        editor.OpenTexturePresetLibrary();
        return 0;
    }
    bool picked = false;
    // The preset is picked straight into the editor's texture, with no temporary in between as in
    // ClickComposerSlot, so no reference has to be held or dropped here.
    if (const int32_t error = editor.PickTexturePreset(point, *editor.texture, picked))
        return error;
    // A cancelled pick skips both the refresh and the new evaluation setup.
    if (picked) {
        editor.Refresh();
        editor.texture->PrepareEvaluation(true);
    }
    return 0;
}
