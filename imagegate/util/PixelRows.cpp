#include "imagegate/util/PixelRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// ==== Pixel maps ====================================================================================

int32_t CheckPixelMapLayout(const PixelMapInfo& info)
{
    const int32_t depth = info.bitsPerPixel;
    switch (info.mode) {
    case kPixelMapBitmap:
        return info.planes == 1 && depth == 1 ? 0 : 1;
    case kPixelMapGrayscale:
    case kPixelMapIndexed:
        return info.planes == 1 && (depth == 2 || depth == 4 || depth == 8) && info.bitsPerChannel == depth ? 0 : 1;
    case kPixelMapRGB:
        return ((info.planes == 3 && depth == 24) || (info.planes == 4 && depth == 32)) && info.bitsPerChannel == 8
                   ? 0
                   : 1;
    default:
        return 1;
    }
}

namespace {

// The plane of a map carrying the channel identity; -1 for none. As many identities are
// searched as the larger of planes and column bytes, within the four the map holds.
int32_t PixelRowsPlaneOf(const PixelMapInfo& info, int16_t identity)
{
    const int32_t searched = std::min(std::max(info.planes, info.colBytes), 4);
    for (int32_t i = 0; i < searched; ++i) {
        if (info.channelMap[i] == identity)
            return i;
    }
    return -1;
}

// The packed value of depth bits at pixel index x of a row, high bits first.
uint32_t PixelRowsPacked(const uint8_t* row, int64_t x, int32_t depth)
{
    const int64_t bit = x * depth;
    const uint32_t shift = uint32_t(8 - depth - int32_t(bit & 7));
    return (row[bit >> 3] >> shift) & ((1u << depth) - 1);
}

void PixelRowsPutGrey(uint8_t* out, uint8_t value, int32_t colBytes)
{
    out[0] = out[1] = out[2] = value;
    if (colBytes == 4)
        out[3] = 0;
}

} // namespace

int32_t CopyPixelMapRect(const PixelMapInfo& source, const SPixelRect& sourceRect, const PixelMapInfo& destination,
                         const SPixelRect& destinationRect, const int16_t* channelList)
{
    // A rectangle starting before its map would reach outside the plug-in's block.
    if (sourceRect.top < 0 || sourceRect.left < 0 || destinationRect.top < 0 || destinationRect.left < 0)
        return 1;
    const int64_t srcRows = int64_t(std::min(sourceRect.bottom, source.rows)) - sourceRect.top;
    const int64_t srcCols = int64_t(std::min(sourceRect.right, source.columns)) - sourceRect.left;
    const int64_t dstRows = int64_t(std::min(destinationRect.bottom, destination.rows)) - destinationRect.top;
    const int64_t dstCols = int64_t(std::min(destinationRect.right, destination.columns)) - destinationRect.left;
    const int64_t rows = std::min(srcRows, dstRows);
    const int64_t cols = std::min(srcCols, dstCols);
    if (rows < 0 || cols < 0)
        return 1;
    if (rows == 0 || cols == 0)
        return 0;
    if (!source.data || !destination.data)
        return 1;

    const uint8_t* srcRow0 = static_cast<const uint8_t*>(source.data) + int64_t(sourceRect.top) * source.rowBytes;
    uint8_t* dst0 = static_cast<uint8_t*>(destination.data) + int64_t(destinationRect.top) * destination.rowBytes +
                    int64_t(destinationRect.left) * destination.colBytes;

    if (source.mode == kPixelMapRGB) {
        const uint8_t* src0 = srcRow0 + int64_t(sourceRect.left) * source.colBytes;
        const int32_t channels = channelList ? channelList[0] : 0;
        for (int32_t c = 0; c < channels; ++c) {
            const int32_t sp = PixelRowsPlaneOf(source, channelList[1 + c]);
            const int32_t dp = PixelRowsPlaneOf(destination, channelList[1 + c]);
            if (sp < 0 || dp < 0)
                return 0;
            for (int64_t y = 0; y < rows; ++y) {
                const uint8_t* s = src0 + int64_t(sp) * source.planeBytes + y * source.rowBytes;
                uint8_t* d = dst0 + int64_t(dp) * destination.planeBytes + y * destination.rowBytes;
                if (source.colBytes == 1 && destination.colBytes == 1) {
                    std::memmove(d, s, size_t(cols));
                    continue;
                }
                for (int64_t x = 0; x < cols; ++x)
                    d[x * destination.colBytes] = s[x * source.colBytes];
            }
        }
        return 0;
    }
    if (source.mode < 0 || source.mode > kPixelMapRGB)
        return 1;
    if (destination.colBytes != 3 && destination.colBytes != 4)
        return 1;

    const int32_t depth = source.bitsPerPixel;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8)
        return 1;
    const bool oneBit = source.mode == kPixelMapBitmap || depth == 1;
    if (oneBit && depth != 1)
        return 1;
    const uint8_t* red = source.redLut;
    const uint8_t* green = source.greenLut;
    const uint8_t* blue = source.blueLut;
    if ((oneBit && !red) || (!oneBit && source.mode == kPixelMapIndexed && (!red || !green || !blue)))
        return 1;
    uint8_t clearValue = 0, setValue = 0;
    if (oneBit) {
        setValue = red[1];
        clearValue = red[0] == red[1] ? uint8_t(~setValue) : red[0];
    }
    const int32_t widen = depth == 4 ? 17 : depth == 2 ? 85 : 1;

    for (int64_t y = 0; y < rows; ++y) {
        const uint8_t* row = srcRow0 + y * source.rowBytes;
        uint8_t* d = dst0 + y * destination.rowBytes;
        for (int64_t x = 0; x < cols; ++x, d += destination.colBytes) {
            const int64_t sx = sourceRect.left + x;
            uint32_t v;
            if (depth == 8)
                v = row[sx * source.colBytes];
            else
                v = PixelRowsPacked(row, sx, depth);
            if (oneBit) {
                PixelRowsPutGrey(d, v ? setValue : clearValue, destination.colBytes);
            } else if (source.mode == kPixelMapIndexed) {
                d[0] = blue[v];
                d[1] = green[v];
                d[2] = red[v];
                if (destination.colBytes == 4)
                    d[3] = 0;
            } else {
                PixelRowsPutGrey(d, uint8_t(v * uint32_t(widen)), destination.colBytes);
            }
        }
    }
    return 0;
}

namespace {

long double PixelRowsResolution(int32_t fixed)
{
    return fixed == 0 ? 72.0L : static_cast<long double>(fixed) / 65536.0L;
}

} // namespace

long double HorizontalResolution(const PixelMapInfo& info)
{
    return PixelRowsResolution(info.horizontalRes);
}

long double VerticalResolution(const PixelMapInfo& info)
{
    return PixelRowsResolution(info.verticalRes);
}

// ==== Row conversions into 32-bit pixels ============================================================

void Unpack1BitRow(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i)
        destination[i] = uint8_t((source[i >> 3] >> (7 - (i & 7))) & 1);
}

void Unpack4BitRow(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t b = source[i >> 1];
        destination[i] = (i & 1) ? uint8_t(b & 15) : uint8_t(b >> 4);
    }
}

void Palette4RowTo32(int32_t count, const uint8_t* source, uint8_t* destination, const uint8_t* palette)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t* p = palette + 4 * size_t(source[i]);
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = 0;
    }
}

void Palette3RowTo32(int32_t count, const uint8_t* source, uint8_t* destination, const uint8_t* palette)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t* p = palette + 3 * size_t(source[i]);
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = p[0], d[1] = p[1], d[2] = p[2], d[3] = 0;
    }
}

void GrayRowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t g = source[i];
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = g, d[1] = g, d[2] = g, d[3] = 0;
    }
}

void Rgb555RowTo24(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint32_t v = uint32_t(source[2 * i]) | uint32_t(source[2 * i + 1]) << 8;
        uint8_t* d = destination + 3 * size_t(i);
        d[0] = Widen5(v & 31), d[1] = Widen5((v >> 5) & 31), d[2] = Widen5((v >> 10) & 31);
    }
}

void Rgb1555RowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint32_t v = uint32_t(source[2 * i]) | uint32_t(source[2 * i + 1]) << 8;
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = Widen5(v & 31), d[1] = Widen5((v >> 5) & 31), d[2] = Widen5((v >> 10) & 31);
        d[3] = (v & 0x8000) ? 255 : 0;
    }
}

namespace {

void PixelRowsPut565(uint8_t* d, uint32_t v)
{
    d[0] = Widen5(v & 31), d[1] = Widen6((v >> 5) & 63), d[2] = Widen5(v >> 11), d[3] = 0;
}

} // namespace

void Rgb565RowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i)
        PixelRowsPut565(destination + 4 * size_t(i), uint32_t(source[2 * i]) << 8 | source[2 * i + 1]);
}

void Rgb565In32RowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i)
        PixelRowsPut565(destination + 4 * size_t(i), uint32_t(source[4 * i + 2]) << 8 | source[4 * i + 3]);
}

void Rgb24RowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t* s = source + 3 * size_t(i);
        const uint8_t a = s[0], b = s[1], c = s[2];
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = a, d[1] = b, d[2] = c, d[3] = 0;
    }
}

void Bgr24RowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t* s = source + 3 * size_t(i);
        const uint8_t a = s[0], b = s[1], c = s[2];
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = c, d[1] = b, d[2] = a, d[3] = 0;
    }
}

void GrayAlphaRowTo32(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = count - 1; i >= 0; --i) {
        const uint8_t g = source[2 * i], a = source[2 * i + 1];
        uint8_t* d = destination + 4 * size_t(i);
        d[0] = g, d[1] = g, d[2] = g, d[3] = a;
    }
}

// ==== Row conversions out of 32-bit pixels ==========================================================

void Pixel32RowTo24(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = 0; i < count; ++i, source += 4, destination += 3) {
        const uint8_t a = source[0], b = source[1], c = source[2];
        destination[0] = a, destination[1] = b, destination[2] = c;
    }
}

void Pixel32RowTo24Swapped(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = 0; i < count; ++i, source += 4, destination += 3) {
        const uint8_t a = source[0], b = source[1], c = source[2];
        destination[0] = c, destination[1] = b, destination[2] = a;
    }
}

void Pixel32RowTo24DropFirst(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = 0; i < count; ++i, source += 4, destination += 3) {
        const uint8_t b = source[1], c = source[2], d = source[3];
        destination[0] = b, destination[1] = c, destination[2] = d;
    }
}

void ReverseBytes32Row(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = 0; i < count; ++i, source += 4, destination += 4) {
        const uint8_t a = source[0], b = source[1], c = source[2], d = source[3];
        destination[0] = d, destination[1] = c, destination[2] = b, destination[3] = a;
    }
}

void SwapRB32Row(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = 0; i < count; ++i, source += 4, destination += 4) {
        const uint8_t a = source[0], b = source[1], c = source[2], d = source[3];
        destination[0] = c, destination[1] = b, destination[2] = a, destination[3] = d;
    }
}

void RotateBytes32Row(int32_t count, const uint8_t* source, uint8_t* destination)
{
    for (int32_t i = 0; i < count; ++i, source += 4, destination += 4) {
        const uint8_t a = source[0], b = source[1], c = source[2], d = source[3];
        destination[0] = b, destination[1] = c, destination[2] = d, destination[3] = a;
    }
}

void Copy32Row(int32_t count, const uint8_t* source, uint8_t* destination)
{
    if (count > 0)
        std::memmove(destination, source, 4 * size_t(count));
}

void ExtractChannelRow(int32_t count, const uint8_t* source, uint8_t* destination, int32_t channel)
{
    if (channel < 0 || channel > 3)
        return;
    for (int32_t i = 0; i < count; ++i)
        destination[i] = source[4 * size_t(i) + size_t(channel)];
}

// ==== Shrinking and whole buffers ===================================================================

namespace {

int32_t PixelRowsShrink(int32_t sourceWidth, int32_t count, const uint8_t* source, uint8_t* destination, float step,
                        int32_t bytes)
{
    if (!(step >= 1.0f) || !std::isfinite(step))
        return 1;
    const float flooredStep = std::floor(step);
    if (flooredStep > float(sourceWidth))
        return 1;
    const int32_t n = int32_t(flooredStep);
    float position = 0.0f;
    for (int32_t i = 0; i < count; ++i, position += step) {
        int64_t first = int64_t(std::floor(position));
        if (first + n > sourceWidth)
            first = sourceWidth - n;
        const uint8_t* s = source + first * bytes;
        for (int32_t b = 0; b < bytes; ++b) {
            uint32_t sum = 0;
            for (int32_t k = 0; k < n; ++k)
                sum += s[k * bytes + b];
            destination[int64_t(i) * bytes + b] = uint8_t(sum / uint32_t(n));
        }
    }
    return 0;
}

} // namespace

int32_t ShrinkRow32(int32_t sourceWidth, int32_t count, const uint8_t* source, uint8_t* destination, float step)
{
    return PixelRowsShrink(sourceWidth, count, source, destination, step, 4);
}

int32_t ShrinkRow24(int32_t sourceWidth, int32_t count, const uint8_t* source, uint8_t* destination, float step)
{
    return PixelRowsShrink(sourceWidth, count, source, destination, step, 3);
}

void MirrorRows32(uint8_t* buffer, int32_t rowBytes, int32_t width, int32_t height)
{
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(buffer + int64_t(y) * rowBytes);
        std::reverse(row, row + width);
    }
}

int32_t RotateImage32InPlace(uint8_t* buffer, int32_t rowBytes, int32_t width, int32_t height, int32_t& newWidth,
                             int32_t& newHeight, int32_t& newRowBytes, int32_t angle)
{
    if (angle < 0)
        angle += 360;
    if (angle != 90 && angle != 180 && angle != 270)
        return 1;
    if (width <= 0 || height <= 0 || int64_t(rowBytes) != int64_t(width) * 4)
        return 1;
    const bool swaps = angle != 180;
    newWidth = swaps ? height : width;
    newHeight = swaps ? width : height;
    newRowBytes = newWidth * 4;

    const int64_t w = width, h = height, total = w * h;
    // Where the pixel at index i of the old layout goes in the new one.
    auto target = [&](int64_t i) -> int64_t {
        const int64_t r = i / w, c = i % w;
        switch (angle) {
        case 90:
            return c * h + (h - 1 - r);
        case 270:
            return (w - 1 - c) * h + r;
        default:
            return (h - 1 - r) * w + (w - 1 - c);
        }
    };
    constexpr uint8_t kMoved = 1;
    auto clearMarks = [&] {
        for (int64_t i = 0; i < total; ++i)
            buffer[4 * i + 3] &= uint8_t(~kMoved);
    };
    clearMarks();
    for (int64_t start = 0; start < total; ++start) {
        if (buffer[4 * start + 3] & kMoved)
            continue;
        uint8_t carried[4];
        std::memcpy(carried, buffer + 4 * start, 4);
        int64_t at = start;
        do {
            const int64_t to = target(at);
            uint8_t next[4];
            std::memcpy(next, buffer + 4 * to, 4);
            std::memcpy(buffer + 4 * to, carried, 4);
            buffer[4 * to + 3] |= kMoved;
            std::memcpy(carried, next, 4);
            at = to;
        } while (at != start);
    }
    clearMarks();
    return 0;
}
