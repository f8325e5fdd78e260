#include "imagegate/api/ImFile.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/api/SaveImageParams.h"
#include "imagegate/api/WriteRows.h"

namespace {

// A reader of a width x height picture whose pixel (x, y) is y * 1000 + x, counting its calls.
class ImFileTestReader : public CImFile {
public:
    ImFileTestReader(int32_t width, int32_t height, int32_t rowsPerStrip) : CImFile(CFileSp("/x/pic.tst"), rowsPerStrip)
    {
        width_ = width;
        height_ = height;
        valid_ = 1;
    }
    int32_t Parse(uint8_t) override { return parsed_ = 1, kNoErr; }
    int32_t SkipScanLines(int32_t count) override
    {
        skipped += count;
        nextScanLine_ += count;
        return kNoErr;
    }
    int32_t ReadScanLines(void* destination, int32_t rowBytes) override
    {
        if (nextScanLine_ >= height_)
            return kErrUnexpectedStatus;
        const int32_t rows = std::min(NumRows(), height_ - nextScanLine_);
        delivered.push_back(rows);
        for (int32_t r = 0; r < rows; ++r, ++nextScanLine_) {
            auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(destination) + int64_t(r) * rowBytes);
            for (int32_t x = 0; x < width_; ++x)
                out[x] = uint32_t(nextScanLine_ * 1000 + x);
        }
        return failAt == int32_t(delivered.size()) ? kErrDamagedMedia : kNoErr;
    }
    std::vector<int32_t> delivered;
    int32_t skipped = 0;
    int32_t failAt = -1;
};

struct SImFileTestLog {
    std::vector<uint32_t> firstPixels;
    std::vector<int32_t> passes;
    uint8_t alpha = 0;
    int finished = 0;
};

class ImFileTestWriter : public CExFile {
public:
    ImFileTestWriter(SImFileTestLog& log, int32_t passes, int32_t slowRow = -1)
        : CExFile(CFileSp("/x/out.tst")), log_(log), slowRow_(slowRow)
    {
        valid_ = 1;
        passes_ = passes;
    }
    int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float, float) override
    {
        width_ = width, height_ = height, alpha_ = alpha;
        log_.alpha = alpha;
        return kNoErr;
    }
    int32_t WriteScanLine(const char* row) override
    {
        if (rowsWritten_ >= height_)
            return kErrUnexpectedStatus;
        uint32_t first;
        std::memcpy(&first, row, 4);
        log_.firstPixels.push_back(first);
        log_.passes.push_back(CurrentPass());
        if (rowsWritten_++ == slowRow_)
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
        return kNoErr;
    }
    int32_t Finish() override { return ++log_.finished, kNoErr; }

private:
    SImFileTestLog& log_;
    int32_t slowRow_;
};

class ImFileTestAppl : public CHeadlessAppl {
public:
    ImFileTestAppl() : CHeadlessAppl("Quarn") {}
    bool UserCancelDown() override { return cancelling; }
    bool cancelling = false;
};

class ImFileTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<ImFileTestAppl>();
        CFileSp scratch(Path("spool.tmp").c_str());
        ASSERT_TRUE(appl_->CreateEnvironments(nullptr, nullptr, &scratch));
    }
    void TearDown() override
    {
        appl_.reset();
        TestFolder::TearDown();
    }
    static uint32_t PixelAt(CImageQ& queue, int32_t x, int32_t y)
    {
        uint8_t* row = nullptr;
        int32_t rowBytes = 0;
        if (queue.RowAddress(y, 0, 0, 0, row, rowBytes) != kNoErr)
            return 0xDEADBEEF;
        const uint32_t v = reinterpret_cast<uint32_t*>(row)[x];
        (void)queue.EndRowAccess();
        return v;
    }
    static void Size(CImageQ& queue, int32_t& w, int32_t& h) { ASSERT_EQ(queue.Main().GetSize(w, h), kNoErr); }
    std::unique_ptr<ImFileTestAppl> appl_;
};

} // namespace

TEST_F(ImFileTest, RowsArriveInStripsWithTheLastOneShort)
{
    CImImageFile front;
    auto* reader = new ImFileTestReader(7, 100, 32);
    front.SetReader(reader);
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(front.ReadImage(&queue), kNoErr);
    EXPECT_EQ(reader->delivered, (std::vector<int32_t>{32, 32, 32, 4}));
    EXPECT_EQ(PixelAt(queue, 6, 99), 99006u);
    EXPECT_EQ(PixelAt(queue, 0, 33), 33000u);

    // A queue holding an image of another size keeps it and gets 15.
    CImImageFile other;
    other.SetReader(new ImFileTestReader(8, 100, 32));
    EXPECT_EQ(other.ReadImage(&queue), kErrUnexpectedStatus);
    int32_t w = 0, h = 0;
    Size(queue, w, h);
    EXPECT_EQ(w, 7);

    // A reader failing halfway: the image made for the read is freed again.
    CImImageFile failing;
    auto* bad = new ImFileTestReader(7, 100, 32);
    bad->failAt = 2;
    failing.SetReader(bad);
    CImageQ empty(nullptr, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(failing.ReadImage(&empty), kErrDamagedMedia);
    EXPECT_EQ(empty.Main().Image(), nullptr);
    EXPECT_FALSE(failing.IsMissing());
    failing.MarkMissing();
    EXPECT_TRUE(failing.IsMissing());
}

namespace {

// A queue that moves its rows through a work image, strip by strip.
class ImFileTestStripQueue : public CImageQ {
public:
    ImFileTestStripQueue() : CImageQ(nullptr, eImageIs_CImage, nullptr, nullptr) {}
    bool UsesStripTransfer() const override { return true; }
};

} // namespace

TEST_F(ImFileTest, AStripQueueGetsEveryStripThroughItsWorkImage)
{
    CImImageFile front;
    auto* reader = new ImFileTestReader(7, 100, 32);
    front.SetReader(reader);
    ImFileTestStripQueue queue;
    ASSERT_EQ(front.ReadImage(&queue), kNoErr);
    EXPECT_EQ(reader->delivered, (std::vector<int32_t>{32, 32, 32, 4}));
    EXPECT_EQ(PixelAt(queue, 0, 31), 31000u);
    EXPECT_EQ(PixelAt(queue, 6, 64), 64006u);
    EXPECT_EQ(PixelAt(queue, 6, 99), 99006u) << "the short last strip";
    EXPECT_EQ(queue.Main().AsImage()->ActiveArea(), queue.Main().AsImage()->TotalArea());
    EXPECT_EQ(queue.Work().Image(), nullptr) << "the work image is freed";

    // A failing strip is reported, not taken for a whole image.
    CImImageFile failing;
    auto* bad = new ImFileTestReader(7, 100, 32);
    bad->failAt = 3;
    failing.SetReader(bad);
    ImFileTestStripQueue empty;
    EXPECT_EQ(failing.ReadImage(&empty), kErrDamagedMedia);
    EXPECT_EQ(empty.Main().Image(), nullptr);
}

TEST_F(ImFileTest, ScaledReadsSampleRowsOrResizeTheWholeImage)
{
    {
        CImImageFile front;
        auto* reader = new ImFileTestReader(100, 50, 1);
        front.SetReader(reader);
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(front.ReadScaledImage(&queue, 40), kNoErr);
        int32_t w = 0, h = 0;
        Size(queue, w, h);
        EXPECT_EQ(w, 40);
        EXPECT_EQ(h, 20);
        EXPECT_EQ(reader->delivered.size(), 20u) << "one row read per target row";
        EXPECT_GT(reader->skipped, 0) << "the rows between are skipped, not read";
    }
    {
        CImImageFile front;
        auto* reader = new ImFileTestReader(100, 50, 32);
        front.SetReader(reader);
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(front.ReadScaledImage(&queue, 80), kNoErr);
        int32_t w = 0, h = 0;
        Size(queue, w, h);
        EXPECT_EQ(w, 80);
        EXPECT_EQ(h, 40);
        EXPECT_EQ(reader->skipped, 0) << "read at full size, then resized";
    }
    {
        CImImageFile front;
        front.SetReader(new ImFileTestReader(100, 50, 32));
        CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
        EXPECT_EQ(front.ReadScaledImage(&queue, 40), kErrUnexpectedStatus) << "sampling needs one row a call";
    }
}

TEST_F(ImFileTest, RowsGoToTheWriterPassByPassThenFinish)
{
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    {
        CImImageFile front;
        front.SetReader(new ImFileTestReader(5, 70, 32));
        ASSERT_EQ(front.ReadImage(&queue), kNoErr);
    }
    sSaveImageParams params;
    (void)CImageGate_SaveImage::Construct_SaveImageParams(params, 1);
    params.target = &queue;
    params.bitDepth = 32;
    SImFileTestLog log;
    uint8_t noWriter = 9;
    ASSERT_EQ(TransferRowsToWriter(&params, new ImFileTestWriter(log, 4), &noWriter), kNoErr);
    EXPECT_EQ(noWriter, 0);
    EXPECT_EQ(log.alpha, 1) << "a 32-bit request";
    ASSERT_EQ(log.firstPixels.size(), 280u) << "four passes over 70 rows";
    EXPECT_EQ(log.firstPixels[69], 69000u);
    EXPECT_EQ(log.passes[70], 1);
    EXPECT_EQ(log.passes[279], 3);
    EXPECT_EQ(log.finished, 1);

    params.bitDepth = 24;
    SImFileTestLog plain;
    ASSERT_EQ(TransferRowsToWriter(&params, new ImFileTestWriter(plain, 1), nullptr), kNoErr);
    EXPECT_EQ(plain.alpha, 0);

    EXPECT_EQ(TransferRowsToWriter(&params, nullptr, &noWriter), kErrUnexpectedStatus);
    EXPECT_EQ(noWriter, 1);

    // The user cancels while row 10 is written: the rest is not written and nothing finishes.
    appl_->cancelling = true;
    SImFileTestLog cancelled;
    EXPECT_EQ(TransferRowsToWriter(&params, new ImFileTestWriter(cancelled, 1, 10), nullptr), kStatusCancelled);
    EXPECT_EQ(cancelled.firstPixels.size(), 11u);
    EXPECT_EQ(cancelled.finished, 0);
}
