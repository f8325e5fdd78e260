/*
 * Moves a small mesh up and down the levels of a multi-resolution history and compares complete
 * snapshots of its faces, links and attribute indices. A fixture builds an octahedron at the
 * finest level together with the words of two level records; tests rewrite those words and then
 * call SetLevel. Coarsening exchanges attribute values between mesh and record, so the same words
 * serve both directions. Whoever inserts words into a record must also shift the offsets of the
 * later ones. Further tests cover copying, stripping and cutting a history, grouping normals
 * around a vertex, and the temporary numbering a writer puts on the mesh.
 */
#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/UMFCreaser.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/tests/OpenEdges.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace yqk;
using Word = UMFHistory::Word;

// Every face record a history can reach (listed and spare), with its vertices, links and
// per-corner indices, keyed by record.
struct UMFHistoryFace {
    // Vertices are held as pointers and links as references, so equality means the very same
    // records are joined, not just a mesh of the same shape.
    std::array<DuVertex*, 3> v;
    std::array<DuRef, 3> n;
    std::array<int32_t, 3> texture;
    std::array<int32_t, 3> normal;
    bool operator==(const UMFHistoryFace&) const = default;
};

// An octahedron with top T and bottom B over the ring 0..3, standing at the finest level of a
// two-level history: level 1 is the split of T out of vertex 0 (the faces f1 = (0, 1, T) and
// f2 = (0, T, 3) collapse), level 2 adds one bare vertex X. Faces get their index by age, the
// split's faces the largest. Texture and normal indices are on, one value per vertex.
struct UMFHistoryOctahedron {
    // Declared before the reference that binds to it, and before the attributes so that it
    // outlives them. The copier test releases it to another owner; the reference stays valid as
    // long as that owner lives.
    std::unique_ptr<DuTriang> own{new DuTriang(-1, -1, 16)};
    DuTriang& triang = *own;
    DuCreaseNorm normals;
    DuCreaseMat material;
    std::map<std::string, DuVertex*> vertex;
    DuFace* f1 = nullptr;
    DuFace* f2 = nullptr;
    UMFHistory* history = nullptr;
    // In order of creation, so the position equals the face's own id. Unlike the mesh's list, it
    // keeps faces that coarsening has put aside.
    std::vector<DuFace*> all;

    // A record's first word holds its flags, and a plain pair split needs no further words.
    explicit UMFHistoryOctahedron(std::vector<Word> splitRecord = {UMFHistory::kPairSplit})
    {
        // Smooth ids and per-corner indices take room in the face record, so they are enabled and
        // attached before the pools are created.
        normals.EnableSmoothIds();
        normals.AttachNormals(&triang);
        material.EnablePerCorner();
        material.AttachCreaseMat(&triang);
        triang.CreatePools();
        // Names and ids differ by one: B has id 0, the vertex named 0 has id 1, T has 5 and X has
        // 6. Expected attribute values are built from the ids.
        const char* names[] = {"B", "0", "1", "2", "3", "T", "X"};
        for (int i = 0; i < 7; ++i)
            vertex[names[i]] = triang.AddVertex(0, i);
        // The two faces that the split brings in stand last, which gives them the largest ids, 6
        // and 7.
        const std::vector<std::array<const char*, 3>> corners = {
            {"B", "1", "0"}, {"B", "2", "1"}, {"B", "3", "2"}, {"B", "0", "3"},
            {"T", "1", "2"}, {"T", "2", "3"}, {"0", "T", "3"}, {"0", "1", "T"}};
        OpenEdges open;
        for (const auto& c : corners) {
            DuFace* f = triang.AddFace(0, int32_t(all.size()));
            for (int k = 0; k < 3; ++k) {
                f->v[k] = vertex[c[size_t(k)]];
                // The offsets keep the two kinds of index apart: T's corners start with normal 105
                // and texture 205.
                normals.NormalIndices(f)[k] = f->v[k]->id + 100;
                material.CoordIndices(f)[k] = f->v[k]->id + 200;
            }
            LinkToOpenEdges(triang, f, open);
            all.push_back(f);
        }
        f2 = all[6];
        f1 = all[7];
        history = new UMFHistory(&triang, true, true);
        history->SetCreaseNorm(&normals);
        history->SetCreaseMat(&material);
        AddRecord(splitRecord);
        AddRecord({UMFHistory::kBareVertices, 0, 0});
        // One offset more than there are records, so record i runs from levels[i] to levels[i +
        // 1]. With the default records the offsets are 0, 1 and 4.
        history->levels.Append(history->stream.count);
        // The level is set directly because the mesh was built in its finest state and no record
        // has to be applied.
        history->level = history->levelCount = 2;
        // The split accounts for two faces and one vertex, the bare vertex for one more: 8 down to
        // 6 faces and 7 down to 5 vertices.
        history->maxFaces = 8;
        history->minFaces = 6;
        history->maxVertices = 7;
        history->minVertices = 5;
    }

    void AddRecord(const std::vector<Word>& words)
    {
        // The offset is taken before the words are added, so it points at the record's flags.
        history->levels.Append(history->stream.count);
        history->stream.Append(words.data(), int32_t(words.size()));
    }

    // Walks the fixture's own vector, so faces that are spare at the moment are captured too.
    std::map<DuFace*, UMFHistoryFace> Snapshot() const
    {
        std::map<DuFace*, UMFHistoryFace> out;
        for (DuFace* f : all) {
            UMFHistoryFace& s = out[f];
            for (int k = 0; k < 3; ++k) {
                s.v[size_t(k)] = f->v[k];
                s.n[size_t(k)] = f->n[k];
                s.texture[size_t(k)] = material.CoordIndices(f)[k];
                s.normal[size_t(k)] = normals.NormalIndices(f)[k];
            }
        }
        return out;
    }

    std::vector<std::string> ListedVertices() const
    {
        // Follows the mesh's list, in which the newest vertex comes first, and looks up each
        // record's name.
        std::vector<std::string> out;
        for (DuVertex* v = triang.Vertices(); v; v = v->next)
            for (const auto& [name, record] : vertex)
                if (record == v)
                    out.push_back(name);
        return out;
    }

    bool UsesVertex(DuVertex* v) const
    {
        for (DuFace* f = triang.Faces(); f; f = f->next)
            if (f->v[0] == v || f->v[1] == v || f->v[2] == v)
                return true;
        return false;
    }

    // Each link must lead to a slot that links straight back. An absent link counts as a failure,
    // which suits a mesh without a border.
    bool LinksMutual() const
    {
        for (DuFace* f = triang.Faces(); f; f = f->next)
            for (int k = 0; k < 3; ++k)
                if (!f->n[k] || RefSlot(f->n[k]) != MakeRef(f, k))
                    return false;
        return true;
    }

    // The face of the listed ones whose corners are the named vertices in this turning order.
    DuRef Find(const char* a, const char* b, const char* c, int corner) const
    {
        // Tries the three rotations, since a face may store its corners starting anywhere. The
        // corner argument counts from a: for a face stored as (c, a, b), r is 1 and corner 2 gives
        // slot 0, the edge from a to b. The answer is 0 if no listed face matches.
        for (DuFace* f = triang.Faces(); f; f = f->next)
            for (int r = 0; r < 3; ++r)
                if (f->v[r] == vertex.at(a) && f->v[(r + 1) % 3] == vertex.at(b) && f->v[(r + 2) % 3] == vertex.at(c))
                    return MakeRef(f, (r + corner) % 3);
        return 0;
    }
};

TEST(UMFHistory, LevelsClampAndCountsFollowTheLevel)
{
    UMFHistoryOctahedron o;
    EXPECT_EQ(o.history->HistoryType(), 0x756d6668u);
    EXPECT_TRUE(o.history->KeepsNormals());
    // Levels outside 0 to 2 are brought to the nearer end, and the call returns the level reached.
    EXPECT_EQ(o.history->SetLevel(-1), 0);
    EXPECT_EQ(o.triang.FaceCount(), 6);
    EXPECT_EQ(o.triang.VertexCount(), 5);
    EXPECT_EQ(o.history->SetLevel(99), 2);
    EXPECT_EQ(o.triang.VertexCount(), 7);
    // The counts are clamped the same way: no level has 0 faces, so the coarsest is chosen, and 6
    // vertices are exactly what level 1 has.
    EXPECT_EQ(o.history->SetFaceCount(0), 6);
    EXPECT_EQ(o.history->GetLevel(), 0);
    EXPECT_EQ(o.history->SetVertexCount(6), 6);
    EXPECT_EQ(o.history->GetLevel(), 1);
    // Called at level 1, which becomes the minimum that GetLevelRange reports.
    o.history->DiscardCoarserLevels();
    int min = -1, cur = -1, max = -1;
    o.history->GetLevelRange(min, cur, max);
    EXPECT_EQ(min, 1);
    EXPECT_EQ(cur, 1);
    EXPECT_EQ(max, 2);
    EXPECT_EQ(o.history->SetLevel(0), 0) << "the records below the minimum level stay usable";
}

TEST(UMFHistory, PairSplitCoarsensToTheCollapsedMeshAndRefinesBackExactly)
{
    UMFHistoryOctahedron o;
    const auto fine = o.Snapshot();
    o.history->SetLevel(0);
    EXPECT_FALSE(o.UsesVertex(o.vertex["T"]));
    EXPECT_TRUE(o.LinksMutual());
    // X and T left the front of the list without disturbing the order of the others.
    EXPECT_EQ(o.ListedVertices(), (std::vector<std::string>{"3", "2", "1", "0", "B"}));
    DynArray<DuFace*> spareFaces;
    o.history->ListSplitFaces(spareFaces);
    ASSERT_EQ(spareFaces.count, 2);
    EXPECT_EQ(spareFaces[0], o.f1);
    EXPECT_EQ(spareFaces[1], o.f2);
    // T comes before X because refining needs T first, at level 1, and X only at level 2.
    EXPECT_EQ(o.history->HiddenVertexList(), o.vertex["T"]);
    EXPECT_EQ(o.history->HiddenVertexList()->next, o.vertex["X"]);
    // A second descent must reproduce this state exactly, including what the spare records hold.
    const auto coarse = o.Snapshot();
    o.history->SetLevel(2);
    EXPECT_EQ(o.Snapshot(), fine);
    EXPECT_EQ(o.ListedVertices(), (std::vector<std::string>{"X", "T", "3", "2", "1", "0", "B"}));
    o.history->SetLevel(0);
    EXPECT_EQ(o.Snapshot(), coarse);
}

// A flip made after the split: the fine mesh is the octahedron with the edge 1-2 flipped, the
// record lists the flipped reference. Coarsening undoes the flip before the split.
TEST(UMFHistory, FlipsOfARecordAreUndoneAndRedoneWithTheirTextureIndices)
{
    for (const bool simple : {true, false}) {
        SCOPED_TRACE(simple ? "simple flip" : "ring flip");
        UMFHistoryOctahedron o;
        const DuRef edge = o.Find("T", "1", "2", 0);  // the edge 1-2 in face (T, 1, 2)
        ASSERT_NE(edge, DuRef(0));
        // A second, identical octahedron serves as the yardstick and always gets the simple flip,
        // whichever kind is being tested.
        UMFHistoryOctahedron reference;
        UMFHistory::SimpleFlip(reference.Find("T", "1", "2", 0), &reference.material);
        if (simple)
            UMFHistory::SimpleFlip(edge, &o.material);
        else
            UMFHistory::RingFlip(edge, &o.material);
        EXPECT_TRUE(o.LinksMutual());
        EXPECT_NE(o.Find("T", "1", "B", 0), DuRef(0));
        EXPECT_NE(o.Find("B", "2", "T", 0), DuRef(0));
        // The face is expected to hold T at corner 0, so corner 2 is B, with id 0.
        EXPECT_EQ(o.material.CoordIndices(RefFace(o.Find("T", "1", "B", 0)))[2], 200 + 0) << "B's own index";
        // The ring flip answers what the simple flip does on mutual links.
        std::map<DuFace*, DuFace*> same;
        // The two meshes have different records, so linked faces are matched through their
        // position in the order of creation.
        for (size_t i = 0; i < o.all.size(); ++i)
            same[reference.all[i]] = o.all[i];
        for (size_t i = 0; i < o.all.size(); ++i)
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(o.all[i]->v[k]->id, reference.all[i]->v[k]->id);
                EXPECT_EQ(RefFace(o.all[i]->n[k]), same[RefFace(reference.all[i]->n[k])]);
                EXPECT_EQ(RefIndex(o.all[i]->n[k]), RefIndex(reference.all[i]->n[k]));
            }

        // The record becomes the flags, a flip count of 1 and the flipped reference. These two
        // extra words move the second record's start from 1 to 3 and the end from 4 to 6.
        o.history->stream[0] = UMFHistory::kPairSplit | UMFHistory::kFlips | (simple ? UMFHistory::kSimpleFlips : 0);
        o.history->stream.InsertAt(1, 1);
        o.history->stream.InsertAt(2, edge);
        o.history->levels[1] += 2;
        o.history->levels[2] += 2;
        const auto fine = o.Snapshot();
        o.history->SetLevel(0);
        EXPECT_FALSE(o.UsesVertex(o.vertex["T"]));
        EXPECT_TRUE(o.LinksMutual());
        // Once T has merged into vertex 0, the face (T, 1, 2) reads (0, 1, 2). It can only appear
        // if the flip was undone, since the flipped faces join 1 and 2 to B and T instead.
        EXPECT_NE(o.Find("0", "1", "2", 0), DuRef(0)) << "the flip was undone";
        o.history->SetLevel(2);
        EXPECT_EQ(o.Snapshot(), fine);
    }
}

TEST(UMFHistory, TextureAndNormalDataAreExchangedSoTheSameRecordRestoresThem)
{
    // The fan at T takes the record's single texture index; T's ring gets the normal 7.
    UMFHistoryOctahedron o;
    const DuRef atT = o.Find("T", "1", "2", 2);  // the edge T -> 1, whose origin is T
    // f1 and f2 are left out because they collapse; only the two faces that survive the merge pass
    // their values through the record.
    for (DuFace* f : o.all)
        for (int k = 0; k < 3; ++k)
            if (f->v[k] == o.vertex["T"] && f != o.f1 && f != o.f2) {
                o.material.CoordIndices(f)[k] = 55;
                o.normals.NormalIndices(f)[k] = 7;
            }
    // Coarse values: the fan's corners (at vertex 0) carry 201 and 101 (vertex 0's id is 1); the record keeps them at
    // the fine level.
    o.history->stream[0] = UMFHistory::kPairSplit | UMFHistory::kTextureSingle | UMFHistory::kNormalUpdates;
    o.history->stream.InsertAt(1, 201);
    o.history->stream.InsertAt(2, 2);
    o.history->stream.InsertAt(3, 101);
    o.history->stream.InsertAt(4, atT);
    o.history->levels[1] += 4;
    o.history->levels[2] += 4;
    // The block's reference must start at T, since the normals to exchange are those of the
    // corners around its origin.
    ASSERT_EQ(o.vertex["T"], RefStart(atT));
    const auto fine = o.Snapshot();
    o.history->SetLevel(0);
    // With T gone, the corners of its fan belong to vertex 0 and must agree with the corners that
    // were there all along.
    for (DuFace* f = o.triang.Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k)
            if (f->v[k] == o.vertex["0"]) {
                EXPECT_EQ(o.material.CoordIndices(f)[k], 201);
                EXPECT_EQ(o.normals.NormalIndices(f)[k], 101);
            }
    // The words now hold the fine values that the mesh gave up. Refining exchanges them once more,
    // which is why the stream ends as it began.
    EXPECT_EQ(o.history->stream[1], Word(55));
    EXPECT_EQ(o.history->stream[3], Word(7));
    o.history->SetLevel(2);
    EXPECT_EQ(o.Snapshot(), fine);
    EXPECT_EQ(o.history->stream[1], Word(201));
    EXPECT_EQ(o.history->stream[3], Word(101));
}

TEST(UMFHistory, SpliceWithAPartnerJoinsTwoRingsAndSplitsThemAgain)
{
    UMFHistoryOctahedron o;
    // a: in (B, 1, 0), the link that leaves vertex 0's corner; s: in (T, 1, 2), the one at T.
    const DuRef a = o.Find("B", "1", "0", 0);
    const DuRef s = o.Find("T", "1", "2", 1);
    // The record reads: flags, the two references whose rings are joined, and the number of new
    // faces. It has four words, so the offsets become 4 and 7.
    o.history->stream[0] = UMFHistory::kSplice;
    o.history->stream.InsertAt(1, a);
    o.history->stream.InsertAt(2, s);
    o.history->stream.InsertAt(3, 0);  // no new faces
    o.history->levels[1] += 3;
    o.history->levels[2] += 3;
    // A splice without new faces takes none away when undone, so the coarsest level still has all
    // eight; only the vertex count drops.
    o.history->minFaces = 8;
    o.history->minVertices = 5;
    const auto fine = o.Snapshot();
    o.history->SetLevel(0);
    EXPECT_EQ(o.triang.FaceCount(), 8);
    EXPECT_FALSE(o.UsesVertex(o.vertex["T"]));
    o.history->SetLevel(2);
    EXPECT_EQ(o.Snapshot(), fine);
}

TEST(UMFHistory, NotifyAttributesStripsOnlyWhatIsAsked)
{
    UMFHistoryOctahedron o;
    // Five words: flags, one texture index, and a normal block of a length word with two words
    // behind it. The offsets are 5 and 8.
    o.history->stream[0] = UMFHistory::kPairSplit | UMFHistory::kTextureSingle | UMFHistory::kNormalUpdates;
    o.history->stream.InsertAt(1, 200);
    o.history->stream.InsertAt(2, 2);
    o.history->stream.InsertAt(3, 100);
    o.history->stream.InsertAt(4, o.Find("T", "1", "2", 1));
    o.history->levels[1] += 4;
    o.history->levels[2] += 4;
    const std::vector<Word> before(o.history->stream.begin(), o.history->stream.end());
    o.history->NotifyAttributes(false, false);
    EXPECT_EQ(std::vector<Word>(o.history->stream.begin(), o.history->stream.end()), before);

    // The second argument drops the texture data: its flag and one word go, and the next record
    // starts at 4.
    o.history->NotifyAttributes(false, true);
    EXPECT_EQ(o.history->CreaseMat(), nullptr);
    EXPECT_EQ(o.history->stream[0], UMFHistory::kPairSplit | UMFHistory::kNormalUpdates);
    EXPECT_EQ(o.history->levels[1], 4);
    // The first argument drops the normals. Their three words go as well, leaving the bare split
    // and offsets of 1 and 4.
    o.history->NotifyAttributes(true, false);
    EXPECT_FALSE(o.history->KeepsNormals());
    EXPECT_EQ(std::vector<Word>(o.history->stream.begin(), o.history->stream.end()),
              (std::vector<Word>{UMFHistory::kPairSplit, UMFHistory::kBareVertices, 0, 0}));
    EXPECT_EQ(o.history->levels[1], 1);
    EXPECT_EQ(o.history->levels[2], 4);
    // What remains must still carry the mesh down and up again without loss.
    const auto fine = o.Snapshot();
    o.history->SetLevel(0);
    o.history->SetLevel(2);
    EXPECT_EQ(o.Snapshot(), fine);
}

TEST(UMFHistory, DiscardFinerLevelsFreesTheSpareRecordsAndCutsTheStream)
{
    UMFHistoryOctahedron o;
    // Discarding works from the current level, so the level is lowered first. X then waits in the
    // spare list as the only vertex that level 2 would bring back.
    o.history->SetLevel(1);
    o.history->DiscardFinerLevels();
    EXPECT_EQ(o.history->GetMaxLevel(), 1);
    EXPECT_EQ(o.history->GetMaxVertices(), 6);
    EXPECT_EQ(o.history->HiddenVertexList(), nullptr);
    // Only the split's single word is left; the three words of the bare vertex record are gone.
    EXPECT_EQ(o.history->stream.count, 1);
    EXPECT_EQ(o.history->SetLevel(5), 1);
    EXPECT_EQ(o.history->SetLevel(0), 0);
    EXPECT_EQ(o.history->SetLevel(1), 1);
}

TEST(UMFHistory, TheCopierTranslatesEveryReferenceAndDropsAttributeDataTheCopyCannotKeep)
{
    DuTrans source;  // destroyed after the fixture, whose attribute objects call its history
    DuTrans destination;
    UMFHistoryOctahedron o;
    o.history->stream[0] = UMFHistory::kPairSplit | UMFHistory::kTextureSingle;
    o.history->stream.InsertAt(1, 201);
    o.history->levels[1] += 1;
    o.history->levels[2] += 1;
    // The copier works on whole objects, so the triangulation passes to source, which is declared
    // before the fixture and therefore outlives it.
    source.SetTriang(o.own.release());
    auto* copyTriang = new DuTriang(-1, -1, 16);
    copyTriang->CreatePools();
    // The copied mesh gets no attributes, and this decides which words the copied history may
    // keep. It must be in place before the history is copied, as the references are translated to
    // its records.
    CopyTriang(&o.triang, *copyTriang, nullptr, nullptr, nullptr, nullptr);
    destination.SetTriang(copyTriang);

    ClusterContext context;
    context.source = &source;
    context.destination = &destination;
    std::unique_ptr<VirtHistoryCopier> copier(o.history->CreateCopier());
    copier->CopyHistory(context);
    ASSERT_NE(copyTriang->History(), nullptr);
    auto* copy = static_cast<UMFHistory*>(copyTriang->History());
    EXPECT_EQ(copy->GetLevel(), 2);
    EXPECT_EQ(copy->GetMaxLevel(), 2);
    EXPECT_EQ(copy->GetMinFaces(), 6);
    EXPECT_EQ(std::vector<Word>(copy->stream.begin(), copy->stream.end()),
              (std::vector<Word>{UMFHistory::kPairSplit, UMFHistory::kBareVertices, 0, 0}))
        << "the destination has no crease material, so the texture word goes";

    // The copy moves its own records the way the source moves its.
    const auto faceIds = [](DuTriang& t) {
        // The copy has records of its own at other addresses, so the two meshes are compared by
        // ids.
        std::map<int32_t, std::array<int32_t, 3>> out;
        for (DuFace* f = t.Faces(); f; f = f->next)
            out[f->id] = {f->v[0]->id, f->v[1]->id, f->v[2]->id};
        return out;
    };
    // Both histories move separately, and each must touch only its own mesh. Had a reference in
    // the copy still pointed into the source, the faces would differ.
    o.history->SetLevel(0);
    copy->SetLevel(0);
    EXPECT_EQ(faceIds(*copyTriang), faceIds(o.triang));
    EXPECT_EQ(copyTriang->FaceCount(), 6);
    copy->SetLevel(2);
    o.history->SetLevel(2);
    EXPECT_EQ(faceIds(*copyTriang), faceIds(o.triang));

    // A source below its finest level is not copied.
    o.history->SetLevel(0);
    DuTrans other;
    auto* otherTriang = new DuTriang(-1, -1, 16);
    otherTriang->CreatePools();
    CopyTriang(&o.triang, *otherTriang, nullptr, nullptr, nullptr, nullptr);
    other.SetTriang(otherTriang);
    context.destination = &other;
    // The same copier serves a second destination. The source now stands at level 0, so the new
    // mesh must end up without a history.
    copier->CopyHistory(context);
    EXPECT_EQ(otherTriang->History(), nullptr);
}

// Around the octahedron's top: four faces whose neighbouring normals are about 70.5 degrees apart.
TEST(UMFCreaser, GroupsEndAtCreasesAndTheAngleCreaserClosesTheRing)
{
    UMFHistoryOctahedron o;
    const std::map<std::string, Float3> at = {{"T", {0, 0, 1}}, {"B", {0, 0, -1}}, {"0", {1, 0, 0}},
                                              {"1", {0, 1, 0}},  {"2", {-1, 0, 0}}, {"3", {0, -1, 0}}};
    std::map<DuVertex*, Float3> position;
    for (const auto& [name, p] : at)
        position[o.vertex[name]] = p;
    // The smoothing creaser finds a face's smooth id by its byte distance from the start of the
    // record. That distance is the same for all faces, so one face is enough to measure it.
    const auto smoothIdOffset = int32_t(reinterpret_cast<uint8_t*>(o.normals.SmoothId(o.f1)) -
                                        reinterpret_cast<uint8_t*>(o.f1));
    // Fills in by hand what BuildGroups reads: a unit normal and equal weights for each face,
    // indexed by face id, and the smooth ids.
    const auto tables = [&](UMFCreaser& creaser) {
        creaser.faceNormals.Resize(8);
        for (DuFace* f : o.all) {
            const Float3 n = Cross(Sub(position[f->v[1]], position[f->v[0]]), Sub(position[f->v[2]], position[f->v[0]]));
            const float length = std::sqrt(Dot(n, n));
            creaser.faceNormals[f->id] = {{n.x / length, n.y / length, n.z / length}, {1, 1, 1}};
            *o.normals.SmoothId(f) = f == o.f1 ? 2 : 1;
        }
    };
    const DuRef top = o.Find("T", "1", "2", 0);  // the corner at T
    struct Case {
        const char* name;
        std::unique_ptr<UMFCreaser> creaser;
        int groups;
    };
    // Around T the normals meet at about 70.5 degrees. That exceeds 60, so each of the four faces
    // stands alone, and stays below 80, so all join. With smooth ids only f1 differs, which leaves
    // one group of it and one of the other three.
    Case cases[] = {
        {"60 degrees creases every edge", std::make_unique<UMFAngleCreaser>(std::cos(60.0f * 3.14159265f / 180)), 4},
        {"80 degrees smooths the whole ring", std::make_unique<UMFAngleCreaser>(std::cos(80.0f * 3.14159265f / 180)), 1},
        {"one face of another smoothing group", std::make_unique<UMFSmoothGroupCreaser>(smoothIdOffset), 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        tables(*c.creaser);
        c.creaser->BuildGroups(top);
        ASSERT_EQ(c.creaser->groupStarts.count, c.groups);
        // BuildGroups is given a corner but stores references that start at the vertex. A corner
        // at slot 0 therefore becomes slot 2 of the same face.
        EXPECT_EQ(c.creaser->groupStarts[0], MakeRef(RefFace(top), PrevCorner(RefIndex(top))));
        for (const Float3& n : c.creaser->groupNormals)
            EXPECT_NEAR(Dot(n, n), 1.0f, 1e-5f);
    }
    // The sideways parts of the four normals cancel, which leaves the direction of T.
    EXPECT_NEAR(cases[1].creaser->groupNormals[0].z, 1.0f, 1e-5f) << "the ring's normal is the top's";
}

TEST(UMFTriang, IndicesAreTheWritersWhileBoundAndTheRecordsOwnAfterwards)
{
    UMFHistoryOctahedron o;
    // Noted before binding, because the writer's numbers overwrite these ids.
    std::vector<int32_t> faceIds;
    for (DuFace* f : o.all)
        faceIds.push_back(f->id);
    {
        // Lives only in this block; its destruction is what puts the old ids back.
        UMFTriang bound;
        bound.Attach(&o.triang, false);
        EXPECT_EQ(bound.History(), o.history);
        EXPECT_TRUE(bound.HasTriang());
        EXPECT_EQ(o.history->GetLevel(), 2);
        for (DuVertex* v = o.triang.Vertices(); v; v = v->next)
            bound.AssignVertexIndex(v);
        // The newest face comes first in the list, so face i of the fixture gets 7 - i. Around T,
        // faces 7, 6, 5 and 4 become 0, 1, 2 and 3, which makes all[4] the largest.
        for (DuFace* f = o.triang.Faces(); f; f = f->next)
            bound.AssignFaceIndex(f);
        EXPECT_EQ(o.vertex["X"]->id, 0);
        EXPECT_EQ(o.f1->id, 0);
        // The canonical first reference is the one in the face of the largest (writer's) index.
        bound.ResetFirsts();
        const DuRef first = bound.GetFirst(o.vertex["T"]);
        EXPECT_EQ(RefStart(first), o.vertex["T"]);
        EXPECT_EQ(RefFace(first), o.all[4]) << "(T, 1, 2) is the last listed face around T";
        // Taking a reference out of the ring joins its neighbours; the first reference, now the one
        // before it, is stale and settles on the largest face again.
        const DuRef out = MakeRef(o.f1, 1);  // f1's edge T -> 0
        ASSERT_EQ(RefStart(out), o.vertex["T"]);
        // The link at the preceding slot leads to the next reference around T, here the one in (T,
        // 1, 2).
        const DuRef after = o.f1->n[0];
        const DuRef before = bound.TakeOut(out);
        EXPECT_EQ(RefStart(before), o.vertex["T"]);
        // The reference before the removed one now leads straight to the one after it.
        EXPECT_EQ(RefFace(before)->n[PrevCorner(RefIndex(before))], after);
        EXPECT_EQ(RefFace(bound.GetFirst(o.vertex["T"])), o.all[4]);
    }
    // The numbers given while bound are gone, and each record has the id it was created with.
    for (size_t i = 0; i < o.all.size(); ++i)
        EXPECT_EQ(o.all[i]->id, faceIds[i]);
    EXPECT_EQ(o.vertex["X"]->id, 6);
    EXPECT_EQ(o.vertex["T"]->id, 5);
}

TEST(UMFTriang, AnotherKindOfHistoryBindsNothingAndStaysIntact)
{
    // This triangulation gets the history that CreateHistory makes, a kind which UMFTriang does
    // not bind.
    DuTriang triang(0, 0, 16);
    triang.CreateHistory();
    VirtHistory* history = triang.History();
    UMFTriang bound;
    bound.Attach(&triang, false);
    EXPECT_FALSE(bound.HasTriang());
    EXPECT_EQ(bound.History(), nullptr);
    EXPECT_EQ(triang.History(), history);
    EXPECT_EQ(*triang.VertexTempMask(), 0xF000000Fu) << "no temporary bit taken";
}

// A damaged record or a broken pair raises the reader's error and leaves the history at the
// level where the failure happened.
TEST(UMFHistory, DamagedRecordsRaiseFileIsCorrupt)
{
    struct Case {
        const char* name;
        // Runs once the history stands at the starting level, so the failure can only come from
        // the step that follows.
        std::function<void(UMFHistoryOctahedron&)> damage;
        int from;
        int to;
    };
    // Each entry breaks one rule that SetLevel checks while it moves. Flags may promise words that
    // are missing, a length may exceed its record, or equal offsets may leave a record without
    // words. In the bare vertex entry, 0 brings in X alone, and 1 asks for more vertices than the
    // one still spare.
    const std::vector<Case> cases = {
        {"pair whose second face lost its vertex", [](UMFHistoryOctahedron& o) { o.f2->v[1] = o.vertex["X"]; }, 2, 0},
        {"flip list cut short",
         [](UMFHistoryOctahedron& o) { o.history->stream[0] |= UMFHistory::kFlips; }, 0, 1},
        {"bare vertex count beyond the spare list",
         [](UMFHistoryOctahedron& o) { o.history->stream[2] = 1; o.history->stream.Append(0); }, 0, 2},
        {"record of no words", [](UMFHistoryOctahedron& o) { o.history->levels[1] = o.history->levels[2]; }, 0, 2},
        {"normal block whose run is shorter than two",
         [](UMFHistoryOctahedron& o) {
             o.history->stream[0] |= UMFHistory::kNormalUpdates;
             // The length 3 matches the words that follow, so the block passes that check and
             // fails on the run itself.
             const Word block[] = {3, Word(intptr_t(-1)), o.Find("T", "1", "2", 1), 5};
             for (int i = 0; i < 4; ++i)
                 o.history->stream.InsertAt(1 + i, block[i]);
             o.history->levels[1] += 4;
             o.history->levels[2] += 4;
         },
         2, 0},
        {"normal block count past the record",
         [](UMFHistoryOctahedron& o) {
             o.history->stream[0] |= UMFHistory::kNormalUpdates;
             // The length claims nine words although the record ends right after it; without a
             // check, reading would run on into the next record.
             o.history->stream.InsertAt(1, 9);
             o.history->levels[1] += 1;
             o.history->levels[2] += 1;
         },
         2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UMFHistoryOctahedron o;
        // Moves there with intact records; damage done earlier could already fail in this call,
        // outside the try block.
        o.history->SetLevel(c.from);
        c.damage(o);
        try {
            o.history->SetLevel(c.to);
            ADD_FAILURE() << "no error";
        } catch (const ErrorX& e) {
            EXPECT_STREQ(e.Where(), "UMF Reader");
            EXPECT_STREQ(e.What(), "File is corrupt");
        }
    }
}

}  // namespace
