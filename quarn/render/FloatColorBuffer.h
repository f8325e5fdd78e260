#pragma once
// The renderer's floating-point colour buffer: width x height pixels of four floats each, row
// after row, taken from the framework's data pool.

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
