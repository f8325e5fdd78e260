#include "imagegate/api/ImageQ.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "imagegate/tests/ApplSpoolTest.h"

namespace {

// An image that tells when it is freed.
class ImageQTestImage : public CImage {
public:
    ImageQTestImage(CSpoolSys* spool, uint32_t width, uint32_t height, bool* freed)
        : CImage(CImCreation(spool, width, height), ImageQTestParms()), freed_(freed)
    {
    }
    ~ImageQTestImage() override { *freed_ = true; }

private:
    static CImParms& ImageQTestParms()
    {
        static CImParms parms;
        return parms;
    }
    bool* freed_;
};

class ImageQTest : public ApplSpoolTest {
protected:
    // Fills the image with f(x, y) as 0xAARRGGBB.
    template <class F>
    static void Paint(CImage* image, F f)
    {
        CImNavigator nav(image, nullptr, true, false);
        ASSERT_TRUE(nav.IsValid());
        for (int32_t y = 0; y < nav.TotalY(); ++y)
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                *nav.AtAbs(x, y) = CImVector(f(x, y));
    }
    static uint32_t PixelAt(CImage* image, int32_t x, int32_t y)
    {
        const CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        return nav.IsValid() ? nav.AtAbs(x, y)->Get() : 0xDEADBEEF;
    }
    static CImage* MainOf(CImageQ* queue) { return queue->Main().AsImage(); }
};

} // namespace

TEST_F(ImageQTest, TheHostGetsItsImageBackOnHandOverAndLosesItOnlyToADestroyedQueue)
{
    CImageQ* queue = nullptr;
    ASSERT_EQ(CImageQ_External::Construct_CImageQ(queue, nullptr, eImageIs_CImage, nullptr, nullptr), kNoErr);
    ASSERT_NE(queue, nullptr);
    EXPECT_TRUE(queue->IsValid());
    EXPECT_EQ(CImageQ_External::HandOverMainImage_CImageQ(queue), nullptr);
    CImageQ_External::Destruct_CImageQ(queue);
    EXPECT_EQ(queue, nullptr);

    bool freed = false;
    auto* image = new ImageQTestImage(Spool(), 4, 3, &freed);
    ASSERT_EQ(CImageQ_External::Construct_CImageQ(queue, image, eImageIs_CImage, nullptr, nullptr), kNoErr);
    ASSERT_EQ(queue->CreateWorkImage(2, 2, 1), kNoErr);
    EXPECT_EQ(CImageQ_External::HandOverMainImage_CImageQ(queue), image);
    EXPECT_EQ(queue->Work().Image(), nullptr) << "hand-over frees the work image";
    CImageQ_External::Destruct_CImageQ(queue);
    EXPECT_FALSE(freed);

    ASSERT_EQ(CImageQ_External::Construct_CImageQ(queue, image, eImageIs_CImage, nullptr, nullptr), kNoErr);
    CImageQ_External::Destruct_CImageQ(queue);
    EXPECT_TRUE(freed);

    // A file spec in a queue is never the queue's to free.
    CFileSp spec(Path("x.bmp").c_str());
    ASSERT_EQ(CImageQ_External::Construct_CImageQ(queue, &spec, eImageIs_CFileSp, nullptr, nullptr), kNoErr);
    CImageQ_External::Destruct_CImageQ(queue);
    EXPECT_STREQ(spec.Path(), Path("x.bmp").c_str());
}

TEST_F(ImageQTest, AllocatingAndResizingKeepAnImageOfTheSizeAskedFor)
{
    CImageQ empty(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(empty.AllocateImage(6, 4, 0), kNoErr);
    CImage* image = MainOf(&empty);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(empty.AllocateImage(6, 4, 0), kNoErr);
    EXPECT_EQ(MainOf(&empty), image) << "the same size keeps the image";
    EXPECT_EQ(empty.AllocateImage(6, 5, 0), kErrGeneric);
    EXPECT_EQ(MainOf(&empty), image);

    CImageQ none(nullptr, eImageIs_Nothing, nullptr, nullptr);
    EXPECT_EQ(none.AllocateImage(6, 4, 0), kErrGeneric);
    EXPECT_EQ(empty.ResizeImage(6, 4), kNoErr);
    EXPECT_EQ(MainOf(&empty), image) << "no resampling to the same size";
    EXPECT_EQ(none.ResizeImage(6, 4), kErrGeneric);

    Paint(image, [](int32_t x, int32_t) { return uint32_t(x) * 10; });
    ASSERT_EQ(empty.ResizeImage(3, 2), kNoErr);
    CImage* resized = MainOf(&empty);
    int32_t w = 0, h = 0;
    ASSERT_EQ(empty.Main().GetSize(w, h), kNoErr);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    for (int32_t x = 0; x < 3; ++x) {
        const uint32_t v = PixelAt(resized, x, 1);
        EXPECT_TRUE(v % 10 == 0 && v <= 50) << "nearest neighbour keeps source values: " << v;
    }

    CFileSp spec(Path("x.bmp").c_str());
    CImageQ specs(&spec, eImageIs_CFileSp, nullptr, nullptr);
    EXPECT_EQ(specs.Main().GetSize(w, h), kErrUnexpectedStatus);
    EXPECT_EQ(w + h, 0);
    EXPECT_EQ(specs.ResizeImage(3, 2), kErrGeneric);
}

TEST_F(ImageQTest, RowsAreAddressedInTheMainImageOnlyForImages)
{
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(queue.AllocateImage(5, 4, 0), kNoErr);
    uint8_t* row = nullptr;
    int32_t rowBytes = 0;
    ASSERT_EQ(queue.RowAddress(2, 0, 0, 0, row, rowBytes), kNoErr);
    EXPECT_EQ(rowBytes, 20);
    reinterpret_cast<uint32_t*>(row)[4] = 0x11223344;
    EXPECT_EQ(queue.RowAddress(4, 0, 0, 0, row, rowBytes), kErrGeneric) << "past the last row";
    EXPECT_EQ(queue.EndRowAccess(), kNoErr);
    EXPECT_FALSE(queue.Main().HasRowAccess());
    EXPECT_EQ(PixelAt(MainOf(&queue), 4, 2), 0x11223344u);

    CFileSp spec(Path("x.bmp").c_str());
    CImageQ specs(&spec, eImageIs_CFileSp, nullptr, nullptr);
    EXPECT_EQ(specs.RowAddress(0, 0, 0, 0, row, rowBytes), kErrGeneric);
    EXPECT_EQ(specs.EndRowAccess(), kErrGeneric);
}

TEST_F(ImageQTest, ScaledCopiesUseBilinearOnlyWhenBothSizesAreAtLeastFive)
{
    // Columns alternate black and white: nearest neighbour keeps pure values, bilinear mixes them.
    auto stripes = [](int32_t x, int32_t) { return (x & 1) ? 0xFFFFFFFFu : 0xFF000000u; };
    const struct {
        int32_t width, height, box, boxHeight, outWidth, outHeight;
        bool mixed;
    } cases[] = {
        {4, 100, 2, 50, 2, 50, false},
        {100, 100, 50, 50, 50, 50, true},
        {100, 4, 10, 10, 10, 1, false},
    };
    for (const auto& c : cases) {
        CImageQ source(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(source.AllocateImage(c.width, c.height, 0), kNoErr);
        Paint(MainOf(&source), stripes);
        CImageQ dest(nullptr, eImageIs_CImage, nullptr, nullptr);
        ASSERT_EQ(source.MakeScaledCopy(c.box, c.boxHeight, &dest), kNoErr);
        int32_t w = 0, h = 0;
        ASSERT_EQ(dest.Main().GetSize(w, h), kNoErr);
        EXPECT_EQ(w, c.outWidth) << c.width;
        EXPECT_EQ(h, c.outHeight) << c.width;
        std::set<uint32_t> reds;
        for (int32_t x = 0; x < w; ++x)
            reds.insert((PixelAt(MainOf(&dest), x, 0) >> 16) & 0xFF);
        const bool mixed = reds.size() > 2 || (reds.count(0) + reds.count(255)) != reds.size();
        EXPECT_EQ(mixed, c.mixed) << c.width << "x" << c.height;
    }
    CFileSp spec(Path("x.bmp").c_str());
    CImageQ specs(&spec, eImageIs_CFileSp, nullptr, nullptr);
    CImageQ dest(nullptr, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(specs.MakeScaledCopy(10, 10, &dest), kErrGeneric);
}

TEST_F(ImageQTest, CopiesDuplicatesAndStripsMoveThePixels)
{
    CImageQ queue(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(queue.AllocateImage(4, 6, 0), kNoErr);
    Paint(MainOf(&queue), [](int32_t x, int32_t y) { return uint32_t(y * 16 + x); });

    CImageQ* copy = nullptr;
    ASSERT_EQ(queue.Duplicate(copy), kNoErr);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(MainOf(copy), MainOf(&queue));
    EXPECT_EQ(PixelAt(MainOf(copy), 3, 5), 0x53u);
    CImageQ_External::Destruct_CImageQ(copy);

    CImageQ other(nullptr, eImageIs_CImage, nullptr, nullptr);
    ASSERT_EQ(other.AllocateImage(4, 5, 0), kNoErr);
    EXPECT_EQ(queue.CopyImageInto(&other), kErrGeneric) << "sizes differ";
    CImageQ empty(nullptr, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(queue.CopyImageInto(&empty), kErrOutOfMemory) << "no destination image";

    // A strip of two rows goes into rows 2 and 3 and comes back out of rows 4 and 5.
    ASSERT_EQ(queue.CreateWorkImage(4, 2, 0), kNoErr);
    Paint(queue.Work().AsImage(), [](int32_t, int32_t) { return 0xFFABCDEFu; });
    ASSERT_EQ(queue.PutWorkImage(CiRect(2, 0, 4, 4)), kNoErr);
    EXPECT_EQ(PixelAt(MainOf(&queue), 0, 1), 0x10u);
    EXPECT_EQ(PixelAt(MainOf(&queue), 3, 2), 0xFFABCDEFu);
    EXPECT_EQ(PixelAt(MainOf(&queue), 0, 3), 0xFFABCDEFu);
    EXPECT_EQ(PixelAt(MainOf(&queue), 0, 4), 0x40u);
    ASSERT_EQ(queue.GetWorkImage(CiRect(4, 0, 6, 4)), kNoErr);
    EXPECT_EQ(PixelAt(queue.Work().AsImage(), 2, 1), 0x52u);
    EXPECT_EQ(queue.FreeWorkImage(), kNoErr);
    EXPECT_EQ(queue.PutWorkImage(CiRect(0, 0, 2, 4)), kErrGeneric) << "no work image";
}

TEST_F(ImageQTest, AFileSpecIsReadOnDemandAndPutBackAfterwards)
{
    // A 2 x 1 24-bit BMP: a blue pixel, then a red one.
    std::string bmp("BM", 2);
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bmp += char(v >> (8 * i));
    };
    auto le16 = [&](uint16_t v) { bmp += char(v), bmp += char(v >> 8); };
    le32(62), le32(0), le32(54);
    le32(40), le32(2), le32(1), le16(1), le16(24), le32(0), le32(8), le32(2835), le32(2835), le32(0), le32(0);
    bmp += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00", 8);
    WriteFile("two.bmp", bmp);
    WriteFile("cut.bmp", bmp.substr(0, 40));

    CFileSp spec(Path("two.bmp").c_str());
    CImageQ queue(&spec, eImageIs_CFileSp, nullptr, nullptr);
    EXPECT_TRUE(queue.HoldsFileSpec());
    ASSERT_EQ(queue.LoadFromFileSpec(eImageIs_CImage), kNoErr);
    EXPECT_FALSE(queue.HoldsFileSpec());
    int32_t w = 0, h = 0;
    ASSERT_EQ(queue.Main().GetSize(w, h), kNoErr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(PixelAt(MainOf(&queue), 1, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(queue.BitsPerChannel(), 8);
    EXPECT_EQ(queue.RestoreFileSpec(), kNoErr);
    EXPECT_EQ(queue.Main().Image(), &spec);
    EXPECT_TRUE(queue.HoldsFileSpec());

    const struct {
        const char* name;
        int32_t expected;
    } failures[] = {{"missing.bmp", kNoErr /* asked for, and the user gave up */}, {"cut.bmp", kErrDamagedMedia}};
    for (const auto& f : failures) {
        CFileSp bad(Path(f.name).c_str());
        CImageQ q(&bad, eImageIs_CFileSp, nullptr, nullptr);
        EXPECT_EQ(q.LoadFromFileSpec(eImageIs_CImage), f.expected) << f.name;
        EXPECT_EQ(q.Main().AsImage(), nullptr);
        EXPECT_EQ(q.RestoreFileSpec(), kNoErr);
        EXPECT_EQ(q.Main().Image(), &bad) << f.name;
    }
    CImageQ image(nullptr, eImageIs_CImage, nullptr, nullptr);
    EXPECT_EQ(image.LoadFromFileSpec(eImageIs_CImage), kNoErr) << "nothing to load";
}
