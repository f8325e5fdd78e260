#pragma once
// A picture drawn fitted into an area of another: the thumbnails and previews of the picture
// library and of the preset window.

#include <cstdint>

#include "fulcrum/core/Rect.h"

class CImage;

// A source of w x h fitted into area keeping its proportions (the longer side fills the area),
// centred.
CiRect FitPictureRect(const CiRect& area, int32_t w, int32_t h);
// Clears the area of target (null: all of it) to 0, draws source fitted into it (nearest pixel,
// opaque; with alphaAsGrey the source's alpha as opaque grey) and frames the fitted rectangle
// with frame (0: no frame). The fitted rectangle, empty when nothing could be drawn.
CiRect DrawPictureFitted(CImage* target, const CiRect* area, CImage* source, bool alphaAsGrey, uint32_t frame);
