/*
 * Turns mouse gestures on an object's points into moves of a vertex or of the object's origin. A
 * press works out the point's world position and starts a drag on a plane; each later move reads
 * the axis keys again, tracks the pointer and adds the resulting world step to the current
 * position. The origin handle wraps this in an undo action that is made at the press, held by the
 * handle and handed to the document's undo manager at mouse-up. The dragging and changed flags
 * carry the state of the gesture between these calls.
 */
#include "quarn/edit/GrabHandle.h"

#include <algorithm>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"

const SAxisKeyBinding* CVertexHandle::sAxisKeys = nullptr;
int32_t CVertexHandle::sAxisSpace = CDragTranslation::kWorldSpace;

namespace {

// Stands in when no window has set its keys, so that SetAxisFromKeys is handed a full table of
// kAxisKeyCount empty entries and not a null pointer.
const SAxisKeyBinding kGrabHandleNoAxisKeys[CDragTranslation::kAxisKeyCount] = {};

bool GrabHandleShiftDown()
{
    return HostKeyHeld(EHostKey::kShift);
}

bool GrabHandleControlDown()
{
    return HostKeyHeld(EHostKey::kControl);
}

} // namespace

CGrabHandle* CVertexHandle::CopyInto(CGrabHandle* target) const
{
    if (!target)
        target = new (std::nothrow) CVertexHandle;
    if (!target)
        return nullptr;
    CGrabHandle::CopyInto(target);
    // A target of another handle class gets just the base part copied above.
    if (auto* v = dynamic_cast<CVertexHandle*>(target)) {
        v->object = object;
        v->vertex = vertex;
        // The drag's state, not its object list.
        v->drag.anchor = drag.anchor;
        v->drag.planeNormal = drag.planeNormal;
        v->drag.view = drag.view;
        v->drag.axisMode = drag.axisMode;
        v->drag.space = drag.space;
        v->drag.referenceObject = drag.referenceObject;
        v->drag.previousMouse = drag.previousMouse;
        v->drag.currentMouse = drag.currentMouse;
        v->dragging = dragging;
    }
    return target;
}

void CVertexHandle::TrackAxisKeys_()
{
    // Runs at the press and again on each move, so an axis key pressed or let go in mid-drag
    // changes the axis and the pointer shape from that move on.
    drag.SetAxisFromKeys(sAxisKeys ? sAxisKeys : kGrabHandleNoAxisKeys);
    CCursor::SetCursor(drag.axisMode != CDragTranslation::kFree ? kCursorAxis : kCursorFree);
}

void CVertexHandle::BeginDrag_(C3dDraw& view, const C3dVector& world, const C2iVector& point)
{
    C3dVector normal(0.0, 0.0, 1.0);
    if (view.camera) {
        const C34Matrix& m = view.camera->GetWorldMatrix();
        // Row 2 of the camera's world matrix is its z axis in world space, which makes the drag
        // plane face the viewer. Without a camera the world z axis is used.
        normal.Set(m.m[2][0], m.m[2][1], m.m[2][2]);
    }
    drag.Begin(&view, world, point, normal);
    drag.space = sAxisSpace;
    drag.referenceObject = view.camera;
    TrackAxisKeys_();
    dragging = 1;
}

int32_t CVertexHandle::MouseEnter(C3dDraw& view, const C2iVector& point)
{
    CCursor::SetCursor(116);
    return CFramedHandle::MouseEnter(view, point);
}

int32_t CVertexHandle::MouseDown(C3dDraw& view, const C2iVector& point)
{
    // Opened with 0 here, where the vertex is just read, and with 1 in Drag, which writes it.
    C3dVertexAccessor access(object, 0, VertexIdentity());
    if (!access.IsValid())
        return 1;
    C3dVector world;
    object->ParentToWorld(world, *access.Value());
    BeginDrag_(view, world, point);
    return access.EndAccess();
}

int32_t CVertexHandle::Drag(C3dDraw&, const C2iVector& point)
{
    if (!dragging)
        return 1;
    TrackAxisKeys_();
    drag.Track(point);
    C3dVertexAccessor access(object, 1, VertexIdentity());
    if (!access.IsValid())
        return 1;
    // The step is in world space, so the vertex goes to world, is moved there and comes back.
    // Under a parent that only shifts x by 10, a vertex at x = 2 is at 12 in the world; a step of
    // 3 gives 15, which is stored as 5.
    C3dVector p;
    object->ParentToWorld(p, *access.Value());
    p = p + drag.step;
    C3dObject* parent = object->Parent();
    const uint32_t flags = object->Flags();
    if (!parent || (flags & C3dObject::kLinkNoPosition)) {
        *access.Value() = p;
    } else if (!(flags & C3dObject::kLinkLimits)) {
        parent->InverseFrameMatrix().TransformPoint(p, *access.Value());
    } else {
        // Under a limited link the parent-space point is the position the object would take
        // at p; the object itself stays where it is.
        C3dObjectTransform& t = object->GetTransform();
        // Cleared before the trial placement and again after the restore, so that nothing worked
        // out from one position counts as valid for the other.
        t.validBits = 0;
        const C3dVector savedPosition = t.mainComponents.Position.position;
        const C34Matrix savedMatrix = t.mainMatrix;
        object->PlaceAtWorldPosition(p, false, false);
        *access.Value() = t.mainComponents.Position.position;
        // Position and matrix go back together, since the object was moved just to read off the
        // limited position.
        t.mainComponents.Position.position = savedPosition;
        t.mainMatrix = savedMatrix;
        t.validBits = 0;
    }
    return access.EndAccess();
}

// ---- Origin handle ------------------------------------------------------------------------------

COriginHandle::~COriginHandle()
{
    // An action still held here was not posted, because MouseUp clears the pointer before it
    // posts.
    delete action;
}

CGrabHandle* COriginHandle::CopyInto(CGrabHandle* target) const
{
    if (!target)
        target = new (std::nothrow) COriginHandle;
    if (!target)
        return nullptr;
    // The action and the changed flag are not copied; two handles sharing one action would both
    // delete it.
    CVertexHandle::CopyInto(target);
    if (auto* o = dynamic_cast<COriginHandle*>(target)) {
        o->matrices[0] = matrices[0];
        o->matrices[1] = matrices[1];
        o->reserved = reserved;
        o->originPoint = originPoint;
        o->belowGround = belowGround;
        o->visible = visible;
    }
    return target;
}

int32_t COriginHandle::Draw(C3dDraw& view)
{
    if (!object || !(object->Flags() & C3dObject::kSelected) || !(object->Flags() & C3dObject::kShowOrigin))
        return kNoErr;
    // The view's colour is shared with whatever draws next, so it is put back after the green
    // square.
    const uint32_t saved = view.currentColour;
    view.currentColour = 0x00FF00;
    const int32_t result = CGrabHandle::Draw(view);
    view.currentColour = saved;
    return result;
}

int32_t COriginHandle::MouseEnter(C3dDraw& view, const C2iVector& point)
{
    CCursor::SetCursor(kCursorFree);
    return CFramedHandle::MouseEnter(view, point);
}

int32_t COriginHandle::MouseDown(C3dDraw& view, const C2iVector& point)
{
    if (!object)
        return 1;
    C3dDocument* document = C3dDocument::sCurrentDocument;
    // A gesture that got no mouse-up may have left its action behind; it goes before a new one is
    // made.
    delete action;
    action = document ? new (std::nothrow) CMatrixAction(document) : nullptr;
    // When the object cannot be recorded the gesture goes on without an action, and MouseUp then
    // posts nothing.
    if (action && action->AddObject(object, true) != kNoErr) {
        delete action;
        action = nullptr;
    }
    changed = false;
    if (!GrabHandleShiftDown()) {
        C3dVector origin;
        object->WorldOrigin(origin);
        BeginDrag_(view, origin, point);
        return kNoErr;
    }
    // Shift: the origin goes back to the object's centre, with no drag.
    object->SetPendingKeyFlags(0);
    const w3dCTimelineBase* positions = object->Timelines().Timeline(2);
    // The position counts as keyed with either flag bit set or with at least two keys on timeline
    // 2; a single key is not enough.
    const bool keyed = (object->Flags() & (0x20000 | 0x800)) || (positions && positions->KeyCount() > 1);
    C3dVector target;
    uint32_t others = 0;
    SBoundingBox box;
    if (GrabHandleControlDown() && document) {
        C3dObjectTable& selection = document->SelectionTable();
        for (uint32_t i = 0; i < selection.Used(); ++i) {
            C3dObject* o = *selection[i];
            if (o == object)
                continue;
            const SBoundingBox& b = o->WorldBounds();
            // The first box is copied whole, so the initial contents of the local box do not enter
            // the union. Boxes spanning x 0 to 2 and 6 to 10 give 0 to 10, with the centre at 5.
            if (others++ == 0) {
                box = b;
                continue;
            }
            box.min.Set(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
            box.max.Set(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
        }
    }
    // The cases are tried in order: the centre of the other selected objects, a group's own box
    // centre, a keyed object, then the rest. The selection must hold two entries, so one other
    // object does not count when the pressed object is itself unselected.
    if (others > 0 && document && document->SelectionTable().Used() > 1) {
        target = GetBoxCenter(box);
        object->PlaceAtWorldPosition(target, true, false);
    } else if (dynamic_cast<C3dGroup*>(object)) {
        const C3dVector centre = GetBoxCenter(object->LocalBounds());
        object->FrameMatrix().TransformPoint(centre, target);
        object->PlaceAtWorldPosition(target, true, false);
        object->SetPosition(target, true);
    } else if (keyed) {
        object->WorldOrigin(target);
        object->SetPosition(target, true);
    } else {
        object->GetWorldPosition(target);
        object->PlaceAtWorldPosition(target, true, false);
    }
    if (const int32_t code = object->NotifyChanged(C3dObject::NextSerial(), 6))
        return code;
    if (document && document->AnimationMode()) {
        const double t = document->CurrentKeyTime();
        uint8_t keyChanged = 0;
        if (const int32_t code = object->AutoRecordKeys(&t, &keyChanged, 0, 0))
            return code;
    }
    // MouseUp posts the action only when this is set, and after a Shift-press there is no drag to
    // set it.
    changed = true;
    return kNoErr;
}

int32_t COriginHandle::Drag(C3dDraw&, const C2iVector& point)
{
    if (!dragging || !object)
        return 1;
    changed = true;
    TrackAxisKeys_();
    drag.Track(point);
    // The step is relative to the last tracked point, so it is added to the position and not
    // measured from the press.
    object->OffsetPosition(drag.step, true, false);
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (document && document->AnimationMode()) {
        const double t = document->CurrentKeyTime();
        uint8_t keyChanged = 0;
        return object->AutoRecordKeys(&t, &keyChanged, 0, 0);
    }
    return kNoErr;
}

int32_t COriginHandle::MouseUp(C3dDraw&, const C2iVector&)
{
    dragging = 0;
    if (!object)
        return kNoErr;
    C3dDocument* document = C3dDocument::sCurrentDocument;
    object->SetPendingKeyFlags(object->PendingKeyFlags() | 0x44);
    // A press without movement leaves the flag false, so a plain click writes no key.
    if (changed && document && document->AnimationMode()) {
        const double t = document->CurrentKeyTime();
        uint8_t keyChanged = 0;
        if (const int32_t code = object->SetKeyAtTime(&t, &keyChanged, 6))
            return code;
        document->Clock().ExtendDurationToCurrent();
    }
    if (!action)
        return kNoErr;
    CMatrixAction* posted = action;
    // Cleared before the action is deleted or posted, so that neither the destructor nor the next
    // press deletes it again.
    action = nullptr;
    if (!changed || !document) {
        delete posted;
        return kNoErr;
    }
    // Done after the key has been set, so that the capture sees the final state of the gesture.
    posted->CaptureChangedChannels();
    return document->UndoManager().PostAction(posted);
}

void CVertexHandleTable::DeleteHandles(bool removeEntries)
{
    // Slots are nulled as they are deleted, so a table that keeps its entries can go through here
    // again without deleting a handle twice.
    for (uint32_t i = 0; i < Used(); ++i) {
        delete Handle(i);
        *(*this)[i] = nullptr;
    }
    if (removeEntries)
        RemoveAll();
}
