#pragma once
// Pictures on the clipboard as device-independent bitmaps: a 40-byte little-endian information
// header, then rows of 32-bit pixels in blue, green, red, alpha order, bottom row first. The
// clipboard's bytes are outside data: they are read by the checked bitmap reader.

#include <cstdint>
#include <vector>

class C3dCImage;
class CImage;

enum EClipPart : int32_t { kClipColour, kClipAlpha, kClipWhole };

// The picture's part as a 32-bit bottom-up bitmap: the colour with alpha 255, the alpha as grey
// (alpha 255), or the whole picture. Empty when the image cannot be read.
std::vector<uint8_t> EncodePictureDib(CImage* image, EClipPart part);
// Puts the part of the picture on the clipboard; false when it cannot.
bool CopyPictureToClipboard(CImage* image, EClipPart part);
// A new picture (one use, the caller's) from the clipboard's bitmap, read as the terrain
// editor reads it; a bitmap without any alpha is opaque. Null when the clipboard holds none, it
// is damaged or the picture cannot be made.
C3dCImage* PastePictureFromClipboard();
// The clipboard's bitmap into the colour (alpha kept) or the alpha (the grey of each pixel) of
// image, over the area both cover; false when there is none or it is damaged.
bool PastePartFromClipboard(CImage* image, EClipPart part);
