#pragma once
// Rays that start inside objects (a camera under water or inside a glass) must know the medium
// they travel in. Before a render the objects that enclose the camera are collected into the
// camera stacks of the parameters; each primary ray then works out from its path's copy of that
// stack which object, and which member of a group, it starts in.

#include "quarn/math/3dVector.h"

class C3dRaytraceParm;
struct SRay;

// Fills the single-thread camera stack with the objects of the parameters' object list whose
// inside test holds the point (cameras, objects with attribute bit 0x40, hidden objects and
// lights that are not visible left out); every object's single-thread inside counter is set
// to 0 first. False when the list cannot be held or a push fails; the stack then holds what was
// collected so far.
bool CollectEnclosingObjectsST(C3dRaytraceParm& parameters, const C3dVector& point);
// The same for the camera stack of every thread index below the processor count, clearing
// every per-thread inside counter and asking the thread-indexed inside test.
bool CollectEnclosingObjectsMT(C3dRaytraceParm& parameters, const C3dVector& point);

// Gives a primary ray its medium object and part from the single-thread camera stack of the
// parameters the ray points to; the objects it starts inside get their single-thread inside
// counters set to 1. Always true.
bool StartInsideObjectsST(SRay& ray);
// The same with the stacks, crossing lists and inside counters of the ray's thread index.
bool StartInsideObjectsMT(C3dRaytraceParm& parameters, SRay& ray);
// Whether the thread's camera stack is empty: then its primary rays start outside every object
// and StartInsideObjectsMT leaves them and every inside counter as they are.
bool CameraStartsOutsideEveryObjectMT(C3dRaytraceParm& parameters, int32_t thread);
