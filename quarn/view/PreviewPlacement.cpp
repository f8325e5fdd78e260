// The placement of a preview's view object (its camera, or its key light while the preview
// looks from the light) before the shown object, and the preview terrain.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/sky/3dSky.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/view/PreviewObject.h"

namespace {

const C3dVector kPlacementEmptyView(0.0, 2.25, -5.596194077713);
constexpr double kPlacementLowestAim = 0.1;
constexpr double kPlacementTightShare = 0.3;
constexpr double kPlacementLooseShare = 0.5;
constexpr double kPlacementResetHeight = 1.3;
constexpr double kPlacementResetDistance = -1.8;
constexpr double kPlacementResetYaw = -0.7853981633973;
constexpr uint32_t kPlacementChangeKind = 6;
// The view sits this far below the shown object's origin (1.25 down, 0.01 up).
constexpr double kPlacementViewDrop = 1.24;
const C3dVector kPlacementTerrainPosition(0.0, 1.25, 0.0);
const C3dVector kPlacementTerrainSize(8.0, 2.0, 8.0);

void PlacementSetOrigin(C3dObject& object, const C3dVector& at)
{
    C3dObjectTransform& t = object.GetTransform();
    t.validBits = 0;
    t.originMatrix.m[3][0] = at.x;
    t.originMatrix.m[3][1] = at.y;
    t.originMatrix.m[3][2] = at.z;
}

void PlacementNotify(C3dObject& object)
{
    C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, &object, true);
    (void)object.NotifyChanged(C3dObject::NextSerial(), kPlacementChangeKind);
}

// The view angle the framing divides by: the camera's, or the standard lens's when the view is
// not a camera or its angle gives no finite distance (an angle of 0 would put the view at
// infinity).
double PlacementViewAngle(const C3dObject* view)
{
    const auto* camera = dynamic_cast<const C3dCamera*>(view);
    const double a = camera ? camera->viewAngle : C3dCamera::kDefaultViewAngle;
    const double t = std::tan(a / 2.0);
    return std::isfinite(t) && t > 0.0 ? a : C3dCamera::kDefaultViewAngle;
}

}  // namespace

C3dObject* CPreviewObject::ViewObject() const
{
    return keyLightView ? keyLightView : static_cast<C3dObject*>(currentCamera_);
}

void CPreviewObject::FitCameraToObject(C3dObject& object, uint8_t& tight, bool force)
{
    if (force || tight) {
        if (previewed_) {
            const SBoundingBox box = previewed_->WorldBounds();
            const double h = std::fabs(box.max.y - box.min.y);
            C3dVector c = GetBoxCenter(box);
            c.y = std::max(c.y, kPlacementLowestAim);
            const double s = (tight ? kPlacementTightShare : kPlacementLooseShare) * h;
            const double a = PlacementViewAngle(ViewObject());
            (void)object.PlaceAtWorldPosition(C3dVector(c.x, c.y, box.max.z + s / std::tan(a / 2.0)), false, false);
            if (auto* camera = dynamic_cast<C3dCamera*>(&object))
                camera->AimAt(c, true);
        } else {
            PlacementSetOrigin(object, kPlacementEmptyView);
        }
        PlacementNotify(object);
        return;
    }
    C3dVector at = kPlacementEmptyView;
    if (previewed_) {
        const SBoundingBox& box = previewed_->WorldBounds();
        const double e = std::max({std::fabs(box.max.x - box.min.x), std::fabs(box.max.y - box.min.y),
                                   std::fabs(box.max.z - box.min.z)});
        at = C3dVector(0.0, kPlacementResetHeight, kPlacementResetDistance * e);
    }
    PlacementSetOrigin(object, at);
}

void CPreviewObject::PlaceViewAtObject()
{
    C3dObject* view = ViewObject();
    if (!view)
        return;
    C3dVector w(0.0, 1.0, 0.0);
    if (previewed_)
        (void)previewed_->GetWorldPosition(w);
    (void)view->PlaceAtWorldPosition(C3dVector(w.x, w.y - kPlacementViewDrop, w.z), false, false);
    C3dObjectTransform& t = view->GetTransform();
    t.validBits = 0;
    t.originMatrix.m[3][2] -= 1.0;
    PlacementNotify(*view);
}

int32_t CPreviewObject::ResetView(SDeviceContext_* dc, const CiRect& rect)
{
    C3dObject* view = ViewObject();
    if (auto* camera = dynamic_cast<C3dCamera*>(view)) {
        camera->pitch = 0.0;
        camera->yaw = kPlacementResetYaw;
        camera->roll = 0.0;
        camera->furtherAngle = 0.0;
        camera->panX = camera->panY = 0.0;
        camera->UpdateOrientation();
    }
    if (view) {
        uint8_t tight = 0;
        FitCameraToObject(*view, tight, false);
        if (view == keyLightView)
            PlaceViewAtObject();
    }
    std::memset(cameraOffsets, 0, sizeof cameraOffsets);
    // TODO: draw through CPreviewObject::DrawScene once the view drawer has it; until then the
    // preview render restarts and draws itself.
    (void)dc;
    (void)rect;
    RestartRender_();
    return kNoErr;
}

int32_t CPreviewObject::UpdateView(double time, bool& changed, bool evaluate)
{
    if (evaluate) {
        uint8_t lit = 0;
        {
            CHolder lights(&lightTable_, true, true);
            for (uint32_t i = 0; lights.IsHeld() && i < lightTable_.Used(); ++i)
                if (auto* light = dynamic_cast<C3dAnimBase*>(*lightTable_[i]))
                    (void)light->EvaluateAtTime(&time, &lit, -1);
        }
        if (sky_)
            (void)sky_->EvaluateAtTime(&time, &lit, -1);
        if (lit) {
            (void)PrepareSky();
            changed = true;
        }
    }
    uint8_t moved = 0;
    {
        CHolder objects(&objectTable_, true, true);
        if (!objects.IsHeld())
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < objectTable_.Used(); ++i)
            if (auto* object = dynamic_cast<C3dObject*>(*objectTable_[i]))
                (void)object->EvaluateAtTime(&time, &moved, -1);
        for (uint32_t i = 0; i < objectTable_.Used(); ++i)
            if (auto* object = dynamic_cast<C3dObject*>(*objectTable_[i]); object && object->TrackTarget()) {
                (void)object->AimAtTarget();
                (void)object->NotifyChanged(C3dObject::NextSerial(), kPlacementChangeKind);
            }
    }
    if (moved) {
        if (image_ && image_->IsValid())
            (void)raytracePreview_.Prepare(int32_t(image_->UnitsPerRow()), int32_t(image_->TotalRows()));
        changed = true;
    }
    return kNoErr;
}

int32_t CPreviewObject::BuildPreviewTerrain()
{
    C3dObject* terrain = nullptr;
    if (int32_t err = MakePreviewTerrain(terrain, kPlacementTerrainSize, kPlacementTerrainPosition))
        return err;
    const auto fail = [terrain](int32_t err) {
        DisposeObject(terrain);
        return err;
    };
    CHolder holder(&objectTable_, true, true);
    if (!holder.IsHeld())
        return fail(kErrOutOfMemory);
    // Slot 1 holds the shown object; slot 0 stays (the ground or empty).
    if (objectTable_.Used() < 2) {
        C3dObject* const none = nullptr;
        if (!objectTable_.Grow(none, 2 - objectTable_.Used()))
            return fail(kErrOutOfMemory);
    }
    *objectTable_[1] = terrain;
    C3dObject*& slot = stockShapes_[kStockShapeCount - 1];  // the terrain shape
    if (slot && slot != previewed_)
        DisposeObject(slot);
    slot = terrain;
    previewed_ = terrain;
    return kNoErr;
}
