/*
 * Draws lines, shapes, text and bitmap copies into a small 32-bit bitmap and compares what arrives
 * pixel by pixel. The fixture gives each test an 8 x 6 canvas, and Make swaps it for a clean one
 * or one of another size. Picture reads through the context and so depends on its origin and clip,
 * while bits_ gives the stored values, alpha included. Objects have to be selected out of a
 * context before they are deleted, an order the fixture's helpers keep.
 */
#include "platform/GdiDraw.h"
#include "platform/GdiText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr COLORREF kRed = MakeColorRef(255, 0, 0);
constexpr COLORREF kBlue = MakeColorRef(0, 0, 255);

// A memory context over a small top-down bitmap; pixels are drawn as a picture of characters:
// '.' untouched (0), 'r' red, 'b' blue, '?' anything else.
class GdiDraw : public ::testing::Test {
protected:
    void SetUp() override { Make(8, 6, false); }
    void TearDown() override { Drop(); }

    // Starts over with a new bitmap and a new context, so the clip, origin and selected objects of
    // the old context are gone. A test that called Select calls Unselect before this, because the
    // saved old pen and brush belong to the context that is dropped here.
    void Make(int32_t width, int32_t height, bool bottomUp)
    {
        Drop();
        BITMAPINFOHEADER h;
        h.biWidth = width;
        // A negative height stores the top row first, so bits_[y * width_ + x] is the pixel the
        // context calls (x, y).
        h.biHeight = bottomUp ? height : -height;
        h.biBitCount = 32;
        void* bits = nullptr;
        bitmap_ = platform::CreateDIBSection(h, &bits);
        ASSERT_NE(bitmap_, nullptr);
        bits_ = static_cast<uint32_t*>(bits);
        width_ = width;
        height_ = height;
        dc_ = platform::CreateCompatibleDC(nullptr);
        old_ = platform::SelectObject(dc_, bitmap_);
        ASSERT_NE(old_, nullptr);
    }
    // Does nothing while no context is held, so it can run before the first Make and again at the
    // end. dc_ alone tells whether there is something to release, which is why it is cleared last.
    void Drop()
    {
        if (!dc_)
            return;
        platform::SelectObject(dc_, old_);
        EXPECT_TRUE(platform::DeleteDC(dc_));
        EXPECT_TRUE(platform::DeleteObject(bitmap_));
        dc_ = nullptr;
    }
    // Rows from the top as the context sees them.
    std::string Picture() const
    {
        std::string s;
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                // A pixel outside the clip reads as kInvalidColor and shows as '?', so clip and
                // origin are put back before a picture is taken. Black that was really drawn looks
                // the same as an untouched pixel.
                const COLORREF c = platform::GetPixel(dc_, x, y);
                s += c == 0 ? '.' : c == kRed ? 'r' : c == kBlue ? 'b' : '?';
            }
            s += '\n';
        }
        return s;
    }
    // Keeps the handles that were selected before, so each call needs its Unselect before the next
    // one; a second call in a row would overwrite them and leave the first pen and brush
    // undeleted.
    void Select(COLORREF pen, COLORREF brush)
    {
        pen_ = platform::CreatePen(platform::PS_SOLID, 1, pen);
        brush_ = platform::CreateSolidBrush(brush);
        oldPen_ = platform::SelectObject(dc_, pen_);
        oldBrush_ = platform::SelectObject(dc_, brush_);
    }
    // Puts the old objects back whatever is selected now, so a test may select another brush in
    // between and pen_ and brush_ can still be deleted.
    void Unselect()
    {
        platform::SelectObject(dc_, oldPen_);
        platform::SelectObject(dc_, oldBrush_);
        EXPECT_TRUE(platform::DeleteObject(pen_));
        EXPECT_TRUE(platform::DeleteObject(brush_));
    }

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr, old_ = nullptr;
    HPEN pen_ = nullptr, oldPen_ = nullptr;
    HBRUSH brush_ = nullptr, oldBrush_ = nullptr;
    uint32_t* bits_ = nullptr;
    int32_t width_ = 0, height_ = 0;
};

TEST_F(GdiDraw, LinesLeaveOutTheirEndPointAndLongLinesCostOnlyWhatShows)
{
    Select(kRed, kBlue);
    // The first line draws columns 1 to 4 and leaves out (5, 1), which the second draws as its
    // start point. (5, 4) ends the second line and stays clear.
    ASSERT_TRUE(platform::MoveToEx(dc_, 1, 1, nullptr));
    ASSERT_TRUE(platform::LineTo(dc_, 5, 1));
    ASSERT_TRUE(platform::LineTo(dc_, 5, 4));
    // From far outside to far outside: only the visible part is walked.
    ASSERT_TRUE(platform::MoveToEx(dc_, -2000000000, 5, nullptr));
    // The ends are 4,000,000,000 columns apart, a distance that does not fit in int32_t.
    ASSERT_TRUE(platform::LineTo(dc_, 2000000000, 5));
    POINT at;
    // MoveToEx hands back the position it replaces, which shows that LineTo moved to its full end
    // point and not to the last visible pixel.
    ASSERT_TRUE(platform::MoveToEx(dc_, 0, 0, &at));
    EXPECT_EQ(at.x, 2000000000);
    EXPECT_EQ(Picture(), "........\n"
                         ".rrrrr..\n"
                         ".....r..\n"
                         ".....r..\n"
                         "........\n"
                         "rrrrrrrr\n");
    Unselect();
}

TEST_F(GdiDraw, RectanglesAreNormalisedAndStayInsideTheClipAndOrigin)
{
    HBRUSH red = platform::CreateSolidBrush(kRed);
    HBRUSH blue = platform::CreateSolidBrush(kBlue);
    // Sorted, the corners are {1, 0, 5, 4}. Right and bottom are left out, so the frame runs over
    // columns 1 to 4 and rows 0 to 3.
    ASSERT_TRUE(platform::FrameRect(dc_, RECT{5, 4, 1, 0}, red)) << "left > right, top > bottom";
    ASSERT_TRUE(platform::FillRect(dc_, RECT{2, 1, 4, 3}, blue));
    const std::string framed = ".rrrr...\n"
                               ".rbbr...\n"
                               ".rbbr...\n"
                               ".rrrr...\n"
                               "........\n"
                               "........\n";
    EXPECT_EQ(Picture(), framed);
    // Same frame the other way round, then clipping and origin move everything drawn next.
    Make(8, 6, false);
    ASSERT_TRUE(platform::FrameRect(dc_, RECT{1, 0, 5, 4}, red));
    ASSERT_TRUE(platform::FillRect(dc_, RECT{2, 1, 4, 3}, blue));
    EXPECT_EQ(Picture(), framed);

    HRGN clip = platform::CreateRectRgn(0, 0, 6, 5);
    HRGN scratch = platform::CreateRectRgn(0, 0, 1, 1);
    // The answer is 0 without a clip region and 1 once one was copied into scratch, which has to
    // exist beforehand.
    EXPECT_EQ(platform::GetClipRgn(dc_, scratch), 0) << "no clip region yet";
    EXPECT_EQ(platform::ExtSelectClipRgn(dc_, clip, platform::RGN_COPY), platform::SIMPLEREGION);
    EXPECT_TRUE(platform::DeleteObject(clip)) << "the context keeps its own copy";
    EXPECT_EQ(platform::GetClipRgn(dc_, scratch), 1);
    RECT box;
    EXPECT_EQ(platform::GetRgnBox(scratch, box), platform::SIMPLEREGION);
    EXPECT_EQ(box.right, 6);
    EXPECT_EQ(box.bottom, 5);
    ASSERT_TRUE(platform::SetViewportOrgEx(dc_, 3, 2, nullptr));
    // The origin moves the drawing but not the clip, which stays in device coordinates. The fill
    // starts at device (3, 2) and is cut at column 6 and row 5, leaving columns 3 to 5 of rows 2
    // to 4.
    ASSERT_TRUE(platform::FillRect(dc_, RECT{0, 0, 100, 100}, red));
    EXPECT_EQ(platform::GetPixel(dc_, 0, 0), kRed) << "logical (0, 0) is device (3, 2)";
    ASSERT_TRUE(platform::SetViewportOrgEx(dc_, 0, 0, nullptr));
    EXPECT_EQ(platform::GetPixel(dc_, 6, 0), kInvalidColor) << "outside the clip";
    // A null region takes the clip away. Without this, columns 6 and 7 and row 5 would show as '?'
    // in the picture below.
    EXPECT_EQ(platform::ExtSelectClipRgn(dc_, nullptr, platform::RGN_COPY), platform::SIMPLEREGION);
    EXPECT_EQ(platform::GetClipRgn(dc_, scratch), 0);
    EXPECT_EQ(Picture(), ".rrrr...\n"
                         ".rbbr...\n"
                         ".rbrrr..\n"
                         ".rrrrr..\n"
                         "...rrr..\n"
                         "........\n");
    EXPECT_TRUE(platform::DeleteObject(scratch));
    EXPECT_TRUE(platform::DeleteObject(red));
    EXPECT_TRUE(platform::DeleteObject(blue));
}

TEST_F(GdiDraw, EllipsesAreClosedOutlinesAroundTheirInside)
{
    Make(9, 7, false);
    Select(kRed, kBlue);
    // The box leaves out its right and bottom edge, so the outline touches columns 0 and 8 and
    // rows 0 and 6.
    ASSERT_TRUE(platform::Ellipse(dc_, 0, 0, 9, 7));
    const std::string filled = Picture();
    EXPECT_EQ(filled, "..rrrrr..\n"
                      ".rbbbbbr.\n"
                      "rbbbbbbbr\n"
                      "rbbbbbbbr\n"
                      "rbbbbbbbr\n"
                      ".rbbbbbr.\n"
                      "..rrrrr..\n");
    // A null brush leaves the inside alone; swapped corners give the same ellipse.
    Unselect();
    Make(9, 7, false);
    Select(kRed, kBlue);
    platform::SelectObject(dc_, platform::GetStockBrush(platform::NULL_BRUSH));
    ASSERT_TRUE(platform::Ellipse(dc_, 9, 7, 0, 0));
    // The expected outline is the filled picture with its blue cleared, so both ellipses must have
    // the same border.
    std::string outline = filled;
    for (char& c : outline)
        c = c == 'b' ? '.' : c;
    EXPECT_EQ(Picture(), outline);
    // A box of any size costs only the rows that show.
    ASSERT_TRUE(platform::Ellipse(dc_, -2000000000, -2000000000, 2000000000, 2000000000));
    Unselect();
}

TEST_F(GdiDraw, CopiesStretchNearestAndBlendsArePremultipliedSourceOver)
{
    // Source: a 2 x 2 bottom-up bitmap; its first stored row is the bottom row.
    BITMAPINFOHEADER h;
    h.biWidth = 2;
    h.biHeight = 2;
    h.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP source = platform::CreateDIBSection(h, &bits);
    ASSERT_NE(source, nullptr);
    auto* px = static_cast<uint32_t*>(bits);
    px[0] = 0x00FF0000; // bottom left: red
    px[1] = 0x000000FF; // bottom right: blue
    px[2] = 0x000000FF; // top left
    px[3] = 0x00FF0000; // top right
    HDC src = platform::CreateCompatibleDC(dc_);
    HBITMAP old = platform::SelectObject(src, source);
    EXPECT_EQ(platform::SelectObject(dc_, source), nullptr) << "one context at a time";
    EXPECT_FALSE(platform::DeleteObject(source)) << "still selected";

    // Target column x reads source column x * 2 / 4: columns 0 and 1 take 0, columns 2 and 3 take
    // 1, and rows go the same way. The top left block is px[2], blue, because the source stores
    // its bottom row first.
    ASSERT_TRUE(platform::StretchBlt(dc_, 0, 0, 4, 4, src, 0, 0, 2, 2, platform::SRCCOPY));
    EXPECT_EQ(Picture(), "bbrr....\n"
                         "bbrr....\n"
                         "rrbb....\n"
                         "rrbb....\n"
                         "........\n"
                         "........\n");

    // Half-transparent premultiplied red (0x80, 0x80, 0, 0) over blue.
    px[0] = px[1] = px[2] = px[3] = 0x80800000;
    BLENDFUNCTION blend{platform::AC_SRC_OVER, 0, 255, platform::AC_SRC_ALPHA};
    // Two source rows shrink to one here; all four source pixels are equal, so the result does not
    // depend on which row is picked.
    ASSERT_TRUE(platform::AlphaBlend(dc_, 0, 0, 2, 1, src, 0, 0, 2, 2, blend));
    // Read from memory because a COLORREF from GetPixel would not show the alpha byte.
    EXPECT_EQ(bits_[0], 0x8080007Fu) << "over blue of alpha 0: alpha 0x80, red 0x80, blue 0xFF x 0x7F / 0xFF";
    // Rows 1 and 2 are asked of a bitmap that has only rows 0 and 1. The blend refuses the whole
    // call, where StretchDIBits skips the source columns that do not exist.
    EXPECT_FALSE(platform::AlphaBlend(dc_, 0, 0, 2, 2, src, 0, 1, 2, 2, blend)) << "source rows beyond the bitmap";

    // Bottom-up pixels given directly count their source rows from the bottom.
    Make(2, 2, false);
    const uint32_t raw[] = {0x00FF0000, 0x00FF0000, 0x000000FF, 0x000000FF}; // bottom row red
    // h still describes a 2 x 2 bottom-up bitmap. The return value is the number of rows, here 1.
    EXPECT_EQ(platform::StretchDIBits(dc_, 0, 0, 2, 1, 0, 1, 2, 1, raw, h), 1);
    EXPECT_EQ(Picture(), "bb\n..\n") << "source row 1 from the bottom is the top row";

    platform::SelectObject(src, old);
    EXPECT_TRUE(platform::DeleteDC(src));
    EXPECT_TRUE(platform::DeleteObject(source));
}

TEST_F(GdiDraw, TextBreaksBetweenWordsAndStaysInItsRectangle)
{
    constexpr int32_t kLine = platform::kFixedFontHeight;
    // The canvas is one line taller than the rectangle and wider than it, so text that ran out of
    // it would leave red pixels to be counted.
    Make(24, 3 * kLine, false);
    platform::SetTextColor(dc_, kRed);
    platform::SetBkColor(dc_, kBlue);
    RECT r{0, 0, 2 * platform::kFixedFontAdvance, 2 * kLine}; // two characters wide, two lines high
    // The length -1 means the text ends at its null. The height returned is that of the whole
    // layout, including the third line that the rectangle cuts off.
    EXPECT_EQ(platform::DrawTextA(dc_, "ab cd ef", -1, r, platform::DT_WORDBREAK | platform::DT_NOPREFIX),
              3 * kLine)
        << "three lines measured";
    // Counts pure red pixels in a half-open area. The literal 12 passed below is the rectangle's
    // right edge and has to follow kFixedFontAdvance if that changes.
    auto inked = [&](int32_t top, int32_t bottom, int32_t left, int32_t right) {
        int n = 0;
        for (int32_t y = top; y < bottom; ++y)
            for (int32_t x = left; x < right; ++x)
                n += platform::GetPixel(dc_, x, y) == kRed;
        return n;
    };
    EXPECT_GT(inked(0, kLine, 0, 12), 0) << "first line";
    EXPECT_GT(inked(kLine, 2 * kLine, 0, 12), 0) << "second line";
    EXPECT_EQ(inked(2 * kLine, 3 * kLine, 0, 24), 0) << "the third line is outside the rectangle";
    EXPECT_EQ(inked(0, 3 * kLine, 12, 24), 0) << "nothing right of the rectangle";
    EXPECT_EQ(platform::GetPixel(dc_, 0, 0), kBlue) << "opaque cells";
}

TEST_F(GdiDraw, BadHandlesAndFormatsAreRefused)
{
    BITMAPINFOHEADER h;
    h.biWidth = 4;
    h.biHeight = 4;
    h.biBitCount = 24;
    // Starts as a non-null value so that the check below proves the refused call cleared it.
    void* bits = reinterpret_cast<void*>(1);
    EXPECT_EQ(platform::CreateDIBSection(h, &bits), nullptr);
    EXPECT_EQ(bits, nullptr);
    // Back to an accepted depth, so that the width alone is the reason for the next refusal.
    h.biBitCount = 32;
    h.biWidth = 100000;
    EXPECT_EQ(platform::CreateDIBSection(h, nullptr), nullptr) << "too large";

    HPEN pen = platform::CreatePen(platform::PS_SOLID, 1, kRed);
    EXPECT_TRUE(platform::DeleteObject(pen));
    EXPECT_FALSE(platform::DeleteObject(pen)) << "deleted twice";
    EXPECT_EQ(platform::SelectObject(dc_, pen), nullptr) << "stale handle";
    EXPECT_FALSE(platform::DeleteObject(platform::GetStockBrush(platform::NULL_BRUSH))) << "stock";
    EXPECT_EQ(platform::SelectObject(nullptr, platform::GetStockPen(platform::BLACK_PEN)), nullptr);
    EXPECT_FALSE(platform::LineTo(nullptr, 1, 1));
    HDC empty = platform::CreateCompatibleDC(nullptr);
    EXPECT_FALSE(platform::SetPixelV(empty, 0, 0, kRed)) << "no bitmap selected";
    EXPECT_TRUE(platform::DeleteDC(empty));
    EXPECT_FALSE(platform::DeleteDC(empty));
}

} // namespace

// Pixels copied at their own size land one for one at the same offsets, also with a source
// offset, rows counted from the bottom, and a destination that starts left of and runs past
// the bitmap; columns of a source rectangle outside the source leave their pixels alone.
TEST_F(GdiDraw, SameSizeCopiesPutEachSourcePixelAtItsOwnOffset)
{
    // The values are 1 to 20 times 0x010203, up to 0x14283C, so no two pixels are equal and none
    // is 0. A pixel from a wrong offset cannot match, and 0 means untouched.
    std::vector<uint32_t> raw(5 * 4);
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = 0x00010203u * uint32_t(i + 1);
    const struct {
        int32_t x, y, sx, sy, w, h;
        bool bottomUp;
    } cases[] = {{5, 3, 0, 0, 5, 4, false}, {-2, 1, 1, 1, 4, 3, false}, {2, -1, 0, 1, 5, 3, true},
                 {1, 0, 3, 0, 4, 2, false},  {3, 2, -2, 1, 5, 2, true},  {-1, 0, -3, 0, 9, 4, false}};
    for (const auto& c : cases) {
        Make(8, 6, false);
        BITMAPINFOHEADER h;
        h.biWidth = 5;
        h.biHeight = c.bottomUp ? 4 : -4;
        h.biBitCount = 32;
        // The result is the full height asked for, even where rows miss the canvas: the first case
        // starts at row 3 of 6, so only 3 of its 4 rows show, yet it returns 4.
        EXPECT_EQ(platform::StretchDIBits(dc_, c.x, c.y, c.w, c.h, c.sx, c.sy, c.w, c.h, raw.data(), h), c.h);
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const int32_t i = x - c.x, j = y - c.y;
                // Only source columns need a check against the source's size, since in each case
                // sy + h stays within its 4 rows.
                const bool inside = i >= 0 && i < c.w && j >= 0 && j < c.h && c.sx + i >= 0 && c.sx + i < 5;
                // Rows of a bottom-up source count from the bottom: row sy from the bottom is the
                // copy's lowest row.
                const int32_t row = c.bottomUp ? (4 - c.sy - c.h) + j : c.sy + j;
                // row counts from the top, and a bottom-up buffer stores it at 3 - row. In the
                // third case, target row 0 gives j = 1, row = (4 - 1 - 3) + 1 = 1, and so stored
                // row 2.
                const uint32_t want = inside ? raw[size_t(c.bottomUp ? 3 - row : row) * 5 + size_t(c.sx + i)] : 0u;
                EXPECT_EQ(bits_[size_t(y) * 8 + size_t(x)] & 0xFFFFFFu, want) << x << "," << y << " case " << c.x;
            }
    }
}
