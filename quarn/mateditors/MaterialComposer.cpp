/*
 * Edits one working material that the selected objects wear while the window is open, so a change
 * shows on them without being copied. LoadMaterial fills the working material from the selection,
 * keeps the objects' own materials in saved_ and lends the working one out; Close gives the own
 * materials back first and copies the result into them on "ok". User messages enter through
 * DispatchUIMessage, and most edits end in CommonTail_, which records undo and tells the document.
 * Heartbeat draws the status line, tray thumbnails and preview in small slices between messages.
 * Handlers answer 0 for "not mine", kStatusHandled for done, and other values as errors or a
 * cancel.
 */
#include "quarn/mateditors/MaterialComposer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/mateditors/TextureAssignment.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/3dTexture.h"
#include "quarn/render/PreviewSlices.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/controls/ValuePopup.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/SceneHelpers.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dTreeInstance.h"
#include "quarn/geometry/3dTriangleMesh.h"

// The links to the document window's state are optional callbacks. The code here tests a hook
// before calling it, so an unset one means no redraw flag, no current material or no shared
// clipboard rather than a failure.
CMaterialComposer::SDocumentHooks CMaterialComposer::sDocumentHooks;

namespace {

// The constructor sets this and the destructor clears it when it still names the dying composer,
// so a composer made later keeps its entry. ComposerKeyCommand and ComposerTimeChanged depend on
// it, because their callback signatures carry no composer.
CMaterialComposer* gCurrentMaterialComposer = nullptr;

// Render ticks the preview may take per heartbeat.
constexpr uint32_t kMaterialComposerPreviewTicks = 2;
// The status line looks at the pointer at most every 3 ticks.
constexpr uint32_t kMaterialComposerHoverTicks = 3;

// Heartbeat and the thumbnail run both ask this to decide whether to yield, which keeps drawing
// from delaying keys and presses. Without an application object it answers false and drawing goes
// on.
bool MaterialComposerInputWaiting()
{
    CPlatform* appl = CPlatform::Appl();
    return appl && appl->InterruptionInQueue();
}

// The identity is cast straight back to a CMaterialComposer pointer, so a subscription must hand
// over exactly that address. The canvas's own heartbeat runs first and its answer is not used.
int32_t MaterialComposerHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    CHoCanvas::Heartbeat(identity, parms, data);
    auto* composer = reinterpret_cast<CMaterialComposer*>(identity);
    return composer ? composer->Heartbeat(parms) : 0;
}

// Cameras are told by family, groups and trees by type. Lending, giving back and applying skip
// cameras, walk into groups and treat trees apart, so a new kind of object needs a decision in
// LendTo_, RestoreTo_ and ApplyToObject alike.
bool MaterialComposerIsCamera(const C3dObject* object) { return object->FamilyCode() == FourCC("camr"); }
bool MaterialComposerIsGroup(const C3dObject* object) { return object->TypeCode() == FourCC("grou"); }
bool MaterialComposerIsTree(const C3dObject* object)
{
    return object->TypeCode() == FourCC("tree") || object->TypeCode() == FourCC("trin");
}

} // namespace

// Writes a whole number and answers 0, or one decimal and answers 1. 2.0004 has a fraction under
// 0.001 and becomes "2"; 2.5 becomes "2.5". The decimal is cut, not rounded: 1.29 prints as
// "1.290000" first and ends as "1.2". A null or empty buffer is left alone.
int32_t FormatValue(char* buffer, size_t size, double value)
{
    if (!buffer || size == 0)
        return 0;
    double whole = 0.0;
    const double a = std::fabs(std::modf(value, &whole));
    // The negated comparison also catches NaN, whose fraction fails every ordering test, and sends
    // it to the whole-number form. An infinity has a fraction of 0 and goes the same way. A
    // fraction just under 1 goes there too, where "%.0f" rounds it up.
    if (!(a <= 0.9999999) || a < 0.001) {
        std::snprintf(buffer, size, "%.0f", value);
        return 0;
    }
    std::snprintf(buffer, size, "%f", value);
    CIntlSupport::ConvertToIntlRadix(buffer);
    // The search comes after the radix conversion because it looks for the local separator.
    // Testing separator[1] first guarantees that separator[2] is still inside the string, at worst
    // its terminator.
    if (char* separator = std::strrchr(buffer, CIntlSupport::Radix()); separator && separator[1] != '\0')
        separator[2] = '\0';
    return 1;
}

// Turns the first selected object and a requested mode into a shape code plus the object to show.
// With mode 'pcur' a cube gives 'pbox', a stock shape for its type; with another mode the same
// cube gives 'pcur' and the cube itself. No selection gives the sphere code with no object.
SComposerPreviewShape ComposerPreviewShape(C3dObject* first, uint32_t mode)
{
    if (!first)
        return {FourCC("psph"), nullptr};
    // Lights are settled before the type table, since they are known by family. They swap the
    // codes: 'pcur' asks for 'plit', and another mode answers 'pcur'.
    if (first->FamilyCode() == FourCC("lght"))
        return {mode == FourCC("pcur") ? FourCC("plit") : FourCC("pcur"), first};
    const uint32_t type = first->TypeCode();
    if (mode == FourCC("pcur")) {
        static const struct {
            uint32_t type;
            uint32_t code;
        } kShapes[] = {{FourCC("circ"), FourCC("pcir")}, {FourCC("cone"), FourCC("pcon")},
                       {FourCC("cube"), FourCC("pbox")}, {FourCC("cylr"), FourCC("pcyl")},
                       {FourCC("hfld"), FourCC("pter")}, {FourCC("symh"), FourCC("pter")},
                       {FourCC("plne"), FourCC("pgro")}, {FourCC("pyra"), FourCC("ppyr")},
                       {FourCC("sqre"), FourCC("psqr")}, {FourCC("toru"), FourCC("ptor")}};
        for (const auto& shape : kShapes)
            if (shape.type == type)
                return {shape.code, first};
        return {FourCC("psph"), first};
    }
    // This type is missing from the table above and is turned away here too, so it gets 'psph' in
    // both modes.
    if (type == FourCC("pmsh"))
        return {FourCC("psph"), first};
    if (type == FourCC("tree")) {
        // A tree with leaves shows its leaf object (the whole tree while it has none yet).
        auto* tree = dynamic_cast<C3dTree*>(first);
        // A failed cast and a tree without leaf entries both end here, with the sphere code and no
        // object to go with it.
        if (!tree || tree->leafTableCount <= 0)
            return {FourCC("psph"), nullptr};
        C3dObject* leaf = tree->LeafMeshObject();
        return {FourCC("pcur"), leaf ? leaf : first};
    }
    return {FourCC("pcur"), first};
}

// Builds what outlives a single opening of the window; the layout's elements are bound later by
// BindElements. The extra reference on the three member materials matters because an Unreference
// that answers true makes its caller dispose of the object, and a member must not be disposed of
// that way.
CMaterialComposer::CMaterialComposer(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), appl_(appl)
{
    // Nothing else deletes the three materials: the objects that borrow the working material
    // release it when they give it back.
    working_.Reference();
    clipboard_.Reference();
    snapshot_.Reference();
    working_.SetDefaults();
    clipboard_.SetDefaults();
    snapshot_.SetDefaults();
    SetWorkingMaterial(&working_);
    // Without a resource environment there are no status texts, and ShowStatusText then shows an
    // empty line.
    if (env)
        statusTexts_ = std::make_unique<CIxText>(*env, 100, 0u);
    gCurrentMaterialComposer = this;
    // The noise tables every texture reads take their fixed values before any render.
    ResetNoiseStateForProcessors(std::min(GetProcessorCount(), 8u));
}

// Takes the composer apart from the outside in. The heartbeat stops first so that no tick reaches
// a half-dismantled preview, then the preview and the objects let go of the working material, and
// the constructor's references are dropped after that.
CMaterialComposer::~CMaterialComposer()
{
    UnsubscribeEditDialogHeartbeat(this, heartbeatSubscribed_);
    // The element is parted from the picture only when it still shows the preview's own one. A
    // picture set there by someone else stays, while the preview's own must not remain on display
    // after the preview is gone.
    if (auto* image = dynamic_cast<CImElement*>(preview.ImageElement()); image && image->Image() == preview.OwnImage())
        image->ImResetImage(false, false, false);
    preview.SetImageElement(nullptr);
    ReleasePreviewMaterials_();
    preview.ReleaseObjects();
    RestoreOwnMaterials(nullptr);
    for (int32_t tray = 0; tray < kSlots; ++tray)
        CComposerTrays::SetSlotElementTexture(tray, nullptr);
    // A record still held here was not handed to the undo manager, because ApplyToSelection clears
    // the pointer before posting. Deleting it therefore cannot hit a record the undo manager owns.
    delete pendingAction_;
    pendingAction_ = nullptr;
    // The references the constructor took; the materials themselves are members.
    working_.Unreference();
    clipboard_.Unreference();
    snapshot_.Unreference();
    pictureMenu.reset();
    if (gCurrentMaterialComposer == this)
        gCurrentMaterialComposer = nullptr;
}

CMaterialComposer* CMaterialComposer::Current() { return gCurrentMaterialComposer; }

// Loads the layout, then looks its elements up by name. A missing element is mostly tolerated and
// leaves a null member, so later code tests those members before use. The picture menu and the
// preview scene are made when absent, and a repeated call keeps the existing ones.
int32_t CMaterialComposer::BindElements(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, "mat comp"))
        return err;
    CElement* root = HoElement();
    container = FindEditDialogElement(root, "mat comp container");
    middle = container ? FindEditDialogElement(container, "mat comp middle") : nullptr;
    timeStrip = container ? FindEditDialogElement(container, "time controls") : nullptr;
    statusText = container ? FindEditDialogElement<CTxElement>(container, "statustext") : nullptr;
    if (timeStrip) {
        timeControls.SetupElements(timeStrip);
        for (const char* name : {"ok", "cancel", "add key", "del key", "next", "prev"})
            if (CElement* button = FindEditDialogElement(timeStrip, name))
                button->SetButton(&CUIHostCanvas::DefIxImButton);
    }
    for (const char* name : {"shading mode", "down arrow", "anisotropy menu"})
        FindSetDescElementProcs(middle, name, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr);
    // The picture menu, empty until an opening fills it from the picture list.
    if (!pictureMenu) {
        CAppl* appl = appl_;
        pictureMenu.reset(new (std::nothrow) CMenu(CMenuCreation(appl ? appl->SpoolEnv() : nullptr)));
        if (!pictureMenu)
            return kErrOutOfMemory;
        if (!pictureMenu->IsValid()) {
            // The menu's error has to be read before the reset below destroys the menu.
            const int32_t err = AE_(pictureMenu->SmResult());
            pictureMenu.reset();
            return err;
        }
        pictureMenu->SetIdentity(103);
        pictureMenu->SetFlags(CMenu::kScrolling);
        if (const int32_t err = pictureMenu->PlatformSetup_())
            return err;
        if (const int32_t err = pictureMenu->InsertInMenuBar_(DestWindow()))
            return err;
    }
    // The preview: the scene renders the working material on its sphere into the element.
    CElement* shown = nullptr;
    FindGetDescElementProcs(middle, "preview", shown, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr);
    if (shown && !preview.OwnImage()) {
        const CiRect own = shown->Location();
        // Kept for rendering, framing and drag tracking, which all read this member instead of
        // asking the element. ToFront works it out again in the same way, so the two computations
        // must stay alike.
        previewRect = shown->Translate(shown->LocalLocation(), nullptr);
        if (const int32_t err = preview.SetupScene(own.right - own.left, own.bottom - own.top, true, true))
            return err;
        preview.SetImage(preview.OwnImage());
        preview.SetImageElement(shown);
        if (auto* image = dynamic_cast<CImElement*>(shown); image && preview.OwnImage()) {
            // The element is given the image that the scene renders into. New rows appear once
            // ImChanged is called on the element, as Heartbeat does after each slice.
            image->SetImage(preview.OwnImage(), true, true, false, false, false);
            image->SetImUseAlpha(false, false);
        }
        // The preview object wears the working material itself, so an edit needs a render restart
        // and no copying. ReleasePreviewMaterials_ undoes this before the material is reset or
        // destroyed.
        if (C3dObject* sphere = preview.Previewed())
            sphere->SetMaterial(&working_);
    }
    // Subscribed after the preview was set up, since Heartbeat renders into it. The flag passed
    // along is the one the destructor hands to the unsubscription.
    if (!SubscribeEditDialogHeartbeat(this, &MaterialComposerHeartbeatProc, heartbeatSubscribed_))
        return kErrFailedCreation;
    // The controls: the grid, the sliders and the edit commands of the middle area.
    if (const int32_t err = BindControls())
        return err;
    // These names and those in the loops around must match the keys of the table in
    // HandleComposerElement_, which finds the command by element name. A renamed element would
    // still draw but its press would do nothing.
    for (const char* name : {"grid top", "grid bottom", "value sliders", "standard mat"})
        FindSetDescElementProcs(middle, name, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr);
    for (const char* name : {"copy", "paste", "right arrow", "reset", "randomize"})
        FindSetDescElementProcs(middle, name, &CUIHostCanvas::DefImButton, nullptr, nullptr);
    procEdit = container ? FindEditDialogElement(container, "proc edit") : nullptr;
    // The panel's elements answer under the group "proc edit" and are handled by HandleProcEdit_,
    // which keeps its "ok" apart from the strip's "ok" that closes the window.
    if (procEdit) {
        FindSetDescElementProcs(procEdit, "ok", &CUIHostCanvas::DefIxImButton, nullptr, nullptr);
        for (const char* name : {"scale control", "rotate control", "offset control"})
            FindSetDescElementProcs(procEdit, name, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr);
    }
    return kNoErr;
}

bool CMaterialComposer::PreviewScreenVisible() const
{
    return CDocWindowLink::sDocWindowLink && CDocWindowLink::sDocWindowLink->IsPreviewScreenVisible();
}

void CMaterialComposer::SetDocumentRedrawFlag(uint32_t bits)
{
    // Without a hook the request is dropped, so callers need no test of their own.
    if (sDocumentHooks.setRedrawFlag)
        sDocumentHooks.setRedrawFlag(bits);
}

void CMaterialComposer::NotifyObjectsChanged()
{
    if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink) {
        link->NotifyObjectInfoChanged(CDocWindowLink::kInfoTransform, true);
        link->RefreshLinkedTimePalette();
    }
}

C3dMaterial* CMaterialComposer::DocumentCurrentMaterial() const
{
    return sDocumentHooks.currentMaterial ? sDocumentHooks.currentMaterial() : nullptr;
}

// Null until LoadMaterial has been given a document, so callers must test it.
w3dCAnimManager* CMaterialComposer::Clock() const { return document_ ? &document_->Clock() : nullptr; }

bool CMaterialComposer::ShiftHeld() const
{
    // The cast of a null application pointer gives null again, so both a missing application and
    // one of another class count as Shift not held.
    auto* platform = dynamic_cast<CPlatform*>(appl_);
    return platform && platform->ShiftDown();
}

// Reads the document's list afresh and skips empty entries. The copy lets callers change materials
// while walking it, without holding on to the document's table. Its order matters: lending goes
// forwards through it and giving back goes backwards.
std::vector<C3dObject*> CMaterialComposer::Selection_() const
{
    std::vector<C3dObject*> objects;
    const C3dObjectTable* list = document_ ? document_->Selection().list : nullptr;
    if (list)
        for (uint32_t i = 0; i < list->Used(); ++i)
            if (C3dObject* object = *list->GetEntry(i))
                objects.push_back(object);
    return objects;
}

// An instance is resolved to its master tree, so editing an instance edits what its siblings
// share. Selector 1 picks the leaf material and other values the tree's own; an object that is no
// tree gives null.
C3dAnimBase* CMaterialComposer::TreeMaterial_(C3dObject* object) const
{
    C3dTree* tree = dynamic_cast<C3dTree*>(object);
    if (!tree)
        if (auto* instance = dynamic_cast<C3dTreeInstance*>(object))
            tree = instance->MasterTree();
    if (!tree)
        return nullptr;
    return treeMaterialSelector == 1 ? tree->LeafMaterial() : tree->Material();
}

// Writes the slot that TreeMaterial_ reads. The selector must therefore keep its value from
// lending to giving back, or the working material would be looked for in the wrong slot.
void CMaterialComposer::SetTreeMaterial_(C3dObject* object, C3dAnimBase* material) const
{
    C3dTree* tree = dynamic_cast<C3dTree*>(object);
    if (!tree)
        if (auto* instance = dynamic_cast<C3dTreeInstance*>(object))
            tree = instance->MasterTree();
    if (!tree)
        return;
    if (treeMaterialSelector == 1)
        tree->SetMeshMaterial(material);
    else
        tree->SetMaterial(material);
}

// Opens the composer on the document's selection. The order is the point: choose a source, give
// back materials still out from an earlier opening, copy the source, set up preview and strip,
// take the snapshot, and lend the working material last. The first error returned ends the opening
// at that step.
int32_t CMaterialComposer::LoadMaterial(C3dDocument& document)
{
    document_ = &document;
    w3dCAnimManager& clock = document.Clock();
    // Close compares the clock with these values. On a cancel it puts duration and play range
    // back, and after either ending it evaluates the scene again if the time differs.
    savedAnimation.time = clock.CurrentTime();
    savedAnimation.duration = clock.Duration();
    savedAnimation.playStart = clock.PlayRangeStart();
    savedAnimation.playEnd = clock.PlayRangeEnd();
    lightFlag = 0;
    const std::vector<C3dObject*> selection = Selection_();
    C3dObject* first = selection.empty() ? nullptr : selection.front();
    // A group edits its first leaf's material.
    if (first && MaterialComposerIsGroup(first))
        first = FirstLeafObject(first);
    // A selection sets the flag, and a tree edited through selector 0 clears it again below. With
    // nothing selected the flag keeps its earlier value.
    if (!selection.empty())
        objectMaterialFlag = 1;
    if (first && MaterialComposerIsTree(first) && treeMaterialSelector == 0)
        objectMaterialFlag = 0;
    const C3dMaterial* source = nullptr;
    // The source is a tree's selected slot, a light's light material or else its plain one, or
    // another object's material. When none of these is a C3dMaterial, the document's current
    // material steps in.
    if (first && MaterialComposerIsTree(first))
        source = dynamic_cast<C3dMaterial*>(TreeMaterial_(first));
    else if (first && first->FamilyCode() == FourCC("lght")) {
        source = dynamic_cast<C3dMaterial*>(first->LightMaterial() ? first->LightMaterial() : first->Material());
        // Set only when the light really gave a material. ApplyToSelection reads it and then
        // leaves the document's current material alone.
        lightFlag = source ? 1 : 0;
    } else if (first)
        source = dynamic_cast<C3dMaterial*>(first->Material());
    if (!source)
        source = DocumentCurrentMaterial();
    RestoreOwnMaterials(nullptr);
    if (const int32_t err = FillMaterialMenu())
        return err;
    // If objects still wore the working material from an earlier load, the source found above is
    // working_ itself. Its values are then kept: neither the copy nor the defaults apply.
    if (source && source != &working_) {
        if (const int32_t err = working_.CopyFrom(*source))
            return err;
    } else if (!source) {
        working_.SetDefaults();
    }
    // The clipboard takes the document window's current entity, else the working material; a
    // failed copy does not stop the loading.
    const C3dMaterial* shared = sDocumentHooks.sharedClipboard ? sDocumentHooks.sharedClipboard() : nullptr;
    // The shared entity can be this very clipboard, and then there is nothing to copy.
    if (shared != &clipboard_)
        clipboard_.CopyFrom(shared ? *shared : working_);
    if (!working_.Name() || !*working_.Name()) {
        // The lab's own word for a material; an unreadable list leaves the name empty.
        CResourceEnv* env = ResEnv();
        const auto names = env ? std::make_unique<CIxText>(*env, "time controls menu name", 0u) : nullptr;
        if (!names || !names->IsValid())
            working_.SetName("Material");
        else if (const char* text = names->Text(0))
            working_.SetName(text);
    }
    // The preview's shape built again, wearing the working material, framed for its rectangle.
    preview.ApplyPreviewShape();
    // Target, attachment and framing follow the rebuilt shape, since Previewed() is read here and
    // must name the shape now in force. MaterialPresetsAnswered repeats the same sequence after it
    // takes over a shape.
    preview.SetTarget(preview.Previewed());
    preview.AttachToTarget(&working_);
    preview.FrameObject(previewRect.Width(), previewRect.Height());
    // The trays' sliding scale tabs start hidden.
    for (int32_t tray = 0; tray < kSlots; ++tray)
        ShowScaleSlider_(tray, false);
    // The strip keys and evaluates the working material on the document's clock.
    timeControls.SetEventProc(&ComposerKeyCommand);
    timeControls.SetTimeChangedProc(&ComposerTimeChanged);
    timeControls.SetClock(&clock);
    // An earlier opening's entry is dropped first, so the working material is listed once however
    // often the window opens.
    timeControls.ClearEntries();
    (void)timeControls.AddEntry(&working_, 0, int32_t(working_.ChannelCount()), false);
    timeControls.Refresh(false, false);
    // "play" records the preview movie from the material preview, frame by frame.
    timeControls.SetActiveArea(true, previewRect, 0, this);
    timeControls.SetNanoPreview(preview.Image());
    // A material never animated gets its first keys here (only in the document's animation mode).
    bool animated = false;
    // The search stops at the first channel that has a timeline, because one is enough to count
    // the material as animated.
    for (uint32_t c = 0; c < working_.Timelines().Count() && !animated; ++c)
        animated = working_.Timelines().HasTimeline(int32_t(c));
    if (!animated)
        KeyEditedMaterialChannel(-1);
    LoadControls();
    // Taken after the name, the first keys and the controls are in place, so undoing the first
    // edit returns to the material exactly as the window opened with it.
    TakeSnapshot();
    RestartComposerPreview();
    // Lending waits until working_ holds the source's values, because from here on the selected
    // objects show whatever it contains.
    return AttachToSelection(nullptr);
}

// Builds the menu anew from the picture list as it stands now, so pictures added since the last
// opening appear. A missing list counts as empty and gives an empty menu without an error. If the
// menu object does not exist yet it is made here.
int32_t CMaterialComposer::FillMaterialMenu()
{
    if (!pictureMenu) {
        CAppl* appl = appl_;
        pictureMenu.reset(new (std::nothrow) CMenu(CMenuCreation(appl ? appl->SpoolEnv() : nullptr)));
        if (!pictureMenu || !pictureMenu->IsValid())
            return kErrOutOfMemory;
    }
    CHolder hold(pictureMenu.get(), true);
    if (!hold.IsHeld())
        return kErrOutOfMemory;
    pictureMenu->RemoveAll();
    const CPictTexture::CImageList* pictures = gPictureList;
    const uint32_t n = pictures ? pictures->Used() : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const SImageListEntry& entry = *pictures->GetEntry(i);
        // The item carries the picture's own identity rather than its place in the list. An entry
        // without a picture gets 0.
        const int32_t identity = entry.picture ? entry.picture->OwnIdentity() : 0;
        if (!pictureMenu->AppendItem(CMenuItem(entry.name, identity, CMenuItem::kCheckable)))
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// Puts the working material on one object and pushes the object's own onto saved_. Groups are
// walked down to their members in order. With objects A and B wearing M1 and M2, saved_ ends as
// M1, M2, and RestoreTo_ must meet B first to hand them back correctly.
void CMaterialComposer::LendTo_(C3dObject* object)
{
    if (!object || MaterialComposerIsCamera(object))
        return;
    if (MaterialComposerIsGroup(object)) {
        for (uint32_t i = 0; i < object->CountChildren(false); ++i)
            LendTo_(object->GetChild(i));
        return;
    }
    C3dAnimBase* own = MaterialComposerIsTree(object) ? TreeMaterial_(object) : object->Material();
    auto* material = dynamic_cast<C3dMaterial*>(own);
    // Nothing is pushed for an object that has no C3dMaterial or already wears the working one.
    // Two instances of one master tree show why: the first lends and pushes, the second finds
    // working_ in place, and one entry stands for both.
    if (!material || material == &working_)
        return;
    // The saved array's reference keeps the own material alive while the working one stands in.
    material->Reference();
    saved_.push_back(material);
    if (MaterialComposerIsTree(object))
        SetTreeMaterial_(object, &working_);
    else
        object->SetMaterial(&working_);
}

// With a group it lends to the children of that group, otherwise to the current selection. Both
// paths answer kNoErr.
int32_t CMaterialComposer::AttachToSelection(C3dObject* group)
{
    if (group) {
        for (uint32_t i = 0; i < group->CountChildren(false); ++i)
            LendTo_(group->GetChild(i));
        return kNoErr;
    }
    for (C3dObject* object : Selection_())
        LendTo_(object);
    return kNoErr;
}

// The reverse of LendTo_: takes the last saved material and puts it back on the object. It relies
// on being called in the exact opposite order of the lending, since saved_ does not note which
// object an entry came from.
void CMaterialComposer::RestoreTo_(C3dObject* object)
{
    if (!object || saved_.empty() || MaterialComposerIsCamera(object))
        return;
    if (MaterialComposerIsGroup(object)) {
        RestoreOwnMaterials(object);
        return;
    }
    C3dAnimBase* held = MaterialComposerIsTree(object) ? TreeMaterial_(object) : object->Material();
    // An object that does not wear the working material has no entry to collect, so saved_ stays
    // untouched. Popping here would shift the remaining materials onto the wrong objects.
    if (held != &working_)
        return;
    C3dMaterial* own = saved_.back();
    saved_.pop_back();
    if (MaterialComposerIsTree(object))
        SetTreeMaterial_(object, own);
    else
        object->SetMaterial(own);
    // The saved reference is given up after the object wears its material again. In the other
    // order the last reference could go while the material is still needed. True from Unreference
    // means nobody holds it any more.
    if (own->Unreference())
        DisposeObject(own);
}

// Gives back what LendTo_ saved: for a given group its children, for null the whole selection. It
// answers false when nothing was saved, which makes repeated calls harmless. RestoreTo_ calls it
// again for nested groups, so the walk goes down the same tree that lending did.
bool CMaterialComposer::RestoreOwnMaterials(C3dObject* object)
{
    if (saved_.empty())
        return false;
    if (object) {
        // A group's children only; the list keeps what the rest of the walk needs.
        if (object->IsValid())
            for (uint32_t i = object->CountChildren(false); i-- > 0;)
                RestoreTo_(object->GetChild(i));
        return true;
    }
    const std::vector<C3dObject*> selection = Selection_();
    // Backwards, because saved_ is used as a stack. The decrement inside the test lets the
    // unsigned index end cleanly at 0 and skips an empty selection.
    for (size_t i = selection.size(); i-- > 0;)
        RestoreTo_(selection[i]);
    // Materials whose objects left the selection meanwhile are only released.
    for (C3dMaterial* left : saved_)
        if (left->Unreference())
            DisposeObject(left);
    saved_.clear();
    return true;
}

// Marks the object's preview as stale and, with copy set, first writes the working values into its
// own material. While the object wears working_ there is nothing to copy, so the flag has an
// effect once the own materials are back. Null, invalid and camera objects count as done, without
// an error.
int32_t CMaterialComposer::ApplyToObject(C3dObject* object, bool copy)
{
    if (!object || !object->IsValid() || MaterialComposerIsCamera(object))
        return kNoErr;
    if (MaterialComposerIsGroup(object)) {
        for (uint32_t i = 0; i < object->CountChildren(false); ++i) {
            C3dObject* child = object->GetChild(i);
            // Children set aside are passed over and do not stop the walk, unlike an error from a
            // child, which ends it at once.
            if (!child || (child->Flags() & C3dObject::kSetAside))
                continue;
            if (const int32_t err = ApplyToObject(child, copy))
                return err;
        }
        return kNoErr;
    }
    if (MaterialComposerIsTree(object)) {
        auto* material = dynamic_cast<C3dMaterial*>(TreeMaterial_(object));
        if (!material)
            return kNoErr;
        if (copy && material != &working_)
            if (const int32_t err = material->CopyFrom(working_))
                return err;
        material->SetPreviewStale(1);
        return kNoErr;
    }
    // Recorded before the copy below, while the object's material still has its former values.
    if (pendingAction_)
        if (const int32_t err = pendingAction_->RecordObject(object, true))
            return err;
    auto* material = dynamic_cast<C3dMaterial*>(object->Material());
    if (!material)
        return kNoErr;
    if (copy && material != &working_)
        if (const int32_t err = material->CopyFrom(working_))
            return err;
    material->SetPreviewStale(1);
    return kNoErr;
}

// Builds one undo record for the selection and posts it, then brings the document's current
// material and the picture list up to date. CommonTail_ calls it without copying after an edit;
// Close calls it with copying on "ok". Without a document there is no record and no selection, and
// the later steps still run.
int32_t CMaterialComposer::ApplyToSelection(bool copy)
{
    // A record left by a run that failed before posting is thrown away, so it cannot mix with the
    // new one.
    delete pendingAction_;
    pendingAction_ = document_ ? new (std::nothrow) CMaterialAction(document_) : nullptr;
    if (document_ && !pendingAction_)
        return kErrOutOfMemory;
    working_.RefreshTextures();
    for (C3dObject* object : Selection_())
        if (const int32_t err = ApplyToObject(object, copy))
            return err;
    if (pendingAction_ && pendingAction_->IsValid()) {
        // The ring owns the record from here on, even when it refuses it (it deletes it then).
        CMaterialAction* posted = pendingAction_;
        pendingAction_ = nullptr;
        if (const int32_t err = document_->UndoManager().PostAction(posted))
            return err;
    }
    // An edited light leaves the document's current material as it was. The comparison with
    // working_ avoids copying the material onto itself.
    if (!lightFlag)
        if (C3dMaterial* current = DocumentCurrentMaterial(); current && current != &working_) {
            if (const int32_t err = current->CopyFrom(working_))
                return err;
            // The current material takes the values but not the animation, so its timelines go
            // right after the copy.
            current->DeleteAllTimelines(true);
        }
    // The pictures of the working material's channels that the picture list lacks join it.
    for (int32_t c = 0; c < 15 && gPictureList; ++c)
        for (CBaseTexture* texture : working_.ChannelTextures(c)) {
            // The type code is checked before the static_cast. A picture that is no C3dCImage, or
            // one the list already holds, is passed over below, so repeated calls add no
            // duplicates.
            auto* picture = texture && texture->TypeCode() == FourCC("pctx") ? static_cast<CPictTexture*>(texture) : nullptr;
            auto* image = picture ? dynamic_cast<C3dCImage*>(picture->Picture()) : nullptr;
            if (!image || gPictureList->Find(image))
                continue;
            if (const int32_t err = gPictureList->Add(image, PictureTextureName(*picture)))
                return err;
        }
    return kNoErr;
}

// One level of undo: a new snapshot replaces the former one. Commands take it before they change
// the material, since afterwards the old values are gone.
void CMaterialComposer::TakeSnapshot() { snapshot_.CopyFrom(working_); }

// Exchanges the two materials through a temporary, which makes undo and redo the same command.
// With A being edited and B kept, one call shows B and keeps A, and a second call brings A back.
// An error in the first copy returns before either has changed.
int32_t CMaterialComposer::SwapWithSnapshot()
{
    C3dMaterial held;
    if (const int32_t err = held.CopyFrom(working_))
        return err;
    if (const int32_t err = working_.CopyFrom(snapshot_))
        return err;
    if (const int32_t err = snapshot_.CopyFrom(held))
        return err;
    LoadControls();
    // The open panel shows one tray's values, so it is filled again from the exchanged material. A
    // hidden panel is left alone.
    if (procEdit && procEdit->Visible())
        SelectTray(selectedTray);
    RestartComposerPreview();
    return kStatusHandled;
}

// Asks for a new render of the preview. The drawing itself happens later, in Heartbeat or
// DrawWholePreview. Clearing pendingPreview lets OnTimeChanged ask for restarts again, and the
// render starts over only if the shadow cache could be reset.
void CMaterialComposer::RestartComposerPreview()
{
    pendingPreview = false;
    C3dRaytracePreview& render = preview.RaytracePreview();
    if (render.ResetShadowCache())
        render.Restart(1);
}

namespace {

// A preview takes the shape code of another: the current object's shapes through the composer.
void MaterialComposerTakeShape(CMaterialComposer& composer, CPreviewObject& to, uint32_t code)
{
    // These two codes stand for the current selection, so the shape is worked out again for the
    // receiving preview. Another code is set directly, and 0 leaves the receiver's shape as it is.
    if (code == FourCC("pcur") || code == FourCC("pact"))
        composer.PreviewCurrentObject(to, code);
    else if (code != 0)
        to.SetPreviewShape(code, nullptr);
}

} // namespace

// Opens the preset window on the working material and returns without a choice; the answer arrives
// later as a message and is handled in MaterialPresetsAnswered. It answers kStatusHandled once the
// window is open and 0 when there is no preset window.
int32_t CMaterialComposer::OpenMaterialPresets()
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    if (!presets)
        return kNoErr;
    // Cleared before its address is handed over below, so a value left by an earlier opening is
    // not mistaken for a choice made in this one.
    materialPresetFlag = 0;
    if (const int32_t err = presets->Setup())
        return err;
    presets->SetKind(kMaterialPresets);
    if (const int32_t err = presets->SetupMaterialPreview())
        return err;
    presets->mode = treeMaterialSelector;
    presets->RegisterMaterialRequester("mat comp", &working_, &materialPresetFlag);
    // The preset window starts with this preview's settings and shape. MaterialPresetsAnswered
    // copies them back after a choice, so a setting added here belongs there too.
    if (CPreviewObject* shown = presets->previewScene) {
        shown->closeUp = preview.closeUp;
        shown->ownSky = preview.ownSky;
        shown->groundOwnMaterial = preview.groundOwnMaterial;
        MaterialComposerTakeShape(*this, *shown, preview.ShapeCode());
    }
    presets->PlaceWindow(false);
    presets->BeginModal(false);
    return kStatusHandled;
}

// Shows the options menu with its arrow at full opacity and puts the former opacity back
// afterwards. Displacement is refreshed even when the menu answers an error, because the code is
// returned only at the end.
int32_t CMaterialComposer::PreviewOptionsMenu(const C2iVector& point)
{
    auto* arrow = middle ? FindEditDialogElement<CImElement>(middle, "down arrow") : nullptr;
    const float opacity = arrow ? arrow->ImOpacity() : 0.0f;
    if (arrow)
        arrow->SetImOpacity(1.0f, true);
    C3dObject* first = nullptr;
    if (document_)
        FindFirstSelectedObject(&document_->SelectionTable(), first);
    // The permission is withdrawn just for this menu, when the first selected object is a tree
    // edited through selector 0. It is set to true again right after, so other users of the flag
    // see the normal value.
    if (first && first->TypeCode() == FourCC("tree") && treeMaterialSelector == 0)
        allowActualShape = false;
    const int32_t err = ShowPreviewOptionsMenu(800, preview, ResEnv(), *this, point);
    allowActualShape = true;
    RefreshDisplacement(DisplaceMode(), true);
    if (arrow)
        arrow->SetImOpacity(opacity, true);
    return err;
}

intptr_t CMaterialComposer::TrackPreviewMenu(CMenu& menu, const C2iVector& point)
{
    return TrackPresetFolderMenu(menu, point, DestWindow());
}

// Like the material library, but the choice is meant for one tray. The tray is remembered in
// targetTray, because the answer message is handled long after this call has returned. A bad slot
// or a failed setup ends it quietly.
void CMaterialComposer::OpenTexturePresetLibrary(int32_t slot)
{
    CObjMatPresets* presets = CObjMatPresets::Current();
    if (!presets || slot < 0 || slot >= kSlots)
        return;
    texturePresetFlag = 0;
    targetTray = slot;
    if (presets->Setup() != kNoErr)
        return;
    presets->SetKind(kTexturePresets);
    if (presets->PrepareTexturePreview() != kNoErr)
        return;
    presets->RegisterTextureRequester(nullptr, "mat comp", &texturePresetFlag);
    presets->PlaceWindow(false);
    presets->BeginModal(false);
}

// Takes over what the preset windows left behind. The two flags say which library was answered; a
// message with nonzero flags changes nothing in the material. Both flags are cleared at the end,
// so the same choice is not taken twice.
int32_t CMaterialComposer::MaterialPresetsAnswered(const CUIMessage& message)
{
    int32_t result = kNoErr;
    CObjMatPresets* chooser = CObjMatPresets::Current();
    if (message.Flags() == 0 && texturePresetFlag && chooser && chooser->Texture()) {
        if (C3dTexture* texture = NewTexture()) {
            texture->Reference();  // held while the tray takes its own
            chooser->Texture()->CopyValuesTo(texture);
            texture->PrepareEvaluation(true);
            result = SetComposerSlotTexture(*this, texture, targetTray, true);
            if (result == kNoErr)
                KeyEditedTexture(texture);
            // If the tray took the texture, its own reference keeps it alive. If it did not, this
            // was the last one and the texture is deleted here.
            if (texture->Unreference())
                delete texture;
        } else {
            result = kErrOutOfMemory;
        }
        RestartComposerPreview();
    }
    if (message.Flags() == 0 && materialPresetFlag) {
        // In animation mode the clock's range may have to grow and the strip be laid out again
        // before the material is evaluated at the current time. OnTimeChanged then loads the
        // controls itself. It is told not to restart the render, since the restart follows below
        // for both cases.
        if (document_ && document_->Clock().AnimationMode()) {
            document_->Clock().ExtendDurationToCurrent();
            if (timeControls.IsSetUp()) {
                timeControls.UpdatePlayHilite(false);
                timeControls.LayoutTimeline();
            }
            OnTimeChanged(document_->Clock().CurrentTime(), false);
        } else {
            LoadControls();
        }
        RestartComposerPreview();
        if (CObjMatPresets* presets = CObjMatPresets::Current(); presets && presets->previewScene) {
            preview.closeUp = presets->previewScene->closeUp;
            preview.ownSky = presets->previewScene->ownSky;
            preview.groundOwnMaterial = presets->previewScene->groundOwnMaterial;
            MaterialComposerTakeShape(*this, preview, presets->previewScene->ShapeCode());
            preview.SetTarget(preview.Previewed());
            preview.AttachToTarget(&working_);
        }
    }
    materialPresetFlag = 0;
    texturePresetFlag = 0;
    Invalidate(nullptr);
    ForceUpdate();
    return result;
}

// The first selected object alone decides the shape, however many are selected.
int32_t CMaterialComposer::PreviewCurrentObject(CPreviewObject& target, uint32_t mode)
{
    const std::vector<C3dObject*> selection = Selection_();
    const SComposerPreviewShape shape = ComposerPreviewShape(selection.empty() ? nullptr : selection.front(), mode);
    return target.SetPreviewShape(shape.code, shape.object);
}

// Takes the working material off the preview's shapes. Those that wear another material are left
// as they are.
void CMaterialComposer::ReleasePreviewMaterials_()
{
    // The preview's shapes let go of the working material before it goes.
    for (uint32_t code : CPreviewObject::kStockShapeCodes)
        if (C3dObject* shape = preview.StockShape(code); shape && shape->Material() == &working_)
            shape->SetMaterial(nullptr);
    // The shown object need not be one of the stock shapes, so it is checked separately.
    if (C3dObject* shown = preview.Previewed(); shown && shown->Material() == &working_)
        shown->SetMaterial(nullptr);
}

// The common end of an edit. The objects already wear the working material, so the selection is
// applied without copying, which still posts the undo record and marks the previews as stale. It
// answers kStatusHandled, so callers can return it directly.
int32_t CMaterialComposer::CommonTail_()
{
    if (const int32_t err = ApplyToSelection(false))
        return err;
    if (PreviewScreenVisible())
        SetDocumentRedrawFlag(0x10);
    NotifyObjectsChanged();
    return kStatusHandled;
}

// Closes the window with or without taking the edit. An error while applying does not stop the
// closing: the window still resets and hides, and the error is returned at the end.
int32_t CMaterialComposer::Close(bool ok)
{
    if (procEdit)
        procEdit->Hide(true);
    // The preview lets go of its objects and its target until the next opening.
    ReleasePreviewMaterials_();
    preview.ReleaseObjects();
    preview.SetTarget(nullptr);
    ClearTrays();
    // Must come before the copy on "ok". While the objects wear working_, ApplyToObject finds
    // source and target to be the same and copies nothing, and the edit would be lost when their
    // own materials returned.
    RestoreOwnMaterials(nullptr);
    int32_t result = kNoErr;
    if (ok) {
        result = ApplyToSelection(true);
    } else if (document_) {
        // Keying may have stretched the animation: its range goes back to what it was.
        w3dCAnimManager& clock = document_->Clock();
        // The clock is written only where a value differs, and the strip and palette are refreshed
        // only if something was put back.
        bool changed = false;
        if (clock.Duration() != savedAnimation.duration) {
            clock.ChangeDuration(savedAnimation.duration, false);
            changed = true;
        }
        if (clock.PlayRangeStart() != savedAnimation.playStart) {
            clock.SetPlayStartTime(savedAnimation.playStart);
            changed = true;
        }
        if (clock.PlayRangeEnd() != savedAnimation.playEnd) {
            clock.SetPlayEndTime(savedAnimation.playEnd);
            changed = true;
        }
        if (changed) {
            timeControls.ClearEntries();
            SyncTimePaletteToCurrentTime();
        }
    }
    // The copying above is finished, so the working values are no longer needed. Resetting earlier
    // would have applied the defaults to the selection.
    working_.SetDefaults();
    snapshot_.SetDefaults();
    // The strip moved the document's clock: the scene follows it.
    if (document_ && document_->Clock().CurrentTime() != savedAnimation.time) {
        C3dDocument::EvaluateAtCurrentTime(document_, nullptr);
        NotifyObjectsChanged();
        SyncTimePaletteToCurrentTime();
    }
    if (ok && PreviewScreenVisible())
        SetDocumentRedrawFlag(0x10);
    NotifyObjectsChanged();
    // Modality ends before the window hides and before the modal count is read for the menu bar
    // below. Otherwise this window would still be counted and the menu bar would stay hidden.
    if (Modality())
        EndModal();
    Hide(IsFrontWindow(false, false));
    if (CUICmFunction* commands = UICmF()) {
        // Named in its group, and in its class for the editors that read it there.
        CUIMessage update(CUIMessage::kUIMsgNotify, "update palettes", "CMaterialComposer", "CMaterialComposer",
                          CUIMessage::kMsgGlobal);
        commands->SendUIMessage(&update);
    }
    // The menu bar the opening hid comes back once no other window is modal.
    if (CAppl* appl = appl_; appl && appl->MenuBarHidden() && (!UICmF() || UICmF()->Modality() == 0))
        appl->ShowMenuBar();
    return result != kNoErr ? result : int32_t(kStatusHandled);
}

// A hidden composer takes no messages. The time strip is asked first and a nonzero answer ends the
// matter. What remains is split by kind: 1 for a pressed element or an answering window, and 2, 3
// and 4 for the begin, change and end of an edit.
int32_t CMaterialComposer::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible())
        return kNoErr;
    if (timeControls.IsSetUp())
        if (const int32_t handled = timeControls.HandleMessage(message))
            return handled;
    switch (message->MsgType()) {
    case 1: return HandleElementAction(message);
    case 2: return HandleEditBegin(message);
    case 3: return HandleEditChange(message);
    case 4: return HandleEditEnd(message);
    default: return CUIHostCanvas::DispatchUIMessage(message);
    }
}

// Sorts by sender, from the narrowest case to the widest: the strip's closing buttons, then groups
// with their own handler, then answers addressed to "mat comp", and last the composer's own
// elements. An unknown group gets 0.
int32_t CMaterialComposer::HandleElementAction(CUIMessage* message)
{
    // The strip's "ok" and "cancel" close the window (the strip's elements carry the layout's
    // group, "mat comp", where no other element has these names).
    if ((message->GroupEqual("time controls") || message->ClassEqual("time controls") ||
         message->GroupEqual("mat comp")) &&
        (message->NameEqual("ok") || message->NameEqual("cancel")))
        return Close(message->NameEqual("ok"));
    using THandler = int32_t (CMaterialComposer::*)(CUIMessage* message);
    static const TUINameTable<THandler> kGroups{
        {"text edit popup", &CMaterialComposer::HandleTypedValue_},
        {"proc edit", &CMaterialComposer::HandleProcEdit_},
    };
    if (const THandler* handler = kGroups.Find(message->IDGroup()))
        return (this->**handler)(message);
    // The answers of the windows the composer opened name it; their group names the window (the
    // picture library's, to "tray deep edit" on a picture tray, may name it as the class).
    if (message->NameEqual("mat comp")) {
        static const TUINameTable<THandler> kAnswers{
            {"picttextures", &CMaterialComposer::PictureLibraryAnswered_},
            {"objmatpresets", &CMaterialComposer::MaterialPresetsAnswered_},
            {"dte", &CMaterialComposer::DeepEditAnswered_},
        };
        // Tested ahead of the group table, since this answer can carry the window's name in its
        // class where the table would not find it.
        if (message->ClassEqual("picttextures"))
            return UsePictureFromLibrary();
        if (const THandler* handler = kAnswers.Find(message->IDGroup()))
            return (this->**handler)(message);
    }
    if (!message->GroupEqual("mat comp"))
        return kNoErr;
    return HandleComposerElement_(message);
}

// The typed text travels as the message name, and the field as its class. Text such as "abc" has
// no leading number, so it is taken without effect, while "12.5x" counts as 12.5. Infinities and
// NaN, which strtod also reads, are refused.
int32_t CMaterialComposer::HandleTypedValue_(CUIMessage* message)
{
    // The pop-up names the typed number and, as its class, the field it was opened on.
    if (message->NameEqual("activate next te")) {
        if (const int32_t err = ActivateNextField(message->IDClass()))
            return err;
        return CommonTail_();
    }
    char* end = nullptr;
    const char* typed = message->IDName() ? message->IDName() : "";
    const double value = std::strtod(typed, &end);
    if (end == typed || !std::isfinite(value))
        return kStatusHandled;
    // An answer of 0 means the field is not a slider, and the transform fields are tried next. The
    // tail runs only for kStatusHandled; errors and unknown fields go back unchanged.
    int32_t answer = ApplyTypedSliderValue(message->IDClass(), value);
    if (answer == kNoErr)
        answer = ApplyTypedTransformValue(message->IDClass(), value);
    if (answer != kStatusHandled)
        return answer;
    return CommonTail_();
}

// Handles the transform panel. Its "ok" hides the panel and applies the edit; the three controls
// track a drag from the pressed point, and the snapshot taken first lets one undo revert the whole
// drag.
int32_t CMaterialComposer::HandleProcEdit_(CUIMessage* message)
{
    if (message->NameEqual("ok")) {
        if (procEdit)
            procEdit->Hide(true);
        return CommonTail_();
    }
    TakeSnapshot();
    using TTrack = int32_t (CMaterialComposer::*)(const C2iVector& desktop);
    static const TUINameTable<TTrack> kControls{
        {"offset control", &CMaterialComposer::TrackOffsetControl},
        {"rotate control", &CMaterialComposer::TrackRotateControl},
        {"scale control", &CMaterialComposer::TrackScaleControl},
    };
    if (const TTrack* track = kControls.Find(message->IDName()))
        if (const int32_t err = (this->**track)(message->XY0()))
            return err;
    return CommonTail_();
}

// This and the next method adapt the answers to the handler signature the table needs.
int32_t CMaterialComposer::PictureLibraryAnswered_(CUIMessage*) { return UsePictureFromLibrary(); }

int32_t CMaterialComposer::MaterialPresetsAnswered_(CUIMessage* message) { return MaterialPresetsAnswered(*message); }

// The texture may have changed in the other window, so the tray is shown anew and the preview
// restarts. In animation mode the strip is laid out again to match.
int32_t CMaterialComposer::DeepEditAnswered_(CUIMessage*)
{
    ShowTray(selectedTray, false);
    RestartComposerPreview();
    if (document_ && document_->Clock().AnimationMode() && timeControls.IsSetUp()) {
        timeControls.LayoutTimeline();
        timeControls.UpdatePlayHilite(false);
    }
    ForceUpdate();
    return CommonTail_();
}

// Looks the pressed element up by name and runs its command. Trays and scale sliders are numbered
// elements, so they are recognised by prefix instead of by table entries. An unknown name answers
// 0.
int32_t CMaterialComposer::HandleComposerElement_(CUIMessage* message)
{
    // Each element's command: 0 or an error, after which the common tail runs, unless the
    // command answers for itself.
    struct SCommand {
        int32_t (*run)(CMaterialComposer& composer, CUIMessage& message);
        bool snapshot; // the material is kept for undo first
        bool tail;     // an answer of 0 ends with the common tail
    };
    static const TUINameTable<SCommand> kElements{
        {"right arrow",
         {[](CMaterialComposer& c, CUIMessage&) {
              // The opening answers kStatusHandled on success, which would end the command here.
              // Turning it into 0 lets the tail run.
              const int32_t err = c.OpenMaterialPresets();
              return err == kStatusHandled ? int32_t(kNoErr) : err;
          },
          false, true}},
        {"down arrow", {[](CMaterialComposer& c, CUIMessage& m) { return c.PreviewOptionsMenu(m.XY0()); }, false, true}},
        {"copy", {[](CMaterialComposer& c, CUIMessage&) { return c.CopyOrPaste(true, false); }, false, false}},
        {"paste", {[](CMaterialComposer& c, CUIMessage&) { return c.CopyOrPaste(false, false); }, false, false}},
        {"reset", {[](CMaterialComposer& c, CUIMessage&) { return c.ResetMaterial(); }, true, false}},
        {"randomize",
         {[](CMaterialComposer& c, CUIMessage&) {
              // The opposite arrangement: the entry has no automatic tail, and the tail runs here
              // once the command reports kStatusHandled.
              const int32_t answer = c.RandomizeChannels();
              return answer == kStatusHandled ? c.CommonTail_() : answer;
          },
          true, false}},
        // The preview turns with the drag; the render starts again when it ends.
        {"preview",
         {[](CMaterialComposer& c, CUIMessage& m) { return c.preview.TrackDrag(m.XY0(), nullptr, c.previewRect); },
          false, true}},
        {"grid top", {[](CMaterialComposer& c, CUIMessage& m) { return c.TrackGrid(m.XY0()); }, true, true}},
        {"grid bottom", {[](CMaterialComposer& c, CUIMessage& m) { return c.TrackGrid(m.XY0()); }, true, true}},
        {"shading mode",
         {[](CMaterialComposer& c, CUIMessage& m) {
              // A chosen mode can change what the controls show, so they are loaded again. An
              // error or a cancelled menu leaves them as they were.
              const int32_t err = c.ShadingMenu(m.XY0());
              if (err == kNoErr)
                  c.LoadControls();
              return err;
          },
          true, true}},
        {"anisotropy menu", {[](CMaterialComposer& c, CUIMessage& m) { return c.AnisotropyMenu(m.XY0()); }, false, true}},
        {"standard mat", {[](CMaterialComposer& c, CUIMessage&) { return c.SwitchStandardMaterial(); }, true, true}},
        {"value sliders", {[](CMaterialComposer& c, CUIMessage& m) { return c.TrackSliders(m.XY0()); }, true, true}},
    };
    if (const SCommand* command = kElements.Find(message->IDName())) {
        if (command->snapshot)
            TakeSnapshot();
        const int32_t answer = command->run(*this, *message);
        // The tail follows an answer of 0 from an entry marked for it. "copy" is not marked, so
        // its answer is returned as it is.
        return answer != kNoErr || !command->tail ? answer : CommonTail_();
    }
    const char* name = message->IDName();
    if (name && std::strncmp(name, "tray ", 5) == 0)
        return HandleTrayAction_(message);
    // The prefix is 12 characters long, so "scale slider3" has its digit at index 12 and gives
    // tray 2. The test of name[13] refuses longer names such as "scale slider12".
    if (name && std::strncmp(name, "scale slider", 12) == 0 && name[12] >= '1' && name[12] <= '4' && !name[13]) {
        if (const int32_t err = TrackScaleSlider(name[12] - '1', message->XY0()))
            return err;
        return CommonTail_();
    }
    return kNoErr;
}

namespace {

// The row a colour message names: the first byte of its class (-1 for the volume colour).
int32_t MaterialComposerColourRow(const CUIMessage* message)
{
    if (message->NameEqual("volume color"))
        return -1;
    // The byte is the row number itself, not a digit. The unsigned cast keeps a byte of 255 from
    // turning into -1, which stands for the volume colour. A missing class gives row 0.
    const char* cls = message->IDClass();
    return cls ? int32_t(uint8_t(cls[0])) : 0;
}

bool MaterialComposerIsColour(const CUIMessage* message)
{
    return message->GroupEqual("mat comp") && (message->NameEqual("volume color") || message->NameEqual("color dot"));
}

// The channel a finished colour edit keys.
int32_t MaterialComposerColourChannel(int32_t row) { return row < 0 ? int32_t(kMatVolC) : CMaterialComposer::RowChannel(row); }

} // namespace

// The transform field a panel message names (-1 for none).
int32_t MaterialComposerTransformField(const CUIMessage* message)
{
    // The order is a contract: HandleEditBegin and HandleEditEnd get the axis from index modulo 3
    // and the kind of value from index divided by 3.
    static const char* const kFields[9] = {"scale x", "scale y", "scale z", "rotate x", "rotate y",
                                           "rotate z", "offset x", "offset y", "offset z"};
    for (int32_t i = 0; i < 9; ++i)
        if (message->NameEqual(kFields[i]))
            return i;
    return -1;
}

// Starts an edit of a colour or transform field. The snapshot is taken here and not at each
// change, so one undo goes back to before the whole drag.
int32_t CMaterialComposer::HandleEditBegin(CUIMessage* message)
{
    if (MaterialComposerIsColour(message)) {
        TakeSnapshot();
        return kStatusHandled;
    }
    if (const int32_t field = MaterialComposerTransformField(message); field >= 0) {
        TakeSnapshot();
        // A press without Shift types the value; with Shift the drag nudges it.
        if (!ShiftHeld()) {
            // For "rotate y" the index is 4, so the call gets 6 and axis 1.
            const int32_t answer = EditTransformField(field + 2, field % 3);
            return answer == kStatusCancelled ? int32_t(kStatusCancelled) : answer;
        }
        return kStatusHandled;
    }
    return kNoErr;
}

// Shows intermediate values while the user is still choosing. Nothing is keyed or recorded for
// undo here; HandleEditEnd does both once. A row beyond the grid is taken without effect.
int32_t CMaterialComposer::HandleEditChange(CUIMessage* message)
{
    if (MaterialComposerIsColour(message)) {
        const int32_t row = MaterialComposerColourRow(message);
        if (row >= kRows)
            return kStatusHandled;
        TakePickedColor(row, uint32_t(message->Par2()));
        RestartComposerPreview();
        return kStatusHandled;
    }
    if (MaterialComposerTransformField(message) >= 0) {
        // Only horizontal movement counts, and a step of 0 is not passed on.
        if (message->XY1().x != 0)
            NudgeTransform(message->IDName(), message->XY1().x, ShiftHeld());
        return kStatusHandled;
    }
    return kNoErr;
}

// Finishes an edit: keys the changed part, then runs the tail, which posts the undo record. Row -1
// passes the range test and keys the volume colour's channel.
int32_t CMaterialComposer::HandleEditEnd(CUIMessage* message)
{
    if (MaterialComposerIsColour(message)) {
        const int32_t row = MaterialComposerColourRow(message);
        if (row < kRows)
            if (const int32_t err = KeyEditedMaterialChannel(MaterialComposerColourChannel(row)))
                return err;
        return CommonTail_();
    }
    if (const int32_t field = MaterialComposerTransformField(message); field >= 0) {
        // Scale fields key code 1, rotation 3, offset 2.
        static constexpr int32_t kCodes[3] = {1, 3, 2};
        // "offset y" has index 7, and 7 / 3 = 2 picks code 2; "rotate y" has index 4 and picks
        // code 3. The codes are not in the fields' order, which is why the table exists.
        if (const int32_t err = KeyTexturePart(SlotTexture(selectedTray), kCodes[field / 3]))
            return err;
        RestartComposerPreview();
        return CommonTail_();
    }
    return kNoErr;
}

// Command shortcuts come first, then Tab, then the time strip, and the canvas gets what is left.
// Undo and paste change the material and run the tail; copy changes nothing and returns directly.
// Unlisted Command keys fall through to the later steps.
int32_t CMaterialComposer::HandleKeyDown(CPlatformData& data)
{
    // Keys belong to the innermost modal window only.
    if (!Visible())
        return kNoErr;
    if (CUICmFunction* commands = UICmF(); commands && Modality() != commands->Modality())
        return kNoErr;
    const uint32_t key = data.KeyCode();
    if (data.CommandWasDown()) {
        switch (key) {
        case 'z':
        case 'Z':
            if (const int32_t answer = SwapWithSnapshot(); answer != kStatusHandled)
                return answer;
            return CommonTail_();
        case 'c':
        case 'C': return CopyOrPaste(true, false);
        case 'v':
        case 'V':
            if (const int32_t answer = CopyOrPaste(false, true); answer != kStatusHandled)
                return answer;
            return CommonTail_();
        default: break;
        }
    }
    // Tab opens the value pop-up on the first slider; the key is taken, so that its character
    // does not reach the pop-up too (it would pass the pop-up on at once).
    if (CTextEditPopup* popup = CTextEditPopup::Global(); key == VK_TAB && sliderTexts[0] && popup && !popup->IsVisible()) {
        const int32_t opened = OpenSliderValuePopup(0);
        // Success may be reported as 0, which would count the key as unused. It is turned into
        // kStatusHandled so the key is taken.
        return opened == kNoErr || opened == kStatusHandled ? int32_t(kStatusHandled) : opened;
    }
    if (const int32_t answer = timeControls.HandleKey(data))
        return answer;
    return CUIHostCanvas::HandleKeyDown(data);
}

// An open value pop-up is closed before the press is passed on, so the press acts on a composer
// with no number entry in progress.
int32_t CMaterialComposer::HandleButtonDown(CPlatformData& data)
{
    if (CTextEditPopup* popup = CTextEditPopup::Global(); popup && popup->IsVisible())
        popup->Close(true);
    return CUIHostCanvas::HandleButtonDown(data);
}

int32_t CMaterialComposer::HandleResume([[maybe_unused]] CPlatformData& data)
{
    // Only a shown composer: laying the hidden one out again at every return of the program
    // (the program's first desktop may be smaller than the layout) reports a layout error
    // over the windows that wait to come forward.
    CAppl* appl = appl_;
    if (!appl || !Visible())
        return kNoErr;
    const CiRect desktop = appl->FulcrumDesktop();
    const CiRect own = Destination();
    // Only the size is compared. When it differs, the window takes the desktop's size and moves to
    // its corner.
    if (desktop.Width() != own.Width() || desktop.Height() != own.Height()) {
        Resize(C2iVector(desktop.Width(), desktop.Height()), false);
        MoveTo(C2iVector(0, 0));
        Invalidate(nullptr);
    }
    return kNoErr;
}

// The window may have moved or changed size since the elements were bound, and a stale rectangle
// would misplace rendering and drag tracking. Without the element the old rectangle stays.
bool CMaterialComposer::ToFront()
{
    if (CElement* shown = middle ? FindEditDialogElement(middle, "preview") : nullptr)
        previewRect = shown->Translate(shown->LocalLocation(), nullptr);
    return CUIHostCanvas::ToFront();
}

// Does a little work per tick in a fixed order: the status line, the tray thumbnails, then one
// slice of the preview. Looking up the hovered element walks the element tree, so it is limited by
// a timer, and the text is written only when the element changes.
int32_t CMaterialComposer::Heartbeat(const CCFEntryParms* parms)
{
    if (PreHeartbeatCheck(parms))
        return kNoErr;
    if (hoverTimer_.DeltaTicks() >= kMaterialComposerHoverTicks) {
        hoverTimer_.RememberTicks();
        CPlatform* appl = CPlatform::Appl();
        CElement* hovered = HoverElement(appl ? appl->PointerLoc() : C2iVector(0, 0));
        if (hovered != lastHover_) {
            lastHover_ = hovered;
            ShowStatusText(hovered);
        }
    }
    // If the thumbnails answered 0 and input is waiting, the preview gives up its slice so the
    // input is served first. renderPending stays set and a later tick goes on.
    if (DrawTrayThumbnails() == 0 && MaterialComposerInputWaiting())
        return kNoErr;
    if (!preview.RaytracePreview().renderPending || !preview.Image())
        return kNoErr;
    // The tick limit bounds the time one heartbeat may take. An unfinished picture continues at
    // the next one, and the element is told of the new rows after each slice.
    const int32_t result = preview.RenderPreview(nullptr, previewRect, kMaterialComposerPreviewTicks);
    if (auto* element = dynamic_cast<CImElement*>(preview.ImageElement()))
        element->ImChanged(false, false, true);
    // A cancelled slice is an ordinary interruption, so it is not reported as an error.
    return result == kStatusCancelled ? kNoErr : result;
}

// The open panel is searched first, and the window's own tree only if nothing was found there. An
// element covered by the panel therefore does not win over the panel's own. The point is converted
// separately for each tree.
CElement* CMaterialComposer::HoverElement(const C2iVector& desktop)
{
    SHoverTracker tracker;
    tracker.deepEditPanel = procEdit;
    if (procEdit && procEdit->Visible())
        TrackHoverOverTree(tracker, procEdit, procEdit->FulcrumDesktopToLocal(desktop));
    if (CElement* root = HoElement(); root && !tracker.hovered && Visible())
        TrackHoverOverTree(tracker, root, root->FulcrumDesktopToLocal(desktop));
    return tracker.hovered;
}

void CMaterialComposer::ShowStatusText(const CElement* element)
{
    const char* text = "";
    if (element && statusTexts_ && statusTexts_->IsValid()) {
        const double entry = std::trunc(double(element->Positioning().x));
        // The range is tested as a double, before the cast, because converting a negative or too
        // large value to uint32_t would not give a usable index. NaN fails the test as well.
        if (entry >= 0.0 && entry < double(statusTexts_->Entries()))
            if (const char* line = statusTexts_->Text(uint32_t(entry)))
                text = line;
    }
    SetComposerInfoText(text, statusText);
}

// Describes the trays to RunTrayPreviews, which does the drawing and polls for waiting input. The
// descriptions live on the stack and their callbacks hold plain pointers to textures and elements,
// so they are valid for the length of this call only.
int32_t CMaterialComposer::DrawTrayThumbnails()
{
    STrayPreview trays[kSlots];
    for (int32_t tray = 0; tray < kSlots; ++tray) {
        STrayPreview& t = trays[tray];
        t.tray = trayElements[tray];
        CImElement* const* shown = trayThumbnails[tray];
        for (int32_t k = 0; k < 3; ++k)
            t.images[k] = shown[k] ? shown[k]->Image() : nullptr;
        CBaseTexture* texture = SlotTexture(tray);
        // A tray without an element or texture, or with user data 0, is left with no picture and
        // no drawing callback.
        if (!t.tray || !texture || t.tray->UserData0() == 0)
            continue;
        if (texture->TypeCode() == FourCC("pctx")) {
            t.pictureTexture = true;
            auto* picture = dynamic_cast<C3dCImage*>(static_cast<CPictTexture*>(texture)->Picture());
            t.picture = picture ? picture->Image() : nullptr;
        } else if (auto* procedural = dynamic_cast<C3dTexture*>(texture)) {
            // A texture that no channel uses yet was never readied for evaluation.
            if (t.tray->UserData0() == 4 && t.tray->UserData1() == 0)
                procedural->PrepareEvaluation(false);
            // Draws one band of rows into the tray's three images. The caller chooses the threaded
            // or the single-threaded routine per band.
            t.drawBand = [procedural](CImNavigator* images[3], int32_t row, int32_t step, bool threaded) {
                if (threaded)
                    C3dTexture::DrawPreviewRowsMT(*procedural, *images[0], *images[1], *images[2], row, step);
                else
                    C3dTexture::DrawPreviewRowsST(*procedural, *images[0], *images[1], *images[2], row, step);
            };
        }
        t.invalidate = [shown](int32_t, int32_t) {
            for (int32_t k = 0; k < 3; ++k)
                if (shown[k])
                    shown[k]->ImChanged(false, false, true);
        };
    }
    return RunTrayPreviews(trays, GetProcessorCount(), &MaterialComposerInputWaiting);
}

// Called by the time strip. The request for a movie frame is the one code answered here; other
// codes, or a call without a living composer, give 0.
int32_t ComposerKeyCommand(int32_t code)
{
    CMaterialComposer* composer = CMaterialComposer::Current();
    if (code == CTimeControls::kDrawNanoFrame && composer)
        return composer->DrawWholePreview();
    return kNoErr;
}

// Produces one finished frame before returning, unlike Heartbeat, because a recorded movie needs
// complete pictures. The material is first evaluated at the strip's clock, then the render is
// restarted and repeated until nothing is pending. A nonzero result ends the loop early.
int32_t CMaterialComposer::DrawWholePreview()
{
    if (const w3dCAnimManager* clock = timeControls.Clock()) {
        const double t = clock->AnimationTime();
        uint8_t changed = 0;
        working_.EvaluateAtTime(&t, &changed, -1);
    }
    RestartComposerPreview();
    C3dRaytracePreview& render = preview.RaytracePreview();
    while (render.renderPending && preview.Image()) {
        const int32_t result = preview.RenderPreview(nullptr, previewRect, 0);
        if (result != kNoErr)
            return result == kStatusCancelled ? kNoErr : result;
    }
    if (auto* element = dynamic_cast<CImElement*>(preview.ImageElement()))
        element->ImChanged(false, false, true);
    return kNoErr;
}

// Brings the working material to the given time and refreshes what displays its values: the
// controls and, if open, the tray panel. It does not restart the render, which is left to the
// caller.
void CMaterialComposer::EvaluateAtTime(double time)
{
    uint8_t changed = 0;
    working_.EvaluateAtTime(&time, &changed, -1);
    LoadControls();
    if (procEdit && procEdit->Visible())
        SelectTray(selectedTray);
}

// Follows a move of the clock. Callers that restart the preview themselves pass false, and a set
// pendingPreview also holds the restart back.
int32_t CMaterialComposer::OnTimeChanged(double time, bool restart)
{
    EvaluateAtTime(time);
    if (restart && !pendingPreview)
        RestartComposerPreview();
    // A modal composer refreshes the palette itself when it closes.
    if (!Modality())
        if (CDocWindowLink* link = CDocWindowLink::sDocWindowLink)
            link->RefreshLinkedTimePalette();
    return kNoErr;
}

// The strip's callback for a moved clock. It finds the composer through Current(), ignores the
// second argument and asks for a preview restart; without a composer it does nothing.
int32_t ComposerTimeChanged(double time, bool)
{
    CMaterialComposer* composer = CMaterialComposer::Current();
    return composer ? composer->OnTimeChanged(time, true) : int32_t(kNoErr);
}
