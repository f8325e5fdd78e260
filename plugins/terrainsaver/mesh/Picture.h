// A plain pixel buffer: data, width, height, row stride in bytes, bytes per pixel, owns flag.
#pragma once

#include <cstdint>

namespace yqk {

class Picture {
public:
    // The default stride: width x bytes per pixel + 3, truncated to a multiple of 4.
    static int32_t DefaultStride(int32_t width, int32_t bytesPerPixel);

    // An owned, zeroed buffer of height x stride bytes (stride 0 = the default).
    Picture(int32_t width, int32_t height, int32_t stride, int32_t bytesPerPixel);
    // A view over caller data; never freed.
    Picture(uint8_t* data, int32_t width, int32_t height, int32_t stride, int32_t bytesPerPixel);
    // A deep copy.
    Picture(const Picture& other);
    Picture& operator=(const Picture&) = delete;
    ~Picture();

    uint8_t* Data() const { return data_; }
    uint8_t* Row(int32_t y) const { return data_ + int64_t(y) * stride_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return stride_; }
    int32_t BytesPerPixel() const { return bytesPerPixel_; }
    bool OwnsData() const { return owns_; }

    // Swaps two byte channels of every pixel (BGR to RGB with 0 and 2).
    void SwapBytes(int a, int b);

    // The picture padded to power-of-two sides (with square, the width is set to the height), as
    // a new 3-bytes-per-pixel picture, or null when both sides are already right. The source is
    // converted to 3 bytes per pixel, clipped to the new width, and the rest is zero.
    Picture* PadToPowersOfTwo(bool square) const;

    // A new picture of width x height with this one's pixel size and a default stride, holding this
    // picture's top-left part; what lies outside this picture is zero.
    Picture* CopyRegion(int32_t width, int32_t height) const;

private:
    uint8_t* data_;
    int32_t width_;
    int32_t height_;
    int32_t stride_;
    int32_t bytesPerPixel_;
    bool owns_;
};

// The smallest power of two not below n (1 for n below 1).
int32_t PowerOfTwoNotBelow(int32_t n);

}  // namespace yqk
