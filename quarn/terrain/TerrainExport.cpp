/*
 * Turns a terrain's 16-bit elevation grid into a raw file, a 32-bit clipboard bitmap or an export
 * picture, and moves pictures to and from the clipboard. Functions that take a terrain hold its
 * grid while they read it, and the byte layouts are built in memory before a file or the clipboard
 * is touched. NewDib32 lays out the bitmap for both copy paths, and DibToImage parses one coming
 * back. Row order is the thing to watch: grids, bitmaps and pictures do not all start at the same
 * edge, so several loops run backwards.
 */
#include "quarn/terrain/TerrainExport.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "platform/Clipboard.h"
#include "quarn/terrain/HFNavigator.h"
#include "quarn/terrain/HeightField.h"

namespace {

constexpr uint32_t kDibHeaderBytes = 40;
// Larger bitmaps are taken as damaged.
constexpr int64_t kDibLargestSide = 0x8000;

// Stores only the low 16 bits of v; the caller sizes the buffer, as nothing is appended here.
void PutExportLE16(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    out[at] = uint8_t(v);
    out[at + 1] = uint8_t(v >> 8);
}

void PutExportLE32(std::vector<uint8_t>& out, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more never shifts
// into a sign bit.
uint32_t ReadDibLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint16_t ReadDibLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// One 5-6-5 channel widened to 8 bits by repeating its top bits.
uint8_t Widen5(uint32_t c) { return uint8_t(c * 8 + c / 4); }
// Full scale stays full scale: 63 gives 252 + 3 = 255, and Widen5 takes 31 to 248 + 7 = 255.
uint8_t Widen6(uint32_t c) { return uint8_t(c * 4 + c / 16); }

} // namespace

std::vector<uint8_t> RawTerrainBytes(const uint16_t* samples, int32_t n)
{
    // The side is stored in 16 bits, hence the upper limit. An empty result stands for unusable
    // input, since a valid grid gives at least 6 bytes.
    if (!samples || n < 1 || n > 0xFFFF)
        return {};
    std::vector<uint8_t> out(4 + size_t(n) * size_t(n) * 2);
    PutExportLE16(out, 0, uint32_t(n));
    PutExportLE16(out, 2, uint32_t(n));
    size_t at = 4;
    // For n = 2 the samples a b c d are written as c d a b after the 4 header bytes, 12 bytes in
    // all.
    for (int32_t row = n - 1; row >= 0; --row)
        for (int32_t c = 0; c < n; ++c, at += 2)
            PutExportLE16(out, at, samples[size_t(row) * size_t(n) + size_t(c)]);
    return out;
}

int32_t WriteRawTerrain(const char* path, C3dHeightField* terrain)
{
    if (!path || !terrain)
        return kErrInvalidParameter;
    std::vector<uint8_t> bytes;
    {
        // The hold ends with this block: the bytes are a copy, so the grid is not kept held during
        // the file writing.
        C3dHeightField::CMemHolder hold(false, terrain);
        if (!hold.IsHeld())
            return kErrOutOfMemory;
        try {
            bytes = RawTerrainBytes(terrain->Grid(), terrain->GridSide());
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
    }
    if (bytes.empty())
        return kErrOutOfMemory;
    FILE* file = std::fopen(path, "wb");
    if (!file)
        return kErrDamagedMedia;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered data may only reach the disk at the close, so its result counts too. The close
    // stands first in the test so that it also runs after a short write.
    if (std::fclose(file) != 0 || !written) {
        // A short file would read as a damaged terrain: none is left.
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        return kErrDamagedMedia;
    }
    return kNoErr;
}

// A 32-bit bottom-up bitmap of the size with its header written and its pixels zero.
static std::vector<uint8_t> NewDib32(int32_t width, int32_t height)
{
    // The vector starts zeroed, which leaves the compression field at 0 (uncompressed). Rows of
    // 4-byte pixels need no padding.
    std::vector<uint8_t> dib(kDibHeaderBytes + size_t(width) * size_t(height) * 4);
    PutExportLE32(dib, 0, kDibHeaderBytes);
    PutExportLE32(dib, 4, uint32_t(width));
    PutExportLE32(dib, 8, uint32_t(height));
    PutExportLE16(dib, 12, 1);
    PutExportLE16(dib, 14, 32);
    return dib;
}

std::vector<uint8_t> GridToDib(const uint16_t* samples, int32_t width, int32_t height)
{
    if (!samples || width < 1 || height < 1 || width > kDibLargestSide || height > kDibLargestSide)
        return {};
    std::vector<uint8_t> dib = NewDib32(width, height);
    size_t at = kDibHeaderBytes;
    const size_t count = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i, at += 4) {
        // A sample of 0x1234 becomes the bytes 12 12 12 34: it shows as grey, yet both halves can
        // be recovered.
        const uint8_t high = uint8_t(samples[i] >> 8);
        dib[at] = dib[at + 1] = dib[at + 2] = high;
        dib[at + 3] = uint8_t(samples[i]);
    }
    return dib;
}

bool CopyGridToClipboard(const uint16_t* samples, int32_t width, int32_t height)
{
    std::vector<uint8_t> dib;
    try {
        dib = GridToDib(samples, width, height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return !dib.empty() && platform::SetClipboardDib(std::move(dib));
}

bool CopyImageToClipboard(CImage* image)
{
    if (!image)
        return false;
    const auto width = int32_t(image->UnitsPerRow());
    const auto height = int32_t(image->TotalRows());
    if (width < 1 || height < 1 || width > kDibLargestSide || height > kDibLargestSide)
        return false;
    // The pixels are read through Get() below, so the hold has to last until the copy loop is
    // done.
    CHolder hold(image);
    if (!hold.IsHeld())
        return false;
    std::vector<uint8_t> dib;
    try {
        dib = NewDib32(width, height);
    } catch (const std::bad_alloc&) {
        return false;
    }
    size_t at = kDibHeaderBytes;
    // The bitmap's height is positive, which means bottom row first, so the picture is walked from
    // its last row up.
    for (int32_t row = height - 1; row >= 0; --row) {
        const CImVector* line = image->Get() + size_t(row) * size_t(width);
        for (int32_t x = 0; x < width; ++x, at += 4) {
            const uint32_t v = line[x].Get();
            dib[at] = uint8_t(v);
            dib[at + 1] = uint8_t(v >> 8);
            dib[at + 2] = uint8_t(v >> 16);
            dib[at + 3] = uint8_t(v >> 24);
        }
    }
    return platform::SetClipboardDib(std::move(dib));
}

bool ClipboardHasPicture() { return platform::ClipboardHasDib(); }

int32_t DibToImage(const uint8_t* dib, size_t size, CImage*& out)
{
    // Cleared before any check, so on every failure the caller finds null and may delete it
    // without harm.
    out = nullptr;
    if (!dib || size < kDibHeaderBytes)
        return kErrInvalidFormat;
    const uint32_t headerSize = ReadDibLE32(dib);
    const int64_t width = int32_t(ReadDibLE32(dib + 4));
    // The sign carries the row order. Keeping it in 64 bits lets even the lowest 32-bit value be
    // negated without overflow.
    const int64_t rawHeight = int32_t(ReadDibLE32(dib + 8));
    const uint16_t planes = ReadDibLE16(dib + 12);
    const uint16_t bits = ReadDibLE16(dib + 14);
    const uint32_t compression = ReadDibLE32(dib + 16);
    const uint32_t paletteCount = ReadDibLE32(dib + 32);
    const int64_t height = rawHeight < 0 ? -rawHeight : rawHeight;
    if (headerSize < kDibHeaderBytes || headerSize > size || planes != 1 || (bits != 24 && bits != 32) ||
        compression != 0 || paletteCount != 0 || width < 1 || height < 1 || width > kDibLargestSide ||
        height > kDibLargestSide)
        return kErrInvalidFormat;
    const uint64_t bytesPerPixel = bits / 8;
    // Bitmap rows are padded to 4 bytes: 3 pixels of 24 bits take 9 bytes and a stride of 12.
    const uint64_t stride = (uint64_t(width) * bytesPerPixel + 3) & ~uint64_t(3);
    // headerSize was checked against size above, so the subtraction cannot wrap; the side limit
    // keeps the product far inside 64 bits.
    if (stride * uint64_t(height) > uint64_t(size - headerSize))
        return kErrInvalidFormat;
    CSpoolEnv* scratch = HostScratchSpool();
    if (!scratch)
        return kErrOutOfMemory;
    CImParms parms;
    std::unique_ptr<CImage> image(new (std::nothrow)
                                      CImage(CImCreation(scratch, uint32_t(width), uint32_t(height)), parms));
    if (!image || !image->IsValid())
        return kErrOutOfMemory;
    {
        CImNavigator nav(image.get(), nullptr, true, true);
        if (!nav.IsValid())
            return kErrOutOfMemory;
        // Uses the stored header size, not 40, so longer headers are stepped over.
        const uint8_t* pixels = dib + headerSize;
        for (int64_t y = 0; y < height; ++y) {
            // A positive height stores the bottom row first.
            const int64_t source = rawHeight > 0 ? height - 1 - y : y;
            const uint8_t* p = pixels + uint64_t(source) * stride;
            for (int64_t x = 0; x < width; ++x, p += bytesPerPixel)
                *nav.AtAbs(int32_t(x), int32_t(y)) = CImVector(bits == 32 ? p[3] : uint8_t(0), p[2], p[1], p[0]);
        }
    }
    out = image.release();
    return kNoErr;
}

CImage* ImageFromClipboard(HWND window)
{
    // A failed open returns at once, because there is then nothing to close; every path after it
    // reaches the close below.
    if (!platform::OpenClipboard(window))
        return nullptr;
    CImage* image = nullptr;
    if (platform::ClipboardHasDib()) {
        const std::vector<uint8_t> dib = platform::GetClipboardDib();
        if (DibToImage(dib.data(), dib.size(), image) != kNoErr || (image && !image->IsValid())) {
            delete image;
            image = nullptr;
        }
    }
    platform::CloseClipboard();
    return image;
}

int32_t FillExportPicture(C3dHeightField* terrain, CImage* picture, int32_t precision)
{
    if (!terrain || !picture)
        return kErrInvalidParameter;
    C3dHeightField::CMemHolder hold(false, terrain);
    if (!hold.IsHeld())
        return kErrOutOfMemory;
    const int32_t n = terrain->GridSide();
    CHFMemBlock block(terrain->Grid(), n);
    CHFNavigator samples(&block, n);
    CImNavigator nav(picture, nullptr, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    // Both navigators must match n, as the loops index rows and columns without further checks.
    if (nav.TotalX() != n || nav.TotalY() != n || samples.TotalX() != n || samples.TotalY() != n)
        return kErrInvalidParameter;
    for (int32_t i = 0; i < n; ++i) {
        const uint16_t* row = samples.Row(i);
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t v = row[x];
            CImVector pixel;
            // Any precision but 16 takes the grey path. The sample 0xF800 gives pure red (255, 0,
            // 0) at 16 and grey 248 otherwise.
            if (precision == 16)
                pixel = CImVector(uint8_t(0), Widen5(v >> 11), Widen6((v >> 5) & 0x3F), Widen5(v & 0x1F));
            else
                pixel = CImVector(uint8_t(0), uint8_t(v >> 8), uint8_t(v >> 8), uint8_t(v >> 8));
            *nav.AtAbs(x, n - 1 - i) = pixel;
        }
    }
    return kNoErr;
}
