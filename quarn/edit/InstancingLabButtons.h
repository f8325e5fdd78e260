#pragma once
// The pointer-over procedure of the instancing lab's "ok" and "cancel" buttons: the button under
// the pointer shows its highlight image until it is next redrawn.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class CElement;

// Opacity threshold of the hit test of buttons whose user datum 0 is 1.
constexpr uint8_t kLabButtonOpacityThreshold = 200;

// Inside the button (and, for a button whose user datum 0 is 1, over a pixel passing the
// opacity test) it is drawn once with image 2 of its list and becomes the highlighted button; 26.
// Otherwise the highlighted button is redrawn plain and forgotten; 0.
int32_t InstancingLabButtonHover(CElement* element, const C2iVector& point);

// The button that shows its highlight, or null.
CElement* HoveredLabButton();
void SetHoveredLabButton(CElement* element);
