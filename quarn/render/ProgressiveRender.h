#pragma once
// The progressive render of the document's image: passes of shrinking square blocks (16, 8, 4,
// 2, 1) whose top-left pixel gets a full sample and whose other pixels show that colour until a
// later pass samples them, then, with render flag bit 13, the antialiasing of every pixel. The
// threaded form runs workers on framework threads while the user-interface thread polls, blits
// and watches for a cancel; the single-thread form does the same on the calling thread. Both
// keep their position in the raytrace parameters, so either continues the other's render.
//
// Pixel marks: bit 31 set means the pixel holds its own sample (alpha 0x80 when sampled); fills
// write colours with bits 31 and 30 clear and never over a pixel with bit 31.

#include <atomic>
#include <cstdint>

#include "fulcrum/core/Rect.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/render/Antialias.h"
#include "quarn/scene/RenderOptionFlags.h"
#include "quarn/scene/RenderEnvironment.h"  // gLoadRenderText

class C3dObject;
class C3dRaytraceParm;
class CProgress;
struct SFloatColorBuffer;

constexpr uint32_t kPixelSampled = 0x80000000u;
constexpr uint32_t kPixelMarks = 0xC0000000u;

// Render results.
enum : int32_t {
    kRenderDone = 0,
    kRenderCancelled = 24,
    kRenderNothingToDo = 26,
};

// The rectangles a render shows its progress with: what the window shows of the image and
// where it shows it.
struct SRenderView {
    CiRect source;
    CiRect display;
    // The window shows the whole image unscaled.
    bool Unscaled(int32_t imageWidth, int32_t imageHeight) const
    {
        return source.Width() == display.Width() && source.Height() == display.Height() &&
               source.Width() == imageWidth && source.Height() == imageHeight;
    }
};

// The eye of the primary rays and the top-left corner of the view plane.
void ComputeViewOrigin(const C3dRaytraceParm& parameters, C3dVector& eye, C3dVector& corner);

// Writes value, with bits 31 and 30 clear, into every pixel of rect within the image whose bit
// 31 is clear. No other thread may sample a pixel of the rectangle meanwhile (the threaded
// workers never let a later pass's run start over rows an earlier pass still works on).
void FillUnsampledBlock(const CPixelNavigator& image, const CiRect& rect, uint32_t value);
// Inverts every pixel of rect within the image.
void InvertImageRect(const CPixelNavigator& image, const CiRect& rect);
// With render flag bit 15: the colour (0..255 per component) divided by the render's pass count
// replaces entry (x, y) of the colour grid, or is added to it when the grid accumulates.
void AccumulateSampleColor(int32_t x, int32_t y, const C3dColor& colour, C3dRaytraceParm& parameters);

// One worker of a threaded render. The driver owns it; the worker reads the parameters, writes
// the pixels of the runs it took and its own fields, each record on cache lines of its own.
struct SRenderShared;
struct alignas(64) STraceThreadData {
    C3dRaytraceParm* parm = nullptr;
    int32_t threadIndex = 0;
    SRenderShared* shared = nullptr;
    int32_t raysPerPixel = 1;
    int32_t width = 0;
    int32_t height = 0;
    C3dVector cameraOrigin;
    const CPixelNavigator* image = nullptr;
    const CPixelNavigator* sourceImage = nullptr;  // the frozen copy of the antialiasing phase
    SFloatColorBuffer* colorBuffer = nullptr;
    const SFloatColorBuffer* sourceColorBuffer = nullptr;
    std::atomic<uint8_t> stop{0};
    uint8_t dither = 0;
    uint8_t gamma = 0;
    // The row of the worker's current run, and the pixels it sampled, read by the driver.
    std::atomic<int32_t> row{0};
    std::atomic<uint32_t> samples{0};
    // The subdivision render: the square the worker is on (-1 none), left unfinished by a stop.
    std::atomic<int64_t> square{-1};
    // The progressive run the worker is taking or working on: its pass (kNoRunPass none) and
    // rows [runTop, runBottom), read by the workers of later passes; on a line of their own.
    alignas(64) std::atomic<uint32_t> runPass{kNoRunPass};
    std::atomic<int32_t> runTop{0};
    std::atomic<int32_t> runBottom{0};
    static constexpr uint32_t kNoRunPass = 0xFFFFFFFFu;
    // The progressive render's runs in the bands of rows this worker owns: the (pass, block) of
    // the next one, taken by the worker and, once its own are gone, by the others; on a line of
    // its own.
    alignas(64) std::atomic<uint64_t> bandCursor{0};
};

// Thread procedures of the threaded render (the argument is an STraceThreadData).
void ProgressiveWorker(void* record);
void AntialiasWorker(void* record);

// The threaded render of renderRect: 0 done, 24 cancelled (resumable), 26 nothing to do, 9 out
// of memory, or the text list's code when the antialiasing text cannot be loaded.
int32_t RenderImageThreaded(C3dRaytraceParm& parameters, CProgress* progress, bool showProgress,
                            const CiRect& renderRect, const CiRect& sourceRect, const CiRect& displayRect);
// The same on the calling thread; renderAll samples even the positions the previous pass did.
int32_t RenderImageSingleThread(bool showProgress, C3dRaytraceParm& parameters, const CiRect& renderRect,
                                const CiRect& sourceRect, const CiRect& displayRect, CProgress* progress,
                                bool renderAll);
// The single-thread antialiasing pass, in place on the image of the navigator.
int32_t AntialiasPassSingleThread(bool showProgress, C3dRaytraceParm& parameters, const CPixelNavigator& image,
                                  const CiRect& sourceRect, const CiRect& displayRect, const CiRect& renderRect,
                                  CProgress* progress, uint8_t dither, uint8_t gamma);

