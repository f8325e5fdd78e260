#pragma once
// Coordinate arithmetic shared by the scanners and navigators: wrapping around an area of n
// places, clamping to its last place and stepping at its edges.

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

// One place up or down in an area of n places: true when it moved inside the area. At the
// edge, wrap moves to the other end; otherwise the place stays.
inline bool StepUp(int32_t& v, int32_t n, bool wrap)
{
    if (v < n - 1) {
        ++v;
        return true;
    }
    if (wrap)
        v = 0;
    return false;
}

inline bool StepDown(int32_t& v, int32_t n, bool wrap)
{
    if (v > 0) {
        --v;
        return true;
    }
    if (wrap)
        v = n > 0 ? n - 1 : 0;
    return false;
}

} // namespace fccursor
