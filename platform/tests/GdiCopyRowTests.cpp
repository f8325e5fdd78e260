// The plain copies at their own width take a row at once: every pixel as the pixel-by-pixel
// walk gives it, into a window (made opaque) and into a bitmap (alpha kept), also where the
// source is the target's own bitmap and the rows overlap.

#include "platform/Gdi.h"
#include "platform/GdiDraw.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int32_t kCopyWidth = 29, kCopyHeight = 3;

LRESULT CopyRowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return platform::DefWindowProc(window, message, wParam, lParam);
}

std::vector<uint32_t> CopyRowSource(uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(size_t(kCopyWidth) * kCopyHeight);
    for (uint32_t& p : pixels)
        p = uint32_t(random());
    return pixels;
}

// The copy of columns [sx, sx + n) of row sy to column x of row y, a pixel at a time from
// the first: the model of a same-width copy.
void CopyRowModel(std::vector<uint32_t>& target, const std::vector<uint32_t>& source, int32_t x, int32_t y, int32_t sx,
                  int32_t sy, int32_t n, bool opaque, bool sameBuffer)
{
    for (int32_t i = 0; i < n; ++i) {
        if (x + i < 0 || x + i >= kCopyWidth || sx + i < 0 || sx + i >= kCopyWidth)
            continue;
        const uint32_t s = (sameBuffer ? target : source)[size_t(sy) * kCopyWidth + size_t(sx + i)];
        target[size_t(y) * kCopyWidth + size_t(x + i)] = opaque ? s | 0xFF000000u : s;
    }
}

} // namespace

TEST(GdiCopyRow, SameWidthCopiesGiveThePixelByPixelWalksPixels)
{
    platform::ResetWindowing();
    ASSERT_TRUE(platform::RegisterClass("copyrow", &CopyRowProc));
    const HWND window =
        platform::CreateWindow(0, "copyrow", "", WS_VISIBLE, 0, 0, kCopyWidth, kCopyHeight, 0, 0, nullptr);
    ASSERT_NE(window, 0);
    BITMAPINFOHEADER top;
    top.biWidth = kCopyWidth;
    top.biHeight = -kCopyHeight;
    top.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(top, &bits);
    ASSERT_NE(bitmap, nullptr);
    HDC memory = platform::CreateCompatibleDC(nullptr);
    HBITMAP old = platform::SelectObject(memory, bitmap);
    auto* stored = static_cast<uint32_t*>(bits);

    uint32_t seed = 1;
    for (int32_t n = 0; n <= 21; ++n)
        for (int32_t x : {0, 1, 3, 8 - n / 2})
            for (int32_t sx : {0, 2, 5, kCopyWidth - n}) {
                SCOPED_TRACE(::testing::Message() << n << " pixels from column " << sx << " to " << x);
                const std::vector<uint32_t> source = CopyRowSource(seed++);
                // Into the window: its pixels opaque.
                {
                    HDC dc = platform::GetDC(window);
                    platform::FillSolidRect(dc, RECT{0, 0, kCopyWidth, kCopyHeight}, MakeColorRef(1, 2, 3));
                    int32_t w = 0, h = 0;
                    const uint32_t* pixels = platform::WindowPixels(window, w, h);
                    ASSERT_NE(pixels, nullptr);
                    std::vector<uint32_t> expected(pixels, pixels + size_t(w) * h);
                    CopyRowModel(expected, source, x, 1, sx, 0, n, true, false);  // stored first
                    BITMAPINFOHEADER up;
                    up.biWidth = kCopyWidth;
                    up.biHeight = kCopyHeight;  // bottom-up: source row 0 is the last one stored
                    up.biBitCount = 32;
                    (void)platform::StretchDIBits(dc, x, 1, n, 1, sx, 0, n, 1, source.data(), up);
                    pixels = platform::WindowPixels(window, w, h);
                    EXPECT_EQ(std::vector<uint32_t>(pixels, pixels + size_t(w) * h), expected);
                    platform::ReleaseDC(window, dc);
                }
                // Into a bitmap from itself, rows overlapping: alpha kept, the walk's order.
                for (int32_t row : {0, 1}) {
                    std::copy(source.begin(), source.end(), stored);
                    std::vector<uint32_t> expected = source;
                    CopyRowModel(expected, source, x, 1, sx, row, n, false, true);
                    ASSERT_TRUE(platform::StretchBlt(memory, x, 1, n, 1, memory, sx, row, n, 1, platform::SRCCOPY) ||
                                n == 0);
                    EXPECT_EQ(std::vector<uint32_t>(stored, stored + source.size()), expected) << "from row " << row;
                }
            }
    platform::SelectObject(memory, old);
    EXPECT_TRUE(platform::DeleteDC(memory));
    EXPECT_TRUE(platform::DeleteObject(bitmap));
    platform::ResetWindowing();
}
