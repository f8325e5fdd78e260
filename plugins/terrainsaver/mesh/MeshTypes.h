// Plain value types of the mesh arrays.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace yqk {

struct Float3 {
    float x, y, z;
};

struct Float2 {
    float u, v;
};

inline Float3 Sub(const Float3& a, const Float3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

inline float Dot(const Float3& a, const Float3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Float3 Cross(const Float3& a, const Float3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// atan2(y, x) in radians from the rational form t (1.1907659 / (t^2 + 1.9080535) + 0.37592638)
// of the quotient of the smaller by the larger magnitude, with the quadrant restored.
inline float FastAtan2(float y, float x)
{
    const auto approximate = [](float t) { return t * (1.1907659f / (t * t + 1.9080535f) + 0.37592638f); };
    constexpr float kPi = 3.14159265f;
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    if (std::fabs(x) >= std::fabs(y)) {
        const float a = approximate(y / x);
        return x > 0.0f ? a : (y >= 0.0f ? a + kPi : a - kPi);
    }
    return (y > 0.0f ? kPi / 2 : -kPi / 2) - approximate(x / y);
}

// a / b with the smallest normal float added to b on b's side, in long double: never a division by
// zero (b = 0 counts as positive, so 1 / 0 gives about 8.5e37).
inline float SafeDivide(float a, float b)
{
    const long double d = (long double)b + (long double)std::copysign(FLT_MIN, b);
    return float((long double)a / d);
}

}  // namespace yqk
