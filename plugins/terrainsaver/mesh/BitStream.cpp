/*
 * Codes integers, bounded indexes, strings and floats as bits in a buffer, and lets derived
 * streams refill or empty it. When the buffer falls short, NeedWrite_ and NeedRead_ call the
 * virtual Overflow or Underflow, which may move the data and change position, so addresses are
 * worked out only afterwards. A reader must mirror its writer's calls and arguments, since the
 * bits carry no type marks. In the I/O streams offset_ counts the bits already dropped from the
 * front of the buffer.
 */
#include "plugins/terrainsaver/mesh/BitStream.h"

#include "plugins/terrainsaver/mesh/Diagnostics.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/Memory.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

namespace yqk {

namespace {

constexpr int32_t kStringBlockBytes = 1024;

int32_t ClampBits_(int64_t bits)
{
    return bits > kMaxBits ? int32_t(kMaxBits) : int32_t(bits);
}

}  // namespace

// ===================================================================== encoding helpers

int BitLength(uint32_t v)
{
    int length = 0;
    while (v) {
        ++length;
        v >>= 1;
    }
    return length;
}

// Runs the halving of WriteBounded without writing. Costs differ within one n: for n = 5, v = 0
// takes 2 bits and v = 4 takes 3.
int BoundedCost(int v, int n)
{
    int bits = 0;
    int lo = 0;
    int hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (v >= mid)
            lo = mid;
        else
            hi = mid;
        ++bits;
    }
    return bits;
}

// ===================================================================== BitStream

BitStream::BitStream(int32_t size)
{
    if (size < 8)
        size = 8;
    if (int64_t(size) * 8 > kMaxBits)
        Throw_("buffer overflow");
    data = static_cast<uint8_t*>(AllocBytes(size + 1));
    memset(data, 0, size_t(size) + 1);
    capacity = size * 8;
    owns = true;
}

BitStream::~BitStream() = default;

void BitStream::Throw_(const char* what)
{
    throw BitStreamX("BitStream", what);
}

void BitStream::GrowBufferTo_(int64_t bytes)
{
    if (!owns)
        throw ErrorX("reallocation of read-only memory");
    const int64_t atLeast = (int64_t(position) + 7) >> 3;
    if (bytes < atLeast)
        bytes = atLeast;
    if (bytes < 8)
        bytes = 8;
    // One byte of slack beyond the capacity, as at construction.
    if ((bytes + 1) * 8 > kMaxBits)
        Throw_("buffer overflow");
    const int32_t oldBytes = capacity >> 3;
    data = static_cast<uint8_t*>(ReallocBytes(data, oldBytes + 1, int32_t(bytes + 1)));
    if (bytes + 1 > oldBytes + 1)
        memset(data + oldBytes + 1, 0, size_t(bytes - oldBytes));
    capacity = int32_t(bytes * 8);
    if (end > capacity)
        end = capacity;
}

void BitStream::Overflow(int32_t n)
{
    const int64_t needed = int64_t(position) + n;
    if (needed <= capacity)
        return;
    // Doubling keeps repeated small writes from reallocating each time. At capacity 64 and
    // position 60, 32 more bits need 92, so the buffer grows to 128 bits.
    const int64_t doubled = int64_t(capacity) * 2;
    GrowBufferTo_(((doubled > needed ? doubled : needed) + 7) >> 3);
}

void BitStream::Underflow(int32_t)
{
    Throw_("unexpected eof");
}

// Going from writing to reading makes what was written the readable range. Resetting from reading
// to reading keeps end, so the same buffer is read again. A bad mode throws before any state
// changes.
void BitStream::Reset(int32_t mode)
{
    switch (mode) {
    case kRead:
        if (mode_ == kWrite)
            end = limit_ = position;
        else if (mode_ == kIdle) {
            end = position;
            limit_ = kUnlimited;
        }
        break;
    case kWrite:
        end = limit_ = 0;
        break;
    case kIdle:
        if (mode_ == kWrite)
            end = limit_ = position;
        break;
    default:
        Throw_("Reset: Invalid mode");
    }
    position = 0;
    offset_ = 0;
    mode_ = mode;
}

void BitStream::WriteBitsSlow_(uint32_t v, int n)
{
    if (n <= 0)
        return;
    NeedWrite_(n);
    StoreBits(data, position, v, n);
    position += n;
}

uint32_t BitStream::ReadBits(int n)
{
    if (n <= 0)
        return 0;
    NeedRead_(n);
    const uint32_t v = LoadBits(data, position, n);
    position += n;
    return v;
}

// Writes a five-bit length, then the value without its top bit, which the length implies. 13 has
// length 4, so it takes 5 + 3 bits, the last three holding 5. v must not be negative, as a length
// of 32 does not fit in five bits.
void BitStream::WriteInt(int32_t v)
{
    const uint32_t u = uint32_t(v);
    const int length = BitLength(u);
    NeedWrite_(5 + (length > 1 ? length - 1 : 0));
    WriteBits(uint32_t(length), 5);
    if (length >= 2)
        WriteBits(u, length - 1);
}

int32_t BitStream::ReadInt()
{
    const int length = int(ReadBits(5));
    if (length == 0)
        return 0;
    // Puts the implied top bit back: length 4 and bits 5 give 5 | 8 = 13. Length 1 reads nothing
    // more and gives 1.
    return int32_t(ReadBits(length - 1) | (uint32_t(1) << (length - 1)));
}

// Like WriteInt but with a four-bit length, so v must lie in 0 to 32767.
void BitStream::WriteShortInt(int32_t v)
{
    const uint32_t u = uint32_t(v);
    const int length = BitLength(u);
    WriteBits(uint32_t(length), 4);
    if (length >= 2)
        WriteBits(u, length - 1);
}

int32_t BitStream::ReadShortInt()
{
    const int length = int(ReadBits(4));
    if (length == 0)
        return 0;
    return int32_t(ReadBits(length - 1) | (uint32_t(1) << (length - 1)));
}

// The sign goes first, then the magnitude: -5 is a 1 bit followed by the code of 5, eight bits in
// all.
void BitStream::WriteSignedInt(int32_t v)
{
    WriteBit(v < 0 ? 1 : 0);
    WriteInt(v < 0 ? int32_t(0u - uint32_t(v)) : v);
}

int32_t BitStream::ReadSignedInt()
{
    const uint32_t negative = ReadBit();
    const uint32_t magnitude = uint32_t(ReadInt());
    return int32_t(negative ? 0u - magnitude : magnitude);
}

// Halves the range [0, n) and records each choice, 1 for the upper half. For v = 3 and n = 5 the
// middles 2, 3 and 4 give 1, 1, 0. The first choice goes into bit 0, because ReadBounded takes the
// bits one by one in that order.
void BitStream::WriteBounded(int v, int n)
{
    // At most 31 halvings of a positive int: the bits go out in one word.
    uint32_t code = 0;
    int bits = 0;
    int lo = 0;
    int hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (v >= mid) {
            code |= uint32_t(1) << bits;
            lo = mid;
        } else {
            hi = mid;
        }
        ++bits;
    }
    WriteBits(code, bits);
}

// Replays the halving with the same n: for n = 5, bits 1, 1, 0 narrow the range to [3, 4). An n of
// 1 or less reads nothing and gives 0.
int BitStream::ReadBounded(int n)
{
    int lo = 0;
    int hi = n;
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (ReadBit())
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

// A null s is written as an empty string. The length excludes the terminator, and with align zero
// bits follow it up to a byte boundary, so ReadString needs the same align value.
void BitStream::WriteString(const char* s, bool align)
{
    const size_t length = s ? strlen(s) : 0;
    if (length > size_t(INT32_MAX))
        Throw_("buffer overflow");
    WriteInt(int32_t(length));
    if (align) {
        const int pad = int((8 - (AbsolutePosition() & 7)) & 7);
        WriteBits(0, pad);
    }
    Put(reinterpret_cast<const uint8_t*>(s), 0, int64_t(length) * 8);
}

void BitStream::ReadString(CharArray& dst, bool align)
{
    const int32_t length = ReadInt();
    if (align && (AbsolutePosition() & 7))
        Skip(8 - (AbsolutePosition() & 7));
    if (length < 0 || length > BitsLeft() / 8)
        throw ErrorX("ReadString", "invalid string length");
    // Read in blocks, so an unlimited stream with a bogus length fails at its real end instead of
    // allocating the whole length first.
    DynArray<char> text;
    for (int32_t done = 0; done < length;) {
        const int32_t block = length - done < kStringBlockBytes ? length - done : kStringBlockBytes;
        text.Grow(block);
        Get(reinterpret_cast<uint8_t*>(text.items + text.count), 0, int64_t(block) * 8);
        if (memchr(text.items + text.count, 0, size_t(block)))
            throw ErrorX("ReadString", "NULL in the middle of string");
        text.count += block;
        done += block;
    }
    text.Append('\0');
    // dst is assigned only once the whole text has been read and checked, so a failed read leaves
    // it as it was.
    dst.Assign(text.items, true);
}

void BitStream::WriteFloat(float f)
{
    uint32_t bits;
    memcpy(&bits, &f, sizeof bits);
    Write32(bits);
}

float BitStream::ReadFloat()
{
    const uint32_t bits = Read32();
    float f;
    memcpy(&f, &bits, sizeof f);
    return f;
}

// ---------------------------------------------------------------- blocks and positions

void BitStream::Put(const uint8_t* src, int64_t srcBit, int64_t n)
{
    // The few code bits of one symbol go in as one word.
    if (n > 0 && n <= 32) {
        WriteBits(LoadBits(src, srcBit, int(n)), int(n));
        return;
    }
    while (n > 0) {
        // Once an I/O stream has written out its complete bytes, up to 7 bits stay behind, so
        // capacity - 8 more bits fit. At a capacity of 8184 bits, 20000 bits go as 8176, 8176 and
        // 3648. The 8-byte minimum buffer keeps the step positive.
        const int32_t step = int32_t(n < capacity - 8 ? n : capacity - 8);
        NeedWrite_(step);
        CopyBits(data, position, src, srcBit, step);
        position += step;
        srcBit += step;
        n -= step;
    }
}

void BitStream::Get(uint8_t* dst, int64_t dstBit, int64_t n)
{
    if (n < 0)
        Throw_("Get: Invalid parameter");
    while (n > 0) {
        const int32_t step = int32_t(n < capacity - 8 ? n : capacity - 8);
        NeedRead_(step);
        CopyBits(dst, dstBit, data, position, step);
        position += step;
        dstBit += step;
        n -= step;
    }
}

void BitStream::Skip(int64_t n)
{
    while (n > 0) {
        const int32_t step = int32_t(n < capacity - 8 ? n : capacity - 8);
        if (mode_ == kRead)
            NeedRead_(step);
        else
            NeedWrite_(step);
        position += step;
        n -= step;
    }
}

void BitStream::Align()
{
    const int pad = (8 - (position & 7)) & 7;
    if (!pad)
        return;
    // Skip would leave old buffer bits in the padding; writing makes them zero.
    if (mode_ == kWrite)
        WriteBits(0, pad);
    else
        Skip(pad);
}

// Makes n bits available in one piece without passing over them. An owned buffer grows for this
// even in an I/O stream; a view can only check.
void BitStream::Reserve(int32_t n)
{
    if (n < 0)
        Throw_("Provide: buffer too small");
    const int64_t needed = int64_t(position) + n;
    if (!owns) {
        if (needed > capacity)
            Throw_("Provide: buffer too small");
    } else if (needed > capacity) {
        GrowBufferTo_((needed + 7) / 8 + 1);
    }
    if (mode_ == kRead)
        NeedRead_(n);
    else
        NeedWrite_(n);
}

// Returns k bytes inside the buffer itself, for the caller to fill or read. The address is taken
// after Reserve, which may move the data, and holds only until the buffer next grows or shifts.
uint8_t* BitStream::Provide(int32_t k)
{
    if (k < 0 || int64_t(k) * 8 > kMaxBits)
        Throw_("Provide: buffer too small");
    Align();
    Reserve(k * 8);
    uint8_t* bytes = data + (position >> 3);
    position += k * 8;
    return bytes;
}

void BitStream::EnsureBytes(int32_t k)
{
    const int32_t wanted = k > 8 ? k : 8;
    const int32_t bytes = capacity >> 3;
    if (bytes >= wanted)
        return;
    const int64_t doubled = int64_t(bytes) * 2;
    GrowBufferTo_(doubled > wanted ? doubled : wanted);
}

// Unlike EnsureBytes this may also shrink the buffer, though not below the bytes that position
// covers.
void BitStream::SetBufferBytes(int32_t k)
{
    GrowBufferTo_(k > 8 ? k : 8);
}

void BitStream::PatchBits(int64_t pos, uint32_t v, int n)
{
    // Position 100 with offset_ 64 is bit 36 of the buffer; a negative result has already left it.
    // Setting hold keeps an output stream's early bits in place until they are patched.
    const int64_t at = pos - offset_;
    if (n < 0 || n > 32 || at < 0 || at + n > capacity)
        Throw_("PatchBits: Invalid parameter");
    StoreBits(data, at, v, n);
}

// ===================================================================== MemBitStream

MemBitStream::~MemBitStream() = default;

// Shares src's memory instead of copying it, so src must outlive the view and must not grow or
// shift its buffer meanwhile. src itself does not advance.
void MemBitStream::AttachForReading(BitStream& src, int32_t n)
{
    if (n < 0)
        Throw_("unexpected eof");
    if (src.mode_ == kRead)
        src.NeedRead_(n);
    // Reset(kWrite) sets end to 0, so a stream that is not reading is measured by its capacity.
    const int64_t available = src.mode_ == kRead ? src.end : src.capacity;
    if (int64_t(src.position) + n > available)
        Throw_("unexpected eof");
    ReleaseBits();
    data = src.data;
    capacity = src.capacity;
    owns = false;
    mode_ = kRead;
    offset_ = 0;
    position = src.position;
    end = limit_ = src.position + n;
    hold_ = false;
    blocking_ = false;
}

// ===================================================================== NullBitStream

void NullBitStream::Overflow(int32_t n)
{
    position = 0;
    if (n > capacity)
        BitStream::Overflow(n);
}

void NullBitStream::Underflow(int32_t n)
{
    // Declares the whole buffer readable again, whatever it holds. Get and Skip stay within the
    // capacity by splitting long runs.
    position = 0;
    end = capacity;
    if (n > capacity)
        Throw_("unexpected eof");
}

// ===================================================================== IOBitStream

void IOBitStream::WriteOutCompleteBytes_()
{
    // Only whole bytes can go out. At position 29, three bytes go and the fourth moves to the
    // front, leaving position 5 and offset_ 24 higher; a sink that takes only two leaves position
    // 13.
    const int32_t complete = position >> 3;
    if (complete <= 0)
        return;
    int32_t taken = WriteBytes(complete, data);
    if (taken < 0)
        taken = 0;
    if (taken > complete)
        taken = complete;
    const int32_t held = (position + 7) >> 3;
    memmove(data, data + taken, size_t(held - taken));
    position -= taken * 8;
    offset_ = ClampBits_(int64_t(offset_) + int64_t(taken) * 8);
}

void IOBitStream::Overflow(int32_t n)
{
    // Under hold nothing may leave the buffer, so it grows instead and earlier bits stay open to
    // PatchBits.
    if (hold_) {
        const int64_t bytes = capacity >> 3;
        const int64_t needed = (int64_t(position) + n + 7) >> 3;
        int64_t grown = bytes * 2;
        if (grown < needed)
            grown = needed;
        GrowBufferTo_(grown);
        return;
    }
    if (int64_t(offset_) + position + n > kMaxBits)
        Throw_("buffer overflow");
    WriteOutCompleteBytes_();
    if (int64_t(position) + n > capacity)
        Throw_("buffer overflow");
}

void IOBitStream::Underflow(int32_t n)
{
    if (!blocking_)
        Throw_("underflow in non-blocking code");
    // Bytes already read make room at the front. From position 21 and end 24, one byte is kept,
    // with position 5 and end 8.
    const int32_t consumed = position >> 3;
    const int32_t held = end >> 3;
    if (consumed > 0) {
        memmove(data, data + consumed, size_t(held - consumed));
        position -= consumed * 8;
        end -= consumed * 8;
        offset_ = ClampBits_(int64_t(offset_) + int64_t(consumed) * 8);
    }
    const int32_t room = (capacity - end) >> 3;
    if (room > 0) {
        int32_t got = ReadBytes(room, data + (end >> 3));
        if (got < 0)
            got = 0;
        end += (got > room ? room : got) * 8;
    }
    if (int64_t(position) + n > end)
        Throw_("unexpected eof");
}

void IOBitStream::Flush()
{
    if (!hold_)
        WriteOutCompleteBytes_();
}

void IOBitStream::Reset(int32_t mode)
{
    // The last partial byte is padded and flushed before the base Reset sets position and offset_
    // to 0.
    if (mode_ == kWrite) {
        Align();
        Flush();
    }
    BitStream::Reset(mode);
}

void IOBitStream::CloseOutput() noexcept
{
    if (mode_ != kWrite)
        return;
    try {
        Align();
        if (!hold_) {
            const int32_t bytes = (position + 7) >> 3;
            if (bytes > 0)
                WriteBytes(bytes, data);
            position = 0;
        }
    } catch (const ErrorX&) {
        // Destruction never throws; the error has been logged when it was made.
    }
    mode_ = kIdle;
}

// ===================================================================== StdIOBitStream

StdIOBitStream::StdIOBitStream(std::istream* input, std::ostream* output)
    : IOBitStream(1023), input_(input), output_(output)
{
    // With both streams or neither, the stream stays idle until Reset picks a direction.
    if (input_ && !output_)
        Reset(kRead);
    else if (output_ && !input_)
        Reset(kWrite);
}

StdIOBitStream::~StdIOBitStream()
{
    CloseOutput();
}

int32_t StdIOBitStream::ReadBytes(int32_t count, uint8_t* dst)
{
    if (!input_ || count <= 0)
        return 0;
    input_->read(reinterpret_cast<char*>(dst), count);
    const std::streamsize got = input_->gcount();
    // Tested before clear(), which would erase the bad bit. A read that meets the end of the file
    // also sets state bits, and clear() removes them so that later reads and seeks work.
    if (input_->bad())
        Throw_("stream error");
    input_->clear();
    return int32_t(got);
}

int32_t StdIOBitStream::WriteBytes(int32_t count, const uint8_t* src)
{
    if (!output_)
        Throw_("write error");
    const std::streamoff before = output_->tellp();
    output_->write(reinterpret_cast<const char*>(src), count);
    if (!*output_)
        Throw_("write error");
    const std::streamoff after = output_->tellp();
    // A text-mode stream may expand line ends, so the file grows by more than count. Where tellp
    // gives -1, the test is skipped.
    if (before >= 0 && after >= 0 && after - before > count)
        Throw_("too many bytes written: file is in ascii mode!");
    return count;
}

void StdIOBitStream::Reset(int32_t mode)
{
    // Runs first, so pending output is written before the seek back to the start.
    IOBitStream::Reset(mode);
    if (mode == kWrite && output_) {
        output_->seekp(0);
    } else if (mode == kRead && input_) {
        input_->clear();
        input_->seekg(0, std::ios::end);
        const std::streamoff size = input_->tellg();
        if (size < 0) {
            STR() << "BitStream: file is not opened" << endl;
            limit_ = 0;
            input_->clear();
        } else {
            if (size * 8 > kMaxBits)
                Throw_("buffer overflow");
            limit_ = int32_t(size * 8);
        }
        input_->seekg(0);
        // Bytes buffered on an earlier pass may belong elsewhere in the file; an empty range makes
        // the next read call Underflow.
        end = 0;
    }
}

}  // namespace yqk
