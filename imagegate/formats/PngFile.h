#pragma once
// PNG files through libpng: CImPNGFile reads palette and low-depth grey pictures expanded to
// 8 bits. An interlaced picture is decoded whole when it is parsed and its rows are handed out
// from that copy; a plain one is decoded row by row as its rows are asked for, straight into
// the destination where the layout allows. An info-only parse decodes nothing. There is no PNG
// writer.
//
// Rows are converted by the channels libpng delivers: grey, grey and alpha, RGB, RGB and
// alpha (a transparency chunk gives palette and grey pictures an alpha channel). Sixteen-bit
// colour rows are refused with 15; sixteen-bit grey rows give their high bytes.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kPngFileType = 0x504E4766; // 'PNGf'
// The largest decoded picture the reader holds; larger ones are refused as out of memory.
constexpr uint64_t kPngMaxDecodedBytes = uint64_t(1) << 30;

class CImPNGFile : public CImFile {
public:
    CImPNGFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImPNGFile() override;

    // 0, also when libpng refuses the file (the reader then stays unparsed, with no size); 15
    // when the file did not open; 2 for depths other than 8 and 16 or an unknown colour type;
    // 9 without memory for the picture.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    // 15 out of order, for 16-bit colour and for rows libpng cannot decode (a file cut short).
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    int32_t Decode_();
    // Decodes n rows from the file into out (null: drops them); libpng's errors jump out.
    void DecodeRows_(uint8_t* out, int32_t rowBytes, int32_t n);
    void ConvertRow_(const uint8_t* in, uint8_t* out) const;
    void Release_();

    void* png_ = nullptr;  // libpng's read record
    void* info_ = nullptr; // and its information record
    uint8_t failed_ = 0;
    std::vector<uint8_t> row_;
    std::FILE* stream_ = nullptr;
    std::unique_ptr<uint8_t[]> picture_;
    std::vector<uint8_t> palette_;
    size_t rowLength_ = 0;
    int32_t bitDepth_ = 0;
    int32_t colourType_ = 0;
    int32_t channels_ = 0;
    int32_t interlace_ = 0;
};
