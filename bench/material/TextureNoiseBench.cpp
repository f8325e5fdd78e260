// Throughput of the procedural textures' noise over 4 million points, one thread: lattice value
// noise (double precision) and its 8-octave sum through the default noise mode, the fractal
// engine's gradient noise as texture noise type 28 (single precision inside) and its 8-octave
// sum, and a full component evaluation; beside the peer library's 8-octave Perlin noise on the
// same points. Allocations during the timed loops are counted and must stay 0.

#include "fulcrum/core/Random.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/NoiseModes.h"
#include "quarn/material/NoiseTypes.h"
#include "quarn/material/TextureInputs.h"
#include "quarn/material/CellularKernels.h"
#include "quarn/material/GradientKernels.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#if TEXTURE_BENCH_PEER
#include <libnoise/noise.h>
#endif

namespace {

std::atomic<uint64_t> gBenchAllocations{0};

constexpr size_t kPoints = 4u << 20;

struct SBenchResult {
    const char* key;
    const char* name;
    double seconds;
    double checksum;
    uint64_t allocations;
};

// The kernels named on the command line (all when none is named).
int gBenchArgc = 0;
char** gBenchArgv = nullptr;

bool BenchSelected(const char* key)
{
    if (gBenchArgc < 2)
        return true;
    for (int i = 1; i < gBenchArgc; ++i)
        if (std::strcmp(gBenchArgv[i], key) == 0)
            return true;
    return false;
}

template <class Body>
void TimeRun(std::vector<SBenchResult>& results, const char* key, const char* name, Body body)
{
    if (!BenchSelected(key))
        return;
    const uint64_t before = gBenchAllocations.load();
    const auto start = std::chrono::steady_clock::now();
    const double checksum = body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    results.push_back({key, name, elapsed.count(), checksum, gBenchAllocations.load() - before});
}

double TypeNoiseBench(void* userData, const double* p, int32_t selector, int32_t parameter)
{
    const SNoiseModeChoice mode = NoiseModeFunction(parameter << 8);
    double q[3] = {p[0], p[1], p[2]};
    return mode.mode(reinterpret_cast<NoiseFunction>(userData), q, selector, mode.octaves);
}

} // namespace

void* operator new(size_t size)
{
    ++gBenchAllocations;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

// Arguments name the kernels to run (lattice, lattice8, gradient, gradient8, component, peer8);
// without any, all run.
int main(int argc, char** argv)
{
    gBenchArgc = argc;
    gBenchArgv = argv;
    ResetNoiseState();
    BuildCellularTables();
    BuildGradientTables();
    std::vector<double> points(3 * kPoints);
    CRndSeed seed(42u);
    for (double& c : points)
        c = CRandom::real_(seed) * 100.0f - 50.0f;

    // One texture component: type 6 through the default mode with 7 further octaves (8 in all),
    // a linear filter, no displacement.
    STextureInputData data;
    data.componentCount = 1;
    data.components[0].filter = {7, 0, 1.0f, 0.0f};
    data.components[0].noise.noise = TypeNoiseBench;
    data.components[0].noise.userData = reinterpret_cast<void*>(NoiseTypeFunction(6));
    data.components[0].noise.parameter = 7;

    std::vector<SBenchResult> results;
    TimeRun(results, "lattice", "LatticeNoise 3D (double)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i)
            sum += LatticeNoise(&points[3 * i], 2);
        return sum;
    });
    TimeRun(results, "lattice8", "ModeHalving2, 8 octaves of LatticeNoise 3D (double)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i) {
            double p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
            sum += ModeHalving2(LatticeNoise, p, 2, 7);
        }
        return sum;
    });
    TimeRun(results, "gradient", "type 28 gradient noise 3D (float inside)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i)
            sum += EngineGradientNoise(&points[3 * i], 2);
        return sum;
    });
    TimeRun(results, "gradient8", "ModeHalving2, 8 octaves of type 28 (float inside)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i) {
            double p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
            sum += ModeHalving2(EngineGradientNoise, p, 2, 7);
        }
        return sum;
    });
    TimeRun(results, "component", "component: transform, 8-octave type 6, filter (double)", [&] {
        double sum = 0;
        STextureComponentResult r;
        for (size_t i = 0; i < kPoints; ++i) {
            TransformInputsMT(points[3 * i], points[3 * i + 1], points[3 * i + 2], data, 0);
            EvaluateComponentMT(0, data.components[0], r, 0);
            sum += r.value;
        }
        return sum;
    });
#if TEXTURE_BENCH_PEER
    noise::module::Perlin perlin;
    perlin.SetOctaveCount(8);
    perlin.SetNoiseQuality(noise::QUALITY_STD);
    TimeRun(results, "peer8", "peer Perlin, 8 octaves, standard quality (double)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i)
            sum += perlin.GetValue(points[3 * i], points[3 * i + 1], points[3 * i + 2]);
        return sum;
    });
#endif

    std::printf("%zu points, one thread\n", kPoints);
    std::printf("%-58s %9s %11s %7s\n", "kernel", "seconds", "million/s", "allocs");
    for (const SBenchResult& r : results)
        std::printf("%-58s %9.3f %11.2f %7llu   (checksum %.3f)\n", r.name, r.seconds,
                    double(kPoints) / r.seconds / 1e6, (unsigned long long)r.allocations, r.checksum);
#if TEXTURE_BENCH_PEER
    auto seconds = [&](const char* key) {
        for (const SBenchResult& r : results)
            if (std::strcmp(r.key, key) == 0)
                return r.seconds;
        return 0.0;
    };
    if (gBenchArgc < 2) {
        const double peer = seconds("peer8");
        std::printf("8-octave throughput, ours / peer: lattice %.2f, gradient %.2f, component %.2f\n",
                    peer / seconds("lattice8"), peer / seconds("gradient8"), peer / seconds("component"));
    }
#else
    std::printf("peer library not found: built without it\n");
#endif
    return 0;
}
