/*
 * Draws a clipped Bresenham line into raw 32-bit pixels, and separately converts floating-point
 * values to 16.16 fixed point.
 */
#include "quarn/view/DirectLineWriter.h"

#include <cmath>
#include <cstdlib>

#include "quarn/scene/3dDraw.h"

void WriteDirectLine(const SDirectLineWriter& w, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const int32_t rowLength = int32_t(w.rowBytes / 4);
    // A row can be shorter than the stated width, and writing past it would spill into the next
    // row.
    const int32_t width = rowLength < w.width ? rowLength : w.width;
    if (!w.pixels || width <= 0 || w.height <= 0)
        return;
    // Ends far outside the grid are first brought to its border, so the walk stays short.
    double ax = x0, ay = y0, bx = x1, by = y1;
    if (!ClipSegment(ax, ay, bx, by, -1.0, -1.0, double(width), double(w.height)))
        return;
    const int32_t sx0 = int32_t(std::lround(ax)), sy0 = int32_t(std::lround(ay));
    const int32_t sx1 = int32_t(std::lround(bx)), sy1 = int32_t(std::lround(by));
    const int32_t dx = std::abs(sx1 - sx0), dy = -std::abs(sy1 - sy0);
    const int32_t stepX = sx0 < sx1 ? 1 : -1, stepY = sy0 < sy1 ? 1 : -1;
    const int32_t n = dx > -dy ? dx : -dy;
    auto put = [&](int32_t x, int32_t y) {
        if (x >= 0 && x < width && y >= 0 && y < w.height)
            w.pixels[int64_t(y) * rowLength + x] = w.colour;
    };
    // The pixel i steps from one end mirrors the pixel i steps from the other.
    int32_t x = sx0, y = sy0, err = dx + dy;
    // n = 5 takes three steps from each end, six pixels in all; n = 4 reaches the middle step from
    // both ends.
    for (int32_t i = 0; i <= n / 2; ++i) {
        put(x, y);
        put(sx0 + sx1 - x, sy0 + sy1 - y);
        const int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += stepX;
        }
        if (e2 <= dx) {
            err += dx;
            y += stepY;
        }
    }
}

int32_t FloatToFixedParts(double value)
{
    if (!(value == value))
        return 0;
    if (value >= 32767.0)
        return 32767 * 65536 + 0xFFFF;
    if (value <= -32768.0)
        return -32768 * 65536;
    const double whole = std::trunc(value);
    // 1.5 gives 65536 + 32767 = 98303 and -1.5 gives -98303, since trunc leaves the fraction with
    // the value's sign.
    return int32_t(whole) * 65536 + int32_t((value - whole) * 0xFFFF);
}

int32_t FloatToFixedParts(float value)
{
    return FloatToFixedParts(double(value));
}
