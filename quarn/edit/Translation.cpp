/*
 * Applies one translation step to an object, by a route that depends on the object's state.
 * ApplyToObject sends path followers to ApplyPathStep_, which slides them along the parent path;
 * objects with a pick result of 1 have all their position keys shifted, and the rest get a new
 * world position, keyed in animation mode. The step itself is not worked out here: step, pathStep
 * and accumulated must be set beforehand.
 */
#include "quarn/edit/Translation.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/PathGeometry.h"

namespace {

w3dLocationTimeline* TranslationPositionTimeline(C3dObject& object)
{
    // Null when the channel has no timeline or one of another type; the caller then shifts
    // nothing.
    return dynamic_cast<w3dLocationTimeline*>(object.Timelines().Timeline(CTranslation::kPositionChannel));
}

// Every key of the position channel moves by the step, expressed in the parent's frame.
void TranslationShiftKeys(C3dObject& object, const C3dVector& step)
{
    w3dLocationTimeline* timeline = TranslationPositionTimeline(object);
    if (!timeline)
        return;
    // Without a parent the step is used as it is, world and parent frame then being the same.
    C3dVector local = step;
    if (C3dObject* parent = object.Parent())
        parent->InverseFrameMatrix().TransformVector(step, local);
    // Every key gets the same offset, so the shape of the motion and its timing stay unchanged.
    for (uint32_t k = 0; k < timeline->KeyCount(); ++k) {
        C3dVector& p = timeline->KeyAt(int32_t(k))->value.position;
        p = p + local;
    }
    // The keys were changed directly, so the object is evaluated again to show the shift at the
    // current time.
    C3dDocument* document = C3dDocument::sCurrentDocument;
    if (document && document->AnimationMode()) {
        const double t = document->CurrentKeyTime();
        uint8_t changed = 0;
        object.EvaluateAtTime(&t, &changed, -1);
    }
}

} // namespace

int32_t CTranslation::ApplyToObject(C3dObject* object, SOrigObjInfo*)
{
    const SEditKeys keys = Keys_();
    const bool originMode = keys.space && (object->Flags() & kOriginHandleFlag);
    // Tested first, because a follower's place comes from its path parameter and not from a free
    // position.
    if (object->Flags() & C3dObject::kFollowPath)
        return ApplyPathStep_(object);

    C3dObjectTransform& tb = object->GetTransform();
    if (object->PickResult() == 1) {
        TranslationShiftKeys(*object, step);
    } else {
        // Row 3 of the world matrix is the present origin: 10, 0, 5 with a step of 1, 2, 0 gives
        // 11, 2, 5.
        const C34Matrix& w = object->GetWorldMatrix();
        const C3dVector position(w.m[3][0] + step.x, w.m[3][1] + step.y, w.m[3][2] + step.z);
        object->SetPosition(position, originMode || (object->Flags() & kAlwaysOriginFlag));
        C3dDocument* document = C3dDocument::sCurrentDocument;
        // No key is set in origin mode.
        if (document && document->AnimationMode() && !originMode) {
            const double t = document->CurrentKeyTime();
            uint8_t changed = 0;
            object->SetKeyAtTime(&t, &changed, kPositionChannel);
        }
    }
    tb.headerPosition = accumulated;
    tb.validBits = 0;
    return kNoErr;
}

int32_t CTranslation::ApplyPathStep_(C3dObject* object)
{
    // A follower without a parent has no path: the flag and the path timeline are removed, and
    // this step moves nothing.
    C3dObject* parent = object->Parent();
    if (!parent) {
        C3dObject::SetObjectFlags(C3dObject::kFollowPath, object, false);
        if (object->Timelines().HasTimeline(kPathChannel))
            object->Timelines().SetTimeline(kPathChannel, nullptr);
        return kNoErr;
    }
    if (Keys_().space) {
        const C34Matrix& w = object->GetWorldMatrix();
        const C3dVector origin(w.m[3][0] + step.x, w.m[3][1] + step.y, w.m[3][2] + step.z);
        return object->SetPosition(origin, true);
    }
    const auto* path = dynamic_cast<const C3dPathGeometry*>(parent);
    if (!path)
        return kNoErr;
    C3dObjectTransform& tb = object->GetTransform();
    // The position and rotation parts are replaced below, so they are first brought into line with
    // the matrix.
    tb.MainMatrixToParts();
    const float moved = pathStep * kPathUnit;
    object->SetPathParameter(object->PathParameter() + moved);
    C3dVector point;
    if (int32_t err = path->PositionAt(object->PathParameter(), point))
        return err;
    tb.mainComponents.Position.position = point;
    if (object->Flags() & C3dObject::kOrientAlongPath) {
        w3dCQuatL turn;
        // Starts from the present rotation, which OrientationAt receives along with the parameter.
        turn = tb.mainComponents.Rotation;
        if (int32_t err = path->OrientationAt(object->PathParameter(), turn))
            return err;
        tb.mainComponents.Rotation = turn;
    }
    tb.headerPosition = C3dVector(moved, 0.0, 0.0);
    // Must follow the changes to the parts, from which the matrix is made.
    object->RebuildTransformMatrix();
    tb.validBits = 0;
    object->MarkDirty();
    // Adds the path channel's bit to those already pending; no key is set here.
    object->SetPendingKeyFlags(object->PendingKeyFlags() | (1u << kPathChannel));
    return kNoErr;
}
