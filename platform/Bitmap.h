#pragma once
// The header that opens a device-independent bitmap in memory: 40 bytes, little-endian, the
// layout the bitmap resources and bitmap files carry.

#include <cstdint>

struct BITMAPINFOHEADER {
    uint32_t biSize = 40;         // bytes of this header
    int32_t biWidth = 0;          // pixels
    int32_t biHeight = 0;         // pixels; positive: rows stored bottom-up
    uint16_t biPlanes = 1;        // always 1
    uint16_t biBitCount = 0;      // bits per pixel: 1, 4, 8, 16, 24 or 32
    uint32_t biCompression = 0;   // 0: uncompressed
    uint32_t biSizeImage = 0;     // bytes of pixel data, may be 0 when uncompressed
    int32_t biXPelsPerMeter = 0;  // pixels per metre
    int32_t biYPelsPerMeter = 0;  // pixels per metre
    uint32_t biClrUsed = 0;       // palette entries used, 0: all for the bit count
    uint32_t biClrImportant = 0;  // palette entries needed, 0: all
};
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes");

// A bitmap header with one colour entry after it, as the drawing calls take it.
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    uint32_t bmiColors[1] = {0}; // 0x00RRGGBB
};
