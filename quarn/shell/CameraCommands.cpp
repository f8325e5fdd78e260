/*
 * Resets, copies and edits the scene's cameras, and looks up the shown names of the standard ones.
 * Each of the three commands that change a camera writes all its values first and calls
 * NotifyChanged afterwards, so listeners see a finished camera. Copying is also wrapped in one
 * action, which is built before the first write to the target and captures the state after the
 * last one. The dialog command converts from shown units to radians and scene units as it writes,
 * and it sets the orientation before the places and the bank after them.
 */
#include "quarn/shell/CameraCommands.h"

#include <cstring>
#include <new>

#include "fulcrum/core/IxText.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindow.h"

namespace {

// Radians in one degree: a dialog angle of 90 becomes about 1.5708.
constexpr double kCameraDegree = 0.0174532925199399995;
// Scene units in one dialog unit: a shown 1024 is stored as 100.
constexpr double kCameraDisplayUnit = 0.09765625;  // 1 / 10.24

// The test is negated as a whole, so a box with a NaN bound counts as empty too. A flat box, with
// min equal to max on an axis, is not empty.
bool CameraBoxIsEmpty(const SBoundingBox& box)
{
    return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z);
}

// The camera's frame moves to the centre of the scene's or the selection's bounds, its eye
// (the origin) staying where it is; by its own position it is placed where it stands.
void CentreCameraByItsMode(C3dDocument& document, C3dCamera& camera)
{
    const uint32_t mode = camera.Flags() & C3dCamera::kCentreModes;
    if (mode == C3dCamera::kCentreOnItself) {
        C3dVector at;
        camera.PlaceAtWorldPosition(camera.GetWorldPosition(at), false, false);
        return;
    }
    if (mode != C3dCamera::kCentreOnScene && mode != C3dCamera::kCentreOnSelection)
        return;
    // One pass measures both boxes; the mode then picks which of them is used.
    SBoundingBox all, selected;
    C3dDraw::MeasureViewBounds(document.ObjectTable(), all, selected);
    const SBoundingBox& box = mode == C3dCamera::kCentreOnScene ? all : selected;
    // With nothing selected or no measurable object there is no centre to take, and the camera
    // stays as it is.
    if (CameraBoxIsEmpty(box))
        return;
    // The midpoint on each axis: bounds from -2 to 6 give 2.
    const C3dVector centre((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5,
                           (box.min.z + box.max.z) * 0.5);
    camera.PlaceAtWorldPosition(centre, true, false);
}

// Outside animation mode nothing; otherwise every channel of the main camera is keyed at the
// current time (the copy changed its whole view) and the animation grows to it.
int32_t RecordMainCameraKey(C3dDocument& document, C3dCamera& camera)
{
    if (!document.AnimationMode())
        return kNoErr;
    const double now = document.CurrentKeyTime();
    uint8_t changed = 0;
    if (int32_t err = camera.SetKeyAtTime(&now, &changed, -1))
        return err;
    // Reached once the key is stored; when storing fails, the function returns before it clears
    // these flags.
    camera.SetPendingKeyFlags(0);
    document.Clock().ExtendDurationToCurrent();
    return document.KeyAdded();
}

} // namespace

int32_t ResetDirectorCamera(CCreateCommandHost& host, C3dCamera* camera)
{
    camera->viewAngle = double(1.0471973419189453f);
    camera->filmScale = 1.0;
    camera->aspectFactor = 1.0;
    // Both flag words are cleared completely before their standard bits are set, so no flag of the
    // earlier state survives the reset.
    C3dObject::SetObjectFlags(0xFFFFFFFFu, camera, false);
    C3dObject::SetObjectFlags(0x8022004u, camera, true);
    C3dObject::SetAttributeFlag(0xFFFFFFFFu, camera, false);
    C3dObject::SetAttributeFlag(0x404001u, camera, true);
    camera->SetFamily(23);
    C3dObjectTransform& t = camera->GetTransform();
    t.Reset();
    camera->pitch = 0.0;
    camera->yaw = -0.7853981633973;
    camera->roll = 0.0;
    // Called after all three angles are set, so that it works on the new values together.
    camera->UpdateOrientation();
    t.validBits = 0;
    camera->SetOriginOffset(C3dVector(0.0, 3.0, -14.1421));
    // Has to follow the full clear of the object flags above, which would wipe it again.
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, camera, true);
    camera->SetName("director");
    camera->NotifyChanged(C3dObject::NextSerial(), 6);
    return host.RefreshCameraViews();
}

int32_t CopyStandardCamera(CCreateCommandHost& host, bool reverse, bool commandKeyHeld)
{
    C3dDocument* document = host.Document();
    if (!document)
        return kErrGeneric;
    // An empty slot, or one holding something other than a C3dCamera, casts to null, and the
    // command stops before anything has changed.
    auto* main = dynamic_cast<C3dCamera*>(document->StandardCamera(0));
    auto* director = dynamic_cast<C3dCamera*>(document->StandardCamera(7));
    if (!main || !director)
        return kErrGeneric;
    // Any current camera other than the main one makes the director the target. With the main
    // camera current, the plain command writes director values into main, and reverse writes main
    // values into director.
    C3dCamera* target = document->CurrentCamera() == main ? main : director;
    C3dCamera* source = target == main ? director : main;
    if (reverse)
        std::swap(target, source);

    // Built before the first write to the target; CaptureAfter below adds the state after the last
    // one. No path returns between here and PostAction, so the action is handed to the host once
    // it exists.
    auto* action = new (std::nothrow) CCameraAction(target, document);
    if (!action)
        return kErrOutOfMemory;

    target->angles = source->angles;
    // The origin's rotation is the bank: the bank value goes with it.
    target->roll = source->roll;
    C3dObjectTransform& t = target->GetTransform();
    const C34Matrix& o = source->GetTransform().originMatrix;
    // Copies just the 3 x 3 rotation part. Row 3, the translation, keeps the target's own value
    // until the placement calls below.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            t.originMatrix.m[r][c] = o.m[r][c];
    // The matrix was written directly, so its parts are brought into line with it before anything
    // reads them.
    t.OriginMatrixToParts();
    t.validBits = 0;
    C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, target, true);
    target->UpdateOrientation();

    C3dVector at;
    if ((target->Flags() & C3dCamera::kCentreModes) == C3dCamera::kCentreNone && commandKeyHeld) {
        CentreCameraByItsMode(*document, *source);
        C3dVector origin;
        target->PlaceAtWorldPosition(source->WorldOrigin(origin), false, false);
        // The true argument leaves the frame where the line before has put it; without it the two
        // placements would not both hold.
        target->SetPosition(source->GetWorldPosition(at), true);
    } else {
        target->SetPosition(source->GetWorldPosition(at), false);
    }

    target->viewAngle = source->viewAngle;
    target->filmScale = source->filmScale;
    target->aspectFactor = source->aspectFactor;
    target->panX = source->panX;
    target->panY = source->panY;
    target->zoomX = source->zoomX;
    target->zoomY = source->zoomY;

    action->CaptureAfter();
    if (int32_t err = host.PostAction(action))
        return err;
    target->NotifyChanged(C3dObject::NextSerial(), 6);
    // Keys belong to the main camera alone, so a changed director is not recorded, even in
    // animation mode.
    if (target == main)
        if (int32_t err = RecordMainCameraKey(*document, *main))
            return err;
    return host.RefreshCameraViews();
}

int32_t ApplyCameraDialogValues(SCameraDialogValues& values, C3dCamera* camera, C3dDocument* document)
{
    if (!camera)
        return kErrInvalidParameter;
    C3dObjectTransform& t = camera->GetTransform();
    const uint32_t flags = camera->Flags();
    const w3dCTimelineBase* positions = camera->Timelines().Timeline(2);
    // A direction of travel needs at least two position keys; a single key gives a place but no
    // heading.
    const bool manyPositionKeys = positions && positions->KeyCount() > 1;
    // Null both for a camera without a parent and for a parent that is not a path.
    auto* path = dynamic_cast<C3dPath*>(camera->Parent());
    // The orientation flag is not enough by itself: a camera that neither follows a path nor has
    // two position keys still takes its angles from the dialog.
    if ((flags & C3dObject::kOrientAlongPath) && ((flags & C3dObject::kFollowPath) || manyPositionKeys)) {
        w3dCQuatL q = t.mainComponents.Rotation;
        bool turned = false;
        if (flags & C3dObject::kFollowPath) {
            // This changes the caller's struct, and does so whether or not the path then yields an
            // orientation.
            values.changeBits &= ~0x4u;
            turned = path && C3dPath::OrientationAt(path, camera->PathParameter(), &q, false) == kNoErr;
        } else if (auto* keys = dynamic_cast<const w3dLocationTimeline*>(positions)) {
            w3dCLocationEval evaluator;
            evaluator.SetTimeline(const_cast<w3dLocationTimeline*>(keys));
            const double now = document ? document->CurrentKeyTime() : 0.0;
            PathFollow::EvaluateOrientation(evaluator, now, q);
            turned = true;
        }
        if (turned) {
            // The parts are refreshed from the matrix first, so the rebuild below changes the
            // rotation and carries the current position and scale over.
            t.MainMatrixToParts();
            t.mainComponents.Rotation = q;
            camera->RebuildTransformMatrix();
            t.validBits = 0;
        }
    } else {
        // Pitch and yaw go in here; the bank waits until both placements are done.
        camera->pitch = values.rotation.x * kCameraDegree;
        camera->yaw = values.rotation.y * kCameraDegree;
        camera->UpdateOrientation();
    }

    // The frame goes to the origin point (the eye staying), then the eye to the position (the
    // frame staying).
    const C3dVector origin(values.originPoint.x * kCameraDisplayUnit, values.originPoint.y * kCameraDisplayUnit,
                           values.originPoint.z * kCameraDisplayUnit);
    camera->PlaceAtWorldPosition(origin, true, false);
    const C3dVector position(values.position.x * kCameraDisplayUnit, values.position.y * kCameraDisplayUnit,
                             values.position.z * kCameraDisplayUnit);
    camera->SetPosition(position, true);

    // The dialog shows the bank with the opposite sign: a shown 30 is stored as about -0.5236.
    // This also applies to a camera that took its turn from the path.
    camera->roll = -values.rotation.z * kCameraDegree;
    camera->ApplyBank();
    C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, camera, true);

    camera->viewAngle = double(float(3.14159265358979323846)) * values.fieldOfView / 180.0;
    // A working image of no size has no pixels to measure the pan in.
    if (values.workingWidth > 0)
        camera->panX = values.panX / double(values.workingWidth);
    // The pan is stored as a fraction of the image: 48 pixels on a height of 480 give 0.1.
    if (values.workingHeight > 0)
        camera->panY = values.panY / double(values.workingHeight);
    // The stored value is the inverse of the zoom: 200 percent gives 0.5 on both axes. A zoom of 0
    // has no inverse and leaves the old values.
    if (values.zoom != 0.0)
        camera->zoomX = camera->zoomY = 1.0 / (values.zoom / 100.0);

    camera->NotifyChanged(C3dObject::NextSerial(), 7);
    if (document && document->CurrentCamera() == camera)
        document->UpdateViewGrid();
    return kNoErr;
}

int32_t GetStandardCameraName(CResourceEnv* env, C3dDocument* document, const C3dCamera* camera, char* text,
                              uint32_t size)
{
    // Refusing a size of 0 also keeps size - 1 below from wrapping to a huge length.
    if (!env || !document || !camera || !text || size == 0)
        return kErrNotFound;
    // One past the last slot stands for "not found".
    uint32_t slot = C3dDocument::kNamedCameras;
    // The search has no early exit, so a camera held in two slots takes the name of the higher
    // one.
    for (uint32_t i = 0; i < C3dDocument::kNamedCameras; ++i)
        if (document->StandardCamera(i) == camera)
            slot = i;
    if (slot == C3dDocument::kNamedCameras)
        return kErrNotFound;
    CIxText names(*env, "Special object names", CIxText::kNone);
    if (names.Result() != kNoErr || !names.IsValid() || slot >= names.Entries())
        return kErrNotFound;
    const char* name = names.Text(slot);
    // A missing entry can come back as a placeholder text, so the content is compared as well as
    // the pointer.
    if (!name || std::strcmp(name, CIxText::kInvalidText) == 0)
        return kErrNotFound;
    // Leaves room for the terminating zero: with a size of 5, "director" is cut to "dire".
    const size_t n = strnlen(name, size - 1);
    std::memcpy(text, name, n);
    text[n] = 0;
    return kNoErr;
}

C2iVector GetWorkingImageSize(const CDocWindow& window)
{
    const CImage* image = window.ViewImage();
    return image ? C2iVector(int32_t(image->UnitsPerRow()), int32_t(image->TotalRows())) : C2iVector(0, 0);
}
