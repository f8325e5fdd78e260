#pragma once
// CPixelCanvas: a software image of 0xAARRGGBB pixels, rows top first, that view overlays are
// drawn into before the window shows them.

#include <cstdint>
#include <vector>

#include "fulcrum/core/Rect.h"

class CPixelCanvas {
public:
    CPixelCanvas(uint32_t width, uint32_t height, uint32_t fill = 0)
        : width_(width), height_(height), pixels_(size_t(width) * height, fill)
    {
    }

    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t Pixel(uint32_t x, uint32_t y) const { return pixels_[size_t(y) * width_ + x]; }
    // Fills the rectangle without its right column and bottom row, clipped to the image.
    void FillRect(const CiRect& r, uint32_t argb);

private:
    uint32_t width_;
    uint32_t height_;
    std::vector<uint32_t> pixels_;
};

// A colour written 0x00BBGGRR (blue in the high byte) as an opaque 0xAARRGGBB pixel.
constexpr uint32_t PixelFromColorRef(uint32_t bgr)
{
    return 0xFF000000u | ((bgr & 0xFFu) << 16) | (bgr & 0xFF00u) | ((bgr >> 16) & 0xFFu);
}
