#pragma once
// Photoshop files: CImPhotoShopFile reads the flattened picture of bitmap, grey, indexed and
// RGB files of 1 or 8 bits a channel, raw or run-length (PackBits) compressed; CExPhotoShopFile
// writes 8-bit RGB or RGB-with-alpha files, raw (option 1) or run-length (option 2), with the
// resolution as resource 1005. CRLCompression is the PackBits coder the writers share.
//
// Layout (big-endian): 0 "8BPS", 4 version (2), 6 six zero bytes, 12 channels (2), 14 height
// (4), 18 width (4), 22 bits a channel (2), 24 colour mode (2: 0 bitmap, 1 grey, 2 indexed, 3
// RGB), 26 colour mode data length L (4) and the data (indexed: 256 reds, greens, blues), then
// the image resources' length R (4) and resources ("8BIM", id (2), a padded length-prefixed
// name, data length (4), data padded to even), the layer section's length M (4) and the
// section, the compression (2), and the channel planes one after the other. Run-length data
// begin with a table of 2-byte row lengths, height x channels of them, channel by channel.

#include <cstdint>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kPhotoShopFileType = 0x38425053;  // '8BPS'
constexpr uint32_t kPhotoShopAlternate = 0x3842494D; // '8BIM'
constexpr uint32_t kPhotoShopWrittenData = 68;

// One row coded or decoded with PackBits.
class CRLCompression {
public:
    // The output must hold at least the input's length plus one byte per 128 and one more.
    CRLCompression(const uint8_t* input, uint32_t length, uint8_t* output)
        : input_(input), length_(length), output_(output)
    {
    }
    virtual ~CRLCompression() = default;

    // Codes the input: the output's length.
    uint32_t Compress();
    // Decodes the input until produce bytes are written: false when the input ends first.
    bool Decompress(uint32_t produce);
    uint32_t OutputLength() const { return outputLength_; }
    // The output size a coded row of length bytes may need.
    static uint32_t WorstCase(uint32_t length) { return length + length / 128 + 2; }

private:
    void Literal_(const uint8_t* from, uint32_t count);

    const uint8_t* input_;
    uint32_t length_;
    uint8_t* output_;
    uint32_t outputLength_ = 0;
};

// Unpacks a run-length row of packed bytes into at most width bytes; output beyond width is
// dropped. False when a packet runs past the packed bytes.
bool UnpackPhotoShopRow(const uint8_t* packed, uint32_t packedLength, uint8_t* out, uint32_t width);

class CImPhotoShopFile : public CImFile {
public:
    CImPhotoShopFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImPhotoShopFile() override;

    // 0; 15 when the file did not open; 2 for a damaged or unsupported file; 9 without memory;
    // -36 for a short read.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    int32_t ReadPlaneRow_(int32_t channel, int32_t row, uint8_t* out);

    int64_t fileSize_ = 0;
    int32_t mode_ = 0;
    int32_t channels_ = 0;     // in the file
    int32_t channelsUsed_ = 0; // at most 4
    int32_t compression_ = 0;
    uint32_t modeDataLength_ = 0;
    int64_t dataOffset_ = 0;
    uint8_t palette_[768] = {};
    std::vector<uint8_t> planes_[4];
    std::vector<uint16_t> rowLengths_;
    std::vector<uint32_t> rowOffsets_;
    std::vector<uint8_t> packed_;
};

class CExPhotoShopFile : public CExFile {
public:
    CExPhotoShopFile(const CFileSp& spec, int32_t option);
    ~CExPhotoShopFile() override;

    // Creates the output (CExFile::CreateOutput) with its header; one pass a channel.
    [[nodiscard]] int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi) override;
    // The pass's channel of the row: 0 red, 1 green, 2 blue, 3 alpha.
    [[nodiscard]] int32_t WriteScanLine(const char* row) override;
    // Writes the rows still gathered, and for run-length files the row-length table.
    [[nodiscard]] int32_t Finish() override;

    static CExFile* New(const CFileSp& spec, int32_t option);
    // Names options 1 and 2 (text list 102); 0 past the last.
    static uint8_t OptionName(int32_t option, char* name);

private:
    int32_t Flush_();

    int32_t option_ = 1;
    std::vector<uint8_t> row_;
    std::vector<uint8_t> packed_;
    std::vector<uint8_t> table_;
    std::vector<uint8_t> pending_; // rows not written yet
    uint32_t tableAt_ = 0;
};
