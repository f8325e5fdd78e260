// What the sky editors derive from an HDRI image: the Phong-lobe convolution for glossy
// lighting, a 512 x 512 preview copy and an 8-bit thumbnail.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/HDRToneMap.h"
#include "quarn/sky/SkyConvert.h"

namespace {

// Unpacks shared-exponent pixels to float colours, works on those and packs the result again.
// DerivedColours feeds the convolution and the thumbnail with the intensity applied, while the
// preview copy reads raw mantissas and takes the intensity over as a number. ConvolvePhongAt
// averages on a small grid, scales back to the image's size and replaces the pixels last, so a
// cancel leaves them as they were. The callback stored here is shared by the whole process and can
// stop a convolution.
std::atomic<HdriProgressProc> gHdriReportProgress{nullptr};

constexpr int32_t kPreviewCopySide = 512;
constexpr int32_t kPreviewNoPixels = 26;

// A pixel's colour without the image's intensity or exponent cap: mantissa x 2^(e - 136).
void RawHDRIColor(const C3dHDRIColor& p, float rgb[3])
{
    // With e = 129 the factor is 2^-7, so a mantissa of 128 stands for 1.0. A zero exponent byte
    // is black whatever the mantissas hold.
    const float k = p.e == 0 ? 0.0f : std::ldexp(1.0f, int(p.e) - 136);
    rgb[0] = p.r * k;
    rgb[1] = p.g * k;
    rgb[2] = p.b * k;
}

// The image's colours times its intensity into a buffer of its size.
bool DerivedColours(const C3dHDRImage& image, SFloatColorBuffer& buffer)
{
    buffer.Allocate(image.width, image.height);
    if (!buffer.pixels)
        return false;
    const auto& pixels = *image.pixels;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            double r, g, b;
            image.DecodePixel(pixels[size_t(y) * image.width + x], r, g, b);
            // DecodePixel applies the intensity itself unless kNoIntensity is set. Multiplying in
            // just that case puts it in exactly once either way.
            if (image.TestFlags(C3dHDRImage::kNoIntensity))
                r *= image.intensity, g *= image.intensity, b *= image.intensity;
            float* p = FloatPixelAddress(buffer, x, y);
            p[0] = float(r), p[1] = float(g), p[2] = float(b);
        }
    return true;
}

// The lobe average over precomputed pixel directions.
void LobeAverageOver(const std::vector<C3dVector>& directions, const SFloatColorBuffer& buffer, C3dColor& out,
                     const C3dVector& n, float exponent)
{
    double sum[3] = {0.0, 0.0, 0.0};
    float weight = 0.0f;
    // Direction k belongs to buffer pixel k, both stored row by row. Taking the smaller count
    // keeps both arrays within bounds when image and buffer differ in size.
    const size_t count = std::min(directions.size(), size_t(buffer.width) * size_t(buffer.height));
    for (size_t k = 0; k < count; ++k) {
        const float c = float(C3dVector::Dot(n, directions[k]));
        if (c < 0.0f)
            continue;
        const float p = std::pow(c, exponent);
        const float* colour = buffer.pixels + k * SFloatColorBuffer::kChannels;
        // The cosine enters the sum but not the divisor: a single pixel at c = 0.5 with exponent 1
        // gives 0.25 x colour / 0.5, half its colour.
        sum[0] += double(c) * p * colour[0];
        sum[1] += double(c) * p * colour[1];
        sum[2] += double(c) * p * colour[2];
        weight += p;
    }
    if (weight > 0.0f)
        out.SetRGB(float(sum[0] / weight), float(sum[1] / weight), float(sum[2] / weight));
    else
        out.SetRGB(0.0f, 0.0f, 0.0f);
}

std::vector<C3dVector> PixelDirections(const C3dHDRImage& image)
{
    std::vector<C3dVector> directions(size_t(image.width) * size_t(image.height));
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            directions[size_t(y) * image.width + x] = image.PixelDirection(x, y);
    return directions;
}

} // namespace

void SetReportProgressProc(HdriProgressProc proc)
{
    gHdriReportProgress.store(proc);
}

int32_t ReportProgress(const char* text, int32_t done, int32_t total)
{
    // Loaded once, so the pointer tested is the pointer called even if another thread stores a new
    // one in between.
    const HdriProgressProc proc = gHdriReportProgress.load();
    return proc ? proc(text, done, total) : 0;
}

// The work grows with the square of the pixel count: 256 x 128 is 32768 pixels and up to about
// 1.07 billion lobe terms. A square image needs a square working size, because PixelDirection
// picks its projection by width == height.
void PhongWorkingSize(int32_t width, int32_t height, int32_t& workWidth, int32_t& workHeight)
{
    workWidth = width == height ? 128 : 256;
    workHeight = 128;
}

void PhongLobeAverage(const C3dHDRImage& image, C3dColor& out, const C3dVector& normal,
                      const SFloatColorBuffer& buffer, float exponent)
{
    LobeAverageOver(PixelDirections(image), buffer, out, normal, exponent);
}

// Bilinear, with at most four source pixels read per output pixel, so strong shrinking skips
// pixels instead of averaging them. The output is reallocated before the source is read; the two
// must be different buffers.
bool ResampleFloatImage(const SFloatColorBuffer& source, SFloatColorBuffer& out, int32_t width, int32_t height)
{
    out.Allocate(width, height);
    // An empty source is no failure: the result only tells whether out got its memory, and its
    // pixels stay as Allocate left them.
    if (!out.pixels || !source.pixels || source.width <= 0 || source.height <= 0)
        return out.pixels != nullptr;
    const float ky = float(height) / float(source.height), kx = float(width) / float(source.width);
    for (int32_t i = 0; i < height; ++i) {
        const float sy = float(i) / ky;
        const int32_t y0 = std::min(int32_t(sy), source.height - 1);
        const float fy = sy - float(y0);
        const int32_t y1 = y0 < source.height - 1 ? y0 + 1 : y0;
        for (int32_t j = 0; j < width; ++j) {
            // Widening 4 columns to 8 puts j = 3 at 1.5, half way between columns 1 and 2. At j =
            // 7 the position is 3.5, where x1 stays 3 and the last column repeats.
            const float sx = float(j) / kx;
            const int32_t x0 = std::min(int32_t(sx), source.width - 1);
            const float fx = sx - float(x0);
            const int32_t x1 = x0 < source.width - 1 ? x0 + 1 : x0;
            const float* a = FloatPixelAddress(source, x0, y0);
            const float* b = FloatPixelAddress(source, x1, y0);
            const float* c = FloatPixelAddress(source, x0, y1);
            const float* d = FloatPixelAddress(source, x1, y1);
            float* o = FloatPixelAddress(out, j, i);
            for (int ch = 0; ch < 3; ++ch)
                o[ch] = fy * ((1 - fx) * c[ch] + fx * d[ch]) + (1 - fy) * ((1 - fx) * a[ch] + fx * b[ch]);
        }
    }
    return true;
}

int32_t C3dHDRImage::ConvolvePhong(float exponent)
{
    int32_t ww, wh;
    PhongWorkingSize(width, height, ww, wh);
    return ConvolvePhongAt(exponent, ww, wh);
}

// Returns 0 on success and also when there is nothing to convolve, the callback's own value after
// a cancel, and kErrOutOfMemory when a float buffer cannot be had.
int32_t C3dHDRImage::ConvolvePhongAt(float exponent, int32_t ww, int32_t wh)
{
    if (UsablePixelCount() == 0 || ww <= 0 || wh <= 0)
        return 0;
    SFloatColorBuffer original, work, convolved, result;
    if (!DerivedColours(*this, original))
        return kErrOutOfMemory;
    if (!ResampleFloatImage(original, work, ww, wh) || !convolved.Allocate(ww, wh).pixels)
        return kErrOutOfMemory;
    // PixelDirection reads the image's width and height, so they take the working size while the
    // loop runs. The pixels still have the old size in this stretch and must not be indexed, and
    // any return added here has to restore both values first.
    const int32_t savedWidth = width, savedHeight = height;
    width = ww;
    height = wh;
    const std::vector<C3dVector> directions = PixelDirections(*this);
    for (int32_t y = 0; y < wh; ++y)
        for (int32_t x = 0; x < ww; ++x) {
            // Polled at each hundredth pixel, 328 times for a full 256 x 128 run, which keeps a
            // cancel responsive within a row.
            if ((x + y * ww) % 100 == 0) {
                if (const int32_t cancel = ReportProgress("Scanlines...", y, wh - 1)) {
                    width = savedWidth;
                    height = savedHeight;
                    return cancel;
                }
            }
            C3dColor c;
            LobeAverageOver(directions, work, c, directions[size_t(y) * ww + x], exponent);
            float* o = FloatPixelAddress(convolved, x, y);
            o[0] = c.r, o[1] = c.g, o[2] = c.b;
        }
    width = savedWidth;
    height = savedHeight;
    if (!ResampleFloatImage(convolved, result, width, height))
        return kErrOutOfMemory;
    // New pixels: copies of this image share the old ones.
    auto encoded = std::make_shared<CPixels>(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const float* p = FloatPixelAddress(result, x, y);
            (*encoded)[size_t(y) * width + x] = EncodeHDRIColor(p[0], p[1], p[2]);
        }
    pixels = encoded;
    return 0;
}

// Sets only the destination's pixels, size and intensity. Source and destination must be different
// objects, since the destination gets its new pixels before the source's are read.
int32_t C3dHDRImage::MakePreviewCopy(const C3dHDRImage& source, C3dHDRImage& destination)
{
    if (source.UsablePixelCount() == 0)
        return kPreviewNoPixels;
    std::shared_ptr<CPixels> out;
    try {
        out = std::make_shared<CPixels>(size_t(kPreviewCopySide) * kPreviewCopySide);
    } catch (const std::bad_alloc&) {
        destination.width = destination.height = 0;
        destination.intensity = 0.0;
        return kErrOutOfMemory;
    }
    destination.pixels = out;
    destination.width = destination.height = kPreviewCopySide;
    destination.intensity = source.intensity;
    const auto& in = *source.pixels;
    const int32_t sw = source.width, sh = source.height;
    for (int32_t j = 0; j < kPreviewCopySide; ++j) {
        const double sy = double(j) * sh / kPreviewCopySide;
        const int32_t y0 = std::min(int32_t(sy), sh - 1);
        const float fy = float(sy - y0);
        const int32_t y1 = y0 < sh - 1 ? y0 + 1 : y0;
        for (int32_t i = 0; i < kPreviewCopySide; ++i) {
            const double sx = double(i) * sw / kPreviewCopySide;
            const int32_t x0 = std::min(int32_t(sx), sw - 1);
            const float fx = float(sx - x0);
            const int32_t x1 = x0 < sw - 1 ? x0 + 1 : x0;
            C3dHDRIColor& o = (*out)[size_t(j) * kPreviewCopySide + i];
            const C3dHDRIColor& a = in[size_t(y0) * sw + x0];
            // An exact hit is copied byte for byte and escapes the rounding of another encode. A
            // source 1024 wide has fx = 0 in each column (i = 3 gives 6), one 768 wide only in
            // even columns (i = 1 gives 1.5).
            if (fx == 0.0f && fy == 0.0f) {
                o = a;
                continue;
            }
            // Blended as colours: exponents that differ do not mix like mantissas.
            float ca[3], cb[3], cc[3], cd[3];
            RawHDRIColor(a, ca);
            RawHDRIColor(in[size_t(y0) * sw + x1], cb);
            RawHDRIColor(in[size_t(y1) * sw + x0], cc);
            RawHDRIColor(in[size_t(y1) * sw + x1], cd);
            float m[3];
            for (int ch = 0; ch < 3; ++ch)
                m[ch] = fy * ((1 - fx) * cc[ch] + fx * cd[ch]) + (1 - fy) * ((1 - fx) * ca[ch] + fx * cb[ch]);
            o = EncodeHDRIColor(m[0], m[1], m[2]);
        }
    }
    return 0;
}

bool C3dHDRImage::MakeThumbnail(std::vector<CImVector>& out, uint32_t outWidth, uint32_t outHeight) const
{
    if (UsablePixelCount() == 0 || outWidth == 0 || outHeight == 0 || outWidth > 0x7FFF || outHeight > 0x7FFF)
        return false;
    SFloatColorBuffer colours, resized;
    if (!DerivedColours(*this, colours))
        return false;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            float* p = FloatPixelAddress(colours, x, y);
            // Capped before resampling, so a highlight weighs no more than white: 50.0 beside
            // black blends half way to 127.5, where capping afterwards would give full white.
            for (int ch = 0; ch < 3; ++ch)
                p[ch] = float(SkyTruncate(std::min(p[ch], 1.0f) * 255.0f));
        }
    if (!ResampleFloatImage(colours, resized, int32_t(outWidth), int32_t(outHeight)))
        return false;
    out.assign(size_t(outWidth) * outHeight, CImVector());
    for (uint32_t y = 0; y < outHeight; ++y)
        for (uint32_t x = 0; x < outWidth; ++x) {
            const float* p = FloatPixelAddress(resized, int32_t(x), int32_t(y));
            out[size_t(y) * outWidth + x] =
                CImVector(255, uint8_t(SkyTruncate(p[0])), uint8_t(SkyTruncate(p[1])), uint8_t(SkyTruncate(p[2])));
        }
    return true;
}
