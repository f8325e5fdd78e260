// 8-bit palette pictures: a palette shows only once pushed, drawing scales by the nearest pixel
// and clips to the destination, and a copy resamples the indexes and takes the palette.

#include <gtest/gtest.h>

#include <vector>

#include "fulcrum/imaging/Image8.h"
#include "fulcrum/imaging/tests/ImageFixture.h"

namespace {

class Image8Test : public ImageFixture {
protected:
    std::unique_ptr<CImage8> Make8(uint32_t w, uint32_t h, uint8_t (*index)(int32_t x, int32_t y))
    {
        auto image = std::make_unique<CImage8>(CIm8Creation(scratch_.get(), w, h));
        CIm8Navigator nav(image.get(), nullptr, true, true);
        EXPECT_TRUE(nav.IsValid());
        for (int32_t y = 0; y < int32_t(h); ++y)
            for (int32_t x = 0; x < int32_t(w); ++x)
                nav.AtAbs(x, y)->Set(index(x, y));
        return image;
    }
    static std::vector<uint32_t> Row(CImage* image, int32_t y)
    {
        CImNavigator nav(image);
        std::vector<uint32_t> row;
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            row.push_back(nav.AtAbs(x, y)->Get());
        return row;
    }
};

TEST_F(Image8Test, PaletteShowsOncePushedAndDrawingScalesAndClips)
{
    // Two columns: index 1 left, 2 right.
    auto source = Make8(2, 2, [](int32_t x, int32_t) { return uint8_t(x + 1); });
    ASSERT_NE(source->DisplayTable(), nullptr);
    source->palette[1] = 0xAA112233u; // the top byte is not a colour
    source->palette[2] = 0x00445566u;
    auto target = MakeImage(scratch_.get(), 6, 2);
    ASSERT_TRUE(source->Draw(target.get(), CiRect(0, 0, 2, 4)));
    EXPECT_EQ(Row(target.get(), 0)[0], 0xFF000000u) << "not pushed yet: the display table is black";

    ASSERT_TRUE(PushPalette(source.get()));
    EXPECT_EQ(source->DisplayTable()[1], 0x00112233u);
    // Drawn 4 wide at x 3: two pixels per index, the last column falls outside.
    ASSERT_TRUE(source->Draw(target.get(), CiRect(0, 3, 2, 7)));
    EXPECT_EQ(Row(target.get(), 1), (std::vector<uint32_t>{0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF112233u,
                                                             0xFF112233u, 0xFF445566u}));
    EXPECT_FALSE(source->Draw(nullptr, CiRect(0, 0, 2, 2)));
    EXPECT_FALSE(source->Draw(target.get(), CiRect(0, 0, 0, 0)));
    EXPECT_FALSE(PushPalette(nullptr));
}

TEST_F(Image8Test, CopyResamplesTheIndexesAndTakesThePalette)
{
    auto source = Make8(4, 4, [](int32_t x, int32_t y) { return uint8_t(y * 4 + x); });
    source->palette[5] = 0x00ABCDEFu;
    auto copy = Make8(2, 2, [](int32_t, int32_t) { return uint8_t(200); });
    ASSERT_TRUE(copy->CopyFrom(*source));
    CIm8Navigator nav(copy.get());
    ASSERT_TRUE(nav.IsValid());
    EXPECT_EQ(nav.AtAbs(0, 0)->Get(), 0);
    EXPECT_EQ(nav.AtAbs(1, 0)->Get(), 2);
    EXPECT_EQ(nav.AtAbs(0, 1)->Get(), 8);
    EXPECT_EQ(nav.AtAbs(1, 1)->Get(), 10);
    EXPECT_EQ(copy->palette[5], 0x00ABCDEFu);
}

} // namespace
