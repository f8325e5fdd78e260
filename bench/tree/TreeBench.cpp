// Trees: the time to grow the tree of a new tree (the defaults, a fixed seed), and the ray
// throughput of that tree through its grid walk: one ray per pixel of a 960 x 720 view that
// frames the tree, on 1 thread and on all cores (at most the 8 render threads), the best of 3
// runs. Prints milliseconds per generation, Mrays/s and the hit count (the same for every thread
// count).
//
//   tree_bench [--runs r]

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/tree/3dTree.h"

namespace {

// The view is 4:3. Pixel offsets are divided by the height on both axes, so u runs from about
// -0.666 to 0.666 and v from about 0.499 down to -0.499.
constexpr int kTreeBenchWidth = 960;
constexpr int kTreeBenchHeight = 720;

// Seconds on a monotonic clock with an arbitrary origin, so only the difference of two calls means
// anything.
double TreeBenchNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rays of the rows [first, last) of the view; the hits counted.
uint64_t TreeBenchTrace(C3dTree& tree, const SBoundingBox& b, int first, int last, int32_t thread, uint32_t idBase)
{
    const C3dVector centre(0.5 * (b.min.x + b.max.x), 0.5 * (b.min.y + b.max.y), 0.5 * (b.min.z + b.max.z));
    const double height = b.max.y - b.min.y, width = std::max(b.max.x - b.min.x, b.max.z - b.min.z);
    // World height of the view in the plane through the centre, with a 10% margin. The wider of
    // the x and z extents is scaled by 720/960 to compare it with the height: a box 2 high and 4
    // wide needs max(2, 3), so span is 3.3 and the view is 4.4 wide.
    const double span = 1.1 * std::max(height, width * kTreeBenchHeight / double(kTreeBenchWidth));
    const C3dVector eye(centre.x, centre.y, b.min.z - 2.5 * span);
    uint64_t hits = 0;
    uint32_t id = idBase;
    for (int y = first; y < last; ++y)
        for (int x = 0; x < kTreeBenchWidth; ++x) {
            const double u = (x + 0.5) / kTreeBenchHeight - 0.5 * kTreeBenchWidth / double(kTreeBenchHeight);
            const double v = 0.5 - (y + 0.5) / kTreeBenchHeight;
            C3dVector target(centre.x + u * span, centre.y + v * span, centre.z);
            C3dVector d = target - eye;
            d.Normalize();
            SRay ray;
            ray.origin = eye;
            ray.direction = d;
            ray.farLimit = ray.nearestLimit = 1e9;
            // Incremented before use, so a band takes the ids idBase + 1 up to idBase + its pixel
            // count.
            ray.id = ++id;
            ray.serial = 1;
            ray.threadIndex = thread < 0 ? 0 : thread;
            // A negative thread selects the single-threaded walk; otherwise the index also goes
            // into the ray for the MT walk.
            hits += thread < 0 ? tree.IntersectNearest(ray) : tree.IntersectNearestMT(ray);
        }
    return hits;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    // Stopping one short keeps argv[i + 1] valid, so a trailing "--runs" is ignored; a value that
    // isn't a number becomes 1 run.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--runs") == 0)
            runs = std::max(1, std::atoi(argv[i + 1]));
    if (!CMemPool::Initialize(0, 0, 1u << 30))
        return 1;
    {
        C3dTreeParms p;
        SetNewTreeParms(p);
        p.seed = 1234;
        C3dTree tree;
        double best = 1e30;
        for (int r = 0; r < 5 * runs; ++r) {
            const double t0 = TreeBenchNow();
            if (tree.Generate(&p) != 0)
                return 1;
            best = std::min(best, TreeBenchNow() - t0);
        }
        const C3dTreeData& data = *tree.TreeData();
        std::printf("generation: %.2f ms (best of %d), %d segments, %d leaves\n", best * 1e3, 5 * runs,
                    data.segmentCount, data.leafCount);
        C3dMaterial* wood = CreateMaterial();
        C3dMaterial* leaves = CreateMaterial();
        tree.SetMaterial(wood);
        (void)tree.SetMeshMaterial(leaves);
        const SBoundingBox b = data.bounds;
        // hardware_concurrency may return 0, which becomes 1; 16 cores become 8. With a result of
        // 1, the loop below measures the single-threaded path twice.
        const uint32_t cores = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
        const double rays = double(kTreeBenchWidth) * kTreeBenchHeight;
        uint32_t idBase = 0;
        for (uint32_t threads : {1u, cores}) {
            double bestTime = 1e30;
            uint64_t hits = 0;
            for (int r = 0; r < runs; ++r) {
                std::atomic<uint64_t> total{0};
                const double t0 = TreeBenchNow();
                if (threads == 1) {
                    total = TreeBenchTrace(tree, b, 0, kTreeBenchHeight, -1, idBase);
                } else {
                    std::vector<std::thread> pool;
                    for (uint32_t t = 0; t < threads; ++t)
                        pool.emplace_back([&, t] {
                            // The end of band t uses the same formula as the start of band t + 1,
                            // so the bands cover all rows without gap or overlap even when 720
                            // doesn't divide evenly: 7 threads start at rows 0, 102, 205 and so
                            // on.
                            const int first = int(kTreeBenchHeight * t / threads);
                            const int last = int(kTreeBenchHeight * (t + 1) / threads);
                            // Each worker adds its count once, at its end. The id offset of 960
                            // per earlier row keeps the bands' ids disjoint.
                            total += TreeBenchTrace(tree, b, first, last, int32_t(t), idBase + uint32_t(first) * kTreeBenchWidth);
                        });
                    for (std::thread& th : pool)
                        th.join();
                }
                // The multi-threaded time includes starting and joining the threads.
                bestTime = std::min(bestTime, TreeBenchNow() - t0);
                hits = total;
                // Moves past the 691200 ids just used, so the next run's rays get new ids while
                // serial stays 1. It changes only after the join, as the workers read it by
                // reference.
                idBase += uint32_t(rays) + 16;
            }
            std::printf("trace, %u thread%s: %.3f Mrays/s, %llu hits of %.0f rays\n", threads, threads == 1 ? "" : "s",
                        rays / bestTime * 1e-6, (unsigned long long)hits, rays);
        }
    }
    // The block above has closed, so the tree is destroyed before the pool goes.
    CMemPool::Terminate();
    return 0;
}
