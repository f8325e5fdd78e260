#pragma once
// Targa files: CImTargaFile reads colour-mapped, true-colour and grey pictures, uncompressed or
// run-length encoded, of 8, 16, 24 or 32 bits a pixel. There is no Targa writer.
//
// Header (18 bytes, little-endian):
//   0  identification length      1  colour map type (1: a table follows)
//   2  image type: 1, 2, 3 uncompressed mapped, true colour, grey; 9, 10, 11 run-length
//   3  first table entry (2)      5  table length (2)      7  table entry size: 15, 16, 24, 32
//   12 width (2)   14 height (2)  16 bits a pixel          17 descriptor: bits 4-5 = 0,1 top-down
// The table follows the identification, the pixels follow the table. A run-length packet's
// header h gives (h & 127) + 1 pixels: one pixel repeated when bit 7 is set, else that many.
// Packets may cross row ends; the parse indexes where every row begins.

#include <cstdint>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kTargaFileType = 0x54504943; // 'TPIC'

class CImTargaFile : public CImFile {
public:
    CImTargaFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImTargaFile() override;

    // 0; 15 when the file did not open, for other depths and for a row that cannot be
    // indexed; 2 for other image types and colour tables; 9 without memory; read errors.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    // 15 for a run-length row whose packets give more pixels than the width.
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    int32_t IndexRows_();
    int32_t ReadRow_(int32_t fileRow, uint8_t* out);

    uint8_t header_[18] = {};
    int32_t bytesPerPixel_ = 0;
    int64_t dataOffset_ = 0;
    int64_t fileSize_ = 0;
    uint8_t topDown_ = 0;
    uint8_t runLength_ = 0;
    uint8_t grey_ = 0;
    std::vector<uint8_t> colours_; // 256 entries of blue, green, red
    std::vector<uint32_t> rowStarts_;
    std::vector<uint8_t> packed_;   // one row as stored
    std::vector<uint8_t> unpacked_; // one row of pixels as stored
};
