#pragma once
// The persistency record of a stored image: 80 bytes from which the image is rebuilt before
// its pixels are read again. Every number is a big-endian 32-bit word:
//   0 "imge", 4 "iv32", 8 bytes per unit, 12 width, 16 bytes per row, 20 rows,
//   24 logical origin x, 28 y, 32 active top, 36 left, 40 bottom, 44 right, 48 zeros[32]

#include <cstdint>
#include <iosfwd>

struct SImPersistency {
    static constexpr uint32_t kSize = 80;
    // The bytes written; the rest of the record stays zero.
    static constexpr uint32_t kUsed = 48;

    uint32_t bytesPerUnit;   // 4
    uint32_t width;          // pixels per row
    uint32_t bytesPerRow;    // 0 or at least 4 x width
    uint32_t rows;
    int32_t originX;         // logical origin
    int32_t originY;
    int32_t top;             // active area
    int32_t left;
    int32_t bottom;
    int32_t right;

    // Writes the first kUsed bytes.
    void Put(uint8_t* out) const;
    // 2 (invalid format) for fewer than kUsed bytes or other tags.
    static int32_t Get(const uint8_t* in, uint32_t size, SImPersistency& out);
    // 16 (invalid parameter) unless an image can take the geometry: 4 bytes per unit, a
    // width, rows of at least 4 x width bytes, and a block that 32-bit sizes can hold.
    int32_t Check() const;
    // Bytes per row with 0 made up as 4 x width.
    uint64_t RowBytes() const { return bytesPerRow ? bytesPerRow : uint64_t(width) * 4; }
};

std::ostream& operator<<(std::ostream& out, const SImPersistency& record);
