#pragma once
// Text measured and drawn into images in the platform's fixed bitmap font: one line, a 5 x 7
// glyph in a 6 x 13 cell per character, characters outside printable ASCII shown as a box. It
// stands in for outline fonts wherever a style has none to draw with: the style gives colour,
// justification and the alpha flag; its transform, spacing and leading do not apply.

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

#include <cstdint>

class CFoStyle;
class CImage;

namespace fixedtext {

// The text box placed at origin by the style's justification; empty for an empty or null text.
CiRect Bounds(const char* text, const C2Vector& origin, const CFoStyle& style, CIntlSupport::EEncoding encoding);
// Draws into the image's active area: the style's colour blended by its alpha, or with the
// style's alpha flag the glyphs' coverage written into the alpha channel alone. 0, or 9 when
// the text or the image cannot be had.
[[nodiscard]] int32_t Draw(const char* text, const C2Vector& origin, CImage* image, const CFoStyle& style,
                           CIntlSupport::EEncoding encoding);

} // namespace fixedtext
