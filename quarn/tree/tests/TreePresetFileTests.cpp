// The preset stream, the block preset files and the tree object files: byte order and errors,
// the header and block framing rules, the sizes of the block kinds, damaged files answering
// their error, and a tree written and read back.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/File.h"
#include "fulcrum/core/FileSp.h"
#include "quarn/files/BlockPreset.h"
#include "quarn/files/PresetStream.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/LeafMeshSet.h"
#include "quarn/tree/TreePresetFiles.h"

namespace {

// Drives the preset stream, the block presets and the tree object files through real files in a
// scratch directory. The fixture turns a writing callback into the bytes it produced, and turns
// hand-built bytes into a preset's answer or error text, so tests can compare exact layouts.
// Streams are reference counted and point at a file object owned by the caller, so a stream must
// be released or detached before that file goes away. The tests climb from single numbers through
// blocks and framing to whole trees, which are written, read back and then damaged.
class TreePresetFileTest : public ScratchApplTest {
protected:
    // A file that cannot be opened yields an empty vector, so a missing file shows up as a size
    // mismatch in the caller.
    std::vector<uint8_t> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Truncating matters because tests reuse one path: a shorter content must not keep the tail of
    // a longer one.
    void PutBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // Writes through a stream on a new file; the bytes written.
    template <class F>
    std::vector<uint8_t> Written(F&& write)
    {
        const std::string path = Path("stream.bin");
        // The same path serves each call, so the previous file is removed and Create starts from
        // nothing.
        std::remove(path.c_str());
        {
            CFile file{CFileSp(path.c_str())};
            EXPECT_EQ(file.Create(), 0);
            EXPECT_EQ(file.Open(CFile::kPermReadWrite), 0);
            CPStream* stream = NewPStream();
            stream->SetFile(&file);
            write(*stream);
            stream->Release();
            (void)file.Close();
        }
        // Read after the inner block has closed the file, so what was written is there to be read.
        return FileBytes(path);
    }
    // Reads a block preset from the bytes; the preset's answer, or the error's text.
    std::string ReadPreset(const std::vector<uint8_t>& bytes, CBlocksPreset& preset)
    {
        const std::string path = Path("preset.bin");
        PutBytes(path, bytes);
        CFile file{CFileSp(path.c_str())};
        EXPECT_EQ(file.Open(CFile::kPermRead), 0);
        CPStream* stream = NewPStream();
        stream->SetFile(&file);
        preset.SetStream(stream);
        // From here the preset holds the one remaining reference to the stream.
        stream->Release();
        std::string result;
        try {
            result = preset.Read() ? "true" : "false";
        } catch (const PresetExceptions::CPreset_Error& e) {
            result = e.what();
        }
        // The stream points at the local file, so it is dropped before that file is closed and
        // destroyed. The blocks already read stay in the preset for the caller to inspect.
        preset.SetStream(nullptr);
        (void)file.Close();
        return result;
    }
    // Appends the most significant byte first; 500 becomes 00 00 01 F4. The cast to unsigned keeps
    // the shift free of sign extension for negative values.
    static void Be32(std::vector<uint8_t>& b, int32_t v)
    {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back(uint8_t(uint32_t(v) >> s));
    }
    // Builds 4 + 4 + 4 + 200 + 4 = 216 bytes whatever size is passed. The argument is just what
    // the header claims about itself, so a test can make claim and content disagree.
    static std::vector<uint8_t> Header(int32_t size)
    {
        std::vector<uint8_t> b;
        Be32(b, size);
        Be32(b, 500);
        Be32(b, 0);
        b.resize(b.size() + 200, 0);
        std::memcpy(b.data() + 12, "Test", 4);
        Be32(b, 0);
        return b;
    }
    // Equal segment limits leave the draw a single outcome. The rotation is filled in beforehand
    // so that a tree's parameters still compare equal to this set after generation.
    static C3dTreeParms Parms()
    {
        C3dTreeParms p;
        SetNewTreeParms(p);
        p.MinSegments = p.MaxSegments = 3;
        p.rotation = 1.5707963267948966;  // the generator sets it for formation 5
        p.seed = 77;
        return p;
    }
};

} // namespace

TEST_F(TreePresetFileTest, TheStreamIsBigEndianAndFailsWithItsOwnErrors)
{
    int32_t value = 0x12345678;
    const double one = 1.0;
    const std::vector<uint8_t> bytes = Written([&](CPStream& s) {
        EXPECT_EQ(s.WriteLong(&value), 4u);
        EXPECT_EQ(s.WriteDouble(&one), 8u);
        const std::string run(200, 'q');
        EXPECT_EQ(s.WriteBytes(run.data(), 200), 200u);
    });
    // Putting the bytes in file order must happen on a copy, not in the caller's variable.
    EXPECT_EQ(value, 0x12345678) << "the caller's value stays";
    ASSERT_EQ(bytes.size(), 212u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));

    // A signalling NaN comes back bit for bit; the end of the file throws the read error.
    std::vector<uint8_t> nan = {0x7F, 0xF0, 0, 0, 0, 0, 0, 1, 0xAB};
    PutBytes(Path("nan.bin"), nan);
    CFile file{CFileSp(Path("nan.bin").c_str())};
    ASSERT_EQ(file.Open(CFile::kPermRead), 0);
    CPStream* stream = NewPStream();
    stream->SetFile(&file);
    double d = 0;
    EXPECT_EQ(stream->ReadDouble(&d), 8u);
    uint64_t bits;
    // The bits are compared as an integer because a NaN equals nothing, itself included, and
    // floating-point handling may quiet a signalling one.
    std::memcpy(&bits, &d, 8);
    EXPECT_EQ(bits, 0x7FF0000000000001ull);
    int32_t v = 0;
    try {
        // Eight of the nine bytes are gone, so an int32 finds one where it needs four.
        stream->ReadLong(&v);
        ADD_FAILURE() << "one byte left is no int32";
    } catch (const StreamExceptions::CRead_Error& e) {
        EXPECT_STREQ(e.what(), "PStream: error reading data");
    }
    try {
        stream->ReadLong(&v);
        ADD_FAILURE() << "at the end";
    } catch (const StreamExceptions::CStream_Error&) {
    }
    // The preset holds its own reference: the creator's release leaves the stream alive.
    {
        CBlocksPreset preset;
        preset.SetStream(stream);
        stream->Release();
        // The count was 2 while creator and preset both held the stream. Once the preset is
        // destroyed the pointer must not be used again.
        EXPECT_EQ(stream->References(), 1);
    }  // the preset's release deletes it (the leak check sees the rest)
    (void)file.Close();

    const struct {
        // Held as a string because the exceptions below are temporaries: a pointer from what()
        // could outlive the object it belongs to.
        std::string text;
        const char* expected;
    } texts[] = {
        {StreamExceptions::CWrite_Error().what(), "PStream: error writing data"},
        {PresetExceptions::CWriteBlock_Error().what(), "Preset Block : error writing block"},
        {PresetExceptions::CReadBlock_Error().what(), "Preset Block : error reading block"},
        {PresetExceptions::CWriteHeader_Error().what(), "Preset : error writing header"},
        {PresetExceptions::CReadHeader_Error().what(), "Preset : error reading header"},
        {PresetExceptions::CReadUnusedData_Error().what(), "Preset : error reading unused data"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(t.text, t.expected);
}

TEST_F(TreePresetFileTest, BlockKindsHaveTheirSizesAndReadBackConsumingExactlyThem)
{
    CTreeSettingsBlock_v2 settings;
    CMatBlock material;
    ASSERT_TRUE(material.SetData("0123456789", 10));
    CMeshBlock mesh;
    for (int k = 0; k < 3; ++k) {
        mesh.AddVertex(k, 0, 0);
        mesh.AddNormal(0, 0, 1);
        mesh.AddTexCoord(k, 1);
    }
    // The calls are chained in the order a face is built: begin, corner count, three entries per
    // corner, end.
    ASSERT_TRUE(mesh.BeginFace() && mesh.SetFaceCornerCount(3));
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(mesh.AddFaceVertex(k) && mesh.AddFaceNormal(k) && mesh.AddFaceTexCoord(k));
    ASSERT_TRUE(mesh.EndFace());
    CSplineBlock spline;
    struct {
        CBlockBase* block;
        int32_t size;
        // Settings, material and spline write 8 bytes more than their size, for the id and the
        // size word; the mesh writes just 4 more. An empty spline has size 9: point count 4, text
        // length 4 and a terminator.
        size_t bytes;
    } const cases[] = {{&settings, 145, 153}, {&material, 19, 27}, {&mesh, 261, 265}, {&spline, 9, 17}};
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = Written([&](CPStream& s) { EXPECT_TRUE(c.block->Write(s)); });
        EXPECT_EQ(c.block->Size(), c.size) << c.block->Id();
        EXPECT_EQ(bytes.size(), c.bytes) << c.block->Id();
        // Read back after its id, with a marker behind it: the marker is what comes next.
        std::vector<uint8_t> withMarker(bytes.begin() + 4, bytes.end());
        Be32(withMarker, 0x5A5A5A5A);
        PutBytes(Path("block.bin"), withMarker);
        CFile file{CFileSp(Path("block.bin").c_str())};
        ASSERT_EQ(file.Open(CFile::kPermRead), 0);
        CPStream* stream = NewPStream();
        stream->SetFile(&file);
        // The id picks the class, so it has been consumed before Read is called, and the block's
        // bytes start at the size word.
        CBlockBase* back = CBlocksPreset::MakeBlock(c.block->Id());
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->Read(*stream));
        int32_t marker = 0;
        // Reading one byte too few or too many would shift this number, so the marker proves the
        // block's exact extent.
        stream->ReadLong(&marker);
        EXPECT_EQ(marker, 0x5A5A5A5A) << c.block->Id();
        delete back;
        stream->Release();
        (void)file.Close();
    }
    for (int32_t id = 0; id <= 8; ++id) {
        CBlockBase* b = CBlocksPreset::MakeBlock(id);
        // Ids 0 and 8 lie just outside the known range and give null, which delete accepts.
        EXPECT_EQ(b != nullptr, id >= 1 && id <= 7) << id;
        if (b) {
            EXPECT_EQ(b->Id(), id);
        }
        delete b;
    }
}

TEST_F(TreePresetFileTest, HeadersAndBodiesReadByTheFramingRules)
{
    // A block of the spline kind with no points, its text of length field n.
    const auto spline = [](int32_t textLength, const std::string& text, int32_t extra) {
        std::vector<uint8_t> b;
        Be32(b, 3);
        // For the text "leaf" with length 5 and nothing extra the size is 4 + 4 + 5 = 13: point
        // count, text length and text, but neither the id nor the size word.
        Be32(b, 4 + 4 + textLength + extra);
        Be32(b, 0);
        Be32(b, textLength);
        for (int32_t i = 0; i < textLength; ++i)
            b.push_back(uint8_t(i < int32_t(text.size()) ? text[size_t(i)] : 0));
        b.resize(b.size() + size_t(extra), 0xCC);
        return b;
    };
    // The block count comes right behind the header, at offset 216 for a plain one. The header is
    // taken by value, so the caller's copy is unchanged.
    const auto file = [](std::vector<uint8_t> head, int32_t count, std::initializer_list<std::vector<uint8_t>> blocks) {
        Be32(head, count);
        for (const auto& b : blocks)
            head.insert(head.end(), b.begin(), b.end());
        return head;
    };
    struct {
        const char* what;
        std::vector<uint8_t> bytes;
        // Either the word for Read's result or the text of the error it threw.
        std::string answer;
        uint32_t blocks;
        std::string firstText;
    } const cases[] = {
        {"an empty body", file(Header(216), 0, {}), "true", 0, ""},
        {"a header of 220 with 4 filler bytes",
         [&] {
             auto h = Header(220);
             // The claimed size is 4 above the 216 fixed bytes, so the reader must step over the
             // filler to find the block count.
             h.resize(h.size() + 4, 0xEE);
             return file(h, 1, {spline(5, "leaf", 0)});
         }(),
         "true", 1, "leaf"},
        {"a header of 200", file(Header(200), 1, {spline(5, "leaf", 0)}), "false", 0, ""},
        {"a text of 40 keeps 29 characters", file(Header(216), 1, {spline(40, std::string(39, 'x'), 0)}), "true", 1,
         std::string(29, 'x')},
        // The size word does not count itself but the reader counts it as consumed: a size 20000
        // above what the reader consumes says 20004 bytes follow it.
        {"20000 extra bytes are skipped",
         [&] {
             auto longer = spline(1, "", 20000);
             // Bytes 4 to 7 are the size word. It goes from 20009 to 20013; the reader has
             // consumed 13 with the size word included, which leaves exactly the 20000 filler
             // bytes to skip.
             longer[7] = uint8_t(longer[7] + 4);
             return file(Header(216), 2, {longer, spline(3, "ok", 0)});
         }(),
         "true", 2, ""},
        {"an unknown id is skipped by its size",
         [&] {
             auto unknown = spline(1, "", 8);
             // Byte 3 is the low byte of the id. The size of 17 covers exactly what follows the
             // size word, so unlike the case above it needs no 4 added for the next block to be
             // found.
             unknown[3] = 9;
             return file(Header(216), 2, {unknown, spline(3, "ok", 0)});
         }(),
         "true", 1, "ok"},
        {"a file ending after one of two blocks", file(Header(216), 2, {spline(3, "ok", 0)}),
         "Preset Block : error reading block", 1, "ok"},
        {"a file ending in the header", std::vector<uint8_t>(100, 0), "Preset : error reading header", 0, ""},
        {"a header of 300 in a file of 250", [&] { auto h = Header(300); h.resize(250); return h; }(),
         "Preset : error reading unused data", 0, ""},
    };
    // A block read before an error stays in the preset, as in the file that ends after one of two
    // blocks. The 100 zero bytes claim size 0 yet give the header error, not "false": the fixed
    // header must be read whole before its size is judged. In the 250-byte file 84 unused bytes
    // are due and 34 are there.
    for (const auto& c : cases) {
        CBlocksPreset preset;
        EXPECT_EQ(ReadPreset(c.bytes, preset), c.answer) << c.what;
        EXPECT_EQ(preset.BlockCount(), c.blocks) << c.what;
        CBlockBase* first = nullptr;
        if (c.blocks && preset.FirstBlock(first)) {
            EXPECT_EQ(std::string(first->Text()), c.firstText) << c.what;
        }
    }
    // Reading again clears what the first file left.
    CBlocksPreset preset;
    (void)ReadPreset(file(Header(216), 1, {spline(3, "ok", 0)}), preset);
    (void)ReadPreset(file(Header(216), 0, {}), preset);
    // The preset is the same object for both reads, so a count of 1 here would mean the first
    // file's block had survived.
    EXPECT_EQ(preset.BlockCount(), 0u);
}

// Every cut of a tree object file, and absurd counts and lengths inside it, answer the
// damaged-file code without applying anything.
TEST_F(TreePresetFileTest, ATreeObjectFileRoundTripsAndDamagedOnesChangeNothing)
{
    C3dTree tree;
    C3dTreeParms p = Parms();
    ASSERT_EQ(tree.Generate(&p), 0);
    // Set after generating, since the generator may write the rotation itself. It differs from the
    // 0.7 used below, so the check can tell whose value survived.
    tree.Parms()->rotation = 0.3;
    C3dMaterial* wood = CreateMaterial();
    C3dMaterial* leaves = CreateMaterial();
    // Wood and leaves get different colours so that exchanging the two materials would be noticed.
    wood->ColorChannel(kMatDiffuseC).constantA = C3dColor(0.4f, 0.3f, 0.1f);
    leaves->ColorChannel(kMatDiffuseC).constantA = C3dColor(0.1f, 0.6f, 0.2f);
    tree.SetMaterial(wood);
    ASSERT_EQ(tree.SetMeshMaterial(leaves), 0);
    const std::string path = Path("oak.vto");
    ASSERT_EQ(WriteTreeObjectFile(CFileSp(path.c_str()), &tree), 0);
    const std::vector<uint8_t> bytes = FileBytes(path);
    ASSERT_GT(bytes.size(), 216u);
    // 0xD8 is 216, the header's size, and 0x1F4 is 500.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 0xD8, 0, 0, 1, 0xF4, 0, 0, 0, 0}));
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 12), "Quarn Tree Preset");
    std::string temp;
    ASSERT_TRUE(TempPresetMaterialFile(temp));
    // Exists answers 0 for a file that is there, so a nonzero answer means it is gone.
    EXPECT_NE(CFile(CFileSp(temp.c_str())).Exists(), 0) << "the temporary material file is gone";

    C3dTree into;
    C3dTreeParms other = Parms();
    other.rotation = 0.7;
    // Five segments against the written tree's three, so the comparison below fails if the
    // parameters were not replaced.
    other.MinSegments = other.MaxSegments = 5;
    ASSERT_EQ(into.Generate(&other), 0);
    into.Parms()->rotation = 0.7;
    into.SetMaterial(CreateMaterial());
    ASSERT_EQ(into.SetMeshMaterial(CreateMaterial()), 0);
    // 9 is a starting value the reader must overwrite with 1; in the damaged reads below it must
    // stay.
    char version = 9;
    ASSERT_EQ(ReadTreeObjectFile(&version, CFileSp(path.c_str()), &into), 0);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(into.Parms()->rotation, 0.7) << "the rotation is not applied";
    C3dTreeParms expected = *tree.Parms();
    expected.rotation = 0.7;
    // The seed is taken from the tree itself, which leaves it out of what is compared.
    expected.seed = into.Parms()->seed;
    EXPECT_TRUE(C3dTreeParms::IsEqual(*into.Parms(), expected));
    EXPECT_FLOAT_EQ(dynamic_cast<C3dMaterial*>(into.Material())->ColorChannel(kMatDiffuseC).constantA.r, 0.4f);
    EXPECT_FLOAT_EQ(dynamic_cast<C3dMaterial*>(into.LeafMaterial())->ColorChannel(kMatDiffuseC).constantA.g, 0.6f);
    // Parameter equality ignores the leaf meshes, so they are checked separately by their face
    // count.
    EXPECT_EQ(into.Parms()->LeafMeshSet()->Mesh(0)->FaceCount(), tree.Parms()->LeafMeshSet()->Mesh(0)->FaceCount());
    EXPECT_NE(CFile(CFileSp(temp.c_str())).Exists(), 0);

    // Damage: cut at every length, then absurd counts and lengths at the first block's head.
    C3dTree target;
    C3dTreeParms q = Parms();
    ASSERT_EQ(target.Generate(&q), 0);
    const auto read = [&](const std::vector<uint8_t>& damaged, char& v) {
        PutBytes(Path("damaged.vto"), damaged);
        return ReadTreeObjectFile(&v, CFileSp(Path("damaged.vto").c_str()), &target);
    };
    // Even a file lacking just its final byte has to be refused, and the version must not be
    // touched on failure.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        char v = 9;
        ASSERT_EQ(read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), v), -36) << "cut at " << cut;
        ASSERT_EQ(v, 9);
    }
    EXPECT_TRUE(C3dTreeParms::IsEqual(*target.Parms(), q)) << "nothing applied";
    for (int32_t absurd : {0x7fffffff, -1, 0x40000000, 0})
        for (size_t at : {size_t(216), size_t(216 + 4), size_t(216 + 8), size_t(216 + 12)}) {
            std::vector<uint8_t> bad = bytes;
            for (int k = 0; k < 4; ++k)
                bad[at + size_t(k)] = uint8_t(uint32_t(absurd) >> (24 - 8 * k));
            char v = 9;
            const int32_t answer = read(bad, v);
            // Some of these values still describe a readable file: a count of 0 is an empty body,
            // for instance. So success is accepted as well as -36, and what matters is that the
            // reader comes back with one of the two.
            EXPECT_TRUE(answer == -36 || answer == 0) << absurd << " at " << at;
        }
}
