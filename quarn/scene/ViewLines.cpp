/*
 * Draws straight lines into a 32-bit pixel image, stepping in 16.16 fixed point along the axis
 * with the larger extent. DrawLine writes whole pixels without clipping, while DrawClippedLine
 * first cuts the line to an inner rectangle and then blends each step over two neighbouring
 * pixels. Both order the end points so that the major coordinate rises, which the stepping loops
 * depend on. Both reach the image through LinePixel, which drops positions outside it.
 */
#include "quarn/scene/ViewLines.h"

#include <cmath>
#include <cstdlib>

namespace {

// Outcode bits of a point against the clip rectangle.
constexpr uint32_t kClipRight = 1, kClipLeft = 2, kClipAbove = 4, kClipBelow = 8;

uint32_t LineOutcode(float x, float y, float xmax, float ymax)
{
    uint32_t code = 0;
    if (x > xmax)
        code |= kClipRight;
    else if (x < 1.0f)
        code |= kClipLeft;
    if (y > ymax)
        code |= kClipBelow;
    else if (y < 1.0f)
        code |= kClipAbove;
    return code;
}

// Drops what lies below 1/65536, so 1.5 becomes 98304. The value must lie from -32768 to just
// under 32768 to fit.
int32_t ToLineFixed(float value) { return int32_t(double(value) * 65536.0); }

CImVector* LinePixel(const SLineContext& c, int32_t x, int32_t y)
{
    if (!c.pixels || x < 0 || y < 0 || x >= c.width || y >= c.height)
        return nullptr;
    // The row step is in bytes, so it is added before the cast back to pixels; the product is
    // 64-bit so that large images do not overflow it.
    return reinterpret_cast<CImVector*>(reinterpret_cast<uint8_t*>(c.pixels) + int64_t(y) * c.rowBytes) + x;
}

void BlendLinePixel(const SLineContext& c, int32_t x, int32_t y, int32_t weight)
{
    if (CImVector* p = LinePixel(c, x, y))
        BlendPixel(*p, c.colour, weight);
}

// One plain step line along the major axis: count pixels from (major, minor), the minor
// coordinate advancing by slope (16.16) per step.
void StepPlainLine(const SLineContext& c, int32_t major, int32_t minor, int32_t majorEnd, int32_t slope, bool xMajor)
{
    // Both ends count: from 2.0 to 5.0 gives 3 + 1 = 4 pixels.
    const int32_t count = (majorEnd - major) / 65536 + 1;
    int32_t along = major >> 16;
    int64_t across = minor;
    for (int32_t i = 0; i < count; ++i, ++along, across += slope) {
        // The shift rounds down below zero too: -0.5 gives row -1, which LinePixel refuses, where
        // a division would give row 0.
        const int32_t row = int32_t(across >> 16);
        if (CImVector* p = xMajor ? LinePixel(c, along, row) : LinePixel(c, row, along))
            *p = c.colour;
    }
}

// The soft span with the axes named for an x-major line; xMajor false exchanges them.
void SoftSpan(const SLineContext& c, int32_t majorEnd, int32_t slope, int32_t majorStart, int32_t minorStart,
              bool xMajor)
{
    const int32_t first = majorStart >> 16, last = majorEnd >> 16;
    if (last < first)
        return;
    int64_t minor = minorStart;
    auto plot = [&](int32_t along, int32_t across, int32_t weight) {
        if (weight > 0)
            xMajor ? BlendLinePixel(c, along, across, weight) : BlendLinePixel(c, across, along, weight);
    };
    for (int32_t m = first; m <= last; ++m, minor += slope) {
        const int32_t across = int32_t(minor >> 16);
        const int32_t fraction = int32_t(minor & 0xFFFF);
        const bool end = m == first || m == last;
        if (!end) {
            // The dash pattern is counted back from the far end. With a mask of 2, distances 2 and
            // 3 are skipped, 4 and 5 drawn, 6 and 7 skipped; a mask of 0 draws a solid line. The
            // two end pixels are not subject to it.
            if (uint32_t(last - m) & c.dashMask)
                continue;
            // The two weights add up to about 127 of 256, so the line is laid on at half strength.
            // A fraction of a quarter gives f = 64 and weights 95 and 32.
            const int32_t f = fraction >> 8;
            plot(m, across, (255 - f) / 2);
            plot(m, across + 1, f / 2);
            continue;
        }
        // The part of the end pixel that the span covers along the major axis.
        int32_t covered = 65536;
        if (m == first)
            covered -= majorStart & 0xFFFF;
        // A span that starts and ends in the same pixel covers only the distance between its ends.
        // An end on a whole coordinate covers nothing of its last pixel, and plot drops the zero
        // weight.
        if (m == last)
            covered = m == first ? (majorEnd - majorStart) : (majorEnd & 0xFFFF);
        // Dividing both factors by 4 makes full cover 16384 * 16384 >> 21 = 128, in step with the
        // inner pixels. A start at 2.25 covers three quarters and gives 96 when the minor fraction
        // is 0.
        const int64_t scaled = int64_t(covered / 4);
        plot(m, across, int32_t((int64_t((65536 - fraction) / 4) * scaled) >> 21));
        plot(m, across + 1, int32_t((int64_t(fraction / 4) * scaled) >> 21));
    }
}

} // namespace

bool ClipLineToImage(const SLineContext& context, float& x0, float& y0, float& x1, float& y1)
{
    // Signed bounds: an image under 3 pixels has no inner rectangle (as unsigned values its
    // bounds would wrap to huge ones and let lines run off the image).
    const int32_t xmaxInt = context.width - 2, ymaxInt = context.height - 2;
    if (xmaxInt < 1 || ymaxInt < 1)
        return false;
    // The rectangle runs from 1 to size - 2, so an end point leaves room for the second pixel that
    // a soft span blends at across + 1.
    const float xmax = float(xmaxInt), ymax = float(ymaxInt);
    uint32_t c0 = LineOutcode(x0, y0, xmax, ymax), c1 = LineOutcode(x1, y1, xmax, ymax);
    if (c0 == 0 && c1 == 0)
        return true;
    // Each pass moves one outside end onto one edge. The limit ends the loop should rounding keep
    // an end outside; the line then counts as invisible. The coordinates may have changed even
    // when the answer is false.
    for (int move = 0; move < 8; ++move) {
        if (c0 & c1)
            return false;
        // The end to be moved is kept in x0, y0, so the caller may get its ends back exchanged.
        if (c0 == 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            std::swap(c0, c1);
        }
        auto toVertical = [&](float edge) {
            // The old x0 is needed here, so it is replaced afterwards. From (-4, 10) to (6, 20)
            // with edge 1, y0 grows by 10 * 5 / 10 to 15.
            if (x1 != x0)
                y0 += (y1 - y0) * (edge - x0) / (x1 - x0);
            x0 = edge;
        };
        auto toHorizontal = [&](float edge) {
            if (y1 != y0)
                x0 += (x1 - x0) * (edge - y0) / (y1 - y0);
            y0 = edge;
        };
        if (c0 & kClipLeft)
            toVertical(1.0f);
        else if (c0 & kClipRight)
            toVertical(xmax);
        else if (c0 & kClipBelow)
            toHorizontal(ymax);
        else
            toHorizontal(1.0f);
        c0 = LineOutcode(x0, y0, xmax, ymax);
        if (c0 == 0 && c1 == 0)
            return true;
    }
    return false;
}

void DrawLine(const SLineContext& context, float x0, float y0, float x1, float y1)
{
    const float dx = x0 - x1, dy = y0 - y1;
    // The slope stays within -1 to 1, so the minor coordinate moves at most one pixel per step.
    // Exact diagonals take the second branch, and a line of no length draws nothing.
    if (std::fabs(dy) < std::fabs(dx)) {
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        StepPlainLine(context, ToLineFixed(x0), ToLineFixed(y0), ToLineFixed(x1), ToLineFixed(dy / dx), true);
    } else if (dy != 0.0f) {
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        StepPlainLine(context, ToLineFixed(y0), ToLineFixed(x0), ToLineFixed(y1), ToLineFixed(dx / dy), false);
    }
}

void DrawClippedLine(const SLineContext& context, float x0, float y0, float x1, float y1)
{
    if (!ClipLineToImage(context, x0, y0, x1, y1))
        return;
    // Taken after clipping, which may have exchanged the ends. The later swap does not affect the
    // slope, since both differences would change sign together.
    const float dx = x0 - x1, dy = y0 - y1;
    if (std::fabs(dy) < std::fabs(dx)) {
        if (x1 < x0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        DrawSoftSpanX(context, ToLineFixed(x1), ToLineFixed(dy / dx), ToLineFixed(x0), ToLineFixed(y0));
    } else if (dy != 0.0f) {
        if (y1 < y0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
        }
        DrawSoftSpanY(context, ToLineFixed(y1), ToLineFixed(dx / dy), ToLineFixed(x0), ToLineFixed(y0));
    }
}

void DrawSoftSpanX(const SLineContext& context, int32_t xEnd, int32_t slope, int32_t xStart, int32_t yStart)
{
    SoftSpan(context, xEnd, slope, xStart, yStart, true);
}

void DrawSoftSpanY(const SLineContext& context, int32_t yEnd, int32_t slope, int32_t xStart, int32_t yStart)
{
    // The start coordinates change places because SoftSpan expects the major one first.
    SoftSpan(context, yEnd, slope, yStart, xStart, false);
}

uint32_t MixColour(uint32_t a, uint32_t b, int32_t weight)
{
    if (weight <= 0)
        return a;
    if (weight >= 256)
        return b;
    // Two channels at a time: red with blue, then alpha with green.
    auto mixPair = [weight](uint32_t from, uint32_t to) {
        // The difference is signed and 64-bit because a pair times the weight can exceed 32 bits.
        // What the upper channel leaves below its unit falls into the gap between the channels and
        // is masked off. A channel going from 200 to 100 at weight 64 becomes 200 - 25 = 175.
        const int64_t difference = int64_t(to) - int64_t(from);
        return uint32_t(int64_t(from) + ((difference * weight) >> 8)) & 0x00FF00FFu;
    };
    const uint32_t redBlue = mixPair(a & 0x00FF00FFu, b & 0x00FF00FFu);
    const uint32_t alphaGreen = mixPair((a >> 8) & 0x00FF00FFu, (b >> 8) & 0x00FF00FFu);
    return redBlue | (alphaGreen << 8);
}

void BlendPixel(CImVector& destination, CImVector colour, int32_t weight)
{
    // Alpha is mixed by the same weight as the colour channels; the colour's own alpha does not
    // scale the blend.
    destination = MixColour(destination.Get(), colour.Get(), weight);
}
