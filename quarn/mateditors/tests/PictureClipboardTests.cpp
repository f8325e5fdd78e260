/*
 * Puts bitmaps on the clipboard and checks what the paste functions make of them. One test lays
 * down the bytes by hand, so exact pixel values and the refusal of broken data are checked without
 * the copying code. The other copies a picture out and pastes it as a new one, then pastes the
 * first one's alpha over the new one's colour. The clipboard is the state shared between steps: a
 * paste sees whatever was put there last.
 */
#include <gtest/gtest.h>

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
    // Lowest byte first, so a width of 2 becomes 02 00 00 00 and a negative height goes in as its
    // two's complement.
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

TEST_F(PictureClipboard, BitmapsWithoutAlphaPasteOpaqueAndDamagedOnesMakeNothing)
{
    // 2 x 1, 24 bits, one padded row.
    ASSERT_TRUE(platform::SetClipboardDib(PictureClipboardDib(2, 1, 24, 0, {1, 2, 3, 4, 5, 6, 0, 0})));
    C3dCImage* picture = PasteClipboardPicture(0);
    ASSERT_NE(picture, nullptr);
    {
        CImNavigator nav(picture->Image(), nullptr, false, false);
        // Blue comes first in the bytes, so 1, 2, 3 reads as 0x030201, and the missing alpha is
        // filled with 0xFF.
        EXPECT_EQ(nav.AtAbs(0, 0)->Get(), 0xFF030201u);
        EXPECT_EQ(nav.AtAbs(1, 0)->Get(), 0xFF060504u);
    }
    CPictureHolder::DropUse(picture);
    // The first is shorter than a header; the second needs 2 * 2 * 4 = 16 bytes of pixels and has
    // 4. The third height has no positive counterpart in 32 bits, so negating it would overflow.
    const std::vector<uint8_t> damaged[] = {
        std::vector<uint8_t>(10, 0),
        PictureClipboardDib(2, 2, 32, 0, {1, 2, 3, 4}),           // pixels cut short
        PictureClipboardDib(1, int32_t(0x80000000u), 32, 0, {}),  // the most negative height
        PictureClipboardDib(1, 1, 8, 0, {1, 2, 3, 4}),
    };
    for (const auto& dib : damaged) {
        ASSERT_TRUE(platform::SetClipboardDib(dib));
        EXPECT_EQ(PasteClipboardPicture(0), nullptr);
        CImage* none = nullptr;
        EXPECT_FALSE(PastePartFromClipboard(none, kClipColour));
    }
}

TEST_F(PictureClipboard, CopyAndPasteRoundTrip)
{
    C3dCImage* picture = NewDocumentPicture(Spool(), 3, 2);
    ASSERT_NE(picture, nullptr);
    {
        CImNavigator nav(picture->Image(), nullptr, true, true);
        // The colour holds the position, 0x80020107 at (2, 1) for example, so swapped or shifted
        // pixels would show.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                *nav.AtAbs(x, y) = CImVector(uint32_t(0x80000000u | (x << 16) | (y << 8) | 7));
    }
    ASSERT_TRUE(CopyPictureToClipboard(picture->Image(), kClipWhole));
    C3dCImage* pasted = PasteClipboardPicture(0);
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
        // Before the paste this pixel was 0x80010107; its three colour bytes each take the copied
        // alpha, 0x80.
        EXPECT_EQ(b.AtAbs(1, 1)->Get(), 0x80808080u) << "grey 128 in the colour, the alpha kept";
    }
    CPictureHolder::DropUse(pasted);
    CPictureHolder::DropUse(picture);
}

} // namespace
