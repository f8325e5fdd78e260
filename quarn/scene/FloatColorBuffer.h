#pragma once
// The renderer's floating-point colour buffer: width x height pixels of four floats each, row
// after row, taken from the framework's data pool.

#include <cstddef>
#include <cstdint>

struct SFloatColorBuffer {
    static constexpr uint32_t kChannels = 4;

    float* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;

    SFloatColorBuffer() = default;
    ~SFloatColorBuffer() { Dispose(); }
    SFloatColorBuffer(const SFloatColorBuffer&) = delete;
    SFloatColorBuffer& operator=(const SFloatColorBuffer&) = delete;

    // Sets the size and allocates zeroed pixels, releasing earlier ones; pixels stays null when
    // memory runs out, a side is negative or the byte count does not fit in 32 bits.
    SFloatColorBuffer& Allocate(int32_t w, int32_t h);
    void Dispose();
};

// Frees the pixel array, then the record.
void DeleteFloatColorBuffer(SFloatColorBuffer* buffer);
// The holder takes the new buffer; another, non-null buffer it held is deleted first.
void ReplaceFloatColorBuffer(SFloatColorBuffer* buffer, SFloatColorBuffer*& holder);
// The four floats of pixel (x, y), which lies at element x + y * width.
inline float* FloatPixelAddress(const SFloatColorBuffer& buffer, int32_t x, int32_t y)
{
    return buffer.pixels + (size_t(uint32_t(x)) + size_t(uint32_t(y)) * size_t(uint32_t(buffer.width))) *
                               SFloatColorBuffer::kChannels;
}
