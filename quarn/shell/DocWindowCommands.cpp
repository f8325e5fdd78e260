// The document window's command dispatcher: every button, chiclet and palette entry that acts on
// the scene ends as a kind-1 message whose element name, sender class and group choose the
// command. The create palette's names make their objects here, each creation recorded as one
// undo action for exactly what the command selected.

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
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

// The order counts: the EDocChiclet values are positions in this list, such as 1 for "attr
// chiclet" and 12 for "instlab chiclet". A name put in the middle shifts those after it, and the
// constants must move along. Positions 0 and 5 have no constant, as no handler here asks for them.
const char* const CDocWindow::kChicletNames[kChicletCount] = {
    "mat chiclet",  "attr chiclet",   "edit chiclet",        "group chiclet",        "ungroup chiclet",
    "family chiclet", "land up chiclet", "land down chiclet", "target chiclet",       "link chiclet",
    "conboolmesh chiclet", "conmetaballs chiclet", "instlab chiclet"};

namespace {

// Message kinds the window itself looks at.
constexpr int32_t kDocCommandKind = 1;
// Such a message marks the status lines as no longer current and does not reach the base class.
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

// The modifier keys as the dispatcher read them when the message came: the light commands ask
// for Shift through this host.
class CDocLightKeys : public CLightCommandHost {
public:
    // Both values come from the dispatcher and serve one RunLightCommand call. commands may be
    // null, since the window can be without a command function.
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
    // Set first, so that each return below counts as a match even when it carries an error. Zero
    // alone could also be a creation that worked; made tells that apart from a name nobody knew.
    made = true;
    // The entry is looked up by the keys as well as the name and is asked first, so a name found
    // here does not reach the tests below.
    if (const SCreatePaletteEntry* entry = FindCreatePaletteEntry(name, control, shift))
        return RunCreatePaletteCommand(host, *entry);
    // The variant counts only as zero or not zero.
    if (IsPlaneCommand(name))
        return CreatePlaneCommand(host, name, variant != 0, shift);
    if (UINameIs(name, "stone"))
        return CreateStoneCommand(host);
    if (UINameIs(name, "tree"))
        return CreateTreeCommand(host);
    if (UINameIs(name, "terrain"))
        return CreateTerrainCommand(host);
    if (UINameIs(name, "sym lattice"))
        return CreateSymmetricLatticeCommand(host);
    if (const SLightCommandEntry* light = FindLightCommand(name)) {
        CDocLightKeys keys(shift, commands);
        return RunLightCommand(host, keys, *light);
    }
    made = false;
    return kNoErr;
}

} // namespace

// A nonzero result from a handler ends the message, while zero from the command and tracking
// handlers lets it go on to the base class. Handlers that have done their work therefore often
// answer kStatusHandled in place of kNoErr.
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

// Empty until something sets it, so DispatchCommand tests it before calling.
std::function<int32_t(CDocWindow*)> CDocWindow::sMenuStatesUpdater;
// The converter fills a triangle mesh pointer, and a reference to a C3dObject pointer cannot stand
// in for that, so the result passes through a local one. mesh is written on an error too, with
// whatever the converter left there, null at the start.
int32_t CDocWindow::ConvertMetaballGroup(C3dGroup* group, double resolution, C3dObject*& mesh)
{
    C3dTriangleMesh* made = nullptr;
    const int32_t err = ConvertMetaballsToMesh(group, made, float(resolution));
    mesh = made;
    return err;
}

// The command is told whether the mouse button is down at this moment; without an application it
// counts as up.
int32_t CDocWindow::CreateDefaultPath()
{
    CAppl* appl = CAppl::Appl();
    return CreateDefaultPathCommand(CommandHost(), appl && appl->ButtonDown());
}

// The exchangeable step of ConvertSelectedMetaballs_. That method answers kErrNotImplemented when
// this is null, and takes charge of the mesh it gets back.
int32_t (*CDocWindow::sMetaballConverter)(C3dGroup* group, double threshold, C3dObject*& mesh) =
    &CDocWindow::ConvertMetaballGroup;

// The modal state is ended before the dialog is hidden. A dialog that is not visible is left
// alone, so the call needs no check beforehand.
void CDocWindow::CloseSaveChangesDialog()
{
    if (CUIHostCanvas* dialog = saveChangesDialog_; dialog && dialog->Visible()) {
        if (dialog->Modality() != 0)
            dialog->EndModal();
        dialog->Hide();
    }
}

// Keeps its own copy, so the caller's CFileSp may go away. The copy is made before the old one is
// deleted, so even the file from PendingOpen() can be passed in. Null leaves no file pending, and
// so does a lack of memory.
void CDocWindow::SetPendingOpen(const CFileSp* file)
{
    pendingOpen_.reset(file ? new (std::nothrow) CFileSp(*file) : nullptr);
}

const CFileSp* CDocWindow::PendingOpen() const { return pendingOpen_.get(); }

// The flags are read and the file is taken out before the open starts, so nothing is pending in
// pendingOpen_ while it runs.
int32_t CDocWindow::RunPendingOpen_()
{
    const bool merge = documentFlags_ & kOpenMerges, option = documentFlags_ & kOpenOption;
    std::unique_ptr<CFileSp> file = std::move(pendingOpen_);
    const int32_t result = OpenOrMergeDocument(*this, file.get(), option, merge);
    if (result == kNoErr) {
        // A plain open gives a document from a file, without changes. A merge leaves the from-file
        // mark as it was and counts as a change; an open with kOpenOption sets both marks.
        if (!merge)
            documentFlags_ |= kDocumentFromFile;
        if (merge || option)
            documentFlags_ |= kDocumentChanged;
        else
            documentFlags_ &= ~kDocumentChanged;
    }
    // Cleared after a failure too, so the request is not carried into a later answer. The
    // dependants are told in both cases, and an error of the open is returned ahead of theirs.
    documentFlags_ &= ~kOpenPending;
    const int32_t told = SendToOwnWindow_("update document dependants", "doc window");
    statusLinesCurrent_ = 0;
    return result != kNoErr ? result : told;
}

// The message lives on the stack and is gone when this returns. Without a command function nothing
// is sent and the answer is kNoErr.
int32_t CDocWindow::SendToOwnWindow_(const char* name, const char* group)
{
    if (!UICmF())
        return kNoErr;
    CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, group, CUIMessage::kMsgGlobal);
    return UICmF()->SendUIMessage(&message);
}

// The dialog closes first, whatever the answer. After "save" or "dont save" a waiting quit goes
// ahead of a pending open, and with neither flag set the document setup is asked for.
int32_t CDocWindow::SaveChangesAnswer_(const char* name)
{
    CloseSaveChangesDialog();
    if (UINameIs(name, "save")) {
        int32_t result = SaveSceneDocument(*this, (documentFlags_ & kConvertedDocument) != 0, false);
        // The quit, the open and the setup all depend on the save having worked, so a failed save
        // does not cost the user the document.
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
        // Cleared on failure as well: a save that did not work calls the quit off, and a later
        // save does not end the program unasked.
        documentFlags_ &= ~kQuitWaiting;
        statusLinesCurrent_ = 0;
        return result != kNoErr ? result : int32_t(kStatusHandled);
    }
    if (UINameIs(name, "dont save")) {
        if (documentFlags_ & kQuitWaiting) {
            if (CAppl::Appl())
                CAppl::Appl()->Stop();
            return kNoErr;
        }
        if (documentFlags_ & kOpenPending)
            return RunPendingOpen_();
        return SendToOwnWindow_("doc setup", "doc setup");
    }
    if (UINameIs(name, "save cancel")) {
        documentFlags_ &= ~(kQuitWaiting | kOpenPending);
        return kNoErr;
    }
    return kNoErr;
}

// Mode 0 hides the marquee and gives the whole image to the render; mode 1 shows it and limits the
// render to it. A mode that matches the marquee's present state changes no region and only asks
// for a redraw.
int32_t CDocWindow::PatchRectangle_(int32_t mode)
{
    CImage* render = document_.RenderImage();
    CDocSettings* settings = document_.GetDocSettings();
    // The record is fetched only once the holder has the settings, and store writes through it, so
    // the holder has to last as long as the record is used.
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
        patchMarquee_->Hide(true);
        store(whole);
    } else if (mode == 1 && !patchMarquee_->Visible()) {
        // The marquee in image pixels: scaled by image / view size, offset by the placement.
        const CiRect m = patchMarquee_->Location();
        // Image pixels per view pixel, with 1 for a view without size, to avoid a division by
        // zero. An image 800 wide in a view 400 wide gives 2, so a marquee from 50 to 150 becomes
        // 100 to 300 before the placement is added.
        const double sx = viewSize_.x > 0 ? double(render->UnitsPerRow()) / double(viewSize_.x) : 1.0;
        const double sy = viewSize_.y > 0 ? double(render->TotalRows()) / double(viewSize_.y) : 1.0;
        CiRect r(int32_t(m.top * sy), int32_t(m.left * sx), int32_t(m.bottom * sy), int32_t(m.right * sx));
        r.Offset(imagePlacement_.left, imagePlacement_.top);
        // The marquee may reach past the image; the cut keeps the stored region within it.
        r = CiRect::Intersection(r, whole);
        const CiRect stored(record->renderTop, record->renderLeft, record->renderBottom, record->renderRight);
        // Progress belongs to the region it was made with, so a different region starts over. The
        // comparison must come before store replaces the old values.
        if (r != stored)
            document_.GetRaytraceParm()->ResetProgress();
        // No part of the marquee lies on the image: the render gets the whole image, and the
        // marquee stays hidden without a redraw.
        if (r.top >= r.bottom || r.left >= r.right) {
            store(whole);
            return kNoErr;
        }
        store(r);
        patchMarquee_->Show(true);
    }
    // The image view is composed again with the marquee or without it.
    redrawFlags_ |= kRedrawBlit;
    Invalidate(nullptr);
    return result;
}

// Each group of metaballs gets its own mesh and its own undo action. An error ends the loop, and
// the meshes finished before it stay in the scene, each with its undo step. The groups themselves
// are not removed here.
int32_t CDocWindow::ConvertSelectedMetaballs_()
{
    // A list of its own, needed because ObjectCreated selects the new mesh alone while the loop is
    // still running.
    std::vector<C3dObject*> selected;
    if (const int32_t err = CommandHost().SelectedObjects(selected))
        return err;
    for (C3dObject* object : selected) {
        auto* group = dynamic_cast<C3dGroup*>(object);
        // Passes over everything but plain groups whose members are all blobs, so a mixed
        // selection is converted in part without an error.
        if (!group || object->TypeCode() != FourCC("grou") ||
            !C3dGroup::AllMembersAre(group, FourCC("3dob"), FourCC("blob")))
            continue;
        if (!sMetaballConverter)
            return kErrNotImplemented;
        C3dObject* mesh = nullptr;
        if (const int32_t err = sMetaballConverter(group, kMetaballThreshold, mesh))
            return err;
        // No error and no mesh means this group yields nothing; the loop goes on with the next.
        if (!mesh)
            continue;
        // Until the database has taken the mesh, this method must delete it on an error; later
        // errors leave it where it is.
        if (const int32_t err = AddToBaseSystem(document_.Database(), mesh)) {
            delete mesh;
            return err;
        }
        if (auto* triangles = dynamic_cast<C3dTriangleMesh*>(mesh)) {
            // Bounds, face table and normals are made ready before ObjectCreated below redraws the
            // views with the mesh in them.
            triangles->ComputeBounds();
            triangles->MarkChanged();
            triangles->RebuildFaceTable();
            triangles->SmoothNormals(nullptr, false);
        }
        C3dObject::SetAttributeFlag(C3dObject::kSolid, mesh, true);
        mesh->SetFamily(group->GetFamily());
        // The code is ignored: a mesh that cannot be named keeps the name it has and the
        // conversion goes on.
        CommandHost().NameNewObject(10, mesh);
        auto* action = new (std::nothrow) CCreateAction(document_.Database());
        // Until PostAction the action belongs to this method and is deleted on failure; after that
        // call nothing here deletes it, not even on an error.
        if (!action || !action->IsValid() || !action->AddObject(mesh, true)) {
            delete action;
            return kErrOutOfMemory;
        }
        if (const int32_t err = CommandHost().PostAction(action))
            return err;
        CommandHost().ObjectCreated(mesh);
    }
    // Reached also when no group qualified; the command then still counts as handled.
    InvalidateViews(false, true);
    if (const int32_t err = CommandHost().MarkModified(1))
        return err;
    NotifyObjectInfoChanged(kInfoAttributes, false);
    return kStatusHandled;
}

// Null statistics stand for the document's own. With onlyWhenHidden a report already on the screen
// is not overwritten. The window is redrawn in either case, even when there is no report dialog.
int32_t CDocWindow::RenderReport_(const SRenderStatistics* statistics, const char* title, bool onlyWhenHidden)
{
    Invalidate(nullptr);
    ForceUpdate();
    if (!reportDialog_)
        return kStatusHandled;
    if (onlyWhenHidden && reportDialog_->Visible())
        return kStatusHandled;
    FillRenderReport(statistics ? *statistics : document_.GetRaytraceParm()->statistics, *reportDialog_,
                     title);
    return kStatusHandled;
}

// option tells whether the message was a transform option; if so its code is returned even when it
// is zero. Zero from this method sends DispatchCommand on to its name tables, and another code
// ends the command.
int32_t CDocWindow::HandleWindowCommand(CUIMessage* message)
{
    bool option = false;
    const int32_t transformed = HandleTransformOption(message, option);
    if (option)
        return transformed;
    // An align code of no command goes no further.
    if (UINameIs(message->IDName(), "align options"))
        return kNoErr;
    if (const int32_t result = HandleViewCommand(message))
        return result;
    return DispatchRenderOptionMessage(optionCommands_, *message);
}

// One command message as DispatchCommand read it: its texts, and the keys as they were when it
// came, so that every handler sees them alike.
struct CDocWindow::SCommand_ {
    // The struct holds bare pointers, so the message must outlast the command that describes it.
    CUIMessage* message;
    const char* name;
    const char* sender;
    const char* group;
    CAppl* appl;
    bool control;
    bool option;
    bool shift;
};

// An empty slot counts as hidden. The index must be one of the EDocChiclet values.
bool CDocWindow::ChicletShown_(int32_t index) const { return chiclets_[index] && chiclets_[index]->Visible(); }

// The steps run in a fixed order and the first to answer ends the command: modality, movie, render
// buttons, window commands, the group's table, the common table and last the create commands.
// Before the tables a nonzero code is an answer; a table handler answers with a filled optional,
// where zero counts too.
int32_t CDocWindow::DispatchCommand(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    CAppl* appl = CAppl::appl_;
    // Without an application all three keys count as up.
    const SCommand_ command{message,
                            message->IDName(),
                            message->IDClass(),
                            message->IDGroup(),
                            appl,
                            appl && appl->ControlDown(),
                            appl && appl->OptionDown(),
                            appl && appl->ShiftDown()};
    const char* name = command.name;
    const char* group = command.group;

    if (UINameIs(command.sender, "CUIHostCanvas") && UINameIs(name, "ModalityChanged")) {
        if (sMenuStatesUpdater)
            (void)sMenuStatesUpdater(this);
        return kStatusHandled;
    }
    const bool windowGroup = UINameIs(group, "doc window");
    // Must come before the tables: the common table has the same name, but only answers it with
    // kNoErr and starts nothing.
    if (windowGroup && UINameIs(name, "render movie")) {
        RenderMovie(UINameIs(command.sender, "wire"));
        return kStatusHandled;
    }
    // Asked whatever the group is, so a render button goes ahead of both the window commands and
    // the tables.
    if (const int32_t handled = HandleRenderButtons(message))
        return handled;
    if (windowGroup)
        if (const int32_t result = HandleWindowCommand(message))
            return result;

    // The group's own element names first, then the names that mean the same in every group; a
    // handler that answers nothing (a hidden chiclet) leaves the message to the create commands.
    using TNames = TUINameTable<TCommandHandler_>;
    // Built at the first call and shared by all windows. The entries are member pointers, which
    // the lookup below calls on the window that got the message.
    static const TNames kDocImage{
        {"attr chiclet", &CDocWindow::AttrChiclet_},
        {"land up chiclet", &CDocWindow::LandChiclet_},
        {"land down chiclet", &CDocWindow::LandChiclet_},
        {"edit chiclet", &CDocWindow::EditChiclet_},
        {"link chiclet", &CDocWindow::LinkChiclet_},
        {"target chiclet", &CDocWindow::TargetChiclet_},
        {"group chiclet", &CDocWindow::GroupChiclet_},
        {"ungroup chiclet", &CDocWindow::UngroupChiclet_},
        {"conboolmesh chiclet", &CDocWindow::ConBoolMeshChiclet_},
        {"conmetaballs chiclet", &CDocWindow::ConMetaballsChiclet_},
        {"instlab chiclet", &CDocWindow::InstLabChiclet_},
        {"patch render", &CDocWindow::PatchRender_},
        {"render report", &CDocWindow::ImageRenderReport_},
    };
    static const TNames kDisplayPalette{
        {"zoom in", &CDocWindow::ZoomButton_},
        {"zoom out", &CDocWindow::ZoomButton_},
        {"plop render mode", &CDocWindow::PlopRenderMode_},
    };
    static const TNames kNetRenderManager{{"render report", &CDocWindow::NetRenderReport_}};
    static const TNames kSaveChanges{
        {"save", &CDocWindow::SaveChangesButton_},
        {"dont save", &CDocWindow::SaveChangesButton_},
        {"save cancel", &CDocWindow::SaveChangesButton_},
    };
    static const TNames kRevertChanges{
        {"revert done", &CDocWindow::RevertDone_},
        {"revert cancel", &CDocWindow::CommandAnswered_},
    };
    // Holds the addresses of the tables above, which is possible because they are static too and
    // stay in place.
    static const TUINameTable<const TNames*> kGroups{
        {"doc image", &kDocImage},
        {"display palette", &kDisplayPalette},
        {"netrender manager", &kNetRenderManager},
        {"save changes", &kSaveChanges},
        {"revert changes", &kRevertChanges},
    };
    // Searched after the group's own table, so a group can give one of these names its own
    // handler, and a handler that declines there still leaves the name to be found here.
    static const TNames kAnyGroup{
        {"hide underground shadows", &CDocWindow::HideUndergroundShadows_},
        {"camera options menu", &CDocWindow::CameraOptionsMenu_},
        {"trackball options menu", &CDocWindow::TrackballOptionsMenu_},
        {"render options menu", &CDocWindow::RenderOptionsMenu_},
        {"2d pict", &CDocWindow::PictureLibraryButton_},
        {"tvn object", &CDocWindow::PosewrightObject_},
        {"render movie", &CDocWindow::CommandAnswered_},
    };
    // With its chiclet hidden, "edit chiclet" in "doc image" reaches EditChiclet_, which gives
    // nullopt unless the window itself sent it; the common table lacks the name, and the message
    // ends in RunCreateCommand_.
    if (const TNames* const* names = kGroups.Find(group))
        if (const TCommandHandler_* handler = (*names)->Find(name))
            if (const std::optional<int32_t> result = (this->**handler)(command))
                return *result;
    if (const TCommandHandler_* handler = kAnyGroup.Find(name))
        if (const std::optional<int32_t> result = (this->**handler)(command))
            return *result;
    return RunCreateCommand_(command);
}

// A filled optional holding zero stops the search, unlike nullopt, and so keeps the name from the
// create commands.
std::optional<int32_t> CDocWindow::CommandAnswered_(const SCommand_&) { return kNoErr; }

// Turns the press into an edit request by renaming the message itself and passing it to the
// window's element. An empty selection, or a first object that is not valid, asks for the object
// attributes.
std::optional<int32_t> CDocWindow::AttrChiclet_(const SCommand_& command)
{
    if (!ChicletShown_(kAttrChiclet))
        return std::nullopt;
    // The first selected object (cameras included), in selection order.
    const C3dObjectTable* selection = document_.Selection().list;
    // Used() is asked first because the entry is dereferenced at once, and an empty table has no
    // entry 0.
    C3dObject* first = selection && selection->Used() ? *selection->GetEntry(0) : nullptr;
    if (first && !first->IsValid())
        first = nullptr;
    command.message->SetIDName(first && first->FamilyCode() == FourCC("camr") ? "edit camera" : "edit objattrs");
    return HoElement() ? HoElement()->Notification(*command.message, HoElement()) : kNoErr;
}

std::optional<int32_t> CDocWindow::LandChiclet_(const SCommand_& command)
{
    // Both land names share this handler, so the name decides which chiclet has to be visible.
    if (!ChicletShown_(UINameIs(command.name, "land up chiclet") ? kLandUpChiclet : kLandDownChiclet))
        return std::nullopt;
    // With Option the selection goes onto the ground, else it lands on what lies below.
    if (command.option) {
        // The manipulators are built on first need, since the next call goes through
        // BoundsManipulation() without another check.
        if (!BoundsManipulation())
            if (const int32_t err = BuildManipulators())
                return err;
        return BoundsManipulation()->SnapToPosition(10);
    }
    // A failure of LandSelection, whatever its code, is passed on as kErrOutOfMemory.
    return LandSelection(this, true) != kNoErr ? kErrOutOfMemory : int32_t(kStatusHandled);
}

std::optional<int32_t> CDocWindow::EditChiclet_(const SCommand_& command)
{
    // A message with the sender "CDocWindow" gets through even when the chiclet is hidden.
    // RunCreateCommand_ posts such a message for a terrain made with Option.
    if (!ChicletShown_(kEditChiclet) && !UINameIs(command.sender, "CDocWindow"))
        return std::nullopt;
    EditSelection();
    return kStatusHandled;
}

std::optional<int32_t> CDocWindow::LinkChiclet_(const SCommand_&)
{
    if (!ChicletShown_(kLinkChiclet))
        return std::nullopt;
    // The drag is shared with TargetChiclet_; the 0 here and the 1 there tell it which of the two
    // was pressed.
    return LinkOrTrackDrag(0);
}

std::optional<int32_t> CDocWindow::TargetChiclet_(const SCommand_&)
{
    if (!ChicletShown_(kTargetChiclet))
        return std::nullopt;
    return LinkOrTrackDrag(1);
}

std::optional<int32_t> CDocWindow::GroupChiclet_(const SCommand_&)
{
    if (!ChicletShown_(kGroupChiclet))
        return std::nullopt;
    const int32_t code = GroupSelection();
    // Success becomes kStatusHandled, because a plain zero would let DispatchUIMessage pass the
    // message on to the base class. The ungroup and "conboolmesh chiclet" handlers do the same.
    return code != kNoErr ? code : int32_t(kStatusHandled);
}

std::optional<int32_t> CDocWindow::UngroupChiclet_(const SCommand_&)
{
    if (!ChicletShown_(kUngroupChiclet))
        return std::nullopt;
    const int32_t code = UngroupSelection();
    return code != kNoErr ? code : int32_t(kStatusHandled);
}

std::optional<int32_t> CDocWindow::ConBoolMeshChiclet_(const SCommand_&)
{
    if (!ChicletShown_(kConBoolMeshChiclet))
        return std::nullopt;
    const int32_t code = ConvertSelectedGroups(CommandHost());
    return code != kNoErr ? code : int32_t(kStatusHandled);
}

std::optional<int32_t> CDocWindow::ConMetaballsChiclet_(const SCommand_&)
{
    if (!ChicletShown_(kConMetaballsChiclet))
        return std::nullopt;
    // Needs no such change of code, as ConvertSelectedMetaballs_ itself ends with kStatusHandled.
    return ConvertSelectedMetaballs_();
}

// Works in two ways: a CInstancingLab opens itself on the selection, while another kind of canvas
// in its place must be set up already and is shown from here.
std::optional<int32_t> CDocWindow::InstLabChiclet_(const SCommand_& command)
{
    if (!ChicletShown_(kInstLabChiclet) || !instancingLab_)
        return std::nullopt;
    CAppl* appl = command.appl;
    // The lab paints onto the first selected object.
    if (auto* lab = dynamic_cast<CInstancingLab*>(instancingLab_)) {
        if (!PrefByte(kPrefMultipleMonitors) && appl)
            appl->HideMenuBar(true);
        const int32_t opened = lab->OpenOnSelection(&document_);
        // kErrGeneric becomes a beep and a handled message, so the caller has no error to report;
        // other codes go back unchanged.
        if (opened == kErrGeneric)
            platform::MessageBeep(0);  // nothing selected to paint on
        return opened == kErrGeneric ? int32_t(kStatusHandled) : opened;
    }
    if (!instancingLab_->IsSetup())
        return std::nullopt;
    // The answer is kept for the end, where it chooses between showing the canvas as a plain
    // window and running it modally.
    const bool elsewhere = instancingLab_->SetCurrentMonitor(PrefByte(kPrefMultipleMonitors) ? 1u : 0u);
    if (const int32_t err = instancingLab_->Setup())
        return err;
    if (!PrefByte(kPrefMultipleMonitors) && appl)
        appl->HideMenuBar(true);
    if (elsewhere)
        instancingLab_->Show(true, false);
    else
        instancingLab_->BeginModal(false);
    return kStatusHandled;
}

// Only notes a request in renderRequest_; no rendering happens here. An x of 0 discards the
// earlier result and starts anew, 1 asks for a start that keeps the progress. Another x, or a
// display not in the image state, requests nothing but is still answered.
std::optional<int32_t> CDocWindow::PatchRender_(const SCommand_& command)
{
    const int32_t x = command.message->XY0().x;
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

std::optional<int32_t> CDocWindow::ImageRenderReport_(const SCommand_&)
{
    // Null stands for the document's own statistics, and false fills the report even when it is
    // already open.
    return RenderReport_(nullptr, document_.GetTitle(), false);
}

// The zoom itself is the window command's; the palette's buttons are always answered.
std::optional<int32_t> CDocWindow::ZoomButton_(const SCommand_&) { return kStatusHandled; }

std::optional<int32_t> CDocWindow::PlopRenderMode_(const SCommand_& command)
{
    // Par2 carries the mode of PatchRectangle_: 0 hides the marquee and 1 shows it.
    return PatchRectangle_(int32_t(command.message->Par2()));
}

std::optional<int32_t> CDocWindow::NetRenderReport_(const SCommand_& command)
{
    const CUIMessage& message = *command.message;
    // Par2 and Par3 carry the addresses of the statistics and the title, so the sender must keep
    // both alive until the message is answered. With true a report that is already open is left as
    // it is.
    return RenderReport_(reinterpret_cast<const SRenderStatistics*>(message.CCFEntryParms::Par2()),
                         reinterpret_cast<const char*>(message.CCFEntryParms::Par3()), true);
}

std::optional<int32_t> CDocWindow::SaveChangesButton_(const SCommand_& command)
{
    // While this flag is set the window declines the answer, and neither the save nor a waiting
    // quit or open is acted on here.
    if (documentFlags_ & kApplicationSaveDialog)
        return std::nullopt;
    return SaveChangesAnswer_(command.name);
}

std::optional<int32_t> CDocWindow::RevertDone_(const SCommand_&)
{
    if (revertChangesDialog_ && revertChangesDialog_->Visible()) {
        if (revertChangesDialog_->Modality() != 0)
            revertChangesDialog_->EndModal();
        revertChangesDialog_->Hide();
    }
    // A copy, because OpenDocument works on the very document that supplies this file.
    const CFileSp spec(document_.GetFileSpec());
    const int32_t result = OpenDocument(*this, spec);
    // The changed mark goes only when the file was read again. The dependants are told after a
    // failure too, and the open's error is returned ahead of theirs.
    if (result == kNoErr)
        documentFlags_ &= ~kDocumentChanged;
    const int32_t told = SendToOwnWindow_("update document dependants", "doc window");
    statusLinesCurrent_ = 0;
    return result != kNoErr ? result : told;
}

std::optional<int32_t> CDocWindow::HideUndergroundShadows_(const SCommand_&)
{
    // Switches between 0 and 1; a value other than 1 becomes 1.
    draw_.hideUndergroundShadows = draw_.hideUndergroundShadows == 1 ? 0 : 1;
    if (ShouldUpdateObjectInfo())
        NotifyObjectInfoChanged(kInfoTransform, false);
    InvalidateViews(false, true);
    return kStatusHandled;
}

std::optional<int32_t> CDocWindow::CameraOptionsMenu_(const SCommand_& command)
{
    // Par2 carries the option's code, and Control is taken as it was when the message came.
    return CameraOptionsCommand(uint32_t(command.message->Par2()), command.control);
}

std::optional<int32_t> CDocWindow::TrackballOptionsMenu_(const SCommand_& command)
{
    return SetCameraMode(*this, uint32_t(command.message->Par2()));
}

std::optional<int32_t> CDocWindow::RenderOptionsMenu_(const SCommand_& command)
{
    const CUIMessage& message = *command.message;
    // The code "ropt" is declined here and goes on to the create commands; other codes are applied
    // with Par3 as their value.
    if (uint32_t(message.CCFEntryParms::Par2()) == FourCC("ropt"))
        return std::nullopt;
    return optionCommands_.ApplyRenderOption(uint32_t(message.CCFEntryParms::Par2()),
                                             int32_t(message.CCFEntryParms::Par3()));
}

std::optional<int32_t> CDocWindow::PictureLibraryButton_(const SCommand_& command)
{
    if (!pictureLibrary_)
        return kNoErr;
    // A failed Setup counts only when the library is not set up from before; then the answer is 1
    // and nothing is shown.
    if (pictureLibrary_->Setup() != kNoErr && !pictureLibrary_->IsSetup())
        return 1;
    // The same name that RunCreateCommand_ tests for in the group "picttextures", so the two texts
    // must stay equal for a chosen picture to make its face.
    pictureLibrary_->opener = "doc window";
    pictureLibrary_->FillGrid(nullptr);
    if (!PrefByte(kPrefMultipleMonitors) && command.appl)
        command.appl->HideMenuBar(true);
    pictureLibrary_->BeginModal(false);
    return kNoErr;
}

std::optional<int32_t> CDocWindow::PosewrightObject_(const SCommand_& command)
{
    // The bridge import: its error is told here, and the command always answers 0.
    if (PosewrightBridge* bridge = PosewrightBridge::sProgramBridge) {
        const int32_t code = SendToPosewright(*bridge, CChoosePosewright::sProgramChooser, true,
                                              [](const char* text) { std::fprintf(stderr, "Quarn: %s\n", text); });
        // kStatusHandled and kStatusCancelled are outcomes, not errors, and so bring up no
        // message.
        if (code != kNoErr && code != kStatusHandled && code != kStatusCancelled && command.appl)
            command.appl->Tell(code);
    }
    return kNoErr;
}

// Runs the creation, then records it from the selection, so a create command must leave exactly
// its new objects selected, as ObjectCreated does. Zero means that nothing was made or that its
// error has been told; kStatusHandled means made and recorded.
int32_t CDocWindow::RunCreateCommand_(const SCommand_& command)
{
    CUIMessage* message = command.message;
    const char* name = command.name;
    CAppl* appl = command.appl;
    // The create commands: the picture library's chosen picture, then the palettes' names.
    bool made = false;
    int32_t code = kNoErr;
    if (UINameIs(command.group, "picttextures") && UINameIs(name, "doc window")) {
        // Without a current picture the message is dropped before a face or an undo action is
        // made.
        if (!gPictLibraryCurrent)
            return kNoErr;
        made = true;
        code = CreatePictureFaceCommand(CommandHost(), message->XY0().x, message->XY0().y);
    } else {
        code = DocRunCreateCommand(CommandHost(), name, message->CCFEntryParms::Par0(), command.control,
                                   command.shift, UICmF(), made);
    }
    // Not a create command: the zero lets DispatchUIMessage offer the message to the base class.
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
    // From here until PostAction each early return has to delete the action, as no one else holds
    // it yet.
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
    // The action is handed over with this call, and nothing below may use or delete it, whatever
    // the answer.
    if (const int32_t err = CommandHost().PostAction(action))
        return err;
    if (UINameIs(name, "terrain") && command.option && UICmF()) {
        // The sender "CDocWindow" makes EditChiclet_ accept the message with its chiclet hidden.
        // It is posted only after PostAction has succeeded, so the creation is recorded before the
        // editor is asked for.
        const CUIMessage edit(CUIMessage::kUIMsgNotify, "edit chiclet", "CDocWindow", "doc image",
                              CUIMessage::kMsgGlobal);
        UICmF()->PostMessageA(edit);
    }
    return kStatusHandled;
}

int32_t CDocWindow::GroupSelection()
{
    return GroupSelectionCommand(CommandHost(), nullptr, nullptr, true);
}

// UngroupChiclet_ calls this without an argument and so takes the default for record from the
// declaration.
int32_t CDocWindow::UngroupSelection(bool record)
{
    return UngroupSelectionCommand(CommandHost(), record);
}
