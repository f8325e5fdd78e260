// The compressed mesh model of the terrain export:
//   convert N     seconds for ConvertToUMF of a mesh of N triangles whose history holds every
//                 vertex insertion (an open square refined by random insertions and flips)
//   levels N      seconds to move that mesh to its coarsest level and back to its finest
//   multires S    seconds for BuildMultiResMesh of an S x S height grid (contraction and the
//                 history builder), with its triangle count
// Medians of three runs.

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include "bench/BenchTiming.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// An open square refined by `splits` random insertions, each followed by flips round the new
// vertex in the history's walk order.
std::unique_ptr<yqk::DuTrans> RefinedSquare(int32_t splits, uint32_t seed)
{
    using namespace yqk;
    auto object = std::make_unique<DuTrans>();
    auto* t = new DuTriang(0, 0, 4096);
    object->SetTriang(t);
    DuVertex* v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = t->AddVertex(0, i);
    DuFace* second = t->AddFace(0, 1);
    second->v[0] = v[0], second->v[1] = v[2], second->v[2] = v[3];
    DuFace* first = t->AddFace(0, 0);
    first->v[0] = v[0], first->v[1] = v[1], first->v[2] = v[2];
    t->LinkEdges(MakeRef(first, 1), MakeRef(second, 2));
    auto* history = new DuHistory(t, true, true);
    std::vector<DuFace*> faces = {first, second};
    std::mt19937 rng(seed);
    std::vector<int> walk;
    for (int32_t s = 0; s < splits; ++s) {
        DuFace* face = faces[rng() % faces.size()];
        DuFace *a, *b;
        DuVertex* p;
        const int32_t point[2] = {0, 0};
        t->CreateSplitRecords(point, 4 + s, a, b, p);
        t->SplitFace(face, a, b, p);
        faces.push_back(a);
        faces.push_back(b);
        const DuRef r = MakeRef(a, 0);
        walk.clear();
        DuRef c = r;
        do {
            int n = 0;
            if (rng() % 4 == 0 && t->FlipAllowed(c)) {
                t->Flip(c);
                n = 1;
            }
            walk.push_back(n);
            c = NextCornerAround(c);
        } while (c != r);
        history->Record(r, walk);
    }
    return object;
}

}  // namespace

int main()
{
    for (int32_t splits : {50000, 500000}) {
        std::vector<double> convert, levels;
        int32_t triangles = 0;
        for (int i = 0; i < 3; ++i) {
            auto object = RefinedSquare(splits, 7 + uint32_t(i));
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
        for (int i = 0; i < 3; ++i) {
            auto source = std::make_unique<yqk::DuTrans>();
            auto* t = new yqk::DuTriang(-1, -1, 4096);
            source->SetTriang(t);
            std::vector<yqk::DuVertex*> v(size_t(side) * side);
            for (int32_t k = side * side; k-- > 0;)
                v[size_t(k)] = t->AddVertex(0, k);
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                    source->coords.Append({float(x), 4.0f * std::sin(float(x) * 0.13f) * std::cos(float(y) * 0.11f), float(y)});
            int32_t id = 0;
            for (int32_t y = 0; y + 1 < side; ++y)
                for (int32_t x = 0; x + 1 < side; ++x) {
                    const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
                    for (const auto& corners : {std::vector<int32_t>{a, c, b}, std::vector<int32_t>{b, c, d}}) {
                        yqk::DuFace* f = t->AddFace(0, id++);
                        for (int k = 0; k < 3; ++k)
                            f->v[k] = v[size_t(corners[size_t(k)])];
                    }
                }
            t->ConnectFaces(yqk::DuTriang::kConnectDirected);
            triangles = t->FaceCount();
            std::unique_ptr<yqk::DuTrans> built;
            times.push_back(BenchSeconds([&] { built.reset(yqk::BuildMultiResMesh(*source, [](int32_t) {}, 0)); }));
        }
        std::printf("multires %d  %.4f s  %d triangles\n", side, BenchMedian(times), triangles);
    }
    return 0;
}
