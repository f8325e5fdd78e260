/*
 * Checks the operations that turn an HDR image into another picture: projection into other
 * layouts, shared-exponent encoding, tone mapping, Phong convolution, preview copies and
 * thumbnails. Most tests build a small image from a formula and compare the result with values
 * worked out by hand or by DecodePixel. Long operations report through a callback, whose return
 * value can stop them. That callback can be installed globally, so a test that does this must
 * remove it again.
 */
#include "quarn/sky/3dHDRImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/sky/HDRToneMap.h"

namespace {

class HDRImageProjectionTest : public PooledTest {
protected:
    std::unique_ptr<C3dHDRImage> image{CreateHDRImage()};

    // An image whose pixels come from f(column, row).
    template <class F>
    void Make(int32_t w, int32_t h, F f)
    {
        image->width = w;
        image->height = h;
        // Intensity 1 with the flag cleared makes decoded values depend on the pixel bytes alone.
        // A test that wants another intensity must set it after this call.
        image->intensity = 1.0;
        image->flags &= ~C3dHDRImage::kNoIntensity;
        // A new table per call: a pointer that a test took earlier keeps the old pixels.
        auto pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(w) * size_t(h));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                (*pixels)[size_t(y) * w + x] = f(x, y);
        image->pixels = pixels;
    }
    // With exponent 136 the default colour decodes to its own bytes: 200, 100, 50.
    void MakeConstant(int32_t w, int32_t h, C3dHDRIColor c = {200, 100, 50, 136})
    {
        Make(w, h, [&](int32_t, int32_t) { return c; });
    }
    // Takes four bytes in the order r, g, b, e, as ProjectRow writes them, and adds the channels
    // so that two pixels compare as one number.
    double Decoded(const uint8_t* p) const
    {
        double r, g, b;
        image->DecodePixel(C3dHDRIColor{p[0], p[1], p[2], p[3]}, r, g, b);
        return r + g + b;
    }
};

// -2 stands for no report yet.
int32_t gLastTotal = -2;
int32_t RecordProgress(const char*, int32_t, int32_t total)
{
    gLastTotal = total;
    return 0;
}

} // namespace

TEST_F(HDRImageProjectionTest, SizesOfTheProjections)
{
    ASSERT_NE(image, nullptr);
    MakeConstant(1000, 500);
    // The result is false only for the layout the image already has, here type 1. The unknown type
    // 7 returns true but leaves the sizes as they were, which the start value -5 makes visible.
    const struct {
        int32_t type;
        bool other;
        int32_t w, h;
    } cases[] = {{0, true, 500, 500}, {1, false, 1000, 500}, {2, true, 720, 540},
                 {3, true, 540, 720}, {4, true, 720, 540},   {7, true, -5, -5}};
    for (const auto& c : cases) {
        int32_t w = -5, h = -5;
        EXPECT_EQ(image->ProjectionSize(c.type, w, h), c.other) << c.type;
        EXPECT_EQ(w, c.w) << c.type;
        EXPECT_EQ(h, c.h) << c.type;
    }
    MakeConstant(500, 500);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(image->ProjectionSize(1, w, h));
    EXPECT_EQ(w, 620);
    EXPECT_EQ(h, 310);
    EXPECT_FALSE(image->ProjectionSize(0, w, h));
    MakeConstant(30, 20);
    // 30 x 20 has the shape of none of the known layouts.
    EXPECT_EQ(image->OwnProjection(), -1);

    // Sides near 2^31 (what a damaged record once gave) size no projection instead of
    // overflowing.
    for (const auto& [width, height] : {std::pair{0, INT32_MAX}, std::pair{INT32_MAX, 0}, std::pair{INT32_MAX, 1}}) {
        image->width = width;
        image->height = height;
        for (int32_t type = 0; type <= 4; ++type) {
            int32_t pw = -5, ph = -5;
            // A shape that counts as its own projection needs no size, so there is nothing to
            // check.
            if (!image->ProjectionSize(type, pw, ph))
                continue;
            SCOPED_TRACE(testing::Message() << width << " x " << height << ", type " << type);
            EXPECT_GE(pw, 0);
            EXPECT_GE(ph, 0);
        }
    }
}

TEST_F(HDRImageProjectionTest, SharedExponentEncoding)
{
    // The largest channel sets the exponent for the three. 1.0 is 0.5 * 2^1, so the exponent byte
    // is 128 + 1 = 129 and the red byte 0.5 * 256 = 128; 6.0 is 0.75 * 2^3, which gives 131 and
    // 192.
    const struct {
        float r, g, b;
        uint8_t er, eg, eb, ee;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 128, 64, 0, 129},
        {0.0f, 0.0f, 0.0f, 0, 0, 0, 128},
        {0.75f, 0.375f, 0.25f, 192, 96, 64, 128},
        {0.0f, 0.0f, 6.0f, 0, 0, 192, 131},
        {NAN, 1.0f, 1.0f, 128, 128, 128, 129},  // fmax passes over NaN; the NaN channel gives 0
    };
    for (const auto& c : cases) {
        const C3dHDRIColor e = EncodeHDRIColor(c.r, c.g, c.b);
        EXPECT_EQ(e.g, c.eg) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(e.b, c.eb) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(e.e, c.ee) << c.r << " " << c.g << " " << c.b;
        if (!std::isnan(c.r)) {
            EXPECT_EQ(e.r, c.er);
        }
    }
    const C3dHDRIColor huge = EncodeHDRIColor(1e38f, 0.0f, 0.0f);
    EXPECT_EQ(huge.e, 255);  // the exponent byte saturates instead of wrapping
    // A value this small is stored just like black, as the second row of the table shows.
    const C3dHDRIColor tiny = EncodeHDRIColor(1e-40f, 0.0f, 0.0f);
    EXPECT_EQ(tiny.e, 128);
    EXPECT_EQ(tiny.r, 0);
}

TEST_F(HDRImageProjectionTest, RowsRefuseWhatTheCallerMustTakeItself)
{
    MakeConstant(40, 20);
    // The fill value shows whether a call has written to the row.
    std::vector<uint8_t> row(4 * 40, 0xAB);
    EXPECT_FALSE(image->ProjectRow(1, row.data(), uint32_t(row.size()), 0));  // its own projection
    EXPECT_FALSE(image->ProjectRow(0, nullptr, 80, 0));
    // The 40 x 20 image becomes a 20 x 20 probe, so rows 0 to 19 exist; 20 and -1 are the nearest
    // ones outside.
    EXPECT_FALSE(image->ProjectRow(0, row.data(), uint32_t(row.size()), 20));
    EXPECT_FALSE(image->ProjectRow(0, row.data(), uint32_t(row.size()), -1));
    EXPECT_FALSE(image->ProjectRow(0, row.data(), 79, 3));  // 20 pixels need 80 bytes
    // An unknown type returns true and writes nothing, so true alone does not prove that the row
    // was filled.
    EXPECT_TRUE(image->ProjectRow(9, row.data(), uint32_t(row.size()), 3));
    EXPECT_EQ(row[0], 0xAB);
}

TEST_F(HDRImageProjectionTest, LayoutsBlackenOnlyTheirOutsideCells)
{
    MakeConstant(100, 50);
    // Type 1 is left out because 100 x 50 is that layout already and ProjectionSize would return
    // false.
    for (int32_t type : {0, 2, 3, 4}) {
        int32_t W = 0, H = 0;
        ASSERT_TRUE(image->ProjectionSize(type, W, H));
        std::vector<uint8_t> row(size_t(W) * 4);
        int32_t inside = 0, lit = 0;
        for (int32_t y = 0; y < H; ++y) {
            ASSERT_TRUE(image->ProjectRow(type, row.data(), uint32_t(row.size()), y));
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t* p = &row[size_t(x) * 4];
                if (image->IsOutsideLayout(type, x, y)) {
                    // The exponent byte has to be 0 too, not only the colour.
                    ASSERT_EQ(p[0] | p[1] | p[2] | p[3], 0) << type << " " << x << "," << y;
                } else {
                    ++inside;
                    // The image has one colour, so resampling may not change it: exponent 136 and
                    // red 200 identify a pixel that was really read.
                    lit += p[3] == 136 && p[0] == 200;
                }
            }
        }
        // Every inside pixel shows the image's colour, but for the few that look along z.
        EXPECT_GE(lit, inside - 4) << type;
        // A cross fills 6 of the 12 squares of its rectangle, exactly half; the disc of a probe
        // fills about 0.79 of its square.
        EXPECT_GE(inside, W * H / 2) << type;
    }
}

TEST_F(HDRImageProjectionTest, CubeFacesMeetWithoutAJump)
{
    C3dVector a, b;
    // Both faces are asked at first coordinate 1, the edge they share, so their coordinates run
    // towards each other there.
    CubeFaceDirection(0, 1.0f, 0.3f, a);
    CubeFaceDirection(3, 1.0f - 0.0f, 0.3f, b);
    EXPECT_NEAR((a - b).Length(), 0.0, 1e-12);
    // A smooth image: a horizontal cross is smooth across the face 0 / face 3 edge.
    Make(200, 100, [](int32_t x, int32_t y) {
        return C3dHDRIColor{uint8_t(60 + x / 2), uint8_t(40 + y), 30, 136};
    });
    int32_t W = 0, H = 0;
    ASSERT_TRUE(image->ProjectionSize(2, W, H));
    // Four faces lie side by side in the horizontal cross, so a face is a quarter of the width.
    const int32_t f = W / 4;
    std::vector<uint8_t> row(size_t(W) * 4);
    // Rows f to 2f - 1 form the band that holds the four faces; the samples stay 3 rows off its
    // borders and include its middle.
    for (int32_t y : {f + 3, f + f / 2, 2 * f - 3}) {
        ASSERT_TRUE(image->ProjectRow(2, row.data(), uint32_t(row.size()), y));
        // Pixel 2f - 1 is the last of the second square and 2f the first of the third, so the two
        // are neighbours across the seam.
        const double left = Decoded(&row[size_t(2 * f - 1) * 4]), right = Decoded(&row[size_t(2 * f) * 4]);
        EXPECT_NEAR(left, right, 0.05 * left) << y;
    }
}

TEST_F(HDRImageProjectionTest, ToneMappingKeepsGreyAndRefusesOtherSizes)
{
    // The exponent grows by one per row, which doubles the brightness and gives the operator a
    // real range to compress. The largest mantissa is 20 + 175 + 3 = 198 and fits a byte.
    Make(8, 4, [](int32_t x, int32_t y) {
        const uint8_t m = uint8_t(20 + 25 * x + y);
        return C3dHDRIColor{m, m, m, uint8_t(130 + y)};
    });
    ToneMapOperator op(image.get());
    std::vector<CImVector> out(32, CImVector(0x12345678u));
    // 4 x 8 has the same 32 pixels as 8 x 4 and is refused all the same: the sides are compared,
    // not the pixel count. The buffer must stay untouched.
    EXPECT_FALSE(op.ToneMapPixels(out.data(), 4, 8, nullptr));
    EXPECT_EQ(uint32_t(out[0]), 0x12345678u);
    gLastTotal = -2;
    ASSERT_TRUE(op.ToneMapPixels(out.data(), 8, 4, &RecordProgress));
    EXPECT_EQ(gLastTotal, 3);
    uint32_t brightest = 0;
    for (const CImVector& p : out) {
        EXPECT_EQ(CImVector::A_(p), 255u);
        EXPECT_NEAR(double(CImVector::R_(p)), double(CImVector::G_(p)), 1.0);
        EXPECT_NEAR(double(CImVector::B_(p)), double(CImVector::G_(p)), 1.0);
        brightest = std::max(brightest, CImVector::G_(p));
    }
    // The brightest pixel has to reach nearly the top of the byte range, so the output is
    // stretched and not merely clipped.
    EXPECT_GE(brightest, 254u);

    // One luminance everywhere: no division by an empty range.
    MakeConstant(8, 4, C3dHDRIColor{100, 100, 100, 136});
    ASSERT_TRUE(op.ToneMapPixels(out.data(), 8, 4, nullptr));
    // Only equality is asked for; which grey a flat image gets is left open.
    for (const CImVector& p : out)
        EXPECT_EQ(uint32_t(p), uint32_t(out[0]));
    // A total of 0 counts as finished instead of dividing by zero.
    EXPECT_EQ(HdriProgressPercent(0, 0), 100);
    EXPECT_EQ(HdriProgressPercent(1, 4), 25);
}

TEST_F(HDRImageProjectionTest, LogAverageLeavesOutTheProbesCorners)
{
    MakeConstant(4, 4);
    ToneMapOperator op(image.get());
    // The fields are filled by hand here, without a tone mapping run, so width, height and the 16
    // luminances must agree.
    op.width = op.height = 4;
    op.luminance.assign(16, 1.0);
    int32_t outside = 0;
    for (int32_t i = 0; i < 16; ++i)
        if (image->IsOutsideLayout(0, i % 4, i / 4)) {
            // An outlier this bright would pull the average up visibly if a corner were counted.
            op.luminance[size_t(i)] = 1e6;
            ++outside;
        }
    EXPECT_GE(outside, 4);
    EXPECT_FALSE(image->IsOutsideLayout(0, 2, 2));
    op.projectionType = 0;
    // 0.00001 is added to a luminance before its logarithm is taken, which keeps black finite; for
    // luminance 1 the average is therefore 1.00001.
    EXPECT_NEAR(op.LogAverage(), std::exp(std::log(1.00001)), 1e-9);
    op.projectionType = 1;
    // In this layout the corners count. Even with just 4 of 16 at 1e6 the average is exp(4 * 13.8
    // / 16), about 32.
    EXPECT_GT(op.LogAverage(), 10.0);
    op.luminance.assign(16, 1e30);  // every log above the bound: nothing averaged
    op.logMaximumLuminance = 1.0;
    // The logarithm of 1e30 is about 69, above the bound of 1. With no sample left the result is
    // 0, not a division by the empty count.
    EXPECT_EQ(op.LogAverage(), 0.0);
}

namespace {

int32_t gCancelAfter = 0;
int32_t gReports = 0;
int32_t CancelLater(const char*, int32_t, int32_t)
{
    // The first gCancelAfter reports return 0 and let the work go on; from the next one on, 7 asks
    // it to stop.
    return ++gReports > gCancelAfter ? 7 : 0;
}

// Removes the global callback when the scope ends, also when a failing ASSERT returns early.
struct ReportProcReset {
    ~ReportProcReset() { SetReportProgressProc(nullptr); }
};

} // namespace

TEST_F(HDRImageProjectionTest, ConvolutionWorkingSizesAndCancelling)
{
    int32_t w, h;
    // A square image works on a square grid, a 2:1 image on a 2:1 grid; both are 128 high here.
    PhongWorkingSize(300, 300, w, h);
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 128);
    PhongWorkingSize(400, 200, w, h);
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 128);

    Make(64, 32, [](int32_t x, int32_t y) { return C3dHDRIColor{uint8_t(x * 3), uint8_t(y * 5), 77, 134}; });
    // Holding the old table keeps its address from being reused, so the pointer comparison below
    // is meaningful. The byte copy catches writes into the table itself.
    const auto before = image->pixels;
    const std::vector<C3dHDRIColor> copy = *before;
    ReportProcReset reset;
    SetReportProgressProc(&CancelLater);
    gReports = 0;
    gCancelAfter = 3;
    // The fourth report returns 7, and the convolution hands that value on unchanged. The image
    // must then be as it was, with no half-finished result.
    EXPECT_EQ(image->ConvolvePhong(10.0f), 7);
    EXPECT_EQ(image->width, 64);
    EXPECT_EQ(image->height, 32);
    EXPECT_EQ(image->pixels, before);
    EXPECT_EQ(std::memcmp(image->pixels->data(), copy.data(), copy.size() * sizeof(C3dHDRIColor)), 0);
}

TEST_F(HDRImageProjectionTest, ConvolvingKeepsTheImagesSize)
{
    MakeConstant(40, 20, C3dHDRIColor{128, 128, 128, 129});  // 1.0 grey
    const auto shared = image->pixels;
    // The work is done at 32 x 16, but the result has to come back at the image's own 40 x 20,
    // hence 800 pixels.
    ASSERT_EQ(image->ConvolvePhongAt(2000.0f, 32, 16), 0);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 20);
    ASSERT_EQ(image->pixels->size(), 800u);
    EXPECT_NE(image->pixels, shared);  // a copy sharing the old pixels keeps them
    double r, g, b;
    // The pixel in row 10, column 20, near the middle of the image.
    image->DecodePixel((*image->pixels)[10 * 40 + 20], r, g, b);
    EXPECT_NEAR(r, 1.0, 0.05);
    EXPECT_NEAR(b, g, 1e-6);
}

TEST_F(HDRImageProjectionTest, LobeAveragesAndResampling)
{
    MakeConstant(8, 8);
    SFloatColorBuffer buffer;
    buffer.Allocate(8, 8);
    // Four floats make up a pixel and only the first, red, is set, so the green average has to
    // stay 0.
    for (int32_t i = 0; i < 64; ++i)
        buffer.pixels[i * 4] = 2.0f;
    // Exponent 0: the cosine-weighted sum over the hemisphere / its pixel count.
    const C3dVector n(0.0, 0.0, 1.0);
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The image supplies the pixel directions and the buffer the colours, so both need the
            // same 8 x 8 size.
            const double c = float(C3dVector::Dot(n, image->PixelDirection(x, y)));
            if (c >= 0.0)
                sum += c * 2.0, ++count;
        }
    C3dColor out;
    PhongLobeAverage(*image, out, n, buffer, 0.0f);
    EXPECT_NEAR(out.r, sum / count, 1e-5);
    EXPECT_EQ(out.g, 0.0f);

    SFloatColorBuffer small, big;
    small.Allocate(2, 1);
    small.pixels[0] = 0.0f;
    small.pixels[4] = 1.0f;
    // Target column x reads at x * 2 / 4: columns 0 to 3 read at 0, 0.5, 1 and 1.5. The last lies
    // beyond the final source pixel and takes its value.
    ASSERT_TRUE(ResampleFloatImage(small, big, 4, 2));
    EXPECT_FLOAT_EQ(big.pixels[0], 0.0f);
    EXPECT_FLOAT_EQ(big.pixels[4], 0.5f);
    EXPECT_FLOAT_EQ(big.pixels[8], 1.0f);
    EXPECT_FLOAT_EQ(big.pixels[12], 1.0f);  // the last column repeats
}

TEST_F(HDRImageProjectionTest, PreviewCopyAndThumbnail)
{
    C3dHDRImage* made = CreateHDRImage();
    ASSERT_NE(made, nullptr);
    std::unique_ptr<C3dHDRImage> destination(made);
    // A width without a pixel table does not make a usable source. The first argument is the
    // source here, so the empty image is the one being copied.
    destination->width = 7;
    EXPECT_EQ(C3dHDRImage::MakePreviewCopy(*destination, *image), 26);  // no pixels

    Make(2048, 1024, [](int32_t x, int32_t y) { return C3dHDRIColor{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 136}; });
    // Set after Make, which puts the intensity back to 1; the copy has to take it over.
    image->intensity = 3.0;
    ASSERT_EQ(C3dHDRImage::MakePreviewCopy(*image, *destination), 0);
    EXPECT_EQ(destination->width, 512);
    EXPECT_EQ(destination->height, 512);
    EXPECT_EQ(destination->intensity, 3.0);
    for (int32_t j : {0, 17, 511})
        for (int32_t i : {0, 99, 511}) {
            const C3dHDRIColor& d = (*destination->pixels)[size_t(j) * 512 + i];
            // 2048 x 1024 shrinks to 512 x 512, so a copied pixel falls exactly on every fourth
            // column and second row, and its bytes must match without any blending.
            const C3dHDRIColor& s = (*image->pixels)[size_t(2 * j) * 2048 + 4 * i];
            EXPECT_EQ(d.r, s.r);
            EXPECT_EQ(d.g, s.g);
            EXPECT_EQ(d.b, s.b);
            EXPECT_EQ(d.e, s.e);
        }
    // Blending mixes colours, not exponent bytes.
    Make(2, 1, [](int32_t x, int32_t) { return x ? C3dHDRIColor{128, 128, 128, 136} : C3dHDRIColor{128, 128, 128, 126}; });
    ASSERT_EQ(C3dHDRImage::MakePreviewCopy(*image, *destination), 0);
    double r, g, b;
    // Target column 128 reads at 128 * 2 / 512 = 0.5, between the two pixels. They decode to 0.125
    // and 128, so about 64 is right; averaging the exponent bytes to 131 would give 4.
    destination->DecodePixel((*destination->pixels)[128], r, g, b);  // half way
    // The three channels are equal, so one variable can take them all.
    image->DecodePixel(C3dHDRIColor{128, 128, 128, 126}, g, g, g);
    double r1;
    image->DecodePixel(C3dHDRIColor{128, 128, 128, 136}, r1, b, b);
    EXPECT_NEAR(r, (g + r1) / 2, 0.01 * r);

    Make(2, 2, [](int32_t x, int32_t y) { return x + y ? C3dHDRIColor{64, 64, 64, 128} : C3dHDRIColor{255, 10, 10, 140}; });
    image->intensity = 1.0;
    std::vector<CImVector> thumb;
    ASSERT_TRUE(image->MakeThumbnail(thumb, 2, 2));
    EXPECT_EQ(uint32_t(thumb[0]), 0xFFFFFFFFu);  // brighter than 1: white
    // 64 with exponent 128 decodes to 0.25; times 255 that is 63.75, cut down to 63, with full
    // alpha.
    EXPECT_EQ(uint32_t(thumb[3]), 0xFF000000u | 63u << 16 | 63u << 8 | 63u);
    // A thumbnail without width is refused.
    EXPECT_FALSE(image->MakeThumbnail(thumb, 0, 2));
}
