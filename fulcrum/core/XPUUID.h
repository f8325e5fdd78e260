#pragma once
// A 16-byte unique identifier in the layout of a GUID: a 32-bit, two 16-bit fields and eight
// bytes, each field in host order. Identifiers order as their 16 bytes in memory.

#include <cstddef>
#include <cstdint>

class CXPUUID {
public:
    // Text forms:
    //   0 "0x1234567, 0x89ab, ..." (eleven hexadecimal fields)
    //   1 and any other: 32 hexadecimal digits
    //   2 "{ 0x1234567, 0x89ab, 0xcdef, { 0x1, ... } }"
    //   3 "01234567-89ab-cdef-0123-456789abcdef"
    enum EStyle : int32_t { kStyleList = 0, kStyleDigits = 1, kStyleBraced = 2, kStyleDashed = 3 };

    CXPUUID() { Clear(); }

    void Clear();
    // A new random identifier (version 4); false, and the identifier cleared, when the
    // system's generator cannot be read.
    bool Create();
    bool IsNull() const;

    // Writes the text into a buffer of size characters, always terminated; the result is the
    // full formatted length (as snprintf counts it).
    int32_t ToText(char* buffer, size_t size, int32_t style) const;
    // Reads the text of a style; false, with the identifier cleared, when the text is not
    // exactly of that form.
    bool FromText(const char* text, int32_t style);

    friend bool operator==(const CXPUUID& a, const CXPUUID& b) { return Compare(a, b) == 0; }
    friend bool operator!=(const CXPUUID& a, const CXPUUID& b) { return Compare(a, b) != 0; }
    friend bool operator<(const CXPUUID& a, const CXPUUID& b) { return Compare(a, b) < 0; }
    friend bool operator>(const CXPUUID& a, const CXPUUID& b) { return Compare(a, b) > 0; }
    friend bool operator<=(const CXPUUID& a, const CXPUUID& b) { return Compare(a, b) <= 0; }
    friend bool operator>=(const CXPUUID& a, const CXPUUID& b) { return Compare(a, b) >= 0; }

    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

private:
    static int Compare(const CXPUUID& a, const CXPUUID& b);
};
static_assert(sizeof(CXPUUID) == 16, "an identifier is 16 bytes");
