/*
 * Renders the image in squares: the four corners of a square are ray-traced, and it is split into
 * squares of half the size when they differ or filled by interpolation when they are alike. One
 * form walks the squares row by row on the calling thread; the other lets workers claim square
 * numbers from an atomic counter. Marks in the top bits of each pixel word tell which pixels are
 * sampled, so neighbouring squares, workers and a resumed render reuse each other's corners. A
 * cancelled render leaves its position in parm.progress, and antialiasing, when chosen, follows
 * the last square.
 */
#include "quarn/render/SubdivisionRender.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <thread>

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/RenderWorkers.h"
#include "quarn/scene/StartInside.h"

// Blends the three colour bytes from a (t = 0) towards b (t = 256) and keeps the top byte of a;
// from t = 255 on, b is returned whole, top byte included. From 10 to 5 at t = 128 the product
// -640 shifts to -3 and gives 7, where a division would give 8.
uint32_t LerpPixel(uint32_t a, uint32_t b, int32_t t)
{
    if (t <= 0)
        return a;
    if (t >= 255)
        return b;
    uint32_t out = a & 0xFF000000u;
    for (int32_t shift = 0; shift < 24; shift += 8) {
        const int32_t from = int32_t(a >> shift & 0xFF), to = int32_t(b >> shift & 0xFF);
        // floor of a negative difference: the arithmetic shift rounds down.
        const int32_t value = from + ((t * (to - from)) >> 8);
        out |= uint32_t(value & 0xFF) << shift;
    }
    return out;
}

// Blends along the top and bottom edges for each column, then between those two colours down the
// column.
void FillSquareFromCorners(int32_t x, int32_t y, int32_t size, C3dRaytraceParm& parm, const CPixelNavigator& image,
                           uint32_t topLeft, uint32_t topRight, uint32_t bottomRight, uint32_t bottomLeft)
{
    // At the image's edge the blend is spread over the clipped width, not the full size: 3
    // remaining columns of a square of 8 get t = 0, 85 and 170. With all 8 columns the last gets
    // 224, short of the right corner, which lies in the next square.
    const int32_t w = std::min(size, image.TotalX() - x), h = std::min(size, image.TotalY() - y);
    const bool accumulate = parm.settings && (parm.settings->options & kRenderAccumulate);
    for (int32_t i = 0; i < w; ++i) {
        const uint32_t top = LerpPixel(topLeft, topRight, i * 256 / w);
        const uint32_t bottom = LerpPixel(bottomLeft, bottomRight, i * 256 / w);
        for (int32_t j = 0; j < h; ++j) {
            // Without its marks an interpolated pixel still counts as unsampled, so a later square
            // that has it as a corner traces it instead of taking the blend for a sample.
            const uint32_t value = LerpPixel(top, bottom, j * 256 / h) & ~kPixelMarks;
            // A pixel another worker samples (bit 30) or sampled (bit 31) keeps its own colour.
            std::atomic_ref<uint32_t> pixel(*reinterpret_cast<uint32_t*>(image.AtAbs(x + i, y + j)));
            uint32_t old = pixel.load(std::memory_order_relaxed);
            bool written = false;
            // A failed exchange reloads old, so the marks are tested again before each new try;
            // written stays false when another worker marked the pixel first.
            while (!(old & kPixelMarks) && !(written = pixel.compare_exchange_weak(old, value)))
                ;
            if (written && accumulate)
                AccumulateSampleColor(x + i, y + j,
                                      C3dColor(float(value >> 16 & 0xFF), float(value >> 8 & 0xFF), float(value & 0xFF)),
                                      parm);
        }
    }
}

namespace {

// A walk has taken the pixel for sampling, but its colour is not there yet.
constexpr uint32_t kPixelClaimed = 0x40000000u;

// One walk over squares: how its corners are sampled and how it is told to stop.
struct SSubdivisionWalk {
    SPixelJob job;  // the corners are stored truncated, never dithered
    // One of the two pointers must be set before the walk starts: when stop is null, StopRequested
    // uses cancelTimer without a test.
    CTimer* cancelTimer = nullptr;               // the single-thread form
    const std::atomic<uint8_t>* stop = nullptr;  // the threaded form
    // Counted per walk and added to the shared statistics once at its end, so that no lock is
    // needed for each sample.
    uint32_t samples = 0;

    bool StopRequested()
    {
        if (stop)
            return stop->load(std::memory_order_relaxed) != 0;
        // This runs for every square down to single pixels, so the cancel request is looked up
        // only once 5 ticks have passed.
        if (cancelTimer->DeltaTicks() >= 5) {
            if (IsRenderCancelRequested())
                return true;
            cancelTimer->RememberTicks();
        }
        return false;
    }

    // The corner's colour word (alpha 0x80 and the object id), sampled unless it holds its sample.
    uint32_t Corner(int32_t x, int32_t y, bool& sampledBefore)
    {
        sampledBefore = false;
        if (x >= job.width || y >= job.height) {
            // Beyond the image: a scratch word.
            C3dColor colour;
            const SPixelSize size{job.width, job.height};
            // A negative thread index stands for the single-thread form here and in the tests
            // below.
            if (job.threadIndex < 0)
                RenderPixelST(colour, nullptr, *job.parm, job.cameraOrigin, size, x, y, job.raysPerPixel);
            else
                RenderPixelMT(size, colour, nullptr, *job.parm, job.cameraOrigin, x, y, job.raysPerPixel,
                              job.threadIndex);
            if (job.options & kRenderPostGamma)
                ApplyPostGamma(colour);
            // The word is returned but not stored in the image, so each square that needs such a
            // corner traces it again. It is needed all the same: a square at the edge compares and
            // blends four corners.
            uint32_t word = kPixelSampled;
            StoreSampleColor(colour, x, y, false, word, nullptr);
            ++samples;
            return word;
        }
        // Neighbouring squares share corners: the first worker to claim one (bit 30) samples it,
        // the others wait for its sample. A claim is always followed by the sample.
        std::atomic_ref<uint32_t> pixel(*reinterpret_cast<uint32_t*>(job.image->AtAbs(x, y)));
        uint32_t old = pixel.load(std::memory_order_acquire);
        for (;;) {
            if (old & kPixelSampled) {
                sampledBefore = true;
                return old;
            }
            // Only the threaded form waits. On a single thread nobody else could finish the claim
            // and the loop would never end, so a claim found there is simply taken over.
            if ((old & kPixelClaimed) && job.threadIndex >= 0) {
                std::this_thread::yield();
                old = pixel.load(std::memory_order_acquire);
                continue;
            }
            // The weak exchange may also fail without a change by others; old is then fresh and
            // both marks are tested again.
            if (pixel.compare_exchange_weak(old, old | kPixelClaimed, std::memory_order_acq_rel))
                break;
        }
        if (C3dObject* hit = SampleImagePixel(job, x, y)) {
            if (job.threadIndex >= 0) {
                CFcSemaphoreHolder hold(gRenderBlockLock);  // ids come from one table
                MarkObjectInPixel(*job.parm, *job.image, job.floats, hit, x, y);
            } else {
                MarkObjectInPixel(*job.parm, *job.image, job.floats, hit, x, y);
            }
        }
        ++samples;
        // The word is read back from the image because the object's id may have been put into it
        // after the colour.
        return pixel.load(std::memory_order_acquire);
    }

    // Returns 1 when told to stop, which every level passes up at once, and 0 when the square is
    // finished. The size must be a power of two: 8 goes to 4, 2 and 1, while 3 would halve to 1
    // and leave its last column and row untouched.
    int32_t Square(int32_t x, int32_t y, int32_t size)
    {
        if (StopRequested())
            return 1;
        // Clockwise from the top left. The right and lower corners lie one pixel outside the
        // square, on the first pixels of its neighbours.
        const int32_t cx[4] = {x, x + size, x + size, x};
        const int32_t cy[4] = {y, y, y + size, y + size};
        uint32_t c[4];
        for (int32_t k = 0; k < 4; ++k) {
            bool sampledBefore = false;
            c[k] = Corner(cx[k], cy[k], sampledBefore);
            if (size == 1)
                return 0;  // the square is that one pixel
        }
        // The comparison takes the corners row by row, so the last two change places against the
        // clockwise order used for filling.
        if (PixelsDiffer(c[0], c[1], c[3], c[2], kSubdivisionTolerance)) {
            const int32_t half = size / 2;
            // A quarter that begins beyond the image has no pixels, and walking it would only
            // trace scratch corners.
            const bool right = x + half < job.width, below = y + half < job.height;
            // The quarters meet the corners sampled above again and get them from the image:
            // splitting a square of 8 needs nine points, of which only five can be new.
            if (Square(x, y, half))
                return 1;
            if (right && Square(x + half, y, half))
                return 1;
            if (right && below && Square(x + half, y + half, half))
                return 1;
            if (below && Square(x, y + half, half))
                return 1;
            return 0;
        }
        FillSquareFromCorners(x, y, size, *job.parm, *job.image, c[0], c[1], c[2], c[3]);
        return 0;
    }
};

// The walk keeps pointers to the image and the parameters, so both must outlive it. The caller
// still has to set the timer or the stop flag.
SSubdivisionWalk SubdivisionWalk(const CPixelNavigator& image, C3dRaytraceParm& parm, const C3dVector& cameraOrigin,
                                 int32_t threadIndex)
{
    SSubdivisionWalk walk;
    SPixelJob& job = walk.job;
    job.parm = &parm;
    job.cameraOrigin = cameraOrigin;
    job.width = image.TotalX();
    job.height = image.TotalY();
    job.raysPerPixel = C3dRaytraceParm::RaysPerPixel(parm);
    job.threadIndex = threadIndex;
    job.image = &image;
    job.floats = parm.raster ? parm.raster->floatBuffer : nullptr;
    job.options = (parm.settings ? parm.settings->options : 0) & ~kRenderDither;
    return walk;
}

// Squares of the rectangle, per row.
int32_t SquareColumns(const CiRect& rect)
{
    // Rounds up so that a partial square at the right edge counts: with squares of 8, a width of
    // 20 gives 27 / 8 = 3.
    return (rect.Width() + kSubdivisionSquare - 1) / kSubdivisionSquare;
}

// The percentage of the rectangle before (x, y), truncated, at most 100.
int32_t SubdivisionPercent(const CiRect& rect, int32_t x, int32_t y)
{
    // Computed in double, as width times height could overflow 32 bits. In a rectangle of 100 by
    // 50, the start of the 25th row below the top gives 2500 / 5000, or 50 percent.
    const double area = double(rect.Width()) * rect.Height();
    const int32_t percent = int32_t((double(y - rect.top) * rect.Width() + (x - rect.left)) / area * 100.0);
    return std::clamp(percent, 0, 100);
}

// The title is touched only when the whole percentage changes, since the render loops call this
// far more often.
void ShowSubdivisionPercent(int32_t percent)
{
    if (percent != gRenderPercent) {
        gRenderPercent = percent;
        ShowPercentInTitle(false);
    }
}

// The start shared by both forms: 26 complete or nothing to do, 9 without an image or memory;
// with both saved offsets 0 every pixel of the image forgets its sample first.
int32_t BeginSubdivisionRender(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect, bool threaded,
                               CiRect& rect, std::unique_ptr<CPixelNavigator>& nav, C3dVector& eye)
{
    CImage* image = nullptr;
    if (const int32_t result = BeginImageRender(parm, progress, renderRect, image, rect); result != kNoErr)
        return result;
    const int32_t* saved = parm.progress;
    if (saved[C3dRaytraceParm::kColumnOffset] == 0 && saved[C3dRaytraceParm::kRowOffset] == 0)
        image->SetIVsA(0);
    // The navigator covers the whole image rather than the render rectangle, because squares at
    // the rectangle's edge have corners, and may have pixels, outside it.
    const CiRect whole = image->TotalArea();
    try {
        nav = std::make_unique<CPixelNavigator>(image, &whole, true, true);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!nav->IsValid())
        return kErrOutOfMemory;
    C3dVector corner;
    // The eye must be known before the objects that enclose it are collected below.
    ComputeViewOrigin(parm, eye, corner);
    SelectFilter(parm);
    if (threaded) {
        CollectEnclosingObjectsMT(parm, eye);
        // Each thread's counters start from zero for this run.
        for (auto& thread : parm.threadStatistics)
            thread.counts = SRenderStatistics();
    } else {
        CollectEnclosingObjectsST(parm, eye);
    }
    return ResetRenderShadowCache(parm) ? int32_t(kNoErr) : int32_t(kErrOutOfMemory);
}

}  // namespace

// Walks one square for the single-thread form: 1 when cancelled inside it, 0 when finished. The
// samples count in both cases, as they stay in the image.
int32_t SubdivideBlockST(const CPixelNavigator& image, int32_t x, int32_t y, int32_t size, C3dRaytraceParm& parm,
                         const C3dVector& cameraOrigin, CTimer& cancelTimer)
{
    SSubdivisionWalk walk = SubdivisionWalk(image, parm, cameraOrigin, -1);
    walk.cancelTimer = &cancelTimer;
    const int32_t result = walk.Square(x, y, size);
    parm.statistics.samplesDone += walk.samples;
    return result;
}

int32_t SubdivideBlockMT(const CPixelNavigator& image, int32_t x, int32_t y, int32_t size, C3dRaytraceParm& parm,
                         const C3dVector& cameraOrigin, const std::atomic<uint8_t>& stop, int32_t threadIndex)
{
    SSubdivisionWalk walk = SubdivisionWalk(image, parm, cameraOrigin, threadIndex);
    walk.stop = &stop;
    const int32_t result = walk.Square(x, y, size);
    // Taken only after the walk has returned, because Corner takes the same lock while marking
    // objects.
    CFcSemaphoreHolder hold(gRenderBlockLock);
    parm.statistics.samplesDone += walk.samples;
    return result;
}

int32_t RenderSubdivisionSingleThread(C3dRaytraceParm& parm, const CiRect& renderRect, const CiRect& sourceRect,
                                      const CiRect& displayRect, CProgress* progress)
{
    CiRect rect;
    std::unique_ptr<CPixelNavigator> navigator;
    C3dVector eye;
    if (const int32_t result = BeginSubdivisionRender(parm, progress, renderRect, false, rect, navigator, eye);
        result != kNoErr)
        return result;
    const CPixelNavigator& nav = *navigator;
    CImage* image = dynamic_cast<CImage*>(parm.raster->image);
    const uint32_t options = parm.settings ? parm.settings->options : 0;
    CTimer displayTimer, cancelTimer;
    displayTimer.RememberTicks();
    cancelTimer.RememberTicks();
    SaveWindowTitle();

    int32_t* saved = parm.progress;
    CRenderDisplay display(image, parm.raster->deviceContext, sourceRect, displayRect, nav.TotalX(), nav.TotalY());
    const int32_t startColumn = std::clamp(saved[C3dRaytraceParm::kColumnOffset], 0, rect.Width());
    // Rounded down to the start of a square. With squares of 8 and a width of 20, an offset of 24
    // saved after the last square is clamped to 20 and becomes 16, so that square is walked again
    // from its kept samples.
    int32_t x = rect.left + startColumn / kSubdivisionSquare * kSubdivisionSquare;
    // A row offset of the full height, as stored after the last row, makes the loop below do
    // nothing and leaves only the antialiasing.
    int32_t y = rect.top + std::clamp(saved[C3dRaytraceParm::kRowOffset], 0, rect.Height());
    int32_t shownBottom = std::clamp(saved[C3dRaytraceParm::kShownBottom], rect.top, rect.bottom);
    // Saves x and y as they are at the call, so each caller must first make them point at the
    // square to resume with.
    const auto cancel = [&]() {
        saved[C3dRaytraceParm::kSavedBlockSize] = kSubdivisionSquare;
        saved[C3dRaytraceParm::kColumnOffset] = x - rect.left;
        saved[C3dRaytraceParm::kRowOffset] = y - rect.top;
        saved[C3dRaytraceParm::kShownBottom] = shownBottom;
        RestoreWindowTitle();
        return kRenderCancelled;
    };
    while (y < rect.bottom) {
        for (; x < rect.right; x += kSubdivisionSquare) {
            // A cancel inside the square leaves x on it: it is walked again on resuming, and the
            // corners already sampled are not traced twice.
            if (SubdivideBlockST(nav, x, y, kSubdivisionSquare, parm, eye, cancelTimer))
                return cancel();
            if (cancelTimer.DeltaTicks() > 1) {
                if (IsRenderCancelRequested()) {
                    // This square is finished, so the saved position moves past it.
                    x += kSubdivisionSquare;
                    return cancel();
                }
                cancelTimer.RememberTicks();
            }
        }
        // The position moves to the next row before the cancel test, which would otherwise save
        // the end of a finished row.
        x = rect.left;
        y += kSubdivisionSquare;
        if (IsRenderCancelRequested())
            return cancel();
        const int32_t row = std::min(y, rect.bottom);
        // The last row is shown without waiting for the timer, so the whole rectangle has been
        // displayed when the loop ends.
        if (row >= rect.bottom || displayTimer.DeltaTicks() >= 10) {
            display.BlitBand(shownBottom, row);
            shownBottom = row;
            displayTimer.RememberTicks();
            ShowSubdivisionPercent(SubdivisionPercent(rect, x, row));
        }
    }
    // Stored before antialiasing: if that phase is cancelled, the saved position already says that
    // no square is left.
    saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    saved[C3dRaytraceParm::kColumnOffset] = 0;
    saved[C3dRaytraceParm::kRowOffset] = rect.Height();
    saved[C3dRaytraceParm::kShownBottom] = shownBottom;
    if (options & kRenderAntialias) {
        RestoreWindowTitle();
        SaveWindowTitle();
        const int32_t result = AntialiasPassSingleThread(true, parm, nav, sourceRect, displayRect, rect, progress, 0,
                                                         (options & kRenderPostGamma) ? 1 : 0);
        // Any other result leaves before the render is marked complete.
        if (result != kRenderDone)
            return result;
    }
    parm.MarkRenderComplete();
    RestoreWindowTitle();
    return kRenderDone;
}

// Claims squares in row order until none are left or the stop flag is set, and publishes the
// claimed square and its row for the driver.
void SubdivisionWorker(void* record)
{
    STraceThreadData& r = *static_cast<STraceThreadData*>(record);
    SRenderShared& sh = *r.shared;
    const CiRect& rect = sh.rect;
    const int64_t columns = SquareColumns(rect);
    const int64_t count = columns * ((rect.Height() + kSubdivisionSquare - 1) / kSubdivisionSquare);
    while (!r.stop.load(std::memory_order_relaxed)) {
        // A plain increment would push the counter past count once per worker at the end; the
        // exchange keeps it at count at most, which the resume position relies on.
        int64_t square = sh.nextSquare.load(std::memory_order_relaxed);
        do {
            if (square >= count)
                break;
        } while (!sh.nextSquare.compare_exchange_weak(square, square + 1, std::memory_order_relaxed));
        if (square >= count)
            break;
        const int32_t y = rect.top + int32_t(square / columns) * kSubdivisionSquare;
        const int32_t x = rect.left + int32_t(square % columns) * kSubdivisionSquare;
        r.square.store(square, std::memory_order_relaxed);
        r.row.store(y, std::memory_order_release);
        if (SubdivideBlockMT(*r.image, x, y, kSubdivisionSquare, *r.parm, r.cameraOrigin, r.stop, r.threadIndex))
            break;  // the square stays unfinished: the driver resumes there
        // Minus one means no square in work; it is set only after a finished square.
        r.square.store(-1, std::memory_order_relaxed);
    }
    // Without this a worker that has left would hold the lowest row back at its last square.
    r.row.store(rect.bottom, std::memory_order_release);
    sh.WorkerLeaves();
}

int32_t RenderSubdivisionThreaded(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect,
                                  const CiRect& sourceRect, const CiRect& displayRect)
{
    CiRect rect;
    std::unique_ptr<CPixelNavigator> navigator;
    C3dVector eye;
    if (const int32_t result = BeginSubdivisionRender(parm, progress, renderRect, true, rect, navigator, eye);
        result != kNoErr)
        return result;
    const CPixelNavigator& nav = *navigator;
    CImage* image = dynamic_cast<CImage*>(parm.raster->image);
    const uint32_t options = parm.settings ? parm.settings->options : 0;
    SaveWindowTitle();

    int32_t* saved = parm.progress;
    SRenderShared sh;
    sh.rect = rect;
    const int64_t columns = SquareColumns(rect);
    const int64_t count = columns * ((rect.Height() + kSubdivisionSquare - 1) / kSubdivisionSquare);
    {
        // The saved pixel offsets become a square number: with 13 columns, row 2 and column 5 give
        // 2 * 13 + 5 = 31.
        const int32_t column = std::clamp(saved[C3dRaytraceParm::kColumnOffset], 0, rect.Width()) / kSubdivisionSquare;
        const int32_t row = std::clamp(saved[C3dRaytraceParm::kRowOffset], 0, rect.Height()) / kSubdivisionSquare;
        sh.nextSquare = std::min<int64_t>(row * columns + column, count);
    }
    CRenderWorkers workers;
    if (!workers.CreateFor(parm, sh, nav, eye)) {
        RestoreWindowTitle();
        return kErrOutOfMemory;
    }
    // Where the walk resumes: the first square not finished.
    const auto resumeSquare = [&]() {
        int64_t next = sh.nextSquare.load();
        for (auto& record : workers.Records()) {
            const int64_t square = record->square.load();
            if (square >= 0 && square < next)
                next = square;
        }
        return next;
    };
    // The way back from a square number to pixel offsets: 31 with 13 columns gives column 5 and
    // row 2, each times the square size. From count on it stores column 0 and the full height, the
    // finished state.
    const auto storePosition = [&](int64_t square) {
        saved[C3dRaytraceParm::kColumnOffset] = square >= count ? 0 : int32_t(square % columns) * kSubdivisionSquare;
        saved[C3dRaytraceParm::kRowOffset] =
            square >= count ? rect.Height() : int32_t(square / columns) * kSubdivisionSquare;
    };

    CRenderDisplay display(image, parm.raster->deviceContext, sourceRect, displayRect, nav.TotalX(), nav.TotalY());
    CTimer cancelTimer, blitTimer;
    cancelTimer.RememberTicks();
    blitTimer.RememberTicks();
    const int32_t firstRow = rect.top + int32_t(sh.nextSquare.load() / columns) * kSubdivisionSquare;
    int32_t blittedBottom = firstRow;
    saved[C3dRaytraceParm::kThreadsRunning] = 1;
    workers.Start(SubdivisionWorker, sh, firstRow);
    for (;;) {
        sh.Poll();
        if (cancelTimer.DeltaTicks() > 5) {
            if (IsRenderCancelRequested()) {
                // The workers must have stopped before the position is taken, as a running one
                // would still change the counter and its own square.
                workers.StopAndCollect();
                saved[C3dRaytraceParm::kSavedBlockSize] = kSubdivisionSquare;
                storePosition(resumeSquare());
                workers.Settle(parm);
                saved[C3dRaytraceParm::kThreadsRunning] = 0;
                RestoreWindowTitle();
                return kRenderCancelled;
            }
            cancelTimer.RememberTicks();
        }
        // Read before the rows: once no worker is active, the row read next is final and the last
        // display misses nothing.
        const bool running = sh.activeThreads.load() > 0;
        const int32_t row = workers.LowestRow(rect.bottom);
        if (running && row < rect.bottom && blitTimer.DeltaTicks() <= 2)
            continue;
        display.ShowCursorRow(nav, row, blittedBottom > 0 ? blittedBottom - 1 : 0);
        blittedBottom = row;
        const int64_t next = std::min(sh.nextSquare.load(), count);
        // An estimate: the row comes from the slowest worker, the column from the next unclaimed
        // square.
        const int32_t percent = SubdivisionPercent(rect, rect.left + int32_t(next % columns) * kSubdivisionSquare, row);
        ShowSubdivisionPercent(percent);
        if (progress) {
            char text[32];
            std::snprintf(text, sizeof text, "12%ld%%", long(percent));
            SetProgressTexts(progress, text, "20Previewing");
        }
        blitTimer.RememberTicks();
        if (!running)
            break;
    }
    workers.Join();
    workers.Settle(parm);
    display.Blit(sourceRect, displayRect);
    saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    saved[C3dRaytraceParm::kThreadsRunning] = 0;
    // Must come before the antialiasing call below, which resumes from this position.
    storePosition(count);
    RestoreWindowTitle();
    if (options & kRenderAntialias) {
        // The progressive render, resumed with nothing left to sample, runs exactly the
        // antialiasing phase: from a copy of the image, with the dither of bit 18.
        const int32_t result = RenderImageThreaded(parm, progress, true, rect, sourceRect, displayRect);
        if (result != kRenderDone)
            return result;
        return kRenderDone;
    }
    parm.MarkRenderComplete();
    return kRenderDone;
}
