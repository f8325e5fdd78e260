/*
 * Allocates, copies and converts pixel rows in a buffer that is either owned or a view of the
 * caller's bytes. The sized constructors clamp negative sides to 0 and settle the stride, on which
 * every row address depends. PadToPowersOfTwo and CopyRegion create a zeroed picture and copy the
 * overlapping top-left part row by row, since the strides may differ; the caller owns what they
 * return.
 */
#include "plugins/terrainsaver/mesh/Picture.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace yqk {

namespace {

int32_t PictureBytes_(int32_t height, int32_t stride)
{
    // The product is formed in 64 bits, so 50000 rows of 50000 bytes are refused instead of
    // wrapping to a small or negative size.
    const int64_t bytes = int64_t(height < 0 ? 0 : height) * int64_t(stride < 0 ? 0 : stride);
    if (bytes > INT32_MAX)
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    return int32_t(bytes);
}

// Converts one pixel of `from` bytes to 3 bytes: grey is repeated, extra channels are dropped.
void ToRgbPixel_(const uint8_t* src, int from, uint8_t* dst)
{
    if (from >= 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    } else if (from == 2) {
        // Two channels are copied as they stand, not spread like grey, and the third byte becomes
        // 0.
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = 0;
    } else {
        dst[0] = dst[1] = dst[2] = src[0];
    }
}

}  // namespace

int32_t Picture::DefaultStride(int32_t width, int32_t bytesPerPixel)
{
    // Five pixels of 3 bytes give 15 + 3 = 18, cut to 16; four pixels give 12 + 3 = 15, cut to 12.
    const int64_t stride = (int64_t(width) * bytesPerPixel + 3) & ~int64_t(3);
    if (stride > INT32_MAX || stride < 0)
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    return int32_t(stride);
}

int32_t PowerOfTwoNotBelow(int32_t n)
{
    int32_t p = 1;
    // 600 gives 1024. The second test ends the doubling at 2^30, because the next power does not
    // fit in int32_t.
    while (p < n && p <= INT32_MAX / 2)
        p *= 2;
    return p;
}

Picture::Picture(int32_t width, int32_t height, int32_t stride, int32_t bytesPerPixel)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), bytesPerPixel_(bytesPerPixel < 1 ? 1 : bytesPerPixel),
      owns_(true)
{
    // A positive stride is taken as given, so it must be at least width x bytes per pixel for the
    // rows not to overlap.
    stride_ = stride > 0 ? stride : DefaultStride(width_, bytesPerPixel_);
    const int32_t bytes = PictureBytes_(height_, stride_);
    data_ = static_cast<uint8_t*>(AllocBytes(bytes));
    if (bytes > 0)
        memset(data_, 0, size_t(bytes));
}

// The caller's data must cover height x stride bytes and outlive the view.
Picture::Picture(uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t bytesPerPixel)
    : data_(data), width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height),
      bytesPerPixel_(bytesPerPixel < 1 ? 1 : bytesPerPixel), owns_(false)
{
    stride_ = stride > 0 ? stride : DefaultStride(width_, bytesPerPixel_);
}

Picture::Picture(const Picture& other)
    : width_(other.width_), height_(other.height_), stride_(other.stride_), bytesPerPixel_(other.bytesPerPixel_),
      owns_(true)
{
    const int32_t bytes = PictureBytes_(height_, stride_);
    data_ = static_cast<uint8_t*>(AllocBytes(bytes));
    // The copy keeps the source's stride, so one block copy moves pixels and row padding together.
    // It owns its bytes even if the source is a view.
    if (bytes > 0)
        memcpy(data_, other.data_, size_t(bytes));
}

Picture::~Picture()
{
    if (owns_)
        free(data_);
}

void Picture::SwapBytes(int a, int b)
{
    // A channel outside the pixel leaves the picture unchanged. On a view the swap below changes
    // the caller's own bytes.
    if (a < 0 || b < 0 || a >= bytesPerPixel_ || b >= bytesPerPixel_ || a == b)
        return;
    for (int32_t y = 0; y < height_; ++y) {
        uint8_t* p = Row(y);
        for (int32_t x = 0; x < width_; ++x, p += bytesPerPixel_)
            std::swap(p[a], p[b]);
    }
}

Picture* Picture::PadToPowersOfTwo(bool square) const
{
    const int32_t height = PowerOfTwoNotBelow(height_);
    // With square, a picture 300 wide and 200 high becomes 256 x 256, and its 44 rightmost columns
    // are cut off.
    const int32_t width = square ? height : PowerOfTwoNotBelow(width_);
    // Null leaves the caller with the source as it is, even when that does not have 3 bytes per
    // pixel.
    if (width == width_ && height == height_)
        return nullptr;
    Picture* padded = new Picture(width, height, 0, 3);
    const int32_t columns = width_ < width ? width_ : width;
    const int32_t rows = height_ < height ? height_ : height;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* src = Row(y);
        uint8_t* dst = padded->Row(y);
        if (bytesPerPixel_ == 3)
            memcpy(dst, src, size_t(columns) * 3);
        else
            for (int32_t x = 0; x < columns; ++x)
                ToRgbPixel_(src + int64_t(x) * bytesPerPixel_, bytesPerPixel_, dst + int64_t(x) * 3);
    }
    return padded;
}

Picture* Picture::CopyRegion(int32_t width, int32_t height) const
{
    Picture* copy = new Picture(width, height, 0, bytesPerPixel_);
    const int32_t columns = width_ < width ? width_ : width;
    const int32_t rows = height_ < height ? height_ : height;
    for (int32_t y = 0; y < rows; ++y)
        memcpy(copy->Row(y), Row(y), size_t(columns) * size_t(bytesPerPixel_));
    return copy;
}

}  // namespace yqk
