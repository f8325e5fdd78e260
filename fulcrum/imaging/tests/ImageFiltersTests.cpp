/*
 * Checks the image blurs, the median filter and gamma correction by exact pixel values. The line
 * kernels come first, fed with hand-made lines of 16-bit channels; later tests go through the
 * image's own methods, and the column test joins the two by rebuilding a vertical blur from
 * conversion and scan kernels. The median is held against a slow reference that counts every
 * window afresh. Random pixels come from fixed seeds, so a failure repeats. Rectangles are given
 * as top, left, bottom, right.
 */
#include "fulcrum/imaging/Image.h"

#include "fulcrum/imaging/ImVector64.h"
#include "fulcrum/imaging/tests/PixelFixture.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace {

// Reaches the protected line kernels.
class CImageFiltersImageKernels : public CImage {
public:
    using CImage::Blur64Scan;
    using CImage::Blur64ScanA;
    using CImage::Blur64ScanRGB;
    using CImage::BlurCvt32to64A;
    using CImage::BlurCvt32to64RGB;
    using CImage::BlurCvt32to64S;
    using CImage::BlurCvt64Sto32;
    using CImage::BlurCvt64to32A;
    using CImage::BlurCvt64to32RGB;
};

// A line whose alpha channels hold the values, the colour channels zero.
std::vector<CImVector64> AlphaLine(const std::vector<uint32_t>& alphas)
{
    std::vector<CImVector64> line;
    // Alpha sits in the upper half of the first word, so the values must fit 16 bits: 400 becomes
    // 0x01900000, and higher bits would be shifted out.
    for (uint32_t a : alphas)
        line.emplace_back(a << 16, 0u);
    return line;
}

std::vector<uint32_t> Alphas(const std::vector<CImVector64>& line)
{
    std::vector<uint32_t> out;
    for (const CImVector64& v : line)
        out.push_back(v.A_());
    return out;
}

// A pass replaces an element by (left + 2 x itself + right + 2) / 4, with the neighbours one
// stride away. Past an end without wrap the end element counts again: in the first case the last
// value is (800 + 2 x 1200 + 1200 + 2) / 4 = 1100 and the first, without the 2, (0 + 0 + 400) / 4
// = 100.
TEST(BlurLineKernel, FiltersInterleavedClassesAtHalvingStrides)
{
    struct SCase {
        std::vector<uint32_t> in;
        uint32_t radius;
        bool wrap;
        std::vector<uint32_t> out;
    };
    // Radius 2 turns 1000, 0, 0, 0, 0 into 750, 250, 250, 0, 0 at stride 2; element 1 takes
    // element 0 as its left neighbour. Stride 1 then gives (750 + 1500 + 250) / 4 = 625 and (750 +
    // 500 + 250 + 2) / 4 = 375. The 375 needs the old 750 on its left; the new 625 would make it
    // 344.
    const SCase cases[] = {
        // The first element of a class goes without the rounding bias; the line's own ends
        // stand outside it.
        {{0, 400, 800, 1200}, 1, false, {100, 400, 800, 1100}},
        {{0, 2, 0}, 1, false, {0, 1, 1}},
        // With wrap the line is a ring: the last element stands before the first.
        {{0, 400, 800, 1200}, 1, true, {400, 400, 800, 800}},
        // Stride 2 (classes 0,2,4 and 1,3 against the values from before the pass), then 1.
        {{1000, 0, 0, 0, 0}, 2, false, {625, 375, 188, 63, 0}},
        // Radius 0 and a single element do nothing.
        {{7, 900, 3}, 0, false, {7, 900, 3}},
        {{900}, 5, true, {900}},
    };
    for (const SCase& c : cases) {
        auto line = AlphaLine(c.in);
        CImageFiltersImageKernels::Blur64ScanA(line.data(), uint32_t(line.size()), c.radius, c.wrap);
        EXPECT_EQ(Alphas(line), c.out) << "radius " << c.radius << (c.wrap ? " wrap" : "");
    }
}

TEST(BlurLineKernel, ChannelSelectionsLeaveTheOtherChannelsAndNeverCarry)
{
    // Full channels next to empty ones: a carry between lanes would show at once.
    const CImVector64 edge(0xFFFF0000u, 0x0000FFFFu), flat(0x0000FFFFu, 0xFFFF0000u);
    std::vector<CImVector64> line = {edge, flat, edge, flat, edge};
    // The kernels work in place, so each selection gets its own copy of the same input.
    auto all = line, rgb = line, alpha = line;
    CImageFiltersImageKernels::Blur64Scan(all.data(), 5, 1, false);
    CImageFiltersImageKernels::Blur64ScanRGB(rgb.data(), 5, 1, false);
    CImageFiltersImageKernels::Blur64ScanA(alpha.data(), 5, 1, false);
    // The full scan is the reference: a partial scan must equal it in the channels it filters and
    // equal the input in the others.
    for (size_t i = 0; i < line.size(); ++i) {
        EXPECT_EQ(rgb[i].A_(), line[i].A_());
        EXPECT_EQ(alpha[i].R_(), line[i].R_());
        EXPECT_EQ(alpha[i].G_(), line[i].G_());
        EXPECT_EQ(alpha[i].B_(), line[i].B_());
        EXPECT_EQ(rgb[i].R_(), all[i].R_());
        EXPECT_EQ(rgb[i].GB_(), all[i].GB_());
        EXPECT_EQ(alpha[i].A_(), all[i].A_());
    }
    // Element 1 of red: (65535 + 0 + 65535 + 2) / 4.
    EXPECT_EQ(all[1].R_(), 32768u);
    // A full centre between empty neighbours and the reverse both sum to 131070, and with the 2 to
    // 131072, which a 16-bit lane cannot hold before the division.
    EXPECT_EQ(all[1].A_(), 32768u) << "alpha: (0 + 2 x 65535 + 0 + 2) / 4";
}

class ImageFiltersTest : public PixelFixture {};

TEST_F(ImageFiltersTest, PremultipliedBlurOfAUniformOpaqueAreaRoundsOnlyTheTopValues)
{
    // One direction unpremultiplies 255 x 255 at full alpha to 254; values to 224 survive.
    for (const bool horizontal : {true, false}) {
        // One direction at a time keeps the colour to a single round trip through premultiplied
        // form. Averaging equal pixels changes nothing, so that round trip is what the expected
        // value measures: red 255 drops to 254, 224 and 160 return exactly.
        auto image = Make(6, 5, {0xFFFFE0A0u});
        ASSERT_TRUE(image->BlurIVs(horizontal ? 3 : 0, horizontal ? 0 : 3, false));
        for (uint32_t p : Pixels(image.get()))
            EXPECT_EQ(p, 0xFFFEE0A0u);
    }
    // A transparent area comes out with colour 0.
    auto clear = Make(5, 4, {0x00FF8040u});
    ASSERT_TRUE(clear->BlurIVs(2, 0, false));
    for (uint32_t p : Pixels(clear.get()))
        EXPECT_EQ(p, 0u);
}

TEST_F(ImageFiltersTest, BlursWithNothingToDoSucceedUnchanged)
{
    // The third pixel has colour under zero alpha. A premultiplied round trip would turn it to 0,
    // so its survival shows that zero radii skip the conversion too.
    const std::vector<uint32_t> pixels = {0x80102030u, 0xFF405060u, 0x00708090u, 0x12345678u};
    auto image = Make(2, 2, pixels);
    EXPECT_TRUE(image->BlurIVs(0, 0, false));
    EXPECT_TRUE(image->BlurIVsRGB(0, 0, true));
    EXPECT_TRUE(image->BlurIVsA(0, 0, false));
    // Top and bottom are both 1, so the area is empty and the real radii below find no pixel.
    image->SetActiveArea(CiRect(1, 1, 1, 2));
    EXPECT_TRUE(image->BlurIVs(4, 4, false));
    EXPECT_EQ(Pixels(image.get()), pixels);
}

TEST_F(ImageFiltersTest, BlurStaysInsideTheActiveAreaAndWrapsWhenAsked)
{
    // An opaque red column at the left edge of a transparent strip.
    auto make = [&] {
        // The column stands at x = 1, the first one inside the area set below; column 0 is the
        // outside and column 7 the far end.
        std::vector<uint32_t> pixels(8 * 3, 0);
        for (int y = 0; y < 3; ++y)
            pixels[size_t(y) * 8 + 1] = 0xFFFF0000u;
        return Make(8, 3, pixels);
    };
    auto plain = make(), ring = make();
    plain->SetActiveArea(CiRect(0, 1, 3, 8));
    ring->SetActiveArea(CiRect(0, 1, 3, 8));
    ASSERT_TRUE(plain->BlurIVs(1, 0, false));
    ASSERT_TRUE(ring->BlurIVs(1, 0, true));
    EXPECT_EQ(PixelAt(plain.get(), 7, 1), 0u);
    EXPECT_NE(PixelAt(ring.get(), 7, 1) >> 24, 0u) << "the ring's last pixel neighbours the first";
    // The blurred red is divided by the blurred alpha again, so it returns at 254 instead of being
    // dimmed along with the alpha.
    EXPECT_EQ(PixelAt(ring.get(), 7, 1) & 0xFFFFFFu, 0xFE0000u) << "colour unpremultiplied back to red";
    EXPECT_EQ(PixelAt(plain.get(), 0, 1), 0u) << "outside the active area";
    EXPECT_EQ(PixelAt(ring.get(), 0, 1), 0u);
}

TEST_F(ImageFiltersTest, ChannelBlursTouchOnlyTheirChannels)
{
    std::mt19937 random(7);
    std::vector<uint32_t> pixels(9 * 7);
    for (uint32_t& p : pixels)
        p = random();
    auto premultiplied = Make(9, 7, pixels), colour = Make(9, 7, pixels), alpha = Make(9, 7, pixels);
    ASSERT_TRUE(premultiplied->BlurIVs(3, 2, false));
    ASSERT_TRUE(colour->BlurIVsRGB(3, 2, false));
    ASSERT_TRUE(alpha->BlurIVsA(3, 2, false));
    const auto p = Pixels(premultiplied.get()), c = Pixels(colour.get()), a = Pixels(alpha.get());
    for (size_t i = 0; i < pixels.size(); ++i) {
        EXPECT_EQ(c[i] >> 24, pixels[i] >> 24);
        EXPECT_EQ(a[i] & 0xFFFFFFu, pixels[i] & 0xFFFFFFu);
        // Alpha takes the same path through the premultiplied blur as through the alpha blur.
        EXPECT_EQ(p[i] >> 24, a[i] >> 24);
    }
    // Without these two checks, blurs that did nothing at all would pass the loop.
    EXPECT_NE(c, pixels);
    EXPECT_NE(a, pixels);
}

TEST_F(ImageFiltersTest, ColumnsBlurredSideBySideMatchColumnsBlurredAlone)
{
    // 19 columns: two groups blurred side by side and three alone, against each column run
    // through the single-line kernel.
    using CvtIn = void (*)(const CImVector*, CImVector64*, uint32_t, uint32_t);
    using CvtOut = void (*)(const CImVector64*, CImVector*, uint32_t, uint32_t);
    using Scan = void (*)(CImVector64*, uint32_t, uint32_t, bool);
    // One image blur and the kernels that rebuild it. Both conversions and the scan must be of the
    // same channel selection as the blur.
    struct SKind {
        bool (CImage::*blur)(uint32_t, uint32_t, bool);
        CvtIn in;
        Scan scan;
        CvtOut out;
    };
    const SKind kinds[] = {
        {&CImage::BlurIVs, &CImageFiltersImageKernels::BlurCvt32to64S, &CImageFiltersImageKernels::Blur64Scan, &CImageFiltersImageKernels::BlurCvt64Sto32},
        {&CImage::BlurIVsRGB, &CImageFiltersImageKernels::BlurCvt32to64RGB, &CImageFiltersImageKernels::Blur64ScanRGB,
         &CImageFiltersImageKernels::BlurCvt64to32RGB},
        {&CImage::BlurIVsA, &CImageFiltersImageKernels::BlurCvt32to64A, &CImageFiltersImageKernels::Blur64ScanA, &CImageFiltersImageKernels::BlurCvt64to32A},
    };
    // 19 = 2 x 8 + 3: a multiple of 8 would leave the columns blurred alone untested.
    constexpr uint32_t kWidth = 19, kHeight = 13;
    std::mt19937 random(5);
    std::vector<uint32_t> pixels(kWidth * kHeight);
    for (uint32_t& p : pixels)
        p = random();
    for (const SKind& kind : kinds) {
        for (const bool wrap : {false, true}) {
            // The kernels write back into this copy column by column, which works because no
            // column reads another; each wrap setting has to start again from the input.
            std::vector<uint32_t> expected = pixels;
            for (uint32_t x = 0; x < kWidth; ++x) {
                std::vector<CImVector64> line(kHeight);
                // Start x and step kWidth walk down one column: element i of the line is pixel x +
                // 19i. The cast needs CImVector to have the size and layout of a uint32_t.
                kind.in(reinterpret_cast<const CImVector*>(expected.data()) + x, line.data(), kHeight, kWidth);
                kind.scan(line.data(), kHeight, 5, wrap);
                kind.out(line.data(), reinterpret_cast<CImVector*>(expected.data()) + x, kHeight, kWidth);
            }
            auto image = Make(kWidth, kHeight, pixels);
            ASSERT_TRUE((image.get()->*kind.blur)(0, 5, wrap));
            EXPECT_EQ(Pixels(image.get()), expected) << (wrap ? "wrap" : "no wrap");
        }
    }
}

// The median of each channel over the clamped (2r + 1) square, counted the slow way.
std::vector<uint32_t> SlowMedian(const std::vector<uint32_t>& pixels, int width, int height, int r)
{
    std::vector<uint32_t> out;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t result = 0xFF000000u;
            // Each colour channel is ranked by itself, so the result can be a colour that no pixel
            // has. Alpha is preset to 255 and not sampled.
            for (int shift : {16, 8, 0}) {
                std::vector<uint32_t> values;
                for (int dy = -r; dy <= r; ++dy)
                    for (int dx = -r; dx <= r; ++dx) {
                        // Clamping repeats the border: at x = 0 with r = 1, column 0 counts twice.
                        // The window thus keeps an odd number of values with one middle value,
                        // index 4 of 9 for r = 1.
                        const int sx = std::clamp(x + dx, 0, width - 1), sy = std::clamp(y + dy, 0, height - 1);
                        values.push_back((pixels[size_t(sy * width + sx)] >> shift) & 0xFF);
                    }
                std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
                result |= values[values.size() / 2] << shift;
            }
            out.push_back(result);
        }
    }
    return out;
}

TEST_F(ImageFiltersTest, MedianIsTheExactMedianOfTheClampedWindowAndOpaque)
{
    std::mt19937 random(11);
    struct SCase {
        int width, height;
        float radius;
        int r;
    };
    // The radius rounds to the nearest whole r: 0.5 to 1, 1.7 to 2, 3.2 to 3. Each image has at
    // least 2r + 2 pixels each way; a smaller one would be left unfiltered.
    for (const SCase& c : {SCase{7, 6, 0.5f, 1}, SCase{9, 8, 1.7f, 2}, SCase{13, 10, 3.2f, 3}}) {
        std::vector<uint32_t> pixels(size_t(c.width * c.height));
        // Few distinct values make equal pairs (skipped) and ties.
        for (uint32_t& p : pixels)
            p = (random() & 0x00C0F0FFu) | (random() % 3 == 0 ? 0 : 0x40000000u);
        auto source = Make(uint32_t(c.width), uint32_t(c.height), pixels);
        auto target = Make(uint32_t(c.width), uint32_t(c.height));
        ASSERT_TRUE(target->Median(source.get(), c.radius));
        EXPECT_EQ(Pixels(target.get()), SlowMedian(pixels, c.width, c.height, c.r)) << "radius " << c.radius;
    }
}

TEST_F(ImageFiltersTest, MedianDoesNothingBelowHalfAPixelOrOnAreasTooSmall)
{
    auto source = Make(10, 10, {0x00123456u});
    auto target = Make(10, 10, {0x80ABCDEFu});
    // 0.4 rounds to 0. A negative radius and NaN count as nothing to do as well, and none of them
    // is reported as a failure.
    EXPECT_TRUE(target->Median(source.get(), 0.4f));
    EXPECT_TRUE(target->Median(source.get(), -3.0f));
    EXPECT_TRUE(target->Median(source.get(), std::nanf("")));
    // Radius 4 needs 10 pixels each way; 200 is taken as 127 and needs 256.
    EXPECT_TRUE(target->Median(source.get(), 4.6f));
    EXPECT_TRUE(target->Median(source.get(), 200.0f));
    for (uint32_t p : Pixels(target.get()))
        EXPECT_EQ(p, 0x80ABCDEFu);
    // 4.4 rounds to 4 and just fits, while 4.6 became 5 and needed 12 pixels. This run shows that
    // the same two images can be filtered, so it was the radius that stopped the calls above.
    EXPECT_TRUE(target->Median(source.get(), 4.4f));
    EXPECT_EQ(PixelAt(target.get(), 3, 3), 0xFF123456u);
}

TEST_F(ImageFiltersTest, MedianWritesOnlyInsideTheDestinationsArea)
{
    auto source = Make(8, 8, {0xFF102030u});
    auto small = Make(4, 3, {0u});
    ASSERT_TRUE(small->Median(source.get(), 1.0f));
    for (uint32_t p : Pixels(small.get()))
        EXPECT_EQ(p, 0xFF102030u);

    // A rectangle reaching beyond the images is cut to each of them.
    auto target = Make(8, 8, {0u});
    // Cut to the images, this leaves rows and columns 4 to 7. Pixel (3, 3) touches the corner from
    // outside and must stay 0.
    const CiRect beyond(4, 4, 40, 40);
    ASSERT_TRUE(target->Median(source.get(), 1.0f, &beyond));
    EXPECT_EQ(PixelAt(target.get(), 3, 3), 0u);
    EXPECT_EQ(PixelAt(target.get(), 4, 4), 0xFF102030u);
    EXPECT_EQ(PixelAt(target.get(), 7, 7), 0xFF102030u);
}

TEST_F(ImageFiltersTest, GammaMapsColourThroughTheTableAndKeepsAlpha)
{
    auto image = Make(2, 1, {0x40404040u, 0xFF00FF80u});
    EXPECT_TRUE(image->GammaCorrect(1.0f));
    EXPECT_EQ(PixelAt(image.get(), 0, 0), 0x40404040u);
    // The table raises value / 255 to the power 1 / exponent. Blue 128 becomes sqrt(128 / 255) x
    // 255 + 0.5 = 181.2, cut to 181 or 0xB5.
    ASSERT_TRUE(image->GammaCorrect(2.0f));
    // trunc(sqrt(64 / 255) x 255 + 0.5) = 128; 0 and 255 stay.
    EXPECT_EQ(Pixels(image.get()), (std::vector<uint32_t>{0x40808080u, 0xFF00FFB5u}));

    CImVector colour(0x11404040u);
    CImage::GammaCorrect(0.5f, colour);
    EXPECT_EQ(colour.Get(), 0x11101010u) << "the table follows a new exponent: 64 -> 16";
    // Going back to 2 has to rebuild the table once more: sqrt(16 / 255) x 255 + 0.5 = 64.4, so 16
    // returns to 64.
    CImage::GammaCorrect(2.0f, colour);
    EXPECT_EQ(colour.Get(), 0x11404040u);
}

} // namespace
