// The fly-around tour: a temporary camera circles the centre of the scene, one turn step a frame,
// while the pointer tilts or zooms it and keys steer the tour. A click or Escape ends it where it
// began; Return keeps the view it ended on, on the director camera when that was current, else
// on the scene camera (with a camera key in animation mode).

#include <cmath>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/Cursor.h"
#include "platform/WinShim.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/DocWindow.h"

namespace {

// Runs a nested message loop within a single command: a temporary camera becomes the document's
// current one until a key, a click, a redraw error or loss of the front process ends the tour.
// Each frame advances time, moves the camera, redraws, then drains the queue through
// FlyAroundHandle, which passes its decisions back in SFlyAroundState. Once the loop has started,
// every exit goes through the same restoring code, because the document must stop using the
// temporary camera before it is freed.
constexpr int32_t kFlyAroundCursor = 124;
// Added to the yaw once a frame and not scaled by elapsed time, so the circling speed follows the
// frame rate.
constexpr double kFlyAroundSpin = -0.075;
constexpr double kFlyAroundSpinStep = 0.0005;
constexpr double kFlyAroundTilt = 0.01;
// Main flags: hidden (0x4), a director-like view (0x2000 and bit 27), the kept placement bits
// that Return copies (0x80 and 0x3000).
constexpr uint32_t kFlyAroundHidden = 0x4;
constexpr uint32_t kFlyAroundCameraFlags = 0x2000u | (1u << 27);
constexpr uint32_t kFlyAroundCopiedFlags = 0x80u | 0x3000u;
constexpr uint32_t kFlyAroundInGroupShown = 0x4;

// How a tour ends.
enum class EFlyAroundEnd { kRunning, kRestore, kKeep };

// What the keys steer between frames.
struct SFlyAroundState {
    double spin = kFlyAroundSpin;
    bool paused = false;
    bool playback = true;
    bool waitTick = true;
    EFlyAroundEnd end = EFlyAroundEnd::kRunning;
};

// One queued message: pointer and key messages are the tour's, the rest are dispatched.
void FlyAroundHandle(const MSG& m, SFlyAroundState& state)
{
    // The key range also takes in key releases, characters and system keys. Key and pointer
    // messages are swallowed even when they do nothing, so they do not reach the windows during
    // the tour.
    const bool key = m.message >= WM_KEYDOWN && m.message <= WM_KEYLAST;
    const bool pointer = m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL;
    if (!key && !pointer) {
        (void)platform::TranslateMessage(m);
        (void)platform::DispatchMessage(m);
        return;
    }
    if (m.message == WM_LBUTTONDOWN) {
        state.end = EFlyAroundEnd::kRestore;
        return;
    }
    if (m.message != WM_KEYDOWN)
        return;
    switch (m.wParam) {
    case VK_ESCAPE:
        state.end = EFlyAroundEnd::kRestore;
        break;
    case VK_RETURN:
        state.end = EFlyAroundEnd::kKeep;
        break;
    case VK_SPACE:
        state.paused = !state.paused;
        break;
    case VK_UP:
        // The starting spin is negative, so Up speeds the turn, from -0.075 to -0.0755. Down slows
        // it, reaches about zero after 150 presses and then reverses it.
        state.spin -= kFlyAroundSpinStep;
        break;
    case VK_DOWN:
        state.spin += kFlyAroundSpinStep;
        break;
    // Letter keys arrive as virtual-key codes equal to the capital letter, whether or not Shift is
    // down.
    case 'A':
        state.playback = !state.playback;
        break;
    case 'Q':
        state.waitTick = !state.waitTick;
        break;
    default:
        break;
    }
}

// The centre of what the tour circles: every shown object, group members only of a group
// shown open. An empty scene circles the world origin.
int32_t FlyAroundCentre(C3dDocument& document, C3dVector& centre, SBoundingBox& bounds)
{
    C3dObjectSpoolTable& objects = document.ObjectTable();
    // Keeps the table held until the function returns; failing to hold it is reported as lack of
    // memory.
    CHolder held(&objects);
    if (!held.IsHeld())
        return kErrOutOfMemory;
    InitEmptyBox(bounds);
    for (uint32_t i = 0; i < objects.Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*objects[i]);
        if (!object || (object->Flags() & kFlyAroundHidden))
            continue;
        const C3dObject* parent = object->Parent();
        if (parent && parent->TypeCode() == FourCC("grou") &&
            !C3dObject::TestAttributeFlag(parent, kFlyAroundInGroupShown))
            continue;
        ExtendBoundsByBox(object->WorldBounds(), bounds);
    }
    // Written as a negated test so that a NaN limit, which fails every comparison, also counts as
    // empty. The sum catches infinite limits.
    const bool empty = !(bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y &&
                         bounds.min.z <= bounds.max.z) ||
                       !std::isfinite(bounds.min.x + bounds.max.x + bounds.min.y + bounds.max.y +
                                      bounds.min.z + bounds.max.z);
    if (empty) {
        bounds.min = bounds.max = C3dVector(0.0, 0.0, 0.0);
    }
    centre = GetBoxCenter(bounds);
    return kNoErr;
}

// The tour's view copied onto the camera that keeps it.
void FlyAroundCopyView(C3dCamera& tour, C3dCamera& target)
{
    C3dVector eye;
    tour.GetWorldPosition(eye);
    // The angles go first and the eye position after them, so turning the target cannot shift the
    // final eye. Roll is set to zero.
    target.SetAngles(C3dVector(tour.pitch, tour.yaw, 0.0));
    (void)target.PlaceAtWorldPosition(eye, false, false);
    C3dObject::SetObjectFlags(kFlyAroundCopiedFlags, &target, true);
    target.zoomX = tour.zoomX;
    target.zoomY = tour.zoomY;
    target.MarkDirty();
    (void)target.NotifyChanged(C3dObject::NextSerial(), 6);
}

} // namespace

// Blocks until the tour ends. It returns kStatusHandled after a normal tour, and also when there
// is no application object or current camera to start from.
int32_t CDocWindow::FlyAround()
{
    CAppl* appl = CAppl::appl_;
    auto* previous = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    if (!appl || !previous)
        return kStatusHandled;
    C3dCamera* scene = SceneCamera();
    C3dCamera* director = DirectorCamera();

    (void)CCursor::SetCursor(kFlyAroundCursor);
    C2iVector at = appl->PointerLoc();
    // Waits until the mouse button is no longer tracked as down before the tour begins.
    while (appl->TrackMouseDown(at)) {
    }
    if (scene)
        C3dObject::SetObjectFlags(kFlyAroundHidden, scene, false);
    std::unique_ptr<C3dCamera> tour(new (std::nothrow) C3dCamera());
    if (!tour || !tour->IsValid()) {
        (void)CCursor::SetCursor(CCursor::kArrow);
        return kErrOutOfMemory;
    }
    if (const int32_t err = previous->CopyValuesTo(tour.get())) {
        (void)CCursor::SetCursor(CCursor::kArrow);
        return err;
    }

    SBoundingBox bounds;
    C3dVector centre;
    if (const int32_t err = FlyAroundCentre(document_, centre, bounds)) {
        (void)CCursor::SetCursor(CCursor::kArrow);
        return err;
    }
    // The size sets the starting distance. A scene 4 by 2 by 4 centred on the origin puts the
    // camera at (5, 5.5, 5); the fixed 1.5 in height keeps it off the centre when the scene is
    // empty.
    const C3dVector size = bounds.max - bounds.min;
    // The flags follow CopyValuesTo, so values taken from the previous camera cannot replace them.
    C3dObject::SetObjectFlags(kFlyAroundCameraFlags, tour.get(), true);
    C3dObject::SetObjectFlags(kFlyAroundHidden, tour.get(), false);
    (void)tour->PlaceAtWorldPosition(C3dVector(centre.x + 1.25 * size.x, centre.y + 2.0 * size.y + 1.5,
                                               centre.z + 1.25 * size.z),
                                     false, false);
    (void)tour->AimAt(centre, false);
    tour->SetName("flyaround camera");
    const double startTime = document_.CurrentKeyTime();
    // From here the document refers to a camera owned by this function, so the loop below leaves
    // with break and not with return.
    document_.SetCurrentCamera(tour.get());
    flying_ = 1;
    interactive_ = 1;
    InvalidateViews(true, true);

    SFlyAroundState state;
    int32_t result = kStatusHandled;
    bool inPlace = false;
    C2iVector last = appl->PointerLoc();
    uint32_t frameStart = CTimer::MilliSeconds();
    while (state.end == EFlyAroundEnd::kRunning) {
        const uint32_t now = CTimer::MilliSeconds();
        // Unsigned subtraction stays right when the millisecond counter wraps.
        const double elapsed = double(now - frameStart) / 1000.0;
        frameStart = now;
        if (state.playback && document_.AnimationMode()) {
            // Playback follows real time, unlike the spin. Passing the end restarts at zero and
            // drops the excess: with a duration of 10, a time of 10.03 becomes 0.
            double t = document_.CurrentKeyTime() + elapsed;
            if (t > document_.Clock().Duration())
                t = 0.0;
            (void)document_.SetTime(t, true);
        }
        const C2iVector pointer = appl->PointerLoc();
        const int32_t dx = pointer.x - last.x, dy = pointer.y - last.y;
        last = pointer;
        const bool option = appl->OptionDown();
        // inPlace remembers the last frame's state, so the switch is made once when the key goes
        // down and once when it is released.
        if (option && !inPlace) {
            // The camera turns in place: its origin point comes to its eye.
            C3dVector eye;
            tour->GetWorldPosition(eye);
            tour->SetOriginOffset(C3dVector(0.0, 0.0, 0.0));
            (void)tour->PlaceAtWorldPosition(eye, false, false);
            inPlace = true;
        } else if (!option && inPlace) {
            (void)tour->AimAt(centre, false);
            inPlace = false;
        }
        if (!state.paused && !inPlace)
            tour->AddYaw(appl->ShiftDown() ? state.spin / 10.0 : state.spin);
        if (appl->ControlDown() || appl->CommandDown()) {
            if (dy != 0) {
                // Only the direction of the movement counts, not its length. Both axes take the
                // same factor, which keeps their ratio.
                const double factor = dy < 0 ? 0.9 : 1.1;
                tour->zoomX *= factor;
                tour->zoomY *= factor;
            }
        } else if (state.paused || inPlace) {
            // Sideways movement turns the camera only while the tour is not turning it by itself;
            // 20 units of movement add 0.2.
            tour->AddYaw(dx * kFlyAroundTilt);
            tour->AddPitch(dy * kFlyAroundTilt);
        } else {
            tour->AddPitch(dy * kFlyAroundTilt);
        }
        tour->UpdateOrientation();
        tour->MarkDirty();
        (void)tour->NotifyChanged(C3dObject::NextSerial(), 6);
        InvalidateViews(true, true);
        // A failed redraw ends the tour, yet the camera and time below are still restored.
        if (const int32_t err = UpdateViews()) {
            result = err;
            break;
        }
        MSG m;
        while (state.end == EFlyAroundEnd::kRunning && platform::PeekMessage(m, 0, 0, 0, true))
            FlyAroundHandle(m, state);
        // The end state is still kRunning here, or whatever a key has just set, so merely losing
        // the front does not keep the view.
        if (!appl->IsFrontProcess())
            break;
        // Holds the loop to at most one frame per timer tick, waiting for input in between; Q
        // switches this off.
        if (state.waitTick) {
            const uint32_t tick = CTimer::Ticks();
            while (CTimer::Ticks() == tick)
                platform::WaitInput(2);
        }
    }

    flying_ = 0;
    interactive_ = 0;
    document_.SetCurrentCamera(previous);
    if (scene && previous == scene)
        C3dObject::SetObjectFlags(kFlyAroundHidden, scene, true);
    (void)document_.SetTime(startTime, true);
    if (state.end == EFlyAroundEnd::kKeep) {
        // The time has already been put back, so the kept view and any camera key belong to the
        // moment the tour began.
        C3dCamera* keeper = previous == director ? director : scene;
        if (keeper) {
            FlyAroundCopyView(*tour, *keeper);
            if (keeper == scene)
                if (const int32_t err = RecordCameraKey(true); err && result == kStatusHandled)
                    result = err;
        }
    }
    (void)NotifyObjectInfoChanged(2, false);
    InvalidateViews(true, true);
    (void)UpdateViews();
    // Drops input still queued when the tour ended, so it does not act on the window afterwards.
    appl->FlushQueue();
    // Freed only after the previous camera is current again and the views have been updated with
    // it.
    tour.reset();
    (void)CCursor::SetCursor(CCursor::kArrow);
    return result;
}
