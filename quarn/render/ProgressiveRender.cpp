#include "quarn/render/ProgressiveRender.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/RenderWorkers.h"
#include "quarn/scene/StartInside.h"
#include "quarn/scene/3dBaseSys.h"

void ComputeViewOrigin(const C3dRaytraceParm& parameters, C3dVector& eye, C3dVector& corner)
{
    const C3dViewgrid* view = parameters.Viewgrid();
    if (!view) {
        eye = corner = C3dVector();
        return;
    }
    C3dVector r = view->right, u = view->up;
    r.Normalize();
    u.Normalize();
    C3dVector n;
    C3dVector::Cross(u, n, r);  // out = b x a: n = r x u
    const C3dVector& c = view->viewPlaneCentre;
    const double f = view->eyeDistance;
    eye = C3dVector(c.x - f * n.x, c.y - f * n.y, c.z - f * n.z);
    const double hw = view->viewPlaneWidth / 2.0, hh = view->viewPlaneHeight / 2.0;
    corner = C3dVector(c.x - hw * r.x + hh * u.x, c.y - hw * r.y + hh * u.y, c.z - hw * r.z + hh * u.z);
}

void FillUnsampledBlock(const CPixelNavigator& image, const CiRect& rect, uint32_t value)
{
    CiRect area = rect;
    area.Intersect(CiRect(0, 0, image.TotalY(), image.TotalX()));
    const uint32_t fill = value & ~kPixelMarks;
    // Whole image rows lie in one run (when the rows are not padded).
    const bool oneRun = area.left == 0 && area.right == image.TotalX() && area.Height() > 1 &&
                        image.AtAbs(0, area.top + 1) == image.AtAbs(0, area.top) + image.TotalX();
    const int32_t rows = oneRun ? 1 : area.Height();
    const int32_t run = oneRun ? area.Width() * area.Height() : area.Width();
    for (int32_t j = 0; j < rows; ++j) {
        CImVector* p = image.AtAbs(area.left, area.top + j);
        for (int32_t i = 0; i < run; ++i) {
            // Plain stores: no other thread samples a pixel of the block meanwhile.
            std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(p + i));
            const uint32_t old = word.load(std::memory_order_relaxed);
            if (!(old & kPixelSampled) && old != fill)
                word.store(fill, std::memory_order_relaxed);
        }
    }
}

void InvertImageRect(const CPixelNavigator& image, const CiRect& rect)
{
    CiRect area = rect;
    area.Intersect(CiRect(0, 0, image.TotalY(), image.TotalX()));
    for (int32_t y = area.top; y < area.bottom; ++y) {
        CImVector* row = image.AtAbs(0, y);
        for (int32_t x = area.left; x < area.right; ++x)
            row[x].Set(~uint32_t(row[x]));
    }
}

void AccumulateSampleColor(int32_t x, int32_t y, const C3dColor& colour, C3dRaytraceParm& parameters)
{
    CSgNavigatorT<C3dColor>* grid = parameters.ColorNavigator();
    if (!grid || x < 0 || y < 0 || x >= grid->TotalX() || y >= grid->TotalY())
        return;
    const float k = 1.0f / float(parameters.passCount > 0 ? parameters.passCount : 1);
    C3dColor* entry = grid->AtAbs(x, y);
    const C3dColor part(colour.r * k, colour.g * k, colour.b * k);
    if (parameters.accumulate)
        *entry += part;
    else
        *entry = part;
}

void FoldThreadStatistics(C3dRaytraceParm& p)
{
    for (auto& thread : p.threadStatistics) {
        SRenderStatistics& t = thread.counts;
        p.statistics.pixelsAntialiased += t.pixelsAntialiased;
        p.statistics.primaryRays += t.primaryRays;
        p.statistics.shadowRays += t.shadowRays;
        p.statistics.hits += t.hits;
        p.statistics.misses += t.misses;
        p.statistics.tests += t.tests;
        p.statistics.failures += t.failures;
        t = SRenderStatistics();
    }
}

// ---- Shared by the drivers -------------------------------------------------------------------

namespace {

// What SampleImagePixel does with a pixel's colour: post gamma, the store, the colour grid.
void StoreImageSample(const SPixelJob& job, C3dColor& colour, int32_t x, int32_t y)
{
    if (job.options & kRenderPostGamma)
        ApplyPostGamma(colour);
    float* floats = job.floats && job.floats->pixels && x < job.floats->width && y < job.floats->height
                        ? FloatPixelAddress(*job.floats, x, y)
                        : nullptr;
    uint32_t word = kPixelSampled;
    StoreSampleColor(colour, x, y, (job.options & kRenderDither) != 0, word, floats);
    std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(job.image->AtAbs(x, y)))
        .store(word, std::memory_order_relaxed);
    if (job.options & kRenderAccumulate)
        AccumulateSampleColor(x, y, C3dColor(colour.r * 255.0f, colour.g * 255.0f, colour.b * 255.0f), *job.parm);
}

} // namespace

C3dObject* SampleImagePixel(const SPixelJob& job, int32_t x, int32_t y)
{
    C3dColor colour;
    C3dObject* picked = nullptr;
    const SPixelSize size{job.width, job.height};
    if (job.threadIndex < 0)
        RenderPixelST(colour, &picked, *job.parm, job.cameraOrigin, size, x, y, job.raysPerPixel);
    else
        RenderPixelMT(size, colour, &picked, *job.parm, job.cameraOrigin, x, y, job.raysPerPixel, job.threadIndex);
    StoreImageSample(job, colour, x, y);
    return picked;
}

void SampleImagePixels(const SPixelJob& job, const int32_t* xs, int32_t count, int32_t y, C3dObject** picked)
{
    if (job.threadIndex < 0) {
        for (int32_t k = 0; k < count; ++k)
            picked[k] = SampleImagePixel(job, xs[k], y);
        return;
    }
    C3dColor colours[kSampleRunPixels];
    const SPixelSize size{job.width, job.height};
    for (int32_t from = 0; from < count; from += kSampleRunPixels) {
        const int32_t n = std::min(count - from, kSampleRunPixels);
        for (int32_t k = 0; k < n; ++k)
            picked[from + k] = nullptr;
        RenderPixelsMT(size, colours, picked + from, *job.parm, job.cameraOrigin, xs + from, n, y, job.raysPerPixel,
                       job.threadIndex);
        for (int32_t k = 0; k < n; ++k)
            StoreImageSample(job, colours[k], xs[from + k], y);
    }
}

namespace {

// ORs a render index into the pixel's alpha byte and sets its float coverage.
void MarkIndexInPixel(const CPixelNavigator& image, SFloatColorBuffer* floats, int32_t index, int32_t x, int32_t y)
{
    if (index > 0)
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(image.AtAbs(x, y)))
            .fetch_or(uint32_t(index & 0x3F) << 24, std::memory_order_relaxed);
    if (floats && floats->pixels && x < floats->width && y < floats->height)
        FloatPixelAddress(*floats, x, y)[3] = 1.0f;
}

} // namespace

void MarkObjectInPixel(C3dRaytraceParm& parm, const CPixelNavigator& image, SFloatColorBuffer* floats,
                       C3dObject* object, int32_t x, int32_t y)
{
    int32_t index = 0;
    if (AssignRenderIndex(object, parm, index) != kNoErr)
        index = 0;
    MarkIndexInPixel(image, floats, index, x, y);
}

void MarkObjectInPixelMT(C3dRaytraceParm& parm, const CPixelNavigator& image, SFloatColorBuffer* floats,
                         C3dObject* object, int32_t x, int32_t y, SRenderIndexMemo& memo)
{
    const uint32_t slot = uint32_t(reinterpret_cast<uintptr_t>(object) >> 4) % SRenderIndexMemo::kSlots;
    int32_t index = 0;
    if (memo.objects[slot] == object) {
        index = memo.indices[slot];
    } else {
        {
            CFcSemaphoreHolder hold(gRenderBlockLock);  // render indices come from one table
            if (AssignRenderIndex(object, parm, index) != kNoErr)
                index = 0;
        }
        // Only an index handed out is kept: a table that was full, or short of memory, is
        // asked again for the next pixel, as it always was.
        if (index > 0) {
            memo.objects[slot] = object;
            memo.indices[slot] = index;
        }
    }
    MarkIndexInPixel(image, floats, index, x, y);
}

int32_t BeginImageRender(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect, CImage*& image,
                         CiRect& rect)
{
    if (parm.progress[C3dRaytraceParm::kSavedBlockSize] == -1)
        return kRenderNothingToDo;
    if (progress) {
        SetProgressTexts(progress, "14-", "20-");
        gRenderPercent = 0;
    }
    image = parm.raster ? dynamic_cast<CImage*>(parm.raster->image) : nullptr;
    if (!image)
        return kErrOutOfMemory;
    rect = renderRect;
    rect.Intersect(image->TotalArea());
    return rect.Width() > 0 && rect.Height() > 0 ? int32_t(kNoErr) : int32_t(kRenderNothingToDo);
}

bool MakeWorkImage(int32_t width, int32_t height, std::unique_ptr<CImage>& image,
                   std::unique_ptr<CPixelNavigator>& navigator, bool writeOnRelease)
{
    try {
        CImParms own;
        image = std::make_unique<CImage>(
            CImCreation(HostScratchSpool(), uint32_t(width), uint32_t(height)), own);
        if (!image->IsValid())
            return false;
        const CiRect whole(0, 0, height, width);
        navigator = std::make_unique<CPixelNavigator>(image.get(), &whole, true, writeOnRelease);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return navigator->IsValid();
}

bool ResetRenderShadowCache(C3dRaytraceParm& parm)
{
    uint32_t lights = 0;
    if (C3dBaseSpoolTable* table = parm.LightTable()) {
        CHolder holder(table);
        if (!holder.IsHeld())
            return false;
        lights = table->Used();
    }
    return parm.shadowCacheRoot.Reset(0, lights);
}

void CRenderDisplay::Blit(const CiRect& source, const CiRect& dest) const
{
    if (dc && image)
        image->Blit(dc, source, dest);
    ++blits;
}

void CRenderDisplay::BlitBand(int32_t fromRow, int32_t toRow) const
{
    if (unscaled) {
        const CiRect band(fromRow, sourceRect.left, toRow, sourceRect.right);
        Blit(band, CiRect(band.top + displayRect.top, band.left + displayRect.left, band.bottom + displayRect.top,
                          band.right + displayRect.left));
    } else {
        Blit(sourceRect, displayRect);
    }
}

void CRenderDisplay::ShowCursorRow(const CPixelNavigator& nav, int32_t row, int32_t fromRow) const
{
    BlitBand(fromRow, row);
    // The render cursor line: the row above the cursor drawn inverted. It is drawn from a copy,
    // so the image itself is never changed under the workers.
    if (!dc || !image || !unscaled || row <= 0 || row >= nav.TotalY())
        return;
    const int32_t w = nav.TotalX();
    if (!cursorLine) {
        try {
            CImParms own;
            cursorLine = std::make_unique<CImage>(
                CImCreation(HostScratchSpool(), uint32_t(w), 1), own);
        } catch (const std::bad_alloc&) {
            return;
        }
    }
    {
        CPixelNavigator line(cursorLine.get(), nullptr, true, true);
        if (!line.IsValid() || line.TotalX() != w)
            return;
        for (int32_t x = 0; x < w; ++x)
            line.AtAbs(x, 0)->Set(~std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(nav.AtAbs(x, row - 1)))
                                      .load(std::memory_order_relaxed));
    }
    cursorLine->Blit(dc, CiRect(0, 0, 1, w),
                     CiRect(row - 1 + displayRect.top, displayRect.left, row + displayRect.top,
                            displayRect.left + w));
}

void SetProgressTexts(CProgress* progress, const char* userText, const char* message)
{
    if (!progress)
        return;
    if (userText)
        progress->SetUserData0(reinterpret_cast<intptr_t>(userText));
    progress->SetMessage(message);
    progress->SetUserData0(0);
}

void ShowTimeLeft(CProgress* progress, uint32_t workSeconds, uint32_t remainingAtStart, uint32_t samplesDone)
{
    if (!progress || samplesDone == 0)
        return;
    const int64_t left = int64_t(workSeconds) * remainingAtStart / samplesDone - workSeconds -
                         int64_t(progress->ElapsedSeconds());
    if (left <= 0)
        return;
    char elapsed[64] = "14";
    AppendElapsedTime(progress->ElapsedSeconds(), elapsed, sizeof elapsed);
    char remaining[64] = "20";
    AppendElapsedTime(uint32_t(left), remaining, sizeof remaining);
    SetProgressTexts(progress, elapsed, remaining);
}

// ---- Threaded render -------------------------------------------------------------------------
//
// Workers take their work from one atomic word, never from a lock: the progressive phase hands
// out runs of blocks along a row (up to 2048 pixels wide) as (pass, index of the next block of
// that pass); the antialiasing phase runs of 16 pixels. A worker always finishes the run it
// took. The driver saves a cancelled render's position from the same word before it stops the
// workers, so every run handed out before it is finished and every one after it is handed out
// again on resume, where its sampled pixels are only read.

void ProgressiveWorker(void* record)
{
    STraceThreadData& r = *static_cast<STraceThreadData*>(record);
    SRenderShared& sh = *r.shared;
    const SPixelJob job = WorkerJob(r, r.image, r.colorBuffer);
    const CiRect& rect = sh.rect;
    SPassGrid grid(rect, 0);
    SRenderIndexMemo memo;
    sh.CountBeforeSampling(*r.image);
    while (!r.stop.load(std::memory_order_relaxed)) {
        uint32_t pass;
        int32_t size, count;
        int64_t first;
        if (!sh.TakeBlocks(r, pass, size, first, count, grid))
            break;
        const int32_t y = rect.top + int32_t(first / grid.columns) * size;
        r.row.store(y, std::memory_order_release);  // publishes the rows above
        const int32_t bottom = y + size < rect.bottom ? y + size : rect.bottom;
        sh.WaitForCount(y, bottom);
        if (pass != 0)
            sh.WaitForEarlierPasses(r, pass, y, bottom);
        if (size > 1) {
            // The run's pixels were last written by the pass before, mostly on other cores, and
            // its rows lie in as many pages: asking for all of its cache lines at once lets the
            // transfers overlap with each other and with the first samples.
            const int32_t left = rect.left + int32_t(first % grid.columns) * size;
            const int32_t right = std::min(left + count * size, rect.right);
            for (int32_t row = y; row < bottom; ++row) {
                const char* from = reinterpret_cast<const char*>(r.image->AtAbs(left, row));
                const char* to = reinterpret_cast<const char*>(r.image->AtAbs(right - 1, row));
                for (const char* line = from; line <= to; line += 64)
                    __builtin_prefetch(line, 1);
                __builtin_prefetch(to, 1);
            }
        }
        // The call's first pass samples everything unsampled; later passes skip the positions
        // the pass before sampled. The mask is that of the block size, within 8 bits.
        const uint32_t mask = uint32_t(2 * size - 1) & 0xFFu;
        const bool skipRow = pass != 0 && (uint32_t(y - rect.top) & mask) == 0;
        uint32_t sampled = 0;
        // The pixels to sample go in batches along the row (their camera rays traced together),
        // each then marked and its block filled as it was sampled; a pixel already sampled has
        // its block filled at once (the blocks are apart).
        int32_t batch[kSampleRunPixels];
        C3dObject* picked[kSampleRunPixels];
        int32_t waiting = 0;
        const auto sampleBatch = [&] {
            SampleImagePixels(job, batch, waiting, y, picked);
            for (int32_t b = 0; b < waiting; ++b) {
                const int32_t x = batch[b];
                if (picked[b])
                    MarkObjectInPixelMT(*r.parm, *r.image, r.colorBuffer, picked[b], x, y, memo);
                if (size != 1)
                    FillUnsampledBlock(*r.image, CiRect(y, x, bottom, x + size < rect.right ? x + size : rect.right),
                                       std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(r.image->AtAbs(x, y)))
                                           .load(std::memory_order_relaxed));
            }
            sampled += uint32_t(waiting);
            waiting = 0;
        };
        for (int32_t k = 0; k < count; ++k) {
            const int32_t x = rect.left + int32_t((first + k) % grid.columns) * size;
            // A position the pass before sampled needs no fill either: that pass filled the
            // block of twice this size around it with its value, and nothing wrote there since.
            // Reading the block again only moved its lines between cores.
            if (skipRow && (uint32_t(x - rect.left) & mask) == 0)
                continue;
            std::atomic_ref<uint32_t> pixel(*reinterpret_cast<uint32_t*>(r.image->AtAbs(x, y)));
            if (!(pixel.load(std::memory_order_relaxed) & kPixelSampled)) {
                batch[waiting++] = x;
                if (waiting == kSampleRunPixels)
                    sampleBatch();
            } else if (size != 1) {
                FillUnsampledBlock(*r.image, CiRect(y, x, bottom, x + size < rect.right ? x + size : rect.right),
                                   pixel.load(std::memory_order_relaxed));
            }
        }
        sampleBatch();
        // Only this worker writes its count: a plain store, no locked instruction.
        r.samples.store(r.samples.load(std::memory_order_relaxed) + sampled, std::memory_order_relaxed);
        r.runPass.store(STraceThreadData::kNoRunPass, std::memory_order_release);
    }
    r.runPass.store(STraceThreadData::kNoRunPass, std::memory_order_release);
    r.row.store(rect.bottom, std::memory_order_release);
    sh.WorkerLeaves();
}

void AntialiasWorker(void* record)
{
    STraceThreadData& r = *static_cast<STraceThreadData*>(record);
    SRenderShared& sh = *r.shared;
    const CiRect& rect = sh.rect;
    const int64_t width = rect.Width();
    const int64_t end = width * rect.Height();
    // The phase starts once the progressive phase is complete: every pixel of the frozen copy
    // holds its sample, so every pixel is ready to be compared with its neighbours.
    while (!r.stop.load(std::memory_order_relaxed)) {
        int64_t first = sh.aaNext.load(std::memory_order_relaxed);
        int64_t last = 0;
        do {
            if (first >= end)
                break;
            const int64_t rowEnd = (first / width + 1) * width;
            last = first + kRunPixels < rowEnd ? first + kRunPixels : rowEnd;
        } while (!sh.aaNext.compare_exchange_weak(first, last, std::memory_order_relaxed));
        if (first >= end)
            break;
        const int32_t y = rect.top + int32_t(first / width);
        r.row.store(y, std::memory_order_release);  // publishes the rows above
        for (int64_t i = first; i < last; ++i)
            AntialiasPixelMT(*r.sourceImage, *r.parm, *r.image, r.sourceColorBuffer, r.colorBuffer, r.cameraOrigin, y,
                             rect.left + int32_t(i % width), r.dither, r.gamma, r.threadIndex);
    }
    r.row.store(rect.bottom, std::memory_order_release);
    sh.WorkerLeaves();
}


namespace {

// What the two phases of a threaded render share: the job, its workers, its display and its timers.
struct SThreadedRun {
    C3dRaytraceParm& parm;
    CProgress* progress;
    bool showProgress;
    const CiRect& rect;
    const CiRect& sourceRect;
    const CiRect& displayRect;
    CPixelNavigator& nav;
    SRenderShared& sh;
    CRenderWorkers& workers;
    CRenderDisplay& display;
    CTimer& cancelTimer;
    CTimer& blitTimer;
    int32_t* saved;
};

// The antialiasing phase works from a frozen copy of the image: a pixel is compared with
// neighbours that their own antialiasing changes. A pixel's float is read only by its own
// antialiasing, which writes it afterwards: floats of the image's size are their own frozen
// copy. Floats of another size give a copy of zeros, as they always did.
int32_t MakeAntialiasCopy(int32_t width, int32_t height, SFloatColorBuffer* floats, bool floatsFit,
                          std::unique_ptr<CImage>& copy, std::unique_ptr<CPixelNavigator>& copyNav,
                          SFloatColorBuffer& copyFloats)
{
    // The copy ends with this render: writing it into its spool file on release is waste.
    if (!MakeWorkImage(width, height, copy, copyNav, false))
        return kErrOutOfMemory;
    if (floats && !floatsFit) {
        copyFloats.Allocate(width, height);
        if (!copyFloats.pixels)
            return kErrOutOfMemory;
    }
    return kNoErr;
}

// The first pass's block size and, where it resumes the saved one, its saved cursor.
void PlaceProgressiveStart(SRenderShared& sh, const int32_t* saved, const CiRect& rect, bool showProgress)
{
    // Block sizes beyond 128 would not fit the 8-bit skip mask: a stored size is held to it.
    int32_t startBlock = showProgress ? saved[C3dRaytraceParm::kSavedBlockSize] : 1;
    startBlock = startBlock < 0 ? 0 : (startBlock > 128 ? 128 : startBlock);
    sh.startBlockSize = startBlock;
    // The saved cursor belongs to the saved block size: a Shift render at full resolution that
    // resumes a coarser pass starts at the top-left, or the rows above the cursor would keep
    // their fills.
    const bool atSavedCursor = startBlock == saved[C3dRaytraceParm::kSavedBlockSize];
    if (startBlock > 0 && atSavedCursor) {
        // The first pass starts at the saved cursor, on its block.
        const SPassGrid grid(rect, startBlock);
        const int32_t column = std::clamp(saved[C3dRaytraceParm::kColumnOffset], 0, rect.Width()) / startBlock;
        const int32_t row = std::clamp(saved[C3dRaytraceParm::kRowOffset], 0, rect.Height()) / startBlock;
        sh.runState = PackRunState(0, uint32_t(std::min<int64_t>(int64_t(row) * grid.columns + column, grid.Count())));
    }
}

// Stores where a cancelled progressive phase resumes, then stops the workers.
int32_t CancelProgressive(SThreadedRun& run)
{
    const CiRect& rect = run.rect;
    int32_t* saved = run.saved;
    int32_t size = 0, x = rect.left, y = rect.top;
    run.sh.ProgressiveCursor(size, x, y);
    if (size > 0) {
        saved[C3dRaytraceParm::kSavedBlockSize] = size;
        saved[C3dRaytraceParm::kColumnOffset] = x - rect.left;
        saved[C3dRaytraceParm::kRowOffset] = y - rect.top;
    } else {
        saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    }
    run.workers.StopAndCollect();
    run.workers.Settle(run.parm);
    RestoreWindowTitle();
    saved[C3dRaytraceParm::kThreadsRunning] = 0;
    return kRenderCancelled;
}

// The progressive phase: the workers sample in passes while the driver shows the rows done, the
// percentage and the time left, and watches for a cancel. Returns kRenderDone or kRenderCancelled.
int32_t RunProgressivePhase(SThreadedRun& run, const CTimer& workTimer)
{
    const CiRect& rect = run.rect;
    SRenderShared& sh = run.sh;
    CRenderWorkers& workers = run.workers;
    CPixelNavigator& nav = run.nav;
    const bool showProgress = run.showProgress;
    const int64_t area = int64_t(rect.Width()) * rect.Height();
    int64_t remainingAtStart = showProgress ? -1 : area;
    // The count, once it is known; with no worker running, the driver makes what is missing.
    const auto knowRemaining = [&](bool running) {
        if (remainingAtStart < 0)
            remainingAtStart = sh.UnsampledAtStart();
        if (remainingAtStart < 0 && !running) {
            sh.CountBeforeSampling(nav);
            remainingAtStart = sh.UnsampledAtStart();
        }
        return remainingAtStart >= 0;
    };
    int32_t firstX = rect.left, firstY = rect.top, unusedSize = 0;
    sh.ProgressiveCursor(unusedSize, firstX, firstY);
    int32_t previousRow = firstY, blittedBottom = firstY;

    run.saved[C3dRaytraceParm::kThreadsRunning] = 1;
    workers.Start(ProgressiveWorker, sh, firstY);
    for (;;) {
        sh.Poll();
        if (run.cancelTimer.DeltaTicks() > kRenderCancelTicks) {
            if (IsRenderCancelRequested())
                return CancelProgressive(run);
            run.cancelTimer.RememberTicks();
        }
        const bool running = sh.activeThreads.load() > 0;
        if (running && (!showProgress || run.blitTimer.DeltaTicks() <= kRenderBlitTicks))
            continue;
        if (showProgress) {
            const bool passEnded = sh.passEnded.exchange(0) != 0;
            const int32_t row = workers.LowestRow(rect.bottom);
            if (row != previousRow || passEnded) {
                if (run.display.unscaled && passEnded) {
                    run.display.BlitBand(rect.top, rect.bottom);
                } else {
                    const int32_t from = row < blittedBottom ? 0 : (blittedBottom > 0 ? blittedBottom - 1 : 0);
                    run.display.ShowCursorRow(nav, row, from);
                }
                blittedBottom = row;
                previousRow = row;
            }
            const uint32_t samplesDone = run.parm.statistics.samplesDone + workers.Samples();
            const bool counted = knowRemaining(running);
            if (counted) {
                const double done = double(samplesDone) + double(area) - double(remainingAtStart);
                int32_t percent = int32_t(done / double(area) * 100.0);
                percent = percent > 100 ? 100 : percent;
                if (percent != gRenderPercent) {
                    gRenderPercent = percent;
                    ShowPercentInTitle(false);
                }
            }
            if (run.progress) {
                if (row >= rect.bottom || !passEnded || !counted)
                    SetProgressTexts(run.progress, nullptr, "");
                else
                    ShowTimeLeft(run.progress, workTimer.DeltaSeconds(), uint32_t(remainingAtStart), samplesDone);
            }
            run.blitTimer.RememberTicks();
            if (IsRenderCancelRequested())
                return CancelProgressive(run);
        }
        if (!running)
            break;
    }
    workers.Join();
    workers.Settle(run.parm);
    run.display.Blit(run.sourceRect, run.displayRect);
    run.saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    run.saved[C3dRaytraceParm::kSkipMask] = 0;
    run.saved[C3dRaytraceParm::kThreadsRunning] = 0;
    return kRenderDone;
}

// A pixel is compared with its right and lower neighbours in the frozen copy: only the
// rectangle and that column and row are copied, not the whole image (a network node
// renders one small tile of it at a time).
void FreezeAntialiasSource(const CPixelNavigator& nav, const CPixelNavigator& copyNav, const CiRect& rect,
                           int32_t width, int32_t height)
{
    const int32_t copyRight = std::min(rect.right + 1, width), copyBottom = std::min(rect.bottom + 1, height);
    for (int32_t y = rect.top; y < copyBottom; ++y) {
        CImVector* to = copyNav.AtAbs(rect.left, y);
        std::memcpy(to, nav.AtAbs(rect.left, y), size_t(copyRight - rect.left) * sizeof(CImVector));
        for (int32_t x = 0; x < copyRight - rect.left; ++x)
            to[x].SetA(128);
    }
}

// Stores where a cancelled antialiasing phase resumes, then stops the workers.
int32_t CancelAntialias(SThreadedRun& run)
{
    const int64_t next = run.sh.aaNext.load();
    run.saved[C3dRaytraceParm::kAAColumnOffset] = int32_t(next % run.rect.Width());
    run.saved[C3dRaytraceParm::kAARowOffset] = int32_t(next / run.rect.Width());
    run.workers.StopAndCollect();
    run.workers.Settle(run.parm);
    RestoreWindowTitle();
    return kRenderCancelled;
}

// The antialiasing phase, from the frozen copy, with its progress and its cancel.
int32_t RunAntialiasPhase(SThreadedRun& run, CPixelNavigator* copyNav, SFloatColorBuffer* sourceFloats)
{
    const CiRect& rect = run.rect;
    SRenderShared& sh = run.sh;
    CRenderWorkers& workers = run.workers;
    int32_t* saved = run.saved;
    const int64_t area = int64_t(rect.Width()) * rect.Height();
    char aaText[128];
    const int32_t textResult = gLoadRenderText("progress antialias", aaText, sizeof aaText);
    if (textResult != kNoErr) {
        RestoreWindowTitle();
        return textResult;
    }
    const int32_t startColumn = std::clamp(saved[C3dRaytraceParm::kAAColumnOffset], 0, rect.Width());
    const int32_t startRow = std::clamp(saved[C3dRaytraceParm::kAARowOffset], 0, rect.Height());
    sh.aaNext = std::min<int64_t>(int64_t(startRow) * rect.Width() + startColumn, area);
    for (auto& record : workers.Records()) {
        record->sourceImage = copyNav;
        record->sourceColorBuffer = sourceFloats;
    }
    workers.Start(AntialiasWorker, sh, rect.top + startRow);
    int32_t shownRow = rect.top + startRow;
    for (;;) {
        sh.Poll();
        if (run.cancelTimer.DeltaTicks() > kRenderCancelTicks) {
            if (IsRenderCancelRequested())
                return CancelAntialias(run);
            run.cancelTimer.RememberTicks();
        }
        const bool running = sh.activeThreads.load() > 0;
        if (run.blitTimer.DeltaTicks() > kRenderBlitTicks || !running) {
            const int32_t row = workers.LowestRow(rect.bottom);
            if (run.showProgress)
                run.display.ShowCursorRow(run.nav, row, shownRow > 0 ? shownRow - 1 : 0);
            shownRow = row;
            int32_t percent = int32_t(double(row - rect.top - startRow) / double(rect.Height()) * 100.0);
            percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
            if (percent != gRenderPercent) {
                gRenderPercent = percent;
                ShowPercentInTitle(true);
            }
            char text[32];
            std::snprintf(text, sizeof text, "12%ld%%", long(percent));
            SetProgressTexts(run.progress, text, aaText);
            run.blitTimer.RememberTicks();
            if (IsRenderCancelRequested())
                return CancelAntialias(run);
        }
        if (!running)
            break;
    }
    workers.Join();
    workers.Settle(run.parm);
    run.display.Blit(run.sourceRect, run.displayRect);
    return kRenderDone;
}

} // namespace

int32_t RenderImageThreaded(C3dRaytraceParm& parm, CProgress* progress, bool showProgress, const CiRect& renderRect,
                            const CiRect& sourceRect, const CiRect& displayRect)
{
    CImage* image = nullptr;
    CiRect rect;
    if (const int32_t result = BeginImageRender(parm, progress, renderRect, image, rect); result != kNoErr)
        return result;
    C3dRasterParm* raster = parm.raster;
    const CiRect whole = image->TotalArea();
    // The hold marks the image changed but does not write it back when released: writing a
    // frame's image into its spool file took milliseconds of every render, and the spool writes
    // a changed image whenever it purges, updates or frees it.
    CPixelNavigator nav(image, &whole, true, false);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const int32_t width = nav.TotalX(), height = nav.TotalY();
    const uint32_t options = parm.settings ? parm.settings->options : 0;
    SFloatColorBuffer* floats = raster->floatBuffer;

    C3dVector eye, corner;
    ComputeViewOrigin(parm, eye, corner);
    SelectFilter(parm);
    CollectEnclosingObjectsMT(parm, eye);

    std::unique_ptr<CImage> copy;
    std::unique_ptr<CPixelNavigator> copyNav;
    SFloatColorBuffer copyFloats;
    const bool floatsFit = floats && floats->pixels && floats->width == width && floats->height == height;
    if (options & kRenderAntialias) {
        if (const int32_t result = MakeAntialiasCopy(width, height, floats, floatsFit, copy, copyNav, copyFloats))
            return result;
    }

    if (!ResetRenderShadowCache(parm))
        return kErrOutOfMemory;
    for (auto& thread : parm.threadStatistics)
        thread.counts = SRenderStatistics();

    SaveWindowTitle();
    int32_t* saved = parm.progress;
    SRenderShared sh;
    sh.rect = rect;
    // Only the progress display needs the count of the pixels still to sample, a scan of the
    // whole rectangle: the workers make it, each some bands of rows, before they sample.
    sh.PrepareCount(showProgress ? rect.Height() : 0);
    PlaceProgressiveStart(sh, saved, rect, showProgress);
    CTimer workTimer;
    workTimer.RememberSeconds();

    CRenderWorkers workers;
    if (!workers.CreateFor(parm, sh, nav, eye)) {
        RestoreWindowTitle();
        return kErrOutOfMemory;
    }
    sh.UseBands();
    for (auto& record : workers.Records()) {
        STraceThreadData& r = *record;
        r.colorBuffer = floats;
        r.dither = (options & kRenderDither) ? 1 : 0;
        r.gamma = (options & kRenderPostGamma) ? 1 : 0;
    }

    CRenderDisplay display(image, raster->deviceContext, sourceRect, displayRect, width, height);
    CTimer cancelTimer, blitTimer;
    cancelTimer.RememberTicks();
    blitTimer.RememberTicks();
    SThreadedRun run{parm,    progress, showProgress, rect,        sourceRect, displayRect, nav,
                     sh,      workers,  display,      cancelTimer, blitTimer,  saved};
    if (const int32_t result = RunProgressivePhase(run, workTimer); result != kRenderDone)
        return result;

    if (options & kRenderAntialias) {
        FreezeAntialiasSource(nav, *copyNav, rect, width, height);
        SFloatColorBuffer* sourceFloats = floatsFit ? floats : floats ? &copyFloats : nullptr;
        if (const int32_t result = RunAntialiasPhase(run, copyNav.get(), sourceFloats); result != kRenderDone)
            return result;
    }
    parm.MarkRenderComplete();
    RestoreWindowTitle();
    return kRenderDone;
}
