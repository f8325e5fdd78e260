/*
 * Measures the set of objects a render was handed, once along the world axes and once in camera
 * space. ComputeSceneBounds starts from inverted boxes and widens them object by object, the
 * camera box through the render's inverse camera transform, which must therefore be set
 * beforehand. UpdateInsideStackMT only passes its ray on to StartInsideObjectsMT and does not use
 * the bounds.
 */
#include "quarn/scene/SceneBounds.h"

#include <limits>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/Crossing.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/StartInside.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kExcludedFromBounds = 0x400000;

// Each comparison keeps the old limit unless the point lies strictly outside it, so a NaN
// coordinate changes nothing.
void Extend(SBoundingBox& box, const C3dVector& p)
{
    box.min.x = p.x < box.min.x ? p.x : box.min.x;
    box.min.y = p.y < box.min.y ? p.y : box.min.y;
    box.min.z = p.z < box.min.z ? p.z : box.min.z;
    box.max.x = p.x > box.max.x ? p.x : box.max.x;
    box.max.y = p.y > box.max.y ? p.y : box.max.y;
    box.max.z = p.z > box.max.z ? p.z : box.max.z;
}

// With min at +infinity and max at -infinity, the first finite point replaces all six limits
// without a special case.
void MakeEmpty(SBoundingBox& box)
{
    const double inf = std::numeric_limits<double>::infinity();
    box.min = C3dVector(inf, inf, inf);
    box.max = C3dVector(-inf, -inf, -inf);
}

} // namespace

bool ComputeSceneBounds(C3dRaytraceParm& parms)
{
    MakeEmpty(parms.worldBounds);
    MakeEmpty(parms.cameraBounds);
    C3dBaseSpoolTable* table = parms.ObjectTable();
    // No table counts as an empty scene and not as a failure; both boxes stay inverted.
    if (!table)
        return true;
    CHolder holder(table);
    if (!holder.IsValid())
        return false;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        auto* object = dynamic_cast<C3dObject*>(*(*table)[i]);
        if (!object || (object->AttributeFlags() & kExcludedFromBounds))
            continue;
        // The test below is a negated conjunction, so a box with a NaN limit is skipped along with
        // the inverted ones.
        const SBoundingBox box = object->WorldBounds();
        // An object without geometry keeps the reset box (min above max): it adds nothing,
        // where its corners would stretch the scene to infinity on every axis.
        if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z))
            continue;
        Extend(parms.worldBounds, box.min);
        Extend(parms.worldBounds, box.max);
        // Two opposite corners are enough for the world box, whose axes match. After the camera
        // transform any corner can be the outermost, so all eight are taken. The bits of corner
        // pick max over min for x, y and z: corner 5 is max.x, min.y, max.z.
        for (int corner = 0; corner < 8; ++corner) {
            const C3dVector p((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                              (corner & 4) ? box.max.z : box.min.z);
            C3dVector q;
            parms.cameraInverse.TransformPoint(p, q);
            Extend(parms.cameraBounds, q);
        }
    }
    return true;
}

bool UpdateInsideStackMT(C3dRaytraceParm& parms, SRay& ray)
{
    return StartInsideObjectsMT(parms, ray);
}
