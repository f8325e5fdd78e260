#include "garnet/kernel/OffscreenDIB.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Byte i of pixel (x, y) of a 24-bit image.
uint8_t& OffscreenDIBByte(COffscreenDIB& image, int32_t x, int32_t y, int32_t i)
{
    return image.Bits()[size_t(y) * size_t(image.ComputeRowBytes()) + size_t(x) * 3 + size_t(i)];
}

} // namespace

TEST(OffscreenDIB, RowsArePaddedToFourBytesAndOnlyTwoDepthsAreMade)
{
    const struct {
        int32_t width, bits, rowBytes;
    } cases[] = {{3, 24, 12}, {4, 24, 12}, {5, 24, 16}, {1, 24, 4}, {3, 32, 12}};
    for (const auto& c : cases) {
        COffscreenDIB image;
        ASSERT_TRUE(image.Create(c.width, 2, c.bits)) << c.width;
        EXPECT_EQ(image.ComputeRowBytes(), c.rowBytes) << c.width << " x " << c.bits;
        EXPECT_NE(image.GetDC(), nullptr);
    }
    COffscreenDIB refused;
    EXPECT_FALSE(refused.Create(4, 4, 16));
    EXPECT_FALSE(refused.Create(0, 4, 24));
    EXPECT_FALSE(refused.Create(4, 16385, 32));
    EXPECT_EQ(refused.Bits(), nullptr);
    EXPECT_EQ(refused.GetDC(), nullptr);
}

// A 4 x 4 image halves into the corner 2 x 2 of a larger target, each byte the average of four
// rounded down; the target's other pixels and its row padding stay as they were.
TEST(OffscreenDIB, DownSampleAveragesFourPixelsAndWritesNothingElse)
{
    COffscreenDIB source, target;
    ASSERT_TRUE(source.Create(4, 4, 24));
    ASSERT_TRUE(target.Create(3, 3, 24));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            for (int32_t i = 0; i < 3; ++i)
                OffscreenDIBByte(source, x, y, i) = uint8_t(10 * x + 40 * y + i);
    std::memset(target.Bits(), 0xEE, size_t(target.ComputeRowBytes()) * 3);
    source.DownSample(&target);
    for (int32_t r = 0; r < 3; ++r)
        for (int32_t c = 0; c < 3; ++c)
            for (int32_t i = 0; i < 3; ++i) {
                // (10 (2c + 2c + 1 + 2c + 2c + 1) + 40 (2r + 2r + 2r + 1 + 2r + 1) + 4i) / 4, rounded down
                const int32_t expected = r < 2 && c < 2 ? (10 * (8 * c + 2) + 40 * (8 * r + 2) + 4 * i) / 4 : 0xEE;
                EXPECT_EQ(OffscreenDIBByte(target, c, r, i), expected) << c << "," << r << " byte " << i;
            }
    EXPECT_EQ(target.Bits()[9], 0xEE) << "row padding";

    COffscreenDIB flat;
    ASSERT_TRUE(flat.Create(4, 1, 24));
    OffscreenDIBByte(flat, 0, 0, 0) = 90;
    std::memset(target.Bits(), 0xEE, size_t(target.ComputeRowBytes()) * 3);
    flat.DownSample(&target);
    EXPECT_EQ(OffscreenDIBByte(target, 0, 0, 0), 0xEE) << "one row is left alone";
}

// Drawing on a 24-bit image's context reaches its pixels when the bitmap is put back; Draw
// copies the pixels to another context; FlipRB swaps red and blue.
TEST(OffscreenDIB, TheContextDrawsOnThePixelsAndCopiesThem)
{
    COffscreenDIB image, screen;
    ASSERT_TRUE(image.Create(3, 2, 24));
    ASSERT_TRUE(screen.Create(5, 4, 32));
    ASSERT_TRUE(image.Select());
    ASSERT_TRUE(platform::FillSolidRect(image.GetDC(), RECT{0, 0, 3, 2}, MakeColorRef(10, 20, 30)));
    ASSERT_TRUE(image.Restore());
    EXPECT_EQ(OffscreenDIBByte(image, 2, 1, 0), 30) << "blue first";
    EXPECT_EQ(OffscreenDIBByte(image, 2, 1, 2), 10);

    OffscreenDIBByte(image, 0, 0, 1) = 99;
    ASSERT_TRUE(image.Select());
    ASSERT_TRUE(screen.Select());
    ASSERT_TRUE(image.Draw(screen.GetDC(), 1, 1));
    EXPECT_EQ(platform::GetPixel(screen.GetDC(), 1, 2), MakeColorRef(10, 99, 30)) << "the pixel memory's first row is the bottom one";
    EXPECT_EQ(platform::GetPixel(screen.GetDC(), 3, 1), MakeColorRef(10, 20, 30));
    EXPECT_EQ(platform::GetPixel(screen.GetDC(), 4, 1), MakeColorRef(0, 0, 0)) << "nothing beyond";
    ASSERT_TRUE(image.Restore());
    EXPECT_FALSE(image.Draw(screen.GetDC(), 0, 0)) << "not selected";

    image.FlipRB();
    EXPECT_EQ(OffscreenDIBByte(image, 2, 1, 0), 10);
    EXPECT_EQ(OffscreenDIBByte(image, 2, 1, 2), 30);
}

TEST(OffscreenDIBAccum, ImagesAverageToTheNearestByte)
{
    CAccum accum;
    COffscreenDIB black, white, out;
    ASSERT_TRUE(black.Create(2, 2, 32));
    ASSERT_TRUE(white.Create(2, 2, 32));
    std::memset(white.Bits(), 255, 16);
    white.Bits()[5] = 77;
    EXPECT_EQ(accum.Result(out), 0) << "nothing added";
    ASSERT_EQ(accum.Add(white), 1);
    ASSERT_EQ(accum.Add(white), 1);
    ASSERT_EQ(accum.Result(out), 1);
    ASSERT_EQ(out.BitsPerPixel(), 32);
    EXPECT_EQ(std::memcmp(out.Bits(), white.Bits(), 16), 0) << "the same image twice gives it back";

    ASSERT_EQ(accum.Clear(), 1);
    ASSERT_EQ(accum.Add(black), 1);
    ASSERT_EQ(accum.Add(white), 1);
    // Another size or depth is refused and changes nothing.
    COffscreenDIB wide, deep;
    ASSERT_TRUE(wide.Create(3, 2, 32));
    ASSERT_TRUE(deep.Create(2, 2, 24));
    std::memset(wide.Bits(), 255, 24);
    EXPECT_EQ(accum.Add(wide), 0);
    EXPECT_EQ(accum.Add(deep), 0);
    ASSERT_EQ(accum.Result(out), 1);
    EXPECT_EQ(out.Bits()[0], 128) << "0 and 255 give 127.5, to the nearest";
    EXPECT_EQ(out.Bits()[5], 39) << "0 and 77 give 38.5";

    while (accum.Count() < 256)
        ASSERT_EQ(accum.Add(white), 1);
    EXPECT_EQ(accum.Add(white), 0) << "the 257th";
    EXPECT_EQ(accum.Count(), 256u);
}

// Rows of a 3-pixel 24-bit image end in 3 bytes of padding: every pixel of every row is averaged,
// the last row's last pixel too.
TEST(OffscreenDIBAccum, PaddedRowsAreAveragedToTheirEnd)
{
    CAccum accum;
    COffscreenDIB image, out;
    ASSERT_TRUE(image.Create(3, 3, 24));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t i = 0; i < 3; ++i)
                OffscreenDIBByte(image, x, y, i) = 200;
    ASSERT_EQ(accum.Add(image), 1);
    ASSERT_EQ(accum.Add(image), 1);
    ASSERT_EQ(accum.Result(out), 1);
    ASSERT_EQ(out.BitsPerPixel(), 24);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            for (int32_t i = 0; i < 3; ++i)
                EXPECT_EQ(OffscreenDIBByte(out, x, y, i), 200) << x << "," << y;
}
