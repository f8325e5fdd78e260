/*
 * Finds a ray's nearest hit by brute force, with no spatial structure. Objects are added with
 * their world boxes, Build freezes the table and refreshes the boxes, and each query then walks
 * the whole table, narrowing the ray's limits at every hit. Reset has to come before objects are
 * added again after a Build.
 */
#include "quarn/render/NullOptimizer.h"

#include "fulcrum/core/FcTypes.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dObject.h"

CNullOptimizer::CNullOptimizer()
{
    valid_ = objects_.IsValid() ? 1 : 0;
}

bool CNullOptimizer::AddObject(C3dObject* object)
{
    SOptimizerObject entry;
    entry.object = object;
    entry.box = object->WorldBounds();
    return objects_.Grow(entry, 1);
}

bool CNullOptimizer::Reset()
{
    return ResetOptimizerTable(objects_);
}

bool CNullOptimizer::Build()
{
    // Frozen until the next Reset.
    FreezeOptimizerTable(objects_);
    // A box taken in AddObject may be out of date if its object changed since, so every box is
    // read again.
    for (uint32_t i = 0; i < objects_.Used(); ++i)
        objects_[i]->box = objects_[i]->object->WorldBounds();
    return true;
}

bool CNullOptimizer::Reserve(uint32_t count)
{
    return ReserveOptimizerTable(objects_, count);
}

template <bool PerThread>
bool CNullOptimizer::NearestHit_(SRay& ray)
{
    bool any = false;
    for (uint32_t i = 0; i < objects_.Used(); ++i) {
        const SOptimizerObject& entry = *objects_[i];
        C3dObject* object = entry.object;
        if (boundsTest_ && !RayHitsBox(entry.box, ray))
            continue;
        // A bounded solid the ray starts inside is left to the medium; groups and unbounded
        // objects are still asked.
        if (object->TypeCode() != FourCC("grou") && !object->IsUnbounded()) {
            const bool inside = PerThread ? object->IsInsideMT(ray.origin, ray.threadIndex) : object->IsInside(ray.origin);
            if (inside)
                continue;
        }
        if (PerThread ? TestObjectMT(object, ray) : TestObjectST(object, ray)) {
            // Pulling both limits in to this hit means that a later object has to be nearer to
            // count, so the last accepted hit is the nearest.
            ray.farLimit = ray.nearestLimit = ray.hitDistance;
            any = true;
        }
    }
    return any;
}

bool CNullOptimizer::NearestHitST(SRay& ray)
{
    return NearestHit_<false>(ray);
}

bool CNullOptimizer::NearestHitMT(SRay& ray)
{
    return NearestHit_<true>(ray);
}
