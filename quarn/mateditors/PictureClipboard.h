#pragma once
// Pictures on the clipboard as device-independent bitmaps: a 40-byte little-endian information
// header (size 40, width, height, 1 plane, the bit count, the rest 0), then the rows bottom row
// first, each padded to a multiple of four bytes: 32-bit pixels as they lie in memory (blue,
// green, red, alpha), or 24-bit ones. The clipboard's bytes are outside data: they are read by
// the checked bitmap reader.

#include <cstdint>
#include <vector>

#include "platform/WinShim.h"

class C3dCImage;
class CImage;

enum EClipPart : int32_t { kClipColour, kClipAlpha, kClipWhole };

// The picture's part as a bottom-up bitmap: the colour as 24 bits (blue, green, red), the alpha
// as 24 bits (the alpha three times), or the whole picture as 32 bits. Empty when the image
// cannot be read.
std::vector<uint8_t> EncodePictureDib(CImage* image, EClipPart part);
// The system family the whole-picture copy asks about (3: the one whose clipboard takes no
// large 32-bit bitmap; this system is 1).
extern int32_t gPictureClipboardOSType;
// Puts the part of the picture on the clipboard, opened for window and closed again; false when
// the bitmap cannot be made or another window holds the clipboard (its content then stays).
bool CopyPictureToClipboard(CImage* image, EClipPart part, HWND window = 0);
// A new document picture (one use, the caller's) from the clipboard's bitmap, the clipboard
// opened for window and closed again on every path; a bitmap without any alpha is opaque. Null
// when the clipboard cannot be opened, holds no bitmap, the bitmap is damaged or the picture is
// not valid.
C3dCImage* PasteClipboardPicture(HWND window);
// A picture whose pixels carry no alpha at all (a 24-bit bitmap's) is made opaque; false when
// the picture cannot be walked.
bool MakeOpaqueWithoutAlpha(CImage* image);
// A picture of one row gets the row doubled; false for a picture of no rows or when that fails.
bool EnsureTwoRows(CImage* image);
// The clipboard's bitmap into the colour (alpha kept) or the alpha (the grey of each pixel) of
// image, over the area both cover; false when there is none or it is damaged.
bool PastePartFromClipboard(CImage* image, EClipPart part);
