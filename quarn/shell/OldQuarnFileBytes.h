#pragma once
// Big-endian fields of the older plain-layout scene files; the caller checks the bounds.

#include <cstdint>
#include <cstring>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dColor.h"

inline uint32_t OldU32(const uint8_t* d, uint32_t at)
{
    return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}
inline int32_t OldS32(const uint8_t* d, uint32_t at) { return int32_t(OldU32(d, at)); }
inline int16_t OldS16(const uint8_t* d, uint32_t at) { return int16_t(uint16_t(d[at] << 8 | d[at + 1])); }
inline float OldFloat(const uint8_t* d, uint32_t at)
{
    const uint32_t w = OldU32(d, at);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}
inline double OldDouble(const uint8_t* d, uint32_t at)
{
    const uint64_t w = uint64_t(OldU32(d, at)) << 32 | OldU32(d, at + 4);
    double v;
    std::memcpy(&v, &w, 8);
    return v;
}
// Twelve doubles in the order m00 m10 m20 m01 m11 m21 m02 m12 m22 t0 t1 t2 (mRC: row R,
// column C of the linear part), the translation in 1/1024 units.
inline void OldMatrix(const uint8_t* d, uint32_t at, C34Matrix& out)
{
    for (uint32_t c = 0; c < 3; ++c)
        for (uint32_t r = 0; r < 3; ++r)
            out.m[r][c] = OldDouble(d, at + 8 * (3 * c + r));
    for (uint32_t c = 0; c < 3; ++c)
        out.m[3][c] = OldDouble(d, at + 72 + 8 * c) / 1024.0;
}
// A colour word 0x00RRGGBB as components 0-1.
inline C3dColor OldColour(const uint8_t* d, uint32_t at)
{
    const uint32_t c = OldU32(d, at);
    return C3dColor(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f);
}
