// The preview's time update and the preview terrain.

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

constexpr uint32_t kPlacementChangeKind = 6;
const C3dVector kPlacementTerrainPosition(0.0, 1.25, 0.0);
const C3dVector kPlacementTerrainSize(8.0, 2.0, 8.0);

}  // namespace

// The evaluate flag gates the lights and the sky alone; the objects are evaluated on every call.
// The changed argument is set to true when something changed and left as it was otherwise, so the
// caller initialises it.
int32_t CPreviewObject::UpdateView(double time, bool& changed, bool evaluate)
{
    if (evaluate) {
        uint8_t lit = 0;
        {
            // A light table that cannot be held skips the lights without an error, while the same
            // failure on the object table below ends the update.
            CHolder lights(&lightTable_, true, true);
            for (uint32_t i = 0; lights.IsHeld() && i < lightTable_.Used(); ++i)
                if (auto* light = dynamic_cast<C3dAnimBase*>(*lightTable_[i]))
                    light->EvaluateAtTime(&time, &lit, -1);
        }
        if (sky_)
            sky_->EvaluateAtTime(&time, &lit, -1);
        if (lit) {
            PrepareSky();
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
                object->EvaluateAtTime(&time, &moved, -1);
        // Aiming is a second pass so that each tracking object turns towards where its target
        // stands at this time, not where it stood before its own evaluation.
        for (uint32_t i = 0; i < objectTable_.Used(); ++i)
            if (auto* object = dynamic_cast<C3dObject*>(*objectTable_[i]); object && object->TrackTarget()) {
                object->AimAtTarget();
                object->NotifyChanged(C3dObject::NextSerial(), kPlacementChangeKind);
            }
    }
    if (moved) {
        if (image_ && image_->IsValid())
            raytracePreview_.Prepare(int32_t(image_->UnitsPerRow()), int32_t(image_->TotalRows()));
        changed = true;
    }
    return kNoErr;
}

// The new terrain is owned by this method until it is stored in stockShapes_, so the failures
// before that go through fail, which disposes it.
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
        // Missing slots are filled with null: an empty table grows by 2, a table of one entry by
        // 1.
        C3dObject* const none = nullptr;
        if (!objectTable_.Grow(none, 2 - objectTable_.Used()))
            return fail(kErrOutOfMemory);
    }
    *objectTable_[1] = terrain;
    C3dObject*& slot = stockShapes_[kStockShapeCount - 1];  // the terrain shape
    if (slot && slot != previewed_)
        DisposeObject(slot);
    // From here stockShapes_ owns the terrain and ReleaseScene_ disposes it; slot 1 and previewed_
    // merely refer to it.
    slot = terrain;
    previewed_ = terrain;
    return kNoErr;
}
