#pragma once
// Conversion of text between character sets by name, through the C library.

#include <cstddef>

namespace platform {

// The character set of the current locale (its LC_CTYPE).
const char* LocaleCodeset();

// Converts inBytes bytes from one character set to another into out (at most outBytes
// bytes) and returns the number of bytes written. A character that cannot be converted
// becomes `replacement` (replacementBytes long, in the target set) and one source unit of
// sourceUnit bytes is skipped; conversion stops when the output is full. Returns 0 when
// either set is unknown.
size_t ConvertText(const char* fromSet, const char* toSet, const char* in, size_t inBytes, char* out,
                   size_t outBytes, size_t sourceUnit, const char* replacement, size_t replacementBytes);

} // namespace platform
