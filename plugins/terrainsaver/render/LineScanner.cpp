/*
 * Draws lines and dots into a 32- or 16-bit target, with optional depth test, smoothing,
 * interpolated colour or texture. A line is clipped as floats together with its attributes,
 * ordered along its longer axis, converted to 16.16 positions and 9.23 depths, and passed to a
 * rasterizer template built per axis and pixel size. Smooth edges, colour channels and their steps
 * travel through fields of the scanner, so a draw call must store them before it rasterizes.
 * Smooth pixels take their opacity from tables filled by SetLineIntensity.
 */
#include "plugins/terrainsaver/render/LineScanner.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/PixelUtils.h"
#include "plugins/terrainsaver/render/SpanRoutines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

constexpr float kLinePull = 0.008f;  // camera units towards the viewer: lines win over their faces

inline int32_t LineTo16_(double v)
{
    // 16.16 fixed point: 1.5 becomes 98304.
    return CPB_RoundScaled_(v, 65536.0);
}

inline int32_t LineFloor_(int32_t fixed16)
{
    // The shift rounds down for negative positions too: -0.5 gives pixel -1, where a division
    // would give 0 and make pixel 0 twice as wide.
    return fixed16 >> 16;
}

// Cohen-Sutherland against [xmin, xmax] x [ymin, ymax] with K attributes after x and y,
// interpolated with the moved coordinate.
template <int K>
bool LineClip_(float* a, float* b, float xmin, float ymin, float xmax, float ymax, int passes)
{
    // Each side of the rectangle has its own bit. No bits in either code means the line is inside;
    // a bit common to both means that it lies wholly beyond one side.
    auto code = [&](const float* p) {
        int c = 0;
        if (p[0] > xmax)
            c |= 1;
        if (p[0] < xmin)
            c |= 2;
        if (p[1] > ymax)
            c |= 8;
        if (p[1] < ymin)
            c |= 4;
        return c;
    };
    // A pass moves one end onto one bound. The limit on passes ends the loop even if rounding
    // keeps an end outside, and such a line is dropped.
    for (int pass = 0; pass < passes; ++pass) {
        int ca = code(a), cb = code(b);
        if ((ca | cb) == 0)
            return true;
        if (ca & cb)
            return false;
        if (ca == 0) {
            // The end to be moved must be a, so the two may come back to the caller exchanged;
            // LineOrder_ sorts them again afterwards.
            std::swap_ranges(a, a + 2 + K, b);
            std::swap(ca, cb);
        }
        int axis;
        float bound;
        if (ca & 2)
            axis = 0, bound = xmin;
        else if (ca & 1)
            axis = 0, bound = xmax;
        else if (ca & 8)
            axis = 1, bound = ymax;
        else
            axis = 1, bound = ymin;
        // The divisor cannot be zero: a is beyond this bound and b is not, or the common bit would
        // have rejected the line. With xmin = 0, a at x = -10 and b at x = 30, t is 0.25.
        const float t = (bound - a[axis]) / (b[axis] - a[axis]);
        // The clipped coordinate is set to the bound itself rather than computed, so rounding
        // cannot leave it just outside. The other coordinate and the attributes move by the same
        // fraction.
        for (int k = 0; k < 2 + K; ++k)
            a[k] = k == axis ? bound : a[k] + (b[k] - a[k]) * t;
    }
    return false;
}

// A 0x00RRGGBB colour in the 16-bit layout.
uint32_t LinePack16_(uint32_t c)
{
    const CPB_Layout16& l = CPB_Get16BitLayout();
    // The top five bits of each channel are kept, and blue always sits at bit 0. 0xFF8000 gives
    // 31, 16 and 0.
    return ((c >> 19) & 31) << l.redShift | ((c >> 11) & 31) << l.greenShift | ((c >> 3) & 31);
}

// The pixels of a 32- or 16-bit target along the major and minor axes.
template <int Bits>
struct LinePixels_ {
    // A reference, not a copy, so blending sees the scanner's current coverage tables, and this
    // object must not outlive the scanner.
    const CPB_LineScanner& s;
    bool xMajor;
    uint32_t colour16;
    uint32_t mask16;

    LinePixels_(const CPB_LineScanner& scanner, bool xMajorIn)
        : s(scanner), xMajor(xMajorIn), colour16(LinePack16_(scanner.colour)),
          mask16(CPB_Get16BitLayout().redBlueMask)
    {
    }
    // The rasterizers work in major and minor coordinates; these two turn them back into x and y.
    int32_t X(int32_t major, int32_t minor) const { return xMajor ? major : minor; }
    int32_t Y(int32_t major, int32_t minor) const { return xMajor ? minor : major; }
    uint8_t* Address(int32_t x, int32_t y) const
    {
        return s.target->firstRow + ptrdiff_t(y) * s.target->rowStep + ptrdiff_t(x) * (Bits / 8);
    }
    bool DepthPasses(int32_t x, int32_t y, int32_t z) const
    {
        // Equal depth passes, so a line can show on a surface of the same depth. Lines only test
        // the depth buffer and never write to it.
        return !s.depthBuffer || z >= s.depthBuffer[ptrdiff_t(y) * s.target->width + x];
    }
    // Opacity in 1/256 (0..256) of the 8-bit table; the 16-bit one takes it in 1/32.
    void Blend(int32_t x, int32_t y, uint32_t c32, uint32_t c16, int32_t cover) const
    {
        uint8_t* p = Address(x, y);
        if constexpr (Bits == 32) {
            uint32_t old;
            memcpy(&old, p, 4);
            // The cover goes through the table, which also applies the line intensity. The clamp
            // keeps it within the 257 entries.
            const uint32_t out = BlendPixel32(c32 | 0xFF000000u, old, s.coverage8[std::clamp(cover, 0, 256)]);
            memcpy(p, &out, 4);
        } else {
            uint16_t old;
            memcpy(&old, p, 2);
            // Dividing by 8 turns 0..256 into 0..32, the range of the five-bit table.
            const uint16_t out = uint16_t(BlendPixel16(c16, old, s.coverage5[std::clamp(cover, 0, 256) / 8], mask16));
            memcpy(p, &out, 2);
        }
    }
    void Set(int32_t x, int32_t y, uint32_t c32, uint32_t c16) const
    {
        uint8_t* p = Address(x, y);
        if constexpr (Bits == 32) {
            const uint32_t out = c32 | 0xFF000000u;
            memcpy(p, &out, 4);
        } else {
            const uint16_t out = uint16_t(c16);
            memcpy(p, &out, 2);
        }
    }
    // The dot's arms: set, or blended a quarter of the way towards the colour.
    void Arm(int32_t x, int32_t y, bool blend) const
    {
        if (!blend) {
            Set(x, y, s.colour, colour16);
            return;
        }
        uint8_t* p = Address(x, y);
        if constexpr (Bits == 32) {
            uint32_t old;
            memcpy(&old, p, 4);
            const uint32_t out = CPB_LerpPixel32(s.colour | 0xFF000000u, old, 64);
            memcpy(p, &out, 4);
        } else {
            uint16_t old;
            memcpy(&old, p, 2);
            const uint16_t out = uint16_t(BlendPixel16(colour16, old, 9, mask16));
            memcpy(p, &out, 2);
        }
    }
};

// The three pixels across a smooth line at one step, from two sub-samples of its near and far
// edges; coverages in 1/256.
struct LineCover3_ {
    // When the line touches just two pixels, middleCover is 0 and middlePixel has no meaning of
    // its own.
    int32_t nearPixel, farPixel, middlePixel;
    int32_t nearCover, farCover, middleCover;
};

LineCover3_ LineCoverage3_(int32_t e, int32_t halfWidth, int32_t slope)
{
    // e is the line's centre at the far end of the step. A quarter of the slope back is the sample
    // at 3/4 of the step, and another half back is the one at 1/4; n is the near edge and f the
    // far edge.
    const int32_t n3 = e - halfWidth - (slope >> 2), n1 = n3 - (slope >> 1);
    const int32_t f3 = e + halfWidth - (slope >> 2), f1 = f3 - (slope >> 1);
    // Each sample gives the covered share of its pixel in 0..128, so that two samples add up to a
    // full 256.
    auto nearCov = [](int32_t n) { return int32_t((int64_t(LineFloor_(n) + 1) * 65536 - n) >> 9); };
    auto farCov = [](int32_t f) { return (f & 0xFFFF) >> 9; };
    // The direction of the slope decides which of the two samples reaches further out on each
    // side.
    const bool falling = slope <= 1;
    const int32_t nOuter = falling ? n3 : n1, nInner = falling ? n1 : n3;
    const int32_t fOuter = falling ? f1 : f3, fInner = falling ? f3 : f1;
    LineCover3_ c{};
    c.nearPixel = LineFloor_(nOuter);
    c.farPixel = LineFloor_(fOuter);
    // Two pixels across. With the centre at 5.0, a half width of 0.5 and no slope, the edges are
    // 4.5 and 5.5, so pixels 4 and 5 each get 64 + 64 = 128.
    if (c.farPixel == c.nearPixel + 1) {
        c.nearCover = nearCov(n1) + nearCov(n3);
        c.farCover = farCov(f1) + farCov(f3);
        c.middlePixel = c.nearPixel;
        c.middleCover = 0;
    } else {
        // Three pixels across. The outer two take only the sample that reaches them, and the
        // middle one takes the width between the inner edges, at most one pixel. For slopes within
        // one pixel per step the far pixel is near plus 2, so the average is exactly the pixel
        // between.
        c.nearCover = nearCov(nOuter);
        c.farCover = farCov(fOuter);
        c.middlePixel = (c.nearPixel + c.farPixel) / 2;
        c.middleCover = std::min(fInner - nInner, 65536) >> 8;
    }
    return c;
}

// The ends of a line along its major axis, in 16.16, and the edge factors of its first and
// last steps (in 1/256).
struct LineSpan_ {
    int32_t start, end, slope, minor;
    int32_t First() const { return LineFloor_(start); }
    int32_t Last() const { return LineFloor_(end); }
    // The share of the first pixel that the line covers: a start at 3.25 gives 0.75, or 192.
    int32_t FirstFactor() const { return int32_t((int64_t(First() + 1) * 65536 - start) >> 8); }
    // The share of the last pixel: an end at 7.5 gives 128, and an end on a whole number gives 0.
    int32_t LastFactor() const { return (end & 0xFFFF) >> 8; }
};

struct LineGeometry_ {
    bool xMajor = false;
    float s[2 + 4], e[2 + 4];  // start and end: x, y, attributes; major increasing
    float extent = 0;
};

// Axis choice (ties y-major), zero-extent rejection and ordering by the major coordinate.
template <int K>
bool LineOrder_(const float* a, const float* b, LineGeometry_& g)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1];
    // Stepping along the longer axis keeps the slope within -1..1, so each step leaves no gap.
    // From (2, 5) to (10, 7) the line is x-major with an extent of 8.
    g.xMajor = std::fabs(dy) < std::fabs(dx);
    const int major = g.xMajor ? 0 : 1;
    g.extent = std::fabs(g.xMajor ? dx : dy);
    // Written as a negation so that a NaN extent is refused too. It also guarantees a non-zero
    // divisor for the slope computed by the callers.
    if (!(g.extent > 0))
        return false;
    const bool forward = a[major] < b[major];
    // Position and attributes are copied together, so the depth and colour of an end stay with it
    // when the ends change places.
    std::copy(forward ? a : b, (forward ? a : b) + 2 + K, g.s);
    std::copy(forward ? b : a, (forward ? b : a) + 2 + K, g.e);
    return true;
}

float LineMajor_(const LineGeometry_& g, const float* p)
{
    return g.xMajor ? p[0] : p[1];
}

float LineMinor_(const LineGeometry_& g, const float* p)
{
    return g.xMajor ? p[1] : p[0];
}

// One step of a smooth line: the three pixels across it, the ends scaled by their coverage.
template <class Put>
void LineSmoothStep_(const LineSpan_& span, int32_t m, int32_t halfWidth, int32_t firstEdge, Put put)
{
    // The edge is multiplied out from the first step instead of being accumulated, so a line whose
    // start is clipped away keeps the same pixels as an unclipped one. Unsigned arithmetic makes a
    // wrap harmless.
    const int32_t e = int32_t(uint32_t(firstEdge) + uint32_t(m - span.First()) * uint32_t(span.slope));
    LineCover3_ c = LineCoverage3_(e, halfWidth, span.slope);
    auto scale = [&c](int32_t factor) {
        c.nearCover = (c.nearCover * factor) >> 8;
        c.farCover = (c.farCover * factor) >> 8;
        c.middleCover = (c.middleCover * factor) >> 8;
    };
    // A line that starts and ends in the same pixel is scaled by both factors.
    if (m == span.First())
        scale(span.FirstFactor());
    if (m == span.Last())
        scale(span.LastFactor());
    put(c.nearPixel, c.nearCover);
    put(c.farPixel, c.farCover);
    // Without this test a two-pixel step would visit the near pixel twice.
    if (c.middleCover)
        put(c.middlePixel, c.middleCover);
}

void LineSmoothSetup_(CPB_LineScanner& s, const LineGeometry_& g, float slope)
{
    const float dx = g.e[0] - g.s[0], dy = g.e[1] - g.s[1];
    const float len2 = dx * dx + dy * dy;
    const float len = len2 * CPB_InvSqrtFast(len2);
    // A line one pixel thick is wider when measured along the minor axis: half its length over its
    // extent, which is 0.5 for a straight line and about 0.707 for a diagonal. The lower limit of
    // 0x8000 absorbs the error of the fast inverse square root.
    s.halfWidth = std::max(LineTo16_(std::fabs(len / (2 * g.extent))), 0x8000);
    const float major = LineMajor_(g, g.s);
    // The centre is moved on to the end of the first pixel, the point LineCoverage3_ expects. A
    // start at major 3.25 and minor 10 with slope 0.5 gives 10.375.
    s.firstEdge = LineTo16_((std::floor(major) + 1 - major) * slope + LineMinor_(g, g.s));
}

// The major range clipped to the clip rectangle and the minor clip range.
struct LineClipRange_ {
    int32_t from, to, minorMin, minorMax;
    LineClipRange_(const CPB_LineScanner& s, bool xMajor, const LineSpan_& span)
    {
        const int32_t majorMin = xMajor ? s.clipLeft : s.clipTop, majorMax = xMajor ? s.clipRight : s.clipBottom;
        minorMin = xMajor ? s.clipTop : s.clipLeft;
        minorMax = xMajor ? s.clipBottom : s.clipRight;
        // from is included and to is not. The last pixel belongs to the line, hence the added 1,
        // while clipRight and clipBottom already lie one past the last pixel.
        from = std::max(span.First(), majorMin);
        to = std::min(span.Last() + 1, majorMax);
    }
};

template <bool XMajor, int Bits>
void LineRasterPlain_(const CPB_LineScanner& s, int32_t slope, int32_t x0, int32_t y0, int32_t end)
{
    const LinePixels_<Bits> px(s, XMajor);
    // The start arrives as x and y and is sorted into major and minor here, but end is already a
    // major coordinate.
    const LineSpan_ span{XMajor ? x0 : y0, end, slope, XMajor ? y0 : x0};
    const LineClipRange_ clip(s, XMajor, span);
    for (int32_t m = clip.from; m < clip.to; ++m) {
        // Steps are counted from the unclipped first pixel, not from clip.from, because slope and
        // firstEdge refer to it.
        const int32_t k = m - span.First();
        if (!s.smooth) {
            const int32_t minor = LineFloor_(int32_t(uint32_t(span.minor) + uint32_t(k) * uint32_t(span.slope)));
            // Each minor position is tested, since ClipLine lets a line run one pixel outside the
            // clip rectangle.
            if (minor >= clip.minorMin && minor < clip.minorMax)
                px.Set(px.X(m, minor), px.Y(m, minor), s.colour, px.colour16);
            continue;
        }
        LineSmoothStep_(span, m, s.halfWidth, s.firstEdge, [&](int32_t minor, int32_t cover) {
            if (minor >= clip.minorMin && minor < clip.minorMax)
                px.Blend(px.X(m, minor), px.Y(m, minor), s.colour, px.colour16, cover);
        });
    }
}

// There is no range test in here: ClipDepthLine must have kept the line off the target's border,
// which leaves room for the second pixel at minor + 1.
template <bool XMajor, int Bits>
void LineRasterDepth_(const CPB_LineScanner& s, int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz,
                      int32_t startDepth)
{
    const LinePixels_<Bits> px(s, XMajor);
    const LineSpan_ span{XMajor ? x0 : y0, end, slope, XMajor ? y0 : x0};
    // The offset is added here, so startDepth must come without it. The shaded rasterizer differs:
    // its depth field already includes the offset.
    uint32_t z = uint32_t(s.depthOffset) + uint32_t(startDepth);
    uint32_t minor = uint32_t(span.minor);
    const int32_t first = span.First();
    auto plot = [&](int32_t m, int32_t mi, int32_t cover) {
        const int32_t x = px.X(m, mi), y = px.Y(m, mi);
        if (!px.DepthPasses(x, y, int32_t(z)))
            return;
        // A negative cover marks a solid pixel, written without blending.
        if (cover < 0)
            px.Set(x, y, s.colour, px.colour16);
        else
            px.Blend(x, y, s.colour, px.colour16, cover);
    };
    if (!s.smooth) {
        // The count comes from the distance between the ends, so a line from 2.5 to 5.25 takes 3
        // steps.
        const int32_t steps = ((span.end - span.start) >> 16) + 1;
        for (int32_t k = 0; k < steps; ++k, minor += uint32_t(span.slope), z += uint32_t(dz))
            plot(first + k, LineFloor_(int32_t(minor)), -1);
        return;
    }
    // Two pixels across the line weighted by the minor fraction; the ends by their coverage.
    auto endStep = [&](int32_t m, int32_t c) {
        const int32_t f = int32_t(minor & 0xFFFF);
        const int32_t mi = LineFloor_(int32_t(minor));
        // c is the covered share of the end pixel in 16.16, and f splits it between two
        // neighbours. Dividing each factor by 4 makes the product at most 1 << 28, which the shift
        // turns into 256. With f = 0x4000 and c = 0x8000 the pixels get 96 and 32, together the
        // half that is covered.
        plot(m, mi, int32_t((int64_t((65536 - f) / 4) * (c / 4)) >> 20));
        plot(m, mi + 1, int32_t((int64_t(c / 4) * (f / 4)) >> 20));
    };
    endStep(first, int32_t(int64_t(first + 1) * 65536 - span.start));
    minor += uint32_t(span.slope);
    z += uint32_t(dz);
    // Both end pixels are drawn by endStep, so only those between are counted. The limit at 0
    // covers lines too short to have any.
    const int32_t middles = std::max(0, span.Last() - first - 1);
    for (int32_t k = 1; k <= middles; ++k, minor += uint32_t(span.slope), z += uint32_t(dz)) {
        const int32_t f = int32_t(minor & 0xFFFF);
        const int32_t mi = LineFloor_(int32_t(minor));
        // The two weights add up to 255: a minor fraction of 0.25 gives 191 and 64.
        plot(first + k, mi, 255 - f / 256);
        plot(first + k, mi + 1, f / 256);
    }
    endStep(first + 1 + middles, span.end & 0xFFFF);
}

// The channels, depth and their steps come from the scanner's fields.
template <bool XMajor, int Bits>
void LineRasterShaded_(const CPB_LineScanner& s, int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured)
{
    const LinePixels_<Bits> px(s, XMajor);
    const LineSpan_ span{XMajor ? x0 : y0, end, slope, XMajor ? y0 : x0};
    const LineClipRange_ clip(s, XMajor, span);
    for (int32_t m = clip.from; m < clip.to; ++m) {
        const int32_t k = m - span.First();
        int32_t ch[3];
        for (int c = 0; c < 3; ++c) {
            // Channels and depth are multiplied out from the first pixel, so clipping the start
            // does not shift the colours along the line.
            ch[c] = int32_t(uint32_t(s.channel[c]) + uint32_t(k) * uint32_t(s.channelStep[c]));
            if (!textured)
                ch[c] = std::clamp(ch[c], 0, (1 << 23) - 1);
        }
        const int32_t z = int32_t(uint32_t(s.depth) + uint32_t(k) * uint32_t(s.depthStep));
        uint32_t c32, c16;
        if (textured) {
            // The added 1 << 20 is half of the shifted-out unit and rounds to the nearest texel.
            // The mask repeats the texture: with a width of 64, column 70 becomes 6 and -1 becomes
            // 63.
            const int32_t row = ((ch[1] + (1 << 20)) >> 21) & s.textureHeightMask;
            const int32_t column = ((ch[0] + (1 << 20)) >> 21) & s.textureWidthMask;
            memcpy(&c32, s.texture->firstRow + ptrdiff_t(row) * s.texture->rowStep + 4 * column, 4);
            c16 = Bits == 16 ? s.FetchTexel16(c32) : 0;
        } else {
            c32 = uint32_t(ch[0] >> 15) << 16 | uint32_t(ch[1] >> 15) << 8 | uint32_t(ch[2] >> 15);
            // The 16-bit colour is left at 0 because it is made in put, where the dither pattern
            // needs the pixel's x and y.
            c16 = 0;
        }
        auto put = [&](int32_t minor, int32_t cover) {
            // The clip test must come before the depth test, which would otherwise read outside
            // the buffer.
            if (minor < clip.minorMin || minor >= clip.minorMax)
                return;
            const int32_t x = px.X(m, minor), y = px.Y(m, minor);
            if (!px.DepthPasses(x, y, z))
                return;
            uint32_t p16 = c16;
            if constexpr (Bits == 16)
                if (!textured)
                    p16 = DitherPack16(x, y, uint32_t(ch[0]), uint32_t(ch[1]), uint32_t(ch[2]), 18);
            if (cover < 0)
                px.Set(x, y, c32, p16);
            else
                px.Blend(x, y, c32, p16, cover);
        };
        if (!s.smooth) {
            put(LineFloor_(int32_t(uint32_t(span.minor) + uint32_t(k) * uint32_t(span.slope))), -1);
            continue;
        }
        LineSmoothStep_(span, m, s.halfWidth, s.firstEdge, put);
    }
}

} // namespace

// ---- Tables and texture --------------------------------------------------------------------

void SetSmoothLines(CPB_LineScanner& scanner, uint8_t on)
{
    scanner.smooth = on;
}

void SetLineIntensity(CPB_LineScanner& s, uint32_t a)
{
    // The tables depend on this value alone, so they are rebuilt only when it changes. The wide
    // comparison keeps a large unsigned value from matching a negative one.
    if (int64_t(a) == s.intensity)
        return;
    a = std::min(a, 256u);
    for (uint32_t i = 1; i < 256; ++i)
        s.coverage8[i] = uint8_t((i * a) >> 8);
    s.coverage8[0] = 0;
    // The end entries are fixed for every intensity. Full cover is stored as 255, as 256 would not
    // fit into a byte.
    s.coverage8[256] = 255;
    for (uint32_t i = 1; i < 32; ++i)
        s.coverage5[i] = uint8_t((i * (a >> 3)) >> 5);
    s.coverage5[0] = 0;
    s.coverage5[32] = 31;
    s.intensity = int32_t(a);
}

void SetLineTexture(CPB_LineScanner& s, const CPB_PixelDesc* t)
{
    // Only power-of-two sizes are accepted, because the rasterizer wraps coordinates with size - 1
    // as a mask.
    auto power = [](int32_t n) { return n > 0 && (n & (n - 1)) == 0; };
    if (t && power(t->width) && power(t->height)) {
        // Only the pointer is kept, so the description must stay alive as long as lines use it.
        // Null turns texturing off.
        s.texture = t;
        s.textureWidthMask = t->width - 1;
        s.textureHeightMask = t->height - 1;
    } else {
        s.texture = nullptr;
    }
}

CPB_LineScanner::CPB_LineScanner()
{
    // Fills the coverage tables, without which smooth lines would have no defined opacity.
    SetLineIntensity(*this, 256);
}

// ---- Dots ----------------------------------------------------------------------------------

namespace {

template <int Bits>
void LineDot_(CPB_LineScanner& s, int32_t x, int32_t y, int32_t dotDepth, bool withDepth)
{
    const LinePixels_<Bits> px(s, true);
    if (withDepth && s.depthBuffer) {
        // Unlike lines, a dot also writes depth, so the const of the scanner's pointer is removed
        // here.
        int32_t* d = const_cast<int32_t*>(s.depthBuffer);
        const int32_t w = s.target->width;
        bool hidden = true;
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                hidden = hidden && d[ptrdiff_t(y + j) * w + x + i] > dotDepth;
        if (hidden)
            return;
        for (int32_t j = -1; j <= 1; ++j)
            for (int32_t i = -1; i <= 1; ++i)
                d[ptrdiff_t(y + j) * w + x + i] = dotDepth;
    }
    for (int32_t j = -1; j <= 1; ++j)
        for (int32_t i = -1; i <= 1; ++i)
            px.Set(x + i, y + j, s.colour, px.colour16);
    // One pixel beyond the middle of each side rounds the square off. The arms neither test nor
    // write depth.
    const int32_t arms[4][2] = {{0, -2}, {-2, 0}, {2, 0}, {0, 2}};
    for (const auto& arm : arms)
        px.Arm(x + arm[0], y + arm[1], s.smooth != 0);
}

} // namespace

void CPB_LineScanner::PlotDot(float fx, float fy, float z, bool withDepth)
{
    if (!target || (target->bitsPerPixel != 32 && target->bitsPerPixel != 16))
        return;
    const int32_t x = LineFloor_(LineTo16_(fx)), y = LineFloor_(LineTo16_(fy));
    // A dot reaches two pixels each way, so one that would cross the clip rectangle is left out
    // whole. With a clip range of 0 to 100, x may run from 2 to 97. The depth access in LineDot_
    // relies on this too.
    if (x < clipLeft + 2 || x > clipRight - 3 || y < clipTop + 2 || y > clipBottom - 3)
        return;
    const int32_t dotDepth = int32_t(uint32_t(depthOffset) + uint32_t(CPB_To9_23(z)));
    if (target->bitsPerPixel == 32)
        LineDot_<32>(*this, x, y, dotDepth, withDepth);
    else
        LineDot_<16>(*this, x, y, dotDepth, withDepth);
}

void CPB_LineScanner::DrawDot(const CPB_Point3d* points, int32_t i)
{
    PlotDot(points[i].x, points[i].y, points[i].z, true);
}

void CPB_LineScanner::DrawDotNoDepth(float x, float y)
{
    // The depth of 0 is a filler: withDepth is false, so it is never compared or stored.
    PlotDot(x, y, 0, false);
}

// ---- Clipping ------------------------------------------------------------------------------

bool CPB_LineScanner::ClipLine(float* a, float* b) const
{
    // The rectangle is one pixel larger on each side, so that a shortened end and its partial
    // coverage fall outside the visible part. LineClipRange_ and the minor test then drop the
    // extra pixels.
    return LineClip_<0>(a, b, float(clipLeft - 1), float(clipTop - 1), float(clipRight + 1), float(clipBottom + 1), 8);
}

bool CPB_LineScanner::ClipDepthLine(float* a, float* b) const
{
    // The bounds come from the target, not the clip rectangle, and stay a pixel inside it because
    // the depth rasterizer plots a neighbour without testing. The one attribute carried along is
    // the depth.
    return LineClip_<1>(a, b, 1, 1, float(target->width - 2), float(target->height - 2), 8);
}

bool CPB_LineScanner::ClipShadedLine(float* a, float* b) const
{
    // Four attributes move with the ends: depth and three channels.
    return LineClip_<4>(a, b, float(clipLeft), float(clipTop), float(clipRight), float(clipBottom), 8);
}

uint32_t CPB_LineScanner::FetchTexel16(uint32_t texel) const
{
    return LinePack16_(texel);
}

// ---- Rasterizers ---------------------------------------------------------------------------

void CPB_LineScanner::RasterLineY32(int32_t slope, int32_t x0, int32_t y0, int32_t end)
{
    // In these wrappers, Y and X name the major axis and the number is the pixel size in bits. A
    // wrong choice would step along the short axis and leave gaps, or write pixels of the wrong
    // size.
    LineRasterPlain_<false, 32>(*this, slope, x0, y0, end);
}

void CPB_LineScanner::RasterLineX32(int32_t slope, int32_t x0, int32_t y0, int32_t end)
{
    LineRasterPlain_<true, 32>(*this, slope, x0, y0, end);
}

void CPB_LineScanner::RasterLineY16(int32_t slope, int32_t x0, int32_t y0, int32_t end)
{
    LineRasterPlain_<false, 16>(*this, slope, x0, y0, end);
}

void CPB_LineScanner::RasterLineX16(int32_t slope, int32_t x0, int32_t y0, int32_t end)
{
    LineRasterPlain_<true, 16>(*this, slope, x0, y0, end);
}

void CPB_LineScanner::RasterDepthLineY32(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0)
{
    // dz is the depth change per major step and z0 the depth at the start, both 9.23.
    LineRasterDepth_<false, 32>(*this, slope, x0, y0, end, dz, z0);
}

void CPB_LineScanner::RasterDepthLineX32(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0)
{
    LineRasterDepth_<true, 32>(*this, slope, x0, y0, end, dz, z0);
}

void CPB_LineScanner::RasterDepthLineY16(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0)
{
    LineRasterDepth_<false, 16>(*this, slope, x0, y0, end, dz, z0);
}

void CPB_LineScanner::RasterDepthLineX16(int32_t slope, int32_t x0, int32_t y0, int32_t end, int32_t dz, int32_t z0)
{
    LineRasterDepth_<true, 16>(*this, slope, x0, y0, end, dz, z0);
}

void CPB_LineScanner::RasterShadedLineY32(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured)
{
    // Only the geometry is passed; channels, depth and their steps are read from the scanner,
    // where DrawShadedLine_ has just put them.
    LineRasterShaded_<false, 32>(*this, slope, x0, y0, end, textured);
}

void CPB_LineScanner::RasterShadedLineX32(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured)
{
    LineRasterShaded_<true, 32>(*this, slope, x0, y0, end, textured);
}

void CPB_LineScanner::RasterShadedLineY16(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured)
{
    LineRasterShaded_<false, 16>(*this, slope, x0, y0, end, textured);
}

void CPB_LineScanner::RasterShadedLineX16(int32_t slope, int32_t x0, int32_t y0, int32_t end, bool textured)
{
    LineRasterShaded_<true, 16>(*this, slope, x0, y0, end, textured);
}

// ---- Plain lines ---------------------------------------------------------------------------

void CPB_LineScanner::DrawScreenLine(float x0, float y0, float x1, float y1)
{
    if (!target || (target->bitsPerPixel != 32 && target->bitsPerPixel != 16))
        return;
    // Local copies, because clipping overwrites both ends.
    float a[2] = {x0, y0}, b[2] = {x1, y1};
    if (!ClipLine(a, b))
        return;
    LineGeometry_ g;
    if (!LineOrder_<0>(a, b, g))
        return;
    // Along the ordered major axis the divisor is positive, and the slope stays within -1..1.
    const float slope = (LineMinor_(g, g.e) - LineMinor_(g, g.s)) / (LineMajor_(g, g.e) - LineMajor_(g, g.s));
    if (smooth)
        LineSmoothSetup_(*this, g, slope);
    const int32_t sl = LineTo16_(slope), sx = LineTo16_(g.s[0]), sy = LineTo16_(g.s[1]);
    const int32_t end = LineTo16_(LineMajor_(g, g.e));
    if (target->bitsPerPixel == 32)
        g.xMajor ? RasterLineX32(sl, sx, sy, end) : RasterLineY32(sl, sx, sy, end);
    else
        g.xMajor ? RasterLineX16(sl, sx, sy, end) : RasterLineY16(sl, sx, sy, end);
}

// ---- Depth lines ---------------------------------------------------------------------------

void CPB_LineScanner::DrawDepthLine(const CPB_Point3d* points, int32_t i, int32_t j)
{
    const CPB_Point3d &p = points[i], &q = points[j];
    // With no depth to compare, the plain path is used, and with it the clip rectangle and the
    // three-pixel smoothing.
    if (!depthBuffer) {
        DrawScreenLine(p.x, p.y, q.x, q.y);
        return;
    }
    if (!target || (target->bitsPerPixel != 32 && target->bitsPerPixel != 16))
        return;
    // z is treated as the reciprocal of the distance: it is inverted, shortened by the pull and
    // inverted back. A z of 0.5 means distance 2, which becomes 1.992 and a z of about 0.502. The
    // distance must be greater than the pull, or the sign would flip.
    float a[3] = {p.x, p.y, 1.0f / (1.0f / p.z - kLinePull)};
    float b[3] = {q.x, q.y, 1.0f / (1.0f / q.z - kLinePull)};
    if (!ClipDepthLine(a, b))
        return;
    LineGeometry_ g;
    if (!LineOrder_<1>(a, b, g))
        return;
    const float inverse = 1.0f / (LineMajor_(g, g.e) - LineMajor_(g, g.s));
    const float slope = (LineMinor_(g, g.e) - LineMinor_(g, g.s)) * inverse;
    // Depth is stepped per major pixel. No smooth setup is needed, as the depth rasterizer takes
    // its weights from the minor fraction.
    const int32_t dz = CPB_To9_23((g.e[2] - g.s[2]) * inverse), z0 = CPB_To9_23(g.s[2]);
    const int32_t sl = LineTo16_(slope), sx = LineTo16_(g.s[0]), sy = LineTo16_(g.s[1]);
    const int32_t end = LineTo16_(LineMajor_(g, g.e));
    if (target->bitsPerPixel == 32)
        g.xMajor ? RasterDepthLineX32(sl, sx, sy, end, dz, z0) : RasterDepthLineY32(sl, sx, sy, end, dz, z0);
    else
        g.xMajor ? RasterDepthLineX16(sl, sx, sy, end, dz, z0) : RasterDepthLineY16(sl, sx, sy, end, dz, z0);
}

// ---- Shaded and textured lines -------------------------------------------------------------

// Attributes: z, then three channels (colour, or u, v and 0).
void CPB_LineScanner::DrawShadedLine_(const CPB_Point3d& p, const CPB_Point3d& q, const float* pa, const float* qa)
{
    if (!target || (target->bitsPerPixel != 32 && target->bitsPerPixel != 16))
        return;
    float a[6] = {p.x, p.y, 1.0f / (1.0f / p.z - kLinePull), pa[0], pa[1], pa[2]};
    float b[6] = {q.x, q.y, 1.0f / (1.0f / q.z - kLinePull), qa[0], qa[1], qa[2]};
    if (!ClipShadedLine(a, b))
        return;
    LineGeometry_ g;
    if (!LineOrder_<4>(a, b, g))
        return;
    const float inverse = 1.0f / (LineMajor_(g, g.e) - LineMajor_(g, g.s));
    const float slope = (LineMinor_(g, g.e) - LineMinor_(g, g.s)) * inverse;
    // Texels are read as four bytes, so a texture of another pixel size is ignored.
    const bool textured = texture && texture->bitsPerPixel == 32;
    // Texture coordinates are scaled by the size minus one, so 0..1 spans the first to the last
    // texel; colours stay as they are.
    const float scaleU = textured ? float(textureWidthMask) : 1.0f;
    const float scaleV = textured ? float(textureHeightMask) : 1.0f;
    const float scales[3] = {scaleU, scaleV, 1.0f};
    for (int c = 0; c < 3; ++c) {
        const int32_t v = CPB_To9_23(g.s[3 + c] * scales[c]);
        // A colour of 1.0 would be 1 << 23, one more than the largest value that still shifts down
        // to 255. Texture coordinates may lie outside 0..1 and are wrapped later by the mask.
        channel[c] = textured ? v : std::clamp(v, 0, (1 << 23) - 1);
        channelStep[c] = CPB_To9_23((g.e[3 + c] - g.s[3 + c]) * scales[c] * inverse);
    }
    // The depth offset is included once here, and the rasterizer compares the result as it is.
    depth = int32_t(uint32_t(depthOffset) + uint32_t(CPB_To9_23(g.s[2])));
    depthStep = CPB_To9_23((g.e[2] - g.s[2]) * inverse);
    if (smooth)
        LineSmoothSetup_(*this, g, slope);
    const int32_t sl = LineTo16_(slope), sx = LineTo16_(g.s[0]), sy = LineTo16_(g.s[1]);
    const int32_t end = LineTo16_(LineMajor_(g, g.e));
    if (target->bitsPerPixel == 32)
        g.xMajor ? RasterShadedLineX32(sl, sx, sy, end, textured) : RasterShadedLineY32(sl, sx, sy, end, textured);
    else
        g.xMajor ? RasterShadedLineX16(sl, sx, sy, end, textured) : RasterShadedLineY16(sl, sx, sy, end, textured);
}

void CPB_LineScanner::DrawShadedLine(const CPB_Point3d* points, const CPB_Point3d* colours, int32_t i, int32_t j)
{
    // The colour goes into the three channels in the order x, y, z, which are drawn as red, green
    // and blue.
    const float a[3] = {colours[i].x, colours[i].y, colours[i].z};
    const float b[3] = {colours[j].x, colours[j].y, colours[j].z};
    DrawShadedLine_(points[i], points[j], a, b);
}

void CPB_LineScanner::DrawTexturedLine(const CPB_Point3d* points, const CPB_Point2d* uv, int32_t i, int32_t j)
{
    // The third channel is unused for a texture and stays 0, so it costs nothing to interpolate.
    const float a[3] = {uv[i].u, uv[i].v, 0};
    const float b[3] = {uv[j].u, uv[j].v, 0};
    DrawShadedLine_(points[i], points[j], a, b);
}
