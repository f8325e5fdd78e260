#pragma once
// Pictures on the clipboard as device-independent bitmaps: a 40-byte little-endian information
// header, optional colour masks and table, then rows of 24- or 32-bit pixels in blue, green,
// red (alpha) order, bottom row first unless the height is negative. The clipboard's bytes are
// outside data: every size is checked before a pixel is read.

#include <cstddef>
#include <cstdint>
#include <vector>

class C3dCImage;
class CImage;
class CSpoolSys;

enum EClipPart : int32_t { kClipColour, kClipAlpha, kClipWhole };

// The picture's part as a 32-bit bottom-up bitmap: the colour with alpha 255, the alpha as grey
// (alpha 255), or the whole picture. Empty when the image cannot be read.
std::vector<uint8_t> EncodePictureDib(CImage* image, EClipPart part);
// The bitmap's pixels as 0xAARRGGBB, top row first. False for a damaged or unsupported bitmap
// (header size below 40, a width or height of 0 or above 32768, planes not 1, a depth other than
// 24 or 32, a compression other than none or bit fields, or pixels beyond the bytes). A 32-bit
// bitmap whose alpha is 0 everywhere is opaque.
bool DecodePictureDib(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height,
                      std::vector<uint32_t>& argb);

// Puts the part of the picture on the clipboard; false when it cannot.
bool CopyPictureToClipboard(CImage* image, EClipPart part);
// A new picture (one use, the caller's) from the clipboard's bitmap; null when the clipboard
// holds none, it is damaged or the picture cannot be made.
C3dCImage* PastePictureFromClipboard(CSpoolSys* system);
// The clipboard's bitmap into the colour (alpha kept) or the alpha (the grey of each pixel) of
// image, over the area both cover; false when there is none or it is damaged.
bool PastePartFromClipboard(CImage* image, EClipPart part);
