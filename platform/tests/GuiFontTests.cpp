/*
 * Draws short strings into a small 32-bit memory bitmap and judges the font by the pixels that are
 * no longer white. Before each test the fixture paints the bitmap white and asks for black text on
 * a transparent background, so ink is whatever differs from white. The first test needs an outline
 * font and skips without one; the second runs with whichever font is in use.
 */
#include "platform/GuiFont.h"

#include "platform/GdiDraw.h"

#include <gtest/gtest.h>

namespace {

// A 60 x 20 white bitmap in a memory context.
class GuiFont : public ::testing::Test {
protected:
    void SetUp() override
    {
        BITMAPINFOHEADER h;
        h.biWidth = kWidth;
        // A negative height makes the bitmap top-down, so y = 0 is the top row in memory too.
        h.biHeight = -kHeight;
        h.biBitCount = 32;
        bitmap_ = platform::CreateDIBSection(h, nullptr);
        dc_ = platform::CreateCompatibleDC(nullptr);
        // The bitmap that was selected before is kept, because TearDown must put it back before it
        // deletes the context and this bitmap.
        old_ = platform::SelectObject(dc_, bitmap_);
        ASSERT_TRUE(platform::FillSolidRect(dc_, RECT{0, 0, kWidth, kHeight}, kWhite));
        (void)platform::SetTextColor(dc_, 0);
        (void)platform::SetBkMode(dc_, platform::TRANSPARENT);
    }
    void TearDown() override
    {
        (void)platform::SelectObject(dc_, old_);
        (void)platform::DeleteDC(dc_);
        (void)platform::DeleteObject(bitmap_);
    }
    // Pixels darker than white in the rectangle.
    int Inked(const RECT& r)
    {
        // Any colour but white counts, a coloured background too. Right and bottom are exclusive:
        // RECT{20, 0, 60, 20} covers columns 20 to 59.
        int n = 0;
        for (int32_t y = r.top; y < r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x)
                n += platform::GetPixel(dc_, x, y) != kWhite;
        return n;
    }
    static constexpr int32_t kWidth = 60, kHeight = 20;
    static constexpr COLORREF kWhite = MakeColorRef(255, 255, 255);
    HBITMAP bitmap_ = nullptr, old_ = nullptr;
    HDC dc_ = nullptr;
};

} // namespace

TEST_F(GuiFont, AnOutlineFaceIsProportionalAndAntiAliased)
{
    if (!platform::GuiFontIsOutline())
        GTEST_SKIP() << "no outline font file here: the fixed font stands in";
    EXPECT_LT(platform::GuiTextWidth("iii"), platform::GuiTextWidth("WWW"));
    EXPECT_EQ(platform::GuiTextWidth(""), 0);
    EXPECT_EQ(platform::GuiTextWidth(nullptr), 0);
    // Widths simply add up, so a caller may measure a string piece by piece.
    EXPECT_EQ(platform::GuiTextWidth("ab"), platform::GuiTextWidth("a") + platform::GuiTextWidth("b"));
    EXPECT_GE(platform::GuiFontHeight(), platform::kGuiFontPixels);
    EXPECT_LE(platform::GuiFontHeight(), 2 * platform::kGuiFontPixels);

    ASSERT_TRUE(platform::GuiTextOut(dc_, 2, 2, "Wg", RECT{0, 0, kWidth, kHeight}));
    const int32_t w = platform::GuiTextWidth("Wg");
    EXPECT_GT(Inked(RECT{2, 2, 2 + w, 2 + platform::GuiFontHeight()}), 20);
    // Two columns of slack are left after the advance before the bitmap must be white.
    EXPECT_EQ(Inked(RECT{2 + w + 2, 0, kWidth, kHeight}), 0) << "nothing past the advance";
    int grey = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            // With black text on white, a pixel that is neither can only be a partly covered edge.
            const COLORREF p = platform::GetPixel(dc_, x, y);
            grey += p != kWhite && p != 0;
        }
    EXPECT_GT(grey, 5) << "edges are blended";
}

TEST_F(GuiFont, TextStaysInsideItsClipAndTheOpaqueModeFillsItsCell)
{
    ASSERT_TRUE(platform::GuiTextOut(dc_, 0, 0, "MMMMMMMM", RECT{0, 0, 20, kHeight}));
    EXPECT_GT(Inked(RECT{0, 0, 20, kHeight}), 10);
    EXPECT_EQ(Inked(RECT{20, 0, kWidth, kHeight}), 0);
    EXPECT_FALSE(platform::GuiTextOut(nullptr, 0, 0, "a", RECT{0, 0, 1, 1}));

    (void)platform::SetBkMode(dc_, platform::OPAQUE);
    (void)platform::SetBkColor(dc_, MakeColorRef(0, 0, 255));
    ASSERT_TRUE(platform::GuiTextOut(dc_, 30, 0, "i", RECT{0, 0, kWidth, kHeight}));
    // Drawn at y = 0, the cell ends at row GuiFontHeight() - 1. An "i" has no descender, so that
    // row shows the bare background.
    EXPECT_EQ(platform::GetPixel(dc_, 30, platform::GuiFontHeight() - 1), MakeColorRef(0, 0, 255));
    EXPECT_EQ(platform::GetPixel(dc_, 30, platform::GuiFontHeight()), kWhite) << "one line high";
}
