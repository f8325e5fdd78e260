// Measuring and drawing texts with an outline font: widths of words and lines and the box of a
// whole text in font units, the pixel box and the drawing of a text with a style, and single
// list lines shortened with an ellipsis.
//
// Characters: 0 ends the text, 13 ends a line, 32 is where a wrapping text may break; 10 is
// skipped by drawing but measured like any other character. Byte texts of a two-byte font take a
// lead byte and the byte after it as one code; UTF-16 texts of a Unicode font go through its
// Unicode map.

#include "fulcrum/imaging/OutlineFont.h"

#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// One character of a text and where the next one starts.
struct SChar {
    // A default SChar has code 0, the same value that ends a text.
    uint32_t code = 0;
    const char* next = nullptr;
};

} // namespace

// Reads the character at p: a 16-bit unit for wide text, else a byte or a two-byte code.
static SChar ReadChar_(const char* p, bool wide, bool twoByte)
{
    SChar c;
    if (wide) {
        char16_t unit;
        // Wide text arrives as a char pointer that need not be aligned for 16-bit reads, so the
        // unit is copied instead of read through a cast pointer. A surrogate pair comes out as two
        // separate codes.
        std::memcpy(&unit, p, 2);
        c.code = unit;
        c.next = p + 2;
        return c;
    }
    // Through unsigned char, a byte such as 0xE9 becomes code 233; a signed char would turn it
    // into a huge code.
    const auto lead = static_cast<unsigned char>(*p);
    if (twoByte && COutlineFont::CheckRange(lead)) {
        const auto trail = static_cast<unsigned char>(p[1]);
        // A lead byte just before the end ends the text.
        c.code = trail ? (uint32_t(lead) << 8 | trail) : 0;
        // With no trail byte, next stops on the terminator itself instead of passing it.
        c.next = trail ? p + 2 : p + 1;
        return c;
    }
    c.code = lead;
    c.next = p + 1;
    return c;
}

// Measures from text up to and including the first space, or up to a line end or the text's end.
// The result is the horizontal extent of the joined glyph boxes, not the sum of advances. A text
// that starts with a space, a line end or the terminator has width 0. The unnamed parameter, where
// callers pass the leading, has no influence.
float COutlineFont::WordWidth(const char* text, float spacing, float, CIntlSupport::EEncoding encoding) const
{
    const bool wide = Wide_(encoding);
    SChar c = ReadChar_(text, wide, twoByte_);
    if (c.code == 0 || c.code == 32 || c.code == 13)
        return 0;
    C2Vector pen;
    CRect box;
    bool any = false;
    const C22Matrix identity;
    for (const char* p = text;;) {
        c = ReadChar_(p, wide, twoByte_);
        if (c.code == 0 || c.code == 13)
            break;
        const uint16_t glyph = wide ? CUnicodeMap(c.code) : CMap(c.code);
        const CRect b = GlyphBounds(glyph, pen, identity);
        // The first glyph's box replaces the initial one, so a word whose ink starts right of the
        // origin is not widened back to it.
        box = any ? CRect::Union(box, b) : b;
        any = true;
        pen.x += Hori(glyph) + spacing;
        p = c.next;
        // Tested only after the glyph was added, so the space that ends the word is part of the
        // box.
        if (c.code == 32)
            break;
    }
    return any ? box.right - box.left : 0;
}

// Width of the single line that starts at text, as the extent of its glyph boxes. A null wrap
// means that only 13 or the end of the text closes the line. The space test must stay the same as
// in Measure_ and Draw, or lines would be justified by a width other than the one drawn.
float COutlineFont::LineWidth_(const char* text, float spacing, float leading, const float* wrap,
                               CIntlSupport::EEncoding encoding) const
{
    const bool wide = Wide_(encoding);
    C2Vector pen;
    CRect box;
    bool any = false;
    float advances = 0;
    const C22Matrix identity;
    for (const char* p = text;;) {
        const SChar c = ReadChar_(p, wide, twoByte_);
        if (c.code == 0 || c.code == 13)
            break;
        // A space becomes a line break when the word after it no longer fits. With a wrap of 10
        // and advances of 7, a next word of 4 breaks (11 > 10) and one of 3 stays (10 is not above
        // 10). The advance of the space itself is not counted.
        if (c.code == 32 && wrap && *wrap < WordWidth(c.next, spacing, leading, encoding) + advances)
            break;
        const uint16_t glyph = wide ? CUnicodeMap(c.code) : CMap(c.code);
        const CRect b = GlyphBounds(glyph, pen, identity);
        box = any ? CRect::Union(box, b) : b;
        any = true;
        const float a = Hori(glyph) + spacing;
        pen.x += a;
        advances += a;
        p = c.next;
    }
    return any ? box.right - box.left : 0;
}

float COutlineFont::LineWidth(const char* text, float spacing, float leading, CIntlSupport::EEncoding encoding) const
{
    return LineWidth_(text, spacing, leading, nullptr, encoding);
}

// The wrap width goes on by address, so even 0 wraps here; the overload without it is the one for
// unwrapped lines.
float COutlineFont::LineWidth(const char* text, float spacing, float leading, float wrap,
                              CIntlSupport::EEncoding encoding) const
{
    return LineWidth_(text, spacing, leading, &wrap, encoding);
}

// Joins the glyph boxes of all lines into one box, relative to the baseline origin of the first
// line, with y growing downwards. Line ends move the pen but add nothing to the box, so trailing
// empty lines do not enlarge it. A null text, or one without glyphs, gives a zero box.
CRect COutlineFont::Measure_(float& descent, const char* text, float spacing, float leading, const float* wrap,
                             CIntlSupport::EEncoding encoding) const
{
    const bool wide = Wide_(encoding);
    C2Vector pen;
    CRect box(0, 0, 0, 0);
    bool any = false;
    float advances = 0;
    descent = 0;
    const C22Matrix identity;
    auto newLine = [&] {
        pen.x = 0;
        pen.y += leading;
        advances = 0;
        // Starting over on each line leaves the descent of the last line in the result; a text
        // that ends in 13 therefore reports 0.
        descent = 0;
    };
    for (const char* p = text; p;) {
        const SChar c = ReadChar_(p, wide, twoByte_);
        if (c.code == 0)
            break;
        // Stepping on before the break tests consumes the space that turns into a line break, so
        // the new line does not begin with it.
        p = c.next;
        if (c.code == 13) {
            newLine();
            continue;
        }
        if (c.code == 32 && wrap && *wrap < WordWidth(c.next, spacing, leading, encoding) + advances) {
            newLine();
            continue;
        }
        const uint16_t glyph = wide ? CUnicodeMap(c.code) : CMap(c.code);
        const CRect b = GlyphBounds(glyph, pen, identity);
        box = any ? CRect::Union(box, b) : b;
        any = true;
        // The distance from the baseline down to the lowest ink. It starts at 0, so a line wholly
        // above its baseline does not make it negative.
        descent = std::max(descent, b.bottom - pen.y);
        const float a = Hori(glyph) + spacing;
        pen.x += a;
        advances += a;
    }
    return box;
}

CRect COutlineFont::Bounds(float& descent, const char* text, float spacing, float leading,
                           CIntlSupport::EEncoding encoding) const
{
    return Measure_(descent, text, spacing, leading, nullptr, encoding);
}

CRect COutlineFont::Bounds(float& descent, const char* text, float spacing, float leading, float wrap,
                           CIntlSupport::EEncoding encoding) const
{
    return Measure_(descent, text, spacing, leading, &wrap, encoding);
}

namespace {

// M * (x, y).
C2Vector Map(const C22Matrix& m, float x, float y)
{
    return C2Vector(m.m00 * x + m.m01 * y, m.m10 * x + m.m11 * y);
}

C2Vector TextLayoutAdd(const C2Vector& a, const C2Vector& b)
{
    return C2Vector(a.x + b.x, a.y + b.y);
}

// The wrap width in font units: pixels divided by the transform's linear scale.
float WrapInFontUnits(const C22Matrix& m, uint32_t wrap)
{
    // The root of the determinant is the scale for lengths: for a matrix (12, 0, 0, 12) it is
    // sqrt(144) = 12, and a wrap of 120 pixels becomes 10 font units. The absolute value keeps
    // mirroring transforms, with their negative determinant, usable.
    const float det = m.m00 * m.m11 - m.m01 * m.m10;
    return float(wrap) / std::sqrt(std::fabs(det));
}

// Rounds towards zero. Converting a NaN or an out-of-range float to an integer is undefined in
// C++, so NaN becomes 0 and the rest is held within two thousand million either way, which fits 32
// bits.
int32_t TextLayoutTrunc(float v)
{
    if (!(v == v))
        return 0;
    return int32_t(std::clamp(v, -2.0e9f, 2.0e9f));
}

} // namespace

// Pixel box of the text as Draw would place it: the text box is measured in font units, then its
// centre and half extents are taken through the style's transform. It is empty when the font
// cannot be held, the text is null, or its box has no area.
CiRect COutlineFont::Bounds(const char* text, const C2Vector& pos, const CFoStyle& style,
                            CIntlSupport::EEncoding encoding)
{
    CFontHolder holder(this);
    if (!holder.IsHeld() || !text)
        return CiRect(0, 0, 0, 0);
    const C22Matrix& m = style.Trans();
    float d = 0;
    const CRect b = style.WrapWidth() ? Bounds(d, text, style.Spacing(), style.Leading(),
                                               WrapInFontUnits(m, style.WrapWidth()), encoding)
                                      : Bounds(d, text, style.Spacing(), style.Leading(), encoding);
    if (b.bottom <= b.top || b.right <= b.left)
        return CiRect(0, 0, 0, 0);
    const float W = b.right - b.left, H = b.bottom - b.top;
    const float jx = style.Just().x, jy = style.Just().y;
    C2Vector anchor = pos;
    // Moves the text down by its last line's descent in proportion to jy. At jy = 1 the last
    // baseline, not the bottom of the descenders, then lies at the position. Draw applies the same
    // shift.
    if (style.IgDesc())
        anchor = TextLayoutAdd(anchor, Map(m, 0, d * jy));
    // q is the centre of the transformed box. With jx = 0 it lies W / 2 to the right of the
    // anchor, with 0.5 on it, and with 1 W / 2 to the left; jy works the same way vertically.
    const C2Vector q = TextLayoutAdd(anchor, Map(m, (1 - 2 * jx) * W / 2, (1 - 2 * jy) * H / 2));
    // Half the width of the upright box around a possibly rotated one: the farther of two
    // neighbouring corners, the other two being their mirror images. Two pixels of margin are
    // added, so W = 10 and H = 4 under the identity give 7.
    const float hx = std::max(std::fabs(m.m00 * W / 2 + m.m01 * H / 2), std::fabs(m.m00 * W / 2 - m.m01 * H / 2)) + 2;
    const float hy = std::max(std::fabs(m.m10 * W / 2 + m.m11 * H / 2), std::fabs(m.m10 * W / 2 - m.m11 * H / 2)) + 2;
    return CiRect(TextLayoutTrunc(q.y - hy), TextLayoutTrunc(q.x - hx), TextLayoutTrunc(q.y + hy), TextLayoutTrunc(q.x + hx));
}

// Draws glyph by glyph, with pen positions in image pixels and line measures in font units. A null
// text succeeds before the font is even held. When a glyph fails, the result is false and the
// glyphs before it stay in the image.
bool COutlineFont::Draw(const char* text, const C2Vector& pos, CImage* image, const CFoStyle& style,
                        CIntlSupport::EEncoding encoding)
{
    if (!text)
        return true;
    CFontHolder holder(this);
    if (!holder.IsHeld())
        return false;
    const C22Matrix& m = style.Trans();
    const float jx = style.Just().x, jy = style.Just().y;
    const CImVector colour = style.Color();
    const CImVector* tint = style.Alpha() ? nullptr : &colour;
    const uint8_t outline = style.Outline() ? 1 : 0;
    const float s = style.Spacing(), l = style.Leading();
    const uint32_t omega = style.WrapWidth();
    const bool wrapping = omega != 0;
    const float omegaF = wrapping ? WrapInFontUnits(m, omega) : 0;
    const float* wrap = wrapping ? &omegaF : nullptr;
    const bool wide = Wide_(encoding);

    float d = 0;
    // The whole text is measured with the same wrap width before anything is drawn, because
    // justification needs the width of the widest extent and the total height.
    const CRect b = Measure_(d, text, s, l, wrap, encoding);
    const float W = b.right - b.left, H = b.bottom - b.top;
    C2Vector start = pos;
    if (style.IgDesc())
        start = TextLayoutAdd(start, Map(m, 0, d * jy));
    // The point of the text box that has to land on start: its top left for (0, 0), its centre for
    // (0.5, 0.5). Subtracting b.left and b.top as part of it matters because the ink box seldom
    // begins at the baseline origin.
    const C2Vector A(b.left + W * jx, b.top + H * jy);
    C2Vector lineStart = TextLayoutAdd(start, Map(m, -A.x, -A.y));
    C2Vector pen = lineStart;
    float advances = 0;
    uint32_t onLine = 0;
    // Shifts the line by its share of the free width: in a box 100 wide, a line of 60 at jx = 0.5
    // moves 20 font units. The shift goes into pen and not into lineStart, or the indents would
    // add up from line to line.
    pen = TextLayoutAdd(pen, Map(m, (W - LineWidth_(text, s, l, wrap, encoding)) * jx, 0));
    auto newLine = [&](const char* from) {
        // The leading goes through the transform too, so the lines of a rotated text stack along
        // its own downward direction.
        lineStart = TextLayoutAdd(lineStart, Map(m, 0, l));
        pen = lineStart;
        advances = 0;
        onLine = 0;
        pen = TextLayoutAdd(pen, Map(m, (W - LineWidth_(from, s, l, wrap, encoding)) * jx, 0));
    };

    for (const char* p = text;;) {
        const SChar c = ReadChar_(p, wide, twoByte_);
        if (c.code == 0)
            return true;
        if (c.code == 10) {
            p = c.next;
            continue;
        }
        if (c.code == 13) {
            p = c.next;
            newLine(p);
            continue;
        }
        if (c.code == 32 && wrapping && WordWidth(c.next, s, l, encoding) + advances > omegaF) {
            p = c.next;
            newLine(p);
            continue;
        }
        // Two-byte texts also break between characters; every line keeps at least one.
        if (twoByte_ && !wide && wrapping && c.code != 32 && onLine > 0 && pen.x >= float(omega)) {
            // p has not moved, so the same character is read again on the new line. There onLine
            // is 0, which keeps this branch from being taken for it a second time.
            newLine(p);
            continue;
        }
        const uint16_t glyph = wide ? CUnicodeMap(c.code) : CMap(c.code);
        if (!RasterizeGlyph(glyph, pen, m, image, tint, outline))
            return false;
        const float a = Hori(glyph) + s;
        pen = TextLayoutAdd(pen, Map(m, a, 0));
        // The pen moves along the transformed baseline, while advances stays in font units to be
        // comparable with omegaF and WordWidth.
        advances += a;
        ++onLine;
        p = c.next;
    }
}

// Draws the text on one line, vertically centred in the box or, without one, in the image's active
// area. A text that fits goes to Draw as a whole; otherwise glyphs are set one at a time while
// they leave room for the ellipsis, which is then drawn at the pen.
bool COutlineFont::DrawListItem(const char* text, CImage* image, float size, float spacing, const CImVector* colour,
                                const CiRect* box, CIntlSupport::EEncoding encoding)
{
    CFontHolder holder(this);
    if (!holder.IsHeld() || !image)
        return false;
    if (!text)
        return true;
    static const char16_t kWideEllipsis[] = u"...";
    // The dots must be stored the way they will be read: as 16-bit units when the text goes
    // through the Unicode map, else as single bytes.
    const bool wideEllipsis = encoding == CIntlSupport::kUTF16 && unicode_;
    const char* ellipsis = wideEllipsis ? reinterpret_cast<const char*>(kWideEllipsis) : "...";
    const CIntlSupport::EEncoding ellipsisEncoding = wideEllipsis ? CIntlSupport::kUTF16 : CIntlSupport::kMacRoman;
    float d = 0;
    // The right edge is measured from the pen's origin, so the gap before the first glyph's ink
    // counts as used room. Multiplying by size turns font units into pixels.
    const float e = size * Bounds(d, ellipsis, spacing, 1, ellipsisEncoding).right;
    const float t = size * Bounds(d, text, spacing, 1, encoding).right;

    const CRect F(bounds_.top * size, bounds_.left * size, bounds_.bottom * size, bounds_.right * size);
    const CiRect area = box ? *box : image->LogicalActiveArea();
    const CRect R(float(area.top), float(area.left), float(area.bottom), float(area.right));
    // Centres the font's box, not the text's own, so that items with and without descenders share
    // a baseline. For an area from 0 to 20 and a font box from -9 to 3, the baseline is 20 - 3 -
    // (20 - 12) / 2 = 13, which leaves 4 pixels above and below.
    C2Vector pen(R.left - F.left, R.bottom - F.bottom - ((R.bottom - R.top) - (F.bottom - F.top)) / 2);
    // Room is counted from the pen, which already stands F.left away from the area's edge, less a
    // quarter of the size as a right margin.
    float room = (R.right - R.left) + F.left - size / 4;

    // Without a colour the style is set to alpha, which makes Draw pass a null tint, just as the
    // glyph loop below does with colour.
    CFoStyle style(C22Matrix(size, 0, 0, size), colour ? *colour : CImVector(0xFF000000u), colour == nullptr, false);
    style.SetSpacing(spacing);
    style.SetLeading(0);
    // Draw places the top left of a text's box at its position: moved by that box, the text's
    // baseline origin lies on the pen, as the glyphs drawn one by one do.
    auto drawAtPen = [&](const char* string, CIntlSupport::EEncoding stringEncoding) {
        float descent = 0;
        const CRect b = Bounds(descent, string, spacing, 0, stringEncoding);
        return Draw(string, C2Vector(pen.x + size * b.left, pen.y + size * b.top), image, style, stringEncoding);
    };
    if (t <= room)
        return drawAtPen(text, encoding);

    // The ellipsis gets its room first, so the glyphs set below cannot use it up.
    room -= e;
    const bool wide = Wide_(encoding);
    const C22Matrix m(size, 0, 0, size);
    for (const char* p = text;;) {
        const SChar c = ReadChar_(p, wide, twoByte_);
        if (c.code == 0)
            return true;
        const uint16_t glyph = wide ? CUnicodeMap(c.code) : CMap(c.code);
        // The box is taken at the origin because room shrinks with each advance: both are
        // distances from the current pen.
        if (GlyphBounds(glyph, C2Vector(0, 0), m).right >= room)
            break;
        if (!RasterizeGlyph(glyph, pen, m, image, colour, 0))
            return false;
        const float a = (Hori(glyph) + spacing) * size;
        pen.x += a;
        room -= a;
        p = c.next;
    }
    // The lambda holds pen by reference, so the ellipsis starts where the last glyph left it.
    return drawAtPen(ellipsis, ellipsisEncoding);
}
