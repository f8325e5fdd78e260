#pragma once
// TIFF files: CImTiffFile reads the first picture of a file in either byte order, uncompressed
// or LZW-compressed (with or without the horizontal predictor), in strips or tiles, of 8-bit
// grey, 16-bit 5-6-5 colour, 8-bit palette and 8-bit RGB or RGBA pixels. CExTiffFile writes
// uncompressed little-endian RGB or RGBA files in one strip.
//
// The LZW decoding is the library's own: CTiffGetCode reads codes most significant bit first,
// CTiffStringTable keeps every string of the code table whole, CTiffLZWDecode decodes a strip
// or tile and undoes the predictor.
//
// Written file: "II", 42, the directory at 8 with 14 entries (new subfile type, width, height,
// bits per sample at 206, no compression, RGB, one strip at 230, samples, rows per strip,
// strip byte count, x and y resolution at 214 and 222 as dpi x 10000 / 10000, planar 1,
// resolution unit inch), then the rows from the top.

#include <cstdint>
#include <memory>
#include <vector>

#include "imagegate/api/ImFile.h"

constexpr uint32_t kTiffFileType = 0x54494646; // 'TIFF'
constexpr int32_t kTiffMaxSide = 16383;
constexpr int32_t kTiffMaxOffsets = 4096;
constexpr uint32_t kTiffWrittenHeader = 230;

// Reads codes of the current width from compressed bytes; past their end it reads zero bits.
class CTiffGetCode {
public:
    CTiffGetCode(const uint8_t* bytes, uint32_t size) : bytes_(bytes), size_(size) {}
    uint32_t Next(uint32_t width);

private:
    const uint8_t* bytes_;
    uint32_t size_;
    uint32_t byte_ = 0;
    uint32_t bit_ = 0;
};

class CTiffStringTable {
public:
    static constexpr uint32_t kEntries = 4096;
    static constexpr uint32_t kStoreSize = 7369218;

    CTiffStringTable();
    virtual ~CTiffStringTable();
    CTiffStringTable(const CTiffStringTable&) = delete;
    CTiffStringTable& operator=(const CTiffStringTable&) = delete;

    virtual bool IsReady() const { return store_ && lengths_ && offsets_; }
    virtual uint32_t Count() const { return count_; }
    // Entries 0 to 255 the single bytes; the count 258.
    virtual void Reset();
    virtual bool HasCode(uint32_t code) const { return code < count_; }
    // Copies the code's string to out when it fits before end: the bytes written.
    virtual uint32_t WriteString(uint32_t code, uint8_t* out, const uint8_t* end) const;
    // Adds the string of code followed by byte: false when the table or its store is full.
    virtual bool AddString(uint32_t code, uint8_t byte);
    virtual const uint8_t* StringAddress(uint32_t code) const { return store_.get() + offsets_[code]; }
    virtual uint32_t StringOffset(uint32_t code) const { return offsets_[code]; }
    uint32_t Length(uint32_t code) const { return lengths_[code]; }

private:
    std::unique_ptr<uint8_t[]> store_;
    std::unique_ptr<uint16_t[]> lengths_;
    std::unique_ptr<uint32_t[]> offsets_;
    uint32_t count_ = 0;
    uint32_t free_ = 0;
};

class CTiffLZWDecode {
public:
    virtual ~CTiffLZWDecode() = default;
    // Decodes the bytes into out (at most outSize bytes): 0 with the length written; 9 when
    // the table is not ready. Bytes of out past those written are zero where the decoding
    // touched them, else as they were.
    virtual int32_t Decode(const uint8_t* bytes, uint32_t size, uint8_t* out, uint32_t outSize,
                           CTiffStringTable& table, uint32_t& written);
    // In every row, from the second pixel on, each byte gets the byte of the pixel before added.
    virtual void UndoHorizontalPredictor(uint8_t* data, int32_t width, int32_t height, int32_t bytesPerPixel);
};

class CImTiffFile : public CImFile {
public:
    CImTiffFile(const CFileSp& spec, int32_t rowsPerStrip);
    ~CImTiffFile() override;

    // The number of tiles; 0 for a file in strips.
    int32_t GetTotalConvertionSteps() override;
    // 0; 15 when the file did not open or a tag's values cannot be read; 2 for a damaged or
    // unsupported file; 9 without memory.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    // Strips: the next rows. Tiles: the next tile, into a destination holding the whole image.
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;
    // Decoded rows into 32-bit pixels by photometric interpretation and bytes per pixel.
    virtual int32_t ConvertRows(const uint8_t* source, int32_t sourcePitch, uint8_t* destination,
                                int32_t destinationPitch, int32_t photometric, int32_t bytesPerPixel, int32_t rows,
                                int32_t pixels, const uint8_t* red, const uint8_t* green, const uint8_t* blue);
    virtual int32_t FileRowsPerStrip() const { return fileRowsPerStrip_; }
    virtual bool IsCompressed() const { return compression_ != 1; }

    int32_t TileWidth() const { return tileWidth_; }
    int32_t TileLength() const { return tileLength_; }
    int32_t TilesAcross() const;
    int32_t TilesDown() const;
    int32_t TileCount() const { return TilesAcross() * TilesDown(); }

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);

private:
    uint32_t Get16_(const uint8_t* p) const;
    uint32_t Get32_(const uint8_t* p) const;
    int32_t ReadTags_(uint32_t directory);
    int32_t ReadValues_(const uint8_t* entry, std::vector<uint32_t>& values, uint32_t maxCount);
    int32_t LoadStrip_(int32_t strip);
    int32_t ReadTile_(uint8_t* destination, int32_t rowBytes);

    uint8_t bigEndian_ = 0;
    int64_t fileSize_ = 0;
    int32_t compression_ = 0;
    int32_t photometric_ = 0;
    int32_t bytesPerPixel_ = 0;
    int32_t samples_ = 0;
    int32_t predictor_ = 1;
    int32_t fileRowsPerStrip_ = 0;
    int32_t tileWidth_ = 0;
    int32_t tileLength_ = 0;
    int32_t resolutionUnit_ = 2;
    std::vector<uint32_t> stripOffsets_;
    std::vector<uint32_t> stripByteCounts_;
    std::vector<uint32_t> tileOffsets_;
    std::vector<uint32_t> tileByteCounts_;
    uint8_t colourMap_[3][512] = {};
    uint8_t hasColourMap_ = 0;
    std::unique_ptr<CTiffStringTable> table_;
    int32_t tilesDelivered_ = 0;
    // The strip held decoded, and its rows.
    std::vector<uint8_t> strip_;
    std::vector<uint8_t> packed_;
    int32_t stripHeld_ = -1;
    int32_t stripRows_ = 0;
};

class CExTiffFile : public CExFile {
public:
    explicit CExTiffFile(const CFileSp& spec);
    ~CExTiffFile() override;

    // Creates the output (CExFile::CreateOutput) with its 230-byte header: 0, 15 for a
    // side above 65535, the file's codes, 9 without memory.
    [[nodiscard]] int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi) override;
    // 15 before BeginImage, for a null row or once every row is written; -36 for a short write.
    [[nodiscard]] int32_t WriteScanLine(const char* row) override;

    static CExFile* New(const CFileSp& spec, int32_t option);

private:
    std::vector<uint8_t> row_;
};
