// The terrain mesh builder on a 1025 x 1025 grid of rolling hills, cut at a fifth of the range:
//   grid N        seconds for the lattice walk at N points a row (cut cells included), triangles
//   adaptive      seconds for the 5 x 5 start lattice refined by 3000 insertions
// Medians of five runs.

#include "plugins/terrainsaver/TerrainMesh.h"

#include "bench/BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int32_t kSide = 1025;

}  // namespace

int main()
{
    std::vector<uint16_t> grid(size_t(kSide) * kSide);
    for (int32_t z = 0; z < kSide; ++z)
        for (int32_t x = 0; x < kSide; ++x)
            grid[size_t(z) * kSide + size_t(x)] = uint16_t(std::clamp(
                30000.0 + 18000.0 * std::sin(x * 0.013) * std::cos(z * 0.011) + 5000.0 * std::sin(x * 0.071 + z * 0.053),
                0.0, 65535.0));
    for (int32_t points : {257, 513, 1024}) {
        std::vector<double> times;
        size_t triangles = 0;
        for (int i = 0; i < 5; ++i) {
            CTerrainMesh mesh;
            mesh.Init(nullptr, grid.data(), kSide, kSide);
            mesh.SetRange(0.2f, 1.0f);
            mesh.SetResolution(points);
            times.push_back(BenchSeconds([&] { mesh.BuildArrays(); }));
            triangles = mesh.indices.size() / 3;
        }
        std::printf("grid %d        %.4f s  %zu triangles\n", points, BenchMedian(times), triangles);
    }
    std::vector<double> times;
    int32_t vertices = 0;
    for (int i = 0; i < 5; ++i) {
        CTerrainMesh mesh;
        mesh.Init(nullptr, grid.data(), kSide, kSide);
        mesh.SetRange(0.0f, 1.0f);
        times.push_back(BenchSeconds([&] { mesh.SwitchToAdaptive(5, 5); }));
        vertices = mesh.VertexCount();
    }
    std::printf("adaptive        %.4f s  %d vertices\n", BenchMedian(times), vertices);
    return 0;
}
