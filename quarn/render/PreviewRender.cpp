/*
 * Ray traces a preview picture into the raster's image, in passes that can stop part way and go on
 * later. The preview object holds the cursors, the block size and the restart count between calls,
 * and the top two bits of each pixel word record what was already sampled or examined.
 * CPreviewPass does the work on the calling thread: it traces blocks or progressively finer grids,
 * fills the gaps, copies finished rows to the target and can then antialias. RenderPreviewThreaded
 * runs the same two phases on worker threads while the caller polls, copies rows and tests for a
 * stop. RenderDocumentPreview is the self-contained use: it prepares a document, runs passes until
 * nothing is pending and ends the render.
 */
#include "quarn/render/PreviewRender.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/render/HitShading.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/RenderWorkers.h"
#include "quarn/scene/StartInside.h"
#include "quarn/render/SubdivisionRender.h"
#include "quarn/terrain/HeightField.h"

// Turns a pixel into a ray from the eye through its point on the view plane. Image rows count
// downwards, so v is subtracted along the up vector. Without a view grid the axes are x and y and
// the offsets are zero.
void PreviewPixelRay(const C3dRaytracePreview& preview, int32_t x, int32_t y, C3dVector& origin,
                     C3dVector& direction, double& nearLimit)
{
    // The antialiasing pass adds seven samples around the pixel's corner sample.
    const double o = preview.antialias ? 0.0 : 0.5;
    const C3dRaytraceParm* parm = preview.Parameters();
    const C3dViewgrid* view = parm ? parm->Viewgrid() : nullptr;
    const double offsetX = view ? view->horizontalOffset : 0.0, offsetY = view ? view->verticalOffset : 0.0;
    // With o at 0.5, pixel 10 and a pixel width of 0.01 give u = 0.105 before the offset. With
    // antialiasing the same pixel gives 0.1, its left edge.
    const double u = (x + o) * preview.pixelWidth - offsetX;
    const double v = (y + o) * preview.pixelHeight - offsetY;
    const C3dVector right = view ? view->right : C3dVector(1.0, 0.0, 0.0);
    const C3dVector up = view ? view->up : C3dVector(0.0, 1.0, 0.0);
    const C3dVector& c = preview.viewPlaneCorner;
    const C3dVector p(c.x + u * right.x - v * up.x, c.y + u * right.y - v * up.y, c.z + u * right.z - v * up.z);
    origin = preview.eye;
    direction = p - origin;
    // Must be read before Normalize, which makes the length 1. Until then it is the distance from
    // the eye to the view plane along this ray, and Shade starts the ray's range there.
    nearLimit = direction.Length();
    direction.Normalize();
}

namespace {

constexpr uint32_t kPreviewYieldTicks = 5;
constexpr uint32_t kPreviewBlockBlitTicks = 10;
constexpr uint32_t kPreviewBandBlitTicks = 11;
// The two marks share the word with the colour, which takes the low 24 bits. Bit 31 says that the
// pixel holds a traced sample and not a fill. Bit 30 says that the antialiasing pass has dealt
// with it. Code that rewrites a pixel has to carry over the marks it still needs.
constexpr uint32_t kPreviewComputed = 0x80000000u;
constexpr uint32_t kPreviewExamined = 0x40000000u;

// The sub-pixel offsets of the seven extra samples of an antialiased preview pixel.
constexpr double kPreviewSampleOffsets[7][2] = {{0.5, 0.0},  {0.25, 0.25}, {0.75, 0.25}, {0.0, 0.5},
                                                {0.5, 0.5}, {0.25, 0.75}, {0.75, 0.75}};

// Cuts the fraction off instead of rounding, so 127.5 becomes 127, then limits the result to
// 0..255. The limit also keeps one channel from spilling into its neighbour when three are packed
// into a word.
inline uint32_t PreviewByte(double c)
{
    return uint32_t(std::clamp(int32_t(c), 0, 255));
}

// One resumable, sliced or (for the copies and the yield test) threaded pass over the target
// image of a preview.
class CPreviewPass {
public:
    // Dereferences the parameters at once, so callers test Parameters() for null first. Nothing
    // else may be used before Begin has returned kNoErr, as the navigator, the size and the timers
    // are set there.
    CPreviewPass(C3dRaytracePreview& preview, const CiRect& target, bool threaded)
        : pv_(preview), parm_(*preview.Parameters()), target_(target), threaded_(threaded)
    {
    }

    // Walks the image and holds the colour grid; 9 when either fails.
    int32_t Begin()
    {
        C3dRasterParm* raster = parm_.raster;
        // A missing raster, a missing image and an image of another class all end as null here and
        // give the same error code as a failed allocation.
        image_ = raster ? dynamic_cast<CImage*>(raster->image) : nullptr;
        if (!image_)
            return kErrOutOfMemory;
        const CiRect whole = image_->TotalArea();
        try {
            nav_ = std::make_unique<CPixelNavigator>(image_, &whole, true, true);
            if (parm_.ColorGrid())
                gridHold_ = std::make_unique<CHolder>(parm_.ColorGrid(), true, true);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (!nav_->IsValid() || (gridHold_ && !gridHold_->IsHeld()))
            return kErrOutOfMemory;
        width_ = nav_->TotalX();
        height_ = nav_->TotalY();
        dc_ = raster->deviceContext;
        options_ = parm_.settings ? parm_.settings->options : 0;
        // The restart count as the pass found it. Restarted compares against this copy, so it has
        // to be taken before the first yield test.
        restarts_ = pv_.restarts;
        yieldTimer_.RememberTicks();
        blitTimer_.RememberTicks();
        passTimer_.RememberTicks();
        return kNoErr;
    }
    const CPixelNavigator& Nav() const { return *nav_; }
    CImage* Image() const { return image_; }
    uint32_t PassTicks() const { return passTimer_.DeltaTicks(); }

    // The yield test when at least 5 ticks passed since the last one; true: stop. A restart
    // made meanwhile stops the pass too.
    bool YieldDue()
    {
        if (yieldTimer_.DeltaTicks() < kPreviewYieldTicks)
            return false;
        // ShouldStop is asked first, so a restart made while it runs is seen by the second test
        // straight away. The timer starts again only when the pass may go on.
        if (pv_.ShouldStop() || Restarted())
            return true;
        yieldTimer_.RememberTicks();
        return false;
    }
    // The preview was restarted during the pass: its cursors belong to the new picture.
    bool Restarted() const { return pv_.restarts != restarts_; }

    // The shaded colour of a preview ray, clamped, with the post gamma of render flag bit 19.
    C3dColor Shade(const C3dVector& origin, const C3dVector& direction, double nearLimit)
    {
        URayRoom room;  // built by the set-up below
        SRay& ray = room.ray;
        SRayLimits limits;
        limits.nearLimit = nearLimit;
        limits.farLimit = std::numeric_limits<double>::infinity();
        const C3dColor white(1.0f, 1.0f, 1.0f);
        if (threaded_)
            InitRayMT(origin, direction, ray, nullptr, white, white, limits, nullptr, nullptr, -1, 0);
        else
            InitRayST(origin, direction, ray, nullptr, white, white, limits, nullptr, nullptr, -1);
        // The ray points at this local, so it must outlive the shading call; the pointer is
        // cleared again afterwards.
        uint32_t budget = 0;
        ray.parameters = &parm_;
        ray.statistics = &parm_.statistics;
        ray.shadowCacheNode = &pv_.ShadowCache();
        ray.rayBudget = &budget;
        if (threaded_) {
            StartInsideObjectsMT(parm_, ray);
            gShadePrimaryRayMT(ray);
        } else {
            StartInsideObjectsST(ray);
            gShadePrimaryRayST(ray);
        }
        ray.rayBudget = nullptr;
        ApplyRayFilter(ray);
        ClampColor(ray.color);
        if (options_ & kRenderPostGamma)
            ApplyPostGamma(ray.color);
        return ray.color;
    }

    // The colour word 0x00RRGGBB of pixel (x, y), which may lie beyond the image.
    uint32_t Trace(int32_t x, int32_t y)
    {
        C3dVector origin, direction;
        double nearLimit = 0.0;
        PreviewPixelRay(pv_, x, y, origin, direction, nearLimit);
        const C3dColor c = Shade(origin, direction, nearLimit);
        ++parm_.statistics.samplesDone;
        return PreviewByte(c.r * 255.0) << 16 | PreviewByte(c.g * 255.0) << 8 | PreviewByte(c.b * 255.0);
    }

    // Reads the image as 32-bit words and checks no bounds, so x and y must lie inside the image.
    // It returns a reference, through which callers change colour and marks in place.
    uint32_t& Pixel(int32_t x, int32_t y) const { return *reinterpret_cast<uint32_t*>(nav_->AtAbs(x, y)); }

    // Samples or splits the block of edge s at (x, y); true when told to stop. Corners beyond
    // the image are traced into a scratch word.
    bool Block(int32_t x, int32_t y, int32_t s, bool timed)
    {
        // Tested before any corner is traced. When a nested call stops, the whole outer square is
        // run again later, but the corners it already marked are not traced twice.
        if (timed && YieldDue())
            return true;
        // The corners run clockwise from the top left, so index 3 is the lower left and index 2
        // the lower right.
        const int32_t cx[4] = {x, x + s, x + s, x};
        const int32_t cy[4] = {y, y, y + s, y + s};
        uint32_t c[4];
        for (int32_t k = 0; k < 4; ++k) {
            const bool inside = cx[k] < width_ && cy[k] < height_;
            // Starts at zero, so a corner beyond the image never looks computed and is traced each
            // time a square needs it. Its colour still counts in the comparison and the fill.
            uint32_t scratch = 0;
            uint32_t& word = inside ? Pixel(cx[k], cy[k]) : scratch;
            if (word & kPreviewComputed) {
                c[k] = word;
                // A square of edge 1 is just its top left pixel, so the loop ends after the first
                // corner. This also ends the recursion.
                if (s == 1)
                    return false;
                continue;
            }
            c[k] = Trace(cx[k], cy[k]) | kPreviewComputed;
            word = c[k];
            if (s == 1)
                return false;
        }
        // PixelsDiffer takes the pixel, its right, its lower and its lower right neighbour, hence
        // the swap of the last two corners. FillSquareFromCorners below takes them clockwise.
        if (PixelsDiffer(c[0], c[1], c[3], c[2], kPreviewTolerance)) {
            const int32_t h = s / 2;
            if (Block(x, y, h, timed))
                return true;
            // Quarters that start beyond the image are left out, so each call gets a top left
            // corner inside it. Pixel relies on that.
            if (x + h < width_) {
                if (Block(x + h, y, h, timed))
                    return true;
                if (y + h < height_ && Block(x + h, y + h, h, timed))
                    return true;
            }
            if (y + h < height_ && Block(x, y + h, h, timed))
                return true;
            return false;
        }
        // Filled pixels keep bit 31 clear: a later pass may still sample them.
        FillSquareFromCorners(x, y, s, parm_, *nav_, c[0], c[1], c[2], c[3]);
        return false;
    }

    // Copies image rows [from, to) at full width to the target, clipped to its size.
    void CopyRows(int32_t from, int32_t to)
    {
        from = std::max(from, 0);
        to = std::min({to, height_, from + target_.Height()});
        const int32_t w = std::min(width_, target_.Width());
        if (!dc_ || from >= to || w <= 0)
            return;
        // The rectangles are given as top, left, bottom, right. Source and destination have the
        // same size, so this copy doesn't scale.
        const CiRect source(from, 0, to, w);
        const CiRect dest(target_.top + from, target_.left, target_.top + to, target_.left + w);
        image_->Blit(dc_, source, dest);
    }

    // Copies the whole image with row (when the row marker is on) shown inverted; with last,
    // the row alone is copied once more, so that no marker stays on the screen.
    void CopyWithMarker(int32_t row, bool last)
    {
        const bool marker = pv_.rowMarker && row >= 0 && row < height_;
        if (marker)
            InvertImageRect(*nav_, CiRect(row, 0, row + 1, width_));
        CopyRows(0, height_);
        if (marker) {
            // The second inversion puts the row back, so the marker is seen only in the copied
            // picture. Without it the inverted words would stay in the image and be taken for
            // colours and marks by later passes.
            InvertImageRect(*nav_, CiRect(row, 0, row + 1, width_));
            if (last)
                CopyRows(row, row + 1);
        }
    }

    // Block rendering from the cursors; with a budget, 24 once the pass used that many ticks.
    int32_t BlockMode(bool interruptible, uint32_t budget)
    {
        const int32_t s = pv_.mode > 0 ? pv_.mode : 1;
        int32_t y = int32_t(pv_.rowCursor);
        int32_t x = int32_t(pv_.columnCursor);
        const auto save = [&](int32_t column, int32_t row) {
            // After a restart the cursors describe the new picture, and writing the old position
            // would make that picture start in the middle.
            if (!Restarted()) {
                pv_.columnCursor = uint32_t(column);
                pv_.rowCursor = uint32_t(row);
            }
            return int32_t(kRenderCancelled);
        };
        for (; y < height_; y += s) {
            for (; x < width_; x += s) {
                // A stopped square is saved at its own position, because it is unfinished. The two
                // saves below point past a finished one. With width 100 and edge 4, a stop after
                // the square at 96 saves column 100; the next call then skips the inner loop and
                // goes on with row y + 4.
                if (Block(x, y, s, interruptible))
                    return save(x, y);
                // Tested after the square, so even a tiny budget gets a square done in each call
                // and repeated slices move forward.
                if (budget && PassTicks() >= budget)
                    return save(x + s, y);
                if (interruptible && YieldDue())
                    return save(x + s, y);
            }
            x = 0;
            if (dc_ && (y + s >= height_ || blitTimer_.DeltaTicks() >= kPreviewBlockBlitTicks)) {
                CopyRows(pv_.lastBlittedRow, std::min(y + s, height_));
                pv_.lastBlittedRow = y + s;
                blitTimer_.RememberTicks();
            }
        }
        pv_.columnCursor = 0;
        // The row cursor stays at or beyond the height, for example 12 for a height of 10 and an
        // edge of 4. A later call that only has antialiasing left then skips the block loop, and
        // the non-zero cursor keeps ClearPreviewMarksAtStart from wiping the marks.
        pv_.rowCursor = uint32_t(y);
        return kRenderDone;
    }

    // Progressive passes from the saved block size, mask and cursors.
    int32_t Progressive(bool interruptible)
    {
        int32_t m = pv_.blockSize;
        int32_t mask = pv_.previousMask;
        bool first = m == pv_.startBlockSize;
        while (m >= 1) {
            for (int32_t y = int32_t(pv_.rowCursor); y < height_; y += m) {
                // The mask is the previous step minus one. With m at 4 after a step of 8 it is 7:
                // (8, 16) is on the old grid and is skipped, while (4, 16) and (8, 4) are traced.
                // In the first pass the mask is 0 and would match every position, so that pass
                // must not use it.
                const bool skipBand = !first && (y & mask) == 0;
                // The saved column applies to the row that was interrupted. It is cleared at once,
                // so the rows after it start at column 0.
                const int32_t startColumn = int32_t(pv_.columnCursor);
                pv_.columnCursor = 0;
                for (int32_t x = startColumn; x < width_; x += m) {
                    uint32_t& pixel = Pixel(x, y);
                    // Positions of earlier passes, and a pixel traced before a yield, stay.
                    if ((skipBand && (x & mask) == 0) || (pixel & kPreviewComputed))
                        continue;
                    const uint32_t colour = Trace(x, y);
                    pixel = colour | kPreviewComputed;
                    if (m > 1)
                        FillUnsampledBlock(*nav_, CiRect(y, x, y + m, x + m), colour);
                    if (interruptible && YieldDue()) {
                        if (!Restarted()) {
                            pv_.blockSize = m;
                            pv_.previousMask = mask;
                            // Saves the pixel just traced, not the next one. Its block is already
                            // filled and its computed mark makes the resumed pass step over it.
                            pv_.columnCursor = uint32_t(x);
                            pv_.rowCursor = uint32_t(y);
                        }
                        return kRenderCancelled;
                    }
                }
                pv_.columnCursor = 0;
                pv_.rowCursor = uint32_t(y + m);
                const bool lastBand = y + 2 * m >= height_;
                if (dc_ && (lastBand || blitTimer_.DeltaTicks() >= kPreviewBandBlitTicks)) {
                    // The marker goes on the bottom row of the next band: with m at 4 and y at 0
                    // it is row 7. The two bottom bands are copied without waiting for the timer,
                    // and for them the marker row is copied again without the inversion.
                    CopyWithMarker(std::min(y + 2 * m, height_) - 1, lastBand);
                    blitTimer_.RememberTicks();
                }
            }
            first = false;
            mask = m - 1;
            m /= 2;
            pv_.blockSize = m;
            pv_.previousMask = mask;
            pv_.rowCursor = pv_.columnCursor = 0;
        }
        // Block size 0 records that sampling is finished. If the antialiasing is then interrupted,
        // the next call runs no progressive pass and, as 0 isn't the start size, keeps the marks.
        pv_.blockSize = 0;
        pv_.previousMask = 0;
        return kRenderDone;
    }

    // Refines pixels that differ from their right, lower and lower-right neighbours by seven
    // more samples; the last row and column are never refined.
    int32_t Antialias(bool interruptible)
    {
        const C3dViewgrid* view = parm_.Viewgrid();
        for (int32_t r = int32_t(pv_.antialiasRowCursor); r < height_ - 1; ++r) {
            for (int32_t c = int32_t(pv_.antialiasColumnCursor); c < width_ - 1; ++c) {
                uint32_t& pixel = Pixel(c, r);
                const uint32_t p = pixel;
                // A refined pixel already holds an average of eight samples. Running it again
                // would mix that average in as if it were a single sample.
                if (!(p & kPreviewExamined)) {
                    if (!PixelsDiffer(p, Pixel(c + 1, r), Pixel(c, r + 1), Pixel(c + 1, r + 1), kPreviewTolerance)) {
                        pixel = p | kPreviewExamined;
                    } else {
                        // The pixel's own corner sample is the first of the eight, brought back
                        // from bytes to the range 0 to 1.
                        double sum[3] = {(p >> 16 & 0xFF) / 255.0, (p >> 8 & 0xFF) / 255.0, (p & 0xFF) / 255.0};
                        for (const auto& offset : kPreviewSampleOffsets) {
                            C3dVector origin = pv_.eye, direction;
                            // Here u and v are fractions of the picture, measured from its centre
                            // with v pointing up. For a width of 200, column 50 with offset 0.5
                            // gives 50.5 / 200 - 0.5 = -0.2475.
                            const double u = (c + offset[0]) / width_ - 0.5;
                            const double v = 0.5 - (r + offset[1]) / height_;
                            if (view)
                                CameraRayDirection(*view, origin, direction, u, v);
                            else
                                direction = C3dVector(u, v, 1.0);
                            const double nearLimit = direction.Length();
                            direction.Normalize();
                            const C3dColor s = Shade(origin, direction, nearLimit);
                            sum[0] += s.r;
                            sum[1] += s.g;
                            sum[2] += s.b;
                        }
                        // 31.875 is 255 / 8, so the factor averages the eight samples and scales
                        // them to a byte. Eight white samples give 255, one white among seven
                        // black gives 31. The old top byte is kept, so the computed mark survives.
                        pixel = ((p & 0xFF000000u) | kPreviewExamined) | PreviewByte(sum[0] * 31.875) << 16 |
                                PreviewByte(sum[1] * 31.875) << 8 | PreviewByte(sum[2] * 31.875);
                        ++parm_.statistics.pixelsAntialiased;
                    }
                }
                if (interruptible && YieldDue()) {
                    if (!Restarted()) {
                        // The pixel at c is finished, so the next one is saved. If that is the
                        // last column, the resumed row ends at once and the scan moves to the next
                        // row.
                        pv_.antialiasColumnCursor = uint32_t(c + 1);
                        pv_.antialiasRowCursor = uint32_t(r);
                    }
                    return kRenderCancelled;
                }
            }
            pv_.antialiasColumnCursor = 0;
            pv_.antialiasRowCursor = uint32_t(r + 1);
            const bool secondLast = r == height_ - 2;
            if (dc_ && (secondLast || blitTimer_.DeltaTicks() >= kPreviewBandBlitTicks)) {
                // After the second-last row the last row goes too, with no marker left on it.
                const int32_t to = secondLast ? height_ : r + 1;
                const bool marker = pv_.rowMarker && !secondLast;
                if (marker)
                    InvertImageRect(*nav_, CiRect(r, 0, r + 1, width_));
                CopyRows(pv_.lastAntialiasedRowBlitted, to);
                if (marker)
                    InvertImageRect(*nav_, CiRect(r, 0, r + 1, width_));
                // Stores r and not r + 1, so the next copy includes this row again and replaces
                // the inverted marker on the screen.
                pv_.lastAntialiasedRowBlitted = r;
                blitTimer_.RememberTicks();
            }
        }
        return kRenderDone;
    }

    // A completed picture: idle again, the pass's ticks kept.
    void Complete()
    {
        // The ticks are written after Restart, so nothing Restart does to that field can lose
        // them.
        pv_.Restart(0);
        pv_.elapsedTicks = PassTicks();
    }

    // "RayTracePreviewFinished" to the host, when it named a target and a group.
    void PostFinished() const
    {
        if (!pv_.finishTarget || !pv_.finishGroup)
            return;
        const CUIMessage message(CUIMessage::kUIMsgNotify, "RayTracePreviewFinished", nullptr, pv_.finishGroup,
                                 CUIMessage::kMsgGlobal);
        pv_.finishTarget->PostMessageA(message);
    }

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    SDeviceContext_* Dc() const { return dc_; }
    const CiRect& Target() const { return target_; }
    uint32_t Options() const { return options_; }
    CTimer& YieldTimer() { return yieldTimer_; }
    CTimer& BlitTimer() { return blitTimer_; }

private:
    C3dRaytracePreview& pv_;
    C3dRaytraceParm& parm_;
    CiRect target_;
    bool threaded_;
    CImage* image_ = nullptr;
    std::unique_ptr<CPixelNavigator> nav_;
    std::unique_ptr<CHolder> gridHold_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    SDeviceContext_* dc_ = nullptr;
    uint32_t options_ = 0;
    // Snapshot of the preview's restart count, set in Begin and not changed during the pass.
    uint32_t restarts_ = 0;
    // Three separate clocks: time since the last yield test, since the last copy to the screen,
    // and since Begin. The last one is read for the slice budget and for the elapsed ticks.
    CTimer yieldTimer_;
    CTimer blitTimer_;
    CTimer passTimer_;
};

// Clears the marks of the whole image when the picture starts: both cursor pairs at the
// top-left pixel and, in progressive mode, the first block size. (A pass that resumes a later
// progressive pass or the antialiasing at the top-left keeps the marks of the work done.)
void ClearPreviewMarksAtStart(C3dRaytracePreview& preview, CPreviewPass& pass)
{
    if (preview.rowCursor == 0 && preview.columnCursor == 0 && preview.antialiasRowCursor == 0 &&
        preview.antialiasColumnCursor == 0 && (preview.mode != 1 || preview.blockSize == preview.startBlockSize))
        preview.Parameters()->raster->ClearMarks(pass.Image()->TotalArea());
}

// Runs the sampling phase and then, if asked, the antialiasing. When a phase stops, its result
// goes straight back and the cursors stay in the preview. Calling again with the same preview goes
// through both phases, and a finished one falls through without work. Of the render forms here,
// this is the one that posts the finished message.
int32_t RunPreviewPass(C3dRaytracePreview& preview, const CiRect& target, bool interruptible, bool threaded)
{
    if (!preview.Parameters())
        return kErrOutOfMemory;
    CPreviewPass pass(preview, target, threaded);
    if (const int32_t result = pass.Begin(); result != kNoErr)
        return result;
    ClearPreviewMarksAtStart(preview, pass);
    int32_t result = preview.mode == 1 ? pass.Progressive(interruptible) : pass.BlockMode(interruptible, 0);
    if (result == kRenderDone && preview.antialias)
        result = pass.Antialias(interruptible);
    if (result != kRenderDone)
        return result;
    pass.Complete();
    pass.PostFinished();
    return kRenderDone;
}

// Block rendering for a limited time, without yield tests, antialiasing or a finished message. A
// cancelled result means that the budget ran out and another call will continue. The pass timer
// starts anew each time, so the elapsed ticks at the end are those of the last slice.
int32_t RunPreviewSlice(C3dRaytracePreview& preview, const CiRect& target, uint32_t tickBudget, bool threaded)
{
    if (!preview.Parameters())
        return kErrOutOfMemory;
    CPreviewPass pass(preview, target, threaded);
    if (const int32_t result = pass.Begin(); result != kNoErr)
        return result;
    ClearPreviewMarksAtStart(preview, pass);
    if (const int32_t result = pass.BlockMode(false, tickBudget); result != kRenderDone)
        return result;
    pass.Complete();
    return kRenderDone;
}

}  // namespace

int32_t RenderPreviewPassST(C3dRaytracePreview& preview, const CiRect& target, bool interruptible)
{
    return RunPreviewPass(preview, target, interruptible, false);
}

// The MT forms differ from the ST forms in the ray functions they call. The pass itself still runs
// on the calling thread; only RenderPreviewThreaded starts workers.
int32_t RenderPreviewPassMT(C3dRaytracePreview& preview, const CiRect& target, bool interruptible)
{
    return RunPreviewPass(preview, target, interruptible, true);
}

int32_t RenderPreviewSliceST(C3dRaytracePreview& preview, const CiRect& target, uint32_t tickBudget)
{
    return RunPreviewSlice(preview, target, tickBudget, false);
}

int32_t RenderPreviewSliceMT(C3dRaytracePreview& preview, const CiRect& target, uint32_t tickBudget)
{
    return RunPreviewSlice(preview, target, tickBudget, true);
}

// Returns when the picture is complete, or with kRenderCancelled when a yield test says stop. The
// calling thread does no tracing: it polls, copies rows and tests for a stop, and stores the
// cursors once the workers are collected.
int32_t RenderPreviewThreaded(C3dRaytracePreview& preview, const CiRect& target)
{
    if (preview.blockSize == -1)
        return kRenderNothingToDo;
    C3dRaytraceParm* parm = preview.Parameters();
    if (!parm)
        return kErrOutOfMemory;
    CPreviewPass pass(preview, target, true);
    if (const int32_t result = pass.Begin(); result != kNoErr)
        return result;
    // The workers sample through the render's pixel pipeline, where the quality mode places a
    // single sample (0 the corner, 1 the centre); the single-thread passes place it by the
    // antialias flag. A single-sample mode follows the flag for the pass, so that one form
    // replacing the other moves no edge.
    struct SSamplePlace {
        C3dRaytraceParm& parm;
        const int32_t saved;
        SSamplePlace(C3dRaytraceParm& p, bool corner) : parm(p), saved(p.qualityMode)
        {
            // Other quality modes are left alone. The destructor puts the saved value back on each
            // way out, early returns included.
            if (saved == 0 || saved == 1)
                parm.qualityMode = corner ? 0 : 1;
        }
        ~SSamplePlace() { parm.qualityMode = saved; }
    } samplePlace(*parm, preview.antialias != 0);
    // As in the other forms the marks are cleared when the picture starts, and only then: a
    // resumed pass keeps the pixels it computed.
    ClearPreviewMarksAtStart(preview, pass);
    const CPixelNavigator& nav = pass.Nav();
    const int32_t width = pass.Width(), height = pass.Height();
    const CiRect whole(0, 0, height, width);
    const uint32_t options = pass.Options();

    C3dVector eye, corner;
    ComputeViewOrigin(*parm, eye, corner);
    SelectFilter(*parm);
    CollectEnclosingObjectsMT(*parm, eye);

    std::unique_ptr<CImage> copy;
    std::unique_ptr<CPixelNavigator> copyNav;
    if (preview.antialias) {
        // Allocated before sampling starts, so that a shortage of memory is reported before any
        // tracing and not after a whole picture.
        if (!MakeWorkImage(width, height, copy, copyNav))
            return kErrOutOfMemory;
    }
    if (!ResetRenderShadowCache(*parm))
        return kErrOutOfMemory;
    for (auto& thread : parm->threadStatistics)
        thread.counts = SRenderStatistics();

    SRenderShared sh;
    sh.rect = whole;
    const bool blockMode = preview.mode == kSubdivisionSquare;
    // Rounds up, so a part square at the right edge counts too. With an edge of 8, a width of 100
    // gives (100 + 7) / 8 = 13 columns.
    const int64_t squareColumns = (width + kSubdivisionSquare - 1) / kSubdivisionSquare;
    const int64_t squareCount = squareColumns * ((height + kSubdivisionSquare - 1) / kSubdivisionSquare);
    const int32_t startColumn = std::clamp(int32_t(preview.columnCursor), 0, width);
    const int32_t startRow = std::clamp(int32_t(preview.rowCursor), 0, height);
    bool picturePending = true;
    if (blockMode) {
        // Turns the cursor into a running number of squares, counted row by row, from which the
        // workers take over. With 13 columns and an edge of 8, row 16 and column 24 give 2 * 13 +
        // 3 = 29. The limit keeps the number within the count.
        sh.nextSquare = std::min<int64_t>(startRow / kSubdivisionSquare * squareColumns +
                                              startColumn / kSubdivisionSquare,
                                          squareCount);
        picturePending = sh.nextSquare.load() < squareCount;
    } else {
        // Block sizes beyond 128 would not fit the workers' 8-bit skip mask.
        const int32_t start = std::clamp(preview.blockSize, 0, 128);
        sh.startBlockSize = start;
        if (start > 0) {
            const SPassGrid grid(whole, start);
            sh.runState = PackRunState(
                0, uint32_t(std::min<int64_t>(int64_t(startRow / start) * grid.columns + startColumn / start,
                                              grid.Count())));
        }
        // A block size of 0 means that sampling was finished by an earlier call, so only the
        // antialiasing is left to run.
        picturePending = start > 0;
    }

    // Declared after the shared state and the work image, so it is destroyed before them on each
    // return. The workers refer to both.
    CRenderWorkers workers;
    if (!workers.CreateFor(*parm, sh, nav, eye))
        return kErrOutOfMemory;
    for (auto& record : workers.Records()) {
        record->dither = (options & kRenderDither) ? 1 : 0;
        record->gamma = (options & kRenderPostGamma) ? 1 : 0;
    }
    const bool unscaled = target.Width() == width && target.Height() == height;
    // Rows [from, to) of the image, or the whole image scaled into a target of another size.
    const auto show = [&](int32_t from, int32_t to) {
        if (!pass.Dc())
            return;
        if (unscaled)
            pass.CopyRows(from, to);
        else
            pass.Image()->Blit(pass.Dc(), whole, target);
    };
    const auto saveCursors = [&]() {
        if (blockMode) {
            int64_t next = sh.nextSquare.load();
            // Squares are handed out in order but may finish out of order. The resume point is
            // therefore the lowest square still held by a worker: if the next is 12 and two
            // workers hold 9 and 11, it is 9. Later squares that were finished are visited again,
            // but their computed samples are marked and not traced anew.
            for (auto& record : workers.Records()) {
                const int64_t square = record->square.load();
                if (square >= 0 && square < next)
                    next = square;
            }
            const bool done = next >= squareCount;
            preview.columnCursor = done ? 0 : uint32_t(next % squareColumns * kSubdivisionSquare);
            preview.rowCursor = done ? uint32_t(height) : uint32_t(next / squareColumns * kSubdivisionSquare);
        } else {
            int32_t size = 0, x = 0, y = 0;
            sh.ProgressiveCursor(size, x, y);
            preview.blockSize = size;
            // Gives the same mask that Progressive would have had: size 4 after a step of 8 gives
            // 2 * 4 - 1 = 7. At the start size there is no earlier grid, so it is 0.
            preview.previousMask = size > 0 && size < preview.startBlockSize ? 2 * size - 1 : 0;
            preview.columnCursor = size > 0 ? uint32_t(x) : 0;
            preview.rowCursor = size > 0 ? uint32_t(y) : 0;
        }
    };

    if (picturePending) {
        const int32_t firstRow = blockMode ? int32_t(sh.nextSquare.load() / squareColumns) * kSubdivisionSquare
                                           : startRow;
        int32_t lowest = firstRow;
        workers.Start(blockMode ? SubdivisionWorker : ProgressiveWorker, sh, firstRow);
        for (;;) {
            sh.Poll();
            if (pass.YieldDue()) {
                // The workers have to be stopped before the cursors are worked out, as they keep
                // moving the shared counters while they run.
                workers.StopAndCollect();
                workers.Settle(*parm);
                if (!pass.Restarted())
                    saveCursors();
                return kRenderCancelled;
            }
            // Read before the rows. If no thread is active at this point, the row read next is
            // final and the loop can end after this round.
            const bool running = sh.activeThreads.load() > 0;
            const int32_t row = workers.LowestRow(height);
            if (running && row < height && pass.BlitTimer().DeltaTicks() <= kPreviewBlockBlitTicks)
                continue;
            // Reads and clears the flag in one step, so a pass that ends just afterwards sets it
            // again and isn't lost.
            const bool passEnded = sh.passEnded.exchange(0) != 0;
            if (passEnded)
                show(0, height);  // a completed progressive pass changed every row
            else if (row != lowest)
                show(std::max(lowest - 1, 0), row);
            lowest = row;
            pass.BlitTimer().RememberTicks();
            if (!running)
                break;
        }
        workers.Join();
        workers.Settle(*parm);
        show(0, height);
        // Saved now because a stop during the antialiasing stores only the antialiasing cursors.
        saveCursors();
    }

    if (preview.antialias) {
        // Taken after the sampling workers have joined, so it holds the finished samples. The
        // workers get it as their source image and write to the real one, which other threads may
        // be changing at the same time.
        copy->CopyIVs(pass.Image());
        copy->SetIVsA(128);
        const int32_t aaColumn = std::clamp(int32_t(preview.antialiasColumnCursor), 0, width);
        const int32_t aaRow = std::clamp(int32_t(preview.antialiasRowCursor), 0, height);
        const int64_t area = int64_t(width) * height;
        // Pixels are numbered row by row. The product is made in 64 bits, as 50000 by 50000 pixels
        // already exceed the 32-bit range.
        sh.aaNext = std::min<int64_t>(int64_t(aaRow) * width + aaColumn, area);
        for (auto& record : workers.Records())
            record->sourceImage = copyNav.get();
        const auto saveAntialiasCursors = [&]() {
            const int64_t next = sh.aaNext.load();
            // The reverse of the numbering above: with a width of 200, number 1050 is column 50 of
            // row 5.
            preview.antialiasColumnCursor = uint32_t(next % width);
            preview.antialiasRowCursor = uint32_t(next / width);
        };
        int32_t shown = aaRow;
        workers.Start(AntialiasWorker, sh, aaRow);
        for (;;) {
            sh.Poll();
            bool stop = pass.YieldDue();
            const bool running = sh.activeThreads.load() > 0;
            if (!stop && (pass.BlitTimer().DeltaTicks() > kPreviewBlockBlitTicks || !running)) {
                const int32_t row = workers.LowestRow(height);
                show(std::max(shown - 1, 0), row);
                shown = row;
                pass.BlitTimer().RememberTicks();
                // Copying may take a while, so the stop is tested again afterwards. If the workers
                // had already finished, this second test is left out and the pass completes.
                stop = running && pass.YieldDue();
            }
            if (stop) {
                workers.StopAndCollect();
                workers.Settle(*parm);
                if (!pass.Restarted())
                    saveAntialiasCursors();
                return kRenderCancelled;
            }
            if (!running)
                break;
        }
        workers.Join();
        workers.Settle(*parm);
        show(0, height);
    }
    pass.Complete();
    parm->MarkRenderComplete();
    return kRenderDone;
}

// Stops at the first terrain that can't be held or built, and leaves those before it built. An
// empty table entry fails the cast and is passed over.
int32_t BuildPreviewTerrainRayTests(C3dDocument& document)
{
    C3dObjectSpoolTable& table = document.ObjectTable();
    // Held for the whole loop, because the items are read through pointers into the table.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* terrain = dynamic_cast<C3dHeightField*>(*table.Item_(i));
        if (!terrain || terrain->TypeCode() != FourCC("hfld") || (terrain->AttributeFlags() & 0x400001u))
            continue;
        // Created anew in each turn, so one terrain's grid is released before the next is held.
        C3dHeightField::CMemHolder grid(false, terrain);
        if (!grid.IsHeld() || terrain->BuildRayAccelerators(1, terrain->clipMin, terrain->clipMax) != kNoErr)
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// Checks the image first and then the camera, which has its own result, 16. The returns up to
// PrepareRender need no clean-up. After it has succeeded, the function has a single way out,
// through EndRender.
int32_t RenderDocumentPreview(C3dDocument& document, CImage* image, C3dObject* camera, int32_t rasterOrigin)
{
    if (!image || image->UnitsPerRow() == 0 || image->TotalRows() == 0)
        return kErrOutOfMemory;
    if (!camera)
        return 16;
    if (const int32_t err = BuildPreviewTerrainRayTests(document))
        return err;
    // The squares are filled only over pixels without a sample mark (the top two bits): an
    // image that held a drawing starts empty.
    if (!image->ZeroIVs())
        return kErrOutOfMemory;
    // The document's preparation readies its sky, its environment and its objects' matrices.
    if (document.PrepareRender() != kNoErr)
        return kErrOutOfMemory;
    auto parameters = std::make_unique<C3dRaytraceParm>(1, 6, FourCC("bspT"));
    C3dRasterParm raster;
    raster.Init(image, rasterOrigin);
    // A failed set-up is kept in result instead of being returned, so that EndRender below still
    // runs.
    int32_t result = parameters->IsValid() ? int32_t(kNoErr) : int32_t(kErrOutOfMemory);
    if (result == kNoErr) {
        parameters->SetTables(&document.ObjectTable(), &document.LightTable(), &document.FlaggedLightTable());
        parameters->SetEnvironment(&document.EnvParm(), &document.Viewgrid());
        parameters->SetCamera(camera);
        parameters->settings = &document.RenderSettings();
        parameters->raster = &raster;
        C3dRaytracePreview preview;
        preview.SetParameters(parameters.get());
        // Not 1, so the passes use block rendering, with squares of edge 4 that split where their
        // corners differ.
        preview.mode = 4;
        if (preview.Prepare(int32_t(image->UnitsPerRow()), int32_t(image->TotalRows())) != kNoErr) {
            result = kErrOutOfMemory;
        } else {
            preview.Restart(1);
            const CiRect all = image->TotalArea();
            const bool oneProcessor = GetProcessorCount() < 2;
            // The passes aren't interruptible, so no yield test runs and each goes through to its
            // end. The loop goes on while a render is pending, and a result other than kNoErr ends
            // it and is returned.
            while (result == kNoErr && preview.renderPending)
                result = oneProcessor ? RenderPreviewPassST(preview, all, false) : RenderPreviewPassMT(preview, all, false);
        }
    }
    document.EndRender();
    return result;
}
