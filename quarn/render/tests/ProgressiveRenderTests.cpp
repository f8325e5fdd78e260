#include "quarn/render/ProgressiveRender.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/RenderThreadPool.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/render/tests/SamplerFixtures.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

std::atomic<int32_t> gRenderRays{0};
// After this many rays the shading asks for a cancel and slows down, so that the driver sees
// the request while rays are still to be traced; negative: never.
std::atomic<int32_t> gCancelAfterRays{-1};

void CountingDirectionShading(SRay& ray)
{
    const int32_t n = ++gRenderRays;
    ray.CountHit();
    DirectionShading(ray);
    const int32_t limit = gCancelAfterRays.load();
    if (limit >= 0 && n >= limit) {
        gRenderCancelFlag = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The niceness of the last thread that traced a ray for the render.
std::atomic<int32_t> gProgressiveWorkerNice{0};

void NiceRecordingShading(SRay& ray)
{
    gProgressiveWorkerNice = getpriority(PRIO_PROCESS, gettid());
    CountingDirectionShading(ray);
}

// Objects the index shading hands out, one a band of image columns.
std::vector<std::unique_ptr<CTestObject>> gProgressiveIndexObjects;

// Names object k of the bands across the view (the view is 90 degrees across: x / z runs
// from -1 to 1) as the ray's hit.
void BandObjectShading(SRay& ray)
{
    CountingDirectionShading(ray);
    const int32_t bands = int32_t(gProgressiveIndexObjects.size());
    const int32_t k = int32_t((ray.direction.x / ray.direction.z + 1.0) * 0.5 * bands);
    ray.hitObject = gProgressiveIndexObjects[size_t(std::clamp(k, 0, bands - 1))].get();
}

// Rays of a render whose light table was not held for them (by the render's one hold).
std::atomic<int32_t> gProgressiveUnheldLightRays{0};
C3dBaseSpoolTable* gProgressiveLights = nullptr;

void LightHoldShading(SRay& ray)
{
    CountingDirectionShading(ray);
    if (!ray.parameters->lightTableHeld || !gProgressiveLights->IsHeld())
        ++gProgressiveUnheldLightRays;
}

int32_t TestRenderText(const char* name, char* out, uint32_t size)
{
    std::snprintf(out, size, "%s", std::strcmp(name, "progress antialias") == 0 ? "Antialiasing" : "");
    return kNoErr;
}

int32_t MissingRenderText(const char*, char*, uint32_t)
{
    return kErrNotFound;
}

class ProgressiveRenderTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        savedLoader_ = gLoadRenderText;
        gLoadRenderText = TestRenderText;
        savedThreads_ = gDefaultRenderThreadCount;
        gRenderRays = 0;
        gCancelAfterRays = -1;
        gRenderCancelFlag = false;
        // The parameters take memory from the pool the application makes.
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
        scene_->parms.raster = &raster_;
    }
    void TearDown() override
    {
        gLoadRenderText = savedLoader_;
        gDefaultRenderThreadCount = savedThreads_;
        gCancelAfterRays = -1;
        gRenderCancelFlag = false;
        raster_.image = nullptr;
        image_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    void UseImage(int32_t w, int32_t h)
    {
        image_ = MakeImage(w, h);
        raster_.image = image_.get();
        rect_ = CiRect(0, 0, h, w);
    }
    // Renders on threads (threads > 0, that many workers) or on this thread.
    int32_t Render(int32_t threads, bool showProgress = true)
    {
        if (threads > 0) {
            gDefaultRenderThreadCount = uint32_t(threads);
            return RenderImageThreaded(scene_->parms, nullptr, showProgress, rect_, rect_, rect_);
        }
        return RenderImageSingleThread(showProgress, scene_->parms, rect_, rect_, rect_, nullptr, false);
    }
    // Renders until the render says it is done, cancelling once after cancelAfter rays.
    std::vector<int32_t> RenderWithOneCancel(int32_t threads, int32_t cancelAfter)
    {
        std::vector<int32_t> results;
        gCancelAfterRays = cancelAfter;
        results.push_back(Render(threads));
        gCancelAfterRays = -1;
        gRenderCancelFlag = false;
        while (results.back() == kRenderCancelled && results.size() < 4)
            results.push_back(Render(threads));
        return results;
    }
    std::vector<uint32_t> ColourBytes()
    {
        std::vector<uint32_t> out = Pixels(*image_);
        for (uint32_t& p : out)
            p &= 0x00FFFFFFu;
        return out;
    }

    std::unique_ptr<SSamplerScene> scene_;
    C3dRasterParm raster_;
    std::unique_ptr<CImage> image_;
    CiRect rect_;
    CScopedShading shading_{CountingDirectionShading, nullptr};
    CRenderTextLoader savedLoader_ = nullptr;
    uint32_t savedThreads_ = 1;
};

}  // namespace

TEST_F(ProgressiveRenderTest, EveryPathSamplesEachPixelOnceAndMakesTheSameImage)
{
    UseImage(37, 23);  // not a multiple of any block size
    ASSERT_EQ(Render(0), kRenderDone);
    const std::vector<uint32_t> reference = ColourBytes();
    EXPECT_EQ(gRenderRays.load(), 37 * 23);
    EXPECT_EQ(scene_->parms.statistics.samplesDone, uint32_t(37 * 23));
    EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
    for (uint32_t p : Pixels(*image_))
        ASSERT_EQ(p >> 24, 0x80u);
    EXPECT_NE(reference.front(), reference.back()) << "the pixels differ";

    for (int32_t threads : {1, 2, 8}) {
        SCOPED_TRACE(threads);
        image_ = MakeImage(37, 23);
        raster_.image = image_.get();
        scene_->parms.ResetProgress();
        scene_->parms.statistics = SRenderStatistics();
        gRenderRays = 0;
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(gRenderRays.load(), 37 * 23);
        EXPECT_EQ(scene_->parms.statistics.samplesDone, uint32_t(37 * 23));
        EXPECT_EQ(scene_->parms.statistics.hits, uint64_t(37 * 23)) << "the threads' ray counts are gathered";
        EXPECT_EQ(ColourBytes(), reference);
        EXPECT_EQ(Render(threads), kRenderNothingToDo) << "a complete render has nothing left";
        EXPECT_EQ(ColourBytes(), reference);
    }
}

// The workers of both phases and of the next render are the same threads, waiting in the pool
// between them; the workers run at the caller's priority unless told to run below it.
TEST_F(ProgressiveRenderTest, RendersReuseTheirThreadsAtTheWorkersPriority)
{
    CScopedShading recording(NiceRecordingShading, nullptr);
    scene_->settings.options |= kRenderAntialias;
    const int32_t callerNice = getpriority(PRIO_PROCESS, gettid());
    struct SCase {
        CFcThread::Priority priority;
        int32_t nice;
    };
    EXPECT_EQ(RenderWorkerPriority(), CFcThread::kNormal) << "the default is the caller's priority";
    const SCase cases[] = {{CFcThread::kNormal, callerNice}, {CFcThread::kBelowNormal, std::min(callerNice + 5, 19)}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.priority);
        SetRenderWorkerPriority(c.priority);
        const size_t before = CRenderThreadPool::Shared().ThreadCount();
        for (int32_t round = 0; round < 3; ++round) {
            UseImage(37, 23);
            scene_->parms.ResetProgress();
            ASSERT_EQ(Render(8), kRenderDone);
            EXPECT_EQ(gProgressiveWorkerNice.load(), c.nice);
            // Two phases a render, three renders: at most the eight workers of one phase are
            // ever started. How many of them run at once depends on the machine's load (a worker
            // whose share is done may take the next record of its phase), so only the bound holds.
            EXPECT_LE(CRenderThreadPool::Shared().ThreadCount(), before + 8) << "round " << round;
        }
    }
    SetRenderWorkerPriority(CFcThread::kNormal);
}

// Every pixel of a threaded render carries the render index of the selected object it shows,
// also with more objects than a worker's memo of indices has slots.
TEST_F(ProgressiveRenderTest, EveryPixelCarriesTheRenderIndexOfTheObjectItShows)
{
    CScopedShading shading(BandObjectShading, nullptr);
    const int32_t bands = 3 * int32_t(SRenderIndexMemo::kSlots) / 2;
    for (int32_t i = 0; i < bands; ++i) {
        gProgressiveIndexObjects.push_back(std::make_unique<CTestObject>());
        C3dObject::SetObjectFlags(C3dObject::kSelected, gProgressiveIndexObjects.back().get(), true);
    }
    UseImage(2 * bands, 9);
    ASSERT_EQ(Render(8), kRenderDone);
    std::vector<int32_t> indices;
    for (const auto& object : gProgressiveIndexObjects)
        indices.push_back(object->StoredInt1());
    const std::vector<uint32_t> pixels = Pixels(*image_);
    for (int32_t y = 0; y < 9; ++y)
        for (int32_t x = 0; x < 2 * bands; ++x)
            EXPECT_EQ(int32_t(pixels[size_t(y * 2 * bands + x)] >> 24 & 0x3F), indices[size_t(x / 2)]) << x << "," << y;
    std::sort(indices.begin(), indices.end());
    EXPECT_GT(indices.front(), 0);
    EXPECT_EQ(std::adjacent_find(indices.begin(), indices.end()), indices.end()) << "one index an object";
    gProgressiveIndexObjects.clear();
}

// The workers' rays read the light table under one hold the render takes for them, given back
// when the render returns, done or cancelled; a render on this thread holds it ray by ray.
TEST_F(ProgressiveRenderTest, TheWorkersReadTheLightTableUnderTheRendersOneHold)
{
    C3dBaseSpoolTable lights;
    {
        CHolder hold(&lights, true, true);
        ASSERT_TRUE(lights.Grow(static_cast<C3dBase*>(nullptr), 2));
    }
    scene_->parms.SetTables(nullptr, &lights, nullptr);
    gProgressiveLights = &lights;
    CScopedShading shading(LightHoldShading, nullptr);
    const auto fresh = [&] {
        UseImage(40, 24);
        scene_->parms.ResetProgress();
        gRenderRays = 0;
        gProgressiveUnheldLightRays = 0;
    };
    for (int32_t threads : {1, 4}) {
        SCOPED_TRACE(threads);
        fresh();
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(gRenderRays.load(), 40 * 24);
        EXPECT_EQ(gProgressiveUnheldLightRays.load(), 0);
        EXPECT_EQ(scene_->parms.lightTableHeld, 0);
        EXPECT_FALSE(lights.IsHeld());
    }
    fresh();
    const std::vector<int32_t> results = RenderWithOneCancel(4, 100);
    ASSERT_GE(results.size(), 2u);
    EXPECT_EQ(results.front(), kRenderCancelled);
    EXPECT_EQ(results.back(), kRenderDone);
    EXPECT_EQ(gProgressiveUnheldLightRays.load(), 0);
    EXPECT_EQ(scene_->parms.lightTableHeld, 0);
    EXPECT_FALSE(lights.IsHeld());
    fresh();
    ASSERT_EQ(Render(0), kRenderDone);
    EXPECT_EQ(gProgressiveUnheldLightRays.load(), 40 * 24) << "no hold for the single thread's rays";
    scene_->parms.SetTables(nullptr, nullptr, nullptr);
    gProgressiveLights = nullptr;
}

// Workers at the caller's priority have the niceness of the thread that renders: a render from a
// thread that lowered its own priority gets workers of that niceness, and the next render from
// this thread again workers of this one's, not the threads started for the other.
TEST_F(ProgressiveRenderTest, WorkersTakeTheNicenessOfTheThreadThatRenders)
{
    CScopedShading recording(NiceRecordingShading, nullptr);
    const int32_t callerNice = getpriority(PRIO_PROCESS, gettid());
    if (callerNice + 3 > 19)
        GTEST_SKIP() << "this thread's niceness leaves no room below it";
    ASSERT_EQ(RenderWorkerPriority(), CFcThread::kNormal);
    int32_t result = 0;
    int32_t workerNice = 0;
    UseImage(37, 23);
    std::thread lowered([&] {
        setpriority(PRIO_PROCESS, gettid(), callerNice + 3);
        result = Render(4);
        workerNice = gProgressiveWorkerNice.load();
    });
    lowered.join();
    EXPECT_EQ(result, kRenderDone);
    EXPECT_EQ(workerNice, callerNice + 3);
    UseImage(37, 23);
    scene_->parms.ResetProgress();
    ASSERT_EQ(Render(4), kRenderDone);
    EXPECT_EQ(gProgressiveWorkerNice.load(), callerNice);
}

TEST_F(ProgressiveRenderTest, FillsCoverUnsampledPixelsOnlyAndWriteNoMarks)
{
    UseImage(4, 2);
    {
        CPixelNavigator nav(image_.get(), nullptr, true, true);
        nav.AtAbs(1, 0)->Set(0x80112233u);
        nav.AtAbs(2, 1)->Set(0x40445566u);
        FillUnsampledBlock(nav, CiRect(0, 1, 5, 9), 0xC0ABCDEFu);  // reaches past the image
    }
    EXPECT_EQ(Pixels(*image_), (std::vector<uint32_t>{0, 0x80112233u, 0xABCDEF, 0xABCDEF, 0, 0xABCDEF, 0xABCDEF,
                                                        0xABCDEF}));
    {
        CPixelNavigator nav(image_.get(), nullptr, true, true);
        InvertImageRect(nav, CiRect(1, 3, 2, 4));
    }
    EXPECT_EQ(Pixels(*image_)[7], ~0xABCDEFu);
}

TEST_F(ProgressiveRenderTest, ShiftRendersAtFullResolutionAndStillFinishes)
{
    UseImage(16, 16);
    for (int32_t threads : {0, 3}) {
        SCOPED_TRACE(threads);
        scene_->parms.ResetProgress();
        raster_.ClearMarks(rect_);
        gRenderRays = 0;
        ASSERT_EQ(Render(threads, false), kRenderDone);
        EXPECT_EQ(gRenderRays.load(), 256);
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
    }
}

TEST_F(ProgressiveRenderTest, ACancelledRenderResumesWhereItStoppedOnEitherPath)
{
    UseImage(48, 40);
    ASSERT_EQ(Render(0), kRenderDone);
    const std::vector<uint32_t> reference = ColourBytes();
    struct Case {
        int32_t first, then;
    };
    for (const Case c : {Case{2, 2}, Case{0, 0}, Case{0, 3}, Case{3, 0}}) {
        SCOPED_TRACE(::testing::Message() << c.first << " then " << c.then);
        image_ = MakeImage(48, 40);
        raster_.image = image_.get();
        scene_->parms.ResetProgress();
        gRenderRays = 0;
        gCancelAfterRays = 200;
        ASSERT_EQ(Render(c.first), kRenderCancelled);
        gCancelAfterRays = -1;
        gRenderCancelFlag = false;
        const int32_t block = scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize];
        EXPECT_GE(block, 1);
        EXPECT_LE(block, 16);
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kThreadsRunning], 0);
        const int32_t afterCancel = gRenderRays.load();
        EXPECT_LT(afterCancel, 48 * 40);
        gRenderPercent = 0;
        scene_->parms.statistics = SRenderStatistics();  // a new render command counts afresh
        ASSERT_EQ(Render(c.then), kRenderDone);
        EXPECT_EQ(gRenderRays.load(), 48 * 40) << "no pixel is sampled twice";
        EXPECT_EQ(ColourBytes(), reference) << "every pixel gets its own sample";
        EXPECT_EQ(gRenderPercent, 100) << "the pixels sampled before the resume count as done";
    }
}

TEST_F(ProgressiveRenderTest, AResumedRenderStartsAtTheSavedBlockSizeAndCursor)
{
    // Saved mid-way through the pass of 4 x 4 blocks, at column 8 of row 4 (mask 3 from the pass
    // of 8 before it): that pass samples (8, 4) and (12, 4); the pass of 2 the 24 positions off
    // the grid of 4; the last pass the 96 pixels off the grid of 2. 122 rays on every path.
    for (int32_t threads : {0, 1, 3}) {
        SCOPED_TRACE(threads);
        UseImage(16, 8);
        scene_->parms.ResetProgress();
        int32_t* saved = scene_->parms.progress;
        saved[C3dRaytraceParm::kSavedBlockSize] = 4;
        saved[C3dRaytraceParm::kSkipMask] = 7;
        saved[C3dRaytraceParm::kColumnOffset] = 8;
        saved[C3dRaytraceParm::kRowOffset] = 4;
        gRenderRays = 0;
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(gRenderRays.load(), 122);
        const std::vector<uint32_t> px = Pixels(*image_);
        EXPECT_EQ(px[4 * 16 + 8] >> 24, 0x80u);
        EXPECT_EQ(px[4 * 16 + 4] >> 24, 0u) << "a position before the cursor is not sampled again";

        // With Shift the render goes to full resolution at once: from the top-left, so that the
        // rows above a coarser pass's cursor get their samples too.
        UseImage(16, 8);
        scene_->parms.ResetProgress();
        saved[C3dRaytraceParm::kSavedBlockSize] = 8;
        saved[C3dRaytraceParm::kRowOffset] = 0;
        saved[C3dRaytraceParm::kColumnOffset] = 8;
        gRenderRays = 0;
        ASSERT_EQ(Render(threads, false), kRenderDone);
        EXPECT_EQ(gRenderRays.load(), 16 * 8);
    }
}

TEST_F(ProgressiveRenderTest, TheAntialiasingPhaseRefinesEdgesAndResumesInItsPhase)
{
    // A shading with a hard edge down the middle: the pixels beside it are refined.
    CScopedShading edge(
        [](SRay& ray) {
            ++gRenderRays;
            ray.color.SetAll(ray.direction.x < 0.0 ? 0.0f : 1.0f);
            const int32_t limit = gCancelAfterRays.load();
            if (limit >= 0 && gRenderRays >= limit) {
                gRenderCancelFlag = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        },
        nullptr);
    scene_->settings.options = kRenderAntialias;
    scene_->parms.extraAASamples = 24;  // slow enough for the cancel to land in the phase
    UseImage(9, 6);
    ASSERT_EQ(Render(0), kRenderDone);
    const std::vector<uint32_t> reference = Pixels(*image_);
    const uint32_t refined = scene_->parms.statistics.pixelsAntialiased;
    EXPECT_EQ(refined, 6u) << "one column of pixels differs from its right neighbour";
    for (uint32_t p : reference)
        EXPECT_EQ(p & 0x40000000u, 0x40000000u) << "every pixel is examined";

    for (int32_t threads : {0, 2}) {
        SCOPED_TRACE(threads);
        image_ = MakeImage(9, 6);
        raster_.image = image_.get();
        scene_->parms.ResetProgress();
        scene_->parms.statistics = SRenderStatistics();
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_EQ(Pixels(*image_), reference);
        EXPECT_EQ(scene_->parms.statistics.pixelsAntialiased, refined);
    }

    // Cancelled while antialiasing: the next render goes on antialiasing, without a progressive
    // pass, and finishes the same picture.
    for (int32_t threads : {0, 2}) {
        SCOPED_TRACE(threads);
        image_ = MakeImage(9, 6);
        raster_.image = image_.get();
        scene_->parms.ResetProgress();
        gRenderRays = 0;
        gCancelAfterRays = 9 * 6 + 1;
        ASSERT_EQ(Render(threads), kRenderCancelled);
        gCancelAfterRays = -1;
        gRenderCancelFlag = false;
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], 0);
        const int32_t before = gRenderRays.load();
        ASSERT_EQ(Render(threads), kRenderDone);
        EXPECT_LE(gRenderRays.load() - before, 6 * 24) << "no pixel is sampled again";
        EXPECT_EQ(Pixels(*image_), reference);
    }

    // Without the text of the antialiasing phase its list's code comes back; the render keeps
    // block size 0, so the next command runs that phase again.
    gLoadRenderText = MissingRenderText;
    scene_->parms.ResetProgress();
    image_ = MakeImage(9, 6);
    raster_.image = image_.get();
    EXPECT_EQ(Render(0), kErrNotFound);
    EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], 0);
    gLoadRenderText = TestRenderText;
    EXPECT_EQ(Render(2), kRenderDone);
    EXPECT_EQ(Pixels(*image_), reference);
}

TEST_F(ProgressiveRenderTest, ShiftWithAntialiasingRefinesInlineOnOneThread)
{
    CScopedShading edge(
        [](SRay& ray) {
            ++gRenderRays;
            ray.color.SetAll(ray.direction.x < 0.0 ? 0.0f : 1.0f);
        },
        nullptr);
    scene_->settings.options = kRenderAntialias;
    UseImage(9, 6);
    ASSERT_EQ(Render(0, false), kRenderDone);
    EXPECT_EQ(scene_->parms.statistics.pixelsAntialiased, 6u);
    for (uint32_t p : Pixels(*image_))
        EXPECT_EQ(p >> 30, 3u) << "sampled and examined, the last pixel included";
}

TEST(RenderEnvironment, ThreadSettingsAndTheCancelTest)
{
    const uint32_t saved = gDefaultRenderThreadCount;
    const uint32_t processors = GetProcessorCount();
    EXPECT_LE(processors, 8u);
    const std::pair<int32_t, uint32_t> cases[] = {{0, 1}, {1, processors < 2 ? 1 : processors / 2}, {2, processors}};
    for (const auto& [setting, count] : cases) {
        ApplyRenderThreadSetting(setting);
        EXPECT_EQ(gDefaultRenderThreadCount, count) << setting;
    }
    ApplyRenderThreadSetting(7);
    EXPECT_EQ(gDefaultRenderThreadCount, processors) << "other values leave the count";
    struct ThreadCase {
        int32_t setting;
        uint32_t processors, threads;
    };
    const ThreadCase threadCases[] = {{0, 8, 1}, {1, 1, 1}, {1, 2, 1}, {1, 8, 4}, {2, 1, 1}, {2, 8, 8}, {3, 8, 0}, {-1, 8, 0}};
    for (const ThreadCase& c : threadCases)
        EXPECT_EQ(RenderThreadsForSetting(c.setting, c.processors), c.threads) << c.setting << " on " << c.processors;
    gDefaultRenderThreadCount = 16;
    EXPECT_EQ(RenderThreadCount(), 8u);
    gDefaultRenderThreadCount = saved;
    EXPECT_TRUE(C3dEnv::sEnvironment.IsSetUp());

    gRenderCancelFlag = true;
    EXPECT_TRUE(IsRenderCancelRequested());
    EXPECT_FALSE(IsRenderCancelRequested()) << "the flag is cleared by the test";
    gRenderCallbacks.cancelTest = [] { return true; };
    EXPECT_TRUE(IsRenderCancelRequested());
    gRenderCallbacks.cancelTest = nullptr;

    char title[64];
    FormatPercentTitle(title, sizeof title, "Scene", 42, false);
    EXPECT_STREQ(title, "Scene - 42%");
    FormatPercentTitle(title, sizeof title, "Scene", 7, true);
    EXPECT_STREQ(title, "Scene - 7% (AntiAliasing)");
}

TEST_F(ProgressiveRenderTest, TheApplicationShowsThePercentageInTheMainWindowTitle)
{
    auto* platformAppl = dynamic_cast<CPlatform*>(CAppl::appl_);
    const HWND window = platformAppl ? platformAppl->AppWindow() : HWND(0);
    if (!window || !platform::SetWindowTitle(window, "Scene"))
        GTEST_SKIP() << "no main window here";
    const SRenderCallbacks saved = gRenderCallbacks;
    InstallApplicationRenderCallbacks();
    SaveWindowTitle();
    gRenderPercent = 42;
    ShowPercentInTitle(true);
    EXPECT_STREQ(platform::GetWindowTitle(window), "Scene - 42% (AntiAliasing)");
    RestoreWindowTitle();
    EXPECT_STREQ(platform::GetWindowTitle(window), "Scene");
    EXPECT_FALSE(IsRenderCancelRequested()) << "no key is down";
    gRenderCallbacks = saved;
}

namespace {

std::vector<std::pair<std::string, std::string>> gStatusTexts;

int32_t StatusListener(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    const auto* level = reinterpret_cast<const CProgress*>(parms->Par0());
    if (parms->Value() == kProgressMessage && level) {
        const auto* user = reinterpret_cast<const char*>(level->UserData0());
        gStatusTexts.emplace_back(user ? user : "", level->Message());
    }
    return 0;
}

}  // namespace

TEST_F(ProgressiveRenderTest, TheStatusDisplayHearsTheStartAndTheAntialiasingPercentage)
{
    CScopedShading edge([](SRay& ray) { ray.color.SetAll(ray.direction.x < 0.0 ? 0.0f : 1.0f); }, nullptr);
    const bool ownThread = !CProgress::ThreadActive() && CProgress::InitializeDefaultThread(16, CDynParms(4, 4));
    ASSERT_TRUE(CProgress::SubscribeToTLCF(0x5245, &StatusListener));
    scene_->settings.options = kRenderAntialias;
    UseImage(9, 6);
    gStatusTexts.clear();
    {
        CProgress progress(1, nullptr, 0);
        gDefaultRenderThreadCount = 2;
        ASSERT_EQ(RenderImageThreaded(scene_->parms, &progress, true, rect_, rect_, rect_), kRenderDone);
    }
    (void)CProgress::RemoveFromTLCF(0x5245);
    if (ownThread)
        (void)CProgress::TerminateDefaultThread();
    ASSERT_FALSE(gStatusTexts.empty());
    EXPECT_EQ(gStatusTexts.front(), (std::pair<std::string, std::string>("14-", "20-")));
    EXPECT_EQ(gStatusTexts.back(), (std::pair<std::string, std::string>("12100%", "Antialiasing")));
}
