#pragma once
// The subdivision render (render flag bit 14): instead of sampling every pixel it samples the
// corners of 4 x 4 squares; where the corners agree the square is filled by bilinear
// interpolation, where they differ it splits into quarters, down to single pixels. A threaded
// form and a single-thread form; both keep their position in the raytrace parameters and can
// add the antialiasing phase of bit 13.

#include <atomic>
#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "quarn/math/3dVector.h"
#include "quarn/render/Antialias.h"

class CProgress;
class CTimer;
class C3dRaytraceParm;
struct STraceThreadData;

// The edge of the squares the render walks, and the colour difference that splits a square.
constexpr int32_t kSubdivisionSquare = 4;
constexpr int32_t kSubdivisionTolerance = 20;

// Packed pixel a to b at t of 256: t 0 gives a, t >= 255 gives b (all four bytes); otherwise
// each colour byte moves floor(t (b - a) / 256) from a's, and the top byte is a's.
uint32_t LerpPixel(uint32_t a, uint32_t b, int32_t t);

// Interpolates the corner pixels over the square of edge size at (x, y), clipped to the image.
// Only pixels without a sample (bits 31 and 30 clear) are written, and with both bits clear;
// render flag bit 15 also sends each written colour to the colour grid.
void FillSquareFromCorners(int32_t x, int32_t y, int32_t size, C3dRaytraceParm& parm, const CPixelNavigator& image,
                           uint32_t topLeft, uint32_t topRight, uint32_t bottomRight, uint32_t bottomLeft);

// Samples or splits the square of edge size at (x, y). The single-thread form tests for a cancel
// when the timer shows 5 ticks or more, the threaded form watches the stop byte; both return 1
// when asked to stop, else 0. Corners beyond the image are sampled into a scratch word.
int32_t SubdivideBlockST(const CPixelNavigator& image, int32_t x, int32_t y, int32_t size, C3dRaytraceParm& parm,
                         const C3dVector& cameraOrigin, CTimer& cancelTimer);
int32_t SubdivideBlockMT(const CPixelNavigator& image, int32_t x, int32_t y, int32_t size, C3dRaytraceParm& parm,
                         const C3dVector& cameraOrigin, const std::atomic<uint8_t>& stop, int32_t threadIndex);

// Thread procedure of the threaded form (the argument is an STraceThreadData).
void SubdivisionWorker(void* record);

// 0 done, 24 cancelled (resumable), 26 complete already or nothing to do, 9 out of memory, or
// the result of the antialiasing phase. Both always show their progress in the window.
int32_t RenderSubdivisionThreaded(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect,
                                  const CiRect& sourceRect, const CiRect& displayRect);
int32_t RenderSubdivisionSingleThread(C3dRaytraceParm& parm, const CiRect& renderRect, const CiRect& sourceRect,
                                      const CiRect& displayRect, CProgress* progress);
