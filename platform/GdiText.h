#pragma once
// Text in a rectangle on device contexts: lines broken at '\n' and, when asked, between words,
// drawn in the context's text colour and background mode through the layer's fixed font.

#include "platform/FixedFont.h"

#include <cstdint>

namespace platform {

enum : uint32_t {
    DT_TOP = 0x0000,
    DT_LEFT = 0x0000,
    DT_WORDBREAK = 0x0010,
    DT_NOCLIP = 0x0100,
    DT_NOPREFIX = 0x0800,
};

// Draws the text (length -1: up to its terminator) inside the rectangle, from its top left:
// lines end at '\n' and, with DT_WORDBREAK, before a word that would cross the right edge.
// Answers the height of the lines, 0 on failure.
int32_t DrawTextA(HDC dc, const char* text, int32_t length, RECT& rect, uint32_t format);

} // namespace platform
