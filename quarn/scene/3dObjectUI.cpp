/*
 * Carries changes, key recording and time evaluation from one scene object to its relatives. The
 * calls go through the other object's own methods, which forward to its companion, so the
 * recursion passes through object and companion in turn. Evaluation sends a change notification
 * when the object moved; recording turns pending edits into keys. Both need the current host's
 * animation mode, though recording can be forced.
 */
#include "quarn/scene/3dObjectUI.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/CompanionHost.h"

C3dCompanionHost* C3dCompanionHost::sCurrent = nullptr;

namespace {

bool UIIsGroup(const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); }

bool AnimationMode() { return C3dCompanionHost::sCurrent && C3dCompanionHost::sCurrent->AnimationMode(); }

// Attribute bit: the object changed since the previews and the render structures last saw it.
constexpr uint32_t kChangedAttribute = 0x100000;

}  // namespace

bool C3dObjectUI::Attach(C3dObject* object)
{
    object_ = object;
    return object != nullptr;
}

int32_t C3dObjectUI::NotifyChanged(uint32_t serial, uint32_t what)
{
    C3dObject* o = object_;
    if (!o || o->Serial() == serial)
        return kNoErr;
    // An object already marked as changed ends the walk here, unless bit 1 forces it or the object
    // is set aside.
    if (!(o->Flags() & C3dObject::kSetAside) && (o->AttributeFlags() & kChangedAttribute) && !(what & 1))
        return kNoErr;
    // Stored before any recursion, so that objects tracking each other in a ring meet their own
    // serial and stop.
    o->SetSerial(serial);
    o->GetTransform().validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, o, true);
    C3dObject::SetAttributeFlag(kChangedAttribute, o, true);
    if ((what & 2) && o->TrackTarget())
        o->AimAtTarget();
    if (o->Parent())
        o->Parent()->NotifyParent();
    for (uint32_t i = 0; i < o->CountChildren(false); ++i)
        o->GetChild(i)->NotifyChanged(serial, what);
    // Trackers get the force and re-aim bits but not 4: a what of 6 reaches them as 2, and 7 as 3,
    // so their own trackers are not told in turn.
    if (what & 4)
        for (uint32_t i = 0; i < o->TrackerCount(); ++i)
            o->GetTracker(i)->NotifyChanged(serial, (what & 1) | 2);
    return kNoErr;
}

int32_t C3dObjectUI::NotifyParent()
{
    if (object_ && object_->Parent())
        return object_->Parent()->NotifyParent();
    return kNoErr;
}

C3dObject* C3dObjectUI::ReleaseTrackers()
{
    C3dObject* o = object_;
    // Each release removes the first entry; a tracker that does not leave ends the loop.
    while (o && o->TrackerCount() > 0) {
        C3dObject* tracker = o->GetTracker(0);
        tracker->SetTrackTarget(nullptr);
        if (o->TrackerCount() > 0 && o->GetTracker(0) == tracker)
            break;
    }
    return o;
}

// Climbs through the enclosing groups until one carries the selected flag. The flag on an object
// that is no group does not count, and a hidden object ends the climb.
bool C3dObjectUI::IsSelectedInGroup() const
{
    const C3dObject* o = object_;
    if (!o)
        return false;
    if (UIIsGroup(o) && (o->Flags() & C3dObject::kSelected))
        return true;
    if (UIIsGroup(o->Parent()) && !(o->AttributeFlags() & C3dObject::kHidden))
        return o->Parent()->IsSelectedInGroup();
    return false;
}

bool C3dObjectUI::IsPickable() const
{
    const C3dObject* o = object_;
    if (!o)
        return false;
    if (o->FamilyCode() == FourCC("camr") && o->PickByte() == 0)
        return false;
    return !(o->Flags() & (C3dObject::kNotPickable | C3dObject::kSetAside));
}

int32_t C3dObjectUI::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    C3dObject* o = object_;
    if (!o || o->PendingKeyFlags() == 0)
        return kNoErr;
    if (!AnimationMode() && (force & 0xFF) == 0)
        return kNoErr;
    static constexpr int32_t kOrder[] = {2, 3, 4, 5, 6, 1};
    // A bit is cleared only once its key is set. With pending flags 0x0C, channels 2 and 3 are
    // due; if 2 succeeds and 3 fails, 0x08 remains.
    for (int32_t channel : kOrder) {
        const uint32_t bit = 1u << channel;
        if (!(o->PendingKeyFlags() & bit))
            continue;
        if (int32_t err = o->SetKeyAtTime(t, changed, channel))
            return err;
        o->SetPendingKeyFlags(o->PendingKeyFlags() & ~bit);
        // Keying a group's origin also records its members' own pending channels, except for
        // hidden members and those flagged kLinkNoPosition.
        if (channel == 6 && UIIsGroup(o)) {
            for (uint32_t i = 0; i < o->CountChildren(false); ++i) {
                C3dObject* member = o->GetChild(i);
                if ((member->AttributeFlags() & C3dObject::kHidden) || (member->Flags() & C3dObject::kLinkNoPosition))
                    continue;
                if (int32_t err = member->AutoRecordKeys(t, changed, redraw, force))
                    return err;
            }
        }
    }
    o->SetPendingKeyFlags(0);
    return kNoErr;
}

int32_t C3dObjectUI::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    C3dObject* o = object_;
    if (!o || !AnimationMode())
        return kNoErr;
    // Kept apart from the caller's flag, which a relative may already have set: only a change in
    // this object is notified.
    uint8_t local = 0;
    if (channel == -1 || (channel >= 0 && channel < int32_t(C3dObject::kChannelCount))) {
        if (int32_t err = o->EvaluateTransformAtTime(t, &local, channel))
            return err;
    } else if (o->Timelines().HasTimeline(channel)) {
        if (int32_t err = o->EvaluateChannels(t, &local, channel))
            return err;
    }
    if (local)
        o->NotifyChanged(C3dObject::NextSerial(), 6);
    *changed |= local;
    C3dAnimBase* material = o->Material();
    // The host exists, since AnimationMode() answered true above. A material change goes straight
    // into the caller's flag and sends no notification here.
    if (!(C3dCompanionHost::sCurrent->EvaluationFlags() & 1) && material && material->ChangesWithTime())
        if (int32_t err = material->EvaluateAtTime(t, changed, -1))
            return err;
    // Children evaluate with -1, even when a single channel was asked of this object.
    for (uint32_t i = 0; i < o->CountChildren(false); ++i)
        if (int32_t err = o->GetChild(i)->EvaluateAtTime(t, changed, -1))
            return err;
    return kNoErr;
}

int32_t C3dObjectUI::RecordOrientationKey(C3dObject* target)
{
    if (target || !object_ || !AnimationMode())
        return kNoErr;
    const double t = C3dCompanionHost::sCurrent->CurrentKeyTime();
    uint8_t changed = 0;
    return object_->SetKeyAtTime(&t, &changed, 3);
}

bool C3dObjectUI::DrawTrajectoryKeys(CPixelCanvas&) { return true; }
