/*
 * Converts small meshes with ConvertToUMF and checks that the compressed history replays the same
 * mesh as the source history did. The expected triangles of each level are taken from the source
 * history before the conversion, as sorted lists of vertex ids, so they can be compared although
 * the conversion renumbers and relinks faces. Two further checks look at the structure: a walk
 * over the links that reports the first broken ring, and a raw snapshot of pointers, links and
 * indices that must be equal after going down to level 0 and up again. Snapshots have to be taken
 * before the first SetLevel, because changing the level edits the mesh in place.
 */
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"
#include "plugins/terrainsaver/mesh/tests/ConvertToUMFMesh.h"
#include "plugins/terrainsaver/mesh/tests/ScriptedHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Every face's vertices, links and index in list order: what an exact return compares.
struct ConvertToUMFRaw {
    // Three vertex pointers, the three links and the index. The index passes through uint32_t
    // first, so a negative one is not sign-extended to the width of a pointer.
    std::vector<std::array<uintptr_t, 7>> faces;
    std::vector<DuVertex*> vertices;
    bool operator==(const ConvertToUMFRaw&) const = default;
};

// Follows both lists from their heads, so two snapshots differ even when the same faces or
// vertices are merely listed in another order. Pointers are compared by identity, which makes a
// snapshot meaningful only against another one of the same mesh.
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
    // A mesh has three references per face, so a ring cannot be longer than that. A walk that
    // falls into a loop not containing its start would never end without this bound; with 4 faces
    // it gives up after 15 steps.
    const int32_t limit = 3 * t.FaceCount() + 3;
    for (DuFace* f = t.Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k) {
            const DuRef r = MakeRef(f, k);
            DuRef x = r;
            int32_t steps = 0;
            do {
                // The edge before x ends at the vertex where x starts, and its link gives the next
                // reference starting there. A null link counts as a fault even on the boundary,
                // since in ring mode boundary edges must be linked on too.
                x = RefFace(x)->n[PrevCorner(RefIndex(x))];
                if (!x || RefStart(x) != RefStart(r))
                    return "ring of vertex " + std::to_string(RefStart(r)->id) + " leaves its vertex";
            } while (x != r && ++steps < limit);
            // The loop also ends when the step limit is reached; x then differs from r, which
            // tells an endless walk from a closed ring.
            if (x != r)
                return "ring of vertex " + std::to_string(RefStart(r)->id) + " does not close";
            const DuRef twin = f->n[k];
            // Only a link to the same edge run backwards is a twin, and then the link stored there
            // must lead back to r. On a boundary edge the link leads to some other edge, for which
            // no such symmetry is asked.
            if (RefStart(twin) == RefEnd(r) && RefEnd(twin) == RefStart(r) && RefSlot(twin) != r)
                return "edge " + std::to_string(RefStart(r)->id) + "-" + std::to_string(RefEnd(r)->id) +
                       " and its twin disagree";
        }
    return "";
}

class ConvertToUMFTest : public MeshLogTest {};

TEST_F(ConvertToUMFTest, EveryLevelOfTheConvertedHistoryHasTheSourcesTrianglesAndTheFinestReturnsExactly)
{
    struct Case {
        bool closed;
        int splits;
        uint32_t seed;
    };
    // A closed mesh starts with 4 faces and gains 2 with each split, so 30 splits give 64 faces at
    // the finest level. The short cases, down to a single split, keep the record under test close
    // to the starting mesh.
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
        // Level 0 is the starting mesh and each split adds one level, and the conversion must
        // leave the mesh at the top: 30 splits read {0, 30, 30}.
        EXPECT_EQ(std::vector<int>({lo, cur, hi}), std::vector<int>({0, c.splits, c.splits}));
        EXPECT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels.back()) << "the finest level is the source's";
        EXPECT_EQ(umf->GetMaxFaces(), int(mesh.levels.back().size()));
        EXPECT_EQ(umf->GetMinFaces(), int(mesh.levels.front().size()));
        EXPECT_EQ(ConvertToUMFRingFault(*mesh.triang), "");
        // Indices must run without gaps from FaceCount() - 1 at the head of the list down to 0 at
        // its end, so a list of 6 faces reads 5, 4, 3, 2, 1, 0.
        int32_t index = mesh.triang->FaceCount();
        for (DuFace* f = mesh.triang->Faces(); f; f = f->next)
            EXPECT_EQ(f->id, --index) << "the newest faces carry the largest indices";

        // One record without the pair flag clears pairOnly, and one general record sets spliced.
        // For an open mesh the checks below therefore ask for at least one general record, while
        // pair records may stand beside it.
        bool pairOnly = true, spliced = false;
        for (int32_t l = 0; l < umf->levelCount; ++l) {
            // An entry of levels is the position in the stream where that level's record begins,
            // and the first word there holds its flags.
            const UMFHistory::Word flags = umf->stream[umf->levels[l]];
            pairOnly = pairOnly && (flags & UMFHistory::kPairSplit);
            spliced = spliced || (flags & UMFHistory::kSplice);
        }
        EXPECT_EQ(pairOnly, c.closed) << "a mesh without holes gives pair records only";
        EXPECT_EQ(spliced, !c.closed) << "splits on the boundary are general records";

        const ConvertToUMFRaw finest = ConvertToUMFRawOf(*mesh.triang);
        // Each level is reached from the one just checked, so an error would carry over into all
        // later levels; the ASSERTs stop at the first bad one and name it.
        for (int l = c.splits; l >= 0; --l) {
            umf->SetLevel(l);
            ASSERT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels[size_t(l)]) << "level " << l;
            ASSERT_EQ(ConvertToUMFRingFault(*mesh.triang), "") << "level " << l;
        }
        for (int l = 1; l <= c.splits; ++l) {
            umf->SetLevel(l);
            ASSERT_EQ(ConvertToUMFTrianglesOf(*mesh.triang), mesh.levels[size_t(l)]) << "level " << l;
        }
        // Equality of pointers asks for more than equal triangles: going up has to bring back the
        // same vertex objects in the same list order, with the same links.
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == finest) << "links and indices come back exactly";
        EXPECT_EQ(mesh.object.GetMaxLevel(), c.splits);
    }
    // The log is read once after all the cases, so it is enough that one conversion wrote the
    // line.
    EXPECT_NE(TakeLog().find("ConvertToUMF: converting from DuHistory: "), std::string::npos);
}

// A history recorded over a mesh whose hole is closed by virtual faces: the split puts its new
// vertex on the hole's edge, so one of its two new faces lies in the hole (the record's F is
// virtual) and the real mesh gains one face. The conversion writes a general record with one
// new face, and both levels come back exactly.
TEST_F(ConvertToUMFTest, ASplitWhoseNewFaceIsVirtualBecomesAGeneralRecordOfOneFace)
{
    DuTrans object;
    auto* triang = new DuTriang(-1, -1, 16);
    triang->CreatePools();
    object.SetTriang(triang);
    DuVertex* v[4];
    for (int i = 0; i < 4; ++i)
        v[i] = triang->AddVertex(0, i);
    DuFace* t = triang->AddFace(0, 0);
    DuFace* other = triang->AddFace(0, 1);
    t->v[0] = v[0], t->v[1] = v[1], t->v[2] = v[2];
    other->v[0] = v[0], other->v[1] = v[2], other->v[2] = v[3];
    // The shared edge 0-2 lies opposite corner 1 of the first face and opposite corner 2 of the
    // second. The other four edges stay open and bound the hole that is closed next.
    ASSERT_EQ(triang->LinkEdges(MakeRef(t, 1), MakeRef(other, 2)), 1);
    CloseAllHoles(*triang);
    DuVertex* hole = nullptr;
    for (DuVertex* x = triang->Vertices(); x; x = x->next)
        if (x->flags & kVertexVirtual)
            hole = x;
    ASSERT_NE(hole, nullptr);
    auto* history = new DuHistory(triang, true, true);

    // p on the edge 0-1: face A = (p, 0, 1) flips with the virtual face across 0-1, and every
    // face at the hole's vertex is virtual again.
    DuFace *a, *b;
    DuVertex* p;
    const int32_t point[2] = {0, 0};
    triang->CreateSplitRecords(point, 5, a, b, p);
    triang->SplitFaceKeepMap(t, a, b, p);
    const DuRef r = MakeRef(a, 0);
    ASSERT_TRUE(triang->FlipAllowed(r));
    std::vector<int> walk;
    DuRef c = r;
    // Each entry of walk is the number of flips made at one corner around p. The split leaves
    // three corners there and the flip adds a fourth, so the walk is {1, 0, 0, 0}. The limit of 16
    // only keeps a broken ring from looping for ever.
    do {
        const bool flip = walk.empty();
        if (flip)
            triang->Flip(c);
        walk.push_back(flip ? 1 : 0);
        c = NextCornerAround(c);
    } while (c && c != r && walk.size() < 16);
    ASSERT_EQ(c, r);
    history->Record(r, walk);
    // Sets the virtual flag afresh after the split and the flip: a face is virtual exactly when it
    // has the hole's vertex. This must come before the triangles are collected and the mesh is
    // converted, as both depend on the flag.
    for (DuFace* f = triang->Faces(); f; f = f->next) {
        const bool inHole = f->v[0] == hole || f->v[1] == hole || f->v[2] == hole;
        f->flags = inHole ? f->flags | kFaceVirtual : f->flags & ~kFaceVirtual;
    }
    ASSERT_TRUE(a->flags & kFaceVirtual) << "the record's new face lies in the hole";
    const auto realTriangles = [&] {
        ConvertToUMFTriangles out;
        for (DuFace* f = triang->Faces(); f; f = f->next)
            if (!(f->flags & kFaceVirtual))
                out.push_back(ConvertToUMFTrianglesOf(f));
        std::sort(out.begin(), out.end());
        return out;
    };
    std::vector<ConvertToUMFTriangles> levels;
    // Ends on level 1, so the conversion starts from the finest mesh.
    for (int l = 0; l <= 1; ++l) {
        history->SetLevel(l);
        levels.push_back(realTriangles());
    }
    ASSERT_EQ(levels[0].size(), 2u);
    ASSERT_EQ(levels[1].size(), 3u) << "the real mesh gains one face";

    ConvertToUMF(&object);
    VirtHistory* converted = object.Triang()->History();
    ASSERT_NE(converted, nullptr);
    ASSERT_EQ(converted->HistoryType(), FourCharCode("umfh"));
    auto* umf = static_cast<UMFHistory*>(converted);
    ASSERT_EQ(umf->levelCount, 1);
    const UMFHistory::Word flags = umf->stream[umf->levels[0]];
    EXPECT_FALSE(flags & UMFHistory::kPairSplit);
    EXPECT_TRUE(flags & UMFHistory::kSplice) << "a general record";
    // In a general record the fourth word, three after the flags, holds the number of new faces.
    EXPECT_EQ(umf->stream[umf->levels[0] + 3], 1u) << "of one new face";
    EXPECT_EQ(umf->GetMinFaces(), 2);
    // This list does not filter out virtual faces, unlike the one that filled levels, so equality
    // also shows that none are left in the converted mesh.
    EXPECT_EQ(ConvertToUMFTrianglesOf(*object.Triang()), levels[1]);
    EXPECT_EQ(ConvertToUMFRingFault(*object.Triang()), "");
    const ConvertToUMFRaw finest = ConvertToUMFRawOf(*object.Triang());
    umf->SetLevel(0);
    EXPECT_EQ(ConvertToUMFTrianglesOf(*object.Triang()), levels[0]);
    EXPECT_EQ(ConvertToUMFRingFault(*object.Triang()), "");
    umf->SetLevel(1);
    EXPECT_TRUE(ConvertToUMFRawOf(*object.Triang()) == finest) << "links and indices come back exactly";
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
        // Four corners and five splits make nine vertices; a virtual vertex still in the list
        // would make ten.
        EXPECT_EQ(mesh.triang->VertexCount(), 9) << "the hole's virtual vertex is gone";
        EXPECT_EQ(ConvertToUMFRingFault(*mesh.triang), "");
    }
    // Converting again, or a mesh already in ring mode, changes nothing.
    {
        ConvertToUMFMesh mesh(true, 8, 10);
        ConvertToUMF(&mesh.object);
        const ConvertToUMFRaw once = ConvertToUMFRawOf(*mesh.triang);
        UMFHistory* umf = mesh.Converted();
        // Empties the log of the first conversion, so that the check below sees only what the
        // second one writes.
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
        // The source history must still be attached: a mesh already in ring mode is left alone
        // even though its history is of the kind that can be converted.
        EXPECT_EQ(mesh.triang->History(), mesh.history);
    }
    // A compressed-model history on an edge-mode mesh is taken as converted already.
    {
        ConvertToUMFMesh mesh(true, 0, 12);
        // The new history attaches itself to the mesh it is given; no SetHistory call is needed
        // for the last check of this block to find it.
        auto* umf = new UMFHistory(mesh.triang, true, true);
        const ConvertToUMFRaw before = ConvertToUMFRawOf(*mesh.triang);
        ConvertToUMF(&mesh.object);
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == before);
        EXPECT_EQ(mesh.triang->History(), umf);
    }
    // Another kind of history is reported and left as it is.
    {
        ConvertToUMFMesh mesh(true, 3, 13);
        auto* other = new ScriptedHistory;
        other->type = FourCharCode("xyzw");
        mesh.triang->SetHistory(other, true);
        const ConvertToUMFRaw before = ConvertToUMFRawOf(*mesh.triang);
        TakeLog();
        ConvertToUMF(&mesh.object);
        EXPECT_EQ(TakeLog(), "Unsupported history format\n");
        EXPECT_TRUE(ConvertToUMFRawOf(*mesh.triang) == before);
        EXPECT_EQ(mesh.triang->History(), other);
        // A refused history must not leave the mesh half converted, so the mode has to be
        // unchanged as well as the faces.
        EXPECT_FALSE(mesh.triang->RingMode());
    }
    // A null object and an object without a mesh are both accepted silently.
    ConvertToUMF(nullptr);
    DuTrans empty;
    ConvertToUMF(&empty);
    EXPECT_EQ(TakeLog(), "");
}

// Per-corner texture indices travel with their corners through the flips, as the compressed
// model stores them; without flips every textured corner names its own vertex's coordinate for
// its face's texture on every level (an untextured face's indices name nothing).
TEST_F(ConvertToUMFTest, TextureCoordinateSetsBecomePerCornerIndicesThatEveryLevelKeepsRight)
{
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        ConvertToUMFMesh mesh(closed, 40, closed ? 21 : 22, true, false);
        ConvertToUMF(&mesh.object);
        EXPECT_EQ(mesh.object.TxtCoordSet(), nullptr) << "the set gives way to the crease material";
        DuCreaseMat* material = mesh.object.CreaseMat();
        ASSERT_NE(material, nullptr);
        ASSERT_TRUE(material->PerCorner());
        ASSERT_EQ(material->slots.size(), 3u) << "two textures and the untextured faces";
        ASSERT_EQ(material->Triang(), mesh.object.Triang());
        UMFHistory* umf = static_cast<UMFHistory*>(mesh.object.Triang()->History());
        ASSERT_NE(umf, nullptr);
        ASSERT_EQ(umf->HistoryType(), FourCharCode("umfh"));
        // Second coordinates are numbered after one base coordinate per vertex. With 44 vertices,
        // vertex 7 has base coordinate 7 and second coordinate 51.
        const int32_t base = 4 + 40;

        // Every corner names its vertex's coordinate, the second pair where the vertex has one
        // for the face's texture, on every level and back.
        const auto cornersFault = [&]() -> std::string {
            for (DuFace* f = mesh.object.Triang()->Faces(); f; f = f->next) {
                const int32_t slot = *material->SlotIndex(f);
                // Slot 2 holds the untextured faces, whose indices are not checked. A vertex with
                // texture number -1 matches neither slot 0 nor slot 1, so its base coordinate is
                // expected.
                for (int k = 0; k < 3 && slot < 2; ++k) {
                    const int32_t id = f->v[k]->id;
                    const int32_t expected = id + (slot < 2 && mesh.vertexTexture[id] == slot ? base : 0);
                    if (material->CoordIndices(f)[k] != expected)
                        return "corner of vertex " + std::to_string(id) + " names " +
                               std::to_string(material->CoordIndices(f)[k]) + ", not " + std::to_string(expected);
                }
            }
            return "";
        };
        // The recorded face textures belong to the finest level only, so they are compared before
        // the level is changed.
        for (DuFace* f = mesh.object.Triang()->Faces(); f; f = f->next) {
            const int32_t t = mesh.finestFaceTexture[ConvertToUMFTrianglesOf(f)];
            EXPECT_EQ(*material->SlotIndex(f), t < 0 ? 2 : t);
        }
        EXPECT_EQ(cornersFault(), "");
        for (int l = umf->GetMaxLevel(); l >= 0; --l) {
            umf->SetLevel(l);
            ASSERT_EQ(cornersFault(), "") << "level " << l;
            ASSERT_EQ(ConvertToUMFTrianglesOf(*mesh.object.Triang()), mesh.levels[size_t(l)]) << "level " << l;
        }
        // Goes from level 0 to the top in one call, where the loop above moved a single level at a
        // time.
        umf->SetLevel(umf->GetMaxLevel());
        EXPECT_EQ(cornersFault(), "");

        // The still texture's coordinates are clamped into 0..1; a coordinate only the tiled
        // texture uses keeps its value.
        bool tiledKept = false;
        for (DuFace* f = mesh.object.Triang()->Faces(); f; f = f->next)
            for (int k = 0; k < 3; ++k) {
                const Float2& uv = material->coords[material->CoordIndices(f)[k]];
                if (*material->SlotIndex(f) == 0) {
                    // The first texture repeats in neither direction, so (-0.2, 1.3) must have
                    // become (0, 1).
                    EXPECT_EQ(uv.u, 0.0f);
                    EXPECT_EQ(uv.v, 1.0f);
                } else if (*material->SlotIndex(f) == 1 && material->CoordIndices(f)[k] >= base) {
                    tiledKept = tiledKept || (uv.u == -0.2f && uv.v == 1.3f);
                }
            }
        EXPECT_TRUE(tiledKept);
    }
}

// Where every face names a vertex's coordinate alike (one texture), the flips carry no other
// face's index and every level's indices come back exactly.
TEST_F(ConvertToUMFTest, TextureIndicesOfEveryLevelComeBackExactlyWithFlips)
{
    for (const bool closed : {true, false}) {
        SCOPED_TRACE(closed ? "closed" : "open");
        // All faces have texture 0, but vertices still get random texture numbers. A vertex
        // numbered 0 is named by its second coordinate and any other by its base one, whichever
        // face asks, so a flip cannot bring in a different index.
        ConvertToUMFMesh mesh(closed, 50, closed ? 23 : 24, true, true, true);
        ConvertToUMF(&mesh.object);
        DuCreaseMat* material = mesh.object.CreaseMat();
        ASSERT_NE(material, nullptr);
        // The second texture keeps its slot although no face uses it.
        EXPECT_EQ(material->slots.size(), 2u) << "no face without texture, no slot for one";
        VirtHistory* umf = mesh.object.Triang()->History();
        ASSERT_NE(umf, nullptr);
        const auto indices = [&]() {
            std::vector<std::array<int32_t, 4>> out;
            for (DuFace* f = mesh.object.Triang()->Faces(); f; f = f->next)
                out.push_back({*material->SlotIndex(f), material->CoordIndices(f)[0], material->CoordIndices(f)[1],
                               material->CoordIndices(f)[2]});
            return out;
        };
        // One list for each level including 0, so 50 splits need 51 lists. They are filled on the
        // way down and compared on the way up, in list order.
        std::vector<std::vector<std::array<int32_t, 4>>> down(size_t(umf->GetMaxLevel()) + 1);
        for (int l = umf->GetMaxLevel(); l >= 0; --l) {
            umf->SetLevel(l);
            down[size_t(l)] = indices();
        }
        for (int l = 1; l <= umf->GetMaxLevel(); ++l) {
            umf->SetLevel(l);
            ASSERT_EQ(indices(), down[size_t(l)]) << "level " << l;
        }
    }
}

TEST_F(ConvertToUMFTest, AFaceWithoutTextureOnlyOnAFinerLevelStillGetsItsSlot)
{
    ConvertToUMFMesh mesh(true, 10, 25, true, false, true);
    // This becomes the only face without a texture, since the mesh was built with the first
    // texture on all faces. The slots therefore cannot be chosen by looking at the coarsest level
    // alone.
    DuFace* newest = mesh.triang->Faces();
    *mesh.set->FaceTexture(newest) = -1;
    // Vertex ids are noted before the conversion and identify the face afterwards, without relying
    // on its pointer or index.
    const std::array<int32_t, 3> triangle = ConvertToUMFTrianglesOf(newest);
    ConvertToUMF(&mesh.object);
    DuCreaseMat* material = mesh.object.CreaseMat();
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->slots.size(), 3u);
    int found = 0;
    for (DuFace* f = mesh.object.Triang()->Faces(); f; f = f->next)
        if (ConvertToUMFTrianglesOf(f) == triangle) {
            EXPECT_EQ(*material->SlotIndex(f), 2);
            ++found;
        }
    // Without this count the test would pass even if no face matched and the slot check never ran.
    EXPECT_EQ(found, 1);
}

}  // namespace
