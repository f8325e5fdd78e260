#pragma once
// The ray record of the tracer, as far as the box tests read it: a distance t stands for
// origin + t * direction, and hits must lie between the near and the far limit.

#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"

struct SRay {
    C3dVector origin;
    C3dVector direction;  // not necessarily of unit length
    double nearLimit = 0.0;
    double farLimit = 0.0;
};

// 1 when the ray's segment meets the box.
inline int RayHitsBox(const SBoundingBox& box, const SRay& ray)
{
    return RayHitsBox(box, ray.origin, ray.direction, ray.nearLimit, ray.farLimit);
}
