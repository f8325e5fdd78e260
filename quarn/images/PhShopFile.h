#pragma once
// The program's own low-level Photoshop file access, apart from the image library's readers:
// CPhShopFile writes an image as a raw 8-bit RGB Photoshop file and reads such files (raw or
// run-length coded) back plane by plane and in bands of up to 32 rows; and a second TIFF LZW
// decoder that expands one strip into a caller's buffer, its string table held as counted
// byte strings.
//
// Header (big-endian, 26 bytes): '8BPS', version 1, 6 reserved bytes, channels, rows, columns,
// bits per channel, colour mode; then the colour-mode, image-resource and layer sections, each
// a 4-byte length and its bytes; the compression word (0 raw, else run-length); run-length data
// starts with a table of 2-byte row lengths, channels x rows of them, rows channel by channel.

#include <cstdint>
#include <string>
#include <vector>

#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"

class CImage;
class CRLCompression;

namespace qimages {

class CPhShopFile : public CFile {
public:
    static constexpr uint32_t kHeaderSize = 26;
    static constexpr int32_t kBandRows = 32;
    // The largest channel count and side this access reads (Photoshop's own limits).
    static constexpr int32_t kMostChannels = 56;
    static constexpr int32_t kMostSide = 30000;

    CPhShopFile();
    explicit CPhShopFile(const CFileSp& spec);
    ~CPhShopFile() override;

    bool IsValid() const { return valid_ != 0; }
    int32_t Channels() const { return channels_; }
    int32_t Rows() const { return rows_; }
    int32_t Columns() const { return columns_; }
    int32_t Depth() const { return depth_; }
    int32_t Mode() const { return mode_; }
    int32_t Compression() const { return compression_; }
    int64_t DataStart() const { return dataStart_; }

    // Creates the file (type '8BPS', creator '8BIM') with its header and empty sections, sized
    // for its raw planes, and closes it: 0, or the file's code (the file is then deleted).
    [[nodiscard]] int32_t CreateNew(int32_t channels, int32_t rows, int32_t columns, int32_t depth);
    [[nodiscard]] int32_t WriteHeader();
    // Reads the header: 0; 2 for another signature or version, or sizes beyond Photoshop's.
    [[nodiscard]] int32_t ReadHeader();
    [[nodiscard]] int32_t WriteSectionLengths();
    // Once per object: the three section lengths and the compression word; 2 when they lie
    // beyond the file.
    [[nodiscard]] int32_t ReadSectionLengths();
    // The row-length table of run-length data: 0; 9 without memory; 2 when it lies beyond the file.
    [[nodiscard]] int32_t ReadRowLengths();
    // Raw rows [first, first + count) of a channel (count x columns bytes).
    [[nodiscard]] int32_t WritePlaneRows(int32_t first, int32_t channel, int32_t count, const uint8_t* bytes);
    [[nodiscard]] int32_t ReadPlaneRows(int32_t first, int32_t channel, int32_t count, uint8_t* buffer);
    // Rows [first, first + count) of a channel from raw or run-length data, columns bytes each:
    // 0; 2 for rows beyond the image or damaged runs; 9 without memory.
    [[nodiscard]] int32_t ReadChannelRows(int32_t first, int32_t channel, int32_t count, uint8_t* buffer);
    // A band of at most 32 rows as 0xAARRGGBB pixels (columns a row): greyscale, indexed (a
    // 768-byte colour-mode section, else 2) or RGB with channel 3 as alpha when present.
    [[nodiscard]] int32_t ReadBand(int32_t first, int32_t count, uint32_t* pixels);

private:
    int32_t Init_();

    uint8_t valid_ = 0;
    char signature_[4] = {'8', 'B', 'P', 'S'};
    int32_t version_ = 1;
    int32_t channels_ = 0;
    int32_t rows_ = 0;
    int32_t columns_ = 0;
    int32_t depth_ = 8;
    int32_t mode_ = 3;
    uint32_t modeLength_ = 0;
    uint32_t resourcesLength_ = 0;
    uint32_t layerLength_ = 0;
    int32_t compression_ = 0;
    uint8_t sectionsRead_ = 0;
    int64_t afterCompression_ = 0;
    int64_t dataStart_ = 0;
    std::vector<uint16_t> rowLengths_;
    std::vector<int64_t> rowOffsets_; // where each stored row begins
    std::vector<uint8_t> scratch_;    // packed rows of a band, kept and grown
};

// Writes the image as a raw 3-channel 8-bit RGB Photoshop file in bands of 32 rows: 0; 9
// without a navigator; the file's codes.
[[nodiscard]] int32_t WritePhotoShopImage(const CFileSp& spec, CImage* image);

// ---- The second LZW decoder -----------------------------------------------------------------------

// A heap byte string of at most 65535 bytes.
class SCountedBytes {
public:
    SCountedBytes() = default;
    explicit SCountedBytes(const char* text);
    explicit SCountedBytes(uint8_t byte);
    SCountedBytes(const SCountedBytes&) = default;
    SCountedBytes& operator=(const SCountedBytes&) = default;
    // false when the string is full or memory is short.
    bool Append(uint8_t byte);
    bool Append(const SCountedBytes& other);
    uint16_t Length() const { return uint16_t(bytes_.size()); }
    const uint8_t* Bytes() const { return bytes_.data(); }
    void Free() { std::vector<uint8_t>().swap(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

constexpr int32_t kLzwTableSize = 4096;
constexpr int32_t kLzwClear = 256;
constexpr int32_t kLzwEnd = 257;
constexpr int32_t kLzwStringFailure = 100003;

// Entries 0-255 the single bytes, the count 258.
void LzwStringTableInit(std::vector<SCountedBytes>& table, int32_t& count);
// The next code of width bits, most significant bit first, from the byte and bit position
// (both move on); -1 past the data.
int32_t LzwGetCode(const uint8_t* data, uint32_t size, uint32_t& bytePosition, uint32_t& bitPosition, int32_t width);
// Expands one LZW strip into out (at most outSize bytes; more is dropped): the bytes written in
// produced; 0; 2 for a code the table does not hold yet; 100003 when a string cannot be made.
[[nodiscard]] int32_t ExpandLzwStrip(const uint8_t* in, uint32_t inSize, uint8_t* out, uint32_t outSize,
                                     uint32_t& produced);

} // namespace qimages
