// The scene camera's aim line in the working view: a press on it drags the point the camera looks
// at across the view; Space holds the aim and brings the view to it, Control turns (Shift: moves)
// a director view meanwhile, which is put back at the release. One undo step per drag.

#include "quarn/shell/AimLine.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/DocWindow.h"

namespace {

constexpr double kAimTurn = 6.283185307179586;
// How far one pixel carries the aim, turns and moves a director view.
constexpr double kAimStep = 0.07, kAimDirectorTurn = 0.01, kAimDirectorMove = 0.1;
constexpr int32_t kAimDragReason = int32_t(0x80000005u);
constexpr int32_t kAimReason = 5;

C3dVector AimRow(C3dObject* o, int row, double scale)
{
    const C34Matrix& m = o->GetWorldMatrix();
    return C3dVector(m.m[row][0] * scale, m.m[row][1] * scale, m.m[row][2] * scale);
}

// What the drag puts back of the view camera at the release.
struct SAimSavedView {
    C34Matrix main, origin;
    C3dVector angles;
    double roll = 0.0;
};

} // namespace

double AngleDelta(double from, double to)
{
    double d = to - from;
    if (from > 0.0 && to < -2.0)
        d += kAimTurn;
    else if (from < 0.0 && to > 2.0)
        d -= kAimTurn;
    return std::fabs(d) < 1e-10 ? 0.0 : d;
}

bool CDocWindow::AimLineUnder_(const C2iVector& inView)
{
    // Another camera's view shows the scene camera; through its own it is hidden.
    C3dCamera* scene = SceneCamera();
    return scene && scene != document_.CurrentCamera() && scene->IsVisible() && scene->showInViews &&
           !(scene->Flags() & C3dObject::kSetAside) && scene->AimLineHit(inView.x, inView.y);
}

int32_t CDocWindow::AimLineDrag_()
{
    CAppl* appl = CAppl::appl_;
    C3dCamera* scene = SceneCamera();
    auto* view = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    if (!appl || !scene || !view)
        return kStatusHandled;
    const bool director = view == DirectorCamera();
    SAimSavedView saved{view->GetTransform().mainMatrix, view->GetTransform().originMatrix, view->angles, view->roll};
    C3dVector base;
    scene->GetWorldMatrix().TransformPoint(C3dVector(0.0, 0.0, 2.0), base);
    C3dVector aim = base;

    CPointerHider hider;
    interactive_ = 1;
    bool control = appl->ControlDown(), space = appl->SpaceDown();
    std::unique_ptr<CCameraAction> action(new (std::nothrow) CCameraAction(scene, &document_));
    if (!action || !action->IsValid()) {
        interactive_ = 0;
        return kErrOutOfMemory;
    }
    const C2iVector start = appl->PointerLoc();
    double ax = 0.0, ay = 0.0;
    bool moved = false, told = false;
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        const int32_t dx = at.x - start.x, dy = at.y - start.y;
        if (dx != 0 || dy != 0)
            appl->SetPointerLoc(start);
        const bool spaceNow = appl->SpaceDown(), controlNow = appl->ControlDown();
        bool changed = false;
        if (spaceNow && !space) {
            // The view comes to the aim: a director turns to it, an orthographic view centres on it.
            if (director)
                view->AimAt(aim, false);
            else if (OrthoViewIndex(view))
                CenterOrthoViewOn(aim, view);
            changed = true;
        }
        space = spaceNow;
        if (director && control && !controlNow) {
            base = aim;
            ax = ay = 0.0;
        }
        control = controlNow;
        const bool held = space || (director && control);
        if (director && control && (dx != 0 || dy != 0)) {
            if (appl->ShiftDown()) {
                C3dVector eye;
                view->GetWorldPosition(eye);
                view->PlaceAtWorldPosition(eye + AimRow(view, 2, dy * kAimDirectorMove), false, false);
            } else {
                view->AddYaw(dx * kAimDirectorTurn);
                view->AddPitch(dy * kAimDirectorTurn);
                view->UpdateOrientation();
            }
            view->NotifyChanged(C3dObject::NextSerial(), 6);
            changed = true;
        }
        if (!held && (dx != 0 || dy != 0)) {
            ax += dx * kAimStep;
            ay -= dy * kAimStep;
            aim = base + AimRow(view, 0, ax) + AimRow(view, 1, ay);
            const double pitch = scene->pitch, yaw = scene->yaw;
            scene->SetTargetAndAim(aim);
            scene->pitch = pitch + AngleDelta(pitch, scene->pitch);
            scene->yaw = yaw + AngleDelta(yaw, scene->yaw);
            scene->roll = 0.0;
            scene->ApplyBank();
            scene->UpdateOrientation();
            if (appl->OptionDown())
                scene->WrapAngles();
            scene->SetPendingKeyFlags(scene->PendingKeyFlags() | C3dCamera::kPendingAngles);
            scene->NotifyChanged(C3dObject::NextSerial(), 6);
            changed = moved = true;
        }
        appl->FlushQueue();
        if (changed) {
            InvalidateViews(true, true);
            UpdateViews();
            if (ShouldUpdateObjectInfo()) {
                NotifyObjectInfoChanged(kAimDragReason, false);
                told = true;
            }
        }
    }

    int32_t result = kStatusHandled;
    if (moved) {
        action->CaptureAfter();
        if (const int32_t err = document_.UndoManager().PostAction(action.release()))
            result = err;
    }
    action.reset();
    if (!told)
        NotifyObjectInfoChanged(kAimReason, false);
    scene->UpdateOrientation();
    scene->interestPoint = aim;
    appl->SetPointerLoc(start);
    interactive_ = 0;
    // The view camera is where it was before the drag.
    view->GetTransform().mainMatrix = saved.main;
    view->GetTransform().originMatrix = saved.origin;
    view->angles = saved.angles;
    view->roll = saved.roll;
    view->GetTransform().validBits = 0;
    view->MarkDirty();
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, view, true);
    view->NotifyChanged(C3dObject::NextSerial(), 6);
    if (result == kStatusHandled)
        if (const int32_t err = RecordCameraKey(true))
            result = err;
    if (result == kStatusHandled) {
        InvalidateViews(true, true);
        UpdateViews();
    }
    return result;
}
