/*
 * Packs float colours into target pixels, blends and dithers 16-bit ones, and supplies small
 * vector and rounding helpers. Packing for 16 bits reads the process-wide layout at the time of
 * the call, so pixels made before a layout change do not match later ones.
 */
#include "plugins/terrainsaver/render/PixelUtils.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/SpanRoutines.h"

#include <cmath>
#include <initializer_list>

bool IsCounterClockwise(const CPB_Point3d& p0, const CPB_Point3d& p1, const CPB_Point3d& p2)
{
    const float a = p1.y - p2.y, b = p0.x - p1.x, c = p0.y - p1.y, d = p1.x - p2.x;
    // The points (0,0), (1,0), (1,1) give 1 and count as counter-clockwise, which is the sense
    // with y pointing up.
    return a * b - c * d > 0;
}

int32_t CPB_ColourByte(float c)
{
    // Written as a negated test so that NaN ends as 0 too.
    if (!(c > 0))
        return 0;
    const int32_t c16 = c >= 1.0f ? 65536 : CPB_RoundScaled_(c, 65536.0);
    return c16 >= 65536 ? 255 : c16 < 0 ? 0 : c16 >> 8;
}

int32_t PixelFromColour(const CPB_PixelDesc& target, const float* colour)
{
    const int32_t r = CPB_ColourByte(colour[0]), g = CPB_ColourByte(colour[1]), b = CPB_ColourByte(colour[2]);
    if (target.bitsPerPixel == 32)
        return int32_t(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    if (target.bitsPerPixel == 16) {
        const CPB_Layout16& layout = CPB_Get16BitLayout();
        return (r >> 3) << layout.redShift | (g >> 3) << layout.greenShift | (b >> 3);
    }
    return 0;
}

uint32_t Blend555(uint32_t a, uint32_t b, uint32_t w)
{
    if (w == 0)
        return b;
    if (w >= 31)
        return a;
    uint32_t out = 0;
    for (int shift : {10, 5, 0}) {
        const int32_t ca = int32_t((a >> shift) & 31), cb = int32_t((b >> shift) & 31);
        // floor makes falling channels round away from b: with w 15, 5 towards 0 gives 5 +
        // floor(-2.5) = 2, and 0 towards 5 gives 2 as well.
        const int32_t c = cb + int32_t(std::floor(double(ca - cb) * double(w + 1) / 32.0));
        out |= uint32_t(c) << shift;
    }
    return out;
}

CPB_Point3d* VectorDifference(CPB_Point3d* out, const CPB_Point3d& a, const CPB_Point3d& b)
{
    *out = {a.x - b.x, a.y - b.y, a.z - b.z};
    return out;
}

int32_t RoundToInt16(double x)
{
    if (std::fabs(x) < 24000.0)
        return CPB_Floor16_16(x);
    // NaN, infinities and magnitudes from 2.0e9 up become 0, because converting an out-of-range
    // double to int is undefined.
    return std::isfinite(x) && std::fabs(x) < 2.0e9 ? int32_t(x) : 0;
}

uint32_t DitherPack16(int32_t x, int32_t y, uint32_t red, uint32_t green, uint32_t blue, int shift)
{
    const uint32_t d = uint32_t(kCPB_DitherTable[y & 3][x & 3]);
    const CPB_Layout16& layout = CPB_Get16BitLayout();
    // The sums are not limited: channel plus d must stay below 32 << shift, or the carry spills
    // into the neighbouring field.
    return ((red + d) >> shift) << layout.redShift | ((green + d) >> shift) << layout.greenShift | ((blue + d) >> shift);
}
