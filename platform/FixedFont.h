#pragma once
// Text output on device contexts through one small built-in bitmap font: every character is
// a 5 x 7 glyph in a cell 6 pixels wide and 13 high (the printable ASCII characters; any
// other byte shows as a box). It stands in for the system's proportional interface font,
// which this layer does not have.

#include "platform/Gdi.h"

#include <cstdint>

namespace platform {

enum : int32_t {
    TRANSPARENT = 1,
    OPAQUE = 2,
    kFixedFontAdvance = 6, // pixels a character
    kFixedFontHeight = 13, // pixels a line
    kFixedGlyphWidth = 5,  // columns of a glyph
    kFixedGlyphRows = 7,   // rows of a glyph
    kFixedGlyphTop = 3,    // rows of the cell above the glyph
};

// The kFixedGlyphRows rows of a character's glyph, bit 0x10 the leftmost column; a box for a
// character the font does not have.
const uint8_t* FixedGlyph(uint8_t c);

// The context's text colour, background colour and background mode; each answers the
// previous value, kInvalidColor (or 0 for the mode) without a context or for a bad value.
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int32_t SetBkMode(HDC dc, int32_t mode);

// Width and height of a one-line text in the font; 0 x 13 for an empty or null text.
int32_t FixedTextWidth(const char* text);

// Draws one line of text at its top-left corner, clipped to the rectangle (logical
// coordinates), in the text colour; the opaque mode fills the text's cells with the
// background colour first. False without a context.
bool FixedTextOut(HDC dc, int32_t x, int32_t y, const char* text, const RECT& clip);

} // namespace platform
