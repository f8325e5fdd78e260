#pragma once
// Fixed-width types shared by every Quarn library. The framework's "long" values are
// 32 bits wide in every file, wire and plug-in record, whatever the host's long is.

#include <cstdint>
#include <string>


// Four-character codes: four letters read big-endian ("tmsh" is 0x746d7368).
constexpr uint32_t FourCC(const char (&code)[5])
{
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

// The four letters of a code, for messages and test output.
std::string FourCCText(uint32_t code);
