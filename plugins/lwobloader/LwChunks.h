#pragma once
// Reading LightWave files: a buffered byte stream and the big-endian primitives of the IFF
// layout (integers, floats, chunk headers, variable-length indices and even-padded texts). Each
// primitive answers the bytes it consumed, 0 when the stream ends first.

#include <cstddef>
#include <cstdint>
#include <cstdio>

class LwStream {
public:
    static constexpr size_t kBufferBytes = 8192;

    explicit LwStream(FILE* file) : file_(file) {}
    LwStream(const LwStream&) = delete;
    LwStream& operator=(const LwStream&) = delete;

    // False, with dst's unread bytes left as they were, when the file ends first.
    bool Read(void* dst, size_t n);
    bool Skip(uint64_t n);

private:
    bool Fill();

    FILE* file_;
    unsigned char buffer_[kBufferBytes];
    size_t pos_ = 0, len_ = 0;
};

size_t ReadU2(LwStream& s, uint16_t& value);
size_t ReadU4(LwStream& s, uint32_t& value);
size_t ReadF4(LwStream& s, float& value);
size_t ReadVec12(LwStream& s, float value[3]);
// Identifier (four characters, not terminated) and U4 length: 8.
size_t ReadChunkHeader(LwStream& s, char id[4], uint32_t& length);
// Identifier and U2 length: 6.
size_t ReadSubChunkHeader(LwStream& s, char id[4], uint16_t& length);
// A U2 below 0xFF00, else a U4 whose low 24 bits are the index: 2 or 4.
size_t ReadVX(LwStream& s, uint32_t& index);
// A zero-terminated text padded to an even length, at most limit bytes read. The text goes to
// out (size bytes, always terminated, cut when longer); terminated tells whether the file's
// terminator came within the limit.
size_t ReadS0(LwStream& s, size_t limit, char* out, size_t size, bool* terminated = nullptr);

inline bool LwId(const char id[4], const char* name) { return id[0] == name[0] && id[1] == name[1] && id[2] == name[2] && id[3] == name[3]; }
