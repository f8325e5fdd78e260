#include "quarn/scene/ObjectTest.h"

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kLightFamily = FourCC("lght");

// Pick rays: refused when unpickable, locked (unless locked objects are wanted), hidden in the
// views, or outside the selection the ray asks for; a passing object's pick result is cleared.
bool PassesPickFilter(C3dObject* object, const SRay& ray)
{
    if (object->AttributeFlags() & ObjectTestBits::kNotPickable)
        return false;
    if (!ray.includeLocked && object->IsLocked(false))
        return false;
    if (!object->IsVisible() || !object->IsPickable())
        return false;
    const bool selected = (object->Flags() & C3dObject::kSelected) != 0;
    if ((ray.selectedOnly && !selected) || (ray.unselectedOnly && selected))
        return false;
    object->SetPickResult(0);
    return true;
}

// Rendering rays: hidden objects are refused; a light only by a ray that is not a shadow ray and
// only when it is marked visible (or, for light-volume rays, seen as a volume). In line in both
// object tests, the family asked directly: every candidate of every ray passes here.
inline __attribute__((always_inline)) bool PassesRenderFilter(const C3dObject* object, const SRay& ray,
                                                              bool volumeLightsSeen)
{
    const uint32_t attributes = object->AttributeFlags();
    if (attributes & ObjectTestBits::kHidden)
        return false;
    if (object->FamilyCode() != kLightFamily)
        return true;
    if (ray.shadow)
        return false;
    if (attributes & ObjectTestBits::kVisibleLight)
        return true;
    return volumeLightsSeen && (object->StateFlags() & ObjectTestBits::kLightVolumeSeen);
}

// In line in both object tests: one call less per candidate. mailboxAsked: the caller has just
// found that the mailbox does not hold the ray.
inline __attribute__((always_inline)) bool RunObjectTest(C3dObject* object, SRay& ray, bool perThread,
                                                         bool mailboxAsked)
{
    const bool mailboxHit = !mailboxAsked && (perThread ? object->IsBoundsMissCachedPerThread(ray)
                                                        : object->IsBoundsMissCached(ray));
    if (!mailboxHit && (perThread ? object->IntersectNearestMT(ray) : object->IntersectNearest(ray)))
        return true;
    if (ray.pick && object->HitTestTrajectory(ray)) {
        object->SetPickResult(1);
        return true;
    }
    return false;
}

inline __attribute__((always_inline)) bool TestObjectST_(C3dObject* object, SRay& ray, bool mailboxAsked)
{
    if (ray.pick ? !PassesPickFilter(object, ray) : !PassesRenderFilter(object, ray, false))
        return false;
    return RunObjectTest(object, ray, false, mailboxAsked);
}

inline __attribute__((always_inline)) bool TestObjectMT_(C3dObject* object, SRay& ray, bool mailboxAsked)
{
    if (ray.pick) {
        if (!PassesPickFilter(object, ray))
            return false;
    } else if (!PassesRenderFilter(object, ray, ray.lightVolume != 0)) {
        return false;
    }
    return RunObjectTest(object, ray, true, mailboxAsked);
}

}  // namespace

bool IsLightObject(const C3dObject* object)
{
    return object->FamilyCode() == kLightFamily;
}

bool IntersectAllVisible(C3dObject* object, SRay& ray)
{
    if (object->AttributeFlags() & ObjectTestBits::kHidden)
        return false;
    return object->IntersectAll(ray);
}

bool MailboxHitST(const C3dObject* object, const SRay& ray)
{
    return object->IsBoundsMissCached(ray);
}

bool MailboxHitMT(const C3dObject* object, const SRay& ray)
{
    return object->IsBoundsMissCachedPerThread(ray);
}

bool TestObjectST(C3dObject* object, SRay& ray) { return TestObjectST_(object, ray, false); }
bool TestObjectMT(C3dObject* object, SRay& ray) { return TestObjectMT_(object, ray, false); }
bool TestObjectPastMailboxST(C3dObject* object, SRay& ray) { return TestObjectST_(object, ray, true); }
bool TestObjectPastMailboxMT(C3dObject* object, SRay& ray) { return TestObjectMT_(object, ray, true); }

uint32_t TestObjectPacketMT(C3dObject* object, SRayPacket& packet, uint32_t lanes)
{
    uint32_t tested = 0, hit = 0;
    // The render filter's answer for a hidden object or one that is no light is the same for
    // every ray: asked once for the packet, the lights lane by lane.
    const uint32_t attributes = object->AttributeFlags();
    const bool hidden = (attributes & ObjectTestBits::kHidden) != 0;
    const bool light = !hidden && IsLightObject(object);
    ForEachLane(packet, lanes, [&](SRay& ray, uint32_t k) {
        if (ray.pick) {
            // Pick rays also test trajectories: one at a time.
            if (TestObjectMT(object, ray))
                hit |= 1u << k;
        } else if (!hidden && (!light || PassesRenderFilter(object, ray, ray.lightVolume != 0)) &&
                   !object->IsBoundsMissCachedPerThread(ray)) {
            tested |= 1u << k;
        }
    });
    if (tested != 0)
        hit |= object->IntersectNearestPacketMT(packet, tested);
    return hit;
}
