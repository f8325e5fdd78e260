// The compressed mesh model of the terrain export:
//   convert N     seconds for ConvertToUMF of a mesh of N triangles whose history holds every
//                 vertex insertion (an open square refined by random insertions and flips)
//   levels N      seconds to move that mesh to its coarsest level and back to its finest
//   multires S    seconds for BuildMultiResMesh of an S x S height grid (contraction and the
//                 history builder), with its triangle count and a digest of the built mesh's
//                 faces (their ids and their corners' vertex ids at five of its levels), which
//                 a change to the build that keeps its result leaves as it was, and a digest of
//                 the bytes of the "umf" file written from it (the writer's default settings)
// Medians of three runs. With the argument "multires", only the multi-resolution builds.

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "bench/BenchTiming.h"
#include "bench/UMFBenchMeshes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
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

// The bytes of the object written as a file of one "umf" chunk, folded into a word.
uint64_t FileDigest(yqk::DuTrans& object)
{
    yqk::HistWriteSettings settings;
    settings.vrn_root = false;
    settings.parallel = 1;
    std::ostringstream out(std::ios::binary);
    {
        yqk::StdIOBitStream stream(nullptr, &out);
        yqk::ZFOHistFile file(&stream);
        file.WriteObjects({&object}, &settings);
    }
    uint64_t h = 1469598103934665603ull;
    for (const char c : out.str())
        h = (h ^ uint8_t(c)) * 1099511628211ull;
    return h;
}

} // namespace

int main(int argc, char** argv)
{
    const bool multiresOnly = argc > 1 && std::strcmp(argv[1], "multires") == 0;
    for (int32_t splits : {50000, 500000}) {
        if (multiresOnly)
            break;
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
        uint64_t digest = 0, file = 0;
        for (int i = 0; i < 3; ++i) {
            auto source = umfbench::Grid(side);
            yqk::DuTriang* t = source->Triang();
            triangles = t->FaceCount();
            std::unique_ptr<yqk::DuTrans> built;
            times.push_back(BenchSeconds([&] { built.reset(yqk::BuildMultiResMesh(*source, [](int32_t) {}, 0)); }));
            if (built) {
                file = FileDigest(*built);
                digest = MultiResDigest(*built);
            }
        }
        std::printf("multires %d  %.4f s  %d triangles  digest %016llx  file %016llx\n", side, BenchMedian(times),
                    triangles, (unsigned long long)digest, (unsigned long long)file);
    }
    return 0;
}
