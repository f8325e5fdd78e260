// The raw bit buffer: a growable array of bits (data, position, capacity, end, owns), also the
// first fields of every bit stream, and the bit copies that bit streams are built from. Bit k of a
// buffer is bit k mod 8 of byte k div 8, the least significant bit first.
#pragma once

#include <cstdint>

namespace yqk {

// Copies n bits from src at bit srcBit to dst at bit dstBit. Touches only the bytes that hold
// those bits, on both sides; the other bits of the destination's first and last bytes are kept.
void CopyBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t srcBit, int64_t n);

// The n (0..32) bits at bit pos, least significant first.
uint32_t LoadBits(const uint8_t* data, int64_t pos, int n);
void StoreBits(uint8_t* data, int64_t pos, uint32_t value, int n);

struct BitBuffer {
    uint8_t* data = nullptr;
    int32_t position = 0;  // bits
    int32_t capacity = 0;  // bits, a multiple of 8
    int32_t end = 0;       // bits of valid data
    bool owns = false;

    BitBuffer() = default;
    BitBuffer(const BitBuffer&) = delete;
    BitBuffer& operator=(const BitBuffer&) = delete;
    ~BitBuffer() { ReleaseBits(); }

    // Owned room for n bits, position and end 0.
    void InitBits(int32_t n);
    // A view of caller memory of n bits: not owned, capacity and end n, position 0.
    void AdoptBits(uint8_t* memory, int32_t n);
    // Exactly other's end bits (whole bytes), with its position and end.
    void CopyBitsFrom(const BitBuffer& other);
    // Resizes to n bits (whole bytes); end is clipped. A view throws "reallocation of read-only memory".
    void ResizeBits(int32_t n);
    // Removes n bits at pos; the bits after them move down.
    void EraseBits(int32_t pos, int32_t n);
    void ReleaseBits();
};

// Capacities and positions are 32-bit signed bit counts: nothing may reach 2^31 bits.
constexpr int64_t kMaxBits = INT32_MAX;

}  // namespace yqk
