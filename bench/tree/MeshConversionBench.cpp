// Metaballs and trees against their conversions into triangle meshes: the same camera rays
// through a scene grid that holds either the objects themselves or the meshes they convert to.
//
// Metaballs: n blobs (10, 100 and 1000 by default) of radius of influence 1 scattered (fixed
// seed) in a cube whose side grows with the cube root of n, so that the blobs merge in small
// clusters, converted at the document command's resolution 0.45. A tree: the tree of a new tree
// (the defaults, seed 1234), converted at the export dialog's 80 (trunk and leaves). Rays: one
// per pixel of a 640 x 480 view that frames the objects, in 16 x 16 tiles from an atomic counter,
// on 1 thread and on all cores (at most the 8 render threads), the best of the runs. Prints the
// conversion's time, its triangles and the lattice memory, then Mrays/s and hits of each side
// and the ratio mesh / object. Then a grove of 8 x 8 instances of the tree's two meshes through
// one scene grid, on 1 thread and on all cores.
//
//   mesh_conversion_bench [n ...] [--runs r] [--no-tree]
//
// Each object line also gives a digest of every pixel's hit (its distance, point, normal and the
// metaball blend weights, bit for bit), so that a change to the ray tests can show that it finds
// the same hits.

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

#include "fulcrum/core/MemPool.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/BlobScratch.h"
#include "quarn/tree/MeshConversions.h"

namespace {

constexpr int32_t kConversionBenchWidth = 640;
constexpr int32_t kConversionBenchHeight = 480;

double ConversionBenchNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct SConversionBenchRun {
    double seconds = 0.0;
    uint64_t hits = 0;
    uint64_t digest = 0;  // of every pixel's hit: distance, point, normal and blend weights
};

// One pixel's hit folded into a word: the bits of its distance, point and normal, and of the
// blend weights of the metaball hit the thread reported last.
uint64_t ConversionBenchPixelDigest(const SRay& ray, bool hit, int32_t thread)
{
    uint64_t h = 1469598103934665603ull;
    const auto fold = [&h](double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        h = (h ^ bits) * 1099511628211ull;
    };
    if (!hit)
        return h;
    fold(ray.hitDistance);
    for (const C3dVector* v : {&ray.hit.worldPoint, &ray.hit.normal})
        for (double c : {v->x, v->y, v->z})
            fold(c);
    if (const SBlobPath* path = BlobPathFor(thread))
        for (size_t i = 0; i < path->lastHit.size() && i < path->weights.size(); ++i)
            fold(path->weights[i]);
    return h;
}

// The view: from the front (-z) of the box, framing it.
struct SConversionBenchView {
    C3dVector eye, centre;
    double span = 1.0;
    explicit SConversionBenchView(const SBoundingBox& b)
    {
        centre = C3dVector(0.5 * (b.min.x + b.max.x), 0.5 * (b.min.y + b.max.y), 0.5 * (b.min.z + b.max.z));
        const double height = b.max.y - b.min.y, width = b.max.x - b.min.x;
        span = 1.1 * std::max(height, width * kConversionBenchHeight / double(kConversionBenchWidth));
        eye = C3dVector(centre.x, centre.y, b.min.z - 2.5 * span);
    }
    C3dVector Direction(int32_t x, int32_t y) const
    {
        const double u = (x + 0.5) / kConversionBenchHeight - 0.5 * kConversionBenchWidth / double(kConversionBenchHeight);
        const double v = 0.5 - (y + 0.5) / kConversionBenchHeight;
        C3dVector d = C3dVector(centre.x + u * span, centre.y + v * span, centre.z) - eye;
        d.Normalize();
        return d;
    }
};

SConversionBenchRun ConversionBenchTrace(CAbstractOptimizer& scene, const SConversionBenchView& view, int32_t threads)
{
    const C3dColor white(1.0f, 1.0f, 1.0f);
    const SRayLimits limits{0.0, 1e30};
    const int32_t tilesX = (kConversionBenchWidth + 15) / 16, tiles = tilesX * ((kConversionBenchHeight + 15) / 16);
    std::atomic<int32_t> nextTile{0};
    std::atomic<uint64_t> hits{0};
    std::vector<uint64_t> pixels(size_t(kConversionBenchWidth) * kConversionBenchHeight);
    const double t0 = ConversionBenchNow();
    std::vector<std::thread> pool;
    for (int32_t th = 0; th < threads; ++th)
        pool.emplace_back([&, th] {
            uint64_t mine = 0;
            SRay ray;
            for (int32_t tile; (tile = nextTile.fetch_add(1)) < tiles;) {
                const int32_t x0 = tile % tilesX * 16, y0 = tile / tilesX * 16;
                for (int32_t y = y0; y < std::min(y0 + 16, kConversionBenchHeight); ++y)
                    for (int32_t x = x0; x < std::min(x0 + 16, kConversionBenchWidth); ++x) {
                        InitRayMT(view.eye, view.Direction(x, y), ray, nullptr, white, white, limits, nullptr, nullptr,
                                  -1, th);
                        ray.mode = 1;
                        const bool hit = scene.NearestHitMT(ray);
                        mine += hit ? 1 : 0;
                        pixels[size_t(y) * kConversionBenchWidth + x] = ConversionBenchPixelDigest(ray, hit, th);
                    }
            }
            hits += mine;
        });
    for (std::thread& t : pool)
        t.join();
    SConversionBenchRun run;
    run.seconds = ConversionBenchNow() - t0;
    run.hits = hits;
    for (uint64_t p : pixels)
        run.digest = (run.digest ^ p) * 1099511628211ull + 1;
    return run;
}

std::unique_ptr<CAbstractOptimizer> ConversionBenchScene(const std::vector<C3dObject*>& objects)
{
    std::unique_ptr<CAbstractOptimizer> scene(CreateOptimizer(FourCC("grid")));
    if (!scene || !scene->Reset() || !scene->Reserve(uint32_t(objects.size())))
        return nullptr;
    for (C3dObject* o : objects) {
        (void)o->GetWorldMatrix();
        (void)o->GetInverseWorldMatrix();
        if (!scene->AddObject(o))
            return nullptr;
    }
    return scene->Build() ? std::move(scene) : nullptr;
}

// Traces both scenes in turn on each thread count and prints the figures and their ratio.
void ConversionBenchCompare(const char* label, CAbstractOptimizer& objects, CAbstractOptimizer& meshes,
                            const SConversionBenchView& view, int runs)
{
    const uint32_t cores = std::max(1u, std::min(uint32_t(kRenderThreadSlots), std::thread::hardware_concurrency()));
    const double rays = double(kConversionBenchWidth) * kConversionBenchHeight;
    for (uint32_t threads : {1u, cores}) {
        SConversionBenchRun bestObject, bestMesh;
        bestObject.seconds = bestMesh.seconds = 1e30;
        for (int r = 0; r < runs; ++r) {
            const SConversionBenchRun o = ConversionBenchTrace(objects, view, int32_t(threads));
            const SConversionBenchRun m = ConversionBenchTrace(meshes, view, int32_t(threads));
            if (o.seconds < bestObject.seconds)
                bestObject = o;
            if (m.seconds < bestMesh.seconds)
                bestMesh = m;
        }
        const double objectRate = rays / bestObject.seconds * 1e-6, meshRate = rays / bestMesh.seconds * 1e-6;
        std::printf("%s, %u thread%s: object %.3f Mrays/s (%llu hits, digest %016llx), mesh %.3f Mrays/s (%llu hits), "
                    "mesh/object %.2f\n",
                    label, threads, threads == 1 ? "" : "s", objectRate, (unsigned long long)bestObject.hits,
                    (unsigned long long)bestObject.digest, meshRate, (unsigned long long)bestMesh.hits,
                    meshRate / objectRate);
    }
}

uint32_t ConversionBenchRandom(uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

int ConversionBenchMetaballs(int n, int runs)
{
    C3dGroup group;
    std::vector<std::unique_ptr<C3dBlob>> blobs;
    const double side = 1.2 * std::cbrt(double(n));
    uint32_t seed = 99;
    for (int i = 0; i < n; ++i) {
        auto blob = std::make_unique<C3dBlob>();
        C34Matrix m;
        for (int a = 0; a < 3; ++a)
            m.m[3][a] = side * (ConversionBenchRandom(seed) / double(1u << 24) - 0.5);
        blob->SetFrameMatrix(m);
        if (group.AddChild(blob.get()) != 0)
            return 1;
        blobs.push_back(std::move(blob));
    }
    const double t0 = ConversionBenchNow();
    C3dTriangleMesh* made = nullptr;
    if (ConvertMetaballsToMesh(&group, made, 0.45f) != 0)
        return 1;
    std::unique_ptr<C3dTriangleMesh> mesh(made);
    const double convert = ConversionBenchNow() - t0;
    if (mesh->RebuildFaceTable() != 0)
        return 1;
    std::printf("metaballs %d: conversion %.3f s, %zu triangles\n", n, convert, mesh->faces.size());
    // Loose blobs merge with every touching loose blob, as in a group of their own.
    std::vector<C3dObject*> loose;
    for (auto& blob : blobs) {
        (void)group.RemoveChild(blob.get(), false);
        loose.push_back(blob.get());
    }
    std::unique_ptr<CAbstractOptimizer> objects = ConversionBenchScene(loose);
    std::unique_ptr<CAbstractOptimizer> meshes = ConversionBenchScene({mesh.get()});
    if (!objects || !meshes)
        return 1;
    char label[64];
    std::snprintf(label, sizeof label, "metaballs %d", n);
    ConversionBenchCompare(label, *objects, *meshes, SConversionBenchView(mesh->bounds), runs);
    return 0;
}

int ConversionBenchTree(int runs)
{
    C3dTreeParms p;
    SetNewTreeParms(p);
    p.seed = 1234;
    C3dTree tree;
    if (tree.Generate(&p) != 0)
        return 1;
    C3dMaterial* wood = CreateMaterial();
    C3dMaterial* leaves = CreateMaterial();
    tree.SetMaterial(wood);
    (void)tree.SetMeshMaterial(leaves);
    gBlobShiftDown = [] { return false; };
    C3dObjectTable made;
    const double t0 = ConversionBenchNow();
    if (ConvertTreeToMeshes(&tree, made, 0.8f, true, true) != 0 || made.Used() != 2)
        return 1;
    const double convert = ConversionBenchNow() - t0;
    std::vector<std::unique_ptr<C3dObject>> owned;
    std::vector<C3dObject*> meshList;
    size_t triangles = 0;
    for (uint32_t i = 0; i < made.Used(); ++i) {
        auto* mesh = dynamic_cast<C3dTriangleMesh*>(*made[i]);
        owned.emplace_back(*made[i]);
        if (!mesh || mesh->RebuildFaceTable() != 0)
            return 1;
        triangles += mesh->faces.size();
        meshList.push_back(mesh);
    }
    std::printf("tree: conversion %.3f s (trunk lattice %d), %zu triangles\n", convert, TreeTrunkLattice(0.8f), triangles);
    std::unique_ptr<CAbstractOptimizer> objects = ConversionBenchScene({&tree});
    std::unique_ptr<CAbstractOptimizer> meshes = ConversionBenchScene(meshList);
    if (!objects || !meshes)
        return 1;
    ConversionBenchCompare("tree", *objects, *meshes, SConversionBenchView(tree.TreeData()->bounds), runs);

    // A grove: 8 x 8 instances of the converted trunk and leaves, one tree's width apart, so that
    // every render thread traces through the same two masters.
    const SBoundingBox& b = tree.TreeData()->bounds;
    const double step = 1.2 * std::max(b.max.x - b.min.x, b.max.z - b.min.z);
    std::vector<C3dObject*> grove;
    SBoundingBox groveBounds = b;
    for (int32_t i = 0; i < 8; ++i)
        for (int32_t k = 0; k < 8; ++k)
            for (C3dObject* master : meshList) {
                C3dObject* instance = master->CreateInstance(nullptr, true);
                if (!instance)
                    return 1;
                C34Matrix m;
                m.m[3][0] = step * (i - 3.5);
                m.m[3][1] = 0.25 * step * k;
                m.m[3][2] = step * k;
                instance->SetFrameMatrix(m);
                grove.push_back(instance);
                groveBounds.min.x = std::min(groveBounds.min.x, b.min.x + m.m[3][0]);
                groveBounds.max.x = std::max(groveBounds.max.x, b.max.x + m.m[3][0]);
                groveBounds.max.y = std::max(groveBounds.max.y, b.max.y + m.m[3][1]);
                groveBounds.max.z = std::max(groveBounds.max.z, b.max.z + m.m[3][2]);
            }
    std::unique_ptr<CAbstractOptimizer> instances = ConversionBenchScene(grove);
    if (!instances)
        return 1;
    const SConversionBenchView view(groveBounds);
    const uint32_t cores = std::max(1u, std::min(uint32_t(kRenderThreadSlots), std::thread::hardware_concurrency()));
    const double rays = double(kConversionBenchWidth) * kConversionBenchHeight;
    for (uint32_t threads : {1u, cores}) {
        SConversionBenchRun best;
        best.seconds = 1e30;
        for (int r = 0; r < runs; ++r) {
            const SConversionBenchRun run = ConversionBenchTrace(*instances, view, int32_t(threads));
            if (run.seconds < best.seconds)
                best = run;
        }
        std::printf("grove of %zu instances, %u thread%s: %.3f Mrays/s (%llu hits)\n", grove.size(), threads,
                    threads == 1 ? "" : "s", rays / best.seconds * 1e-6, (unsigned long long)best.hits);
    }
    instances.reset();
    for (C3dObject* instance : grove)
        DisposeObject(instance);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 3;
    bool tree = true;
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--no-tree") == 0)
            tree = false;
        else if (std::atoi(argv[i]) > 0)
            counts.push_back(std::atoi(argv[i]));
    }
    if (counts.empty())
        counts = {10, 100, 1000};
    if (!CMemPool::Initialize(0, 0, 1u << 30))
        return 1;
    int result = 0;
    for (int n : counts)
        if (!result)
            result = ConversionBenchMetaballs(n, runs);
    if (!result && tree)
        result = ConversionBenchTree(runs);
    CMemPool::Terminate();
    return result;
}
