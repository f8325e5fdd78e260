/*
 * Turns presses, drags and releases in a 3D view into moves, turns and scales of the selected
 * objects, and handles picking and selection too. A press finds a handle or an object, then
 * BeginEdit fills startRecords and opens a matrix action. Each drag step updates an operator's
 * running total and reapplies it from those records. EndEdit posts the action if changed is set
 * and drops the operators. The bounds handles keep operators of their own but share the owner's
 * startRecords. Button commands such as Align run the whole sequence in one call.
 */
#include "quarn/edit/ManipulationObjects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/Cursor.h"
#include "quarn/edit/Align.h"
#include "quarn/edit/DragTranslation.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/MatrixAction.h"
#include "quarn/edit/Rotation.h"
#include "quarn/edit/Scale.h"
#include "quarn/edit/SetToUnity.h"
#include "quarn/edit/SmartTranslation.h"
#include "quarn/edit/SnapToPosition.h"
#include "quarn/edit/SpecialText.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/math/BoxTransform.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/Selection.h"
#include "quarn/sky/3dSky.h"

namespace {

constexpr float kManipTwoPi = 6.2831853f;
// Half a degree for each pixel of pointer travel: 90 pixels turn by 45 degrees.
constexpr double kManipRadiansPerPixel = 0.00872664;
// A little under a tenth of the normal rate, used while Option is held: 90 pixels turn by about
// 4.4 degrees.
constexpr double kManipFineRadiansPerPixel = 0.00084533;
// About pi/4, so Shift snaps a face turn to steps of 45 degrees.
constexpr double kManipQuarterTurn = 0.7853975;
// A tenth of a degree, in radians.
constexpr double kManipTurnThreshold = 0.0017453288888888891;
constexpr uint32_t kManipSunFollowsView = 0x200;  // of the sky's flags

// Option 4, Control 2, Command 1 (Control and Command are both the Ctrl key here).
int32_t ManipModifierKeys()
{
    // The weights give each combination its own number, which Hover keeps in hoverKeys to notice
    // that the keys have changed. Ctrl alone gives 3, Ctrl with Option 7.
    return (HostKeyHeld(EHostKey::kOption) ? 4 : 0) + (HostKeyHeld(EHostKey::kControl) ? 2 : 0) +
           (HostKeyHeld(EHostKey::kCommand) ? 1 : 0);
}

bool ManipShift()
{
    return HostKeyHeld(EHostKey::kShift);
}

bool ManipControl()
{
    return HostKeyHeld(EHostKey::kControl);
}

bool ManipOption()
{
    return HostKeyHeld(EHostKey::kOption);
}

// The camera's axis in world space: a row of its world matrix, normalised so that scale in the
// matrix drops out. Without a camera the world axis of the same number stands in, so callers need
// no null test. A row of length zero comes back as it is.
C3dVector ManipCameraAxis(C3dObject* camera, int row)
{
    if (!camera)
        return C3dVector(row == 0 ? 1.0 : 0.0, row == 1 ? 1.0 : 0.0, row == 2 ? 1.0 : 0.0);
    const C34Matrix& m = camera->GetWorldMatrix();
    C3dVector v(m.m[row][0], m.m[row][1], m.m[row][2]);
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length > 0.0)
        v = C3dVector(v.x / length, v.y / length, v.z / length);
    return v;
}

// The box point of each handle: x, y, z each 0 min, 1 centre, 2 max.
constexpr int kManipHandleCorners[CBoundsManipObj::kHandleCount][3] = {
    {0, 1, 1}, {2, 1, 1}, {1, 0, 1}, {1, 2, 1}, {1, 1, 0}, {1, 1, 2}, {0, 0, 0},
    {2, 0, 0}, {0, 0, 2}, {2, 0, 2}, {0, 2, 0}, {2, 2, 0}, {0, 2, 2}, {2, 2, 2},
};

// The table row {0, 1, 1} over a box from (0, 0, 0) to (4, 2, 2) gives (0, 1, 1), the centre of
// the face at x = 0.
double ManipBoxCoordinate(double lo, double hi, int which)
{
    return which == 0 ? lo : which == 2 ? hi : (lo + hi) * 0.5;
}

// Null belongs to no family or type, so the result of Parent() or the first object of an empty
// selection can be passed in unchecked.
bool ManipIsFamily(const C3dObject* o, uint32_t code) { return o && o->FamilyCode() == code; }
bool ManipIsType(const C3dObject* o, uint32_t code) { return o && o->TypeCode() == code; }

} // namespace

// ---- Picking ------------------------------------------------------------------------------------

namespace {

struct SManipPick {
    C3dObject* object;
    double distance;
};

// Every object the ray hits, by ascending distance. With a filter only those it lets through.
template <class FilterF>
C3dObject* ManipPickAlong(C3dDraw& view, C3dDocument& scene, const C2iVector& pixel, C3dVector& hitPoint,
                          C3dObjectTable* out, FilterF&& filter)
{
    SRay ray;
    view.PixelToRay(pixel.x, pixel.y, ray.origin, ray.direction);
    // With a direction of length one, hitDistance is a true distance, so hits on different objects
    // can be ordered and the hit point is origin + d * direction. The negated test below also
    // turns away a NaN length.
    const double length =
        std::sqrt(ray.direction.x * ray.direction.x + ray.direction.y * ray.direction.y + ray.direction.z * ray.direction.z);
    if (!(length > 0.0))
        return nullptr;
    ray.direction = C3dVector(ray.direction.x / length, ray.direction.y / length, ray.direction.z / length);
    ray.nearLimit = 1e-9;
    ray.farLimit = 1e300;
    ray.pick = 1;
    // Locked objects can be picked as well; it is CManipulation::ApplyToAll that leaves them
    // unchanged.
    ray.includeLocked = 1;
    C3dObjectSpoolTable& table = scene.ObjectTable();
    // The table is held for the whole walk. If it cannot be held, nothing is picked and hitPoint
    // keeps its value.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return nullptr;
    std::vector<SManipPick> hits;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        if (!o || (o->StateFlags() & (C3dGroup::kHiddenByConversion | C3dObject::kClosedGroup)) || !filter(o))
            continue;
        // Each object is tested as if it were alone, with a new id, no earlier hit and no nearer
        // limit. A limit carried over from the last object could drop those behind it, and the
        // list needs them too.
        ray.id = uint32_t(C3dObject::NextSerial());
        ray.hitObject = nullptr;
        ray.nearestLimit = 1e300;
        if (!TestObjectST(o, ray) || !ray.hitObject)
            continue;
        SManipPick pick{o, ray.hitDistance};
        // upper_bound places a hit after those of equal distance, so ties keep the order of the
        // object table: distances 5, 2, 5 are stored as 2, 5, 5 with the first 5 still ahead.
        auto at = std::upper_bound(hits.begin(), hits.end(), pick,
                                   [](const SManipPick& a, const SManipPick& b) { return a.distance < b.distance; });
        hits.insert(at, pick);
    }
    if (hits.empty())
        return nullptr;
    // If out cannot grow, it is left with the nearest hits and the pick itself still succeeds.
    if (out)
        for (const SManipPick& h : hits)
            if (!out->Grow(h.object, 1))
                break;
    const double d = hits.front().distance;
    hitPoint = C3dVector(ray.origin.x + d * ray.direction.x, ray.origin.y + d * ray.direction.y,
                         ray.origin.z + d * ray.direction.z);
    return hits.front().object;
}

} // namespace

C3dObject* PickAllAtPoint(C3dDraw& view, C3dDocument& scene, const C2iVector& pixel, C3dVector& hitPoint,
                          C3dObjectTable* out)
{
    return ManipPickAlong(view, scene, pixel, hitPoint, out, [](C3dObject*) { return true; });
}

C3dObject* PickObjectAt(C3dDraw& view, C3dDocument& scene, const C2iVector& pixel, C3dVector& hitPoint,
                        bool anyObject)
{
    if (anyObject)
        return PickAllAtPoint(view, scene, pixel, hitPoint, nullptr);
    // Objects that are selected first, so that a press on the selection grabs it.
    if (C3dObject* o = ManipPickAlong(view, scene, pixel, hitPoint, nullptr,
                                      [](C3dObject* o) { return (o->Flags() & C3dObject::kSelected) != 0; }))
        return o;
    // Reached only when the ray hits no selected object. A selected object therefore wins over an
    // unselected one in front of it, unless anyObject is set.
    return ManipPickAlong(view, scene, pixel, hitPoint, nullptr,
                          [](C3dObject* o) { return (o->Flags() & C3dObject::kSelected) == 0; });
}

// ---- Rotation manipulation object ---------------------------------------------------------------

float CRotationManipObj::sCircle[9][2] = {};

CRotationManipObj::CRotationManipObj(C3dObjectTable* selectionTable) : CManipulationObject(selectionTable)
{
    // The first cell becomes cos 0 = 1, so a zero there means that the table is still empty. Nine
    // points, pi/16 apart, run over a quarter circle from 0 to 90 degrees.
    if (sCircle[0][0] == 0.0f)
        for (int i = 0; i < 9; ++i) {
            sCircle[i][0] = std::cos(float(i) * 0.19634953f);
            sCircle[i][1] = std::sin(float(i) * 0.19634953f);
        }
}

int32_t CRotationManipObj::Draw(C3dDraw& view)
{
    view.objectColour = 0xB09090;
    return kNoErr;
}

// Finds the point under the pointer on the sphere around the selection's centre. With a direction
// of length one the crossings solve t*t + 2bt + (|oc|^2 - r^2) = 0, and the smaller root is taken.
// A ray along z from (0, 0, -5) at a sphere of radius 2 about the origin has b = -5, disc = 25 -
// 21 = 4 and t = 3.
bool CRotationManipObj::SpherePoint_(C3dDraw& view, const C2iVector& point, bool planeFallback, C3dVector& out) const
{
    C3dVector origin, d;
    view.PixelToRay(point.x, point.y, origin, d);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.0))
        return false;
    d = C3dVector(d.x / length, d.y / length, d.z / length);
    const C3dVector c = GetBoxCenter(selectionBounds);
    const C3dVector oc(origin.x - c.x, origin.y - c.y, origin.z - c.z);
    const double b = oc.x * d.x + oc.y * d.y + oc.z * d.z;
    const double disc = b * b - (oc.x * oc.x + oc.y * oc.y + oc.z * oc.z - double(radius) * radius);
    if (disc >= 0.0) {
        const double t = -b - std::sqrt(disc);
        out = C3dVector(origin.x + t * d.x, origin.y + t * d.y, origin.z + t * d.z);
        return true;
    }
    if (!planeFallback)
        return false;
    // A ray that misses the sphere is cut with the plane through the centre, square to the
    // camera's third axis, and the point is moved radially to the sphere's radius. A drag can thus
    // go on after the pointer has left the sphere. A ray parallel to the plane gives no point.
    const C3dVector n = ManipCameraAxis(view.camera, 2);
    const double denom = d.x * n.x + d.y * n.y + d.z * n.z;
    if (denom == 0.0)
        return false;
    const double t = -(oc.x * n.x + oc.y * n.y + oc.z * n.z) / denom;
    C3dVector p(origin.x + t * d.x - c.x, origin.y + t * d.y - c.y, origin.z + t * d.z - c.z);
    const double r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (!(r > 0.0))
        return false;
    out = C3dVector(c.x + p.x * radius / r, c.y + p.y * radius / r, c.z + p.z * radius / r);
    return true;
}

int32_t CRotationManipObj::MouseDown(C3dDraw& view, const C2iVector& point)
{
    // The press has to hit the sphere itself, so the plane fallback is off here; MouseMove allows
    // it once a drag is running.
    if (!selection || selection->Used() == 0 || !SpherePoint_(view, point, false, lastPoint))
        return kErrGeneric;
    firstStep = true;
    startMatrices.RemoveAll();
    for (uint32_t i = 0; i < selection->Used(); ++i) {
        C3dObject* o = *(*selection)[i];
        o->GetTransform().validBits = 0;
        if (!startMatrices.Grow(o->GetTransform().mainMatrix, 1))
            return kErrOutOfMemory;
    }
    // Set only when the start matrices of all selected objects are stored.
    dragging = true;
    return kNoErr;
}

int32_t CRotationManipObj::MouseMove(C3dDraw& view, const C2iVector& point)
{
    if (!dragging)
        return kErrGeneric;
    C3dVector p;
    if (!SpherePoint_(view, point, true, p))
        return kNoErr;
    const C3dVector c = GetBoxCenter(selectionBounds);
    C3dVector a(lastPoint.x - c.x, lastPoint.y - c.y, lastPoint.z - c.z), b(p.x - c.x, p.y - c.y, p.z - c.z);
    // The axis is b cross a and the angle is passed negated below. The two signs cancel, which
    // makes the step the turn that carries a to b.
    C3dVector axis(b.y * a.z - b.z * a.y, b.z * a.x - b.x * a.z, b.x * a.y - b.y * a.x);
    const double la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z), lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
    if (!(la > 0.0) || !(lb > 0.0))
        return kNoErr;
    // Rounding can push the quotient just past 1, and acos would then return NaN.
    const double cosine = std::clamp((a.x * b.x + a.y * b.y + a.z * b.z) / (la * lb), -1.0, 1.0);
    const float angle = float(std::acos(cosine));
    // lastPoint stays where it is, so moves too small to give an angle add up until they do.
    if (angle == 0.0f)
        return kNoErr;
    w3dCQuatL step;
    if (!step.SetAxisAngle(axis, -angle))
        return kNoErr;
    // The first step replaces what rotation still holds from an earlier drag; later steps are
    // multiplied onto it.
    if (firstStep) {
        rotation = step;
        firstStep = false;
    } else {
        rotation.Product(step);
    }
    lastPoint = p;
    return kNoErr;
}

int32_t CRotationManipObj::MouseUp(C3dDraw&, const C2iVector&)
{
    if (!dragging)
        return kErrGeneric;
    dragging = false;
    return kNoErr;
}

// ---- Bounds handles -----------------------------------------------------------------------------

CBoundsHandle::~CBoundsHandle()
{
    // The handle owns these three operators. Their table is the owner's startRecords, which
    // survives the deletion as long as ownsTable stays false.
    delete rotation;
    delete scale;
    delete reset;
}

// Fills target, or a new handle when target is null, which then belongs to the caller; Hover makes
// its hoverCopy this way. The three owned operators are left out, because two destructors would
// otherwise delete the same object.
CGrabHandle* CBoundsHandle::CopyInto(CGrabHandle* target) const
{
    if (!target)
        target = new (std::nothrow) CBoundsHandle;
    if (!target)
        return nullptr;
    CGrabHandle::CopyInto(target);
    if (auto* b = dynamic_cast<CBoundsHandle*>(target)) {
        b->index = index;
        b->selection = selection;
        b->pressPoint = pressPoint;
        b->movement = movement;
        b->angle = angle;
        b->point = point;
        b->turning = turning;
        b->handles = handles;
        b->owner = owner;
        b->active = active;
    }
    return target;
}

int32_t CBoundsHandle::Draw(C3dDraw& view)
{
    // Face handles are drawn in dark grey and corners in black. The view's colour is put back
    // afterwards, so that later drawing is not affected.
    const uint32_t saved = view.currentColour;
    view.currentColour = index < 6 ? 0x4D4D4D : 0;
    const int32_t result = CGrabHandle::Draw(view);
    view.currentColour = saved;
    return result;
}

int32_t CBoundsHandle::CursorForKeys() const
{
    const bool option = ManipOption(), control = ManipControl();
    // The pair has to be tested before Control alone, or it would give 117. Option alone has no
    // cursor of its own and falls through to the one for the handle's axis or corner.
    if (option && control)
        return 122;
    if (control)
        return 117;
    if (index < 2)
        return 114;
    if (index < 4)
        return 111;
    if (index < 6)
        return 123;
    return 116;
}

int32_t CBoundsHandle::MouseEnter(C3dDraw& view, const C2iVector& point)
{
    CCursor::SetCursor(CursorForKeys());
    return CFramedHandle::MouseEnter(view, point);
}

// The keys held at the press decide the gesture: Option with Control prepares a reset, Control
// turns, anything else resizes. Later key changes alter the rate or the snapping, but do not
// switch between turning and resizing.
int32_t CBoundsHandle::MouseDown(C3dDraw&, const C2iVector&)
{
    // Drag measures from this point and asks the same host call for the pointer instead of using
    // its own argument, so that both points are in the same coordinates.
    pressPoint = owner && owner->host ? owner->host->PointerInWindow() : C2iVector();
    movement = C2iVector(0, 0);
    angle = 0.0f;
    if (ManipOption() && ManipControl()) {
        delete reset;
        reset = new (std::nothrow) CSetToUnity;
        if (!reset)
            return kErrOutOfMemory;
        // The records of this gesture are not there yet: the owner calls BeginEdit after the
        // press. The reset reads the table only when MouseUp applies it.
        reset->table = startRecords;
        // Drag does nothing while active is false, so a reset waits for the release.
        active = false;
        turning = false;
        return kNoErr;
    }
    if (ManipControl()) {
        turning = true;
        active = true;
        return kNoErr;
    }
    CCursor::SetCursor(112);
    turning = false;
    active = true;
    return kNoErr;
}

int32_t CBoundsHandle::Drag(C3dDraw& view, const C2iVector&)
{
    const C2iVector pointer = owner && owner->host ? owner->host->PointerInWindow() : pressPoint;
    if ((pointer.x == pressPoint.x && pointer.y == pressPoint.y) || !active)
        return kNoErr;
    const C2iVector d(pointer.x - pressPoint.x, pointer.y - pressPoint.y);
    movement = C2iVector(movement.x + d.x, movement.y + d.y);
    if (turning) {
        // A turn keeps the pointer in place, out of sight; the release shows it again.
        HostHidePointer();
        // Indices 0 to 5 are face centres and turn about a single axis; 6 and up are corners,
        // which turn about the camera's axes.
        return index > 5 ? TurnCorner_(view, d) : TurnFace_(view, d);
    }
    return Resize_(view, d, pointer);
}

// Turns the travel since the last warp into a step and multiplies it into the running rotation,
// because ApplyToAll starts from the recorded state and needs the total. Key commands 1 and 2 hold
// the turn to the camera's row 1, command 0 to row 0 and command 3 to row 2.
int32_t CBoundsHandle::TurnCorner_(C3dDraw& view, const C2iVector& d)
{
    CManipulationHost* host = owner ? owner->host : nullptr;
    int axisRow = -1;  // -1 free
    if (host) {
        if (host->KeyCommandHeld(1) || host->KeyCommandHeld(2))
            axisRow = 1;
        else if (host->KeyCommandHeld(0))
            axisRow = 0;
        else if (host->KeyCommandHeld(3))
            axisRow = 2;
    }
    // With Shift a step waits until exactly one direction has reached 32 pixels: (40, 10) passes,
    // (10, 10) and (40, 40) do not. Returning without a warp leaves the pointer where it is, so
    // the distance from pressPoint can go on growing.
    if (ManipShift() && !((std::abs(d.x) >= 32) != (std::abs(d.y) >= 32)))
        return kNoErr;
    const double rate = ManipOption() ? kManipFineRadiansPerPixel : kManipRadiansPerPixel;
    w3dCQuatL step;
    if (axisRow >= 0) {
        // Vertical travel turns about row 0, horizontal travel about the other two.
        step.SetAxisAngle(ManipCameraAxis(view.camera, axisRow), rate * (axisRow == 0 ? d.y : d.x));
    } else {
        w3dCQuatL aboutX;
        step.SetAxisAngle(ManipCameraAxis(view.camera, 1), rate * d.x);
        aboutX.SetAxisAngle(ManipCameraAxis(view.camera, 0), rate * d.y);
        step.Product(aboutX);
    }
    if (!rotation) {
        rotation = new (std::nothrow) CRotation;
        if (!rotation)
            return kErrOutOfMemory;
        rotation->table = startRecords;
        // With selector 0 the turn is given as a quaternion; RotateBy uses a signed axis number
        // and an angle instead when it works in object space.
        rotation->axisSelector = 0;
        rotation->rotation = step;
    } else {
        rotation->rotation.Product(step);
    }
    const int32_t result = rotation->ApplyToAll(false);
    if (owner)
        owner->changed = true;
    // With the pointer back at the press point, the next Drag sees new travel only, and the edge
    // of the screen does not limit the turn.
    if (host)
        host->WarpPointer(pressPoint);
    return result;
}

// The face chooses the axis: x for 0 and 1, y for 2 and 3, z for 4 and 5, with the sign setting
// the sense of the turn. angle is the total since the press, which RotateBy applies to the start
// records.
int32_t CBoundsHandle::TurnFace_(C3dDraw& view, const C2iVector& d)
{
    const int32_t axis = index < 2 ? -1 : index < 4 ? 2 : -3;
    double step;
    if (ManipShift()) {
        // Brings a total built up without Shift to the nearest 45 degree step: 0.9 becomes about
        // 0.785. Each full 32 pixels then adds a step, so 70 pixels add two. The comparison is
        // made in float because angle is stored as one; the unrounded double could differ from a
        // total that is already snapped.
        const double snapped = std::round(double(angle) / kManipQuarterTurn) * kManipQuarterTurn;
        const bool unchanged = float(snapped) == angle;
        angle = float(snapped);
        // Too little travel and nothing to snap: no warp follows, so the pixels go on adding up
        // towards 32.
        if (std::abs(d.x) < 32 && unchanged)
            return kNoErr;
        step = double(d.x / 32) * kManipQuarterTurn;
    } else {
        step = d.x * (ManipOption() ? kManipFineRadiansPerPixel : kManipRadiansPerPixel);
    }
    angle += float(step);
    int32_t result = kNoErr;
    // The step argument is 0, so RotateBy leaves out its separate change of the camera's pitch,
    // yaw or bank.
    if (std::fabs(double(angle)) > kManipTurnThreshold && owner)
        result = owner->RotateBy(view, owner->host ? CVertexHandle::sAxisSpace : 0, axis, angle, 0.0f);
    if (owner && owner->host)
        owner->host->WarpPointer(pressPoint);
    return result;
}

// Turns horizontal travel into one factor and multiplies it into all three of the operator's
// factors. The handle's index goes to Setup as the mode, once, when the operator is made.
int32_t CBoundsHandle::Resize_(C3dDraw& view, const C2iVector& d, const C2iVector& pointer)
{
    const double base = d.x < 0 ? 0.95 : 1.05;
    double factor;
    if (ManipShift()) {
        // While resizing, angle counts pixels, not radians.
        angle += float(d.x);
        if (std::fabs(angle) <= 50.0f)
            return kNoErr;
        angle = 0.0f;
        factor = 1.0 + 0.5 * double(movement.x / 50);
        // The factor of a Shift step is worked out from movement as a whole, so the running
        // product is cleared first. A movement.x of 120 gives 120 / 50 = 2 in integers and a
        // factor of 2.
        if (scale)
            scale->factors = C3dVector(1.0, 1.0, 1.0);
    } else {
        // Every four pixels multiply the size by 1.05 or 0.95: 8 to the right give 1.1025, 8 to
        // the left 0.9025. Purely vertical travel gives the power 0 and so a factor of 1.
        factor = std::pow(base, std::abs(d.x) / 4.0);
    }
    if (scale) {
        scale->factors = C3dVector(scale->factors.x * factor, scale->factors.y * factor, scale->factors.z * factor);
    } else {
        scale = new (std::nothrow) CScale;
        if (!scale || !selection)
            return kErrOutOfMemory;
        scale->table = startRecords;
        const int32_t space = CVertexHandle::sAxisSpace;
        const C34Matrix* cameraInverse = space == CScale::kCameraSpace && view.camera
                                             ? &view.camera->GetInverseWorldMatrix()
                                             : nullptr;
        if (const int32_t code = scale->Setup(*selection, index, space, cameraInverse))
            return code;
        scale->factors = C3dVector(factor, factor, factor);
    }
    // Scaling passes over cameras, while the turns above include them.
    if (const int32_t code = scale->ApplyToAll(true))
        return code;
    if (owner)
        owner->changed = true;
    // The pointer runs freely during a resize, so the starting point of the next step moves along
    // with it.
    pressPoint = pointer;
    return kNoErr;
}

int32_t CBoundsHandle::MouseUp(C3dDraw&, const C2iVector&)
{
    // The running totals end with the gesture. If the operators were kept, the next drag would go
    // on from the old rotation and factors.
    delete rotation;
    rotation = nullptr;
    delete scale;
    scale = nullptr;
    if (reset) {
        // The owner calls EndEdit after this, so the reset is applied and changed is set in time
        // for it to be posted for undo.
        reset->ApplyToAll(false);
        if (owner)
            owner->changed = true;
        delete reset;
        reset = nullptr;
    }
    CCursor::SetCursor(CursorForKeys());
    // CBoundsManipObj::MouseUp ignores what the manager returns and ends the edit in either case.
    return kErrGeneric;
}

// ---- Bounds manipulation object -----------------------------------------------------------------

uint32_t CBoundsManipObj::sLastPressTicks = 0;
// False until the first press, which keeps the initial tick value of zero from being taken for an
// earlier click.
bool CBoundsManipObj::sHasLastPress = false;
uint32_t CBoundsManipObj::sDoubleClickMilliseconds = 500;
// Align uses the opposite of this setting while Option is held.
bool CBoundsManipObj::sAlignToFirst = false;

CBoundsManipObj::CBoundsManipObj(CGrabHandleManager* handleManager, C3dObjectTable* selectionTable, C3dDocument* doc,
                                 CManipulationHost* windowHost)
    : CManipulationObject(selectionTable), manager(handleManager), scene(doc), host(windowHost)
{
    // The handles work on the owner's data through these pointers. startRecords is a member, so
    // its address holds for the owner's whole life while its entries change with each edit.
    for (int32_t i = 0; i < kHandleCount; ++i) {
        handles[i].index = i;
        handles[i].owner = this;
        handles[i].selection = selectionTable;
        handles[i].handles = handles;
        handles[i].startRecords = &startRecords;
        handleTable.Append(&handles[i]);
    }
    if (manager)
        manager->RegisterTable(&handleTable);
}

CBoundsManipObj::~CBoundsManipObj()
{
    DropGesture_();
    // Set here only if an edit was begun and never ended; EndEdit clears the pointer otherwise.
    delete action;
    delete hoverCopy;
    // The handles are members and go away with this object, so their table has to leave the
    // registration first.
    handleTable.Unregister();
}

bool CBoundsManipObj::IsUsable() const
{
    return selection && selection->IsValid() && manager && manager->TablesValid() && scene &&
           handleTable.Used() == uint32_t(kHandleCount) && startRecords.IsValid() && handleTable.IsRegistered();
}

// The whole turns in an angle, whose sign is dropped. Past the half turn the next whole number is
// taken and negated: 7.0 radians are 1.11 turns and give 1, while 10.0 radians are 1.59 turns and
// give -2.
float CBoundsManipObj::TurnCount(float angle)
{
    const double turns = std::fabs(double(angle)) / double(kManipTwoPi);
    const double whole = std::floor(turns);
    return turns - whole > 0.5 ? -float(whole + 1.0) : float(whole);
}

// Sets each handle on the box and projects it into the window, then works out where the chiclet
// column stands and which chiclets it shows. matrix takes points of the box to world space. count
// has to match the number of bits set in mask; add keeps it so by counting a bit only when it is
// new.
void CBoundsManipObj::PlaceHandles(C3dDraw& view, const SBoundingBox& box, const C34Matrix& matrix, C2iVector& column,
                                   int32_t& count, uint32_t& mask)
{
    for (int32_t i = 0; i < kHandleCount; ++i) {
        const int* k = kManipHandleCorners[i];
        const C3dVector local(ManipBoxCoordinate(box.min.x, box.max.x, k[0]),
                              ManipBoxCoordinate(box.min.y, box.max.y, k[1]),
                              ManipBoxCoordinate(box.min.z, box.max.z, k[2]));
        C3dVector world;
        matrix.TransformPoint(local, world);
        CBoundsHandle& h = handles[i];
        h.point = world;
        int32_t x = 0, y = 0;
        view.ProjectPoint(world, x, y);
        // A point close to the viewer's plane can project extremely far out. The limit of 2 to the
        // power 28 leaves room for the additions that follow without integer overflow.
        x = std::clamp(x, -(1 << 28), 1 << 28);
        y = std::clamp(y, -(1 << 28), 1 << 28);
        h.rect = CiRect(y, x, y + 2, x + 2);
        // A handle behind the viewer is disabled, which also keeps it out of the search for the
        // rightmost one.
        h.disabled = !view.IsInFront(world);
        h.hollow = world.y < 0.0;
    }
    // The column beside the rightmost handle that shows; the spare handle takes part.
    int32_t best = -1;
    for (int32_t i = 0; i <= kHandleCount; ++i)
        if (!handles[i].disabled && (best < 0 || handles[i].rect.right >= handles[best].rect.right))
            best = i;
    const C2iVector area = host ? host->ViewAreaSize() : C2iVector(view.width, view.height);
    const int32_t w = std::min(view.width, area.x), hgt = std::min(view.height, area.y);
    if (best >= 0) {
        // The column stands 5 pixels right of that handle but inside the view: at a width of 640,
        // a right edge of 630 gives 635, held to 620. min is applied last, so in a very small view
        // the upper limit wins over the margin of 5.
        column.x = std::min(std::max(handles[best].rect.right + 5, 5), w - 20);
        column.y = std::min(std::max(handles[best].rect.top, 5), hgt - 95);
    } else {
        column = C2iVector(w - 20, 5);
    }

    // Which chiclets apply.
    C3dObject* first = selection && selection->Used() ? *(*selection)[0] : nullptr;
    const bool noMaterial = ManipIsFamily(first, FourCC("camr")) || ManipIsType(first, FourCC("path")) || ManipIsType(first, FourCC("tree"));
    // 0x322 has four bits set and 0x323 has five, which are the starting counts below.
    mask = noMaterial ? 0x322u : 0x323u;
    count = noMaterial ? 4 : 5;
    if (!selection || !first)
        return;
    auto add = [&](uint32_t bit) {
        if (!(mask & bit)) {
            mask |= bit;
            ++count;
        }
    };
    // Bit 0x8 needs at least two selected objects, none of which has a parent.
    bool parented = false;
    for (uint32_t i = 0; i < selection->Used(); ++i)
        parented = parented || (*(*selection)[i])->Parent() != nullptr;
    if (selection->Used() > 1 && !parented)
        add(0x8);
    const uint32_t objectCount = scene ? scene->ObjectTable().Used() : 0;
    // The walk ends at the first group, so only objects ahead of it can add 0x1000, and that only
    // in a scene of more than four objects. A group shown converted adds nothing.
    for (uint32_t i = 0; i < selection->Used(); ++i) {
        C3dObject* o = *(*selection)[i];
        if (ManipIsType(o, FourCC("grou"))) {
            if (!(o->StateFlags() & C3dGroup::kShownConverted)) {
                add(0x10);
                if (C3dGroup::IsBooleanGroup(o))
                    add(0x400);
                if (C3dGroup::AllMembersAre(o, FourCC("3dob"), FourCC("blob")))
                    add(0x800);
            }
            break;
        }
        if (ManipIsFamily(o, FourCC("3dob")) && objectCount > 4)
            add(0x1000);
    }
    for (uint32_t i = 0; i < selection->Used(); ++i) {
        C3dObject* o = *(*selection)[i];
        if (ManipIsType(o->Parent(), FourCC("path")))
            continue;
        const SBoundingBox& b = first->WorldBounds();
        // A box that reaches more than 0.05 below y = 0 sets 0x40, one that starts more than 0.05
        // above it sets 0x80, and in between neither is set.
        if (b.min.y < -0.05)
            add(0x40);
        else if (b.min.y > 0.05)
            add(0x80);
        break;
    }
    bool asOne = false;
    SelectionEditableAsOne(*selection, asOne);
    if (asOne)
        add(0x4);
}

int32_t CBoundsManipObj::Draw(C3dDraw& view)
{
    // A drawing without handles (a preview through another camera) places neither the handles
    // nor the chiclets: they stay where the window's own view put them.
    if (view.HandlesSuppressed())
        return kNoErr;
    if (!selection || selection->Used() == 0) {
        if (host)
            host->HideChiclets();
        return kNoErr;
    }
    C2iVector column;
    int32_t count = 0;
    uint32_t mask = 0;
    if (view.selectionValid && view.drawnSelectedCount) {
        handleTable.disabled = false;
        view.objectColour = 0xB09090;
        SBoundingBox box = view.selectionBox;
        C34Matrix matrix;
        const int32_t space = CVertexHandle::sAxisSpace;
        // Camera and object space keep the box as it is and place it with a matrix. World space
        // takes the box itself through selectionMatrix instead, and matrix stays as constructed.
        if (space == CDragTranslation::kCameraSpace && view.camera)
            matrix = view.camera->GetWorldMatrix();
        else if (space == CDragTranslation::kObjectSpace)
            matrix = view.selectionMatrix;
        else
            TransformBounds(view.selectionBox, box, view.selectionMatrix);
        // In world space the current top matrix is pushed once more, so that the PopMatrix below
        // fits in all cases.
        if (!view.PushMatrix(space == CDragTranslation::kWorldSpace ? C34Matrix(view.TopMatrix()) : matrix))
            return kErrOutOfMemory;
        view.DrawBox(box);
        view.PopMatrix();
        PlaceHandles(view, box, matrix, column, count, mask);
    } else {
        // With no selected object drawn in this view the handles are switched off as a table, but
        // the chiclets still get a place, worked out from the first object's world box.
        handleTable.disabled = true;
        PlaceHandles(view, (*(*selection)[0])->WorldBounds(), C34Matrix(), column, count, mask);
    }
    if (host)
        host->PlaceChiclets(column, count, mask);
    return manager ? manager->DrawAll(view) : kNoErr;
}

// Prepares a move that starts at the hit point, with the camera's Z axis as the plane's normal. It
// attaches the address of startRecords before the records of this gesture exist; MouseDown calls
// BeginEdit after this returns.
int32_t CBoundsManipObj::StartFreeDrag_(C3dDraw& view, C3dObject* hit, const C3dVector& at, const C2iVector& point)
{
    delete dragTranslation;
    dragTranslation = new (std::nothrow) CDragTranslation(&view, at, point, C3dObject::WorldZAxis(view.camera));
    if (!dragTranslation)
        return kErrOutOfMemory;
    pressedObject = hit && hit->IsValid() ? hit : nullptr;
    if (host)
        dragTranslation->pointerAtMouseDown = host->PointerInWindow();
    dragTranslation->space = CVertexHandle::sAxisSpace;
    dragTranslation->referenceObject = view.camera;
    dragTranslation->table = &startRecords;
    cameraMoved = false;
    return kNoErr;
}

// Flips the selection of the objects under the pointer. The walk runs over picked, a separate
// list, so selecting and deselecting cannot disturb it. If something changed and something is
// still selected, a drag begins. A press that leaves nothing selected returns kNoErr, and
// BeginEdit then finds nothing to record.
int32_t CBoundsManipObj::ShiftPress_(C3dDraw& view, const C2iVector& point)
{
    C3dObjectTable picked;
    C3dVector at;
    C3dObject* nearest = PickAllAtPoint(view, *scene, point, at, &picked);
    bool added = false, removed = false;
    for (uint32_t i = 0; i < picked.Used(); ++i) {
        C3dObject* o = *picked[i];
        C3dObject* parent = o->Parent();
        // A member of a group that can be picked itself is passed over, unless the member has
        // kHidden set.
        if (ManipIsType(parent, FourCC("grou")) && !(o->AttributeFlags() & C3dObject::kHidden) &&
            !(parent->Flags() & C3dObject::kNotPickable))
            continue;
        if (o->Flags() & C3dObject::kSelected) {
            if (DeselectObject(o, scene->Selection()) == kNoErr)
                removed = true;
        } else if (SelectObject(scene->Selection(), o, false)) {
            added = true;
        }
    }
    if ((added || removed) && selection->Used() > 0)
        return StartFreeDrag_(view, nearest, at, point);
    return removed ? kNoErr : kErrGeneric;
}

// A press goes to the double-click test, then to the handles, then to the Control cases, and last
// to picking for selection and dragging. Only a kNoErr result reaches the end, where dragging is
// set and BeginEdit runs; placing the sun and the pick menu return before that.
int32_t CBoundsManipObj::MouseDown(C3dDraw& view, const C2iVector& point)
{
    if (!scene || !selection)
        return kErrGeneric;
    const uint32_t now = CTimer::Ticks();
    // The factor 3/50 turns milliseconds into sixtieths of a second: 500 gives 30. The unsigned
    // difference stays right when the counter wraps. A double-click clears the flag, so that a
    // third press starts a new pair.
    if (sHasLastPress && now - sLastPressTicks < sDoubleClickMilliseconds * 3 / 50) {
        sHasLastPress = false;
        if (host)
            host->EditSelection();
    } else {
        sHasLastPress = true;
        sLastPressTicks = now;
    }
    changed = false;
    int32_t result = kErrGeneric;
    bool decided = false;
    if (selection->Used() > 0 && !(host && host->KeyCommandHeld(4)) && manager) {
        // kErrGeneric means that no handle took the press, which then goes on to the objects;
        // another error ends it here.
        result = manager->MouseDown(view, point);
        if (result == kNoErr)
            decided = true;
        else if (result != kErrGeneric)
            return result;
    }
    if (!decided) {
        // Tested before Control alone, which would open the pick menu instead.
        if (ManipControl() && ManipOption() && scene->SkyPick()) {
            PlaceSun_(view, point);
            return kStatusHandled;
        }
        if (ManipControl()) {
            // The pick menu of everything under the pointer.
            C3dObjectTable picked;
            C3dVector at;
            if (!PickAllAtPoint(view, *scene, point, at, &picked))
                return 24;
            intptr_t choice = 0;
            if (!host || !host->ShowPickMenu(PickMenuObjects(picked), choice))
                return 24;
            // Gives 26 when the selection changed and 24 when it did not; no edit is opened.
            return ApplyPickMenuChoice(scene->Selection(), picked, choice, ManipShift());
        }
        if (ManipShift()) {
            result = ShiftPress_(view, point);
        } else {
            C3dVector at;
            C3dObject* hit = PickObjectAt(view, *scene, point, at, ManipOption());
            if (!hit)
                return kErrGeneric;
            if ((hit->Flags() & C3dObject::kSelected) && ManipOption() && ManipIsType(hit, FourCC("path"))) {
                // Option on a selected path puts a point where the pick hit it; a gesture
                // without a drag follows.
                auto* path = dynamic_cast<C3dPath*>(hit);
                result = path ? path->InsertVertexAtHit() : kNoErr;
            } else {
                // The object is selected before the drag is set up, because BeginEdit takes its
                // objects from the selection. If it is selected already, the whole selection moves
                // with it.
                if (!(hit->Flags() & C3dObject::kSelected) && !SelectObject(scene->Selection(), hit, true))
                    return kErrGeneric;
                result = StartFreeDrag_(view, hit, at, point);
            }
        }
    }
    if (result == kNoErr) {
        dragging = true;
        // Stays false if no drag step follows, and EndEdit then throws the action away, so a plain
        // click leaves nothing to undo.
        changed = false;
        result = BeginEdit();
    }
    return result;
}

void CBoundsManipObj::PlaceSun_(C3dDraw& view, const C2iVector& point)
{
    C3dVector origin, d;
    view.PixelToRay(point.x, point.y, origin, d);
    const double length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (length > 0.0)
        d = C3dVector(d.x / length, d.y / length, d.z / length);
    // A sun that keeps its place in the view takes the direction in the view camera's frame.
    const auto* sky = dynamic_cast<const C3dSky*>(scene->Sky());
    if (sky && (sky->SkyFlags & kManipSunFollowsView) && view.camera) {
        const C34Matrix& m = view.camera->GetWorldMatrix();
        // The dot products with the matrix rows give the direction in the camera's own axes: with
        // rows of length one and at right angles, a direction along row 2 becomes (0, 0, 1).
        d = C3dVector(d.x * m.m[0][0] + d.y * m.m[0][1] + d.z * m.m[0][2],
                      d.x * m.m[1][0] + d.y * m.m[1][1] + d.z * m.m[1][2],
                      d.x * m.m[2][0] + d.y * m.m[2][1] + d.z * m.m[2][2]);
    }
    // Shift turns the direction round, towards the point of the sky opposite the pointer.
    if (ManipShift())
        d = C3dVector(-d.x, -d.y, -d.z);
    if (host)
        host->PlaceSun(d);
}

int32_t CBoundsManipObj::MouseMove(C3dDraw& view, const C2iVector& point)
{
    if (dragging) {
        // A handle in use answers with its own result. kErrGeneric means that none is, and the
        // free drag takes the step.
        const int32_t r = manager ? manager->Drag(view, point) : kErrGeneric;
        if (r != kErrGeneric)
            return r;
        if (!dragTranslation)
            return kErrGeneric;
        static const SAxisKeyBinding kNone[CDragTranslation::kAxisKeyCount] = {};
        // The keys are read at each step, so an axis can be chosen or released during the drag. An
        // empty table stands in when no bindings are set.
        dragTranslation->SetAxisFromKeys(CVertexHandle::sAxisKeys ? CVertexHandle::sAxisKeys : kNone);
        dragTranslation->Track(point);
        CCursor::SetCursor(dragTranslation->axisMode != CDragTranslation::kFree ? 112 : 124);
        if (scene->AnimationMode())
            scene->Clock().ExtendDurationToCurrent();
        const int32_t applied = dragTranslation->ApplyToAll(false);
        // If the camera was moved, the plane takes the camera's new direction, which counts from
        // the next step on.
        if (cameraMoved) {
            dragTranslation->planeNormal = C3dObject::WorldZAxis(view.camera);
            cameraMoved = false;
        }
        changed = true;
        return applied;
    }
    const bool onChiclet = host && host->ChicletHint(point);
    return Hover(view, point, onChiclet);
}

// hoverCopy is an owned copy of the handle entered last. Its serial tells whether the pointer is
// still on that handle, so a copy has to carry the serial of its source.
int32_t CBoundsManipObj::Hover(C3dDraw& view, const C2iVector& point, bool onChiclet)
{
    if (!selection || selection->Used() == 0)
        return kErrGeneric;
    CGrabHandle* h = nullptr;
    // Over a chiclet, or on the outermost pixels of the view, the pointer counts as being on no
    // handle, and the one entered before is left.
    if (!onChiclet && manager && point.x > 0 && point.y > 0 && point.x < view.width - 1 && point.y < view.height - 1)
        h = manager->HitTest(point);
    if (!h) {
        if (!hoverCopy)
            return kErrGeneric;
        const int32_t r = hoverCopy->MouseLeave(view, point);
        delete hoverCopy;
        hoverCopy = nullptr;
        return r;
    }
    const int32_t keys = ManipModifierKeys();
    if (hoverCopy && hoverCopy->serial == h->serial) {
        // On the same handle with other keys only the leave happens here. With the copy gone, the
        // next call enters the handle again and sets the cursor for the new keys.
        if (keys == hoverKeys)
            return kNoErr;
        const int32_t r = hoverCopy->MouseLeave(view, point);
        delete hoverCopy;
        hoverCopy = nullptr;
        return r;
    }
    // The old handle is left before the new one is entered, so the new handle's cursor is the one
    // that stays.
    if (hoverCopy) {
        hoverCopy->MouseLeave(view, point);
        delete hoverCopy;
        hoverCopy = nullptr;
    }
    const int32_t r = h->MouseEnter(view, point);
    hoverCopy = h->CopyInto(nullptr);
    if (!hoverCopy)
        return kErrOutOfMemory;
    hoverKeys = ManipModifierKeys();
    return r;
}

int32_t CBoundsManipObj::MouseUp(C3dDraw& view, const C2iVector& point)
{
    // The handle comes first: its release may apply a reset and set changed, which EndEdit then
    // looks at.
    if (manager)
        manager->MouseUp(view, point);
    pressedObject = nullptr;
    return EndEdit();
}

// Records the object and then, depth first, its selected children: the start state goes into
// startRecords and the object into the action. A parent therefore stands ahead of its children,
// and the operators apply in that order. The first error ends the walk.
int32_t CBoundsManipObj::AddToEdit_(C3dObject* o)
{
    C3dObject::SetStateFlags(0x2u, o, true);
    o->GetTransform().validBits = 0;
    SOrigObjInfo info;
    info.startMatrix = o->GetTransform().mainMatrix;
    const C34Matrix& origin = o->GetTransform().originMatrix;
    info.origin = C3dVector(origin.m[3][0], origin.m[3][1], origin.m[3][2]);
    info.halfExtent = o->GetScaledExtent();
    info.halfExtent.ScaleBy(0.5);
    info.object = o;
    if (!startRecords.Grow(info, 1))
        return kErrOutOfMemory;
    if (const int32_t code = action->AddObject(o, false))
        return code;
    for (uint32_t i = 0; i < o->CountChildren(false); ++i) {
        C3dObject* child = o->GetChild(i);
        if (child && (child->Flags() & C3dObject::kSelected) && !(child->StateFlags() & C3dObject::kCollected))
            if (const int32_t code = AddToEdit_(child))
                return code;
    }
    return kNoErr;
}

int32_t CBoundsManipObj::BeginEdit()
{
    startRecords.RemoveAll();
    if (!selection || selection->Used() == 0)
        return kNoErr;
    // An action still present belongs to an edit that was begun and not ended; it is dropped
    // without being posted.
    delete action;
    action = new (std::nothrow) CMatrixAction(scene);
    if (!action)
        return kErrOutOfMemory;
    // The marks are cleared on the whole selection before the first object is recorded. AddToEdit_
    // also marks selected children, and clearing such a mark later on would let a child be
    // recorded twice.
    for (uint32_t i = 0; i < selection->Used(); ++i) {
        C3dObject* o = *(*selection)[i];
        C3dObject::SetStateFlags(0x2u, o, false);
    }
    for (uint32_t i = 0; i < selection->Used(); ++i) {
        C3dObject* o = *(*selection)[i];
        // An object below a selected one is left to the walk that starts from that ancestor, which
        // records parents first.
        if ((o->StateFlags() & C3dObject::kCollected) || C3dObject::HasSelectedAncestor(o))
            continue;
        if (const int32_t code = AddToEdit_(o))
            return code;
    }
    return kNoErr;
}

// These operators hold the totals of one gesture. The pointers have to become null, because
// RotateBy, MoveBy and ScaleBy make a fresh operator only when they find none.
void CBoundsManipObj::DropGesture_()
{
    delete scale;
    scale = nullptr;
    delete rotation;
    rotation = nullptr;
    delete smartTranslation;
    smartTranslation = nullptr;
    delete dragTranslation;
    dragTranslation = nullptr;
}

// Outside animation mode there is nothing to record and the result is kNoErr. The first object to
// report an error ends the loop, and then neither the clock is extended nor the host told.
int32_t CBoundsManipObj::RecordKeys_()
{
    if (!scene || !scene->AnimationMode())
        return kNoErr;
    const double t = scene->CurrentKeyTime();
    for (uint32_t i = 0; selection && i < selection->Used(); ++i) {
        uint8_t keyChanged = 0;
        if (const int32_t code = (*(*selection)[i])->AutoRecordKeys(&t, &keyChanged, 0, 0))
            return code;
    }
    scene->Clock().ExtendDurationToCurrent();
    if (host)
        host->KeysRecorded();
    return kNoErr;
}

// Closes the edit whatever its outcome: operators, hover copy and flags are cleared even when
// posting or key recording fails, and that error is returned at the end.
int32_t CBoundsManipObj::EndEdit(int32_t)
{
    int32_t result = kNoErr;
    if (action) {
        CMatrixAction* posted = action;
        // Cleared before the action is handed to the undo manager, so that neither the destructor
        // nor the next BeginEdit deletes it as well.
        action = nullptr;
        if (changed && scene) {
            posted->CaptureChangedChannels();
            result = scene->UndoManager().PostAction(posted);
        } else {
            delete posted;
        }
    }
    DropGesture_();
    // Keys are recorded only for an edit that was posted without error. changed is still needed
    // here and is therefore reset further down.
    if (changed && result == kNoErr)
        result = RecordKeys_();
    // Without a copy the next Hover enters the handle afresh and so sets its cursor again.
    delete hoverCopy;
    hoverCopy = nullptr;
    changed = false;
    dragging = false;
    if (scene)
        if (C3dObject* camera = scene->CurrentCamera())
            camera->NotifyChanged(C3dObject::NextSerial(), 7);
    return result;
}

// angle is the total since the gesture began and replaces the operator's value; step is the latest
// part of it and serves only the current camera's own angles. axis is 1, 2 or 3 for x, y or z, and
// its sign sets the sense.
int32_t CBoundsManipObj::RotateBy(C3dDraw& view, int32_t space, int32_t axis, float angle, float step)
{
    const float turns = TurnCount(angle);
    // A selected current camera turns by its own angles as well, so that its pitch, yaw and bank
    // follow the step: the bank lives only there.
    if (scene && step != 0.0f)
        if (auto* camera = dynamic_cast<C3dCamera*>(scene->CurrentCamera()))
            if (C3dObject::IsSelected(camera) && !camera->IsLocked(false) && camera->IsPickable() && camera->PickByte() != 0) {
                const int32_t which = std::abs(axis);
                if (which == 1) {
                    camera->AddPitch(double(step));
                    camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingAngles);
                } else if (which == 2) {
                    camera->AddYaw(double(step));
                    camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingAngles);
                } else {
                    camera->roll += double(step);
                    camera->ApplyBank();
                    camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingBank);
                }
                C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, camera, true);
                camera->UpdateOrientation();
            }
    // The space's name, the caption and the value: the "special text" entries 5-9 when they
    // can be had (formats only when they take the same values), else the built-in texts.
    const uint32_t spaceItem = space == 1 ? 5 : space == 0 ? 6 : 7;
    SpecialTextOr(spaceItem, space == 1 ? "Object" : space == 0 ? "World" : "Camera", spaceText, sizeof spaceText);
    char format[sizeof captionText];
    SpecialTextOr(8, "16Rotate %s %c", format, sizeof format, true);
    const char axisLetter = std::abs(axis) == 1 ? 'X' : std::abs(axis) == 2 ? 'Y' : 'Z';
    std::snprintf(captionText, sizeof captionText, format, spaceText, axisLetter);
    SpecialTextOr(9, "10%2.2f", format, sizeof format, true);
    // The readout follows the sign of the axis: 0.7853975 about axis 1 shows about 45 degrees,
    // about axis -1 about -45.
    const double degrees = double(angle) * 57.29578 * (axis < 0 ? -1.0 : 1.0);
    std::snprintf(valueText, sizeof valueText, format, degrees);
    CIntlSupport::ConvertToIntlRadix(valueText);
    if (host)
        host->ShowStatusLines(captionText, valueText);
    if (!rotation) {
        rotation = new (std::nothrow) CRotation;
        if (!rotation)
            return kErrOutOfMemory;
        rotation->table = &startRecords;
    }
    // Object space passes the signed axis number and the angle. The other spaces build a
    // quaternion about a world or camera axis and set the selector to 0.
    if (space == 1) {
        rotation->axisSelector = axis;
        rotation->angle = angle;
        rotation->turns = turns;
    } else {
        const int row = std::abs(axis) - 1;
        C3dVector v = space == 0 ? C3dVector(row == 0 ? 1.0 : 0.0, row == 1 ? 1.0 : 0.0, row == 2 ? 1.0 : 0.0)
                                 : ManipCameraAxis(view.camera, row);
        // A positive axis number turns about the reversed vector: in world space axis 2 uses (0,
        // -1, 0) and axis -2 uses (0, 1, 0).
        if (axis > 0)
            v = C3dVector(-v.x, -v.y, -v.z);
        rotation->rotation.SetAxisAngle(v, double(angle));
        rotation->rotation.turns = turns;
        rotation->axisSelector = 0;
    }
    const int32_t result = rotation->ApplyToAll(false);
    changed = true;
    return result;
}

// space and axis count only in the call that makes the operator, so another direction needs a new
// gesture. Later calls add to the total, which is applied from the start records: an amount of 3
// raises totalAmount by 3 and sets pathStep to 3.
int32_t CBoundsManipObj::MoveBy(C3dDraw& view, int32_t space, int32_t axis, float amount, bool fixedSteps)
{
    if (!smartTranslation) {
        smartTranslation = new (std::nothrow) CSmartTranslation(selection, &view, space, axis, amount);
        if (!smartTranslation)
            return kErrOutOfMemory;
        smartTranslation->table = &startRecords;
    } else {
        smartTranslation->totalAmount += amount;
        smartTranslation->pathStep = amount;
    }
    // With fixedSteps the Shift key is not consulted and halfSizeSteps keeps its value.
    if (!fixedSteps)
        smartTranslation->halfSizeSteps = ManipShift();
    const int32_t result = smartTranslation->ApplyToAll(false);
    changed = true;
    return result;
}

// Successive factors multiply, so two calls with 1.05 give 1.1025 of the start size. As in MoveBy,
// space and mode are read only when the operator is made.
int32_t CBoundsManipObj::ScaleBy(C3dDraw& view, int32_t space, int32_t mode, const C3dVector& factors)
{
    if (!scale) {
        scale = new (std::nothrow) CScale;
        if (!scale || !selection)
            return kErrOutOfMemory;
        scale->table = &startRecords;
        const C34Matrix* cameraInverse =
            space == CScale::kCameraSpace && view.camera ? &view.camera->GetInverseWorldMatrix() : nullptr;
        if (const int32_t code = scale->Setup(*selection, mode, space, cameraInverse))
            return code;
        scale->factors = factors;
    } else {
        scale->factors = C3dVector(scale->factors.x * factors.x, scale->factors.y * factors.y, scale->factors.z * factors.z);
    }
    const int32_t result = scale->ApplyToAll(true);
    changed = true;
    return result;
}

int32_t CBoundsManipObj::Align(int32_t mode)
{
    if (const int32_t code = BeginEdit())
        return code;
    CAlign align;
    align.mode = mode;
    align.table = &startRecords;
    // Unequal booleans act as an exclusive or: Option turns the stored setting round for this one
    // call.
    align.alignToFirst = sAlignToFirst != ManipOption();
    if (const int32_t code = align.ApplyToAll(false))
        return code;
    // Has to be set before EndEdit, which posts the action only when changed is true.
    changed = true;
    if (const int32_t code = EndEdit())
        return code;
    if (host)
        host->SelectionEdited();
    return 26;
}

// Runs the same sequence as Align. The operator lives on the stack and only borrows startRecords.
int32_t CBoundsManipObj::SnapToPosition(int32_t mode)
{
    if (const int32_t code = BeginEdit())
        return code;
    CSnapToPosition snap(mode);
    snap.table = &startRecords;
    if (const int32_t code = snap.ApplyToAll(false))
        return code;
    changed = true;
    if (const int32_t code = EndEdit())
        return code;
    if (host)
        host->SelectionEdited();
    return 26;
}

// Neither opens nor closes an edit: the caller runs BeginEdit before and EndEdit after, and
// changed makes the latter post the action. The manipulation needs its table set beforehand, as
// ApplyToAll returns 6 without one.
int32_t CBoundsManipObj::ApplyManipulation(CManipulation* manipulation, bool skipCameras)
{
    changed = true;
    return manipulation ? manipulation->ApplyToAll(skipCameras) : kErrInvalidParameter;
}

int32_t SelectionEditableAsOne(const C3dObjectTable& selection, bool& out)
{
    out = false;
    if (selection.Used() == 0)
        return kNoErr;
    // A group of triangle meshes counts as a mesh, every light as one kind.
    auto kind = [](const C3dObject* o) {
        if (ManipIsType(o, FourCC("grou")))
            return std::make_pair(FourCC("3dob"), FourCC("tmsh"));
        if (ManipIsFamily(o, FourCC("lght")))
            return std::make_pair(FourCC("lght"), 0u);
        return std::make_pair(o->FamilyCode(), o->TypeCode());
    };
    const auto first = kind(*selection[0]);
    // Starts at 0 although first came from there, because that object has to pass IsMeshBased too.
    for (uint32_t i = 0; i < selection.Used(); ++i) {
        const C3dObject* o = *selection[i];
        if (!o->IsMeshBased() || kind(o) != first)
            return kNoErr;
    }
    out = true;
    return kNoErr;
}

// The order of this list is the numbering of the pick menu. ApplyPickMenuChoice builds it again
// from the same table, so choice 4 is element 0 and choice 5 element 1; the filter has to give the
// same list both times.
std::vector<C3dObject*> PickMenuObjects(const C3dObjectTable& picked)
{
    std::vector<C3dObject*> out;
    for (uint32_t i = 0; i < picked.Used(); ++i)
        if (C3dObject* o = *picked[i]; o && !(o->StateFlags() & C3dObject::kSkipInCollections))
            out.push_back(o);
    return out;
}

// Choices 1, 2 and 3 select, deselect or invert all the picked objects, including those that
// PickMenuObjects leaves out. From 4 on a choice names one object. A number outside the list
// changes nothing and gives 24.
int32_t ApplyPickMenuChoice(SSelectionRecord& selection, const C3dObjectTable& picked, intptr_t choice, bool shift)
{
    bool changed = false;
    // The call stands to the left of the || on purpose: with changed first, the remaining objects
    // would be skipped as soon as one had changed.
    auto toggle = [&](C3dObject* o, bool select) {
        const bool selected = (o->Flags() & C3dObject::kSelected) != 0;
        if (select && !selected)
            changed = SelectObject(selection, o, false) != 0 || changed;
        else if (!select && selected)
            changed = DeselectObject(o, selection) == kNoErr || changed;
    };
    if (choice >= 1 && choice <= 3) {
        for (uint32_t i = 0; i < picked.Used(); ++i)
            if (C3dObject* o = *picked[i])
                toggle(o, choice == 1 ? true : choice == 2 ? false : !(o->Flags() & C3dObject::kSelected));
        return changed ? 26 : 24;
    }
    const std::vector<C3dObject*> objects = PickMenuObjects(picked);
    if (choice < 4 || size_t(choice - 4) >= objects.size())
        return 24;
    C3dObject* o = objects[size_t(choice - 4)];
    if (shift) {
        toggle(o, !(o->Flags() & C3dObject::kSelected));
    } else {
        // An object that is already the only one selected is left alone, and 24 then reports no
        // change.
        const bool alone = selection.list && selection.list->Used() == 1 && (o->Flags() & C3dObject::kSelected);
        if (!alone)
            changed = SelectObject(selection, o, true) != 0;
    }
    return changed ? 26 : 24;
}

// A bounds manipulator also has to pass IsUsable, which checks its manager, scene and handle
// table; for other kinds a valid selection is enough.
bool ManipulatorIsValid(const CManipulationObject* manipulator)
{
    if (!manipulator || !manipulator->selection || !manipulator->selection->IsValid())
        return false;
    if (auto* bounds = dynamic_cast<const CBoundsManipObj*>(manipulator))
        return bounds->IsUsable();
    return true;
}
