/*
 * Checks the off-screen pixel buffer: its row padding and headers, its counted device context, its
 * blits, and the rectangle helpers used to place it. Construction reports failure through valid,
 * so each test looks at that or relies on sizes known to work. desc.firstRow points at the top row
 * of the image whichever way the rows lie in memory, and the blit test writes through it. The
 * buffer tests run inside RenderThreadFixture, while the rectangle test needs no setup.
 */
#include "plugins/terrainsaver/render/Offscreen.h"

#include "plugins/terrainsaver/render/tests/RenderThreadFixture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using OffscreenTest = RenderThreadFixture;

TEST_F(OffscreenTest, RowsArePaddedToWordsAndTheDescriptionFollows)
{
    // Rows are rounded up to four bytes: three 24-bit pixels take 9 bytes and get 3 of padding,
    // five 16-bit pixels take 10 and get 2, and three 32-bit pixels fill 12 exactly.
    struct Case {
        int width, height, bits;
        bool topDown, section;
        int32_t rowBytes, padding, bytesPerPixel;
    } cases[] = {
        {3, 2, 24, false, false, 12, 3, 3},
        {3, 2, 32, false, true, 12, 0, 4},
        {5, 1, 16, true, false, 12, 2, 2},
    };
    for (const Case& c : cases) {
        CPB_Offscreen buffer(c.width, c.height, c.bits, c.topDown, c.section);
        ASSERT_TRUE(buffer.valid) << c.bits;
        EXPECT_EQ(buffer.rowBytes, c.rowBytes) << c.bits;
        EXPECT_EQ(buffer.rowPadding, c.padding) << c.bits;
        EXPECT_EQ(buffer.bytesPerPixel, c.bytesPerPixel);
        EXPECT_EQ(buffer.infoHeader->biSizeImage, uint32_t(c.rowBytes * c.height));
        // As in any Windows bitmap header, a negative height marks rows stored from the top down.
        EXPECT_EQ(buffer.infoHeader->biHeight, c.topDown ? -c.height : c.height);
        EXPECT_EQ(buffer.topDown, c.topDown ? 1 : 0);
        EXPECT_EQ(buffer.desc.height, c.height);
        // In a bottom-up buffer the top row of the image comes last in memory: with two rows of 12
        // bytes it starts at byte 12.
        EXPECT_EQ(buffer.desc.firstRow, c.topDown ? buffer.bits : buffer.bits + c.rowBytes * (c.height - 1));
        EXPECT_EQ(buffer.formatCode, 0) << "an explicit depth has no bit fields";
        EXPECT_EQ(buffer.section != nullptr, c.section);
        for (int i = 0; i < c.rowBytes * c.height; ++i)
            ASSERT_EQ(buffer.bits[i], 0);
    }
    CPB_Offscreen screen(4, 4, 0, false, true);
    ASSERT_TRUE(screen.valid);
    EXPECT_EQ(screen.bitsPerPixel, 32) << "depth 0 takes the screen's 32 bits";
    EXPECT_EQ(screen.infoHeader->biCompression, 0u);
    // A width of zero leaves an object that exists but is not valid, so callers have to test the
    // flag before using the buffer.
    CPB_Offscreen refused(0, 4, 32, false, false);
    EXPECT_FALSE(refused.valid);
}

TEST_F(OffscreenTest, LayoutCodesFollowTheMeasuredChannelWidths)
{
    EXPECT_EQ(CPB_LayoutCode16(5, 5, 5), 9);
    EXPECT_EQ(CPB_LayoutCode16(6, 5, 5), 10);
    EXPECT_EQ(CPB_LayoutCode16(5, 5, 6), 11);
    EXPECT_EQ(CPB_LayoutCode16(5, 6, 5), 12);
    // Widths that fit no 16-bit pixel fall back to code 9, the same as 5-5-5.
    EXPECT_EQ(CPB_LayoutCode16(8, 8, 8), 9);
    int red = 0, green = 0, blue = 0;
    // The probe measures the screen, which has 32 bits here, so each channel comes out 8 bits
    // wide.
    ASSERT_TRUE(CPB_Probe16BitLayout(&red, &green, &blue));
    EXPECT_EQ(red, 8);
    EXPECT_EQ(green, 8);
    EXPECT_EQ(blue, 8);
}

TEST_F(OffscreenTest, ContextsAreCountedAndDrawDibIsRefused)
{
    CPB_Offscreen buffer(8, 8, 32, false, true);
    ASSERT_TRUE(buffer.valid);
    HDC first = buffer.GetDC();
    ASSERT_NE(first, nullptr);
    // The second call hands out the same context and only raises the count, so it takes two
    // releases to let it go. A third release is refused and does not push the count below zero.
    EXPECT_EQ(buffer.GetDC(), first);
    EXPECT_TRUE(buffer.ReleaseDC());
    EXPECT_EQ(buffer.dc, first) << "one release of two keeps the context";
    EXPECT_TRUE(buffer.ReleaseDC());
    EXPECT_EQ(buffer.dc, nullptr);
    EXPECT_FALSE(buffer.ReleaseDC());

    CPB_Offscreen top(8, 8, 32, true, false);
    EXPECT_EQ(top.GetDC(), nullptr) << "no context without a bitmap section";
    EXPECT_FALSE(top.SetBlitMode(kCPB_BlitDrawDib));
    // A refused mode leaves the current one in place, so the buffer can still be blitted.
    EXPECT_EQ(top.blitMode, kCPB_BlitGdi);
    EXPECT_FALSE(buffer.SetBlitMode(kCPB_BlitDrawDib)) << "no DrawDib here";
}

TEST_F(OffscreenTest, BlitsCopyTheBottomUpRowsTheRightWayRound)
{
    CPB_Offscreen source(4, 2, 32, false, false);
    ASSERT_TRUE(source.valid);
    const uint32_t red = 0xFFFF0000u;
    memcpy(source.desc.firstRow, &red, 4);  // row 0, column 0: the last row in memory
    BITMAPINFOHEADER info;
    info.biWidth = 4;
    // The negative height makes the target top-down, so pixels[0] is the top left corner and
    // pixels[4] the start of the second row.
    info.biHeight = -2;
    info.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP target = platform::CreateDIBSection(info, &pixels);
    ASSERT_NE(target, nullptr);
    HDC dc = platform::CreateCompatibleDC(nullptr);
    HBITMAP previous = platform::SelectObject(dc, target);
    const CPB_Rect all{0, 0, 4, 2};
    EXPECT_TRUE(source.Blit(dc, all, all));
    // Only the three colour bytes are compared; the top byte after a blit is left open.
    EXPECT_EQ(static_cast<uint32_t*>(pixels)[0] & 0xFFFFFFu, 0xFF0000u);
    // Red in the second row would mean that the blit had turned the image upside down.
    EXPECT_EQ(static_cast<uint32_t*>(pixels)[4] & 0xFFFFFFu, 0u);

    CPB_Offscreen section(4, 2, 32, false, true);
    // Marks column 1 this time, so the red left in column 0 by the first blit cannot make this
    // check pass.
    memcpy(section.desc.firstRow + 4, &red, 4);
    EXPECT_TRUE(section.Blit(dc, all, all));
    EXPECT_EQ(static_cast<uint32_t*>(pixels)[1] & 0xFFFFFFu, 0xFF0000u);
    // The old bitmap goes back into the context first, since GDI does not allow a bitmap to be
    // deleted while it is selected.
    platform::SelectObject(dc, previous);
    platform::DeleteDC(dc);
    platform::DeleteObject(target);
}

TEST(OffscreenRect, CentringBoundsAndIntersections)
{
    CPB_Rect r{0, 0, 101, 50};
    // Each half is cut to a whole number before subtracting: 200 / 2 - 101 / 2 = 100 - 50 = 50.
    // Halving the difference, 99 / 2, would give 49 instead.
    r.CentreIn({0, 0, 200, 100});
    EXPECT_EQ(r.left, 50);
    EXPECT_EQ(r.top, 25);
    EXPECT_EQ(r.Width(), 101);
    CPB_Rect small{0, 0, 100, 50};
    small.CentreIn({0, 0, 300, 200});
    EXPECT_EQ(small.left, 100);
    EXPECT_EQ(small.bottom, 125);

    // The right and bottom edges are exclusive, so rectangles that share only the edge x = 10 do
    // not intersect.
    const CPB_Rect a{0, 0, 10, 10}, touching{10, 0, 20, 10}, over{5, 5, 20, 20};
    EXPECT_FALSE(a.Intersect(&touching, nullptr));
    EXPECT_TRUE(a.Intersect(&over, nullptr));
    EXPECT_FALSE(a.Intersect(nullptr, nullptr));
    CPB_Rect out;
    EXPECT_TRUE(a.Intersect(&over, &out));
    EXPECT_EQ(out.left, 5);
    EXPECT_EQ(out.right, 10);
    EXPECT_FALSE(a.Intersect(&touching, &out));

    CPB_IntPoint p{7, 1}, q{2, 9};
    CPB_Rect b;
    // Sorts each axis by itself, so the points may come in any order. The larger coordinate
    // becomes the right or bottom edge as it is, without adding one.
    b.SetBounds(&p, &q);
    EXPECT_EQ(b.left, 2);
    EXPECT_EQ(b.top, 1);
    EXPECT_EQ(b.right, 7);
    EXPECT_EQ(b.bottom, 9);
    b.SetBounds(&p, nullptr);
    EXPECT_EQ(b.left, 2) << "a missing point changes nothing";
}

} // namespace
