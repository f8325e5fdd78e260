#pragma once
// CImage8: an 8-bit picture, one byte per pixel (a grey level or a palette index) with a
// 256-colour palette (0xAARRGGBB, grey i at first). It is drawn through its bitmap header
// block: a 40-byte bitmap header and a 256-entry colour table (the display table), which takes
// the palette when its colour table is updated (UpdateColorTable), so a palette can be prepared while the
// picture still shows the old one.
//
// How an 8-bit image stores itself (CImage8::StorageP):
//   data entry            the grid's bytes as they lie in memory
//   persistency record    80 bytes: "imge", "iv08", bytes per unit, units per row, bytes per
//                         row, rows, logical origin x and y, active top, left, bottom, right,
//                         each a big-endian 32-bit word; bytes 48 to 79 are not touched

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector8.h"

struct BITMAPINFOHEADER;
struct SDeviceContext_;
struct SGdiBitmap_;
using HDC = SDeviceContext_*;
using HBITMAP = SGdiBitmap_*;
class CFileSp;
class CImage;
class CImage8;

// The drawing view of an 8-bit image: holds the image while it exists and fills its bitmap
// header (top-down rows) for drawing; not ready when the image cannot be held.
class CIm8PlatformData : public CBaseObject {
public:
    explicit CIm8PlatformData(CImage8* image);
    ~CIm8PlatformData() override;
    CIm8PlatformData(const CIm8PlatformData&) = delete;
    CIm8PlatformData& operator=(const CIm8PlatformData&) = delete;

    bool IsReady() const { return ready_; }
    BITMAPINFOHEADER* BitmapInfo() const { return info_; }
    CImage8* Image() const { return image_; }

private:
    CHolder holder_;
    BITMAPINFOHEADER* info_;
    CImage8* image_;
    bool ready_ = false;
};

// The resource type of stored 8-bit images.
extern const char* const kCImage8ResType;

class CIm8ResRef : public CResRef {
public:
    // "ImageIV8", identity 0, never global.
    CIm8ResRef();
};

class CIm8Parms : public CSuParms {
public:
    // Restore false, CImage8::StorageP, priority 0x3FFFFFFF.
    CIm8Parms(const CResRef& reference, const CSmRef& persistent, CCFProc systemProc);
};

class CImage8 : public CIm8Grid {
public:
    static constexpr uint32_t kColours = 256;
    // The bitmap header block: the header, then the colour table.
    static constexpr uint32_t kHeaderBlockSize = 40 + 4 * kColours;
    // The persistency record and the part of it the image writes.
    static constexpr uint32_t kPersistentSize = 80;
    static constexpr uint32_t kPersistentUsed = 48;

    // The palette starts as the grey ramp, and so does the display table. Without the header
    // block the image keeps error 9 and cannot be drawn.
    explicit CImage8(const CIm8Creation& creation);
    CImage8(const CIm8Creation& creation, const CIm8Parms& parms);
    CImage8(const CImage8&) = delete;
    CImage8& operator=(const CImage8&) = delete;
    ~CImage8() override;

    // The colours the picture is drawn with (B, G, R, 0 in memory); null when it has none.
    uint32_t* DisplayTable() { return colourTable_; }
    const uint32_t* DisplayTable() const { return colourTable_; }
    // The 40-byte bitmap header at the start of the header block; null when there is none.
    BITMAPINFOHEADER* BitmapInfo() const;

    // Resizes the grid (1 byte per unit) and keeps what it can of the active area.
    bool Resize(uint32_t width, uint32_t height, uint32_t bytesPerRow, bool keep);
    // The grid's own forms are not for 8-bit images: they end the program.
    [[noreturn]] bool Resize();
    [[noreturn]] bool Swap();
    // Exchanges the grids, logical origins and active areas; false when the grids cannot be.
    bool Swap(CImage8& other);

    static bool StorageP(CSpoolMem* image, EStorageMsg message, void* data);

    // Draws the source rectangle (grid coordinates, clipped to the grid) at the destination's
    // top-left corner; false when the image cannot be held or has no header block.
    bool Blit(HDC dc, const CiRect& source, const CiRect& destination);
    bool Blit(HDC dc, const CiRect& area) { return Blit(dc, area, area); }
    bool BlitAt(HDC dc, const C2iVector& position);
    void BlitRect(CIm8PlatformData& view, HDC dc, const CiRect& source, const CiRect& destination);

    // Fills the active area from a 24- or 32-bit uncompressed bitmap (the header, its colour
    // table and its pixels in one block), taking the blue channel; the bitmap's top row lands in
    // the active area's top row. False for any other bitmap.
    bool FromDIB(const BITMAPINFOHEADER* dib);
    // The same from a block of known size: false also when the colour table or the pixels
    // would reach past its end.
    bool FromDIBBytes(const uint8_t* bytes, uint32_t size);
    bool FromBmpFile(const CFileSp& file);
    bool FromDIBResource(int32_t id);

    // Pixel operations on the active area; false only when an image cannot be held.
    bool Fill(uint8_t value);
    bool Invert();
    bool CopyInverted(CImage8* source);
    bool BlendToward(int32_t amount, const uint8_t* value);
    // Copies the common part of the logical active areas.
    bool CopyFrom(CImage8* source);
    bool BlendTwo(CImage8* first, CImage8* second, int32_t amount);
    bool BlendFrom(CImage8* source, int32_t amount);
    bool CropToActive();
    bool Shift(const C2iVector& offset, const uint8_t* fill);

    // Takes the source's pixels, resampled to this picture's size by the nearest pixel, and its
    // palette. False when either grid cannot be held.
    bool CopyFrom(CImage8& source);
    // Draws the picture into the rectangle of the destination (a 32-bit picture), resampled by
    // the nearest pixel, each pixel the opaque display colour of its index; the part outside the
    // destination is left out. True when drawn.
    bool Draw(CImage* destination, const CiRect& rect);

    uint32_t palette[kColours] = {};

private:
    void InitHeaderBlock_();
    bool RestoreHeader_(const uint8_t* record, uint32_t size);
    void PreserveHeader_(uint8_t* record) const;
    bool SpRead_();
    bool SpWrite_();

    uint8_t* headerBlock_ = nullptr;
    uint32_t* colourTable_ = nullptr;
};

// Copies the picture's 256 palette entries into its display colour table (the low three bytes
// of each); false when the picture has no display table.
bool UpdateColorTable(CImage8* image);

// The width and height of a bitmap file or a built-in bitmap; false when they cannot be read.
bool BmpFileDimensions(const CFileSp& file, int32_t* width, int32_t* height);
bool DIBResourceDimensions(int32_t id, int32_t* width, int32_t* height);

// A new image of the source's size, filled from it; null, with nothing left behind, when the
// size cannot be read, the image is not valid or the filling fails.
CImage8* NewImage8FromDIB(CIm8Creation& creation, const CIm8Parms& parms, const BITMAPINFOHEADER* dib);
CImage8* NewImage8FromBmpFile(CIm8Creation& creation, const CIm8Parms& parms, const CFileSp& file);
CImage8* NewImage8FromDIBResource(CIm8Creation& creation, const CIm8Parms& parms, int32_t id);

// A bitmap of the active area's size holding the image; null when any step fails.
HBITMAP NewBitmapFromImage8(CImage8* image);

// Each pixel of the common logical active area becomes the source's palette entry for its byte.
bool Image8ToImage(CImage* destination, CImage8* source);

// Bilinear scaling of the whole source onto the whole destination (at least 2 by 2), and
// reduction by block means where the source is at least twice as large.
bool ResampleImage8(CImage8* source, CImage8* destination);
bool ReduceImage8(CImage8* source, CImage8* destination);
