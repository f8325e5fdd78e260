#include "plugins/objloader/ObjText.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <charconv>
#include <cstring>

bool ObjTextStream::Fill()
{
    base_ += int64_t(len_);
    pos_ = 0;
    len_ = file_ ? std::fread(buffer_, 1, kBufferBytes, file_) : 0;
    return len_ > 0;
}

namespace {

// Reads the token that starts at the stream's position (no white space before it).
bool ReadObjTokenHere(ObjTextStream& s, char* token, size_t size)
{
    size_t n = 0;
    for (int c = s.Peek(); c != EOF && !IsObjBlank(c) && !IsObjLineEnd(c); c = s.Peek()) {
        s.Get();
        if (n + 1 < size)
            token[n++] = char(c);
    }
    if (size)
        token[n] = 0;
    return n > 0;
}

void SkipObjBlanks(ObjTextStream& s)
{
    while (IsObjBlank(s.Peek()))
        s.Get();
}

} // namespace

bool ReadObjToken(ObjTextStream& s, char* token, size_t size)
{
    for (int c = s.Peek(); c != EOF && (IsObjBlank(c) || IsObjLineEnd(c) || c == 0); c = s.Peek())
        s.Get();
    // A token that ends inside the buffer is copied at once, cut as below.
    if (const size_t n = ObjBufferedToken(s, [](unsigned char) { return false; }); n < s.Buffered() && size > 0) {
        const size_t kept = std::min(n, size - 1);
        std::memcpy(token, s.Buffer(), kept);
        token[kept] = 0;
        s.Skip(n);
        return kept > 0;
    }
    return ReadObjTokenHere(s, token, size);
}

bool ReadObjLineToken(ObjTextStream& s, char* token, size_t size)
{
    SkipObjBlanks(s);
    return ReadObjTokenHere(s, token, size);
}

namespace {

// The run of decimal digits at p among the n bytes there, at most 8 of them looked at (8 at once):
// its length, and its value in value. Padded: 8 bytes from p may be read whatever n is.
template <bool kPadded> int ObjDigitRun(const char* p, size_t n, uint32_t& value)
{
    uint64_t w = 0; // bytes past n count as 0: no digit
    if (kPadded || n >= 8) {
        std::memcpy(&w, p, 8);
        if (n < 8)
            w &= (uint64_t(1) << (8 * n)) - 1;
    } else {
        std::memcpy(&w, p, n);
    }
    // A byte is a digit when its high half is 3, also after adding 6. A carry out of a byte
    // changes only the bytes after it, which lie past the first byte that is no digit.
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull, kThrees = 0x3030303030303030ull;
    const uint64_t other = ((w & kHigh) ^ kThrees) | (((w + 0x0606060606060606ull) & kHigh) ^ kThrees);
    const int length = other ? __builtin_ctzll(other) / 8 : 8;
    if (length == 0) {
        value = 0;
        return 0;
    }
    // The digits' values moved to the top bytes, zeros before them, then summed in pairs, fours
    // and the eight (the first byte is the first digit).
    uint64_t d = (w - kThrees) << (8 * (8 - length));
    d = d * 10 + (d >> 8);
    d = ((d & 0x000000FF000000FFull) * 0x000F424000000064ull + ((d >> 16) & 0x000000FF000000FFull) * 0x0000271000000001ull) >> 32;
    value = uint32_t(d);
    return length;
}

template <bool kPadded> std::from_chars_result ParseObjNumberIn(const char* first, const char* last, float& value)
{
    // An optional minus, at most seven digits, a point and at most seven digits after it, no
    // exponent, nine digits in all: the digits as a whole number up to 2^24 and the power of ten
    // are exact floats, so their quotient is the nearest float to the number, ties to even, as
    // std::from_chars rounds.
    static constexpr float kTens[8] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f};
    static constexpr uint32_t kPowers[8] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};
    const char* at = first;
    const bool negative = at < last && *at == '-';
    at += negative;
    uint32_t run = 0;
    const int integral = ObjDigitRun<kPadded>(at, size_t(last - at), run);
    at += integral;
    uint64_t whole = run;
    int after = 0;
    if (integral > 0 && integral < 8 && at < last && *at == '.') {
        ++at;
        after = ObjDigitRun<kPadded>(at, size_t(last - at), run);
        at += after;
        if (after < 8)
            whole = whole * kPowers[after] + run;
    }
    const bool more = at < last && ((*at >= '0' && *at <= '9') || *at == '.' || *at == 'e' || *at == 'E');
    if (integral > 0 && integral < 8 && after < 8 && !more && integral + after < 10 && whole <= (1u << 24)) {
        const float magnitude = float(whole) / kTens[after];
        value = negative ? -magnitude : magnitude;
        return {at, std::errc()};
    }
    return std::from_chars(first, last, value);
}

} // namespace

std::from_chars_result ParseObjNumber(const char* first, const char* last, float& value)
{
    return ParseObjNumberIn<false>(first, last, value);
}

namespace {

// The number of a token of length characters as ReadObjFloat takes it: its first 63 characters up
// to a NUL, a leading plus dropped; false when there is no number. Padded: the stream's bytes, of
// which 8 past any may be read.
template <bool kPadded> bool ObjTokenNumber(const char* text, size_t length, float& value)
{
    const char* first = text[0] == '+' ? text + 1 : text;
    const auto [end, error] = ParseObjNumberIn<kPadded>(first, text + length, value);
    if (end == first)
        return false;
    if (error == std::errc::result_out_of_range)
        value = 0.0f; // a denormal or a number beyond float: no coordinate a model means
    return true;
}

} // namespace

int ReadObjFloats(ObjTextStream& s, float* values, int count)
{
    // Where a line end lies among the next buffered bytes, every token before it ends inside the
    // buffer: the numbers are read in place, as ReadObjFloat would read each of them there.
    constexpr size_t kLook = 256;
    const auto* at = reinterpret_cast<const char*>(s.Buffer());
    const size_t buffered = s.Buffered();
    const void* lineEnd = std::memchr(at, '\n', std::min(buffered, kLook));
    if (!lineEnd) {
        for (int i = 0; i < count; ++i)
            if (!ReadObjFloat(s, values[i]))
                return i;
        return count;
    }
    // Each byte's class: white space or a line end.
    enum : uint8_t { kBlank = 1, kEnd = 2 };
    static constexpr auto kClasses = [] {
        std::array<uint8_t, 256> c{};
        c[' '] = c['\t'] = c['\v'] = c['\f'] = kBlank;
        c['\n'] = c['\r'] = kEnd;
        return c;
    }();
    const auto classOf = [&](size_t k) { return kClasses[static_cast<unsigned char>(at[k])]; };
    size_t k = 0;
    int read = 0;
    for (; read < count; ++read) {
        while (classOf(k) == kBlank)
            ++k;
        const size_t first = k;
        while (classOf(k) == 0)
            ++k;
        // The first 63 characters, as ReadObjFloat keeps them; it also cuts them at a NUL, which
        // ends a number as any other byte that can be no part of one does.
        if (k == first || !ObjTokenNumber<true>(at + first, std::min<size_t>(k - first, 63), values[read]))
            break;
    }
    s.Skip(k);
    return read;
}

bool ReadObjFloat(ObjTextStream& s, float& value)
{
    char token[64];
    const char* text = token;
    size_t length = 0;
    SkipObjBlanks(s);
    // A token that ends inside the buffer is read in place: its first 63 characters up to a NUL,
    // as the copy below keeps them.
    if (const size_t n = ObjBufferedToken(s, [](unsigned char) { return false; }); n < s.Buffered()) {
        if (n == 0)
            return false;
        text = reinterpret_cast<const char*>(s.Buffer());
        length = strnlen(text, std::min(n, sizeof(token) - 1));
        s.Skip(n);
    } else {
        if (!ReadObjTokenHere(s, token, sizeof(token)))
            return false;
        length = std::strlen(token);
    }
    const char* first = text[0] == '+' ? text + 1 : text;
    const auto [end, error] = ParseObjNumber(first, text + length, value);
    if (end == first)
        return false;
    if (error == std::errc::result_out_of_range)
        value = 0.0f; // a denormal or a number beyond float: no coordinate a model means
    return true;
}

bool ReadObjInt(ObjTextStream& s, int32_t& value)
{
    char token[64];
    if (!ReadObjLineToken(s, token, sizeof(token)))
        return false;
    const char* first = token[0] == '+' ? token + 1 : token;
    const auto [end, error] = std::from_chars(first, token + std::strlen(token), value);
    return end != first && error == std::errc();
}

void SkipObjLine(ObjTextStream& s, char* buffer, size_t size)
{
    constexpr size_t kLimit = 512;
    char line[kLimit + 1];
    size_t n = 0;
    while (n < kLimit) {
        const int c = s.Get();
        if (c == EOF || c == '\n')
            break;
        if (c == '\r') {
            if (s.Peek() == '\n')
                s.Get();
            break;
        }
        line[n++] = char(c);
    }
    line[n] = 0;
    if (!buffer || size == 0)
        return;
    size_t at = 0;
    while (at < n && (IsObjBlank(line[at]) || line[at] == 0))
        ++at;
    if (n - at >= size) {
        buffer[0] = 0;
        return;
    }
    size_t out = 0;
    for (; at < n; ++at) {
        const unsigned char c = static_cast<unsigned char>(line[at]);
        buffer[out++] = c < 32 || c == 127 ? ' ' : char(c);
    }
    buffer[out] = 0;
}

void TrimObjTrailingSpaces(char* text)
{
    size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ')
        text[--n] = 0;
}

void StripObjQuotes(char* text)
{
    if (text[0] != '"')
        return;
    const size_t n = std::strlen(text);
    // Everything after the opening quote but the last character.
    std::memmove(text, text + 1, n - 1);
    text[n > 2 ? n - 2 : 0] = 0;
}
