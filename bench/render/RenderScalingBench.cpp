// Scaling of the threaded progressive render: a scene of 400 spheres on a ground plane, found
// through the grid optimizer, rendered at 1920 x 1080 with one sample per pixel on 1, 2, 4 and
// all render threads (at most 8). Each count renders the whole progressive sequence (blocks of
// 16 down to 1, with their fills) and, separately, the one full-resolution pass a render
// started with Shift makes. The thread counts take turns, one frame each, for a number of
// rounds (default 5): a slow stretch of a shared machine then falls on every count alike
// instead of on one of them. Each count's best frame counts, and beside it the median over
// the rounds of the speed-up within a round.
//
//   render_scaling_bench [width height] [--rounds R]
//   render_scaling_bench --threads N [--single] [--frames F]
//       renders F frames (default 3) on N threads back to back and prints the seconds and the
//       best frame: one process per thread count, for timing whole processes against each other,
//       and the reference's timing rule (its best of three traces, one process a count).
//   render_scaling_bench --trace [--frames F] [--single]
//       renders F frames (default 20) on 1, 2, 4 and all threads and prints, per frame, where
//       the wall time went: from the call to each worker's first ray, each worker's busy time,
//       how far apart the workers finish, and from the last ray to the call's return.
//   --below-normal (with any of the above) runs the render workers below normal priority
//       instead of at the caller's.

#include <sys/resource.h>
#include <unistd.h>
#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/render/RenderThreadPool.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"

namespace {

// A scene object of the benchmark: its own ray test and the colour of its hits.
class CBenchObject : public C3dObject {
public:
    explicit CBenchObject(uint32_t type) : type_(type) {}
    uint32_t TypeCode() const override { return type_; }
    const char* ResourceTypeName() const override { return "CBenchObject"; }
    C3dObject* CreatorCallback() const override { return nullptr; }
    const SBoundingBox& WorldBounds() override { return box; }
    bool IntersectNearest(SRay& ray) override { return Nearest(ray); }
    bool IntersectNearestMT(SRay& ray) override { return Nearest(ray); }
    bool IsInside(const C3dVector&) override { return false; }
    bool IsInsideMT(const C3dVector&, int32_t) override { return false; }
    virtual bool Nearest(SRay& ray) const = 0;
    virtual C3dColor Shade(const SRay& ray) const = 0;

    SBoundingBox box;

private:
    uint32_t type_;
};

class CBenchSphere : public CBenchObject {
public:
    CBenchSphere(const C3dVector& c, double r, const C3dColor& colour)
        : CBenchObject(FourCC("sphr")), centre(c), radius(r), tint(colour)
    {
        box = SBoundingBox{{c.x - r, c.y - r, c.z - r}, {c.x + r, c.y + r, c.z + r}};
    }
    bool Nearest(SRay& ray) const override
    {
        const double ox = ray.origin.x - centre.x, oy = ray.origin.y - centre.y, oz = ray.origin.z - centre.z;
        const C3dVector& d = ray.direction;
        const double b = ox * d.x + oy * d.y + oz * d.z;
        const double c = ox * ox + oy * oy + oz * oz - radius * radius;
        const double disc = b * b - c;
        if (disc < 0)
            return false;
        const double s = std::sqrt(disc);
        for (double t : {-b - s, -b + s}) {
            if (t > ray.nearLimit && t <= ray.farLimit) {
                ray.hitDistance = t;
                ray.hitObject = const_cast<CBenchSphere*>(this);
                return true;
            }
        }
        return false;
    }
    C3dColor Shade(const SRay& ray) const override
    {
        const double t = ray.hitDistance;
        const double nx = (ray.origin.x + t * ray.direction.x - centre.x) / radius;
        const double ny = (ray.origin.y + t * ray.direction.y - centre.y) / radius;
        const double nz = (ray.origin.z + t * ray.direction.z - centre.z) / radius;
        const double light = std::max(0.0, 0.48 * nx + 0.8 * ny - 0.36 * nz);
        const float k = float(0.15 + 0.85 * light);
        return C3dColor(tint.r * k, tint.g * k, tint.b * k);
    }

    C3dVector centre;
    double radius;
    C3dColor tint;
};

class CBenchPlane : public CBenchObject {
public:
    CBenchPlane() : CBenchObject(FourCC("plan")) { box = SBoundingBox{{-1e6, -1e-3, -1e6}, {1e6, 1e-3, 1e6}}; }
    bool IsUnbounded() const override { return true; }
    bool Nearest(SRay& ray) const override
    {
        if (ray.direction.y == 0)
            return false;
        const double t = -ray.origin.y / ray.direction.y;
        if (!(t > ray.nearLimit && t <= ray.farLimit))
            return false;
        ray.hitDistance = t;
        ray.hitObject = const_cast<CBenchPlane*>(this);
        return true;
    }
    C3dColor Shade(const SRay& ray) const override
    {
        const double x = ray.origin.x + ray.hitDistance * ray.direction.x;
        const double z = ray.origin.z + ray.hitDistance * ray.direction.z;
        const bool odd = (int64_t(std::floor(x)) + int64_t(std::floor(z))) & 1;
        return odd ? C3dColor(0.8f, 0.8f, 0.8f) : C3dColor(0.3f, 0.3f, 0.3f);
    }
};

// With --trace, each render thread's first and last ray (time-stamp counter) and its ray count,
// in a record of its own claimed on the thread's first ray of the frame.
struct alignas(64) SWorkerTrace {
    uint64_t first = 0;
    uint64_t last = 0;
    uint64_t rays = 0;
};
constexpr uint32_t kTraceSlots = 64;
SWorkerTrace gTraces[kTraceSlots];
std::atomic<uint32_t> gTraceUsed{0};
std::atomic<uint32_t> gTraceFrame{0};  // 0: not tracing
thread_local uint32_t tTraceFrame = 0;
thread_local SWorkerTrace* tTrace = nullptr;

void TraceRay()
{
    const uint32_t frame = gTraceFrame.load(std::memory_order_relaxed);
    if (frame == 0)
        return;
    const uint64_t now = __rdtsc();
    if (tTraceFrame != frame) {
        tTraceFrame = frame;
        const uint32_t slot = gTraceUsed.fetch_add(1);
        tTrace = slot < kTraceSlots ? &gTraces[slot] : nullptr;
        if (tTrace)
            *tTrace = SWorkerTrace{now, now, 0};
    }
    if (tTrace) {
        tTrace->last = now;
        ++tTrace->rays;
    }
}

// The shading of the benchmark: the nearest hit through the grid, its object's colour, or the
// sky's blue.
void BenchShading(SRay& ray)
{
    TraceRay();
    FindNearestHitMT(ray);
    if (auto* object = static_cast<CBenchObject*>(ray.hitObject))
        ray.color = object->Shade(ray);
    else
        ray.color = C3dColor(0.4f, 0.6f, 0.9f);
}

// Processor seconds of the whole process so far (user and system, every thread).
double ProcessCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + 1e-6 * double(use.ru_utime.tv_usec + use.ru_stime.tv_usec);
}

struct SRenderTime {
    double wall = 1e30;  // seconds of the best run
    double cpu = 0.0;    // processor seconds of that run, all threads
};

SRenderTime RenderSeconds(C3dRaytraceParm& parm, C3dRasterParm& raster, const CiRect& rect, uint32_t threads,
                          bool progressive, int runs = 3)
{
    gDefaultRenderThreadCount = threads;
    SRenderTime best;
    for (int run = 0; run < runs; ++run) {
        parm.ResetProgress();
        raster.ClearMarks(rect);
        parm.statistics = SRenderStatistics();
        const double cpuStart = ProcessCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const int32_t result = RenderImageThreaded(parm, nullptr, progressive, rect, rect, rect);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = ProcessCpuSeconds() - cpuStart;
        if (result != 0 || parm.statistics.samplesDone != uint32_t(rect.Width() * rect.Height())) {
            std::fprintf(stderr, "render failed: %d, %u samples\n", int(result), parm.statistics.samplesDone);
            std::exit(1);
        }
        if (s < best.wall)
            best = SRenderTime{s, cpu};
    }
    return best;
}

// Renders frames on each thread count with the per-worker trace on and prints, in
// milliseconds, the median over the frames of the call's wall time, the least of them, and the
// median of: the start (call to the first worker's first ray and to the last worker's first
// ray), the workers' mean busy time (first to last ray), the spread of their finishes (first to
// last worker's last ray) and the end (last ray to the call's return).
void TraceFrames(C3dRaytraceParm& parm, C3dRasterParm& raster, const CiRect& rect, const std::vector<uint32_t>& counts,
                 bool progressive, int frames)
{
    std::printf("%s, median of %d frames, ms\n", progressive ? "progressive" : "single pass", frames);
    std::printf("threads   wall  best wall  start first/last  busy mean  finish spread    end  cpu/thread\n");
    for (uint32_t n : counts) {
        gDefaultRenderThreadCount = n;
        std::vector<double> wall, firstIn, lastIn, busy, spread, end, cpu;
        for (int f = 0; f < frames; ++f) {
            parm.ResetProgress();
            raster.ClearMarks(rect);
            parm.statistics = SRenderStatistics();
            gTraceUsed = 0;
            gTraceFrame.fetch_add(1);
            const double cpuStart = ProcessCpuSeconds();
            const auto t0 = std::chrono::steady_clock::now();
            const uint64_t c0 = __rdtsc();
            (void)RenderImageThreaded(parm, nullptr, progressive, rect, rect, rect);
            const uint64_t c1 = __rdtsc();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            cpu.push_back((ProcessCpuSeconds() - cpuStart) / n * 1e3);
            const double msPerTick = s * 1e3 / double(c1 - c0);
            const uint32_t used = std::min(gTraceUsed.load(), kTraceSlots);
            uint64_t minFirst = UINT64_MAX, maxFirst = 0, minLast = UINT64_MAX, maxLast = 0;
            double busySum = 0;
            for (uint32_t i = 0; i < used; ++i) {
                const SWorkerTrace& t = gTraces[i];
                minFirst = std::min(minFirst, t.first);
                maxFirst = std::max(maxFirst, t.first);
                minLast = std::min(minLast, t.last);
                maxLast = std::max(maxLast, t.last);
                busySum += double(t.last - t.first);
            }
            wall.push_back(s * 1e3);
            firstIn.push_back(double(minFirst - c0) * msPerTick);
            lastIn.push_back(double(maxFirst - c0) * msPerTick);
            busy.push_back(busySum / std::max<uint32_t>(used, 1) * msPerTick);
            spread.push_back(double(maxLast - minLast) * msPerTick);
            end.push_back(double(c1 - maxLast) * msPerTick);
        }
        gTraceFrame = 0;
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        std::printf("%7u %6.2f  %9.2f  %6.2f / %6.2f  %9.2f  %13.2f %6.2f  %10.2f\n", n, median(wall),
                    *std::min_element(wall.begin(), wall.end()), median(firstIn), median(lastIn), median(busy),
                    median(spread), median(end), median(cpu));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    int32_t width = 1920, height = 1080;
    int32_t onlyThreads = 0, frames = 3, rounds = 5;
    bool single = false, trace = false, framesGiven = false;
    std::vector<int32_t> sizes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--threads" && i + 1 < argc)
            onlyThreads = std::atoi(argv[++i]);
        else if (a == "--frames" && i + 1 < argc) {
            frames = std::max(1, std::atoi(argv[++i]));
            framesGiven = true;
        }
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--single")
            single = true;
        else if (a == "--trace")
            trace = true;
        else if (a == "--below-normal")
            SetRenderWorkerPriority(CFcThread::kBelowNormal);
        else
            sizes.push_back(std::atoi(argv[i]));
    }
    if (sizes.size() == 2) {
        width = sizes[0];
        height = sizes[1];
    }
    CHeadlessAppl appl("render bench");
    char scratchFolder[] = "/tmp/render_bench_XXXXXX";
    if (!mkdtemp(scratchFolder)) {
        std::fprintf(stderr, "no scratch folder\n");
        return 1;
    }
    const std::string scratchPath = std::string(scratchFolder) + "/scratch.tmp";
    CFileSp scratch(scratchPath.c_str());
    if (!appl.CreateEnvironments(nullptr, nullptr, &scratch)) {
        std::fprintf(stderr, "no scratch environment\n");
        return 1;
    }

    C3dRaytraceParm parm(1, 0, FourCC("grid"));
    SRenderSettings settings;
    parm.settings = &settings;
    // The view grid of a camera at (0, 5, -30) looking down +z, filled as a render fills it: a
    // 16:9 image sees 2 atan(0.8) across (the lens takes 0.8 of the view angle).
    C3dViewgrid view;
    {
        C3dCamera* camera = nullptr;
        if (CreateCamera(camera, nullptr) != 0 || !camera ||
            camera->PlaceAtWorldPosition(C3dVector(0, 5, -30), false, false) != 0) {
            std::fprintf(stderr, "no camera\n");
            return 1;
        }
        camera->viewAngle = 2.0 * std::atan(0.8) / 0.8;
        FillViewgrid(view, *camera, width, height);
        DisposeObject(camera);
    }
    parm.SetEnvironment(nullptr, &view);

    std::vector<std::unique_ptr<CBenchObject>> objects;
    objects.push_back(std::make_unique<CBenchPlane>());
    for (int i = 0; i < 20; ++i)
        for (int j = 0; j < 20; ++j) {
            const C3dColor tint(0.3f + 0.035f * i, 0.3f + 0.035f * j, 0.9f - 0.03f * (i + j) / 2);
            objects.push_back(std::make_unique<CBenchSphere>(C3dVector(-20.0 + 2.1 * i, 0.8, 2.1 * j), 0.8, tint));
        }
    CAbstractOptimizer* grid = parm.Optimizer();
    if (!grid || !grid->Reset() || !grid->Reserve(uint32_t(objects.size()))) {
        std::fprintf(stderr, "no grid\n");
        return 1;
    }
    for (auto& o : objects)
        (void)grid->AddObject(o.get());
    if (!grid->Build()) {
        std::fprintf(stderr, "grid not built\n");
        return 1;
    }
    gShadePrimaryRayMT = BenchShading;

    CImParms own;
    CImage image(CImCreation(appl.SpoolEnv(), uint32_t(width), uint32_t(height)), own);
    C3dRasterParm raster;
    raster.Init(&image, 0);
    parm.raster = &raster;
    const CiRect rect(0, 0, height, width);

    const uint32_t processors = GetProcessorCount();
    std::vector<uint32_t> counts = {1, 2, 4, processors};
    counts.erase(std::remove_if(counts.begin(), counts.end(), [processors](uint32_t n) { return n > processors; }),
                 counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    if (trace) {
        TraceFrames(parm, raster, rect, counts, !single, frames == 3 && !framesGiven ? 20 : frames);
    } else if (onlyThreads > 0) {
        const auto start = std::chrono::steady_clock::now();
        double bestFrame = std::numeric_limits<double>::infinity();
        for (int f = 0; f < frames; ++f)
            bestFrame = std::min(bestFrame, RenderSeconds(parm, raster, rect, uint32_t(onlyThreads), !single, 1).wall);
        std::printf("%d frames on %d threads: %.3f s, best frame %.4f s\n", frames, onlyThreads,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), bestFrame);
    } else {
    std::printf("%d x %d, 1 sample per pixel, %zu objects, %u processors\n", width, height, objects.size(),
                processors);
    std::printf("%d rounds, the thread counts in turn; best frame of each count, and the median over the rounds\n"
                "of the speed-up within a round\n", rounds);
    for (bool progressive : {true, false}) {
        std::printf("%s\n", progressive ? "progressive passes 16..1 with fills" : "one full-resolution pass");
        std::printf("threads  seconds  Mpixel/s  speed-up  speed-up/threads  median speed-up/threads  cpu s  cpu s/thread\n");
        std::vector<SRenderTime> best(counts.size());
        std::vector<std::vector<double>> ratios(counts.size());
        for (int round = 0; round < rounds; ++round) {
            double one = 0.0;
            for (size_t c = 0; c < counts.size(); ++c) {
                const SRenderTime t = RenderSeconds(parm, raster, rect, counts[c], progressive, 1);
                if (t.wall < best[c].wall)
                    best[c] = t;
                if (counts[c] == 1)
                    one = t.wall;
                ratios[c].push_back(one / t.wall / counts[c]);
            }
        }
        for (size_t c = 0; c < counts.size(); ++c) {
            const uint32_t n = counts[c];
            const SRenderTime& t = best[c];
            const double speedUp = best[0].wall / t.wall;
            std::sort(ratios[c].begin(), ratios[c].end());
            const size_t m = ratios[c].size();
            const double median = m % 2 ? ratios[c][m / 2] : 0.5 * (ratios[c][m / 2 - 1] + ratios[c][m / 2]);
            std::printf("%7u  %7.3f  %8.2f  %8.2f  %16.2f  %23.2f  %5.3f  %12.3f\n", n, t.wall,
                        width * height / t.wall / 1e6, speedUp, speedUp / n, median, t.cpu, t.cpu / n);
        }
    }
    }
    parm.raster = nullptr;
    appl.DestroyEnvironments();
    std::remove(scratchPath.c_str());
    rmdir(scratchFolder);
    return 0;
}
