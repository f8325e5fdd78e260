// Images and device-independent bitmaps: drawing images into device contexts, and filling
// images from bitmaps in memory, in bitmap resources and in .bmp files.
//
// Device-independent bitmap (all numbers little-endian):
//   0   header size (4)       at least 40; the colour table follows the header
//   4   width (4)             pixels, signed
//   8   height (4)            pixels, signed; positive: rows stored bottom-up
//   12  planes (2)
//   14  bits a pixel (2)
//   16  compression (4)       0: none
//   20  pixel bytes (4)       0: height x row bytes
//   24  resolutions (8)
//   32  colours used (4)      0: 256 for 8 bits a pixel, none otherwise
//   36  colours needed (4)
// then the colour table (4 bytes an entry: blue, green, red, 0) and the pixel rows, each
// padded to a multiple of 4 bytes.
//
// .bmp file: "BM" (2), file size (4), reserved (4), offset of the pixels from the file's start
// (4), then the bitmap.

#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/File.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/WindowsEnv.h"
#include "fulcrum/imaging/ImPlatformData.h"
#include "platform/GdiDraw.h"

#include <algorithm>
#include <memory>

namespace {

constexpr uint32_t kInfoHeaderBytes = 40;
constexpr uint32_t kFileHeaderBytes = 14;

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A checked view of a picture's parts.
struct SDib {
    int32_t width = 0;
    int32_t height = 0;
    uint32_t bits = 0;
    const uint8_t* table = nullptr;
    uint32_t entries = 0;
    const uint8_t* pixels = nullptr; // the first byte of the pixel data
    uint64_t pixelBytes = 0;
    uint32_t rowBytes = 0;

    // Row y from the top: the stored row that begins y + 1 rows before the end of the data.
    const uint8_t* Row(int32_t y) const { return pixels + (pixelBytes - uint64_t(y + 1) * rowBytes); }
};

// The header's own fields, for the checks that need no more than the header.
bool ReadHeader(const uint8_t* h, int32_t& width, int32_t& height)
{
    width = int32_t(Le32(h + 4));
    height = int32_t(Le32(h + 8));
    return width >= 1 && height >= 1;
}

// Checks a picture of size bytes at data. pixelOffset, when not 0, is where a file says the
// pixels begin (from data); it is used when it lies after the colour table.
bool ParseDib(const uint8_t* data, uint64_t size, uint64_t pixelOffset, SDib& dib)
{
    if (!data || size < kInfoHeaderBytes)
        return false;
    const uint32_t headerBytes = Le32(data);
    const uint32_t bits = Le16(data + 14), compression = Le32(data + 16), sizeImage = Le32(data + 20);
    uint32_t entries = Le32(data + 32);
    if (headerBytes < kInfoHeaderBytes || headerBytes > size || !ReadHeader(data, dib.width, dib.height) ||
        compression != 0 || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return false;
    if (bits == 8 && entries == 0)
        entries = 256;
    const uint64_t rowBytes = ((uint64_t(bits) * uint64_t(dib.width) + 31) / 32) * 4;
    const uint64_t tableEnd = uint64_t(headerBytes) + uint64_t(entries) * 4;
    if (rowBytes > 0xFFFFFFFFu || tableEnd > size)
        return false;
    const uint64_t pixelStart = pixelOffset >= tableEnd && pixelOffset < size ? pixelOffset : tableEnd;
    const uint64_t picture = rowBytes * uint64_t(dib.height);
    const uint64_t pixelBytes = sizeImage ? sizeImage : picture;
    if (pixelBytes < picture || pixelBytes > size - pixelStart)
        return false;
    dib.bits = bits;
    dib.table = data + headerBytes;
    dib.entries = entries;
    dib.pixels = data + pixelStart;
    dib.pixelBytes = pixelBytes;
    dib.rowBytes = uint32_t(rowBytes);
    return true;
}

// The bytes a header says its picture takes, for headers that come without a size.
uint64_t TrustedSize(const uint8_t* h)
{
    int32_t width = 0, height = 0;
    if (!ReadHeader(h, width, height))
        return kInfoHeaderBytes;
    const uint32_t bits = Le16(h + 14), sizeImage = Le32(h + 20);
    uint32_t entries = Le32(h + 32);
    if (bits == 8 && entries == 0)
        entries = 256;
    const uint64_t rowBytes = ((uint64_t(bits) * uint64_t(width) + 31) / 32) * 4;
    return uint64_t(Le32(h)) + uint64_t(entries) * 4 + (sizeImage ? sizeImage : rowBytes * uint64_t(height));
}

uint32_t PixelAt(const SDib& dib, const uint8_t* row, int32_t x)
{
    switch (dib.bits) {
    case 32:
        return Le32(row + 4 * x);
    case 24: {
        const uint8_t* p = row + 3 * x;
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    case 16: {
        const uint32_t v = Le16(row + 2 * x);
        return ((v >> 10) & 31) << 19 | ((v >> 5) & 31) << 11 | (v & 31) << 3;
    }
    default:
        return Le32(dib.table + 4 * row[x]);
    }
}

// A .bmp file read whole: the bytes after the file header and where its pixels begin.
struct SBmpFile {
    std::unique_ptr<char, void (*)(char*)> data{nullptr, &CMemPool::DisposeSys};
    uint32_t size = 0;
    uint32_t pixelOffset = 0;
};

// Opens the named file afresh for reading and checks the signature; with whole set reads
// everything after the file header, otherwise only the info header.
bool ReadBmp(const CFile& source, bool whole, SBmpFile& out)
{
    CFile file(source.FileSpec());
    if (file.Open(CFile::kPermRead) != 0)
        return false;
    uint32_t size = 0;
    uint8_t head[kFileHeaderBytes];
    uint32_t count = kFileHeaderBytes;
    bool ok = file.GetSize(size) == 0 && size > kFileHeaderBytes + kInfoHeaderBytes - 1 &&
              file.Read(count, reinterpret_cast<char*>(head)) == 0 && head[0] == 'B' && head[1] == 'M';
    if (ok) {
        out.size = whole ? size - kFileHeaderBytes : kInfoHeaderBytes;
        const uint32_t offset = Le32(head + 10);
        out.pixelOffset = offset > kFileHeaderBytes ? offset - kFileHeaderBytes : 0;
        out.data.reset(CMemPool::AllocateSys(out.size));
        count = out.size;
        ok = out.data && file.Read(count, out.data.get()) == 0;
    }
    file.Close();
    return ok;
}

const uint8_t* Bytes(const BITMAPINFOHEADER* header) { return reinterpret_cast<const uint8_t*>(header); }

} // namespace

// ---- Drawing ----------------------------------------------------------------------------

bool CImage::Blit(HDC dc) { return Blit(dc, ActiveArea(), LogicalActiveArea()); }

bool CImage::Blit(HDC dc, const C2iVector& position)
{
    const CiRect& a = ActiveArea();
    return Blit(dc, a, CiRect(position.y, position.x, position.y + a.Height(), position.x + a.Width()));
}

bool CImage::Blit(HDC dc, const CiRect& rect) { return Blit(dc, rect, rect); }

bool CImage::Blit(HDC dc, const CiRect& source, const CiRect& dest)
{
    CImPlatformData view(this);
    if (!view.IsValid())
        return false;
    BlitRect(view, dc, source, dest);
    return true;
}

void CImage::BlitRect(CImPlatformData& view, HDC dc, const CiRect& source, const CiRect& dest)
{
    CiRect s = source;
    s.Intersect(TotalArea());
    if (s.Empty())
        return;
    BITMAPINFOHEADER& h = view.Map().bmiHeader;
    const BITMAPINFOHEADER saved = h;
    const char* base = reinterpret_cast<const char*>(Get());
    auto pixel = [&](int32_t x, int32_t y) { return base + size_t(y) * BytesPerRow() + size_t(x) * BytesPerUnit(); };
    const int32_t width = s.Width(), height = s.Height();

    // Rows whose length is not a whole number of pixels cannot be described at once.
    int32_t from = 0;
    if (BytesPerRow() % 4 == 0) {
        h.biWidth = int32_t(BytesPerRow() / 4);
        h.biHeight = -height;
        const int32_t drawn = platform::StretchDIBits(dc, dest.left, dest.top, dest.Width(), dest.Height(), 0, 0,
                                                      width, height, pixel(s.left, s.top), h);
        from = drawn >= dest.Height() ? height : drawn;
    }
    // What was not drawn goes row by row.
    h.biWidth = width;
    h.biHeight = 1;
    for (int32_t k = from; k < height; ++k)
        platform::StretchDIBits(dc, dest.left, dest.top + k, dest.Width(), 1, 0, 0, width, 1,
                                pixel(s.left, s.top + k), h);
    h = saved;
}

HBITMAP CImage::RasterizePicture()
{
    const CiRect& a = ActiveArea();
    if (a.Empty())
        return nullptr;
    return RasterizeIntoBitmap(
        a.Width(), a.Height(),
        [](void* image, HDC dc, const CiRect& area) { return static_cast<CImage*>(image)->Blit(dc, area, area); },
        this);
}

HBITMAP RasterizeIntoBitmap(int32_t width, int32_t height, bool (*draw)(void* context, HDC dc, const CiRect& area),
                            void* context)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    HDC memory = platform::CreateCompatibleDC(nullptr);
    if (!memory)
        return nullptr;
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = -height;
    h.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(h, &bits);
    if (bitmap) {
        HBITMAP previous = platform::SelectObject(memory, bitmap);
        const bool drawn = previous && draw(context, memory, CiRect(0, 0, height, width));
        if (previous)
            platform::SelectObject(memory, previous);
        if (!drawn) {
            platform::DeleteObject(bitmap);
            bitmap = nullptr;
        }
    }
    platform::DeleteDC(memory);
    return bitmap;
}

// ---- Sizes ------------------------------------------------------------------------------

bool CImage::PictDimensions(const BITMAPINFOHEADER* header, uint32_t& width, uint32_t& height)
{
    int32_t w = 0, h = 0;
    if (!header || !ReadHeader(Bytes(header), w, h))
        return false;
    width = uint32_t(w);
    height = uint32_t(h);
    return true;
}

bool CImage::PictDimensions(int32_t resourceId, uint32_t& width, uint32_t& height)
{
    return PictDimensions(CWindowsEnv::GetDIBResource(resourceId), width, height);
}

bool CImage::PictDimensions(const CFile& file, uint32_t& width, uint32_t& height)
{
    SBmpFile bmp;
    return ReadBmp(file, false, bmp) && PictDimensions(reinterpret_cast<const BITMAPINFOHEADER*>(bmp.data.get()), width, height);
}

// ---- Filling ----------------------------------------------------------------------------

namespace {

bool FromDib(CImage* image, const SDib& dib, bool alphaFromGrey)
{
    CiRect area = image->ActiveArea();
    area.bottom = int32_t(std::min<int64_t>(area.bottom, int64_t(area.top) + dib.height));
    area.right = int32_t(std::min<int64_t>(area.right, int64_t(area.left) + dib.width));
    const int32_t rows = std::max(area.Height(), 0), columns = std::max(area.Width(), 0);
    // Colour indices are checked before anything is written.
    if (dib.bits == 8)
        for (int32_t y = 0; y < rows; ++y) {
            const uint8_t* row = dib.Row(y);
            for (int32_t x = 0; x < columns; ++x)
                if (row[x] >= dib.entries)
                    return false;
        }
    if (rows == 0 || columns == 0)
        return true;
    CImNavigator nav(image, &area, true);
    if (!nav.IsValid())
        return false;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = dib.Row(y);
        CImVector* out = nav.AtAbs(0, y);
        for (int32_t x = 0; x < columns; ++x) {
            uint32_t w = PixelAt(dib, row, x);
            if (alphaFromGrey)
                w = (w & 0x00FFFFFFu) | CImVector::Gray(w) << 24;
            out[x] = CImVector(w);
        }
    }
    return true;
}

} // namespace

bool CImage::From(const BITMAPINFOHEADER* header, uint32_t bytes, bool processAlpha, bool alphaFromGrey)
{
    SDib dib;
    if (!ParseDib(Bytes(header), bytes, 0, dib) || !FromDib(this, dib, alphaFromGrey))
        return false;
    return processAlpha ? ProcessAlphaChannel() : true;
}

bool CImage::From(const BITMAPINFOHEADER* header, bool processAlpha, bool alphaFromGrey)
{
    if (!header)
        return false;
    const uint64_t size = TrustedSize(Bytes(header));
    return From(header, uint32_t(std::min<uint64_t>(size, 0xFFFFFFFFu)), processAlpha, alphaFromGrey);
}

bool CImage::From(int32_t resourceId, bool processAlpha)
{
    const BITMAPINFOHEADER* header = CWindowsEnv::GetDIBResource(resourceId);
    const uint32_t size = CWindowsEnv::GetResourceSize(platform::kResTypeBitmap, resourceId);
    return header && From(header, size, processAlpha, false);
}

bool CImage::From(const CFile& file, bool processAlpha)
{
    SBmpFile bmp;
    SDib dib;
    if (!ReadBmp(file, true, bmp) ||
        !ParseDib(reinterpret_cast<const uint8_t*>(bmp.data.get()), bmp.size, bmp.pixelOffset, dib) ||
        !FromDib(this, dib, false))
        return false;
    return processAlpha ? ProcessAlphaChannel() : true;
}

// ---- New images -------------------------------------------------------------------------

namespace {

template <class Source>
CImage* CreateSized(CImCreation& creation, const CImParms& parms, uint32_t width, uint32_t height,
                    const Source& fill)
{
    creation.SetWidth(width);
    creation.SetHeight(height);
    CImParms own(parms);
    auto* image = new CImage(creation, own);
    if (image && image->IsValid() && fill(image))
        return image;
    delete image;
    return nullptr;
}

} // namespace

CImage* CImage::CreateFrom(CImCreation& creation, const CImParms& parms, int32_t resourceId, bool processAlpha)
{
    uint32_t width = 0, height = 0;
    if (!PictDimensions(resourceId, width, height))
        return nullptr;
    return CreateSized(creation, parms, width, height,
                       [&](CImage* image) { return image->From(resourceId, processAlpha); });
}

CImage* CImage::CreateFrom(CImCreation& creation, const CImParms& parms, const CFile& file, bool processAlpha)
{
    uint32_t width = 0, height = 0;
    if (!PictDimensions(file, width, height))
        return nullptr;
    return CreateSized(creation, parms, width, height, [&](CImage* image) { return image->From(file, processAlpha); });
}

CImage* CImage::CreateFrom(CImCreation& creation, const CImParms& parms, const BITMAPINFOHEADER* header,
                           bool processAlpha)
{
    uint32_t width = 0, height = 0;
    if (!PictDimensions(header, width, height))
        return nullptr;
    return CreateSized(creation, parms, width, height,
                       [&](CImage* image) { return image->From(header, processAlpha, false); });
}

namespace {

template <class Source>
CImage* CreateShadowed(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                       const Source& source, bool processAlpha, CiRect* place)
{
    // The plain picture lives only until its shadow is made.
    CImage* plain = CImage::CreateFrom(creation, CImParms(), source, processAlpha);
    if (!plain)
        return nullptr;
    if (place)
        *place = plain->TotalArea();
    CImage* result = plain->MakeShadow(creation, parms, shadow);
    delete plain;
    if (result && place)
        place->Offset(-result->LogicalOrigin().x, -result->LogicalOrigin().y);
    return result;
}

} // namespace

CImage* CImage::CreateFrom(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                           int32_t resourceId, bool processAlpha, CiRect* place)
{
    return CreateShadowed(creation, parms, shadow, resourceId, processAlpha, place);
}

CImage* CImage::CreateFrom(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                           const CFile& file, bool processAlpha, CiRect* place)
{
    return CreateShadowed(creation, parms, shadow, file, processAlpha, place);
}

CImage* CImage::CreateFrom(CImCreation& creation, const CImParms& parms, const CShadowData& shadow,
                           const BITMAPINFOHEADER* header, bool processAlpha, CiRect* place)
{
    return CreateShadowed(creation, parms, shadow, header, processAlpha, place);
}

// ---- Alpha ------------------------------------------------------------------------------

bool CImage::ProcessAlphaChannel()
{
    if (ActiveArea().Empty())
        return true;
    {
        // Every pixel is looked at: a picture whose alpha is set in a few places only keeps it.
        CImNavigator nav(this);
        if (!nav.IsValid())
            return false;
        for (int32_t y = 0; y < nav.TotalY(); ++y) {
            const CImVector* row = nav.AtAbs(0, y);
            for (int32_t x = 0; x < nav.TotalX(); ++x)
                if (row[x].A_() != 0)
                    return true;
        }
    }
    return SetIVsA(255);
}
