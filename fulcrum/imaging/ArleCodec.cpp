#include "fulcrum/imaging/ArleCodec.h"

#include "fulcrum/core/ResultCodes.h"

#include <algorithm>

namespace ArleCodec {

namespace {

// The bytes of a plane as the encoder sees them: one byte of each pixel, the differences
// computed on the fly so that the pixels are only read.
struct SPlane {
    const uint32_t* pixels;
    uint32_t shift;         // 24 alpha, 16 red, 8 green, 0 blue
    bool difference;        // the channel minus red

    uint8_t operator[](uint32_t i) const
    {
        const uint32_t v = pixels[i];
        const uint8_t channel = uint8_t(v >> shift);
        return difference ? uint8_t(channel - uint8_t(v >> 16)) : channel;
    }
};

// A plane of bytes lying in memory with a stride of 4.
struct SStridedPlane {
    const uint8_t* first;
    uint8_t operator[](uint32_t i) const { return first[size_t(i) * 4]; }
};

template <class Plane>
uint32_t EncodeBytes(const Plane& plane, uint32_t n, uint8_t* out)
{
    uint8_t* const start = out;
    uint32_t p = 0;
    uint32_t remaining = n;
    while (remaining > 0) {
        if (remaining <= 4) {
            *out++ = uint8_t(0x80 + remaining);
            for (uint32_t k = 0; k < remaining; ++k)
                *out++ = plane[p + k];
            break;
        }
        const uint8_t v = plane[p];
        if (plane[p + 1] == v && plane[p + 2] == v) {
            // A run never takes the plane's last byte.
            const uint32_t limit = std::min(remaining - 1, kMaxRun);
            uint32_t count = 3;
            while (count < limit && plane[p + count] == v)
                ++count;
            *out++ = uint8_t(count);
            *out++ = v;
            p += count;
            remaining -= count;
            continue;
        }
        // A literal ends where three equal bytes begin, or at its limit.
        const uint32_t limit = std::min(remaining - 3, kMaxLiteral);
        uint32_t count = 1;
        while (count < limit &&
               !(plane[p + count] == plane[p + count + 1] && plane[p + count] == plane[p + count + 2]))
            ++count;
        *out++ = uint8_t(0x80 + count);
        for (uint32_t k = 0; k < count; ++k)
            *out++ = plane[p + k];
        p += count;
        remaining -= count;
    }
    return uint32_t(out - start);
}

} // namespace

uint32_t MaxBytes(uint64_t n)
{
    const uint64_t bytes = n * 65 / 16 + 16;
    return bytes > UINT32_MAX ? UINT32_MAX : uint32_t(bytes);
}

uint64_t MaxPixels(uint32_t length)
{
    return uint64_t(length / 2) * 127 / 4;
}

uint32_t EncodePlane(const uint8_t* first, uint32_t pixels, uint8_t* out)
{
    return EncodeBytes(SStridedPlane{first}, pixels, out);
}

uint32_t Encode(const uint32_t* pixels, uint32_t count, uint8_t* out)
{
    uint32_t written = 0;
    const SPlane planes[4] = {{pixels, 24, false}, {pixels, 16, false}, {pixels, 8, true}, {pixels, 0, true}};
    for (const SPlane& plane : planes)
        written += EncodeBytes(plane, count, out + written);
    return written;
}

int32_t DecodePlane(const uint8_t*& in, uint32_t& length, uint8_t* first, uint32_t pixels)
{
    uint32_t done = 0;
    while (done < pixels) {
        if (length == 0)
            return kErrInvalidFormat;
        const uint8_t header = *in++;
        --length;
        if (header & 0x80) {
            const uint32_t n = header & 0x7Fu;
            if (n > length || n > pixels - done)
                return kErrInvalidFormat;
            for (uint32_t k = 0; k < n; ++k)
                first[size_t(done + k) * 4] = in[k];
            in += n;
            length -= n;
            done += n;
        } else {
            if (length == 0 || header > pixels - done)
                return kErrInvalidFormat;
            const uint8_t v = *in++;
            --length;
            for (uint32_t k = 0; k < header; ++k)
                first[size_t(done + k) * 4] = v;
            done += header;
        }
    }
    return kNoErr;
}

int32_t Decode(const uint8_t* in, uint32_t length, uint32_t* pixels, uint32_t count)
{
    // An image without rows may have no pixel block at all: nothing to point into.
    if (count == 0)
        return kNoErr;
    // Byte 3 of a little-endian pixel word is alpha, byte 0 blue.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(pixels);
    for (int plane = 3; plane >= 0; --plane) {
        if (int32_t error = DecodePlane(in, length, bytes + plane, count))
            return error;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t v = pixels[i];
        const uint8_t red = uint8_t(v >> 16);
        const uint8_t green = uint8_t(uint8_t(v >> 8) + red);
        const uint8_t blue = uint8_t(uint8_t(v) + red);
        pixels[i] = (v & 0xFFFF0000u) | (uint32_t(green) << 8) | blue;
    }
    return kNoErr;
}

} // namespace ArleCodec
