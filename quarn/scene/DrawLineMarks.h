#pragma once
// The row passes with which the working view's drawing finds the pixels its objects' lines wrote
// (words 0xAARRGGBB): before the lines every pixel is opaque and loses the lowest alpha bit; a
// line writes its pixels opaque again; afterwards the pixels that are opaque are the lines'.

#include <cstddef>
#include <cstdint>

#include "platform/SystemInfo.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline constexpr uint32_t kDrawOpaque = 0xFF000000u;
// The lowest alpha bit: cleared before the lines, set again by each line's opaque write.
inline constexpr uint32_t kDrawLineBit = 0x01000000u;

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUARN_DRAW_MARKS_AVX2 1
#endif

#if defined(QUARN_DRAW_MARKS_AVX2)
// Clears the line bit of the row's pixels 16 at a time while a group is opaque; returns where it
// stopped (the first group with a pixel that is not opaque, or the end of the whole groups).
__attribute__((target("avx2"))) inline size_t DrawRowClearOpaqueAvx2(uint32_t* row, size_t n)
{
    const __m256i opaque = _mm256_set1_epi32(int32_t(kDrawOpaque));
    const __m256i bit = _mm256_set1_epi32(int32_t(kDrawLineBit));
    size_t x = 0;
    for (; x + 16 <= n; x += 16) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        const __m256i v0 = _mm256_loadu_si256(at), v1 = _mm256_loadu_si256(at + 1);
        if (!_mm256_testc_si256(_mm256_and_si256(v0, v1), opaque))
            break;
        _mm256_storeu_si256(at, _mm256_andnot_si256(bit, v0));
        _mm256_storeu_si256(at + 1, _mm256_andnot_si256(bit, v1));
    }
    return x;
}

// DrawRowTakeLines over the row's whole groups of 32; returns how many pixels it took.
__attribute__((target("avx2"))) inline size_t DrawRowTakeLinesAvx2(uint32_t* row, uint8_t* marks, size_t n, bool fresh)
{
    const __m256i opaque = _mm256_set1_epi32(int32_t(kDrawOpaque));
    const __m256i one = _mm256_set1_epi8(1);
    const __m256i all = _mm256_set1_epi8(-1);
    // The packs work within each 128-bit half: this puts the four-pixel groups back in order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    size_t x = 0;
    for (; x + 32 <= n; x += 32) {
        auto* at = reinterpret_cast<__m256i*>(row + x);
        const __m256i v0 = _mm256_loadu_si256(at), v1 = _mm256_loadu_si256(at + 1);
        const __m256i v2 = _mm256_loadu_si256(at + 2), v3 = _mm256_loadu_si256(at + 3);
        // The alpha, sign-extended, saturates to -1 only where it is 0xFF.
        const __m256i alphas = _mm256_packs_epi16(
            _mm256_packs_epi32(_mm256_srai_epi32(v0, 24), _mm256_srai_epi32(v1, 24)),
            _mm256_packs_epi32(_mm256_srai_epi32(v2, 24), _mm256_srai_epi32(v3, 24)));
        const __m256i lines =
            _mm256_and_si256(_mm256_permutevar8x32_epi32(_mm256_cmpeq_epi8(alphas, all), order), one);
        auto* mark = reinterpret_cast<__m256i*>(marks + x);
        _mm256_storeu_si256(mark, fresh ? lines : _mm256_or_si256(lines, _mm256_loadu_si256(mark)));
        _mm256_storeu_si256(at, _mm256_or_si256(v0, opaque));
        _mm256_storeu_si256(at + 1, _mm256_or_si256(v1, opaque));
        _mm256_storeu_si256(at + 2, _mm256_or_si256(v2, opaque));
        _mm256_storeu_si256(at + 3, _mm256_or_si256(v3, opaque));
    }
    return x;
}
#endif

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

// When every pixel of the row is opaque, clears their line bits and gives true; otherwise leaves
// the row as it was and gives false.
inline bool DrawRowClearIfOpaque(uint32_t* row, size_t n)
{
    size_t x = 0;
#if defined(QUARN_DRAW_MARKS_AVX2)
    if (platform::ProcessorHasAvx2())
        x = DrawRowClearOpaqueAvx2(row, n);
#endif
    for (; x < n; ++x) {
        if ((row[x] & kDrawOpaque) != kDrawOpaque) {
            DrawRowLineBit(row, x, true); // the pixels before were opaque: their bit was set
            return false;
        }
        row[x] &= ~kDrawLineBit;
    }
    return true;
}

// Marks (1) the pixels a line wrote (opaque again) and makes every pixel opaque; the marks are
// added to those there, or replace them when fresh.
inline void DrawRowTakeLines(uint32_t* row, uint8_t* marks, size_t n, bool fresh)
{
    size_t x = 0;
#if defined(QUARN_DRAW_MARKS_AVX2)
    if (platform::ProcessorHasAvx2())
        x = DrawRowTakeLinesAvx2(row, marks, n, fresh);
#endif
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
