#pragma once
// The look that panels and buttons share: a rounded rectangle with an anti-aliased frame, a body
// that may be transparent, an optional title bar in the frame colour along the top, and a soft
// drop shadow. Drawn pixel by pixel into the image the host hands to the element, in the
// element's local coordinates.

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"
#include "fulcrum/imaging/ImVector.h"

#include <cstdint>

class CImage;

struct SPanelLook {
    CImVector frame{0x00000000u};
    CImVector body{0xFFFFFFFFu};
    float radius = 0;            // corner radius r, pixels
    uint32_t border = 0;         // frame width b on the left, right and bottom
    uint32_t titleHeight = 0;    // top rows drawn in the frame colour
    C2iVector shadowOffset;
    int32_t shadowRadius = 0;    // v, pixels; never negative
    float shadowOpacity = 0;     // 0 to 1; no shadow at 0

    // Brings numbers read from outside into the ranges the drawing works with: a radius that
    // is not a number or negative becomes 0, the shadow radius is kept within 0 to 65535 and
    // the opacity within 0 to 1.
    void Sanitize();
    // How far in from each side the body surely covers: ceil((sqrt 2 - 1) x trunc(r)).
    int32_t OpaqueInset() const;
    // The part of location the body surely covers; empty when the body is transparent.
    CiRect Opaque(const CiRect& location) const;
};

namespace panellook {

// The packed blend of the drawing: red and blue together, then green, each moved toward s by
// alpha / 256; the written alpha byte is 0.
uint32_t Blend(uint32_t d, uint32_t s, uint32_t alpha);

// Draws the body, frame and title bar of location (local, the image's logical coordinates)
// within the image's logical active area; the active area is restored afterwards. 0, or 9 when
// the image cannot be held.
int32_t RenderBody(const SPanelLook& look, const CiRect& location, CImage* image);
// Draws the part of the shadow of location that lies within area: 0 (also when nothing lies
// there), or 9 when the image cannot be held.
int32_t RenderShadow(const SPanelLook& look, const CiRect& location, const CiRect& area, CImage* image);
// The shadow pass of rendering: the shadow wherever the physical location is not surely covered
// by the body.
int32_t RenderShadowPass(const SPanelLook& look, const CiRect& location, const CiRect& physical, CImage* image);

} // namespace panellook
