#include "plugins/objloader/ObjText.h"

#include <algorithm>
#include <charconv>
#include <cstring>

bool ObjTextStream::Fill()
{
    base_ += int64_t(len_);
    pos_ = 0;
    len_ = file_ ? std::fread(buffer_, 1, sizeof(buffer_), file_) : 0;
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
    return ReadObjTokenHere(s, token, size);
}

bool ReadObjLineToken(ObjTextStream& s, char* token, size_t size)
{
    SkipObjBlanks(s);
    return ReadObjTokenHere(s, token, size);
}

std::from_chars_result ParseObjNumber(const char* first, const char* last, float& value)
{
    // An optional minus, at most nine digits with at most ten after the point, no exponent: the
    // digits as a whole number below 2^24 and the power of ten are exact floats, so their
    // quotient is the nearest float to the number, ties to even, as std::from_chars rounds.
    static constexpr float kTens[11] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
    const char* at = first;
    const bool negative = at < last && *at == '-';
    at += negative;
    uint32_t whole = 0;
    int digits = 0, after = 0;
    for (; at < last && *at >= '0' && *at <= '9' && digits < 10; ++at, ++digits)
        whole = whole * 10 + uint32_t(*at - '0');
    const bool integral = digits > 0;
    if (at < last && *at == '.' && integral)
        for (++at; at < last && *at >= '0' && *at <= '9' && digits < 10; ++at, ++digits, ++after)
            whole = whole * 10 + uint32_t(*at - '0');
    const bool more = at < last && ((*at >= '0' && *at <= '9') || *at == '.' || *at == 'e' || *at == 'E');
    if (integral && !more && digits < 10 && after <= 10 && whole <= (1u << 24)) {
        const float magnitude = float(whole) / kTens[after];
        value = negative ? -magnitude : magnitude;
        return {at, std::errc()};
    }
    return std::from_chars(first, last, value);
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
