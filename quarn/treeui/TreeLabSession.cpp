// The tree lab's session: opening it on a tree, the dispatch of its messages, how the trunk and
// the leaves are coloured, the regeneration its heartbeat runs, and OK and Cancel.

#include "quarn/treeui/TreeLab.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/material/PictTexture.h"
#include "quarn/mateditors/MaterialComposer.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// Runs one editing session on a tree: it records the tree's starting state, turns button messages
// into material and mode changes, and regenerates from the heartbeat. Edits gather in the working
// parameters; the heartbeat passes them to the tree once the mouse button is up, then shares the
// resulting data with other selected trees. The starting data, leaf shape and material copies stay
// held until OK or Cancel. Both endings go through ReleaseShared_, Close_ and EndSession_ in that
// order, because the last of these forgets the tree.
constexpr uint32_t kTreeLabMainFlag = 0x8;
constexpr uint32_t kTreeLabAttributeFlag = 0x1;
constexpr uint32_t kTreeLabPictureMode = 0x10000000u;
constexpr int32_t kTreeLabOptionsMenu = 201;
constexpr uint32_t kTreeLabProgressiveItem = FourCC("prog");
// The preview renders at most this many ticks a heartbeat, so the lab stays responsive.
constexpr uint32_t kTreeLabPreviewTicks = 3;
// An instance chain longer than this is taken for a damaged one.
constexpr int32_t kTreeLabMaxInstances = 1 << 20;

// Returns a separate material that the caller must delete. The answer is null when there is no
// source, when no material could be created, or when the copy failed; a half-copied material is
// deleted here.
C3dMaterial* TreeLabCopyOf(const C3dMaterial* source)
{
    if (!source)
        return nullptr;
    C3dMaterial* copy = CreateMaterial();
    if (copy && copy->CopyFrom(*source) != kNoErr) {
        delete copy;
        return nullptr;
    }
    return copy;
}

// Overwrites the tree's whole parameter block in place. A tree without one is left alone, so
// callers need no check of their own.
void TreeLabSetParms(C3dTree& tree, const C3dTreeParms& p)
{
    if (C3dTreeParms* own = tree.Parms())
        *own = p;
}

} // namespace

// ==== Opening ========================================================================================

C3dMaterial* CTreeLab::PartMaterial(int32_t part) const
{
    // Null without an open tree, and also when the part's material is of another class than
    // C3dMaterial, so callers test the result. A part other than kTrunk is answered with the leaf
    // material.
    if (!tree)
        return nullptr;
    return dynamic_cast<C3dMaterial*>(part == kTrunk ? tree->Material() : tree->LeafMaterial());
}

int32_t CTreeLab::OpenForTree(C3dDocument* doc, C3dTree* edited)
{
    if (!edited)
        return kErrInvalidParameter;
    // A request that arrives while the lab is visible is reported as handled and leaves the
    // running session untouched.
    if (Visible())
        return kStatusHandled;
    if (!IsSetup())
        if (const int32_t err = Setup())
            return err;
    // The parameters are dereferenced below to fill the starting copies, so a tree that has none
    // is generated first. These early returns come before any session state is changed.
    if (!edited->Parms())
        if (const int32_t err = edited->Generate(nullptr))
            return err;
    document = doc;
    tree = edited;
    pending = regenerateGeometry = secondRequest = changedSinceOpening = checkLater = failed = busy = 0;
    escapeSwallow = 0;
    // Three copies with separate roles: initial serves OK's error path, working takes the edits,
    // and generated is what Regenerate compares working with and falls back to when it fails.
    initial = *tree->Parms();
    working = initial;
    generated = initial;
    // The session takes its own reference on the leaf shape and its own count on the tree data, so
    // both outlive a regeneration that gives the tree new ones. Close_ gives them back.
    initialLeafShape = initial.LeafMeshSet();
    if (initialLeafShape)
        initialLeafShape->AddReference();
    initialTreeData = tree->TreeData();
    if (initialTreeData)
        ++initialTreeData->users;
    // The materials are edited in place during the session, so keeping their pointers would not
    // preserve the starting look. These are full copies, owned by the lab and deleted in Close_;
    // either may be null.
    initialTrunkMaterial = TreeLabCopyOf(PartMaterial(kTrunk));
    initialLeafMaterial = TreeLabCopyOf(PartMaterial(kLeaves));
    sharedTrees.clear();
    UpdateControls(working);
    // Just the one masked bit of each flag word is remembered. Both bits are cleared for the
    // session, and EndSession_ puts them back as they were found.
    savedMainFlag = tree->Flags() & kTreeLabMainFlag;
    savedAttributeFlag = tree->AttributeFlags() & kTreeLabAttributeFlag;
    C3dObject::SetObjectFlags(kTreeLabMainFlag, tree, false);
    C3dObject::SetAttributeFlag(kTreeLabAttributeFlag, tree, false);

    preview.SetPreviewedObject(tree, false);
    preview.ResetViewCamera(0);
    RestartPreview_();
    // Set ahead of opening the dialog, since EndSession_ reads it to decide whether a modal state
    // has to be ended.
    modal = true;
    OpenEditDialogModal(*this);
    return kStatusHandled;
}

// ==== Messages =======================================================================================

int32_t CTreeLab::DispatchUIMessage(CUIMessage* message)
{
    // A message is offered in turn to the lab's own buttons, the picture library's answer, the
    // controls and finally the base canvas. A button found in the table ends the search whatever
    // its handler returns, even kNoErr.
    if (!message || !Visible())
        return kNoErr;
    const char* name = message->IDName();
    if (message->MsgType() == CUIMessage::kUIMsgNotify && UINameIs(message->IDGroup(), "treelab")) {
        // The lab's buttons, each bound once to what it does.
        using TButton = int32_t (*)(CTreeLab& lab, CUIMessage& message);
        static const TUINameTable<TButton> kButtons{
            {"tree preview",
             [](CTreeLab& lab, CUIMessage&) {
                 // The wire frame, then the user's drag turns or moves the preview's camera.
                 if (!lab.progressive)
                     lab.preview.DrawScene(nullptr, lab.previewRect);
                 if (CAppl* appl = lab.appl_)
                     lab.preview.TrackDrag(appl->PointerLoc(), nullptr, lab.previewRect);
                 // The drag may have moved the camera, so the picture is framed and started again
                 // from the new view.
                 lab.RestartPreview_();
                 return int32_t(kStatusHandled);
             }},
            {"tree preview options", [](CTreeLab& lab, CUIMessage& m) { return lab.PreviewOptions(m.XY0()); }},
            {"trunck image button", [](CTreeLab& lab, CUIMessage&) { return lab.PickPicture(kTrunk); }},
            {"leaf image button", [](CTreeLab& lab, CUIMessage&) { return lab.PickPicture(kLeaves); }},
            {"trunck material button", [](CTreeLab& lab, CUIMessage&) { return lab.EditMaterial(kTrunk); }},
            {"leaf material button", [](CTreeLab& lab, CUIMessage&) { return lab.EditMaterial(kLeaves); }},
            {"tree preview presets", [](CTreeLab&, CUIMessage&) { return int32_t(kNoErr); }},
            {"ok", [](CTreeLab& lab, CUIMessage&) { return lab.Ok(); }},
            {"cancel", [](CTreeLab& lab, CUIMessage&) { return lab.Cancel(); }},
        };
        if (const TButton* button = kButtons.Find(name))
            return (*button)(*this, *message);
    }
    // The name tested here is the string PickPicture stores as the library's opener, which ties
    // the library's message to the lab's request.
    if (UINameIs(name, "treelab") && UINameIs(message->IDClass(), "picttextures"))
        return TakeLibraryPicture();
    if (allControls.DispatchUIMessage(message) == kStatusHandled)
        return kStatusHandled;
    // Puts back the tree transform that EditMaterial saved before it opened the composer. The
    // message is not consumed and still goes on to the base canvas.
    if (tree && UINameIs(name, "update palettes") && UINameIs(message->IDClass(), "CMaterialComposer"))
        CopyTransformBlock(tree->GetTransform(), savedTransform);
    return CUIHostCanvas::DispatchUIMessage(message);
}

// ==== Colouring ======================================================================================

void CTreeLab::ApplyColour(C3dMaterial& material, uint32_t rgb)
{
    // The colour is packed as 0xRRGGBB. Diffuse takes each channel over 255; ambient takes a fifth
    // of it, cut down to a whole step first. For 0xFF8000 the diffuse is 1.0, 0.502, 0 and the
    // ambient is 51/255, 25/255, 0, since 25.6 is cut to 25.
    const uint32_t channel[3] = {(rgb >> 16) & 0xFFu, (rgb >> 8) & 0xFFu, rgb & 0xFFu};
    float diffuse[3], ambient[3];
    for (int i = 0; i < 3; ++i) {
        diffuse[i] = float(channel[i]) / 255.0f;
        ambient[i] = float(std::trunc(0.2 * double(channel[i]))) / 255.0f;
    }
    material.ColorChannel(kMatDiffuseC).constantA = C3dColor(diffuse[0], diffuse[1], diffuse[2]);
    material.ColorChannel(kMatAmbientC).constantA = C3dColor(ambient[0], ambient[1], ambient[2]);
}

void CTreeLab::ResetKeepingColour(C3dMaterial& material)
{
    // Builds a default material, carries over the diffuse colour alone and copies the result back,
    // so the other settings return to their defaults. Copying into the existing object keeps the
    // tree's pointer to it valid. If no material can be created, nothing changes.
    std::unique_ptr<C3dMaterial> fresh(CreateMaterial());
    if (!fresh)
        return;
    fresh->ColorChannel(kMatDiffuseC).constantA = material.ColorChannel(kMatDiffuseC).constantA;
    material.CopyFrom(*fresh);
}

void CTreeLab::ResetKeepingPicture(C3dMaterial& material)
{
    std::unique_ptr<C3dMaterial> fresh(CreateMaterial());
    if (!fresh)
        return;
    // The first picture texture found in the diffuse channel survives and moves to slot 0,
    // whatever slot it was in. Without one, the material simply ends up as a default one.
    for (CBaseTexture* texture : material.ChannelTextures(kMatDiffuseC))
        if (auto* picture = dynamic_cast<CPictTexture*>(texture)) {
            fresh->SetChannelTexture(kMatDiffuseC, 0, picture);
            fresh->SetChannelMode(kMatDiffuseC, int32_t(kTreeLabPictureMode));
            fresh->UpdateTexturedFlag();
            break;
        }
    material.CopyFrom(*fresh);
}

int32_t CTreeLab::HandleColouring(uint32_t id)
{
    const bool leaves = id == kLeafUniformRadio || id == kLeafImageRadio || id == kLeafMaterialRadio || id == kLeafColour;
    const int32_t part = leaves ? kLeaves : kTrunk;
    int32_t& mode = leaves ? leafMode : trunkMode;
    CColorButton& button = leaves ? leafColour : trunkColour;
    C3dMaterial* material = PartMaterial(part);
    // The image radio is recognised below as this id plus one, so the uniform and image radio ids
    // must stay consecutive for both the trunk and the leaves.
    const uint32_t first = leaves ? kLeafUniformRadio : kTrunkUniformRadio;
    if (id == first) {
        if (material) {
            ResetKeepingColour(*material);
            // The old mode decides which side wins. Coming from an edited material, its own
            // diffuse colour is kept and shown on the button; otherwise the button's colour is
            // applied. That is why mode is assigned after this block.
            if (mode != kMaterial)
                ApplyColour(*material, button.Color());
            const C3dColor& c = material->ColorChannel(kMatDiffuseC).constantA;
            // Components are clamped to 0..1 before packing, so an overbright one cannot spill
            // into its neighbour's bits. A component of 0.5 gives 127.5, which rounds to 128, or
            // 0x80.
            button.SetColor(uint32_t(std::lround(std::fmin(std::fmax(c.r, 0.0f), 1.0f) * 255.0f)) << 16 |
                            uint32_t(std::lround(std::fmin(std::fmax(c.g, 0.0f), 1.0f) * 255.0f)) << 8 |
                            uint32_t(std::lround(std::fmin(std::fmax(c.b, 0.0f), 1.0f) * 255.0f)));
        }
        mode = kUniformColour;
    } else if (id == first + 1) {
        if (material) {
            ResetKeepingPicture(*material);
            // Coming from an edited material, the picture that ResetKeepingPicture preserved
            // stays. From the other modes, the lab's own picture for this part is put in slot 0,
            // after which the material's textured flag and textures are brought up to date.
            if (mode != kMaterial) {
                CPictTexture* picture = leaves ? leafPicture : trunkPicture;
                material->SetChannelMode(kMatDiffuseC, int32_t(kTreeLabPictureMode));
                material->SetChannelTexture(kMatDiffuseC, 0, picture);
                material->UpdateTexturedFlag();
                material->RebindChannelTextures();
                material->RefreshTextures();
            }
        }
        mode = kImage;
    } else {
        // The colour button: a colour always makes the part uniformly coloured.
        if (mode != kUniformColour) {
            if (material)
                ResetKeepingColour(*material);
            mode = kUniformColour;
            SetColouringRadios();
        }
        if (material)
            ApplyColour(*material, button.Color());
    }
    MarkChanged(false, false);
    return kNoErr;
}

int32_t CTreeLab::PickPicture(int32_t part)
{
    int32_t& mode = part == kLeaves ? leafMode : trunkMode;
    C3dMaterial* material = PartMaterial(part);
    // The part switches to image mode before the library opens, so the radios already show the new
    // mode while a picture is being chosen.
    if (mode != kImage) {
        if (material)
            ResetKeepingPicture(*material);
        mode = kImage;
        SetColouringRadios();
    }
    CPictTextures* library = CPictTextures::Current();
    if (library) {
        if (const int32_t err = library->Setup())
            return err;
        library->opener = "treelab";
        // When slot 0 holds something other than a picture texture, the cast yields null and the
        // grid is filled without a current picture.
        const CPictTexture* current =
            material ? dynamic_cast<const CPictTexture*>(material->ChannelTextures(kMatDiffuseC)[0]) : nullptr;
        library->FillGrid(current);
        // Records which part the coming picture is for: 1 for the leaves, 2 for the trunk, 0 for
        // no request. It is set before the library opens because TakeLibraryPicture depends on it.
        pictureRequest = part == kLeaves ? 1 : 2;
        if (!library->IsFrontWindow(false, false))
            OpenEditDialogModal(*library);
    }
    MarkChanged(false, false);
    return kStatusHandled;
}

int32_t CTreeLab::TakeLibraryPicture()
{
    // The request is cleared as it is read, so one request takes at most one picture. A library
    // message that comes with no request outstanding is reported as handled and changes nothing.
    const int32_t request = pictureRequest;
    pictureRequest = 0;
    if (request != 1 && request != 2)
        return kStatusHandled;
    const bool leaves = request == 1;
    C3dMaterial* material = PartMaterial(leaves ? kLeaves : kTrunk);
    if (material && TreeLabApplyPicture(*material, leaves, leaves ? leafPicture : trunkPicture) == kStatusHandled)
        MarkChanged(false, false);
    return kStatusHandled;
}

int32_t CTreeLab::EditMaterial(int32_t part)
{
    int32_t& mode = part == kLeaves ? leafMode : trunkMode;
    if (mode != kMaterial) {
        mode = kMaterial;
        SetColouringRadios();
    }
    // Saved before the composer opens; DispatchUIMessage copies it back to the tree on the
    // composer's "update palettes" message.
    if (tree)
        CopyTransformBlock(savedTransform, tree->GetTransform());
    CMaterialComposer* composer = CMaterialComposer::Current();
    if (composer && document) {
        if (!composer->IsSetup())
            if (const int32_t err = composer->Setup())
                return err;
        // The selector tells the composer which part is being edited, so it is set before the
        // material is loaded.
        composer->treeMaterialSelector = part;
        if (const int32_t err = composer->LoadMaterial(*document))
            return err;
        OpenEditDialogModal(*composer);
    }
    MarkChanged(false, false);
    return kStatusHandled;
}

int32_t CTreeLab::PreviewOptions(const C2iVector& where)
{
    auto* highlight = dynamic_cast<CImElement*>(previewOptions);
    if (highlight)
        highlight->SetImOpacity(1.0f, true);
    CMenu* loaded = nullptr;
    if (ResEnv() && CMenu::GetResMenu(ResEnv(), kTreeLabOptionsMenu, loaded, HWND(0)) == kNoErr && loaded) {
        // From here the menu is owned by this scope and is freed on leaving it, whatever was
        // chosen.
        const std::unique_ptr<CMenu> menu(loaded);
        menu->SetFlag(CMenu::kIndependentChecks);
        // Identity counts positions from 0 and answers 0 past the end, while CheckItem counts from
        // 1. An item found at position 2 is therefore checked as item 3.
        for (uint32_t position = 0; menu->Identity(position) != 0; ++position)
            if (uint32_t(menu->Identity(position)) == kTreeLabProgressiveItem)
                menu->CheckItem(position + 1, progressive, nullptr, true);
        intptr_t chosen = 0;
        uint32_t item = 0;
        bool inSub = false;
        if (menu->TrackPopup(where, HWND(0), &chosen, &item, &inSub, true) &&
            uint32_t(chosen) == kTreeLabProgressiveItem) {
            progressive = !progressive;
            // Toggling the mode restarts the picture in the new style. In the other outcomes the
            // wire frame is drawn again, unless the progressive render is on and repaints by
            // itself.
            RestartPreview_();
        } else if (!progressive) {
            preview.DrawScene(nullptr, previewRect);
        }
    }
    if (highlight)
        highlight->SetImOpacity(0.0f, true);
    return kStatusHandled;
}

// ==== The preview ====================================================================================

void CTreeLab::RestartPreview_()
{
    // Frames the tree for the current preview size and restarts the ray tracer if its shadow cache
    // was reset. Without progressive rendering the wire frame is drawn at once; with it, the
    // picture is left to the slices that Heartbeat runs.
    if (!tree || !preview.Image())
        return;
    preview.FrameObject(previewRect.Width(), previewRect.Height());
    C3dRaytracePreview& render = preview.RaytracePreview();
    if (render.ResetShadowCache())
        render.Restart(1);
    if (!progressive) {
        preview.DrawScene(nullptr, previewRect);
        if (auto* element = dynamic_cast<CImElement*>(previewElement))
            element->ImChanged(false, false, true);
    }
}

void CTreeLab::RenderPreviewSlice_()
{
    // Does nothing once the render has no work pending, so an idle lab does not repaint its
    // preview on each heartbeat.
    if (!preview.RaytracePreview().renderPending || !preview.Image())
        return;
    preview.RenderPreview(nullptr, previewRect, kTreeLabPreviewTicks);
    if (auto* element = dynamic_cast<CImElement*>(previewElement))
        element->ImChanged(false, false, true);
}

// ==== Regeneration ===================================================================================

bool CTreeLab::ButtonIsDown() const
{
    CAppl* appl = appl_;
    // Without an application object the button counts as up, so a pending regeneration is not held
    // back.
    return appl && appl->ButtonDown();
}

void CTreeLab::Tell(int32_t code)
{
    if (CAppl* appl = appl_)
        appl->Tell(code);
}

int32_t CTreeLab::Heartbeat()
{
    if (!Visible() || !tree)
        return kNoErr;
    // Regeneration waits for the mouse button to be released, so dragging a control does not grow
    // a new tree for each step. Until then pending stays set and a later heartbeat picks it up.
    if (pending && !ButtonIsDown()) {
        Regenerate();
        if (!progressive) {
            preview.DrawScene(nullptr, previewRect);
            if (auto* element = dynamic_cast<CImElement*>(previewElement))
                element->ImChanged(false, false, true);
        }
    }
    if (progressive) {
        // The grid is brought up to date before the slice, so the ray tracer does not work on an
        // outdated one.
        if (checkLater) {
            tree->RebuildGrid();
            checkLater = 0;
        }
        RenderPreviewSlice_();
    }
    return kNoErr;
}

int32_t CTreeLab::Regenerate()
{
    if (!tree)
        return kNoErr;
    // Edits that cancel out, such as a value changed and then set back, need no new tree; the
    // request is just dropped.
    if (C3dTreeParms::IsEqual(working, generated)) {
        pending = 0;
        return kNoErr;
    }
    failed = 0;
    CAppl* appl = appl_;
    if (appl)
        appl->SetPointerBusy();
    // An extra count keeps the old data alive while Generate replaces it, so that a failure can
    // hand it back. It is released near the end, on success and failure alike.
    C3dTreeData* before = tree->TreeData();
    if (before)
        ++before->users;
    busy = 1;
    if (regenerateGeometry) {
        // The tree can be cancelled just for the length of this call.
        tree->SetCancelEnabled(true);
        const int32_t answer = tree->Generate(&working);
        tree->SetCancelEnabled(false);
        int32_t n = 0;
        // Each instance in the tree's chain is pointed at this tree as its master again after
        // generating. The count bounds the walk should the chain loop back on itself.
        for (C3dObject* instance = tree->NextInstance(); instance && n < kTreeLabMaxInstances;
             instance = instance->NextInstance(), ++n)
            instance->SetMaster(tree);
        // A cancelled generation takes the same road back as a failed one, but the user is not
        // told of an error.
        failed = answer != kNoErr;
        if (answer != kNoErr && answer != kStatusCancelled)
            Tell(answer);
    }
    busy = 0;
    regenerateGeometry = 0;
    if (!failed) {
        // Progressive rendering needs the grid right away, and a failure to build it fails the
        // whole regeneration. Otherwise the build is put off through checkLater.
        if (progressive) {
            if (const int32_t err = tree->RebuildGrid()) {
                failed = 1;
                Tell(err);
            } else {
                checkLater = 0;
                RestartPreview_();
            }
        } else {
            checkLater = 1;
        }
        if (!failed) {
            pending = 0;
            changedSinceOpening = 1;
        }
    }
    if (failed) {
        escapeSwallow += 2;
        RestoreMemoryDots();
        // Going back covers the parameters, the controls and the tree data together, so that they
        // agree again. Clearing pending keeps the next heartbeat from retrying the same failing
        // settings.
        working = generated;
        UpdateControls(working);
        tree->SetTreeData(before);
        pending = 0;
        RestartPreview_();
    }
    if (appl)
        appl->SetPointerReady();
    // Runs after any failure has been undone, so the other trees receive the data this tree really
    // ends up with. It also comes before the old data is released.
    ShareTreeData_();
    C3dTreeData::Release(before);
    if (checkLater) {
        tree->RebuildGrid();
        checkLater = 0;
    }
    if (!failed && tree->Parms()) {
        // A tree grown without a leaf shape of the lab's got the default leaf: the lab keeps it.
        if (!working.LeafMeshSet())
            working.SetLeafMeshSet(tree->Parms()->LeafMeshSet());
        TreeLabSetParms(*tree, working);
    }
    RefreshScene_();
    return kNoErr;
}

void CTreeLab::ShareTreeData_()
{
    if (!document || !tree)
        return;
    C3dObjectTable& selection = document->SelectionTable();
    // Walks the selection from entry 1 and stops at the first object that is not a tree, so trees
    // selected after it are not shared with.
    for (uint32_t i = 1; i < selection.Used(); ++i) {
        auto* other = dynamic_cast<C3dTree*>(*selection[i]);
        if (!other || other->TypeCode() != FourCC("tree"))
            break;
        if (other == tree || other->TreeData() == tree->TreeData())
            continue;
        // Cancel gives each tree back what it had before the lab first shared with it.
        bool known = false;
        for (const SSharedTree& s : sharedTrees)
            known = known || s.tree == other;
        // Saved on the first sharing alone. If a tree had data X and gets Y and later Z through
        // two regenerations, the record still says X. The added count keeps X alive until
        // ReleaseShared_.
        if (!known) {
            SSharedTree saved{other, other->TreeData()};
            if (saved.data)
                ++saved.data->users;
            sharedTrees.push_back(saved);
        }
        other->SetTreeData(tree->TreeData());
    }
}

void CTreeLab::RefreshScene_()
{
    if (document) {
        // The document is evaluated before the views are invalidated, so they redraw from
        // up-to-date objects.
        uint8_t changed = 0;
        C3dDocument::EvaluateAtCurrentTime(document, &changed);
    }
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
        link->InvalidateViews(false, true);
        link->RefreshLinkedTimePalette();
    }
}

// ==== OK and Cancel ==================================================================================

int32_t CTreeLab::Ok()
{
    if (!tree)
        return kStatusHandled;
    int32_t err = kNoErr;
    // A grid build that was put off has to succeed before the edit is accepted. If it fails, the
    // tree gets its starting data, parameters and leaf shape back and the error is reported; the
    // session still ends.
    if (checkLater) {
        err = tree->RebuildGrid();
        checkLater = 0;
    }
    if (err != kNoErr) {
        tree->SetTreeData(initialTreeData);
        TreeLabSetParms(*tree, initial);
        if (C3dTreeParms* own = tree->Parms())
            own->SetLeafMeshSet(initialLeafShape);
        Tell(err);
    } else {
        TreeLabSetParms(*tree, working);
    }
    // With false, the other trees keep the data shared with them and just the counts on their
    // earlier data are dropped.
    ReleaseShared_(false);
    Close_();
    EndSession_();
    return kStatusHandled;
}

int32_t CTreeLab::Cancel()
{
    if (!tree)
        return kStatusHandled;
    if (changedSinceOpening) {
        // Must precede Close_, which releases the starting data and leaf shape and deletes the
        // material copies used here. The copies are written into the existing materials, so the
        // tree's material pointers do not change.
        tree->SetTreeData(initialTreeData);
        if (C3dTreeParms* own = tree->Parms())
            own->SetLeafMeshSet(initialLeafShape);
        if (C3dMaterial* m = PartMaterial(kTrunk); m && initialTrunkMaterial)
            m->CopyFrom(*initialTrunkMaterial);
        if (C3dMaterial* m = PartMaterial(kLeaves); m && initialLeafMaterial)
            m->CopyFrom(*initialLeafMaterial);
    }
    ReleaseShared_(true);
    Close_();
    EndSession_();
    return kStatusHandled;
}

void CTreeLab::ReleaseShared_(bool restore)
{
    for (SSharedTree& s : sharedTrees) {
        if (restore)
            s.tree->SetTreeData(s.data);
        // The tree is given its old data back before the lab drops its own count, so the data
        // cannot vanish in between.
        C3dTreeData::Release(s.data);
    }
    sharedTrees.clear();
}

void CTreeLab::Close_()
{
    // Gives back what OpenForTree took: the data count, the leaf shape reference and the two
    // material copies. The three parameter copies also let go of their leaf shapes, so the closed
    // lab holds on to none.
    C3dTreeData::Release(initialTreeData);
    initialTreeData = nullptr;
    CLeafMeshSet::Release(initialLeafShape);
    initialLeafShape = nullptr;
    working.SetLeafMeshSet(nullptr);
    generated.SetLeafMeshSet(nullptr);
    initial.SetLeafMeshSet(nullptr);
    delete initialTrunkMaterial;
    delete initialLeafMaterial;
    initialTrunkMaterial = initialLeafMaterial = nullptr;
    // The tree must not be left with an outdated grid, so a build still owed is done now, while
    // the tree pointer is valid.
    if (tree && checkLater) {
        tree->RebuildGrid();
        checkLater = 0;
    }
}

void CTreeLab::EndSession_()
{
    if (tree) {
        // The saved values are masked bits such as 0x8, hence the comparison that turns them into
        // on or off.
        C3dObject::SetObjectFlags(kTreeLabMainFlag, tree, savedMainFlag != 0);
        C3dObject::SetAttributeFlag(kTreeLabAttributeFlag, tree, savedAttributeFlag != 0);
    }
    RefreshScene_();
    // The preview lets go of the tree before the lab forgets it. A null tree is also what makes
    // later heartbeats, OK and Cancel return without doing anything.
    preview.SetPreviewedObject(nullptr, false);
    tree = nullptr;
    pending = 0;
    if (modal)
        EndModal();
    modal = false;
    Hide();
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->InvalidateViews(false, true);
        link->UpdateViews();
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, false);
    }
    if (CAppl* appl = appl_)
        appl->ShowMenuBar();
}
