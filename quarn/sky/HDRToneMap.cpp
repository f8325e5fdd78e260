// Tone mapping of HDRI images into 8-bit pixels.

#include "quarn/sky/HDRToneMap.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/SkyConvert.h"

namespace {

// The procedure's answer is dropped, so a non-zero return does not stop the mapping. Callers pass
// the row and height - 1, so the last row of a phase arrives as done == total.
void ToneReport(HdriProgressProc progress, const char* text, int32_t done, int32_t total)
{
    if (progress)
        progress(text, done, total);
}

// Null until CreateGlobalProgress runs, and still null if its allocation fails;
// HdriProgressCallback then ignores the report.
std::unique_ptr<CProgress> gHdriProgress;

// Holds the target image for writing and maps into its pixels.
bool ToneMapIntoImage(ToneMapOperator& op, int32_t type, bool projected, CImage* target, HdriProgressProc progress)
{
    if (!target)
        return false;
    // The hold has to outlast the mapping call below, which writes through the pointer from Get;
    // it ends when this function returns.
    CHolder hold(target, true);
    if (!hold.IsHeld())
        return false;
    const uint32_t w = target->UnitsPerRow(), h = target->TotalRows();
    return projected ? op.ToneMapProjectedPixels(type, target->Get(), w, h, progress)
                     : op.ToneMapPixels(target->Get(), w, h, progress);
}

} // namespace

int32_t HdriProgressPercent(int32_t done, int32_t total)
{
    // A phase over a single row reports 0 of 0, which counts as complete. The product is formed in
    // 64 bits because done x 100 leaves the 32-bit range from about 21.5 million on. The division
    // truncates: 3 of 8 gives 37.
    return total == 0 ? 100 : int32_t(int64_t(done) * 100 / total);
}

void CreateGlobalProgress()
{
    if (!gHdriProgress)
        gHdriProgress.reset(new (std::nothrow) CProgress(100, "", 0));
}

void DestroyGlobalProgress()
{
    gHdriProgress.reset();
}

int32_t HdriProgressCallback(const char* text, int32_t done, int32_t total)
{
    if (!gHdriProgress)
        return 0;
    const int32_t percent = std::clamp(HdriProgressPercent(done, total), 0, 100);
    const uint32_t completed = gHdriProgress->CompletedSteps();
    // Advance is given a number of steps, not a position: at 40 percent with 25 steps completed it
    // gets 15. A percentage below the completed steps gives 0 instead of an unsigned wrap.
    gHdriProgress->Advance(text, uint32_t(percent) > completed ? uint32_t(percent) - completed : 0);
    // Without a fresh indicator the steps of the finished phase would swallow the lower
    // percentages of the next one.
    if (done == total) {
        DestroyGlobalProgress();
        CreateGlobalProgress();
    }
    return 0;
}

bool ToneMapOperator::ToneMap(CImage* target, HdriProgressProc progress)
{
    return ToneMapIntoImage(*this, 0, false, target, progress);
}

bool ToneMapOperator::ToneMapProjected(int32_t type, CImage* target, HdriProgressProc progress)
{
    return ToneMapIntoImage(*this, type, true, target, progress);
}

bool ToneMapOperator::ToneMapPixels(CImVector* out, uint32_t outWidth, uint32_t outHeight, HdriProgressProc progress)
{
    return Map_(image_ ? image_->OwnProjection() : 0, false, out, outWidth, outHeight, progress);
}

bool ToneMapOperator::ToneMapProjectedPixels(int32_t type, CImVector* out, uint32_t outWidth, uint32_t outHeight,
                                             HdriProgressProc progress)
{
    return Map_(type, true, out, outWidth, outHeight, progress);
}

// Runs three phases: decode into colours, Apply, store into out. Each refusal comes before the
// first write to out, so false leaves those pixels as they were. The size, projection and buffers
// are members that the steps share, so one operator cannot run two mappings at once.
bool ToneMapOperator::Map_(int32_t type, bool projected, CImVector* out, uint32_t outWidth, uint32_t outHeight,
                           HdriProgressProc progress)
{
    logSmallestScale = std::log(1.0);
    logLargestScale = std::log(43.0);
    if (!image_ || !out)
        return false;
    width = image_->width;
    height = image_->height;
    projectionType = image_->OwnProjection();
    if (projected) {
        projectionType = type;
        image_->ProjectionSize(type, width, height);
    }
    // The sign is tested before the casts, as a negative size would turn into a large unsigned
    // one.
    if (width <= 0 || height <= 0 || uint32_t(width) != outWidth || uint32_t(height) != outHeight)
        return false;
    const size_t count = size_t(width) * size_t(height);
    const bool own = !projected || type == image_->OwnProjection();
    // The stored pixels must cover the whole source image whatever the projection; when the
    // mapping uses the image's own projection they must also cover the mapped size.
    if (image_->UsablePixelCount() < uint64_t(image_->width) * uint64_t(image_->height) ||
        (own && image_->UsablePixelCount() < count))
        return false;
    try {
        // The zero fill matters: a pixel that the reading loop skips keeps these values and comes
        // out black.
        colours.assign(count * 3, 0.0f);
        luminance.assign(count, 0.0);
    } catch (const std::bad_alloc&) {
        colours.clear();
        luminance.clear();
        return false;
    }

    // Reading.
    const auto& pixels = *image_->pixels;
    std::vector<uint8_t> row;
    if (projected)
        row.resize(size_t(width) * 4);
    for (int32_t i = 0; i < height; ++i) {
        ToneReport(progress, "Reading HDRI data...", i, height - 1);
        // A projected row holds four bytes a pixel in the order r, g, b, e, the same encoded form
        // as the stored pixels, so both sources go through DecodePixel.
        const bool made = projected && image_->ProjectRow(type, row.data(), uint32_t(row.size()), i);
        for (int32_t j = 0; j < width; ++j) {
            C3dHDRIColor p;
            if (made) {
                p.r = row[4 * j], p.g = row[4 * j + 1], p.b = row[4 * j + 2], p.e = row[4 * j + 3];
            } else {
                const size_t at = size_t(j) + size_t(i) * size_t(width);
                if (at >= pixels.size())
                    continue;
                p = pixels[at];
            }
            double r, g, b;
            image_->DecodePixel(p, r, g, b);
            float* c = &colours[3 * (size_t(i) * width + j)];
            c[0] = float(r), c[1] = float(g), c[2] = float(b);
        }
    }

    Apply(progress);

    // Storing.
    for (int32_t i = 0; i < height; ++i) {
        ToneReport(progress, "Storing data...", i, height - 1);
        for (int32_t j = 0; j < width; ++j) {
            const size_t k = size_t(i) * width + j;
            const float* c = &colours[3 * k];
            // Apply leaves the channels between 0 and 255, which keeps these casts in range.
            out[k] = CImVector(255, uint8_t(SkyTruncate(c[0])), uint8_t(SkyTruncate(c[1])), uint8_t(SkyTruncate(c[2])));
        }
    }
    colours.clear();
    luminance.clear();
    return true;
}

// Geometric mean of the luminance, taken as the exponential of the mean logarithm, so a few very
// bright pixels weigh less than in a plain mean: 0.01 and 1 average to about 0.1. Needs width,
// height and projectionType to match the luminance buffer.
double ToneMapOperator::LogAverage() const
{
    double sum = 0.0;
    int64_t n = 0;
    const double bound = std::exp(logMaximumLuminance);
    for (int32_t i = 0; i < height; ++i)
        for (int32_t j = 0; j < width; ++j) {
            // Pixels outside the projection's layout hold no picture, and counting them would
            // shift the average.
            if (image_ && image_->IsOutsideLayout(projectionType, j, i))
                continue;
            // The small offset keeps the logarithm finite for a black pixel.
            const double l = std::log(luminance[size_t(i) * width + j] + 0.00001);
            if (l < bound) {
                sum += l;
                ++n;
            }
        }
    // No pixel to average: the luminance is left as it is.
    return n ? std::exp(sum / double(n)) : 0.0;
}

// Stretches the channels so that the darkest pixel luminance goes to 0 and the brightest to top.
// The range comes from luminance but is applied to single channels, which can lie outside it,
// hence the clamp: with lo 0.2, hi 0.7 and top 1, 0.45 becomes 0.5 and 0.8 becomes 1.2, cut to 1.
void ToneMapOperator::NormaliseColours(float top)
{
    const size_t count = luminance.size();
    float lo = 0.0f, hi = 0.0f;
    for (size_t k = 0; k < count; ++k) {
        const float* c = &colours[3 * k];
        const float L = 0.2125f * c[0] + 0.7154f * c[1] + 0.0721f * c[2];
        if (k == 0 || L < lo)
            lo = L;
        if (k == 0 || L > hi)
            hi = L;
    }
    // All pixels of one luminance: nothing to stretch; the channels are only kept in range.
    const float range = hi - lo;
    for (float& c : colours) {
        const float v = range > 0.0f ? (c - lo) / range * top : c * top;
        c = std::clamp(v, 0.0f, top);
    }
}

// Expects RGB in colours and one luminance entry per pixel, and leaves RGB from 0 to 255 in
// colours. Only Y is scaled and compressed in between; x and y keep the pixel's chromaticity.
void ToneMapOperator::Apply(HdriProgressProc progress)
{
    const size_t count = luminance.size();
    // RGB to Yxy.
    for (size_t k = 0; k < count; ++k) {
        float* c = &colours[3 * k];
        const double R = c[0], G = c[1], B = c[2];
        const double X = 0.5141364 * R + 0.3238786 * G + 0.16036376 * B;
        const double Y = 0.265068 * R + 0.67023428 * G + 0.06409157 * B;
        const double Z = 0.0241188 * R + 0.1228178 * G + 0.84442666 * B;
        const double W = X + Y + Z;
        // A black pixel has no chromaticity; zeros avoid the division and are caught again on the
        // way back.
        if (W > 0.0)
            c[0] = float(Y), c[1] = float(X / W), c[2] = float(Y / W);
        else
            c[0] = c[1] = c[2] = 0.0f;
        luminance[k] = c[0];
    }
    // Scale to the key.
    const double average = LogAverage();
    if (average > 0.0) {
        // With key 0.18 and an average of 0.09 each luminance is doubled.
        const double scale = key / average;
        for (size_t k = 0; k < count; ++k) {
            colours[3 * k] = float(colours[3 * k] * scale);
            luminance[k] *= scale;
        }
    }
    // Compress.
    double Lw = white;
    // The default white of 1e20 selects the largest scaled luminance; a smaller setting is used as
    // the white point itself.
    if (!(white < 1e20)) {
        Lw = 0.0;
        for (size_t k = 0; k < count; ++k)
            Lw = std::max(Lw, double(colours[3 * k]));
    }
    const double Lw2 = Lw * Lw;
    for (int32_t i = 0; i < height; ++i) {
        ToneReport(progress, "Tone mapping...", i, height - 1);
        for (int32_t j = 0; j < width; ++j) {
            float& Y = colours[3 * (size_t(i) * width + j)];
            const double y = Y;
            // A luminance equal to Lw lands on 1: for Lw = 4, 4 x (1 + 4 / 16) / 5 = 1. An
            // all-black image has Lw2 = 0 and stays black.
            Y = Lw2 > 0.0 ? float(y * (1.0 + y / Lw2) / (1.0 + y)) : 0.0f;
        }
    }
    // Yxy to RGB.
    for (size_t k = 0; k < count; ++k) {
        float* c = &colours[3 * k];
        const double Y = c[0], x = c[1], y = c[2];
        double X = 0.0, Z = 0.0;
        if (Y > 0.0 && x > 0.0 && y > 0.0) {
            X = x * Y / y;
            // X / x recovers the sum X + Y + Z: Y = 0.6, x = 0.3, y = 0.6 give X = 0.3, a sum of 1
            // and Z = 0.1.
            Z = X / x - X - Y;
        }
        c[0] = float(2.5651 * X - 1.1665 * Y - 0.3986 * Z);
        c[1] = float(-1.0217 * X + 1.9777 * Y + 0.0439 * Z);
        c[2] = float(0.0753 * X - 0.2543 * Y + 1.1892 * Z);
    }
    // The matrix can give channels below 0 or above 1; cutting them first keeps them from setting
    // the range of the stretch.
    for (float& c : colours)
        c = std::clamp(c, 0.0f, 1.0f);
    NormaliseColours(1.0f);
    // The stretch to 0..1 has to come first, as a negative base would give NaN here. With gamma 2,
    // 0.25 becomes 0.5.
    for (float& c : colours)
        c = float(std::pow(double(c), 1.0 / gamma));
    NormaliseColours(255.0f);
}

bool C3dHDRImage::ToneMap(HdriProgressProc progress)
{
    ReleasePicture();
    if (width <= 0 || height <= 0)
        return false;
    CImParms own;
    auto made = std::make_shared<CImage>(
        CImCreation(HostScratchSpool(), uint32_t(width), uint32_t(height)), own);
    if (!made->IsValid())
        return false;
    picture = made;
    // The navigator is built on the raw pointer of picture, so the two have to be replaced
    // together.
    pictureNavigator = std::make_shared<CImNavigator>(picture.get());
    ToneMapOperator op(this);
    return op.ToneMap(picture.get(), progress);
}
