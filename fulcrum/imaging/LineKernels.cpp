/*
 * Resamples and warps 32-bit pixels line by line or tile by tile. Apart from TransLineBlend, the
 * public kernels test one process-wide switch and pass their work to a grouped or a plain worker.
 * Positions travel as fixed-point numbers: the whole part picks a pixel, the eight bits below it
 * become a blend weight, and up to four neighbours are mixed. The grouped sampling workers call
 * the plain ones, whereas LiquidBlend has two separate computations.
 */
#include "fulcrum/imaging/LineKernels.h"

#include "fulcrum/imaging/ChannelMath.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

// Definition order matters: hasmmx copies hasmmx_, and these statics are initialized from top to
// bottom. hasmmx_ keeps the processor's answer so that EnableMMX can bring it back after
// DisableMMX.
uint8_t mmx64::hasmmx_ = mmx64::HasMMX_() ? 1 : 0;
uint8_t mmx64::hasmmx = mmx64::hasmmx_;
uint32_t* mmx64::regmem = nullptr;
mmx64* mmx64::mmx = reinterpret_cast<mmx64*>(&mmx64::regmem);

namespace {

using imchan::MixARGB;

inline const CImVector* Below(const CImVector* p, uint32_t rowBytes)
{
    // rowBytes counts bytes, so the step goes through a byte pointer; added to a CImVector pointer
    // it would move four times too far.
    return reinterpret_cast<const CImVector*>(reinterpret_cast<const uint8_t*>(p) + rowBytes);
}

inline int32_t LineKernelsClamp(int32_t v, int32_t lo, int32_t hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

bool mmx64::HasMMX_()
{
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // CPUID leaf 1 reports feature bits in EDX, bit 23 being MMX; the call answers 0 when the
    // processor lacks the leaf.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx))
        return false;
    return (edx & (1u << 23)) != 0;
#else
    return false;
#endif
}

// fx and fy are taken as given; the callers here mask them to 0..255. The across blends come
// before the one down, and since each rounds down, swapping that order could change a channel's
// lowest bit.
CImVector mmx64::Bilinear(const CImVector* p00, uint32_t rowBytes, uint32_t fx, uint32_t fy)
{
    const uint32_t a = p00->Get();
    const uint32_t top = fx ? MixARGB(a, p00[1].Get(), fx) : a;
    if (!fy)
        return CImVector(top);
    const CImVector* q00 = Below(p00, rowBytes);
    const uint32_t c = q00->Get();
    const uint32_t bottom = fx ? MixARGB(c, q00[1].Get(), fx) : c;
    return CImVector(MixARGB(top, bottom, fy));
}

// ---- Sampling along lines ----------------------------------------------------------------------

void mmx64::BiLine(const CImVector* top, const CImVector* bottom, uint32_t fy, uint32_t x, uint32_t dx,
                   CImVector* out, uint32_t count)
{
    if (hasmmx)
        BiLineMMX_(top, bottom, fy, x, dx, out, count);
    else
        BiLineCPP_(top, bottom, fy, x, dx, out, count);
}

void mmx64::BiLineCPP_(const CImVector* top, const CImVector* bottom, uint32_t fy, uint32_t x, uint32_t dx,
                       CImVector* out, uint32_t count)
{
    // Reduced to eight bits, so 256 acts as 0 and samples the top row alone.
    fy &= 0xFFu;
    for (uint32_t i = 0; i < count; ++i, x += dx) {
        // For x = 0x18000 the column is 1 and fx is 128, halfway between pixels 1 and 2.
        const uint32_t c = x >> 16, fx = (x >> 8) & 0xFFu;
        uint32_t t = top[c].Get();
        if (fx)
            t = MixARGB(t, top[c + 1].Get(), fx);
        if (fy) {
            uint32_t b = bottom[c].Get();
            if (fx)
                b = MixARGB(b, bottom[c + 1].Get(), fx);
            t = MixARGB(t, b, fy);
        }
        out[i] = t;
    }
}

void mmx64::BiLineMMX_(const CImVector* top, const CImVector* bottom, uint32_t fy, uint32_t x, uint32_t dx,
                       CImVector* out, uint32_t count)
{
    BiLineCPP_(top, bottom, fy, x, dx, out, count);
}

void mmx64::TransLine(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v, uint32_t du,
                      uint32_t dv, uint32_t n)
{
    if (hasmmx)
        TransLineMMX_(out, source, rowBytes, u, v, du, dv, n);
    else
        TransLineCPP_(out, source, rowBytes, u, v, du, dv, n);
}

void mmx64::TransLineCPP_(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                          uint32_t du, uint32_t dv, uint32_t n)
{
    for (uint32_t i = 0; i <= n; ++i, u += du, v += dv) {
        // The row is widened to size_t before multiplying, so large images do not wrap on 64-bit
        // hosts. For u = 0x1800 the column is 1 and the weight 128.
        const CImVector* p =
            reinterpret_cast<const CImVector*>(source + size_t(v >> 12) * rowBytes + size_t(u >> 12) * 4);
        out[i] = Bilinear(p, rowBytes, (u >> 4) & 0xFFu, (v >> 4) & 0xFFu);
        // Leaving before the increment matters when n is the largest uint32_t: i would wrap to 0
        // and the loop would not end.
        if (i == n)
            break;
    }
}

void mmx64::TransLineMMX_(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                          uint32_t du, uint32_t dv, uint32_t n)
{
    TransLineCPP_(out, source, rowBytes, u, v, du, dv, n);
    EMMS();
}

void mmx64::TransLineBlend(CImVector* out, const uint8_t* source, uint32_t rowBytes, uint32_t u, uint32_t v,
                           uint32_t du, uint32_t dv, uint32_t n)
{
    for (uint32_t i = 0; i <= n; ++i, u += du, v += dv) {
        const CImVector* p =
            reinterpret_cast<const CImVector*>(source + size_t(v >> 12) * rowBytes + size_t(u >> 12) * 4);
        const CImVector s = Bilinear(p, rowBytes, (u >> 4) & 0xFFu, (v >> 4) & 0xFFu);
        // A sample with zero alpha leaves the pixel beneath as it is.
        if (s.A_())
            out[i].Blend255(s.A_(), s.Get());
        if (i == n)
            break;
    }
}

// ---- Warping -------------------------------------------------------------------------------------

void mmx64::LiquidTileAAI(uint32_t stride, CImVector* out, const CImVector* source, uint32_t tileRow,
                          uint32_t tileColumn, uint32_t height, const int32_t* grid, uint32_t gridStride)
{
    if (hasmmx)
        LiquidTileAAIMMX_(stride, out, source, tileRow, tileColumn, height, grid, gridStride);
    else
        LiquidTileAAICPP_(stride, out, source, tileRow, tileColumn, height, grid, gridStride);
}

void mmx64::LiquidTileAAICPP_(uint32_t stride, CImVector* out, const CImVector* source, uint32_t tileRow,
                              uint32_t tileColumn, uint32_t height, const int32_t* grid, uint32_t gridStride)
{
    // Corners in 1/256 pixel, clamped so that every 2x2 block read stays in the source (a source
    // one pixel wide or high clamps to its only column or row, read with weight 0 across).
    const int32_t ox = int32_t(tileColumn) * 1024, oy = int32_t(tileRow) * 1024;
    // With stride 8 the limit is 1791, column 6 with weight 255, so the right neighbour is column
    // 7, the last one.
    const int32_t maxX = stride > 1 ? int32_t(256 * stride - 257) : 0;
    const int32_t maxY = height > 1 ? int32_t(256 * height - 257) : 0;
    // gridStride counts int32_t entries, not pairs. Entries 0 and 1 are x and y of the left
    // corner, 2 and 3 those of the right corner.
    const int32_t* g2 = grid + gridStride;
    const int32_t cx[4] = {LineKernelsClamp(grid[0] + ox, 0, maxX), LineKernelsClamp(grid[2] + ox + 1024, 0, maxX),
                           LineKernelsClamp(g2[0] + ox, 0, maxX), LineKernelsClamp(g2[2] + ox + 1024, 0, maxX)};
    const int32_t cy[4] = {LineKernelsClamp(grid[1] + oy, 0, maxY), LineKernelsClamp(grid[3] + oy, 0, maxY),
                           LineKernelsClamp(g2[1] + oy + 1024, 0, maxY), LineKernelsClamp(g2[3] + oy + 1024, 0, maxY)};
    const uint32_t rowBytes = stride * 4;
    // Sixteenths of the corners' weighted sum: the interpolation in quarter steps down and across
    // is exact in integers, and the positions (never negative) are the sums >> 4.
    for (int32_t j = 0; j < 4; ++j) {
        for (int32_t k = 0; k < 4; ++k) {
            // The four weights add up to 16. At j = 1, k = 1 they are 9, 3, 3 and 1; without
            // displacement or clamping, tile (0, 0) gives x = (1024 * 3 + 1024 * 1) >> 4 = 256,
            // exactly column 1.
            const int32_t w00 = (4 - j) * (4 - k), w10 = (4 - j) * k, w01 = j * (4 - k), w11 = j * k;
            const int32_t x = (cx[0] * w00 + cx[1] * w10 + cx[2] * w01 + cx[3] * w11) >> 4;
            const int32_t y = (cy[0] * w00 + cy[1] * w10 + cy[2] * w01 + cy[3] * w11) >> 4;
            const CImVector* p = source + size_t(y >> 8) * stride + size_t(x >> 8);
            out[size_t(j) * stride + size_t(k)] = Bilinear(p, rowBytes, uint32_t(x) & 0xFFu, uint32_t(y) & 0xFFu);
        }
    }
}

void mmx64::LiquidTileAAIMMX_(uint32_t stride, CImVector* out, const CImVector* source, uint32_t tileRow,
                              uint32_t tileColumn, uint32_t height, const int32_t* grid, uint32_t gridStride)
{
    LiquidTileAAICPP_(stride, out, source, tileRow, tileColumn, height, grid, gridStride);
}

void mmx64::LiquidBlend(const C2iVector* v1, const C2iVector* v2, const C2iVector* v3, const C2iVector* v4,
                        C2iVector* out, int32_t a, int32_t b, int32_t c, int32_t d, uint32_t count)
{
    if (hasmmx)
        LiquidBlendMMX_(v1, v2, v3, v4, out, a, b, c, d, count);
    else
        LiquidBlendCPP_(v1, v2, v3, v4, out, a, b, c, d, count);
}

void mmx64::LiquidBlendCPP_(const C2iVector* v1, const C2iVector* v2, const C2iVector* v3, const C2iVector* v4,
                            C2iVector* out, int32_t a, int32_t b, int32_t c, int32_t d, uint32_t count)
{
    // Summed in 64 bits so that large displacements do not overflow; the shift rounds down, so a
    // sum of -1 gives -1, not 0.
    auto sum = [=](int32_t p, int32_t q, int32_t r, int32_t s) {
        return int32_t((int64_t(a) * p + int64_t(b) * q + int64_t(c) * r + int64_t(d) * s) >> 8);
    };
    for (uint32_t i = 0; i < count; ++i)
        out[i] = C2iVector(sum(v1[i].x, v2[i].x, v3[i].x, v4[i].x), sum(v1[i].y, v2[i].y, v3[i].y, v4[i].y));
}

void mmx64::LiquidBlendMMX_(const C2iVector* v1, const C2iVector* v2, const C2iVector* v3, const C2iVector* v4,
                            C2iVector* out, int32_t a, int32_t b, int32_t c, int32_t d, uint32_t count)
{
    const int32_t wa = int16_t(a), wb = int16_t(b), wc = int16_t(c), wd = int16_t(d);
    // The shift turns 1/256 pixel into 1/4 pixel, and the cast wraps values beyond about 8192
    // pixels. A v of 100 becomes 1; with weight 256 and the others 0 the result is 256 >> 2 = 64,
    // where the plain form gives 100.
    auto lane = [](int32_t v) { return int32_t(int16_t(v >> 6)); };
    auto sum = [=](int32_t p, int32_t q, int32_t r, int32_t s) {
        // One product fits in int32_t but the sum of four may not; adding as uint32_t makes the
        // wrap well defined.
        const uint32_t total = uint32_t(wa * lane(p)) + uint32_t(wb * lane(q)) + uint32_t(wc * lane(r)) +
                               uint32_t(wd * lane(s));
        return int32_t(total) >> 2;
    };
    for (uint32_t i = 0; i < count; ++i)
        out[i] = C2iVector(sum(v1[i].x, v2[i].x, v3[i].x, v4[i].x), sum(v1[i].y, v2[i].y, v3[i].y, v4[i].y));
}
