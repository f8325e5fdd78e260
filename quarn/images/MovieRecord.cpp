/*
 * Converts movie records to and from a fixed byte layout and fits plug-in extensions onto file
 * names. Each field is stored at an explicit offset, byte by byte, so the struct's padding, its
 * pointers and the machine's byte order do not reach the wire. Writer and reader repeat the same
 * offsets and must be changed together. The reader builds a separate record and hands it over only
 * after its range checks pass.
 */
#include "quarn/images/MovieRecord.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "fulcrum/core/ResultCodes.h"

namespace {

// Lowest byte first: 1168 (0x490) is stored as 90 04 00 00.
void MoviePutWord(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        at[i] = uint8_t(value >> (8 * i));
}

uint32_t MovieGetWord(const uint8_t* at)
{
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// The bit pattern is stored, not a converted number: 72.0 is 0x42900000, written as 00 00 90 42.
void MoviePutFloat(uint8_t* at, float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, 4);
    MoviePutWord(at, bits);
}

float MovieGetFloat(const uint8_t* at)
{
    const uint32_t bits = MovieGetWord(at);
    float value = 0;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A text field copied in and terminated within it.
void MovieGetText(char* out, size_t size, const uint8_t* at)
{
    // The whole field is copied, and the forced zero in its last byte bounds even a text that
    // arrives without a terminator.
    std::memcpy(out, at, size);
    out[size - 1] = '\0';
}

void MoviePutText(uint8_t* at, size_t size, const char* text)
{
    // Writes no terminator of its own: it relies on the field being zeroed beforehand and leaves
    // at least the last byte alone.
    const size_t n = strnlen(text, size - 1);
    std::memcpy(at, text, n);
}

} // namespace

void WriteMovieRecordWire(const PluginMovieRecord& r, uint8_t (&out)[kMovieRecordWireSize])
{
    // Clearing first supplies the text terminators and the zeros for the pointers, the reserved
    // gaps and the two words before the destination path.
    std::memset(out, 0, sizeof out);
    MoviePutText(out + 0, 260, r.movieFileName);
    MoviePutText(out + 260, 260, r.typeName);
    MoviePutText(out + 520, 32, r.extension);
    MoviePutWord(out + 552, uint32_t(r.formatNumber));
    MoviePutText(out + 564, 260, r.destination.path);
    MoviePutText(out + 836, 260, r.compressionText);
    out[1096] = r.replaced;
    MoviePutFloat(out + 1112, r.resolution);
    // The order is the layout: entry i goes to 1116 + 4 * i, so rowCount lands at 1136. The
    // reader's list must keep the same order.
    const int32_t words[] = {r.bitsPerPixel, r.width, r.height, r.rowBytes, r.firstRow, r.rowCount};
    for (int i = 0; i < 6; ++i)
        MoviePutWord(out + 1116 + 4 * i, uint32_t(words[i]));
    MoviePutFloat(out + 1152, r.framesPerSecond);
    MoviePutWord(out + 1156, uint32_t(r.frameIndex));
    MoviePutWord(out + 1160, uint32_t(r.frameNumber));
    MoviePutWord(out + 1164, uint32_t(r.animationFrames));
}

int32_t ReadMovieRecordWire(const uint8_t* data, size_t size, PluginMovieRecord& out)
{
    if (!data || size < kMovieRecordWireSize)
        return kErrInvalidFormat;
    // Value initialization leaves both pointers null; no wire byte is ever read into them.
    PluginMovieRecord r{};
    MovieGetText(r.movieFileName, 260, data + 0);
    MovieGetText(r.typeName, 260, data + 260);
    MovieGetText(r.extension, 32, data + 520);
    r.formatNumber = int32_t(MovieGetWord(data + 552));
    MovieGetText(r.destination.path, 260, data + 564);
    MovieGetText(r.compressionText, 260, data + 836);
    r.replaced = data[1096] ? 1 : 0;
    r.resolution = MovieGetFloat(data + 1112);
    int32_t* words[] = {&r.bitsPerPixel, &r.width, &r.height, &r.rowBytes, &r.firstRow, &r.rowCount};
    for (int i = 0; i < 6; ++i)
        *words[i] = int32_t(MovieGetWord(data + 1116 + 4 * i));
    r.framesPerSecond = MovieGetFloat(data + 1152);
    r.frameIndex = int32_t(MovieGetWord(data + 1156));
    r.frameNumber = int32_t(MovieGetWord(data + 1160));
    r.animationFrames = int32_t(MovieGetWord(data + 1164));

    constexpr int32_t kMaxSide = 65535;
    // The row size is compared in 64 bits so that width * 4 cannot overflow; a width of 640 needs
    // at least 2560 row bytes, while a width of 0 skips that test. The negated range test on the
    // rate also rejects NaN. On failure out keeps its old content.
    if (r.width < 0 || r.height < 0 || r.width > kMaxSide || r.height > kMaxSide || r.rowCount < 0 ||
        r.rowCount > r.height || r.firstRow < 0 || r.firstRow > r.height || r.frameIndex < 0 || r.frameNumber < 0 ||
        r.animationFrames < 0 || (r.width > 0 && (r.rowBytes < 0 || int64_t(r.rowBytes) < int64_t(r.width) * 4)) ||
        !(r.framesPerSecond >= 0.0f && r.framesPerSecond <= 1000.0f))
        return kErrInvalidFormat;
    out = r;
    return kNoErr;
}

std::ostream& operator<<(std::ostream& out, const PluginMovieRecord& r)
{
    return out << "{file \"" << r.movieFileName << "\" ext \"" << r.extension << "\" dest \"" << r.destination.path
               << "\" compression \"" << r.compressionText << "\" replaced " << int(r.replaced) << " size " << r.width
               << "x" << r.height << " rowBytes " << r.rowBytes << " rows " << r.firstRow << "+" << r.rowCount
               << " fps " << r.framesPerSecond << " index " << r.frameIndex << " frame " << r.frameNumber << " of "
               << r.animationFrames << "}";
}

// The match is one-sided and case-sensitive: pattern ".0000" accepts ".0123", but a letter in the
// pattern never accepts a digit.
bool MatchesWithDigits(const char* pattern, const char* text)
{
    if (!pattern || !text || std::strlen(pattern) != std::strlen(text))
        return false;
    for (; *pattern; ++pattern, ++text) {
        // The casts are needed because isdigit is undefined for negative char values.
        const bool digit = std::isdigit(static_cast<unsigned char>(*pattern)) != 0;
        if (digit ? !std::isdigit(static_cast<unsigned char>(*text)) : *pattern != *text)
            return false;
    }
    return true;
}

void ApplyMovieExtension(char* name, size_t size, const char* extension)
{
    if (!name || size == 0 || !extension || !*extension)
        return;
    // Stopping at size - 1 keeps at below size, so snprintf has room for at least the terminator.
    const size_t n = strnlen(name, size - 1), e = std::strlen(extension);
    size_t at = n;
    // "clip" with ".avi" becomes "clip.avi", and applying it again changes nothing. "shot.0012"
    // with ".0000" becomes "shot.0000": the extension's own digits replace those in the name.
    if (e <= n && MatchesWithDigits(extension, name + n - e))
        at = n - e;
    std::snprintf(name + at, size - at, "%s", extension);
}
