/*
 * Drives RenderToDisk through a whole command with a fake window and fake export plug-ins, working
 * on a real file in a temporary folder. Both fakes append their calls to a text log, so comparing
 * the log with an expected string checks the order of the steps as well as their presence. Fields
 * in the fakes choose the result each step returns, which lets a test end the command at any of
 * these points. The chosen file starts with known text, so a test can tell whether it was
 * replaced.
 */
#include "quarn/render/DiskRenderCommand.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/Beep.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/tests/SamplerFixtures.h"

namespace {

std::atomic<int32_t> gDiskCommandDelayMs{0};

// Grey by direction; the first ray of a render may wait, so that the progress is reported.
void DiskCommandShading(SRay& ray)
{
    DirectionShading(ray);
    // The exchange reads and clears the delay in one step, so just one ray sleeps even when two
    // render threads arrive together.
    if (const int32_t ms = gDiskCommandDelayMs.exchange(0))
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

class CTestDiskWindow : public CDiskRenderWindow {
public:
    C3dRaytraceParm* RaytraceParm() override { return parm; }
    int32_t PrepareRender() override
    {
        log += "prepare ";
        return prepareResult;
    }
    void FinishRender() override { log += "finish "; }
    void SyncViewToCamera() override { log += "sync "; }
    void ImageSize(int32_t& w, int32_t& h) override
    {
        w = width;
        h = height;
    }
    // Stores the size as well as logging it, so ImageSize later returns what the command set. A
    // restored view therefore appears in the log as a second entry, "size 640x480".
    void SetImageSize(int32_t w, int32_t h) override
    {
        width = w;
        height = h;
        log += "size " + std::to_string(w) + "x" + std::to_string(h) + " ";
    }
    // The name has two dots on purpose: the dialog is expected to propose "valley", with
    // everything from the first dot removed.
    void DocumentName(char* out, uint32_t size) override { std::snprintf(out, size, "valley.scene.qrn"); }
    // Counted rather than logged, because the number of calls depends on timing and would make the
    // expected log strings unstable. Returning true stands for the user pressing escape.
    bool ShowProgress(const char*, double, double) override
    {
        ++progressShown;
        return escape;
    }
    void HideProgress() override { log += "hide "; }
    int32_t ConfirmCancelRender(int32_t kind) override
    {
        log += "confirm " + std::to_string(kind) + " ";
        return confirmAnswer;
    }

    C3dRaytraceParm* parm = nullptr;
    int32_t prepareResult = 0;
    int32_t width = 640, height = 480;
    bool escape = false;
    // Returned by ConfirmCancelRender; the confirmed cancel is expected to come out of
    // RenderToDisk as this same 26.
    int32_t confirmAnswer = 26;
    int32_t progressShown = 0;
    std::string log;
};

// Writes the rows it gets into the file the command names, as 3 bytes per pixel.
class CTestExportPlugins : public CImageExportPlugins {
public:
    int32_t Load() override
    {
        log += "load ";
        return loadResult;
    }
    void UnloadAll() override { log += "unload "; }
    const char* Text(int32_t n) override { return n == 5 ? "Save the picture as " : nullptr; }
    // Logs the row length and count, which makes rotation visible, and fills in the chosen file
    // even when dialogResult reports a cancel or an error.
    int32_t ChooseFile(const char* title, const char* proposedName, SImageExportRecord& record,
                       CFileSp& chosen) override
    {
        log += std::string("dialog '") + title + "' '" + proposedName + "' " + std::to_string(record.rowLength) + "x" +
               std::to_string(record.rowCount) + " ";
        chosen = CFileSp(path.c_str());
        return dialogResult;
    }
    int32_t BeginExport(SImageExportRecord&, const CFileSp& file) override
    {
        // Keeps the path actually opened, so that a test can compare it with the file the user
        // chose.
        written = file.Path();
        out.open(written, std::ios::binary);
        return out ? kNoErr : kErrNotFound;
    }
    int32_t ExportRow(SImageExportRecord& record) override
    {
        // rowsHanded serves as the zero-based index of the current row: failAtRow 2 fails on the
        // third row, after two have been written. The default -1 matches no row.
        if (record.rowsHanded == failAtRow)
            return failCode;
        for (int32_t i = 0; i < record.rowLength; ++i) {
            // Writes bits 16 to 23, then 8 to 15, then 0 to 7, and drops the top byte: 0x80FF4020
            // becomes FF 40 20.
            const uint32_t p = record.rowPixels[i];
            out.put(char(p >> 16 & 0xFF)).put(char(p >> 8 & 0xFF)).put(char(p & 0xFF));
        }
        return kNoErr;
    }
    int32_t EndExport(SImageExportRecord&) override
    {
        // Closing flushes the stream, so the file has its full length when the test reads it back.
        out.close();
        log += "end ";
        return kNoErr;
    }

    int32_t loadResult = 0;
    int32_t dialogResult = 0;
    int32_t failAtRow = -1;
    int32_t failCode = 0;
    std::string path;
    std::string written;
    std::ofstream out;
    std::string log;
};

class DiskRenderCommandTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        // The thread count is a global shared with other tests, so it is saved here and put back
        // in TearDown.
        savedThreads_ = gDefaultRenderThreadCount;
        gDefaultRenderThreadCount = 2;
        char pattern[] = "/tmp/diskcommandXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        chosen_ = folder_ + "/picture.img";
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a render starts.
        std::ofstream(chosen_) << "the user's picture";
        scene_ = std::make_unique<SSamplerScene>();
        scene_->parms.qualityMode = 1;
        window_.parm = &scene_->parms;
        plugins_.path = chosen_;
        work_ = MakeImage(6, 4);
    }
    void TearDown() override
    {
        // Clears a delay that no ray has taken, which would otherwise hold up the first ray of a
        // later test.
        gDiskCommandDelayMs = 0;
        gDefaultRenderThreadCount = savedThreads_;
        std::filesystem::remove_all(folder_);
        work_.reset();
        scene_.reset();
        RenderImageTest::TearDown();
    }
    std::string Chosen() const
    {
        std::ifstream in(chosen_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Counts the folder's entries. One means the chosen file is alone; a leftover temporary file
    // would make it two.
    size_t FilesInFolder() const
    {
        return size_t(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()));
    }
    int32_t Run(bool rotated = false) { return RenderToDisk(window_, plugins_, 6, 4, rotated, 72.0f, *work_); }

    std::unique_ptr<SSamplerScene> scene_;
    CTestDiskWindow window_;
    CTestExportPlugins plugins_;
    std::unique_ptr<CImage> work_;
    std::string folder_;
    std::string chosen_;
    uint32_t savedThreads_ = 1;
    CScopedShading shading_{DiskCommandShading, nullptr};
};

TEST_F(DiskRenderCommandTest, ACompletedRenderReplacesTheChosenFileAndIsReported)
{
    window_.reportOption = 1;
    const uint32_t beeps = platform::BeepCount();
    ASSERT_EQ(Run(), kNoErr);
    // The size is changed before preparation and restored after the finish, with the view
    // synchronised last.
    EXPECT_EQ(window_.log, "size 6x4 prepare finish size 640x480 sync ");
    EXPECT_EQ(plugins_.log, "load dialog 'Save the picture as ' 'valley' 6x4 end unload ");
    // 72 bytes, against the 18 characters the file held before, so the length alone proves the
    // replacement.
    EXPECT_EQ(Chosen().size(), size_t(6 * 4 * 3));
    EXPECT_NE(plugins_.written, chosen_);  // written beside it, then moved over it
    EXPECT_EQ(FilesInFolder(), 1u);
    EXPECT_EQ(window_.lastRenderFlag, 1);
    EXPECT_STREQ(window_.lastRenderName, "picture.img");
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    // One sample for each of the 6 x 4 pixels.
    EXPECT_EQ(scene_->parms.statistics.samplesDone, 24u);
    EXPECT_FALSE(gRenderingToDisk);
}

TEST_F(DiskRenderCommandTest, EveryOtherEndKeepsTheUsersFileRestoresTheSizeAndUnloads)
{
    // Each row makes one step fail. Dialog results 24 and 27 count as cancels and give 0, while 8
    // is passed on as an error. When loading fails, preparation is never reached, so "finish" is
    // missing from the log too; a failed preparation is still followed by "finish".
    struct SCase {
        const char* name;
        int32_t load, prepare, dialog, failAtRow, failCode;
        bool escape;
        int32_t expected;
        const char* windowLog;
    } cases[] = {
        {"no plug-in", 5, 0, 0, -1, 0, false, 5, "size 6x4 size 640x480 sync "},
        {"preparation fails", 0, 12, 0, -1, 0, false, 12, "size 6x4 prepare finish size 640x480 sync "},
        {"dialog cancelled", 0, 0, 24, -1, 0, false, 0, "size 6x4 prepare finish size 640x480 sync "},
        {"plug-in cancelled", 0, 0, 27, -1, 0, false, 0, "size 6x4 prepare finish size 640x480 sync "},
        {"dialog error", 0, 0, 8, -1, 0, false, 8, "size 6x4 prepare finish size 640x480 sync "},
        {"row error", 0, 0, 0, 2, 14, false, 14, "size 6x4 prepare finish size 640x480 sync "},
        {"cancel confirmed", 0, 0, 0, -1, 0, true, 26,
         "size 6x4 prepare hide confirm 1 finish size 640x480 sync "},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The fakes live through all the cases, so logs, flag and results are set afresh each
        // time; otherwise one case would show in the next.
        window_.log.clear();
        plugins_.log.clear();
        window_.reportOption = 1;
        window_.lastRenderFlag = 0;
        plugins_.loadResult = c.load;
        window_.prepareResult = c.prepare;
        plugins_.dialogResult = c.dialog;
        plugins_.failAtRow = c.failAtRow;
        plugins_.failCode = c.failCode;
        window_.escape = c.escape;
        gDiskCommandDelayMs = c.escape ? 700 : 0;  // long enough for a progress report
        EXPECT_EQ(Run(), c.expected);
        EXPECT_EQ(window_.log, c.windowLog);
        // Holds for the first case as well: unloading happens even when loading reported an error.
        EXPECT_NE(plugins_.log.find("unload"), std::string::npos);
        EXPECT_EQ(Chosen(), "the user's picture");
        EXPECT_EQ(FilesInFolder(), 1u);
        EXPECT_EQ(window_.lastRenderFlag, 0);
    }
}

TEST_F(DiskRenderCommandTest, RotatedOutputSwapsTheRowLengthAndCount)
{
    ASSERT_EQ(Run(true), kNoErr);
    // The 6 x 4 picture goes out as 6 rows of 4 pixels. The byte count stays 72, so the size check
    // below shows only that no pixel was lost.
    EXPECT_NE(plugins_.log.find("4x6"), std::string::npos);
    EXPECT_EQ(Chosen().size(), size_t(6 * 4 * 3));
}

}  // namespace
