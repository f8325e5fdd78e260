#pragma once
// JPEG files through libjpeg: CImJpegFile reads baseline and progressive files of one (grey) or
// three (colour) components, from a file or from a memory block holding a file's bytes;
// CExJpegFile writes colour or one grey channel at four qualities.
//
// The writer's option: bits 0-7 the quality (1 gives 25, 2 gives 50, 4 gives 100, anything
// else 75, with baseline tables); bits 8-15 zero for colour, else one grey channel taken from
// bits 8-11: 0 alpha, 1 red, 2 green, 3 blue.
//
// libjpeg reports fatal errors through a jump back to the operation that called it: the
// reader answers 2 for them, the writer 1.

#include <cstdint>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <jpeglib.h>

#include "imagegate/api/ImFile.h"

class CMemBlock;

constexpr uint32_t kJpegFileType = 0x4A504547; // 'JPEG'
constexpr uint32_t kJpegBufferSize = 4096;

// libjpeg's standard error manager with a way back to the failing operation.
struct SJpegErrorRecord {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    uint8_t failed = 0;
};

class CImJpegFile : public CImFile {
public:
    CImJpegFile(const CFileSp& spec, int32_t rowsPerStrip);
    // Reads the bytes of the block, which must outlive the reader.
    CImJpegFile(CMemBlock* block, int32_t rowsPerStrip);
    ~CImJpegFile() override;

    // 0; 15 without a file or block; 2 for anything libjpeg refuses and for other than one or
    // three components; 9 without memory for the row.
    [[nodiscard]] int32_t Parse(uint8_t infoOnly) override;
    [[nodiscard]] int32_t SkipScanLines(int32_t count) override;
    [[nodiscard]] int32_t ReadScanLines(void* destination, int32_t rowBytes) override;

    static CImFile* New(const CFileSp& spec, int32_t rowsPerStrip, int32_t largestSize);
    static CImFile* NewFromBlock(CMemBlock* block, int32_t rowsPerStrip, int32_t largestSize);

    // The source manager's side: the next bytes of the file or block into the buffer.
    struct SSource {
        jpeg_source_mgr manager;
        CImJpegFile* owner;
        uint8_t startOfData;
        uint8_t buffer[kJpegBufferSize];
    };
    // Fills the source's buffer: the number of bytes got (0 at the end).
    uint32_t FillSource_(SSource& source);

private:
    void Release_();
    // Decodes n rows into out (null: drops them); libjpeg's errors jump out of here.
    void DecodeRows_(uint8_t* out, int32_t rowBytes, int32_t n);

    jpeg_decompress_struct decoder_{};
    SJpegErrorRecord error_;
    SSource source_{};
    uint8_t created_ = 0;
    int32_t components_ = 0;
    std::vector<uint8_t> row_;
    const uint8_t* blockData_ = nullptr;
    uint32_t blockSize_ = 0;
    uint32_t blockAt_ = 0;
    uint8_t fromBlock_ = 0;
};

class CExJpegFile : public CExFile {
public:
    CExJpegFile(const CFileSp& spec, int32_t option);
    // Finishes the data when Finish did not, then closes the file.
    ~CExJpegFile() override;

    // Creates the output (see CExFile::CreateOutput) and starts the compression: 0, the
    // file's code, 1 for a libjpeg error, 9 without memory.
    [[nodiscard]] int32_t BeginImage(int32_t width, int32_t height, uint8_t alpha, float hdpi, float vdpi) override;
    // 15 before BeginImage or for a null row; 1 for a libjpeg error, 15 after an earlier one.
    [[nodiscard]] int32_t WriteScanLine(const char* row) override;
    // Ends the compressed data (every row written): 0; 1 for a libjpeg error (a short write
    // among them); 15 before BeginImage, after an earlier error or a second time.
    [[nodiscard]] int32_t Finish() override;
    virtual float Quality() const { return quality_; }
    virtual void SetQuality(float quality) { quality_ = quality; }
    // The grey channel's byte in a pixel, or -1 for colour.
    int32_t GreyByte() const { return greyByte_; }

    static CExFile* New(const CFileSp& spec, int32_t option);
    // Names options 1 to 4 (text list 101); 0 past the last.
    static uint8_t OptionName(int32_t option, char* name);

    struct SDestination {
        jpeg_destination_mgr manager;
        CExJpegFile* owner;
        JOCTET* buffer;
    };
    // Writes count bytes of the destination's buffer: false when the file took fewer.
    bool WriteOut_(const JOCTET* bytes, uint32_t count);

private:
    jpeg_compress_struct encoder_{};
    SJpegErrorRecord error_;
    SDestination destination_{};
    uint8_t created_ = 0;
    float quality_ = 0.75f;
    int32_t greyByte_ = -1;
    std::vector<uint8_t> row_;
};
