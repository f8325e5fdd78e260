// The meshes of the compressed-mesh benchmarks: a rolling height grid as the terrain builds it,
// and an open square refined by random vertex insertions (a flip after a quarter of them, round
// the new vertex) with a progressive history holding every insertion and a random position for
// every vertex.
#pragma once

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace umfbench {

using namespace yqk;

// A side x side grid of vertices with two faces a cell: side 3 gives 9 vertices and 8 faces.
inline std::unique_ptr<DuTrans> Grid(int32_t side)
{
    auto source = std::make_unique<DuTrans>();
    auto* t = new DuTriang(-1, -1, 4096);
    source->SetTriang(t);
    std::vector<DuVertex*> v(size_t(side) * size_t(side));
    // Added from the highest number down, but kept in v by number, so that the faces below can
    // look them up.
    for (int32_t k = side * side; k-- > 0;)
        v[size_t(k)] = t->AddVertex(0, k);
    // Positions are appended in rising order, unlike the vertices, so that entry y * side + x
    // belongs to the vertex of that number.
    for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x)
            source->coords.Append({float(x), 4.0f * std::sin(float(x) * 0.13f) * std::cos(float(y) * 0.11f), float(y)});
    int32_t id = 0;
    for (int32_t y = 0; y + 1 < side; ++y)
        for (int32_t x = 0; x + 1 < side; ++x) {
            // With side 3, cell (1, 0) gives faces 1 4 2 and 2 4 5. They run their shared edge in
            // opposite directions, 4 to 2 and 2 to 4.
            const int32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
            for (const auto& corners : {std::vector<int32_t>{a, c, b}, std::vector<int32_t>{b, c, d}}) {
                DuFace* f = t->AddFace(0, id++);
                for (int k = 0; k < 3; ++k)
                    f->v[k] = v[size_t(corners[size_t(k)])];
            }
        }
    // Comes last, as it needs the vertices of every face.
    t->ConnectFaces(DuTriang::kConnectDirected);
    return source;
}

// Starts from a square of two faces; each split adds one vertex and two faces, so 10 splits give
// 14 vertices and 22 faces. The seed fixes the faces chosen, the flips and the positions.
inline std::unique_ptr<DuTrans> Refined(int32_t splits, uint32_t seed)
{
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
    // Corner 1 of `first` is v[1] and corner 2 of `second` is v[3]: each faces the shared diagonal
    // v[0]-v[2].
    t->LinkEdges(MakeRef(first, 1), MakeRef(second, 2));
    // Made while the mesh still has only its two base faces, before the first split.
    auto* history = new DuHistory(t, true, true);
    std::vector<DuFace*> faces = {first, second};
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 4; ++i)
        object->coords.Append({unit(rng), unit(rng), unit(rng)});
    std::vector<int> walk;
    for (int32_t s = 0; s < splits; ++s) {
        DuFace* face = faces[rng() % faces.size()];
        DuFace *a, *b;
        DuVertex* p;
        const int32_t point[2] = {0, 0};
        // Numbers go on after the four corners, in step with the one position appended per split.
        t->CreateSplitRecords(point, 4 + s, a, b, p);
        t->SplitFaceKeepMap(face, a, b, p);
        object->coords.Append({unit(rng), unit(rng), unit(rng)});
        faces.push_back(a);
        faces.push_back(b);
        const DuRef r = MakeRef(a, 0);
        walk.clear();
        // Goes once round from r, noting 1 for a flip and 0 for none at each corner. The flip
        // comes before the step, so the next corner is found in the changed mesh. The random draw
        // is made whether or not a flip is allowed.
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
        // The flips are recorded with the corner they were counted from; both are needed to place
        // them.
        history->Record(r, walk);
    }
    return object;
}

}  // namespace umfbench
