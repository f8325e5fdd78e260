/*
 * Renders an image and passes it row by row to a CImageExportTarget, in one of two ways. The
 * threaded way fills a whole work image with workers that claim single pixels under gDiskBandLock,
 * optionally refines it into a second image, and exports rows once the workers have been joined.
 * The strip way runs on the calling thread and keeps two output rows in memory, since refining a
 * row needs the one after it. Both save the window title at the start and restore it on leaving,
 * and both end early with the target's code when it answers non-zero.
 */
#include "quarn/render/DiskRender.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/FloatColorBuffer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/RenderThreadPool.h"
#include "quarn/scene/StartInside.h"

CFcSemaphore gDiskBandLock;

namespace {

// Bit 30, directly above the six render index bits (24 to 29) that the strip pass writes, so
// setting it disturbs neither the index nor the colour.
constexpr uint32_t kDiskPixelTaken = 0x40000000u;
// Least number of timer ticks between two progress reports.
constexpr uint32_t kDiskProgressTicks = 31;

// Lets workers test and set a pixel's word atomically while the image keeps its plain layout. The
// word must be suitably aligned and the image must outlive the reference. Relaxed order is enough
// for the claims, as gDiskBandLock already orders them.
std::atomic_ref<uint32_t> DiskPixel(const CPixelNavigator& image, int32_t x, int32_t y)
{
    return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(image.AtAbs(x, y)));
}

// A worker that walked the whole image shows the height in its row counter; a stopped one
// keeps its counters where it stopped.
void DiskWorkerLeaves(SDiskTraceThreadData& r, std::atomic<int32_t>* rowCounter)
{
    if (rowCounter)
        rowCounter->store(r.height);
    CFcSemaphoreHolder hold(gDiskBandLock);
    // The pass can see the count reach zero before this procedure has returned, so it still has to
    // join before it changes or frees the record.
    --*r.running;
}

}  // namespace

// The workers all walk the same pixels in the same order, and the claims divide the work. No fixed
// share is assigned, so a slow pixel holds up one worker while the others pass it by.
void DiskRenderWorker(void* record)
{
    SDiskTraceThreadData& r = *static_cast<SDiskTraceThreadData*>(record);
    SPixelJob job;
    job.parm = r.parm;
    job.cameraOrigin = r.cameraOrigin;
    job.width = r.width;
    job.height = r.height;
    job.raysPerPixel = r.raysPerPixel;
    job.threadIndex = r.threadIndex;
    job.image = r.image;
    job.options = (r.dither ? kRenderDither : 0u) | (r.gamma ? kRenderPostGamma : 0u);
    for (int32_t y = 0; y < r.height; ++y) {
        r.column.store(0);
        for (int32_t x = 0; x < r.width; ++x) {
            // Tested before each pixel, so a stopped worker finishes at most the pixel it is
            // tracing. This way out must lower the running count too, or the pass would go on
            // polling.
            if (r.stop.load(std::memory_order_relaxed)) {
                DiskWorkerLeaves(r, nullptr);
                return;
            }
            {
                // Test and mark happen under one hold of the lock; otherwise two workers could
                // both find the pixel free and trace it twice.
                CFcSemaphoreHolder hold(gDiskBandLock);
                std::atomic_ref<uint32_t> pixel = DiskPixel(*r.image, x, y);
                const uint32_t old = pixel.load(std::memory_order_relaxed);
                if (old & (kPixelSampled | kDiskPixelTaken))
                    continue;
                pixel.store(old | kDiskPixelTaken, std::memory_order_relaxed);
            }
            // Traced with the lock released, since this is the long part and the workers would
            // otherwise take turns.
            C3dObject* hit = SampleImagePixel(job, x, y);
            // Taken again because the statistics and the marking of the object in the pixel are
            // shared between workers.
            CFcSemaphoreHolder hold(gDiskBandLock);
            if (hit)
                MarkObjectInPixel(*r.parm, *r.image, nullptr, hit, x, y);
            ++r.parm->statistics.samplesDone;
            // Counts the pixels this worker sampled in the row, not its x position: if two workers
            // share a row of 8 evenly, each ends at 4.
            ++r.column;
        }
        ++r.row;
    }
    DiskWorkerLeaves(r, &r.row);
}

void DiskAntialiasWorker(void* record)
{
    SDiskTraceThreadData& r = *static_cast<SDiskTraceThreadData*>(record);
    const bool threaded = GetProcessorCount() > 1;
    for (int32_t y = 0; y < r.height; ++y) {
        r.aaColumn.store(0);
        for (int32_t x = 0; x < r.width; ++x) {
            if (r.stop.load(std::memory_order_relaxed)) {
                DiskWorkerLeaves(r, nullptr);
                return;
            }
            {
                CFcSemaphoreHolder hold(gDiskBandLock);
                // A word that still carries the render claim is passed over and is not counted as
                // examined.
                if (DiskPixel(*r.image, x, y).load(std::memory_order_relaxed) & kDiskPixelTaken)
                    continue;
                // One claim per pixel, row after row: x = 5, y = 2 at width 100 gives 205. The
                // operands are widened before multiplying, so a large image does not overflow 32
                // bits.
                std::atomic<uint8_t>& claim = r.aaClaims[size_t(y) * size_t(r.width) + size_t(x)];
                if (claim.load(std::memory_order_relaxed))
                    continue;
                claim.store(1, std::memory_order_relaxed);
            }
            // The two forms take image and parameters in opposite order, and both take the row
            // before the column, unlike SampleImagePixel.
            if (threaded)
                AntialiasPixelMT(*r.image, *r.parm, *r.aaImage, nullptr, nullptr, r.cameraOrigin, y, x, r.dither,
                                 r.gamma, r.threadIndex);
            else
                AntialiasPixelST(*r.parm, *r.image, *r.aaImage, nullptr, nullptr, r.cameraOrigin, y, x, r.dither,
                                 r.gamma);
            ++r.aaColumn;
            // Written by this worker alone and summed by the pass for its progress, so it needs no
            // lock.
            r.examined.fetch_add(1, std::memory_order_relaxed);
        }
        ++r.aaRow;
    }
    DiskWorkerLeaves(r, &r.aaRow);
}

namespace {

// The disk workers of one pass; their threads are always waited for before the records go.
class CDiskWorkers {
public:
    // Covers the early returns of the pass: threads still running are stopped and waited for
    // before the records they point to are freed.
    ~CDiskWorkers() { Stop(); }

    // Only fills the records; no thread starts here, so a failed allocation leaves nothing to
    // stop. Each record is allocated on its own, which keeps its address fixed while the vector
    // grows. The parameters and the work image are kept by pointer and must outlive the workers.
    bool Create(uint32_t count, C3dRaytraceParm& parm, const CPixelNavigator& work, const C3dVector& eye)
    {
        const uint32_t options = parm.settings ? parm.settings->options : 0;
        try {
            for (uint32_t i = 0; i < count; ++i) {
                auto r = std::make_unique<SDiskTraceThreadData>();
                r->parm = &parm;
                r->threadIndex = int32_t(i);
                r->raysPerPixel = C3dRaytraceParm::RaysPerPixel(parm);
                r->width = work.TotalX();
                r->height = work.TotalY();
                r->cameraOrigin = eye;
                r->image = &work;
                r->dither = (options & kRenderDither) ? 1 : 0;
                r->gamma = (options & kRenderPostGamma) ? 1 : 0;
                r->running = &running;
                records.push_back(std::move(r));
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Hands every worker's record to a thread of the render's pool; false when no thread could
    // be had.
    bool Start(CFcThread::Procedure procedure)
    {
        slots_.clear();
        try {
            // Reserved before the first thread starts, so that push_back below cannot throw and
            // lose the slot of a running worker.
            slots_.reserve(records.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        CRenderThreadPool& pool = CRenderThreadPool::Shared();
        const CFcThread::Priority priority = RenderWorkerPriority();
        for (auto& r : records) {
            // Cleared for each phase, since the same records serve rendering and antialiasing.
            r->stop.store(0);
            {
                CFcSemaphoreHolder hold(gDiskBandLock);
                // Raised before the hand-over; a quick worker could otherwise lower the count
                // first, and the pass could read zero while work is still going on.
                ++running;
            }
            CRenderThreadPool::CSlot* slot = pool.Run(procedure, r.get(), priority);
            // Takes back the count for a worker that never started and tries the rest. Fewer
            // workers still cover the whole image, because each one walks every pixel: with 3
            // slots for 8 records, those 3 do it all.
            if (!slot) {
                CFcSemaphoreHolder hold(gDiskBandLock);
                --running;
                continue;
            }
            slots_.push_back(slot);
        }
        return !slots_.empty();
    }
    // Sets all the flags before waiting for anyone, so the workers wind down together. Must not be
    // called with gDiskBandLock held, because a leaving worker needs that lock. A second call
    // finds no slots and waits for nothing.
    void Stop()
    {
        for (auto& r : records)
            r->stop.store(1);
        Join();
    }
    // Waits until every procedure handed out has returned.
    void Join()
    {
        for (CRenderThreadPool::CSlot* slot : slots_)
            slot->Wait();
        // From here on no worker uses the records, and the pass may change them and start another
        // phase.
        slots_.clear();
    }
    bool Running()
    {
        CFcSemaphoreHolder hold(gDiskBandLock);
        return running > 0;
    }

    std::vector<std::unique_ptr<SDiskTraceThreadData>> records;
    std::atomic<int32_t> running{0};

private:
    std::vector<CRenderThreadPool::CSlot*> slots_;
};

}  // namespace

// Progress is measured in pixels of the total. With antialiasing, rendering covers the first 40
// percent and refining the next 50; without it, rendering covers 90. The row hand-over takes the
// last 10 in both cases.
int32_t RenderToDiskThreaded(const CPixelNavigator& work, C3dRaytraceParm& parm, SImageExportRecord& record,
                             bool rotated, CImageExportTarget& target)
{
    SaveWindowTitle();
    const int32_t width = work.TotalX(), height = work.TotalY();
    // Widened before the multiplication, so the product of a large image does not overflow.
    const double total = double(width) * height;
    parm.statistics = SRenderStatistics();
    C3dVector eye, corner;
    ComputeViewOrigin(parm, eye, corner);
    SelectFilter(parm);
    CollectEnclosingObjectsMT(parm, eye);
    const bool antialias = parm.settings && (parm.settings->options & kRenderAntialias);
    // Returns after SaveWindowTitle go through here, so that the title is restored whatever the
    // result.
    const auto finish = [](int32_t result) {
        RestoreWindowTitle();
        return result;
    };
    const auto showPercent = [](int32_t percent) {
        percent = std::clamp(percent, 0, 100);
        // The title is redrawn only when the whole percent changes.
        if (percent != gRenderPercent) {
            gRenderPercent = percent;
            ShowPercentInTitle(false);
        }
    };
    // The progress report; a non-zero answer (a confirmed cancel) stops the workers.
    const auto report = [&](CDiskWorkers& workers, double value, int32_t row, int32_t column) {
        const int32_t percent = int32_t(value * 100.0 / total);
        char text[128];
        std::snprintf(text, sizeof text, "%ld%% complete (row:%ld, col:%ld)", long(percent), long(row),
                      long(column));
        showPercent(percent);
        int32_t answer;
        {
            CFcSemaphoreHolder hold(gDiskBandLock);  // no claims while the user decides
            answer = target.ShowProgress(text, value, total);
        }
        // The lock has been released by now, which Stop depends on. When a non-zero answer is
        // returned, the workers have already been joined.
        if (answer != 0)
            workers.Stop();
        return answer;
    };

    CDiskWorkers workers;
    // Each worker's index selects per-thread data such as its working stack, so the number of
    // workers is capped at kThreadStacks.
    if (!workers.Create(std::min<uint32_t>(RenderThreadCount(), C3dRaytraceParm::kThreadStacks), parm, work, eye) ||
        !workers.Start(DiskRenderWorker))
        return finish(kErrOutOfMemory);
    CTimer progressTimer;
    progressTimer.RememberTicks();
    const double renderShare = antialias ? 0.4 : 0.9;
    while (workers.Running()) {
        CFcThread::sleep(kRenderPollMilliseconds);
        if (progressTimer.DeltaTicks() >= kDiskProgressTicks) {
            // Row and column in the report are those of the first worker, as a sign of progress;
            // the percentage comes from the count of all workers.
            const SDiskTraceThreadData& first = *workers.records.front();
            uint32_t done;
            {
                CFcSemaphoreHolder hold(gDiskBandLock);
                done = parm.statistics.samplesDone;
            }
            // For a 200 x 100 image with antialiasing, 10000 samples give 10000 * 0.4 = 4000 of
            // 20000, or 20 percent.
            if (const int32_t answer = report(workers, done * renderShare, first.row.load(), first.column.load()))
                return finish(answer);
            progressTimer.RememberTicks();
        }
    }
    // A running count of zero does not yet mean that the procedures have returned.
    workers.Join();

    // Declared after workers and so destroyed before it. A return during the second phase
    // therefore needs the threads joined already, which report does when the answer is non-zero.
    std::unique_ptr<CImage> aaImage;
    std::unique_ptr<CPixelNavigator> aaNav;
    std::unique_ptr<std::atomic<uint8_t>[]> aaClaims;
    if (antialias) {
        if (!MakeWorkImage(width, height, aaImage, aaNav) || !aaImage->SetIVsA(0))
            return finish(kErrOutOfMemory);
        try {
            // The array form of make_unique value-initialises the elements, so every claim starts
            // at 0, meaning free.
            aaClaims = std::make_unique<std::atomic<uint8_t>[]>(size_t(width) * size_t(height));
        } catch (const std::bad_alloc&) {
            return finish(kErrOutOfMemory);
        }
        // These fields are not atomic as pointers, so they are set between Join and the next
        // Start, while no worker reads them.
        for (auto& r : workers.records) {
            r->aaImage = aaNav.get();
            r->aaClaims = aaClaims.get();
            r->aaColumn = 0;
            r->aaRow = 0;
        }
        if (!workers.Start(DiskAntialiasWorker))
            return finish(kErrOutOfMemory);
        while (workers.Running()) {
            CFcThread::sleep(kRenderPollMilliseconds);
            if (progressTimer.DeltaTicks() >= kDiskProgressTicks) {
                double refined = 0;
                for (const auto& r : workers.records)
                    refined += r->examined.load(std::memory_order_relaxed);
                const SDiskTraceThreadData& first = *workers.records.front();
                // Runs from 40 to 90 percent: with 10000 of 20000 pixels examined, 5000 + 8000 =
                // 13000, or 65 percent.
                if (const int32_t answer = report(workers, refined * 0.5 + total * 0.4, first.aaRow.load(),
                                                  first.aaColumn.load()))
                    return finish(answer);
                progressTimer.RememberTicks();
            }
        }
        workers.Join();
        FoldThreadStatistics(parm);
    }
    parm.MarkRenderComplete();

    // The hand-over. Rotated output takes its rows from the image's columns, the rightmost
    // column first, top to bottom.
    const CPixelNavigator& source = antialias ? *aaNav : work;
    SFloatColorBuffer* floats = parm.raster ? parm.raster->floatBuffer : nullptr;
    // Float rows are handed over only if the buffer has exactly the output's shape, which for
    // rotated output means the rotated one.
    const bool floatRows = floats && floats->pixels && floats->width == record.rowLength &&
                           floats->height == record.rowCount;
    std::vector<uint32_t> column;
    if (rotated) {
        try {
            column.resize(size_t(height));
        } catch (const std::bad_alloc&) {
            return finish(kErrOutOfMemory);
        }
    }
    const int32_t rows = rotated ? width : height;
    for (int32_t k = 0; k < rows; ++k) {
        if (rotated) {
            // In an image 4 wide and 3 high, output row 0 is column x = 3 with y from 0 to 2, and
            // output row 3 is column x = 0. The buffer is refilled for each row, so the target can
            // use rowPixels only until ExportRow returns.
            for (int32_t y = 0; y < height; ++y)
                column[size_t(y)] = uint32_t(*source.AtAbs(width - 1 - k, y));
            record.rowPixels = column.data();
        } else {
            record.rowPixels = reinterpret_cast<const uint32_t*>(source.AtAbs(0, k));
        }
        // The float row follows rowsHanded, which is not reset here; the record must arrive with 0
        // for float and pixel rows to match.
        record.rowFloats = floatRows ? FloatPixelAddress(*floats, 0, record.rowsHanded) : nullptr;
        if (const int32_t result = target.ExportRow(record); result != kNoErr)
            return finish(result);
        ++record.rowsHanded;
        if (progressTimer.DeltaTicks() >= kDiskProgressTicks) {
            const double value = (0.9 + 0.1 * (record.rowsHanded + 1) / rows) * total;
            char text[128];
            // Integer arithmetic: 100 of 400 rows gives 90 + 1000 / 400 = 92.
            const int32_t percent = 90 + 10 * record.rowsHanded / rows;
            std::snprintf(text, sizeof text, "%ld%% complete (row:%ld, col:%ld)", long(percent), long(k), 0L);
            showPercent(percent);
            // No lock is needed around this report, since the workers were joined before the
            // hand-over began.
            if (const int32_t answer = target.ShowProgress(text, value, total))
                return finish(answer);
            progressTimer.RememberTicks();
        }
    }
    return finish(kNoErr);
}

namespace {

// The sub-pixel offsets of the strip pass's seven extra samples.
constexpr double kStripSampleOffsets[7][2] = {{0.5, 0.0},  {0.25, 0.25}, {0.75, 0.25}, {0.0, 0.5},
                                              {0.5, 0.5}, {0.25, 0.75}, {0.75, 0.75}};
// Passed to PixelsDiffer; a pixel that does not differ from its neighbours by this measure keeps
// its single sample.
constexpr int32_t kStripTolerance = 15;

// The strip is a window of two rows: row 0 holds the output row waiting to be handed over, row 1
// the one just rendered. After each hand-over row 1 is copied up and the window moves on by one.
int32_t RenderToDiskStrip(C3dRaytraceParm& parm, const CPixelNavigator& strip, SImageExportRecord& record,
                          CImageExportTarget& target, bool rotated)
{
    const int32_t length = record.rowLength, rows = record.rowCount;
    // Checked before the title is saved, so this return has nothing to restore. Two strip rows are
    // required even for an image of one row.
    if (length <= 0 || rows <= 0 || strip.TotalX() < length || strip.TotalY() < 2)
        return kErrOutOfMemory;
    SaveWindowTitle();
    const auto finish = [](int32_t result) {
        RestoreWindowTitle();
        return result;
    };
    // The image the output rows come from.
    const int32_t width = rotated ? rows : length, height = rotated ? length : rows;
    const SPixelSize size{width, height};
    const uint32_t options = parm.settings ? parm.settings->options : 0;
    const bool dither = (options & kRenderDither) != 0, gamma = (options & kRenderPostGamma) != 0;
    const bool antialias = (options & kRenderAntialias) != 0;
    const bool threaded = GetProcessorCount() > 1;  // thread index 0 of the thread-indexed forms
    const int32_t raysPerPixel = C3dRaytraceParm::RaysPerPixel(parm);
    C3dVector eye, corner;
    ComputeViewOrigin(parm, eye, corner);
    SelectFilter(parm);
    if (threaded)
        CollectEnclosingObjectsMT(parm, eye);
    else
        CollectEnclosingObjectsST(parm, eye);
    SFloatColorBuffer* floats = parm.raster ? parm.raster->floatBuffer : nullptr;
    const bool floatRows = floats && floats->pixels && floats->width == length && floats->height == rows;
    // Output pixel i of output row k lies at image pixel (x, y).
    const auto imageX = [&](int32_t i, int32_t k) { return rotated ? width - 1 - k : i; };
    const auto imageY = [&](int32_t i, int32_t k) { return rotated ? i : k; };
    const double total = double(length) * rows;
    CTimer progressTimer;
    progressTimer.RememberTicks();

    const auto renderRow = [&](int32_t k, int32_t stripRow) {
        for (int32_t i = 0; i < length; ++i) {
            const int32_t x = imageX(i, k), y = imageY(i, k);
            C3dColor colour;
            C3dObject* picked = nullptr;
            if (threaded)
                RenderPixelMT(size, colour, &picked, parm, eye, x, y, raysPerPixel, 0);
            else
                RenderPixelST(colour, &picked, parm, eye, size, x, y, raysPerPixel);
            // Applied before the colour is packed, so the stored word already holds the corrected
            // value that antialiasing reads back.
            if (gamma)
                ApplyPostGamma(colour);
            uint32_t word = kPixelSampled;
            StoreSampleColor(colour, x, y, dither, word, nullptr);
            int32_t index = 0;
            // The index goes into bits 24 to 29: index 5 becomes 0x05000000. Only its low six bits
            // fit, so 70 is stored as 6. With no object or no index the bits are left alone.
            if (picked && AssignRenderIndex(picked, parm, index) == kNoErr && index > 0)
                word |= uint32_t(index & 0x3F) << 24;
            strip.AtAbs(i, stripRow)->Set(word);
            ++parm.statistics.samplesDone;
        }
    };
    const auto antialiasRow = [&](int32_t k) {
        // Stops one short of the end, as each test reads the pixel to the right. Going left to
        // right, a pixel is overwritten only after its own test and is not read as a neighbour
        // afterwards, so the tests compare first samples with first samples.
        for (int32_t i = 0; i + 1 < length; ++i) {
            CImVector* pixel = strip.AtAbs(i, 0);
            const uint32_t P = uint32_t(*pixel);
            if (!PixelsDiffer(P, uint32_t(*strip.AtAbs(i + 1, 0)), uint32_t(*strip.AtAbs(i, 1)),
                              uint32_t(*strip.AtAbs(i + 1, 1)), kStripTolerance)) {
                pixel->Set(P | kDiskPixelTaken);
                continue;
            }
            const int32_t x = imageX(i, k), y = imageY(i, k);
            // The stored pixel counts as the first of eight samples, so only seven more rays are
            // traced. It is read back from its bytes and already includes the gamma step, which is
            // why the new samples get theirs before being added.
            double r = (P >> 16 & 0xFF) / 255.0, g = (P >> 8 & 0xFF) / 255.0, b = (P & 0xFF) / 255.0;
            for (const auto& offset : kStripSampleOffsets) {
                URayRoom room;
                SRay& ray = room.ray;
                TracePrimaryRay(ray, parm, eye, size, x + offset[0], y + offset[1], -1, 0, threaded);
                if (gamma)
                    ApplyPostGamma(ray.color);
                r += ray.color.r;
                g += ray.color.g;
                b += ray.color.b;
            }
            // Keeps the top byte, with its flags and render index, and rebuilds only the colour.
            uint32_t word = P & 0xFF000000u;
            if (dither) {
                StoreSampleColor(C3dColor(float(r * 0.125), float(g * 0.125), float(b * 0.125)), x, y, true, word,
                                 nullptr);
            } else {
                // The factor is 255 / 8, averaging and scaling in one step: a sum of 8 gives 255,
                // and a sum of 4 gives 127.5, cut to 127. The clamp catches sums from colours
                // brighter than 1.
                const auto byteOf = [](double c) { return uint32_t(std::clamp(int32_t(c * 31.875), 0, 255)); };
                word |= byteOf(r) << 16 | byteOf(g) << 8 | byteOf(b);
            }
            pixel->Set(word | kDiskPixelTaken);
            ++parm.statistics.pixelsAntialiased;
        }
    };
    const auto handOver = [&]() {
        // Strip row 0 is reused for the next row, so the target can read the pixels only until
        // ExportRow returns.
        record.rowPixels = reinterpret_cast<const uint32_t*>(strip.AtAbs(0, 0));
        record.rowFloats = floatRows ? FloatPixelAddress(*floats, 0, record.rowsHanded) : nullptr;
        const int32_t result = target.ExportRow(record);
        if (result == kNoErr)
            ++record.rowsHanded;
        return result;
    };

    // Fills the window's first row; the loop then renders row k, refines and hands over row k - 1.
    renderRow(0, 0);
    for (int32_t k = 1; k < rows; ++k) {
        renderRow(k, 1);
        if (antialias)
            antialiasRow(k - 1);
        if (const int32_t result = handOver(); result != kNoErr)
            return finish(result);
        // Must follow the hand-over, which still reads row 0. The copied row has not been refined
        // yet, as the next round's comparison expects.
        for (int32_t i = 0; i < length; ++i)
            strip.AtAbs(i, 0)->Set(uint32_t(*strip.AtAbs(i, 1)));
        if (progressTimer.DeltaTicks() >= kDiskProgressTicks) {
            // Counts rendered rows, one more than were handed over: with k = 24 and 50 rows, 25
            // rows are done, which is 50 percent.
            const double done = double(k + 1) * length;
            const int32_t percent = int32_t(done / total * 100.0);
            char text[128];
            std::snprintf(text, sizeof text, "%ld%% complete (row:%ld, col:%ld)", long(percent), long(k),
                          long(length));
            if (percent != gRenderPercent) {
                gRenderPercent = percent;
                ShowPercentInTitle(false);
            }
            if (const int32_t answer = target.ShowProgress(text, done, total))
                return finish(answer);
            progressTimer.RememberTicks();
        }
    }
    // The last row has no row below to compare with, so it goes out as rendered. For an image of
    // one row the loop does not run and this is the only hand-over.
    return finish(handOver());
}

}  // namespace

int32_t RenderToDiskRows(C3dRaytraceParm& parm, const CPixelNavigator& strip, SImageExportRecord& record,
                         CImageExportTarget& target)
{
    return RenderToDiskStrip(parm, strip, record, target, false);
}

int32_t RenderToDiskRowsRotated(C3dRaytraceParm& parm, const CPixelNavigator& strip, SImageExportRecord& record,
                                CImageExportTarget& target)
{
    return RenderToDiskStrip(parm, strip, record, target, true);
}
