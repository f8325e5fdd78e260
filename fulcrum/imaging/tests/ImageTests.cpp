#include "fulcrum/imaging/Image.h"

#include "fulcrum/imaging/tests/ImageFixture.h"

#include <memory>

namespace {

class ImageTest : public ImageFixture {
protected:
    std::unique_ptr<CImage> MakeImage(uint32_t width, uint32_t height)
    {
        return ImageFixture::MakeImage(scratch_.get(), width, height);
    }
};

TEST_F(ImageTest, NewImagesArePackedRowsWithTheirWholeAreaActive)
{
    struct SCase {
        uint32_t width, height;
    };
    for (const SCase& c : {SCase{1, 1}, SCase{3, 2}, SCase{640, 480}}) {
        auto image = MakeImage(c.width, c.height);
        EXPECT_EQ(image->BytesPerRow(), 4 * c.width);
        EXPECT_EQ(image->Size(), 4 * c.width * c.height);
        EXPECT_EQ(image->LogicalOrigin(), C2iVector(0, 0));
        EXPECT_EQ(image->ActiveArea(), CiRect(0, 0, int32_t(c.height), int32_t(c.width)));
        EXPECT_EQ(image->PixelDepth(), 32u);
        EXPECT_EQ(image->DIBPixelDepth(), 32u);
    }

    CImCreation creation(scratch_.get(), 10, 3);
    EXPECT_EQ(creation.Size(), 120u);
    creation.SetWidth(20);
    EXPECT_EQ(creation.Size(), 240u) << "rows x 4 x new width";
    creation.SetBytesPerRow(100);
    creation.SetWidth(5);
    EXPECT_EQ(creation.Size(), 300u) << "rows x bytes per row";
    EXPECT_EQ(creation.Width(), 5u);
    EXPECT_EQ(creation.Height(), 3u);
    // A geometry beyond 32-bit sizes does not wrap into a small block.
    EXPECT_EQ(CImCreation(scratch_.get(), 65536, 65536).Size(), 0xFFFFFFFFu);
}

TEST_F(ImageTest, ResizeResetsTheActiveAreaAndKeepsTheOrigin)
{
    auto image = MakeImage(8, 4);
    image->SetLogicalOrigin(C2iVector(5, -2));
    EXPECT_TRUE(image->SetActiveArea(CiRect(1, 1, 2, 2)));
    ASSERT_TRUE(image->Resize(6, 7, 0, false, false));
    EXPECT_EQ(image->ActiveArea(), CiRect(0, 0, 7, 6));
    EXPECT_EQ(image->LogicalOrigin(), C2iVector(5, -2));
    EXPECT_EQ(image->Size(), 168u);
    ASSERT_TRUE(image->Resize(3, 2, 16, false, false));
    EXPECT_EQ(image->BytesPerRow(), 16u);
    EXPECT_EQ(image->Size(), 32u);

    EXPECT_FALSE(image->SetActiveArea(CiRect(10, 10, 20, 20))) << "wholly outside";
    EXPECT_TRUE(image->ActiveArea().Empty());
    EXPECT_TRUE(image->SetVs(CImVector(0xFFFFFFFFu))) << "nothing to do on an empty area";
}

TEST_F(ImageTest, SaversPutOriginAndActiveAreaBack)
{
    auto image = MakeImage(10, 10);
    image->SetActiveArea(CiRect(2, 2, 5, 5));
    {
        CImStSaver saver(image.get(), C2iVector(3, 4), false);
        EXPECT_EQ(image->LogicalOrigin(), C2iVector(3, 4));
        EXPECT_EQ(image->ActiveArea(), CiRect(2, 2, 5, 5)) << "only the origin changes";
        image->SetActiveArea(CiRect(0, 0, 1, 1));
        EXPECT_EQ(saver.Image(), image.get());
    }
    EXPECT_EQ(image->LogicalOrigin(), C2iVector(0, 0));
    EXPECT_EQ(image->ActiveArea(), CiRect(2, 2, 5, 5));
    {
        CImStSaver saver(image.get(), C2iVector(1, 1), true);
        EXPECT_EQ(image->ActiveArea(), CiRect(0, 0, 10, 10));
    }
    EXPECT_EQ(image->ActiveArea(), CiRect(2, 2, 5, 5));
    {
        CImAcSaver saver(image.get(), CiRect(3, 3, 3, 8));
        EXPECT_EQ(image->ActiveArea(), CiRect(2, 2, 5, 5)) << "an empty rectangle keeps the area";
        image->SetActiveArea(CiRect(0, 0, 1, 1));
    }
    EXPECT_EQ(image->ActiveArea(), CiRect(2, 2, 5, 5));
    {
        CImStSaver null(nullptr, C2iVector(1, 1), true);
        CImAcSaver none(nullptr, CiRect(0, 0, 1, 1));
    }
}

TEST_F(ImageTest, SwapExchangesPixelsAndGeometry)
{
    auto a = MakeImage(2, 1), b = MakeImage(1, 3);
    ASSERT_TRUE(a->SetVs(CImVector(0x11223344u)));
    ASSERT_TRUE(b->SetVs(CImVector(0xAABBCCDDu)));
    b->SetLogicalOrigin(C2iVector(7, 7));
    ASSERT_TRUE(a->Swap(*b));
    EXPECT_EQ(a->UnitsPerRow(), 1u);
    EXPECT_EQ(a->TotalRows(), 3u);
    EXPECT_EQ(a->LogicalOrigin(), C2iVector(7, 7));
    EXPECT_EQ(b->BytesPerRow(), 8u);
    CImNavigator nav(a.get());
    ASSERT_TRUE(nav.IsValid());
    EXPECT_EQ(nav.Image(), a.get());
    EXPECT_EQ(nav.AtAbs(0, 2)->Get(), 0xAABBCCDDu);
}

TEST_F(ImageTest, ReferencesAndParametersNameImageResources)
{
    const CImResRef byDefault;
    EXPECT_STREQ(byDefault.Type(), "ImageIV32ARGB");
    EXPECT_STREQ(kCImageResType, "ImageIV32ARGB");
    EXPECT_TRUE(byDefault.CanBeGlobal());
    EXPECT_EQ(byDefault.Identity(), 0);
    EXPECT_EQ(byDefault.GetEntryIndex(), -1);
    const CImResRef byName("sky", false);
    EXPECT_TRUE(byName.ByName());
    EXPECT_STREQ(byName.Name(), "sky");
    EXPECT_EQ(CImResRef(12, false).Identity(), 12);

    const CImParms parms;
    EXPECT_FALSE(parms.Restore());
    EXPECT_EQ(parms.StorageP(), &CImage::StorageP);
    EXPECT_EQ(parms.Priority(), 0x3FFFFFFF);
    EXPECT_EQ(parms.SmReference(), CSmRef());
    EXPECT_STREQ(parms.Reference().Type(), "ImageIV32ARGB");

    EXPECT_EQ(CImage::ARLEMaxBytes(0), 16u);
    EXPECT_EQ(CImage::ARLEMaxBytes(16), 81u);
    EXPECT_EQ(sizeof(CImRfEntry), 16u) << "a pointer, two flags and two reserved bytes, padded";
}

using ImageDeathTest = ImageTest;

TEST_F(ImageDeathTest, CopyingAnImageOrUsingTheGridFormsEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto image = MakeImage(2, 2);
    EXPECT_DEATH({ CImage copy(*image); }, "");
    EXPECT_DEATH({ *image = *image; }, "");
    EXPECT_DEATH({ (void)image->Resize(4u, 2u, 2u, 0u, false, false); }, "");
    auto other = MakeImage(2, 2);
    EXPECT_DEATH({ (void)image->Swap(static_cast<CSpoolGrid&>(*other)); }, "");
}

} // namespace
