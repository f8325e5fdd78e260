// Throughput of the terrain gradient noise and its 8-octave fractal sum over 4 million points,
// one thread, beside the peer library's 8-octave Perlin noise on the same points.

#include "quarn/terrain/FractalFunction.h"
#include "quarn/terrain/FractalSums.h"
#include "quarn/material/GradientKernels.h"
#include "quarn/terrain/TextureEngine.h"

#include "fulcrum/core/Random.h"

#include <chrono>
#include <cstdio>
#include <vector>

#if TERRAIN_BENCH_PEER
#include <libnoise/noise.h>
#endif

namespace {

constexpr size_t kPoints = 4u << 20;

struct SBenchResult {
    const char* name;
    double seconds;
    double checksum;
};

template <class Body>
SBenchResult TimeRun(const char* name, Body body)
{
    const auto start = std::chrono::steady_clock::now();
    const double checksum = body();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {name, elapsed.count(), checksum};
}

} // namespace

int main()
{
    CTextureEngine engine;  // builds the noise and basis tables
    std::vector<float> points(3 * kPoints);
    std::vector<double> wide(3 * kPoints);
    CRndSeed seed(42u);
    for (size_t i = 0; i < points.size(); ++i) {
        points[i] = CRandom::real_(seed) * 100.0f - 50.0f;
        wide[i] = points[i];
    }
    const CFractal fbm(1, 8.0f, 1.0f, 2.0f);

    std::vector<SBenchResult> results;
    results.push_back(TimeRun("GradientNoise3D (float)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i)
            sum += GradientNoise3D(&points[3 * i]);
        return sum;
    }));
    results.push_back(TimeRun("GradientNoise2D (float)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i)
            sum += GradientNoise2D(&points[3 * i]);
        return sum;
    }));
    results.push_back(TimeRun("FractalSum2D, 8 octaves of GradientNoise2D (float)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i)
            sum += FractalSum2D(&points[3 * i], fbm);
        return sum;
    }));
    // The same 8-octave sum in 3D, for a like-for-like figure beside the peer's 3D noise.
    results.push_back(TimeRun("8 octaves of GradientNoise3D, weights 2^-i (float)", [&] {
        double sum = 0;
        for (size_t i = 0; i < kPoints; ++i) {
            float p[3] = {points[3 * i], points[3 * i + 1], points[3 * i + 2]};
            float octaveSum = 0.0f;
            for (int octave = 0; octave < 8; ++octave) {
                octaveSum += GradientNoise3D(p) * fbm.weights[octave];
                for (float& c : p)
                    c *= 2.0f;
            }
            sum += octaveSum;
        }
        return sum;
    }));
#if TERRAIN_BENCH_PEER
    for (int octaves : {8, 1}) {
        noise::module::Perlin perlin;
        perlin.SetOctaveCount(octaves);
        perlin.SetNoiseQuality(noise::QUALITY_STD);
        results.push_back(TimeRun(octaves == 8 ? "peer Perlin, 8 octaves, standard quality (double)"
                                               : "peer Perlin, 1 octave, standard quality (double)",
                                  [&] {
                                      double sum = 0;
                                      for (size_t i = 0; i < kPoints; ++i)
                                          sum += perlin.GetValue(wide[3 * i], wide[3 * i + 1], wide[3 * i + 2]);
                                      return sum;
                                  }));
    }
#endif

    std::printf("%zu points, one thread\n", kPoints);
    std::printf("%-55s %12s %14s\n", "kernel", "seconds", "million/s");
    for (const SBenchResult& r : results)
        std::printf("%-55s %12.3f %14.2f   (checksum %.3f)\n", r.name, r.seconds, double(kPoints) / r.seconds / 1e6,
                    r.checksum);
#if TERRAIN_BENCH_PEER
    std::printf("8-octave throughput, ours / peer: 2D sum %.2f, 3D sum %.2f\n", results[4].seconds / results[2].seconds,
                results[4].seconds / results[3].seconds);
#else
    std::printf("peer library not found: built without it\n");
#endif
    return 0;
}
