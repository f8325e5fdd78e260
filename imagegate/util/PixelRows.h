#pragma once
// Pixel rows and pixel maps: the row conversions the format readers and writers share between
// a file's pixel layouts and the library's 32-bit pixels (bytes blue, green, red, fourth byte,
// which the conversions set to 0 unless said otherwise), the rectangle copy between two plug-in
// pixel-map descriptions, and the resolution of a plug-in pixel map. Everything works in caller
// buffers and allocates nothing.
//
// Conversions marked "backward" run from the last pixel to the first, so the destination may be
// the source buffer itself when the destination pixels are the wider ones. A count of 0 or
// less converts nothing.

#include <cstdint>

// A plug-in's description of a block of pixels, shared with the plug-in host. Addresses are
// real pointers in the process.
struct PixelMapInfo {
    int32_t slot = 0;               // 0 source, 1 destination
    void* data = nullptr;           // first byte of the block
    int32_t mode = 0;               // EPixelMapMode
    int32_t columns = 0;            // pixels per row
    int32_t rows = 0;               // rows
    int32_t horizontalRes = 0;      // 16.16 fixed, dots per inch; 0 means 72
    int32_t verticalRes = 0;        // 16.16 fixed, dots per inch; 0 means 72
    const uint8_t* redLut = nullptr;   // 256 entries; in one-bit maps [0] clear, [1] set
    const uint8_t* greenLut = nullptr; // 256 entries
    const uint8_t* blueLut = nullptr;  // 256 entries
    int32_t bitsPerPixel = 0;       // the depth
    int32_t planes = 0;
    int32_t bitsPerChannel = 0;
    int32_t colBytes = 0;           // from one pixel to the next in a row
    int32_t rowBytes = 0;           // from one row to the next
    int32_t planeBytes = 0;         // from one channel plane to the next
    int16_t channelMap[4] = {};     // channel identity of each plane
    int32_t rect[4] = {};           // top, left, bottom, right; bottom and right exclusive
};

enum EPixelMapMode : int32_t {
    kPixelMapBitmap = 0,
    kPixelMapGrayscale = 1,
    kPixelMapIndexed = 2,
    kPixelMapRGB = 3,
};

// A rectangle in pixels, bottom and right exclusive.
struct SPixelRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// ---- Pixel maps ---------------------------------------------------------------------------------

// 0 when the rectangle copy supports the map's layout: bitmap of 1 plane at depth 1; greyscale
// or indexed of 1 plane at depth 2, 4 or 8 with as many bits per channel; RGB of 3 planes at
// depth 24 or 4 planes at depth 32 with 8 bits per channel. 1 otherwise.
[[nodiscard]] int32_t CheckPixelMapLayout(const PixelMapInfo& info);

// Copies the common part of the two rectangles (each clipped to its own map). RGB sources copy
// the planes the channel list (count, then identities) names, stopping with 0 at the first
// channel either side lacks; other modes become 3- or 4-byte grey or colour pixels. 0 done (or
// nothing to copy); 1 for a missing block, a rectangle starting outside its map, a negative
// size, a destination of other than 3 or 4 column bytes for a non-RGB source, or an unknown
// mode or depth.
[[nodiscard]] int32_t CopyPixelMapRect(const PixelMapInfo& source, const SPixelRect& sourceRect,
                                       const PixelMapInfo& destination, const SPixelRect& destinationRect,
                                       const int16_t* channelList);

// The map's resolution in dots per inch (72 for 0).
long double HorizontalResolution(const PixelMapInfo& info);
long double VerticalResolution(const PixelMapInfo& info);

// ---- Row conversions into 32-bit pixels (backward) -------------------------------------------

void Unpack1BitRow(int32_t count, const uint8_t* source, uint8_t* destination); // bytes 0/1, MSB first
void Unpack4BitRow(int32_t count, const uint8_t* source, uint8_t* destination); // bytes 0-15, high half first
void Palette4RowTo32(int32_t count, const uint8_t* source, uint8_t* destination, const uint8_t* palette);
void Palette3RowTo32(int32_t count, const uint8_t* source, uint8_t* destination, const uint8_t* palette);
void GrayRowTo32(int32_t count, const uint8_t* source, uint8_t* destination);
// 16-bit little-endian x-5-5-5 into blue, green, red (3 bytes).
void Rgb555RowTo24(int32_t count, const uint8_t* source, uint8_t* destination);
// 16-bit little-endian 1-5-5-5; the top bit gives the fourth byte 255, else 0.
void Rgb1555RowTo32(int32_t count, const uint8_t* source, uint8_t* destination);
// 16-bit 5-6-5 stored high byte first.
void Rgb565RowTo32(int32_t count, const uint8_t* source, uint8_t* destination);
// 4-byte pixels whose last two bytes hold a high-byte-first 5-6-5 value.
void Rgb565In32RowTo32(int32_t count, const uint8_t* source, uint8_t* destination);
void Rgb24RowTo32(int32_t count, const uint8_t* source, uint8_t* destination); // a,b,c -> a,b,c,0
void Bgr24RowTo32(int32_t count, const uint8_t* source, uint8_t* destination); // a,b,c -> c,b,a,0
void GrayAlphaRowTo32(int32_t count, const uint8_t* source, uint8_t* destination); // g,a -> g,g,g,a

// ---- Row conversions out of 32-bit pixels (forward) ------------------------------------------

void Pixel32RowTo24(int32_t count, const uint8_t* source, uint8_t* destination);        // a,b,c,d -> a,b,c
void Pixel32RowTo24Swapped(int32_t count, const uint8_t* source, uint8_t* destination); // a,b,c,d -> c,b,a
void Pixel32RowTo24DropFirst(int32_t count, const uint8_t* source, uint8_t* destination); // a,b,c,d -> b,c,d
void ReverseBytes32Row(int32_t count, const uint8_t* source, uint8_t* destination);      // -> d,c,b,a
void SwapRB32Row(int32_t count, const uint8_t* source, uint8_t* destination);           // -> c,b,a,d
void RotateBytes32Row(int32_t count, const uint8_t* source, uint8_t* destination);      // -> b,c,d,a
void Copy32Row(int32_t count, const uint8_t* source, uint8_t* destination);             // overlap-safe
// The byte of one channel (0-3) of every pixel; another channel converts nothing.
void ExtractChannelRow(int32_t count, const uint8_t* source, uint8_t* destination, int32_t channel);

// Five- and six-bit components widened to 8 bits by repeating their top bits.
constexpr uint8_t Widen5(uint32_t v) { return uint8_t(v * 8 + v / 4); }
constexpr uint8_t Widen6(uint32_t v) { return uint8_t(v * 4 + v / 16); }

// ---- Shrinking and whole buffers ----------------------------------------------------------------

// Each destination pixel is the mean, byte by byte, of floor(step) source pixels starting at
// floor(i x step) (moved back so as not to pass the row's end). 0; 1 for a step below 1, or a
// step wider than the source row, which would average nothing.
[[nodiscard]] int32_t ShrinkRow32(int32_t sourceWidth, int32_t count, const uint8_t* source, uint8_t* destination,
                                  float step);
[[nodiscard]] int32_t ShrinkRow24(int32_t sourceWidth, int32_t count, const uint8_t* source, uint8_t* destination,
                                  float step);

// Reverses the pixels of every row of a 32-bit buffer.
void MirrorRows32(uint8_t* buffer, int32_t rowBytes, int32_t width, int32_t height);

// Turns a packed 32-bit buffer (row bytes = 4 x width) by 90 (clockwise), 180 or 270 degrees
// (negative angles count from 360) in place. The lowest bit of every fourth byte marks moved
// pixels and is 0 afterwards. 0; 1 for another angle or a buffer that is not packed.
[[nodiscard]] int32_t RotateImage32InPlace(uint8_t* buffer, int32_t rowBytes, int32_t width, int32_t height,
                                           int32_t& newWidth, int32_t& newHeight, int32_t& newRowBytes,
                                           int32_t angle);
