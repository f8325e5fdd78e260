/*
 * Carries a ray on past the surface it hit and folds what the child ray finds back into the
 * parent: a colour blend for a thin surface, products of transmission and filter for a shadow ray.
 * Both cases go through ShadeContinuation, which picks the child's medium, sets the child up and
 * shades it. The inside counter and the work stack are shared along the ray path, so each change
 * made before the nested shading call is taken back after it. The ST and MT entry points are
 * wrappers that pass a threadIndexed flag to common functions.
 */
#include "quarn/render/ContinuationRays.h"

#include <limits>

#include "quarn/render/HitShading.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectStack.h"

C3dObjectStack* PathWorkStack(const SRay& ray, bool threadIndexed)
{
    if (!ray.parameters)
        return nullptr;
    if (!threadIndexed)
        return &ray.parameters->workStack;
    // The slot test must come first, because threadIndex is used directly as an index into
    // workingStacks.
    return ray.HasThreadSlot() ? &ray.parameters->workingStacks[ray.threadIndex] : nullptr;
}

uint32_t* PathInsideCounter(C3dObject& object, const SRay& ray, bool threadIndexed)
{
    return threadIndexed ? object.InsideCounterForThread(ray.threadIndex) : &object.InsideCounter();
}

namespace {

bool ContinuationFlagTest(C3dObject& object, SRay& ray, bool threadIndexed)
{
    return threadIndexed ? object.FlagTestMT(ray) : object.FlagTest(ray);
}

void UpdateWorkStackOf(SRay& ray, bool threadIndexed)
{
    C3dObjectStack* stack = PathWorkStack(ray, threadIndexed);
    if (!stack || !ray.hitObject)
        return;
    if (ContinuationFlagTest(*ray.hitObject, ray, threadIndexed)) {
        // When Push answers false the top entry is not this hit's, so the part is written only
        // after a successful push.
        if (stack->Push(ray.hitObject, 0))
            stack->Top()->member = ray.hitPart;
    } else {
        stack->Remove(ray.hitObject, 0);
    }
}

// Must run before the hit object's inside counter is raised, since the flag test tells entering
// from leaving. Example of leaving: rays enter A from outside, enter B while in A, leave A, then
// leave B. For the last hit the walk finds the ray that entered B from A, sees that A has been
// left already, goes on to the ray that entered A, and ends with null, which means outside.
bool FindMediumAfterCrossingOf(SRay& ray, C3dObject*& object, C3dObject*& part, bool threadIndexed)
{
    object = nullptr;
    part = nullptr;
    if (!ray.hitObject)
        return false;
    if (!ContinuationFlagTest(*ray.hitObject, ray, threadIndexed)) {
        object = ray.hitObject;
        // The shading object replaces the hit part only when there is a hit part; a null part
        // stays null.
        part = ray.hitPart && ray.shadingObject ? ray.shadingObject : ray.hitPart;
        return true;
    }
    C3dObject* current = ray.hitObject;
    for (SRay* r = &ray; r; r = r->parent) {
        // Skips rays that hit something else and rays that were already inside the current object;
        // what remains is the ray that entered it, whose enclosing object is the medium it came
        // from.
        if (r->hitObject != current || r->enclosingObject == current)
            continue;
        C3dObject* e = r->enclosingObject;
        // The test is made for the ray being continued, not for the ancestor r, because what
        // counts is whether e still encloses the path now.
        if (!e || ContinuationFlagTest(*e, ray, threadIndexed)) {
            object = e;
            part = r->enclosingMember;
            return false;
        }
        // The path has left e in the meantime, so the search goes on from the same ancestor
        // upwards for the medium e was entered from.
        current = e;
    }
    // Reached when the parent chain ends without an answer. The work stack then supplies the
    // medium, and if it has no entry to give, the result stays null and null.
    if (C3dObjectStack* stack = PathWorkStack(ray, threadIndexed); stack && stack->Count() > 0) {
        int32_t position = stack->Count() - 1;
        if (const S3dObjectStackEntry* below = stack->Previous(position)) {
            object = below->object;
            part = below->member;
        }
    }
    return false;
}

}  // namespace

// Needs a non-null ray.hitObject, which both callers in this file test beforehand.
void ShadeContinuation(SRay& ray, SRay& child, const SRayLimits& limits, SLightContext* context,
                       bool threadIndexed, double targetDistance, bool intoCrossedMedium)
{
    const C3dColor white(1.0f, 1.0f, 1.0f);
    C3dObject* mediumObject = ray.enclosingObject;
    C3dObject* mediumPart = ray.enclosingMember;
    C3dObject* crossedObject = nullptr;
    C3dObject* crossedPart = nullptr;
    // The medium is looked up while counter and stack still describe the state before the
    // crossing; after the increment below, the flag test would answer for the far side.
    if (threadIndexed)
        FindMediumAfterCrossingMT(ray, crossedObject, crossedPart);
    else
        FindMediumAfterCrossingST(ray, crossedObject, crossedPart);
    if (ray.hitObject->IsCompound() || intoCrossedMedium) {
        mediumObject = crossedObject;
        mediumPart = crossedPart;
    }
    if (threadIndexed)
        InitRayMT(ray.hit.worldPoint, ray.direction, child, &ray, white, white, limits, mediumObject, mediumPart,
                  ray.stratum, ray.threadIndex);
    else
        InitRayST(ray.hit.worldPoint, ray.direction, child, &ray, white, white, limits, mediumObject, mediumPart,
                  ray.stratum);
    // Set after InitRay so that these values stand, whatever the set-up wrote there.
    child.pathLength = ray.pathLength;
    child.treeOrigin = ray.treeOrigin;
    child.shadowCacheNode = ray.shadowCacheNode;
    child.targetDistance = targetDistance;

    uint32_t* counter = PathInsideCounter(*ray.hitObject, ray, threadIndexed);
    if (counter)
        ++*counter;
    // Follows the increment because the flag test decides between push and remove, and it has to
    // see the crossing as done.
    UpdateWorkStackOf(ray, threadIndexed);
    if (threadIndexed)
        ShadeHitMT(child, context, 0, nullptr, nullptr);
    else
        ShadeHitST(child, context, 0, nullptr, nullptr);
    // The counter goes down before the stack is updated again, so that the flag test gives the
    // opposite answer and the second update reverses the first.
    if (counter)
        --*counter;
    UpdateWorkStackOf(ray, threadIndexed);
}

namespace {

void ContinueThroughThinSurfaceOf(SRay& ray, double t, bool threadIndexed)
{
    if (!ray.hitObject)
        return;
    SRay child;
    SLightContext none;
    ShadeContinuation(ray, child, {kContinuationNearLimit, std::numeric_limits<double>::infinity()}, &none,
                      threadIndexed, 0.0);
    // A linear blend: with the ray at 0.2, the child at 1.0 and t = 0.75 the result is 0.2 + 0.8 *
    // 0.75 = 0.8. With t = 0 the ray keeps its own colour.
    const float ft = float(t);
    ray.color.SetRGB(ray.color.r + (child.color.r - ray.color.r) * ft, ray.color.g + (child.color.g - ray.color.g) * ft,
                     ray.color.b + (child.color.b - ray.color.b) * ft);
}

void ContinueShadowRayOf(SLightContext* context, const C3dColor& fogColor, double fogAmount, SRay& ray,
                         bool threadIndexed)
{
    // Fog of amount 0.25 turns a transmission of 0.8 into 0.6. The filter takes the full fog
    // colour whatever the amount, so an amount of exactly 0 has to skip both.
    if (fogAmount != 0.0) {
        ray.shadowTransmission *= 1.0 - fogAmount;
        ray.shadowFilter.SetRGB(ray.shadowFilter.r * fogColor.r, ray.shadowFilter.g * fogColor.g,
                                ray.shadowFilter.b * fogColor.b);
    }
    // Ending here keeps the fog's dimming and leaves the ray's own blocker in place.
    if (ray.depth > kContinuationDepthLimit || !ray.hitObject)
        return;
    SRay child;
    // Serves as the child's far limit and as its target distance: with the light at 10 and the hit
    // at 4, the child searches 6 and stops at the light.
    const double rest = ray.targetDistance - ray.hitDistance;
    // The continuation is itself a shadow ray, the rest of the way to the light.
    ShadeContinuation(ray, child, {kContinuationNearLimit, rest}, context, threadIndexed, rest);
    ray.shadowTransmission *= child.shadowTransmission;
    ray.shadowFilter.SetRGB(ray.shadowFilter.r * child.shadowFilter.r, ray.shadowFilter.g * child.shadowFilter.g,
                            ray.shadowFilter.b * child.shadowFilter.b);
    ray.blocker = child.blocker;
}

}  // namespace

// The ST forms work on the one stack in the ray's parameters and the one counter in the object, so
// they must not run on several threads over the same scene at once.
void UpdateWorkStackST(SRay& ray) { UpdateWorkStackOf(ray, false); }
void UpdateWorkStackMT(SRay& ray) { UpdateWorkStackOf(ray, true); }

bool FindMediumAfterCrossingST(SRay& ray, C3dObject*& object, C3dObject*& part)
{
    return FindMediumAfterCrossingOf(ray, object, part, false);
}

bool FindMediumAfterCrossingMT(SRay& ray, C3dObject*& object, C3dObject*& part)
{
    return FindMediumAfterCrossingOf(ray, object, part, true);
}

void ContinueThroughThinSurfaceST(SRay& ray, double t) { ContinueThroughThinSurfaceOf(ray, t, false); }
void ContinueThroughThinSurfaceMT(SRay& ray, double t) { ContinueThroughThinSurfaceOf(ray, t, true); }

void ContinueShadowRayST(SLightContext* context, const C3dColor& fogColor, double fogAmount, SRay& ray)
{
    ContinueShadowRayOf(context, fogColor, fogAmount, ray, false);
}

void ContinueShadowRayMT(SLightContext* context, const C3dColor& fogColor, double fogAmount, SRay& ray)
{
    ContinueShadowRayOf(context, fogColor, fogAmount, ray, true);
}

// Direction comes before origin, and both have the same type, so swapped arguments would still
// compile. The direction is stored as given, without normalising, and the ray's other fields keep
// their values.
void MakeRayFromPoint(const C3dVector& direction, const C3dVector& origin, SRay& ray)
{
    ray.origin = origin;
    ray.direction = direction;
}
