#pragma once
// The block compression library "plxcpr" that network rendering loads at run time: two entries
// that stream bytes through the caller's callbacks. Our own library over zlib stands in for it.

#include <cstdint>

extern "C" {

// Takes n bytes of output; answers the count taken (less than n stops the library).
using PlxCprSink = int32_t (*)(void* context, const void* bytes, int32_t n);
// Fills at most n bytes of input; answers the count given, 0 once the input is used up.
using PlxCprSource = int32_t (*)(void* context, void* destination, uint32_t n);

// Compresses length bytes at a given effort and hands the stream to the sink; 1 on success.
using PlxCprCompressBlock = int32_t (*)(PlxCprSink sink, int32_t effort, const void* data, int32_t length,
                                        void* context);
// Expands the stream read from the source, in pieces of at most bufferSize bytes, into the sink;
// 1 on success (the whole stream read and taken).
using PlxCprDecompress = int32_t (*)(PlxCprSource source, PlxCprSink sink, int32_t bufferSize, void* context);
}

// The library's file and entry names.
constexpr const char* kPlxCprLibraryFile = "libplxcpr.so";
constexpr const char* kPlxCprCompressEntry = "CPRCompressBlockPNG";
constexpr const char* kPlxCprDecompressEntry = "CPRDecompressPNG";
