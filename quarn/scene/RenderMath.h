#pragma once
// Small numeric helpers of the per-ray code: tolerant comparisons, points against boxes, and the
// unit random number of the C library's sequence.

#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/math/Clamp.h"
#include "quarn/math/VectorOps.h"  // PointInBoxStrict: the tracer's points-in-boxes test

// True when a exceeds b by more than 1e-10.
inline bool ExceedsByEpsilon(double a, double b)
{
    return a - b > 1e-10;
}

// True when x lies strictly between -1e-10 and 1e-10.
inline bool IsWithinEpsilon(double x)
{
    return -1e-10 < x && x < 1e-10;
}

// Each coordinate clamped into the box's range on its axis.
inline C3dVector ClampToBox(const SBoundingBox& box, const C3dVector& p)
{
    const auto clamp = [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); };
    return C3dVector(clamp(p.x, box.min.x, box.max.x), clamp(p.y, box.min.y, box.max.y),
                     clamp(p.z, box.min.z, box.max.z));
}

inline double Hypot(double a, double b)
{
    return std::sqrt(a * a + b * b);
}

// The calling thread's next C-library random value divided by 32767: [0, 1].
inline double RandomUnit()
{
    return double(CrtRand()) / kCrtRandMax;
}
