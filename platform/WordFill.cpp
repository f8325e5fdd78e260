/*
 * Writes a repeated 32-bit word in passes of falling width that share one offset, so each pass
 * goes on where the wider one stopped.
 */
#include "platform/WordFill.h"

#include <cstring>

#include "platform/SystemInfo.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QUARN_FILL_WIDE 1
#endif

namespace platform {

namespace {

#if defined(QUARN_FILL_WIDE)
// The stores of 32 bytes; answers how many bytes they covered.
__attribute__((target("avx2"))) size_t FillWide(char* out, uint32_t value, size_t bytes)
{
    const __m256i eight = _mm256_set1_epi32(int32_t(value));
    size_t i = 0;
    for (; i + 32 <= bytes; i += 32)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), eight);
    return i;
}
#endif

} // namespace

void FillWords(void* target, uint32_t value, size_t bytes)
{
    char* out = static_cast<char*>(target);
    size_t i = 0;
#if defined(QUARN_FILL_WIDE)
    // FillWide is compiled for AVX2 whatever the build targets, so a processor without it must not
    // get there.
    if (platform::ProcessorHasAvx2())
        i = FillWide(out, value, bytes);
#endif
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(int32_t(value));
    for (; i + 16 <= bytes; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), four);
#endif
    // Of 63 bytes, the passes cover 32, 16 and 12; the last 3 stay untouched.
    for (; i + 4 <= bytes; i += 4)
        std::memcpy(out + i, &value, 4);
}

} // namespace platform
