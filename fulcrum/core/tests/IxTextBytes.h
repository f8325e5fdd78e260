#pragma once
// Stored 'ixtx' blocks built in tests, and 16-bit texts read back from lists.

#include <cstdint>
#include <string>

// Stored list blocks are written here big-endian, the way a resource holds them.
struct SListBytes {
    uint8_t encoding = 0;
    uint8_t platforms = 0;
    std::string bytes = std::string("ixtx0100") + std::string(16, '\0');

    SListBytes(uint8_t enc = 0, uint8_t plat = 0) : encoding(enc), platforms(plat)
    {
        bytes[22] = char(encoding);
        bytes[23] = char(platforms);
    }
    // An entry with the given text area and its trailing zeros.
    SListBytes& Entry(const std::string& area)
    {
        bytes += char(area.size() >> 8);
        bytes += char(area.size() & 0xFF);
        bytes += area;
        bytes += std::string(area.size() % 2 ? 1 : 2, '\0');
        return *this;
    }
    // A 16-bit entry: each character becomes one big-endian unit, area sized to the text.
    SListBytes& Wide(const std::u16string& text)
    {
        std::string area;
        for (char16_t c : text) {
            area += char(c >> 8);
            area += char(c & 0xFF);
        }
        return Entry(area);
    }
};

inline std::u16string WideText(const char* text)
{
    std::u16string out;
    const char16_t* p = reinterpret_cast<const char16_t*>(text);
    while (*p)
        out += *p++;
    return out;
}
