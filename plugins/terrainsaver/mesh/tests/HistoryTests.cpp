#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/ComprPlugIns.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistIO.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"

#include <gtest/gtest.h>

#include <cmath>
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

// ===================================================================== the history chunk

// What a test reads back of a chunk written without plug-in data.
struct HistChunk {
    uint32_t magic = 0, flags = 0;
    std::string main;
    int32_t counts[7] = {};
    std::vector<std::string> table;
    std::vector<std::vector<int32_t>> codes;
    std::vector<std::vector<uint32_t>> faces;  // per face: v0, n0, v1, n1, v2, n2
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
    for (;;) {
        r.ReadString(text, false);
        if (std::string(text.Text()).empty())
            break;
        c.table.push_back(text.Text());
        std::vector<int32_t> codes;
        for (int i = 0; i < ((c.flags & 1) ? 5 : 4); ++i)
            codes.push_back(r.ReadInt());
        c.codes.push_back(codes);
    }
    const int nv = c.counts[0], nf = c.counts[1], nhist = c.counts[2];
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
        c.splitFaces.push_back(r.ReadBits(BitLength(uint32_t(nf + 2 * s - 1))));
        c.splitFields.push_back(r.ReadBits(6));
        const int32_t start = r.Position();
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
    EXPECT_EQ(links, 2);
    ASSERT_EQ(c.splitBits.size(), 3u);
    EXPECT_EQ(c.splitBits[0], 5);  // one flip: runs 0, 0, 10, 0
    EXPECT_EQ(c.splitBits[1], 3);  // no flip: three zero bits
    EXPECT_EQ(c.splitBits[2], 3);
    for (uint32_t fields : c.splitFields)
        for (int f = 0; f < 3; ++f)
            EXPECT_NE((fields >> (2 * f)) & 3, 3u);
}

TEST_F(HistoryTest, AMeshWithoutHistoryIsItsCurrentMeshAndTinyCountsTakeNoBits)
{
    DuTriang triang(0, 0, 16);
    DuVertex* v = triang.AddVertex(0, 0);
    DuFace* f = triang.AddFace(0, 0);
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
        EXPECT_EQ(c.codes[2], (std::vector<int32_t>{256 + 16, 16, 16, 16, 16}));
        EXPECT_EQ(c.codes[0][0], 14);  // -2 + 16
    }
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
        CopyTriangWithHistory(&fx.triang, *object.Triang(), nullptr, nullptr, nullptr, nullptr);
        const Float3 p[7] = {{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 4, 1}, {2.5f, 1, 0.25f}, {3, 2, 0.5f}, {1, 3, 0.75f}};
        object.coords.Append(p, 7);
        for (int i = 0; i < 7; ++i)
            object.vertColors.Append(uint32_t(0x102030u * uint32_t(i + 1)));
        settings.box[0] = settings.box[1] = settings.box[2] = 0;
        settings.box[3] = settings.box[4] = settings.box[5] = 4;
    }

    // The vertex ids of the base mesh in list order, the order in which the chunk visits them.
    std::vector<int32_t> BaseVertexIds()
    {
        VirtHistory* history = object.Triang()->GetDuHistory();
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
    auto grid = [&](float c) { return int32_t(std::trunc(c * scale + 0.5)) - 512; };
    const GrowArray<int32_t>& values = plugIn.Values();
    ASSERT_EQ(values.count, 7 * 6);
    // The first base vertex in list order and its colour values with 0 colour bits: (c + 128) >> 8.
    const int32_t first = o.BaseVertexIds()[0];
    const Float3& p = o.object.coords[first];
    EXPECT_EQ(values[0], grid(p.x));
    EXPECT_EQ(values[1], grid(p.y));
    EXPECT_EQ(values[2], grid(p.z));
    const uint32_t colour = o.object.vertColors[first];
    const int32_t c0 = int32_t(((colour & 0xFF) + 128) >> 8);
    EXPECT_EQ(values[3], c0);
    EXPECT_EQ(values[4], c0 - int32_t((((colour >> 8) & 0xFF) + 128) >> 8));
    // The first split: vertex 4 less the integer centroid of its record's three neighbours.
    DuHistory* history = static_cast<DuHistory*>(o.object.Triang()->GetDuHistory());
    history->SetLevel(0);  // the record's faces as they stand before its split
    const DuRef record = history->Records()[0];
    const DuFace* f = RefFace(record);
    const int k = RefIndex(record);
    const DuRef partner = f->n[PrevCorner(k)];
    const int32_t around[3] = {f->v[NextCorner(k)]->id, f->v[PrevCorner(k)]->id, RefFace(partner)->v[RefIndex(partner)]->id};
    int64_t sum = 0;
    for (int32_t id : around)
        sum += grid(o.object.coords[id].x);
    EXPECT_EQ(values[4 * 6], grid(o.object.coords[f->v[k]->id].x) - int32_t(sum / 3));
    history->SetLevel(3);

    // Both compressions asked for: only compr2.0, and the caller's settings stay as they were.
    o.settings.compr1 = true;
    ZFOHistPlug plug(&o.object, o.settings);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    TakeLog();
    plug.WriteBody(s);
    EXPECT_EQ(TakeLog().find("eps = "), std::string::npos);
    EXPECT_TRUE(o.settings.compr1);
    s.Reset(BitStream::kRead);
    s.Read32();
    s.Read32();
    CharArray text;
    s.ReadString(text, false);
    for (int i = 0; i < 7; ++i)
        s.ReadInt();
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "compr2.0");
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
    ZFOHistPlug plug(&o.object, o.settings);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    TakeLog();
    plug.WriteBody(s);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("eps = 0.015625; \n"), std::string::npos);
    EXPECT_EQ(log.find("eps = ", log.find("eps = ") + 1), std::string::npos) << "printed once";

    s.Reset(BitStream::kRead);
    s.Read32();
    s.Read32();
    CharArray text;
    s.ReadString(text, false);
    int32_t counts[7];
    for (int32_t& n : counts)
        n = s.ReadInt();
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "compr1.0");
    for (int i = 0; i < 5; ++i)
        s.ReadInt();
    const Float3 centre = {s.ReadFloat(), s.ReadFloat(), s.ReadFloat()};
    EXPECT_EQ(centre.x, 2.0f);
    EXPECT_EQ(s.ReadBit(), 0u) << "no normals";
    PredictiveCoder coder;
    coder.BeginDecode(s);
    EXPECT_EQ(coder.Step(), 1.0f / 64);
    s.ReadString(text, false);
    EXPECT_STREQ(text.Text(), "") << "one plug-in";
    // The base vertices in list order (none is a hole), each within half a step.
    const std::vector<int32_t> ids = o.BaseVertexIds();
    ASSERT_EQ(int(ids.size()), counts[0]);
    for (int32_t id : ids) {
        Float3 p;
        coder.DecodePosition(centre, centre, centre, p);
        const Float3& want = o.object.coords[id];
        EXPECT_NEAR(p.x, want.x, 0.5f / 64 + 1e-5f) << id;
        EXPECT_NEAR(p.y, want.y, 0.5f / 64 + 1e-5f) << id;
        EXPECT_NEAR(p.z, want.z, 0.5f / 64 + 1e-5f) << id;
    }
}

}  // namespace
