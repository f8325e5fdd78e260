/*
 * Moves the attributes of the selected objects into one editable record and back onto the objects.
 * LoadSelection(false) reads each object into its own geometry entry and merges the records into
 * state, where fields that disagree become mixed or invalid. The typing functions keep state and
 * the entries in step, and changeMask collects what was touched. LoadSelection(true) combines
 * state with each entry through PutEntry, applies the result with ApplyToObject and posts the
 * pending undo action. SwitchMode, ApplyNow and ChooseParent write to the objects before that and
 * set kChangedLive, which makes CloseEditing undo them.
 */
#include "quarn/edit/ObjAttrsEditing.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/WorldKeys.h"
#include "quarn/tree/3dBlob.h"

namespace {

// Two values closer than this count as equal: 2.000001 against 2 is no change, 2.0001 against 2 is
// one.
constexpr double kObjAttrsSame = 1e-5;
// State bit that marks an object as already read or searched during a load, so that the selection
// list and the walk through children do not handle it twice.
constexpr uint32_t kObjAttrsVisited = 0x2;
constexpr uint32_t kObjAttrsPositionChannel = 2;
constexpr uint32_t kObjAttrsPathChannel = 1;

bool ObjAttrsIs(const C3dObject* o, uint32_t type)
{
    return o && o->TypeCode() == type;
}

bool ObjAttrsIsCamera(const C3dObject* o)
{
    return o && o->FamilyCode() == FourCC("camr");
}

C3dVector ObjAttrsTranslation(const C34Matrix& m)
{
    return C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]);
}

C3dVector ObjAttrsScaled(const C3dVector& v, double k)
{
    return C3dVector(v.x * k, v.y * k, v.z * k);
}

double& ObjAttrsAxis(C3dVector& v, int axis)
{
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// A difference of exactly the tolerance already counts as a change. A NaN on either side compares
// false and so counts as no change.
bool ObjAttrsDiffers(double a, double b)
{
    return std::fabs(a - b) >= kObjAttrsSame;
}

// The position timeline of the object, when its list has one.
w3dCTimelineBase* ObjAttrsPositionTimeline(C3dObject* o)
{
    w3dCTimelineList& list = o->Timelines();
    // The channel number is an index, so the list needs at least three slots before slot 2 may be
    // asked for. Callers must expect null.
    return list.Count() > kObjAttrsPositionChannel ? list.Timeline(int32_t(kObjAttrsPositionChannel)) : nullptr;
}

// The record's loop mode (0 one, 1 repeat, 2 pendulum, 3 circular) and the timeline's mode.
int32_t ObjAttrsTimelineMode(int32_t loop)
{
    // Indexed by the record's loop mode: repeat (1) becomes timeline mode 3 and circular (3)
    // becomes 1, while 0 and 2 stay the same. A mode outside 0 to 3, such as the mixed value -1,
    // gives 0.
    static constexpr int32_t kModes[4] = {0, 3, 2, 1};
    return loop >= 0 && loop < 4 ? kModes[loop] : 0;
}

// The inverse of ObjAttrsTimelineMode; the two must be changed together. A timeline mode without a
// counterpart reads as 0.
int32_t ObjAttrsLoopFromTimeline(int32_t mode)
{
    return mode == 1 ? 3 : mode == 2 ? 2 : mode == 3 ? 1 : 0;
}

// The rotation matrix of X, Y, Z Euler angles.
C34Matrix ObjAttrsTurn(const C3dVector& angles)
{
    C34Matrix r;
    r.SetEulerAnglesXYZ(angles);
    return r;
}

// The geometry-to-frame matrix's parts with the extent of the frame bounds divided out.
void ObjAttrsGeometryParts(C3dObject* o, const C3dVector& extent, C3dVector& rotation, C3dVector& scale,
                           C3dVector& shear)
{
    C34Matrix unit;
    const double e[3] = {extent.x, extent.y, extent.z};
    // Each diagonal cell holds the reciprocal of the frame extent, so an extent of 4 gives 0.25. A
    // flat axis, with an extent below 1e-10, gets 1 and avoids a division by zero.
    for (int i = 0; i < 3; ++i)
        unit.m[i][i] = std::fabs(e[i]) < 1e-10 ? 1.0 : 1.0 / e[i];
    C34Matrix product;
    product.SetProduct(o->GetTransform().originMatrix, unit);
    STransformComponents c;
    ResetTransformComponents(c);
    C34Matrix turn;
    // The rotation comes out as a separate matrix, from which the X, Y, Z angles are taken in
    // radians. Scale and the three shears come from the components; the shear order YX, ZX, ZY is
    // the one ApplyGeometryPlacementTo reads back.
    product.Decompose(c, &turn);
    turn.GetEulerAnglesXYZ(rotation);
    scale = c.Scale;
    shear.Set(c.ShearYX, c.ShearZX, c.ShearZY);
}

// Cuts the text to the buffer; null is copied as an empty text. The size must be at least 1,
// because the last byte is written in any case.
void ObjAttrsCopyText(char* to, size_t size, const char* from)
{
    std::strncpy(to, from ? from : "", size - 1);
    // strncpy writes no terminator when the source fills the buffer, so the last byte is set by
    // hand.
    to[size - 1] = 0;
}

} // namespace

// Optional hook that ReadObject calls for an object without a name. While it is null, such an
// object stays unnamed.
int32_t (*CObjAttrsEditing::sNameByType)(C3dObject* object) = nullptr;

// Returns true when the value had to be changed, so that the caller can tell a clamped entry from
// an accepted one. With a limit of 100, 150 becomes 100 and -150 becomes -100, while 100 itself
// passes. The limit must not be negative. A NaN fails both range tests and ends up as -limit.
bool ClampAttrValue(double& value, double limit)
{
    if (value >= -limit && value <= limit)
        return false;
    value = value > 0 ? limit : -limit;
    return true;
}

CObjAttrsEditing::CObjAttrsEditing() = default;

CObjAttrsEditing::~CObjAttrsEditing()
{
    // Only an action that was not posted is still held here: LoadSelection clears the pointer
    // before it hands the action on.
    delete pendingAction;
}

// ---- Reading ----------------------------------------------------------------------------------------

int32_t CObjAttrsEditing::ReadPlacement(C3dObject* o, uint32_t entry, SAttrValues& record, bool geometryOffset)
{
    SGeomData g;
    const bool fresh = entry >= geometry.Used();
    // Starting from the stored entry keeps its three saved matrices, which are not read again
    // below. They go on describing the object as it was at the first read, even after live
    // changes.
    if (!fresh)
        g = *geometry[entry];
    g.object = o;
    C3dObjectTransform& t = o->GetTransform();
    const C34Matrix& frame = o->FrameMatrix();
    g.origin = ObjAttrsScaled(ObjAttrsTranslation(frame), kDisplayUnit);
    // The offset has two meanings: in geometry mode it is the translation of the geometry-to-frame
    // matrix, otherwise the translation of the world matrix. The caller's flag must match the
    // coordinate mode.
    g.offset = ObjAttrsScaled(ObjAttrsTranslation(geometryOffset ? t.originMatrix : o->GetWorldMatrix()), kDisplayUnit);
    o->CurrentRotationAngles(g.rotation);
    g.size = ObjAttrsScaled(o->GetScaledExtent(), kDisplayUnit);
    STransformComponents parts;
    ResetTransformComponents(parts);
    frame.Decompose(parts);
    g.frameShear.Set(parts.ShearYX, parts.ShearZX, parts.ShearZY);
    const SBoundingBox& box = o->FrameBounds();
    const C3dVector extent(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
    g.geometrySize = ObjAttrsScaled(extent, kDisplayUnit);
    ObjAttrsGeometryParts(o, extent, g.geometryRotation, g.geometryScale, g.geometryShear);
    if (fresh) {
        // Relates the frame matrix to the object's main matrix by multiplying with the inverse of
        // the main matrix. It is computed once, while both still have their values from before the
        // edit.
        g.savedParentFrame.SetProduct(t.mainMatrix.Inverse(), frame);
        g.savedTransform = t.mainMatrix;
        g.savedGeometryToFrame = t.originMatrix;
        // When the table cannot grow, the return comes before the record is filled, so its
        // placement fields keep what they held.
        if (!geometry.Grow(g, 1))
            return kErrOutOfMemory;
    } else {
        *geometry[entry] = g;
    }
    // Turns radians into degrees by division: an angle of about 1.5708 in the entry shows as 90 in
    // the record.
    const double degrees = 1.0 / kRadiansPerDegree;
    record.origin = CTEVector(g.origin);
    record.offset = CTEVector(g.offset);
    record.rotation = CTEVector(ObjAttrsScaled(g.rotation, degrees));
    record.size = CTEVector(g.size);
    record.frameShear = CTEVector(g.frameShear);
    record.geometryRotation = CTEVector(ObjAttrsScaled(g.geometryRotation, degrees));
    record.geometrySize = CTEVector(g.geometrySize);
    record.geometryShear = CTEVector(g.geometryShear);
    record.geometryScale = CTEVector(g.geometryScale);
    record.savedFrameProduct = g.savedParentFrame;
    record.savedTransform = g.savedTransform;
    record.savedGeometryToFrame = g.savedGeometryToFrame;
    return kNoErr;
}

// Reads all attributes of one object, appends its geometry entry, registers the before-state with
// the pending action and then merges selected objects below it. It also raises members that cover
// the whole selection, such as maxPositionKeys, hasParent and parentIsPath, so it must run after
// LoadSelection has reset them.
int32_t CObjAttrsEditing::ReadObject(C3dObject* o, SAttrValues& r)
{
    const uint32_t main = o->Flags(), attr = o->AttributeFlags();
    ObjAttrsCopyText(r.name, sizeof r.name, o->Name());
    r.object = o;
    // The roles are tested in a fixed order, so an object with several role bits reads as the
    // first match: positive, then negative, then intersecting.
    r.booleanMode = (attr & C3dObject::kPositiveRole) ? 1 : (attr & C3dObject::kNegativeRole) ? 2
                    : (attr & C3dObject::kIntersectingRole)                                   ? 3
                                                                                              : 0;
    r.hidden = (attr & kAttrHidden) ? 1 : 0;
    r.locked = (main & kMainLocked) ? 1 : 0;
    r.showAsBox = (main & kMainShowAsBox) ? 1 : 0;
    r.showOrigin = (main & kMainShowOrigin) ? 1 : 0;
    r.cannotHide = (attr & kAttrCannotHide) ? 1 : 0;
    r.isGroup = ObjAttrsIs(o, FourCC("grou")) ? 1 : 0;
    r.transfer = (attr & kAttrNoTransfer) ? 0 : 1;
    C3dObject* parent = o->Parent();
    r.parent = parent;
    r.parentValid = 1;
    auto* path = ObjAttrsIs(parent, FourCC("path")) ? static_cast<C3dPath*>(parent) : nullptr;
    r.parentPathClosed = path && (path->pathFlags & C3dPath::kClosed) ? 1 : 0;
    r.trackTarget = o->TrackTarget();
    r.trackValid = 1;
    // The link bits say what is not inherited, hence the reversed values here. ApplyToObject
    // reverses them again when it writes.
    r.inheritOffset = (main & C3dObject::kLinkNoPosition) ? 0 : 1;
    r.inheritRotation = (main & C3dObject::kLinkNoRotation) ? 0 : 1;
    r.inheritSize = (main & C3dObject::kLinkNoScale) ? 0 : 1;
    r.inheritDistance = (main & C3dObject::kLinkOffsetOnly) ? 0 : 1;
    r.constrainToPath = (main & C3dObject::kFollowPath) ? 1 : 0;
    ObjAttrsCopyText(r.webLink, sizeof r.webLink, o->LinkText());
    // An object with no axis bit aims its z axis, as the apply step treats it.
    r.orientAxis = 2;
    // The tests run in the order x, y, z and a later one overwrites an earlier one, so with both
    // the x and the z bit set the axis is 2.
    if (main & C3dObject::kAimX)
        r.orientAxis = 0;
    if (main & C3dObject::kAimY)
        r.orientAxis = 1;
    if (main & C3dObject::kAimZ)
        r.orientAxis = 2;
    r.orientNegative = (main & C3dObject::kAimNegative) ? 1 : 0;
    r.trajectoryDisplay = (main & C3dObject::kShowTrajectory) ? 2 : (main & C3dObject::kShowTrajectorySelected) ? 1 : 0;
    r.align = (main & C3dObject::kOrientAlongPath) ? 1 : 0;
    r.showHandles = (main & kMainNoHandles) ? 0 : 1;
    r.showTangents = (main & kMainTangents) ? 1 : 0;
    r.showAsRibbon = (main & kMainRibbon) ? 1 : 0;
    r.coordinateMode = 1;
    r.referenceObject = nullptr;
    r.pathPosition = o->PathParameter();
    // A position on the path has a meaning only while the parent is a path and the object is held
    // to it.
    r.pathPositionValid = path && r.constrainToPath ? 1 : 0;
    r.triangleTolerance = o->TriangleTolerance();
    // Without a position timeline the loop mode is "one".
    r.loopMode = 0;
    if (w3dCTimelineBase* timeline = ObjAttrsPositionTimeline(o)) {
        // The largest key count of the selection is kept, because LoopModeAllowed decides for the
        // selection as a whole.
        if (timeline->IsValid())
            maxPositionKeys = std::max(maxPositionKeys, timeline->KeyCount());
        r.loopMode = ObjAttrsLoopFromTimeline(timeline->RepeatMode());
    }
    if (parent)
        hasParent = 1;
    if (path) {
        parentIsPath = 1;
        pathSegments = std::max(0, path->SegmentCount());
    }
    // Passing the number of used entries makes ReadPlacement append. The action registers the
    // object further down, in the same order, and PutEntry later uses this one index for both.
    const uint32_t entry = geometry.Used();
    if (const int32_t err = ReadPlacement(o, entry, r, false))
        return err;
    if (ObjAttrsIs(parent, FourCC("grou")) && !(attr & kAttrHeldInGroup))
        changeMask |= kHeldByGroup;
    // The before-state holds the name and the web link as valid, so that an undo puts them back
    // (an empty name stays as it is: the default name given below is not undone).
    r.nameValid = r.name[0] ? 1 : 0;
    r.webLinkValid = 1;
    // The registration must come before the default name is given and before nameValid is forced
    // to 1, or the recorded before-state would hold the new name.
    if (pendingAction)
        if (const int32_t err = pendingAction->RegisterObject(o, r))
            return err;
    if (!o->Name() || !*o->Name()) {
        if (sNameByType)
            (void)sNameByType(o);
        ObjAttrsCopyText(r.name, sizeof r.name, o->Name());
    }
    r.nameValid = 1;
    r.webLinkValid = 1;
    // The object is marked before its children are searched, so that the loop in LoadSelection
    // does not read it a second time when it stands in the selection list.
    C3dObject::SetStateFlags(kObjAttrsVisited, o, true);
    // Nothing below a camera is searched or merged.
    if (!ObjAttrsIsCamera(o))
        MergeSelectedBelow_(o, r);
    return kNoErr;
}

void CObjAttrsEditing::MergeSelectedBelow_(C3dObject* o, SAttrValues& r)
{
    // Selected children are read and merged; the others are searched for selected objects
    // further down. A child that cannot be read completely is merged as far as it was read.
    for (uint32_t i = 0; i < o->CountChildren(false); ++i) {
        C3dObject* child = o->GetChild(i);
        if (!child || (child->StateFlags() & kObjAttrsVisited))
            continue;
        if (child->Flags() & C3dObject::kSelected) {
            SAttrValues scratch;
            // ReadObject searches below the child itself, so this one call brings in the child's
            // selected descendants too. Its error is ignored and the loop goes on with the next
            // child.
            ReadObject(child, scratch);
            Merge(r, scratch);
        } else {
            // An unselected child adds no values of its own and gets no geometry entry. It is
            // marked and searched, with finds merged into the same record.
            C3dObject::SetStateFlags(kObjAttrsVisited, child, true);
            MergeSelectedBelow_(child, r);
        }
    }
}

// Clears the valid mark of each axis on which the records disagree, or on which the other one is
// already invalid. The stored number stays, and no axis is made valid again, so the order of
// merging does not bring back a lost axis.
void CObjAttrsEditing::MergePlacement(CTEVector& into, const CTEVector& other)
{
    for (int a = 0; a < 3; ++a)
        if (!other.Valid(a) || ObjAttrsDiffers(into[a], other[a]))
            into.Valid(a) = 0;
}

// Folds one more object into the combined record. A field that differs turns into its mixed value,
// and it stays mixed because later values differ from it too. ApplyToObject skips such fields,
// which leaves each object its own setting.
void CObjAttrsEditing::Merge(SAttrValues& s, const SAttrValues& o)
{
    s.nameValid = s.nameValid && o.nameValid && std::strcmp(s.name, o.name) == 0 ? 1 : 0;
    if (s.booleanMode != o.booleanMode)
        s.booleanMode = -1;
    // With 1 and 1 the field stays 1; with 1 and 0 it becomes kMixed, and a following 1 no longer
    // equals it, so it remains kMixed.
    auto tri = [](int32_t& a, int32_t b) {
        if (a != b)
            a = SAttrValues::kMixed;
    };
    if (s.transfer != o.transfer)
        s.transfer = SAttrValues::kMixed;
    tri(s.hidden, o.hidden);
    tri(s.locked, o.locked);
    tri(s.showAsBox, o.showAsBox);
    tri(s.showOrigin, o.showOrigin);
    tri(s.constrainToPath, o.constrainToPath);
    // This flag has no mixed value: it stays 1 only when both records have it, while isGroup below
    // becomes 1 as soon as one record has it.
    if (s.cannotHide != o.cannotHide)
        s.cannotHide = 0;
    s.isGroup = s.isGroup || o.isGroup ? 1 : 0;
    for (auto [a, b] : {std::pair{&s.origin, &o.origin}, {&s.offset, &o.offset}, {&s.rotation, &o.rotation},
                        {&s.size, &o.size}, {&s.frameShear, &o.frameShear}, {&s.geometryRotation, &o.geometryRotation},
                        {&s.geometrySize, &o.geometrySize}, {&s.geometryShear, &o.geometryShear},
                        {&s.geometryScale, &o.geometryScale}})
        MergePlacement(*a, *b);
    s.webLinkValid = s.webLinkValid && o.webLinkValid && std::strcmp(s.webLink, o.webLink) == 0 ? 1 : 0;
    // A null parent alone would mean "no parent". The cleared valid mark is what tells a mixed
    // parent apart and keeps ApplyToObject from detaching the objects. The track target works the
    // same way.
    if (s.parent != o.parent) {
        s.parent = nullptr;
        s.parentValid = 0;
    }
    if (s.trackTarget != o.trackTarget) {
        s.trackTarget = nullptr;
        s.trackValid = 0;
    }
    tri(s.inheritOffset, o.inheritOffset);
    tri(s.inheritRotation, o.inheritRotation);
    tri(s.inheritSize, o.inheritSize);
    tri(s.inheritDistance, o.inheritDistance);
    // Axis and direction are judged as a pair: the same axis with opposite signs is mixed as well.
    if (s.orientAxis != o.orientAxis || s.orientNegative != o.orientNegative)
        s.orientAxis = -1;
    for (auto [a, b] : {std::pair{&s.trajectoryDisplay, o.trajectoryDisplay}, {&s.align, o.align}, {&s.loopMode, o.loopMode}})
        if (*a != b)
            *a = -1;
    tri(s.showHandles, o.showHandles);
    tri(s.showTangents, o.showTangents);
    tri(s.showAsRibbon, o.showAsRibbon);
    // This must follow the merging of parent and constrainToPath above, since it relies on their
    // merged values. A mixed parent is null by now and a mixed constraint is no longer 1, so
    // either makes the path position invalid.
    const bool pathParent = ObjAttrsIs(s.parent, FourCC("path"));
    s.pathPositionValid = s.pathPositionValid == 1 && pathParent && s.constrainToPath == 1 &&
                                  std::fabs(s.pathPosition - o.pathPosition) < 1e-10
                              ? 1
                              : 0;
    if (s.pathPositionValid)
        s.parentPathClosed = (static_cast<C3dPath*>(s.parent)->pathFlags & C3dPath::kClosed) ? 1 : 0;
}

// Works in two directions. With apply false it throws away the former entries and action and reads
// the document's selection; with apply true it writes the edited values to the objects of the
// entries and posts the undo action. A load has to come before an apply, since the entries and the
// action are made there.
int32_t CObjAttrsEditing::LoadSelection(bool apply)
{
    if (apply) {
        // Applying: every entry is applied, also after one fails; the first failure is the
        // result, so that a later success does not hide it.
        C3dDocument* doc = document;
        // The mode is asked once, before the loop, so all objects of this apply are keyed or not
        // keyed alike.
        const bool animating = doc && doc->AnimationMode();
        if (animating)
            doc->Clock().ExtendDurationToCurrent();
        keysAdded = 0;
        int32_t result = kNoErr;
        for (uint32_t i = 0; i < geometry.Used(); ++i) {
            // A fresh copy for each object, because PutEntry overwrites the placement with that
            // entry's own and converts its units. Everything else comes from the common state.
            SAttrValues values = state;
            PutEntry(i, values, pendingAction);
            C3dObject* o = geometry[i]->object;
            // The world placements of the keys are looked up in the pending action, so without an
            // action there are none to restore after a change of parent.
            const CWorldKeyTable* placements = pendingAction ? pendingAction->FindPlacements(o) : nullptr;
            const int32_t applied = ApplyToObject(placements, values, o, animating);
            if (result == kNoErr)
                result = applied;
            // Shift held: state bit 0x1 of every edited object follows the Control key.
            if (platform::IsKeyDown(VK_SHIFT))
                C3dObject::SetStateFlags(0x1, o, platform::IsKeyDown(VK_CONTROL));
        }
        if (pendingAction) {
            // The origin bit is dropped after the loop, because ApplyToObject needs it to decide
            // whether children have to be held in place. The action receives the mask without it.
            changeMask &= ~kOriginMoved;
            pendingAction->changeMask = changeMask;
            CAttributesAction* posted = pendingAction;
            // The member is cleared before posting, so neither CloseEditing nor the destructor can
            // delete an action that was handed on.
            pendingAction = nullptr;
            if (!doc) {
                delete posted;
                return kErrInvalidParameter;
            }
            if (const int32_t err = doc->UndoManager().PostAction(posted))
                return err;
        }
        return result;
    }
    // A new load starts in frame mode with nothing marked as changed. The entries and the old
    // action go together, as they share their indices.
    changeMask = kModeFrame;
    hasParent = parentIsPath = 0;
    maxPositionKeys = 0;
    geometry.RemoveAll();
    delete pendingAction;
    pendingAction = new (std::nothrow) CAttributesAction(document, this);
    if (!pendingAction)
        return kErrOutOfMemory;
    if (!document)
        return kErrInvalidParameter;
    C3dObjectTable& list = document->SelectionTable();
    if (list.Used() == 0)
        return kNoErr;
    // Marks left on selected objects by an earlier load are removed first; otherwise the merge
    // loop below would skip these objects.
    for (uint32_t i = 0; i < list.Used(); ++i)
        if (C3dObject* o = *list[i])
            C3dObject::SetStateFlags(kObjAttrsVisited, o, false);
    // The leading object should be neither a camera nor lie below another selected object, since
    // selected descendants are read through their ancestor. If there is none, the last object in
    // the list is taken, for instance when only cameras are selected.
    C3dObject* first = nullptr;
    for (uint32_t i = 0; i < list.Used() && !first; ++i)
        if (C3dObject* o = *list[i]; o && !ObjAttrsIsCamera(o) && !C3dObject::HasSelectedAncestor(o))
            first = o;
    if (!first)
        first = *list[list.Used() - 1];
    if (!first)
        return kNoErr;
    state = SAttrValues();
    // A failure at the leading object ends the load, as state would have no complete base to merge
    // into.
    if (const int32_t err = ReadObject(first, state))
        return err;
    for (uint32_t i = 0; i < list.Used(); ++i) {
        C3dObject* o = *list[i];
        // Objects already reached through an ancestor are skipped here, as are cameras, so a
        // selected child is merged once and not again from the list.
        if (!o || o == first || ObjAttrsIsCamera(o) || (o->StateFlags() & kObjAttrsVisited) ||
            C3dObject::HasSelectedAncestor(o))
            continue;
        SAttrValues scratch;
        // A later object that cannot be read completely is merged as far as it was read.
        ReadObject(o, scratch);
        Merge(state, scratch);
    }
    state.object = first;
    constrainLock = 1;
    return kNoErr;
}

// ---- Placement fields ---------------------------------------------------------------------------------

bool CObjAttrsEditing::TypeOrigin(int axis, double& value, bool notEmpty)
{
    const bool clamped = ClampAttrValue(value, kPositionLimit);
    if (state.coordinateMode != 1)
        return clamped;
    // The comparison needs the old value, so it is made before state is overwritten below.
    const bool differs = ObjAttrsDiffers(value, state.origin[axis]);
    // With the lock on, the offset travels with the origin: origin 10 and offset 12 with 15 typed
    // gives offset 17. Each entry is shifted by its own distance, so an entry with origin 20 and
    // offset 25 ends with offset 20.
    if (constrainLock) {
        if (differs)
            changeMask |= kChangedPosition;
        state.offset[axis] += value - state.origin[axis];
        for (uint32_t i = 0; i < geometry.Used(); ++i) {
            SGeomData& g = *geometry[i];
            ObjAttrsAxis(g.offset, axis) += value - ObjAttrsAxis(g.origin, axis);
        }
    } else if (differs) {
        // Without the lock the origin moves alone. The origin bit makes ApplyToObject put the
        // unselected children back to the frames they had.
        changeMask |= kChangedPosition | kChangedOffset | kOriginMoved;
    }
    state.origin[axis] = value;
    for (uint32_t i = 0; i < geometry.Used(); ++i)
        ObjAttrsAxis(geometry[i]->origin, axis) = value;
    // An emptied field still stores its number but is marked invalid.
    state.origin.Valid(axis) = notEmpty ? 1 : 0;
    return clamped;
}

// The counterpart of TypeOrigin. With the lock on, the origin follows the offset by the same
// amount; without it the offset moves alone. In geometry mode the value is the geometry's own
// offset, and neither the origin nor the valid mark is touched.
bool CObjAttrsEditing::TypeOffset(int axis, double& value, bool notEmpty)
{
    const bool clamped = ClampAttrValue(value, kPositionLimit);
    const bool differs = ObjAttrsDiffers(value, state.offset[axis]);
    if (state.coordinateMode == 2) {
        if (differs)
            changeMask |= kChangedOffset;
    } else if (constrainLock) {
        if (differs)
            changeMask |= kChangedPosition;
        state.origin[axis] += value - state.offset[axis];
        // Each entry's origin moves by the distance from its own old offset, so the old offset
        // must be read here, before the loop further down replaces it.
        for (uint32_t i = 0; i < geometry.Used(); ++i) {
            SGeomData& g = *geometry[i];
            ObjAttrsAxis(g.origin, axis) += value - ObjAttrsAxis(g.offset, axis);
        }
    } else {
        changeMask |= kOriginMoved;
        if (differs)
            changeMask |= kChangedOffset;
    }
    state.offset[axis] = value;
    for (uint32_t i = 0; i < geometry.Used(); ++i)
        ObjAttrsAxis(geometry[i]->offset, axis) = value;
    if (state.coordinateMode == 1)
        state.offset.Valid(axis) = notEmpty ? 1 : 0;
    return clamped;
}

// Takes one typed angle in degrees: state keeps the degrees, the entries keep radians. When origin
// and offset coincide, storing the angle is enough; when they lie apart, the offset has to be
// carried around the origin as well.
bool CObjAttrsEditing::TypeRotation(int axis, double& value, bool notEmpty)
{
    const bool clamped = ClampAttrValue(value, kAngleLimit);
    const double radians = value * kRadiansPerDegree;
    if (state.coordinateMode == 2) {
        state.geometryRotation[axis] = value;
        state.geometryRotation.Valid(axis) = 1;
        for (uint32_t i = 0; i < geometry.Used(); ++i)
            ObjAttrsAxis(geometry[i]->geometryRotation, axis) = radians;
        return clamped;
    }
    // All three axes must agree within the tolerance. The test uses the combined state and decides
    // for all entries at once.
    bool together = true;
    for (int a = 0; a < 3; ++a)
        together = together && !ObjAttrsDiffers(state.origin[a], state.offset[a]);
    const bool differs = ObjAttrsDiffers(value, state.rotation[axis]);
    if (together) {
        if (differs)
            changeMask |= kChangedRotation;
        state.rotation[axis] = value;
        state.rotation.Valid(axis) = notEmpty ? 1 : 0;
        for (uint32_t i = 0; i < geometry.Used(); ++i)
            ObjAttrsAxis(geometry[i]->rotation, axis) = radians;
        return clamped;
    }
    // The offset turns about the origin with the object.
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        SGeomData& g = *geometry[i];
        C3dVector relative;
        C3dVector::Subtract(g.offset, g.origin, relative);
        C3dVector local;
        // The old rotation is taken out of the distance before the new angle is stored, and the
        // new rotation is put on after that. With the origin at 0, the offset at (1, 0, 0) and Z
        // typed from 0 to 90, the offset ends on the Y axis, still at distance 1.
        ObjAttrsTurn(g.rotation).Inverse().TransformVector(relative, local);
        ObjAttrsAxis(g.rotation, axis) = radians;
        C3dVector turned;
        ObjAttrsTurn(g.rotation).TransformVector(local, turned);
        g.offset = g.origin + turned;
    }
    if (differs)
        changeMask |= kChangedRotation;
    state.rotation[axis] = value;
    state.rotation.Valid(axis) = notEmpty ? 1 : 0;
    // The turned offsets can differ between the entries; state shows that of the first one.
    if (geometry.Used())
        state.offset = CTEVector(geometry[0]->offset);
    return clamped;
}

// Gives all edited objects the same size on one axis. In geometry mode the geometry's size is set
// instead, its axis becomes valid in any case, and changeMask is left as it is.
bool CObjAttrsEditing::TypeSize(int axis, double& value, bool notEmpty)
{
    const bool clamped = ClampAttrValue(value, kPositionLimit);
    if (state.coordinateMode == 2) {
        state.geometrySize[axis] = value;
        state.geometrySize.Valid(axis) = 1;
        for (uint32_t i = 0; i < geometry.Used(); ++i)
            ObjAttrsAxis(geometry[i]->geometrySize, axis) = value;
        return clamped;
    }
    if (ObjAttrsDiffers(value, state.size[axis]))
        changeMask |= kChangedSize;
    state.size[axis] = value;
    state.size.Valid(axis) = notEmpty ? 1 : 0;
    for (uint32_t i = 0; i < geometry.Used(); ++i)
        ObjAttrsAxis(geometry[i]->size, axis) = value;
    return clamped;
}

// Replaces the placement in the record with that of entry i and leaves the other attributes alone.
// The record is filled in two stages: first in display units and degrees for the action, then in
// scene units and radians for the apply routines. Without such an entry it returns kErrNotFound
// and does not touch the record.
int32_t CObjAttrsEditing::PutEntry(uint32_t i, SAttrValues& r, CAttributesAction* action)
{
    SGeomData* g = Entry_(i);
    if (!g)
        return kErrNotFound;
    const double degrees = 1.0 / kRadiansPerDegree;
    r.origin = CTEVector(g->origin);
    r.offset = CTEVector(g->offset);
    r.rotation = CTEVector(ObjAttrsScaled(g->rotation, degrees));
    r.size = CTEVector(g->size);
    r.frameShear = CTEVector(g->frameShear);
    r.geometryRotation = CTEVector(ObjAttrsScaled(g->geometryRotation, degrees));
    r.geometrySize = CTEVector(g->geometrySize);
    r.geometryShear = CTEVector(g->geometryShear);
    r.geometryScale = CTEVector(g->geometryScale);
    r.object = g->object;
    int32_t result = kNoErr;
    // The action must get its after-values here, before the lengths are rescaled, so that they
    // match the units ReadObject registered as the before-state. An error is kept while the
    // conversion goes on.
    if (action)
        result = action->SetAfterValues(i, r);
    // Only lengths are rescaled. Shears and the geometry scale are plain ratios, and the two
    // rotations are copied again from the entry, which spares a way back from degrees.
    for (CTEVector* v : {&r.origin, &r.offset, &r.size, &r.geometrySize})
        v->Set(v->x * kSceneUnit, v->y * kSceneUnit, v->z * kSceneUnit);
    r.rotation = CTEVector(g->rotation);
    r.geometryRotation = CTEVector(g->geometryRotation);
    r.savedFrameProduct = g->savedParentFrame;
    r.savedTransform = g->savedTransform;
    r.savedGeometryToFrame = g->savedGeometryToFrame;
    return result;
}

// Puts position, rotation, size and shear on the frame. The values must already be in scene units
// and radians, as PutEntry leaves them. The offset is passed on only when the caller asks for it;
// otherwise SetPlacement gets null.
void CObjAttrsEditing::ApplyFramePlacement(C3dObject* o, const SAttrValues& v, bool offsetAsOrigin)
{
    const C3dVector offset = v.offset.Vector();
    const C3dVector rotation = v.rotation.Vector();
    const double angles[3] = {rotation.x, rotation.y, rotation.z};
    o->SetPlacement(v.frameShear.Vector(), v.origin.Vector(), rotation, v.size.Vector(),
                    offsetAsOrigin ? &offset : nullptr, angles);
}

// Rebuilds the geometry-to-frame matrix from scale, shear and rotation, measures the geometry
// under it and then scales each axis to the wanted size. The translation is either the record's
// offset or the one the object has now.
void CObjAttrsEditing::ApplyGeometryPlacementTo(C3dObject* o, const SAttrValues& v, bool withTranslation)
{
    STransformComponents c;
    ResetTransformComponents(c);
    c.Scale = v.geometryScale.Vector();
    c.ShearYX = v.geometryShear.x;
    c.ShearZX = v.geometryShear.y;
    c.ShearZY = v.geometryShear.z;
    const C34Matrix turn = ObjAttrsTurn(v.geometryRotation.Vector());
    C34Matrix built;
    BuildTransformMatrix(built, c, &turn);
    // The translation is left out while measuring and multiplying; the final one is written into
    // the product below.
    built.m[3][0] = built.m[3][1] = built.m[3][2] = 0.0;
    SBoundingBox box = C3dObject::ResetBox();
    o->ExtendBounds(box, built);
    const double extent[3] = {box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z};
    const double wanted[3] = {v.geometrySize.x, v.geometrySize.y, v.geometrySize.z};
    C34Matrix scaling;
    for (int i = 0; i < 3; ++i) {
        // An extent of 2 with a wanted size of 5 gives the factor 2.5. Flat geometry cannot be
        // stretched to a size, so its factor is 1.
        double s = !(extent[i] > 1e-10 || extent[i] < -1e-10) ? 1.0 : wanted[i] / extent[i];
        // A wanted size of 0 would flatten the matrix for good, so the factor is held at 0.0001 or
        // more in magnitude with its sign kept. The negated test also catches NaN, which becomes
        // 0.0001.
        if (!(std::fabs(s) >= 0.0001))
            s = s < 0 ? -0.0001 : 0.0001;
        scaling.m[i][i] = s;
    }
    C34Matrix& origin = o->GetTransform().originMatrix;
    // Must be read before SetProduct overwrites the matrix.
    const C3dVector kept = ObjAttrsTranslation(origin);
    origin.SetProduct(built, scaling);
    const C3dVector translation = withTranslation ? v.offset.Vector() : kept;
    origin.m[3][0] = translation.x;
    origin.m[3][1] = translation.y;
    origin.m[3][2] = translation.z;
    // The matrix was written directly, so the separate parts are derived from it again, the valid
    // bits are cleared and both bounds are marked stale. Leaving one of these out would let old
    // values be used.
    o->GetTransform().OriginMatrixToParts();
    o->GetTransform().validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale | C3dObject::kWorldBoundsStale, o, true);
}

// Entry point for a caller that has only an object and its values. It keeps the present
// translation and returns 1 for an object that is null or no longer valid.
int32_t CObjAttrsEditing::ApplyGeometryPlacement(C3dObject* object, const SAttrValues& values)
{
    if (!object || !object->IsValid())
        return 1;
    ApplyGeometryPlacementTo(object, values, false);
    return kNoErr;
}

// Refreshes all entries from the objects after a live change and builds the combined placement
// again. The first entry is read straight into state and the others are merged into it, so a valid
// mark lost earlier can return when the objects now agree.
void CObjAttrsEditing::ReReadEntries_(bool geometryOffset)
{
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        SAttrValues scratch;
        if (ReadPlacement(geometry[i]->object, i, i == 0 ? state : scratch, geometryOffset) != kNoErr)
            continue;
        if (i > 0)
            for (auto [a, b] : {std::pair{&state.origin, &scratch.origin}, {&state.offset, &scratch.offset},
                                {&state.rotation, &scratch.rotation}, {&state.size, &scratch.size},
                                {&state.frameShear, &scratch.frameShear},
                                {&state.geometryRotation, &scratch.geometryRotation},
                                {&state.geometrySize, &scratch.geometrySize},
                                {&state.geometryShear, &scratch.geometryShear},
                                {&state.geometryScale, &scratch.geometryScale}})
                MergePlacement(*a, *b);
    }
}

void CObjAttrsEditing::SwitchMode(int mode)
{
    const int leaving = state.coordinateMode;
    // Without a change of mode or without entries there is nothing to carry over, and only the
    // mode is stored.
    if (mode == leaving || geometry.Used() == 0) {
        state.coordinateMode = uint8_t(mode);
        return;
    }
    // ApplyToObject chooses its placement routine by kModeGeometry, so the mask has to change
    // together with the mode.
    changeMask = (changeMask & ~0xE00u) | (mode == 2 ? kModeGeometry : kModeFrame);
    // What was typed so far is put on the objects with the routine of the mode being left.
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        SAttrValues scratch = state;
        // No action is passed, because the after-values are recorded at the final apply.
        PutEntry(i, scratch, nullptr);
        if (leaving == 1)
            ApplyFramePlacement(geometry[i]->object, scratch, true);
        else
            ApplyGeometryPlacementTo(geometry[i]->object, scratch, true);
    }
    state.coordinateMode = uint8_t(mode);
    // The lock ties the offset to the origin, which has no meaning while the offset belongs to the
    // geometry.
    if (mode == 2)
        constrainLock = 0;
    // The fields mean something else in the new mode, above all the offset, so they are read anew
    // from the objects just written.
    ReReadEntries_(mode == 2);
    changeMask |= kChangedLive;
}

// Writes the values to the objects at once, with the routine of the present mode, and reads them
// back, so that the fields show what the objects really took. No after-values are recorded;
// LoadSelection(true) still has to finish the edit.
void CObjAttrsEditing::ApplyNow()
{
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        SAttrValues scratch = state;
        PutEntry(i, scratch, nullptr);
        C3dObject* o = geometry[i]->object;
        if (state.coordinateMode == 1)
            ApplyFramePlacement(o, scratch, true);
        else
            ApplyGeometryPlacementTo(o, scratch, true);
        changeMask |= kOriginMoved;
        o->RecomposeTransform(false);
    }
    ReReadEntries_(state.coordinateMode == 2);
    changeMask |= kChangedLive | kOriginMoved | 0x1F;
}

// Clears the shear of frame and geometry on all entries. Objects that had a noticeable shear are
// written at once and read again; where all six values lie below 0.0001, zeroing the entry is
// enough.
void CObjAttrsEditing::RemoveShear()
{
    auto none = [](const C3dVector& v) {
        return std::fabs(v.x) < 0.0001 && std::fabs(v.y) < 0.0001 && std::fabs(v.z) < 0.0001;
    };
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        SGeomData& g = *geometry[i];
        const bool plain = none(g.frameShear) && none(g.geometryShear);
        g.frameShear.Set(0, 0, 0);
        g.geometryShear.Set(0, 0, 0);
        if (plain)
            continue;
        changeMask |= kShearRemoved;
        SAttrValues scratch = state;
        PutEntry(i, scratch, nullptr);
        const bool geometryMode = state.coordinateMode == 2;
        // The offset belongs to the geometry in geometry mode and to the frame otherwise, so
        // exactly one of these two calls takes it. Passing it to both would put it into the wrong
        // matrix.
        ApplyGeometryPlacementTo(g.object, scratch, geometryMode);
        ApplyFramePlacement(g.object, scratch, !geometryMode);
        SAttrValues reread;
        ReadPlacement(g.object, i, i == 0 ? state : reread, geometryMode);
    }
}

// Moves the entries to the typed position on the parent path. It does nothing when the parent is
// mixed or not a path.
void CObjAttrsEditing::MoveAlongPath()
{
    auto* path = ObjAttrsIs(state.parent, FourCC("path")) ? static_cast<C3dPath*>(state.parent) : nullptr;
    if (!state.parentValid || !path)
        return;
    if (state.coordinateMode == 2) {
        state.referenceObject = nullptr;
        // The path point is a frame position, so geometry mode is left first.
        SwitchMode(1);
    }
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        SGeomData& g = *geometry[i];
        C3dVector local, world;
        if (path->PositionAt(float(state.pathPosition), local) != kNoErr)
            continue;
        path->GetWorldMatrix().TransformPoint(local, world);
        const C3dVector point = ObjAttrsScaled(world, kDisplayUnit);
        C3dVector moved;
        // The offset moves by the same vector as the origin. From origin (1, 0, 0) and offset (1,
        // 2, 0) to the point (4, 0, 0), the offset becomes (4, 2, 0). An entry whose path position
        // cannot be evaluated stays where it was.
        C3dVector::Subtract(point, g.origin, moved);
        g.offset = g.offset + moved;
        g.origin = point;
    }
    if (geometry.Used()) {
        state.origin = CTEVector(geometry[0]->origin);
        state.offset = CTEVector(geometry[0]->offset);
    }
    changeMask = (changeMask & ~kPathPositionTyped) | kChangedLive | kChangedPathPosition;
}

// ---- Applying -----------------------------------------------------------------------------------------

int32_t CObjAttrsEditing::Reparent(C3dObject* o, const SAttrValues& v)
{
    C3dObject* present = o->Parent();
    C3dObject* wanted = v.parent;
    if (wanted == present)
        return kNoErr;
    // A group keeps at least two members.
    if (ObjAttrsIs(present, FourCC("grou")) && present->CountChildren(false) < 3)
        return kNoErr;
    if (present)
        if (const int32_t err = present->RemoveChild(o, true))
            return err;
    if (wanted) {
        if (ObjAttrsIs(wanted, FourCC("path")) && v.constrainToPath == 1) {
            C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, true);
            C3dPath::UpdateFollowers(static_cast<C3dPath*>(wanted));
            o->SetPathParameter(float(v.pathPosition));
            changeMask |= kChangedPathPosition;
        } else {
            C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, false);
            o->SetPathParameter(0.0f);
            // The object no longer follows a path but still has a path timeline. Marking the
            // position as changed makes ApplyToObject, in animation mode, set a position key and
            // remove that timeline.
            if (o->Timelines().Count() > kObjAttrsPathChannel && o->Timelines().HasTimeline(int32_t(kObjAttrsPathChannel)))
                changeMask |= kChangedPosition;
        }
        if (const int32_t err = wanted->AddChild(o))
            return err;
    }
    changeMask |= kParentChanged;
    if (document && document->CurrentKeyTime() <= document->Clock().Duration())
        changeMask |= 0x1C;
    return kNoErr;
}

// Writes one complete record to one object. Mixed and invalid fields are skipped, so the object
// keeps its own setting there. The order matters: parent and link limits come before the
// placement, keys are restored after it, and new keys are set last, from the finished state. An
// error returns at once with the earlier steps already done.
int32_t CObjAttrsEditing::ApplyToObject(const CWorldKeyTable* placements, const SAttrValues& v, C3dObject* o,
                                        bool animationMode)
{
    if (!o || !o->IsValid())
        return 1;
    // changeMask is shared by all entries, so the result of the previous object's Reparent must
    // not count for this one.
    changeMask &= ~kParentChanged;
    if (v.nameValid)
        o->SetName(v.name);
    if (v.webLinkValid)
        o->SetLinkText(v.webLink);
    if (v.trackValid && v.trackTarget != o->TrackTarget())
        o->SetTrackTarget(v.trackTarget);
    if (v.parentValid)
        if (const int32_t err = Reparent(o, v))
            return err;
    bool limitsChanged = false;
    if (o->Parent()) {
        // The limit bits are compared before and after, because a change in inheritance calls for
        // restored keys just as a new parent does.
        const uint32_t before = o->Flags() & C3dObject::kLinkLimits;
        auto limit = [&](int32_t inherit, uint32_t bits) {
            if (inherit == 0 || inherit == 1)
                C3dObject::SetObjectFlags(bits, o, inherit == 0);
        };
        limit(v.inheritOffset, C3dObject::kLinkNoPosition);
        limit(v.inheritRotation, C3dObject::kLinkNoRotation);
        limit(v.inheritSize, C3dObject::kLinkNoScale | C3dObject::kLinkNoShear);
        limit(v.inheritDistance, C3dObject::kLinkOffsetOnly);
        limitsChanged = (o->Flags() & C3dObject::kLinkLimits) != before;
        if (v.pathPositionValid)
            o->SetPathParameter(float(v.pathPosition));
    } else {
        // Link limits need a parent; without one they are cleared whatever the record says.
        C3dObject::SetObjectFlags(C3dObject::kLinkLimits, o, false);
    }
    if (v.constrainToPath == 0 || v.constrainToPath == 1)
        C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, v.constrainToPath == 1 && ObjAttrsIs(o->Parent(), FourCC("path")));
    if (v.align >= 0)
        C3dObject::SetObjectFlags(C3dObject::kOrientAlongPath, o, v.align == 1);

    // Children that are not selected keep their place in the world when the origin moves.
    std::vector<std::pair<C3dObject*, C34Matrix>> children;
    // The frames must be taken before the placement below moves the object; they are put back
    // after it. Selected children are left out.
    if (changeMask & kOriginMoved)
        for (uint32_t i = 0; i < o->CountChildren(false); ++i)
            if (C3dObject* child = o->GetChild(i); child && !(child->Flags() & C3dObject::kSelected))
                children.emplace_back(child, child->FrameMatrix());
    if (changeMask & kModeGeometry) {
        ApplyGeometryPlacementTo(o, v, true);
        o->NotifyChanged(C3dObject::NextSerial(), 6);
    } else {
        ApplyFramePlacement(o, v, true);
    }
    // An object aligned to its trajectory (and not following a path) turns along it again.
    if ((o->Flags() & C3dObject::kOrientAlongPath) && !(o->Flags() & C3dObject::kFollowPath) && document)
        if (auto* trajectory = dynamic_cast<w3dLocationTimeline*>(ObjAttrsPositionTimeline(o));
            trajectory && trajectory->KeyCount() >= 2) {
            C3dObjectTransform& t = o->GetTransform();
            // Only the rotation part is replaced. The parts are refreshed from the matrix first,
            // so that position and size survive the way back into the matrix.
            t.MainMatrixToParts();
            PathFollow::EvaluateOrientation(trajectory->Trajectory(), document->CurrentKeyTime(), t.mainComponents.Rotation);
            t.MainPartsToMatrix();
            t.validBits = 0;
            C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, o, true);
        }
    for (auto& [child, frame] : children) {
        child->SetFrameMatrix(frame);
        child->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    // Needed only when the parent or the inheritance changed; in other cases the keys are left as
    // they are. It follows the new placement and comes before new keys are set.
    if (((changeMask & kParentChanged) || limitsChanged) && placements && !placements->empty())
        if (const int32_t err = RestoreWorldKeys(o, *placements))
            return err;

    if (v.locked == 0 || v.locked == 1) {
        C3dObject::SetObjectFlags(kMainLocked, o, v.locked == 1);
        // Unlocking also clears the second lock attribute, while locking does not set it.
        if (v.locked == 0)
            C3dObject::SetAttributeFlag(kAttrLockedToo, o, false);
    }
    if (v.showAsBox == 0 || v.showAsBox == 1) {
        if (ObjAttrsIs(o, FourCC("grou"))) {
            // The member bit is spread over the whole tree and then taken from the group itself,
            // which carries kMainShowAsBox instead.
            C3dObject::SetObjectFlagsInTree(o, kMainBoxMember, v.showAsBox == 1, true);
            C3dObject::SetObjectFlags(kMainBoxMember, o, false);
            if (v.showAsBox == 0)
                o->NotifyChanged(C3dObject::NextSerial(), 7);
        }
        C3dObject::SetObjectFlags(kMainShowAsBox, o, v.showAsBox == 1);
    }
    if (v.hidden == 0 || v.hidden == 1)
        C3dObject::SetAttributeFlag(kAttrHidden, o, v.hidden == 1);
    if (v.showOrigin == 0 || v.showOrigin == 1) {
        C3dObject::SetObjectFlags(kMainShowOrigin, o, v.showOrigin == 1);
        if (o->Flags() & C3dObject::kSelected)
            o->ShowHandles();
    }
    if (v.booleanMode >= 0 && v.booleanMode <= 3) {
        static constexpr uint32_t kRoles[4] = {0, C3dObject::kPositiveRole, C3dObject::kNegativeRole,
                                               C3dObject::kIntersectingRole};
        // All role bits are cleared first, so an object ends with at most one role; mode 0 leaves
        // none.
        C3dObject::SetAttributeFlag(C3dObject::kBooleanRoles, o, false);
        if (kRoles[v.booleanMode])
            C3dObject::SetAttributeFlag(kRoles[v.booleanMode], o, true);
        if (auto* blob = dynamic_cast<C3dBlob*>(o); blob && (v.booleanMode == 1 || v.booleanMode == 2))
            blob->SetNegative(v.booleanMode == 2);
    }
    if (v.transfer == 0 || v.transfer == 1)
        C3dObject::SetAttributeFlag(kAttrNoTransfer, o, v.transfer == 0 && v.booleanMode == 2);
    auto tolerate = [&](C3dObject* target) {
        if (STriangleCache* cache = target->TriangleCache(); cache && (target->StateFlags() & C3dObject::kStoresTolerance))
            cache->SetTolerance(v.triangleTolerance);
    };
    tolerate(o);
    if (ObjAttrsIs(o, FourCC("grou")) && (o->AttributeFlags() & C3dObject::kStoresTolerance))
        for (uint32_t i = 0; i < o->CountChildren(false); ++i)
            if (C3dObject* child = o->GetChild(i))
                tolerate(child);

    if (v.orientAxis >= 0 && v.orientAxis <= 2) {
        const uint32_t before = o->Flags() & (C3dObject::kAimX | C3dObject::kAimY | C3dObject::kAimZ | C3dObject::kAimNegative);
        static constexpr uint32_t kAxes[3] = {C3dObject::kAimX, C3dObject::kAimY, C3dObject::kAimZ};
        C3dObject::SetObjectFlags(C3dObject::kAimX | C3dObject::kAimY | C3dObject::kAimZ, o, false);
        C3dObject::SetObjectFlags(kAxes[v.orientAxis], o, true);
        C3dObject::SetObjectFlags(C3dObject::kAimNegative, o, v.orientNegative != 0);
        const uint32_t after = o->Flags() & (C3dObject::kAimX | C3dObject::kAimY | C3dObject::kAimZ | C3dObject::kAimNegative);
        // Aiming again is needed only when axis or direction changed and there is a target.
        if (after != before && o->TrackTarget()) {
            o->AimAtTarget();
            o->NotifyChanged(C3dObject::NextSerial(), 6);
        }
    }
    if (v.trajectoryDisplay >= 0) {
        // The two bits exclude each other: 1 sets the first, 2 the second, and 0 clears both.
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectorySelected, o, v.trajectoryDisplay == 1);
        C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, o, v.trajectoryDisplay == 2);
    }
    if (v.showHandles == 0 || v.showHandles == 1)
        C3dObject::SetObjectFlags(kMainNoHandles, o, v.showHandles == 0);
    if (v.showTangents == 0 || v.showTangents == 1)
        C3dObject::SetObjectFlags(kMainTangents, o, v.showTangents == 1);
    if (v.showAsRibbon == 0 || v.showAsRibbon == 1)
        C3dObject::SetObjectFlags(kMainRibbon, o, v.showAsRibbon == 1);

    if (const int32_t err = SetPositionLoopMode(o, v.loopMode, document))
        return err;

    // In animation mode the changes become keys at the current time. The bits of changeMask pick
    // the channels, so untouched properties get no key. A key that cannot be set is passed over,
    // and keysAdded tells whether at least one was.
    if (animationMode && document) {
        const double t = document->CurrentKeyTime();
        uint8_t changed = 0;
        auto key = [&](int32_t channel) {
            if (o->SetKeyAtTime(&t, &changed, channel) == kNoErr)
                keysAdded = 1;
        };
        // Path and position timelines replace each other: a key in one removes the other. This
        // flag stops the position branch from deleting the path timeline that was keyed just
        // before.
        bool pathKey = false;
        if ((changeMask & kChangedPathPosition) && o->FollowsPath() && v.pathPositionValid) {
            key(int32_t(kObjAttrsPathChannel));
            pathKey = true;
            if (o->Timelines().Count() > kObjAttrsPositionChannel)
                if (const int32_t err = o->Timelines().SetTimeline(int32_t(kObjAttrsPositionChannel), nullptr))
                    return err;
        }
        if (changeMask & kChangedSize)
            key(4);
        if ((changeMask & kChangedPosition) && !pathKey) {
            key(int32_t(kObjAttrsPositionChannel));
            if (o->Timelines().Count() > kObjAttrsPathChannel)
                if (const int32_t err = o->Timelines().SetTimeline(int32_t(kObjAttrsPathChannel), nullptr))
                    return err;
        }
        if (changeMask & kChangedOffset)
            key(6);
        if (changeMask & kChangedRotation)
            key(3);
        if (changeMask & kShearRemoved)
            key(5);
    }
    return kNoErr;
}

// Modes 1 and 2 need two position keys and mode 3 needs three. One object with enough keys allows
// the mode for the selection; SetPositionLoopMode tests each object again and passes over those
// with too few.
bool CObjAttrsEditing::LoopModeAllowed(int32_t mode) const
{
    if (mode == 1 || mode == 2)
        return maxPositionKeys >= 2;
    if (mode == 3)
        return maxPositionKeys >= 3;
    return true;
}

// Takes over a parent chosen by the user. The move itself waits for ApplyToObject, but for a new
// parent the link limits are cleared on the objects right away, which is why kChangedLive is set.
// Without a parent the objects are not touched here.
void CObjAttrsEditing::ChooseParent(C3dObject* parent)
{
    state.parent = parent;
    state.parentValid = 1;
    if (!parent) {
        hasParent = parentIsPath = 0;
        state.inheritOffset = state.inheritRotation = state.inheritSize = state.inheritDistance = 0;
        state.constrainToPath = 0;
        constrainLock = 0;
        return;
    }
    changeMask |= kChangedLive;
    // A new parent passes everything on: the link limits are cleared on every edited object.
    for (uint32_t i = 0; i < geometry.Used(); ++i) {
        C3dObject* o = geometry[i]->object;
        C3dObject::SetObjectFlags(C3dObject::kLinkLimits, o, false);
        SAttrValues read;
        const uint32_t main = o->Flags();
        read.inheritOffset = (main & C3dObject::kLinkNoPosition) ? 0 : 1;
        read.inheritRotation = (main & C3dObject::kLinkNoRotation) ? 0 : 1;
        read.inheritSize = (main & C3dObject::kLinkNoScale) ? 0 : 1;
        read.inheritDistance = (main & C3dObject::kLinkOffsetOnly) ? 0 : 1;
        // The flags are read back from the objects, the first into state and the rest merged, so
        // the fields show what the objects hold now.
        if (i == 0) {
            state.inheritOffset = read.inheritOffset;
            state.inheritRotation = read.inheritRotation;
            state.inheritSize = read.inheritSize;
            state.inheritDistance = read.inheritDistance;
        } else {
            for (auto [a, b] : {std::pair{&state.inheritOffset, read.inheritOffset}, {&state.inheritRotation, read.inheritRotation},
                                {&state.inheritSize, read.inheritSize}, {&state.inheritDistance, read.inheritDistance}})
                if (*a != b)
                    *a = SAttrValues::kMixed;
        }
    }
    hasParent = 1;
    // A path as parent does not by itself mean following it, so the constraint starts switched
    // off.
    state.constrainToPath = 0;
    parentIsPath = ObjAttrsIs(parent, FourCC("path")) ? 1 : 0;
    if (parentIsPath)
        pathSegments = std::max(0, static_cast<C3dPath*>(parent)->SegmentCount());
    constrainLock = 1;
}

// Ends the edit without applying. If objects were changed live, the action undoes that before it
// is deleted. After a successful apply no action is left, and only the entries are cleared.
void CObjAttrsEditing::CloseEditing()
{
    if (pendingAction) {
        if (changeMask & kChangedLive)
            pendingAction->Undo();
        delete pendingAction;
        pendingAction = nullptr;
    }
    geometry.RemoveAll();
}

int32_t PositionLoopMode(C3dObject* object)
{
    const w3dCTimelineBase* timeline = object ? ObjAttrsPositionTimeline(object) : nullptr;
    return timeline ? ObjAttrsLoopFromTimeline(timeline->RepeatMode()) : 0;
}

// Sets the loop mode on the position timeline and evaluates the object at the current time. It
// returns kNoErr without doing anything for a mode outside 0 to 3, a missing timeline, too few
// keys or a mode already in force.
int32_t SetPositionLoopMode(C3dObject* object, int32_t loopMode, C3dDocument* document)
{
    if (!object || loopMode < 0 || loopMode > 3 || object->Timelines().Count() <= 2)
        return kNoErr;
    auto* timeline = dynamic_cast<w3dLocationTimeline*>(ObjAttrsPositionTimeline(object));
    if (!timeline)
        return kNoErr;
    const int32_t mode = ObjAttrsTimelineMode(loopMode);
    const uint32_t needed = loopMode == 3 ? 3u : 2u;
    if (timeline->KeyCount() < needed || mode == timeline->RepeatMode())
        return kNoErr;
    const double last = timeline->LastKeyTime();
    // The average spacing of the keys is handed over with the last key time: keys at 0, 1 and 4
    // give (4 - 0) / 2 = 2. At least two keys are certain here, so the divisor is not zero.
    const double gap = (last - timeline->FirstKeyTime()) / double(timeline->KeyCount() - 1);
    if (const int32_t err = timeline->SetMode(mode, &last, &gap))
        return err;
    // Without a document there is no current time, so the mode is set but the object is not
    // evaluated.
    if (!document)
        return kNoErr;
    const double t = document->CurrentKeyTime();
    uint8_t changed = 0;
    return object->EvaluateAtTime(&t, &changed, -1);
}
