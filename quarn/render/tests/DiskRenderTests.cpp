/*
 * Tests the passes that trace a picture and hand it row by row to an export target: the threaded
 * pass, which samples into a full image first, and the strip pass, which works through an image
 * two rows high. A shading function replaces the real one; it colours rays by direction and
 * records in a global spy which pixel each came from. A recording target keeps the rows and
 * progress values and can answer with a cancel or an error. The tests compare the spy's counts,
 * the target's rows and the render statistics.
 */
#include "quarn/render/DiskRender.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

// The pixels the sampler traced (from the ray's direction; the fixture's view spans -1..1).
struct SDiskSpy {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<std::atomic<int32_t>> counts;
    std::atomic<int32_t> rays{0};
    // A negative value means never. The stop pointer must be set as well for it to have any
    // effect.
    std::atomic<int32_t> stopAfter{-1};  // sets the stop byte below after that many rays
    std::atomic<uint8_t>* stop = nullptr;
    std::atomic<int32_t> delayMs{0};

    void Reset(int32_t w, int32_t h)
    {
        width = w;
        height = h;
        // Atomics cannot be copied, so a new zeroed vector is moved in instead of resizing the old
        // one. This must not happen while workers are still counting.
        counts = std::vector<std::atomic<int32_t>>(size_t(w) * size_t(h));
        rays = 0;
        stopAfter = -1;
        stop = nullptr;
        delayMs = 0;
    }
};
// Global because the shading function receives nothing but the ray.
SDiskSpy gDiskSpy;

// White on one side of a slanted line, black on the other; counts the pixel.
void DiskSpyShading(SRay& ray)
{
    const double u = ray.direction.x / ray.direction.z, v = ray.direction.y / ray.direction.z;
    ray.color.SetAll(u + 0.6 * v > 0.1 ? 1.0f : 0.0f);
    // Rays of greater depth get a colour but are neither counted nor delayed, and they cannot
    // trigger the stop.
    if (ray.depth != 0)
        return;
    // Each thread keeps the number its own increment returned, so two rays never share one.
    const int32_t n = ++gDiskSpy.rays;
    // Maps -1..1 back to a pixel index: with width 10, u = -0.3 gives 0.7 * 10 / 2 = 3.5, column
    // 3. Rows count downwards from v = 1, hence the reversed sign in the next line.
    const int32_t x = int32_t(std::floor((u + 1.0) * gDiskSpy.width / 2.0));
    const int32_t y = int32_t(std::floor((1.0 - v) * gDiskSpy.height / 2.0));
    if (x >= 0 && y >= 0 && x < gDiskSpy.width && y < gDiskSpy.height)
        ++gDiskSpy.counts[size_t(y) * size_t(gDiskSpy.width) + size_t(x)];
    if (gDiskSpy.stopAfter >= 0 && n >= gDiskSpy.stopAfter && gDiskSpy.stop)
        gDiskSpy.stop->store(1);
    if (gDiskSpy.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(gDiskSpy.delayMs.load()));
}

// Keeps the rows handed over and the progress values; answers the progress with cancelAnswer.
class CRecordingTarget : public CImageExportTarget {
public:
    int32_t ExportRow(SImageExportRecord& record) override
    {
        // Copies the pixels, as the record holds only a pointer to them. The row is kept before
        // rowError is returned, so a refused row still counts in rows.
        rows.emplace_back(record.rowPixels, record.rowPixels + record.rowLength);
        handedAt.push_back(record.rowsHanded);
        return rowError;
    }
    int32_t ShowProgress(const char*, double value, double total) override
    {
        fractions.push_back(value / total);
        return cancelAnswer;
    }
    std::vector<std::vector<uint32_t>> rows;
    std::vector<int32_t> handedAt;
    std::vector<double> fractions;
    int32_t cancelAnswer = 0;
    int32_t rowError = 0;
};

class DiskRenderTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        savedThreads_ = gDefaultRenderThreadCount;
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
    }
    void TearDown() override
    {
        gDefaultRenderThreadCount = savedThreads_;
        // Also drops the stop pointer, which may refer to a record local to the finished test.
        gDiskSpy.Reset(0, 0);
        nav_.reset();
        image_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    void UseImage(int32_t w, int32_t h)
    {
        // The navigator is built on a raw pointer to the image, so it goes before the image is
        // replaced.
        nav_.reset();
        image_ = MakeImage(w, h);
        nav_ = std::make_unique<CPixelNavigator>(image_.get(), nullptr, true, true);
        gDiskSpy.Reset(w, h);
    }
    int32_t Render(int32_t threads, bool rotated, CRecordingTarget& target)
    {
        gDefaultRenderThreadCount = uint32_t(threads);
        // A fresh record, so that no count of rows handed over is carried in from an earlier
        // render.
        record_ = SImageExportRecord();
        // Rotation swaps the two extents: a 6 x 4 image goes out as 6 rows of 4.
        record_.rowLength = rotated ? nav_->TotalY() : nav_->TotalX();
        record_.rowCount = rotated ? nav_->TotalX() : nav_->TotalY();
        record_.rotated = rotated ? 1 : 0;
        return RenderToDiskThreaded(*nav_, scene_->parms, record_, rotated, target);
    }

    std::unique_ptr<SSamplerScene> scene_;
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CPixelNavigator> nav_;
    SImageExportRecord record_;
    CScopedShading shading_{DiskSpyShading, nullptr};
    uint32_t savedThreads_ = 1;
};

}  // namespace

TEST_F(DiskRenderTest, WorkersSampleEveryPixelOnceAndTheRowsGoOutInOrder)
{
    // One thread and eight must give the same outcome: 29 * 17 = 493 rays, each pixel exactly
    // once.
    for (int32_t threads : {1, 8}) {
        SCOPED_TRACE(threads);
        UseImage(29, 17);
        CRecordingTarget target;
        ASSERT_EQ(Render(threads, false, target), kNoErr);
        EXPECT_EQ(gDiskSpy.rays.load(), 29 * 17);
        for (const auto& c : gDiskSpy.counts)
            ASSERT_EQ(c.load(), 1);
        EXPECT_EQ(scene_->parms.statistics.samplesDone, uint32_t(29 * 17));
        EXPECT_EQ(scene_->parms.progress[C3dRaytraceParm::kSavedBlockSize], -1);
        ASSERT_EQ(target.rows.size(), 17u);
        EXPECT_EQ(record_.rowsHanded, 17);
        const std::vector<uint32_t> px = Pixels(*image_);
        for (int32_t y = 0; y < 17; ++y) {
            EXPECT_EQ(target.handedAt[size_t(y)], y);
            // Row y occupies the image pixels from y * 29 up to, but not including, (y + 1) * 29.
            EXPECT_EQ(target.rows[size_t(y)], std::vector<uint32_t>(px.begin() + y * 29, px.begin() + (y + 1) * 29));
        }
        for (uint32_t p : px)
            ASSERT_EQ(p >> 30, 2u) << "finished, no longer taken";
    }
}

TEST_F(DiskRenderTest, RotatedOutputHandsTheColumnsOverRightmostFirst)
{
    UseImage(6, 4);
    CRecordingTarget target;
    ASSERT_EQ(Render(3, true, target), kNoErr);
    ASSERT_EQ(target.rows.size(), 6u);
    CPixelNavigator nav(image_.get(), nullptr, true, true);
    // Output row 0 is column 5 and output row 5 is column 0; within a row the pixels run from y =
    // 0 downwards.
    for (int32_t k = 0; k < 6; ++k)
        for (int32_t y = 0; y < 4; ++y)
            EXPECT_EQ(target.rows[size_t(k)][size_t(y)], uint32_t(*nav.AtAbs(5 - k, y))) << k << "," << y;
}

TEST_F(DiskRenderTest, AStoppedWorkerLeavesWithinOnePixelAndShowsHowFarItGot)
{
    UseImage(10, 3);
    std::atomic<int32_t> running{1};
    // The worker is called directly on the test's thread, so the stopping point is exact and needs
    // no waiting.
    SDiskTraceThreadData record;
    record.parm = &scene_->parms;
    record.width = 10;
    record.height = 3;
    record.image = nav_.get();
    record.running = &running;
    gDiskSpy.stop = &record.stop;
    gDiskSpy.stopAfter = 13;
    DiskRenderWorker(&record);
    EXPECT_EQ(gDiskSpy.rays.load(), 13);
    // The 13th ray sets the stop byte, and its pixel is still completed. Row 1, column 3 is the
    // next position: 1 * 10 + 3 = 13 pixels done.
    EXPECT_EQ(record.row.load(), 1);
    EXPECT_EQ(record.column.load(), 3);
    EXPECT_EQ(running.load(), 0);
    EXPECT_EQ(scene_->parms.statistics.samplesDone, 13u);

    // A second worker over the same image takes only the pixels the first left.
    SDiskTraceThreadData second;
    second.parm = &scene_->parms;
    second.width = 10;
    second.height = 3;
    second.image = nav_.get();
    second.running = &running;
    // The first worker counted this down to 0, so it is set back for the second.
    running = 1;
    DiskRenderWorker(&second);
    EXPECT_EQ(gDiskSpy.rays.load(), 30);
    // The remaining 17 pixels bring the total to 30, and a row equal to the height marks the end
    // of the image.
    EXPECT_EQ(second.row.load(), 3);
}

TEST_F(DiskRenderTest, ACancelOrARowErrorEndsThePass)
{
    UseImage(48, 48);
    // 48 * 48 rays of 2 ms over four threads take more than a second, which leaves time for
    // progress to be asked while sampling is still going on.
    gDiskSpy.delayMs = 2;
    CRecordingTarget cancelling;
    cancelling.cancelAnswer = 26;
    EXPECT_EQ(Render(4, false, cancelling), 26);
    EXPECT_TRUE(cancelling.rows.empty());
    ASSERT_FALSE(cancelling.fractions.empty());
    EXPECT_LE(cancelling.fractions.front(), 0.9) << "the render phase reports up to 90 percent";

    UseImage(8, 5);
    CRecordingTarget failing;
    failing.rowError = kErrNotFound;
    EXPECT_EQ(Render(2, false, failing), kErrNotFound);
    // The pass ends at the first refused row and does not offer the other four.
    EXPECT_EQ(failing.rows.size(), 1u);
}

TEST_F(DiskRenderTest, AntialiasingRefinesIntoASecondImage)
{
    UseImage(24, 16);
    scene_->settings.options = kRenderAntialias;
    scene_->parms.extraAASamples = 4;
    CRecordingTarget target;
    ASSERT_EQ(Render(3, false, target), kNoErr);
    ASSERT_EQ(target.rows.size(), 16u);
    // The shading gives only full black or full white, so any value in between must come from
    // averaging several samples.
    uint32_t grey = 0;
    for (const auto& row : target.rows)
        for (uint32_t p : row)
            grey += (p & 0xFF) != 0 && (p & 0xFF) != 0xFF;
    EXPECT_GT(grey, 0u) << "pixels on the edge are refined to a mean";
    EXPECT_GT(scene_->parms.statistics.pixelsAntialiased, 0u);
    for (uint32_t p : Pixels(*image_))
        ASSERT_TRUE((p & 0xFF) == 0 || (p & 0xFF) == 0xFF) << "the work image keeps its samples";
}

TEST_F(DiskRenderTest, TheStripPassGivesTheRowsOfTheThreadedPassInBothOrientations)
{
    for (bool rotated : {false, true}) {
        SCOPED_TRACE(rotated);
        UseImage(13, 7);
        CRecordingTarget threadedRows;
        ASSERT_EQ(Render(2, rotated, threadedRows), kNoErr);

        const int32_t length = rotated ? 7 : 13;
        // Two rows of the output's row length are all the strip pass gets, whatever the height of
        // the picture; rotated rows are 7 long.
        std::unique_ptr<CImage> strip = MakeImage(length, 2);
        CPixelNavigator stripNav(strip.get(), nullptr, true, true);
        CRecordingTarget stripRows;
        SImageExportRecord record;
        record.rowLength = length;
        record.rowCount = rotated ? 13 : 7;
        // Both passes count into the same parameters, so the first pass's samples are cleared
        // before 13 * 7 = 91 is expected.
        scene_->parms.statistics = SRenderStatistics();
        ASSERT_EQ((rotated ? RenderToDiskRowsRotated : RenderToDiskRows)(scene_->parms, stripNav, record, stripRows),
                  kNoErr);
        EXPECT_EQ(stripRows.rows, threadedRows.rows);
        EXPECT_EQ(record.rowsHanded, record.rowCount);
        EXPECT_EQ(scene_->parms.statistics.samplesDone, uint32_t(13 * 7));
    }
}

TEST_F(DiskRenderTest, TheStripPassNeverRefinesTheLastColumnOrTheLastRow)
{
    scene_->settings.options = kRenderAntialias;
    struct Case {
        int32_t length, rows;
    };
    // In the 16 x 12 picture, 15 * 11 = 165 pixels are examined. In the 9 x 1 picture the only row
    // is also the last, so none are.
    for (const Case c : {Case{16, 12}, Case{9, 1}}) {
        SCOPED_TRACE(c.rows);
        // The spy needs the size of the whole picture; the strip's height of 2 would give wrong
        // pixel positions.
        gDiskSpy.Reset(c.length, c.rows);
        std::unique_ptr<CImage> strip = MakeImage(c.length, 2);
        CPixelNavigator stripNav(strip.get(), nullptr, true, true);
        CRecordingTarget target;
        SImageExportRecord record;
        record.rowLength = c.length;
        record.rowCount = c.rows;
        scene_->parms.statistics = SRenderStatistics();
        ASSERT_EQ(RenderToDiskRows(scene_->parms, stripNav, record, target), kNoErr);
        ASSERT_EQ(target.rows.size(), size_t(c.rows));
        uint32_t refined = 0;
        for (int32_t k = 0; k < c.rows; ++k)
            for (int32_t i = 0; i < c.length; ++i) {
                // The mark shows that a pixel was examined, not that its colour changed, so it is
                // expected away from the slanted edge too.
                const bool examined = (target.rows[size_t(k)][size_t(i)] & kAntialiasedMark) != 0;
                const bool last = k == c.rows - 1 || i == c.length - 1;
                ASSERT_EQ(examined, !last) << i << "," << k;
                // The remainder is 0 for the values 0 and 255 alone, so this counts the marked
                // pixels whose low byte is an intermediate grey.
                refined += examined && (target.rows[size_t(k)][size_t(i)] & 0xFF) % 0xFF != 0;
            }
        EXPECT_EQ(scene_->parms.statistics.pixelsAntialiased == 0, c.rows == 1);
        EXPECT_EQ(refined > 0, c.rows > 1) << "pixels on the edge are refined to a mean";
    }
}
