/*
 * Makes random identifiers, compares them and converts them to and from four text styles. FromText
 * clears the object, parses into local words and copies them to the fields only when the whole
 * text fits the style, so a failed call leaves an all-zero value. The two styles with commas go
 * through a tolerant pattern scanner; the dashed and the plain style need exact digit counts.
 * Data4 is handled byte by byte in text order, whatever the byte order of the machine.
 */
#include "fulcrum/core/XPUUID.h"

#include "platform/MachineInfo.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

// Reads the text against a pattern in which "%x" is one hexadecimal field (an optional "0x"
// and 1 to maxDigits digits) and a space matches any run of white space, as the run-time
// library's scanner would, but with the width of every field checked and nothing left over.
bool ScanHex(const char* text, const char* pattern, uint32_t* values, const uint32_t* limits, size_t count,
             size_t maxDigits = 8)
{
    size_t field = 0;
    const char* p = text;
    for (const char* f = pattern; *f; ++f) {
        if (*f == ' ') {
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
        } else if (f[0] == '%' && f[1] == 'x') {
            ++f;
            // White space is skipped before a field even where the pattern has none, as scanf does
            // for %x.
            while (std::isspace(static_cast<unsigned char>(*p)))
                ++p;
            // The prefix is skipped only when a digit follows it. Otherwise the 0 is read as the
            // value and the x then fails against the pattern.
            if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && std::isxdigit(static_cast<unsigned char>(p[2])))
                p += 2;
            uint64_t v = 0;
            size_t digits = 0;
            // The loop takes one digit more than allowed, so that a ninth digit is seen and
            // refused below. Nine digits are 36 bits and still fit in v.
            while (std::isxdigit(static_cast<unsigned char>(*p)) && digits <= maxDigits) {
                const char c = char(std::tolower(static_cast<unsigned char>(*p++)));
                v = v * 16 + uint64_t(c <= '9' ? c - '0' : c - 'a' + 10);
                ++digits;
            }
            // The limit catches values with few enough digits that are too big for their field,
            // such as 0x1FF for a byte.
            if (digits == 0 || digits > maxDigits || field >= count || v > limits[field])
                return false;
            values[field++] = uint32_t(v);
        } else if (*p++ != *f) {
            // The end of the text lands here as well, since its zero matches no pattern character,
            // so the scan stops there.
            return false;
        }
    }
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    return *p == '\0' && field == count;
}

// Exactly n hexadecimal digits, nothing else.
bool ReadDigits(const char*& p, size_t n, uint32_t& value)
{
    // p is a reference and moves past the digits read, so calls can be chained. A short text stops
    // at its terminator, which is not a digit. With n at most 8 the value fits in 32 bits.
    value = 0;
    for (size_t i = 0; i < n; ++i, ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (!std::isxdigit(c))
            return false;
        value = value * 16 + uint32_t(c <= '9' ? c - '0' : std::tolower(c) - 'a' + 10);
    }
    return true;
}

void StoreBigEndian(uint8_t* out, uint32_t value, size_t bytes)
{
    // The highest byte goes first: 0x1234 in 2 bytes is stored as 0x12, 0x34.
    for (size_t i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * (bytes - 1 - i)));
}

} // namespace

void CXPUUID::Clear()
{
    std::memset(this, 0, sizeof *this);
}

bool CXPUUID::Create()
{
    // A failed request may have written some bytes, so they are cleared and not left as a partial
    // value.
    if (!platform::RandomBytes(this, sizeof *this)) {
        Clear();
        return false;
    }
    // Marks the value as a random (version 4) UUID: the top four bits of Data3 become 4, so 0xABCD
    // turns into 0x4BCD, and the top two bits of Data4[0] become 10, so 0xFF turns into 0xBF.
    Data3 = uint16_t((Data3 & 0x0FFF) | 0x4000);
    Data4[0] = uint8_t((Data4[0] & 0x3F) | 0x80);
    return true;
}

bool CXPUUID::IsNull() const
{
    return *this == CXPUUID();
}

int CXPUUID::Compare(const CXPUUID& a, const CXPUUID& b)
{
    // Compares bytes as they lie in memory. On a little-endian machine a Data1 of 0x100 sorts
    // before 1, so the order is consistent but not that of the text forms.
    return std::memcmp(&a, &b, sizeof a);
}

int32_t CXPUUID::ToText(char* buffer, size_t size, int32_t style) const
{
    const uint8_t* d = Data4;
    int n;
    switch (style) {
    case kStyleList:
        n = std::snprintf(buffer, size, "0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x", Data1,
                          Data2, Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        break;
    case kStyleBraced:
        n = std::snprintf(buffer, size,
                          "{ 0x%x, 0x%x, 0x%x, { 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x, 0x%x } }", Data1, Data2,
                          Data3, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        break;
    case kStyleDashed:
        // The padded widths give 36 characters for any value, so the buffer needs 37 bytes; the
        // default style needs 33.
        n = std::snprintf(buffer, size, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", Data1, Data2, Data3,
                          d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        break;
    default:
        n = std::snprintf(buffer, size, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", Data1, Data2, Data3, d[0],
                          d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        break;
    }
    if (buffer && size > 0)
        buffer[size - 1] = '\0';
    // This is the length the full text needs without its terminator; a result of size or more
    // means the text was cut.
    return n;
}

bool CXPUUID::FromText(const char* text, int32_t style)
{
    Clear();
    if (!text)
        return false;
    uint32_t v[11];
    bool ok;
    switch (style) {
    case kStyleList:
    case kStyleBraced: {
        static const uint32_t limits[11] = {0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        ok = ScanHex(text,
                     style == kStyleList ? "%x, %x, %x, %x, %x, %x, %x, %x, %x, %x, %x"
                                         : "{ %x, %x, %x, { %x, %x, %x, %x, %x, %x, %x, %x } }",
                     v, limits, 11);
        if (ok) {
            Data1 = v[0];
            Data2 = uint16_t(v[1]);
            Data3 = uint16_t(v[2]);
            for (int i = 0; i < 8; ++i)
                Data4[i] = uint8_t(v[3 + i]);
        }
        break;
    }
    case kStyleDashed: {
        const char* p = text;
        uint32_t clock, nodeHigh, nodeLow;
        // The order of the chain matters, as each step moves p and the first failure ends it. The
        // last 12 digits are read as 4 and 8 because one call returns at most 32 bits.
        ok = ReadDigits(p, 8, v[0]) && *p++ == '-' && ReadDigits(p, 4, v[1]) && *p++ == '-' &&
             ReadDigits(p, 4, v[2]) && *p++ == '-' && ReadDigits(p, 4, clock) && *p++ == '-' &&
             ReadDigits(p, 4, nodeHigh) && ReadDigits(p, 8, nodeLow) && *p == '\0';
        if (ok) {
            Data1 = v[0];
            Data2 = uint16_t(v[1]);
            Data3 = uint16_t(v[2]);
            StoreBigEndian(Data4, clock, 2);
            StoreBigEndian(Data4 + 2, nodeHigh, 2);
            StoreBigEndian(Data4 + 4, nodeLow, 4);
        }
        break;
    }
    default: {
        const char* p = text;
        ok = ReadDigits(p, 8, v[0]) && ReadDigits(p, 8, v[1]) && ReadDigits(p, 8, v[2]) && ReadDigits(p, 8, v[3]) &&
             *p == '\0';
        if (ok) {
            Data1 = v[0];
            // The second word holds two fields: 0x12345678 gives Data2 = 0x1234 and Data3 =
            // 0x5678.
            Data2 = uint16_t(v[1] >> 16);
            Data3 = uint16_t(v[1]);
            StoreBigEndian(Data4, v[2], 4);
            StoreBigEndian(Data4 + 4, v[3], 4);
        }
        break;
    }
    }
    if (!ok)
        Clear();
    return ok;
}
