#include "quarn/mateditors/PictTextures.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"

namespace {

class PictImageTest : public ScratchApplTest {
protected:
    std::unique_ptr<CImage> Picture(uint32_t w, uint32_t h, uint32_t fill)
    {
        CImParms own;
        auto image = std::make_unique<CImage>(CImCreation(appl_->SpoolEnv(), w, h), own);
        CHolder hold(image.get(), true, true);
        for (uint32_t i = 0; i < w * h; ++i)
            image->Get()[i] = CImVector(fill);
        return image;
    }
    static uint32_t At(CImage& image, int32_t x, int32_t y)
    {
        CHolder hold(&image);
        return uint32_t(image.Get()[size_t(y) * image.UnitsPerRow() + size_t(x)]);
    }
};

TEST(PictTexturesPixels, GreyOfUnavailablePictures)
{
    EXPECT_EQ(CPictTextures::GreyPixel(0xFFFF0000u), 0xFFAEAEAEu);  // (510 + 255) >> 3 = 95; 95 + 47 + 32
    EXPECT_EQ(CPictTextures::GreyPixel(0x00000000u), 0x00202020u);
    EXPECT_EQ(CPictTextures::GreyPixel(0x800000FFu), 0x80666666u);  // (255 + 128) >> 3 = 47; 47 + 23 + 32 = 102
}

TEST(PictTexturesPixels, FitRectKeepsProportionsCentred)
{
    EXPECT_EQ(FitRect(CiRect(0, 0, 64, 64), C2iVector(200, 100)), CiRect(16, 0, 48, 64));
    EXPECT_EQ(FitRect(CiRect(10, 20, 74, 84), C2iVector(50, 100)), CiRect(10, 36, 74, 68));
    EXPECT_EQ(FitRect(CiRect(0, 0, 64, 64), C2iVector(0, 0)), CiRect(32, 32, 32, 32));
}

TEST_F(PictImageTest, CheckerFrameOpaqueRectGreyAlphaAndInversion)
{
    CImage* checker = nullptr;
    ASSERT_EQ(MakeChecker(checker, appl_->SpoolEnv()), kNoErr);
    std::unique_ptr<CImage> own(checker);
    EXPECT_EQ(At(*checker, 0, 0), 0xFFC0C0C0u);
    EXPECT_EQ(At(*checker, 0, 8), 0xFFFFFFFFu);
    EXPECT_EQ(At(*checker, 8, 0), 0xFFFFFFFFu);
    EXPECT_EQ(At(*checker, 8, 8), 0xFFC0C0C0u);
    EXPECT_EQ(At(*checker, 15, 15), 0xFFC0C0C0u);

    auto image = Picture(20, 10, 0x40102030u);
    ASSERT_EQ(TileImage(checker, *image), kNoErr);
    EXPECT_EQ(At(*image, 16, 0), 0xFFC0C0C0u) << "the tile repeats every 16 pixels";
    EXPECT_EQ(At(*image, 8, 1), 0xFFFFFFFFu);
    ASSERT_EQ(TileImage(nullptr, *image), kNoErr);
    EXPECT_EQ(At(*image, 17, 9), 0xFFFFFFFFu);

    ASSERT_EQ(FrameImage(*image, 0xFF00FF00u), kNoErr);
    EXPECT_EQ(At(*image, 0, 5), 0xFF00FF00u);
    EXPECT_EQ(At(*image, 19, 9), 0xFF00FF00u);
    EXPECT_EQ(At(*image, 1, 1), 0xFFC0C0C0u);

    ASSERT_EQ(KeepRectOpaque(*image, CiRect(2, 2, 4, 4)), kNoErr);
    EXPECT_EQ(At(*image, 2, 2) >> 24, 0xFFu);
    EXPECT_EQ(At(*image, 4, 4) >> 24, 0u);
    EXPECT_EQ(At(*image, 1, 1), 0x00C0C0C0u);

    auto grey = Picture(20, 10, 0xFF123456u);
    ASSERT_EQ(AlphaToGrey(*grey, *image), kNoErr);
    EXPECT_EQ(At(*grey, 3, 3), 0x00FFFFFFu);
    EXPECT_EQ(At(*grey, 5, 5), 0x00000000u);

    EXPECT_TRUE(InvertAlpha(*image));
    EXPECT_EQ(At(*image, 2, 2) >> 24, 0u);
    EXPECT_EQ(At(*image, 5, 5), 0xFFC0C0C0u);
}

TEST_F(PictImageTest, TheLibraryMakesItsImagesAndIsTheCurrentOneWhileItLives)
{
    auto window = std::make_unique<CPictTextures>(nullptr, nullptr, nullptr);
    EXPECT_EQ(CPictTextures::Current(), window.get());
    ASSERT_NE(window->Checker(), nullptr);
    EXPECT_EQ(At(*window->Checker(), 8, 0), 0xFFFFFFFFu);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_NE(window->WorkImage(i), nullptr);
        EXPECT_EQ(window->WorkImage(i)->UnitsPerRow(), 10u);
    }
    EXPECT_EQ(window->pictureCounter, 0);
    window->SetPictureButtonsHidden(true);  // no layout: nothing to find, nothing done
    window->ClearSlots();
    window.reset();
    EXPECT_EQ(CPictTextures::Current(), nullptr);
}

} // namespace
