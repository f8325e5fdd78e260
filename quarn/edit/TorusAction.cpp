/*
 * Replays a change of torus radii in both directions from parallel tables, in which one index
 * stands for the same torus throughout. RecordTorus fills the tables, Undo applies the before
 * radii and Redo the after radii, both through ApplyRadii. The undone_ flag makes the two
 * alternate: a second Undo, or a Redo without an Undo, does nothing and returns kNoErr. The torus
 * pointers are not owned, and tori that are no longer valid are passed over.
 */
#include "quarn/edit/TorusAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/scene/3dDocument.h"

CTorusAction::CTorusAction(C3dDocument* document) : document_(document) {}

void CTorusAction::CaptureTime()
{
    recordedAnimating_ = document_ && document_->AnimationMode();
    recordedTime_ = document_ ? document_->CurrentKeyTime() : 0.0;
}

bool CTorusAction::RecordTorus(C3dTorus* torus, bool add)
{
    CaptureTime();
    const UndoTorusData radii{torus->RingRadius(), torus->TubeRadius()};
    if (!add) {
        // Matches by pointer; the radii stored here stand until the first Undo, which captures
        // them anew.
        for (size_t i = 0; i < tori_.size(); ++i)
            if (tori_[i] == torus)
                after_[i] = radii;
        return true;
    }
    try {
        // Room in all three first, so that a failure leaves them the same length.
        tori_.reserve(tori_.size() + 1);
        before_.reserve(tori_.size() + 1);
        after_.reserve(tori_.size() + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    tori_.push_back(torus);
    before_.push_back(radii);
    after_.push_back(radii);
    return true;
}

int32_t CTorusAction::ApplyRadii(C3dTorus& torus, const UndoTorusData& radii, bool keyed, double t, bool& keysAdded)
{
    uint8_t created = 0;
    // SetKeyAtTime is given a time and a channel but no radius, so each radius is set before its
    // key.
    torus.SetMajorRadius(radii.ring);
    if (keyed)
        if (int32_t err = torus.SetKeyAtTime(&t, &created, int32_t(C3dTorus::kRingChannel)))
            return err;
    torus.SetMinorRadius(radii.tube);
    if (keyed)
        if (int32_t err = torus.SetKeyAtTime(&t, &created, int32_t(C3dTorus::kTubeChannel)))
            return err;
    torus.NotifyChanged(C3dObject::NextSerial(), 6);
    keysAdded = keysAdded || created != 0;
    return kNoErr;
}

void CTorusAction::KeysAdded()
{
    if (!document_)
        return;
    document_->Clock().ExtendDurationToCurrent();
    document_->KeyAdded();
}

int32_t CTorusAction::Undo()
{
    if (undone_)
        return kNoErr;
    bool keysAdded = false;
    for (size_t i = 0; i < tori_.size(); ++i) {
        C3dTorus* torus = tori_[i];
        if (!torus->IsValid())
            continue;
        // Each torus keeps its own after radii, so that a redo restores differing radii. The
        // recorded time stays the time of the change: the keys go there.
        if (!afterRecorded_)
            after_[i] = UndoTorusData{torus->RingRadius(), torus->TubeRadius()};
        if (int32_t err = ApplyRadii(*torus, before_[i], recordedAnimating_, recordedTime_, keysAdded))
            return err;
    }
    if (keysAdded)
        KeysAdded();
    // Later undos skip the capture, so Redo keeps the radii of the first one.
    afterRecorded_ = true;
    undone_ = true;
    return kNoErr;
}

int32_t CTorusAction::Redo()
{
    if (!undone_)
        return kNoErr;
    // Redo reads the mode and the time now, unlike Undo, which uses the recorded ones: recorded at
    // 1.0 and redone at 2.5, the keys go to 2.5.
    const bool animating = document_ && document_->AnimationMode();
    const double now = document_ ? document_->CurrentKeyTime() : 0.0;
    bool keysAdded = false;
    for (size_t i = 0; i < tori_.size(); ++i) {
        C3dTorus* torus = tori_[i];
        if (!torus->IsValid())
            continue;
        if (int32_t err = ApplyRadii(*torus, after_[i], animating, now, keysAdded))
            return err;
    }
    if (keysAdded)
        KeysAdded();
    undone_ = false;
    return kNoErr;
}
