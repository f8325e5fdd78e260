// Ray throughput of a terrain: one primary ray per pixel of a 1920 x 1080 image and one shadow
// ray per primary hit, on a value-noise terrain 2000 units wide and 200 high, traced through
// the terrain's own ray tests on 1 thread and on all cores. Terrain, camera and shadow rule
// are those of the ray-reference benchmark; the grid is n x n vertices (the reference: n + 1).
//
//   terrain_ray_bench [n ...] [--threads t ...] [--runs r] [--packets]
//       (default: 512 2048, 1 thread and all cores up to the 8 render threads, best of 3 runs;
//       --packets traces each 4 x 2 block of a tile's pixels as one packet, then the shadow rays of
//       the tile's hits eight at a time)

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "RayReferenceScene.h"
#include "fulcrum/core/MemPool.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Heights 0..200 of the reference terrain at vertex (i, j) of an n-vertex grid.
std::vector<double> BenchHeights(int32_t n)
{
    return raybench::TerrainHeights(n - 1);
}

long PeakResidentKb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Processor seconds the calling thread has used: unlike wall time, not stretched when other
// processes share the cores.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

struct SBenchRun {
    double seconds;
    double cpuSeconds;  // summed over the tracing threads
    uint64_t hits;
    uint64_t occluded;
    uint64_t hitBits;  // sum of TerrainBenchHitBits over the primary hits
};

// The hit hash of a primary hit: distance, point and both normals.
uint64_t TerrainBenchHitBits(uint64_t pixel, const SRay& ray)
{
    const double values[10] = {ray.hitDistance,         ray.hit.worldPoint.x,    ray.hit.worldPoint.y,
                               ray.hit.worldPoint.z,    ray.hit.worldNormal.x,   ray.hit.worldNormal.y,
                               ray.hit.worldNormal.z,   ray.hit.shadingNormal.x, ray.hit.shadingNormal.y,
                               ray.hit.shadingNormal.z};
    return raybench::HitBits(pixel, values, 10);
}

// The next tile to trace, alone on its cache line: taking a tile writes it, and a line it shared
// with what the threads read for every ray (the camera, the screen positions) would move between
// their caches at every tile.
struct alignas(64) STerrainBenchTileCounter {
    std::atomic<int32_t> next{0};
};

// shift: where the reference's origin lies in the terrain's world space.
SBenchRun TraceImage(C3dHeightField& terrain, int32_t threads, int32_t width, int32_t height, const C3dVector& shift,
                     bool packets)
{
    const C3dVector eye = C3dVector(0, 400, -1200) + shift, at = shift;
    C3dVector f = at - eye;
    f.Normalize();
    C3dVector r(f.z, 0, -f.x);  // cross((0, 1, 0), f)
    r.Normalize();
    const C3dVector u(f.y * r.z - f.z * r.y, f.z * r.x - f.x * r.z, f.x * r.y - f.y * r.x);
    const double tanHalf = std::tan(30.0 * M_PI / 180.0);
    const double aspect = double(width) / height;
    C3dVector light(0.3, 0.8, 0.2);
    light.Normalize();
    const double eps = 1e-4 * std::sqrt(2000.0 * 2000 * 2 + 200.0 * 200);
    // The screen position of each column and row, computed once: two divisions fewer per ray.
    std::vector<double> screenX(static_cast<size_t>(width)), screenY(static_cast<size_t>(height));
    for (int32_t x = 0; x < width; ++x)
        screenX[size_t(x)] = tanHalf * aspect * (2 * (x + 0.5) / width - 1);
    for (int32_t y = 0; y < height; ++y)
        screenY[size_t(y)] = tanHalf * (1 - 2 * (y + 0.5) / height);

    STerrainBenchTileCounter nextTile;
    std::atomic<uint64_t> hits{0}, occluded{0}, hitBits{0};
    std::atomic<int64_t> cpuNanoseconds{0};
    const int32_t tilesX = (width + 15) / 16, tilesY = (height + 15) / 16;
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int32_t th = 0; th < threads; ++th) {
        pool.emplace_back([&, th] {
            const double cpuStart = ThreadCpuSeconds();
            C3dHeightField::CRenderMemHolderMT hold(th, &terrain);
            uint64_t myHits = 0, myOccluded = 0, myHitBits = 0;
            uint32_t id = 1;
            // One record for each kind of ray, set up anew for every ray (as the renderer's
            // records are): constructing a fresh one would clear all of its hit block.
            SRay ray, shadow;
            ray.threadIndex = shadow.threadIndex = th;
            ray.serial = shadow.serial = uint32_t(th + 1);
            shadow.shadow = 1;
            shadow.distanceOnly = 1;  // only whether the light is blocked is read
            shadow.direction = light;
            SRay lanes[SRayPacket::kLanes];
            for (SRay& lane : lanes) {
                lane.threadIndex = th;
                lane.serial = uint32_t(th + 1);
            }
            SRay shadows[SRayPacket::kLanes];
            for (SRay& to : shadows) {
                to.threadIndex = th;
                to.serial = uint32_t(th + 1);
                to.shadow = 1;
                to.distanceOnly = 1;
                to.direction = light;
            }
            // The shadow rays' origins of a tile's hits.
            std::vector<C3dVector> shadowOrigins(256);
            // The camera ray of pixel (x, y), and the shadow ray of its hit.
            const auto cameraRay = [&](SRay& to, int32_t x, int32_t y) {
                const double sx = screenX[size_t(x)], sy = screenY[size_t(y)];
                to.origin = eye;
                to.direction =
                    C3dVector(f.x + r.x * sx + u.x * sy, f.y + r.y * sx + u.y * sy, f.z + r.z * sx + u.z * sy);
                to.direction.Normalize();
                to.farLimit = to.nearestLimit = 1e300;
                to.id = ++id;
            };
            // Counts the hit, and gives its shadow ray's origin.
            const auto shadowOf = [&](const SRay& hit, uint64_t pixel) {
                ++myHits;
                myHitBits += TerrainBenchHitBits(pixel, hit);
                C3dVector n = hit.hit.worldNormal;
                if (n.x * hit.direction.x + n.y * hit.direction.y + n.z * hit.direction.z > 0)
                    n = C3dVector(-n.x, -n.y, -n.z);
                return C3dVector(hit.hit.worldPoint.x + eps * n.x, hit.hit.worldPoint.y + eps * n.y,
                                 hit.hit.worldPoint.z + eps * n.z);
            };
            for (int32_t tile; (tile = nextTile.next++) < tilesX * tilesY;) {
                const int32_t x0 = (tile % tilesX) * 16, y0 = (tile / tilesX) * 16;
                const int32_t x1 = std::min(x0 + 16, width), y1 = std::min(y0 + 16, height);
                if (packets) {
                    // Blocks of 4 x 2 pixels: every camera packet of the tile, then the shadow
                    // rays of their hits, eight at a time, each packet full but the last.
                    uint32_t shadowCount = 0;
                    for (int32_t y = y0; y < y1; y += 2)
                        for (int32_t xs = x0; xs < x1; xs += 4) {
                            SRayPacket packet;
                            uint64_t pixels[SRayPacket::kLanes];
                            for (uint32_t k = 0; k < SRayPacket::kLanes; ++k) {
                                const int32_t x = xs + int32_t(k % 4), yy = y + int32_t(k / 4);
                                if (x >= x1 || yy >= y1)
                                    continue;
                                cameraRay(lanes[packet.count], x, yy);
                                pixels[packet.count] = uint64_t(yy) * uint64_t(width) + uint64_t(x);
                                packet.lanes[packet.count] = &lanes[packet.count];
                                ++packet.count;
                            }
                            const uint32_t hit = terrain.IntersectNearestPacketMT(packet, packet.Used());
                            for (uint32_t k = 0; k < packet.count; ++k)
                                if (hit >> k & 1u)
                                    shadowOrigins[shadowCount++] = shadowOf(lanes[k], pixels[k]);
                        }
                    for (uint32_t at = 0; at < shadowCount; at += SRayPacket::kLanes) {
                        SRayPacket shadowPacket;
                        shadowPacket.count = std::min(shadowCount - at, SRayPacket::kLanes);
                        for (uint32_t k = 0; k < shadowPacket.count; ++k) {
                            SRay& to = shadows[k];
                            to.origin = shadowOrigins[at + k];
                            to.farLimit = to.nearestLimit = 1e300;
                            to.id = ++id;
                            shadowPacket.lanes[k] = &to;
                        }
                        myOccluded += uint64_t(
                            __builtin_popcount(terrain.IntersectNearestPacketMT(shadowPacket, shadowPacket.Used())));
                    }
                    continue;
                }
                for (int32_t y = y0; y < y1; ++y)
                    for (int32_t x = x0; x < x1; ++x) {
                        cameraRay(ray, x, y);
                        if (!terrain.IntersectNearestMT(ray))
                            continue;
                        shadow.origin = shadowOf(ray, uint64_t(y) * uint64_t(width) + uint64_t(x));
                        shadow.farLimit = shadow.nearestLimit = 1e300;
                        shadow.id = ++id;
                        if (terrain.IntersectNearestMT(shadow))
                            ++myOccluded;
                    }
            }
            hits += myHits;
            occluded += myOccluded;
            hitBits += myHitBits;
            cpuNanoseconds += int64_t((ThreadCpuSeconds() - cpuStart) * 1e9);
        });
    }
    for (std::thread& t : pool)
        t.join();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), 1e-9 * double(cpuNanoseconds.load()), hits.load(), occluded.load(), hitBits.load()};
}

} // namespace

int main(int argc, char** argv)
{
    CMemPool::Initialize(0, 0, 1u << 30);
    std::vector<int32_t> sides, threadCounts;
    int32_t runCount = 3;
    bool readingThreads = false, packets = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--packets") == 0) {
            packets = true;
            continue;
        }
        if (std::strcmp(argv[i], "--threads") == 0) {
            readingThreads = true;
            continue;
        }
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runCount = std::clamp(std::atoi(argv[++i]), 1, 10);
            continue;
        }
        const int32_t v = std::atoi(argv[i]);
        (readingThreads ? threadCounts : sides).push_back(readingThreads ? std::clamp(v, 1, int32_t(kRenderThreadSlots)) : v);
    }
    if (sides.empty())
        sides = {512, 2048};
    const int32_t width = 1920, height = 1080;
    const int32_t cores = int32_t(std::clamp(std::thread::hardware_concurrency(), 1u, kRenderThreadSlots));
    if (threadCounts.empty())
        threadCounts = {1, cores};
    for (int32_t n : sides) {
        const std::vector<double> h = BenchHeights(n);
        std::unique_ptr<C3dHeightField> terrain(CreateHeightField(false));
        if (!terrain || terrain->SetGridSide(n) != 0) {
            std::printf("terrain of side %d cannot be made\n", n);
            return 1;
        }
        {
            C3dHeightField::CMemHolder hold(true, terrain.get());
            for (size_t k = 0; k < h.size(); ++k)
                terrain->Grid()[k] = uint16_t(std::lround(h[k] / 200.0 * 65535.0));
        }
        terrain->UpdateBounds();
        // Vertex i lies at x = -1000 + 2000 i / (n - 1); elevation 0..65535 maps onto 0..200.
        C3dObjectTransform& tr = terrain->GetTransform();
        const double step = 2000.0 / (n - 1);
        tr.originComponents.Scale = C3dVector(step, 200.0 / 65535.0, step);
        tr.OriginPartsToMatrix();
        tr.validBits = 0;
        (void)terrain->RebuildRayStates();
        C34Matrix m = terrain->GetWorldMatrix();
        // The camera moves with the terrain: vertex 0 stands for (-1000, 0, -1000).
        C3dVector corner;
        m.TransformPoint(C3dVector(-double(n / 2), -32767.5, -double(n / 2)), corner);
        const C3dVector shift(corner.x + 1000, corner.y, corner.z + 1000);
        (void)terrain->GetInverseWorldMatrix();
        for (int32_t threads : threadCounts) {
            SBenchRun best{1e30, 1e30, 0, 0, 0};
            double leastCpu = 1e30;
            for (int run = 0; run < runCount; ++run) {
                const SBenchRun r = TraceImage(*terrain, threads, width, height, shift, packets);
                if (r.seconds < best.seconds)
                    best = r;
                leastCpu = std::min(leastCpu, r.cpuSeconds);
            }
            const double primary = double(width) * height;
            std::printf("side %d threads %d%s: trace_s %.3f primary_Mrays %.2f shadow_Mrays %.2f total_Mrays %.2f "
                        "hits %llu occluded %llu hitbits %016llx cpu_s %.3f cpu_ns_per_ray %.1f\n",
                        n, threads, packets ? " packets" : "", best.seconds, primary / best.seconds * 1e-6, best.hits / best.seconds * 1e-6,
                        (primary + best.hits) / best.seconds * 1e-6, (unsigned long long)best.hits,
                        (unsigned long long)best.occluded, (unsigned long long)best.hitBits, leastCpu, leastCpu / (primary + best.hits) * 1e9);
        }
        std::printf("side %d: peak resident %ld kB\n", n, PeakResidentKb());
    }
    return 0;
}
