/*
 * Blends rows of 32-bit pixels in groups, with vector instructions where the build and the
 * processor have them, and applies these row kernels to whole images. An image routine that takes
 * a weight first settles the weights that need no kernel, by leaving the image alone, copying or
 * passing on to another routine. Otherwise it walks the common area and calls one kernel per row.
 * A kernel cuts its row at a point that depends on the count alone, mixes the pixels before it in
 * groups and gives the rest to CImVector one by one. Routines and kernels both hold a CMMXContext.
 */
#include "fulcrum/imaging/ImageMMX.h"

#include "fulcrum/imaging/ChannelMath.h"
#include "fulcrum/imaging/ImageRows.h"
#include "fulcrum/imaging/LineKernels.h"
#include "platform/SystemInfo.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Needs a compiler that takes a target attribute on single functions, so that AVX2 code builds
// without AVX2 being switched on for the whole file. Whether it runs is decided by the processor
// test in BlendLineMMX_.
#define QUARN_BLEND_OCTS 1
#endif

using imchan::MixARGB;

std::atomic<int32_t> CMMXContext::refcount{0};

CMMXContext::CMMXContext()
{
    ++refcount;
}

CMMXContext::~CMMXContext()
{
    // The decrement is the left operand, so it happens whatever HasMMX answers. It is atomic and
    // yields the new count, so of several threads leaving at once only the one that reaches 0 goes
    // on to EMMS.
    if (--refcount == 0 && mmx64::HasMMX())
        mmx64::EMMS();
}

namespace {

#if defined(__SSE2__)
// Four pixels at once: every channel d + floor((s - d) * w / 256), w (0..256) in the 32-bit
// lane of each pixel. Only bits 8-15 of the 16-bit products are kept, and they are exact.
inline __m128i MixQuad(__m128i d, __m128i s, __m128i w32)
{
    const __m128i zero = _mm_setzero_si128();
    // Each weight sits in the low half of its 32-bit lane. Copying it to the high half and then
    // doubling the lane puts it beside all four channels of its pixel.
    const __m128i w16 = _mm_or_si128(w32, _mm_slli_epi32(w32, 16));
    const __m128i wl = _mm_unpacklo_epi32(w16, w16), wh = _mm_unpackhi_epi32(w16, w16);
    const __m128i dl = _mm_unpacklo_epi8(d, zero), dh = _mm_unpackhi_epi8(d, zero);
    const __m128i sl = _mm_unpacklo_epi8(s, zero), sh = _mm_unpackhi_epi8(s, zero);
    // A negative difference wraps modulo 65536 and only the low byte of the sum counts: d 200, s
    // 100, w 128 give -12800, held as 52736, shifted to 206, and 200 + 206 = 406, whose low byte
    // is 150.
    const __m128i rl = _mm_add_epi16(dl, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(sl, dl), wl), 8));
    const __m128i rh = _mm_add_epi16(dh, _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(sh, dh), wh), 8));
    // The pack saturates, so the stray high byte must go first; 406 would otherwise come out as
    // 255 instead of 150.
    const __m128i low = _mm_set1_epi16(0xFF);
    return _mm_packus_epi16(_mm_and_si128(rl, low), _mm_and_si128(rh, low));
}

#if defined(QUARN_BLEND_OCTS)
// Eight pixels at once where the processor has AVX2: each half of the register is the MixQuad
// of its four pixels, with the same exact bits.
__attribute__((target("avx2"))) inline __m256i MixOct(__m256i d, __m256i s, __m256i w32)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i w16 = _mm256_or_si256(w32, _mm256_slli_epi32(w32, 16));
    // The 256-bit unpacks and the final pack work within each 128-bit half, so the pixels return
    // to their own places without a permute.
    const __m256i wl = _mm256_unpacklo_epi32(w16, w16), wh = _mm256_unpackhi_epi32(w16, w16);
    const __m256i dl = _mm256_unpacklo_epi8(d, zero), dh = _mm256_unpackhi_epi8(d, zero);
    const __m256i sl = _mm256_unpacklo_epi8(s, zero), sh = _mm256_unpackhi_epi8(s, zero);
    const __m256i rl = _mm256_add_epi16(dl, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sl, dl), wl), 8));
    const __m256i rh = _mm256_add_epi16(dh, _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_sub_epi16(sh, dh), wh), 8));
    const __m256i low = _mm256_set1_epi16(0xFF);
    return _mm256_packus_epi16(_mm256_and_si256(rl, low), _mm256_and_si256(rh, low));
}

// The alpha blend of the whole groups of eight among the first quads pixels; answers how many
// pixels it took. Eight opaque sources take a shorter form of the same rule: with the weight
// 255, every channel's d + floor((s - d) * 255 / 256) is s, less one where s exceeds d.
__attribute__((target("avx2"))) uint32_t BlendOctsByAlpha(CImVector* dst, const CImVector* src, uint32_t quads)
{
    const __m256i opaque = _mm256_set1_epi32(int32_t(0xFF000000u));
    const __m256i one = _mm256_set1_epi8(1);
    uint32_t i = 0;
    // Since quads is a multiple of four, either none or four of its pixels are left for the
    // caller's next loop.
    for (; i + 8 <= quads; i += 8) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        // testc is true when all eight alpha bytes are 255. The saturating difference is nonzero
        // just where s exceeds d, and min cuts it to 1: s 200 over d 100 gives 199, s 100 over d
        // 200 gives 100.
        const __m256i r = _mm256_testc_si256(s, opaque)
                              ? _mm256_sub_epi8(s, _mm256_min_epu8(_mm256_subs_epu8(s, d), one))
                              : MixOct(d, s, _mm256_srli_epi32(s, 24));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), r);
    }
    return i;
}
#endif

// Every channel of four pixels x * w >> 8 (w 0..256).
inline __m128i ScaleQuad(__m128i s, uint32_t w)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i k = _mm_set1_epi16(int16_t(w));
    // The product is at most 255 * 256 = 65280 and fits 16 unsigned bits, so the shifted channel
    // is at most 255 and the pack needs no mask, unlike in MixQuad.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(s, zero), k), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(s, zero), k), 8);
    return _mm_packus_epi16(lo, hi);
}

inline __m128i Load(const CImVector* p)
{
    // The unaligned form, as a group may start at an address that is no multiple of 16.
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void Store(CImVector* p, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}
#endif

// Pixels that the grouped path of a four-pixel kernel takes: whole groups from the start.
inline uint32_t Quads(uint32_t count)
{
    // 7 gives 4 and 3 gives 0, so a row under four pixels has no groups.
    return count & ~3u;
}

// Pixels that the pair kernels take: pairs from the start, only in lines of three or more.
inline uint32_t Pairs(uint32_t count)
{
    // 7 gives 6 and 3 gives 2, while a row of two has no pairs and goes wholly to the one-by-one
    // rule.
    return count >= 3 ? count & ~1u : 0;
}

// Every channel, alpha included, x * w >> 8 (w 0..256).
inline uint32_t ScaleARGB(uint32_t x, uint32_t w)
{
    constexpr uint32_t m = 0x00FF00FFu;
    // Two channels share each multiplication, with eight free bits above each. Red and blue are
    // shifted down after it; alpha and green are shifted down before it, so their products land in
    // place and need only the mask.
    return (((x & m) * w >> 8) & m) | (((x >> 8) & m) * w & ~m);
}

// Walks the rows of the images' common area from the last to the first.
template <int N, class F>
bool RowsUpward(CImage* const (&images)[N], F f)
{
    CImRows<N> rows(images);
    // An empty common area counts as done, and is tested first so that it answers true without
    // asking whether the rows are valid.
    if (rows.Empty())
        return true;
    if (!rows.IsValid())
        return false;
    for (int32_t y = rows.Height() - 1; y >= 0; --y) {
        if constexpr (N == 1)
            f(rows.Row(0, y), uint32_t(rows.Width()));
        else if constexpr (N == 2)
            f(rows.Row(0, y), rows.Row(1, y), uint32_t(rows.Width()));
        else
            f(rows.Row(0, y), rows.Row(1, y), rows.Row(2, y), uint32_t(rows.Width()));
    }
    return true;
}

} // namespace

// ---- Line kernels ------------------------------------------------------------------------------

void CImageMMX::BlendLineMMX_(uint32_t w, CImVector* line, uint32_t colour, uint32_t count)
{
    CMMXContext context;
    const uint32_t quads = Quads(count);
    uint32_t i = 0;
#if defined(__SSE2__)
    // MixQuad's rule covers weights up to 256. With a larger w, i stays 0 and the next loop takes
    // the whole grouped part.
    if (w <= 256) {
        const __m128i s = _mm_set1_epi32(int32_t(colour)), weight = _mm_set1_epi32(int32_t(w));
        for (; i < quads; i += 4)
            Store(line + i, MixQuad(Load(line + i), s, weight));
    }
#endif
    // Has nothing to do after the vector loop, which leaves i at quads.
    for (; i < quads; ++i)
        line[i] = MixARGB(line[i].Get(), colour, w);
    // With a count of 7, pixels 0 to 3 were mixed as a group and 4 to 6 are blended here.
    for (uint32_t i = quads; i < count; ++i)
        line[i].Blend(w, colour);
}

void CImageMMX::BlendLineMMX_(CImVector* dst, const CImVector* src, uint32_t count)
{
    CMMXContext context;
    const uint32_t quads = Quads(count);
    uint32_t i = 0;
#if defined(QUARN_BLEND_OCTS)
    // With a count of 14, quads is 12: BlendOctsByAlpha takes 8 pixels, the SSE2 loop 4 and
    // Blend255 the last 2.
    if (platform::ProcessorHasAvx2())
        i = BlendOctsByAlpha(dst, src, quads);
#endif
#if defined(__SSE2__)
    for (; i < quads; i += 4) {
        const __m128i s = Load(src + i);
        // The shifted alpha is the weight and cannot pass 255, so w needs no range test here. A
        // clear source has weight 0 and leaves dst as it was.
        Store(dst + i, MixQuad(Load(dst + i), s, _mm_srli_epi32(s, 24)));
    }
#endif
    for (; i < quads; ++i)
        dst[i] = MixARGB(dst[i].Get(), src[i].Get(), src[i].A_());
    for (uint32_t i = quads; i < count; ++i) {
        if (const uint32_t a = src[i].A_())
            dst[i].Blend255(a, src[i].Get());
    }
}

void CImageMMX::BlendLineMMX_(uint32_t w, CImVector* dst, const CImVector* src, uint32_t count)
{
    CMMXContext context;
    const uint32_t pairs = Pairs(count);
    uint32_t i = 0;
#if defined(__SSE2__)
    if (w <= 256) {
        const __m128i weight = _mm_set1_epi32(int32_t(w));
        // pairs need not be a multiple of four, hence the test on i + 4. With a count of 7, four
        // pixels are mixed here, two by MixARGB and one by Blend.
        for (; i + 4 <= pairs; i += 4)
            Store(dst + i, MixQuad(Load(dst + i), Load(src + i), weight));
    }
#endif
    for (; i < pairs; ++i)
        dst[i] = MixARGB(dst[i].Get(), src[i].Get(), w);
    for (uint32_t i = pairs; i < count; ++i)
        dst[i].Blend(w, src[i].Get());
}

void CImageMMX::BlendLineMMX_(uint32_t w, CImVector* out, const CImVector* from, const CImVector* to,
                              uint32_t count)
{
    CMMXContext context;
    const uint32_t pairs = Pairs(count);
    uint32_t i = 0;
#if defined(__SSE2__)
    if (w <= 256) {
        const __m128i weight = _mm_set1_epi32(int32_t(w));
        // Both inputs are loaded before the store, so out may be the same row as from or to.
        for (; i + 4 <= pairs; i += 4)
            Store(out + i, MixQuad(Load(from + i), Load(to + i), weight));
    }
#endif
    for (; i < pairs; ++i)
        out[i] = MixARGB(from[i].Get(), to[i].Get(), w);
    for (uint32_t i = pairs; i < count; ++i) {
        // Blend changes the pixel it is called on, so it works on a copy and from stays as it is.
        CImVector p = from[i];
        p.Blend(w, to[i].Get());
        out[i] = p;
    }
}

void CImageMMX::BlendLineSAMMX_(CImVector* dst, const CImVector* src, uint32_t w, uint32_t count)
{
    CMMXContext context;
    const uint32_t quads = Quads(count);
    uint32_t i = 0;
#if defined(__SSE2__)
    if (w <= 256) {
        // A * w stays below 65536: the 16-bit product of the low halves is exact.
        const __m128i k = _mm_set1_epi32(int32_t(w));
        for (; i < quads; i += 4) {
            const __m128i s = Load(src + i);
            // Alpha 128 with w 128 gives 16384 >> 8 = 64 as the pixel's weight.
            const __m128i weight = _mm_srli_epi32(_mm_mullo_epi16(_mm_srli_epi32(s, 24), k), 8);
            Store(dst + i, MixQuad(Load(dst + i), s, weight));
        }
    }
#endif
    for (; i < quads; ++i)
        dst[i] = MixARGB(dst[i].Get(), src[i].Get(), (src[i].A_() * w) >> 8);
    for (uint32_t i = quads; i < count; ++i) {
        // For w up to 256 the mask changes nothing, as 255 * 256 >> 8 is 255. The source word then
        // carries c as its alpha, whereas the groups above move alpha towards the source's own.
        const uint32_t c = ((src[i].A_() * w) >> 8) & 0xFFu;
        if (c)
            dst[i].Blend255(c, (src[i].Get() & 0xFFFFFFu) | c << 24);
    }
}

void CImageMMX::BlendScaledLineMMX_(CImVector* dst, const CImVector* src, uint32_t w, uint32_t count)
{
    CMMXContext context;
    const uint32_t quads = Quads(count);
    uint32_t i = 0;
#if defined(__SSE2__)
    if (w <= 256) {
        for (; i < quads; i += 4) {
            const __m128i s = Load(src + i);
            // ScaleQuad scales the alpha byte too, but the weight is taken from s before that:
            // with w 128, a source alpha of 200 still blends by 200 while dst's alpha moves
            // towards 100.
            Store(dst + i, MixQuad(Load(dst + i), ScaleQuad(s, w), _mm_srli_epi32(s, 24)));
        }
    }
#endif
    for (; i < quads; ++i)
        dst[i] = MixARGB(dst[i].Get(), ScaleARGB(src[i].Get(), w), src[i].A_());
    for (uint32_t i = quads; i < count; ++i) {
        const uint32_t a = src[i].A_();
        if (!a)
            continue;
        CImVector scaled = src[i];
        scaled.ScaleRGB(w);
        dst[i].Blend255(a, scaled.Get());
    }
}

// ---- Image routines ----------------------------------------------------------------------------

bool CImageMMX::BlendIVsMMX(uint32_t w, CImage* image, uint32_t colour)
{
    if (w == 0)
        return true;
    if (w >= 256)
        return image->SetIVs(colour);
    // Held across all rows. The kernel makes a context of its own for each row, and without this
    // one the counter could drop to 0, and EMMS run, after every row.
    CMMXContext context;
    return RowsUpward<1>({image}, [w, colour](CImVector* row, uint32_t n) { BlendLineMMX_(w, row, colour, n); });
}

bool CImageMMX::BlendIVsMMX(CImage* dst, CImage* src)
{
    CMMXContext context;
    return RowsUpward<2>({dst, src}, [](CImVector* d, CImVector* s, uint32_t n) { BlendLineMMX_(d, s, n); });
}

bool CImageMMX::BlendIVsMMX(uint32_t w, CImage* dst, CImage* src)
{
    if (w == 0)
        return true;
    if (w == 127)
        return dst->BlendIVs50(src);
    // A group with weight 255 falls one short where the source is higher (200 over 100 gives 199),
    // so it takes the copy to reach the source itself.
    if (w >= 255)
        return dst->CopyIVs(src);
    CMMXContext context;
    return RowsUpward<2>({dst, src}, [w](CImVector* d, CImVector* s, uint32_t n) { BlendLineMMX_(w, d, s, n); });
}

bool CImageMMX::BlendIVsMMX(uint32_t w, CImage* dst, CImage* a, CImage* b, uint32_t* field)
{
    // The two copies write the whole area even when field is set, and like the empty and invalid
    // cases below they return before *field is counted on.
    if (w == 0)
        return dst->CopyIVs(a);
    if (w >= 255)
        return dst->CopyIVs(b);
    CMMXContext context;
    CImage* const images[3] = {dst, a, b};
    CImRows<3> rows(images);
    if (rows.Empty())
        return true;
    if (!rows.IsValid())
        return false;
    int32_t y = rows.Height() - 1;
    int32_t step = 1;
    if (field) {
        // Successive calls with one counter fill alternate rows: of five rows, an even count
        // writes 4, 2, 0 and an odd one 3, 1. With a single row and an odd count y starts at -1
        // and nothing is written.
        const uint32_t k = (*field)++;
        y -= int32_t(k & 1);
        step = 2;
    }
    for (; y >= 0; y -= step)
        BlendLineMMX_(w, rows.Row(0, y), rows.Row(1, y), rows.Row(2, y), uint32_t(rows.Width()));
    return true;
}

bool CImageMMX::BlendScaledAlphaIVsMMX(uint32_t w, CImage* dst, CImage* src)
{
    if (w == 0)
        return true;
    // At 256 the weight (A * w) >> 8 is A itself, so the alpha blend gives the same pixels.
    if (w == 256)
        return BlendIVsMMX(dst, src);
    CMMXContext context;
    return RowsUpward<2>({dst, src}, [w](CImVector* d, CImVector* s, uint32_t n) { BlendLineSAMMX_(d, s, w, n); });
}

bool CImageMMX::BlendScaledIVsMMX(uint32_t w, CImage* dst, CImage* src)
{
    if (w == 0)
        return true;
    if (w == 256)
        return BlendIVsMMX(dst, src);
    CMMXContext context;
    return RowsUpward<2>({dst, src},
                         [w](CImVector* d, CImVector* s, uint32_t n) { BlendScaledLineMMX_(d, s, w, n); });
}
