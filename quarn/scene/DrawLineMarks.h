#pragma once
// The row passes with which the working view's drawing finds the pixels its objects' lines wrote
// (words 0xAARRGGBB): before the lines every pixel is opaque and loses the lowest alpha bit; a
// line writes its pixels opaque again; afterwards the pixels that are opaque are the lines'.

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr uint32_t kDrawOpaque = 0xFF000000u;
// The lowest alpha bit: cleared before the lines, set again by each line's opaque write.
inline constexpr uint32_t kDrawLineBit = 0x01000000u;

// Whether every pixel of the row is opaque.
inline bool DrawRowOpaque(const uint32_t* row, size_t n)
{
    size_t x = 0;
    uint32_t all = ~0u;
#if defined(__SSE2__)
    __m128i both = _mm_set1_epi32(-1);
    for (; x + 4 <= n; x += 4)
        both = _mm_and_si128(both, _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)));
    alignas(16) uint32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), both);
    all = lanes[0] & lanes[1] & lanes[2] & lanes[3];
#endif
    for (; x < n; ++x)
        all &= row[x];
    return (all & kDrawOpaque) == kDrawOpaque;
}

// Clears (on false) or sets (on true) the line bit of every pixel of the row.
inline void DrawRowLineBit(uint32_t* row, size_t n, bool set)
{
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i bit = _mm_set1_epi32(int32_t(kDrawLineBit));
    for (; x + 4 <= n; x += 4) {
        auto* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i v = _mm_loadu_si128(at);
        _mm_storeu_si128(at, set ? _mm_or_si128(v, bit) : _mm_andnot_si128(bit, v));
    }
#endif
    for (; x < n; ++x)
        row[x] = set ? row[x] | kDrawLineBit : row[x] & ~kDrawLineBit;
}

// Marks (1) the pixels a line wrote (opaque again) and makes every pixel opaque; the marks are
// added to those there, or replace them when fresh.
inline void DrawRowTakeLines(uint32_t* row, uint8_t* marks, size_t n, bool fresh)
{
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i opaque = _mm_set1_epi32(int32_t(kDrawOpaque));
    const __m128i one = _mm_set1_epi8(1);
    const auto lineOf = [&opaque](const __m128i v) {
        return _mm_cmpeq_epi32(_mm_and_si128(v, opaque), opaque);
    };
    for (; x + 16 <= n; x += 16) {
        auto* at = reinterpret_cast<__m128i*>(row + x);
        const __m128i v0 = _mm_loadu_si128(at), v1 = _mm_loadu_si128(at + 1);
        const __m128i v2 = _mm_loadu_si128(at + 2), v3 = _mm_loadu_si128(at + 3);
        const __m128i lines = _mm_and_si128(
            _mm_packs_epi16(_mm_packs_epi32(lineOf(v0), lineOf(v1)), _mm_packs_epi32(lineOf(v2), lineOf(v3))), one);
        auto* mark = reinterpret_cast<__m128i*>(marks + x);
        _mm_storeu_si128(mark, fresh ? lines : _mm_or_si128(lines, _mm_loadu_si128(mark)));
        _mm_storeu_si128(at, _mm_or_si128(v0, opaque));
        _mm_storeu_si128(at + 1, _mm_or_si128(v1, opaque));
        _mm_storeu_si128(at + 2, _mm_or_si128(v2, opaque));
        _mm_storeu_si128(at + 3, _mm_or_si128(v3, opaque));
    }
#endif
    for (; x < n; ++x) {
        const uint8_t line = uint8_t((row[x] & kDrawOpaque) == kDrawOpaque);
        marks[x] = fresh ? line : uint8_t(marks[x] | line);
        row[x] |= kDrawOpaque;
    }
}

// Puts the earlier pixels back into the row where the marks are set (16 marks looked at a time).
inline void DrawRowPutBack(uint32_t* row, const uint8_t* marks, const uint32_t* earlier, size_t n)
{
    size_t x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= n; x += 16) {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(marks + x));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(m, zero)) == 0xFFFF)
            continue;
        for (size_t k = x; k < x + 16; ++k)
            if (marks[k])
                row[k] = earlier[k];
    }
#endif
    for (; x < n; ++x)
        if (marks[x])
            row[x] = earlier[x];
}
