/*
 * Checks the compressed mesh body by writing it and then decoding it independently.
 * UMFChunkLogWriter and UMFChunkProbePlug note every value of the emit pass in one shared log;
 * UMFChunkRead then joins the blocks and replays that log, so a value out of place shows at once.
 * UMFChunkRun ties these together for a bare triangulation, while UMFChunkFile and UMFChunkOfFile
 * go through a complete file and check the directory and header alone. The meshes range from one
 * without history to built and converted ones with many levels. The last test expects the writer
 * to give up with an exact error.
 */
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"
#include "plugins/terrainsaver/mesh/UMFWriter.h"
#include "plugins/terrainsaver/mesh/tests/ConvertToUMFMesh.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"
#include "plugins/terrainsaver/mesh/tests/MultiResGrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// What reached the body, in order: a channel symbol, a range symbol with its bound, a bounded
// value, a plain or signed integer (a level's marker is an integer too, noted by its level).
struct UMFChunkCall {
    // The kind decides which reader call gets the value back, since the stream itself does not say
    // how a value was coded.
    enum Kind { kSymbol, kRange, kBounded, kInt, kSigned } kind;
    int32_t channel;
    int32_t value;
    // The bound is not in the stream either; the reader must be given the one the writer used.
    int32_t bound;
    // Zero or more marks the entry as the probe's marker for that level; -1 is any other value.
    int32_t level = -1;
};
using UMFChunkLog = std::vector<UMFChunkCall>;

// The compressed writer, noting every value of the emit pass.
class UMFChunkLogWriter : public UMFComprWriter {
public:
    explicit UMFChunkLogWriter(UMFChunkLog& log) : log_(log) {}
    // As in the other overrides, the value is noted and then passed on to the real writer, so the
    // log follows the order of the calls and the output stays that of UMFComprWriter.
    void WriteVertexIndex(int32_t value, int32_t bound) override
    {
        Note_(UMFChunkCall::kBounded, 0, value, bound);
        UMFComprWriter::WriteVertexIndex(value, bound);
    }
    void WriteFlipCount(int32_t n) override { Symbol_(kNumFlips, n), UMFComprWriter::WriteFlipCount(n); }
    void WriteNewFaceCount(int32_t n) override { Symbol_(kNumNewFaces, n), UMFComprWriter::WriteNewFaceCount(n); }
    void WriteOtherVertexCount(int32_t n) override
    {
        Symbol_(kNumOtherVerts, n), UMFComprWriter::WriteOtherVertexCount(n);
    }
    void WriteBareVertexCount(int32_t n) override { Symbol_(kNumBareVerts, n), UMFComprWriter::WriteBareVertexCount(n); }
    // Just the low byte is noted, so a flag passed as -1 is expected back as 255.
    void WriteManifoldFlag(int32_t bit) override { Symbol_(kManifoldFlag, bit & 0xFF), UMFComprWriter::WriteManifoldFlag(bit); }
    void WriteSplitFlag(int32_t bit) override { Symbol_(kSplitFlag, bit & 0xFF), UMFComprWriter::WriteSplitFlag(bit); }
    void WritePositiveFaceCount(int32_t value, int32_t bound) override
    {
        Range_(kNumPosiFaces, value, bound), UMFComprWriter::WritePositiveFaceCount(value, bound);
    }
    void WriteFlipIndex(int32_t value, int32_t bound) override
    {
        Range_(kFlipIndices, value, bound), UMFComprWriter::WriteFlipIndex(value, bound);
    }
    void WriteSplitIndex2(int32_t value, int32_t bound) override
    {
        Range_(kSplitInd2, value, bound), UMFComprWriter::WriteSplitIndex2(value, bound);
    }
    void WriteManifoldIndex2(int32_t value, int32_t bound) override
    {
        Range_(kManifoldInd2, value, bound), UMFComprWriter::WriteManifoldIndex2(value, bound);
    }
    void WriteSpotIndex(int32_t value, int32_t bound) override
    {
        Range_(kSpotIndex, value, bound), UMFComprWriter::WriteSpotIndex(value, bound);
    }
    void WriteSignedInt(int32_t value) override
    {
        Note_(UMFChunkCall::kSigned, 0, value, 0);
        UMFComprWriter::WriteSignedInt(value);
    }
    void WriteInt(int32_t value) override
    {
        Note_(UMFChunkCall::kInt, 0, value, 0);
        UMFComprWriter::WriteInt(value);
    }
    void WriteBounded(int32_t value, int32_t bound) override
    {
        Note_(UMFChunkCall::kBounded, 0, value, bound);
        UMFComprWriter::WriteBounded(value, bound);
    }

private:
    void Note_(UMFChunkCall::Kind kind, int32_t channel, int32_t value, int32_t bound)
    {
        // The values also pass through here in the collect pass, where they are not part of the
        // output. Noting them then would put each into the log twice.
        if (!CollectPass())
            log_.push_back({kind, channel, value, bound});
    }
    void Symbol_(int32_t channel, int32_t value) { Note_(UMFChunkCall::kSymbol, channel, value, 0); }
    void Range_(int32_t channel, int32_t value, int32_t bound) { Note_(UMFChunkCall::kRange, channel, value, bound); }

    UMFChunkLog& log_;
};

// A plug that writes a marker in its header, every vertex (with its parent) and face by index,
// and a marker at each level, into the same log; its directory words are -8, 0, 5, 0, 0, 0.
class UMFChunkProbePlug : public UMFOPlug {
public:
    explicit UMFChunkProbePlug(UMFChunkLog& log) : log_(log) {}
    // Words are stored plus 8, so this -8 becomes 0 and the 5 below becomes 13; the other words
    // are 0 and come out as 8.
    int32_t DirectoryWord1() const override { return -8; }
    int32_t DirectoryWord3() const override { return 5; }
    void SetCollectPass(bool collect) override { collect_ = collect; }
    void Begin(BitStream& stream, UMFTriang&, const UMFHeader&) override
    {
        // Begin belongs to each pass and WriteLevel counts in both, so without this reset the
        // markers of the emit pass would go on from the count of the first.
        levels_ = 0;
        Int_(stream, 4242);
    }
    void WriteVertex(BitStream& stream, UMFTriang&, DuVertex* parent, DuVertex* vertex) override
    {
        Int_(stream, vertex->id);
        // The parent is logged as a signed integer because a vertex without one is written as -1.
        if (!collect_)
            log_.push_back({UMFChunkCall::kSigned, 0, parent ? parent->id : -1, 0});
        stream.WriteSignedInt(parent ? parent->id : -1);
    }
    void WriteFace(BitStream& stream, UMFTriang&, DuFace* face) override { Int_(stream, face->id); }
    void WriteLevel(BitStream& stream, UMFTriang& triang, UMFLevelInfo& level) override
    {
        // The entry carries the level beside the value, which lets the reader work out in which
        // block the marker was stored. The counter must not move before the value has been written
        // below.
        if (!collect_)
            log_.push_back({UMFChunkCall::kInt, 0, 900000 + levels_, 0, levels_});
        stream.WriteInt(900000 + levels_++);
        // The base class does its part after the marker, so the marker comes first in the probe's
        // data for a level.
        UMFOPlug::WriteLevel(stream, triang, level);
    }

private:
    void Int_(BitStream& stream, int32_t v)
    {
        // The log takes the value in the emit pass alone, yet the stream is written to in both, as
        // with a real plug.
        if (!collect_)
            log_.push_back({UMFChunkCall::kInt, 0, v, 0});
        stream.WriteInt(v);
    }

    UMFChunkLog& log_;
    bool collect_ = false;
    int32_t levels_ = 0;
};

// A body as a reader meets it: the blocks behind their lengths, the words, the directory, the
// header and the eleven tables; then the logged values are read back in order through the
// channel readers, each checked against what was written and against its block.
struct UMFChunkBody {
    // Each entry is the position just behind a block, with the length integers left out. An empty
    // block repeats the entry before it.
    std::vector<int32_t> blockEnds;  // in the concatenated blocks
    int64_t lengthBits = 0;          // the bits of the length integers
    int32_t options = 0;
    std::vector<std::string> names;
    std::vector<std::array<int32_t, 6>> words;  // as stored
    std::vector<bool> hasWords;
    int32_t header[7] = {};
    std::vector<int32_t> levelBlocks;  // the block each level's marker was read in
};

UMFChunkBody UMFChunkRead(BitStream& in, int64_t endBit, const UMFChunkLog* log)
{
    UMFChunkBody body;
    // The payloads are joined into a stream of their own without the lengths, so that the values
    // can be read as one sequence wherever the block limits fall.
    MemBitStream blocks;
    blocks.Reset(BitStream::kWrite);
    std::vector<uint8_t> buffer;
    while (in.AbsolutePosition() < endBit) {
        const int64_t before = in.AbsolutePosition();
        const int32_t bits = in.ReadInt();
        // A length integer's size is measured by the stream position, and the sum is compared with
        // the overhead the writer logs.
        body.lengthBits += in.AbsolutePosition() - before;
        EXPECT_GE(bits, 0);
        EXPECT_LE(in.AbsolutePosition() + bits, endBit) << "a block runs past the body";
        // The expectations above do not stop the function, so a bad length has to end the loop
        // here before it is used to size the buffer.
        if (bits < 0 || in.AbsolutePosition() + bits > endBit)
            break;
        // Bits are rounded up to whole bytes: 13 bits need 2. The bit count itself goes to Put, so
        // the padding never enters the joined stream.
        buffer.assign(size_t(bits + 7) / 8, 0);
        in.Get(buffer.data(), 0, bits);
        blocks.Put(buffer.data(), 0, bits);
        body.blockEnds.push_back(blocks.Position());
    }
    blocks.Reset(BitStream::kRead);
    if (body.blockEnds.empty())
        return body;
    EXPECT_EQ(blocks.ReadInt(), 0) << "format word";
    body.options = blocks.ReadInt();
    const int32_t plugs = blocks.ReadInt();
    for (int32_t i = 0; i < plugs; ++i) {
        CharArray name;
        blocks.ReadString(name, false);
        body.names.push_back(name.Text());
        body.hasWords.push_back(blocks.ReadBit() != 0);
        std::array<int32_t, 6> w{};
        // The six words are present only if the bit before them is set; otherwise the entry stays
        // all zero.
        if (body.hasWords.back())
            for (int32_t& x : w)
                x = blocks.ReadInt();
        body.words.push_back(w);
    }
    for (int32_t& h : body.header)
        h = blocks.ReadInt();
    ArithChannelReader symbols[UMFComprWriter::kSymbolChannels], ranges[UMFComprWriter::kRangeChannels];
    for (int i = 0; i < UMFComprWriter::kSymbolChannels; ++i) {
        // The readers have to be set up like the writer's channels before their headers are read:
        // symbols have a fixed minimum, and the first two a fixed maximum as well.
        symbols[i].minFixed = true;
        symbols[i].maxFixed = i < 2;
        symbols[i].ReadHeader(blocks);
    }
    for (int i = 0; i < UMFComprWriter::kRangeChannels; ++i) {
        ranges[i].minFixed = true;
        // Every range channel adapts except the spot index. The tables come in this order, symbols
        // first and then ranges.
        ranges[i].adapt = i != UMFComprWriter::kSpotIndex;
        ranges[i].ReadHeader(blocks);
    }
    // A file written by the normal writer has no log to compare with, so the check ends with the
    // tables.
    if (!log)
        return body;
    size_t at = 0;
    for (const UMFChunkCall& c : *log) {
        int32_t got = 0;
        switch (c.kind) {
        case UMFChunkCall::kSymbol: got = symbols[c.channel].ReadNext(blocks); break;
        case UMFChunkCall::kRange: got = ranges[c.channel].ReadNext(blocks, c.bound); break;
        case UMFChunkCall::kBounded: got = blocks.ReadBounded(c.bound); break;
        case UMFChunkCall::kInt: got = blocks.ReadInt(); break;
        case UMFChunkCall::kSigned: got = blocks.ReadSignedInt(); break;
        }
        EXPECT_EQ(got, c.value) << "value " << at << " of kind " << c.kind;
        // After one wrong value the rest of the stream is read out of step, so going on would just
        // add failures.
        if (got != c.value)
            break;
        if (c.level >= 0) {
            // Looks for the block holding the last bit read. With ends at 100 and 250 and a marker
            // ending at 250, bit 249 is in block 1; position 250 itself would be counted to the
            // block after it.
            const auto block = std::upper_bound(body.blockEnds.begin(), body.blockEnds.end(), blocks.Position() - 1);
            body.levelBlocks.push_back(int32_t(block - body.blockEnds.begin()));
        }
        ++at;
    }
    // Bits left over would mean that the writer stored something the log does not know of.
    EXPECT_EQ(blocks.Position(), blocks.End()) << "every bit is read";
    return body;
}

// The listed faces as sorted triangles of vertex ids, each turned to start at its smallest.
std::vector<std::array<int32_t, 3>> UMFChunkTriangles(const DuTriang& t)
{
    std::vector<std::array<int32_t, 3>> out;
    for (DuFace* f = t.Faces(); f; f = f->next) {
        std::array<int32_t, 3> ids{f->v[0]->id, f->v[1]->id, f->v[2]->id};
        // Turning keeps the orientation: 5-2-7 becomes 2-7-5, whereas its mirror image 5-7-2
        // becomes 2-5-7 and stays different.
        std::rotate(ids.begin(), std::min_element(ids.begin(), ids.end()), ids.end());
        out.push_back(ids);
    }
    std::sort(out.begin(), out.end());
    return out;
}

class UMFChunkTest : public MeshLogTest {};

// Both passes through a logging writer and a probe plug, as the "umf" plug runs them.
struct UMFChunkRun {
    // The log is declared ahead of the probe and the writer because both hold a reference to it
    // for their whole life.
    UMFChunkLog log;
    UMFChunkProbePlug probe{log};
    UMFPlugList plugs;
    UMFTriang triang;
    UMFChunkLogWriter writer{log};
    MemBitStream out;

    UMFChunkRun(DuTriang* t, int32_t perBlock, bool otherVertexRule)
    {
        plugs.Add(&probe, "probe", false);
        // The triangulation is attached and the writer bound and configured before WriteBody,
        // which does all the work in one call.
        triang.Attach(t, false);
        writer.Bind(&plugs, &triang, nullptr);
        writer.SetLevelsPerBlock(perBlock);
        writer.SetOtherVertexRule(otherVertexRule);
        out.Reset(BitStream::kWrite);
        writer.WriteBody(out);
    }
    UMFChunkBody Read()
    {
        // The end has to be taken while the stream is still in write mode; Reset starts it again
        // for reading.
        const int64_t end = out.Position();
        out.Reset(BitStream::kRead);
        return UMFChunkRead(out, end, &log);
    }
};

TEST_F(UMFChunkTest, AMeshWithoutHistoryIsTheBaseMeshBlockAndAnEmptyFinalBlock)
{
    auto object = MultiResGrid_(3, MultiResTexturing_::None);
    ConvertToUMF(object.get());
    DuTriang& t = *object->Triang();
    ASSERT_TRUE(t.RingMode());
    ASSERT_EQ(t.History(), nullptr);
    // The ids are saved because the writer may use them as list positions while it works; the last
    // part of the test expects them back.
    std::vector<int32_t> ids;
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        ids.push_back(v->id);

    UMFChunkRun run(&t, 70, true);
    const UMFChunkBody body = run.Read();
    ASSERT_EQ(body.blockEnds.size(), 2u);
    EXPECT_EQ(body.blockEnds[1], body.blockEnds[0]) << "the final block is empty";
    EXPECT_EQ(body.options, 2);
    ASSERT_EQ(body.names, std::vector<std::string>{"probe"});
    EXPECT_TRUE(body.hasWords[0]);
    EXPECT_EQ(body.words[0], (std::array<int32_t, 6>{0, 8, 13, 8, 8, 8})) << "each word is stored plus 8";
    const int32_t nv = t.VertexCount(), nf = t.FaceCount();
    EXPECT_EQ(nf, 8);
    // Without a history the finest mesh and the base mesh are the same, so the vertex and face
    // counts appear twice and the level count is 0.
    const int32_t expected[7] = {nv, nf, nv, nf, 0, 0, 70};
    EXPECT_TRUE(std::equal(body.header, body.header + 7, expected));

    // The base mesh: each face's corners by list position, then its neighbours N[1], N[2], N[0].
    std::vector<DuVertex*> vertices;
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        vertices.push_back(v);
    std::vector<DuFace*> faces;
    for (DuFace* f = t.Faces(); f; f = f->next)
        faces.push_back(f);
    const auto position = [](const auto& list, const auto* x) {
        return int32_t(std::find(list.begin(), list.end(), x) - list.begin());
    };
    // One entry for the probe's header marker and six per face, three corners and three
    // neighbours: at least 49 for the eight faces.
    ASSERT_GE(run.log.size(), 1 + 6 * faces.size());
    size_t at = 1;
    for (DuFace* f : faces)
        for (DuVertex* v : f->v) {
            EXPECT_EQ(run.log[at].bound, nv);
            EXPECT_EQ(run.log[at++].value, position(vertices, v));
        }
    // The neighbours follow after the corners of all faces. In ring mode no slot is empty, so
    // border edges give a face position too.
    for (DuFace* f : faces)
        for (int k : {1, 2, 0}) {
            EXPECT_EQ(run.log[at].bound, nf);
            EXPECT_EQ(run.log[at++].value, position(faces, RefFace(f->n[k])));
        }
    std::vector<int32_t> after;
    for (DuVertex* v = t.Vertices(); v; v = v->next)
        after.push_back(v->id);
    EXPECT_EQ(after, ids) << "the indices come back";
    const std::string log = TakeLog();
    EXPECT_NE(log.find("overhead: 0 bits\nper vertex overhead (bits): 0\n"), std::string::npos) << log;
    EXPECT_NE(log.find("overhead: " + std::to_string(body.lengthBits) + " bits\n"), std::string::npos) << log;
}

// Writes the history's levels through the logging writer and reads them back; the mesh must
// end at its finest level, unchanged, with a history that still replays.
void UMFChunkCheckLevels(DuTriang& t, int32_t perBlock, bool rule, int32_t* flips)
{
    auto* history = static_cast<UMFHistory*>(t.History());
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->HistoryType(), FourCharCode("umfh"));
    const int32_t levels = history->levelCount;
    // The comparison below is against the finest level, so the mesh is brought there before the
    // snapshot.
    history->SetLevel(levels);
    const auto finest = UMFChunkTriangles(t);
    if (!perBlock)
        for (perBlock = 4; levels % perBlock; ++perBlock) {
        }

    UMFChunkRun run(&t, perBlock, rule);
    const UMFChunkBody body = run.Read();
    // The division rounds up: 70 levels at 70 per block make one block and 71 make two.
    const size_t levelBlocks = size_t((levels + perBlock - 1) / perBlock);
    ASSERT_EQ(body.blockEnds.size(), 2 + levelBlocks) << "the base block, the level blocks, the final block";
    EXPECT_EQ(body.blockEnds.back(), body.blockEnds[body.blockEnds.size() - 2]) << "the final block is empty";
    EXPECT_EQ(body.header[4], levels);
    EXPECT_EQ(body.header[6], perBlock);
    EXPECT_EQ(body.options, rule ? 2 : 0);
    ASSERT_EQ(body.levelBlocks.size(), size_t(levels));
    // Block 0 is the base mesh, so at 70 per block level 69 is in block 1 and level 70 in block 2.
    for (int32_t l = 0; l < levels; ++l)
        ASSERT_EQ(body.levelBlocks[size_t(l)], 1 + l / perBlock) << "level " << l;
    for (const UMFChunkCall& c : run.log)
        if (c.kind == UMFChunkCall::kSymbol && c.channel == UMFComprWriter::kNumFlips)
            *flips += c.value;

    EXPECT_EQ(history->GetLevel(), levels);
    EXPECT_EQ(UMFChunkTriangles(t), finest) << "the writer leaves the finest level as it was";
    // Going down to the coarsest level and back uses every record of the history; one damaged by
    // the writer would change the triangles.
    history->SetLevel(0);
    history->SetLevel(levels);
    EXPECT_EQ(UMFChunkTriangles(t), finest) << "the history still replays";
}

TEST_F(UMFChunkTest, EveryLevelIsReadBackWhereItWasWrittenAndTheMeshEndsAtItsFinestLevel)
{
    struct Case {
        int side;
        int32_t perBlock;  // 0: a divisor of the level count
        bool rule;
    };
    for (const Case& c : {Case{4, 70, true}, Case{11, 70, true}, Case{11, 70, false}, Case{6, 0, true}}) {
        SCOPED_TRACE(testing::Message() << "grid " << c.side << " per block " << c.perBlock << " rule " << c.rule);
        auto source = MultiResGrid_(c.side, MultiResTexturing_::None);
        // The built mesh is the caller's to delete, hence the unique_ptr; the source grid is a
        // separate object.
        std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
        int32_t flips = 0;
        UMFChunkCheckLevels(*built->Triang(), c.perBlock, c.rule, &flips);
    }
    // Converted histories bring flips, closed meshes pair splits only, open ones splices.
    struct Converted {
        bool closed;
        int splits;
        uint32_t seed;
        bool textured;
    };
    int32_t flips = 0;
    for (const Converted& c : {Converted{true, 40, 2, false}, Converted{false, 40, 5, false},
                               Converted{false, 80, 6, true}, Converted{true, 30, 3, true}}) {
        SCOPED_TRACE(testing::Message() << (c.closed ? "closed" : "open") << " seed " << c.seed);
        ConvertToUMFMesh mesh(c.closed, c.splits, c.seed, c.textured);
        ConvertToUMF(&mesh.object);
        UMFChunkCheckLevels(*mesh.object.Triang(), 70, true, &flips);
        // Each split makes one level, so the mesh is stepped down through all of them and compared
        // with the triangles recorded for each.
        for (int l = c.splits; l >= 0; --l) {
            mesh.object.Triang()->History()->SetLevel(l);
            ASSERT_EQ(ConvertToUMFTrianglesOf(*mesh.object.Triang()), mesh.levels[size_t(l)]) << "level " << l;
        }
    }
    // Makes sure that the flip coding was really exercised; meshes without flips would pass the
    // checks above and prove nothing about it.
    EXPECT_GT(flips, 20);
}

// The file of the objects in the "yqk" layout, one plug after the other.
std::string UMFChunkFile(const std::vector<DuTrans*>& objects, HistWriteSettings& settings)
{
    // The caller's settings are changed here, which selects the layout and writes the objects
    // without parallel work.
    settings.vrn_root = false;
    settings.parallel = 1;
    std::ostringstream out(std::ios::binary);
    {
        // The inner scope destroys the file and then the stream before the string is taken, so
        // that anything they write at their end is included.
        StdIOBitStream stream(nullptr, &out);
        ZFOHistFile file(&stream);
        file.WriteObjects(objects, &settings);
    }
    return out.str();
}

// The first "umf" chunk of a file, read as a reader walks it: its name, its length, then the
// blocks that must fill the length exactly.
UMFChunkBody UMFChunkOfFile(const std::string& bytes)
{
    const size_t at = bytes.find("umf");
    EXPECT_NE(at, std::string::npos);
    // The expectation above merely records the failure, so the function has to leave by itself;
    // otherwise the search result would be used as an offset.
    if (at == std::string::npos)
        return {};
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    s.Put(reinterpret_cast<const uint8_t*>(bytes.data()), 0, int64_t(bytes.size()) * 8);
    s.Reset(BitStream::kRead);
    // Positions are in bits: the skip covers the bytes before the name and its three letters, and
    // the 32-bit length, also in bits, comes next.
    s.Skip(int64_t(at + 3) * 8);
    const int64_t bits = s.Read32();
    const int64_t end = s.AbsolutePosition() + bits;
    EXPECT_LE(end, int64_t(bytes.size()) * 8);
    UMFChunkBody body = UMFChunkRead(s, end, nullptr);
    return body;
}

TEST_F(UMFChunkTest, AFileHoldsTheCompressedMeshOfAGridAndOfATerrainsLevels)
{
    // A 3 x 3 height grid without history, in ring mode after the conversion.
    auto grid = MultiResGrid_(3, MultiResTexturing_::None);
    ConvertToUMF(grid.get());
    HistWriteSettings settings;
    UMFChunkBody body = UMFChunkOfFile(UMFChunkFile({grid.get()}, settings));
    ASSERT_EQ(body.blockEnds.size(), 2u);
    EXPECT_EQ(body.names, std::vector<std::string>{"c"});
    EXPECT_FALSE(body.hasWords[0]);
    const int32_t nv = grid->Triang()->VertexCount(), nf = grid->Triang()->FaceCount();
    const int32_t flat[7] = {nv, nf, nv, nf, 0, 0, 70};
    EXPECT_TRUE(std::equal(body.header, body.header + 7, flat));
    std::string log = TakeLog();
    EXPECT_NE(log.find("overhead: " + std::to_string(body.lengthBits) + " bits"), std::string::npos) << log;

    // Colours in the records and in an array, face colours and texture coordinates: the two
    // vertex-colour plugs first, then the factories' plugs in their order.
    auto coloured = MultiResGrid_(3, MultiResTexturing_::Colours);
    auto* ground = new TxtInfo("ground");
    ground->index = 0;  // the "yqk" layout stores the texture's table slot
    coloured->SetTxtInfo(ground);
    for (int32_t i = 0; i < coloured->coords.count; ++i)
        coloured->txtCoords.Append({float(i % 3), float(i / 3)});
    ConvertToUMF(coloured.get());
    HistWriteSettings all;
    body = UMFChunkOfFile(UMFChunkFile({coloured.get()}, all));
    EXPECT_EQ(body.names, (std::vector<std::string>{"vc", "vc", "c", "fc", "t"}));
    EXPECT_EQ(body.blockEnds.size(), 2u);
    // Drops what the coloured object logged, so that the text taken at the end belongs to the
    // terrain alone.
    TakeLog();

    // A terrain's multi-resolution mesh with a transform and statistics: every level in its block.
    auto source = MultiResGrid_(12, MultiResTexturing_::None);
    std::unique_ptr<DuTrans> built(BuildMultiResMesh(*source, [](int32_t) {}, 0));
    auto* history = static_cast<UMFHistory*>(built->Triang()->History());
    ASSERT_NE(history, nullptr);
    XForm xf;
    xf.scale = 2.0f;
    xf.tx = 1.0f;
    built->SetXForm(xf);
    // The mesh is left at a chosen level, so that finding it at the finest one afterwards shows
    // that the writer moved it.
    history->SetLevel(10);
    HistWriteSettings verbose;
    verbose.statistics = 1;
    body = UMFChunkOfFile(UMFChunkFile({built.get()}, verbose));
    EXPECT_EQ(body.names, (std::vector<std::string>{"c", "aN", "xf"})) << "the built mesh has crease normals";
    // The transform plug's words are -8 and five zeros, each stored plus 8.
    EXPECT_EQ(body.words[2], (std::array<int32_t, 6>{0, 8, 8, 8, 8, 8}));
    EXPECT_EQ(body.header[0], history->maxVertices);
    EXPECT_EQ(body.header[4], history->levelCount);
    // The base block, the final block and one block for each 70 levels begun.
    EXPECT_EQ(body.blockEnds.size(), size_t(2 + (history->levelCount + 69) / 70));
    EXPECT_EQ(history->GetLevel(), history->levelCount) << "written, the mesh stands at its finest level";
    log = TakeLog();
    for (const char* line : {"compression field: manifoldness flag", "number of bits using WriteIndex: ",
                             "per vertex overhead (bits): "})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

TEST_F(UMFChunkTest, AMeshTheWriterCannotEncodeAbandonsTheFile)
{
    struct Case {
        const char* what;
        std::function<void(DuTrans&, HistWriteSettings&)> spoil;
    };
    // Each entry pairs the expected error text with a change that spoils an otherwise writable
    // mesh, by way of the settings, the history type or the stored records.
    const Case cases[] = {
        {"no plugs", [](DuTrans&, HistWriteSettings& s) { s.coords = s.disp = s.objmat = s.xform = false; }},
        // A progressive history the compressed model cannot bind.
        {"no triang",
         [](DuTrans& o, HistWriteSettings& s) {
             s.force_umf = true;
             o.Triang()->SetMode(false);
             // The new history attaches itself to the triangulation, in the place of the converted
             // one.
             new DuHistory(o.Triang(), true, true);
         }},
        // A pair record whose stored faces no longer meet at the new vertex.
        {"File is corrupt",
         [](DuTrans& o, HistWriteSettings&) {
             auto* h = static_cast<UMFHistory*>(o.Triang()->History());
             // At level 0 no split has been applied yet, so the first record's faces wait in the
             // spare list, where they can be altered.
             h->SetLevel(0);
             ASSERT_TRUE(h->stream[h->levels[0]] & UMFHistory::kPairSplit) << "a closed mesh's records pair";
             // The swap turns the face over and moves its corners, so the record no longer matches
             // the mesh it is applied to.
             std::swap(h->spareFaces->v[2], h->spareFaces->v[0]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ConvertToUMFMesh mesh(true, 12, 4);
        // Four starting vertices and one for each of the 12 splits need 16 coordinates.
        for (int32_t i = 0; i < 4 + 12; ++i)
            mesh.object.coords.Append({float(i), float(i * i % 7), 1.0f});
        ConvertToUMF(&mesh.object);
        HistWriteSettings settings;
        c.spoil(mesh.object, settings);
        try {
            // The error has to come out of the whole file writer and not just the mesh plug, so a
            // caller cannot take a partial file for a finished one.
            UMFChunkFile({&mesh.object}, settings);
            ADD_FAILURE() << "the file must be abandoned";
        } catch (const ErrorX& error) {
            EXPECT_STREQ(error.What(), c.what);
        }
    }
}

}  // namespace
