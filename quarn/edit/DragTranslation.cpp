/*
 * Turns mouse pixels into translation steps by intersecting the view's mouse ray with a plane
 * through an anchor point. A drag starts with Begin, and each mouse move then calls
 * SetAxisFromKeys, Track and ApplyToAll in that order. Track measures from the anchor and the
 * previous mouse point, and ApplyToAll closes the step by moving the previous point on. Axis modes
 * of object space are left to ApplyToObject, since the direction differs from object to object.
 */
#include "quarn/edit/DragTranslation.h"

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dObject.h"

namespace {

bool DragKeyHeldByApplication(uint32_t key)
{
    return HostVirtualKeyHeld(key);
}

// Caps Lock moves in half units: a component below 0.5 becomes 0, any other its whole halves.
double DragCoarsen(double c)
{
    // Truncation goes towards zero, so both signs behave alike: 1.7 becomes 1.5 and -1.7 becomes
    // -1.5.
    return std::fabs(c) < 0.5 ? 0.0 : std::trunc(2.0 * c) / 2.0;
}

// Axis 0, 1 or 2 of the axis mode (1 or 4 X, 2 or 5 Y, 3 or 6 Z); -1 for free.
int32_t DragAxisOf(int32_t mode)
{
    return mode >= 1 && mode <= 6 ? (mode - 1) % 3 : -1;
}

C3dVector& DragObjectAxis(C3dObject* object, int32_t axis, C3dVector& out)
{
    if (axis == 0)
        return C3dObject::FrameXAxis(object, out);
    if (axis == 1)
        return C3dObject::FrameYAxis(object, out);
    // Every axis other than 0 and 1 ends here, -1 included, so callers pass the axis of a mode
    // from 4 to 6.
    return C3dObject::FrameZAxis(object, out);
}

} // namespace

CDragTranslation::CDragTranslation(C3dDraw* dragView, const C3dVector& grabbed, const C2iVector& mouse,
                                   const C3dVector& normal)
{
    Begin(dragView, grabbed, mouse, normal);
}

void CDragTranslation::Begin(C3dDraw* dragView, const C3dVector& grabbed, const C2iVector& mouse,
                             const C3dVector& normal)
{
    view = dragView;
    anchor = grabbed;
    planeNormal = normal;
    // Equal points make the first horizontal motion count from the grab pixel. The space field is
    // not touched here and keeps what the caller set.
    previousMouse = currentMouse = mouse;
    axisMode = kFree;
    referenceObject = nullptr;
    step.Clear();
    freeStep.Clear();
    accumulated.Clear();
    pathStep = 0.0f;
}

void CDragTranslation::SetAxisFromKeys(const SAxisKeyBinding bindings[kAxisKeyCount], bool (*isKeyDown)(uint32_t))
{
    if (!isKeyDown)
        isKeyDown = &DragKeyHeldByApplication;
    // Null bindings count as no axis key held, which leaves the choice to the modifiers.
    auto held = [&](uint32_t i) { return bindings && bindings[i].valid && bindings[i].key && isKeyDown(bindings[i].key); };
    if (held(0)) {
        axisMode = kSpaceX;
    } else if (held(1) || held(2)) {
        axisMode = kSpaceY;
    } else if (held(3)) {
        axisMode = kSpaceZ;
    } else {
        const SEditKeys keys = Keys_();
        // The pair is tested first, because Option or Control alone would otherwise match it.
        axisMode = keys.control && keys.option ? kWorldX : keys.option ? kWorldY : keys.control ? kWorldZ : kFree;
    }
}

void CDragTranslation::Track(const C2iVector& mouse)
{
    currentMouse = mouse;
    const int32_t motionX = currentMouse.x - previousMouse.x;
    step.Clear();
    if (!view)
        return;
    C3dVector o, d;
    view->PixelToRay(mouse.x, mouse.y, o, d);
    const double along = C3dVector::Dot(d, planeNormal);
    // A ray along the drag plane meets it nowhere: no step rather than an infinite one.
    if (std::fabs(along) < 1e-12)
        return;
    // Distance along the ray to the plane: from the origin along (0, 0, 1), with the anchor at z =
    // 5 and the same normal, t is 5.
    const double t = C3dVector::Dot(anchor - o, planeNormal) / along;
    const C3dVector p(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    if (!std::isfinite(p.x + p.y + p.z))
        return;
    const C3dVector plain = p - anchor;
    step = plain;

    const SEditKeys keys = Keys_();
    bool held = false;
    if (keys.capsLock) {
        step = C3dVector(DragCoarsen(step.x), DragCoarsen(step.y), DragCoarsen(step.z));
        // When every part rounds to 0 the anchor stays put below, so slow motion adds up: two
        // moves of 0.3 are measured as 0.6 from the same anchor.
        held = step.x == 0.0 && step.y == 0.0 && step.z == 0.0;
    }
    freeStep = step;

    const int32_t axis = DragAxisOf(axisMode);
    // In object space the step passes through unconstrained here. In world space modes 4 to 6 take
    // the other branch and act like 1 to 3.
    if (space != kWorldSpace && axisMode >= kSpaceX) {
        if (space == kCameraSpace) {
            C3dObject* camera = referenceObject ? referenceObject : view->camera;
            if (motionX == 0 || !camera) {
                step.Clear();
            } else {
                // The length must be read first, because the next call overwrites step with the
                // camera's axis.
                const double length = std::fabs(step.x);
                DragObjectAxis(camera, axis, step);
                step.ScaleBy(motionX < 0 ? -length : length);
            }
        }
    } else if (axis >= 0) {
        if (motionX == 0) {
            step.Clear();
        } else {
            // The direction comes from the horizontal motion; up is to the left for Y.
            const double length = step.Length();
            double s = motionX > 0 ? 1.0 : -1.0;
            if (axis == 1)
                s = -s;
            // The whole length of the step goes onto one axis: (3, 0, 4) with the mouse moving
            // left becomes (0, 5, 0) for Y and (-5, 0, 0) for X.
            step = C3dVector(axis == 0 ? s * length : 0.0, axis == 1 ? s * length : 0.0, axis == 2 ? s * length : 0.0);
        }
    }
    if (keys.capsLock && !held)
        step = plain;

    accumulated = accumulated + step;
    trackedStep_ = step;
    if (!held)
        anchor = p;
}

int32_t CDragTranslation::ApplyToAll(bool skipCameras)
{
    const int32_t result = CTranslation::ApplyToAll(skipCameras);
    // This must follow the pass, since ApplyToObject takes its horizontal motion from the
    // difference of the two points and would otherwise see 0.
    previousMouse = currentMouse;
    return result;
}

int32_t CDragTranslation::ApplyToObject(C3dObject* object, SOrigObjInfo* entry)
{
    const int32_t motionX = currentMouse.x - previousMouse.x;
    if (object->Flags() & C3dObject::kFollowPath) {
        C3dObject* parent = object->Parent();
        if (parent && parent->TypeCode() == FourCC("path")) {
            pathStep = float(motionX) * 0.1f;
            return ApplyPathStep_(object);
        }
        // A follower whose parent is not a path loses the flag and is then translated like any
        // other object.
        C3dObject::SetObjectFlags(C3dObject::kFollowPath, object, false);
    }
    if (space == kObjectSpace && axisMode >= kSpaceX) {
        // Each object moves along its own axis, by the horizontal size of the step Track made.
        const C3dVector before = accumulated - step;
        if (motionX == 0) {
            step.Clear();
        } else {
            const double length = std::fabs(double(float(trackedStep_.x)));
            DragObjectAxis(object, DragAxisOf(axisMode), step);
            step.ScaleBy(motionX > 0 ? length : -length);
        }
        // Swapping the step inside the total keeps accumulated - step equal to the total before
        // this move. With 10 and a step of 2 the base is 8; an object step of 3 gives 11, and the
        // next object again finds 11 - 3 = 8.
        accumulated = before + step;
    }
    return CTranslation::ApplyToObject(object, entry);
}
