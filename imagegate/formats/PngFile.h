#pragma once
// PNG files through libpng: CImPNGFile decodes the whole picture when it is parsed (palette
// and low-depth grey pictures expanded to 8 bits, interlaced ones put together) and hands out
// rows from that copy. There is no PNG writer.
//
// Rows are converted by the channels libpng delivers: grey, grey and alpha, RGB, RGB and
// alpha (a transparency chunk gives palette and grey pictures an alpha channel). Sixteen-bit
// colour rows are refused with 15; sixteen-bit grey rows give their high bytes.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kPngFileType = 0x504E4766; // 'PNGf'
// The largest decoded picture the reader holds; larger ones are refused as out of memory.
constexpr uint64_t kPngMaxDecodedBytes = uint64_t(1) << 30;

class CImPNGFile : public CImFile {
public:
    CImPNGFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImPNGFile() override;

    // 0, also when libpng refuses the file (the reader then stays unparsed); 15 when the file
    // did not open; 2 for depths other than 8 and 16 or an unknown colour type; 9 without
    // memory for the picture.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    int32_t Decode_(void* png, void* info);
    void Close_();

    std::FILE* stream_ = nullptr;
    std::vector<uint8_t> picture_;
    std::vector<uint8_t> palette_;
    size_t rowLength_ = 0;
    int32_t bitDepth_ = 0;
    int32_t colourType_ = 0;
    int32_t channels_ = 0;
    int32_t interlace_ = 0;
};
