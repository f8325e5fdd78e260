#include "fulcrum/core/Stream.h"

#include "fulcrum/core/ResultCodes.h"

#include <bit>
#include <cstring>

namespace {

void StreamPut32(uint8_t* b, uint32_t v)
{
    b[0] = uint8_t(v >> 24), b[1] = uint8_t(v >> 16), b[2] = uint8_t(v >> 8), b[3] = uint8_t(v);
}

} // namespace

int32_t CStream::ConstructErr() const
{
    if (valid_)
        return 0;
    return constructErr_ ? constructErr_ : kErrFailedCreation;
}

template <class U>
int32_t CStream::ReadBE_(U& v)
{
    uint8_t b[sizeof(U)];
    if (Keep_(ReadBytes(sizeof b, b)) == 0) {
        U r = 0;
        for (uint8_t byte : b)
            r = U(r << 8 | byte);
        v = r;
    }
    return err_;
}

int32_t CStream::Read16(uint16_t& v) { return ReadBE_(v); }
int32_t CStream::Read32(uint32_t& v) { return ReadBE_(v); }

int32_t CStream::Read16(int16_t& v)
{
    uint16_t u = 0;
    if (ReadBE_(u) == 0)
        v = int16_t(u);
    return err_;
}

int32_t CStream::Read32(int32_t& v)
{
    uint32_t u = 0;
    if (ReadBE_(u) == 0)
        v = int32_t(u);
    return err_;
}

int32_t CStream::ReadReal(float& v)
{
    uint32_t u = 0;
    if (ReadBE_(u) == 0)
        v = std::bit_cast<float>(u);
    return err_;
}

int32_t CStream::Write16(int16_t v)
{
    const uint8_t b[2] = {uint8_t(uint16_t(v) >> 8), uint8_t(v)};
    return WriteBytes(2, b);
}

int32_t CStream::Write32(int32_t v)
{
    uint8_t b[4];
    StreamPut32(b, uint32_t(v));
    return WriteBytes(4, b);
}

int32_t CStream::WriteReal(float v)
{
    uint8_t b[4];
    StreamPut32(b, std::bit_cast<uint32_t>(v));
    return WriteBytes(4, b);
}

int32_t CStream::WriteString(const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    // A count taken modulo 65,536 would leave characters that a reader takes for the next
    // value.
    if (length > 0xFFFF)
        return Keep_(kErrInvalidSize);
    if (Keep_(Write16(int16_t(uint16_t(length)))) != 0)
        return err_;
    return Keep_(WriteBytes(uint32_t(length), text));
}

int32_t CStream::ReadString(char* buffer, uint16_t bufferSize, bool truncate)
{
    if (!buffer)
        bufferSize = 0;
    if (bufferSize > 0)
        buffer[0] = 0;
    uint16_t length = 0;
    if (Read16(length) != 0)
        return err_;
    uint32_t keep = length, rest = 0;
    if (length >= bufferSize) {
        if (!truncate)
            return kErrEndOfFile;
        // An empty buffer holds nothing, not even the terminating zero.
        keep = bufferSize > 0 ? bufferSize - 1u : 0u;
        rest = length - keep;
    }
    if (keep > 0 && Keep_(ReadBytes(keep, buffer)) != 0)
        return err_;
    if (bufferSize > 0)
        buffer[keep] = 0;
    return Keep_(rest > 0 ? SkipBytes(rest) : 0);
}
