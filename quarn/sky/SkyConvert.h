#pragma once
// Conversions of stored or computed reals to integers that stay defined for any input.

#include <cmath>
#include <cstdint>

// v truncated toward zero; NaN gives 0 and values past the 32-bit range its nearest end.
inline int32_t SkyTruncate(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}
