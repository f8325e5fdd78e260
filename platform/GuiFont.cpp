/*
 * Draws and measures text with anti-aliased glyphs from one outline face, opened on first use, and
 * switches to the fixed bitmap font when that face cannot be opened. Both outputs, device context
 * and raw pixels, run through ForEachGuiPixel, which moves the pen along the text and hands
 * covered pixels to a callback that clips and blends them. Measuring uses the same cached advances
 * as drawing, so widths agree with the pen's steps. The glyph cache grows during either without a
 * lock, so calls must not overlap between threads.
 */
#include "platform/GuiFont.h"

#include "platform/GdiDraw.h"
#include "platform/GdiInternal.h"
#include "platform/SystemFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace platform {

namespace {

// One rendered glyph: its coverage rows and where they lie from the pen on the baseline.
struct SGuiGlyph {
    std::vector<uint8_t> coverage;
    int32_t width = 0;
    int32_t rows = 0;
    int32_t left = 0;  // pixels right of the pen
    int32_t top = 0;   // pixels above the baseline
    int32_t advance = 0;
};

// Owns the FreeType library, the face and the rendered glyphs. A null face is the sign that the
// outline font is unavailable, and the public functions test it before asking for glyphs.
struct SGuiFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    int32_t ascent = 0;
    int32_t height = 0;
    std::map<uint32_t, SGuiGlyph> glyphs;

    SGuiFace()
    {
        const std::string path = FindSystemFontFile();
        if (path.empty() || FT_Init_FreeType(&library) != 0)
            return;
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, kGuiFontPixels) != 0) {
            // The face can be open when only setting the size failed. It is released here and set
            // to null so that the destructor does not release it again.
            if (face)
                FT_Done_Face(face);
            face = nullptr;
            return;
        }
        // FreeType metrics are in 1/64 pixel and are rounded up so that no part of a line is cut:
        // 720 (11.25 pixels) gives 783 >> 6 = 12. The descender is negative below the baseline, so
        // -192 adds 3 and the height becomes 15.
        ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
        height = ascent + int32_t((-face->size->metrics.descender + 63) >> 6);
    }
    ~SGuiFace()
    {
        // The face goes first, because closing the library also destroys the faces still open in
        // it.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    // Renders a character on its first request and keeps it. A character that fails to load is
    // kept as an empty glyph with no advance, so it is not tried again. The returned reference
    // stays valid as the cache grows, since map nodes do not move.
    const SGuiGlyph& Glyph(uint32_t code)
    {
        auto it = glyphs.find(code);
        if (it != glyphs.end())
            return it->second;
        SGuiGlyph g;
        if (FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& b = slot->bitmap;
            // A glyph in another pixel format keeps zero width and rows: it draws nothing but
            // still advances the pen.
            if (b.pixel_mode == FT_PIXEL_MODE_GRAY) {
                g.width = int32_t(b.width);
                g.rows = int32_t(b.rows);
                g.coverage.resize(size_t(g.width) * size_t(g.rows));
                // Copied because the face's slot is reused by the next load, and row by row
                // because the pitch may differ from the width.
                for (int32_t r = 0; r < g.rows; ++r)
                    std::memcpy(g.coverage.data() + size_t(r) * size_t(g.width), b.buffer + ptrdiff_t(r) * b.pitch,
                                size_t(g.width));
            }
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            // Rounded to the nearest whole pixel: 416 (6.5 pixels) gives 448 >> 6 = 7.
            g.advance = int32_t((slot->advance.x + 32) >> 6);
        }
        return glyphs.emplace(code, std::move(g)).first->second;
    }
};

SGuiFace& GuiFace()
{
    static SGuiFace face;
    return face;
}

// The Unicode code of a Windows-1252 byte (its 0x80-0x9F block differs from Latin-1).
uint32_t GuiCode(uint8_t c)
{
    static const uint16_t k80[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                     0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // Byte 0x80 takes entry 0, the euro sign 0x20AC, while 0xE9 lies outside the block and is its
    // own code.
    return c >= 0x80 && c < 0xA0 ? k80[c - 0x80] : c;
}

// Calls plot(x, y, coverage 1..255) for every covered pixel of the text with its cell's top
// left at (x, y).
void ForEachGuiPixel(int32_t x, int32_t y, const char* text, const std::function<void(int32_t, int32_t, uint8_t)>& plot)
{
    SGuiFace& f = GuiFace();
    int32_t pen = x;
    for (const char* p = text; *p; ++p) {
        const uint8_t c = uint8_t(*p);
        // A tab is a fixed step of four spaces, not a jump to a tab stop; GuiTextWidth must count
        // it the same way.
        if (c == '\t') {
            pen += f.Glyph(' ').advance * 4;
            continue;
        }
        const SGuiGlyph& g = f.Glyph(GuiCode(c));
        // With y = 100, an ascent of 12 and a glyph top of 9, the first row lands at 103. A
        // negative left can place pixels before the pen, so the callbacks do their own clipping.
        for (int32_t r = 0; r < g.rows; ++r)
            for (int32_t col = 0; col < g.width; ++col)
                if (const uint8_t a = g.coverage[size_t(r) * size_t(g.width) + size_t(col)])
                    plot(pen + g.left + col, y + f.ascent - g.top + r, a);
        pen += g.advance;
    }
}

// Mixes the three low bytes separately and leaves the top byte zero. Coverage 0 keeps under and
// 255 gives over exactly; adding 127 rounds to nearest, so 10 under 200 at coverage 128 gives
// 26997 / 255 = 105. Both colours must have the same channel order.
uint32_t GuiMix(uint32_t under, uint32_t over, uint8_t a)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t u = (under >> shift) & 0xFF, o = (over >> shift) & 0xFF;
        out |= ((u * (255u - a) + o * a + 127u) / 255u) << shift;
    }
    return out;
}

} // namespace

bool GuiFontIsOutline()
{
    return GuiFace().face != nullptr;
}

int32_t GuiFontHeight()
{
    return GuiFontIsOutline() ? GuiFace().height : int32_t(kFixedFontHeight);
}

int32_t GuiTextWidth(const char* text)
{
    if (!GuiFontIsOutline())
        return FixedTextWidth(text);
    if (!text)
        return 0;
    SGuiFace& f = GuiFace();
    int64_t width = 0;
    // Stops at the cap, so an extremely long text cannot overflow the result.
    for (const char* p = text; *p && width < 0x7FFFFFF; ++p)
        width += *p == '\t' ? f.Glyph(' ').advance * 4 : f.Glyph(GuiCode(uint8_t(*p))).advance;
    return int32_t(std::min<int64_t>(width, 0x7FFFFFF));
}

bool GuiTextOut(HDC dc, int32_t x, int32_t y, const char* text, const RECT& clip)
{
    if (!GuiFontIsOutline())
        return FixedTextOut(dc, x, y, text, clip);
    // Comes before dc is dereferenced for its colours, so a context that yields no pen is refused.
    if (GetCurrentPen(dc) == nullptr)
        return false;
    if (!text || !*text)
        return true;
    const COLORREF color = dc->textColor;
    if (dc->bkMode == OPAQUE) {
        // The background must be filled before the glyphs, as their edges blend with the pixels
        // already there.
        const RECT cell{std::max(x, clip.left), std::max(y, clip.top), std::min(x + GuiTextWidth(text), clip.right),
                        std::min(y + GuiFontHeight(), clip.bottom)};
        if (cell.left < cell.right && cell.top < cell.bottom)
            FillSolidRect(dc, cell, dc->bkColor);
    }
    ForEachGuiPixel(x, y, text, [&](int32_t px, int32_t py, uint8_t a) {
        if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom)
            return;
        const COLORREF under = GetPixel(dc, px, py);
        // A pixel that cannot be read has nothing to blend with and is skipped.
        if (under != kInvalidColor)
            SetPixelV(dc, px, py, GuiMix(under, color, a));
    });
    return true;
}

void GuiTextToPixels(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const char* text,
                     uint32_t argb)
{
    if (!pixels || !text)
        return;
    if (!GuiFontIsOutline()) {
        for (const char* c = text; *c; ++c, x += kFixedFontAdvance) {
            const uint8_t* glyph = FixedGlyph(uint8_t(*c));
            for (int32_t gy = 0; gy < kFixedGlyphRows; ++gy)
                for (int32_t gx = 0; gx < kFixedGlyphWidth; ++gx) {
                    const int32_t px = x + gx, py = y + kFixedGlyphTop + gy;
                    // Bit 0x10 is the leftmost of the glyph's columns and 0x01 the fifth.
                    if ((glyph[gy] & (0x10 >> gx)) && px >= 0 && px < width && py >= 0 && py < height)
                        pixels[size_t(py) * size_t(width) + size_t(px)] = argb;
                }
        }
        return;
    }
    ForEachGuiPixel(x, y, text, [&](int32_t px, int32_t py, uint8_t a) {
        if (px < 0 || px >= width || py < 0 || py >= height)
            return;
        uint32_t& p = pixels[size_t(py) * size_t(width) + size_t(px)];
        // The result is made opaque whatever alpha argb carries, whereas the fixed font stores
        // argb unchanged.
        p = 0xFF000000u | GuiMix(p & 0xFFFFFF, argb & 0xFFFFFF, a);
    });
}

} // namespace platform
