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

// a / b with the smallest normal float added to b on b's side, in long double: never a division by
// zero (b = 0 counts as positive, so 1 / 0 gives about 8.5e37).
inline float SafeDivide(float a, float b)
{
    const long double d = (long double)b + (long double)std::copysign(FLT_MIN, b);
    return float((long double)a / d);
}

}  // namespace yqk
