/*
 * Lines up the objects of a table along one side or centre of a reference box. ApplyToAll first
 * settles that box, from the locked objects, the first object or all of them, then moves each
 * unlocked object by the step AlignStep computes. The box is fixed before the first move, so
 * earlier moves do not shift the goal of later ones.
 */
#include "quarn/edit/Align.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/Material.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dObject.h"

namespace {

// The step of one object of bounds b toward the reference box r.
C3dVector AlignStep(int32_t mode, const SBoundingBox& r, const SBoundingBox& b)
{
    // Each step is reference less object on one axis: with kLeft, a reference starting at x = 0
    // and an object starting at x = 3 give -3.
    const C3dVector rc = GetBoxCenter(r), c = GetBoxCenter(b);
    switch (mode) {
    case CAlign::kLeft: return C3dVector(r.min.x - b.min.x, 0, 0);
    case CAlign::kCentreX: return C3dVector(rc.x - c.x, 0, 0);
    case CAlign::kRight: return C3dVector(r.max.x - b.max.x, 0, 0);
    case CAlign::kBottom: return C3dVector(0, r.min.y - b.min.y, 0);
    case CAlign::kCentreY: return C3dVector(0, rc.y - c.y, 0);
    case CAlign::kTop: return C3dVector(0, r.max.y - b.max.y, 0);
    case CAlign::kFront: return C3dVector(0, 0, r.min.z - b.min.z);
    case CAlign::kCentreZ: return C3dVector(0, 0, rc.z - c.z);
    case CAlign::kBack: return C3dVector(0, 0, r.max.z - b.max.z);
    case CAlign::kAll:
    case CAlign::kAllToFirst: return rc - c;
    // A mode not listed gives no movement.
    default: return C3dVector();
    }
}

} // namespace

int32_t CAlign::ApplyToAll(bool skipCameras)
{
    if (!table)
        return kErrNotFound;
    const uint32_t count = table->Used();
    // A lone object has nothing to line up with.
    if (mode == kNone || count < 2)
        return kNoErr;

    SBoundingBox reference = C3dObject::ResetBox();
    bool anyLocked = false;
    // Locked objects cannot move, so if there are any, they alone make the reference.
    for (uint32_t i = 0; i < count; ++i)
        if (C3dObject* o = (*table)[i]->object; o && (o->Flags() & C3dObject::kLockBit)) {
            ExtendBoundsByBox(o->WorldBounds(), reference);
            anyLocked = true;
        }
    if (!anyLocked) {
        if (mode == kAllToFirst || alignToFirst) {
            if (C3dObject* first = (*table)[0]->object)
                reference = first->WorldBounds();
        } else {
            // With x ranges 0 to 2 and 5 to 9 the reference is 0 to 9; kRight then moves the first
            // object by 7 and the second by 0.
            for (uint32_t i = 0; i < count; ++i)
                if (C3dObject* o = (*table)[i]->object)
                    ExtendBoundsByBox(o->WorldBounds(), reference);
        }
    }

    for (currentIndex = 0; uint32_t(currentIndex) < count; ++currentIndex) {
        SOrigObjInfo* entry = (*table)[uint32_t(currentIndex)];
        C3dObject* object = entry->object;
        if (!object || object->IsLocked(false))
            continue;
        // A skipped camera stays put but has still counted toward the reference above.
        if (skipCameras && object->FamilyCode() == FourCC("camr"))
            continue;
        // The step is stored in members because the translation call is handed only the object and
        // its entry.
        step = AlignStep(mode, reference, object->WorldBounds());
        accumulated = step;
        // An error ends the run; objects already moved stay moved, and currentIndex names the one
        // that failed.
        if (int32_t err = CTranslation::ApplyToObject(object, entry))
            return err;
        if (auto* material = dynamic_cast<C3dMaterial*>(object->Material()))
            material->SetPreviewStale(1);
        object->SetPreviewStale(1);
        // The move has outdated the cached world bounds, which a later alignment reads.
        C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, object, true);
    }
    return kNoErr;
}
