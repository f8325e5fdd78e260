#pragma once
// BMP files: CImBitmapFile reads Windows (40-byte header) and OS/2 core (12-byte header)
// bitmaps of 1, 4, 8, 16, 24 and 32 bits, also inside OS/2 bitmap arrays ("BA"); CExBitmapFile
// writes uncompressed 32-bit bitmaps.
//
// File layout (little-endian), offsets from the start of the bitmap:
//   0   2  "BM"
//   2   4  file size
//   10  4  offset of the pixel rows
//   14  4  header length: 40 (Windows) or 12 (core)
//   Windows header: 18 width (4), 22 height (4, positive: rows bottom-up), 26 planes (2),
//     28 bit count (2), 30 compression (4, 0 only), 34 image size (4), 38 and 42 pixels per
//     metre (4 each), 46 colours used (4), 50 important colours (4)
//   core header: 18 width (2), 20 height (2), 22 planes (2), 24 bit count (2)
// The colour table follows the header (4-byte entries blue, green, red, 0; 3-byte in core
// files). Rows are bottom-up, each padded to 4 bytes. An OS/2 array is a chain of 14-byte "BA"
// headers whose bytes 6-9 give the next header; the bitmap follows the last one.

#include <cstdint>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kBitmapFileType = 0x424D5020; // 'BMP '
constexpr int32_t kBitmapMaxSide = 64000;
constexpr uint32_t kBitmapWrittenHeader = 54;

class CImBitmapFile : public CImFile {
public:
    CImBitmapFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImBitmapFile() override;

    // 0; 15 when the file did not open; 2 for a damaged header; -36 for a short read.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    int32_t ReadHeader_(uint32_t& start);

    int64_t fileSize_ = 0;
    int64_t dataOffset_ = 0;
    int32_t bitCount_ = 0;
    int64_t fileRowBytes_ = 0;
    std::vector<uint8_t> strip_;
    uint8_t colours_[1024] = {};
};

class CExBitmapFile : public CExFile {
public:
    explicit CExBitmapFile(const CFileSp& spec);
    ~CExBitmapFile() override;

    // Creates the output (CExFile::CreateOutput) with its header and full length.
    [[nodiscard]] int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi) override;
    // The first row given becomes the last row of the file. Rows are written a block at a time;
    // the file is complete once the last row is given.
    [[nodiscard]] int32_t WriteScanLine(const char* row) override;

    static CExFile* New(const CFileSp& spec, int32_t option);

private:
    std::vector<uint8_t> row_; // a block of rows
    uint32_t rowLength_ = 0;
    int32_t blockRows_ = 1;
    int32_t blockFirst_ = 0; // the first row of the block being gathered
};
