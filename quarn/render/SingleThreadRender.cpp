/*
 * Renders an image on the calling thread, first by sampling pixels and then, when asked, by
 * antialiasing them. RenderImageSingleThread makes passes with a block size that halves down to 1;
 * it antialiases within the last pass or hands over to AntialiasPassSingleThread. Both loops keep
 * their position in parm.progress, as offsets from the render rectangle, so that a later call with
 * the same area can resume a cancelled render. Timers limit how often they poll for cancelling and
 * refresh the display.
 */
#include <cstdio>

#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/scene/StartInside.h"

namespace {

// Stores the percentage and shows it in the title when it changed.
void UpdateRenderPercent(int32_t percent, bool antialiasing)
{
    percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    // Callers truncate to whole numbers, so 37.2 and 37.9 both arrive as 37 and the title is left
    // alone.
    if (percent != gRenderPercent) {
        gRenderPercent = percent;
        ShowPercentInTitle(antialiasing);
    }
}

}  // namespace

// Walks the rectangle once, row by row, from the offsets kAARowOffset and kAAColumnOffset in
// parm.progress. Both must be 0 for a pass over the whole area.
int32_t AntialiasPassSingleThread(bool showProgress, C3dRaytraceParm& parm, const CPixelNavigator& image,
                                  const CiRect& sourceRect, const CiRect& displayRect, const CiRect& renderRect,
                                  CProgress* progress, uint8_t dither, uint8_t gamma)
{
    char aaText[128];
    // Comes before the title is saved, so a failure can return with nothing to restore.
    const int32_t textResult = gLoadRenderText("progress antialias", aaText, sizeof aaText);
    if (textResult != kNoErr)
        return textResult;
    CiRect rect = renderRect;
    // CiRect takes top, left, bottom, right, hence TotalY before TotalX.
    rect.Intersect(CiRect(0, 0, image.TotalY(), image.TotalX()));
    C3dVector eye, corner;
    ComputeViewOrigin(parm, eye, corner);
    SFloatColorBuffer* floats = parm.raster ? parm.raster->floatBuffer : nullptr;
    CRenderDisplay display(parm.raster ? dynamic_cast<CImage*>(parm.raster->image) : nullptr,
                           parm.raster ? parm.raster->deviceContext : nullptr, sourceRect, displayRect, image.TotalX(),
                           image.TotalY());
    CTimer displayTimer, cancelTimer;
    displayTimer.RememberTicks();
    cancelTimer.RememberTicks();
    SaveWindowTitle();
    int32_t* saved = parm.progress;
    // Widened before multiplying: 50000 by 50000 pixels would overflow 32 bits.
    const int64_t area = int64_t(rect.Width()) * rect.Height();
    int32_t shownRow = rect.top + saved[C3dRaytraceParm::kAARowOffset];
    // Takes the next pixel to do, not the last one done. With rect.left at 10, a next x of 20 is
    // stored as 10.
    const auto cancelAt = [&](int32_t x, int32_t y) {
        saved[C3dRaytraceParm::kAAColumnOffset] = x - rect.left;
        saved[C3dRaytraceParm::kAARowOffset] = y - rect.top;
        RestoreWindowTitle();
        return kRenderCancelled;
    };
    bool firstRow = true;
    for (int32_t y = rect.top + saved[C3dRaytraceParm::kAARowOffset]; y < rect.bottom; ++y) {
        // Only the first row uses the saved column. If the cancel came after the last pixel of a
        // row, the offset equals the width, so this row does nothing and the next one starts at
        // rect.left.
        const int32_t x0 = firstRow ? rect.left + saved[C3dRaytraceParm::kAAColumnOffset] : rect.left;
        firstRow = false;
        for (int32_t x = x0; x < rect.right; ++x) {
            AntialiasPixelST(parm, image, image, floats, floats, eye, y, x, dither, gamma);
            if (cancelTimer.DeltaTicks() > kRenderCancelTicks) {
                // This loop has no test for pixels it has already antialiased, so the saved
                // position must lie past the current one. Saving x would process that pixel twice.
                if (IsRenderCancelRequested())
                    return cancelAt(x + 1, y);
                cancelTimer.RememberTicks();
            }
        }
        if (displayTimer.DeltaTicks() > kRenderBlitTicks) {
            // Bands overlap by one row, except when the last one ended at row 0.
            if (showProgress)
                display.ShowCursorRow(image, y + 1, shownRow > 0 ? shownRow - 1 : 0);
            shownRow = y + 1;
            const bool cancelled = IsRenderCancelRequested();
            // Finished rows as a share of the area: 25 rows of a 200 by 100 rectangle give 5000 /
            // 20000, or 25 percent.
            UpdateRenderPercent(int32_t(double(y + 1 - rect.top) * rect.Width() / double(area) * 100.0), true);
            char text[32];
            std::snprintf(text, sizeof text, "12%ld%%", long(gRenderPercent.load()));
            SetProgressTexts(progress, text, aaText);
            displayTimer.RememberTicks();
            // The row is complete, so the next position is the start of the row below. After the
            // last row, a resumed pass finds nothing left to do.
            if (cancelled)
                return cancelAt(rect.left, y + 1);
        }
    }
    RestoreWindowTitle();
    return kRenderDone;
}

// A start at block size 8 gives passes of 8, 4, 2, 1 and 1 again; then size 0 ends the loop. The
// pass of size 1 runs in two halves, a checkerboard and then the remaining pixels. Without
// showProgress the render starts at size 1.
int32_t RenderImageSingleThread(bool showProgress, C3dRaytraceParm& parm, const CiRect& renderRect,
                                const CiRect& sourceRect, const CiRect& displayRect, CProgress* progress,
                                bool renderAll)
{
    int32_t* saved = parm.progress;
    CImage* image = nullptr;
    CiRect rect;
    if (const int32_t result = BeginImageRender(parm, progress, renderRect, image, rect); result != kNoErr)
        return result;
    C3dRasterParm* raster = parm.raster;
    const CiRect whole = image->TotalArea();
    CPixelNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const uint32_t options = parm.settings ? parm.settings->options : 0;

    SPixelJob job;
    job.parm = &parm;
    C3dVector corner;
    // Fills job.cameraOrigin, which CollectEnclosingObjectsST reads below, so the order matters.
    ComputeViewOrigin(parm, job.cameraOrigin, corner);
    SelectFilter(parm);
    CollectEnclosingObjectsST(parm, job.cameraOrigin);
    job.width = nav.TotalX();
    job.height = nav.TotalY();
    job.image = &nav;
    job.floats = raster->floatBuffer;
    job.options = options;
    const int64_t area = int64_t(rect.Width()) * rect.Height();
    int32_t remainingAtStart = raster->CountUnfinishedPixels(rect);
    // A negative count is treated as a wholly unfinished area.
    if (remainingAtStart < 0)
        remainingAtStart = int32_t(area);
    job.raysPerPixel = C3dRaytraceParm::RaysPerPixel(parm);
    if (!ResetRenderShadowCache(parm))
        return kErrOutOfMemory;
    SaveWindowTitle();

    // A saved size of 0 means that the sampling passes are finished. The loop below is then
    // skipped, and with kRenderAntialias set the separate pass runs from its own offsets.
    int32_t blockSize = showProgress ? saved[C3dRaytraceParm::kSavedBlockSize] : 1;
    int32_t mask = saved[C3dRaytraceParm::kSkipMask];
    // The saved cursor belongs to the saved block size: a Shift render at full resolution that
    // resumes a coarser pass starts at the top-left, or the rows above it would keep their fills.
    const bool atSavedCursor = blockSize == saved[C3dRaytraceParm::kSavedBlockSize];
    const int32_t savedColumn = atSavedCursor ? saved[C3dRaytraceParm::kColumnOffset] : 0;
    const int32_t savedRow = atSavedCursor ? saved[C3dRaytraceParm::kRowOffset] : 0;
    // Decided once from the starting size: a render that starts with coarser blocks leaves
    // antialiasing to the separate pass, even though it reaches size 1 later.
    const bool inlineAntialias = blockSize == 1 && (options & kRenderAntialias);
    const uint8_t dither = (options & kRenderDither) ? 1 : 0;
    const uint8_t gamma = (options & kRenderPostGamma) ? 1 : 0;
    // Must go back to 0 on the cancel path as well as after the loop.
    saved[C3dRaytraceParm::kThreadsRunning] = 1;
    // firstHalf is not saved. A render cancelled in the second half resumes with a checkerboard
    // from the saved position, then runs a second half over the whole area.
    bool firstPass = true, firstHalf = true;
    CRenderDisplay display(image, raster->deviceContext, sourceRect, displayRect, job.width, job.height);
    CTimer displayTimer, cancelTimer, passTimer;
    displayTimer.RememberTicks();
    cancelTimer.RememberTicks();
    int32_t x = rect.left, y = rect.top;
    int32_t shownBottom = rect.top;

    // The walk asks for x - 1 and y - 1, which lie outside the rectangle in its first column and
    // row; those requests are dropped here.
    const auto antialias = [&](int32_t ax, int32_t ay) {
        if (ax >= rect.left && ay >= rect.top)
            AntialiasPixelST(parm, nav, nav, job.floats, job.floats, job.cameraOrigin, ay, ax, 0, gamma);
    };

    while (blockSize != 0) {
        passTimer.RememberSeconds();
        const bool finalPass = blockSize == 1;
        // Later passes start at the top again, since the saved row applies only to the pass that
        // was interrupted.
        const int32_t rowStart = firstPass ? rect.top + savedRow : rect.top;
        for (y = rowStart; y < rect.bottom; y += blockSize) {
            // Mask 0 means no earlier pass of this render left positions to skip.
            const bool skipRow = !firstPass && mask != 0 && ((y - rect.top) & mask) == 0;
            int32_t columnStart = rect.left;
            if (firstPass && y == rowStart)
                columnStart += savedColumn;
            else if (finalPass && firstHalf && ((y - rect.top) & 1))
                columnStart += 1;  // the first half samples a checkerboard
            // Even rows take offsets 0, 2, 4 and odd rows 1, 3, 5. The second half steps by 1 and
            // samples what is still unflagged.
            const int32_t step = finalPass && firstHalf ? 2 : blockSize;
            for (x = columnStart; x < rect.right; x += step) {
                // Passes over positions that a coarser pass visited. At block size 4 the mask is
                // 7, so offset (16, 8) is skipped and (4, 8) is not. Antialiasing and the cancel
                // check below still run for skipped positions.
                if (!(skipRow && ((x - rect.left) & mask) == 0 && !renderAll)) {
                    CImVector* pixel = nav.AtAbs(x, y);
                    // A flagged pixel is neither traced nor counted again, so a resumed or
                    // restarted pass can run over finished pixels.
                    if (!(uint32_t(*pixel) & kPixelSampled)) {
                        if (C3dObject* hit = SampleImagePixel(job, x, y))
                            MarkObjectInPixel(parm, nav, job.floats, hit, x, y);
                        ++parm.statistics.samplesDone;
                    }
                    if (blockSize != 1) {
                        // Clipped to the rectangle: with a right edge of 100, a block of 8 at x 96
                        // ends at 100, not 104.
                        const CiRect block(y, x, y + blockSize < rect.bottom ? y + blockSize : rect.bottom,
                                           x + blockSize < rect.right ? x + blockSize : rect.right);
                        FillUnsampledBlock(nav, block, uint32_t(*pixel));
                    }
                }
                // Inline antialiasing, in the second half of the final pass: the pixel up and
                // left has all the neighbours it is compared with.
                if (inlineAntialias && finalPass && !firstHalf) {
                    // In a 3 by 3 area the visit to (2, 2) handles (1, 1), (1, 2) and (2, 1).
                    // Pixel (2, 2) itself waits until after the loop.
                    antialias(x - 1, y - 1);
                    if (y == rect.bottom - 1)
                        antialias(x - 1, y);
                    if (x == rect.right - 1)
                        antialias(x, y - 1);
                }
                if (cancelTimer.DeltaTicks() > kRenderCancelTicks) {
                    if (IsRenderCancelRequested()) {
                        saved[C3dRaytraceParm::kSavedBlockSize] = blockSize;
                        saved[C3dRaytraceParm::kSkipMask] = mask;
                        // In the first half of the final pass the rows above still miss their
                        // second half: that pass starts over (its samples are kept).
                        const bool restartPass = finalPass && firstHalf;
                        // Saves x rather than x + 1; the pixel is visited again on resuming, but
                        // its flag prevents a second sample.
                        saved[C3dRaytraceParm::kColumnOffset] = restartPass ? 0 : x - rect.left;
                        saved[C3dRaytraceParm::kRowOffset] = restartPass ? 0 : y - rect.top;
                        RestoreWindowTitle();
                        saved[C3dRaytraceParm::kThreadsRunning] = 0;
                        return kRenderCancelled;
                    }
                    cancelTimer.RememberTicks();
                }
            }
            const int32_t bandBottom = y + blockSize < rect.bottom ? y + blockSize : rect.bottom;
            // The last band of a pass is shown whatever the timer says, so each completed pass
            // appears in full.
            if (showProgress && (bandBottom >= rect.bottom || displayTimer.DeltaTicks() > kRenderBlitTicks)) {
                display.ShowCursorRow(nav, bandBottom, shownBottom > 0 ? shownBottom - 1 : 0);
                shownBottom = bandBottom >= rect.bottom ? rect.top : bandBottom;
                // Pixels finished before this call count as done. With an area of 20000, 5000
                // unfinished at the start and 2500 samples since, the result is 17500 / 20000,
                // shown as 87.
                const double done = double(parm.statistics.samplesDone) + double(area) - double(remainingAtStart);
                UpdateRenderPercent(int32_t(done / double(area) * 100.0), false);
                if (progress) {
                    // Time left is worked out only when a coarser pass ends, from the duration of
                    // that pass.
                    if (bandBottom < rect.bottom || finalPass)
                        SetProgressTexts(progress, nullptr, "");
                    else
                        ShowTimeLeft(progress, passTimer.DeltaSeconds(), uint32_t(remainingAtStart),
                                     parm.statistics.samplesDone);
                }
                displayTimer.RememberTicks();
            }
        }
        firstPass = false;
        if (blockSize > 1) {
            // Relies on block sizes being powers of two: leaving size 8 gives mask 7 for the pass
            // of size 4.
            mask = blockSize - 1;
            blockSize >>= 1;
        } else if (firstHalf) {
            firstHalf = false;
        } else {
            mask = 0;
            blockSize = 0;
        }
    }
    if (inlineAntialias)
        antialias(rect.right - 1, rect.bottom - 1);  // the one pixel the walk above leaves
    saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    saved[C3dRaytraceParm::kSkipMask] = 0;
    saved[C3dRaytraceParm::kColumnOffset] = x - rect.left;
    saved[C3dRaytraceParm::kRowOffset] = y - rect.top;
    saved[C3dRaytraceParm::kThreadsRunning] = 0;
    if ((options & kRenderAntialias) && !inlineAntialias) {
        RestoreWindowTitle();
        SaveWindowTitle();
        const int32_t result =
            AntialiasPassSingleThread(showProgress, parm, nav, sourceRect, displayRect, rect, progress, dither, gamma);
        // A cancelled or failed antialiasing pass must not reach MarkRenderComplete.
        if (result != kRenderDone)
            return result;
    }
    parm.MarkRenderComplete();
    RestoreWindowTitle();
    return kRenderDone;
}
