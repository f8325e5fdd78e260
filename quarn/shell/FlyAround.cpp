/*
 * Runs a modal loop around a temporary camera that takes the place of the document's current one.
 * Each pass advances the animation time, turns the camera from the spin and the pointer's motion,
 * draws the views and then empties the message queue. Once the tour camera is installed there is
 * no early return: a drawing error breaks out of the loop and goes through the same restoring
 * steps as a normal end. Only after the old camera, evaluation bit and time are back may the
 * tour's view be copied to a lasting camera, and the temporary one is deleted last.
 */
#include "quarn/shell/FlyAround.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <new>
#include <thread>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "platform/WinShim.h"
#include "quarn/animui/TimePalette.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/shell/DocWindow.h"

namespace {

constexpr int32_t kFlyAroundCursor = 124;
constexpr uint32_t kFlyAroundOutOfView = 0x4;
constexpr uint32_t kFlyAroundHeldInGroup = 0x4;
constexpr uint32_t kFlyAroundTourBit = 1u << 27;
constexpr uint32_t kFlyAroundCopiedFlags = 0x80 | 0x3000;
constexpr double kFlyAroundTurn = 0.01;  // radian per pixel
// The global state bit that keeps leaf materials from being evaluated at each time.
constexpr uint32_t kFlyAroundQuickEvaluation = 0x1;

// The union of the world bounds of the objects the tour circles: every object not out of view
// that is not inside a group, or is inside one and held there. An empty or broken union gives
// a box of one unit about the world origin, so that the tour has somewhere to look.
SBoundingBox FlyAroundBounds(C3dDocument& document)
{
    SBoundingBox box;
    InitEmptyBox(box);
    C3dObjectSpoolTable& table = document.ObjectTable();
    CHolder hold(&table, true, true);
    // The hold is tested in the loop condition, so a table that cannot be held simply adds no
    // objects and the unit box below is used.
    for (uint32_t i = 0; hold.IsHeld() && i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        if (!o || !o->IsValid() || (o->Flags() & kFlyAroundOutOfView))
            continue;
        if (o->Parent() && !(o->AttributeFlags() & kFlyAroundHeldInGroup))
            continue;
        const SBoundingBox& b = o->WorldBounds();
        // One infinite or NaN coordinate makes the whole sum infinite or NaN, so a single test
        // covers the six values. Without it one broken object would spoil the union and the eye
        // position worked out from it.
        const double sum = b.min.x + b.max.x + b.min.y + b.max.y + b.min.z + b.max.z;
        if (!(b.min.x <= b.max.x && b.min.y <= b.max.y && b.min.z <= b.max.z) || !std::isfinite(sum))
            continue;
        box.min = C3dVector(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
        box.max = C3dVector(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
    }
    // True when no object was joined; written with a negation so that a NaN would also end up
    // here.
    if (!(box.min.x <= box.max.x)) {
        box.min = C3dVector(-0.5, -0.5, -0.5);
        box.max = C3dVector(0.5, 0.5, 0.5);
    }
    return box;
}

// Key and mouse messages are kept by the tour and the others are dispatched, so windows still get
// their painting and system messages. Mouse moves can be dropped because the motion is read from
// the pointer's position.
bool FlyAroundInput(UINT message)
{
    return (message >= WM_KEYDOWN && message <= WM_KEYLAST) || (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL);
}

} // namespace

int32_t FlyAroundCamera(CDocWindow& window, SFlyAroundResult* result)
{
    C3dDocument& document = window.Document();
    CCursor::SetCursor(kFlyAroundCursor);
    // Waits for the left button to come up, so that the tour does not begin in the middle of a
    // press. The sleep keeps the wait from using a whole processor.
    while (platform::IsKeyDown(VK_LBUTTON)) {
        platform::PollInput();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto* main = dynamic_cast<C3dCamera*>(document.StandardCamera(0));
    auto* director = dynamic_cast<C3dCamera*>(document.StandardCamera(7));
    if (main)
        C3dObject::SetObjectFlags(kFlyAroundOutOfView, main, false);
    std::unique_ptr<C3dCamera> tour(new (std::nothrow) C3dCamera);
    if (!tour) {
        CCursor::SetCursor(CCursor::kArrow);
        return kErrOutOfMemory;
    }

    const SBoundingBox bounds = FlyAroundBounds(document);
    const C3dVector centre = GetBoxCenter(bounds);
    const C3dVector size(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z);
    // Camera and time are noted before the tour changes them; both are needed for the restoring
    // steps after the loop.
    C3dObject* previous = document.CurrentCamera();
    const double savedTime = document.CurrentKeyTime();

    tour->SetName("flyaround camera");
    C3dObject::SetObjectFlags(C3dCamera::kCentreOnScene | kFlyAroundTourBit, tour.get(), true);
    // The frame at the centre, the eye up and out from it: a yaw circles the centre.
    tour->PlaceAtWorldPosition(centre, false, false);
    // For a box of size 4 x 2 x 4 about the origin the eye lies at (5, 5.5, 5). The fixed 1.5
    // keeps the eye above the centre even when the scene is flat.
    const C3dVector eye(centre.x + 1.25 * size.x, centre.y + 2.0 * size.y + 1.5, centre.z + 1.25 * size.z);
    tour->SetPosition(eye, true);
    tour->AimAt(centre, false);
    document.SetCurrentCamera(tour.get());
    document.SetFlying(true);
    window.InvalidateViews(true, true);
    const bool quickBefore = (CTimePalette::sInteractionFlags & kFlyAroundQuickEvaluation) != 0;

    CAppl* appl = CAppl::Appl();
    SFlyAroundResult run;
    bool playback = true, paused = false, waitTick = false, turningInPlace = false, done = false;
    int32_t err = kNoErr;
    POINT last = platform::GetCursorPos();
    auto before = std::chrono::steady_clock::now();
    while (!done) {
        // Playback moves by the real time since the last frame, so its speed does not depend on
        // how long drawing takes.
        const auto now = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(now - before).count();
        before = now;
        if (playback && document.AnimationMode()) {
            double t = document.CurrentKeyTime() + elapsed;
            // Past the end the time starts again at 0 and the overshoot is dropped: with a
            // duration of 10, a step to 10.03 gives 0, not 0.03.
            if (t > document.Clock().Duration())
                t = 0.0;
            // Leaf materials are left out of each step, unless asked for while the OpenGL
            // preview shows the tour.
            SetGlobalStateFlags(kFlyAroundQuickEvaluation,
                                !(run.materialsInPreview && window.IsPreviewScreenVisible()));
            document.SetTime(t, true);
        }
        const bool shift = platform::IsKeyDown(VK_SHIFT);
        const bool command = platform::IsKeyDown(VK_CONTROL) || (appl && appl->CommandDown());
        const bool option = platform::IsKeyDown(VK_MENU);
        // The spin is an angle per frame, not per second, so slow drawing also slows the circling.
        // Shift takes a tenth of it: -0.075 becomes -0.0075.
        if (!paused)
            tour->AddYaw(shift ? run.spin / 10.0 : run.spin);
        const POINT at = platform::GetCursorPos();
        const int32_t dx = at.x - last.x, dy = at.y - last.y;
        last = at;
        // Only the direction of the motion counts here, not its length: three frames of downward
        // motion multiply both zooms by 1.1 three times, about 1.33. Using one factor for both
        // keeps their ratio.
        if (dy != 0 && command) {
            const double factor = dy < 0 ? 0.9 : 1.1;
            tour->zoomX *= factor;
            tour->zoomY *= factor;
        } else if (dy != 0 && !paused) {
            tour->AddPitch(dy * kFlyAroundTurn);
        }
        // turningInPlace remembers the state of Option, so the camera's frame is moved once when
        // the key goes down and once when it comes up, not in each frame.
        if (option && !turningInPlace) {
            // The camera turns about its own eye while Option is held.
            C3dVector here;
            tour->PlaceAtWorldPosition(tour->GetWorldPosition(here), true, false);
            turningInPlace = true;
        } else if (!option && turningInPlace) {
            // The frame returns to the centre of the bounds and the camera looks at it again, so
            // that the following yaws circle the scene from wherever the eye now is.
            tour->PlaceAtWorldPosition(centre, true, false);
            tour->AimAt(centre, false);
            turningInPlace = false;
        }
        if (paused || turningInPlace) {
            tour->AddYaw(dx * kFlyAroundTurn);
            tour->AddPitch(dy * kFlyAroundTurn);
        }
        // Comes after the turns of this frame and before drawing, so the views show the pointer's
        // latest motion.
        tour->UpdateOrientation();
        tour->NotifyChanged(C3dObject::NextSerial(), 7);
        window.InvalidateViews(true, true);
        if ((err = window.UpdateViews()) != kNoErr)
            break;
        ++run.frames;

        MSG msg;
        // The message that ends the tour also ends this loop. Input queued behind it is thrown
        // away by the flushes further down.
        while (!done && platform::PeekMessage(msg, 0, 0, 0, true)) {
            if (!FlyAroundInput(msg.message)) {
                platform::DispatchMessage(msg);
                continue;
            }
            if (msg.message == WM_LBUTTONDOWN) {
                done = true;
            } else if (msg.message == WM_KEYDOWN) {
                switch (msg.wParam) {
                case VK_ESCAPE: done = true; break;
                case VK_RETURN: done = run.kept = true; break;
                case VK_SPACE: paused = !paused; break;
                // The spin starts negative, so Up makes the tour circle faster, while Down slows
                // it, stops it after about 150 presses and then reverses it.
                case VK_UP: run.spin -= 0.0005; break;
                case VK_DOWN: run.spin += 0.0005; break;
                case 'A': playback = !playback; break;
                case 'Q': waitTick = !waitTick; break;
                case 'S': run.materialsInPreview = !run.materialsInPreview; break;
                default: break;
                }
            }
        }
        if (!done && appl && !appl->IsFrontProcess())
            done = true;
        // The integer division gives a sleep of 16 ms, which comes on top of the time the frame
        // took.
        if (!done && waitTick)
            std::this_thread::sleep_for(std::chrono::milliseconds(1000 / 60));
    }

    // The view, the evaluation, the time and the scene as they were.
    document.SetFlying(false);
    document.SetCurrentCamera(previous);
    // The out-of-view bit was cleared from the main camera at the start. It is set again only when
    // the view looks through that camera once more.
    if (previous && previous == main)
        C3dObject::SetObjectFlags(kFlyAroundOutOfView, main, true);
    // Put back before the time is, so that the scene at the saved time is evaluated under the
    // setting found at the start.
    SetGlobalStateFlags(kFlyAroundQuickEvaluation, quickBefore);
    document.SetTime(savedTime, true);
    if (err == kNoErr && run.kept) {
        C3dCamera* target = previous == director && director ? director : main;
        if (target) {
            // Pitch and yaw are taken over and the third angle is set to 0.
            target->SetAngles(C3dVector(tour->pitch, tour->yaw, 0.0));
            C3dVector origin, position;
            // The frame's origin is moved first and the eye placed in world space after it, so the
            // target gets the tour's turning point as well as its viewpoint.
            target->PlaceAtWorldPosition(tour->WorldOrigin(origin), true, false);
            target->SetPosition(tour->GetWorldPosition(position), true);
            // Clearing the copied bits first lets the target also lose those that the tour camera
            // does not have.
            C3dObject::SetObjectFlags(kFlyAroundCopiedFlags, target, false);
            C3dObject::SetObjectFlags(tour->Flags() & kFlyAroundCopiedFlags, target, true);
            target->NotifyChanged(C3dObject::NextSerial(), 6);
            target->zoomX = tour->zoomX;
            target->zoomY = tour->zoomY;
            if (target == main)
                err = window.RecordCameraKey(false);
        }
    }
    window.InvalidateViews(true, true);
    window.UpdateViews();
    window.NotifyObjectInfoChanged(CDocWindowLink::kInfoCamera, false);
    platform::FlushMessages(WM_KEYDOWN, WM_KEYLAST);
    platform::FlushMessages(WM_MOUSEMOVE, WM_MOUSEWHEEL);
    // The document stopped using this camera above, so it can be deleted without leaving a current
    // camera that is gone.
    tour.reset();
    CCursor::SetCursor(CCursor::kArrow);
    if (result)
        *result = run;
    return err;
}
