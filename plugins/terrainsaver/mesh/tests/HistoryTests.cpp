/*
 * Exercises a mesh's refinement history and the bit-level chunk that stores it. The fixtures build
 * a two-face square, refine it by vertex splits, and then move the history between levels, discard
 * or copy parts of it, or write it out and decode the bits again. A level is the number of splits
 * applied, and each split adds one vertex and two faces. The chunk tests read in the order of
 * writing: prefix, plug-in table, base vertices and faces, then the splits with their flip runs.
 * Many helpers move the history's level, and the mesh with it, so the level at which a record or
 * list is read matters.
 */
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/ComprPlugIns.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistIO.h"
#include "plugins/terrainsaver/mesh/HistPlugIns.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Everything of the listed records, in list order: what "bit for bit" compares.
struct MeshSnapshot {
    std::vector<std::vector<uint8_t>> faces;
    std::vector<std::vector<uint8_t>> vertices;
    int32_t faceCount, vertexCount;
    bool operator==(const MeshSnapshot&) const = default;
};

// Copies the raw bytes of each listed record, so links between records, ids, flags and list order
// all count. Since the bytes hold pointers, two snapshots are comparable only when taken from the
// same mesh object; a copied mesh would differ even with equal geometry.
MeshSnapshot Snapshot(const DuTriang& t)
{
    MeshSnapshot s;
    for (DuFace* f = t.Faces(); f; f = f->next)
        s.faces.emplace_back(reinterpret_cast<uint8_t*>(f), reinterpret_cast<uint8_t*>(f) + sizeof(DuFace));
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        s.vertices.emplace_back(reinterpret_cast<uint8_t*>(v), reinterpret_cast<uint8_t*>(v) + sizeof(DuVertex));
    s.faceCount = t.FaceCount();
    s.vertexCount = t.VertexCount();
    return s;
}

// A square of two linked faces (0, 1, 2) and (0, 2, 3) in edge mode, with a history.
struct HistoryFixture {
    HistoryFixture() : triang(0, 0, 16)
    {
        for (int i = 3; i >= 0; --i)
            v[i] = triang.AddVertex(0, i);
        second = triang.AddFace(0, 1);
        second->v[0] = v[0], second->v[1] = v[2], second->v[2] = v[3];
        first = triang.AddFace(0, 0);
        first->v[0] = v[0], first->v[1] = v[1], first->v[2] = v[2];
        // An edge is numbered by the corner opposite to it. In the first face, edge 1 lies
        // opposite vertex 1 and joins 2 and 0; in the second, edge 2 lies opposite vertex 3 and
        // joins 0 and 2. That is the square's diagonal, the one shared edge.
        triang.LinkEdges(MakeRef(first, 1), MakeRef(second, 2));
        // The history attaches itself to the mesh, which then answers it from GetDuHistory(). The
        // fixture keeps a plain pointer and does not delete it.
        history = new DuHistory(&triang, true, true);
    }

    // Inserts a vertex into face t as the adaptive triangulation does and records it with no
    // flips; answers the record's face A.
    DuFace* Insert(DuFace* t, int32_t id, std::vector<int> flips = {0, 0, 0})
    {
        DuFace *a, *b;
        DuVertex* p;
        const int32_t point[2] = {0, 0};
        triang.CreateSplitRecords(point, id, a, b, p);
        triang.SplitFaceKeepMap(t, a, b, p);
        // The list holds one flip count per run. A split starts with three runs and every flip
        // adds one more, so three entries mean no flip, while {0, 0, 1, 0} means one flip in the
        // third run plus the extra run it opened. The flip has to be made on the mesh before
        // Record, so that the list describes what already happened.
        if (flips.size() > 3) {
            // The one flip this fixture makes: the far edge of B, onto the square's other face.
            triang.FlipKeepMap(MakeRef(b, 0));
        }
        history->Record(MakeRef(a, 0), flips);
        return a;
    }

    DuTriang triang;
    DuVertex* v[4];
    DuFace* first;
    DuFace* second;
    DuHistory* history;
};

// Holds stderr captured for the whole test, because several tests compare the library's messages
// word for word.
class HistoryTest : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { log_ = testing::internal::GetCapturedStderr(); }
    // Answers what was printed since the last call and starts a new capture at once. The restart
    // is needed because TearDown ends a capture too, and one must be running then. Tests also call
    // it just to drop earlier output before a step whose message they check.
    std::string TakeLog()
    {
        std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return log;
    }
    std::string log_;
};

TEST_F(HistoryTest, ANewHistoryReportsTheMeshItself)
{
    HistoryFixture fx;
    int a, b, c;
    // The three answers are the minimum, the current value and the maximum. With no split recorded
    // they coincide.
    fx.history->GetFaceRange(a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({2, 2, 2}));
    fx.history->GetVertexRange(a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({4, 4, 4}));
    fx.history->GetLevelRange(a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(fx.triang.GetDuHistory(), fx.history);
    // Bit 0 of the flip buffer is a reserved zero, so the first record's bits begin at position 1.
    EXPECT_EQ(fx.history->FlipBits().position, 1);
}

TEST_F(HistoryTest, LevelsMoveBetweenTheSeedAndTheFinestMeshBitForBit)
{
    HistoryFixture fx;
    const MeshSnapshot seed = Snapshot(fx.triang);
    DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});  // flips B's far edge onto the other face
    fx.Insert(a, 5);
    fx.Insert(fx.second, 6);
    const MeshSnapshot finest = Snapshot(fx.triang);
    // Three splits on two faces give 2 + 3 * 2 = 8 faces, and 4 + 3 = 7 vertices.
    EXPECT_EQ(fx.triang.FaceCount(), 8);
    int lo, cur, hi;
    fx.history->GetFaceRange(lo, cur, hi);
    EXPECT_EQ(std::vector<int>({lo, cur, hi}), std::vector<int>({2, 8, 8}));

    EXPECT_EQ(fx.history->SetFaceCount(9), 8) << "half a split is no split";
    EXPECT_EQ(fx.history->SetLevel(0), 0);
    EXPECT_TRUE(Snapshot(fx.triang) == seed) << "the seed mesh returns bit for bit";
    fx.history->GetVertexRange(lo, cur, hi);
    EXPECT_EQ(std::vector<int>({lo, cur, hi}), std::vector<int>({4, 4, 7}));
    EXPECT_EQ(fx.history->SetLevel(3), 3);
    EXPECT_TRUE(Snapshot(fx.triang) == finest) << "the same records come back";
    // Five vertices are one more than the seed's four, so this lands on level 1.
    EXPECT_EQ(fx.history->SetVertexCount(5), 5);
    EXPECT_EQ(fx.history->GetLevel(), 1);
    EXPECT_EQ(fx.history->SetFaceCount(100), 8) << "requests beyond the range are clamped";
    EXPECT_EQ(fx.history->SetLevel(-5), 0);
    EXPECT_TRUE(Snapshot(fx.triang) == seed);
}

// A filled vertex-to-corner map names, for every vertex of the mesh, a corner that holds it:
// through the splits and the flip, and after every move between the levels.
TEST_F(HistoryTest, AVertexToCornerMapStaysTrueThroughSplitsFlipsAndLevels)
{
    HistoryFixture fx;
    // Room for the three vertices the splits add (ids 4 to 6), empty until a split maps them.
    DynArray<DuRef>& map = fx.triang.VertexCornerMap();
    map.Resize(8);
    map[0] = MakeRef(fx.first, 0);
    map[1] = MakeRef(fx.first, 1);
    map[2] = MakeRef(fx.first, 2);
    map[3] = MakeRef(fx.second, 2);
    // Walks the vertex list and checks that each id lies inside the map, that its entry is filled,
    // and that the corner it names holds this very vertex. The final count catches a list that is
    // shorter or longer than the mesh claims, which the loop alone would pass.
    const auto holds = [&] {
        int32_t checked = 0;
        for (DuVertex* v = fx.triang.Vertices(); v; v = v->next, ++checked)
            if (v->id < 0 || v->id >= map.count || !map[v->id] || RefFace(map[v->id])->v[RefIndex(map[v->id])] != v)
                return false;
        return checked == fx.triang.VertexCount();
    };
    ASSERT_TRUE(holds());
    DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});
    fx.Insert(a, 5);
    fx.Insert(fx.second, 6);
    EXPECT_TRUE(holds()) << "after the splits and the flip";
    // The sequence mixes single steps with jumps over several levels, in both directions, and
    // reaches the finest level twice.
    for (const int level : {0, 3, 1, 2, 0, 3}) {
        EXPECT_EQ(fx.history->SetLevel(level), level);
        EXPECT_TRUE(holds()) << "at level " << level;
    }
}

TEST_F(HistoryTest, DiscardingFinerLevelsFreesTheirRecordsForReuse)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4);
    fx.Insert(a, 5);
    fx.history->SetLevel(1);
    fx.history->DiscardFinerLevels();
    EXPECT_EQ(fx.history->GetMaxLevel(), 1);
    // The position is where the next finer record's bits would start. Meeting the end there shows
    // that the bits of the dropped record went away together with it.
    EXPECT_EQ(fx.history->FlipBits().end, fx.history->FlipBits().position);
    // The freed records come back from the pools for the next insertion.
    DuFace* again = fx.Insert(fx.second, 6);
    EXPECT_EQ(fx.history->GetMaxLevel(), 2);
    EXPECT_NE(again, nullptr);
    // Goes down and up again to show that the record made after the discard replays with the one
    // that was kept: 2 + 2 * 2 = 6 faces.
    fx.history->SetLevel(0);
    fx.history->SetLevel(2);
    EXPECT_EQ(fx.triang.FaceCount(), 6);
}

TEST_F(HistoryTest, DiscardingCoarserLevelsKeepsTheLeadingZeroBit)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});
    DuFace* b = fx.Insert(a, 5);
    DuFace* c = fx.Insert(b, 6);
    fx.Insert(c, 7);
    fx.Insert(fx.second, 8);
    fx.history->SetLevel(2);
    // Measured before the discard, because that call moves the remaining bits to the front and
    // resets the position to 1.
    const int32_t bitsOfFinerRecords = fx.history->FlipBits().end - fx.history->FlipBits().position;
    fx.history->DiscardCoarserLevels();
    // Five splits less the two already applied leave three. The mesh of level 2, with 2 + 2 * 2 =
    // 6 faces, becomes the new level 0, so level 3 has 6 + 3 * 2 = 12.
    EXPECT_EQ(fx.history->GetMaxLevel(), 3);
    EXPECT_EQ(fx.history->GetLevel(), 0);
    EXPECT_EQ(fx.history->FlipBits().position, 1);
    EXPECT_EQ(fx.history->FlipBits().end, 1 + bitsOfFinerRecords);
    EXPECT_EQ(LoadBits(fx.history->FlipBits().data, 0, 1), 0u);
    // The remaining records still move the mesh.
    const MeshSnapshot base = Snapshot(fx.triang);
    fx.history->SetLevel(3);
    EXPECT_EQ(fx.triang.FaceCount(), 12);
    fx.history->SetLevel(0);
    EXPECT_TRUE(Snapshot(fx.triang) == base);
}

TEST_F(HistoryTest, UnbalancedSpotsAreReportedOnceAtTheEnd)
{
    {
        HistoryFixture fx;
        // Switched on without a matching LastSpotOff(), which is what the report at the end
        // complains about. The inner block matters: the message appears when the fixture goes
        // away, so the log can be read only after the closing brace.
        fx.history->LastSpotOn();
        DuFace* a = fx.Insert(fx.first, 4);
        fx.history->SetLevel(0);
        EXPECT_EQ(fx.history->LastSpots().count, 1) << "the collapse touched the face across";
        fx.history->SetLevel(1);
        EXPECT_EQ(fx.history->LastSpots().count, 3) << "the three faces around the new vertex";
        EXPECT_EQ(fx.history->CurrentRecord(), MakeRef(a, 0));
        // Drops whatever was printed so far, so the comparison below sees the output of the
        // destruction alone.
        TakeLog();
    }
    EXPECT_EQ(TakeLog(), "history: unbalanced calls to LastSpotOn()/LastSpotOff()\n");
}

TEST_F(HistoryTest, AVerifiedIllegalFlipUndoesTheRecordAndThrows)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4);
    // Going back to level 0 undoes the split but keeps its record and faces, which the second
    // history below then borrows.
    fx.history->SetLevel(0);
    const MeshSnapshot seed = Snapshot(fx.triang);
    // A stored record that asks for a flip at the square's border.
    DuHistory replay(&fx.triang, false, false);
    DynArray<DuRef> records;
    records.Append(MakeRef(a, 0));
    BitBuffer bits;
    bits.InitBits(16);
    const uint32_t pattern = 0b0001010;  // leading 0; A: 1 flip; T: none; B: none
    StoreBits(bits.data, 0, pattern, 7);
    // Position 1 and end 7 tell the history that just the leading bit is used up and six bits of
    // flips lie ahead, matching applied level 0.
    bits.position = 1;
    bits.end = 7;
    replay.AdoptState(records, bits, 0);
    try {
        replay.RefineVerified(1);
        FAIL() << "the flip must be refused";
    } catch (const ErrorX& error) {
        EXPECT_STREQ(error.Where(), "fliploop");
        EXPECT_STREQ(error.What(), "illegal flip sequence");
    }
    // The failing step must not count as applied. If the level had moved to 1 while the mesh went
    // back, later moves would undo a split that is not there.
    EXPECT_EQ(replay.GetLevel(), 0);
    EXPECT_TRUE(Snapshot(fx.triang) == seed) << "the failed record leaves the mesh as it was";
    EXPECT_EQ(TakeLog(), "fliploop: illegal flip sequence\n");
}

// Stored flip bits come from files: any pattern either replays or fails with the error, leaving
// the mesh as it was; none may crash or loop.
TEST_F(HistoryTest, ArbitraryStoredFlipBitsNeverBreakTheMesh)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4);
    fx.history->SetLevel(0);
    const MeshSnapshot seed = Snapshot(fx.triang);
    DynArray<DuRef> records;
    records.Append(MakeRef(a, 0));
    // A fixed start value makes the bit patterns the same in each run, so a failing round number
    // can be repeated.
    uint32_t state = 12345;
    int replayed = 0;
    for (int round = 0; round < 300; ++round) {
        BitBuffer bits;
        bits.InitBits(32);
        // Lengths run from 2 to 21 bits, leading zero included, and fit the 32 allotted. Round 0
        // has one flip bit although the three runs of a split need at least three, so patterns
        // that end too early are covered as well.
        const int length = 2 + round % 20;
        // Starts at 1 so that bit 0 keeps the zero every flip buffer begins with.
        for (int i = 1; i < length; ++i) {
            state = state * 1103515245u + 12345u;
            StoreBits(bits.data, i, (state >> 16) & 1, 1);
        }
        bits.position = 1;
        bits.end = length;
        DuHistory replay(&fx.triang, false, false);
        replay.AdoptState(records, bits, 0);
        try {
            replay.RefineVerified(1);
            ++replayed;
            // A pattern that replays has changed the mesh, so it is taken back before the
            // comparison. After a refusal there is nothing to undo, and the same comparison then
            // checks the rollback. Each round therefore starts from the seed.
            replay.SetLevel(0);
        } catch (const ErrorX& error) {
            EXPECT_STREQ(error.What(), "illegal flip sequence");
        }
        ASSERT_TRUE(Snapshot(fx.triang) == seed) << "round " << round;
    }
    // Without this the test would also pass if every pattern were refused.
    EXPECT_GT(replayed, 0);
    TakeLog();
}

TEST_F(HistoryTest, TheMeshObjectAndCopiesMoveThroughTheHistory)
{
    DuTrans mesh;
    auto* fx = new HistoryFixture;
    DuFace* a = fx->Insert(fx->first, 4, {0, 0, 1, 0});
    fx->Insert(a, 5);
    // The copy takes the applied records only, at the source's level.
    fx->history->SetLevel(1);
    DuTriang copy(0, 0, 16);
    CopyTriangWithHistory(&fx->triang, copy, nullptr, nullptr, nullptr, nullptr);
    auto* copied = static_cast<DuHistory*>(copy.GetDuHistory());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->GetLevel(), 1);
    EXPECT_EQ(copied->GetMaxLevel(), 1);
    EXPECT_EQ(copy.FaceCount(), 4);
    EXPECT_EQ(copied->SetLevel(0), 0);
    EXPECT_EQ(copy.FaceCount(), 2);
    EXPECT_EQ(copied->SetLevel(1), 1);
    EXPECT_EQ(copy.FaceCount(), 4);

    // Through the mesh object: the counts of the history, normals invalid after a change.
    fx->history->SetLevel(2);
    DuTrans& object = mesh;
    object.SetTriang(new DuTriang(0, 0, 16));
    CopyTriangWithHistory(&fx->triang, *object.Triang(), nullptr, nullptr, nullptr, nullptr);
    // Six points, one for each vertex id 0 to 5 of the mesh with two splits.
    const Float3 p[6] = {};
    object.coords.Append(p, 6);
    // Makes the normals current first; otherwise the check after the level change would say
    // nothing about SetLevel.
    object.UpdateNormals(true);
    EXPECT_EQ(object.GetMaxLevel(), 2);
    EXPECT_EQ(object.SetLevel(0), 0);
    EXPECT_EQ(object.GetFaceCount(), 2);
    EXPECT_FALSE(object.NormalsValid());
    delete fx;
}

// ===================================================================== the history chunk

// What a test reads back of a chunk written without plug-in data.
struct HistChunk {
    uint32_t magic = 0, flags = 0;
    std::string main;
    // The first three are base vertices, base faces and splits. The test readers below use these
    // to derive bit widths and loop lengths.
    int32_t counts[7] = {};
    std::vector<std::string> table;
    std::vector<std::vector<int32_t>> codes;
    std::vector<std::vector<uint32_t>> faces;  // per face: v0, n0, v1, n1, v2, n2
    // For each split: the id of the face it starts from, three corner numbers of two bits each
    // packed in one word, and the length in bits of its flip runs.
    std::vector<uint32_t> splitFaces;
    std::vector<uint32_t> splitFields;
    std::vector<int32_t> splitBits;
};

// Reads the chunk's frame; plug-ins in the table must have empty headers and no element data.
HistChunk ReadHistChunk(BitStream& r)
{
    HistChunk c;
    c.magic = r.Read32();
    c.flags = r.Read32();
    CharArray text;
    r.ReadString(text, false);
    c.main = text.Text();
    for (int32_t& n : c.counts)
        n = r.ReadInt();
    // The table has no count; an empty name ends it.
    for (;;) {
        r.ReadString(text, false);
        if (std::string(text.Text()).empty())
            break;
        c.table.push_back(text.Text());
        std::vector<int32_t> codes;
        // Flag bit 0 says that entries carry a fifth code, the one for the footer. Reading the
        // wrong number of codes would shift everything after it.
        for (int i = 0; i < ((c.flags & 1) ? 5 : 4); ++i)
            codes.push_back(r.ReadInt());
        c.codes.push_back(codes);
    }
    const int nv = c.counts[0], nf = c.counts[1], nhist = c.counts[2];
    // Vertex ids run from 0 to nv - 1, but links need one value more, since 0 means no neighbour
    // and faces count from 1. The square's 4 vertices and 2 faces take 2 bits for either. The
    // guard keeps an empty mesh from wrapping around to a huge unsigned number.
    const int vBits = BitLength(uint32_t(nv > 0 ? nv - 1 : 0));
    const int fBits = BitLength(uint32_t(nf));
    for (int f = 0; f < nf; ++f) {
        std::vector<uint32_t> face;
        for (int i = 0; i < 3; ++i) {
            face.push_back(r.ReadBits(vBits));
            face.push_back(r.ReadBits(fBits));
        }
        c.faces.push_back(face);
    }
    for (int s = 0; s < nhist; ++s) {
        // The width grows with the mesh, because each earlier split added two faces. With two base
        // faces the ids of splits 0, 1 and 2 can reach 1, 3 and 5 and take 1, 2 and 3 bits.
        c.splitFaces.push_back(r.ReadBits(BitLength(uint32_t(nf + 2 * s - 1))));
        c.splitFields.push_back(r.ReadBits(6));
        const int32_t start = r.Position();
        // A zero closes a run, and a one is a flip that opens another run. A split without flips
        // is thus 000, and one with f flips takes 3 + 2 * f bits. No length is stored, so this
        // count is the only way to find the next split.
        for (int runs = 3; runs > 0; --runs)
            while (r.ReadBit())
                ++runs;
        c.splitBits.push_back(r.Position() - start);
    }
    return c;
}

// A plug-in with given length codes and no data.
class HistProbePlugIn : public HistIOPlugIn {
public:
    // The name is kept as a pointer, so it has to outlive the plug-in; the tests pass literals.
    // Just the codes and the name are overridden, and ReadHistChunk expects the next name right
    // after the codes, so a probe announcing 256 header bits must still add none to the stream.
    HistProbePlugIn(const char* name, int header, int footer) : name_(name), header_(header), footer_(footer) {}
    int HeaderLengthCode() override { return header_; }
    int FooterLengthCode() override { return footer_; }
    int VertexLengthCode() override { return 0; }
    int SplitLengthCode() override { return 0; }
    int FaceLengthCode() override { return 0; }
    const char* Name() override { return name_; }

private:
    const char* name_;
    int header_, footer_;
};

TEST_F(HistoryTest, AChunkHoldsTheBaseMeshItsSplitsAndTheirFlipBits)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});
    fx.Insert(a, 5);
    fx.Insert(fx.second, 6);
    // Writing has to visit the base mesh, which moves the history, so the mesh is compared byte
    // for byte before and after.
    const MeshSnapshot before = Snapshot(fx.triang);

    MemBitStream s;
    s.Reset(BitStream::kWrite);
    HistOWriter writer;
    writer.Write(s, fx.triang);
    const int32_t end = s.Position();
    EXPECT_TRUE(Snapshot(fx.triang) == before) << "ids and level come back";
    EXPECT_EQ(fx.history->GetLevel(), 3);

    s.Reset(BitStream::kRead);
    const HistChunk c = ReadHistChunk(s);
    // Stopping exactly where the writer stopped shows that the reader's widths and run counts
    // agree with the written ones throughout.
    EXPECT_EQ(s.Position(), end);
    EXPECT_EQ(c.magic, 0x68697374u);
    EXPECT_EQ(c.flags, 11u);
    EXPECT_EQ(c.main, "histio");
    EXPECT_EQ(std::vector<int32_t>(c.counts, c.counts + 7), (std::vector<int32_t>{4, 2, 3, 0, 0, 0, 0}));
    EXPECT_TRUE(c.table.empty());
    ASSERT_EQ(c.faces.size(), 2u);
    // The two base faces share one edge; every vertex id is below 4 and every link is 0, 1 or 2.
    int links = 0;
    for (const auto& face : c.faces)
        for (int i = 0; i < 3; ++i) {
            EXPECT_LT(face[size_t(2 * i)], 4u);
            EXPECT_LE(face[size_t(2 * i + 1)], 2u);
            links += face[size_t(2 * i + 1)] != 0;
        }
    // One shared edge is seen from both faces, which makes two links; the four border edges are 0.
    EXPECT_EQ(links, 2);
    ASSERT_EQ(c.splitBits.size(), 3u);
    EXPECT_EQ(c.splitBits[0], 5);  // one flip: runs 0, 0, 10, 0
    EXPECT_EQ(c.splitBits[1], 3);  // no flip: three zero bits
    EXPECT_EQ(c.splitBits[2], 3);
    // Takes the three packed corner numbers apart. Corners are 0 to 2, so the fourth value a pair
    // of bits can hold must not occur.
    for (uint32_t fields : c.splitFields)
        for (int f = 0; f < 3; ++f)
            EXPECT_NE((fields >> (2 * f)) & 3, 3u);
}

TEST_F(HistoryTest, AMeshWithoutHistoryIsItsCurrentMeshAndTinyCountsTakeNoBits)
{
    DuTriang triang(0, 0, 16);
    DuVertex* v = triang.AddVertex(0, 0);
    DuFace* f = triang.AddFace(0, 0);
    // One vertex serves as all three corners, which gives the smallest counts a mesh with a face
    // can have.
    f->v[0] = f->v[1] = f->v[2] = v;
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    HistOWriter writer;
    writer.Write(s, triang);
    const int32_t end = s.Position();
    s.Reset(BitStream::kRead);
    const HistChunk c = ReadHistChunk(s);
    EXPECT_EQ(s.Position(), end);
    EXPECT_EQ(c.counts[0], 1);
    EXPECT_EQ(c.counts[2], 0);
    // nv 1: vertex ids take no bits; nf 1: links take one bit each.
    EXPECT_EQ(c.faces[0], (std::vector<uint32_t>{0, 0, 0, 0, 0, 0}));
}

TEST_F(HistoryTest, ThePlugInTableFollowsTheBucketsAndRefusesWhatTheFlagsForbid)
{
    HistoryFixture fx;
    HistProbePlugIn xform("xform", 256, 0), txt("txt", -1, 0), objmat("objmat", -2, -2), disp("disp", -3, 0);
    {
        HistOWriter writer;
        writer.Register(&xform);
        writer.Register(&txt);
        writer.Register(&objmat);
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        writer.Write(s, fx.triang);
        s.Reset(BitStream::kRead);
        const HistChunk c = ReadHistChunk(s);
        // One bucket: the newest first.
        EXPECT_EQ(c.table, (std::vector<std::string>{"objmat", "txt", "xform"}));
        // Codes are stored with 16 added, so that the small negative ones become positive: 256
        // turns into 272, 0 into 16 and -2 into 14. The oldest plug-in, xform, is last in the
        // table.
        EXPECT_EQ(c.codes[2], (std::vector<int32_t>{256 + 16, 16, 16, 16, 16}));
        EXPECT_EQ(c.codes[0][0], 14);  // -2 + 16
    }
    // Each row clears one flag bit of the usual 11. Without bit 0 footers are refused, without bit
    // 1 the code -2, and without bit 3 negative codes. For 8, which lacks both bits 0 and 1, the
    // footer is what gets reported.
    const struct {
        uint32_t flags;
        HistProbePlugIn* plugIn;
        const char* message;
    } refusals[] = {
        {8, &objmat, "plug objmat too new: has footer\n"},
        {9, &objmat, "plug objmat too new: uses -2\n"},
        {3, &disp, "plug disp too new: uses negative codes\n"},
    };
    for (const auto& r : refusals) {
        HistOWriter writer;
        writer.SetFlags(r.flags);
        writer.Register(r.plugIn);
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        TakeLog();
        writer.Write(s, fx.triang);
        EXPECT_EQ(TakeLog(), r.message);
        s.Reset(BitStream::kRead);
        // A refused plug-in costs a message and its own entry, while the rest of the chunk is
        // still written and readable.
        EXPECT_TRUE(ReadHistChunk(s).table.empty()) << r.message;
    }
}

// A mesh object over the fixture's refined square: ids 0-6 with coordinates of their own.
struct HistObjectFixture {
    HistObjectFixture()
    {
        DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});
        fx.Insert(a, 5);
        fx.Insert(fx.second, 6);
        object.SetTriang(new DuTriang(0, 0, 16));
        // The object receives a mesh and history of its own, at level 3 like the source. Moving
        // one history afterwards does not move the other.
        CopyTriangWithHistory(&fx.triang, *object.Triang(), nullptr, nullptr, nullptr, nullptr);
        const Float3 p[7] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 1}, {2.5f, 1, 0.25f}, {3, 2, 0.5f}, {1, 3, 0.75f}};
        object.coords.Append(p, 7);
        for (int i = 0; i < 7; ++i)
            object.vertColors.Append(uint32_t(0x102030u * uint32_t(i + 1)));
        // The low corner comes first, then the high one. The edge of 4 is behind the round step
        // sizes in the compression tests: with 8 bits, 4 / 256 = 1/64.
        settings.box[0] = settings.box[1] = settings.box[2] = 0;
        settings.box[3] = settings.box[4] = settings.box[5] = 4;
    }

    // Writes the object's "hist" body with the settings into s, left ready for reading.
    void WriteChunk(MemBitStream& s)
    {
        ZFOHistPlug plug(&object, settings);
        s.Reset(BitStream::kWrite);
        plug.WriteBody(s);
        s.Reset(BitStream::kRead);
    }

    // The vertex ids of the base mesh in list order, the order in which the chunk visits them.
    std::vector<int32_t> BaseVertexIds()
    {
        VirtHistory* history = object.Triang()->GetDuHistory();
        // The level is noted and put back, so callers may ask for the ids at any point without
        // disturbing the mesh they work on.
        const int level = history->GetLevel();
        history->SetLevel(0);
        std::vector<int32_t> ids;
        for (const DuVertex* v = object.Triang()->Vertices(); v && int(ids.size()) < object.Triang()->VertexCount(); v = v->next)
            ids.push_back(v->id);
        history->SetLevel(level);
        return ids;
    }

    HistoryFixture fx;
    DuTrans object;
    HistWriteSettings settings;
};

// Reads a chunk's two words, main plug-in name and counts; answers the counts.
std::vector<int32_t> HistSkipPrefix(BitStream& r)
{
    r.Read32();
    r.Read32();
    CharArray text;
    r.ReadString(text, false);
    std::vector<int32_t> counts;
    for (int i = 0; i < 7; ++i)
        counts.push_back(r.ReadInt());
    // The stream is now at the first name of the plug-in table.
    return counts;
}

TEST_F(HistoryTest, Compr2ValuesAreGridCoordinatesAndSplitResidualsOnlyCompr2Runs)
{
    HistObjectFixture o;
    Compr2OPlugIn plugIn;
    plugIn.SetBounds({0, 0, 0}, {4, 4, 4});
    plugIn.coordBits = 10;
    plugIn.colourBits = 0;
    plugIn.Prepare(o.object);
    EXPECT_FALSE(plugIn.normals) << "the object has no normals";
    EXPECT_EQ(o.object.Triang()->GetDuHistory()->GetLevel(), 3) << "the history is back at its level";
    const double scale = 1023.0 / 4.0;
    // Repeats the expected rounding: scale to 1023 steps, round to the nearest, and centre around
    // zero. A coordinate of 0 becomes -512 and 4 becomes 511, which fills the signed 10-bit range.
    auto grid = [&](float c) { return int32_t(std::trunc(c * scale + 0.5)) - 512; };
    const DynArray<int32_t>& values = plugIn.Values();
    // Six numbers per vertex, three for the position and three for the colour, with the four base
    // vertices first and the three split vertices after them.
    ASSERT_EQ(values.count, 7 * 6);
    // The first base vertex in list order and its colour values with 0 colour bits: (c + 128) >> 8.
    const int32_t first = o.BaseVertexIds()[0];
    const Float3& p = o.object.coords[first];
    EXPECT_EQ(values[0], grid(p.x));
    EXPECT_EQ(values[1], grid(p.y));
    EXPECT_EQ(values[2], grid(p.z));
    const uint32_t colour = o.object.vertColors[first];
    const int32_t c0 = int32_t(((colour & 0xFF) + 128) >> 8);
    // The second colour value is stored as its difference from the first. For the colour 0x102030
    // the low byte 48 gives (48 + 128) >> 8 = 0.
    EXPECT_EQ(values[3], c0);
    EXPECT_EQ(values[4], c0 - int32_t((((colour >> 8) & 0xFF) + 128) >> 8));
    // The first split: vertex 4 less the integer centroid of its record's three neighbours.
    DuHistory* history = static_cast<DuHistory*>(o.object.Triang()->GetDuHistory());
    history->SetLevel(0);  // the record's faces as they stand before its split
    const DuRef record = history->Records()[0];
    const DuFace* f = RefFace(record);
    const int k = RefIndex(record);
    const DuRef partner = f->n[PrevCorner(k)];
    // The neighbours are the other two corners of the record's face and the corner of the partner
    // face that lies opposite their common edge.
    const int32_t around[3] = {f->v[NextCorner(k)]->id, f->v[PrevCorner(k)]->id, RefFace(partner)->v[RefIndex(partner)]->id};
    int64_t sum = 0;
    for (int32_t id : around)
        sum += grid(o.object.coords[id].x);
    // Index 24 is the x value of the first split, after 4 base vertices of 6 values each. The
    // division truncates toward zero, which matters here since grid values may be negative; a
    // floored centroid could differ by one.
    EXPECT_EQ(values[4 * 6], grid(o.object.coords[f->v[k]->id].x) - int32_t(sum / 3));
    history->SetLevel(3);

    // Both compressions asked for: only compr2.0, and the caller's settings stay as they were.
    o.settings.compr1 = true;
    MemBitStream s;
    TakeLog();
    o.WriteChunk(s);
    // The step is printed by the other compression, so its absence shows that it did not run.
    EXPECT_EQ(TakeLog().find("eps = "), std::string::npos);
    EXPECT_TRUE(o.settings.compr1);
    HistSkipPrefix(s);
    CharArray text;
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "compr2.0");
    // The first four codes are -1 and the footer's is 0, each with 16 added.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.ReadInt(), i < 4 ? 15 : 16);
    EXPECT_EQ(s.ReadBits(4), 0b0101u);  // coordinates, no normals, colours, 0
    EXPECT_EQ(s.ReadBits(5), 10u);
}

TEST_F(HistoryTest, Compr1BaseVerticesDecodeWithinTheStepFromTheChunk)
{
    HistObjectFixture o;
    o.settings.compr2 = false;
    o.settings.compr1 = true;
    o.settings.coord_bits = 8;
    MemBitStream s;
    TakeLog();
    o.WriteChunk(s);
    const std::string log = TakeLog();
    // The box edge 4 divided by 2 to the 8 is 0.015625, the same step that the decoder reports as
    // 1/64 further down.
    EXPECT_NE(log.find("eps = 0.015625; \n"), std::string::npos);
    EXPECT_EQ(log.find("eps = ", log.find("eps = ") + 1), std::string::npos) << "printed once";

    const std::vector<int32_t> counts = HistSkipPrefix(s);
    CharArray text;
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "compr1.0");
    for (int i = 0; i < 5; ++i)
        s.ReadInt();
    // Braces evaluate their elements from left to right, so the three reads happen in stream
    // order; as plain function arguments their order would be unspecified.
    const Float3 centre = {s.ReadFloat(), s.ReadFloat(), s.ReadFloat()};
    EXPECT_EQ(centre.x, 2.0f);
    EXPECT_EQ(s.ReadBit(), 0u) << "no normals";
    PredictiveCoder coder;
    coder.BeginDecode(s);
    EXPECT_EQ(coder.Step(), 1.0f / 64);
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "c24") << "the colours follow in the table's order";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(s.ReadInt(), i == 1 || i == 2 ? 24 + 16 : 16);
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "");
    // The base vertices in list order (none is a hole): each position within half a step, then
    // its colour's low 24 bits.
    const std::vector<int32_t> ids = o.BaseVertexIds();
    ASSERT_EQ(int(ids.size()), counts[0]);
    for (int32_t id : ids) {
        Float3 p;
        coder.DecodePosition(centre, centre, centre, p);
        const Float3& want = o.object.coords[id];
        // Rounding to the nearest step is off by at most half a step, about 0.0078; the small
        // extra term allows for float arithmetic.
        EXPECT_NEAR(p.x, want.x, 0.5f / 64 + 1e-5f) << id;
        EXPECT_NEAR(p.y, want.y, 0.5f / 64 + 1e-5f) << id;
        EXPECT_NEAR(p.z, want.z, 0.5f / 64 + 1e-5f) << id;
        EXPECT_EQ(s.ReadBits(24), o.object.vertColors[id] & 0xFFFFFF) << id;
    }
}

// ===================================================================== the chunk's plug-ins

TEST_F(HistoryTest, EveryPlugInAnswersItsLengthCodes)
{
    HistObjectFixture o;
    TListPlugIn<Float3> coords("coords", &o.object.coords);
    TListPlugIn<Float2> txtCoords("txt_coords", &o.object.txtCoords);
    RGBPlugIn c24(o.object);
    RGBAPlugIn colors(o.object);
    VertRGBPlugIn vcolor(0);
    FacePropPlugIn<uint32_t> fcolor(0);
    CTransformPlugIn xform(o.object);
    DispSettingsPlugIn disp(o.object);
    OverallMatOPlugIn objmat(o.object);
    QualCurveOPlugIn qcurve(nullptr);
    VarPropOPlugIn props(o.object);
    TxtIDPlugIn txtid(o.object);
    TxtInfoPlugIn txt;
    ComprPlugIn compr1;
    Compr2OPlugIn compr2;
    // Positive codes are plain bit counts, such as 96 for three floats, while the negative ones
    // stand for other layouts. The single split bit of fcolor is the one that says whether two
    // faces agree.
    const struct {
        HistIOPlugIn* plugIn;
        const char* name;
        int codes[5];  // header, vertex, split, face, footer
    } cases[] = {
        {&coords, "coords", {0, 96, 96, 0, 0}},       {&txtCoords, "txt_coords", {0, 64, 64, 0, 0}},
        {&c24, "c24", {0, 24, 24, 0, 0}},             {&colors, "colors", {0, 32, 32, 0, 0}},
        {&vcolor, "vcolor", {0, 24, 24, 0, 0}},       {&fcolor, "fcolor", {0, 0, 1, 32, 0}},
        {&xform, "xform", {256, 0, 0, 0, 0}},         {&disp, "disp", {-3, 0, 0, 0, 0}},
        {&objmat, "objmat", {-2, 0, 0, 0, -2}},       {&qcurve, "qcurve", {-2, 0, 0, 0, -2}},
        {&props, "props", {-2, 0, 0, 0, -2}},         {&txtid, "txtid", {-2, 0, 0, 0, -2}},
        {&txt, "txt", {-1, -1, -1, 0, 0}},            {&compr1, "compr1.0", {-1, -1, -1, -1, 0}},
        {&compr2, "compr2.0", {-1, -1, -1, -1, 0}},
    };
    // Only names and codes are asked for, so the zero record offsets and the null history passed
    // above do not come into play.
    for (const auto& c : cases) {
        HistIOPlugIn& p = *c.plugIn;
        EXPECT_STREQ(p.Name(), c.name);
        const int codes[5] = {p.HeaderLengthCode(), p.VertexLengthCode(), p.SplitLengthCode(), p.FaceLengthCode(),
                              p.FooterLengthCode()};
        EXPECT_EQ(std::vector<int>(codes, codes + 5), std::vector<int>(c.codes, c.codes + 5)) << c.name;
    }
}

std::string HistBits(const BitStream& s, int32_t from, int32_t to)
{
    std::string text;
    // Bit i is bit i & 7 of byte i >> 3, counted from the lowest, so the text is in stream order
    // and numbers appear with their low bit first: 6 in five bits is 01100.
    for (int32_t i = from; i < to; ++i)
        text += (s.Data()[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    return text;
}

TEST_F(HistoryTest, ColoursKeepTheirWidthWhateverTheHigherBitsHold)
{
    HistObjectFixture o;
    o.object.vertColors[0] = 0xAB123456u;
    // Some plug-ins find their value at a byte offset from the start of a record. Placing the
    // field behind a real vertex or face record gives them an offset to work with.
    struct VertexWithColour {
        DuVertex v;
        uint32_t colour;
    } record{{0, 0, nullptr}, 0xFF654321u};
    struct FaceWithValue {
        DuFace f;
        uint32_t value;
    } g{}, partner{};
    g.value = 7;
    partner.value = 7;
    RGBPlugIn c24(o.object);
    RGBAPlugIn colors(o.object);
    VertRGBPlugIn vcolor(int32_t(offsetof(VertexWithColour, colour)));
    FacePropPlugIn<uint32_t> fcolor(int32_t(offsetof(FaceWithValue, value)));
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    c24.WriteVertex(s, &record.v);
    colors.WriteVertex(s, &record.v);
    vcolor.WriteVertex(s, &record.v);
    // The context refers to the two faces instead of holding their values, so changing the
    // partner's value below affects the second write.
    const SplitContext same{&record.v, MakeRef(&g.f, 0), MakeRef(&partner.f, 0), 0, nullptr};
    fcolor.WriteSplitData(s, same);
    partner.value = 8;
    fcolor.WriteSplitData(s, same);
    fcolor.WriteFace(s, &g.f);
    s.Reset(BitStream::kRead);
    // The 24-bit colours lose their top byte, 0xAB or 0xFF here, while the 32-bit one keeps it. An
    // unmasked write would have spilled into the bits that follow.
    EXPECT_EQ(s.ReadBits(24), 0x123456u);
    EXPECT_EQ(s.ReadBits(32), 0xAB123456u);
    EXPECT_EQ(s.ReadBits(24), 0x654321u);
    EXPECT_EQ(s.ReadBits(2), 0b01u);  // equal, then different
    EXPECT_EQ(s.ReadBits(32), 7u);
    EXPECT_EQ(s.Position(), s.End());
}

TEST_F(HistoryTest, ObjectDataBlocksHaveTheirDocumentedBits)
{
    HistObjectFixture o;
    // Answers a header's exact bits, the block length included. An integer is stored as its bit
    // count in five bits and then its bits below the leading one: 7 has three bits, so it is 11000
    // and 11, and 0 is just 00000.
    const auto header = [](HistIOPlugIn& p) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        p.WriteHeader(s, 0, 0, 0);
        return HistBits(s, 0, s.Position());
    };
    OverallMatOPlugIn objmat(o.object);
    o.object.SetMaterial(new MaterialParams);
    EXPECT_EQ(header(objmat), "11000" "11" "0000000");  // a block of 7 bits: the mask 0
    MaterialParams* m = o.object.Material();
    // The mask 0x52 is cut to 0x12, which reads 0100100 from the low bit up. The colour gives up
    // its top byte, and the exponent 128, too large for seven bits, appears as 127.
    m->mask = 0x10 | 0x2 | 0x40;  // colour 1, the exponent; bit 6 is dropped
    m->colors[1] = 0xFF0000FFu;
    m->exponent = 128;
    // 7 + 24 + 7 = 38 bits: WriteInt(38) is 6 in 5 bits and the low 5 bits of 38.
    EXPECT_EQ(header(objmat), "01100" "01100" "0100100" "111111110000000000000000" "1111111");

    DuTrans empty;
    VarPropOPlugIn none(empty);
    EXPECT_EQ(header(none), "11000" "10" "00000");  // a block of length 5: the integer 0

    XForm x;
    x.scale = 2;
    x.qw = 0.5f;
    x.tz = -1;
    o.object.SetXForm(x);
    CTransformPlugIn xform(o.object);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    xform.WriteHeader(s, 0, 0, 0);
    EXPECT_EQ(s.Position(), 256);
    s.Reset(BitStream::kRead);
    // Three fields were set to values of their own, which pins their places: qw is fourth, tz
    // seventh and scale last.
    for (float want : {0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 0.0f, -1.0f, 2.0f})
        EXPECT_EQ(s.ReadFloat(), want);
}

TEST_F(HistoryTest, QualityCurvesScaleAgainstTheirFirstValue)
{
    // Neither 0.1 nor 1e-6 is exact in binary, and zero cannot be divided by. An error equal to
    // the first one must still come out as exactly 32767, the largest 15-bit value, and not one
    // less through truncation; with a first value of zero all entries are 0.
    for (float f0 : {0.1f, 3.0f, 1e-6f, 0.0f}) {
        HistObjectFixture o;
        auto* curve = new QualityCurve;
        for (int i = 0; i < 4; ++i) {
            curve->errors.Append(f0);
            curve->levels.Append(i);
        }
        o.fx.history->SetQualityCurve(curve, false);
        DuHistory* history = static_cast<DuHistory*>(o.object.Triang()->GetDuHistory());
        history->SetQualityCurve(curve, true);
        QualCurveOPlugIn qcurve(history);
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        qcurve.WriteHeader(s, 0, 0, 0);
        s.Reset(BitStream::kRead);
        s.ReadInt();  // the block length
        EXPECT_EQ(s.ReadInt(), 4);
        // The width of the level numbers is stored in the block itself and follows from the
        // largest face count.
        const uint32_t a = s.ReadBits(5);
        EXPECT_EQ(a, uint32_t(BitLength(uint32_t(history->GetMaxFaces()))));
        EXPECT_EQ(s.ReadBits(5), 15u);
        EXPECT_EQ(s.ReadFloat(), f0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(s.ReadBits(15), f0 == 0.0f ? 0u : 32767u) << f0;
            EXPECT_EQ(s.ReadBits(int(a)), uint32_t(i));
        }
    }
}

TEST_F(HistoryTest, TextureQuantisersCoverTheirRangeWithinTheCodesLimits)
{
    TxtQuantizer none;
    // No coordinate was added, so there is no range to work from, and all four values fall back to
    // 1.
    none.Finish(256, 256, 8);
    EXPECT_EQ(std::vector<int32_t>({none.bu, none.bv, none.fu, none.fv}), std::vector<int32_t>({1, 1, 1, 1}));

    TxtQuantizer zero;
    zero.Add(0.0f, 0.0f);
    zero.Add(1.0f, 0.5f);
    zero.Finish(256, 256, 0);
    EXPECT_EQ(std::vector<int32_t>({zero.bu, zero.bv, zero.fu, zero.fv}), std::vector<int32_t>({0, 0, 0, 0}));

    TxtQuantizer narrow;
    narrow.Add(0.5f, 0.25f);
    narrow.Add(0.5f, 0.75f);
    TakeLog();
    // The rejected pair must leave the range alone. Had its v of 0 been taken, v would span 0.75
    // and need 600 cells, or 10 bits, instead of the 400 cells and 9 bits checked below.
    narrow.Add(20000.0f, 0.0f);
    EXPECT_EQ(TakeLog(), "WARNING: bad texture coord: 20000 0\n");
    narrow.Finish(100, 100, 8);
    // u spans nothing: 0.01 (as a float, just below it) is its range: 7 whole cells, 3 bits.
    EXPECT_EQ(narrow.bu, 3);
    EXPECT_EQ(narrow.fu, int32_t(7 / double(0.01f)));
    EXPECT_EQ(narrow.bv, BitLength(uint32_t(100 * 0.5 * 8)));
    uint32_t qu, qv;
    // 0.4 lies below the lowest u of 0.5 and becomes 0. 0.9 lies above the highest v of 0.75 and
    // becomes 511, the largest 9-bit code.
    narrow.Encode(0.4f, 0.9f, qu, qv);  // outside the range: clamped
    EXPECT_EQ(qu, 0u);
    EXPECT_EQ(qv, (1u << narrow.bv) - 1);

    TxtQuantizer huge;
    huge.Add(-5000.0f, 0.0f);
    huge.Add(5000.0f, 1.0f);
    // The u range of 10000 times these sizes is far more than an integer can count, so the width
    // stops at 31 bits and the factor must not have wrapped to a negative number.
    huge.Finish(1 << 20, 1 << 20, 1 << 20);
    EXPECT_EQ(huge.bu, 31);
    EXPECT_GT(huge.fu, 0);
}

TEST_F(HistoryTest, TheOldLayoutLeavesOutThePlugInsWithFooters)
{
    HistObjectFixture o;
    // The material, the property and the texture each bring in one plug-in with a footer, and the
    // older layout has no place for footers.
    o.object.SetMaterial(new MaterialParams);
    o.object.SetProperty("name", "value");
    TxtInfo* texture = new TxtInfo("t");
    o.object.SetTxtInfo(texture);
    o.settings.old_format = true;
    o.settings.compr2 = false;
    MemBitStream s;
    TakeLog();
    o.WriteChunk(s);
    const std::string log = TakeLog();
    for (const char* name : {"props", "txtid", "objmat"})
        EXPECT_NE(log.find(std::string("plug ") + name + " too new: has footer\n"), std::string::npos) << name;
    EXPECT_EQ(s.Read32(), HistOWriter::kMagic);
    // Flag bit 0 is off, so a reader takes four codes per table entry.
    EXPECT_EQ(s.Read32(), 8u);
}

TEST_F(HistoryTest, AnIdentityTransformWritesNoEntryAndANumberedTextureItsQuantisedCoordinates)
{
    HistObjectFixture o;
    o.settings.compr2 = false;
    o.settings.colors = false;
    for (int i = 0; i < 7; ++i)
        o.object.txtCoords.Append(Float2{o.object.coords[i].x / 4, o.object.coords[i].y / 4});
    TxtInfo* texture = new TxtInfo("t");
    o.object.SetTxtInfo(texture);
    // With a chunk number the texture is referred to by that number, and its coordinates go
    // through the quantiser.
    texture->writeId = 2;
    MemBitStream s;
    o.WriteChunk(s);
    // The table's names; the headers met are empty, length-prefixed blocks, or that of "txt".
    const auto tableOf = [](MemBitStream& r) {
        HistSkipPrefix(r);
        CharArray text;
        std::vector<std::string> table;
        for (;;) {
            r.ReadString(text, false);
            if (!*text.Text())
                break;
            table.push_back(text.Text());
            int32_t codes[5];
            for (int32_t& c : codes)
                c = r.ReadInt() - 16;
            if (codes[0] == HistIOPlugIn::kBlock)
                r.Skip(r.ReadInt());
            if (table.back() == "txt") {
                EXPECT_EQ(r.ReadInt(), 2);  // the chunk number, no + 1
                // The lowest u and v. The coordinates are positions divided by 4 and start at 0.
                EXPECT_EQ(r.ReadFloat(), 0.0f);
                EXPECT_EQ(r.ReadFloat(), 0.0f);
                for (int i = 0; i < 4; ++i)
                    r.ReadInt();
            }
        }
        return table;
    };
    EXPECT_EQ(tableOf(s), (std::vector<std::string>{"coords", "txt"}));

    // Without a chunk number the texture is named by "txtid" and the coordinates go unquantised.
    texture->writeId = -1;
    MemBitStream u;
    o.WriteChunk(u);
    EXPECT_EQ(tableOf(u), (std::vector<std::string>{"coords", "txtid", "txt_coords"}));
}

// A block plug-in that records what its parse step was given.
class HistBlockProbe : public HeaderFooterPlugIn {
public:
    void FillHeader(BitStream& block) override { block.WriteBits(0x2A5, 10); }
    // Answers -1 unless the block ends exactly after its ten bits, so a parse step that could see
    // beyond its block is noticed.
    void ParseHeader(BitStream& block) override { parsed = int32_t(block.BitsLeft()) == 10 ? int32_t(block.ReadBits(10)) : -1; }
    int32_t parsed = 0;
};

TEST_F(HistoryTest, BlocksReadBackAndLengthsBeyondTheStreamAreRefused)
{
    HistBlockProbe probe;
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    probe.WriteHeader(s, 0, 0, 0);
    s.WriteBits(0, 8);  // something after the block
    s.Reset(BitStream::kRead);
    probe.ReadHeader(s, 0, 0, 0);
    EXPECT_EQ(probe.parsed, 0x2A5);

    // The length is followed by 30 + 20 = 50 bits. The values try that very number, one more, and
    // one far beyond the stream.
    for (int32_t length : {50, 51, 1 << 30}) {
        MemBitStream bad;
        bad.Reset(BitStream::kWrite);
        bad.WriteInt(length);
        bad.WriteBits(0, 30);
        bad.WriteBits(0, 20);
        bad.Reset(BitStream::kRead);
        try {
            probe.ReadHeader(bad, 0, 0, 0);
            ADD_FAILURE() << length << " was read";
        } catch (const BitStreamX& e) {
            EXPECT_STREQ(e.What(), "bad bitstream length");
        }
    }
    TakeLog();
}

// The fixture's refined square as an object with a set of two textures (chunks 0 and 1): every
// face shows texture `faceTexture`, and vertex 5 also carries texture 1 as its second one.
struct HistTextureSetFixture {
    explicit HistTextureSetFixture(int32_t faceTexture)
    {
        DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});
        fx.Insert(a, 5);
        fx.Insert(fx.second, 6);
        // Unlike the other fixtures this creates the pools explicitly, after the set is attached.
        // The set has slots for every face and vertex record, so it must be known before records
        // are made and the mesh is copied in.
        auto* triang = new DuTriang(-1, -1, 16);
        set = new DuTxtCoordSet;
        set->AttachTxtCoordSet(triang);
        triang->CreatePools();
        CopyTriangWithHistory(&fx.triang, *triang, nullptr, nullptr, nullptr, nullptr);
        object.SetTriang(triang);
        object.SetTxtCoordSet(set);
        for (int t = 0; t < 2; ++t) {
            TxtInfo* texture = new TxtInfo("t");
            texture->writeId = t;
            set->textures.emplace_back(texture);
        }
        for (int i = 0; i < 7; ++i) {
            set->baseCoords.Append(Float2{float(i) / 7, 0.5f});
            set->secondCoords.Append(Float2{0.25f, float(i) / 7});
        }
        // The copied mesh stands at its finest level here, so the list holds all faces and
        // vertices. At a coarser level those added by later splits would be missed and keep no
        // texture number.
        for (DuFace* f = triang->Faces(); f; f = f->next)
            *set->FaceTexture(f) = faceTexture;
        for (DuVertex* v = triang->Vertices(); v; v = v->next)
            *set->VertexTexture(v) = v->id == 5 ? 1 : -1;
        object.coords.Resize(7);
    }

    // The context of split 0 as the chunk writer builds it, at level 0.
    SplitContext FirstSplit()
    {
        // Leaves the history at level 0 on purpose, because the record's links describe the faces
        // as they are before the split.
        DuHistory* history = static_cast<DuHistory*>(object.Triang()->GetDuHistory());
        history->SetLevel(0);
        const DuRef record = history->Records()[0];
        DuFace* f = RefFace(record);
        const int k = RefIndex(record);
        const DuRef across = f->n[NextCorner(k)];
        const DuRef partner = f->n[PrevCorner(k)];
        // The neighbours' references name the corner opposite the common edge and are turned to
        // the corner at the split's vertex. Neighbours run along a common edge in opposite
        // directions, so one reference is turned forwards and the other backwards.
        return {f->v[k], MakeRef(RefFace(across), NextCorner(RefIndex(across))),
                MakeRef(RefFace(partner), PrevCorner(RefIndex(partner))), record, nullptr};
    }

    HistoryFixture fx;
    DuTrans object;
    DuTxtCoordSet* set;
};

TEST_F(HistoryTest, TextureSetsWriteOnePairWhereTheSplitFacesAgree)
{
    HistTextureSetFixture o(0);
    MultiTxtPlugIn mtc;
    ASSERT_TRUE(mtc.Prepare(o.object, 8));
    EXPECT_EQ(mtc.IndexBits(), 2);
    const TxtQuantizer& q0 = mtc.Quantizer(0);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    DuVertex untextured{99, 0, nullptr};
    mtc.WriteVertex(s, &untextured);
    // Two textures give W = 2.
    EXPECT_EQ(s.Position(), 2) << "only the W zero bits";
    s.Reset(BitStream::kWrite);
    const SplitContext split = o.FirstSplit();
    mtc.WriteSplitData(s, split);
    // One bit says that the faces agree, and a single quantised pair follows.
    EXPECT_EQ(s.Position(), 1 + q0.bu + q0.bv);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadBit(), 1u);

    // Different textures on the record face and its partner: a pair for each.
    HistTextureSetFixture mixed(0);
    const SplitContext c = mixed.FirstSplit();
    *mixed.set->FaceTexture(RefFace(c.record)) = 1;
    MultiTxtPlugIn two;
    ASSERT_TRUE(two.Prepare(mixed.object, 8));
    MemBitStream t;
    t.Reset(BitStream::kWrite);
    two.WriteSplitData(t, c);
    // A pair for each texture, each in the widths of its own quantiser, after the one bit that
    // says they differ.
    EXPECT_EQ(t.Position(), 1 + two.Quantizer(0).bu + two.Quantizer(0).bv + two.Quantizer(1).bu + two.Quantizer(1).bv);

    // A texture without a chunk: the set is left out of the chunk.
    o.set->textures[1]->writeId = -1;
    MultiTxtPlugIn unnumbered;
    EXPECT_FALSE(unnumbered.Prepare(o.object, 8));
    HistWriteSettings settings;
    // The chunk is still written; the set is skipped with a message instead of ending in an error.
    ZFOHistPlug plug(&o.object, settings);
    MemBitStream u;
    u.Reset(BitStream::kWrite);
    TakeLog();
    plug.WriteBody(u);
    EXPECT_NE(TakeLog().find("mtc: a texture without a texture chunk"), std::string::npos);
}

// Reads a chunk holding only the "coords" plug-in through the plug-in's reading operations and
// the main plug-in's split reader, as a reader would; answers the coordinates by writer id.
std::vector<Float3> HistReadCoords(BitStream& r)
{
    const std::vector<int32_t> counts = HistSkipPrefix(r);
    const int nv = counts[0], nf = counts[1], nhist = counts[2];
    CharArray text;
    r.ReadString(text, false);
    // Uses the library's own error type, so that a chunk cut off in the table counts as refused in
    // the test that shortens it.
    if (std::string(text.Text()) != "coords")
        throw ErrorX("test", "no coords entry");
    for (int i = 0; i < 5; ++i)
        r.ReadInt();
    r.ReadString(text, false);
    TListPlugIn<Float3> coords("coords", nullptr);
    coords.ReadHeader(r, nv - counts[3], nhist, nf);
    for (int v = 0; v < nv; ++v)
        coords.ReadVertex(r, nullptr);
    const int vBits = BitLength(uint32_t(nv > 0 ? nv - 1 : 0));
    const int fBits = BitLength(uint32_t(nf));
    // Allocated at its final size, because the face list keeps pointers into it and a growing
    // vector would leave them dangling. The records stay blank, as only their number and addresses
    // are needed.
    std::vector<DuFace> records(size_t(nf + 2 * nhist));
    DynArray<DuFace*> faces;
    for (int f = 0; f < nf; ++f) {
        faces.Append(&records[size_t(f)]);
        r.ReadBits(3 * (vBits + fBits));
    }
    HistMainPlugIn main;
    for (int s = 0; s < nhist; ++s) {
        // The width of the face id depends on how many faces the list holds. The two faces of each
        // split must therefore be appended before the next one is read, but not earlier.
        main.ReadSplit(r, faces);
        const SplitContext none{nullptr, 0, 0, 0, nullptr};
        coords.ReadSplitData(r, none);
        coords.CommitSplitData();
        for (int runs = 3; runs > 0; --runs)
            while (r.ReadBit())
                ++runs;
        faces.Append(&records[size_t(nf + 2 * s)]);
        faces.Append(&records[size_t(nf + 2 * s + 1)]);
    }
    coords.FinishRead(nv + nhist);
    return std::vector<Float3>(coords.ReadList().begin(), coords.ReadList().end());
}

TEST_F(HistoryTest, CoordinatesReadBackThroughThePlugInsReadingOperations)
{
    HistObjectFixture o;
    o.settings.compr2 = false;
    o.settings.colors = false;
    MemBitStream s;
    o.WriteChunk(s);
    const int32_t bits = s.End();
    const std::vector<Float3> read = HistReadCoords(s);
    // Every bit has been used, so the coordinates are right without anything being skipped or left
    // over.
    EXPECT_EQ(s.Position(), bits);
    // Writer ids: the base vertices in list order, then each split's new vertex.
    std::vector<int32_t> own = o.BaseVertexIds();
    DuHistory* history = static_cast<DuHistory*>(o.object.Triang()->GetDuHistory());
    history->SetLevel(0);
    // Each record is looked at before its split is applied, then the level goes up by one so that
    // the next record is in the same state.
    for (int level = 0; level < history->GetMaxLevel(); ++level) {
        const DuRef record = history->Records()[level];
        own.push_back(RefFace(record)->v[RefIndex(record)]->id);  // as the record stands before its split
        history->SetLevel(level + 1);
    }
    ASSERT_EQ(read.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_EQ(read[i].x, o.object.coords[own[i]].x) << i;
        EXPECT_EQ(read[i].z, o.object.coords[own[i]].z) << i;
    }

    // Cut short anywhere, reading ends in an error of the library, never past the data.
    for (int32_t cut = 0; cut < bits; cut += 5) {
        MemBitStream part;
        part.Reset(BitStream::kWrite);
        part.Put(s.Data(), 0, cut);
        part.Reset(BitStream::kRead);
        EXPECT_THROW(HistReadCoords(part), ErrorX) << cut;
    }
    TakeLog();
}

TEST_F(HistoryTest, SplitRecordsNamingMissingFacesOrCornersAreRefused)
{
    std::vector<DuFace> records(3);
    DynArray<DuFace*> faces;
    for (DuFace& f : records)
        faces.Append(&f);
    // With three faces an id takes two bits, which leaves 3 as a value that names no face. The
    // other two rows put the impossible corner 3 into the first and the last field.
    const struct {
        uint32_t id, fields;
        const char* where;
        const char* what;
    } cases[] = {
        {3, 0, "BoundsCheck", "index range error"},
        {0, 0b000011, "HistIO", "face spec invalid"},
        {2, 0b110000, "HistIO", "face spec invalid"},
    };
    HistMainPlugIn main;
    for (const auto& c : cases) {
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        s.WriteBits(c.id, 2);
        s.WriteBits(c.fields, 6);
        s.Reset(BitStream::kRead);
        try {
            main.ReadSplit(s, faces);
            ADD_FAILURE() << c.what;
        } catch (const ErrorX& e) {
            EXPECT_STREQ(e.Where(), c.where);
            EXPECT_STREQ(e.What(), c.what);
        }
    }
    MemBitStream good;
    good.Reset(BitStream::kWrite);
    good.WriteBits(2, 2);
    // From the low end the pairs are 10, 01 and 10, so the corners are 2, 1 and 2.
    good.WriteBits(0b100110, 6);
    good.Reset(BitStream::kRead);
    const HistSplitSpec spec = main.ReadSplit(good, faces);
    EXPECT_EQ(spec.across, faces[2]);
    EXPECT_EQ(std::vector<int>({spec.ri, spec.li, spec.fi}), std::vector<int>({2, 1, 2}));
    TakeLog();
}

// The bits a history holds, from the leading one to its end.
std::string HistBufferBits(const BitBuffer& b)
{
    std::string text;
    for (int32_t i = 0; i < b.end; ++i)
        text += (b.data[i >> 3] >> (i & 7)) & 1 ? '1' : '0';
    return text;
}

// The faces of the mesh as vertex triples, in list order.
std::vector<std::vector<const DuVertex*>> HistFaceCorners(const DuTriang& t)
{
    // Compares corners alone, leaving out links and flags, which suits a mesh rebuilt by another
    // history.
    std::vector<std::vector<const DuVertex*>> faces;
    for (const DuFace* f = t.Faces(); f; f = f->next)
        faces.push_back({f->v[0], f->v[1], f->v[2]});
    return faces;
}

// Moves the fixture's splits into a new history, as a reader finds them: the mesh at its seed,
// the records in order and their flip bits read from a chunk's copy.
DuHistory* HistReadSplitsBack(HistoryFixture& fx, HistMainPlugIn& main)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    // The reserved leading zero is not part of any split, so the copy starts at bit 1 and is one
    // shorter than the buffer.
    const int32_t bitCount = fx.history->FlipBits().end - 1;
    main.WriteSplitBits(s, *fx.history, 1, bitCount);
    DynArray<DuRef> records;
    records.Append(fx.history->Records().items, fx.history->Records().count);
    // The mesh must be taken to its seed while the old history still has its records and bits;
    // once it has adopted the empty ones it could no longer undo anything.
    fx.history->SetLevel(0);
    // The writing history lets the records go; the reading one (owned by the mesh) takes them.
    DynArray<DuRef> none;
    BitBuffer noBits;
    noBits.InitBits(8);
    fx.history->AdoptState(none, noBits, 0);
    auto* reading = new DuHistory(&fx.triang, true, true);
    s.Reset(BitStream::kRead);
    for (const DuRef r : records)
        main.ReadSplitBits(s, *reading, r);
    EXPECT_EQ(s.Position(), bitCount) << "every split's runs and nothing more";
    return reading;
}

TEST_F(HistoryTest, SplitBitsReadBackReplayTheSplitsAndMarkTheFacesAroundAHoleVertex)
{
    {
        HistoryFixture fx;
        DuFace* a = fx.Insert(fx.first, 4, {0, 0, 1, 0});
        fx.Insert(a, 5);
        fx.Insert(fx.second, 6);
        const auto finest = HistFaceCorners(fx.triang);
        const std::string bits = HistBufferBits(fx.history->FlipBits());
        HistMainPlugIn main;
        DuHistory* reading = HistReadSplitsBack(fx, main);
        EXPECT_EQ(HistBufferBits(reading->FlipBits()), bits);
        EXPECT_EQ(reading->GetLevel(), 0);
        EXPECT_EQ(reading->GetMaxLevel(), 3);
        for (int level = 1; level <= 3; ++level) {
            // Applies the next split as well as marking faces, hence the level check after each
            // call.
            main.MarkHoleFaces(*reading);
            EXPECT_EQ(reading->GetLevel(), level);
        }
        EXPECT_EQ(HistFaceCorners(fx.triang), finest);
        try {
            // At the finest level there is no record left to apply, which ends in an index error.
            main.MarkHoleFaces(*reading);
            ADD_FAILURE() << "no split is left";
        } catch (const ErrorX& e) {
            EXPECT_STREQ(e.What(), "index range error");
        }
    }
    {
        // One split of the face (0, 2, 3) whose corner 3 is a hole vertex: of the three faces
        // around the new vertex the two at 3 become hole faces; the other base face stays.
        HistoryFixture fx;
        // The split gives the faces (0, 2, 4), (2, 3, 4) and (3, 0, 4) up to rotation, and vertex
        // 3 is in two of them.
        fx.Insert(fx.second, 4);
        const DuVertex* hole = fx.v[3];
        fx.v[3]->flags |= kVertexVirtual;
        HistMainPlugIn main;
        DuHistory* reading = HistReadSplitsBack(fx, main);
        main.MarkHoleFaces(*reading);
        int holeFaces = 0;
        for (const DuFace* f = fx.triang.Faces(); f; f = f->next) {
            const bool atHole = f->v[0] == hole || f->v[1] == hole || f->v[2] == hole;
            EXPECT_EQ((f->flags & kFaceVirtual) != 0, atHole);
            holeFaces += atHole;
        }
        EXPECT_EQ(holeFaces, 2);
    }
    {
        // Runs that never close are refused where the stream ends.
        HistoryFixture fx;
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        // Eleven ones keep opening runs and no zero closes any, so the reader has to stop at the
        // end of the data.
        s.WriteBits(0x7FF, 11);
        s.Reset(BitStream::kRead);
        HistMainPlugIn main;
        EXPECT_THROW(main.ReadSplitBits(s, *fx.history, MakeRef(fx.first, 0)), ErrorX);
    }
    TakeLog();
}

}  // namespace
