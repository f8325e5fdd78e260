// What every optimizer shares: the hinted and packet queries over a kind's own queries, the
// objects kept out of grids and trees, and the making of an optimizer by its code through the
// scene floor's services (the kinds are the tracer's, which installs their making).

#include "quarn/scene/Optimizer.h"

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kKeptOutOfStructures = 0x10000000;  // attribute: never enters a grid or tree
constexpr uint32_t kAdmittedInHiddenGroup = 0x4;       // attribute: enters despite a hidden group
constexpr uint32_t kGroupShownAnyway = 0x10;           // main flags of a hidden group

bool IsGroupType(const C3dObject* o)
{
    return o && o->TypeCode() == FourCC("grou");
}

// The hint when the structure would test it for this ray: one a grid or tree admits, and not a
// bounded solid around the ray's origin (which is left to the medium).
template <bool PerThread>
C3dObject* OptimizerHintObject(C3dObject* hint, const SRay& ray)
{
    if (KeptOutOfStructures(hint))
        return nullptr;
    if (!IsGroupType(hint) && !hint->IsUnbounded() &&
        (PerThread ? hint->IsInsideMT(ray.origin, ray.threadIndex) : hint->IsInside(ray.origin)))
        return nullptr;
    return hint;
}

template <bool PerThread>
bool OptimizerTestHint(C3dObject* hint, SRay& ray)
{
    C3dObject* object = hint ? OptimizerHintObject<PerThread>(hint, ray) : nullptr;
    if (!object || !(PerThread ? TestObjectMT(object, ray) : TestObjectST(object, ray)))
        return false;
    ray.farLimit = ray.nearestLimit = ray.hitDistance;
    return true;
}

} // namespace

bool KeptOutOfStructures(const C3dObject* object)
{
    const uint32_t attributes = object->AttributeFlags();
    if (attributes & (kKeptOutOfStructures | ObjectTestBits::kHidden))
        return true;
    if (!(attributes & kAdmittedInHiddenGroup)) {
        for (const C3dObject* group = object->Parent(); IsGroupType(group); group = group->Parent())
            if ((group->AttributeFlags() & ObjectTestBits::kHidden) && !(group->Flags() & kGroupShownAnyway))
                return true;
    }
    return false;
}

bool CAbstractOptimizer::NearestHitWithHintST(SRay& ray, C3dObject* hint)
{
    const bool hinted = OptimizerTestHint<false>(hint, ray);
    return NearestHitST(ray) || hinted;
}

bool CAbstractOptimizer::NearestHitWithHintMT(SRay& ray, C3dObject* hint)
{
    const bool hinted = OptimizerTestHint<true>(hint, ray);
    return NearestHitMT(ray) || hinted;
}

uint32_t CAbstractOptimizer::NearestHitPacketMT(SRayPacket& packet)
{
    uint32_t hit = 0;
    ForEachLane(packet, packet.Used(), [&](SRay& ray, uint32_t k) {
        if (NearestHitMT(ray))
            hit |= 1u << k;
    });
    return hit;
}

CAbstractOptimizer* CreateOptimizer(uint32_t code)
{
    const auto create = SceneFloorServices().createOptimizer;
    return create ? create(code) : nullptr;
}
