#pragma once
// The machinery of the threaded renders, shared by their drivers: the state the workers share
// (the hand-out words, the running count, the driver's wake-up) and the set of worker threads
// of one phase. Used only inside the render's own sources.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <thread>
#include <vector>

#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderThreadPool.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"

// Runs of at least 128 pixels of a row (512 bytes): two threads share at most the cache line at
// the boundary of their runs, and the hand-out word is taken once per 128 pixels at most.
inline constexpr int32_t kRunPixels = 128;
// The progressive phase hands out runs of up to 2048 pixels of a row (whole rows of most frames):
// with eight workers the hand-out word's line moved between cores on every run of 128 (16,200
// runs in the last pass of a 1920 x 1080 frame), and each run's set-up reads the other workers'
// run records. A cancel still waits for one run only: a row of samples.
inline constexpr int32_t kProgressiveRunPixels = 2048;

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

inline constexpr uint64_t PackRunState(uint32_t pass, uint32_t index)
{
    return uint64_t(pass) << 32 | index;
}


struct SRenderShared {
    CiRect rect;
    int32_t startBlockSize = 0;  // the block size of the call's first pass; 0 nothing to do
    // Progressive phase: the pass (0 the call's first) and the index of its next block.
    alignas(64) std::atomic<uint64_t> runState{0};
    // Banded hand-out (UseBands): the rectangle's rows go in bands of bandRows, band b owned by
    // worker b mod recordCount, whose record holds the cursor of its bands' runs, pass after
    // pass. A worker takes its own runs unless another worker's bands are a pass behind, and
    // then those of the worker furthest behind, so the rows a worker samples and fills in one
    // pass are mostly its own in the next: their cache lines stay with its core instead of
    // moving between cores on every pass.
    bool banded = false;
    int32_t bandRows = 0;
    // Antialiasing phase: the index of the next pixel of the rectangle, row by row.
    alignas(64) std::atomic<int64_t> aaNext{0};
    std::atomic<uint8_t> passEnded{0};
    // The subdivision render: the index of the next square of the rectangle, row by row.
    std::atomic<int64_t> nextSquare{0};
    std::atomic<int32_t> activeThreads{0};
    // The workers' records, read when a run may lie over rows an earlier pass still works on.
    STraceThreadData* const* records = nullptr;
    uint32_t recordCount = 0;
    // The count of unsampled pixels that the progress display starts from, made by the workers
    // before they sample: rows [0, countRows) of the rectangle handed out in bands of
    // kCountRows. countRows 0: nothing to count. A worker samples a run once the bands of its
    // rows are counted (countedBands, one flag a band, where it could be made; without it, once
    // every band is).
    int32_t countRows = 0;
    alignas(64) std::atomic<int32_t> countNext{0};
    std::atomic<int32_t> countedRows{0};
    std::atomic<int64_t> unsampled{0};
    std::unique_ptr<std::atomic<uint8_t>[]> countedBands;
    static constexpr int32_t kCountRows = 8;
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

    // Makes the band flags for the count, before any worker starts; without them (no memory)
    // every worker waits for the whole count before it samples.
    void PrepareCount(int32_t rows)
    {
        countRows = rows;
        if (rows > 0)
            countedBands.reset(new (std::nothrow) std::atomic<uint8_t>[size_t((rows + kCountRows - 1) / kCountRows)]());
    }

    // Counts bands of rows until none is left. Without band flags it then waits until every band
    // is counted: no pixel is sampled before the count is complete.
    void CountBeforeSampling(const CPixelNavigator& image)
    {
        const int32_t width = rect.Width();
        for (;;) {
            const int32_t first = countNext.fetch_add(kCountRows, std::memory_order_relaxed);
            if (first >= countRows)
                break;
            const int32_t last = first + kCountRows < countRows ? first + kCountRows : countRows;
            int64_t n = 0;
            for (int32_t y = first; y < last; ++y)
                n += width - CountSampledPixels(image.AtAbs(rect.left, rect.top + y), width);
            unsampled.fetch_add(n, std::memory_order_relaxed);
            countedRows.fetch_add(last - first, std::memory_order_release);
            if (countedBands)
                countedBands[size_t(first / kCountRows)].store(1, std::memory_order_release);
        }
        if (!countedBands)
            while (countedRows.load(std::memory_order_acquire) < countRows)
                std::this_thread::yield();
    }
    // Waits until the bands over image rows [top, bottom) are counted (bands another worker is
    // counting: a few microseconds, unless it lost its processor). Waiting for the whole count
    // instead made every worker wait for the slowest band, and yield its processor meanwhile.
    void WaitForCount(int32_t top, int32_t bottom) const
    {
        if (!countedBands)
            return;
        const int32_t from = std::max(top - rect.top, 0);
        const int32_t to = std::min(bottom - rect.top, countRows);
        for (int32_t band = from / kCountRows; band * kCountRows < to; ++band)
            while (!countedBands[size_t(band)].load(std::memory_order_acquire))
                std::this_thread::yield();
    }
    // The count when it is complete, else -1.
    int64_t UnsampledAtStart() const
    {
        return countedRows.load(std::memory_order_acquire) >= countRows ? unsampled.load(std::memory_order_relaxed)
                                                                         : -1;
    }

    // The block size of a pass (0 when the progressive phase is over).
    int32_t PassBlockSize(uint32_t pass) const { return pass < 31 ? startBlockSize >> pass : 0; }

    // Hands the runs out by bands from the hand-out word's position on, when the first pass's
    // block size is a power of two (a band then holds whole blocks of every pass) and there is
    // more than one worker. Called once the records are listed, before any worker starts.
    void UseBands()
    {
        const int32_t b = startBlockSize;
        banded = recordCount > 1 && b > 0 && (b & (b - 1)) == 0;
        if (!banded)
            return;
        bandRows = b > kBandRows ? b : kBandRows;
        const uint64_t start = runState.load();
        for (uint32_t w = 0; w < recordCount; ++w)
            records[w]->bandCursor.store(OwnedFrom(start, w));
    }
    static constexpr int32_t kBandRows = 16;
    // The first (pass, block) at or after state in a band that worker owner owns; past the last
    // pass, the first block of the pass after it.
    uint64_t OwnedFrom(uint64_t state, uint32_t owner) const
    {
        for (;;) {
            const uint32_t pass = uint32_t(state >> 32);
            const int32_t size = PassBlockSize(pass);
            if (size <= 0)
                return PackRunState(pass, 0);
            const SPassGrid grid(rect, size);
            const int64_t index = int64_t(state & 0xFFFFFFFFu);
            if (index >= grid.Count() || grid.columns == 0) {
                state = PackRunState(pass + 1, 0);
                continue;
            }
            const int64_t blockRowsPerBand = bandRows / size;
            const int64_t band = index / grid.columns / blockRowsPerBand;
            const int64_t bands = int64_t(recordCount);
            const int64_t ahead = (int64_t(owner) - band % bands + bands) % bands;
            if (ahead == 0)
                return state;
            state = PackRunState(pass, uint32_t(std::min((band + ahead) * blockRowsPerBand * grid.columns, grid.Count())));
        }
    }
    // The run from block index of the pass (up to kProgressiveRunPixels along its row of blocks)
    // in the taker's record, before the exchange that takes it; its block count. Release
    // stores: a reader that sees the next value also sees the fills of the run before.
    int32_t PublishRun(STraceThreadData& taker, uint32_t pass, int64_t index, const SPassGrid& grid) const
    {
        const int32_t column = int32_t(index % grid.columns);
        const int32_t wanted = kProgressiveRunPixels / grid.size > 1 ? kProgressiveRunPixels / grid.size : 1;
        const int32_t top = rect.top + int32_t(index / grid.columns) * grid.size;
        taker.runPass.store(pass, std::memory_order_release);
        taker.runTop.store(top, std::memory_order_release);
        taker.runBottom.store(top + grid.size < rect.bottom ? top + grid.size : rect.bottom, std::memory_order_release);
        return wanted < grid.columns - column ? wanted : grid.columns - column;
    }
    // Takes the next run of the bands of worker owner, as TakeBlocks takes one.
    bool TakeOwnedRun(STraceThreadData& taker, uint32_t owner, uint32_t& pass, int32_t& size, int64_t& first,
                      int32_t& count, SPassGrid& grid)
    {
        std::atomic<uint64_t>& cursor = records[owner]->bandCursor;
        uint64_t state = cursor.load();
        for (;;) {
            pass = uint32_t(state >> 32);
            size = PassBlockSize(pass);
            if (size <= 0) {
                taker.runPass.store(STraceThreadData::kNoRunPass, std::memory_order_release);
                return false;
            }
            if (grid.size != size)
                grid = SPassGrid(rect, size);
            const int64_t index = int64_t(state & 0xFFFFFFFFu);
            // Every run over these rows comes from this one cursor: a later pass's taker, whose
            // exchange follows, sees the run published.
            count = PublishRun(taker, pass, index, grid);
            const uint64_t next = OwnedFrom(PackRunState(pass, uint32_t(index + count)), owner);
            if (cursor.compare_exchange_weak(state, next)) {
                if (uint32_t(next >> 32) != pass)
                    passEnded = 1;
                first = index;
                return true;
            }
        }
    }
    // Takes the next run of blocks: its pass, block size, first block and block count; false
    // when the progressive phase is over. The taker of a pass's end starts the next pass.
    bool TakeBlocks(STraceThreadData& taker, uint32_t& pass, int32_t& size, int64_t& first, int32_t& count,
                    SPassGrid& grid)
    {
        if (banded) {
            const uint32_t own = uint32_t(taker.threadIndex);
            for (;;) {
                // The worker furthest behind: the least (pass, block) of a cursor with runs left.
                // Its runs go first while its pass is before this worker's own, so that the
                // passes still follow each other over the whole image (a worker that started
                // late, or lost its processor, has its bands taken); else this worker's own.
                uint32_t behind = recordCount;
                uint64_t least = ~uint64_t(0);
                for (uint32_t w = 0; w < recordCount; ++w) {
                    const uint64_t state = records[w]->bandCursor.load(std::memory_order_relaxed);
                    if (PassBlockSize(uint32_t(state >> 32)) > 0 && state < least) {
                        least = state;
                        behind = w;
                    }
                }
                if (behind == recordCount) {
                    taker.runPass.store(STraceThreadData::kNoRunPass, std::memory_order_release);
                    return false;
                }
                const uint64_t mine = own < recordCount ? records[own]->bandCursor.load(std::memory_order_relaxed) : least;
                const bool ownFirst = own < recordCount && PassBlockSize(uint32_t(mine >> 32)) > 0 &&
                                      uint32_t(mine >> 32) <= uint32_t(least >> 32);
                if (TakeOwnedRun(taker, ownFirst ? own : behind, pass, size, first, count, grid))
                    return true;
            }
        }
        uint64_t state = runState.load();
        for (;;) {
            pass = uint32_t(state >> 32);
            size = PassBlockSize(pass);
            if (size <= 0)
                return false;
            if (grid.size != size)
                grid = SPassGrid(rect, size);
            const int64_t index = int64_t(state & 0xFFFFFFFFu);
            if (index >= grid.Count()) {
                taker.runPass.store(STraceThreadData::kNoRunPass, std::memory_order_release);
                if (runState.compare_exchange_weak(state, PackRunState(pass + 1, 0)))
                    passEnded = 1;
                continue;
            }
            // The run this exchange takes, published before it: a later pass's taker, whose
            // exchange follows, sees it. When the exchange fails, the next try replaces it.
            count = PublishRun(taker, pass, index, grid);
            if (runState.compare_exchange_weak(state, state + uint32_t(count))) {
                first = index;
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
        // Banded, the least cursor: every run before it was handed out (a run after it that
        // another cursor handed out already is handed out again, its samples only read).
        uint64_t state = runState.load();
        if (banded) {
            state = ~uint64_t(0);
            for (uint32_t w = 0; w < recordCount; ++w)
                state = std::min(state, records[w]->bandCursor.load());
        }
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

// The workers of one phase: their records and threads, freed only after every thread stopped.
// From CreateFor on it holds the render's light table for the workers' rays, and gives the hold
// back once they stopped.
class CRenderWorkers {
public:
    ~CRenderWorkers()
    {
        StopAndCollect();
        if (lightHold_ && lightHold_->IsHeld())
            heldFor_->lightTableHeld = 0;
        lightHold_.reset();
    }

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

    // One record per render thread (at most 8), each set up for the image and listed in the
    // shared state; false when memory runs out before the first.
    bool CreateFor(C3dRaytraceParm& parm, SRenderShared& shared, const CPixelNavigator& image, const C3dVector& eye)
    {
        if (!Create(std::min<uint32_t>(RenderThreadCount(), C3dRaytraceParm::kThreadStacks)))
            return false;
        HoldLightTable_(parm);
        shared.records = list_;
        shared.recordCount = 0;
        const int32_t raysPerPixel = C3dRaytraceParm::RaysPerPixel(parm);
        int32_t index = 0;
        for (auto& record : records_) {
            STraceThreadData& r = *record;
            list_[shared.recordCount++] = &r;
            r.parm = &parm;
            r.threadIndex = index++;
            r.shared = &shared;
            r.raysPerPixel = raysPerPixel;
            r.width = image.TotalX();
            r.height = image.TotalY();
            r.cameraOrigin = eye;
            r.image = &image;
        }
        return true;
    }

    // Hands every record to a thread of the render's pool at the workers' priority; the running
    // count rises by those handed out.
    void Start(CFcThread::Procedure procedure, SRenderShared& shared, int32_t startRow)
    {
        slots_.clear();
        shared.allLeft = false;
        try {
            slots_.reserve(records_.size());
        } catch (const std::bad_alloc&) {
            shared.allLeft = true;
            return;
        }
        CRenderThreadPool& pool = CRenderThreadPool::Shared();
        const CFcThread::Priority priority = RenderWorkerPriority();
        for (auto& record : records_) {
            record->stop.store(0);
            record->row.store(startRow);
        }
        // All are counted before the first can run and leave: a first worker that finished before
        // the next was counted took the count to zero, and the driver, told that every worker
        // had left, spun without waiting until the others ended.
        shared.activeThreads += int32_t(records_.size());
        for (auto& record : records_) {
            CRenderThreadPool::CSlot* slot = pool.Run(procedure, record.get(), priority);
            if (!slot) {
                shared.WorkerLeaves();
                continue;
            }
            slots_.push_back(slot);
        }
        if (slots_.empty())
            shared.allLeft = true;
    }

    // Sets every stop byte and waits until every procedure has returned.
    void StopAndCollect()
    {
        for (auto& record : records_)
            record->stop.store(1);
        Join();
    }

    // Waits until every procedure handed out has returned; its thread goes back to the pool.
    void Join()
    {
        for (CRenderThreadPool::CSlot* slot : slots_)
            slot->Wait();
        slots_.clear();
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
    // One hold for every ray of the workers, taken before any starts (where the parameters'
    // light table is not held so already): without it every light loop of every ray took and
    // gave back a count of the table's that all threads share.
    void HoldLightTable_(C3dRaytraceParm& parm)
    {
        if (lightHold_ || parm.lightTableHeld || !parm.LightTable())
            return;
        lightHold_.emplace(parm.LightTable());
        if (!lightHold_->IsHeld()) {
            lightHold_.reset();  // the rays hold it themselves, as before
            return;
        }
        heldFor_ = &parm;
        parm.lightTableHeld = 1;
    }

    std::vector<std::unique_ptr<STraceThreadData>> records_;
    STraceThreadData* list_[C3dRaytraceParm::kThreadStacks] = {};
    std::vector<CRenderThreadPool::CSlot*> slots_;
    std::optional<CHolder> lightHold_;
    C3dRaytraceParm* heldFor_ = nullptr;
};

// What a worker samples its pixels with.
inline SPixelJob WorkerJob(STraceThreadData& r, const CPixelNavigator* image, SFloatColorBuffer* floats)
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
