#pragma once
// The strip of the 15 gradients that the colour map chooser shows while it is dragged, the
// current one framed in white.

#include <cstdint>

class CElement;
class CImage;
class CTerrainEditor;

constexpr int32_t kColourMapStripCell = 18;

// Shows the strip below the chooser icon with choice framed, moves the frame, or hides it.
void ShowColourMapStrip(CTerrainEditor& editor, bool show, int32_t choice);
// The strip's drawing procedure: the white frame around the framed gradient, on layer 1.
int32_t ColourMapStripRender(CElement* element, uint32_t layer, CImage* surface);
// The gradient the strip frames; -1 while it is hidden.
int32_t ColourMapStripChoice();
