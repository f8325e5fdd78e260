#pragma once
// The candidate test of one object of a grid cell or tree leaf, in line, with the box test
// given by the caller: the general form tests the entry's box on its own, a structure that has
// the ray's packed floats at hand tests it with them (same test, same result).

#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/3dObject.h"

// Skips an object whose mailbox holds the ray, whose deferred hit for the ray lies outside the
// window or whose box hitsBox() finds missed (setting its mailbox), and runs the object test
// (objectTest(), TestObjectPastMailboxMT or ST of the object in TestCandidateWith) on the rest;
// on a hit the ray's far limit and nearest-hit limit become the hit distance.
template <bool PerThread, class BoxTest, class ObjectTest>
inline bool TestCandidateUsing(const SOptimizerObject& entry, SRay& ray, bool boundsTest, SCellWindow& window,
                               BoxTest&& hitsBox, ObjectTest&& objectTest)
{
    C3dObject* object = entry.object;
    if (PerThread ? object->IsBoundsMissCachedPerThread(ray) : object->IsBoundsMissCached(ray))
        return false;
    if (boundsTest) {
        bool skip;
        if (PerThread ? object->IsRayCachedPerThread(ray) : object->IsRayCached(ray)) {
            // The object keeps a hit for this ray: it counts only within the window.
            const double* kept =
                PerThread ? object->DeferredHitDistanceMT(ray.threadIndex) : object->DeferredHitDistance();
            skip = !kept || *kept < ray.nearLimit || *kept > ray.nearestLimit;
        } else {
            skip = !hitsBox();
        }
        if (skip) {
            if (PerThread)
                object->CacheBoundsMissPerThread(ray);
            else
                object->CacheBoundsMiss(ray);
            return false;
        }
    }
    if (!objectTest())
        return false;
    ray.farLimit = ray.nearestLimit = ray.hitDistance;
    window.hit = true;
    return true;
}

template <bool PerThread, class BoxTest>
inline bool TestCandidateWith(const SOptimizerObject& entry, SRay& ray, bool boundsTest, SCellWindow& window,
                              BoxTest&& hitsBox)
{
    return TestCandidateUsing<PerThread>(entry, ray, boundsTest, window, hitsBox, [&] {
        return PerThread ? TestObjectPastMailboxMT(entry.object, ray) : TestObjectPastMailboxST(entry.object, ray);
    });
}
