#include "quarn/render/PreviewRender.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UICmFunction.h"
#include "platform/WinShim.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

// The fixture's view spans -1..1 at distance 1: a ray's pixel follows from its direction.
struct SPreviewSpy {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::atomic<int32_t>> counts;
    std::atomic<int32_t> outside{0};
    std::atomic<int32_t> rays{0};
    // After this many rays the preview gets a stop request and the ray takes long enough for
    // the yield timer to run out; -1 never.
    std::atomic<int32_t> stopEvery{-1};
    C3dRaytracePreview* preview = nullptr;
    std::atomic<int32_t> delayMicroseconds{0};
    // After this many rays a message is posted to this window and the ray takes long enough
    // for the yield test to take the message in; -1 never.
    std::atomic<int32_t> postAt{-1};
    HWND window = 0;
    // The pixel (x, y) whose centre sees a different colour (a detail inside a block); -1 none.
    int32_t spotX = -1, spotY = -1;

    void Reset(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        counts = std::vector<std::atomic<int32_t>>(size_t(w) * size_t(h));
        outside = 0;
        rays = 0;
        stopEvery = -1;
        postAt = -1;
        delayMicroseconds = 0;
        spotX = spotY = -1;
    }
    // The pixel a ray's direction points into, or false beyond the image.
    bool PixelOf(const SRay& ray, int32_t& x, int32_t& y) const
    {
        const double u = ray.direction.x / ray.direction.z, v = ray.direction.y / ray.direction.z;
        x = int32_t(std::floor((u + 1.0) * width / 2.0));
        y = int32_t(std::floor((1.0 - v) * height / 2.0));
        return x >= 0 && y >= 0 && x < width && y < height;
    }
    void Count(const SRay& ray)
    {
        const int32_t n = ++rays;
        int32_t x = 0, y = 0;
        if (PixelOf(ray, x, y))
            ++counts[size_t(y) * size_t(width) + size_t(x)];
        else
            ++outside;
        const int32_t every = stopEvery.load();
        if (every > 0 && n % every == 0 && preview) {
            preview->stopRequest = 1;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (n == postAt.load() && window) {
            (void)platform::PostMessage(window, WM_USER + 7, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (const int32_t us = delayMicroseconds.load())
            std::this_thread::sleep_for(std::chrono::microseconds(us));
    }
    int32_t Most() const
    {
        int32_t most = 0;
        for (const auto& c : counts)
            most = std::max(most, c.load());
        return most;
    }
    int32_t At(int32_t x, int32_t y) const { return counts[size_t(y) * size_t(width) + size_t(x)].load(); }
};

SPreviewSpy gPreviewSpy;

// 0.2 / 0.4 / 0.6 everywhere, but white at the spot pixel's centre.
void UniformPreviewShading(SRay& ray)
{
    gPreviewSpy.Count(ray);
    int32_t x = 0, y = 0;
    const bool spot = gPreviewSpy.PixelOf(ray, x, y) && x == gPreviewSpy.spotX && y == gPreviewSpy.spotY;
    if (spot)
        ray.color.SetAll(1.0f);
    else
        ray.color.SetRGB(0.2f, 0.4f, 0.6f);
}

// White on one side of a slanted line, black on the other.
double HalfPlaneValue(double u, double v)
{
    return u + 0.6 * v > 0.13 ? 1.0 : 0.0;  // no sample of the tests lies on the line
}

void HalfPlanePreviewShading(SRay& ray)
{
    gPreviewSpy.Count(ray);
    ray.color.SetAll(float(HalfPlaneValue(ray.direction.x / ray.direction.z, ray.direction.y / ray.direction.z)));
}

// A host window's handler that restarts the preview, as a control change would.
LRESULT RestartingHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_USER + 7 && gPreviewSpy.preview) {
        gPreviewSpy.preview->Restart(1);
        gPreviewSpy.Reset(gPreviewSpy.width, gPreviewSpy.height);
        return 0;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

void DirectionPreviewShading(SRay& ray)
{
    gPreviewSpy.Count(ray);
    DirectionShading(ray);
}

class PreviewRenderTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        savedThreads_ = gDefaultRenderThreadCount;
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
        scene_->parms.raster = &raster_;
        preview_ = std::make_unique<C3dRaytracePreview>();
        preview_->SetParameters(&scene_->parms);
        gPreviewSpy.preview = preview_.get();
    }
    void TearDown() override
    {
        gDefaultRenderThreadCount = savedThreads_;
        gPreviewSpy.preview = nullptr;
        gPreviewSpy.Reset(0, 0);
        raster_.image = nullptr;
        preview_.reset();
        image_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    void UseImage(int32_t w, int32_t h)
    {
        image_ = MakeImage(w, h, 0xFF123456u);
        raster_.image = image_.get();
        target_ = CiRect(0, 0, h, w);
        preview_->Prepare(w, h);
        preview_->Restart(1);
        gPreviewSpy.Reset(w, h);
    }
    uint32_t At(int32_t x, int32_t y) { return Pixels(*image_)[size_t(y) * size_t(image_->UnitsPerRow()) + size_t(x)]; }
    // Passes until one completes; the number of calls.
    int32_t RunUntilComplete(int32_t (*pass)(C3dRaytracePreview&, const CiRect&, bool))
    {
        int32_t calls = 0, result = kRenderCancelled;
        while (result == kRenderCancelled && calls < 1000) {
            result = pass(*preview_, target_, true);
            ++calls;
        }
        EXPECT_EQ(result, kRenderDone);
        return calls;
    }

    std::unique_ptr<SSamplerScene> scene_;
    std::unique_ptr<C3dRaytracePreview> preview_;
    C3dRasterParm raster_;
    std::unique_ptr<CImage> image_;
    CiRect target_;
    uint32_t savedThreads_ = 1;
};

// The preview's primary ray is the full render's camera ray through the same point of the pixel
// (its centre, or with antialiasing its corner), from the same eye, for a camera that is moved,
// turned and panned as well as for the fixture's.
TEST_F(PreviewRenderTest, ThePrimaryRayGoesThroughThePixelCentreOrWithAntialiasingItsCorner)
{
    UseImage(8, 4);
    struct SCase {
        uint8_t antialias;
        double x, y;  // the expected direction of pixel (3, 1), before normalising
    } cases[] = {{0, -1.0 + 3.5 * 0.25, 1.0 - 1.5 * 0.5}, {1, -1.0 + 3.0 * 0.25, 1.0 - 1.0 * 0.5}};
    for (const SCase& c : cases) {
        preview_->antialias = c.antialias;
        C3dVector origin, direction;
        double nearLimit = 0.0;
        PreviewPixelRay(*preview_, 3, 1, origin, direction, nearLimit);
        const double length = std::sqrt(c.x * c.x + c.y * c.y + 1.0);
        EXPECT_NEAR(nearLimit, length * scene_->view.eyeDistance, 1e-12) << "nothing before the view plane";
        EXPECT_NEAR(direction.x, c.x / length, 1e-9);
        EXPECT_NEAR(direction.y, c.y / length, 1e-9);
        EXPECT_NEAR(direction.z, 1.0 / length, 1e-9);
        EXPECT_EQ(origin, C3dVector());
    }

    C3dCamera* camera = nullptr;
    ASSERT_EQ(CreateCamera(camera, nullptr), 0);
    camera->panX = 0.125;
    camera->panY = -0.25;
    ASSERT_EQ(camera->PlaceAtWorldPosition(C3dVector(2.0, 3.0, -4.0), false, false), 0);
    ASSERT_EQ(camera->AimAt(C3dVector(-1.0, 0.5, 6.0), false), 0);
    FillViewgrid(scene_->view, *camera, 8, 4);
    DisposeObject(camera);
    UseImage(8, 4);
    for (uint8_t antialias : {0, 1}) {
        preview_->antialias = antialias;
        const double o = antialias ? 0.0 : 0.5;
        for (int32_t y = 0; y < 4; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                C3dVector origin, direction, full = preview_->eye, fullDirection;
                double nearLimit = 0.0;
                PreviewPixelRay(*preview_, x, y, origin, direction, nearLimit);
                CameraRayDirection(scene_->view, full, fullDirection, (x + o) / 8.0 - 0.5, -((y + o) / 4.0 - 0.5));
                EXPECT_NEAR(nearLimit, fullDirection.Length(), 1e-15);
                fullDirection.Normalize();
                EXPECT_NEAR(origin.x, 2.0, 1e-12);
                EXPECT_NEAR(origin.y, 3.0, 1e-12);
                EXPECT_NEAR(origin.z, -4.0, 1e-12);
                EXPECT_EQ(full, origin);
                EXPECT_NEAR(direction.x, fullDirection.x, 1e-9) << x << "," << y;
                EXPECT_NEAR(direction.y, fullDirection.y, 1e-9) << x << "," << y;
                EXPECT_NEAR(direction.z, fullDirection.z, 1e-9) << x << "," << y;
            }
    }
}

TEST_F(PreviewRenderTest, BlocksWithAgreeingCornersAreFilledWithoutLookingInside)
{
    CScopedShading shading(UniformPreviewShading, nullptr);
    for (bool threadIndexed : {false, true}) {
        SCOPED_TRACE(threadIndexed);
        UseImage(10, 7);
        gPreviewSpy.spotX = 2;  // inside the first 4 x 4 block: never looked at
        gPreviewSpy.spotY = 2;
        const int32_t result = threadIndexed ? RenderPreviewPassMT(*preview_, target_, false)
                                             : RenderPreviewPassST(*preview_, target_, false);
        ASSERT_EQ(result, kRenderDone);
        EXPECT_EQ(preview_->renderPending, 0);
        // Corners at multiples of 4; those beyond the image (x 12, y 8) go to a scratch word
        // (so each block traces its own).
        for (int32_t y = 0; y < 7; ++y)
            for (int32_t x = 0; x < 10; ++x) {
                const bool corner = x % 4 == 0 && y % 4 == 0;
                EXPECT_EQ(gPreviewSpy.At(x, y), corner ? 1 : 0) << x << "," << y;
                // Corners hold their sample; the fill leaves bit 31 clear.
                EXPECT_EQ(At(x, y), corner ? 0x80336699u : 0x00336699u) << x << "," << y;
            }
        EXPECT_EQ(gPreviewSpy.outside.load(), 2 + 3 + 2 + 2);  // blocks (8, 0), (8, 4), (0, 4), (4, 4)
    }
}

TEST_F(PreviewRenderTest, AResumedProgressivePassTracesEachPixelOnceAndEndsWithTheSamePicture)
{
    CScopedShading shading(DirectionPreviewShading, nullptr);
    UseImage(20, 13);
    preview_->mode = 1;
    ASSERT_EQ(RenderPreviewPassST(*preview_, target_, false), kRenderDone);
    const std::vector<uint32_t> whole = Pixels(*image_);
    EXPECT_EQ(gPreviewSpy.Most(), 1);

    for (auto pass : {RenderPreviewPassST, RenderPreviewPassMT}) {
        UseImage(20, 13);
        preview_->Restart(1);
        gPreviewSpy.stopEvery = 37;
        const int32_t calls = RunUntilComplete(pass);
        EXPECT_GT(calls, 3);
        EXPECT_EQ(gPreviewSpy.Most(), 1);
        EXPECT_EQ(gPreviewSpy.rays.load(), 20 * 13);
        EXPECT_EQ(Pixels(*image_), whole);
        EXPECT_EQ(preview_->blockSize, 16);  // restarted with 0
        EXPECT_EQ(preview_->renderPending, 0);
    }
}

TEST_F(PreviewRenderTest, AntialiasingRefinesDifferingPixelsButNeverTheLastRowOrColumn)
{
    CScopedShading shading(HalfPlanePreviewShading, nullptr);
    const int32_t w = 12, h = 9;
    UseImage(w, h);
    preview_->mode = 1;
    preview_->antialias = 1;
    gPreviewSpy.stopEvery = 53;  // yields inside the antialiasing too
    RunUntilComplete(RenderPreviewPassST);
    const double offsets[7][2] = {{0.5, 0.0},  {0.25, 0.25}, {0.75, 0.25}, {0.0, 0.5},
                                  {0.5, 0.5}, {0.25, 0.75}, {0.75, 0.75}};
    const auto value = [&](double px, double py) { return HalfPlaneValue(px / w * 2.0 - 1.0, 1.0 - py / h * 2.0); };
    int32_t refined = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t p = At(x, y);
            EXPECT_TRUE(p & 0x80000000u);
            if (x == w - 1 || y == h - 1) {
                EXPECT_FALSE(p & 0x40000000u) << x << "," << y;
                continue;
            }
            EXPECT_TRUE(p & 0x40000000u) << x << "," << y;
            const double own = value(x, y);  // the first sample lies on the pixel's corner
            const bool differs = own != value(x + 1, y) || own != value(x, y + 1) || own != value(x + 1, y + 1);
            double sum = own;
            for (const auto& o : offsets)
                sum += value(x + o[0], y + o[1]);
            const uint32_t byte = differs ? uint32_t(sum * 31.875) : uint32_t(own * 255.0);
            EXPECT_EQ(p & 0xFFFFFFu, byte * 0x010101u) << x << "," << y;
            refined += differs ? 1 : 0;
        }
    EXPECT_GT(refined, 0);
    EXPECT_EQ(int32_t(scene_->parms.statistics.pixelsAntialiased), refined);
}

TEST_F(PreviewRenderTest, OnlyTheResumablePassesPostTheFinishMessage)
{
    CScopedShading shading(UniformPreviewShading, nullptr);
    CUICmFunction host;
    struct SCase {
        const char* name;
        int32_t (*run)(C3dRaytracePreview&, const CiRect&);
        uint32_t posted;
    } cases[] = {
        {"ST", [](C3dRaytracePreview& p, const CiRect& t) { return RenderPreviewPassST(p, t, true); }, 1},
        {"MT", [](C3dRaytracePreview& p, const CiRect& t) { return RenderPreviewPassMT(p, t, false); }, 1},
        {"slice", [](C3dRaytracePreview& p, const CiRect& t) { return RenderPreviewSliceST(p, t, 1000); }, 0},
        {"threaded", [](C3dRaytracePreview& p, const CiRect& t) { return RenderPreviewThreaded(p, t); }, 0},
    };
    gDefaultRenderThreadCount = 2;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        UseImage(9, 9);
        preview_->finishTarget = &host;
        preview_->finishGroup = "matpreview";
        const uint32_t before = host.QueuedMessages();
        ASSERT_EQ(c.run(*preview_, target_), kRenderDone);
        ASSERT_EQ(host.QueuedMessages() - before, c.posted);
    }
    // The message itself: kind 1, the name, the host's group, to every window.
    static std::string seen;
    seen.clear();
    ASSERT_TRUE(host.AddMember(1, [](intptr_t, const CUIMessage* m, CCFEntryData*) {
        seen += std::to_string(m->MsgType()) + " " + m->IDName() + " " + m->IDGroup() + " " +
                std::to_string(m->Flags()) + ";";
        return int32_t(0);
    }));
    (void)host.SendQueueMsgs();
    EXPECT_EQ(seen, "1 RayTracePreviewFinished matpreview 1;1 RayTracePreviewFinished matpreview 1;");
}

TEST_F(PreviewRenderTest, AStopRequestOrATickBudgetEndsAPassWithAYield)
{
    CScopedShading shading(UniformPreviewShading, nullptr);
    UseImage(64, 64);
    gPreviewSpy.delayMicroseconds = 400;  // about 300 corners: longer than 5 ticks
    preview_->stopRequest = 1;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RenderPreviewPassST(*preview_, target_, true), kRenderCancelled);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
    EXPECT_EQ(preview_->renderPending, 1);
    EXPECT_EQ(preview_->stopRequest, 0);  // one-shot
    EXPECT_LT(gPreviewSpy.rays.load(), 17 * 17);

    UseImage(64, 64);
    gPreviewSpy.delayMicroseconds = 400;
    EXPECT_EQ(RenderPreviewSliceMT(*preview_, target_, 2), kRenderCancelled);
    EXPECT_LT(gPreviewSpy.rays.load(), 17 * 17);
    gPreviewSpy.delayMicroseconds = 0;
    int32_t calls = 1;
    while (RenderPreviewSliceST(*preview_, target_, 2) == kRenderCancelled)
        ++calls;
    EXPECT_EQ(gPreviewSpy.Most(), 1);  // slices continue where the last one stopped
    EXPECT_EQ(preview_->renderPending, 0);
}

TEST_F(PreviewRenderTest, TheThreadedPassResumesWithoutTracingAPixelTwice)
{
    CScopedShading shading(DirectionPreviewShading, nullptr);
    for (int32_t mode : {1, 4}) {
        SCOPED_TRACE(mode);
        gDefaultRenderThreadCount = 3;
        UseImage(40, 27);
        preview_->mode = mode;
        preview_->blockSize = -1;
        EXPECT_EQ(RenderPreviewThreaded(*preview_, target_), kRenderNothingToDo);
        preview_->Restart(1);
        gPreviewSpy.delayMicroseconds = 300;
        preview_->stopRequest = 1;
        EXPECT_EQ(RenderPreviewThreaded(*preview_, target_), kRenderCancelled);
        gPreviewSpy.delayMicroseconds = 0;
        EXPECT_EQ(RenderPreviewThreaded(*preview_, target_), kRenderDone);
        EXPECT_EQ(gPreviewSpy.Most(), 1);
        if (mode == 1) {
            EXPECT_EQ(gPreviewSpy.rays.load(), 40 * 27);
        }
        EXPECT_EQ(preview_->renderPending, 0);
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
    }
}

TEST_F(PreviewRenderTest, TheThreadedPassAntialiasesAndAYieldChangesNothingOfThePicture)
{
    CScopedShading shading(HalfPlanePreviewShading, nullptr);
    gDefaultRenderThreadCount = 3;
    const auto render = [&](bool yielding) {
        UseImage(40, 27);
        preview_->mode = 1;
        preview_->antialias = 1;
        scene_->parms.statistics = SRenderStatistics();
        int32_t result = kRenderCancelled, calls = 0;
        while (result == kRenderCancelled && calls++ < 100) {
            if (yielding) {
                gPreviewSpy.delayMicroseconds = 400;
                preview_->stopRequest = 1;
            }
            result = RenderPreviewThreaded(*preview_, target_);
        }
        EXPECT_EQ(result, kRenderDone);
        EXPECT_GT(scene_->parms.statistics.pixelsAntialiased, 0u);
        return std::make_pair(Pixels(*image_), calls);
    };
    const auto whole = render(false);
    const auto resumed = render(true);
    EXPECT_GT(resumed.second, 1);
    EXPECT_EQ(resumed.first, whole.first);
}

// The threaded pass replaces a single-thread one in the same window: both sample each pixel at
// the same place, whatever single-sample quality mode the parameters hold, so no edge moves.
TEST_F(PreviewRenderTest, TheThreadedAndTheSingleThreadPassesPaintTheSamePicture)
{
    CScopedShading shading(HalfPlanePreviewShading, nullptr);
    gDefaultRenderThreadCount = 3;
    const auto colours = [&] {
        std::vector<uint32_t> out = Pixels(*image_);
        for (uint32_t& p : out)
            p &= 0xFFFFFFu;  // the threaded pass keeps the render index in the alpha byte
        return out;
    };
    for (int32_t quality : {0, 1})
        for (uint8_t antialias : {0, 1})
            for (int32_t mode : {1, 4}) {
                SCOPED_TRACE(testing::Message() << "quality " << quality << " antialias " << int(antialias)
                                                << " mode " << mode);
                scene_->parms.qualityMode = quality;
                preview_->mode = mode;
                preview_->antialias = antialias;
                UseImage(40, 27);
                ASSERT_EQ(RenderPreviewPassST(*preview_, target_, false), kRenderDone);
                const std::vector<uint32_t> single = colours();
                UseImage(40, 27);
                ASSERT_EQ(RenderPreviewThreaded(*preview_, target_), kRenderDone);
                EXPECT_EQ(colours(), single);
                EXPECT_EQ(scene_->parms.qualityMode, quality) << "the parameters keep their mode";
            }
}

TEST_F(PreviewRenderTest, ARestartFromAHandlerTheYieldTestDispatchedStartsTheNewPicture)
{
    CScopedShading shading(DirectionPreviewShading, nullptr);
    ASSERT_TRUE(platform::RegisterClass("preview host", &RestartingHostProc));
    const HWND host = platform::CreateWindow(0, "preview host", "", WS_POPUP, 0, 0, 10, 10, 0, 0, nullptr);
    ASSERT_NE(host, HWND(0));
    for (int32_t mode : {1, 4}) {
        SCOPED_TRACE(mode);
        UseImage(20, 13);
        preview_->mode = mode;
        preview_->antialias = 0;
        gPreviewSpy.window = host;
        gPreviewSpy.postAt = 150;
        EXPECT_EQ(RenderPreviewPassST(*preview_, target_, true), kRenderCancelled);
        EXPECT_EQ(preview_->rowCursor, 0u);  // the new picture's cursors were kept
        EXPECT_EQ(preview_->columnCursor, 0u);
        RunUntilComplete(RenderPreviewPassST);
        // Every pixel of the new picture was looked at again: its marks were cleared.
        if (mode == 1) {
            EXPECT_EQ(gPreviewSpy.rays.load(), 20 * 13);
            EXPECT_EQ(gPreviewSpy.Most(), 1);
        } else {
            for (int32_t y = 0; y < 13; y += 4)
                for (int32_t x = 0; x < 20; x += 4)
                    EXPECT_EQ(gPreviewSpy.At(x, y), 1) << x << "," << y;
        }
    }
    gPreviewSpy.window = 0;
    (void)platform::DestroyWindow(host);
}

}  // namespace
