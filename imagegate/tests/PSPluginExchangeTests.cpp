/*
 * Drives the exchange between image queues and a host buffer by hand, through the callbacks of
 * sImageInfo. A run starts with begin, followed by open for a load, moves rectangles with
 * transferProc, and closes with end, takeResult and finish in that order. In these tests queue 0
 * of the holder is the source and queue 1 the destination. Pixels are compared along the way, and
 * the last checks of a run look at which images are left once finish has returned.
 */
#include "imagegate/psplugins/PSPluginExchange.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/api/ImageQ.h"
#include "imagegate/tests/ApplSpoolTest.h"

namespace {

// A queue that counts how often its image is read into the work image.
class PSExchangeCountingQueue : public CImageQ {
public:
    PSExchangeCountingQueue() : CImageQ(nullptr, eImageIs_CImage, nullptr, nullptr) {}
    int32_t GetWorkImage(const CiRect& rect) override
    {
        // Counted before the call is passed on, so a read that fails counts too.
        ++reads;
        return CImageQ::GetWorkImage(rect);
    }
    int reads = 0;
};

class PSPluginExchangeTest : public ApplSpoolTest {
protected:
    // Fills the queue's image with f(x, y) as 0xAARRGGBB.
    template <class F>
    static void Paint(CImageQ& queue, F f)
    {
        CImNavigator nav(queue.Main().AsImage(), nullptr, true, false);
        ASSERT_TRUE(nav.IsValid());
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = CImVector(f(x, y));
    }
    static uint32_t PixelAt(CImageQ& queue, int32_t x, int32_t y)
    {
        CImage* image = queue.Main().AsImage();
        const CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        // The fallback has alpha 0xDE while painted pixels have 0xFF, so an unreadable image
        // cannot match a painted value.
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEF;
    }
};

} // namespace

TEST_F(PSPluginExchangeTest, AFilterReadsItsPlanesOnceAndWritingOnePlaneKeepsTheOthers)
{
    PSExchangeCountingQueue source;
    ASSERT_EQ(source.AllocateImage(4, 3, 0), kNoErr);
    // Column goes into red and row into green, so a pixel tells where it came from: (3, 2) is
    // 0xFF030277.
    Paint(source, [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x << 16) | uint32_t(y << 8) | 0x77u; });
    CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);

    sImageInfo info;
    SPlugInImageHolder holder;
    InitImageInfo(&info);
    holder.queue[0] = &source;
    holder.queue[1] = &destination;
    SetupFilterExchange(&info, &holder);
    DescribeLibraryImage(info.whole, 4, 3);
    ASSERT_EQ(info.begin(&info), kNoErr);
    EXPECT_EQ(holder.madeHere, 1) << "the destination had no image";
    EXPECT_EQ(PixelAt(destination, 3, 2), PixelAt(source, 3, 2)) << "the destination starts as a copy";

    // Red, green and blue of the source's rectangle rows 1-2, columns 2-3, into a host buffer.
    info.direction = 1;
    (void)DescribeInterleavedTransfer(&info, 0, 1, 2, 3, 4, 0, 2);
    ASSERT_EQ(info.transferProc(&info), kNoErr);
    const uint8_t* in = static_cast<const uint8_t*>(info.transfer.data);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in[0], 2) << "red of (2, 1)";
    EXPECT_EQ(in[1], 1) << "green of (2, 1)";
    EXPECT_EQ(in[2], 0x77) << "blue";
    // One row down and one pixel of three bytes to the right of the rectangle's corner (2, 1),
    // hence (3, 2).
    EXPECT_EQ(in[info.transfer.rowBytes + 3], 3) << "red of (3, 2)";
    ASSERT_EQ(info.transferProc(&info), kNoErr);
    EXPECT_EQ(source.reads, 1) << "the same rectangle again reuses the loaded work image";

    // Only plane 0 (red) written into the destination: green and blue stay.
    (void)DescribeInterleavedTransfer(&info, 1, 0, 0, 2, 2, 0, 0);
    // One byte per pixel for a 2 x 2 rectangle, row by row: 0xA3 belongs to (1, 1), whose green 1
    // and blue 0x77 must stay.
    uint8_t out[4] = {0xA0, 0xA1, 0xA2, 0xA3};
    // Direction 0 moves the buffer into the image, 1 the image into the buffer.
    info.direction = 0;
    info.transfer.data = out;
    ASSERT_EQ(info.transferProc(&info), kNoErr);
    EXPECT_EQ(PixelAt(destination, 1, 1), 0xFFA30177u);
    EXPECT_EQ(PixelAt(destination, 0, 0), 0xFFA00077u);
    EXPECT_EQ(PixelAt(destination, 2, 0), PixelAt(source, 2, 0)) << "outside the rectangle";

    // An empty rectangle moves nothing and is no error.
    (void)DescribeInterleavedTransfer(&info, 1, 2, 2, 2, 4, 0, 2);
    // Top and bottom are both 2, so the rectangle has columns but no rows.
    EXPECT_EQ(info.transferProc(&info), kNoErr);

    ASSERT_EQ(info.end(&info, kNoErr), kNoErr);
    CImageQ* result = nullptr;
    // Taken before finish, since finish frees an image made by the exchange when the run has
    // failed.
    ASSERT_EQ(info.takeResult(&info, result), kNoErr);
    EXPECT_EQ(result, &destination);
    EXPECT_EQ(info.finish(&info), kNoErr);
    EXPECT_NE(destination.Main().Image(), nullptr) << "a taken result survives finish";
    EXPECT_EQ(source.Work().Image(), nullptr);
}

TEST_F(PSPluginExchangeTest, AFailedRunFreesOnlyADestinationImageTheExchangeMade)
{
    struct Case {
        bool supplied;      // the caller gave the destination an image
        // 1 stands for a failure; end hands the same status back.
        int32_t status;     // the run's end status
        bool imageAfter;
    } cases[] = {{false, 1, false}, {false, 0, true}, {true, 1, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "supplied " << c.supplied << " status " << c.status);
        CImageQ destination(nullptr, eImageIs_CImage, nullptr, nullptr);
        if (c.supplied) {
            ASSERT_EQ(destination.AllocateImage(5, 2, 0), kNoErr);
        }
        sImageInfo info;
        SPlugInImageHolder holder;
        InitImageInfo(&info);
        // Queue 0 stays unset, as a load has no source image.
        holder.queue[1] = &destination;
        SetupLoadExchange(&info, &holder);
        info.whole.columns = 5;
        info.whole.rows = 2;
        ASSERT_EQ(info.begin(&info), kNoErr);
        ASSERT_EQ(info.open(&info), kNoErr);
        EXPECT_EQ(holder.madeHere, c.supplied ? 0 : 1);

        // The plug-in delivers one grey row into plane 0 of a 1-plane block.
        uint8_t row[5] = {9, 8, 7, 6, 5};
        (void)DescribeInterleavedTransfer(&info, 1, 1, 0, 2, 5, 0, 2);
        info.transfer.colBytes = 1;
        // With a plane step of 0, planes 0 to 2 read the same byte: the last one, 5, becomes
        // 0x050505 at (4, 1).
        info.transfer.planeBytes = 0;
        info.transfer.data = row;
        ASSERT_EQ(info.transferProc(&info), kNoErr);
        EXPECT_EQ(PixelAt(destination, 4, 1) & 0xFFFFFFu, 0x050505u);

        EXPECT_EQ(info.end(&info, c.status), c.status);
        // A failed run skips takeResult, so finish alone decides what becomes of the image.
        if (c.status == kNoErr) {
            CImageQ* result = nullptr;
            ASSERT_EQ(info.takeResult(&info, result), kNoErr);
            EXPECT_EQ(result, &destination);
        }
        EXPECT_EQ(info.finish(&info), kNoErr);
        EXPECT_EQ(destination.Main().Image() != nullptr, c.imageAfter);
    }
}

TEST_F(PSPluginExchangeTest, AFileNoWindowTakesIsNotPosted)
{
    EXPECT_EQ(PostFileToApplication(CFileSp()), kErrGeneric) << "no path";
    // Only failure is required here; the exact code is checked just for the missing path.
    EXPECT_NE(PostFileToApplication(CFileSp(Path("scan.bmp").c_str())), kNoErr) << "no window accepts files";
}
