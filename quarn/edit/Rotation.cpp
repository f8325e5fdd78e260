/*
 * Rewrites an object's transform as its starting matrix followed by a quaternion turn, or
 * multiplies a turn into the keys of its rotation timeline. For an object, the quaternion is built
 * first when an axis is selected, the product is made on the frame matrix, and the starting
 * position is put back before the parts are derived. The keys are changed in place and the
 * object's own matrix is not touched.
 */
#include "quarn/edit/Rotation.h"

#include <cmath>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/Timeline.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dObject.h"

namespace {

// Channel bits of the orientation, the scale and the shears.
constexpr uint32_t kRotationChannels = (1u << 3) | (1u << 4) | (1u << 5);

} // namespace

int32_t CRotation::ApplyToObject(C3dObject* object, SOrigObjInfo* entry)
{
    if (object->FamilyCode() == FourCC("camr"))
        return kNoErr;
    C3dObjectTransform& tb = object->GetTransform();
    C34Matrix s;
    object->FrameMatrixFor(&entry->startMatrix, s);

    if (axisSelector != 0) {
        // The axis as it was at the start of the gesture, whatever earlier steps turned since.
        const C34Matrix current = tb.mainMatrix;
        // The axis helpers read the object itself, so the starting matrix is swapped in for the
        // query; validBits is cleared after each swap because the matrix was written directly.
        tb.mainMatrix = entry->startMatrix;
        tb.validBits = 0;
        const int32_t row = (axisSelector < 0 ? -axisSelector : axisSelector) - 1;
        C3dVector axis;
        if (row == 0)
            C3dObject::FrameXAxis(object, axis);
        else if (row == 1)
            C3dObject::FrameYAxis(object, axis);
        else
            C3dObject::FrameZAxis(object, axis);
        if (axisSelector > 0)
            axis.ScaleBy(-1.0);
        tb.mainMatrix = current;
        tb.validBits = 0;
        // A unit quaternion holds half the angle: a quarter turn about X gives w and x of about
        // 0.707, and selector 1 gives x of about -0.707.
        const double h = angle * 0.5;
        rotation.w = std::cos(h);
        rotation.x = axis.x * std::sin(h);
        rotation.y = axis.y * std::sin(h);
        rotation.z = axis.z * std::sin(h);
        rotation.turns = turns;
    }

    C34Matrix r;
    r.SetQuaternion(rotation);
    C34Matrix turned;
    MatrixProduct(s, r, turned);
    object->SetFrameMatrix(turned);
    // The object turns about its own position.
    for (int c = 0; c < 3; ++c)
        tb.mainMatrix.m[3][c] = entry->startMatrix.m[3][c];
    tb.validBits = 0;
    tb.MainMatrixToParts();

    // A matrix cannot hold whole turns, so the count is written after the parts are derived from
    // it.
    tb.mainComponents.Rotation.turns = rotation.turns;
    tb.headerRotation = rotation;
    object->SetPendingKeyFlags(object->PendingKeyFlags() | kRotationChannels);
    object->MarkDirty();
    return kNoErr;
}

bool RotateRotationKeys(C3dObject* object, const C34Matrix& matrix)
{
    if (!object)
        return false;
    STransformComponents parts;
    matrix.Decompose(parts);
    const w3dCQuatL& r = parts.Rotation;
    w3dCTimelineList& list = object->Timelines();
    // The rotation timeline is at index 3, so at least four must exist.
    if (list.Count() <= 3)
        return false;
    auto* rotations = dynamic_cast<w3dCQuaternionTimeline*>(list.Timeline(3));
    if (!rotations)
        return false;
    if (rotations->KeyCount() < 2)
        return true;
    for (uint32_t i = 0; i < rotations->KeyCount(); ++i)
        rotations->KeyAt(int32_t(i))->value.Product(r);
    return true;
}

