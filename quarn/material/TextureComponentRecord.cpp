/*
 * Copies, upgrades and byte-swaps the noise component record one field group at a time, so that
 * the run-time bytes inside a group C are left alone. A record stored in the other byte order has
 * to be swapped before its numbers are read. For the older layout that means SwapOldComponent
 * first and ConvertOldComponent second, since the conversion works on integer values while the
 * swaps work on raw bits. No state is kept between calls.
 */
#include "quarn/material/TextureComponentRecord.h"

#include <cstring>

#include "fulcrum/core/ByteFlip.h"

namespace {

// Floats and raw words are swapped as their bits, so that no value is ever interpreted.
template <class T>
inline void ComponentSwap32(T& v)
{
    // With a T of another size, the 4-byte memcpy calls below would overrun the value or miss part
    // of it.
    static_assert(sizeof(T) == 4);
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    bits = ByteFlip_(bits);
    std::memcpy(&v, &bits, 4);
}

inline void ComponentSwap64(double& v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    bits = __builtin_bswap64(bits);
    std::memcpy(&v, &bits, 8);
}

void CopyGroupC(STextureGroupC& dst, const STextureGroupC& src)
{
    // A whole-struct assignment would overwrite dst.runtime with the source's bytes, so the
    // doubles and integers are copied separately.
    CopyDoubles9(dst.values, src.values);
    dst.ints[0] = src.ints[0];
    dst.ints[1] = src.ints[1];
}

} // namespace

// memcpy needs ranges that do not overlap, so none of these four helpers may shift data within one
// array.
void CopyWords5(uint32_t* dst, const uint32_t* src) { std::memcpy(dst, src, 5 * sizeof(uint32_t)); }
void CopyWords6(uint32_t* dst, const uint32_t* src) { std::memcpy(dst, src, 6 * sizeof(uint32_t)); }
void CopyWords7(uint32_t* dst, const uint32_t* src) { std::memcpy(dst, src, 7 * sizeof(uint32_t)); }
void CopyDoubles9(double* dst, const double* src) { std::memcpy(dst, src, 9 * sizeof(double)); }

void CopyComponent(STextureComponentRecord& dst, const STextureComponentRecord& src)
{
    dst.first = src.first;
    dst.second = src.second;
    dst.a = src.a;
    dst.b = src.b;
    dst.c = src.c;
    dst.d = src.d;
    CopyGroupC(dst.e, src.e);
    CopyGroupC(dst.f, src.f);
}

void ConvertGroup6(STextureGroupA& dst, const STextureOldGroup6& src)
{
    dst.word = src.words[0];
    // The integer's value is converted, not its bits: 3 becomes 3.0f. Magnitudes above 2^24 may
    // round, as a float has 24 significant bits.
    for (int i = 0; i < 5; ++i)
        dst.values[i] = float(src.words[i + 1]);
}

void ConvertGroup7(STextureGroupB& dst, const STextureOldGroup7& src)
{
    dst.word = src.words[0];
    for (int i = 0; i < 6; ++i)
        dst.values[i] = float(src.words[i + 1]);
}

void ConvertOldComponent(STextureComponentRecord& dst, const STextureOldComponentRecord& src)
{
    dst.first = src.first;
    dst.second = src.second;
    ConvertGroup6(dst.a, src.a);
    ConvertGroup7(dst.b, src.b);
    // Groups c and d have the same type in both layouts, so plain assignment carries them over.
    dst.c = src.c;
    dst.d = src.d;
    CopyGroupC(dst.e, src.e);
    CopyGroupC(dst.f, src.f);
}

void SwapGroup6(STextureGroupA& group)
{
    ComponentSwap32(group.word);
    for (float& v : group.values)
        ComponentSwap32(v);
}

void SwapGroup7(STextureGroupB& group)
{
    ComponentSwap32(group.word);
    for (float& v : group.values)
        ComponentSwap32(v);
}

void SwapIntGroup6(STextureOldGroup6& group)
{
    for (int32_t& v : group.words)
        ComponentSwap32(v);
}

void SwapIntGroup7(STextureOldGroup7& group)
{
    for (int32_t& v : group.words)
        ComponentSwap32(v);
}

void SwapGroup4(STextureGroup4& group)
{
    for (int32_t& v : group.ints)
        ComponentSwap32(v);
    for (float& v : group.floats)
        ComponentSwap32(v);
}

void SwapGroup5(STextureGroup5& group)
{
    for (int32_t& v : group.ints)
        ComponentSwap32(v);
    for (uint32_t& v : group.words)
        ComponentSwap32(v);
}

void SwapDoubles9(double* values)
{
    for (int i = 0; i < 9; ++i)
        ComponentSwap64(values[i]);
}

void SwapGroupC(STextureGroupC& group)
{
    SwapDoubles9(group.values);
    ComponentSwap32(group.ints[0]);
    ComponentSwap32(group.ints[1]);
}

void SwapComponent(STextureComponentRecord& record)
{
    ComponentSwap32(record.first);
    ComponentSwap32(record.second);
    SwapGroup6(record.a);
    SwapGroup7(record.b);
    SwapGroup4(record.c);
    SwapGroup5(record.d);
    SwapGroupC(record.e);
    SwapGroupC(record.f);
}

void SwapOldComponent(STextureOldComponentRecord& record)
{
    ComponentSwap32(record.first);
    ComponentSwap32(record.second);
    // Groups a and b still hold integers here; once converted, the record belongs to SwapComponent
    // instead.
    SwapIntGroup6(record.a);
    SwapIntGroup7(record.b);
    SwapGroup4(record.c);
    SwapGroup5(record.d);
    SwapGroupC(record.e);
    SwapGroupC(record.f);
}
