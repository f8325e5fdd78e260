// C3dObject: the seven animation channels, evaluation of the transform at a time, keys set
// from the current placement, channel names and access to the position trajectory's keys.

#include "quarn/scene/3dObject.h"

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LocationEval.h"
#include "quarn/scene/PathGeometry.h"

// Moves an object's placement between its matrices, its separate components and its keyed
// channels. Evaluation unpacks the matrices into components, lets the base class run the timelines
// over them, applies a parent path or trajectory direction, then rebuilds the matrix. Setting keys
// goes the other way, with the components refreshed from the matrix before the base class works on
// the timelines. Shear is synced to its channel before either job and back after evaluation.
// EvaluateAtTime depends on the companion, while EvaluateChannels goes straight to the base class.
C3dObject::CParameterNameProc C3dObject::sCopyParameterName = nullptr;

namespace {
// Both selectors lie outside the real channel numbers: -1 is passed on to the base class as it is,
// while 0x7FFFFFFF becomes the range 0 to kChannelCount - 1.
constexpr int32_t kObjAllChannels = -1;
constexpr int32_t kTransformChannels = 0x7FFFFFFF;

// The path the object's parent is, or null.
const C3dPathGeometry* ParentPath(const C3dObject* o)
{
    const C3dObject* parent = o->Parent();
    if (!parent || parent->TypeCode() != FourCC("path"))
        return nullptr;
    // The cast can still yield null after the type code matched, so callers must test the result;
    // ParentIsPath goes by the type code alone.
    return dynamic_cast<const C3dPathGeometry*>(parent);
}

bool ParentIsPath(const C3dObject* o)
{
    return o->Parent() && o->Parent()->TypeCode() == FourCC("path");
}

w3dLocationTimeline* ObjectChannels3dPositionTimeline(const C3dObject* o)
{
    // Null when channel 2 has no timeline or one of another class, so each caller tests it before
    // use.
    return dynamic_cast<w3dLocationTimeline*>(o->Timelines().Timeline(2));
}
} // namespace

int32_t C3dObject::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel >= kChannelCount) {
        if (text && size)
            text[0] = 0;
        return kErrNotFound;
    }
    // Channels 1 and 2 exclude each other: under a path parent the path parameter has a name and
    // the position has none, elsewhere it is the reverse. Channel 0 is never named. This return
    // leaves the text buffer as it was.
    if (channel == 0 || (channel == 1 && !ParentIsPath(this)) || (channel == 2 && ParentIsPath(this)))
        return kErrNotFound;
    return CopyChannelDisplayName(0, channel, ChannelResourceType(channel), text, size);
}

int32_t C3dObject::CopyChannelDisplayName(uint32_t list, uint32_t entry, const char* storedName, char* text,
                                          uint32_t size)
{
    // An installed procedure replaces the copy below entirely, and storedName is then not used.
    if (sCopyParameterName)
        return sCopyParameterName(list, entry, text, size);
    const size_t n = std::strlen(storedName);
    // A name is copied whole or not at all: one of 8 characters needs a size of at least 9 for its
    // terminator.
    if (!text || n + 1 > size)
        return kErrOutOfMemory;
    std::memcpy(text, storedName, n + 1);
    return kNoErr;
}

void C3dObject::RefreshKeyComponents_()
{
    transform_.MainMatrixToParts();
    transform_.validBits = 0;
    const C34Matrix& o = transform_.originMatrix;
    transform_.originComponents.Position.FromPosition(C3dVector(o.m[3][0], o.m[3][1], o.m[3][2]));
}

int32_t C3dObject::SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    // The cast keeps the comparison signed, so that -1 passes along with the real channel numbers.
    if (channel >= kObjAllChannels && channel < int32_t(kChannelCount))
        RefreshKeyComponents_();
    SyncShearToChannel_();
    if (int32_t err = C3dAnimBase::SetKeyAtTime(t, changed, channel))
        return err;
    return channel == 2 ? UpdateTrajectoryHandles() : kNoErr;
}

int32_t C3dObject::SetKeysInRange(const double* t, uint8_t* changed, uint32_t first, uint32_t last)
{
    if (first < kChannelCount || last < kChannelCount)
        RefreshKeyComponents_();
    SyncShearToChannel_();
    if (int32_t err = C3dAnimBase::SetKeysInRange(t, changed, first, last))
        return err;
    // The handles depend on position keys, so they are refreshed when the range spans channel 2,
    // as 1 to 3 does and 3 to 6 does not.
    if (first <= 2 && last >= 2)
        UpdateTrajectoryHandles();
    return kNoErr;
}

int32_t C3dObject::RecordKeys(const double* t, uint8_t* changed, bool recurse)
{
    pendingKeyFlags_ = 0;
    SyncShearToChannel_();
    return C3dAnimBase::RecordKeys(t, changed, recurse);
}

int32_t C3dObject::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    // Without a companion nothing is evaluated and the call still succeeds; EvaluateChannels
    // reaches the object's own timelines.
    return companion_ ? companion_->EvaluateAtTime(t, changed, channel) : kNoErr;
}

int32_t C3dObject::UpdateTrajectoryHandles()
{
    return companion_ ? companion_->UpdateTrajectoryHandles() : kNoErr;
}

int32_t C3dObject::EvaluateChannels(const double* t, uint8_t* changed, int32_t channel)
{
    return C3dAnimBase::EvaluateAtTime(t, changed, channel);
}

int32_t C3dObject::EvaluateTransformAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    C3dObjectTransform& tb = transform_;
    STransformComponents& main = tb.mainComponents;
    // Taken now because the flag may be cleared below, and an object that has just left its path
    // still needs its matrix rebuilt this time.
    const bool followedOnEntry = (flags_ & kFollowPath) != 0;
    // The matrix is rebuilt from all components at the end, so those that no timeline writes must
    // first hold the current placement.
    tb.MainMatrixToParts();
    tb.OriginMatrixToParts();
    SyncShearToChannel_();

    w3dCTimelineList& list = Timelines();
    bool evaluated = false;
    int32_t err = kNoErr;
    if (channel == kObjAllChannels && list.Count()) {
        C3dAnimBase::EvaluateAtTime(t, changed, kObjAllChannels);
        evaluated = true;
    } else if (channel == kTransformChannels && list.Count()) {
        err = C3dAnimBase::EvaluateChannelRange(t, changed, 0, kChannelCount - 1);
        evaluated = true;
    } else if (list.HasTimeline(channel)) {
        err = C3dAnimBase::EvaluateAtTime(t, changed, channel);
        evaluated = true;
    }
    if (evaluated)
        SyncShearFromChannel_();
    if (err)
        return err;

    // Runs after the timelines, so the path's point replaces a keyed position. Results land in
    // locals first, which leaves a component unchanged when its path call fails.
    if (flags_ & kFollowPath) {
        if (const C3dPathGeometry* path = ParentPath(this)) {
            C3dVector p;
            if ((err = path->PositionAt(pathParameter_, p)))
                return err;
            main.Position.position = p;
            if (flags_ & kOrientAlongPath) {
                w3dCQuatL q = main.Rotation;
                if ((err = path->OrientationAt(pathParameter_, q)))
                    return err;
                main.Rotation = q;
            }
        } else {
            // The parent is no longer a path: the object stops following and keeps the position it
            // has.
            flags_ &= ~kFollowPath;
        }
    }

    if (evaluated) {
        // With orientation along the path on, a change in channels 2 to 5 makes the position
        // trajectory's direction at this time replace the evaluated rotation.
        const bool moved = list.ChannelChanged(2) || list.ChannelChanged(3) || list.ChannelChanged(4) ||
                           list.ChannelChanged(5);
        if (moved && (flags_ & kOrientAlongPath))
            if (w3dLocationTimeline* position = ObjectChannels3dPositionTimeline(this)) {
                w3dCLocationEval evaluator;
                evaluator.SetTimeline(position);
                PathFollow::EvaluateOrientation(evaluator, *t, main.Rotation);
            }
        // Evaluation changes the origin's component only, so its position is copied to row 3 of
        // the origin matrix before the rebuild.
        if (list.ChannelChanged(6)) {
            tb.validBits = 0;
            const C3dVector& o = tb.originComponents.Position.position;
            tb.originMatrix.m[3][0] = o.x;
            tb.originMatrix.m[3][1] = o.y;
            tb.originMatrix.m[3][2] = o.z;
        }
    } else if (!followedOnEntry) {
        return kNoErr;
    }
    // Must precede the rebuild, which takes its values from these components.
    SanitizeComponents(main, 1e-6, 10000.0);
    RebuildTransformMatrix();
    tb.validBits = 0;
    return kNoErr;
}

int32_t C3dObject::QueryChannelKeyCounts()
{
    for (uint32_t c = 0; c < kChannelCount; ++c)
        if (w3dCTimelineBase* tl = Timelines().Timeline(int32_t(c)))
            tl->KeyCount();
    return kNoErr;
}

int32_t C3dObject::StoreSingleKeyChannels()
{
    w3dCTimelineList& list = Timelines();
    const STransformComponents& main = transform_.mainComponents;
    auto storeLocation = [](w3dCTimelineBase* tl, const C3dLocation& value) {
        auto* t = dynamic_cast<w3dLocationTimeline*>(tl);
        if (!t)
            return;
        C3dLocation& key = t->KeyAt(0)->value;
        key.position = value.position;
        key.tension = value.tension;
        key.continuity = value.continuity;
        key.bias = value.bias;
        key.fourth = value.fourth;
        key.twist = 0.0f;
        key.sixth = 0.0f;
    };
    // Exactly one key means a constant channel, whose key can take the member's current value. Two
    // or more describe motion, which this must not overwrite.
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        w3dCTimelineBase* tl = list.Timeline(int32_t(c));
        // A channel without keys has no key value to hold the member's.
        if (!tl || tl->KeyCount() == 0 || tl->KeyCount() >= 2)
            continue;
        switch (c) {
        case 1:
            if (auto* t = dynamic_cast<w3dCFloatTimeline*>(tl))
                t->KeyAt(0)->value = pathParameter_;
            break;
        case 2:
            storeLocation(tl, main.Position);
            break;
        case 3:
            if (auto* t = dynamic_cast<w3dCQuaternionTimeline*>(tl)) {
                w3dCQuatL& q = t->KeyAt(0)->value;
                q.x = main.Rotation.x;
                q.y = main.Rotation.y;
                q.z = main.Rotation.z;
                q.w = main.Rotation.w;
                q.turns = main.Rotation.turns;
            }
            break;
        case 4:
            if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(tl))
                t->KeyAt(0)->value = main.Scale;
            break;
        case 5:
            if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(tl))
                t->KeyAt(0)->value.Set(main.ShearYX, main.ShearZX, main.ShearZY);
            break;
        case 6:
            storeLocation(tl, transform_.originComponents.Position);
            break;
        default:
            break;
        }
    }
    return kNoErr;
}

int32_t C3dObject::AcquireVertex(const SVertexRequest& request, SVertexAnswer& out)
{
    if (request.mode == 0) {
        // Mode 0 answers with the object itself: the index is echoed unchecked and there is no key
        // value.
        out = SVertexAnswer{1, this, request.mode, request.index, nullptr};
        return kNoErr;
    }
    if (request.mode == 1) {
        w3dLocationTimeline* position = ObjectChannels3dPositionTimeline(this);
        // The sign is tested before the cast, since -1 would become a huge unsigned number. With
        // three keys, indices 0 to 2 pass.
        if (!position || position->KeyCount() < 2 || request.index < 0 ||
            uint32_t(request.index) >= position->KeyCount())
            return 1;
        // The answer points into the timeline's own key, so it holds only as long as that key
        // stays in place.
        out = SVertexAnswer{1, this, request.mode, request.index, &position->KeyAt(request.index)->value};
        return kNoErr;
    }
    return 1;
}

int32_t C3dObject::ReleaseVertex(const SVertexRequest& request, bool)
{
    return request.mode == 0 || request.mode == 1 ? kNoErr : 1;
}

void C3dObject::OffsetPositionKeys(C3dObject* object, const C3dVector& offset)
{
    w3dLocationTimeline* position = ObjectChannels3dPositionTimeline(object);
    // A single key is not a trajectory, so it is left where it is.
    if (!position || position->KeyCount() < 2)
        return;
    for (uint32_t i = 0; i < position->KeyCount(); ++i) {
        C3dVector& p = position->KeyAt(int32_t(i))->value.position;
        p.Set(p.x + offset.x, p.y + offset.y, p.z + offset.z);
    }
}
