#pragma once
// The largest picture the library's readers deliver: a side and a pixel count. A file that asks
// for more is refused before anything of its size is made, whichever reader reads it.

#include <cstdint>

constexpr int32_t kImMaxPictureSide = 16384;
constexpr int64_t kImMaxPicturePixels = int64_t(kImMaxPictureSide) * kImMaxPictureSide;

constexpr bool ImPictureSizeAccepted(int64_t width, int64_t height)
{
    return width >= 1 && height >= 1 && width <= kImMaxPictureSide && height <= kImMaxPictureSide &&
           width * height <= kImMaxPicturePixels;
}
