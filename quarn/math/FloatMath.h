#pragma once
// Single-precision power, sine and cosine shared by the program's float code paths.
// Sine and cosine are taken in double precision and rounded once to float.

#include <cmath>

inline float PowF(float base, float exponent)
{
    return std::pow(base, exponent);
}

inline float SinF(float angle)
{
    return float(std::sin(double(angle)));
}

inline float CosF(float angle)
{
    return float(std::cos(double(angle)));
}
