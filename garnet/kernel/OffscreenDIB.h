#pragma once
// COffscreenDIB: a device-independent bitmap of 24 or 32 bits a pixel with a memory context of
// its own, for drawing off screen, halving, swapping the red and blue bytes and copying to a
// window. Its pixel memory has the usual DIB layout: rows bottom-up, each padded to a multiple
// of 4 bytes, 24-bit pixels stored blue, green, red.
//
// CAccum averages up to 256 images of one size and depth byte by byte, two bytes a 32-bit sum.

#include <cstdint>
#include <vector>

#include "platform/GdiDraw.h"

class COffscreenDIB {
public:
    COffscreenDIB() = default;
    ~COffscreenDIB();
    COffscreenDIB(const COffscreenDIB&) = delete;
    COffscreenDIB& operator=(const COffscreenDIB&) = delete;

    // A bitmap of width x height pixels of 24 or 32 bits, all bytes 0; what the image held
    // before is let go. False (and an empty image) for another depth, a size below 1 or beyond
    // 16384, or when the context or memory cannot be had.
    bool Create(int32_t width, int32_t height, int32_t bitsPerPixel);
    // The memory context, null before Create.
    HDC GetDC() const { return dc_; }
    // Selects the bitmap into the context, and the context's previous bitmap back. A 24-bit
    // image is drawn on through a 32-bit copy: Select fills it from the pixel memory and
    // Restore writes what was drawn back into it.
    bool Select();
    bool Restore();
    // Copies the image to target at (x, y); the bitmap must be selected. The pixel memory is
    // what is copied.
    bool Draw(HDC target, int32_t x, int32_t y);
    // Bytes of one row: ((bits per pixel x width + 31) / 32) x 4.
    int32_t ComputeRowBytes() const;
    // Halves a 24-bit image into a 24-bit target of at least half its width and height: each
    // target pixel is the byte-wise average (rounded down) of its four source pixels. Images
    // less than two rows high, or of other depths, are left alone.
    void DownSample(COffscreenDIB* target) const;
    // Swaps the first and third byte of every 3-byte pixel (blue-green-red to red-green-blue
    // and back); a 32-bit image is left alone.
    void FlipRB();

    uint8_t* Bits() { return bits_; }
    const uint8_t* Bits() const { return bits_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BitsPerPixel() const { return bitsPerPixel_; }

private:
    void Release_();
    // The 24-bit pixels into the 32-bit drawing copy and back.
    void BitsToShadow_();
    void ShadowToBits_();

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HBITMAP previous_ = nullptr;
    bool selected_ = false;
    uint8_t* bits_ = nullptr;
    uint32_t* shadow_ = nullptr;   // the bitmap's own pixels
    std::vector<uint8_t> memory_;  // the pixel memory of a 24-bit image
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t bitsPerPixel_ = 0;
};

class CAccum {
public:
    CAccum() = default;
    ~CAccum() { Clear(); }
    CAccum(const CAccum&) = delete;
    CAccum& operator=(const CAccum&) = delete;

    // Forgets every image; 1.
    int32_t Clear();
    // Adds an image: 1, or 0 when it is refused (the 257th, another size or depth than the
    // first, no pixels, or no memory for the sums), the sums then unchanged.
    int32_t Add(const COffscreenDIB& image);
    // The average of the images added, each byte rounded to the nearest, into out (made again
    // with the images' size and depth when it differs); 0 with no image added.
    int32_t Result(COffscreenDIB& out) const;

    uint32_t Count() const { return count_; }

private:
    std::vector<uint32_t> sums_;  // two per image word: bytes 0 and 1, bytes 2 and 3
    uint16_t count_ = 0;
    uint32_t words_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t kind_ = 0;  // 0: 24-bit images, 1: 32-bit images
};
