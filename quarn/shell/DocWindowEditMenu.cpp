// The document window's edit menu beyond undo and redo: cut, copy, paste and clear of the
// selection, select all, deselect all and invert, and the transform clipboard (copy the first
// selected object's place, size and turn; paste them onto the selection as one undo step) and
// the material put aside (copied from the first selected object, pasted into the selection).

#include "quarn/shell/DocWindow.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "quarn/edit/MaterialAction.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SceneHelpers.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/SelectionCommandDispatch.h"

namespace {

// Carries out edit-menu codes for the document window: a code goes to HandleMenuCommand first, and
// the switch sees it only when that call does not claim it. Two clipboards persist in the window
// between commands: transformClipboard_ holds a centre, an extent and angles, while currentEntity_
// can hold a copied material. The pastes from both record an object in an undo action before
// changing it, then give the action to the undo manager. Cut, clear and the pastes finish by
// invalidating the views and marking the window changed.
constexpr int32_t kEditMenuModifiedReason = 1;
constexpr int32_t kEditMenuSelectionReason = 2;
constexpr int32_t kEditMenuMaterialReason = 4;
constexpr uint32_t kEditMenuHidden = 0x4;  // main flag: not shown, not reached by a group

// The middle of the world box, not the object's own origin. Copy and paste of a transform both
// measure with it, so the two centres can be compared; a box from x = 2 to x = 6 gives 4.
C3dVector EditMenuBoundsCentre(C3dObject& object)
{
    const SBoundingBox& b = object.WorldBounds();
    return C3dVector((b.min.x + b.max.x) * 0.5, (b.min.y + b.max.y) * 0.5, (b.min.z + b.max.z) * 0.5);
}

} // namespace

int32_t CDocWindow::DeselectAll()
{
    ClearSelection(document_.Selection());
    InvalidateViews(false, true);
    if (ShouldUpdateObjectInfo())
        NotifySelectionChanged(kEditMenuSelectionReason, true);
    return kNoErr;
}

// An unknown code returns kNoErr, the same value that several completed commands give, so the
// result alone does not tell whether the code was recognised.
int32_t CDocWindow::ExecuteEditCommand(uint32_t code)
{
    int32_t result = kNoErr;
    if (HandleMenuCommand(code, result))
        return result;
    C3dObjectTable& selection = document_.SelectionTable();
    switch (code) {
    case kMenuCut:
    case kMenuCopy:
    case kMenuClear: {
        statusLinesCurrent_ = 0;
        RunSelectionMenuCommand(CommandHost(), code, result);
        // Copy changes nothing in the document and stops here. A cut or clear stops too on any
        // result but kNoErr, before the document is marked modified.
        if (code == kMenuCopy || result != kNoErr)
            return result;
        InvalidateViews(false, true);
        CommandHost().MarkWindowChanged();
        if (const int32_t err = CommandHost().MarkModified(kEditMenuSelectionReason))
            return err;
        return code == kMenuClear ? int32_t(kStatusHandled) : kNoErr;
    }
    case kMenuPaste: {
        statusLinesCurrent_ = 0;
        result = document_.Paste();
        // Runs even when the paste failed, so whatever it left behind is still redrawn; only the
        // modified mark below is reserved for success.
        InvalidateViews(false, true);
        CommandHost().MarkWindowChanged();
        if (result == kNoErr)
            result = CommandHost().MarkModified(kEditMenuSelectionReason);
        return result;
    }
    case kMenuSelectAll:
        if (displayFlags_ & kDocStateImage) {
            // In the image view the patch becomes the whole image.
            if (patchMarquee_)
                patchMarquee_->Hide(true);
            if (CDocSettings* settings = document_.GetDocSettings(); settings && settings->Record()) {
                SDocSettings& s = *settings->Record();
                // The patch is stored as edges: a render size of 640 by 480 gives top 0, left 0,
                // bottom 480, right 640.
                s.renderTop = 0, s.renderLeft = 0, s.renderBottom = s.renderHeight, s.renderRight = s.renderWidth;
            }
            Invalidate(nullptr);
            // Progress counted for the old patch does not apply to the new one.
            document_.GetRaytraceParm()->ResetProgress();
            return kNoErr;
        }
        return SelectAll();
    case kMenuDeselectAll:
        return DeselectAll();
    case kMenuInvertSelection:
        return InvertSelection();
    case kMenuCopyTransform: {
        C3dObject* first = selection.Used() > 0 ? *selection[0] : nullptr;
        // With nothing selected the earlier clipboard stays as it was.
        if (!first)
            return kNoErr;
        STransformClipboard& c = transformClipboard_;
        c.centre = EditMenuBoundsCentre(*first);
        c.extent = first->GetScaledExtent();
        first->CurrentRotationAngles(c.rotation);
        // Cleared before the camera test, so angles left by an earlier camera copy are not used
        // after copying some other object.
        c.hasCamera = 0;
        if (auto* camera = dynamic_cast<C3dCamera*>(first)) {
            c.cameraAngles = C3dVector(camera->pitch, camera->yaw, camera->roll);
            c.hasCamera = 1;
        }
        c.filled = 1;
        return kNoErr;
    }
    case kMenuPasteTransform: {
        const STransformClipboard& c = transformClipboard_;
        if (!c.filled || selection.Used() == 0)
            return kNoErr;
        auto* action = new (std::nothrow) CMatrixAction(&document_);
        if (!action)
            return kErrOutOfMemory;
        // Each object is recorded before the second loop changes the first one. Running out of
        // memory here therefore leaves the scene untouched, and deleting the action is all the
        // cleanup needed. Other results of AddObject do not stop the paste.
        for (uint32_t i = 0; i < selection.Used(); ++i)
            if (C3dObject* o = *selection[i]; o && action->AddObject(o, false) == kErrOutOfMemory) {
                delete action;
                return kErrOutOfMemory;
            }
        const bool animating = document_.AnimationMode();
        // Read once, so the keys of the whole selection share one time.
        const double now = document_.CurrentKeyTime();
        for (uint32_t i = 0; i < selection.Used(); ++i) {
            C3dObject* o = *selection[i];
            if (!o)
                continue;
            auto* camera = dynamic_cast<C3dCamera*>(o);
            // The size first: fitting rebuilds the frame from the turn it has.
            o->FitObjectToBox(c.extent);
            // A camera takes angles only from a copied camera; otherwise it keeps its turn but is
            // still fitted and moved. Other objects take the copied rotation, even one that came
            // from a camera.
            if (camera && c.hasCamera) {
                // The copied pitch is pasted with its sign turned, as the camera dialog reads it.
                camera->roll = c.cameraAngles.z;
                camera->ApplyBank();
                camera->yaw = c.cameraAngles.y;
                camera->pitch = -c.cameraAngles.x;
                camera->UpdateOrientation();
            } else if (!camera) {
                o->ReapplyPlacement(c.rotation);
            }
            // Measured again after fitting and turning, since both can shift the box. With a
            // copied centre at x = 10 and the box now centred at 7, the object moves by +3.
            // Several selected objects all end up on the same centre.
            const C3dVector at = EditMenuBoundsCentre(*o);
            o->OffsetPosition(C3dVector(c.centre.x - at.x, c.centre.y - at.y, c.centre.z - at.z), false, false);
            o->NotifyChanged(C3dObject::NextSerial(), 7);
            // Keys are written after the final move, so they hold the pasted placement. A camera
            // uses one call of its own, other objects one call for each channel from 2 to 6.
            if (animating) {
                uint8_t changed = 0;
                if (camera)
                    camera->AutoRecordKeys(&now, &changed, 1, 0);
                else
                    for (int32_t channel = 2; channel <= 6; ++channel)
                        o->SetKeyAtTime(&now, &changed, channel);
            }
        }
        if (animating)
            document_.Clock().ExtendDurationToCurrent();
        // Has to follow the last edit and precede posting, so that the action sees the finished
        // state.
        action->CaptureChangedChannels();
        if (const int32_t err = document_.UndoManager().PostAction(action))
            return err;
        InvalidateViews(true, true);
        CommandHost().MarkWindowChanged();
        return CommandHost().MarkModified(kEditMenuModifiedReason);
    }
    case kMenuCopyMaterial: {
        // The window keeps the copied material that comes back (it may have just been made).
        C3dMaterial* copied = dynamic_cast<C3dMaterial*>(currentEntity_);
        C3dMaterial* const before = copied;
        const int32_t result = CopySelectedMaterial(copied);
        // CopySelectedMaterial replaces the pointer only when it was null. The new material is
        // kept even if filling it then failed.
        if (copied != before)
            SetCurrentEntity(copied);
        return result == kNoErr ? int32_t(kStatusHandled) : result;
    }
    case kMenuPasteMaterial: {
        auto* source = dynamic_cast<C3dMaterial*>(currentEntity_);
        // Used when the current entity is absent or is not a material; a material there that is
        // not valid does not fall back to this one.
        if (!source)
            source = dynamic_cast<C3dMaterial*>(currentMaterial_);
        if (!source || !source->IsValid())
            return kStatusHandled;
        statusLinesCurrent_ = 0;
        auto* action = new (std::nothrow) CMaterialAction(&document_);
        if (!action)
            return kErrOutOfMemory;
        int32_t err = kNoErr;
        // The first error ends the loop, but objects already changed stay in the action, which is
        // still posted so that they can be undone.
        for (uint32_t i = 0; i < selection.Used() && err == kNoErr; ++i)
            err = ApplyMaterial(*selection[i], source, *action);
        // An action that recorded nothing is deleted here, which avoids an empty undo step. An
        // error from applying takes precedence over one from posting.
        if (action->objects.Used() == 0)
            delete action;
        else if (const int32_t posted = document_.UndoManager().PostAction(action); posted && !err)
            err = posted;
        InvalidateViews(false, true);
        CommandHost().MarkWindowChanged();
        NotifyObjectInfoChanged(kEditMenuMaterialReason, false);
        return err ? err : int32_t(kStatusHandled);
    }
    default:
        return kNoErr;
    }
}

int32_t CDocWindow::InvertSelection()
{
    // The leading :: is needed: without it the name finds this method, which takes no argument.
    const int32_t result = ::InvertSelection(document_.Selection());
    InvalidateViews(false, true);
    if (ShouldUpdateObjectInfo())
        NotifySelectionChanged(kEditMenuSelectionReason, true);
    return result;
}

int32_t CDocWindow::SelectAll()
{
    SelectAllObjects(document_.Selection());
    InvalidateViews(false, true);
    if (ShouldUpdateObjectInfo())
        NotifySelectionChanged(kEditMenuSelectionReason, true);
    return kNoErr;
}

// A null pointer passed in asks for a new material, and the caller keeps what comes back. kNoErr
// does not prove that anything was copied: an empty selection gives it too.
int32_t CDocWindow::CopySelectedMaterial(C3dMaterial*& copied)
{
    C3dObjectTable& selection = document_.SelectionTable();
    if (selection.Used() == 0)
        return kNoErr;
    C3dObject* first = *selection[0];
    if (!first || !first->IsValid())
        return kStatusHandled;
    // A group gives the material of its first leaf member.
    if (first->TypeCode() == FourCC("grou")) {
        first = FirstLeafObject(first);
        if (!first || !first->IsValid())
            return kStatusHandled;
    }
    // The copied material is made once and filled again by every later copy (an object without
    // a material leaves it as it is: a new one then stays unfilled).
    if (!copied) {
        if (const int32_t err = CreateMaterialRef(&copied))
            return err;
        if (!copied)
            return kNoErr;
    }
    if (!copied->IsValid())
        return kNoErr;
    auto* material = dynamic_cast<C3dMaterial*>(first->Material());
    if (material && material->IsValid())
        if (const int32_t err = copied->CopyFrom(*material))
            return err;
    return kNoErr;
}

// Copies values into the material the object already has instead of sharing the source, so later
// changes to the source do not spread. Groups are walked recursively and cameras skipped. The
// hidden flag is tested on group children only, so a hidden object that is itself selected is
// still changed.
int32_t CDocWindow::ApplyMaterial(C3dObject* object, const C3dMaterial* material, CMaterialAction& action)
{
    if (!object || !object->IsValid() || object->FamilyCode() == FourCC("camr"))
        return kNoErr;
    if (object->TypeCode() == FourCC("grou")) {
        for (uint32_t i = 0; i < object->CountChildren(false); ++i)
            if (C3dObject* child = object->GetChild(i); child && !(child->Flags() & kEditMenuHidden))
                if (const int32_t err = ApplyMaterial(child, material, action))
                    return err;
        return kNoErr;
    }
    auto* own = dynamic_cast<C3dMaterial*>(object->Material());
    // An object whose own material is the source needs no copy and is kept out of the undo action.
    if (!own || own == material)
        return kNoErr;
    // Must come before CopyFrom, while the old values are still there to record.
    if (const int32_t err = action.RecordObject(object, true))
        return err;
    if (const int32_t err = own->CopyFrom(*material))
        return err;
    own->SetPreviewStale(1);
    object->SetPreviewStale(1);
    return kNoErr;
}

