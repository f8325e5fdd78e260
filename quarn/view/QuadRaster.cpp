#include "quarn/view/QuadRaster.h"

#include <algorithm>
#include <cmath>

#include "quarn/scene/3dDraw.h"

SQuadRasterState gQuadRaster;

void SQuadRasterState::SetDestination(uint32_t* rows, int32_t width, int32_t height, int32_t rowPixels)
{
    pixels = rows;
    destWidth = width;
    destHeight = height;
    rowLength = rowPixels;
    clipLeft = clipTop = 0;
    clipRight = width;
    clipBottom = height;
}

void SQuadRasterState::SetTexture(const uint16_t* table, uint32_t width, uint32_t height)
{
    texture = table;
    textureEntries = width * height;
    textureRowLength = width;
    columnMask = width ? width - 1 : 0;
    rowMask = height ? height - 1 : 0;
}

namespace {

// Cuts the clip rectangle to the destination and checks the texture table against its masks;
// false when there is nothing to draw into or read from.
bool PrepareState(SQuadRasterState& s)
{
    if (!s.pixels || s.destWidth <= 0 || s.destHeight <= 0 || s.rowLength < s.destWidth)
        return false;
    s.clipLeft = std::clamp(s.clipLeft, 0, s.destWidth);
    s.clipRight = std::clamp(s.clipRight, s.clipLeft, s.destWidth);
    s.clipTop = std::clamp(s.clipTop, 0, s.destHeight);
    s.clipBottom = std::clamp(s.clipBottom, s.clipTop, s.destHeight);
    if (!s.texture || s.textureRowLength <= s.columnMask)
        return false;
    return (uint64_t(s.rowMask) + 1) * s.textureRowLength <= s.textureEntries;
}

// Threshold and shift words from the shading parameter and the scale value.
void SetupShading(SQuadRasterState& s)
{
    const double t = double(s.shadingParameter / 256) / s.scale * 0.6;
    s.threshold = !(t >= 50.0) ? 50 : t > 200.0 ? 200 : int32_t(t);
    if (s.scale > 1.01) {
        s.shiftA = 6;
        s.shiftB = 4;
    } else if (s.scale >= 0.99) {
        s.shiftA = 5;
        s.shiftB = 2;
    } else {
        s.shiftA = 4;
        s.shiftB = 0;
    }
    std::fill(std::begin(s.depthTable), std::end(s.depthTable), 30000);
    std::fill(std::begin(s.countTable), std::end(s.countTable), 0);
}

// The pixels of a span: its row (nearest to y) and columns (x start truncated, x end to the
// next column, cut to the clip), with the texture coordinates in 16.16 at its first drawn
// column and their steps per column. False when the row lies outside the clip.
struct SSpanWalk {
    uint32_t* row;
    int32_t first, last;
    uint32_t u, v, du, dv;
};

bool StartSpan(const SQuadRasterState& s, int32_t xStart, int32_t xEnd, int32_t y, double depth, double uStart,
               double uEnd, double vStart, double vEnd, SSpanWalk& w)
{
    const int64_t row = (int64_t(y) + 0x8000) >> 16;
    if (row < s.clipTop || row >= s.clipBottom)
        return false;
    const int32_t xs = xStart >> 16;
    const int32_t xe = int32_t((int64_t(xEnd) + 0xFFFF) >> 16);
    const int64_t n = int64_t(xe) - xs;
    const double r = 1.0 / depth;
    const double u0 = uStart * r, v0 = vStart * r;
    w.u = uint32_t(ToFixed16(u0));
    w.v = uint32_t(ToFixed16(v0));
    w.du = n > 0 ? uint32_t(ToFixed16((uEnd * r - u0) / double(n))) : 0;
    w.dv = n > 0 ? uint32_t(ToFixed16((vEnd * r - v0) / double(n))) : 0;
    w.first = std::max(xs, s.clipLeft);
    w.last = std::min(xe, s.clipRight - 1);
    if (w.first > xs) {
        // Columns left of the clip are skipped, their texture steps taken (wrapping is meant).
        const uint32_t skipped = uint32_t(int64_t(w.first) - xs);
        w.u += w.du * skipped;
        w.v += w.dv * skipped;
    }
    w.row = s.pixels + row * s.rowLength;
    return true;
}

uint16_t Texel(const SQuadRasterState& s, uint32_t u, uint32_t v)
{
    return s.texture[((v >> 16) & s.rowMask) * s.textureRowLength + ((u >> 16) & s.columnMask)];
}

}  // namespace

int32_t BlendSpan(SQuadRasterState& s, int32_t xStart, int32_t xEnd, int32_t y, double depth, int32_t,
                  double uStart, double uEnd, double vStart, double vEnd)
{
    SSpanWalk w;
    if (!StartSpan(s, xStart, xEnd, y, depth, uStart, uEnd, vStart, vEnd, w))
        return 0;
    const int32_t a = s.blendFactor;
    if (a <= 0)
        return 0;   // every pixel would stay as it is
    const uint32_t threshold = uint32_t(s.threshold);
    for (int32_t x = w.first; x <= w.last; ++x, w.u += w.du, w.v += w.dv) {
        if (uint32_t(0xFFFF - Texel(s, w.u, w.v)) >> 8 > threshold)
            continue;
        uint32_t& p = w.row[x];
        if (a >= 255) {
            p &= 0xFF000000u;
            continue;
        }
        uint32_t out = p & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8) {
            const uint32_t c = (p >> shift) & 0xFF;
            out |= (c - ((c * uint32_t(a)) >> 8)) << shift;
        }
        p = out;
    }
    return 0;
}

int32_t TableColourSpan(SQuadRasterState& s, int32_t xStart, int32_t xEnd, int32_t y, double depth, int32_t,
                        double uStart, double uEnd, double vStart, double vEnd)
{
    SSpanWalk w;
    if (!StartSpan(s, xStart, xEnd, y, depth, uStart, uEnd, vStart, vEnd, w))
        return 0;
    const uint32_t threshold = uint32_t(s.threshold);
    const uint32_t least = s.minimumShade;
    for (int32_t x = w.first; x <= w.last; ++x, w.u += w.du, w.v += w.dv) {
        const uint32_t shade = (uint32_t(Texel(s, w.u, w.v)) >> 8) ^ 0xFF;
        if (shade > threshold)
            continue;
        w.row[x] = s.shadingTable[255 - std::max(shade, least)];
    }
    return 0;
}

int32_t ScanConvertQuad(const SQuadVertex quad[4], int32_t mode, SQuadRasterState& s)
{
    if (!PrepareState(s))
        return 0;
    SetupShading(s);
    QuadSpanProc span;
    if (s.shadingParameter == 0)
        span = mode == 2 ? &BlendSpan : &TableColourSpan;
    else
        span = s.shadedSpans[mode == 0 ? 0 : 1];

    int32_t minY = quad[0].y, maxY = quad[0].y;
    for (int i = 1; i < 4; ++i) {
        minY = std::min(minY, quad[i].y);
        maxY = std::max(maxY, quad[i].y);
    }
    // The coordinates run from 0 to 1 across the texture; the spans read texels at their integer
    // parts, so they are taken to texel units. In modes 0 and 1 the texture then repeats every
    // `size` rows on screen, whatever the quad's height: the steps grow by rows / size.
    double uScale = double(s.columnMask) + 1.0;
    double vScale = double(s.rowMask) + 1.0;
    const double rows = (double(maxY) - double(minY)) / 65536.0;
    if (mode != 2 && rows > 0.0) {
        const double size = mode == 0 ? std::min(double(s.textureSize) * 1.5, 192.0) : double(s.textureSize) * 1.75;
        if (size > 0.0) {
            uScale *= rows / size;
            vScale *= rows / size;
        }
    }
    if (!span)
        return 1;

    // Rows y = minY + k x 65536 whose nearest pixel row lies inside the clip.
    constexpr int64_t kOne = 65536;
    const int64_t top = int64_t(s.clipTop) * kOne - 0x8000 - minY;
    const int64_t bottom = int64_t(s.clipBottom) * kOne - 0x8000 - minY;
    const int64_t kFirst = std::max<int64_t>(0, top > 0 ? (top + kOne - 1) / kOne : 0);
    const int64_t kEnd = std::min<int64_t>((int64_t(maxY) - minY) / kOne + 1, bottom > 0 ? (bottom + kOne - 1) / kOne : 0);
    for (int64_t k = kFirst; k < kEnd; ++k) {
        const int64_t y = minY + k * kOne;
        bool any = false;
        double xl = 0, xr = 0, dl = 1, ul = 0, ur = 0, vl = 0, vr = 0;
        for (int i = 0; i < 4; ++i) {
            const SQuadVertex& a = quad[i];
            const SQuadVertex& b = quad[(i + 1) & 3];
            if (a.y == b.y || y < std::min(a.y, b.y) || y > std::max(a.y, b.y))
                continue;
            const double t = double(y - a.y) / (double(b.y) - double(a.y));
            const double x = a.x + (double(b.x) - a.x) * t;
            const double u = (a.u + (b.u - a.u) * t) * uScale;
            const double v = (a.v + (b.v - a.v) * t) * vScale;
            if (!any || x < xl) {
                xl = x;
                dl = a.depth + (b.depth - a.depth) * t;
                ul = u;
                vl = v;
            }
            if (!any || x > xr) {
                xr = x;
                ur = u;
                vr = v;
            }
            any = true;
        }
        if (any)
            span(s, int32_t(xl), int32_t(xr), int32_t(y), dl, 0, ul, ur, vl, vr);
    }
    return 1;
}

void ProjectQuadVertices(const SQuadCorner corners[4], double xOffset, double yOffset, int32_t n, double scale,
                         SQuadVertex out[4])
{
    const double f = 5.0 * scale;
    const double lo = 0.005;
    const double hi = 1.0 - 1.0 / double(std::max(n, 1));
    const double uv[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    for (int i = 0; i < 4; ++i) {
        const double s = corners[i].w != 0.0 ? f / corners[i].w : 0.0;
        out[i].x = ToFixed16(xOffset + corners[i].x * s);
        out[i].y = ToFixed16(yOffset + corners[i].y * s);
        out[i].word = 0;
        out[i].depth = 1.0;
        out[i].u = uv[i][0];
        out[i].v = uv[i][1];
    }
}

bool ProjectTextureQuad(const SQuadCorner corners[4], double xOffset, double yOffset, int32_t n, int32_t mode,
                        double scale, SQuadRasterState& state)
{
    SQuadVertex quad[4];
    ProjectQuadVertices(corners, xOffset, yOffset, n, scale, quad);
    return ScanConvertQuad(quad, mode, state) != 0;
}
