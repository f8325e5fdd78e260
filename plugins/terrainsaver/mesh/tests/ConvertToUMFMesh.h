// A mesh object with a progressive history grown by random vertex insertions and flips, for the
// tests of the conversion to the compressed model and of the compressed writer.
#pragma once

#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

using namespace yqk;

using ConvertToUMFTriangles = std::vector<std::array<int32_t, 3>>;

// A face as the ids of its vertices, turned to start at the smallest.
inline std::array<int32_t, 3> ConvertToUMFTrianglesOf(const DuFace* f)
{
    std::array<int32_t, 3> ids{f->v[0]->id, f->v[1]->id, f->v[2]->id};
    std::rotate(ids.begin(), std::min_element(ids.begin(), ids.end()), ids.end());
    return ids;
}

// The listed faces as triangles of vertex ids, sorted.
inline ConvertToUMFTriangles ConvertToUMFTrianglesOf(const DuTriang& t)
{
    ConvertToUMFTriangles out;
    for (DuFace* f = t.Faces(); f; f = f->next)
        out.push_back(ConvertToUMFTrianglesOf(f));
    std::sort(out.begin(), out.end());
    return out;
}

// A mesh object whose history grows by random vertex insertions, each followed by random flips
// around the new vertex made in the history's own walk order: a closed tetrahedron or an open
// square of two faces. The triangles of every level are kept for comparison.
struct ConvertToUMFMesh {
    DuTrans object;
    DuTriang* triang = new DuTriang(-1, -1, 16);
    DuHistory* history = nullptr;
    std::vector<ConvertToUMFTriangles> levels;
    // With textures: two of them (the first repeats in neither direction), a texture number
    // (or -1) per face and per vertex, every coordinate (-0.2, 1.3).
    DuTxtCoordSet* set = nullptr;
    std::map<int32_t, int32_t> vertexTexture;
    std::map<std::array<int32_t, 3>, int32_t> finestFaceTexture;

    // With oneTexture every face takes the first texture.
    ConvertToUMFMesh(bool closed, int splits, uint32_t seed, bool textured = false, bool flips = true,
                     bool oneTexture = false)
    {
        if (textured) {
            set = new DuTxtCoordSet;
            set->AttachTxtCoordSet(triang);
        }
        triang->CreatePools();
        object.SetTriang(triang);
        const std::vector<std::array<int, 3>> tetrahedron = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
        const std::vector<std::array<int, 3>> square = {{0, 1, 2}, {0, 2, 3}};
        const auto& corners = closed ? tetrahedron : square;
        std::vector<DuVertex*> v;
        for (int i = 0; i < 4; ++i)
            v.push_back(triang->AddVertex(0, i));
        std::vector<DuFace*> faces;
        for (size_t i = 0; i < corners.size(); ++i) {
            DuFace* f = triang->AddFace(0, int32_t(i));
            for (int k = 0; k < 3; ++k)
                f->v[k] = v[size_t(corners[i][size_t(k)])];
            faces.push_back(f);
        }
        for (DuFace* a : faces)
            for (DuFace* b : faces)
                for (int i = 0; a != b && i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (RefStart(MakeRef(a, i)) == RefEnd(MakeRef(b, j)) &&
                            RefEnd(MakeRef(a, i)) == RefStart(MakeRef(b, j)))
                            a->n[i] = MakeRef(b, j);
        history = new DuHistory(triang, true, true);

        std::mt19937 rng(seed);
        const auto textureFace = [&](DuFace* f) {
            if (set)
                *set->FaceTexture(f) = oneTexture ? 0 : int32_t(rng() % 3) - 1;
        };
        const auto textureVertex = [&](DuVertex* p) {
            if (set)
                vertexTexture[p->id] = *set->VertexTexture(p) = int32_t(rng() % 3) - 1;
        };
        for (DuFace* f : faces)
            textureFace(f);
        for (DuVertex* p : v)
            textureVertex(p);
        std::set<DuFace*> recordFaces;
        for (int s = 0; s < splits; ++s) {
            std::vector<DuFace*> listed;
            for (DuFace* f = triang->Faces(); f; f = f->next)
                listed.push_back(f);
            // Any corner may be the one the split turns from, except on a record's first face,
            // whose corner numbering the record keeps.
            DuFace* t = listed[rng() % listed.size()];
            const int turn = int(rng() % 3);
            if (!recordFaces.count(t))
                triang->RotateCorners(MakeRef(t, turn));
            DuFace *a, *b;
            DuVertex* p;
            const int32_t point[2] = {0, 0};
            triang->CreateSplitRecords(point, 4 + s, a, b, p);
            triang->SplitFaceKeepMap(t, a, b, p);
            textureFace(a);
            textureFace(b);
            textureVertex(p);
            const DuRef r = MakeRef(a, 0);
            std::vector<int> walk;
            DuRef c = r;
            do {
                int n = 0;
                while (flips && n < 2 && rng() % 3 == 0 && triang->FlipAllowed(c)) {
                    triang->Flip(c);
                    ++n;
                }
                walk.push_back(n);
                c = NextCornerAround(c);
            } while (c != r);
            history->Record(r, walk);
            recordFaces.insert(a);
        }
        for (int l = 0; l <= splits; ++l) {
            history->SetLevel(l);
            levels.push_back(ConvertToUMFTrianglesOf(*triang));
        }
        if (set) {
            auto* still = new TxtInfo("still");
            still->wraps = still->wrapt = 0;
            set->textures.emplace_back(still);
            set->textures.emplace_back(new TxtInfo("tiled"));
            for (int32_t i = 0; i < 4 + splits; ++i)
                set->baseCoords.Append({-0.2f, 1.3f});
            set->SizeSecondCoordinates();
            for (int32_t i = 0; i < set->secondCoords.count; ++i)
                set->secondCoords[i] = {-0.2f, 1.3f};
            for (DuFace* f = triang->Faces(); f; f = f->next)
                finestFaceTexture[ConvertToUMFTrianglesOf(f)] = *set->FaceTexture(f);
            object.SetTxtCoordSet(set);
        }
    }

    UMFHistory* Converted() const
    {
        VirtHistory* h = triang->History();
        return h && h->HistoryType() == FourCharCode("umfh") ? static_cast<UMFHistory*>(h) : nullptr;
    }
};

}  // namespace
