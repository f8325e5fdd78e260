#pragma once
// Linear blending of double vectors, used by the location and path evaluators.

#include "quarn/math/3dVector.h"

// out = a + (b - a) * u, component by component; out may be a or b.
inline C3dVector& LerpVector(const C3dVector& a, const C3dVector& b, double u, C3dVector& out)
{
    out.Set(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
    return out;
}
