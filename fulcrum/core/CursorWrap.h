#pragma once
// Coordinate arithmetic shared by the scanners and navigators: wrapping around an area of n
// places and clamping to its last place.

#include <cstdint>

namespace fccursor {

// v wrapped into [0, n); an area of no places maps everything to 0.
inline int32_t Wrap(int64_t v, int64_t n)
{
    if (n <= 0)
        return 0;
    if (v < 0) {
        const int64_t r = v % n;
        return int32_t(r != 0 ? r + n : 0);
    }
    return int32_t(v >= n ? v % n : v);
}

// v limited to [0, last].
inline int32_t Clamp(int64_t v, int64_t last)
{
    if (v > last)
        v = last;
    return int32_t(v < 0 ? 0 : v);
}

} // namespace fccursor
