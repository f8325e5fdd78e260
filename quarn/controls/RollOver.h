#pragma once
// The roll-over procedures: element pointer procedures that highlight an image button while the
// pointer is over it (0 <= x < width, 0 <= y < height of its location), with one reference for the
// whole program to the highlighted element. They answer 26 while the pointer is over the
// element, else 0. An element whose user value 3 is set is only redrawn (HoverRedraw) by the
// other two. The reference never owns its element: an element must not go while it is the
// hovered one (ForgetHovered lets go of it first).

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;

// (In a namespace of their own: the deep texture editor has a pointer procedure of one of these
// names.)
namespace rollover {

// Entering: the previous hovered element is marked for redraw and this one becomes the hovered
// one (it draws its own highlight from the reference). Leaving: marked for redraw, forgotten.
int32_t HoverRedraw(CElement* element, const C2iVector& point);
// Entering: image 0 drawn at opacity 1, then image 1 selected at opacity 0 without a redraw.
int32_t HoverFlash(CElement* element, const C2iVector& point);
// Entering: image 0 drawn at opacity 1. Leaving: image 1 drawn at opacity 0.
int32_t HoverHighlight(CElement* element, const C2iVector& point);

CElement* HoveredElement();
void SetHoveredElement(CElement* element);
void ForgetHovered(const CElement* element);

} // namespace rollover
