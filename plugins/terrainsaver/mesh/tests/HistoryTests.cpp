#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/Errors.h"

#include <gtest/gtest.h>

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
        triang.LinkEdges(MakeRef(first, 1), MakeRef(second, 2));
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
        triang.SplitFace(t, a, b, p);
        if (flips.size() > 3) {
            // The one flip this fixture makes: the far edge of B, onto the square's other face.
            triang.Flip(MakeRef(b, 0));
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

class HistoryTest : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { log_ = testing::internal::GetCapturedStderr(); }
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
    fx.history->GetFaceRange(a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({2, 2, 2}));
    fx.history->GetVertexRange(a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({4, 4, 4}));
    fx.history->GetLevelRange(a, b, c);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(fx.triang.GetDuHistory(), fx.history);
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
    EXPECT_EQ(fx.history->SetVertexCount(5), 5);
    EXPECT_EQ(fx.history->GetLevel(), 1);
    EXPECT_EQ(fx.history->SetFaceCount(100), 8) << "requests beyond the range are clamped";
    EXPECT_EQ(fx.history->SetLevel(-5), 0);
    EXPECT_TRUE(Snapshot(fx.triang) == seed);
}

TEST_F(HistoryTest, DiscardingFinerLevelsFreesTheirRecordsForReuse)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4);
    fx.Insert(a, 5);
    fx.history->SetLevel(1);
    fx.history->DiscardFinerLevels();
    EXPECT_EQ(fx.history->GetMaxLevel(), 1);
    EXPECT_EQ(fx.history->FlipBits().end, fx.history->FlipBits().position);
    // The freed records come back from the pools for the next insertion.
    DuFace* again = fx.Insert(fx.second, 6);
    EXPECT_EQ(fx.history->GetMaxLevel(), 2);
    EXPECT_NE(again, nullptr);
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
    const int32_t bitsOfFinerRecords = fx.history->FlipBits().end - fx.history->FlipBits().position;
    fx.history->DiscardCoarserLevels();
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
        fx.history->LastSpotOn();
        DuFace* a = fx.Insert(fx.first, 4);
        fx.history->SetLevel(0);
        EXPECT_EQ(fx.history->LastSpots().count, 1) << "the collapse touched the face across";
        fx.history->SetLevel(1);
        EXPECT_EQ(fx.history->LastSpots().count, 3) << "the three faces around the new vertex";
        EXPECT_EQ(fx.history->CurrentRecord(), MakeRef(a, 0));
        TakeLog();
    }
    EXPECT_EQ(TakeLog(), "history: unbalanced calls to LastSpotOn()/LastSpotOff()\n");
}

TEST_F(HistoryTest, AVerifiedIllegalFlipUndoesTheRecordAndThrows)
{
    HistoryFixture fx;
    DuFace* a = fx.Insert(fx.first, 4);
    fx.history->SetLevel(0);
    const MeshSnapshot seed = Snapshot(fx.triang);
    // A stored record that asks for a flip at the square's border.
    DuHistory replay(&fx.triang, false, false);
    GrowArray<DuRef> records;
    records.Append(MakeRef(a, 0));
    BitBuffer bits;
    bits.InitBits(16);
    const uint32_t pattern = 0b0001010;  // leading 0; A: 1 flip; T: none; B: none
    StoreBits(bits.data, 0, pattern, 7);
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
    GrowArray<DuRef> records;
    records.Append(MakeRef(a, 0));
    uint32_t state = 12345;
    int replayed = 0;
    for (int round = 0; round < 300; ++round) {
        BitBuffer bits;
        bits.InitBits(32);
        const int length = 2 + round % 20;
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
            replay.SetLevel(0);
        } catch (const ErrorX& error) {
            EXPECT_STREQ(error.What(), "illegal flip sequence");
        }
        ASSERT_TRUE(Snapshot(fx.triang) == seed) << "round " << round;
    }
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
    const Float3 p[6] = {};
    object.coords.Append(p, 6);
    object.UpdateNormals(true);
    EXPECT_EQ(object.GetMaxLevel(), 2);
    EXPECT_EQ(object.SetLevel(0), 0);
    EXPECT_EQ(object.GetFaceCount(), 2);
    EXPECT_FALSE(object.NormalsValid());
    delete fx;
}

}  // namespace
