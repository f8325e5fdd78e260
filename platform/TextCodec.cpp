#include "platform/TextCodec.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstring>

namespace platform {

const char* LocaleCodeset()
{
    return nl_langinfo(CODESET);
}

size_t ConvertText(const char* fromSet, const char* toSet, const char* in, size_t inBytes, char* out,
                   size_t outBytes, size_t sourceUnit, const char* replacement, size_t replacementBytes)
{
    iconv_t cd = iconv_open(toSet, fromSet);
    if (cd == iconv_t(-1))
        return 0;
    char* inPtr = const_cast<char*>(in);
    size_t inLeft = inBytes;
    char* outPtr = out;
    size_t outLeft = outBytes;
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG)
            break;
        // An invalid or incomplete sequence: put the replacement and go past one unit.
        if (outLeft < replacementBytes)
            break;
        std::memcpy(outPtr, replacement, replacementBytes);
        outPtr += replacementBytes;
        outLeft -= replacementBytes;
        size_t skip = sourceUnit < inLeft ? sourceUnit : inLeft;
        inPtr += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return outBytes - outLeft;
}

} // namespace platform
