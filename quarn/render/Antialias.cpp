/*
 * Refines one pixel of a ray-traced image at a time. The single-threaded and threaded entry points
 * share one worker, which compares the pixel with its right, lower and diagonal neighbours and,
 * where they differ enough, traces extra rays and blends them with the colour already there. The
 * result goes as bytes into the destination word and, if there is a float buffer, as floats into
 * that too, dithered on request. Pixels that need no refinement are copied across. Either way the
 * destination word gets a mark, and a marked pixel is skipped if it is visited again.
 */
#include "quarn/render/Antialias.h"

#include <cmath>

#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/3dObject.h"

// Sample positions in the unit square of a pixel, read in pairs with the Y table, so the two must
// stay in step. The worker takes the first extraAASamples entries, so their order decides which
// positions a low count uses: one sample alone lands at (0.5, 0.0). The corner (0, 0) is not
// listed; the colour already in the pixel takes its weight.
const double kExtraSampleX[kExtraSampleTableSize] = {0.5,  0.25, 0.75, 0.0,  0.5,  0.25, 0.75, 1.0,
                                                     0.5,  1.0,  1.0,  0.0,  0.0,  0.0,  0.25, 0.25,
                                                     0.25, 0.5,  0.5,  0.75, 0.75, 0.75, 1.0,  1.0};
const double kExtraSampleY[kExtraSampleTableSize] = {0.0,  0.25, 0.25, 0.5,  0.5,  0.75, 0.75, 0.5,
                                                     1.0,  1.0,  0.0,  1.0,  0.25, 0.75, 0.25, 0.5,
                                                     0.75, 0.25, 0.75, 0.25, 0.5,  0.75, 0.25, 0.75};

// A 16 by 16 tile of thresholds, with x choosing the row and y the column.
const uint8_t kDitherThresholds[256] = {
    132, 234, 27,  149, 242, 86,  162, 220, 41,  106, 202, 120, 184, 4,   82,  53,
    177, 85,  218, 122, 5,   195, 56,  23,  179, 138, 73,  34,  224, 146, 250, 101,
    204, 51,  144, 61,  170, 94,  213, 113, 228, 6,   253, 151, 105, 67,  181, 24,
    107, 14,  185, 221, 38,  255, 65,  160, 83,  123, 165, 48,  201, 16,  116, 232,
    156, 214, 134, 74,  111, 12,  129, 198, 22,  238, 57,  182, 89,  244, 164, 37,
    81,  119, 1,   240, 158, 193, 96,  43,  215, 76,  147, 226, 26,  126, 55,  196,
    33,  251, 60,  173, 30,  125, 207, 153, 103, 176, 0,   137, 71,  217, 95,  225,
    167, 98,  199, 88,  222, 75,  19,  59,  248, 39,  230, 108, 157, 187, 7,   141,
    243, 17,  115, 44,  139, 169, 235, 192, 121, 91,  186, 15,  211, 40,  130, 69,
    50,  206, 163, 245, 84,  25,  110, 143, 8,   210, 80,  172, 63,  100, 236, 152,
    79,  128, 99,  9,   188, 227, 45,  216, 68,  154, 42,  249, 136, 200, 29,  180,
    233, 190, 36,  208, 72,  159, 135, 87,  174, 241, 124, 21,  114, 54,  148, 2,
    140, 47,  223, 117, 175, 62,  3,   254, 58,  28,  97,  191, 237, 161, 205, 90,
    31,  168, 93,  18,  131, 231, 189, 102, 150, 178, 219, 70,  10,  109, 64,  246,
    197, 77,  252, 104, 203, 32,  145, 13,  209, 52,  142, 92,  166, 229, 35,  118,
    11,  155, 66,  183, 49,  112, 247, 78,  127, 194, 20,  239, 46,  133, 212, 171,
};

namespace {

constexpr uint32_t kAntialiasSkippedObject = 0x1;  // state word

uint32_t DitherThresholdAt(int32_t x, int32_t y)
{
    // The masks repeat the tile every 16 pixels, for negative coordinates too: (17, 3) reads entry
    // 16 * 1 + 3 = 19, which is 122, and x = -1 reads row 15.
    return kDitherThresholds[16 * (uint32_t(x) & 15u) + (uint32_t(y) & 15u)];
}

double ScaledTo16Bits(float c)
{
    const double v = double(c) * 65535.0;
    return v > 0.0 ? (v < 65535.0 ? v : 65535.0) : 0.0;  // NaN gives 0
}

int32_t ByteDifference(uint32_t a, uint32_t b, int shift)
{
    // Both bytes become signed before the subtraction, so 10 against 200 gives -190 and not a huge
    // unsigned number.
    const int32_t d = int32_t((a >> shift) & 0xFFu) - int32_t((b >> shift) & 0xFFu);
    return d < 0 ? -d : d;
}

// The float pixel (x, y) of the buffer, or null when there is none or it does not reach there.
float* FloatPixelOrNull(const SFloatColorBuffer* buffer, int32_t x, int32_t y)
{
    if (!buffer || !buffer->pixels || x < 0 || y < 0 || x >= buffer->width || y >= buffer->height)
        return nullptr;
    return FloatPixelAddress(*buffer, x, y);
}

void AntialiasPixelWith(bool threaded, const CPixelNavigator& source, C3dRaytraceParm& p,
                        const CPixelNavigator& destination, const SFloatColorBuffer* sourceFloats,
                        SFloatColorBuffer* destinationFloats, const C3dVector& origin, int32_t y, int32_t x,
                        uint8_t dither, uint8_t gamma, int32_t threadIndex)
{
    const int32_t width = source.TotalX(), height = source.TotalY();
    // The destination may be smaller than the source, so the pixel must lie inside both before
    // either is read.
    if (x < 0 || y < 0 || x >= width || y >= height || x >= destination.TotalX() || y >= destination.TotalY())
        return;
    CImVector* target = destination.AtAbs(x, y);
    if (uint32_t(*target) & kAntialiasedMark)
        return;
    // In the last column or row the pixel stands in for its missing neighbour, which then adds no
    // difference of its own.
    const int32_t xr = x + 1 < width ? x + 1 : x;
    const int32_t yb = y + 1 < height ? y + 1 : y;
    const uint32_t P = uint32_t(*source.AtAbs(x, y));
    const uint32_t R = uint32_t(*source.AtAbs(xr, y));
    const uint32_t B = uint32_t(*source.AtAbs(x, yb));
    const uint32_t D = uint32_t(*source.AtAbs(xr, yb));
    // Without a float buffer the float pixel is a record of this call, never one shared by
    // the threads of a pass.
    float scratch[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float* out = FloatPixelOrNull(destinationFloats, x, y);
    if (!out)
        out = scratch;
    const int32_t t = int32_t(p.tolerance);
    bool refined = false;
    // A tolerance of 0 refines even a pixel equal to its neighbours.
    if (t == 0 || PixelsDiffer(P, R, B, D, t)) {
        const double radius = p.radius;
        const C3dRaytraceParm::CFilterFunction filter = p.filterFunction ? p.filterFunction : BoxFilter;
        // The old colour enters the mean with the weight of a pixel corner, about 0.707 from the
        // centre.
        const double w0 = filter(Hypot(0.5, 0.5), radius);
        double r = w0 * ((P >> 16) & 0xFF) / 255.0, g = w0 * ((P >> 8) & 0xFF) / 255.0, b = w0 * (P & 0xFF) / 255.0;
        double total = w0;
        int32_t counted = 0;
        int32_t extra = p.extraAASamples;
        extra = extra < 0 ? 0 : (extra > kExtraSampleTableSize ? kExtraSampleTableSize : extra);
        const SPixelSize size{width, height};
        for (int32_t i = 0; i < extra; ++i) {
            // The radius spreads the positions about the pixel centre: with radius 2, table values
            // 0.0 and 1.0 become -0.5 and 1.5, half a pixel outside.
            const double sx = radius * (kExtraSampleX[i] - 0.5) + 0.5;
            const double sy = radius * (kExtraSampleY[i] - 0.5) + 0.5;
            URayRoom room;
            SRay& ray = room.ray;
            TracePrimaryRay(ray, p, origin, size, sx + x, sy + y, -1, threadIndex, threaded);
            // The curve is applied to each sample before the sum, since the mean of curved values
            // is not the curve of their mean. Only the value 1 turns it on.
            if (gamma == 1)
                ApplyPostGamma(ray.color);
            const double w = filter(Hypot(sx - 0.5, sy - 0.5), radius);
            // Colour and weight are added before the object is looked at, so a sample that is not
            // counted below still shapes the mean whenever another one counts.
            total += w;
            r += w * ray.color.r;
            g += w * ray.color.g;
            b += w * ray.color.b;
            // A sample on an object that asks to be left out of the refinement (bit 0x1 of
            // its state word) is not counted: when only such samples were taken, the pixel
            // keeps its old colour.
            if (!ray.hitObject || !(ray.hitObject->StateFlags() & kAntialiasSkippedObject))
                ++counted;
        }
        // With no extra samples asked for, nothing is counted either and the pixel is copied
        // across below.
        if (counted > 0) {
            // A total weight of zero or one that is not finite cannot divide the sums, so the old
            // colour is used instead.
            C3dColor colour;
            if (total != 0.0 && std::isfinite(total))
                colour.SetRGB(float(r / total), float(g / total), float(b / total));
            else
                colour.SetRGB(float(P >> 16 & 0xFF) / 255.0f, float(P >> 8 & 0xFF) / 255.0f, float(P & 0xFF) / 255.0f);
            ClampColor(colour);
            // The old word is passed in because its top byte has to outlive the new colour.
            uint32_t word = uint32_t(*target);
            StoreSampleColor(colour, x, y, dither != 0, word, out);
            target->Set(word | kAntialiasedMark);
            // Threads count into their own records, gathered when they stop.
            if (threaded && uint32_t(threadIndex) < C3dRaytraceParm::kThreadStacks)
                ++p.threadStatistics[threadIndex].counts.pixelsAntialiased;
            else
                ++p.statistics.pixelsAntialiased;
            refined = true;
        }
    }
    if (!refined) {
        // The object index stays: a frozen source copy has its alpha reset, the destination
        // pixel still holds the index its sample marked.
        target->Set(P | (uint32_t(*target) & kPixelIndexBits) | kAntialiasedMark);
        const float* in = FloatPixelOrNull(sourceFloats, x, y);
        // When both buffers give the same float pixel its colour is already in place. Without a
        // source float pixel, the colour in the destination's stays as it was and only the fourth
        // value is set.
        if (in && in != out) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
        }
        out[3] = 1.0f;
    }
}

}  // namespace

bool PixelsDiffer(uint32_t P, uint32_t R, uint32_t B, uint32_t D, int32_t t)
{
    // Covers blue, green and red; the top byte, which holds marks and indices, must not count as a
    // difference. The difference has to exceed the tolerance: with t = 10, reds of 100 and 110
    // pass as equal, 100 and 111 do not.
    for (int shift = 0; shift <= 16; shift += 8) {
        if (ByteDifference(P, R, shift) > t || ByteDifference(P, B, shift) > t || ByteDifference(P, D, shift) > t ||
            ByteDifference(R, D, shift) > t)
            return true;
    }
    return false;
}

void DitherToBytes(int32_t x, uint32_t& out, const C3dColor& colour, int32_t y)
{
    const uint32_t T = DitherThresholdAt(x, y);
    const auto byteOf = [T](float c) {
        const uint32_t v = uint32_t(ScaledTo16Bits(c));
        // Taking off v >> 8 keeps the ends exact: 65535 gives 255 and 0 gives 0 for any threshold,
        // so no channel carries into the next. In between the threshold decides: 0.5 gives v =
        // 32767, less 127 is 32640, and T = 127 yields 127 while T = 128 yields 128.
        return (v + T - (v >> 8)) >> 8;
    };
    out = byteOf(colour.r) << 16 | byteOf(colour.g) << 8 | byteOf(colour.b);
}

void DitherFloatColor(int32_t x, int32_t y, const C3dColor& colour, C3dColor& out)
{
    const double T = DitherThresholdAt(x, y);
    const auto unitOf = [T](float c) {
        // The same threshold as for the bytes, added on the 16-bit scale, raises a channel by at
        // most 255 / 65535, about 0.0039. Black is raised too; the top is capped at 1.
        const double v = (ScaledTo16Bits(c) + T) / 65535.0;
        return float(v > 1.0 ? 1.0 : v);
    };
    out.SetRGB(unitOf(colour.r), unitOf(colour.g), unitOf(colour.b));
}

void ApplyPostGamma(C3dColor& colour)
{
    const auto curve = [](float c) {
        // Clamping comes first because a negative base with a fractional exponent has no real
        // power. NaN fails both tests and goes on to pow.
        if (c < 0.0f)
            return 0.0f;
        if (c > 1.0f)
            return 1.0f;
        return float(std::pow(double(c), kPostGammaExponent));
    };
    colour.SetRGB(curve(colour.r), curve(colour.g), curve(colour.b));
}

float ColourMean(const C3dColor& colour)
{
    return colour.Mean();
}

void StoreSampleColor(const C3dColor& colour, int32_t x, int32_t y, bool dither, uint32_t& pixel, float* floatPixel)
{
    uint32_t bytes = 0;
    C3dColor stored = colour;
    if (dither) {
        DitherToBytes(x, bytes, colour, y);
        DitherFloatColor(x, y, colour, stored);
    } else {
        const auto byteOf = [](float c) {
            // Without dithering the byte is cut off, not rounded: 0.5 gives 127.5 and is stored as
            // 127. The float pixel then gets the colour as passed in, unclamped.
            const float v = c * 255.0f;
            return uint32_t(v > 0.0f ? (v < 255.0f ? v : 255.0f) : 0.0f);  // NaN gives 0
        };
        bytes = byteOf(colour.r) << 16 | byteOf(colour.g) << 8 | byteOf(colour.b);
    }
    pixel = (pixel & 0xFF000000u) | bytes;
    if (floatPixel) {
        floatPixel[0] = stored.r;
        floatPixel[1] = stored.g;
        floatPixel[2] = stored.b;
        floatPixel[3] = 1.0f;
    }
}

// Takes y before x, and both are int32_t, so swapped arguments would compile unnoticed.
void AntialiasPixelST(C3dRaytraceParm& parameters, const CPixelNavigator& source, const CPixelNavigator& destination,
                      const SFloatColorBuffer* sourceFloats, SFloatColorBuffer* destinationFloats,
                      const C3dVector& cameraOrigin, int32_t y, int32_t x, uint8_t dither, uint8_t gamma)
{
    AntialiasPixelWith(false, source, parameters, destination, sourceFloats, destinationFloats, cameraOrigin, y, x,
                       dither, gamma, 0);
}

// Each call writes only its own pixel but reads three neighbours from the source, so the result
// does not depend on the order of the threads as long as the source is not the image being
// written.
void AntialiasPixelMT(const CPixelNavigator& source, C3dRaytraceParm& parameters, const CPixelNavigator& destination,
                      const SFloatColorBuffer* sourceFloats, SFloatColorBuffer* destinationFloats,
                      const C3dVector& cameraOrigin, int32_t y, int32_t x, uint8_t dither, uint8_t gamma,
                      int32_t threadIndex)
{
    AntialiasPixelWith(true, source, parameters, destination, sourceFloats, destinationFloats, cameraOrigin, y, x,
                       dither, gamma, threadIndex);
}
