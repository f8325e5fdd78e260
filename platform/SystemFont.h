#pragma once
// Outline fonts of the system, for making the framework's own font resources: the glyph outlines
// of a TrueType or OpenType font file read through FreeType, in em units with y pointing down.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct SFontGlyph {
    std::vector<uint8_t> flags;   // 1 on-curve, 2 last point of a contour, 4 last point of the glyph
    std::vector<float> xy;        // x, y of each point, em units, y down
    float advance = 0;            // em units
};

struct SSystemFont {
    std::vector<SFontGlyph> glyphs;     // glyph 0 is the font's missing-character glyph
    std::vector<uint16_t> unicodeMap;   // glyph of each UTF-16 code unit (65536 entries)
    std::string path;
};

// The outline font file to use: the file named by QUARN_FONT, else the first DejaVu Sans (or
// Liberation Sans) file of the usual font folders; empty when there is none.
std::string FindSystemFontFile();

// Reads the glyphs reachable from the font's Unicode map of the basic multilingual plane, at most
// maxGlyphs of them (the rest map to glyph 0). The glyphs of the characters of an 8-bit
// character set are numbered first, below 256: firstCodes holds the Unicode code of each 8-bit
// code 1..255 (entry 0 unused); without it the codes 1..255 themselves. False with a message
// when the file is missing or not a font.
bool ReadSystemFont(const std::string& path, uint32_t maxGlyphs, SSystemFont& out, std::string& error,
                    const uint16_t* firstCodes = nullptr);

} // namespace platform
