#pragma once
// Byte-order swaps for the big-endian persistent structures: 16-bit values swap their two
// bytes, 32-bit values (integer or float bits) reverse four, doubles reverse all eight.
// ByteFlip_ and FulcrumByteFlip_ are the same family under two names.

#include <cstdint>
#include <cstring>

inline uint16_t ByteFlip_(uint16_t v)
{
    return __builtin_bswap16(v);
}
inline int16_t ByteFlip_(int16_t v)
{
    return int16_t(__builtin_bswap16(uint16_t(v)));
}
inline uint32_t ByteFlip_(uint32_t v)
{
    return __builtin_bswap32(v);
}
inline int32_t ByteFlip_(int32_t v)
{
    return int32_t(__builtin_bswap32(uint32_t(v)));
}
inline float ByteFlip_(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = __builtin_bswap32(bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline double ByteFlip_(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = __builtin_bswap64(bits);
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

template <class T>
inline void ByteFlip_X(T& v)
{
    v = ByteFlip_(v);
}

template <class T>
inline T FulcrumByteFlip_(T v)
{
    return ByteFlip_(v);
}

template <class T>
inline void FulcrumByteFlip_X(T& v)
{
    v = ByteFlip_(v);
}

// Big-endian 32-bit words in stored byte records.
inline void PutBig32(uint8_t* out, uint32_t v)
{
    out[0] = uint8_t(v >> 24);
    out[1] = uint8_t(v >> 16);
    out[2] = uint8_t(v >> 8);
    out[3] = uint8_t(v);
}

inline uint32_t GetBig32(const uint8_t* in)
{
    return (uint32_t(in[0]) << 24) | (uint32_t(in[1]) << 16) | (uint32_t(in[2]) << 8) | uint32_t(in[3]);
}

// Big-endian 32-bit floats in stored byte records.
inline void PutBigF32(uint8_t* out, float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    PutBig32(out, bits);
}

inline float GetBigF32(const uint8_t* in)
{
    const uint32_t bits = GetBig32(in);
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}
