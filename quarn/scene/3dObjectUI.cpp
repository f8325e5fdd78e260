#include "quarn/scene/3dObjectUI.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dObject.h"

bool C3dObjectUI::Attach(C3dObject* object)
{
    object_ = object;
    return object != nullptr;
}

bool C3dObjectUI::IsPickable() const
{
    return object_ && !(object_->Flags() & (C3dObject::kPickLockBits));
}

int32_t C3dObjectUI::NotifyChanged(uint32_t serial, uint32_t what)
{
    C3dObject* o = object_;
    if (!o || (o->Serial() == serial && !(what & 1)))
        return kNoErr;
    o->SetSerial(serial);
    o->GetTransform().validBits = 0;
    C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale | C3dObject::kFrameBoundsStale, o, true);
    if ((what & 2) && o->TrackTarget())
        (void)o->AimAtTarget();
    for (uint32_t i = 0; i < o->CountChildren(false); ++i)
        (void)o->GetChild(i)->NotifyChanged(serial, what);
    return kNoErr;
}

int32_t C3dObjectUI::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    C3dObject* o = object_;
    if (!o)
        return kNoErr;
    uint8_t any = 0;
    const bool transform = channel == -1 || (channel >= 0 && channel < int32_t(C3dObject::kChannelCount));
    int32_t err = transform ? o->EvaluateTransformAtTime(t, &any, channel)
                            : (o->Timelines().HasTimeline(channel) ? o->EvaluateChannels(t, &any, channel) : kNoErr);
    if (err)
        return err;
    if (any) {
        *changed = 1;
        (void)o->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    for (uint32_t i = 0; i < o->CountChildren(false); ++i)
        if ((err = o->GetChild(i)->EvaluateAtTime(t, changed, channel)))
            return err;
    return kNoErr;
}
