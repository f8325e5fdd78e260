#pragma once
// The passes of a resumable preview. Each writes 32-bit pixels straight into the target image
// of the preview parameters' raster and copies finished rows to the raster's drawing context,
// at the top-left of the target rectangle and clipped to it.
//
// - The resumable pass renders by block subdivision (mode other than 1) or by progressive
//   passes of halving block size (mode 1), then, with the preview's antialias flag, refines the
//   picture; an interruptible pass runs the yield test every 5 ticks and returns 24 with its
//   cursors saved, so that the next call continues where it stopped.
// - The time-sliced pass renders blocks until a tick budget is used up.
// - The threaded pass lets the render threads compute the picture while this thread copies
//   rows and runs the yield test.
//
// The ST forms use the single-thread per-ray operations, the MT forms the thread-indexed ones
// with thread index 0. Results: 0 complete (the preview is restarted with 0), 24 yielded or
// budget used up, 9 when the image cannot be walked or memory runs out; the threaded pass
// answers 26 when the preview's block size is -1.
//
// The single-thread passes dispatch window messages from the yield test: a host's handlers may
// run meanwhile and must not free the preview, its parameters or its image.

#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "quarn/math/3dVector.h"

class C3dDocument;
class C3dObject;
class C3dRaytracePreview;
class CImage;

// Colour difference above which a preview block splits and a pixel is antialiased.
constexpr int32_t kPreviewTolerance = 20;

// Ray-traces the whole document through the camera into the image, as one preview (one thread,
// quality 6), to the end: the terrains' ray tests are built over their clip ranges and the
// document is prepared for rendering and ended after. 9 when memory is short or the image is
// empty, 16 without a camera; a pass's error.
int32_t RenderDocumentPreview(C3dDocument& document, CImage* image, C3dObject* camera, int32_t rasterOrigin = 0);
// The ray tests of the document's plain terrains over their own clip ranges, as a preview of
// the document renders them: 0, or 9 when a table or a grid cannot be held or a test be built.
int32_t BuildPreviewTerrainRayTests(C3dDocument& document);

int32_t RenderPreviewPassST(C3dRaytracePreview& preview, const CiRect& target, bool interruptible);
int32_t RenderPreviewPassMT(C3dRaytracePreview& preview, const CiRect& target, bool interruptible);
int32_t RenderPreviewSliceST(C3dRaytracePreview& preview, const CiRect& target, uint32_t tickBudget);
int32_t RenderPreviewSliceMT(C3dRaytracePreview& preview, const CiRect& target, uint32_t tickBudget);
int32_t RenderPreviewThreaded(C3dRaytracePreview& preview, const CiRect& target);

// The primary ray of pixel (x, y): from the preview's eye through the pixel's centre, or its
// top-left corner with the antialias flag (the antialiasing adds the other samples). The
// direction comes back normalised, nearLimit is the distance to the view plane.
void PreviewPixelRay(const C3dRaytracePreview& preview, int32_t x, int32_t y, C3dVector& origin,
                     C3dVector& direction, double& nearLimit);
