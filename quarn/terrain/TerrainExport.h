#pragma once
// The ways a terrain's elevations leave the editor without a plug-in: a raw file of 16-bit
// samples, the clipboard as a 32-bit device-independent bitmap that keeps every sample whole,
// and the 32-bit picture handed to image exporters. Also the clipboard bitmap read back as a
// picture.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/WinShim.h"

class C3dHeightField;
class CImage;

// The raw file: side and side again (u16, little-endian), then the rows from the grid's last
// to its first, each in grid order.
std::vector<uint8_t> RawTerrainBytes(const uint16_t* samples, int32_t n);
// The terrain's raw file at path: 0, -36 when the file cannot be created or written (a
// partial file is removed), 9 when the grid cannot be held.
int32_t WriteRawTerrain(const char* path, C3dHeightField* terrain);

// A 40-byte header (bottom-up, 32 bits, uncompressed) and rows from grid row 0: blue, green and
// red hold a sample's high byte, the fourth byte its low byte.
std::vector<uint8_t> GridToDib(const uint16_t* samples, int32_t width, int32_t height);
// Puts that bitmap on the clipboard; false when memory fails or the clipboard refuses it.
bool CopyGridToClipboard(const uint16_t* samples, int32_t width, int32_t height);
// Puts the picture on the clipboard as a 32-bit bitmap (colour and alpha as they are); false
// when it cannot be held or memory fails.
bool CopyImageToClipboard(CImage* image);
// Whether the clipboard offers a bitmap.
bool ClipboardHasPicture();
// A bitmap (24 or 32 bits, uncompressed, either row order) as a new picture: red, green and
// blue from the pixel, alpha from a 32-bit pixel's fourth byte. 0, 2 for a damaged or
// unsupported bitmap, 9 when the picture cannot be made.
int32_t DibToImage(const uint8_t* dib, size_t size, CImage*& out);
// The clipboard's bitmap as a new picture (the caller's), read while window holds the clipboard
// open; null when the clipboard cannot be opened (another window holds it), offers no bitmap or a
// damaged one, or the picture cannot be made. The clipboard is closed again in every case.
CImage* ImageFromClipboard(HWND window);

// Fills an n x n picture from the terrain: grid row i into picture row n - 1 - i; precision
// 8 gives grey from the high byte, 16 reads the sample as 5-6-5 colour widened to 8 bits a
// channel; alpha 0. 9 when the grid or picture cannot be held, 16 for a picture of another size.
int32_t FillExportPicture(C3dHeightField* terrain, CImage* picture, int32_t precision);
