#pragma once
// An 8-bit picture drawn into a device context (the frame grid's pattern and outline drawing is
// in quarn/terrain/FrameGrid.h).

#include "fulcrum/core/Rect.h"
#include "platform/Gdi.h"

class CImage;
class CImage8;

// Draws the picture's active area through its display colours at the context's origin; false
// when the picture cannot be drawn.
bool DrawImage8(CImage8* picture, HDC dc);
