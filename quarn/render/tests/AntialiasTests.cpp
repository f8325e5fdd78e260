#include "quarn/render/Antialias.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/render/tests/RenderFixtures.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

class AntialiasTest : public RenderImageTest {
protected:
    void SetImage(CImage& image, const std::vector<uint32_t>& pixels)
    {
        CHolder hold(&image, true, true);
        for (size_t i = 0; i < pixels.size(); ++i)
            image.Get()[i] = CImVector(pixels[i]);
    }
};

int gAntialiasRays = 0;
void WhiteCountingShading(SRay& ray)
{
    ++gAntialiasRays;
    ray.color.SetAll(1.0f);
}

}  // namespace

TEST(AntialiasNeighbours, PixelsDifferCompareEveryChannelAndRightWithLowerRight)
{
    struct Case {
        uint32_t p, r, b, d;
        int32_t t;
        bool differ;
    };
    const Case cases[] = {
        {0x101010, 0x101010, 0x101010, 0x101010, 0, false},  // identical: never, even at 0
        {0x101010, 0x101011, 0x101010, 0x101010, 0, true},
        {0x100000, 0x10000F, 0x100000, 0x100000, 15, false},  // 15 does not exceed 15
        {0x100000, 0x100000, 0x100000, 0x100010, 15, true},   // lower right, blue
        {0x000000, 0x001000, 0x000000, 0x000000, 15, true},   // right, green
        {0x800000, 0x800000, 0x700000, 0x800000, 15, true},   // below, red
        // P lies within 10 of R and D, but R and D are 20 apart.
        {0x000064, 0x00006E, 0x000064, 0x00005A, 10, true},
        {0xFF000064, 0x00000064, 0x80000064, 0x40000064, 0, false},  // the top byte is no colour
    };
    for (const Case& c : cases)
        EXPECT_EQ(PixelsDiffer(c.p, c.r, c.b, c.d, c.t), c.differ) << std::hex << c.p << " " << c.r << " " << c.d;
}

TEST(AntialiasPost, TheDitherTableIsAPermutationAndKeepsBlackAndWhite)
{
    std::vector<uint8_t> sorted(kDitherThresholds, kDitherThresholds + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(sorted[size_t(i)], i);
    EXPECT_EQ(kDitherThresholds[16 * 1 + 0], 177) << "entry 16 (x mod 16) + (y mod 16)";

    bool saw127 = false, saw128 = false;
    for (int32_t x = 0; x < 16; ++x) {
        for (int32_t y = 0; y < 16; ++y) {
            uint32_t bytes = 0xDEADBEEF;
            DitherToBytes(x, bytes, C3dColor(0.0f, 1.0f, 0.5f), y);
            EXPECT_EQ(bytes >> 16, 0u);
            EXPECT_EQ(bytes >> 8 & 0xFF, 255u);
            const uint32_t half = bytes & 0xFF;
            ASSERT_TRUE(half == 127 || half == 128) << x << "," << y;
            saw127 |= half == 127;
            saw128 |= half == 128;
            C3dColor f;
            DitherFloatColor(x, y, C3dColor(0.0f, 1.0f, 2.0f), f);
            EXPECT_FLOAT_EQ(f.r, float(kDitherThresholds[16 * x + y] / 65535.0));
            EXPECT_EQ(f.g, 1.0f);
            EXPECT_EQ(f.b, 1.0f);
        }
    }
    EXPECT_TRUE(saw127 && saw128);
    // The same positions 16 apart share their threshold.
    uint32_t a = 0, b = 0;
    DitherToBytes(3, a, C3dColor(0.3f, 0.3f, 0.3f), 5);
    DitherToBytes(19, b, C3dColor(0.3f, 0.3f, 0.3f), 21);
    EXPECT_EQ(a, b);
}

TEST(AntialiasPost, PostGammaClampsAndRaisesToFiveEighths)
{
    C3dColor c(0.5f, -0.2f, 1.7f);
    ApplyPostGamma(c);
    EXPECT_NEAR(c.r, 0.6484f, 1e-4);
    EXPECT_EQ(c.g, 0.0f);
    EXPECT_EQ(c.b, 1.0f);
    EXPECT_FLOAT_EQ(ColourMean(C3dColor(1.0f, 1.0f, 1.0f)), 0.99999899f);
}

TEST_F(AntialiasTest, AUniformImageIsMarkedAndCopiedWithoutRays)
{
    SSamplerScene scene;
    CScopedShading shading(WhiteCountingShading, nullptr);
    auto source = MakeImage(3, 2, 0x80336699u);
    auto destination = MakeImage(3, 2, 0x05000000u);
    {
        CPixelNavigator from(source.get());
        CPixelNavigator to(destination.get(), nullptr, true, true);
        gAntialiasRays = 0;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                AntialiasPixelST(scene.parms, from, to, nullptr, nullptr, scene.eye, y, x, 0, 0);
    }
    EXPECT_EQ(gAntialiasRays, 0);
    EXPECT_EQ(scene.parms.statistics.pixelsAntialiased, 0u);
    for (uint32_t p : Pixels(*destination))
        EXPECT_EQ(p, 0xC5336699u) << "the source pixel with bit 30 and the destination's object index";
}

TEST_F(AntialiasTest, RefinedPixelsMeanTheOldColourWithTheExtraSamples)
{
    SSamplerScene scene;
    CScopedShading shading(WhiteCountingShading, nullptr);
    auto image = MakeImage(2, 2, 0x80000000u);  // black, sampled
    SetImage(*image, {0x80000000u, 0x80000000u, 0x80000000u, 0x80FFFFFFu});
    SFloatColorBuffer floats;
    floats.Allocate(2, 2);
    ASSERT_NE(floats.pixels, nullptr);
    {
        CPixelNavigator nav(image.get(), nullptr, true, true);
        gAntialiasRays = 0;
        // Pixel (0, 0) sees the white pixel lower right; box filter, 7 white samples.
        AntialiasPixelMT(nav, scene.parms, nav, nullptr, &floats, scene.eye, 0, 0, 0, 0, 4);
        EXPECT_EQ(gAntialiasRays, 7);
        // A pixel already marked is left alone.
        AntialiasPixelMT(nav, scene.parms, nav, nullptr, &floats, scene.eye, 0, 0, 0, 0, 4);
        EXPECT_EQ(gAntialiasRays, 7);
        // The last pixel compares with itself on both clamped sides: nothing to refine.
        AntialiasPixelST(scene.parms, nav, nav, nullptr, &floats, scene.eye, 1, 1, 0, 0);
        EXPECT_EQ(gAntialiasRays, 7);
    }
    const std::vector<uint32_t> px = Pixels(*image);
    // (0 x 1 + 7 x 1) / 8 = 0.875 -> 223.
    EXPECT_EQ(px[0], 0xC0DFDFDFu);
    EXPECT_EQ(px[3], 0xC0FFFFFFu);
    EXPECT_FLOAT_EQ(FloatPixelAddress(floats, 0, 0)[0], 0.875f);
    EXPECT_EQ(FloatPixelAddress(floats, 0, 0)[3], 1.0f);
    // The thread-indexed form counts in its thread's record until the driver gathers it.
    EXPECT_EQ(scene.parms.statistics.pixelsAntialiased, 0u);
    FoldThreadStatistics(scene.parms);
    EXPECT_EQ(scene.parms.statistics.pixelsAntialiased, 1u);
}

TEST_F(AntialiasTest, ToleranceZeroRefinesEveryPixelAndTheSampleCountIsCapped)
{
    SSamplerScene scene;
    CScopedShading shading(WhiteCountingShading, nullptr);
    scene.parms.tolerance = 0.9f;       // truncated to 0
    scene.parms.extraAASamples = 1000;  // a stored count beyond the tables
    auto source = MakeImage(2, 2, 0x80404040u);
    auto destination = MakeImage(2, 2, 0u);
    {
        CPixelNavigator from(source.get());
        CPixelNavigator to(destination.get(), nullptr, true, true);
        gAntialiasRays = 0;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                AntialiasPixelST(scene.parms, from, to, nullptr, nullptr, scene.eye, y, x, 1, 0);
    }
    EXPECT_EQ(gAntialiasRays, 4 * kExtraSampleTableSize);
    EXPECT_EQ(scene.parms.statistics.pixelsAntialiased, 4u);
    for (uint32_t p : Pixels(*destination))
        EXPECT_EQ(p >> 24, 0x40u) << "the destination's own top byte with bit 30";
}

namespace {

// Where a sample of a 2 x 2 image fell, in pixels: the fixture's view sees 90 degrees across, so
// x / z runs from -1 to 1 over the image's width.
double AntialiasSampleX(const SRay& ray) { return ray.direction.x / ray.direction.z + 1.0; }
double AntialiasSampleY(const SRay& ray) { return 1.0 - ray.direction.y / ray.direction.z; }

// Samples in the left part of pixel (0, 0) hit the left object, the others the right one.
C3dObject* gAntialiasLeftObject = nullptr;
C3dObject* gAntialiasRightObject = nullptr;
void AntialiasHalvesShading(SRay& ray)
{
    ray.hitObject = AntialiasSampleX(ray) < 0.4 ? gAntialiasLeftObject : gAntialiasRightObject;
    ray.color.SetAll(1.0f);
}

// White everywhere but at the pixel's centre.
void AntialiasBlackCentreShading(SRay& ray)
{
    const bool centre = std::fabs(AntialiasSampleX(ray) - 0.5) < 1e-6 && std::fabs(AntialiasSampleY(ray) - 0.5) < 1e-6;
    ray.color.SetAll(centre ? 0.0f : 1.0f);
}

// The refined colour of pixel (0, 0) of a black 2 x 2 image with one white pixel, and whether
// the pass counted it.
struct SAntialiasOutcome {
    uint32_t pixel;
    float red;
    uint32_t counted;
};

}  // namespace

// Extra samples on an object whose state word has bit 0x1 are left out of the count: a pixel
// whose samples all fell on such objects keeps its colour; one counted sample is enough to refine
// it, with every sample in the mean.
TEST_F(AntialiasTest, SamplesOnObjectsLeftOutOfTheRefinementAreNotCounted)
{
    CFakeSphere flagged(C3dVector(0, 0, 5), 1.0), plain(C3dVector(0, 0, 5), 1.0);
    C3dObject::SetStateFlags(0x1, &flagged, true);
    struct Case {
        const char* what;
        C3dObject* left;
        C3dObject* right;
        bool refined;
    } cases[] = {
        {"every sample on the flagged object", &flagged, &flagged, false},
        {"the right part on a plain object", &flagged, &plain, true},
        {"the left part on nothing", nullptr, &flagged, true},
        {"no flagged object", &plain, nullptr, true},
    };
    CScopedShading shading(AntialiasHalvesShading, nullptr);
    for (const Case& c : cases) {
        SSamplerScene scene;
        gAntialiasLeftObject = c.left;
        gAntialiasRightObject = c.right;
        auto image = MakeImage(2, 2, 0x80000000u);
        SetImage(*image, {0x80000000u, 0x80000000u, 0x80000000u, 0x80FFFFFFu});
        {
            CPixelNavigator nav(image.get(), nullptr, true, true);
            AntialiasPixelST(scene.parms, nav, nav, nullptr, nullptr, scene.eye, 0, 0, 0, 0);
        }
        EXPECT_EQ(Pixels(*image)[0], c.refined ? 0xC0DFDFDFu : 0xC0000000u) << c.what;
        EXPECT_EQ(scene.parms.statistics.pixelsAntialiased, c.refined ? 1u : 0u) << c.what;
    }
    gAntialiasLeftObject = gAntialiasRightObject = nullptr;
}

// The old colour is a sample at the pixel's corner: a filter other than the box weighs it by
// its distance (0.7071) like the extra samples by theirs. The sine filter weighs every sample of
// the pixel, so a pixel whose centre alone is black is mostly white, not black.
TEST_F(AntialiasTest, TheOldColourAndTheExtraSamplesTakeTheFiltersWeights)
{
    // The quadratic filter as written, and the sine filter's own function.
    const auto quadratic = [](double d) {
        const double c = 1.5 * d;
        return c < 0.5 ? 0.75 - c * c : (c < 1.5 ? 0.5 * (c - 1.5) * (c - 1.5) : 0.0);
    };
    const auto sine = [](double d) { return SineFilter(d, 1.0); };
    struct Case {
        const char* what;
        int32_t filterType;
        CPrimaryRayShader shading;
        double (*weight)(double);
        bool centreBlack;
    } cases[] = {
        {"quadratic, white samples", 2, WhiteCountingShading, +quadratic, false},
        {"sine, black centre", 7, AntialiasBlackCentreShading, +sine, true},
    };
    for (const Case& c : cases) {
        SSamplerScene scene;
        scene.parms.filterType = c.filterType;
        SelectFilter(scene.parms);
        CScopedShading shading(c.shading, nullptr);
        double total = c.weight(std::hypot(0.5, 0.5)), white = 0.0;  // the old colour is black
        for (int32_t i = 0; i < 7; ++i) {
            const double w = c.weight(std::hypot(kExtraSampleX[i] - 0.5, kExtraSampleY[i] - 0.5));
            total += w;
            const bool centre = kExtraSampleX[i] == 0.5 && kExtraSampleY[i] == 0.5;
            if (!(c.centreBlack && centre))
                white += w;
        }
        const double expected = white / total;
        auto image = MakeImage(2, 2, 0x80000000u);
        SetImage(*image, {0x80000000u, 0x80000000u, 0x80000000u, 0x80FFFFFFu});
        SFloatColorBuffer floats;
        floats.Allocate(2, 2);
        ASSERT_NE(floats.pixels, nullptr);
        {
            CPixelNavigator nav(image.get(), nullptr, true, true);
            AntialiasPixelST(scene.parms, nav, nav, nullptr, &floats, scene.eye, 0, 0, 0, 0);
        }
        EXPECT_NEAR(FloatPixelAddress(floats, 0, 0)[0], expected, 1e-6) << c.what;
        EXPECT_NEAR(double(Pixels(*image)[0] & 0xFF), expected * 255.0, 1.0) << c.what;
        EXPECT_GT(expected, 0.6) << c.what << ": mostly white";
    }
}
