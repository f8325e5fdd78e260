#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace yqk;

using ConvertToUMFTriangles = std::vector<std::array<int32_t, 3>>;

// The listed faces as triangles of vertex ids, each turned to start at its smallest id, sorted.
ConvertToUMFTriangles ConvertToUMFTrianglesOf(const DuTriang& t)
{
    ConvertToUMFTriangles out;
    for (DuFace* f = t.Faces(); f; f = f->next) {
        std::array<int32_t, 3> ids{f->v[0]->id, f->v[1]->id, f->v[2]->id};
        const auto low = std::min_element(ids.begin(), ids.end());
        std::rotate(ids.begin(), low, ids.end());
        out.push_back(ids);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Every face's vertices, links and index in list order: what an exact return compares.
struct ConvertToUMFRaw {
    std::vector<std::array<uintptr_t, 7>> faces;
    std::vector<DuVertex*> vertices;
    bool operator==(const ConvertToUMFRaw&) const = default;
};

ConvertToUMFRaw ConvertToUMFRawOf(const DuTriang& t)
{
    ConvertToUMFRaw raw;
    for (DuFace* f = t.Faces(); f; f = f->next)
        raw.faces.push_back({uintptr_t(f->v[0]), uintptr_t(f->v[1]), uintptr_t(f->v[2]), f->n[0], f->n[1], f->n[2],
                             uintptr_t(uint32_t(f->id))});
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        raw.vertices.push_back(v);
    return raw;
}

// Ring mode holds when every reference's ring comes back to it through references of the same
// origin, and edges running both ways between two vertices are each other's twins.
std::string ConvertToUMFRingFault(const DuTriang& t)
{
    const int32_t limit = 3 * t.FaceCount() + 3;
    for (DuFace* f = t.Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k) {
            const DuRef r = MakeRef(f, k);
            DuRef x = r;
            int32_t steps = 0;
            do {
                x = RefFace(x)->n[PrevCorner(RefIndex(x))];
                if (!x || RefStart(x) != RefStart(r))
                    return "ring of vertex " + std::to_string(RefStart(r)->id) + " leaves its vertex";
            } while (x != r && ++steps < limit);
            if (x != r)
                return "ring of vertex " + std::to_string(RefStart(r)->id) + " does not close";
            const DuRef twin = f->n[k];
            if (RefStart(twin) == RefEnd(r) && RefEnd(twin) == RefStart(r) && RefSlot(twin) != r)
                return "edge " + std::to_string(RefStart(r)->id) + "-" + std::to_string(RefEnd(r)->id) +
                       " and its twin disagree";
        }
    return "";
}

// A mesh object whose history grows by random vertex insertions, each followed by random flips
// around the new vertex made in the history's own walk order: a closed tetrahedron or an open
// square of two faces. The triangles of every level are kept for comparison.
struct ConvertToUMFMesh {
    DuTrans object;
    DuTriang* triang = new DuTriang(0, 0, 16);
    DuHistory* history = nullptr;
    std::vector<ConvertToUMFTriangles> levels;

    ConvertToUMFMesh(bool closed, int splits, uint32_t seed)
    {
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
            triang->SplitFace(t, a, b, p);
            const DuRef r = MakeRef(a, 0);
            std::vector<int> flips;
            DuRef c = r;
            do {
                int n = 0;
                while (n < 2 && rng() % 3 == 0 && triang->FlipAllowed(c)) {
                    triang->Flip(c);
                    ++n;
                }
                flips.push_back(n);
                c = NextCornerAround(c);
            } while (c != r);
            history->Record(r, flips);
            recordFaces.insert(a);
        }
        for (int l = 0; l <= splits; ++l) {
            history->SetLevel(l);
            levels.push_back(ConvertToUMFTrianglesOf(*triang));
        }
    }

    UMFHistory* Converted() const
    {
        VirtHistory* h = triang->History();
        return h && h->HistoryType() == FourCharCode("umfh") ? static_cast<UMFHistory*>(h) : nullptr;
    }
};

class ConvertToUMFTest : public MeshLogTest {};

TEST_F(ConvertToUMFTest, EveryLevelOfTheConvertedHistoryHasTheSourcesTrianglesAndTheFinestReturnsExactly)
{
    struct Case {
        bool closed;
        int splits;
        uint32_t seed;
    };
    for (const Case& c : {Case{true, 1, 1}, Case{true, 30, 2}, Case{true, 60, 3}, Case{false, 1, 4},
                          Case{false, 30, 5}, Case{false, 60, 6}, Case{false, 60, 7}, Case{false, 3, 8}, Case{false, 3, 9}, Case{false, 3, 10}}) {
        SCOPED_TRACE(testing::Message() << (c.closed ? "closed" : "open") << " seed " << c.seed);
        ConvertToUMFMesh mesh(c.closed, c.splits, c.seed);
        ConvertToUMF(&mesh.object);
        UMFHistory* umf = mesh.Converted();
        ASSERT_NE(umf, nullptr);
        EXPECT_TRUE(mesh.triang->RingMode());
        int lo, cur, hi;
        umf->GetLevelRange(lo, cur, hi);
        EXPECT_EQ(std::vector<int>({lo, cur, hi}), std::vector<int>({0, c.splits, c.splits}));
        EXPECT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels.back()) << "the finest level is the source's";
        EXPECT_EQ(umf->GetMaxFaces(), int(mesh.levels.back().size()));
        EXPECT_EQ(umf->GetMinFaces(), int(mesh.levels.front().size()));
        EXPECT_EQ(ConvertToUMFRingFault(*mesh.triang), "");
        int32_t index = mesh.triang->FaceCount();
        for (DuFace* f = mesh.triang->Faces(); f; f = f->next)
            EXPECT_EQ(f->id, --index) << "the newest faces carry the largest indices";

        bool pairOnly = true, spliced = false;
        for (int32_t l = 0; l < umf->levelCount; ++l) {
            const UMFHistory::Word flags = umf->stream[umf->levels[l]];
            pairOnly = pairOnly && (flags & UMFHistory::kPairSplit);
            spliced = spliced || (flags & UMFHistory::kSplice);
        }
        EXPECT_EQ(pairOnly, c.closed) << "a mesh without holes gives pair records only";
        EXPECT_EQ(spliced, !c.closed) << "splits on the boundary are general records";

        const ConvertToUMFRaw finest = ConvertToUMFRawOf(*mesh.triang);
        for (int l = c.splits; l >= 0; --l) {
            umf->SetLevel(l);
            ASSERT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels[size_t(l)]) << "level " << l;
            ASSERT_EQ(ConvertToUMFRingFault(*mesh.triang), "") << "level " << l;
        }
        for (int l = 1; l <= c.splits; ++l) {
            umf->SetLevel(l);
            ASSERT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels[size_t(l)]) << "level " << l;
        }
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == finest) << "links and indices come back exactly";
        EXPECT_EQ(mesh.object.GetMaxLevel(), c.splits);
    }
    EXPECT_NE(TakeLog().find("ConvertToUMF: converting from DuHistory: "), std::string::npos);
}

TEST_F(ConvertToUMFTest, OnlyAnEdgeModeMeshWithAProgressiveHistoryOrNoneIsConverted)
{
    // Without history: the mesh is put in ring mode and keeps its faces.
    {
        ConvertToUMFMesh mesh(false, 5, 9);
        mesh.triang->DropHistory();
        ConvertToUMF(&mesh.object);
        EXPECT_EQ(mesh.triang->History(), nullptr);
        EXPECT_TRUE(mesh.triang->RingMode());
        EXPECT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels.back());
        EXPECT_EQ(mesh.triang->VertexCount(), 9) << "the hole's virtual vertex is gone";
        EXPECT_EQ(ConvertToUMFRingFault(*mesh.triang), "");
    }
    // Converting again, or a mesh already in ring mode, changes nothing.
    {
        ConvertToUMFMesh mesh(true, 8, 10);
        ConvertToUMF(&mesh.object);
        const ConvertToUMFRaw once = ConvertToUMFRawOf(*mesh.triang);
        UMFHistory* umf = mesh.Converted();
        TakeLog();
        ConvertToUMF(&mesh.object);
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == once);
        EXPECT_EQ(mesh.Converted(), umf);
        EXPECT_EQ(TakeLog(), "");
    }
    {
        ConvertToUMFMesh mesh(true, 4, 11);
        mesh.triang->SetMode(false);
        const ConvertToUMFRaw before = ConvertToUMFRawOf(*mesh.triang);
        ConvertToUMF(&mesh.object);
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == before);
        EXPECT_EQ(mesh.triang->History(), mesh.history);
    }
    // A compressed-model history on an edge-mode mesh is taken as converted already.
    {
        ConvertToUMFMesh mesh(true, 0, 12);
        auto* umf = new UMFHistory(mesh.triang, true, true);
        const ConvertToUMFRaw before = ConvertToUMFRawOf(*mesh.triang);
        ConvertToUMF(&mesh.object);
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == before);
        EXPECT_EQ(mesh.triang->History(), umf);
    }
    ConvertToUMF(nullptr);
    DuTrans empty;
    ConvertToUMF(&empty);
    EXPECT_EQ(TakeLog(), "");
}

}  // namespace
