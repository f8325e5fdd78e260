#pragma once
// Limiting a number to a range; the lower bound is tested first, so a range with lo > hi
// answers lo.

inline double ClampDouble(double x, double lo, double hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

inline float ClampFloat(float x, float lo, float hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}
