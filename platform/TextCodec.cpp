/*
 * Converts text in two passes through UTF-32LE, so that unreadable input and characters the target
 * lacks are told apart: Decode meets only the first, Encode only the second. In both, iconv stops
 * at the trouble spot, a '?' is put in, and the conversion resumes from there.
 */
#include "platform/TextCodec.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace platform {

namespace {

// The byte order is named so that iconv writes no byte order mark, and each character takes
// exactly 4 bytes.
constexpr char kWide[] = "UTF-32LE";
constexpr char kQuestionWide[4] = {'?', 0, 0, 0};

// Decodes into UTF-32LE; a byte run the source set cannot read becomes '?'.
std::vector<char> Decode(iconv_t cd, const char* in, size_t inBytes, size_t sourceUnit)
{
    std::vector<char> wide(4 * (inBytes + 1));
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inBytes;
    char* outPtr = wide.data();
    size_t outLeft = wide.size();
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) || errno == E2BIG || outLeft < 4)
            break;
        std::memcpy(outPtr, kQuestionWide, 4);
        outPtr += 4;
        outLeft -= 4;
        // Skips one source unit, or what is left of one: with a unit of 2 and a single stray byte
        // at the end, that byte is skipped and the loop ends.
        size_t skip = sourceUnit < inLeft ? sourceUnit : inLeft;
        inPtr += skip;
        inLeft -= skip;
    }
    wide.resize(wide.size() - outLeft);
    return wide;
}

// Encodes UTF-32LE into out; a character the target set lacks becomes '?'.
size_t Encode(iconv_t cd, std::vector<char>& wide, char* out, size_t outBytes)
{
    char* inPtr = wide.data();
    size_t inLeft = wide.size();
    char* outPtr = out;
    size_t outLeft = outBytes;
    while (inLeft >= 4) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) || errno != EILSEQ)
            break;
        if (std::memcmp(inPtr, kQuestionWide, 4) == 0)
            break; // the target cannot even take '?'
        // iconv leaves inPtr at the character it refused, so overwriting it in place makes the
        // next round write '?' instead. A full output buffer sets E2BIG, which ends the loop
        // above.
        std::memcpy(inPtr, kQuestionWide, 4);
    }
    return outBytes - outLeft;
}

} // namespace

const char* LocaleCodeset()
{
    return nl_langinfo(CODESET);
}

size_t ConvertText(const char* fromSet, const char* toSet, const char* in, size_t inBytes, char* out,
                   size_t outBytes, size_t sourceUnit)
{
    iconv_t decoder = iconv_open(kWide, fromSet);
    if (decoder == iconv_t(-1))
        return 0;
    iconv_t encoder = iconv_open(toSet, kWide);
    if (encoder == iconv_t(-1)) {
        iconv_close(decoder);
        return 0;
    }
    size_t written = 0;
    try {
        std::vector<char> wide = Decode(decoder, in, inBytes, sourceUnit ? sourceUnit : 1);
        written = Encode(encoder, wide, out, outBytes);
    } catch (const std::bad_alloc&) {
        // Caught here so that both iconv descriptors are still closed below.
        written = 0; // no room for the intermediate text: nothing is converted
    }
    iconv_close(encoder);
    iconv_close(decoder);
    return written;
}

} // namespace platform
