#pragma once
// Operations of a render over its whole set of objects: the bounds of the objects it was handed,
// and the update of a render thread's stack of the objects a ray starts inside.

class C3dRaytraceParm;
struct SRay;

// Fills the render's world and camera-space bounds from every object of its table not excluded
// from bounds (an empty table leaves min +inf, max -inf); false when the table cannot be held.
bool ComputeSceneBounds(C3dRaytraceParm& parms);

// Brings the working stack of the ray's render thread up to date for the ray's start: every
// entry is tested again, entries the ray no longer starts inside leave, the rest are sorted by
// distance. The ray's enclosing object becomes the top entry's and every object left in the
// stack is counted as inside for the thread. Always true.
bool UpdateInsideStackMT(C3dRaytraceParm& parms, SRay& ray);
