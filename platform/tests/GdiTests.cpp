/*
 * Checks how windows ask for painting, how contexts reach their pixels and how windows stack. The
 * window procedure records each message and paints the background in a known colour, so a test can
 * see both that it was asked and what it drew. Windowing state is shared by the whole process, so
 * the fixture resets it around each test and registers the class anew.
 */
#include "platform/Gdi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

std::vector<UINT> gMessages;
COLORREF gEraseColor = MakeColorRef(1, 2, 3);

LRESULT PaintingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    gMessages.push_back(message);
    if (message == WM_ERASEBKGND) {
        platform::FillSolidRect(reinterpret_cast<HDC>(wParam), RECT{0, 0, 1000, 1000}, gEraseColor);
        // A non-zero answer says the background is done, which is why BeginPaint then reports
        // fErase as false.
        return 1;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}

class Gdi : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        gMessages.clear();
        ASSERT_TRUE(platform::RegisterClass("paint", &PaintingProc));
    }
    void TearDown() override { platform::ResetWindowing(); }
    static HWND Make(bool visible, HWND owner = 0)
    {
        return platform::CreateWindow(0, "paint", "", visible ? uint32_t(WS_VISIBLE) : 0u, 10, 10, 4, 3, owner, 0, nullptr);
    }
    // Empties the whole queue and counts the paint messages in it. Nothing is dispatched, so no
    // painting happens and the update region stays as it was.
    static int Paints()
    {
        int n = 0;
        MSG m;
        while (platform::PeekMessage(m, 0, 0, 0, true))
            n += m.message == WM_PAINT;
        return n;
    }
};

} // namespace

TEST_F(Gdi, AnUpdateRegionIsAnsweredWithOnePaintAndPaintingTakesIt)
{
    const HWND w = Make(false);
    EXPECT_EQ(Paints(), 0) << "a hidden window asks for nothing";
    platform::ShowWindow(w, true);
    EXPECT_EQ(Paints(), 1);
    EXPECT_EQ(Paints(), 0) << "once, even while the region waits";

    RECT r;
    bool erase = false;
    ASSERT_TRUE(platform::GetUpdateRect(w, r, erase));
    EXPECT_TRUE(erase);
    // Together these are bounded by {1, 0, 3, 3}. Painting is limited to that box and not to the
    // two parts: pixel (1, 1) lies in neither, yet it is painted below.
    const RECT a{1, 0, 2, 1}, b{2, 2, 3, 3};
    // Drops the region left from showing the window, which was marked for erasing and would
    // otherwise be merged with the two rectangles.
    platform::ValidateRect(w, nullptr);
    platform::InvalidateRect(w, &a, false);
    platform::InvalidateRect(w, &b, false);
    EXPECT_EQ(Paints(), 1);
    PAINTSTRUCT ps;
    HDC dc = platform::BeginPaint(w, ps);
    ASSERT_NE(dc, nullptr);
    EXPECT_FALSE(ps.fErase);
    EXPECT_EQ(ps.rcPaint.left, 1);
    EXPECT_EQ(ps.rcPaint.bottom, 3);
    EXPECT_FALSE(platform::GetUpdateRect(w, r, erase));
    platform::FillSolidRect(dc, RECT{0, 0, 4, 3}, MakeColorRef(0x11, 0x22, 0x33));
    EXPECT_TRUE(platform::EndPaint(w, ps));

    int32_t width = 0, height = 0;
    const uint32_t* pixels = platform::WindowPixels(w, width, height);
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(width, 4);
    // A pixel nobody painted is opaque black, not 0.
    EXPECT_EQ(pixels[0 * 4 + 0], 0xFF000000u) << "outside the painted rectangle";
    EXPECT_EQ(pixels[1 * 4 + 1], 0xFF112233u);
    EXPECT_EQ(pixels[2 * 4 + 2], 0xFF112233u);
    EXPECT_EQ(pixels[2 * 4 + 3], 0xFF000000u);
}

TEST_F(Gdi, ARegionMarkedForErasingIsOfferedToTheWindowFirst)
{
    const HWND w = Make(true);
    PAINTSTRUCT ps;
    ASSERT_NE(platform::BeginPaint(w, ps), nullptr);
    EXPECT_FALSE(ps.fErase) << "the window erased it";
    // (3, 2) is the last pixel of the 4 x 3 window and (4, 0) the first one past its right edge.
    EXPECT_EQ(platform::GetPixel(ps.hdc, 3, 2), gEraseColor);
    EXPECT_EQ(platform::GetPixel(ps.hdc, 4, 0), kInvalidColor);
    platform::EndPaint(w, ps);
    EXPECT_EQ(std::count(gMessages.begin(), gMessages.end(), UINT(WM_ERASEBKGND)), 1);
    EXPECT_FALSE(platform::FillSolidRect(nullptr, RECT{}, 0));
    EXPECT_EQ(platform::GetDC(12345), nullptr);
}

TEST_F(Gdi, OwnedWindowsStayInFrontOfTheirOwner)
{
    const HWND owner = Make(true), a = Make(true, owner), b = Make(true, owner), other = Make(true);
    // Raising the owner takes its owned windows along, so the order from the front is b, a, owner,
    // other.
    platform::BringToFront(owner);
    EXPECT_EQ(platform::NextInZOrder(0), b);
    EXPECT_EQ(platform::NextInZOrder(b), a);
    EXPECT_EQ(platform::NextInZOrder(a), owner);
    EXPECT_EQ(platform::NextInZOrder(owner), other);
    EXPECT_EQ(platform::NextInZOrder(other), 0);
    // The call succeeds but b goes only as far back as its owner allows: the order becomes a, b,
    // owner.
    ASSERT_TRUE(platform::PlaceBehind(b, 0));
    EXPECT_EQ(platform::NextInZOrder(b), owner) << "not behind its owner";
    EXPECT_EQ(platform::NextInZOrder(0), a);
    EXPECT_FALSE(platform::PlaceBehind(a, a));
}

TEST_F(Gdi, PixelsThatCannotBeAllocatedGiveNoContextAndNoException)
{
    // At four bytes a pixel this would take 14,400,000,000 bytes. The window itself is still
    // created; only its pixels are missing.
    const HWND w = platform::CreateWindow(0, "paint", "", WS_VISIBLE, 0, 0, 60000, 60000, 0, 0, nullptr);
    ASSERT_TRUE(platform::IsWindow(w));
    EXPECT_EQ(platform::GetDC(w), nullptr);
    PAINTSTRUCT paint;
    EXPECT_EQ(platform::BeginPaint(w, paint), nullptr);
    EXPECT_TRUE(platform::WindowPixelsFailed(w));
    // Starting at -1 shows that the failed call writes a width of 0.
    int32_t width = -1, height = -1;
    EXPECT_EQ(platform::WindowPixels(w, width, height), nullptr);
    EXPECT_EQ(width, 0);

    platform::MoveWindow(w, 0, 0, 4, 3);
    EXPECT_FALSE(platform::WindowPixelsFailed(w)) << "a size that fits gets its pixels";
    HDC dc = platform::GetDC(w);
    ASSERT_NE(dc, nullptr);
    EXPECT_TRUE(platform::ReleaseDC(w, dc));
    EXPECT_FALSE(platform::WindowPixelsFailed(0)) << "no window: nothing failed";
}

TEST_F(Gdi, TheDesktopsContextReadsTheWindowInFrontUnderAPoint)
{
    const HWND back = Make(true), front = Make(true);
    // On the desktop the back window covers columns 10 to 13 and the front one 12 to 15, both over
    // rows 10 to 12. Point (10, 10) therefore lies in the back window alone, and (13, 11) in both.
    platform::MoveWindow(front, 12, 10, 4, 3);
    platform::BringToFront(front);
    for (const auto& [w, color] : {std::pair{back, MakeColorRef(10, 20, 30)}, std::pair{front, MakeColorRef(200, 100, 50)}}) {
        HDC dc = platform::GetDC(w);
        ASSERT_NE(dc, nullptr);
        ASSERT_TRUE(platform::FillSolidRect(dc, RECT{0, 0, 4, 3}, color));
        ASSERT_TRUE(platform::ReleaseDC(w, dc));
    }
    HDC desktop = platform::GetWindowDC(0);
    ASSERT_NE(desktop, nullptr);
    EXPECT_EQ(platform::GetPixel(desktop, 10, 10), MakeColorRef(10, 20, 30)) << "only the back window there";
    EXPECT_EQ(platform::GetPixel(desktop, 13, 11), MakeColorRef(200, 100, 50)) << "the front window covers it";
    EXPECT_EQ(platform::GetPixel(desktop, 40, 40), kInvalidColor) << "no window";
    EXPECT_FALSE(platform::FillSolidRect(desktop, RECT{0, 0, 4, 3}, 0)) << "it draws nothing";
    EXPECT_TRUE(platform::ReleaseDC(0, desktop));
    // A window's own context counts from that window's corner, so (0, 0) here is (12, 10) on the
    // desktop.
    HDC own = platform::GetWindowDC(front);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(platform::GetPixel(own, 0, 0), MakeColorRef(200, 100, 50));
    EXPECT_TRUE(platform::ReleaseDC(front, own));
}
