// The document window's command dispatcher: every button, chiclet and palette entry that acts on
// the scene ends as a kind-1 message whose element name, sender class and group choose the
// command. The create palette's names make their objects here, each creation recorded as one
// undo action for exactly what the command selected.

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "quarn/editui/InstancingLab.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/SnapToPosition.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CreateAction.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/LightCommands.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/renderui/ReportRender.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/tree/MeshConversions.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/shell/ConvertCommands.h"
#include "quarn/shell/DocRenderOptions.h"
#include "quarn/shell/LandSelection.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/files/PosewrightBridge.h"
#include "quarn/shell/PosewrightStart.h"
#include "quarn/shell/Preferences.h"
#include "quarn/shell/SceneDocumentReader.h"
#include "quarn/shell/SceneDocumentWriter.h"

const char* const CDocWindow::kChicletNames[kChicletCount] = {
    "mat chiclet",  "attr chiclet",   "edit chiclet",        "group chiclet",        "ungroup chiclet",
    "family chiclet", "land up chiclet", "land down chiclet", "target chiclet",       "link chiclet",
    "conboolmesh chiclet", "conmetaballs chiclet", "instlab chiclet"};

namespace {

// Message kinds the window itself looks at.
constexpr int32_t kDocCommandKind = 1;
constexpr int32_t kDocStatusKind = 5;
constexpr int32_t kDocIgnoredKind = 6;

enum EDocChiclet : int32_t {
    kAttrChiclet = 1,
    kEditChiclet = 2,
    kGroupChiclet = 3,
    kUngroupChiclet = 4,
    kLandUpChiclet = 6,
    kLandDownChiclet = 7,
    kTargetChiclet = 8,
    kLinkChiclet = 9,
    kConBoolMeshChiclet = 10,
    kConMetaballsChiclet = 11,
    kInstLabChiclet = 12,
};
// The lattice resolution at which metaballs become a mesh.
constexpr double kMetaballThreshold = 0.45;

bool DocCommandIs(const char* text, const char* expected) { return text && std::strcmp(text, expected) == 0; }

// The modifier keys as the dispatcher read them when the message came: the light commands ask
// for Shift through this host.
class CDocLightKeys : public CLightCommandHost {
public:
    CDocLightKeys(bool shift, CUICmFunction* commands) : shift_(shift), commands_(commands) {}
    bool ShiftKeyDown() override { return shift_; }
    int32_t PickGradientFile(C3dGradient*& out) override { return PickGelGradientFile(out, commands_); }

private:
    bool shift_;
    CUICmFunction* commands_;
};

// The create command of an element name, with the variant the palette chose (the planes) and
// the keys read at dispatch: 0 and made = true
// when the name is one of them (the command's code in result), made = false for another name.
int32_t DocRunCreateCommand(CDocWindowCommandHost& host, const char* name, intptr_t variant, bool control, bool shift,
                            CUICmFunction* commands, bool& made)
{
    made = true;
    if (const SCreatePaletteEntry* entry = FindCreatePaletteEntry(name, control, shift))
        return RunCreatePaletteCommand(host, *entry);
    if (IsPlaneCommand(name))
        return CreatePlaneCommand(host, name, variant != 0, shift);
    if (DocCommandIs(name, "stone"))
        return CreateStoneCommand(host);
    if (DocCommandIs(name, "tree"))
        return CreateTreeCommand(host);
    if (DocCommandIs(name, "terrain"))
        return CreateTerrainCommand(host);
    if (DocCommandIs(name, "sym lattice"))
        return CreateSymmetricLatticeCommand(host);
    if (const SLightCommandEntry* light = FindLightCommand(name)) {
        CDocLightKeys keys(shift, commands);
        return RunLightCommand(host, keys, *light);
    }
    made = false;
    return kNoErr;
}

} // namespace

int32_t CDocWindow::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    switch (message->MsgType()) {
    case kDocCommandKind:
        if (const int32_t result = DispatchCommand(message))
            return result;
        break;
    case CUIMessage::kUIMsgTrackBegin:
    case CUIMessage::kUIMsgTrack:
    case CUIMessage::kUIMsgTrackEnd:
        if (const int32_t result = HandleCameraControl(message))
            return result;
        break;
    case kDocStatusKind:
        statusLinesCurrent_ = 0;
        return kNoErr;
    case kDocIgnoredKind:
        return kNoErr;
    default:
        break;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

std::function<int32_t(CDocWindow*)> CDocWindow::sMenuStatesUpdater;
int32_t CDocWindow::ConvertMetaballGroup(C3dGroup* group, double resolution, C3dObject*& mesh)
{
    C3dTriangleMesh* made = nullptr;
    const int32_t err = ConvertMetaballsToMesh(group, made, float(resolution));
    mesh = made;
    return err;
}

int32_t CDocWindow::CreateDefaultPath()
{
    CAppl* appl = CAppl::Appl();
    return CreateDefaultPathCommand(CommandHost(), appl && appl->ButtonDown());
}

int32_t (*CDocWindow::sMetaballConverter)(C3dGroup* group, double threshold, C3dObject*& mesh) =
    &CDocWindow::ConvertMetaballGroup;

void CDocWindow::CloseSaveChangesDialog()
{
    if (CUIHostCanvas* dialog = saveChangesDialog_; dialog && dialog->Visible()) {
        if (dialog->Modality() != 0)
            dialog->EndModal();
        (void)dialog->Hide();
    }
}

void CDocWindow::SetPendingOpen(const CFileSp* file)
{
    pendingOpen_.reset(file ? new (std::nothrow) CFileSp(*file) : nullptr);
}

const CFileSp* CDocWindow::PendingOpen() const { return pendingOpen_.get(); }

int32_t CDocWindow::RunPendingOpen_()
{
    const bool merge = documentFlags_ & kOpenMerges, option = documentFlags_ & kOpenOption;
    std::unique_ptr<CFileSp> file = std::move(pendingOpen_);
    const int32_t result = OpenOrMergeDocument(*this, file.get(), option, merge);
    if (result == kNoErr) {
        if (!merge)
            documentFlags_ |= kDocumentFromFile;
        if (merge || option)
            documentFlags_ |= kDocumentChanged;
        else
            documentFlags_ &= ~kDocumentChanged;
    }
    documentFlags_ &= ~kOpenPending;
    const int32_t told = SendToOwnWindow_("update document dependants", "doc window");
    statusLinesCurrent_ = 0;
    return result != kNoErr ? result : told;
}

int32_t CDocWindow::SendToOwnWindow_(const char* name, const char* group)
{
    if (!UICmF())
        return kNoErr;
    CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, group, CUIMessage::kMsgGlobal);
    return UICmF()->SendUIMessage(&message);
}

int32_t CDocWindow::SaveChangesAnswer_(const char* name)
{
    CloseSaveChangesDialog();
    if (DocCommandIs(name, "save")) {
        int32_t result = SaveSceneDocument(*this, (documentFlags_ & kConvertedDocument) != 0, false);
        if (result == kNoErr) {
            documentFlags_ &= ~kDocumentChanged;
            savePending_ = 1;
            if (recentFilesAdder)
                recentFilesAdder(document_.GetFileSpec());
            if (documentFlags_ & kQuitWaiting) {
                HidePreviewScreen();
                if (CAppl::Appl())
                    CAppl::Appl()->Stop();
            } else if (documentFlags_ & kOpenPending) {
                result = RunPendingOpen_();
            } else {
                result = SendToOwnWindow_("doc setup", "doc setup");
            }
        }
        documentFlags_ &= ~kQuitWaiting;
        statusLinesCurrent_ = 0;
        return result != kNoErr ? result : int32_t(kStatusHandled);
    }
    if (DocCommandIs(name, "dont save")) {
        if (documentFlags_ & kQuitWaiting) {
            if (CAppl::Appl())
                CAppl::Appl()->Stop();
            return kNoErr;
        }
        if (documentFlags_ & kOpenPending)
            return RunPendingOpen_();
        return SendToOwnWindow_("doc setup", "doc setup");
    }
    if (DocCommandIs(name, "save cancel")) {
        documentFlags_ &= ~(kQuitWaiting | kOpenPending);
        return kNoErr;
    }
    return kNoErr;
}

int32_t CDocWindow::PatchRectangle_(int32_t mode)
{
    CImage* render = document_.RenderImage();
    CDocSettings* settings = document_.GetDocSettings();
    CHolder holder(settings, true);
    SDocSettings* record = holder.IsHeld() && settings ? settings->Record() : nullptr;
    if (!render || !record || !patchMarquee_)
        return kNoErr;
    const CiRect whole = render->TotalArea();
    // The patch rectangle is the render region of the settings.
    auto store = [&](const CiRect& r) {
        record->renderTop = r.top;
        record->renderLeft = r.left;
        record->renderBottom = r.bottom;
        record->renderRight = r.right;
    };
    int32_t result = kNoErr;
    if (mode == 0 && patchMarquee_->Visible()) {
        (void)patchMarquee_->Hide(true);
        store(whole);
    } else if (mode == 1 && !patchMarquee_->Visible()) {
        // The marquee in image pixels: scaled by image / view size, offset by the placement.
        const CiRect m = patchMarquee_->Location();
        const double sx = viewSize_.x > 0 ? double(render->UnitsPerRow()) / double(viewSize_.x) : 1.0;
        const double sy = viewSize_.y > 0 ? double(render->TotalRows()) / double(viewSize_.y) : 1.0;
        CiRect r(int32_t(m.top * sy), int32_t(m.left * sx), int32_t(m.bottom * sy), int32_t(m.right * sx));
        r.Offset(imagePlacement_.left, imagePlacement_.top);
        r = CiRect::Intersection(r, whole);
        const CiRect stored(record->renderTop, record->renderLeft, record->renderBottom, record->renderRight);
        if (r != stored)
            document_.GetRaytraceParm()->ResetProgress();
        if (r.top >= r.bottom || r.left >= r.right) {
            store(whole);
            return kNoErr;
        }
        store(r);
        (void)patchMarquee_->Show(true);
    }
    // The image view is composed again with the marquee or without it.
    redrawFlags_ |= kRedrawBlit;
    (void)Invalidate(nullptr);
    return result;
}

int32_t CDocWindow::ConvertSelectedMetaballs_()
{
    std::vector<C3dObject*> selected;
    if (const int32_t err = CommandHost().SelectedObjects(selected))
        return err;
    for (C3dObject* object : selected) {
        auto* group = dynamic_cast<C3dGroup*>(object);
        if (!group || object->TypeCode() != FourCC("grou") ||
            !C3dGroup::AllMembersAre(group, FourCC("3dob"), FourCC("blob")))
            continue;
        if (!sMetaballConverter)
            return kErrNotImplemented;
        C3dObject* mesh = nullptr;
        if (const int32_t err = sMetaballConverter(group, kMetaballThreshold, mesh))
            return err;
        if (!mesh)
            continue;
        if (const int32_t err = AddToBaseSystem(document_.Database(), mesh)) {
            delete mesh;
            return err;
        }
        if (auto* triangles = dynamic_cast<C3dTriangleMesh*>(mesh)) {
            triangles->ComputeBounds();
            triangles->MarkChanged();
            (void)triangles->RebuildFaceTable();
            (void)triangles->SmoothNormals(nullptr, false);
        }
        C3dObject::SetAttributeFlag(C3dObject::kSolid, mesh, true);
        mesh->SetFamily(group->GetFamily());
        (void)CommandHost().NameNewObject(10, mesh);
        auto* action = new (std::nothrow) CCreateAction(document_.Database());
        if (!action || !action->IsValid() || !action->AddObject(mesh, true)) {
            delete action;
            return kErrOutOfMemory;
        }
        if (const int32_t err = CommandHost().PostAction(action))
            return err;
        (void)CommandHost().ObjectCreated(mesh);
    }
    InvalidateViews(false, true);
    if (const int32_t err = CommandHost().MarkModified(1))
        return err;
    (void)NotifyObjectInfoChanged(kInfoAttributes, false);
    return kStatusHandled;
}

int32_t CDocWindow::RenderReport_(const SRenderStatistics* statistics, const char* title, bool onlyWhenHidden)
{
    (void)Invalidate(nullptr);
    ForceUpdate();
    if (!reportDialog_)
        return kStatusHandled;
    if (onlyWhenHidden && reportDialog_->Visible())
        return kStatusHandled;
    (void)FillRenderReport(statistics ? *statistics : document_.GetRaytraceParm()->statistics, *reportDialog_,
                           title);
    return kStatusHandled;
}

int32_t CDocWindow::HandleWindowCommand(CUIMessage* message)
{
    bool option = false;
    const int32_t transformed = HandleTransformOption(message, option);
    if (option)
        return transformed;
    // An align code of no command goes no further.
    if (DocCommandIs(message->IDName(), "align options"))
        return kNoErr;
    if (const int32_t result = HandleViewCommand(message))
        return result;
    return DispatchRenderOptionMessage(optionCommands_, *message);
}

int32_t CDocWindow::DispatchCommand(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const char* name = message->IDName();
    const char* sender = message->IDClass();
    const char* group = message->IDGroup();
    // The keys are read once: every command below sees them as they were when the message came.
    CAppl* appl = CAppl::appl_;
    const bool control = appl && appl->ControlDown();
    const bool option = appl && appl->OptionDown();
    const bool shift = appl && appl->ShiftDown();

    if (DocCommandIs(sender, "CUIHostCanvas") && DocCommandIs(name, "ModalityChanged")) {
        if (sMenuStatesUpdater)
            (void)sMenuStatesUpdater(this);
        return kStatusHandled;
    }
    if (DocCommandIs(group, "doc window") && DocCommandIs(name, "render movie")) {
        (void)RenderMovie(DocCommandIs(sender, "wire"));
        return kStatusHandled;
    }
    if (const int32_t handled = HandleRenderButtons(message))
        return handled;
    if (DocCommandIs(group, "doc window"))
        if (const int32_t result = HandleWindowCommand(message))
            return result;

    auto shown = [this](int32_t index) { return chiclets_[index] && chiclets_[index]->Visible(); };
    if (DocCommandIs(group, "doc image")) {
        if (DocCommandIs(name, "attr chiclet") && shown(kAttrChiclet)) {
            // The first selected object (cameras included), in selection order.
            const C3dObjectTable* selection = document_.Selection().list;
            C3dObject* first = selection && selection->Used() ? *selection->GetEntry(0) : nullptr;
            if (first && !first->IsValid())
                first = nullptr;
            message->SetIDName(first && first->FamilyCode() == FourCC("camr") ? "edit camera" : "edit objattrs");
            return HoElement() ? HoElement()->Notification(*message, HoElement()) : kNoErr;
        }
        if ((DocCommandIs(name, "land up chiclet") && shown(kLandUpChiclet)) ||
            (DocCommandIs(name, "land down chiclet") && shown(kLandDownChiclet))) {
            // With Option the selection goes onto the ground, else it lands on what lies below.
            if (option) {
                if (!BoundsManipulation())
                    if (const int32_t err = BuildManipulators())
                        return err;
                return BoundsManipulation()->SnapToPosition(10);
            }
            return LandSelection(this, true) != kNoErr ? kErrOutOfMemory : int32_t(kStatusHandled);
        }
        if (DocCommandIs(name, "edit chiclet") && (shown(kEditChiclet) || DocCommandIs(sender, "CDocWindow"))) {
            (void)EditSelection();
            return kStatusHandled;
        }
        if (DocCommandIs(name, "link chiclet") && shown(kLinkChiclet))
            return LinkOrTrackDrag(0);
        if (DocCommandIs(name, "target chiclet") && shown(kTargetChiclet))
            return LinkOrTrackDrag(1);
        if (DocCommandIs(name, "group chiclet") && shown(kGroupChiclet)) {
            const int32_t code = GroupSelection();
            return code != kNoErr ? code : int32_t(kStatusHandled);
        }
        if (DocCommandIs(name, "ungroup chiclet") && shown(kUngroupChiclet)) {
            const int32_t code = UngroupSelection();
            return code != kNoErr ? code : int32_t(kStatusHandled);
        }
        if (DocCommandIs(name, "conboolmesh chiclet") && shown(kConBoolMeshChiclet)) {
            const int32_t code = ConvertSelectedGroups(CommandHost());
            return code != kNoErr ? code : int32_t(kStatusHandled);
        }
        // With Option the land chiclets put the selection on the ground (y = 0) as one edit.
        if (option && ((DocCommandIs(name, "land up chiclet") && shown(kLandUpChiclet)) ||
                       (DocCommandIs(name, "land down chiclet") && shown(kLandDownChiclet))) &&
            boundsManipulation_)
            return boundsManipulation_->SnapToPosition(CSnapToPosition::kOnGround);
        if (DocCommandIs(name, "conmetaballs chiclet") && shown(kConMetaballsChiclet))
            return ConvertSelectedMetaballs_();
        // The lab paints onto the first selected object.
        if (DocCommandIs(name, "instlab chiclet") && shown(kInstLabChiclet) &&
            dynamic_cast<CInstancingLab*>(instancingLab_)) {
            if (!PrefByte(kPrefMultipleMonitors) && appl)
                (void)appl->HideMenuBar(true);
            const int32_t opened = static_cast<CInstancingLab*>(instancingLab_)->OpenOnSelection(&document_);
            if (opened == kErrGeneric)
                platform::MessageBeep(0);  // nothing selected to paint on
            return opened == kErrGeneric ? int32_t(kStatusHandled) : opened;
        }
        if (DocCommandIs(name, "instlab chiclet") && shown(kInstLabChiclet) && instancingLab_ &&
            instancingLab_->IsSetup()) {
            const bool elsewhere = instancingLab_->SetCurrentMonitor(PrefByte(kPrefMultipleMonitors) ? 1u : 0u);
            if (const int32_t err = instancingLab_->Setup())
                return err;
            if (!PrefByte(kPrefMultipleMonitors) && appl)
                (void)appl->HideMenuBar(true);
            if (elsewhere)
                (void)instancingLab_->Show(true, false);
            else
                instancingLab_->BeginModal(false);
            return kStatusHandled;
        }
        if (DocCommandIs(name, "patch render")) {
            const int32_t x = message->XY0().x;
            if ((displayFlags_ & kDocStateImage) && (x == 0 || x == 1)) {
                renderRequest_ |= kRenderStart;
                if (x == 0) {
                    renderRequest_ |= kRenderDiscard;
                    document_.GetRaytraceParm()->ResetProgress();
                } else if (document_.GetRaytraceParm()->progress[C3dRaytraceParm::kSavedBlockSize] == -1) {
                    platform::MessageBeep(0);
                }
            }
            return kStatusHandled;
        }
        if (DocCommandIs(name, "render report"))
            return RenderReport_(nullptr, document_.GetTitle(), false);
    }
    if (DocCommandIs(group, "display palette")) {
        // The zoom itself is the window command's; the palette's buttons are always answered.
        if (DocCommandIs(name, "zoom in") || DocCommandIs(name, "zoom out"))
            return kStatusHandled;
        if (DocCommandIs(name, "plop render mode"))
            return PatchRectangle_(int32_t(message->Par2()));
    }
    if (DocCommandIs(group, "netrender manager") && DocCommandIs(name, "render report"))
        return RenderReport_(reinterpret_cast<const SRenderStatistics*>(message->CCFEntryParms::Par2()),
                             reinterpret_cast<const char*>(message->CCFEntryParms::Par3()), true);
    if (DocCommandIs(group, "save changes") && !(documentFlags_ & kApplicationSaveDialog) &&
        (DocCommandIs(name, "save") || DocCommandIs(name, "dont save") || DocCommandIs(name, "save cancel")))
        return SaveChangesAnswer_(name);
    if (DocCommandIs(group, "revert changes")) {
        if (DocCommandIs(name, "revert done")) {
            if (revertChangesDialog_ && revertChangesDialog_->Visible()) {
                if (revertChangesDialog_->Modality() != 0)
                    revertChangesDialog_->EndModal();
                (void)revertChangesDialog_->Hide();
            }
            const CFileSp spec(document_.GetFileSpec());
            const int32_t result = OpenDocument(*this, spec);
            if (result == kNoErr)
                documentFlags_ &= ~kDocumentChanged;
            const int32_t told = SendToOwnWindow_("update document dependants", "doc window");
            statusLinesCurrent_ = 0;
            return result != kNoErr ? result : told;
        }
        if (DocCommandIs(name, "revert cancel"))
            return kNoErr;
    }

    // From here on the name alone, whatever the group.
    if (DocCommandIs(name, "hide underground shadows")) {
        draw_.hideUndergroundShadows = draw_.hideUndergroundShadows == 1 ? 0 : 1;
        if (ShouldUpdateObjectInfo())
            (void)NotifyObjectInfoChanged(kInfoTransform, false);
        InvalidateViews(false, true);
        return kStatusHandled;
    }
    if (DocCommandIs(name, "camera options menu"))
        return CameraOptionsCommand(uint32_t(message->Par2()), control);
    if (DocCommandIs(name, "trackball options menu"))
        return SetCameraMode(*this, uint32_t(message->Par2()));
    if (DocCommandIs(name, "render options menu") && uint32_t(message->CCFEntryParms::Par2()) != FourCC("ropt"))
        return optionCommands_.ApplyRenderOption(uint32_t(message->CCFEntryParms::Par2()),
                                                 int32_t(message->CCFEntryParms::Par3()));
    if (DocCommandIs(name, "2d pict")) {
        if (!pictureLibrary_)
            return kNoErr;
        if (pictureLibrary_->Setup() != kNoErr && !pictureLibrary_->IsSetup())
            return 1;
        pictureLibrary_->opener = "doc window";
        (void)pictureLibrary_->FillGrid(nullptr);
        if (!PrefByte(kPrefMultipleMonitors) && appl)
            (void)appl->HideMenuBar(true);
        pictureLibrary_->BeginModal(false);
        return kNoErr;
    }
    if (DocCommandIs(name, "tvn object")) {
        // The bridge import: its error is told here, and the command always answers 0.
        if (PosewrightBridge* bridge = PosewrightBridge::sProgramBridge) {
            const int32_t code = SendToPosewright(*bridge, CChoosePosewright::sProgramChooser, true,
                                                  [](const char* text) { std::fprintf(stderr, "Quarn: %s\n", text); });
            if (code != kNoErr && code != kStatusHandled && code != kStatusCancelled && appl)
                appl->Tell(code);
        }
        return kNoErr;
    }
    if (DocCommandIs(name, "render movie"))
        return kNoErr;

    // The create commands: the picture library's chosen picture, then the palettes' names.
    bool made = false;
    int32_t code = kNoErr;
    if (DocCommandIs(group, "picttextures") && DocCommandIs(name, "doc window")) {
        if (!gPictLibraryCurrent)
            return kNoErr;
        made = true;
        code = CreatePictureFaceCommand(CommandHost(), message->XY0().x, message->XY0().y);
    } else {
        code = DocRunCreateCommand(CommandHost(), name, message->CCFEntryParms::Par0(), control, shift, UICmF(), made);
    }
    if (!made)
        return kNoErr;
    if (code != kNoErr) {
        // A failed creation is told here; the caller sees nothing to report.
        if (appl)
            appl->Tell(code);
        return kNoErr;
    }
    // One undo action for exactly what the command selected: the new object with its children.
    auto* action = new (std::nothrow) CCreateAction(document_.Database());
    if (!action)
        return kErrOutOfMemory;
    if (!action->IsValid()) {
        delete action;
        return kErrOutOfMemory;
    }
    std::vector<C3dObject*> selected;
    if (CommandHost().SelectedObjects(selected) != kNoErr) {
        delete action;
        return kErrOutOfMemory;
    }
    for (C3dObject* object : selected)
        if (!action->AddObject(object, true)) {
            delete action;
            return kErrOutOfMemory;
        }
    if (const int32_t err = CommandHost().PostAction(action))
        return err;
    if (DocCommandIs(name, "terrain") && option && UICmF()) {
        const CUIMessage edit(CUIMessage::kUIMsgNotify, "edit chiclet", "CDocWindow", "doc image",
                              CUIMessage::kMsgGlobal);
        (void)UICmF()->PostMessageA(edit);
    }
    return kStatusHandled;
}

int32_t CDocWindow::GroupSelection()
{
    return GroupSelectionCommand(CommandHost(), nullptr, nullptr, true);
}

int32_t CDocWindow::UngroupSelection(bool record)
{
    return UngroupSelectionCommand(CommandHost(), record);
}
