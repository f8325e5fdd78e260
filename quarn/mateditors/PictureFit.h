#pragma once
// A picture drawn fitted into an area of another: the thumbnails and previews of the picture
// library and of the preset window.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "fulcrum/core/Vector.h"

class CImage;

// The rectangle of a source of that size fitted into the target, keeping its proportions (the
// longer side fills the target), centred.
CiRect FitRect(const CiRect& target, const C2iVector& sourceSize);
// The largest rectangle of target with the proportions of a source of that size, centred: it
// fills the target along one side. Empty (at the centre) for an empty source.
CiRect ProportionalFitRect(const CiRect& target, const C2iVector& sourceSize);
// Clears the area of target (null: all of it) to 0, draws source fitted into it (nearest pixel,
// opaque; with alphaAsGrey the source's alpha as opaque grey) and frames the fitted rectangle
// with frame (0: no frame). The fitted rectangle, empty when nothing could be drawn.
CiRect DrawPictureFitted(CImage* target, const CiRect* area, CImage* source, bool alphaAsGrey, uint32_t frame);
// Resamples source (nearest pixel) into the largest area of target that keeps source's
// proportions, centred; target's active area is restored after. 0, or 9 when either image is
// missing or cannot be walked.
int32_t FitResample(CImage* target, CImage* source);
