// The eight standard cameras every document carries, put back in their standard state.

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"

const char* const C3dDocument::kStandardCameraNames[kNamedCameras] = {
    "perspective", "top", "right", "front", "left", "back", "bottom", "director"};

namespace {
struct SStandardCameraLens {
    C3dVector position;
    double yaw;
    double pitch;
    double viewAngle;
    double filmScale;
    double zoom;
};

constexpr double kStandardRightAngle = 1.5707963267946;
constexpr double kStandardNarrowAngle = 0.17452777777777778;
constexpr double kStandardWideAngle = 1.0471973419189453;  // 60 degrees in single precision

const SStandardCameraLens kStandardCameraLenses[C3dDocument::kNamedCameras] = {
    {{-15, 2, 15}, 2.3561944901919, 0, kStandardWideAngle, 1, 1},
    {{0, 500, 0}, 0, kStandardRightAngle, kStandardNarrowAngle, 5200000, 0.5},
    {{500, 1, 0}, -kStandardRightAngle, 0, kStandardNarrowAngle, 5200000, 0.5},
    {{0, 1, -500}, 0, 0, kStandardNarrowAngle, 5200000, 0.5},
    {{-500, 1, 0}, kStandardRightAngle, 0, kStandardNarrowAngle, 5200000, 0.5},
    {{0, 1, 500}, 3.1415926535892, 0, kStandardNarrowAngle, 5200000, 0.5},
    {{0, -500, 0}, 0, -kStandardRightAngle, kStandardNarrowAngle, 5200000, 0.5},
    {{0, 3, -14.1421}, -0.7853981633973, 0, kStandardWideAngle, 1, 1},
};

void StandardCameraLens(C3dCamera& camera, const SStandardCameraLens& lens)
{
    camera.viewAngle = lens.viewAngle;
    camera.filmScale = lens.filmScale;
    camera.zoomX = camera.zoomY = lens.zoom;
    camera.roll = camera.panX = camera.panY = 0.0;
    camera.aspectFactor = 1.0;
}

void StandardCameraAngles(C3dCamera& camera, const SStandardCameraLens& lens)
{
    camera.yaw = lens.yaw;
    camera.pitch = lens.pitch;
    camera.UpdateOrientation();
}

// The main word's bit of a standard camera shown in the views.
constexpr uint32_t kStandardCameraShown = 0x4;
} // namespace

int32_t C3dDocument::SetUpStandardCamera(int32_t index)
{
    if (index < 0 || index >= int32_t(kNamedCameras))
        return 1;
    auto* camera = dynamic_cast<C3dCamera*>(standardCameras_[index]);
    if (!camera)
        return 1;
    const SStandardCameraLens& lens = kStandardCameraLenses[index];
    C3dObjectTransform& tb = camera->GetTransform();
    // No bank: the origin's rotation goes back to none.
    camera->roll = 0.0;
    camera->ApplyBank();
    camera->furtherAngle = 0.0;
    auto setAttributes = [camera](uint32_t on, uint32_t off) {
        C3dObject::SetAttributeFlag(on, camera, true);
        C3dObject::SetAttributeFlag(off, camera, false);
    };

    if (index >= 1 && index <= 6) {
        StandardCameraAngles(*camera, lens);
        camera->PlaceAtWorldPosition(lens.position, false, false);
        camera->SetName(kStandardCameraNames[index]);
        C3dObject::SetObjectFlags(kStandardCameraShown, camera, true);
        setAttributes(C3dCamera::kStandardAttributes | C3dCamera::kOrthographic,
                      C3dCamera::kPerspective | C3dCamera::kProjectionBit3);
        StandardCameraLens(*camera, lens);
    } else {
        C3dObject::SetObjectFlags(0xFFFFFFFF, camera, false);
        C3dObject::SetAttributeFlag(0xFFFFFFFF, camera, false);
        camera->SetName(kStandardCameraNames[index]);
        setAttributes(C3dCamera::kStandardAttributes | C3dCamera::kPerspective,
                      C3dCamera::kOrthographic | C3dCamera::kProjectionBit3);
        if (index == 0) {
            C3dObject::SetObjectFlags(uint32_t(C3dCamera::kCentreNone) | C3dObject::kShowTrajectorySelected |
                                          C3dObject::kAimZ | C3dObject::kLinkNoScale,
                                      camera, true);
            C3dObject::SetObjectFlags(C3dCamera::kCentred, camera, false);
        } else {
            C3dObject::SetObjectFlags(kStandardCameraShown | C3dCamera::kCentreOnScene | C3dCamera::kCentred |
                                          C3dObject::kAimZ,
                                      camera, true);
        }
        tb.Reset();
        StandardCameraAngles(*camera, lens);
        if (index == 0) {
            // The turn stays in M; its translation is the place.
            tb.mainMatrix.m[3][0] = lens.position.x;
            tb.mainMatrix.m[3][1] = lens.position.y;
            tb.mainMatrix.m[3][2] = lens.position.z;
            tb.MainMatrixToParts();
        } else {
            // The director's place is measured along its own turned axes: turned -45 degrees
            // about the world origin and moved back, it looks at the scene's centre.
            camera->SetOriginOffset(lens.position);
        }
        tb.validBits = 0;
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, camera, true);
        StandardCameraLens(*camera, lens);
        if (index == 0) {
            // The frame moves to the orbit point, the pivot (the eye) stays; then the whole
            // camera moves so that the eye is there too.
            const C3dVector orbit(-10, 3, 10);
            camera->PlaceAtWorldPosition(orbit, true, false);
            C3dVector eye, frame, at;
            camera->GetWorldPosition(eye);
            camera->WorldOrigin(frame);
            C3dVector::Add(frame, C3dVector::Subtract(orbit, eye, at), at);
            camera->PlaceAtWorldPosition(at, false, false);
        }
    }
    camera->NotifyChanged(C3dObject::NextSerial(), 6);
    return kNoErr;
}

int32_t C3dDocument::UpdateViewGrid()
{
    auto* camera = dynamic_cast<C3dCamera*>(currentCamera_);
    if (!camera)
        return 1;
    int32_t width = 0, height = 0;
    {
        CHolder holder(&docSettings_);
        if (holder.IsHeld()) {
            width = docSettings_.Record()->renderWidth;
            height = docSettings_.Record()->renderHeight;
        }
    }
    if (width <= 0 || height <= 0) {
        width = kRenderWidth;
        height = kRenderHeight;
    }
    FillViewgrid(viewGrid_, *camera, width, height);
    return kNoErr;
}

int32_t C3dDocument::ResetHdriLight()
{
    void* record = sky_ && sSkyServices.resetHdrRecord ? sSkyServices.resetHdrRecord(sky_) : nullptr;
    if (!record)
        return kNoErr;
    hdriLight_ = nullptr;
    CreateHdriLightForSky(database_, record);
    return kNoErr;
}
