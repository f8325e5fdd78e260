// Duplicating the selection: copies or instances of the selected objects, placed by repeating
// each source's last manipulation step when asked (step and repeat).

#include <algorithm>
#include <new>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/scene/PathGeometry.h"
#include "quarn/scene/Selection.h"

namespace {

// Limits for a repeated scale, which grows by a factor each time: a step of 2 takes 1 past 10000
// at the 14th repeat.
constexpr double kDuplicateMinScale = 0.000001;
constexpr double kDuplicateMaxScale = 10000.0;

// The types that may be instanced; DuplicateSelection skips any other object, without an error,
// when an instance is wanted.
bool DuplicateMakesInstances(const C3dObject* o)
{
    const uint32_t type = o->TypeCode();
    return type == FourCC("tmsh") || type == FourCC("tmin") || type == FourCC("tree") || type == FourCC("trin");
}

// The copy's frame takes the header's step once more: scale and turn, then the move (for a
// path follower: along its path by the header's x).
int32_t DuplicateRepeatStep(C3dObject& copy)
{
    C3dObjectTransform& tb = copy.GetTransform();
    STransformComponents c;
    copy.FrameMatrix().Decompose(c);
    // The step compounds on the frame's own values: a frame scale of 2 with a header scale of 1.5
    // gives 3.
    c.Scale = C3dVector(c.Scale.x * tb.headerScale.x, c.Scale.y * tb.headerScale.y, c.Scale.z * tb.headerScale.z);
    c.Rotation.Product(tb.headerRotation);
    SanitizeComponents(c, kDuplicateMinScale, kDuplicateMaxScale);
    const bool follower = (copy.Flags() & C3dObject::kFollowPath) != 0;
    // For a follower the header's x is a step of the path parameter, not a move, so it stays out
    // of the position.
    if (!follower)
        c.Position.position = c.Position.position + tb.headerPosition;
    C34Matrix m;
    BuildTransformMatrix(m, c);
    copy.SetFrameMatrix(m);
    if (!follower)
        return kNoErr;
    // Without a path as parent the copy keeps the new scale and turn at its old position.
    const auto* path = dynamic_cast<const C3dPathGeometry*>(copy.Parent());
    if (!path)
        return kNoErr;
    // The parts are taken from the matrix just set, so that the rebuild below keeps its scale
    // while the position, and perhaps the rotation, are replaced.
    tb.MainMatrixToParts();
    copy.SetPathParameter(copy.PathParameter() + float(tb.headerPosition.x));
    C3dVector point;
    if (const int32_t err = path->PositionAt(copy.PathParameter(), point))
        return err;
    tb.mainComponents.Position.position = point;
    if (copy.Flags() & C3dObject::kOrientAlongPath) {
        w3dCQuatL turn = tb.mainComponents.Rotation;
        if (const int32_t err = path->OrientationAt(copy.PathParameter(), turn))
            return err;
        tb.mainComponents.Rotation = turn;
    }
    copy.RebuildTransformMatrix();
    tb.validBits = 0;
    return kNoErr;
}

} // namespace

int32_t C3dDocument::DuplicateSelection(bool repeatLastStep, bool makeInstances, std::vector<C3dObject*>* out)
{
    std::vector<C3dObject*> sources, made;
    try {
        C3dObjectTable& selection = SelectionTable();
        for (uint32_t i = 0; i < selection.Used(); ++i)
            sources.push_back(*selection[i]);
        // Room for one copy per source, so the push_back in the loop below, outside this try,
        // cannot throw.
        made.reserve(sources.size());
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (C3dObject* source : sources) {
        if (!source || source->FamilyCode() == FourCC("camr") || C3dObject::HasSelectedAncestor(source))
            continue;
        C3dObject* copy = nullptr;
        // A source that is itself an instance is instanced again even when plain copies were asked
        // for.
        if (!makeInstances && !(source->StateFlags() & C3dObject::kIsInstance)) {
            copy = source->Duplicate(Database(), true, true, true, true, false);
        } else {
            if (!DuplicateMakesInstances(source))
                continue;
            copy = source->CreateInstance(Database(), true);
        }
        if (!copy)
            return kErrOutOfMemory;
        if (repeatLastStep) {
            // A failure here returns with the selection and out still untouched.
            if (const int32_t err = DuplicateRepeatStep(*copy))
                return err;
        } else {
            copy->GetTransform().ResetHeader();
        }
        copy->NotifyChanged(C3dObject::NextSerial(), 1);
        made.push_back(copy);
    }
    // The copies replace the whole selection; if every source was skipped, it ends empty.
    ClearSelection(Selection());
    for (C3dObject* copy : made) {
        C3dObject::SetObjectFlags(C3dObject::kSelected, copy, false);
        SelectObject(Selection(), copy, false);
    }
    // Filled before the keying, so a key error still leaves the caller the copies.
    if (out)
        *out = made;
    if (!AnimationMode())
        return kNoErr;
    const double t = CurrentKeyTime();
    bool keyed = false;
    for (C3dObject* copy : made) {
        uint8_t changed = 0;
        if (repeatLastStep) {
            if (const int32_t err = copy->SetKeysInRange(&t, &changed, 0, 6))
                return err;
            keyed = true;
            continue;
        }
        // Without a repeated step only empty channels are keyed: a copy with keys on channel 0
        // alone gets new ones on 1 to 5.
        for (int32_t channel = 0; channel <= 5; ++channel) {
            const w3dCTimelineBase* line = copy->Timelines().Timeline(channel);
            if (line && line->KeyCount() > 0)
                continue;
            if (const int32_t err = copy->SetKeyAtTime(&t, &changed, channel))
                return err;
            keyed = true;
        }
    }
    if (keyed)
        Clock().ExtendDurationToCurrent();
    return kNoErr;
}
