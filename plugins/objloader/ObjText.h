#pragma once
// Reading OBJ and MTL text: a buffered byte stream over a file, white-space tokens, numbers
// (always with a decimal point, whatever the process's locale) and the rest-of-line reader both
// formats share.

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>

class ObjTextStream {
public:
    static constexpr size_t kBufferBytes = 8192;
    // Bytes past the buffered ones that may be read (their values are anything).
    static constexpr size_t kReadablePast = 8;

    explicit ObjTextStream(FILE* file) : file_(file) {}
    ObjTextStream(const ObjTextStream&) = delete;
    ObjTextStream& operator=(const ObjTextStream&) = delete;

    // The next byte, or EOF.
    int Peek() { return pos_ < len_ || Fill() ? buffer_[pos_] : EOF; }
    int Get() { return pos_ < len_ || Fill() ? buffer_[pos_++] : EOF; }
    // Bytes read so far.
    int64_t Position() const { return base_ + int64_t(pos_); }
    // The bytes already read into the buffer from the position on (none read here), and a step
    // over n of them (n at most Buffered()): a token that ends inside them is taken in place.
    const unsigned char* Buffer() const { return buffer_ + pos_; }
    size_t Buffered() const { return len_ - pos_; }
    void Skip(size_t n) { pos_ += n; }

private:
    bool Fill();

    FILE* file_;
    unsigned char buffer_[kBufferBytes + kReadablePast] = {};
    size_t pos_ = 0, len_ = 0;
    int64_t base_ = 0;
};

inline bool IsObjLineEnd(int c) { return c == '\n' || c == '\r'; }
// Space, tab, vertical tab and form feed: white space inside a line.
inline bool IsObjBlank(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Skips white space and line ends, then reads one token of at most size - 1 characters (the
// rest of a longer token is dropped). False at the end of the file.
bool ReadObjToken(ObjTextStream& s, char* token, size_t size);
// The same within the current line: false when the line has no further token.
bool ReadObjLineToken(ObjTextStream& s, char* token, size_t size);
// A number within the current line; false when the line ends first or the token is no number.
bool ReadObjFloat(ObjTextStream& s, float& value);
// count numbers within the current line, as count calls of ReadObjFloat read them (stopping at the
// first that fails): how many were read. A line that ends inside the buffer is read in place.
int ReadObjFloats(ObjTextStream& s, float* values, int count);
// std::from_chars over [first, last) in the general format: the end of the number read (first
// when there is none) and the error, with the value std::from_chars gives. Numbers of a few
// digits and no exponent, the bulk of a file, are worked out here: a float quotient of two exact
// floats, rounded as std::from_chars rounds.
std::from_chars_result ParseObjNumber(const char* first, const char* last, float& value);
// The length of the token at the stream's position when it ends inside the buffered bytes (at
// white space, a line end or a byte of stop): 0 .. Buffered() - 1; Buffered() when it does not.
template <class Stop>
size_t ObjBufferedToken(const ObjTextStream& s, const Stop& stop)
{
    const unsigned char* at = s.Buffer();
    const size_t n = s.Buffered();
    size_t k = 0;
    while (k < n && !IsObjBlank(at[k]) && !IsObjLineEnd(at[k]) && !stop(at[k]))
        ++k;
    return k;
}
bool ReadObjInt(ObjTextStream& s, int32_t& value);

// Consumes the rest of the line, up to and including its end ("\n", "\r" or "\r\n"), at most
// 512 characters: the remainder of a longer line stays in the stream. With a buffer, the line
// is copied into it with leading white space skipped and tabs and other control characters
// turned into spaces; a line that does not fit gives an empty text.
void SkipObjLine(ObjTextStream& s, char* buffer = nullptr, size_t size = 0);

// Removes trailing spaces in place.
void TrimObjTrailingSpaces(char* text);
// A name that begins with a double quote loses it and its last character ("a b.mtl" -> a b.mtl).
void StripObjQuotes(char* text);
