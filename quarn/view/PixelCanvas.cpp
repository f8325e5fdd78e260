/*
 * Fills clipped rectangles in the pixel image.
 */
#include "quarn/view/PixelCanvas.h"

#include <algorithm>

void CPixelCanvas::FillRect(const CiRect& r, uint32_t argb)
{
    // Clamping in 64 bits lets signed edges meet unsigned sizes: columns -5 to 3 on a wide image
    // write 0 to 2.
    const int64_t left = std::max<int64_t>(r.left, 0);
    const int64_t top = std::max<int64_t>(r.top, 0);
    const int64_t right = std::min<int64_t>(r.right, width_);
    const int64_t bottom = std::min<int64_t>(r.bottom, height_);
    for (int64_t y = top; y < bottom; ++y)
        for (int64_t x = left; x < right; ++x)
            pixels_[size_t(y) * width_ + size_t(x)] = argb;
}
