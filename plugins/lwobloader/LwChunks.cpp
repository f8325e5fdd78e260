/*
 * Decodes big-endian values from a file through one refillable buffer. Every primitive goes
 * through LwStream::Read, which calls Fill whenever the buffer is used up, so values may straddle
 * two buffer loads. The readers share the stream's position, and a failed read does not rewind
 * what was already consumed.
 */
#include "plugins/lwobloader/LwChunks.h"

#include <algorithm>
#include <cstring>

bool LwStream::Fill()
{
    pos_ = 0;
    len_ = file_ ? std::fread(buffer_, 1, sizeof(buffer_), file_) : 0;
    return len_ > 0;
}

bool LwStream::Read(void* dst, size_t n)
{
    auto* out = static_cast<unsigned char*>(dst);
    while (n > 0) {
        if (pos_ == len_ && !Fill())
            return false;
        const size_t take = std::min(n, len_ - pos_);
        std::memcpy(out, buffer_ + pos_, take);
        pos_ += take, out += take, n -= take;
    }
    return true;
}

// Moves within the buffer when it can, otherwise drops the buffer and seeks the file, whose own
// position is already at the buffer's end.
bool LwStream::Skip(uint64_t n)
{
    const size_t inBuffer = len_ - pos_;
    if (n <= inBuffer) {
        pos_ += size_t(n);
        return true;
    }
    // Seeks to one byte before the goal and reads that byte to prove it exists. With 10 bytes
    // buffered, skipping 25 leaves 15: seek 14, read 1.
    n -= inBuffer;
    pos_ = len_ = 0;
    // Seeking past the end succeeds: the next read tells whether the bytes were there.
    if (!file_ || n > uint64_t(INT64_MAX) || fseeko(file_, off_t(n - 1), SEEK_CUR) != 0)
        return false;
    unsigned char last;
    return Read(&last, 1);
}

size_t ReadU2(LwStream& s, uint16_t& value)
{
    unsigned char b[2];
    if (!s.Read(b, 2))
        return 0;
    value = uint16_t((b[0] << 8) | b[1]);
    return 2;
}

size_t ReadU4(LwStream& s, uint32_t& value)
{
    unsigned char b[4];
    if (!s.Read(b, 4))
        return 0;
    value = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return 4;
}

size_t ReadF4(LwStream& s, float& value)
{
    uint32_t bits = 0;
    if (!ReadU4(s, bits))
        return 0;
    std::memcpy(&value, &bits, 4);
    return 4;
}

size_t ReadVec12(LwStream& s, float value[3])
{
    for (int i = 0; i < 3; ++i)
        if (!ReadF4(s, value[i]))
            return 0;
    return 12;
}

size_t ReadChunkHeader(LwStream& s, char id[4], uint32_t& length)
{
    return s.Read(id, 4) && ReadU4(s, length) ? 8 : 0;
}

size_t ReadSubChunkHeader(LwStream& s, char id[4], uint16_t& length)
{
    return s.Read(id, 4) && ReadU2(s, length) ? 6 : 0;
}

// A first byte of 0xFF marks the long form: 00 2A gives 42 in two bytes, FF 01 02 03 gives
// 0x010203 in four.
size_t ReadVX(LwStream& s, uint32_t& index)
{
    unsigned char b[2];
    if (!s.Read(b, 2))
        return 0;
    if (b[0] != 0xFF) {
        index = uint32_t((b[0] << 8) | b[1]);
        return 2;
    }
    unsigned char c[2];
    if (!s.Read(c, 2))
        return 0;
    index = (uint32_t(b[1]) << 16) | (uint32_t(c[0]) << 8) | c[1];
    return 4;
}

// Characters that don't fit are still consumed, so the stream stays in step with the file. "ab"
// and its zero make 3 bytes, so a pad byte follows and the answer is 4, while "abc" and its zero
// need none.
size_t ReadS0(LwStream& s, size_t limit, char* out, size_t size, bool* terminated)
{
    size_t consumed = 0, kept = 0;
    bool ended = false;
    while (consumed < limit) {
        char c;
        if (!s.Read(&c, 1))
            return 0;
        ++consumed;
        if (c == 0) {
            ended = true;
            break;
        }
        if (kept + 1 < size)
            out[kept++] = c;
    }
    if (size)
        out[kept] = 0;
    if (ended && (consumed & 1) && consumed < limit) {
        char pad;
        if (!s.Read(&pad, 1))
            return 0;
        ++consumed;
    }
    if (terminated)
        *terminated = ended;
    return consumed;
}
