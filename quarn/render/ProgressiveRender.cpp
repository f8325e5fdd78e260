#include "quarn/render/ProgressiveRender.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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
    if (!text)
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
            std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t*>(p + i));
            uint32_t old = word.load(std::memory_order_relaxed);
            // A sample written meanwhile wins: the exchange only replaces an unsampled word.
            while (!(old & kPixelSampled) && old != fill &&
                   !word.compare_exchange_weak(old, fill, std::memory_order_relaxed)) {
            }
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
    if (row > 0 && row < nav.TotalY()) {
        const CiRect line(row - 1, 0, row, nav.TotalX());
        InvertImageRect(nav, line);
        BlitBand(fromRow, row);
        InvertImageRect(nav, line);
    } else {
        BlitBand(fromRow, row);
    }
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

// The state the workers of one threaded render share; changed only under the render block lock.
struct SRenderShared {
    CiRect rect;
    int32_t blockSize = 0;
    int32_t columnCursor = 0;
    int32_t rowCursor = 0;
    int32_t aaColumnCursor = 0;
    int32_t aaRowCursor = 0;
    uint8_t firstPass = 0;
    uint8_t passEnded = 0;
    int32_t activeThreads = 0;
    int32_t threadRows[kRenderThreadSlots] = {};
    // Wakes the driver's poll early when the last worker leaves, so that a render ends when its
    // work does rather than at the next 50 ms tick.
    // The wait never takes the block lock, which a leaving worker holds while it wakes it.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::atomic<bool> allLeft{false};

    // Called under the block lock by a worker that leaves.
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

// Called under the lock: gives back the worker's samples and marks the pixel its last sample
// showed with the object's render index (indices come from one table).
void SettleWorker(STraceThreadData& r, const CPixelNavigator& image, SFloatColorBuffer* floats)
{
    if (r.lastHit) {
        MarkObjectInPixel(*r.parm, image, floats, r.lastHit, r.lastX, r.lastY);
        r.lastHit = nullptr;
    }
}

void CountWorkerSamples(STraceThreadData& r)
{
    r.parm->statistics.samplesDone += r.uncountedSamples;
    r.uncountedSamples = 0;
}

// True when (x, y) comes before the cursor (cx, cy) in row order.
bool PrecedesCursor(int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    return y < cy || (y == cy && x < cx);
}

}  // namespace

void ProgressiveWorker(void* record)
{
    STraceThreadData& r = *static_cast<STraceThreadData*>(record);
    SRenderShared& sh = *r.shared;
    const SPixelJob job = WorkerJob(r, r.image, r.colorBuffer);
    const CiRect& rect = sh.rect;
    for (;;) {
        int32_t x, y, size;
        bool first;
        {
            CFcSemaphoreHolder hold(gRenderBlockLock);
            SettleWorker(r, *r.image, r.colorBuffer);
            if (r.stop.load(std::memory_order_relaxed)) {
                // The worker finished its block: the cursors go back to it only when they passed
                // it, so they never skip an unreserved block.
                if (PrecedesCursor(r.blockX, r.blockY, sh.columnCursor, sh.rowCursor)) {
                    sh.columnCursor = r.blockX;
                    sh.rowCursor = r.blockY;
                }
                CountWorkerSamples(r);
                sh.WorkerLeaves();
                return;
            }
            if (sh.blockSize == 0) {
                CountWorkerSamples(r);
                sh.WorkerLeaves();
                return;
            }
            size = sh.blockSize;
            first = sh.firstPass != 0;
            x = sh.columnCursor;
            y = sh.rowCursor;
            sh.threadRows[r.threadIndex] = y;
            r.blockX = x;
            r.blockY = y;
            sh.columnCursor += size;
            if (sh.columnCursor >= rect.right) {
                CountWorkerSamples(r);
                sh.columnCursor = rect.left;
                sh.rowCursor += size;
                if (sh.rowCursor >= rect.bottom) {
                    sh.rowCursor = rect.top;
                    sh.firstPass = 0;
                    sh.blockSize >>= 1;
                    sh.passEnded = 1;
                }
            }
        }
        const uint32_t mask = uint32_t(2 * size - 1) & 0xFFu;
        const bool skip = !first && ((uint32_t(y - rect.top) & mask) | (uint32_t(x - rect.left) & mask)) == 0;
        std::atomic_ref<uint32_t> pixel(*reinterpret_cast<uint32_t*>(r.image->AtAbs(x, y)));
        if (!skip && !(pixel.load(std::memory_order_relaxed) & kPixelSampled)) {
            r.lastHit = SampleImagePixel(job, x, y);
            r.lastX = x;
            r.lastY = y;
            ++r.uncountedSamples;
        }
        if (size != 1) {
            const CiRect block(y, x, y + size < rect.bottom ? y + size : rect.bottom,
                               x + size < rect.right ? x + size : rect.right);
            FillUnsampledBlock(*r.image, block, pixel.load(std::memory_order_relaxed));
        }
    }
}

void AntialiasWorker(void* record)
{
    STraceThreadData& r = *static_cast<STraceThreadData*>(record);
    SRenderShared& sh = *r.shared;
    const CiRect& rect = sh.rect;
    const CPixelNavigator& copy = *r.sourceImage;
    for (;;) {
        int32_t ax, ay;
        bool ready;
        {
            CFcSemaphoreHolder hold(gRenderBlockLock);
            if (r.stop.load(std::memory_order_relaxed)) {
                if (PrecedesCursor(r.blockX, r.blockY, sh.aaColumnCursor, sh.aaRowCursor)) {
                    sh.aaColumnCursor = r.blockX;
                    sh.aaRowCursor = r.blockY;
                }
                sh.WorkerLeaves();
                return;
            }
            ax = sh.aaColumnCursor;
            ay = sh.aaRowCursor;
            if (ay >= rect.bottom) {
                sh.WorkerLeaves();
                return;
            }
            // Ready when the neighbours the pixel is compared with hold their samples.
            const bool right = ax + 1 >= rect.right || (uint32_t(*copy.AtAbs(ax + 1, ay)) & kPixelSampled);
            const bool below = ay + 1 >= rect.bottom || (uint32_t(*copy.AtAbs(ax, ay + 1)) & kPixelSampled);
            const bool diagonal = ax + 1 >= rect.right || ay + 1 >= rect.bottom ||
                                  (uint32_t(*copy.AtAbs(ax + 1, ay + 1)) & kPixelSampled);
            ready = right && below && diagonal;
            if (ready) {
                r.blockX = ax;
                r.blockY = ay;
                if (++sh.aaColumnCursor >= rect.right) {
                    sh.aaColumnCursor = rect.left;
                    ++sh.aaRowCursor;
                }
            }
            sh.threadRows[r.threadIndex] = ay;
        }
        if (ready)
            AntialiasPixelMT(copy, *r.parm, *r.image, r.sourceColorBuffer, r.colorBuffer, r.cameraOrigin, ay, ax,
                             r.dither, r.gamma, r.threadIndex);
        else
            CFcThread::doEvents();
    }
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
    void Start(CFcThread::Procedure procedure, SRenderShared& shared)
    {
        threads_.clear();
        for (auto& record : records_) {
            record->stop.store(0);
            std::unique_ptr<CFcThread> thread;
            try {
                thread = std::make_unique<CFcThread>(procedure);
            } catch (const std::bad_alloc&) {
                continue;
            }
            {
                CFcSemaphoreHolder hold(gRenderBlockLock);
                ++shared.activeThreads;
                shared.allLeft = false;
            }
            thread->run(record.get(), CFcThread::kBelowNormal);
            threads_.push_back(std::move(thread));
        }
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

private:
    std::vector<std::unique_ptr<STraceThreadData>> records_;
    std::vector<std::unique_ptr<CFcThread>> threads_;
};

int32_t ActiveWorkers(SRenderShared& sh)
{
    CFcSemaphoreHolder hold(gRenderBlockLock);
    return sh.activeThreads;
}

// The lowest row the workers are on (at most the bottom edge); takes and clears passEnded.
int32_t LowestWorkerRow(SRenderShared& sh, uint32_t workers, bool& passEnded)
{
    CFcSemaphoreHolder hold(gRenderBlockLock);
    int32_t row = sh.rect.bottom;
    for (uint32_t i = 0; i < workers && i < kRenderThreadSlots; ++i)
        if (sh.threadRows[i] < row)
            row = sh.threadRows[i];
    passEnded = sh.passEnded != 0;
    sh.passEnded = 0;
    return row;
}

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
    int32_t remainingAtStart = raster->CountUnfinishedPixels(rect);
    if (remainingAtStart < 0)
        remainingAtStart = int32_t(area);

    // The antialiasing phase works from a frozen copy of the image and its floats.
    std::unique_ptr<CImage> copy;
    std::unique_ptr<CPixelNavigator> copyNav;
    SFloatColorBuffer copyFloats;
    if (options & kRenderAntialias) {
        try {
            CImParms own;
            copy = std::make_unique<CImage>(CImCreation(CAppl::appl_ ? CAppl::appl_->SpoolEnv() : nullptr, uint32_t(width), uint32_t(height)), own);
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
    SRenderShared sh;
    sh.rect = rect;
    int32_t* saved = parm.progress;
    sh.columnCursor = rect.left + saved[C3dRaytraceParm::kColumnOffset];
    sh.rowCursor = rect.top + saved[C3dRaytraceParm::kRowOffset];
    sh.blockSize = showProgress ? saved[C3dRaytraceParm::kSavedBlockSize] : 1;
    if (sh.blockSize == 0)
        sh.rowCursor = rect.bottom;  // only the antialiasing phase is left
    sh.firstPass = 1;
    for (int32_t& row : sh.threadRows)
        row = sh.rowCursor;
    CTimer workTimer;
    workTimer.RememberSeconds();

    const uint32_t threadCount = RenderThreadCount();
    CRenderWorkers workers;
    if (!workers.Create(threadCount)) {
        RestoreWindowTitle();
        return kErrOutOfMemory;
    }
    int32_t index = 0;
    for (auto& record : workers.Records()) {
        STraceThreadData& r = *record;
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
    const uint32_t started = uint32_t(workers.Records().size());

    CRenderDisplay display(image, raster->deviceContext, sourceRect, displayRect, width, height);
    CTimer cancelTimer, blitTimer;
    cancelTimer.RememberTicks();
    blitTimer.RememberTicks();
    int32_t previousRow = sh.rowCursor, blittedBottom = sh.rowCursor;

    // Stores where a cancelled progressive phase resumes; the workers finish the blocks they
    // hold, which the resumed render then finds sampled.
    const auto cancelProgressive = [&]() {
        {
            CFcSemaphoreHolder hold(gRenderBlockLock);
            saved[C3dRaytraceParm::kSavedBlockSize] = sh.blockSize;
            saved[C3dRaytraceParm::kColumnOffset] = sh.columnCursor - rect.left;
            saved[C3dRaytraceParm::kRowOffset] = sh.rowCursor - rect.top;
        }
        workers.StopAndCollect();
        FoldThreadStatistics(parm);
        RestoreWindowTitle();
        saved[C3dRaytraceParm::kThreadsRunning] = 0;
        return kRenderCancelled;
    };

    saved[C3dRaytraceParm::kThreadsRunning] = 1;
    workers.Start(ProgressiveWorker, sh);
    for (;;) {
        sh.Poll();
        if (cancelTimer.DeltaTicks() > kRenderCancelTicks) {
            if (IsRenderCancelRequested())
                return cancelProgressive();
            cancelTimer.RememberTicks();
        }
        const bool running = ActiveWorkers(sh) > 0;
        if (running && (!showProgress || blitTimer.DeltaTicks() <= kRenderBlitTicks))
            continue;
        if (showProgress) {
            bool passEnded = false;
            const int32_t row = LowestWorkerRow(sh, started, passEnded);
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
            const double done = double(parm.statistics.samplesDone) + double(area) - double(remainingAtStart);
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
                    ShowTimeLeft(progress, workTimer.DeltaSeconds(), uint32_t(remainingAtStart),
                                 parm.statistics.samplesDone);
            }
            blitTimer.RememberTicks();
            if (IsRenderCancelRequested())
                return cancelProgressive();
        }
        if (!running && ActiveWorkers(sh) == 0)
            break;
    }
    workers.Join();
    FoldThreadStatistics(parm);
    display.Blit(sourceRect, displayRect);
    saved[C3dRaytraceParm::kSavedBlockSize] = 0;
    saved[C3dRaytraceParm::kSkipMask] = 0;
    saved[C3dRaytraceParm::kThreadsRunning] = 0;
    sh.columnCursor = rect.right;
    sh.rowCursor = rect.bottom;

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
        sh.aaColumnCursor = rect.left + saved[C3dRaytraceParm::kAAColumnOffset];
        sh.aaRowCursor = rect.top + saved[C3dRaytraceParm::kAARowOffset];
        const int32_t startRow = sh.aaRowCursor;
        for (int32_t& row : sh.threadRows)
            row = sh.aaRowCursor;
        for (auto& record : workers.Records()) {
            record->sourceImage = copyNav.get();
            record->sourceColorBuffer = floats ? &copyFloats : nullptr;
            record->blockX = sh.aaColumnCursor;
            record->blockY = sh.aaRowCursor;
        }
        workers.Start(AntialiasWorker, sh);
        int32_t shownRow = sh.aaRowCursor;
        const auto cancelAntialias = [&]() {
            {
                CFcSemaphoreHolder hold(gRenderBlockLock);
                saved[C3dRaytraceParm::kAAColumnOffset] = sh.aaColumnCursor - rect.left;
                saved[C3dRaytraceParm::kAARowOffset] = sh.aaRowCursor - rect.top;
            }
            workers.StopAndCollect();
            FoldThreadStatistics(parm);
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
            const bool running = ActiveWorkers(sh) > 0;
            if (blitTimer.DeltaTicks() > kRenderBlitTicks || !running) {
                bool ignored = false;
                const int32_t row = LowestWorkerRow(sh, started, ignored);
                if (showProgress)
                    display.ShowCursorRow(nav, row, shownRow > 0 ? shownRow - 1 : 0);
                shownRow = row;
                const int32_t span = rect.bottom - rect.top;
                int32_t percent = int32_t(double(row - startRow) / double(span) * 100.0);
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
        FoldThreadStatistics(parm);
        display.Blit(sourceRect, displayRect);
    }
    parm.MarkRenderComplete();
    RestoreWindowTitle();
    return kRenderDone;
}
