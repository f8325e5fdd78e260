#pragma once
// The desktop's interface font (the "default GUI font" of menus and fields) in outline form: a
// proportional sans-serif face from the system's font files (the file FindSystemFontFile
// chooses), drawn anti-aliased at kGuiFontPixels pixels to the em. Texts are in the display's
// 8-bit character set (Windows-1252). Where no outline font can be read, the fixed bitmap font
// stands in with its own metrics.

#include "platform/FixedFont.h"

#include <cstdint>

namespace platform {

constexpr int32_t kGuiFontPixels = 12;

// Whether the outline face was found (false: the fixed font stands in).
bool GuiFontIsOutline();
// Pixels a line: the face's ascent and descent at the size.
int32_t GuiFontHeight();
// Advance width of a one-line text; 0 for an empty or null text.
int32_t GuiTextWidth(const char* text);
// Draws one line with its cell's top-left corner at (x, y), clipped to the rectangle (logical
// coordinates), in the context's text colour over what is there; the opaque mode fills the
// text's cell with the background colour first. False without a context.
bool GuiTextOut(HDC dc, int32_t x, int32_t y, const char* text, const RECT& clip);
// The same into pixel rows (0xAARRGGBB, width a row, height rows), in a colour.
void GuiTextToPixels(uint32_t* pixels, int32_t width, int32_t height, int32_t x, int32_t y, const char* text,
                     uint32_t argb);

} // namespace platform
