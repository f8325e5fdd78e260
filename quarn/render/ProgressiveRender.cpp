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

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/render/FloatColorBuffer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/render/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/StartInside.h"
#include "quarn/scene/3dBaseSys.h"

CRenderTextLoader gLoadRenderText = LoadApplicationText;

int32_t LoadApplicationText(const char* name, char* out, uint32_t size)
{
    if (!CAppl::appl_ || !CAppl::appl_->ResEnv())
        return kErrNotFound;
    CIxText list(*CAppl::appl_->ResEnv(), name, CIxText::kNone);
    if (list.Result() != kNoErr)
        return list.Result();
    CIxTxHolder hold(&list, true);
    const char* text = list.Text(0);
    if (!text || text == CIxText::kInvalidText)
        return kErrNotFound;
    std::snprintf(out, size, "%s", text);
    return kNoErr;
}

void C3dRasterParm::ClearMarks(const CiRect& rect)
{
    if (!image)
        return;
    CiRect area = rect;
    area.Intersect(image->TotalArea());
    if (area.Width() <= 0 || area.Height() <= 0)
        return;
    CPixelNavigator nav(image, &area, true, true);
    if (!nav.IsValid())
        return;
    for (int32_t y = 0; y < nav.TotalY(); ++y) {
        CImVector* row = nav.AtAbs(0, y);
        for (int32_t x = 0; x < nav.TotalX(); ++x)
            row[x].Set(uint32_t(row[x]) & 0x00FFFFFFu);
    }
}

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

C3dObject* SampleImagePixel(const SPixelJob& job, int32_t x, int32_t y)
{
    C3dColor colour;
    C3dObject* picked = nullptr;
    const SPixelSize size{job.width, job.height};
    if (job.threadIndex < 0)
        RenderPixelST(colour, &picked, *job.parm, job.cameraOrigin, size, x, y, job.raysPerPixel);
    else
        RenderPixelMT(size, colour, &picked, *job.parm, job.cameraOrigin, x, y, job.raysPerPixel, job.threadIndex);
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
    return picked;
}

void MarkObjectInPixel(C3dRaytraceParm& parm, const CPixelNavigator& image, SFloatColorBuffer* floats,
                       C3dObject* object, int32_t x, int32_t y)
{
    int32_t index = 0;
    if (AssignRenderIndex(object, parm, index) == kNoErr && index > 0)
        std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(image.AtAbs(x, y)))
            .fetch_or(uint32_t(index & 0x3F) << 24, std::memory_order_relaxed);
    if (floats && floats->pixels && x < floats->width && y < floats->height)
        FloatPixelAddress(*floats, x, y)[3] = 1.0f;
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
        (void)image->Blit(dc, source, dest);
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
                CImCreation(CAppl::appl_ ? CAppl::appl_->SpoolEnv() : nullptr, uint32_t(w), 1), own);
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
    (void)cursorLine->Blit(dc, CiRect(0, 0, 1, w),
                           CiRect(row - 1 + displayRect.top, displayRect.left, row + displayRect.top,
                                  displayRect.left + w));
}

void SetProgressTexts(CProgress* progress, const char* userText, const char* message)
{
    if (!progress)
        return;
    if (userText)
        progress->SetUserData0(reinterpret_cast<intptr_t>(userText));
    (void)progress->SetMessage(message);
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
// out runs of blocks along a row (at least 16 pixels wide) as (pass, index of the next block of
// that pass); the antialiasing phase runs of 16 pixels. A worker always finishes the run it
// took. The driver saves a cancelled render's position from the same word before it stops the
// workers, so every run handed out before it is finished and every one after it is handed out
// again on resume, where its sampled pixels are only read.

namespace {

// Runs of at least 128 pixels of a row (512 bytes): two threads share at most the cache line at
// the boundary of their runs, and the hand-out word is taken once per 128 pixels at most.
constexpr int32_t kRunPixels = 128;

// Blocks of edge b over the rectangle, per row and in all.
struct SPassGrid {
    int32_t size = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    SPassGrid(const CiRect& rect, int32_t b)
        : size(b), columns(b > 0 ? (rect.Width() + b - 1) / b : 0), rows(b > 0 ? (rect.Height() + b - 1) / b : 0)
    {
    }
    int64_t Count() const { return int64_t(columns) * rows; }
};

constexpr uint64_t PackRunState(uint32_t pass, uint32_t index)
{
    return uint64_t(pass) << 32 | index;
}

}  // namespace

struct SRenderShared {
    CiRect rect;
    int32_t startBlockSize = 0;  // the block size of the call's first pass; 0 nothing to do
    // Progressive phase: the pass (0 the call's first) and the index of its next block.
    alignas(64) std::atomic<uint64_t> runState{0};
    // Antialiasing phase: the index of the next pixel of the rectangle, row by row.
    alignas(64) std::atomic<int64_t> aaNext{0};
    std::atomic<uint8_t> passEnded{0};
    std::atomic<int32_t> activeThreads{0};
    // The workers' records, read when a run may lie over rows an earlier pass still works on.
    STraceThreadData* const* records = nullptr;
    uint32_t recordCount = 0;
    // Wakes the driver's poll early when the last worker leaves, so that a render ends when its
    // work does rather than at the next 50 ms tick.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> allLeft{false};

    void WorkerLeaves()
    {
        if (--activeThreads == 0) {
            std::lock_guard<std::mutex> hold(wakeLock);
            allLeft = true;
            wake.notify_all();
        }
    }
    // Sleeps one poll interval, or less when no worker is left.
    void Poll()
    {
        std::unique_lock<std::mutex> hold(wakeLock);
        wake.wait_for(hold, std::chrono::milliseconds(kRenderPollMilliseconds), [this] { return allLeft.load(); });
    }

    // The block size of a pass (0 when the progressive phase is over).
    int32_t PassBlockSize(uint32_t pass) const { return pass < 31 ? startBlockSize >> pass : 0; }

    // Takes the next run of blocks: its pass, block size, first block and block count; false
    // when the progressive phase is over. The taker of a pass's end starts the next pass.
    bool TakeBlocks(STraceThreadData& taker, uint32_t& pass, int32_t& size, int64_t& first, int32_t& count,
                    SPassGrid& grid)
    {
        uint64_t state = runState.load();
        for (;;) {
            pass = uint32_t(state >> 32);
            // Until the run is known, the taker may be anywhere in the pass: published before
            // the exchange, so a later pass's taker, whose exchange follows, sees it. Release
            // stores: a reader that sees the next value also sees the fills of the run before.
            taker.runPass.store(pass, std::memory_order_release);
            taker.runTop.store(rect.top, std::memory_order_release);
            taker.runBottom.store(rect.bottom, std::memory_order_release);
            size = PassBlockSize(pass);
            if (size <= 0)
                return false;
            if (grid.size != size)
                grid = SPassGrid(rect, size);
            const int64_t index = int64_t(state & 0xFFFFFFFFu);
            if (index >= grid.Count()) {
                if (runState.compare_exchange_weak(state, PackRunState(pass + 1, 0)))
                    passEnded = 1;
                continue;
            }
            const int32_t column = int32_t(index % grid.columns);
            const int32_t wanted = kRunPixels / size > 1 ? kRunPixels / size : 1;
            count = wanted < grid.columns - column ? wanted : grid.columns - column;
            if (runState.compare_exchange_weak(state, state + uint32_t(count))) {
                first = index;
                const int32_t top = rect.top + int32_t(index / grid.columns) * size;
                taker.runTop.store(top, std::memory_order_release);
                taker.runBottom.store(top + size < rect.bottom ? top + size : rect.bottom,
                                      std::memory_order_release);
                return true;
            }
        }
    }

    // Waits while another worker's run of an earlier pass overlaps rows [top, bottom): that run
    // still samples and fills there. The passes overlap only where the workers of a pass reach
    // the image's end while one of the pass before is still at work; then the wait is one run.
    // A stop does not end the wait: the awaited run is always finished, and so is this one.
    void WaitForEarlierPasses(const STraceThreadData& taker, uint32_t pass, int32_t top, int32_t bottom) const
    {
        for (uint32_t i = 0; i < recordCount; ++i) {
            const STraceThreadData& other = *records[i];
            if (&other == &taker)
                continue;
            while (other.runPass.load(std::memory_order_acquire) < pass &&
                   other.runTop.load(std::memory_order_acquire) < bottom &&
                   other.runBottom.load(std::memory_order_acquire) > top)
                std::this_thread::yield();
        }
    }

    // Where the progressive phase resumes: block size (0 when over) and the cursor.
    void ProgressiveCursor(int32_t& size, int32_t& x, int32_t& y) const
    {
        const uint64_t state = runState.load();
        uint32_t pass = uint32_t(state >> 32);
        int64_t index = int64_t(state & 0xFFFFFFFFu);
        size = PassBlockSize(pass);
        SPassGrid grid(rect, size);
        if (size > 0 && index >= grid.Count()) {
            size = PassBlockSize(++pass);
            grid = SPassGrid(rect, size);
            index = 0;
        }
        x = rect.left;
        y = rect.top;
        if (size > 0) {
            x += int32_t(index % grid.columns) * size;
            y += int32_t(index / grid.columns) * size;
        }
    }
};

namespace {

SPixelJob WorkerJob(STraceThreadData& r, const CPixelNavigator* image, SFloatColorBuffer* floats)
{
    SPixelJob job;
    job.parm = r.parm;
    job.cameraOrigin = r.cameraOrigin;
    job.width = r.width;
    job.height = r.height;
    job.raysPerPixel = r.raysPerPixel;
    job.threadIndex = r.threadIndex;
    job.image = image;
    job.floats = floats;
    job.options = r.parm->settings ? r.parm->settings->options : 0;
    return job;
}

}  // namespace

void ProgressiveWorker(void* record)
{
    STraceThreadData& r = *static_cast<STraceThreadData*>(record);
    SRenderShared& sh = *r.shared;
    const SPixelJob job = WorkerJob(r, r.image, r.colorBuffer);
    const CiRect& rect = sh.rect;
    SPassGrid grid(rect, 0);
    while (!r.stop.load(std::memory_order_relaxed)) {
        uint32_t pass;
        int32_t size, count;
        int64_t first;
        if (!sh.TakeBlocks(r, pass, size, first, count, grid))
            break;
        const int32_t y = rect.top + int32_t(first / grid.columns) * size;
        r.row.store(y, std::memory_order_release);  // publishes the rows above
        const int32_t bottom = y + size < rect.bottom ? y + size : rect.bottom;
        if (pass != 0)
            sh.WaitForEarlierPasses(r, pass, y, bottom);
        // The call's first pass samples everything unsampled; later passes skip the positions
        // the pass before sampled. The mask is that of the block size, within 8 bits.
        const uint32_t mask = uint32_t(2 * size - 1) & 0xFFu;
        const bool skipRow = pass != 0 && (uint32_t(y - rect.top) & mask) == 0;
        uint32_t sampled = 0;
        for (int32_t k = 0; k < count; ++k) {
            const int32_t x = rect.left + int32_t((first + k) % grid.columns) * size;
            std::atomic_ref<uint32_t> pixel(*reinterpret_cast<uint32_t*>(r.image->AtAbs(x, y)));
            if (!(skipRow && (uint32_t(x - rect.left) & mask) == 0) &&
                !(pixel.load(std::memory_order_relaxed) & kPixelSampled)) {
                if (C3dObject* hit = SampleImagePixel(job, x, y)) {
                    CFcSemaphoreHolder hold(gRenderBlockLock);  // render indices come from one table
                    MarkObjectInPixel(*r.parm, *r.image, r.colorBuffer, hit, x, y);
                }
                ++sampled;
            }
            if (size != 1)
                FillUnsampledBlock(*r.image, CiRect(y, x, bottom, x + size < rect.right ? x + size : rect.right),
                                   pixel.load(std::memory_order_relaxed));
        }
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

// The workers of one phase: their records and threads, freed only after every thread stopped.
class CRenderWorkers {
public:
    ~CRenderWorkers() { StopAndCollect(); }

    // One record per render thread; false when memory runs out before the first.
    bool Create(uint32_t count)
    {
        try {
            records_.reserve(count);
            for (uint32_t i = 0; i < count; ++i)
                records_.push_back(std::make_unique<STraceThreadData>());
        } catch (const std::bad_alloc&) {
            // The render runs with the workers that were made.
        }
        return !records_.empty();
    }
    std::vector<std::unique_ptr<STraceThreadData>>& Records() { return records_; }

    // Starts a thread on every record; the running count rises by those started.
    void Start(CFcThread::Procedure procedure, SRenderShared& shared, int32_t startRow)
    {
        threads_.clear();
        shared.allLeft = false;
        for (auto& record : records_) {
            record->stop.store(0);
            record->row.store(startRow);
            std::unique_ptr<CFcThread> thread;
            try {
                thread = std::make_unique<CFcThread>(procedure);
            } catch (const std::bad_alloc&) {
                continue;
            }
            ++shared.activeThreads;
            thread->run(record.get(), CFcThread::kBelowNormal);
            threads_.push_back(std::move(thread));
        }
        if (threads_.empty())
            shared.allLeft = true;
    }

    // Sets every stop byte and waits until every thread has ended.
    void StopAndCollect()
    {
        for (auto& record : records_)
            record->stop.store(1);
        Join();
    }

    // Waits until every thread has ended and deletes them.
    void Join()
    {
        while (!threads_.empty()) {
            for (size_t i = threads_.size(); i-- > 0;)
                if (!threads_[i]->isRunning())
                    threads_.erase(threads_.begin() + std::ptrdiff_t(i));
            if (!threads_.empty())
                CFcThread::sleep(1);
        }
    }

    // The lowest row the workers are on, at most bottom.
    int32_t LowestRow(int32_t bottom) const
    {
        int32_t row = bottom;
        for (const auto& record : records_)
            row = std::min(row, record->row.load(std::memory_order_acquire));
        return row;
    }
    // Samples the workers took so far.
    uint32_t Samples() const
    {
        uint32_t n = 0;
        for (const auto& record : records_)
            n += record->samples.load(std::memory_order_relaxed);
        return n;
    }
    // Adds the workers' samples and ray counts to the statistics.
    void Settle(C3dRaytraceParm& parm)
    {
        for (auto& record : records_)
            parm.statistics.samplesDone += record->samples.exchange(0);
        FoldThreadStatistics(parm);
    }

private:
    std::vector<std::unique_ptr<STraceThreadData>> records_;
    std::vector<std::unique_ptr<CFcThread>> threads_;
};

}  // namespace

int32_t RenderImageThreaded(C3dRaytraceParm& parm, CProgress* progress, bool showProgress, const CiRect& renderRect,
                            const CiRect& sourceRect, const CiRect& displayRect)
{
    CImage* image = nullptr;
    CiRect rect;
    if (const int32_t result = BeginImageRender(parm, progress, renderRect, image, rect); result != kNoErr)
        return result;
    C3dRasterParm* raster = parm.raster;
    const CiRect whole = image->TotalArea();
    CPixelNavigator nav(image, &whole, true, true);
    if (!nav.IsValid())
        return kErrOutOfMemory;
    const int32_t width = nav.TotalX(), height = nav.TotalY();
    const uint32_t options = parm.settings ? parm.settings->options : 0;
    SFloatColorBuffer* floats = raster->floatBuffer;

    C3dVector eye, corner;
    ComputeViewOrigin(parm, eye, corner);
    SelectFilter(parm);
    (void)CollectEnclosingObjectsMT(parm, eye);

    const int64_t area = int64_t(rect.Width()) * rect.Height();
    // Only the progress display needs the count (a scan of the whole rectangle).
    int32_t remainingAtStart = showProgress ? raster->CountUnfinishedPixels(rect) : -1;
    if (remainingAtStart < 0)
        remainingAtStart = int32_t(area);

    // The antialiasing phase works from a frozen copy of the image and its floats.
    std::unique_ptr<CImage> copy;
    std::unique_ptr<CPixelNavigator> copyNav;
    SFloatColorBuffer copyFloats;
    if (options & kRenderAntialias) {
        try {
            CImParms own;
            copy = std::make_unique<CImage>(
                CImCreation(CAppl::appl_ ? CAppl::appl_->SpoolEnv() : nullptr, uint32_t(width), uint32_t(height)),
                own);
            copyNav = std::make_unique<CPixelNavigator>(copy.get(), &whole, true, true);
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        copyFloats.Allocate(width, height);
        if (!copy->IsValid() || !copyNav->IsValid() || !copyFloats.pixels)
            return kErrOutOfMemory;
    }

    const int32_t raysPerPixel = C3dRaytraceParm::RaysPerPixel(parm);
    if (!ResetRenderShadowCache(parm))
        return kErrOutOfMemory;
    for (auto& thread : parm.threadStatistics)
        thread.counts = SRenderStatistics();

    SaveWindowTitle();
    int32_t* saved = parm.progress;
    SRenderShared sh;
    sh.rect = rect;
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
    CTimer workTimer;
    workTimer.RememberSeconds();

    // Declared before the workers: it outlives their threads.
    STraceThreadData* recordList[C3dRaytraceParm::kThreadStacks] = {};
    CRenderWorkers workers;
    if (!workers.Create(std::min<uint32_t>(RenderThreadCount(), C3dRaytraceParm::kThreadStacks))) {
        RestoreWindowTitle();
        return kErrOutOfMemory;
    }
    sh.records = recordList;
    int32_t index = 0;
    for (auto& record : workers.Records()) {
        STraceThreadData& r = *record;
        recordList[sh.recordCount++] = &r;
        r.parm = &parm;
        r.threadIndex = index++;
        r.shared = &sh;
        r.raysPerPixel = raysPerPixel;
        r.width = width;
        r.height = height;
        r.cameraOrigin = eye;
        r.image = &nav;
        r.colorBuffer = floats;
        r.dither = (options & kRenderDither) ? 1 : 0;
        r.gamma = (options & kRenderPostGamma) ? 1 : 0;
    }

    CRenderDisplay display(image, raster->deviceContext, sourceRect, displayRect, width, height);
    CTimer cancelTimer, blitTimer;
    cancelTimer.RememberTicks();
    blitTimer.RememberTicks();
    int32_t firstX = rect.left, firstY = rect.top, unusedSize = 0;
    sh.ProgressiveCursor(unusedSize, firstX, firstY);
    int32_t previousRow = firstY, blittedBottom = firstY;

    // Stores where a cancelled progressive phase resumes, then stops the workers.
    const auto cancelProgressive = [&]() {
        int32_t size = 0, x = rect.left, y = rect.top;
        sh.ProgressiveCursor(size, x, y);
        if (size > 0) {
            saved[C3dRaytraceParm::kSavedBlockSize] = size;
            saved[C3dRaytraceParm::kColumnOffset] = x - rect.left;
            saved[C3dRaytraceParm::kRowOffset] = y - rect.top;
        } else {
            saved[C3dRaytraceParm::kSavedBlockSize] = 0;
        }
        workers.StopAndCollect();
        workers.Settle(parm);
        RestoreWindowTitle();
        saved[C3dRaytraceParm::kThreadsRunning] = 0;
        return kRenderCancelled;
    };

    saved[C3dRaytraceParm::kThreadsRunning] = 1;
    workers.Start(ProgressiveWorker, sh, firstY);
    for (;;) {
        sh.Poll();
        if (cancelTimer.DeltaTicks() > kRenderCancelTicks) {
            if (IsRenderCancelRequested())
                return cancelProgressive();
            cancelTimer.RememberTicks();
        }
        const bool running = sh.activeThreads.load() > 0;
        if (running && (!showProgress || blitTimer.DeltaTicks() <= kRenderBlitTicks))
            continue;
        if (showProgress) {
            const bool passEnded = sh.passEnded.exchange(0) != 0;
            const int32_t row = workers.LowestRow(rect.bottom);
            if (row != previousRow || passEnded) {
                if (display.unscaled && passEnded) {
                    display.BlitBand(rect.top, rect.bottom);
                } else {
                    const int32_t from = row < blittedBottom ? 0 : (blittedBottom > 0 ? blittedBottom - 1 : 0);
                    display.ShowCursorRow(nav, row, from);
                }
                blittedBottom = row;
                previousRow = row;
            }
            const uint32_t samplesDone = parm.statistics.samplesDone + workers.Samples();
            const double done = double(samplesDone) + double(area) - double(remainingAtStart);
            int32_t percent = int32_t(done / double(area) * 100.0);
            percent = percent > 100 ? 100 : percent;
            if (percent != gRenderPercent) {
                gRenderPercent = percent;
                ShowPercentInTitle(false);
            }
            if (progress) {
                if (row >= rect.bottom || !passEnded)
                    SetProgressTexts(progress, nullptr, "");
                else
                    ShowTimeLeft(progress, workTimer.DeltaSeconds(), uint32_t(remainingAtStart), samplesDone);
            }
            blitTimer.RememberTicks();
            if (IsRenderCancelRequested())
                return cancelProgressive();
        }
        if (!running)
            break;
    }
    workers.Join();
    workers.Settle(parm);
    display.Blit(sourceRect, displayRect);
    saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    saved[C3dRaytraceParm::kSkipMask] = 0;
    saved[C3dRaytraceParm::kThreadsRunning] = 0;

    if (options & kRenderAntialias) {
        (void)copy->CopyIVs(image);
        (void)copy->SetIVsA(128);
        if (floats && floats->pixels && floats->width == width && floats->height == height)
            std::memcpy(copyFloats.pixels, floats->pixels,
                        size_t(width) * size_t(height) * SFloatColorBuffer::kChannels * sizeof(float));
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
            record->sourceImage = copyNav.get();
            record->sourceColorBuffer = floats ? &copyFloats : nullptr;
        }
        workers.Start(AntialiasWorker, sh, rect.top + startRow);
        int32_t shownRow = rect.top + startRow;
        const auto cancelAntialias = [&]() {
            const int64_t next = sh.aaNext.load();
            saved[C3dRaytraceParm::kAAColumnOffset] = int32_t(next % rect.Width());
            saved[C3dRaytraceParm::kAARowOffset] = int32_t(next / rect.Width());
            workers.StopAndCollect();
            workers.Settle(parm);
            RestoreWindowTitle();
            return kRenderCancelled;
        };
        for (;;) {
            sh.Poll();
            if (cancelTimer.DeltaTicks() > kRenderCancelTicks) {
                if (IsRenderCancelRequested())
                    return cancelAntialias();
                cancelTimer.RememberTicks();
            }
            const bool running = sh.activeThreads.load() > 0;
            if (blitTimer.DeltaTicks() > kRenderBlitTicks || !running) {
                const int32_t row = workers.LowestRow(rect.bottom);
                if (showProgress)
                    display.ShowCursorRow(nav, row, shownRow > 0 ? shownRow - 1 : 0);
                shownRow = row;
                int32_t percent = int32_t(double(row - rect.top - startRow) / double(rect.Height()) * 100.0);
                percent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
                if (percent != gRenderPercent) {
                    gRenderPercent = percent;
                    ShowPercentInTitle(true);
                }
                char text[32];
                std::snprintf(text, sizeof text, "12%ld%%", long(percent));
                SetProgressTexts(progress, text, aaText);
                blitTimer.RememberTicks();
                if (IsRenderCancelRequested())
                    return cancelAntialias();
            }
            if (!running)
                break;
        }
        workers.Join();
        workers.Settle(parm);
        display.Blit(sourceRect, displayRect);
    }
    parm.MarkRenderComplete();
    RestoreWindowTitle();
    return kRenderDone;
}
