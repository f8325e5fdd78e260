// The quick drawing of an editor preview: its scene as wire frames through the preview's view
// drawer, the view reset, and the key light placed at the shown object.

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/view/PreviewObject.h"

namespace {

constexpr double kPreviewDrawYaw = -0.7853981633973;

} // namespace

void CPreviewObject::SetUpDrawerView_()
{
    drawer_.document = C3dDocument::sCurrentDocument;
    drawer_.objectList = &objectTable_;
    drawer_.camera = currentCamera_;
    if (image_ && image_->IsValid())
        drawer_.SetViewSize(int32_t(image_->UnitsPerRow()), int32_t(image_->TotalRows()));
    drawer_.SetupView();
}

int32_t CPreviewObject::DrawScene(SDeviceContext_* dc, const CiRect& target)
{
    drawer_.document = C3dDocument::sCurrentDocument;
    drawer_.objectList = &objectTable_;
    drawer_.camera = currentCamera_;
    if (!image_ || !image_->IsValid())
        return kErrOutOfMemory;
    const CiRect all = image_->TotalArea();
    CImNavigator walk(image_, &all, true, true);
    if (!walk.IsValid())
        return kErrOutOfMemory;
    // The view takes its proportions from the target, so the target comes first.
    drawer_.SetTargetImage(&walk);
    if (int32_t err = drawer_.SetupView()) {
        drawer_.DetachTarget();
        return err;
    }
    raytraceParm_.SetCamera(currentCamera_);
    drawer_.FillRect(all, drawer_.backgroundColour);
    drawer_.DrawScene(false);
    // The navigator ends here: the drawer must not keep it.
    drawer_.DetachTarget();
    if (dc)
        image_->Blit(dc, target);
    return kNoErr;
}

int32_t CPreviewObject::ResetView(SDeviceContext_* dc, const CiRect& target)
{
    if (C3dCamera* c = currentCamera_) {
        c->pitch = 0.0;
        c->yaw = kPreviewDrawYaw;
        c->panX = c->panY = 0.0;
        c->furtherAngle = 0.0;
        c->roll = 0.0;
        c->UpdateOrientation();
        FitCameraToObject(*c);
    }
    std::memset(cameraOffsets, 0, sizeof cameraOffsets);
    return DrawScene(dc, target);
}

int32_t CPreviewObject::SetupKeyLight(bool withSky)
{
    PlaceViewAtObject();
    return withSky ? PrepareSky() : kNoErr;
}
