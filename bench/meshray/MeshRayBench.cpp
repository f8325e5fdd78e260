// Ray throughput of a triangle mesh: the reference terrain of n x n quads as one triangle-mesh
// object, one primary ray per pixel of a 1920 x 1080 image and one sun shadow ray per primary hit,
// traced through the scene's grid optimizer and the mesh's ray tests on 1 thread and on all cores
// (at most the 8 render threads). Prints the build time, primary, shadow and total Mrays/s, the
// checksum of the reference (hits, the sum of the hit triangles' ids, occluded shadow rays), the
// processor time of the build and of the tracing threads, and how busy the tracing threads were
// (their processor time over threads x trace time: below 1 where the host ran other work on
// their processors, or where they waited).
//
//   mesh_ray_bench [n ...] [--threads t ...] [--runs r] [--tree-hash] [--packets] [--own-scenes]
//   (default: 512 2048, threads 1 and all cores, the best of 3 runs; --tree-hash prints a hash of
//   the box tree's shape, which tells whether two builds made the same tree; --packets traces
//   the camera rays of each 4 x 2 block of a tile's pixels together, and their shadow rays
//   likewise, through the batched entry: the checksums stay those of the single rays;
//   --own-scenes also traces each thread count with every thread in a mesh and scene grid of its
//   own, built alike, which tells whether the threads slow each other through what they write
//   in the shared ones; up to n 1024, as the copies take a mesh's memory each).

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "RayReferenceScene.h"
#include "fulcrum/core/MemPool.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/scene/RaySetup.h"

namespace {

struct SMeshBenchRun {
    double seconds = 1e30;
    double cpuSeconds = 0.0;  // processor time of the tracing threads
    uint64_t hits = 0;
    uint64_t occluded = 0;
    uint32_t primSum = 0;
    uint64_t hitBits = 0;  // sum of MeshBenchHitBits over the primary hits
};

// Per-thread tallies on their own cache lines.
struct alignas(64) SMeshBenchTally {
    double cpuSeconds = 0.0;
    uint64_t hits = 0;
    uint64_t occluded = 0;
    uint32_t primSum = 0;
    uint64_t hitBits = 0;
};

// The next tile to trace, alone on its cache line: taking a tile writes it, and a line it shared
// with what the threads read for every ray (the camera, the limits) would move between their
// caches at every tile.
struct alignas(64) SMeshBenchTileCounter {
    std::atomic<int32_t> next{0};
};

double MeshBenchThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

// A hash of a primary hit's pixel, distance, point and normal, bit for bit; summed over all hits
// it tells whether two builds hit exactly alike, whatever the order the threads took the tiles in.
uint64_t MeshBenchHitBits(uint64_t pixel, const SRay& ray)
{
    const double values[7] = {ray.hitDistance,         ray.hit.worldPoint.x,  ray.hit.worldPoint.y,
                              ray.hit.worldPoint.z,    ray.hit.worldNormal.x, ray.hit.worldNormal.y,
                              ray.hit.worldNormal.z};
    return raybench::HitBits(pixel, values, 7);
}

// Thread th traces through scenes[th % sceneCount].
SMeshBenchRun TraceImage(CAbstractOptimizer* const* scenes, size_t sceneCount, int32_t threads, int32_t width,
                         int32_t height, bool packets)
{
    const raybench::SCamera camera(width, height);
    const raybench::SFloat3 sunF = raybench::SunDirection();
    const C3dVector sun(sunF.x, sunF.y, sunF.z);
    const C3dVector eye(camera.eye.x, camera.eye.y, camera.eye.z);
    const double eps = 1e-4 * std::sqrt(2000.0 * 2000.0 * 2 + 200.0 * 200.0);
    const C3dColor white(1.0f, 1.0f, 1.0f);
    const SRayLimits limits{0.0, 1e30};
    const int32_t tilesX = (width + 15) / 16, tiles = tilesX * ((height + 15) / 16);
    std::vector<raybench::SFloat3> columns(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        columns[size_t(x)] = camera.ColumnTerm(x + 0.5f, width);
    SMeshBenchTileCounter nextTile;
    std::vector<SMeshBenchTally> tallies(static_cast<size_t>(threads));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int32_t th = 0; th < threads; ++th)
        pool.emplace_back([&, th] {
            SMeshBenchTally mine;
            CAbstractOptimizer& scene = *scenes[size_t(th) % sceneCount];
            const double cpuStart = MeshBenchThreadCpuSeconds();
            SRay ray, shadow;
            SRay lanes[SRayPacket::kLanes], shadows[SRayPacket::kLanes];
            // The shadow ray of a camera ray's hit, and the hit's tallies.
            const auto shadowOf = [&](const SRay& hit, SRay& to, uint64_t pixel) {
                ++mine.hits;
                const C3dVector& p = hit.hit.worldPoint;
                mine.primSum += uint32_t(C3dTriangleMesh::HitFace(hit));
                mine.hitBits += MeshBenchHitBits(pixel, hit);
                C3dVector nrm = hit.hit.worldNormal;
                if (C3dVector::Dot(nrm, hit.direction) > 0)
                    nrm = C3dVector(-nrm.x, -nrm.y, -nrm.z);
                const C3dVector from(p.x + eps * nrm.x, p.y + eps * nrm.y, p.z + eps * nrm.z);
                InitRayMT(from, sun, to, nullptr, white, white, limits, nullptr, nullptr, -1, th);
                to.mode = 1;
                to.shadow = 1;
                to.distanceOnly = 1;  // only whether the light is blocked is read
            };
            for (int32_t tile; (tile = nextTile.next.fetch_add(1)) < tiles;) {
                const int32_t x0 = tile % tilesX * 16, y0 = tile / tilesX * 16;
                for (int32_t y = y0; y < std::min(y0 + 16, height); ++y) {
                    const raybench::SFloat3 row = camera.RowTerm(y + 0.5f, height);
                    if (packets) {
                        // Blocks of 4 x 2 pixels, the two rows taken at the even one.
                        if ((y - y0) % 2 != 0)
                            continue;
                        const raybench::SFloat3 rows[2] = {row, camera.RowTerm(y + 1.5f, height)};
                        const int32_t x1 = std::min(x0 + 16, width);
                        for (int32_t xs = x0; xs < x1; xs += 4) {
                            SRayPacket packet, shadowPacket;
                            uint64_t pixels[SRayPacket::kLanes];
                            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                                const int32_t x = xs + int32_t(k % 4), yy = y + int32_t(k / 4);
                                if (x >= x1 || yy >= height)
                                    continue;
                                const raybench::SFloat3 d = camera.Direction(columns[size_t(x)], rows[k / 4]);
                                SRay& r = lanes[packet.count];
                                InitRayMT(eye, C3dVector(d.x, d.y, d.z), r, nullptr, white, white, limits, nullptr,
                                          nullptr, -1, th);
                                r.mode = 1;
                                pixels[packet.count] = uint64_t(yy) * uint64_t(width) + uint64_t(x);
                                packet.lanes[packet.count++] = &r;
                            }
                            const uint32_t hit = scene.NearestHitPacketMT(packet);
                            for (uint32_t k = 0; k < packet.count; ++k) {
                                if (!(hit >> k & 1u))
                                    continue;
                                SRay& to = shadows[shadowPacket.count];
                                shadowOf(lanes[k], to, pixels[k]);
                                shadowPacket.lanes[shadowPacket.count++] = &to;
                            }
                            if (shadowPacket.count != 0)
                                mine.occluded += uint64_t(__builtin_popcount(scene.NearestHitPacketMT(shadowPacket)));
                        }
                        continue;
                    }
                    for (int32_t x = x0; x < std::min(x0 + 16, width); ++x) {
                        const raybench::SFloat3 d = camera.Direction(columns[size_t(x)], row);
                        InitRayMT(eye, C3dVector(d.x, d.y, d.z), ray, nullptr, white, white, limits, nullptr, nullptr,
                                  -1, th);
                        ray.mode = 1;
                        if (!scene.NearestHitMT(ray))
                            continue;
                        shadowOf(ray, shadow, uint64_t(y) * uint64_t(width) + uint64_t(x));
                        if (scene.NearestHitMT(shadow))
                            ++mine.occluded;
                    }
                }
            }
            mine.cpuSeconds = MeshBenchThreadCpuSeconds() - cpuStart;
            tallies[size_t(th)] = mine;
        });
    SMeshBenchRun run;
    for (int32_t th = 0; th < threads; ++th) {
        pool[size_t(th)].join();
        run.hits += tallies[size_t(th)].hits;
        run.occluded += tallies[size_t(th)].occluded;
        run.primSum += tallies[size_t(th)].primSum;
        run.hitBits += tallies[size_t(th)].hitBits;
        run.cpuSeconds += tallies[size_t(th)].cpuSeconds;
    }
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return run;
}

// Processor seconds of the whole process so far (all threads, user and system).
double MeshBenchProcessCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// The terrain as one triangle mesh, vertices rounded to floats as the reference stores them, and
// its face table (the box tree; the grid waits for a first reader, which the trace is not).
std::unique_ptr<C3dTriangleMesh> MakeTerrainMesh(int32_t n, double& buildSeconds, double& buildCpuSeconds)
{
    auto mesh = std::make_unique<C3dTriangleMesh>();
    const int32_t w = n + 1;
    {
        // The heights go before the mesh's tables are built, as the reference's do.
        const std::vector<double> h = raybench::TerrainHeights(n);
        mesh->vertices.resize(size_t(w) * size_t(w));
        for (int32_t j = 0; j < w; ++j)
            for (int32_t i = 0; i < w; ++i)
                mesh->vertices[size_t(j) * size_t(w) + size_t(i)] =
                    C3dVector(float(-1000 + 2000.0 * i / n), float(h[size_t(j) * size_t(w) + size_t(i)]),
                              float(-1000 + 2000.0 * j / n));
    }
    mesh->faces.resize(size_t(n) * size_t(n) * 2);
    for (int32_t j = 0; j < n; ++j)
        for (int32_t i = 0; i < n; ++i) {
            const int32_t a = j * w + i, b = a + 1, c = a + w, d = c + 1;
            SMeshFace* f = &mesh->faces[2 * (size_t(j) * size_t(n) + size_t(i))];
            f[0].vertex[0] = a, f[0].vertex[1] = c, f[0].vertex[2] = d;
            f[1].vertex[0] = a, f[1].vertex[1] = d, f[1].vertex[2] = b;
        }
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = MeshBenchProcessCpuSeconds();
    mesh->ComputeBounds();
    if (mesh->RecomputeFlatNormals(false) != 0 || mesh->RebuildFaceTable() != 0)
        return nullptr;
    buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    buildCpuSeconds = MeshBenchProcessCpuSeconds() - cpuStart;
    return mesh;
}

// A hash of the box tree's shape, walked from the root in child order: every child's box, whether
// it is a node, and a leaf's faces. Equal for two builds of the same tree, whatever slots the
// build's threads gave the nodes.
// The nodes reached from the root, and how many of their children are leaves or nodes.
struct SMeshBenchTreeShape {
    uint64_t nodes = 0;
    uint64_t leaves = 0;
    uint64_t inner = 0;
};

uint64_t MeshBenchTreeHash(const C3dTriangleMesh& mesh, SMeshBenchTreeShape& shape)
{
    const SMeshTreeNode* nodes = mesh.BoxTreeNodes();
    if (!nodes)
        return 0;
    const CMeshTable<uint32_t>& faces = mesh.BoxTreeFaces();
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    std::vector<uint32_t> stack{0};
    while (!stack.empty()) {
        const SMeshTreeNode& nd = nodes[stack.back()];
        stack.pop_back();
        ++shape.nodes;
        for (int k = int(SMeshTreeNode::kWidth) - 1; k >= 0; --k) {
            shape.leaves += nd.Count(k) != 0;
            shape.inner += nd.Count(k) == 0 && nd.First(k) != 0;
            for (int axis = 0; axis < 3; ++axis) {
                uint32_t lo, hi;
                std::memcpy(&lo, &nd.lo[axis][k], sizeof lo);
                std::memcpy(&hi, &nd.hi[axis][k], sizeof hi);
                mix(lo);
                mix(hi);
            }
            mix(nd.Count(k));
            if (nd.Count(k) == 0 && nd.First(k) != 0)
                stack.push_back(nd.Inner(k));
            for (uint32_t i = 0; i < nd.Faces(k); ++i)
                mix(nd.LeafFace(k, i, faces.data()));
        }
    }
    return h;
}

// The scene grid over the mesh alone, with the mesh's matrices formed; null when it cannot be built.
std::unique_ptr<CAbstractOptimizer> MakeMeshScene(C3dTriangleMesh& mesh)
{
    std::unique_ptr<CAbstractOptimizer> scene(CreateOptimizer(FourCC("grid")));
    if (!scene || !scene->Reset() || !scene->Reserve(1) || !scene->AddObject(&mesh) || !scene->Build())
        return nullptr;
    (void)mesh.GetWorldMatrix();
    (void)mesh.GetInverseWorldMatrix();
    return scene;
}

long MeshBenchPeakResidentKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    CMemPool::Initialize(0, 0, 1u << 30);
    std::vector<int32_t> sides, threadCounts;
    int32_t runCount = 3;
    bool readingThreads = false, treeHash = false, packets = false, wantOwnScenes = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--tree-hash") == 0) {
            treeHash = true;
            continue;
        }
        if (std::strcmp(argv[i], "--packets") == 0) {
            packets = true;
            continue;
        }
        if (std::strcmp(argv[i], "--own-scenes") == 0) {
            wantOwnScenes = true;
            continue;
        }
        if (std::strcmp(argv[i], "--threads") == 0) {
            readingThreads = true;
            continue;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runCount = std::clamp(std::atoi(argv[++i]), 1, 3);
            continue;
        }
        (readingThreads ? threadCounts : sides).push_back(std::atoi(argv[i]));
    }
    if (sides.empty())
        sides = {512, 2048};
    const int32_t cores = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, kRenderThreadSlots));
    if (threadCounts.empty())
        threadCounts = {1, cores};
    const int32_t width = 1920, height = 1080;
    for (int32_t n : sides) {
        if (n < 1) {
            std::printf("terrain side %d: nothing to trace\n", n);
            continue;
        }
        double meshBuild = 0.0, meshBuildCpu = 0.0;
        std::unique_ptr<C3dTriangleMesh> mesh = MakeTerrainMesh(n, meshBuild, meshBuildCpu);
        if (!mesh) {
            std::printf("terrain %d: the mesh cannot be built\n", n);
            return 1;
        }
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<CAbstractOptimizer> scene = MakeMeshScene(*mesh);
        if (!scene) {
            std::printf("terrain %d: the scene grid cannot be built\n", n);
            return 1;
        }
        const double sceneBuild = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("terrain %d: triangles %zu, box tree nodes %u, build_s %.4f (face table, grid and tree %.4f, "
                    "scene grid %.4f) mesh_build_cpu_s %.4f\n",
                    n, mesh->faces.size(), mesh->BoxTreeNodeCount(), meshBuild + sceneBuild, meshBuild, sceneBuild,
                    meshBuildCpu);
        if (treeHash) {
            SMeshBenchTreeShape shape;
            const uint64_t hash = MeshBenchTreeHash(*mesh, shape);
            std::printf("terrain %d: tree_hash %016llx nodes %llu leaf_children %llu node_children %llu\n", n,
                        (unsigned long long)hash, (unsigned long long)shape.nodes, (unsigned long long)shape.leaves,
                        (unsigned long long)shape.inner);
        }
        // With --own-scenes, a mesh and scene grid for each thread beyond the first.
        std::vector<std::unique_ptr<C3dTriangleMesh>> ownMeshes;
        std::vector<std::unique_ptr<CAbstractOptimizer>> ownGrids;
        std::vector<CAbstractOptimizer*> ownScenes{scene.get()};
        if (wantOwnScenes && n > 1024)
            std::printf("terrain %d: no scenes of their own for the threads above n 1024\n", n);
        else if (wantOwnScenes)
            for (int32_t threads : threadCounts)
                while (int32_t(ownScenes.size()) < std::min(threads, int32_t(kRenderThreadSlots))) {
                    double unusedSeconds = 0.0, unusedCpu = 0.0;
                    ownMeshes.push_back(MakeTerrainMesh(n, unusedSeconds, unusedCpu));
                    ownGrids.push_back(ownMeshes.back() ? MakeMeshScene(*ownMeshes.back()) : nullptr);
                    if (!ownGrids.back()) {
                        std::printf("terrain %d: a thread's own scene cannot be built\n", n);
                        return 1;
                    }
                    ownScenes.push_back(ownGrids.back().get());
                }
        CAbstractOptimizer* const shared = scene.get();
        for (int32_t threads : threadCounts) {
            if (threads < 1 || uint32_t(threads) > kRenderThreadSlots)
                continue;
            // The shared scene and the threads' own in turn, run for run.
            const bool own = ownScenes.size() > 1;
            SMeshBenchRun best, bestOwn;
            for (int32_t k = 0; k < runCount; ++k) {
                const SMeshBenchRun r = TraceImage(&shared, 1, threads, width, height, packets);
                if (r.seconds < best.seconds)
                    best = r;
                if (!own)
                    continue;
                const SMeshBenchRun o = TraceImage(ownScenes.data(), ownScenes.size(), threads, width, height, packets);
                if (o.seconds < bestOwn.seconds)
                    bestOwn = o;
            }
            const double primary = double(width) * height;
            if (own)
                std::printf("terrain %d threads %d own_scenes: trace_s %.4f total_Mrays %.3f checksum hits=%llu "
                            "primsum=%u occluded=%llu hitbits=%016llx cpu_ns_per_ray %.1f\n",
                            n, threads, bestOwn.seconds, (primary + double(bestOwn.hits)) / bestOwn.seconds * 1e-6,
                            (unsigned long long)bestOwn.hits, bestOwn.primSum, (unsigned long long)bestOwn.occluded,
                            (unsigned long long)bestOwn.hitBits,
                            bestOwn.cpuSeconds * 1e9 / (primary + double(bestOwn.hits)));
            std::printf("terrain %d threads %d: trace_s %.4f (best of %d) primary_Mrays %.3f shadow_Mrays "
                        "%.3f total_Mrays %.3f checksum hits=%llu primsum=%u occluded=%llu hitbits=%016llx cpu_s %.3f cpu_ns_per_ray "
                        "%.1f busy %.2f\n",
                        n, threads, best.seconds, runCount, primary / best.seconds * 1e-6,
                        double(best.hits) / best.seconds * 1e-6, (primary + double(best.hits)) / best.seconds * 1e-6,
                        (unsigned long long)best.hits, best.primSum, (unsigned long long)best.occluded,
                        (unsigned long long)best.hitBits,
                        best.cpuSeconds, best.cpuSeconds * 1e9 / (primary + double(best.hits)),
                        best.cpuSeconds / (double(threads) * best.seconds));
            std::fflush(stdout);
        }
        std::printf("terrain %d: peak resident %ld kB\n", n, MeshBenchPeakResidentKb());
    }
    return 0;
}
