#pragma once
// Continuation rays: a ray that goes on through the surface it hit without bending, behind a
// thin transparent surface or, for a shadow ray, past a partly transparent occluder on its way
// to the light. Around every child that crosses a surface the hit object's inside counter and
// the path's work stack of enclosing objects are kept up to date. Each operation has a
// single-thread form (ST) and a thread-indexed form (MT) that touches only the ray's thread's
// counter and stack.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/RaySetup.h"

class C3dObject;
class C3dObjectStack;
struct SLightContext;
struct SRay;

// The work stack of the ray's path: the single-thread one, or the ray's thread's; null without
// parameters or a thread slot.
C3dObjectStack* PathWorkStack(const SRay& ray, bool threadIndexed);
// The object's inside counter for the ray's path; null outside the thread tables.
uint32_t* PathInsideCounter(C3dObject& object, const SRay& ray, bool threadIndexed);

// Pushes (hit object, hit part) on the path's work stack when the hit object's FlagTest answers
// true for the ray, else removes that entry. Called after raising the inside counter and again
// after lowering it, the second call undoes the first.
void UpdateWorkStackST(SRay& ray);
void UpdateWorkStackMT(SRay& ray);

// The medium (object, part) a ray is in after crossing its hit surface. True when the ray
// enters the hit object (the medium is the object itself); false for a ray leaving it, whose
// medium is the one it came from (null and null: outside everything).
bool FindMediumAfterCrossingST(SRay& ray, C3dObject*& object, C3dObject*& part);
bool FindMediumAfterCrossingMT(SRay& ray, C3dObject*& object, C3dObject*& part);

// Thin surface of transparency t: the ray's colour moves towards what lies behind the surface
// by t (in single precision).
void ContinueThroughThinSurfaceST(SRay& ray, double t);
void ContinueThroughThinSurfaceMT(SRay& ray, double t);

// A shadow ray past a surface: the fog (colour F, amount a) dims its results; unless the ray is
// deeper than 100 it goes on the rest of the way to the light and its results are multiplied
// by the continuation's, whose blocker it takes.
void ContinueShadowRayST(SLightContext* context, const C3dColor& fogColor, double fogAmount, SRay& ray);
void ContinueShadowRayMT(SLightContext* context, const C3dColor& fogColor, double fogAmount, SRay& ray);

// Sets up child as the continuation of the ray past its hit (same direction, from the hit
// point, within limits, in the medium beyond the surface when the hit object is compound or
// intoCrossedMedium is set, else the ray's own) and shades it with the hit object's inside
// counter raised and the work stack updated, then restores both. A shadow continuation gets the
// target distance.
void ShadeContinuation(SRay& ray, SRay& child, const SRayLimits& limits, SLightContext* context,
                       bool threadIndexed, double targetDistance, bool intoCrossedMedium = false);

// Clears the ray's origin and direction and stores the given ones.
void MakeRayFromPoint(const C3dVector& direction, const C3dVector& origin, SRay& ray);

// Depth limit of see-through, thin-surface, volume and shadow continuations.
constexpr int32_t kContinuationDepthLimit = 100;
// Near limit of every continued ray: it never meets the surface it starts on again.
constexpr double kContinuationNearLimit = 0.0001;
