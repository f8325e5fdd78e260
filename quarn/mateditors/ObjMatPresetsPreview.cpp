// The preset library window's preview: the material on a preview shape, the selected object (a
// light lighting the preview's own object) or the texture, rendered in slices from the window's
// heartbeat into "preview image".

#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"

#include <algorithm>
#include <iterator>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/controls/PresetDialogs.h"
#include "platform/WinShim.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/BaseTexture.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/PictTexture.h"
#include "quarn/material/3dCImage.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/ResourceEntityStore.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/view/PreviewObject.h"

namespace {

// Slices of the preview render per heartbeat, in ticks.
constexpr uint32_t kObjMatPresetsPreviewTicks = 2;

// The first leaf below a group (the group itself when it has no children).
C3dObject* ObjMatPresetsFirstLeaf(C3dObject* object)
{
    // Descends through child 0 alone, so the siblings of a nested group are not looked at: a group
    // holding a group holding a box and a cone gives the box. A null argument fails the first test
    // and comes back as null, which lets the caller pass an empty selection.
    while (object && object->TypeCode() == FourCC("grou") && object->CountChildren(false) > 0)
        object = object->GetChild(0);
    return object;
}

} // namespace

// Callers here ignore the returned code and look at the pointer alone, so out must be null
// whenever nothing is found. That is why it is cleared before the first test; a null list and an
// empty one give the same kErrNotFound.
int32_t FindFirstSelectedObject(const C3dObjectTable* list, C3dObject*& out)
{
    out = nullptr;
    if (!list || list->Used() == 0)
        return kErrNotFound;
    // The first match in table order wins, whatever order the objects were selected in. Null
    // entries are skipped.
    for (uint32_t i = 0; i < list->Used(); ++i)
        if (C3dObject* object = *list->GetEntry(i); object && (object->Flags() & C3dObject::kSelected)) {
            out = object;
            return kNoErr;
        }
    return kErrNotFound;
}

void SetupLightPreview(C3dObject* light, CPreviewObject& preview)
{
    // The sphere is built again after the preview let go of its shapes.
    if (!preview.StockShape(FourCC("psph")))
        preview.SetPreviewShape(FourCC("psph"), nullptr);
    // The table is patched below only after the light has been set as the previewed object, so the
    // sphere's entry is the last thing written here.
    preview.SetPreviewedObject(light, false);
    // The light lights the preview's own object, which takes entry 1 of the table.
    C3dObjectSpoolTable& table = preview.ObjectTable();
    // Asked for again because the result of SetPreviewShape above is not looked at: if the sphere
    // could not be built, the table is left as it is.
    C3dObject* own = preview.StockShape(FourCC("psph"));
    if (!own)
        return;
    // With one entry there is no slot 1 yet and the table has to grow; with more, slot 1 is
    // overwritten, so setting up a light again replaces the entry instead of adding another. An
    // empty table takes neither branch.
    if (table.Used() == 1)
        table.Grow(own, 1);
    else if (table.Used() > 1)
        *table.GetEntry(1) = own;
}

// Builds the scene on first use and keeps it. Success does not promise a scene: when the preview
// element is missing or is no CImElement the result is kNoErr with previewScene still null, so
// callers test previewScene again before using it.
int32_t CObjMatPresets::EnsurePreviewScene_()
{
    if (previewScene)
        return kNoErr;
    auto* element = dynamic_cast<CImElement*>(previewElement_);
    if (!element)
        return kNoErr;
    // Owned locally until everything is set up. If SetupScene fails, the half-built scene is
    // destroyed on return and previewScene stays null, so the next call starts afresh.
    auto scene = std::make_unique<CPreviewObject>();
    const CiRect own = element->Location();
    if (const int32_t err = scene->SetupScene(own.right - own.left, own.bottom - own.top, true, true))
        return err;
    scene->SetImage(scene->OwnImage());
    scene->SetImageElement(element);
    if (scene->OwnImage()) {
        element->SetImage(scene->OwnImage(), true, true, false, false, false);
        element->SetImUseAlpha(false, false);
        SetPreviewImage(scene->OwnImage());
    }
    // From here the raw member is the only holder of the scene.
    previewScene = scene.release();
    return kNoErr;
}

void CObjMatPresets::TakeFirstSelectedObject_()
{
    // Without a document the earlier firstSelected_ is kept; with a document but no selection it
    // becomes null.
    if (!document)
        return;
    C3dObject* first = nullptr;
    FindFirstSelectedObject(&document->SelectionTable(), first);
    firstSelected_ = first;
}

// The preview framed for its element's size, its render started again.
void CObjMatPresets::FrameAndRestart_(CPreviewObject& scene)
{
    // Without an element there is no size to frame for, but the render is still restarted.
    if (CElement* element = scene.ImageElement()) {
        const CiRect r = element->Location();
        scene.FrameObject(r.right - r.left, r.bottom - r.top);
    }
    RestartPreviewRender_();
}

void CObjMatPresets::RestartPreviewRender_()
{
    if (!previewScene)
        return;
    C3dRaytracePreview& render = previewScene->RaytracePreview();
    // The cache is reset before the render starts over, and when the reset answers false there is
    // no restart.
    if (render.ResetShadowCache())
        render.Restart(1);
}

// Picks a material, copies it into the window's working material and shows that copy on the
// preview shape, so the preview does not work on the document's own material. The hook's current
// material is the starting choice and the selected object's own material overrides it.
int32_t CObjMatPresets::SetupMaterialPreview()
{
    if (const int32_t err = EnsurePreviewScene_())
        return err;
    TakeFirstSelectedObject_();
    C3dMaterial* shown = CMaterialComposer::sDocumentHooks.currentMaterial
                             ? CMaterialComposer::sDocumentHooks.currentMaterial()
                             : nullptr;
    // A selected group is represented by its first leaf. If the leaf's material is absent or is
    // not a C3dMaterial, the hook's choice stands.
    if (C3dObject* leaf = ObjMatPresetsFirstLeaf(firstSelected_))
        if (auto* own = dynamic_cast<C3dMaterial*>(leaf->Material()))
            shown = own;
    C3dMaterial* previewed = WorkingMaterial();
    if (!previewed)
        return kErrOutOfMemory;
    // With nothing to show the working material keeps its present content, and the second test
    // avoids copying a material onto itself.
    if (shown && shown != previewed)
        if (const int32_t err = previewed->CopyFrom(*shown))
            return err;
    // The last texture of the channels names the material: a picture texture by its picture.
    for (int32_t c = 0; c < 15; ++c)
        for (CBaseTexture* texture : previewed->ChannelTextures(c)) {
            if (!texture)
                continue;
            // Each match overwrites the name, so the highest channel wins: a "pctx" in channel 0
            // and a "vltx" in channel 3 leave the name of the "vltx". A picture texture without a
            // picture leaves the name alone. The static_cast relies on the type code just tested.
            if (texture->TypeCode() == FourCC("pctx")) {
                if (const CPictureHolder* picture = static_cast<CPictTexture*>(texture)->Picture())
                    previewed->SetName(picture->name);
            } else if (texture->TypeCode() == FourCC("vltx")) {
                previewed->SetName(texture->Name());
            }
        }
    // Reached without a scene when there is no preview element; the working material is ready all
    // the same, so this is not an error.
    if (!previewScene)
        return kNoErr;
    // The shape now on show takes precedence over the remembered one, and code 0 means that none
    // is set. If both are 0 the sphere is used below, without being stored as remembered.
    rememberedShape = previewScene->ShapeCode() ? previewScene->ShapeCode() : rememberedShape;
    uint32_t shape = rememberedShape ? rememberedShape : FourCC("psph");
    // A tree is not shown as itself here: "pact" becomes "pcyl". Only the local choice changes;
    // rememberedShape is not written.
    if (firstSelected_ && firstSelected_->TypeCode() == FourCC("tree") && shape == FourCC("pact"))
        shape = FourCC("pcyl");
    // The selected object goes along only for "pact"; the other shapes need none.
    if (const int32_t err = previewScene->SetPreviewShape(shape, shape == FourCC("pact") ? firstSelected_ : nullptr))
        return err;
    // Previewed() is read after the shape has been set, so that the material is attached to what
    // is shown now and not to the shape before it.
    previewScene->SetTarget(previewScene->Previewed());
    previewScene->AttachToTarget(previewed);
    FrameAndRestart_(*previewScene);
    return kNoErr;
}

int32_t CObjMatPresets::SetupObjectPreview()
{
    if (const int32_t err = EnsurePreviewScene_())
        return err;
    // The running render is stopped before the selected object's flag changes under it.
    StopPreviewRender();
    TakeFirstSelectedObject_();
    if (firstSelected_) {
        // The flag's state is stored together with the object it came from, because the flag is
        // cleared on the document's own object for the time of the preview. RestoreTrajectoryFlag_
        // writes it back when the window closes.
        savedTrajectoryFlag_ = (firstSelected_->Flags() & C3dObject::kShowTrajectorySelected) != 0;
        flagSavedFor_ = firstSelected_;
        C3dObject::SetObjectFlags(0x40, firstSelected_, false);
    }
    if (!previewScene)
        return kNoErr;
    // A light is shown by what it lights, so it takes the path with the sphere. With nothing
    // selected the other branch passes null on.
    if (firstSelected_ && firstSelected_->FamilyCode() == FourCC("lght"))
        SetupLightPreview(firstSelected_, *previewScene);
    else
        previewScene->SetPreviewedObject(firstSelected_, true);
    previewScene->SetupKeyLight(true);
    FrameAndRestart_(*previewScene);
    // Has to come after FrameAndRestart_, which starts a render for whatever is shown: for a path
    // this call stops that render again and draws directly.
    RefreshObjectPreview_();
    return kNoErr;
}

void CObjMatPresets::RefreshObjectPreview_()
{
    if (!previewScene)
        return;
    // A path is not ray traced: it is drawn at once.
    if (IsPathObject() && previewElement_) {
        // Without this a render still pending would be carried on by the next heartbeat, over the
        // drawing made below.
        StopPreviewRender();
        previewScene->DrawScene(nullptr, previewElement_->Translate(previewElement_->Location(), nullptr));
    } else {
        RestartPreviewRender_();
    }
}

// Draws nothing itself. It leaves a request in textureRestartStep and textureRestartRow, which
// PreviewHeartbeat picks up while the window is visible.
int32_t CObjMatPresets::PrepareTexturePreview()
{
    if (const int32_t err = EnsurePreviewScene_())
        return err;
    StopPreviewRender();
    textureRestartStep = 4;
    textureRestartRow = 0;
    return kNoErr;
}

void CObjMatPresets::StopPreviewRender()
{
    // Only the pending mark is cleared: PreviewHeartbeat tests it before each slice and so does no
    // more work, while the image keeps what was rendered so far.
    if (previewScene)
        previewScene->RaytracePreview().renderPending = 0;
}

// Called from the window's heartbeat, and does one slice of work per call. Textures are drawn by
// rows through texturePreview_; materials and objects go through the scene's ray tracer.
int32_t CObjMatPresets::PreviewHeartbeat()
{
    if (Visible() && kind_ == kTexturePresets) {
        // A restart request starts the texture's rows again: coarse blocks, then every pixel.
        if (textureRestartStep > 0 && previewScene && texture_) {
            texturePreview_.image = previewScene->Image();
            texturePreview_.element = previewElement_;
            texturePreview_.rowStep = textureRestartStep;
            texturePreview_.nextRow = textureRestartRow;
            // The callback holds the window and not copies, so texture_ and textureShapeIndex are
            // read at each call; texture_ must stay set while rows are left. The row is passed as
            // both the first and the last one, so each call covers a single row.
            texturePreview_.drawBand = [this](CImNavigator& image, int32_t row, int32_t step, bool threaded) {
                if (threaded)
                    C3dTexture::DrawPreviewMT(*texture_, image, row, row, step, 3, textureShapeIndex);
                else
                    C3dTexture::DrawPreviewST(*texture_, image, row, row, step, 3, textureShapeIndex);
            };
            textureRestartStep = 0;
        }
        RenderTexturePreviewSlice(texturePreview_, GetProcessorCount());
        return kNoErr;
    }
    if (!Visible() || kind_ == kTexturePresets || !previewScene || !previewScene->Image() ||
        !previewScene->RaytracePreview().renderPending || !previewElement_)
        return kNoErr;
    const CiRect target = previewElement_->Translate(previewElement_->Location(), nullptr);
    const int32_t result = previewScene->RenderPreview(nullptr, target, kObjMatPresetsPreviewTicks);
    // The element is told of the change whatever the result, so that the part of the image already
    // rendered can appear.
    if (auto* element = dynamic_cast<CImElement*>(previewElement_))
        element->ImChanged(false, false, true);
    // A cancelled slice is an ordinary way to end and is not passed on as an error.
    return result == kStatusCancelled ? kNoErr : result;
}

// Both hooks used here are tested before the call. Without newObjectPosition a new object goes to
// the origin, and without objectsAdded nobody is told.
CObjMatPresets::SSceneHooks CObjMatPresets::sSceneHooks;

int32_t RebuildObjectGeometry(C3dBaseSys& database)
{
    // Entities that are not objects are skipped. The first failure ends the loop, so the objects
    // after it are not rebuilt.
    for (uint32_t i = 0; i < database.Count(); ++i)
        if (auto* object = dynamic_cast<C3dObject*>(database.Entity(i)))
            if (const int32_t err = object->RebuildGeometry())
                return err;
    return kNoErr;
}

// previewObject_ only points into loadedPreset_, which owns the objects. Answers 1 when no preset
// was loaded, which the callers here ignore.
int32_t CObjMatPresets::ReleaseObjectPreview()
{
    if (!loadedPreset_)
        return 1;
    // The scene must let go before RemoveAll, or it would keep pointing at a removed object.
    // Anything else it shows is left in place.
    if (previewScene && previewObject_ && previewScene->Previewed() == previewObject_)
        previewScene->SetPreviewedObject(nullptr, false);
    previewObject_ = nullptr;
    loadedPreset_->RemoveAll(true, true);
    loadedPreset_.reset();
    return kNoErr;
}

// Loads the current preset into a database of its own, apart from the document, and only remembers
// its root; showing it is left to the caller. The earlier preset goes first, so after a failure or
// an early return no preset is loaded.
int32_t CObjMatPresets::LoadObjectPreview()
{
    ReleaseObjectPreview();
    if (!library_ || currentPresetId_ == 0 || !previewScene)
        return kNoErr;
    std::unique_ptr<C3dBaseSys> database(new (std::nothrow) C3dBaseSys(0, 100));
    if (!database || !database->IsValid())
        return kErrOutOfMemory;
    CResourceEntityStore source(library_, scratch_);
    const bool was = C3dBaseSys::sLoadingObjectLists;
    // The mark is shared by the whole program. Its earlier value is put back before the error is
    // looked at, so a failed load and a load inside another both leave it as they found it.
    C3dBaseSys::sLoadingObjectLists = true;
    const int32_t err = C3dBaseSys::LoadRootObjList(database.get(), source, currentPresetId_, false);
    C3dBaseSys::sLoadingObjectLists = was;
    if (err) {
        database->RemoveAll(true, true);
        return err;
    }
    C3dObject* root = FirstRootObject(*database);
    if (!root) {
        database->RemoveAll(true, true);
        return kErrNotFound;
    }
    if (!nameText_.empty())
        root->SetName(nameText_.c_str());
    // The members are set only now that nothing can fail any more. The root pointer stays valid
    // because the move hands over the database itself, not its contents.
    loadedPreset_ = std::move(database);
    previewObject_ = root;
    return kNoErr;
}

// Moves the loaded preset into the document and selects it. Once the transfer has been tried, the
// steps that bring the document up to date and drop the preset run even after an error, which is
// returned at the end.
int32_t CObjMatPresets::AddObjectToScene()
{
    if (!loadedPreset_ || !previewObject_ || !document || !document->Database())
        return kNoErr;
    if (previewScene && previewScene->Previewed() == previewObject_)
        previewScene->SetPreviewedObject(nullptr, false);
    // Standing on the ground: the bounds' half height above the place of new objects.
    const SBoundingBox& bounds = previewObject_->WorldBounds();
    // With bounds from y = 0 to y = 4 the offset is 2, so a place of (10, 0, 5) puts the object at
    // (10, 2, 5).
    const C3dVector offset(-0.0, (bounds.max.y - bounds.min.y) * 0.5, 0.0);
    C3dVector place(0.0, 0.0, 0.0);
    // The place is set to the origin again because a hook that answers false may already have
    // written into it.
    if (!sSceneHooks.newObjectPosition || !sSceneHooks.newObjectPosition(place))
        place = C3dVector(0.0, 0.0, 0.0);
    previewObject_->PlaceAtWorldPosition(place + offset, false, false);
    previewObject_->NotifyChanged(C3dObject::NextSerial(), 7);
    ::ClearSelection(document->Selection());
    // The old selection was cleared just before, so it is not mixed with the arriving objects when
    // RebuildSelection runs below.
    const int32_t moved = C3dBaseSpoolTable::TransferAll(loadedPreset_.get(), document->Database(), true);
    int32_t result = moved;
    if (!result)
        result = RebuildObjectGeometry(*document->Database());
    document->RebuildSpools(true);
    RebuildSelection(document->Selection());
    if (sSceneHooks.objectsAdded)
        sSceneHooks.objectsAdded();
    // The object now belongs to the document, so the pointer is dropped before the preset's
    // database is emptied and destroyed.
    previewObject_ = nullptr;
    loadedPreset_->RemoveAll(true, true);
    loadedPreset_.reset();
    return result;
}

namespace {

// Shapes that are shown without any object of the document. "pact" and "pcur" are absent because
// they depend on the selection.
constexpr uint32_t kObjMatPresetsFixedShapes[] = {FourCC("pbox"), FourCC("pcir"), FourCC("pcon"), FourCC("pcyl"),
                                                  FourCC("pgro"), FourCC("ppyr"), FourCC("psph"), FourCC("psqr"),
                                                  FourCC("pter"), FourCC("ptor")};

void ObjMatPresetsTick(CMenu& menu, uint32_t code, bool on)
{
    // Index counts from 1 and gives 0 for a code the menu lacks, so the same ticks can be applied
    // to menus with different items.
    if (const uint32_t n = menu.Index(int32_t(code)))
        menu.CheckItem(n, on, nullptr, true);
}

// The menu of the resource file, its items checked independently; null without one.
int32_t ObjMatPresetsLoadMenu(CResourceEnv* env, int32_t id, std::unique_ptr<CMenu>& out)
{
    CMenu* loaded = nullptr;
    if (const int32_t err = CMenu::GetResMenu(env, id, loaded, HWND(0)))
        return err;
    // Success with an empty out is possible. Callers test for both and then return kNoErr, so a
    // missing menu just means that nothing is offered.
    out.reset(loaded);
    if (out)
        out->SetFlag(CMenu::kIndependentChecks);
    return kNoErr;
}

} // namespace

intptr_t CObjMatPresets::TrackPreviewMenu(CMenu& menu, const C2iVector& point)
{
    return TrackPresetFolderMenu(menu, point, DestWindow());
}

// Sets the ticks from the present state, tracks the menu and applies the one choice. The result is
// compared by item code, so 0 or an unknown code changes nothing.
int32_t ShowPreviewOptionsMenu(int32_t menuId, CPreviewObject& preview, CResourceEnv* env, CPreviewMenuHost& window,
                               const C2iVector& point)
{
    std::unique_ptr<CMenu> menu;
    if (const int32_t err = ObjMatPresetsLoadMenu(env, menuId, menu); err || !menu)
        return err;
    ObjMatPresetsTick(*menu, FourCC("pupc"), preview.closeUp);
    ObjMatPresetsTick(*menu, FourCC("pnrm"), !preview.closeUp);
    ObjMatPresetsTick(*menu, FourCC("prns"), preview.ownSky);
    ObjMatPresetsTick(*menu, FourCC("prng"), preview.groundOwnMaterial);
    if (preview.ShapeCode())
        ObjMatPresetsTick(*menu, preview.ShapeCode(), true);
    ObjMatPresetsTick(*menu, FourCC("wfpw"), window.previewDrawing == 0);
    ObjMatPresetsTick(*menu, FourCC("rdpw"), window.previewDrawing == 1);
    if (!window.allowActualShape)
        menu->EnableItem(int32_t(FourCC("pact")), false);

    const uint32_t chosen = uint32_t(window.TrackPreviewMenu(*menu, point));
    if (chosen == FourCC("pact") || chosen == FourCC("pcur")) {
        C3dObject* first = nullptr;
        if (C3dDocument* document = window.PreviewMenuDocument())
            FindFirstSelectedObject(&document->SelectionTable(), first);
        // The chosen code is only a wish: the shape and the object that are set both come from
        // ComposerPreviewShape, which also has to cope with a null object when nothing is
        // selected.
        const SComposerPreviewShape shape = ComposerPreviewShape(first, chosen);
        preview.SetPreviewShape(shape.code, shape.object);
    } else if (std::find(std::begin(kObjMatPresetsFixedShapes), std::end(kObjMatPresetsFixedShapes), chosen) !=
               std::end(kObjMatPresetsFixedShapes)) {
        preview.SetPreviewShape(chosen, nullptr);
    } else if (chosen == FourCC("pnrm") || chosen == FourCC("pupc")) {
        // Assigned from the choice and not toggled, since two items stand for the two states;
        // choosing the ticked one again keeps the value.
        preview.closeUp = chosen == FourCC("pupc");
        preview.RefreshLighting();
    } else if (chosen == FourCC("prns")) {
        // The flag is flipped before SetPreviewShape is called, so that the call already meets the
        // new state. The code passed is the item's own and not one of the fixed shapes.
        preview.ownSky = !preview.ownSky;
        preview.SetPreviewShape(chosen, nullptr);
    } else if (chosen == FourCC("prng")) {
        preview.groundOwnMaterial = !preview.groundOwnMaterial;
        preview.SetPreviewShape(chosen, nullptr);
    } else if (chosen == FourCC("wfpw") || chosen == FourCC("rdpw")) {
        window.previewDrawing = chosen == FourCC("rdpw") ? 1 : 0;
    }
    return kNoErr;
}

int32_t CObjMatPresets::PreviewOptions(const C2iVector& point)
{
    if (kind_ == kTexturePresets)
        return TextureOptionsMenu(point);
    if (!previewScene)
        return kNoErr;
    TakeFirstSelectedObject_();
    if (kind_ == kMaterialPresets) {
        // A tree cannot stand in the preview as itself while no one asked for its material.
        if (firstSelected_ && firstSelected_->TypeCode() == FourCC("tree") && mode == 0)
            allowActualShape = false;
        const uint32_t before = previewScene->ShapeCode();
        const int32_t err = ShowPreviewOptionsMenu(200, *previewScene, ResEnv(), *this, point);
        if (previewScene->ShapeCode() != before)
            rememberedShape = previewScene->ShapeCode();
        allowActualShape = true;
        return err;
    }
    const int32_t err = ShowPreviewOptionsMenu(201, *previewScene, ResEnv(), *this, point);
    // Clears whatever render the menu's choice may have left pending, since a path is drawn and
    // not traced.
    if (IsPathObject())
        StopPreviewRender();
    return err;
}

int32_t CObjMatPresets::TextureOptionsMenu(const C2iVector& point)
{
    std::unique_ptr<CMenu> menu;
    if (const int32_t err = ObjMatPresetsLoadMenu(ResEnv(), 444, menu); err || !menu)
        return err;
    menu->CheckItem(5, textureBump, nullptr, true);
    // Items count from 1 and shape indices from 0: index 2 ticks item 3, and choosing item 3 gives
    // index 2 again below.
    menu->CheckItem(uint32_t(textureShapeIndex + 1), true, nullptr, true);
    const intptr_t chosen = TrackPreviewMenu(*menu, point);
    if (chosen == 0)
        return kNoErr;
    if (uint32_t(chosen) == FourCC("bump"))
        textureBump = !textureBump;
    else if (uint32_t(chosen) == FourCC("cube") || uint32_t(chosen) == FourCC("flat") ||
             uint32_t(chosen) == FourCC("sphr"))
        textureShapeIndex = int32_t(menu->Index(int32_t(chosen))) - 1;
    // Step 1 skips the coarse pass that PrepareTexturePreview asks for with step 4. Every choice
    // other than 0 gets here and redraws the texture.
    textureRestartStep = 1;
    textureRestartRow = 0;
    return kNoErr;
}

int32_t CObjMatPresets::PressPreview(const C2iVector& point)
{
    // A texture cannot be turned by dragging; a press only starts its drawing again from the
    // coarse pass.
    if (kind_ == kTexturePresets)
        return PrepareTexturePreview();
    if (!previewScene || !previewElement_)
        return kNoErr;
    const CiRect target = previewElement_->Translate(previewElement_->Location(), nullptr);
    const int32_t err = previewScene->TrackDrag(point, nullptr, target);
    if (kind_ == kObjectPresets && IsPathObject())
        StopPreviewRender();
    return err;
}
