#pragma once
// ICompression, the reference-counted block compressor that network transfers share, and
// CPNGCompression, which binds the outside library "plxcpr" at run time and frames its output.
//
// A compressed block, all three header words 32-bit big-endian:
//   offset size  field
//      0     4   total length of the block, header included (compressed stream + 12)
//      4     4   block format, always 1
//      8     4   length of the uncompressed data
//     12   ...   the library's compressed stream
// Buffers handed out by CompressBlock and DecompressBlock belong to the caller, who frees them
// with delete[] (they are uint8_t arrays).

#include "platform/plxcpr/PlxCpr.h"

#include <cstdint>
#include <string>

constexpr uint32_t kCompressedBlockHeaderSize = 12;
constexpr uint32_t kCompressedBlockFormat = 1;

class ICompression {
public:
    virtual ~ICompression() = default;
    virtual int32_t Retain() = 0;
    // Destroys the object when the count reaches 0 (and answers 0).
    virtual int32_t Release() = 0;
    // Reads *length input bytes (not changed); 0 with a new block and its total length, 1 on any
    // failure (then *block is null and *blockLength 0 once the arguments passed their checks).
    virtual int32_t CompressBlock(const void* data, int32_t* length, void** block, int32_t* blockLength) = 0;
    // 0 with a new buffer of the header's uncompressed length, 1 on any failure. The block must
    // hold as many bytes as its header's total says.
    virtual int32_t DecompressBlock(const void* block, void** data, int32_t* length) = 0;
};

// The three header words of a compressed block.
struct SCompressedBlockHeader {
    uint32_t total = 0;        // block length, header included
    uint32_t format = 0;       // kCompressedBlockFormat
    uint32_t uncompressed = 0; // length of the data
};
SCompressedBlockHeader ReadCompressedBlockHeader(const uint8_t* block);

// The context both library callbacks receive.
struct SBlockStream {
    const uint8_t* input = nullptr;
    int32_t inputLength = 0;
    int32_t readPosition = 0;
    uint8_t* output = nullptr;
    int32_t outputCapacity = 0;
    int32_t written = 0;
};

class CPNGCompression final : public ICompression {
public:
    // libraryPath empty: the library file in the program's folder, else by the system's search.
    explicit CPNGCompression(std::string libraryPath = std::string());
    ~CPNGCompression() override;
    CPNGCompression(const CPNGCompression&) = delete;
    CPNGCompression& operator=(const CPNGCompression&) = delete;

    int32_t Retain() override;
    int32_t Release() override;
    int32_t CompressBlock(const void* data, int32_t* length, void** block, int32_t* blockLength) override;
    int32_t DecompressBlock(const void* block, void** data, int32_t* length) override;

    bool BindLibrary();
    void UnbindLibrary();
    bool IsBound() const { return library_ && compress_ && decompress_; }

private:
    int32_t references_ = 0;
    PlxCprCompressBlock compress_ = nullptr;
    PlxCprDecompress decompress_ = nullptr;
    void* library_ = nullptr;
    std::string libraryPath_;
};

// A bound compressor retained once, or null when the library or an entry is missing.
ICompression* CreatePNGCompression(const std::string& libraryPath = std::string());

// The library callbacks: the sink refuses output beyond the stream's capacity.
int32_t BlockSink(void* context, const void* bytes, int32_t n);
int32_t BlockSource(void* context, void* destination, uint32_t n);
