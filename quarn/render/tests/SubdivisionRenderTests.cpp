/*
 * Checks a renderer that samples the corners of squares, splits squares whose corners differ and
 * fills the others by interpolation. The fixture builds a scene and an image, and its Render runs
 * either the single-threaded or the threaded entry point. The installed shading function reports
 * each ray to one global spy, which counts samples per pixel and can raise the cancel flag. A test
 * prepares an image with UseImage, renders, then compares the spy's counts, the progress slots and
 * the pixels, whose bit 0x80000000 marks a sample.
 */
#include "quarn/render/SubdivisionRender.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

// Which pixels the sampler traced: the pixel is found from the ray's direction (the fixture's
// view spans -1..1 at distance 1); rays beyond the image count apart.
struct SSubdivisionSpy {
    int32_t width = 0;
    int32_t height = 0;
    // One counter per pixel, row by row. They are atomic because several render threads may count
    // at the same time.
    std::vector<std::atomic<int32_t>> counts;
    std::atomic<int32_t> outside{0};
    std::atomic<int32_t> rays{0};
    // Ray number from which Count raises the cancel flag; a negative value means no limit. Reset
    // leaves it alone, so a test must set it back itself.
    std::atomic<int32_t> cancelAfter{-1};

    void Reset(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        // Atomics can be neither copied nor moved, so the vector cannot be resized in place; a new
        // one with every count at zero replaces it. No render may be running here.
        counts = std::vector<std::atomic<int32_t>>(size_t(w) * size_t(h));
        outside = 0;
        rays = 0;
    }
    void Count(const SRay& ray)
    {
        // The incremented value is kept, so every ray has its own number even when threads count
        // together.
        const int32_t n = ++rays;
        const double u = ray.direction.x / ray.direction.z, v = ray.direction.y / ray.direction.z;
        // Floor, not a plain cast, keeps rays just left of the image out of column 0: with width
        // 16, u = -1.05 gives -0.4, which floor makes -1 and a cast would make 0.
        const int32_t x = int32_t(std::floor((u + 1.0) * width / 2.0));
        // v points up while rows run down, so v = 1 is the top of row 0.
        const int32_t y = int32_t(std::floor((1.0 - v) * height / 2.0));
        if (x >= 0 && y >= 0 && x < width && y < height)
            ++counts[size_t(y) * size_t(width) + size_t(x)];
        else
            ++outside;
        const int32_t limit = cancelAfter.load();
        // Each ray from the limit on raises the flag again and then sleeps, which slows the
        // remaining samples so that the render can notice the flag before the image is complete.
        if (limit >= 0 && n >= limit) {
            gRenderCancelFlag = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Rays beyond the image are left out, so a corner sampled several times into scratch does not
    // raise the result. Without samples it is 0.
    int32_t MostSamplesOfAPixel() const
    {
        int32_t most = 0;
        for (const auto& c : counts)
            most = std::max(most, c.load());
        return most;
    }
};

// Global because a shading function receives nothing but the ray.
SSubdivisionSpy gSubdivisionSpy;

void UniformSpyShading(SRay& ray)
{
    gSubdivisionSpy.Count(ray);
    ray.color.SetRGB(0.2f, 0.4f, 0.6f);
}

// White on one side of a slanted line, black on the other.
void HalfPlaneSpyShading(SRay& ray)
{
    gSubdivisionSpy.Count(ray);
    const double u = ray.direction.x / ray.direction.z, v = ray.direction.y / ray.direction.z;
    // The white and black sides are both convex, so a square whose four corners agree has that
    // colour throughout. Filling it is therefore exact, and the tests may demand equality with a
    // fully sampled image.
    ray.color.SetAll(u + 0.6 * v > 0.1 ? 1.0f : 0.0f);
}

// Stands in for the text loader: it ignores the requested name and reports success with a fixed
// text, cut to the caller's buffer.
int32_t SubdivisionTestText(const char*, char* out, uint32_t size)
{
    std::snprintf(out, size, "Antialiasing");
    return kNoErr;
}

class SubdivisionRenderTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        savedLoader_ = gLoadRenderText;
        gLoadRenderText = SubdivisionTestText;
        savedThreads_ = gDefaultRenderThreadCount;
        gRenderCancelFlag = false;
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
        // The scene keeps a pointer to this member, whose image stays unset until UseImage runs.
        scene_->parms.raster = &raster_;
        scene_->settings.options = kRenderSubdivision;
    }
    void TearDown() override
    {
        // The loader and the thread count are process-wide, so they are put back for the tests
        // that follow.
        gLoadRenderText = savedLoader_;
        gDefaultRenderThreadCount = savedThreads_;
        gSubdivisionSpy.cancelAfter = -1;
        gRenderCancelFlag = false;
        // The raster's pointer is cleared before the image it refers to is destroyed.
        raster_.image = nullptr;
        image_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    void UseImage(int32_t w, int32_t h, uint32_t fill = 0)
    {
        image_ = MakeImage(w, h, fill);
        raster_.image = image_.get();
        // The bottom edge comes before the right one, hence h before w.
        rect_ = CiRect(0, 0, h, w);
        scene_->parms.ResetProgress();
        // Written after the reset so that the reset cannot overwrite it. A finished render leaves
        // -1 in this slot.
        scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize] = 16;
        scene_->parms.statistics = SRenderStatistics();
        gSubdivisionSpy.Reset(w, h);
    }
    // threads 0 renders on this thread.
    int32_t Render(int32_t threads)
    {
        if (threads > 0) {
            // A count of 1 still takes the threaded path, so 0 and 1 test different code. TearDown
            // restores the global.
            gDefaultRenderThreadCount = uint32_t(threads);
            return RenderSubdivisionThreaded(scene_->parms, nullptr, rect_, rect_, rect_);
        }
        return RenderSubdivisionSingleThread(scene_->parms, rect_, rect_, rect_, nullptr);
    }
    std::vector<uint32_t> ColourBytes()
    {
        std::vector<uint32_t> out = Pixels(*image_);
        // The top byte tells sampled pixels from filled ones and may differ between two renders of
        // the same picture, so it is removed before comparing.
        for (uint32_t& p : out)
            p &= 0x00FFFFFFu;
        return out;
    }

    std::unique_ptr<SSamplerScene> scene_;
    C3dRasterParm raster_;
    std::unique_ptr<CImage> image_;
    CiRect rect_;
    CRenderTextLoader savedLoader_ = nullptr;
    uint32_t savedThreads_ = 1;
};

}  // namespace

TEST(SubdivisionFill, LerpPixelMovesTheColourBytesInTwoHundredFiftySixths)
{
    struct Case {
        uint32_t a, b;
        int32_t t;
        uint32_t expected;
    };
    // Each byte becomes a + floor((b - a) * t / 256). Halfway up from 0x00 to 0xFF, 127.5 becomes
    // 127 (0x7F); halfway down, 255 + floor(-127.5) = 127 as well.
    const Case cases[] = {
        {0x80102030u, 0x00F0E0D0u, 0, 0x80102030u},    // t 0: a, all four bytes
        {0x80102030u, 0x00F0E0D0u, 255, 0x00F0E0D0u},  // t >= 255: b, all four bytes
        {0x80102030u, 0x00F0E0D0u, 256, 0x00F0E0D0u},
        {0x80000000u, 0x00FF8040u, 128, 0x807F4020u},  // halfway, alpha kept from a
        {0x00FF8040u, 0x00000000u, 128, 0x007F4020u},  // downwards rounds to the floor
        {0x00000064u, 0x00000000u, 1, 0x00000063u},    // floor(-100 / 256) = -1
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpPixel(c.a, c.b, c.t), c.expected) << std::hex << c.a << " " << c.b << " " << std::dec << c.t;
}

TEST_F(SubdivisionRenderTest, AFillIsClippedToTheImageAndKeepsSampledPixels)
{
    UseImage(6, 3);
    {
        CPixelNavigator nav(image_.get(), nullptr, true, true);
        // Bit 0x80000000 marks this pixel as sampled, so the fill has to go round it.
        nav.AtAbs(5, 1)->Set(0x80ABCDEFu);
        // A square of 4 at (4, 0) has only 2 x 3 pixels in the image: the fraction steps by w, h.
        FillSquareFromCorners(4, 0, 4, scene_->parms, nav, 0x80000000u, 0x80FF0000u, 0x80FF0000u, 0x80000000u);
    }
    const std::vector<uint32_t> px = Pixels(*image_);
    EXPECT_EQ(px[4], 0x000000u) << "marks are cleared";
    // Dividing by the full size 4 instead of the clipped width 2 would give 64 / 256 and the byte
    // 0x3F.
    EXPECT_EQ(px[5], 0x7F0000u) << "column 1 of 2: 128 / 256 of the way";
    EXPECT_EQ(px[6 + 5], 0x80ABCDEFu) << "a sampled pixel keeps its sample";
    EXPECT_EQ(px[12 + 5], 0x7F0000u);
    EXPECT_EQ(px[3], 0u) << "nothing left of the square";
}

TEST_F(SubdivisionRenderTest, AUniformImageIsSampledOnlyAtTheCornersOfItsSquares)
{
    // 17 x 13: squares of 4 over columns 0..16 and rows 0..12. The 5 x 4 corners in the image
    // are sampled once each; corners beyond it are sampled into scratch by every square that
    // uses them: 6 for the right column's upper squares, 8 for the bottom row's left squares, 3
    // for the bottom-right square.
    for (int32_t threads : {0, 1, 3, 8}) {
        SCOPED_TRACE(threads);
        // Every pixel starts white with its mark and one more high bit set, so stale samples or
        // flags would show in the comparison below.
        UseImage(17, 13, 0xC0FFFFFFu);
        CScopedShading shading(UniformSpyShading, nullptr);
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(gSubdivisionSpy.rays.load(), 20 + 17);
        EXPECT_EQ(gSubdivisionSpy.outside.load(), 17);
        EXPECT_EQ(gSubdivisionSpy.MostSamplesOfAPixel(), 1);
        EXPECT_EQ(scene_->parms.statistics.samplesDone, 37u);
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
        const std::vector<uint32_t> px = Pixels(*image_);
        const uint32_t colour = 0x336699u;  // 0.2, 0.4, 0.6 x 255 truncated
        for (int32_t y = 0; y < 13; ++y)
            for (int32_t x = 0; x < 17; ++x) {
                const bool corner = x % 4 == 0 && y % 4 == 0;
                ASSERT_EQ(px[size_t(y * 17 + x)], (corner ? 0x80000000u : 0u) | colour) << x << "," << y;
            }
        // The -1 left in the progress slot makes a second call return without work.
        EXPECT_EQ(Render(threads), kRenderNothingToDo);
    }
}

TEST_F(SubdivisionRenderTest, SquaresAcrossAnEdgeSplitDownToPixelsAndGiveTheFullImage)
{
    CScopedShading shading(HalfPlaneSpyShading, nullptr);
    UseImage(37, 23);
    // SetUp switched subdivision on; the reference needs every pixel sampled by the ordinary
    // renderer.
    scene_->settings.options = 0;
    ASSERT_EQ(RenderImageSingleThread(true, scene_->parms, rect_, rect_, rect_, nullptr, false), kRenderDone);
    const std::vector<uint32_t> reference = ColourBytes();
    scene_->settings.options = kRenderSubdivision;
    for (int32_t threads : {0, 2, 8}) {
        SCOPED_TRACE(threads);
        UseImage(37, 23);
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(ColourBytes(), reference);
        EXPECT_EQ(gSubdivisionSpy.MostSamplesOfAPixel(), 1) << "shared corners are sampled once";
        // The limit is 425 of 851 pixels, so the squares must save at least half of the rays.
        EXPECT_LT(gSubdivisionSpy.rays.load(), 37 * 23 / 2);
        EXPECT_EQ(scene_->parms.statistics.samplesDone, uint32_t(gSubdivisionSpy.rays.load()));
    }
}

TEST_F(SubdivisionRenderTest, AFreshStartForgetsEverySampleOfTheImage)
{
    // Rendering the top-left 8 x 8 of a 16 x 16 image whose pixels all hold samples: every mark
    // is cleared first, so the corners of the four squares are sampled (3 x 3) and the pixels
    // outside the rectangle count as unsampled afterwards.
    for (int32_t threads : {0, 2}) {
        SCOPED_TRACE(threads);
        UseImage(16, 16, 0x80123456u);
        // Replaces the full-image rectangle, so it must follow UseImage.
        rect_ = CiRect(0, 0, 8, 8);
        CScopedShading shading(UniformSpyShading, nullptr);
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(gSubdivisionSpy.rays.load(), 9);
        const std::vector<uint32_t> px = Pixels(*image_);
        EXPECT_EQ(px[15 * 16 + 15], 0x123456u);
        EXPECT_EQ(px[8 * 16 + 8], 0x80336699u) << "a corner on the rectangle's edge";
        EXPECT_EQ(px[12 * 16 + 3], 0x123456u);
    }
}

TEST_F(SubdivisionRenderTest, ACancelResumesWithoutSamplingAnyPixelAgain)
{
    CScopedShading shading(HalfPlaneSpyShading, nullptr);
    UseImage(48, 40);
    ASSERT_EQ(Render(0), kRenderDone);
    const std::vector<uint32_t> reference = ColourBytes();
    struct Case {
        int32_t first, then;
    };
    for (const Case c : {Case{0, 0}, Case{3, 3}, Case{0, 2}, Case{2, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.then);
        UseImage(48, 40);
        // With squares of 4, the image alone holds 12 x 10 = 120 corners, so ray 60 comes well
        // before the end.
        gSubdivisionSpy.cancelAfter = 60;
        ASSERT_EQ(Render(c.first), kRenderCancelled);
        gSubdivisionSpy.cancelAfter = -1;
        // The spy raises the flag but does not lower it; left set, it would still ask the second
        // render to stop.
        gRenderCancelFlag = false;
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kThreadsRunning], 0);
        // Either offset may be zero at the stop, so their sum is tested for a saved position.
        EXPECT_NE(scene_->parms.progress[C3dRaytraceParm::kRowOffset] +
                      scene_->parms.progress[C3dRaytraceParm::kColumnOffset],
                  0);
        ASSERT_EQ(Render(c.then), kRenderDone);
        // Neither spy nor image was reset between the two renders, so the counts cover both parts.
        EXPECT_EQ(gSubdivisionSpy.MostSamplesOfAPixel(), 1) << "no pixel of the image is sampled twice";
        EXPECT_EQ(ColourBytes(), reference);
    }
}

TEST_F(SubdivisionRenderTest, FlagBitThirteenAddsTheAntialiasingPhase)
{
    CScopedShading shading(HalfPlaneSpyShading, nullptr);
    scene_->parms.extraAASamples = 4;
    for (int32_t threads : {0, 3}) {
        SCOPED_TRACE(threads);
        UseImage(24, 16);
        scene_->settings.options = kRenderSubdivision | kRenderAntialias;
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_GT(scene_->parms.statistics.pixelsAntialiased, 0u);
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
        const std::vector<uint32_t> px = Pixels(*image_);
        // The shading yields just black or white, so a blue byte strictly between 0 and 0xFF comes
        // from averaging several samples.
        uint32_t grey = 0;
        for (uint32_t p : px)
            grey += (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
        EXPECT_GT(grey, 0u) << "pixels on the edge are refined to a mean";
    }
}
