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
#include "quarn/render/FloatColorBuffer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/render/RenderEnvironment.h"
#include "quarn/render/RenderLoop.h"
#include "quarn/render/StartInside.h"

CFcSemaphore gDiskBandLock;

namespace {

constexpr uint32_t kDiskPixelTaken = 0x40000000u;
constexpr uint32_t kDiskProgressTicks = 31;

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
    --*r.running;
}

}  // namespace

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
            if (r.stop.load(std::memory_order_relaxed)) {
                DiskWorkerLeaves(r, nullptr);
                return;
            }
            {
                CFcSemaphoreHolder hold(gDiskBandLock);
                std::atomic_ref<uint32_t> pixel = DiskPixel(*r.image, x, y);
                const uint32_t old = pixel.load(std::memory_order_relaxed);
                if (old & (kPixelSampled | kDiskPixelTaken))
                    continue;
                pixel.store(old | kDiskPixelTaken, std::memory_order_relaxed);
            }
            C3dObject* hit = SampleImagePixel(job, x, y);
            CFcSemaphoreHolder hold(gDiskBandLock);
            if (hit)
                MarkObjectInPixel(*r.parm, *r.image, nullptr, hit, x, y);
            ++r.parm->statistics.samplesDone;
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
                if (DiskPixel(*r.image, x, y).load(std::memory_order_relaxed) & kDiskPixelTaken)
                    continue;
                std::atomic_ref<uint32_t> mark = DiskPixel(*r.aaImage, x, y);
                if (mark.load(std::memory_order_relaxed) & kPixelSampled)
                    continue;
                mark.store(kPixelSampled, std::memory_order_relaxed);
            }
            if (threaded)
                AntialiasPixelMT(*r.image, *r.parm, *r.aaImage, nullptr, nullptr, r.cameraOrigin, y, x, r.dither,
                                 r.gamma, r.threadIndex);
            else
                AntialiasPixelST(*r.parm, *r.image, *r.aaImage, nullptr, nullptr, r.cameraOrigin, y, x, r.dither,
                                 r.gamma);
            ++r.aaColumn;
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
    ~CDiskWorkers() { Stop(); }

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
    // Starts every worker on the procedure; false when no thread could be made.
    bool Start(CFcThread::Procedure procedure)
    {
        threads_.clear();
        for (auto& r : records) {
            r->stop.store(0);
            std::unique_ptr<CFcThread> thread;
            try {
                thread = std::make_unique<CFcThread>(procedure);
            } catch (const std::bad_alloc&) {
                continue;
            }
            {
                CFcSemaphoreHolder hold(gDiskBandLock);
                ++running;
            }
            thread->run(r.get(), CFcThread::kBelowNormal);
            threads_.push_back(std::move(thread));
        }
        return !threads_.empty();
    }
    void Stop()
    {
        for (auto& r : records)
            r->stop.store(1);
        Join();
    }
    void Join()
    {
        for (auto& thread : threads_)
            while (thread->isRunning())
                CFcThread::sleep(1);
        threads_.clear();
    }
    bool Running()
    {
        CFcSemaphoreHolder hold(gDiskBandLock);
        return running > 0;
    }

    std::vector<std::unique_ptr<SDiskTraceThreadData>> records;
    std::atomic<int32_t> running{0};

private:
    std::vector<std::unique_ptr<CFcThread>> threads_;
};

}  // namespace

int32_t RenderToDiskThreaded(const CPixelNavigator& work, C3dRaytraceParm& parm, SImageExportRecord& record,
                             bool rotated, CImageExportTarget& target)
{
    SaveWindowTitle();
    const int32_t width = work.TotalX(), height = work.TotalY();
    const double total = double(width) * height;
    parm.statistics = SRenderStatistics();
    C3dVector eye, corner;
    ComputeViewOrigin(parm, eye, corner);
    SelectFilter(parm);
    (void)CollectEnclosingObjectsMT(parm, eye);
    const bool antialias = parm.settings && (parm.settings->options & kRenderAntialias);
    const auto finish = [](int32_t result) {
        RestoreWindowTitle();
        return result;
    };
    const auto showPercent = [](int32_t percent) {
        percent = std::clamp(percent, 0, 100);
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
        if (answer != 0)
            workers.Stop();
        return answer;
    };

    CDiskWorkers workers;
    if (!workers.Create(std::min<uint32_t>(RenderThreadCount(), C3dRaytraceParm::kThreadStacks), parm, work, eye) ||
        !workers.Start(DiskRenderWorker))
        return finish(kErrOutOfMemory);
    CTimer progressTimer;
    progressTimer.RememberTicks();
    const double renderShare = antialias ? 0.4 : 0.9;
    while (workers.Running()) {
        CFcThread::sleep(kRenderPollMilliseconds);
        if (progressTimer.DeltaTicks() >= kDiskProgressTicks) {
            const SDiskTraceThreadData& first = *workers.records.front();
            uint32_t done;
            {
                CFcSemaphoreHolder hold(gDiskBandLock);
                done = parm.statistics.samplesDone;
            }
            if (const int32_t answer = report(workers, done * renderShare, first.row.load(), first.column.load()))
                return finish(answer);
            progressTimer.RememberTicks();
        }
    }
    workers.Join();

    std::unique_ptr<CImage> aaImage;
    std::unique_ptr<CPixelNavigator> aaNav;
    if (antialias) {
        try {
            CImParms own;
            aaImage = std::make_unique<CImage>(
                CImCreation(CAppl::appl_ ? CAppl::appl_->SpoolEnv() : nullptr, uint32_t(width), uint32_t(height)),
                own);
            aaNav = std::make_unique<CPixelNavigator>(aaImage.get(), nullptr, true, true);
        } catch (const std::bad_alloc&) {
            return finish(kErrOutOfMemory);
        }
        if (!aaImage->IsValid() || !aaNav->IsValid() || !aaImage->SetIVsA(0))
            return finish(kErrOutOfMemory);
        for (auto& r : workers.records) {
            r->aaImage = aaNav.get();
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
            for (int32_t y = 0; y < height; ++y)
                column[size_t(y)] = uint32_t(*source.AtAbs(width - 1 - k, y));
            record.rowPixels = column.data();
        } else {
            record.rowPixels = reinterpret_cast<const uint32_t*>(source.AtAbs(0, k));
        }
        record.rowFloats = floatRows ? FloatPixelAddress(*floats, 0, record.rowsHanded) : nullptr;
        if (const int32_t result = target.ExportRow(record); result != kNoErr)
            return finish(result);
        ++record.rowsHanded;
        if (progressTimer.DeltaTicks() >= kDiskProgressTicks) {
            const double value = (0.9 + 0.1 * (record.rowsHanded + 1) / rows) * total;
            char text[128];
            const int32_t percent = 90 + 10 * record.rowsHanded / rows;
            std::snprintf(text, sizeof text, "%ld%% complete (row:%ld, col:%ld)", long(percent), long(k), 0L);
            showPercent(percent);
            if (const int32_t answer = target.ShowProgress(text, value, total))
                return finish(answer);
            progressTimer.RememberTicks();
        }
    }
    return finish(kNoErr);
}
