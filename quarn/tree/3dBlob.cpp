#include "quarn/tree/3dBlob.h"

#include "quarn/scene/BooleanKernel.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ObjectPtrList.h"

namespace {

bool IsGroup(const C3dObject* o) { return o && o->TypeCode() == FourCC("grou"); }

}  // namespace

bool C3dBlob::AddTouchingBlob(C3dBlob* other)
{
    if (!other || !other->IsValid())
        return false;
    if (!BoxesOverlap(WorldBounds(), other->WorldBounds()))
        return false;
    for (uint32_t i = 0; i < touching_.Used(); ++i)
        if (*touching_[i] == other)
            return false;
    return touching_.Grow(other, 1);
}

bool C3dBlob::CollectRayCandidates(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t)
{
    return Collect_(ray, candidates, parentGroup, false);
}

bool C3dBlob::CollectRayCandidatesMT(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, int32_t)
{
    return Collect_(ray, candidates, parentGroup, true);
}

bool C3dBlob::Collect_(SRay& ray, SObjectPtrList& candidates, C3dObject* parentGroup, bool perThread)
{
    const bool walk = IsGroup(parentGroup) ? Parent() == parentGroup : !IsGroup(Parent());
    if (!walk)
        return IsGroup(Parent());
    Walk_(ray, candidates, perThread);
    return true;
}

void C3dBlob::Walk_(SRay& ray, SObjectPtrList& candidates, bool perThread)
{
    if (!RayHitsBox(WorldBounds(), ray)) {
        if (perThread)
            CacheBoundsMissPerThread(ray);
        else
            CacheBoundsMiss(ray);
        return;
    }
    if (candidates.Contains(this))
        return;
    // A list that cannot grow ends the walk: the blobs collected so far stay.
    if (!candidates.PushFront(this))
        return;
    for (uint32_t i = 0; i < touching_.Used(); ++i) {
        C3dBlob* other = *touching_[i];
        if (other != this)
            other->Walk_(ray, candidates, perThread);
    }
}
