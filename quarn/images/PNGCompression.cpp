/*
 * Wraps the outside library's compressed stream in a 12-byte header and turns such blocks back
 * into data. CreatePNGCompression binds the library's two entries first, and both block methods
 * answer 1 while either is absent. The library passes bytes through BlockSink and, when expanding,
 * BlockSource; both work on one SBlockStream that lives on the stack for a single call. Working
 * buffers sit in a unique_ptr, so a failed call frees them and only success hands memory to the
 * caller.
 */
#include "quarn/images/PNGCompression.h"

#include "fulcrum/core/ByteFlip.h"
#include "platform/SystemInfo.h"

#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <new>

SCompressedBlockHeader ReadCompressedBlockHeader(const uint8_t* block)
{
    return {GetBig32(block), GetBig32(block + 4), GetBig32(block + 8)};
}

// ---- Callbacks --------------------------------------------------------------------------------

int32_t BlockSink(void* context, const void* bytes, int32_t n)
{
    auto* stream = static_cast<SBlockStream*>(context);
    // Output beyond the capacity is refused: the library then stops with a failure.
    if (n < 0 || n > stream->outputCapacity - stream->written)
        return 0;
    // The check above keeps written at or below outputCapacity, so its subtraction cannot go
    // negative on the next call. With a capacity of 512 and 500 written, 12 more bytes fit and 13
    // are refused.
    std::memcpy(stream->output + stream->written, bytes, size_t(n));
    stream->written += n;
    return n;
}

// Hands out the next input bytes and moves readPosition on. A request past the end is cut to what
// is left: with 90 of 100 bytes read, a request for 4096 gives 10 and the next one gives 0.
int32_t BlockSource(void* context, void* destination, uint32_t n)
{
    auto* stream = static_cast<SBlockStream*>(context);
    const uint32_t left = uint32_t(stream->inputLength - stream->readPosition);
    if (n > left)
        n = left;
    std::memcpy(destination, stream->input + stream->readPosition, n);
    stream->readPosition += int32_t(n);
    return int32_t(n);
}

// ---- Object and library -----------------------------------------------------------------------

CPNGCompression::CPNGCompression(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

CPNGCompression::~CPNGCompression()
{
    UnbindLibrary();
}

int32_t CPNGCompression::Retain()
{
    return ++references_;
}

int32_t CPNGCompression::Release()
{
    if (--references_ > 0)
        return references_;
    // The count starts at 0, so an object needs a Retain before its first Release. No member may
    // be touched after this line, hence the literal 0 below.
    delete this;
    return 0;
}

bool CPNGCompression::BindLibrary()
{
    if (library_)
        return true;
    if (!libraryPath_.empty()) {
        // A given path is the only place tried. RTLD_NOW resolves the library's symbols while
        // loading, so an unresolved one fails here and not in the middle of a call.
        library_ = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    } else {
        // The program's folder first, as the system's default search would look there.
        const std::string beside = platform::ProgramFolder() + kPlxCprLibraryFile;
        library_ = dlopen(beside.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_)
            library_ = dlopen(kPlxCprLibraryFile, RTLD_NOW | RTLD_LOCAL);
    }
    if (!library_)
        return false;
    compress_ = reinterpret_cast<PlxCprCompressBlock>(dlsym(library_, kPlxCprCompressEntry));
    if (!compress_)
        return false;
    decompress_ = reinterpret_cast<PlxCprDecompress>(dlsym(library_, kPlxCprDecompressEntry));
    return decompress_ != nullptr;
}

void CPNGCompression::UnbindLibrary()
{
    if (library_)
        dlclose(library_);
    // Clearing the pointers leaves a second call nothing to close: after a failed bind
    // CreatePNGCompression unbinds, and the destructor then does so again.
    library_ = nullptr;
    compress_ = nullptr;
    decompress_ = nullptr;
}

ICompression* CreatePNGCompression(const std::string& libraryPath)
{
    auto* compressor = new (std::nothrow) CPNGCompression(libraryPath);
    if (!compressor)
        return nullptr;
    compressor->Retain();
    if (!compressor->BindLibrary()) {
        compressor->UnbindLibrary();
        compressor->Release();
        return nullptr;
    }
    return compressor;
}

// ---- Compress and expand ----------------------------------------------------------------------

int32_t CPNGCompression::CompressBlock(const void* data, int32_t* length, void** block, int32_t* blockLength)
{
    if (!IsBound() || !data || !block || !length || !blockLength || *length == 0)
        return 1;
    *block = nullptr;
    *blockLength = 0;
    const uint32_t inputLength = uint32_t(*length);
    // Leaves room for data that grows when compressed: 500 bytes give 512.5, cut to 512. If the
    // stream needs more, BlockSink refuses it and the whole call answers 1.
    const double capacity = double(inputLength) * 1.001 + 12.0;
    // The block's length must fit its 32-bit header word.
    if (*length < 0 || capacity > double(INT32_MAX - kCompressedBlockHeaderSize))
        return 1;
    std::unique_ptr<uint8_t[]> scratch(new (std::nothrow) uint8_t[size_t(capacity)]);
    if (!scratch)
        return 1;
    SBlockStream stream;
    stream.input = static_cast<const uint8_t*>(data);
    stream.inputLength = *length;
    stream.output = scratch.get();
    stream.outputCapacity = int32_t(capacity);
    if (compress_(BlockSink, 2, data, *length, &stream) != 1)
        return 1;
    // The stream's length is known only now, so header and stream are joined in a second buffer. A
    // 300-byte stream from 500 input bytes gives the words 312, 1 and 500.
    const uint32_t total = uint32_t(stream.written) + kCompressedBlockHeaderSize;
    auto* framed = new (std::nothrow) uint8_t[total];
    if (!framed)
        return 1;
    PutBig32(framed, total);
    PutBig32(framed + 4, kCompressedBlockFormat);
    PutBig32(framed + 8, inputLength);
    std::memcpy(framed + kCompressedBlockHeaderSize, scratch.get(), size_t(stream.written));
    *block = framed;
    *blockLength = int32_t(total);
    return 0;
}

int32_t CPNGCompression::DecompressBlock(const void* block, void** data, int32_t* length)
{
    if (!IsBound() || !block || !data || !length)
        return 1;
    const auto* bytes = static_cast<const uint8_t*>(block);
    const SCompressedBlockHeader header = ReadCompressedBlockHeader(bytes);
    // A total below the header's own size or beyond 32-bit lengths is no block.
    if (header.format != kCompressedBlockFormat || header.total < kCompressedBlockHeaderSize ||
        header.total > uint32_t(INT32_MAX) || header.uncompressed > uint32_t(INT32_MAX))
        return 1;
    // An uncompressed length of 0 still allocates one byte, while *length reports 0.
    std::unique_ptr<uint8_t[]> output(new (std::nothrow) uint8_t[header.uncompressed ? header.uncompressed : 1]);
    if (!output)
        return 1;
    SBlockStream stream;
    stream.input = bytes + kCompressedBlockHeaderSize;
    stream.inputLength = int32_t(header.total - kCompressedBlockHeaderSize);
    stream.output = output.get();
    stream.outputCapacity = int32_t(header.uncompressed);
    // A stream that expands to fewer bytes than its header says would hand out bytes never
    // written: that block is refused like a damaged one.
    if (decompress_(BlockSource, BlockSink, 4096, &stream) != 1 || uint32_t(stream.written) != header.uncompressed)
        return 1;
    *data = output.release();
    *length = int32_t(header.uncompressed);
    return 0;
}
