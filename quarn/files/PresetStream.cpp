/*
 * Moves integers, doubles and byte runs between memory and an open file. The typed calls convert a
 * local copy and pass it to WriteBytes or ReadBytes, which alone touch the file and throw. The
 * swaps are unconditional, so the big-endian layout rests on a little-endian host.
 */
#include "quarn/files/PresetStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "fulcrum/core/File.h"

// The count starts at 0; this Retain makes it 1, so one Release by the caller deletes the stream.
CPStream* NewPStream()
{
    auto* stream = new (std::nothrow) CPStream;
    if (stream)
        stream->Retain();
    return stream;
}

void CPStream::SwapLong(void* p)
{
    // 0x01020304 lies in memory as 04 03 02 01 and becomes 01 02 03 04.
    auto* b = static_cast<unsigned char*>(p);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
}

void CPStream::SwapDouble(void* p)
{
    auto* b = static_cast<unsigned char*>(p);
    for (int i = 0; i < 4; ++i)
        std::swap(b[i], b[7 - i]);
}

uint32_t CPStream::WriteBytes(const char* data, uint32_t count)
{
    uint32_t n = count;
    try {
        if (!file_ || file_->Write(n, data) != kNoErr)
            throw StreamExceptions::CWrite_Error();
    } catch (const StreamExceptions::CWrite_Error&) {
        throw;
    } catch (...) {
        throw StreamExceptions::CWrite_Error();
    }
    return n;
}

uint32_t CPStream::ReadBytes(char* data, uint32_t count)
{
    uint32_t n = count;
    try {
        if (!file_ || count == 0 || file_->Read(n, data, 1) != kNoErr)
            throw StreamExceptions::CRead_Error();
    } catch (const StreamExceptions::CRead_Error&) {
        throw;
    } catch (...) {
        // Whatever else the file throws becomes a read error, so callers meet one type.
        throw StreamExceptions::CRead_Error();
    }
    // A value cut by the end of the file is a damaged file, not a value.
    if (n != count)
        throw StreamExceptions::CRead_Error();
    return n;
}

uint32_t CPStream::WriteLong(const int32_t* value)
{
    int32_t copy = *value;
    SwapLong(&copy);
    char bytes[4];
    std::memcpy(bytes, &copy, 4);
    WriteBytes(bytes, 4);
    return 4;
}

uint32_t CPStream::ReadLong(int32_t* value)
{
    char bytes[4];
    ReadBytes(bytes, 4);
    SwapLong(bytes);
    // Stored last: a read that throws leaves the caller's value unchanged.
    std::memcpy(value, bytes, 4);
    return 4;
}

uint32_t CPStream::WriteDouble(const double* value)
{
    char bytes[8];
    std::memcpy(bytes, value, 8);
    SwapDouble(bytes);
    WriteBytes(bytes, 8);
    return 8;
}

uint32_t CPStream::ReadDouble(double* value)
{
    char bytes[8];
    ReadBytes(bytes, 8);
    SwapDouble(bytes);
    std::memcpy(value, bytes, 8);
    return 8;
}
