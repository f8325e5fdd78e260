// Adaptive refinement of a 1024 x 1024 height grid to 100,000 vertices, as the terrain export runs
// it (a 33 x 33 seed grid, a cost that scans each face for its largest height error, a history
// recording every split), beside the peer: the same points inserted in the same order into a
// plain incremental Delaunay triangulation (CGAL), which does no costing and keeps no history.
//   refine       seconds for the refinement, vertices per second
//   delaunay     seconds for the peer's insertions
//   ratio        refine / delaunay

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/HeapTriang.h"

#ifdef MESHREFINE_WITH_CGAL
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int kSide = 1024;
constexpr int kTargetVertices = 100000;

struct HeightGrid {
    std::vector<float> h = std::vector<float>(size_t(kSide) * kSide);
    HeightGrid()
    {
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                h[size_t(y) * kSide + x] = float(40.0 * std::sin(x * 0.013) * std::cos(y * 0.011) +
                                                 12.0 * std::sin(x * 0.071 + y * 0.053) +
                                                 3.0 * std::sin(x * 0.31) * std::sin(y * 0.27));
    }
    float At(int x, int y) const { return h[size_t(y) * kSide + x]; }
};

struct ErrorCost {
    yqk::HeapTriang* triang;
    const HeightGrid* grid;

    // The largest error of the face's plane against the samples inside it; the sample is the
    // candidate.
    static float Cost(yqk::DuFace* f, void* data)
    {
        auto* self = static_cast<ErrorCost*>(data);
        const int32_t* p[3];
        for (int k = 0; k < 3; ++k)
            p[k] = self->triang->Coordinates(f->v[k]);
        const double x0 = p[0][0], y0 = p[0][1], x1 = p[1][0], y1 = p[1][1], x2 = p[2][0], y2 = p[2][1];
        const double det = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        if (det <= 0)
            return 0.0f;
        const double h0 = self->grid->At(p[0][0], p[0][1]), h1 = self->grid->At(p[1][0], p[1][1]),
                     h2 = self->grid->At(p[2][0], p[2][1]);
        const int minX = int(std::fmin(x0, std::fmin(x1, x2))), maxX = int(std::fmax(x0, std::fmax(x1, x2)));
        const int minY = int(std::fmin(y0, std::fmin(y1, y2))), maxY = int(std::fmax(y0, std::fmax(y1, y2)));
        float worst = 0.0f;
        int wx = 0, wy = 0;
        for (int y = minY; y <= maxY; ++y) {
            for (int x = minX; x <= maxX; ++x) {
                const double a = ((x1 - x) * (y2 - y) - (x2 - x) * (y1 - y)) / det;
                const double b = ((x2 - x) * (y0 - y) - (x0 - x) * (y2 - y)) / det;
                const double c = 1.0 - a - b;
                if (a <= 0 || b <= 0 || c <= 0)
                    continue;  // strictly inside only: a vertex is never inserted twice
                const float e = float(std::fabs(self->grid->At(x, y) - (a * h0 + b * h1 + c * h2)));
                if (e > worst) {
                    worst = e;
                    wx = x;
                    wy = y;
                }
            }
        }
        int32_t* candidate = self->triang->Candidate(f);
        candidate[0] = wx;
        candidate[1] = wy;
        return worst;
    }
};

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

int main()
{
    const HeightGrid grid;
    std::vector<std::pair<int, int>> points;
    double refineSeconds = 0.0;
    int vertices = 0;
    int levels = 0;
    {
        yqk::HeapTriang triang;
        ErrorCost cost{&triang, &grid};
        triang.SetCost(ErrorCost::Cost, &cost);
        triang.InitGrid(kSide, kSide, 33, 33);
        const double start = Seconds();
        triang.CostAll();
        auto* history = new yqk::DuHistory(&triang, true, true);
        while (triang.VertexCount() < kTargetVertices) {
            yqk::DuVertex* v = triang.RefineStep(true);
            if (!v)
                break;
            const int32_t* xy = triang.Coordinates(v);
            points.emplace_back(xy[0], xy[1]);
        }
        refineSeconds = Seconds() - start;
        vertices = triang.VertexCount();
        levels = history->GetLevel();
    }
    printf("refine   grid %dx%d to %d vertices (%d splits): %.3f s, %.0f vertices/s\n", kSide, kSide, vertices, levels,
           refineSeconds, levels / refineSeconds);
#ifdef MESHREFINE_WITH_CGAL
    using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
    CGAL::Delaunay_triangulation_2<Kernel> delaunay;
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        CGAL::Delaunay_triangulation_2<Kernel> d;
        const double start = Seconds();
        for (int y = 0; y < 33; ++y)
            for (int x = 0; x < 33; ++x)
                d.insert(Kernel::Point_2((kSide - 1) * x / 32, (kSide - 1) * y / 32));
        for (const auto& [x, y] : points)
            d.insert(Kernel::Point_2(x, y));
        const double s = Seconds() - start;
        best = s < best ? s : best;
    }
    printf("delaunay same %zu points in the same order: %.3f s (best of 3)\n", points.size() + 33 * 33, best);
    printf("ratio    refine / delaunay: %.2f\n", refineSeconds / best);
#else
    printf("delaunay peer not built (CGAL not found)\n");
#endif
    return 0;
}
