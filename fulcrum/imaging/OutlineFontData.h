#pragma once
// An outline font's glyphs and maps in memory, written as the two slots of an "OutlineFont"
// resource: how font resources are made from outlines of another origin, such as the system's
// fonts.

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/ResRef.h"

#include <cstdint>
#include <string>
#include <vector>

class CResourceEnv;

struct SOutlineGlyph {
    std::vector<uint8_t> flags;    // per point: 1 on-curve, 2 last of a contour, 4 last of the glyph
    std::vector<float> xy;         // x, y per point, font units, y down
    float advance = 0;             // font units
};

class COutlineFontData {
public:
    std::vector<uint8_t> cmap = std::vector<uint8_t>(256, 0);   // single-byte code -> glyph
    std::vector<SOutlineGlyph> glyphs;
    bool twoByte = false;
    std::vector<uint16_t> twoByteMap;   // 32768 entries for the codes 0x8000..0xFFFF
    bool unicode = false;
    std::vector<uint16_t> unicodeMap;   // 65536 entries

    // The union of all glyph points.
    CRect Bounds() const;
    uint32_t PointCount() const;
    // The 68-byte persistent slot and the data slot, big-endian.
    std::string PersistentBytes() const;
    std::string DataBytes() const;
};

// Adds the font as resource ref of env (replacing one of that identity): 0 or the
// environment's code.
[[nodiscard]] int32_t AddOutlineFont(CResourceEnv& env, const CResRef& ref, const COutlineFontData& font);
// The same from the bytes of the two slots.
[[nodiscard]] int32_t AddOutlineFontBytes(CResourceEnv& env, const CResRef& ref, const std::string& persistent,
                                          const std::string& data);

// The system's outline font as font data: its basic multilingual plane through the Unicode map,
// and the codes 0..255 as Latin-1 through the character map. kErrFileNotFound with a message
// when the system has no outline font.
[[nodiscard]] int32_t SystemOutlineFont(COutlineFontData& font, std::string& error);
// The same from the given font file, with at most maxGlyphs glyphs (the codes 1..255 first).
[[nodiscard]] int32_t OutlineFontFromFile(const std::string& path, uint32_t maxGlyphs, COutlineFontData& font,
                                          std::string& error);
