#pragma once
// Conversion of text between character sets by name, through the C library.

#include <cstddef>

namespace platform {

// The character set of the current locale (its LC_CTYPE).
const char* LocaleCodeset();

// Converts inBytes bytes from one character set to another into out (at most outBytes
// bytes) and returns the number of bytes written; conversion stops before a character that
// does not fit. A character the target set lacks becomes '?'; so does a source unit
// (sourceUnit bytes) that the source set cannot read. Returns 0 when either set is unknown or
// memory for the conversion cannot be had.
size_t ConvertText(const char* fromSet, const char* toSet, const char* in, size_t inBytes, char* out,
                   size_t outBytes, size_t sourceUnit);

} // namespace platform
