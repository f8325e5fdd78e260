/*
 * Loads an uncompressed BMP file of 16, 24 or 32 bits per pixel into a Picture, row by row in file
 * order. The header is checked first, then the sizes it implies, then the file's real length, so
 * no picture is allocated for a header the file cannot back. A file that fails one of these checks
 * gives null.
 */
#include "plugins/terrainsaver/mesh/BmpFile.h"

#include "plugins/terrainsaver/mesh/Errors.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace yqk {

namespace {

constexpr size_t kBmpHeadersSize = 54;  // 14-byte file header, 40-byte information header

// Built byte by byte, so the little-endian fields read alike on any host and need no alignment.
uint32_t BmpU32_(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t BmpU16_(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

struct BmpHeader_ {
    uint32_t dataOffset;   // +10, bytes from the file start to the pixels
    int32_t width;         // +18
    int32_t height;        // +22, positive: bottom-up
    uint16_t bitCount;     // +28
    uint32_t compression;  // +30, 0 = uncompressed
};

BmpHeader_ ParseBmpHeader_(const uint8_t* h)
{
    return {BmpU32_(h + 10), int32_t(BmpU32_(h + 18)), int32_t(BmpU32_(h + 22)), BmpU16_(h + 28), BmpU32_(h + 30)};
}

struct BmpFileCloser_ {
    void operator()(FILE* f) const { fclose(f); }
};

}  // namespace

std::unique_ptr<Picture> ReadBmpFile(const char* path)
{
    std::unique_ptr<FILE, BmpFileCloser_> file(path ? fopen(path, "rb") : nullptr);
    if (!file)
        return nullptr;
    uint8_t raw[kBmpHeadersSize];
    if (fread(raw, 1, sizeof raw, file.get()) != sizeof raw)
        return nullptr;
    const BmpHeader_ h = ParseBmpHeader_(raw);
    // A negative height marks a top-down file and is refused. Palette images, at 8 bits or fewer,
    // are refused too.
    if (h.bitCount <= 8 || h.bitCount % 8 != 0 || h.bitCount > 32 || h.compression != 0 || h.width <= 0 ||
        h.height <= 0 || h.dataOffset < kBmpHeadersSize)
        return nullptr;

    // Rows are padded to four bytes in the file and stored unpadded.
    const uint64_t bytesPerPixel = h.bitCount / 8;
    const uint64_t rowBytes = uint64_t(h.width) * bytesPerPixel;
    // Five 24-bit pixels take 15 bytes, padded to 16 in the file.
    const uint64_t fileRow = (rowBytes + 3) & ~uint64_t(3);
    const uint64_t limit = uint64_t(std::numeric_limits<int32_t>::max());
    if (rowBytes * uint64_t(h.height) > limit || fileRow * uint64_t(h.height) > limit)
        return nullptr;
    if (fseek(file.get(), 0, SEEK_END) != 0)
        return nullptr;
    const long size = ftell(file.get());
    if (size < 0 || uint64_t(size) < uint64_t(h.dataOffset) + fileRow * uint64_t(h.height))
        return nullptr;
    if (fseek(file.get(), long(h.dataOffset), SEEK_SET) != 0)
        return nullptr;

    std::unique_ptr<Picture> picture;
    try {
        picture = std::make_unique<Picture>(h.width, h.height, int32_t(rowBytes), int32_t(bytesPerPixel));
    } catch (const ErrorX&) {
        return nullptr;
    }
    std::vector<uint8_t> row(static_cast<size_t>(fileRow), 0);
    for (int32_t y = 0; y < h.height; ++y) {
        if (fread(row.data(), 1, row.size(), file.get()) != row.size())
            return nullptr;
        // The padding is read with the row but not copied.
        std::memcpy(picture->Row(y), row.data(), size_t(rowBytes));
    }
    // BMP stores 24-bit pixels blue first; bytes 0 and 2 change places to put red first. Other
    // depths keep the file's order.
    if (bytesPerPixel == 3)
        picture->SwapBytes(0, 2);
    return picture;
}

}  // namespace yqk
