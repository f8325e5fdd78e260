// The whole-area filters of CImage: the binomial blurs with their line kernels and converters,
// the median filter and gamma correction.
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/SpoolTable.h"
#include "fulcrum/imaging/ImVector64.h"

#include <algorithm>
#include <cmath>

// Blur buffers may also be kept in spool tables.
template class CSpoolTableT<CImVector64>;

namespace {

// ---- Three-tap filtering on packed 16-bit channel pairs -------------------------------------
// A word of two 16-bit channels is spread into two 32-bit lanes of a 64-bit word, so that the
// sum of four taps cannot carry from one channel into the other.
constexpr uint64_t kLaneMask = 0x0000FFFF0000FFFFull;

inline uint64_t Spread(uint32_t w)
{
    return uint64_t(w >> 16) << 32 | (w & 0xFFFFu);
}

inline uint32_t Gather(uint64_t v)
{
    return uint32_t(v >> 32) << 16 | uint32_t(v & 0xFFFFu);
}

// (before + 2 x + after + bias) / 4 in each channel of a word.
inline uint32_t Tap3(uint32_t before, uint32_t x, uint32_t after, uint64_t bias)
{
    return Gather(((Spread(before) + 2 * Spread(x) + Spread(after) + bias) >> 2) & kLaneMask);
}

enum class EChannels { kAll, kRGB, kA };

// The three-tap result for the selected channels; the others keep x's values.
template <EChannels kWhich>
inline CImVector64 Tapped(CImVector64 before, CImVector64 x, CImVector64 after, uint64_t bias)
{
    uint32_t ar = Tap3(before.AR_(), x.AR_(), after.AR_(), bias);
    uint32_t gb = Tap3(before.GB_(), x.GB_(), after.GB_(), bias);
    if constexpr (kWhich == EChannels::kRGB)
        ar = (x.AR_() & 0xFFFF0000u) | (ar & 0xFFFFu);
    if constexpr (kWhich == EChannels::kA) {
        ar = (ar & 0xFFFF0000u) | (x.AR_() & 0xFFFFu);
        gb = x.GB_();
    }
    return CImVector64(ar, gb);
}

// Lines are kept interleaved in groups of K (element j of line k at [j K + k]), so that K
// columns of an image are read and filtered side by side.
//
// One class of a pass: elements first[0], first[stride], ... of each line filtered against
// their values from before the pass; the first element goes without the rounding bias.
template <EChannels kWhich, uint32_t K>
void FilterClass(CImVector64* first, uint32_t n, uint32_t stride, const CImVector64* before, const CImVector64* after)
{
    CImVector64 prev[K];
    std::copy(before, before + K, prev);
    uint64_t bias = 0;
    const size_t jump = size_t(stride) * K;
    CImVector64* p = first;
    for (uint32_t j = 0; j < n; ++j, p += jump) {
        const CImVector64* next = j + 1 < n ? p + jump : after;
        for (uint32_t k = 0; k < K; ++k) {
            const CImVector64 x = p[k];
            p[k] = Tapped<kWhich>(prev[k], x, next[k], bias);
            prev[k] = x;
        }
        bias = 0x0000000200000002ull;
    }
}

// Passes at strides min(radius, n - 1), then halving (rounded up) down to 1. Without wrap the
// line's ends from the start of the pass stand outside every class; with wrap, class i has the
// element (i - c) mod n before it and its own first element after it, as they are at its turn.
template <EChannels kWhich, uint32_t K>
void ScanLines(CImVector64* lines, uint32_t n, uint32_t radius, bool wrap)
{
    if (n < 2 || radius == 0)
        return;
    uint32_t c = std::min(radius, n - 1);
    CImVector64 before[K], after[K];
    for (;;) {
        std::copy(lines, lines + K, before);
        std::copy(lines + size_t(n - 1) * K, lines + size_t(n) * K, after);
        for (uint32_t i = 0; i < c; ++i) {
            if (wrap) {
                std::copy(lines + size_t(i + n - c) * K, lines + size_t(i + n - c + 1) * K, before);
                std::copy(lines + size_t(i) * K, lines + size_t(i + 1) * K, after);
            }
            FilterClass<kWhich, K>(lines + size_t(i) * K, (n - i + c - 1) / c, c, before, after);
        }
        if (c == 1)
            break;
        c = (c + 1) / 2;
    }
}

// Columns are blurred this many side by side.
constexpr uint32_t kColumnGroup = 8;

using CvtInT = void (*)(const CImVector*, CImVector64*, uint32_t, uint32_t);
using CvtOutT = void (*)(const CImVector64*, CImVector*, uint32_t, uint32_t);
using ScanT = void (*)(CImVector64*, uint32_t, uint32_t, bool);

struct SBlurPass {
    uint32_t radius;
    CvtInT in;
    CvtOutT out;
};

// One channel selection's kernel, for single lines and for groups of columns.
struct SBlurKernel {
    ScanT line;
    ScanT columns;
};

} // namespace

// ---- Line kernels ------------------------------------------------------------------------------

void CImage::Blur64Scan_(CImVector64* first, uint32_t n, uint32_t stride, CImVector64 before, CImVector64 after)
{
    FilterClass<EChannels::kAll, 1>(first, n, stride, &before, &after);
}

void CImage::Blur64ScanRGB_(CImVector64* first, uint32_t n, uint32_t stride, CImVector64 before,
                            CImVector64 after)
{
    FilterClass<EChannels::kRGB, 1>(first, n, stride, &before, &after);
}

void CImage::Blur64ScanA_(CImVector64* first, uint32_t n, uint32_t stride, CImVector64 before, CImVector64 after)
{
    FilterClass<EChannels::kA, 1>(first, n, stride, &before, &after);
}

void CImage::Blur64Scan(CImVector64* line, uint32_t n, uint32_t radius, bool wrap)
{
    ScanLines<EChannels::kAll, 1>(line, n, radius, wrap);
}

void CImage::Blur64ScanRGB(CImVector64* line, uint32_t n, uint32_t radius, bool wrap)
{
    ScanLines<EChannels::kRGB, 1>(line, n, radius, wrap);
}

void CImage::Blur64ScanA(CImVector64* line, uint32_t n, uint32_t radius, bool wrap)
{
    ScanLines<EChannels::kA, 1>(line, n, radius, wrap);
}

// ---- Converters ----------------------------------------------------------------------------------

void CImage::BlurCvt32to64S(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, src += step) {
        const uint32_t a = src->A_();
        dst[i] = CImVector64(a * 257 << 16 | src->R_() * a, src->G_() * a << 16 | src->B_() * a);
    }
}

void CImage::BlurCvt64Sto32(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step)
{
    // A reciprocal of alpha in 2^31 units, kept while alpha stays the same; the products wrap
    // as 32-bit words.
    uint32_t alpha = 0, k = 0;
    for (uint32_t i = 0; i < n; ++i, dst += step) {
        const uint32_t a16 = src[i].A_();
        if (a16 != alpha) {
            alpha = a16;
            k = a16 >= 256 ? 0x80000000u / a16 : 0;
        }
        auto colour = [k](uint32_t c16) { return ((k * c16 + (7u << 20)) >> 23) & 0xFFu; };
        *dst = CImVector(imchan::Pack(a16 >> 8, colour(src[i].R_()), colour(src[i].G_()), colour(src[i].B_())));
    }
}

void CImage::BlurCvt32to64(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, src += step)
        dst[i] = CImVector64(*src);
}

void CImage::BlurCvt64to32(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, dst += step)
        *dst = CImVector(src[i]);
}

void CImage::BlurCvt32to64RGB(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, src += step)
        dst[i] = CImVector64(CImVector(src->GetRGB()));
}

void CImage::BlurCvt64to32RGB(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, dst += step)
        dst->SetRGB(CImVector(src[i]).GetRGB());
}

void CImage::BlurCvt32to64A(const CImVector* src, CImVector64* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, src += step)
        dst[i] = CImVector64(src->A_() * 257 << 16, 0);
}

void CImage::BlurCvt64to32A(const CImVector64* src, CImVector* dst, uint32_t n, uint32_t step)
{
    for (uint32_t i = 0; i < n; ++i, dst += step)
        dst->SetA(uint8_t(src[i].A_() >> 8));
}

// ---- Blurs -----------------------------------------------------------------------------------------

namespace {

// Rows with the first pass, then columns with the second; a radius of 0 skips its direction.
bool BlurArea(CImage* image, const SBlurPass& rows, const SBlurPass& columns, bool wrap, const SBlurKernel& kernel)
{
    const CiRect area = image->ActiveArea();
    if (area.Empty() || (rows.radius == 0 && columns.radius == 0))
        return true;
    CImNavigator nav(image, &area, true);
    if (!nav.IsValid())
        return false;
    const uint32_t width = uint32_t(nav.TotalX()), height = uint32_t(nav.TotalY());
    const uint64_t elements = std::max<uint64_t>(width, uint64_t(height) * kColumnGroup);
    if (elements * sizeof(CImVector64) > 0xFFFFFFF0u)
        return false;
    CMemBlockT<CImVector64> buffer(CMemPool::Objects(), uint32_t(elements), false);
    if (!buffer.IsValid())
        return false;
    CImVector64* line = buffer.Get();
    if (rows.radius > 0) {
        for (uint32_t y = 0; y < height; ++y) {
            CImVector* row = nav.AtAbs(0, int32_t(y));
            rows.in(row, line, width, 1);
            kernel.line(line, width, rows.radius, wrap);
            rows.out(line, row, width, 1);
        }
    }
    if (columns.radius > 0) {
        // Groups of columns are read and written along the rows; the rest one at a time.
        uint32_t x = 0;
        for (; x + kColumnGroup <= width; x += kColumnGroup) {
            for (uint32_t y = 0; y < height; ++y)
                columns.in(nav.AtAbs(int32_t(x), int32_t(y)), line + size_t(y) * kColumnGroup, kColumnGroup, 1);
            kernel.columns(line, height, columns.radius, wrap);
            for (uint32_t y = 0; y < height; ++y)
                columns.out(line + size_t(y) * kColumnGroup, nav.AtAbs(int32_t(x), int32_t(y)), kColumnGroup, 1);
        }
        const uint32_t step = nav.R_() / sizeof(CImVector);
        for (; x < width; ++x) {
            CImVector* column = nav.AtAbs(int32_t(x), 0);
            columns.in(column, line, height, step);
            kernel.line(line, height, columns.radius, wrap);
            columns.out(line, column, height, step);
        }
    }
    return true;
}

} // namespace

bool CImage::BlurIVs(uint32_t hRadius, uint32_t vRadius, bool wrap)
{
    // Colour is blurred premultiplied by alpha; between the two directions the premultiplied
    // values stay in the image, truncated to 8 bits.
    const bool both = hRadius > 0 && vRadius > 0;
    const SBlurPass rows{hRadius, &BlurCvt32to64S, both ? &BlurCvt64to32 : &BlurCvt64Sto32};
    const SBlurPass columns{vRadius, both ? &BlurCvt32to64 : &BlurCvt32to64S, &BlurCvt64Sto32};
    return BlurArea(this, rows, columns, wrap, {&Blur64Scan, &ScanLines<EChannels::kAll, kColumnGroup>});
}

bool CImage::BlurIVsRGB(uint32_t hRadius, uint32_t vRadius, bool wrap)
{
    const SBlurPass rows{hRadius, &BlurCvt32to64RGB, &BlurCvt64to32RGB};
    const SBlurPass columns{vRadius, &BlurCvt32to64RGB, &BlurCvt64to32RGB};
    return BlurArea(this, rows, columns, wrap, {&Blur64ScanRGB, &ScanLines<EChannels::kRGB, kColumnGroup>});
}

bool CImage::BlurIVsA(uint32_t hRadius, uint32_t vRadius, bool wrap)
{
    const SBlurPass rows{hRadius, &BlurCvt32to64A, &BlurCvt64to32A};
    const SBlurPass columns{vRadius, &BlurCvt32to64A, &BlurCvt64to32A};
    return BlurArea(this, rows, columns, wrap, {&Blur64ScanA, &ScanLines<EChannels::kA, kColumnGroup>});
}

// ---- Median ----------------------------------------------------------------------------------------

namespace {

// Counts of one channel's samples on four levels in one table of 256: the counter at i holds
// the samples in [i, i + s), s = 64, 16, 4 or 1 by the largest of those that divides i. The
// first sub-range of a range shares the range's index: its count is never stored, only derived.
class CLevelHistogram {
public:
    void Add(uint32_t v, uint16_t k)
    {
        const uint32_t i64 = v & 0xC0u, i16 = v & 0xF0u, i4 = v & 0xFCu;
        counts_[i64] = uint16_t(counts_[i64] + k);
        if (i16 != i64)
            counts_[i16] = uint16_t(counts_[i16] + k);
        if (i4 != i16)
            counts_[i4] = uint16_t(counts_[i4] + k);
        if (v != i4)
            counts_[v] = uint16_t(counts_[v] + k);
    }
    void Remove(uint32_t v) { Add(v, uint16_t(0xFFFFu)); }

    // The rank-th largest sample (rank from 1).
    uint32_t Largest(uint32_t rank) const
    {
        uint32_t base = 0;
        for (uint32_t size = 64; size > 0; size >>= 2) {
            uint32_t j = 3;
            for (; j > 0; --j) {
                const uint32_t count = counts_[base + j * size];
                if (rank <= count)
                    break;
                rank -= count;
            }
            base += j * size;
        }
        return base;
    }

private:
    uint16_t counts_[256] = {};
};

// Red, green and blue counted together.
struct SWindow {
    CLevelHistogram r, g, b;

    void Add(uint32_t p)
    {
        r.Add(CImVector::R_(p), 1);
        g.Add(CImVector::G_(p), 1);
        b.Add(CImVector::B_(p), 1);
    }
    void Exchange(uint32_t leaving, uint32_t entering)
    {
        if (leaving == entering)
            return;
        r.Remove(CImVector::R_(leaving));
        g.Remove(CImVector::G_(leaving));
        b.Remove(CImVector::B_(leaving));
        Add(entering);
    }
};

} // namespace

bool CImage::Median(CImage* source, float radius, const CiRect* area)
{
    const float rounded = radius + 0.5f;
    if (!(rounded >= 1.0f))
        return true;
    const int32_t r = rounded >= 128.0f ? 127 : int32_t(rounded);
    if (!source)
        return false;

    // A rectangle is clipped to each image, so that neither is read or written outside.
    CiRect srcArea = area ? CiRect::Intersection(*area, source->TotalArea()) : source->ActiveArea();
    CiRect dstArea = area ? CiRect::Intersection(*area, TotalArea()) : ActiveArea();
    if (srcArea.Empty())
        srcArea = CiRect();
    if (dstArea.Empty())
        dstArea = CiRect();
    CImNavigator src(source, &srcArea, false);
    CImNavigator dst(this, &dstArea, true);
    if (!src.IsValid() || !dst.IsValid())
        return false;
    const int32_t width = src.TotalX(), height = src.TotalY();
    if (std::min(width, height) < 2 * r + 2)
        return true;

    const int32_t outWidth = std::min(width, dst.TotalX()), outHeight = std::min(height, dst.TotalY());
    const uint32_t rank = (uint32_t(2 * r + 1) * uint32_t(2 * r + 1) + 1) / 2;
    auto at = [&](int32_t x, int32_t y) {
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return src.AtAbs(x, y)->Get();
    };

    SWindow window;
    for (int32_t dy = -r; dy <= r; ++dy)
        for (int32_t dx = -r; dx <= r; ++dx)
            window.Add(at(dx, dy));

    // Down the even columns, up the odd ones; each step trades one row or column of the window.
    for (int32_t x = 0;;) {
        const bool down = (x & 1) == 0;
        for (int32_t i = 0; i < height; ++i) {
            const int32_t y = down ? i : height - 1 - i;
            if (x < outWidth && y < outHeight)
                *dst.AtAbs(x, y) = CImVector(0xFF000000u | window.r.Largest(rank) << 16 |
                                             window.g.Largest(rank) << 8 | window.b.Largest(rank));
            if (i + 1 == height)
                break;
            const int32_t leaving = down ? y - r : y + r, entering = down ? y + 1 + r : y - 1 - r;
            for (int32_t dx = -r; dx <= r; ++dx)
                window.Exchange(at(x + dx, leaving), at(x + dx, entering));
        }
        if (++x == width)
            break;
        const int32_t y = down ? height - 1 : 0;
        for (int32_t dy = -r; dy <= r; ++dy)
            window.Exchange(at(x - 1 - r, y + dy), at(x + r, y + dy));
    }
    return true;
}

// ---- Gamma -----------------------------------------------------------------------------------------

thread_local uint8_t CImage::gtable[256] = {};
thread_local float CImage::gcurrent = 1.0f;

void CImage::ComputeGamma(float gamma)
{
    if (gamma == gcurrent)
        return;
    const double exponent = 1.0 / double(gamma);
    float u = 0.0f;
    for (int i = 0; i < 256; ++i) {
        const double v = std::pow(double(u), exponent) * 255.0 + 0.5;
        gtable[i] = !(v >= 0.0) ? 0 : (v >= 255.0 ? 255 : uint8_t(v));
        u += 0.003921568859368563f;
    }
    gcurrent = gamma;
}

bool CImage::GammaCorrect(float gamma)
{
    if (gamma == 1.0f)
        return true;
    ComputeGamma(gamma);
    const CiRect area = ActiveArea();
    if (area.Empty())
        return true;
    CImNavigator nav(this, &area, true);
    if (!nav.IsValid())
        return false;
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX(); ++x) {
            const uint32_t p = row[x];
            row[x] = CImVector(imchan::Pack(p >> 24, gtable[CImVector::R_(p)], gtable[CImVector::G_(p)],
                                            gtable[CImVector::B_(p)]));
        }
    }
    return true;
}

void CImage::GammaCorrect(float gamma, CImVector& colour)
{
    if (gamma == 1.0f)
        return;
    ComputeGamma(gamma);
    const uint32_t p = colour;
    colour = CImVector(imchan::Pack(p >> 24, gtable[CImVector::R_(p)], gtable[CImVector::G_(p)], gtable[CImVector::B_(p)]));
}
