/*
 * Reads, writes and moves runs of bits at any bit offset, and manages the storage behind them.
 * LoadBits and StoreBits handle up to 32 bits through a 64-bit word; CopyBits uses them for the
 * ragged ends of a long run and moves whole bytes in between. The buffer methods count in bits but
 * allocate whole bytes, and the owns flag decides whether memory may be resized and is freed on
 * release.
 */
#include "plugins/terrainsaver/mesh/BitBuffer.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace yqk {

// Gathers just the bytes the field touches, at most five, then shifts and masks. For pos 13 and n
// 6 it starts at byte 1 with shift 5, reads two bytes and keeps six bits.
uint32_t LoadBits(const uint8_t* data, int64_t pos, int n)
{
    uint64_t value = 0;
    const uint8_t* p = data + (pos >> 3);
    const int shift = int(pos & 7);
    const int bytes = (shift + n + 7) >> 3;
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(p[i]) << (8 * i);
    value >>= shift;
    return n >= 32 ? uint32_t(value) : uint32_t(value & ((uint64_t(1) << n) - 1));
}

void StoreBits(uint8_t* data, int64_t pos, uint32_t value, int n)
{
    if (n <= 0)
        return;
    uint8_t* p = data + (pos >> 3);
    const int shift = int(pos & 7);
    // Built in 64 bits because 32 bits at shift 7 reach up to bit 38.
    const uint64_t mask = ((n >= 32 ? uint64_t(0xFFFFFFFF) : (uint64_t(1) << n) - 1)) << shift;
    const uint64_t bits = (uint64_t(value) << shift) & mask;
    const int bytes = (shift + n + 7) >> 3;
    for (int i = 0; i < bytes; ++i) {
        const uint8_t m = uint8_t(mask >> (8 * i));
        p[i] = uint8_t((p[i] & ~m) | uint8_t(bits >> (8 * i)));
    }
}

// Works upwards from the lowest bit, so the ranges may overlap when the destination lies below the
// source, as in EraseBits.
void CopyBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t srcBit, int64_t n)
{
    if (n <= 0)
        return;
    // Bring the destination to a byte boundary.
    const int head = int((8 - (dstBit & 7)) & 7);
    if (head) {
        const int k = n < head ? int(n) : head;
        StoreBits(dst, dstBit, LoadBits(src, srcBit, k), k);
        dstBit += k;
        srcBit += k;
        n -= k;
    }
    uint8_t* d = dst + (dstBit >> 3);
    const uint8_t* s = src + (srcBit >> 3);
    int64_t whole = n >> 3;
    const int shift = int(srcBit & 7);
    if (shift == 0) {
        memmove(d, s, size_t(whole));
    } else {
        // Eight destination bytes take 64 source bits, which span exactly nine source bytes, all
        // of them inside the copied range.
        for (; whole >= 8; whole -= 8, d += 8, s += 8) {
            uint64_t lo;
            memcpy(&lo, s, 8);
            const uint64_t word = (lo >> shift) | (uint64_t(s[8]) << (64 - shift));
            memcpy(d, &word, 8);
        }
        for (; whole > 0; --whole, ++d, ++s)
            *d = uint8_t((s[0] >> shift) | (s[1] << (8 - shift)));
    }
    const int tail = int(n & 7);
    if (tail) {
        const int64_t done = n - tail;
        StoreBits(dst, dstBit + done, LoadBits(src, srcBit + done, tail), tail);
    }
}

void BitBuffer::InitBits(int32_t n)
{
    ReleaseBits();
    const int32_t bytes = int32_t((int64_t(n < 0 ? 0 : n) + 7) >> 3);
    data = static_cast<uint8_t*>(AllocBytes(bytes));
    if (bytes > 0)
        memset(data, 0, size_t(bytes));
    capacity = bytes * 8 > kMaxBits ? int32_t(kMaxBits & ~7) : bytes * 8;
    position = end = 0;
    owns = true;
}

void BitBuffer::AdoptBits(uint8_t* memory, int32_t n)
{
    ReleaseBits();
    data = memory;
    capacity = end = n;
    position = 0;
    owns = false;
}

void BitBuffer::CopyBitsFrom(const BitBuffer& other)
{
    // Copying onto itself would lose position and end, which ReleaseBits clears before they are
    // read.
    if (&other == this)
        return;
    const int32_t bytes = int32_t((int64_t(other.end) + 7) >> 3);
    uint8_t* copy = static_cast<uint8_t*>(AllocBytes(bytes));
    if (bytes > 0)
        memcpy(copy, other.data, size_t(bytes));
    ReleaseBits();
    data = copy;
    capacity = bytes * 8;
    position = other.position;
    end = other.end;
    owns = true;
}

void BitBuffer::ResizeBits(int32_t n)
{
    // A fresh buffer has owns false but null data, so it may still allocate.
    if (!owns && data)
        throw ErrorX("reallocation of read-only memory");
    if (n < 0)
        n = 0;
    const int64_t bytes64 = (int64_t(n) + 7) >> 3;
    // The rounded size counts: n = 2147483641 needs 2^28 bytes, which is 2^31 bits, and is
    // refused.
    if (bytes64 * 8 > kMaxBits)
        throw MemErrorX("unknown", "realloc failed", INT32_MAX);
    const int32_t bytes = int32_t(bytes64);
    const int32_t oldBytes = capacity >> 3;
    data = static_cast<uint8_t*>(ReallocBytes(data, oldBytes, bytes));
    if (bytes > oldBytes)
        memset(data + oldBytes, 0, size_t(bytes - oldBytes));
    owns = true;
    capacity = bytes * 8;
    if (end > capacity)
        end = capacity;
    if (position > capacity)
        position = capacity;
}

void BitBuffer::EraseBits(int32_t pos, int32_t n)
{
    if (pos < 0 || n <= 0 || pos >= end)
        return;
    if (n > end - pos)
        n = end - pos;
    CopyBits(data, pos, data, int64_t(pos) + n, int64_t(end) - pos - n);
    // Offsets inside the removed run fall to its start. With pos 10 and n 4, 8 stays 8, 12 becomes
    // 10 and 20 becomes 16.
    auto moved = [pos, n](int32_t at) { return at < pos ? at : at < pos + n ? pos : at - n; };
    position = moved(position);
    end = moved(end);
}

// Frees owned memory, merely forgets a view, and returns to the empty default state, so it can be
// called repeatedly.
void BitBuffer::ReleaseBits()
{
    if (owns)
        free(data);
    data = nullptr;
    position = capacity = end = 0;
    owns = false;
}

}  // namespace yqk
