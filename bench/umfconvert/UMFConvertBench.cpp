// The compressed mesh model of the terrain export:
//   convert N     seconds for ConvertToUMF of a mesh of N triangles whose history holds every
//                 vertex insertion (an open square refined by random insertions and flips)
//   levels N      seconds to move that mesh to its coarsest level and back to its finest
//   multires S    seconds for BuildMultiResMesh of an S x S height grid (contraction and the
//                 history builder), with its triangle count and a digest of the built mesh's
//                 faces (their ids and their corners' vertex ids at five of its levels), which
//                 a change to the build that keeps its result leaves as it was
// Medians of three runs.

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "bench/BenchTiming.h"
#include "bench/UMFBenchMeshes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

uint64_t MultiResDigest(yqk::DuTrans& mesh)
{
    uint64_t h = 1469598103934665603ull;
    const auto fold = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    const int32_t top = mesh.GetMaxLevel();
    for (int32_t level : {0, top / 4, top / 2, 3 * top / 4, top}) {
        mesh.SetLevel(level);
        fold(uint64_t(level));
        yqk::DuTriang* t = mesh.Triang();
        int32_t n = 0;
        for (yqk::DuFace* f = t->Faces(); f && n < t->FaceCount(); f = f->next, ++n) {
            fold(uint64_t(uint32_t(f->id)));
            for (yqk::DuVertex* v : f->v)
                fold(v ? uint64_t(uint32_t(v->id)) : ~0ull);
        }
        fold(uint64_t(n));
    }
    return h;
}

} // namespace

int main()
{
    for (int32_t splits : {50000, 500000}) {
        std::vector<double> convert, levels;
        int32_t triangles = 0;
        for (int i = 0; i < 3; ++i) {
            auto object = umfbench::Refined(splits, 7 + uint32_t(i));
            triangles = object->Triang()->FaceCount();
            convert.push_back(BenchSeconds([&] { yqk::ConvertToUMF(object.get()); }));
            levels.push_back(BenchSeconds([&] {
                object->SetLevel(0);
                object->SetLevel(object->GetMaxLevel());
            }));
        }
        std::printf("convert %d   %.4f s\n", triangles, BenchMedian(convert));
        std::printf("levels %d    %.4f s\n", triangles, BenchMedian(levels));
    }
    for (int32_t side : {129, 257}) {
        std::vector<double> times;
        int32_t triangles = 0;
        uint64_t digest = 0;
        for (int i = 0; i < 3; ++i) {
            auto source = umfbench::Grid(side);
            yqk::DuTriang* t = source->Triang();
            triangles = t->FaceCount();
            std::unique_ptr<yqk::DuTrans> built;
            times.push_back(BenchSeconds([&] { built.reset(yqk::BuildMultiResMesh(*source, [](int32_t) {}, 0)); }));
            if (built)
                digest = MultiResDigest(*built);
        }
        std::printf("multires %d  %.4f s  %d triangles  digest %016llx\n", side, BenchMedian(times), triangles,
                    (unsigned long long)digest);
    }
    return 0;
}
