#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/imaging/Image.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/Clipboard.h"
#include "quarn/mateditors/PictureClipboard.h"
#include "quarn/material/3dCImage.h"

namespace {

// A bitmap header (40 bytes) with the fields given, then the bytes of the pixels.
std::vector<uint8_t> PictureClipboardDib(int32_t w, int32_t h, uint16_t depth, uint32_t compression,
                                         const std::vector<uint8_t>& pixels, uint32_t headerSize = 40,
                                         uint32_t coloursUsed = 0)
{
    std::vector<uint8_t> d(40, 0);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            d[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put(0, headerSize);
    put(4, uint32_t(w));
    put(8, uint32_t(h));
    d[12] = 1;
    d[14] = uint8_t(depth);
    put(16, compression);
    put(32, coloursUsed);
    d.insert(d.end(), pixels.begin(), pixels.end());
    return d;
}

class PictureClipboard : public ApplSpoolTest {};

TEST_F(PictureClipboard, BottomUpAndTopDownRowsDecode)
{
    // 2 x 2, 24 bits: rows padded to 8 bytes; bottom row first.
    const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    auto bottomUp = PictureClipboardDib(2, 2, 24, 0, rows);
    ASSERT_TRUE(DecodePictureDib(bottomUp.data(), bottomUp.size(), w, h, px));
    EXPECT_EQ(w, 2u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(px[0], 0xFF090807u) << "the top row is the file's last";
    EXPECT_EQ(px[3], 0xFF060504u);
    auto topDown = PictureClipboardDib(2, -2, 24, 0, rows);
    ASSERT_TRUE(DecodePictureDib(topDown.data(), topDown.size(), w, h, px));
    EXPECT_EQ(px[0], 0xFF030201u);
    // 32 bits with no alpha anywhere: opaque.
    auto noAlpha = PictureClipboardDib(1, 1, 32, 0, {9, 8, 7, 0});
    ASSERT_TRUE(DecodePictureDib(noAlpha.data(), noAlpha.size(), w, h, px));
    EXPECT_EQ(px[0], 0xFF070809u);
}

TEST_F(PictureClipboard, DamagedBitmapsAreRefused)
{
    const std::vector<uint8_t> one = {1, 2, 3, 4};
    struct Case {
        const char* what;
        std::vector<uint8_t> dib;
    };
    const Case cases[] = {
        {"short header", std::vector<uint8_t>(39, 0)},
        {"header size below 40", PictureClipboardDib(1, 1, 32, 0, one, 12)},
        {"header beyond the bytes", PictureClipboardDib(1, 1, 32, 0, one, 4000)},
        {"zero width", PictureClipboardDib(0, 1, 32, 0, one)},
        {"negative width", PictureClipboardDib(-1, 1, 32, 0, one)},
        {"huge height", PictureClipboardDib(1, 0x7FFFFFFF, 32, 0, one)},
        {"most negative height", PictureClipboardDib(1, int32_t(0x80000000u), 32, 0, one)},
        {"8-bit", PictureClipboardDib(1, 1, 8, 0, one)},
        {"run-length", PictureClipboardDib(1, 1, 32, 1, one)},
        {"pixels cut short", PictureClipboardDib(2, 2, 32, 0, one)},
        {"masks missing", PictureClipboardDib(1, 1, 32, 3, one)},
        {"colour table beyond the bytes", PictureClipboardDib(1, 1, 32, 0, one, 40, 200)},
    };
    for (const Case& c : cases) {
        uint32_t w = 0, h = 0;
        std::vector<uint32_t> px;
        EXPECT_FALSE(DecodePictureDib(c.dib.data(), c.dib.size(), w, h, px)) << c.what;
    }
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> px;
    EXPECT_FALSE(DecodePictureDib(nullptr, 100, w, h, px));
}

TEST_F(PictureClipboard, CopyAndPasteRoundTrip)
{
    C3dCImage* picture = NewDocumentPicture(Spool(), 3, 2);
    ASSERT_NE(picture, nullptr);
    {
        CImNavigator nav(picture->Image(), nullptr, true, true);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                *nav.AtAbs(x, y) = CImVector(uint32_t(0x80000000u | (x << 16) | (y << 8) | 7));
    }
    ASSERT_TRUE(CopyPictureToClipboard(picture->Image(), kClipWhole));
    C3dCImage* pasted = PastePictureFromClipboard(Spool());
    ASSERT_NE(pasted, nullptr);
    {
        CImNavigator a(picture->Image(), nullptr, false, false), b(pasted->Image(), nullptr, false, false);
        ASSERT_EQ(b.TotalX(), 3);
        ASSERT_EQ(b.TotalY(), 2);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(a.AtAbs(x, y)->Get(), b.AtAbs(x, y)->Get());
    }
    // The alpha as grey, pasted into another picture's alpha.
    ASSERT_TRUE(CopyPictureToClipboard(picture->Image(), kClipAlpha));
    ASSERT_TRUE(PastePartFromClipboard(pasted->Image(), kClipColour));
    {
        CImNavigator b(pasted->Image(), nullptr, false, false);
        EXPECT_EQ(b.AtAbs(1, 1)->Get(), 0x80808080u) << "grey 128 in the colour, the alpha kept";
    }
    ASSERT_TRUE(platform::SetClipboardDib(std::vector<uint8_t>(10, 0)));
    EXPECT_EQ(PastePictureFromClipboard(Spool()), nullptr) << "a damaged bitmap makes no picture";
    CPictureHolder::DropUse(pasted);
    CPictureHolder::DropUse(picture);
}

} // namespace
