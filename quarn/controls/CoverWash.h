#pragma once
// The washes a window's "cover" draws over a panel it disables: the cover is shown (and the panel
// deactivated) while the panel cannot be used, and its drawing procedure washes the pixels already
// drawn under it. Both are element drawing procedures (element, layer, image): they leave the image
// alone while the cover element is active and answer 9 when the image cannot be walked.

#include <cstdint>

#include "fulcrum/ui/Element.h"

class CImage;

// Every byte c of each pixel, alpha included, becomes c / 2 + 127 (255 becomes 254).
int32_t LightenCoveredImage(CElement* element, uint32_t layer, CImage* image);
// Each pixel 0xAARRGGBB becomes 0xAAgggggg with g = (AA + 2 x RR + BB) / 4: the alpha byte takes
// green's place in the sum, so an opaque panel is greyed and lifted at once (black becomes 63).
int32_t GreyCoveredImage(CElement* element, uint32_t layer, CImage* image);

// Makes the "cover" the window's resource file puts among the host's descendants wash what lies
// under it: the cover is deactivated (without redraw) and washes after everything under it is
// drawn. Answers the search's error when the host has no cover.
int32_t InstallCoverWash(CElement* host, CElement::TRenderProc wash);

// The single pixel rules, for callers that wash a row of their own.
constexpr uint32_t LightenCoveredPixel(uint32_t p) { return ((p >> 1) & 0x7F7F7F7Fu) + 0x7F7F7F7Fu; }
constexpr uint32_t GreyCoveredPixel(uint32_t p)
{
    const uint32_t a = p >> 24, g = (a + 2u * ((p >> 16) & 0xFFu) + (p & 0xFFu)) / 4u;
    return a << 24 | g << 16 | g << 8 | g;
}
