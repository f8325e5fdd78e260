/*
 * Replaces an object's main matrix with one that leaves its frame unrotated and unscaled, keeping
 * the matrix's translation row.
 */
#include "quarn/edit/SetToUnity.h"

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kUnityChannels = (1u << 3) | (1u << 4) | (1u << 5);

} // namespace

void ResetToUnity(C3dObject* object)
{
    if (!object || object->IsLocked(false))
        return;
    C3dObjectTransform& tb = object->GetTransform();
    C34Matrix& m = tb.mainMatrix;
    const double kept[3] = {m.m[3][0], m.m[3][1], m.m[3][2]};
    m.SetIdentity(false);
    tb.validBits = 0;
    // With an identity matrix the frame is the parent's alone; its inverse without translation
    // cancels it, so a parent scaled by 2 gives a scale of 0.5 here.
    if (object->Parent()) {
        C34Matrix frame = object->FrameMatrix();
        frame.m[3][0] = frame.m[3][1] = frame.m[3][2] = 0.0;
        m = frame.Inverse();
    }
    for (int c = 0; c < 3; ++c)
        m.m[3][c] = kept[c];
    tb.validBits = 0;
    tb.MainMatrixToParts();
    object->MarkDirty();
    // Replaces flags already pending instead of adding to them.
    object->SetPendingKeyFlags(kUnityChannels);
    object->NotifyChanged(C3dObject::NextSerial(), 6);
}

int32_t CSetToUnity::ApplyToObject(C3dObject* object, SOrigObjInfo*)
{
    if (object->FamilyCode() == FourCC("camr"))
        return kNoErr;
    ResetToUnity(object);
    object->NotifyChanged(C3dObject::NextSerial(), 1);
    return kNoErr;
}
