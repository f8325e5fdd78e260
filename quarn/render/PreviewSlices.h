#pragma once
// Small slices of preview work that the editor windows run from the application's heartbeat, so
// that the user interface stays responsive: rows of a texture preview drawn within a tick
// budget, a coarse pass (every fourth row) followed by a fine one; the three-image previews of
// the material editor's trays; the pointer walk that finds the material editor's info
// hotspots; and the grey picture of an image's alpha.
//
// The drawing of the rows themselves is the texture's; the windows hand it over as a band
// procedure.

#include <cstdint>
#include <functional>

#include "fulcrum/core/Vector.h"

class CElement;
class CImage;
class CImElement;
class CImNavigator;
class CTxElement;

// Draws one band of a preview: the row and the row step; threaded with two processors or more.
using CPreviewBandProc = std::function<void(CImNavigator& image, int32_t row, int32_t step, bool threaded)>;

// The preset library's texture preview.
struct SProgressivePreview {
    CImage* image = nullptr;
    CElement* element = nullptr;  // redrawn over the rows done
    int32_t rowStep = 4;          // 4 coarse, 1 fine, 0 complete
    int32_t nextRow = 0;
    CPreviewBandProc drawBand;
};

// One time slice (at most 3 ticks of bands): 26 when a pass has just completed (a coarse pass
// then starts the fine one from row 0, a fine pass completes the preview), else 0; 0 when the
// image cannot be walked or nothing is left.
int32_t RenderTexturePreviewSlice(SProgressivePreview& preview, uint32_t processors);

// A progressive preview kept in an image element's user data: word 0 the pass still to do (4,
// 1, 0 complete), word 1 the next row. At most 3 ticks of bands: 26 when nothing is pending,
// when the element is hidden or a pass has just ended; 0 otherwise (also for an image that
// cannot be walked, and at the end of a pass of another step, which stays pending).
int32_t StepElementPreview(CImElement* element, CImage* image, const CPreviewBandProc& drawBand, uint32_t processors);
// The sky lab's two cloud previews: which 0 or 1 picks the element; 1 for another value or a
// missing element or image.
int32_t StepCloudPreview(CImElement* const elements[2], CImage* const images[2], int32_t which,
                         const CPreviewBandProc& drawBand, uint32_t processors);

// Every destination pixel the source pixel's alpha as grey (alpha x 0x010101, alpha 0), over the
// source's active area: 1, or 9 when either image cannot be walked.
int32_t CopyAlphaAsGrey(CImage* source, CImage* destination);

// One of the material editor's four texture trays: the tray element (user data 0 the pending
// pass, 1 the next row, 2 its texture), its three images and how its texture draws.
struct STrayPreview {
    CElement* tray = nullptr;
    CImage* images[3] = {};
    bool pictureTexture = false;
    CImage* picture = nullptr;  // a picture texture's image
    // A procedural texture's band of its three images.
    std::function<void(CImNavigator* images[3], int32_t row, int32_t step, bool threaded)> drawBand;
    // The tray's area was drawn (rows first..last of its images; all rows for -1, -1).
    std::function<void(int32_t first, int32_t last)> invalidate;
};

// One step over the trays: 26 when no tray has a pending pass, or when a picture tray was
// filled in one go; otherwise rows of the first visible pending tray within 1 tick, and 0.
// progress tells whether anything changed, so that a caller repeating the step stops when a
// pending tray cannot go on.
int32_t StepTrayPreviews(STrayPreview trays[4], uint32_t processors, bool* progress = nullptr);
// The material editor's loop over the step: again while it answers 0 and moved on, until
// input waits (interrupted: 0). Answers the last step's result.
int32_t RunTrayPreviews(STrayPreview trays[4], uint32_t processors, const std::function<bool()>& inputWaiting);

// The material editor's info hotspots: an element whose positioning x is not 0 is one, and
// names entry trunc(x) of the info texts.
struct SHoverTracker {
    CElement* hovered = nullptr;
    CElement* deepEditPanel = nullptr;  // skipped by the walk over the window
};
// The walk of one element at a point in its coordinates; the first non-zero pointer result.
int32_t TrackHoverOverTree(SHoverTracker& tracker, CElement* element, const C2iVector& point);
// An empty text or none shows the empty string: 0, or 1 without a valid element.
int32_t SetComposerInfoText(const char* text, CTxElement* element);
