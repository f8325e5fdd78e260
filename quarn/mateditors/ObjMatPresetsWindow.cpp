// The preset library window itself: its layout and element bindings, the routing of its
// messages, opening (pop-up or modal), placement, the pop-up tracking and closing.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/controls/PresetDialogs.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/mateditors/ObjMatPresets.h"
#include "quarn/view/PreviewObject.h"
#include "quarn/material/MaterialCopy.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/mateditors/PresetElementProcs.h"
#include "quarn/scene/3dObject.h"

namespace {

// Names the layout resource and is also the group by which DispatchUIMessage knows the window's
// own messages.
constexpr char kObjMatPresetsLayout[] = "objmatpresets";
// The window constructed last. It is a plain pointer without ownership, so ForgetCurrent_ has to
// clear it.
CObjMatPresets* gObjMatPresets = nullptr;

// The identity is the window's own address as a number. The canvas's heartbeat runs first and its
// answer is what is returned, so an error of the preview slice is dropped here.
int32_t ObjMatPresetsHeartbeatProc(intptr_t identity, const CCFEntryParms* parms, CCFEntryData* data)
{
    const int32_t answer = CHoCanvas::Heartbeat(identity, parms, data);
    if (auto* window = reinterpret_cast<CObjMatPresets*>(identity); window && !window->PreHeartbeatCheck(parms))
        window->PreviewHeartbeat();
    return answer;
}

CSpoolSys* ObjMatPresetsScratch(CAppl* appl)
{
    return appl ? appl->SpoolEnv() : nullptr;
}

bool ObjMatPresetsInside(const CElement* element, const C2iVector& windowPoint)
{
    if (!element || !element->Visible())
        return false;
    const CiRect r = element->Translate(element->LocalLocation(), nullptr);
    // Left and top belong to the element, right and bottom do not, so a point on the border of two
    // adjoining elements lies in only one of them. A missing or hidden element contains no point.
    return windowPoint.x >= r.left && windowPoint.x < r.right && windowPoint.y >= r.top && windowPoint.y < r.bottom;
}

} // namespace

// Starts out on the material kind; OpenLibrary switches to the kind that is asked for. The scratch
// spool comes from the application and is null without one.
CObjMatPresets::CObjMatPresets(CResourceEnv* env, CUICmFunction* function, CCanvas* owner, CAddPreset* addPreset,
                               CDeletePreset* deletePreset, CAddCategory* addCategory, CDelCategory* deleteCategory,
                               CAppl* appl)
    : CObjMatPresets(kMaterialPresets, ObjMatPresetsScratch(appl), function, env, appl)
{
    owner_ = owner;
    addPreset_ = addPreset;
    deletePreset_ = deletePreset;
    addCategory_ = addCategory;
    deleteCategory_ = deleteCategory;
    gObjMatPresets = this;
    // The noise tables every texture preview evaluates with.
    if (IsValid())
        ResetNoiseStateForProcessors(std::min(GetProcessorCount(), 8u));
}

CObjMatPresets* CObjMatPresets::Current()
{
    return gObjMatPresets;
}

void CObjMatPresets::ForgetCurrent_()
{
    // Taken off the heartbeat first, because the subscribed procedure casts the identity straight
    // back to this window.
    UnsubscribeEditDialogHeartbeat(this, heartbeat_);
    if (grid && gridImage)
        if (auto* element = dynamic_cast<CImElement*>(grid); element && element->Image() == gridImage)
            element->ImResetImage(false, false, false);
    // A newer window may have taken the place meanwhile, and then it stays the current one.
    if (gObjMatPresets == this)
        gObjMatPresets = nullptr;
}

// Loads the layout and finds every element the window works with. The layout must come first,
// since the lookups below search its elements by name. The first missing required part ends the
// set-up with an error, and what was bound until then stays bound.
int32_t CObjMatPresets::BindElements(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kObjMatPresetsLayout))
        return err;
    // Created once; a second call keeps the existing list.
    if (!pictureList && !(pictureList = NewPresetPictureList()))
        return kErrOutOfMemory;
    CHoElement* root = HoElement();
    title_ = FindEditDialogElement<CElement>(root, "preset title");
    auto* gridElement = FindEditDialogElement<CImElement>(root, "preset grid");
    if (!title_ || !gridElement)
        return kErrUnexpectedType;
    grid = gridElement;

    // The cells are the grid's descendants "grid0", "grid1", ... in row order.
    cells.clear();
    // The layout alone decides the number of cells. Counting stops at the first missing name: with
    // "grid0" to "grid11" there are 12 cells, and a "grid13" after a gap would not be found.
    for (int32_t i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "grid%d", int(i));
        CElement* cell = nullptr;
        if (grid->FindByPathName(name, cell) != kNoErr || !cell)
            break;
        SThumbnailCell entry;
        entry.element = cell;
        // Measured from the grid's own corner, which is why CellAt subtracts the grid's position
        // before comparing.
        entry.area = cell->Location();
        cells.push_back(entry);
    }
    if (cells.empty())
        return kErrUnexpectedType;
    // The grid's picture from the file's image "preset grid".
    if (!gridImage)
        if (int32_t err = NewImageInResourceEnv(gridImage, env, "preset grid"))
            return err;
    // Filled with the empty cell's colour before the element shows it.
    gridImage->SetIVs(CImVector(kEmptyCell));
    if (int32_t err = gridElement->SetImage(gridImage, true, true, false, false, false))
        return err;

    struct SBinding {
        const char* name;
        TButtonProc button;
        TKeyProc key;
    };
    // These procedures only turn a press or a key into a message carrying the element's name; what
    // the name does is looked up in Elements_(). Only "ok" and "cancel" also get a key.
    static const SBinding kBindings[] = {
        {"ok", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImOKKey},
        {"cancel", &CUIHostCanvas::DefIxImButton, &CUIHostCanvas::DefIxImCancelKey},
        {"import", &CUIHostCanvas::DefIxImButton, nullptr},
        {"export", &CUIHostCanvas::DefIxImButton, nullptr},
        {"add", &CUIHostCanvas::DefIxImButton, nullptr},
        {"delete", &CUIHostCanvas::DefIxImButton, nullptr},
        {"catadd", &CUIHostCanvas::DefIxImButton, nullptr},
        {"catdelete", &CUIHostCanvas::DefIxImButton, nullptr},
        {"preview options", &PointNotify, nullptr},
        {"preview image", &PointNotify, nullptr},
        {"preset grid", &PointNotify, nullptr},
        {"preset name", &ClickNotify, nullptr},
        {"preset description", &ClickNotify, nullptr},
        {"preset popup", &PointNotify, nullptr},
        {"preset popup menu", &PointNotify, nullptr},
        {"scrollParent", &PointNotify, nullptr},
        {"scroll item", &PointNotify, nullptr},
        {"catscrollParent", &PointNotify, nullptr},
        {"catscroll item", &PointNotify, nullptr},
    };
    for (const SBinding& b : kBindings)
        if (int32_t err = FindSetElementProcs(b.name, b.button, nullptr, b.key))
            return err;
    // The arrows and the thumb of each scroller stand inside its track.
    for (const char* track : {"scrollParent", "catscrollParent"}) {
        CElement* parent = FindEditDialogElement<CElement>(root, track);
        // The part names follow the track's: "catscrollParent" begins with 'c', so its parts are
        // "catscrollUp", "catscrollDown" and "catscrollerParent".
        const std::string prefix = track[0] == 'c' ? "cat" : "";
        struct {
            std::string name;
            TButtonProc button;
        } const parts[] = {{prefix + "scrollUp", &CObjMatPresets::ArrowUpProc},
                           {prefix + "scrollDown", &CObjMatPresets::ArrowDownProc},
                           {prefix + "scrollerParent", &PointNotify}};
        for (const auto& part : parts)
            if (!parent || FindSetDescElementProcs(parent, part.name.c_str(), part.button, nullptr, nullptr) != kNoErr)
                return kErrUnexpectedType;
    }
    if (auto* background = FindEditDialogElement<CImElement>(root, "category background"))
        background->SetImOpacity(0.1f, false);
    else
        return kErrUnexpectedType;

    // The two scrollers; a missing part is a set-up error.
    CElement* thumb = nullptr;
    scrollParent_ = FindEditDialogElement<CElement>(root, "scrollParent");
    scrollUp_ = FindEditDialogElement<CElement>(root, "scrollParent|scrollUp");
    scrollDown_ = FindEditDialogElement<CElement>(root, "scrollParent|scrollDown");
    thumb = FindEditDialogElement<CElement>(root, "scrollParent|scrollerParent");
    catScrollParent_ = FindEditDialogElement<CElement>(root, "catscrollParent");
    catScrollUp_ = FindEditDialogElement<CElement>(root, "catscrollParent|catscrollUp");
    catScrollDown_ = FindEditDialogElement<CElement>(root, "catscrollParent|catscrollDown");
    catThumb_ = FindEditDialogElement<CElement>(root, "catscrollParent|catscrollerParent");
    if (!scrollParent_ || !scrollUp_ || !scrollDown_ || !thumb || !catScrollParent_ || !catScrollUp_ ||
        !catScrollDown_ || !catThumb_ || !FindEditDialogElement<CElement>(root, "scroll item") ||
        !FindEditDialogElement<CElement>(root, "catscroll item"))
        return kErrUnexpectedType;
    // Only the grid's track and thumb are registered as the window's scroller; the category list
    // keeps its parts in members of its own.
    SetScroller(scrollParent_, thumb);
    scrollArrows_[0] = scrollUp_;
    scrollArrows_[1] = scrollDown_;

    for (int32_t i = 0; i < kCategoryRows; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "category text%d", int(i));
        CElement* text = nullptr;
        if (int32_t err = FindGetElementProcs(name, text, &CategoryClick, nullptr, nullptr))
            return err;
        // Each of the kCategoryRows rows must exist and be a text element, so later code can go
        // through the whole array without a gap.
        if (!(categoryTexts_[i] = dynamic_cast<CTxElement*>(text)))
            return kErrUnexpectedType;
    }
    folderLabel_ = FindEditDialogElement<CTxElement>(root, "preset popup");
    // The folder label and the grid state may stay null here, whereas the name and description
    // fields are required.
    gridState_ = FindEditDialogElement<CImElement>(root, "scroll item");
    nameField_ = FindEditDialogElement<CTxElement>(root, "preset name");
    descriptionField_ = FindEditDialogElement<CTxElement>(root, "preset description");
    if (!nameField_ || !descriptionField_)
        return kErrUnexpectedType;
    // Each text field has its hidden native edit from the start.
    if (int32_t err = AttachEditControl(*nameField_, nameEdit_))
        return err;
    if (int32_t err = AttachEditControl(*descriptionField_, descriptionEdit_))
        return err;
    ShowPresetTexts_(false);
    // Optional: without this element previewElement_ is not set here, and EnsurePreviewScene_ then
    // builds no scene and reports no error.
    if (auto* preview = FindEditDialogElement<CImElement>(root, "preview image")) {
        previewElement_ = preview;
        SetPreviewImage(preview->Image());
    }
    // The material the window previews, stores and hands out.
    if (!WorkingMaterial())
        if (C3dMaterial* material = CreateMaterial())
            SetWorkingMaterial(material);
    SetResources(env);
    ReadPresetLists(env);
    // Subscribed last, so that no heartbeat reaches a window whose elements are only partly bound.
    if (!SubscribeEditDialogHeartbeat(this, &ObjMatPresetsHeartbeatProc, heartbeat_))
        return kErrFailedCreation;
    return kNoErr;
}

bool CObjMatPresets::Repaint(const CiRect* rect)
{
    // Nothing to draw while hidden, which counts as success.
    if (!Visible())
        return true;
    return CUIHostCanvas::Repaint(rect);
}

void CObjMatPresets::SaveKindState()
{
    // Stores the scroll position and the category row under the present kind, so that each kind
    // comes back where it was left.
    const uint32_t k = KindSlot_();
    savedFirst_[k] = firstVisible;
    savedRow_[k] = selectedCategory_[k];
}

void CObjMatPresets::SetKind(int32_t kind)
{
    // Must run before kind_ changes, because the slot is chosen by the current kind. If the
    // objects were scrolled to 24, going to the materials and back gives 24 again.
    SaveKindState();
    kind_ = kind;
    const uint32_t k = KindSlot_();
    firstVisible = savedFirst_[k];
    selectedCategory_[k] = savedRow_[k];
}

// ---- Opening, placement and closing --------------------------------------------------------------

C2iVector CObjMatPresets::PlacementFor(const C2iVector& pointer, const CiRect& desktop, int32_t menuBar, bool atPointer)
{
    return PresetWindowPlacement(pointer, desktop, menuBar, atPointer);
}

void CObjMatPresets::PlaceWindow(bool atPointer)
{
    // The window is moved and its lists are filled before Show, so it does not appear at the old
    // place with old content.
    MovePresetWindow(*this, PointerLocation(), atPointer);
    if (ScanPresetFolders() == kNoErr)
        ScanCategories();
    const CTxElement* row = CategoryText(CategoryRow());
    const char* name = row ? row->TxString() : nullptr;
    // Selects the category of the remembered row again by its text. An empty row, as after a scan
    // that found fewer categories, selects nothing.
    if (name && *name)
        SelectCategory(name);
    Show(true);
    ToFront();
    ForceUpdate();
}

void CObjMatPresets::RestoreTrajectoryFlag_()
{
    // Written back only while the saved object is still the one taken from the selection;
    // otherwise the pointer is dropped without being used. Clearing it afterwards makes a second
    // call harmless.
    if (flagSavedFor_ && flagSavedFor_ == firstSelected_)
        C3dObject::SetObjectFlags(0x40, flagSavedFor_, savedTrajectoryFlag_);
    flagSavedFor_ = nullptr;
}

// Shared entry for all three kinds. If the button is still down after a short wait, the window
// acts as a pop-up that ends with the release; otherwise it stays open as a modal window until
// CloseWindow.
int32_t CObjMatPresets::OpenLibrary(int32_t kind)
{
    CCursor::SetCursor(CCursor::kWait);
    SetKind(kind);
    int32_t err = Setup();
    if (!err)
        err = kind == kObjectPresets ? SetupObjectPreview()
              : kind == kMaterialPresets ? SetupMaterialPreview()
                                         : PrepareTexturePreview();
    // Picture 0 is for objects, 1 for materials and 2 for textures. It is left alone if the
    // preview could not be set up.
    if (auto* title = dynamic_cast<CImElement*>(title_); !err && title)
        title->SetImage(uint32_t(kind == kObjectPresets ? 0 : kind == kMaterialPresets ? 1 : 2), false, false,
                        false, true);
    // The arrow comes back before the error is returned, so the wait cursor does not remain after
    // a failure.
    CCursor::SetCursor(CCursor::kArrow);
    if (err)
        return err;
    BeginModal(false);
    // Ten ticks are about a sixth of a second, the time that tells a click from a press that is
    // held.
    DelayTicks(10);
    if (ButtonStillDown()) {
        PlaceWindow(true);
        // While this is set DispatchUIMessage passes repeat as false, so a scroll arrow does not
        // start a stepping loop of its own inside the tracking.
        popUpMode_ = true;
        const int32_t result = TrackPopUp();
        popUpMode_ = false;
        return result;
    }
    PlaceWindow(false);
    popUpMode_ = false;
    return kStatusHandled;
}

int32_t CObjMatPresets::CellAt(const C2iVector& windowPoint) const
{
    if (!grid)
        return -1;
    const CiRect g = grid->Location();
    // With the grid at (20, 140) the window point (90, 150) becomes (70, 10), which lies in a cell
    // reaching from x = 64 to x = 128. A point in a gap between the cells gives -1.
    const C2iVector local(windowPoint.x - g.left, windowPoint.y - g.top);
    for (size_t i = 0; i < cells.size(); ++i) {
        const CiRect& r = cells[i].area;
        if (local.x >= r.left && local.x < r.right && local.y >= r.top && local.y < r.bottom)
            return int32_t(i);
    }
    return -1;
}

// Follows the held pointer, and the area under it decides each pass: scroll, change the category
// or pick a preset. What is selected at the moment of release is applied.
int32_t CObjMatPresets::TrackPopUp()
{
    CHoElement* root = HoElement();
    if (!root)
        return kErrNotFound;
    const int32_t height = root->Location().Height();
    int32_t lastCell = -1;
    C2iVector desktop;
    while (TrackPointer(desktop)) {
        const C2iVector p = root->FulcrumDesktopToLocal(desktop);
        const bool parentShown = scrollParent_ && scrollParent_->Visible();
        bool pickedCell = false;
        // The zone goes beyond the arrow itself: everything above y = 136 scrolls up, also above
        // the window. In a window 500 high everything from y = 450 scrolls down. Each pass moves
        // one step, so repeat is false and the loop does the repeating.
        if (ObjMatPresetsInside(scrollUp_, p) || p.y < 136) {
            if (parentShown)
                ScrollGridRows(false, false);
        } else if (ObjMatPresetsInside(scrollDown_, p) || p.y >= height - 50) {
            if (parentShown)
                ScrollGridRows(true, false);
        } else if (!ObjMatPresetsInside(grid, p)) {
            for (int32_t row = 0; row < kCategoryRows; ++row) {
                CTxElement* text = categoryTexts_[row];
                // The row already selected is passed over, or its category would be selected again
                // on every pass while the pointer rests there.
                if (!ObjMatPresetsInside(text, p) || row == CategoryRow())
                    continue;
                // A new category starts at its top; the old scroll position could lie beyond its
                // last preset.
                firstVisible = 0;
                SelectCategory(text->TxString() ? text->TxString() : "");
                SaveKindState();
                break;
            }
        } else {
            const int32_t cell = CellAt(p);
            // Cells show presets from firstVisible on: with firstVisible 24, cell 5 stands for
            // preset 29. Cells after the last preset are not picks.
            if (cell >= 0 && firstVisible + cell < int32_t(presets.size())) {
                pickedCell = true;
                // The work is done only when the pointer enters another cell, not on every pass.
                if (cell != lastCell) {
                    lastCell = cell;
                    ClickPresetGrid(cell, false, false);
                    for (size_t i = 0; i < cells.size(); ++i)
                        DrawCellFrame(i, false);
                    if (grid)
                        grid->Invalidated(true);
                }
            }
        }
        if (!pickedCell) {
            // Leaving the presets drops the selection, so a release over an arrow, a category or
            // outside applies nothing. Resetting lastCell lets the same cell be picked again when
            // the pointer returns.
            ClearSelection();
            for (size_t i = 0; i < cells.size(); ++i)
                DrawCellFrame(i, false);
            lastCell = -1;
        }
    }
    EndModal();
    Hide(true);
    // The object's flag is put back before the preset is applied, while firstSelected_ is still
    // the object it was saved for.
    RestoreTrajectoryFlag_();
    int32_t err = kNoErr;
    // Id 0 means that nothing was picked. This has to happen before the selection is cleared and
    // the library closed below. Texture presets are not applied on this path.
    if (CurrentPresetId() != 0 && kind_ != kTexturePresets)
        err = ApplyPreset();
    libraryChanged_ = true;
    ClearSelection();
    library_ = nullptr;
    openLibrary_.reset();
    return err;
}

void CObjMatPresets::RegisterMaterialRequester(const char* name, C3dMaterial* material, uint8_t* changed)
{
    // A null name empties the tag, which ReplyToRequester reads as no requester; CloseWindow ends
    // a registration by passing three nulls.
    pickTag = name ? name : "";
    requesterMaterial = material;
    // Only one requester is registered at a time, so asking for a material drops a texture asked
    // for earlier, and the other way round.
    pickTexture = nullptr;
    // The pointer is kept and written through when the window closes, so the requester's variable
    // must live until then.
    requesterChanged = changed;
    // The library of what is asked for, starting from the requester's own.
    if (!material)
        return;
    // The requester's material is copied, not edited: changes stay in the working material until
    // CopyToRequester.
    if (kind_ != kMaterialPresets)
        SetKind(kMaterialPresets);
    if (WorkingMaterial())
        WorkingMaterial()->CopyFrom(*material);
}

void CObjMatPresets::RegisterTextureRequester(C3dTexture* texture, const char* name, uint8_t* changed)
{
    pickTag = name ? name : "";
    requesterMaterial = nullptr;
    pickTexture = texture;
    requesterChanged = changed;
    if (!texture)
        return;
    if (kind_ != kTexturePresets)
        SetKind(kTexturePresets);
    // Goes from the requester's texture into the window's own one, so the library starts with the
    // values the requester has now.
    if (Texture())
        texture->CopyValuesTo(Texture());
}

int32_t CObjMatPresets::CopyToRequester(C3dMaterial* target)
{
    C3dMaterial* chosen = WorkingMaterial();
    // A texture requester leaves the target null, so the call does nothing then and reports
    // success. Copying a material onto itself is ruled out too.
    if (!target || !chosen || target == chosen)
        return kNoErr;
    int32_t keyed = kNoErr;
    // When this answers true it has dealt with the copy, and keyed holds its result; only
    // otherwise are the channels copied plainly.
    if (CopyAtDocumentTime_(*target, keyed))
        return keyed;
    return target->CopyChannels(*chosen);
}

int32_t CObjMatPresets::HandleGridPress(CUIMessage* message)
{
    const CiRect g = grid ? grid->Location() : CiRect();
    // The message counts from the grid's corner while CellAt expects a window point and subtracts
    // that corner again: a press at (70, 10) in a grid at (20, 140) is passed as (90, 150).
    const int32_t cell = CellAt(C2iVector(message->XY1().x + g.left, message->XY1().y + g.top));
    // Text being typed is committed while the preset it was typed for is still the current one;
    // the click below may change that.
    CommitTextEdits();
    CAppl* appl = appl_;
    // Without an application both keys count as up, which makes it a plain click. A press between
    // the cells passes -1 on.
    const int32_t err = ClickPresetGrid(cell, appl && appl->ControlDown(), appl && appl->ShiftDown());
    // The chosen preset's texts; without a description both are hidden.
    if (CurrentPresetId() == 0 || ShowDescription(CurrentPresetId(), nullptr) != kNoErr)
        ShowPresetTexts_(false);
    for (size_t i = 0; i < cells.size(); ++i)
        DrawCellFrame(i, false);
    if (grid)
        grid->Invalidated(true);
    return err ? err : kStatusHandled;
}

// The order matters: the undo message must go out while the requester's material is still
// unchanged, and the reply only after the copy and the changed mark are in place. Without a tag
// nobody asked and nothing is sent.
int32_t CObjMatPresets::ReplyToRequester()
{
    if (pickTag.empty())
        return kNoErr;
    // Both messages go to every window of the command function: the requester is another window.
    const auto send = [this](const CUIMessage& message) {
        if (UICmF())
            UICmF()->SendUIMessage(&message);
        else if (HoElement())
            HoElement()->Notification(message, HoElement());
    };
    CUIMessage undo(CUIMessage::kUIMsgNotify, "record undo", "", pickTag.c_str(), CUIMessage::kMsgLocal);
    send(undo);
    CopyToRequester(requesterMaterial);
    if (requesterChanged)
        *requesterChanged = 1;
    CUIMessage reply(CUIMessage::kUIMsgNotify, pickTag.c_str(), "", kObjMatPresetsLayout, CUIMessage::kMsgLocal);
    send(reply);
    // Cleared last, since both messages are built from the tag's characters.
    pickTag.clear();
    return kStatusHandled;
}

// Common end for "ok" and "cancel" of the modal window. The choice is handed over first, while the
// library, the loaded preset and the selection still exist; then all of these are let go.
int32_t CObjMatPresets::CloseWindow(bool ok)
{
    EndModal();
    Hide(true);
    RefreshMenuBarAfterDialog();
    RestoreTrajectoryFlag_();
    int32_t err = kNoErr;
    if (ok) {
        libraryChanged_ = true;
        CommitTextEdits();
        // A requester goes first: its answer replaces applying the preset to the document.
        if (!pickTag.empty())
            ReplyToRequester();
        else if (kind_ != kTexturePresets && CurrentPresetId() != 0)
            err = ApplyPreset();
    } else if (requesterMaterial && requesterChanged) {
        *requesterChanged = 0;
    }
    ReleaseObjectPreview();
    if (previewScene) {
        // Read before the preview lets go of what it shows, so that the next material preview
        // starts with the same shape.
        if (kind_ == kMaterialPresets && previewScene->ShapeCode())
            rememberedShape = previewScene->ShapeCode();
        // The preview lets go of the document's objects while the window is closed.
        previewScene->SetPreviewedObject(nullptr, false);
        StopPreviewRender();
        previewScene->ReleaseObjects();
        previewScene->SetTarget(nullptr);
    }
    // Needed after "ok" as well, because ReplyToRequester clears only the tag and leaves the
    // requester's pointers set.
    RegisterMaterialRequester(nullptr, nullptr, nullptr);
    ClearSelection();
    library_ = nullptr;
    openLibrary_.reset();
    // Even a close without error answers kStatusHandled, so the message counts as consumed.
    return err ? err : kStatusHandled;
}

// ---- Messages -----------------------------------------------------------------------------------

int32_t CObjMatPresets::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return kNoErr;
    const bool notify = message->MsgType() == CUIMessage::kUIMsgNotify;
    // A message without a group is accepted as the window's own too.
    const bool own = notify && (message->GroupEqual(kObjMatPresetsLayout) || !*message->IDGroup());
    // The palettes' buttons that open the library on a kind, from any group.
    static const TUINameTable<int32_t> kOpeners{
        {"create plopup", kObjectPresets},
        {"edit plopup", kMaterialPresets},
        {"texture presets", kTexturePresets},
    };
    // Comes before the tests for visibility, because these messages are what opens the hidden
    // window.
    if (notify)
        if (const int32_t* kind = kOpeners.Find(message->IDName()))
            return OpenLibrary(*kind);
    // A name found in the table is dealt with here and does not reach the canvas; other names go
    // on to it below. A hidden window passes nothing on.
    if (own && Visible())
        if (const TElement_* element = Elements_().Find(message->IDName()))
            return (*element)(*this, *message, !popUpMode_);
    if (!Visible())
        return kNoErr;
    return CUIHostCanvas::DispatchUIMessage(message);
}

// The window's own elements, each bound once to what it does; repeat is whether a held button
// goes on stepping.
const TUINameTable<CObjMatPresets::TElement_>& CObjMatPresets::Elements_()
{
    // Built once and shared by every window: the lambdas capture nothing and are given the window
    // at each call.
    static const TUINameTable<TElement_> elements{
        {"ok", [](CObjMatPresets& w, CUIMessage&, bool) { return w.CloseWindow(true); }},
        {"cancel", [](CObjMatPresets& w, CUIMessage&, bool) { return w.CloseWindow(false); }},
        {"scrollUp",
         [](CObjMatPresets& w, CUIMessage&, bool repeat) {
             w.ScrollGridRows(false, repeat);
             return int32_t(kStatusHandled);
         }},
        {"scrollDown",
         [](CObjMatPresets& w, CUIMessage&, bool repeat) {
             w.ScrollGridRows(true, repeat);
             return int32_t(kStatusHandled);
         }},
        {"catscrollUp",
         [](CObjMatPresets& w, CUIMessage&, bool repeat) {
             w.ScrollCategories(false, repeat);
             return int32_t(kStatusHandled);
         }},
        {"catscrollDown",
         [](CObjMatPresets& w, CUIMessage&, bool repeat) {
             w.ScrollCategories(true, repeat);
             return int32_t(kStatusHandled);
         }},
        {"preset name", [](CObjMatPresets& w, CUIMessage& m, bool) { return w.BeginTextEdit(m.IDName()); }},
        {"preset description", [](CObjMatPresets& w, CUIMessage& m, bool) { return w.BeginTextEdit(m.IDName()); }},
        {"scroll item", &CObjMatPresets::ScrollItem_},
        {"catscroll item", &CObjMatPresets::ScrollItem_},
        {"scrollParent", [](CObjMatPresets& w, CUIMessage& m, bool) { return w.PageGrid(m.XY1()); }},
        {"catscrollParent", [](CObjMatPresets& w, CUIMessage& m, bool) { return w.PageCategories(m.XY1()); }},
        {"scrollerParent",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             const int32_t answer = w.DragGridThumb();
             // Success is turned into kStatusHandled here and in similar entries, so that a
             // handled press is not taken for one nobody wanted.
             return answer == kNoErr ? int32_t(kStatusHandled) : answer;
         }},
        {"catscrollerParent",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             w.DragCategoryThumb();
             return int32_t(kStatusHandled);
         }},
        {"preset popup", [](CObjMatPresets& w, CUIMessage&, bool) { return w.ChooseFolder(); }},
        {"preset popup menu", [](CObjMatPresets& w, CUIMessage&, bool) { return w.ChooseFolder(); }},
        {"preview options",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             const int32_t err = w.PreviewOptions(w.PointerLocation());
             return err ? err : int32_t(kStatusHandled);
         }},
        {"preview image",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             const int32_t err = w.PressPreview(w.PointerLocation());
             return err ? err : int32_t(kStatusHandled);
         }},
        {"add", [](CObjMatPresets& w, CUIMessage&, bool) { return w.OfferNewPreset(); }},
        {"delete", [](CObjMatPresets& w, CUIMessage&, bool) { return w.DeletePresets(); }},
        {"import",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             // Import and export work on stored presets, so text still being typed is committed
             // first.
             w.CommitTextEdits();
             return w.ImportFile(nullptr);
         }},
        {"export",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             w.CommitTextEdits();
             return w.ExportFile();
         }},
        {"catadd",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             std::string name;
             // A dialog that was dismissed still counts as handled and adds nothing.
             return w.AskCategoryName(name) ? w.AddCategory(name) : int32_t(kStatusHandled);
         }},
        {"catdelete",
         [](CObjMatPresets& w, CUIMessage&, bool) {
             // Without an open library, or with a protected preset in the category, there is only
             // a beep and the question is not asked.
             if (!w.Library() || w.ProtectedPresetName()) {
                 w.Beep();
                 return int32_t(kStatusHandled);
             }
             return w.ConfirmDelete("delete category") ? w.DeleteCategory() : int32_t(kStatusHandled);
         }},
        {"category",
         [](CObjMatPresets& w, CUIMessage& m, bool) {
             // Same steps as a category picked in TrackPopUp: back to the top, select, then save,
             // so that the kind remembers the new row. The category's name arrives as the
             // message's class.
             w.firstVisible = 0;
             const int32_t err = w.SelectCategory(m.IDClass());
             w.SaveKindState();
             return err ? err : int32_t(kStatusHandled);
         }},
        {"preset grid", [](CObjMatPresets& w, CUIMessage& m, bool) { return w.HandleGridPress(&m); }},
    };
    return elements;
}

int32_t CObjMatPresets::ScrollItem_(CObjMatPresets& window, CUIMessage& message, bool repeat)
{
    // Serves both "scroll item" and "catscroll item", so the element is looked up by the message's
    // own name. While it is hidden the press is swallowed.
    CElement* item = FindEditDialogElement<CElement>(window.HoElement(), message.IDName());
    return item && item->Visible() ? window.ScrollGridCells(message.XY1(), repeat) : int32_t(kStatusHandled);
}

// ---- The platform -------------------------------------------------------------------------------

bool CObjMatPresets::TrackPointer(C2iVector& desktop)
{
    return EditDialogTrackPointer(desktop);
}

C2iVector CObjMatPresets::PointerLocation() const
{
    return EditDialogPointer();
}

void CObjMatPresets::DelayTicks(uint32_t ticks)
{
    // A tick is 1/60 second: 10 ticks are 166666 microseconds. The product is formed in 64 bits,
    // as 32 bits would overflow from 4295 ticks on.
    std::this_thread::sleep_for(std::chrono::microseconds(int64_t(ticks) * 1000000 / 60));
}

intptr_t CObjMatPresets::TrackFolderMenu(CMenu& menu)
{
    return TrackPresetFolderMenu(menu, PointerLocation(), DestWindow());
}

int32_t CObjMatPresets::ChooseFolder()
{
    if (libraryFolders.empty() || !scratch_)
        return kStatusHandled;
    CMenu folders{CMenuCreation(scratch_)};
    if (!FillPresetFolderMenu(folders, libraryFolders, CurrentFolder()))
        return kErrOutOfMemory;
    const intptr_t chosen = TrackFolderMenu(folders);
    // Menu results count from 1 and 0 means that nothing was chosen, so with 3 folders only 1 to 3
    // are accepted; choosing 3 selects folder index 2 below.
    if (chosen <= 0 || chosen > intptr_t(libraryFolders.size()))
        return kStatusHandled;
    SetCurrentFolder(int32_t(chosen - 1));
    // The offset belonged to the former folder's list, which may have been longer.
    categoryOffset_ = 0;
    if (ScanPresetFolders() == kNoErr)
        ScanCategories();
    SelectFirstCategory_();
    return kStatusHandled;
}

bool CObjMatPresets::ButtonStillDown()
{
    // TrackPointer answers whether the button is held; the position it also delivers is not needed
    // here.
    C2iVector ignored;
    return TrackPointer(ignored);
}
