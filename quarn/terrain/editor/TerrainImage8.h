#pragma once
// Drawing helpers kept with the editor's 8-bit picture helpers: an 8-bit picture drawn into a
// device context, and the frame-grid element's background pattern and selection outline.

#include "fulcrum/core/Rect.h"
#include "platform/Gdi.h"

class CImage;
class CImage8;

// Draws the picture's active area through its display colours at the context's origin; false
// when the picture cannot be drawn.
bool DrawImage8(CImage8* picture, HDC dc);

// Fills rect of the picture with the pattern repeated from the rectangle's corner (rows beyond
// the pattern's height copied from the row that far above); grey (128, 128, 128) without a
// pattern. Nothing happens when a picture cannot be held.
void TilePatternIntoRect(CImage* picture, CImage* pattern, const CiRect& rect);

// A one-pixel dark grey (64, 64, 64) outline just outside grid (the pixel rectangle of the whole
// frame grid), drawn only where it lies inside clip and the picture.
void DrawSelectionFrame(CImage* picture, const CiRect& grid, const CiRect& clip);
