// The bit streams: BitStream with the library's integer, bounded-index and string encodings,
// MemBitStream (in memory), NullBitStream (keeps nothing), IOBitStream (a buffer in front of a byte
// source or sink) and StdIOBitStream (over standard file streams). All errors are BitStreamX with
// where "BitStream", except ReadString's (ErrorX, where "ReadString") and buffer allocation's.
#pragma once

#include "plugins/terrainsaver/mesh/BitBuffer.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <iosfwd>

namespace yqk {

// The bit length of v as WriteInt codes it: 0 for 0, else 1 + the index of the highest set bit.
int BitLength(uint32_t v);
// The number of bits WriteBounded(v, n) writes.
int BoundedCost(int v, int n);

class BitStream : protected BitBuffer {
public:
    enum Mode : int32_t { kRead = 10, kWrite = 11, kIdle = 12 };
    static constexpr int32_t kUnlimited = INT32_MAX;

    // An owned buffer of size + 1 bytes (size below 8 counts as 8), idle.
    explicit BitStream(int32_t size = 8);
    BitStream(const BitStream&) = delete;
    BitStream& operator=(const BitStream&) = delete;
    virtual ~BitStream();

    // Makes room for writing n bits at the position.
    virtual void Overflow(int32_t n);
    // Makes n bits readable at the position.
    virtual void Underflow(int32_t n);
    virtual void Reset(int32_t mode);
    // Passes complete bytes to the sink, if the stream has one.
    virtual void Flush() {}

    // ---- encodings
    // The n (0..32) low bits of v, least significant first.
    void WriteBits(uint32_t v, int n)
    {
        // An owned buffer has a byte of slack past its capacity: with 64 bits of room left, the
        // eight bytes from the position's byte lie inside it and take the bits in one word.
        if constexpr (std::endian::native == std::endian::little) {
            if (n > 0 && owns && int64_t(position) + 64 <= capacity) {
                uint8_t* p = data + (position >> 3);
                const int shift = position & 7;
                const uint64_t mask = (n >= 32 ? uint64_t(0xFFFFFFFF) : (uint64_t(1) << n) - 1) << shift;
                uint64_t word;
                std::memcpy(&word, p, 8);
                word = (word & ~mask) | ((uint64_t(v) << shift) & mask);
                std::memcpy(p, &word, 8);
                position += n;
                return;
            }
        }
        WriteBitsSlow_(v, n);
    }
    uint32_t ReadBits(int n);
    void WriteBit(uint32_t b) { WriteBits(b & 1, 1); }
    uint32_t ReadBit() { return ReadBits(1); }
    void Write5(uint32_t v) { WriteBits(v, 5); }
    void Write32(uint32_t v) { WriteBits(v, 32); }
    uint32_t Read32() { return ReadBits(32); }
    void WriteInt(int32_t v);
    int32_t ReadInt();
    void WriteShortInt(int32_t v);
    int32_t ReadShortInt();
    void WriteSignedInt(int32_t v);
    int32_t ReadSignedInt();
    void WriteBounded(int v, int n);
    int ReadBounded(int n);
    void WriteString(const char* s, bool align);
    // Reads a text written by WriteString into dst (with its terminating zero).
    void ReadString(CharArray& dst, bool align);
    void WriteFloat(float f);
    float ReadFloat();

    // ---- blocks and positions
    void Put(const uint8_t* src, int64_t srcBit, int64_t n);
    void Get(uint8_t* dst, int64_t dstBit, int64_t n);
    void Skip(int64_t n);
    void Align();
    void Reserve(int32_t n);
    uint8_t* Provide(int32_t k);
    void EnsureBytes(int32_t k);
    void SetBufferBytes(int32_t k);
    // Overwrites n bits at absolute position pos, which must still be in the buffer.
    void PatchBits(int64_t pos, uint32_t v, int n);

    // ---- state
    int32_t Mode() const { return mode_; }
    int32_t Position() const { return position; }
    int64_t AbsolutePosition() const { return int64_t(offset_) + position; }
    int32_t Capacity() const { return capacity; }
    int32_t End() const { return end; }
    int32_t Offset() const { return offset_; }
    int32_t Limit() const { return limit_; }
    bool Owns() const { return owns; }
    const uint8_t* Data() const { return data; }
    bool Hold() const { return hold_; }
    void SetHold(bool hold) { hold_ = hold; }
    bool Blocking() const { return blocking_; }
    void SetBlocking(bool blocking) { blocking_ = blocking; }
    // The bits the stream may still deliver: limit - offset - position.
    int64_t BitsLeft() const { return int64_t(limit_) - offset_ - position; }

protected:
    void WriteBitsSlow_(uint32_t v, int n);
    // Grows an owned buffer to `bytes` (never below the position); a view throws.
    void GrowBufferTo_(int64_t bytes);
    void NeedWrite_(int32_t n)
    {
        if (int64_t(position) + n > capacity)
            Overflow(n);
    }
    void NeedRead_(int32_t n)
    {
        if (int64_t(position) + n > end)
            Underflow(n);
    }
    [[noreturn]] static void Throw_(const char* what);

    int32_t mode_ = kIdle;
    int32_t offset_ = 0;
    int32_t limit_ = kUnlimited;
    bool hold_ = false;
    bool blocking_ = true;

    friend class MemBitStream;
};

class MemBitStream : public BitStream {
public:
    explicit MemBitStream(int32_t size = 8) : BitStream(size) {}
    ~MemBitStream() override;

    // Becomes a read-only view of the n bits that follow src's position, in src's buffer.
    void AttachForReading(BitStream& src, int32_t n);
};

// Keeps nothing: writing wraps to the buffer's start, reading never fails.
class NullBitStream : public BitStream {
public:
    explicit NullBitStream(int32_t size = 8) : BitStream(size) {}
    void Overflow(int32_t n) override;
    void Underflow(int32_t n) override;
};

// A buffer in front of a byte source or sink. A concrete stream calls CloseOutput() from its own
// destructor, while its WriteBytes can still run.
class IOBitStream : public BitStream {
public:
    explicit IOBitStream(int32_t size) : BitStream(size) {}

    void Overflow(int32_t n) override;
    void Underflow(int32_t n) override;
    void Reset(int32_t mode) override;
    void Flush() override;

    // Reads up to count bytes into dst; answers the number read.
    virtual int32_t ReadBytes(int32_t count, uint8_t* dst) = 0;
    // Writes count bytes; answers the number written.
    virtual int32_t WriteBytes(int32_t count, const uint8_t* src) = 0;

protected:
    // When writing: aligns and, unless hold is set, writes what remains. Never throws.
    void CloseOutput() noexcept;

private:
    // Passes the complete bytes to WriteBytes and removes what it took from the buffer.
    void WriteOutCompleteBytes_();
};

// A bit stream over a standard input stream, output stream, or both (binary streams).
class StdIOBitStream : public IOBitStream {
public:
    StdIOBitStream(std::istream* input, std::ostream* output);
    ~StdIOBitStream() override;

    int32_t ReadBytes(int32_t count, uint8_t* dst) override;
    int32_t WriteBytes(int32_t count, const uint8_t* src) override;
    void Reset(int32_t mode) override;

private:
    std::istream* input_;
    std::ostream* output_;
};

}  // namespace yqk
