// Turning, moving and panning a preview's camera with the pointer.

#include "quarn/view/PreviewObject.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Vector.h"
#include "quarn/render/PreviewRender.h"
#include "quarn/scene/3dCamera.h"

namespace {

constexpr uint32_t kPreviewDragSpaceKey = 32;

} // namespace

// Follows the pointer while the button is held, redrawing wire frames as it moves, until the
// button goes up or a drawing fails. After a successful drag the framing, the sky and the shadow
// cache are renewed before the render restarts.
int32_t CPreviewObject::TrackDrag(const C2iVector& start, SDeviceContext_* dc, const CiRect& target)
{
    if (!HostPresent() || !HostButtonStillDown())
        return kNoErr;
    C2iVector at = start;
    int32_t result = kNoErr;
    if (HostKeyHeld(EHostKey::kOption)) {
        // Option resets the view once and the drag turns nothing.
        result = ResetView(dc, target);
        // The empty loop uses up the rest of the drag.
        while (result == kNoErr && HostTrackMouseDown(at)) {
        }
    } else {
        HostHidePointer();
        while (result == kNoErr && HostTrackMouseDown(at)) {
            if (at.x == start.x && at.y == start.y)
                continue;
            if (HostKeyHeld(EHostKey::kOption)) {
                result = ResetView(dc, target);
                continue;
            }
            const int32_t dx = at.x - start.x, dy = at.y - start.y;
            // The pointer goes back to the start after each step, so dx and dy are increments and
            // a long drag is not stopped by the screen edge.
            HostSetPointerLoc(start);
            at = start;
            C3dCamera* camera = currentCamera_;
            if (!camera)
                continue;
            // Only moves of ownCamera_ are recorded in cameraOffsets; another current camera is
            // moved without a record.
            const bool remembered = camera == ownCamera_;
            if (HostKeyHeld(EHostKey::kControl)) {
                // Along the camera's own axis: the offset from the point it turns about.
                C3dObjectTransform& transform = camera->GetTransform();
                transform.originMatrix.m[3][2] += double(dy) * 0.02;
                transform.validBits = 0;
                camera->AddYaw(double(dx) * 0.01);
                if (remembered)
                    cameraOffsets[2] += double(dy) * 0.02;
            } else if (HostVirtualKeyHeld(kPreviewDragSpaceKey)) {
                // Panning is ten times finer than turning: 100 pixels give 0.1 here, against 1.0
                // of yaw.
                camera->panX += double(dx) * 0.001;
                camera->panY += double(dy) * 0.001;
                if (remembered) {
                    cameraOffsets[5] += double(dx) * 0.001;
                    cameraOffsets[6] += double(dy) * 0.001;
                }
            } else {
                camera->AddYaw(double(dx) * 0.01);
                camera->AddPitch(double(dy) * 0.01);
                if (remembered) {
                    cameraOffsets[3] += double(dx) * 0.01;
                    cameraOffsets[4] += double(dy) * 0.01;
                }
            }
            C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, camera, true);
            camera->UpdateOrientation();
            // A failure lands in result and ends the loop instead of returning, so the hidden
            // pointer is shown again.
            result = DrawScene(dc, target);
        }
        HostShowPointer();
    }
    // After a failed drawing the function leaves before the framing, the sky and the render
    // restart.
    if (result != kNoErr)
        return result;
    if (int32_t err = FrameObject(target.Width(), target.Height()))
        return err;
    if (int32_t err = PrepareSky())
        return err;
    if (raytracePreview_.ResetShadowCache())
        raytracePreview_.Restart(1);
    return kNoErr;
}
