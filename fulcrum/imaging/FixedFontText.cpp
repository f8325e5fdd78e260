/*
 * Measures and draws one line of text in the platform's fixed bitmap font. Bounds and Draw both
 * turn the text into single bytes with SingleBytes and place it with Box, so what is drawn lies
 * inside what was measured. Draw then walks the pixels of the box that fall in the image and works
 * back from each to its character and glyph bit.
 */
#include "fulcrum/imaging/FixedFontText.h"

#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "platform/FixedFont.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace fixedtext {

namespace {

// The text as one byte a character (Mac OS Roman, '?' for what it cannot show).
bool SingleBytes(const char* text, CIntlSupport::EEncoding encoding, std::string& out)
{
    // False means that the text is too long or that its conversion threw; a null or empty text
    // succeeds with out empty.
    out.clear();
    if (!text)
        return true;
    size_t units = 0;
    if (encoding == CIntlSupport::kUTF16) {
        const auto* wide = reinterpret_cast<const char16_t*>(text);
        while (wide[units])
            ++units;
    } else {
        units = std::strlen(text);
    }
    if (units == 0)
        return true;
    // With an advance of 6 the longest text is 805306362 pixels wide, which still fits the int32_t
    // that Box narrows the width to.
    if (units > 0x7FFFFFF)
        return false;
    out.assign(units + 1, '\0');
    try {
        CIntlSupport::ReEncodeString(out.data(), int32_t(out.size()), CIntlSupport::kMacRoman, text, encoding);
    } catch (...) {
        return false;
    }
    // Cuts at the terminator, so that size() is the character count Box multiplies by the advance.
    out.resize(std::strlen(out.c_str()));
    return true;
}

CiRect Box(const std::string& text, const C2Vector& origin, const C2Vector& justification)
{
    if (text.empty())
        return CiRect();
    // Justification is the fraction of the box lying before the origin: ten characters are 60
    // wide, so origin.x 100 with justification.x 0.5 gives left 70 and right 130.
    const int64_t width = int64_t(text.size()) * platform::kFixedFontAdvance;
    const int32_t left = CMath::trunc32_(double(origin.x) - double(justification.x) * double(width));
    const int32_t top = CMath::trunc32_(double(origin.y) - double(justification.y) * platform::kFixedFontHeight);
    return CiRect(top, left, fcarith::add(top, platform::kFixedFontHeight), fcarith::add(left, int32_t(width)));
}

uint8_t Over(uint32_t dst, uint32_t src, uint32_t a)
{
    // The difference is taken signed because src may be darker than dst: 200 towards 100 at a =
    // 128 is 200 - 50 = 150.
    return uint8_t(dst + (int32_t(src) - int32_t(dst)) * int32_t(a) / 255);
}

} // namespace

CiRect Bounds(const char* text, const C2Vector& origin, const CFoStyle& style, CIntlSupport::EEncoding encoding)
{
    std::string bytes;
    if (!SingleBytes(text, encoding, bytes))
        return CiRect();
    return Box(bytes, origin, style.Just());
}

int32_t Draw(const char* text, const C2Vector& origin, CImage* image, const CFoStyle& style,
             CIntlSupport::EEncoding encoding)
{
    std::string bytes;
    if (!SingleBytes(text, encoding, bytes))
        return kErrOutOfMemory;
    const CiRect box = Box(bytes, origin, style.Just());
    // A null image gives an empty area and so counts as success with nothing drawn.
    const CiRect area = image ? CiRect::Intersection(box, image->LogicalActiveArea()) : CiRect();
    if (area.Empty())
        return 0;
    CImNavigator nav(image, nullptr, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const CiRect active = image->LogicalActiveArea();
    const CImVector color = style.Color();
    const uint32_t a = color.A_();
    for (int32_t y = area.top; y < area.bottom; ++y) {
        // The cell is taller than the glyph; rows above and below it hold no bits and must not
        // index the glyph.
        const int32_t row = y - box.top - platform::kFixedGlyphTop;
        if (row < 0 || row >= platform::kFixedGlyphRows)
            continue;
        for (int32_t x = area.left; x < area.right; ++x) {
            // The area lies inside the box, so cell is a valid index into bytes. An offset of 20
            // at advance 6 is cell 3, column 2.
            const int64_t cell = (int64_t(x) - box.left) / platform::kFixedFontAdvance;
            const int32_t column = int32_t((int64_t(x) - box.left) % platform::kFixedFontAdvance);
            const uint8_t* glyph = platform::FixedGlyph(uint8_t(bytes[size_t(cell)]));
            // Bit 0x10 is the leftmost glyph column, so column 2 tests 0x04; columns past the
            // glyph width are the gap between characters.
            if (column >= platform::kFixedGlyphWidth || !(glyph[row] & (0x10 >> column)))
                continue;
            CImVector& pixel = *nav.AtAbs(x - active.left, y - active.top);
            if (style.Alpha()) {
                pixel.SetA(255);
                continue;
            }
            const uint32_t d = pixel.Get();
            pixel = CImVector(uint8_t(a + (d >> 24) * (255 - a) / 255), Over((d >> 16) & 0xFF, color.R_(), a),
                              Over((d >> 8) & 0xFF, color.G_(), a), Over(d & 0xFF, color.B_(), a));
        }
    }
    return 0;
}

} // namespace fixedtext
