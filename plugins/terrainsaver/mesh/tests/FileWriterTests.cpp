/*
 * Writes small meshes, textures and hand-made plugs into memory or a temporary file and reads the
 * bits back to pin down the written layout. A write goes through a MemBitStream or a ZFOHistFile;
 * the result is then read in exactly the order it was written, since the streams are positional
 * and a field skipped or misread shifts all that follow. BytesPlug supplies bodies of known
 * content, so that group plugs can be checked chunk by chunk. SquareObject and PaddedTexture
 * supply the meshes and textures, and WrittenFile, CollectedTexturePlugs, TextureBodies and
 * TextureDecode lead from them to the bytes or pictures that the tests compare. The fixture
 * captures the log text throughout each test.
 */
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/HistFile.h"
#include "plugins/terrainsaver/mesh/JpegGlue.h"
#include "plugins/terrainsaver/mesh/ObjectPlugs.h"
#include "plugins/terrainsaver/mesh/ParallelGroups.h"
#include "plugins/terrainsaver/mesh/Plugs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace yqk;

// A plug whose body is the given bytes and then `extraBits` zero bits.
class BytesPlug : public ZFOPlug {
public:
    // The body is 8 bits for each byte plus extraBits: one byte and 5 extra bits make 13. With the
    // default of 0 the body ends on a whole byte.
    BytesPlug(const char* name, std::vector<uint8_t> bytes, int extraBits = 0)
        : ZFOPlug(name), bytes_(std::move(bytes)), extraBits_(extraBits)
    {
    }
    void WriteBody(BitStream& stream) override
    {
        for (uint8_t b : bytes_)
            stream.WriteBits(b, 8);
        stream.WriteBits(0, extraBits_);
    }

private:
    std::vector<uint8_t> bytes_;
    int extraBits_;
};

// A child of n bytes, every byte holding the child's tag.
std::vector<uint8_t> Tagged(uint8_t tag, size_t n)
{
    // Parentheses select the constructor taking a count and a value; braces would select the
    // initializer list and treat n as an element.
    return std::vector<uint8_t>(n, tag);
}

// Runs of equal bytes from position `from` on: the chunk sequence {tag, length}.
std::vector<std::pair<int, int>> Runs(const uint8_t* bytes, size_t from, size_t to)
{
    // A new run starts with length 0 and is counted up by the same step that extends an old one:
    // the bytes 1 1 2 give {1, 2}, {2, 1}. Neighbouring chunks of one child therefore come out as
    // a single run, and an empty range gives no runs.
    std::vector<std::pair<int, int>> runs;
    for (size_t i = from; i < to; ++i) {
        if (runs.empty() || runs.back().first != bytes[i])
            runs.push_back({bytes[i], 0});
        ++runs.back().second;
    }
    return runs;
}

// Reads a plug header: name and 32-bit length.
std::pair<std::string, uint32_t> ReadHeader(BitStream& s)
{
    CharArray name;
    // The name is read in a statement of its own because the length follows it in the stream.
    // Afterwards the stream stands at the first bit of the body, or at the next header within a
    // directory.
    s.ReadString(name, true);
    return {name.Text(), s.Read32()};
}

// Keeps stderr captured from SetUp to TearDown. Google Test allows one stderr capture at a time,
// so a test in this fixture must not start its own; it calls TakeLog for the text so far.
class FileWriterTest : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { log_ = testing::internal::GetCapturedStderr(); }
    std::string TakeLog()
    {
        std::string log = testing::internal::GetCapturedStderr();
        // Capturing starts again at once, because TearDown ends a capture and needs one to be
        // running.
        testing::internal::CaptureStderr();
        return log;
    }
    std::string log_;
};

TEST_F(FileWriterTest, PlugsAreFramedByNameLengthAndPad)
{
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    BytesPlug body("vrn", {0xAB}, 5);  // 13 bits
    WritePlug(s, body);
    EXPECT_FALSE(s.Hold()) << "the hold flag is restored";
    ASSERT_EQ(s.Position() % 8, 0);
    const uint8_t* d = s.Data();
    EXPECT_EQ(d[0], 0x22);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d + 1), 3), "vrn");
    // The length is stored low byte first and counts the 13 body bits, without the 3 pad bits.
    EXPECT_EQ(d[4] | d[5] << 8 | d[6] << 16 | d[7] << 24, 13);
    EXPECT_EQ(d[8], 0xAB);
    EXPECT_EQ(d[9], 0x00) << "5 body bits and 3 pad bits";
    // One byte before the name, 3 for the name, 4 for the length and 2 for the padded body make 10
    // bytes, or 80 bits.
    EXPECT_EQ(s.Position(), 80);

    // After a 3-bit integer the header still aligns its name's bytes.
    MemBitStream t;
    t.Reset(BitStream::kWrite);
    t.WriteBits(5, 3);
    BytesPlug small("x", {});
    WritePlug(t, small);
    t.Reset(BitStream::kRead);
    EXPECT_EQ(t.ReadBits(3), 5u);
    EXPECT_EQ(ReadHeader(t), std::make_pair(std::string("x"), 0u));

    MemBitStream e;
    e.Reset(BitStream::kWrite);
    BytesPlug nameless("", {1, 2});
    try {
        // The name must be checked before any output and before the hold flag changes, as both are
        // found untouched after the throw.
        WritePlug(e, nameless);
        FAIL() << "a nameless plug must throw";
    } catch (const ErrorX& error) {
        EXPECT_STREQ(error.What(), "Empty plug name");
    }
    EXPECT_EQ(e.Position(), 0) << "nothing is written";
    EXPECT_FALSE(e.Hold());
}

// Each case builds a group over children whose bytes all carry the child's number, writes it, and
// recovers from the tags which child was served when and with how many bytes.
TEST_F(FileWriterTest, ParallelGroupsServeChunksByTheirRules)
{
    struct Case {
        const char* what;
        std::function<ZFOPlug*(const PlugList&)> make;
        std::vector<size_t> sizes;
        std::vector<std::pair<int, int>> chunks;
    } cases[] = {
        {"gp mode 1, rotating",
         [](const PlugList& c) {
             // Each round gives every child with bytes left one chunk of at most 32. Of 100, 10
             // and 50 bytes the first round takes 32, 10 and 32, the second 32 and 18, and child 1
             // then finishes alone with 32 and 4.
             auto* gp = new ZFOGpPlug(c);
             gp->mode = 1;
             gp->grain = 32;
             return gp;
         },
         {100, 10, 50},
         {{1, 32}, {2, 10}, {3, 32}, {1, 32}, {3, 18}, {1, 32}, {1, 4}}},
        {"gp mode 2, first then last to second",
         [](const PlugList& c) {
             // Child 1 is served until it is empty (16, 4), then the last child (16, 16, 8), and
             // so on back to the second, which gives its 5 bytes at the end.
             auto* gp = new ZFOGpPlug(c);
             gp->mode = 2;
             gp->grain = 16;
             return gp;
         },
         {20, 5, 40},
         {{1, 16}, {1, 4}, {3, 16}, {3, 16}, {3, 8}, {2, 5}}},
        {"gp mode 2 with a grain of 0 still progresses",
         [](const PlugList& c) {
             // A grain of 0 is served as 1, so 3 bytes take three chunks and the empty child takes
             // none. Chunks of no bytes would never finish.
             auto* gp = new ZFOGpPlug(c);
             gp->mode = 2;
             gp->grain = 0;
             return gp;
         },
         {3, 0},
         {{1, 1}, {1, 1}, {1, 1}}},
    };
    for (const Case& c : cases) {
        // Owns the plugs that the list and the group refer to by plain pointers. It is declared
        // before the group and so outlives it.
        std::vector<std::unique_ptr<BytesPlug>> children;
        PlugList list;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            // Tags start at 1, so the tag in an expected chunk is the child's position in sizes
            // plus one.
            children.push_back(std::make_unique<BytesPlug>("c", Tagged(uint8_t(i + 1), c.sizes[i])));
            list.push_back(children.back().get());
        }
        std::unique_ptr<ZFOPlug> group(c.make(list));
        MemBitStream s;
        s.Reset(BitStream::kWrite);
        group->WriteBody(s);
        s.Reset(BitStream::kRead);
        // Count, mode, directory, grain, then the chunks from the next byte boundary.
        EXPECT_EQ(s.ReadInt(), int32_t(c.sizes.size()));
        s.ReadBits(2);
        // The directory gives each child's length in bits, hence size * 8.
        for (size_t size : c.sizes)
            EXPECT_EQ(ReadHeader(s).second, uint32_t(size * 8)) << c.what;
        s.ReadInt();
        s.Align();
        const size_t start = size_t(s.Position() / 8);
        size_t total = 0;
        for (size_t size : c.sizes)
            total += size;
        // An assertion that stops the test, since the loop below reads total bytes from start on
        // and must not run past the data.
        ASSERT_EQ(size_t(s.End() / 8), start + total) << c.what;
        // Runs merge chunks of one child that follow each other; split them by the grain.
        std::vector<std::pair<int, int>> chunks;
        // Raises the grain to at least 1 as the group does; with 0 the splitting loop below would
        // not end. The cast holds because every case makes a ZFOGpPlug.
        const int grain = static_cast<ZFOGpPlug*>(group.get())->grain < 1 ? 1 : static_cast<ZFOGpPlug*>(group.get())->grain;
        for (auto [tag, length] : Runs(s.Data(), start, start + total)) {
            // The comparison is strict so that a run of exactly one grain stays one chunk with no
            // empty one after it. With a grain of 32, a run of 36 becomes 32 and 4, and a run of
            // 32 stays whole.
            for (; length > grain; length -= grain)
                chunks.push_back({tag, grain});
            chunks.push_back({tag, length});
        }
        EXPECT_EQ(chunks, c.chunks) << c.what;
    }
}

TEST_F(FileWriterTest, ParGroupsRaiseTheGrainAndServeByProgress)
{
    // Framed children of 64 and 32 bytes: name "a" takes 2 bytes, the length 4.
    BytesPlug first("a", Tagged(1, 58));
    BytesPlug second("b", Tagged(2, 26));
    // The grain of 10 given here is only a starting value: WriteBody raises it to 32 and leaves
    // the new value in the plug.
    ZFOParGroupPlug group({&first, &second}, 50, 10);
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    group.WriteBody(s);
    EXPECT_EQ(group.grain, 32);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadInt(), 2);
    EXPECT_EQ(s.ReadInt(), 32) << "stretch form: the grain comes first";
    // The directory of this group holds whole framed sizes in bytes, 6 bytes of header plus the
    // body: 6 + 58 = 64 and 6 + 26 = 32. A gp directory holds names and bit lengths instead.
    EXPECT_EQ(s.ReadInt(), 64);
    EXPECT_EQ(s.ReadInt(), 32);
    s.Align();
    const uint8_t* d = s.Data() + s.Position() / 8;
    // first 32, second 32, first 32: the second chunk starts with the second child's header.
    EXPECT_EQ(d[0], 0x01) << "first child's name length";
    EXPECT_EQ(d[1], 'a');
    // After the first chunk the first child is half done and the second has not begun, so the
    // second is served next and its header lands at byte 32.
    EXPECT_EQ(d[32], 0x01);
    EXPECT_EQ(d[33], 'b');
    // The third chunk fills bytes 64 to 95 with the rest of the first child, all tag bytes.
    // Together the chunks make up the 96 bytes of both children.
    EXPECT_EQ(d[64], 1);
    EXPECT_EQ(d[95], 1);

    ZFOParGroupPlug rotating({&first, &second}, 50, 40);
    rotating.stretch = false;
    MemBitStream r;
    r.Reset(BitStream::kWrite);
    rotating.WriteBody(r);
    r.Reset(BitStream::kRead);
    EXPECT_EQ(r.ReadInt(), 2);
    EXPECT_EQ(r.ReadInt(), 1) << "the rotating form is marked by 1";
    EXPECT_EQ(r.ReadInt(), 40);
}

TEST_F(FileWriterTest, GpModeZeroWritesTheDirectoryFirst)
{
    // Three bytes and 4 extra bits give the 28 bits expected in the directory.
    BytesPlug a("one", {1, 2, 3}, 4);
    BytesPlug empty("two", {});
    ZFOGpPlug gp({&a, &empty});
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    gp.WriteBody(s);
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadInt(), 2);
    EXPECT_EQ(s.ReadBits(2), 0u);
    EXPECT_EQ(ReadHeader(s), std::make_pair(std::string("one"), 28u));
    EXPECT_EQ(ReadHeader(s), std::make_pair(std::string("two"), 0u));
    // Mode 0 stores no grain: the first child's body follows the last directory entry directly.
    EXPECT_EQ(s.ReadBits(8), 1u);
}

// A square of two triangles with coordinates, optionally textured.
std::unique_ptr<DuTrans> SquareObject(TxtInfo* texture = nullptr)
{
    auto mesh = std::make_unique<DuTrans>();
    mesh->ResetTriang(true, false);
    DuTriang& t = *mesh->Triang();
    DuVertex* v[4];
    for (int i = 3; i >= 0; --i)
        v[i] = t.AddVertex(0, i);
    // Three corners lie at z = 0 and the last at z = 1, so the bounding box runs from (0, 0, 0) to
    // (2, 2, 1). The layout test relies on these numbers.
    const Float3 p[4] = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 1}};
    mesh->coords.Append(p, 4);
    // Both triangles use corners 0 and 2, the diagonal of the square.
    DuFace* a = t.AddFace(0, 0);
    a->v[0] = v[0], a->v[1] = v[1], a->v[2] = v[2];
    DuFace* b = t.AddFace(0, 1);
    b->v[0] = v[0], b->v[1] = v[2], b->v[2] = v[3];
    if (texture)
        mesh->SetTxtInfo(texture);
    return mesh;
}

std::string WrittenFile(const std::vector<DuTrans*>& objects, HistWriteSettings* settings)
{
    std::ostringstream out(std::ios::binary);
    {
        StdIOBitStream stream(nullptr, &out);
        ZFOHistFile file(&stream);
        file.WriteObjects(objects, settings);
    }
    return out.str();
}

TEST_F(FileWriterTest, LayoutsFollowTheSettings)
{
    TxtInfo* ground = new TxtInfo("ground");
    ground->index = 0;  // the "yqk" layout stores the texture's table slot
    auto textured = SquareObject(ground);
    auto plain = SquareObject();
    {
        HistWriteSettings s;
        s.old_format = true;
        const std::string bytes = WrittenFile({textured.get(), plain.get()}, &s);
        ASSERT_GE(bytes.size(), 4u);
        // The length 4 is passed because the text contains zeros; without it the string would end
        // after the first byte. The value is 2, low byte first, for the two objects written.
        EXPECT_EQ(bytes.substr(0, 4), std::string("\x02\0\0\0", 4));
    }
    struct Case {
        int parallel;
        const char* group;
        int children;
    } cases[] = {{50, "pargrp", 2}, {1, "grp", 2}};
    // The parallel setting picks the group plug: 50 gives "pargrp" and 1 gives "grp". One textured
    // object makes two children, where an untextured one makes a single "hist".
    for (const Case& c : cases) {
        HistWriteSettings s;
        s.vrn_root = false;
        s.parallel = c.parallel;
        const std::string bytes = WrittenFile({textured.get()}, &s);
        MemBitStream r;
        r.Reset(BitStream::kWrite);
        // Put takes its offset and count in bits, hence the size times 8.
        r.Put(reinterpret_cast<const uint8_t*>(bytes.data()), 0, int64_t(bytes.size()) * 8);
        r.Reset(BitStream::kRead);
        EXPECT_EQ(ReadHeader(r).first, "yqk");
        EXPECT_EQ(r.ReadInt(), 0);
        EXPECT_EQ(r.ReadInt(), 0);
        EXPECT_EQ(ReadHeader(r).first, c.group);
        EXPECT_EQ(r.ReadInt(), c.children) << c.group;
    }
    // The default layout: vrn { 0, 1, gp { bsph, bbox, gp } }.
    HistWriteSettings s;
    const std::string bytes = WrittenFile({textured.get(), plain.get()}, &s);
    MemBitStream r;
    r.Reset(BitStream::kWrite);
    r.Put(reinterpret_cast<const uint8_t*>(bytes.data()), 0, int64_t(bytes.size()) * 8);
    r.Reset(BitStream::kRead);
    const auto root = ReadHeader(r);
    EXPECT_EQ(root.first, "vrn");
    // The body's bits are rounded up to whole bytes, then 8 bytes of header are added: 1 before
    // the name, 3 for "vrn" and 4 for the length. The root plug thus spans the entire file.
    EXPECT_EQ(uint64_t(root.second + 7) / 8 + 8, bytes.size());
    EXPECT_EQ(r.ReadInt(), 0);
    EXPECT_EQ(r.ReadInt(), 1);
    EXPECT_EQ(ReadHeader(r).first, "gp");
    EXPECT_EQ(r.ReadInt(), 3);
    EXPECT_EQ(r.ReadBits(2), 0u);
    EXPECT_EQ(ReadHeader(r), std::make_pair(std::string("bsph"), 128u));
    EXPECT_EQ(ReadHeader(r), std::make_pair(std::string("bbox"), 192u));
    EXPECT_EQ(ReadHeader(r).first, "gp");
    EXPECT_EQ(textured->GetTxtInfo()->writeId, 0);
    // Writing leaves the computed box in the caller's settings, the lowest x, y and z first and
    // the highest after them. Settings used for a second file therefore carry the first file's box
    // along.
    EXPECT_TRUE(s.bbox_valid);
    EXPECT_EQ(s.box[0], 0.0f);
    EXPECT_EQ(s.box[4], 2.0f);
    EXPECT_EQ(s.box[5], 1.0f);
    // The box is reused while it is marked valid.
    s.box[0] = -100.0f;
    // The plain square starts at x = 0, so a box computed afresh would overwrite the -100.
    WrittenFile({plain.get()}, &s);
    EXPECT_EQ(s.box[0], -100.0f);
}

TEST_F(FileWriterTest, ObjectsThatCannotBeWrittenAreLeftOut)
{
    auto good = SquareObject();
    DuTrans noCoords;
    noCoords.ResetTriang(true, false);
    DuTrans noTriang;
    HistWriteSettings s;
    s.vrn_root = false;
    s.parallel = 1;
    const std::string bytes = WrittenFile({&noCoords, good.get(), &noTriang}, &s);
    // The messages come in the order of the objects. The last object has neither coordinates nor
    // triangulation and reports the latter, so the triangulation is checked first.
    EXPECT_EQ(TakeLog(), "No coordinate list. File will not be saved!\nNo triangulation. File will not be saved!\n");
    MemBitStream r;
    r.Reset(BitStream::kWrite);
    r.Put(reinterpret_cast<const uint8_t*>(bytes.data()), 0, int64_t(bytes.size()) * 8);
    r.Reset(BitStream::kRead);
    ReadHeader(r);
    r.ReadInt();
    r.ReadInt();
    EXPECT_EQ(ReadHeader(r).first, "grp");
    // The count covers the written objects only, so a reader never expects the two left out.
    EXPECT_EQ(r.ReadInt(), 1);
    EXPECT_EQ(ReadHeader(r).first, "hist");
}

TEST_F(FileWriterTest, FileWritersWriteWholeFilesAndReportWriteErrors)
{
    auto object = SquareObject();
    // The process id keeps test processes running at the same time from sharing a file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("meshfile-" + std::to_string(getpid()) + ".vrn");
    {
        // The block ends the writer's life before the file is opened for reading, so its output is
        // complete by then.
        ZFOStdIOHistFile file(path.string());
        file.WriteObjects({object.get()}, nullptr);
    }
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file is removed before the assertions, since a failed ASSERT leaves the test at once and
    // would leave the file behind.
    std::filesystem::remove(path);
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(uint8_t(bytes[0]), 0x22);
    EXPECT_EQ(bytes.substr(1, 3), "vrn");

    // Constructed outside the try block: a path that cannot be opened must not throw here but show
    // as a write error in WriteObjects.
    ZFOStdIOHistFile broken("/nonexistent-folder/for/mesh.vrn");
    try {
        broken.WriteObjects({object.get()}, nullptr);
        FAIL() << "an unwritable file must fail";
    } catch (const BitStreamX& error) {
        EXPECT_STREQ(error.What(), "write error");
    }
}

// The bodies of the plugs named `name` in a file written with plugs framed one after the other:
// found by the name's bytes, each as a stream at the body's first bit, with the body's length.
struct TextureBody {
    std::shared_ptr<MemBitStream> stream;
    uint32_t bits;
};

std::vector<TextureBody> TextureBodies(const std::string& bytes, const std::string& name)
{
    std::vector<TextureBody> bodies;
    // Every occurrence of the name's bytes counts as a plug, so the name must not turn up
    // elsewhere in the file, such as in a texture's name or in picture data.
    for (size_t at = bytes.find(name); at != std::string::npos; at = bytes.find(name, at + 1)) {
        // A match too close to the end to be followed by a 4-byte length cannot be a header, and
        // later matches would be closer still.
        if (at + name.size() + 4 > bytes.size())
            break;
        auto s = std::make_shared<MemBitStream>();
        s->Reset(BitStream::kWrite);
        // Copies from just behind the name to the end of the file. For a 3-byte name found at byte
        // 20 the copy starts at bit 184.
        s->Put(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(at + name.size()) * 8,
               int64_t(bytes.size() - at - name.size()) * 8);
        s->Reset(BitStream::kRead);
        const uint32_t bits = s->Read32();
        bodies.push_back({s, bits});
    }
    return bodies;
}

// The picture of a "jpeg" body that starts at the stream's (byte-aligned) position.
std::unique_ptr<Picture> TextureDecode(BitStream& s, uint32_t bits)
{
    // Only whole bytes are taken; bits left over from a length that is not a multiple of 8 are
    // dropped.
    std::vector<uint8_t> jpeg(bits / 8);
    for (uint8_t& b : jpeg)
        b = uint8_t(s.ReadBits(8));
    if (jpeg.empty())
        return nullptr;
    // The file reads directly from the vector's memory, so the vector must stay alive and
    // unresized until fclose. The empty case has returned before this, as fmemopen may refuse a
    // size of 0.
    FILE* file = fmemopen(jpeg.data(), jpeg.size(), "rb");
    std::unique_ptr<Picture> picture(jpeg_custom::ReadJpegStdio(file));
    fclose(file);
    return picture;
}

// A texture whose stored picture is padded to 512 x 256 around a 300 x 200 source.
TxtInfo* PaddedTexture(const char* name, int32_t quality)
{
    TxtInfo* info = new TxtInfo(name);
    info->quality = quality;
    // This index comes back as the seventh integer of a "txt" body, and the quality as the eighth.
    info->index = 3;
    Picture* picture = new Picture(300, 200, 0, 3);
    // Fills all 900 bytes of each row with a gradient that wraps at 256: x = 899 and y = 199 give
    // 1098, stored as 74.
    for (int32_t y = 0; y < 200; ++y)
        for (int32_t x = 0; x < 300 * 3; ++x)
            picture->Row(y)[x] = uint8_t(x + y);
    info->SetPicture(picture, true);
    return info;
}

// The texture plugs the file writer makes for the objects, in order, each written into a stream of
// its own that is positioned at the plug's body.
std::vector<std::shared_ptr<MemBitStream>> CollectedTexturePlugs(const std::vector<DuTrans*>& objects,
                                                                  const HistWriteSettings& settings)
{
    std::ostringstream sink(std::ios::binary);
    StdIOBitStream stream(nullptr, &sink);
    // One file object collects for all the objects, so that a texture seen before is recognised
    // and write ids run on from object to object.
    ZFOHistFile file(&stream);
    PlugList list;
    for (DuTrans* object : objects)
        file.CollectTextures(list, *object, settings);
    std::vector<std::shared_ptr<MemBitStream>> bodies;
    for (ZFOPlug* plug : list) {
        // The collected plugs belong to the caller; each is deleted at the end of its turn, after
        // its bytes are in the stream.
        std::unique_ptr<ZFOPlug> owned(plug);
        auto s = std::make_shared<MemBitStream>();
        s->Reset(BitStream::kWrite);
        WritePlug(*s, *plug);
        s->Reset(BitStream::kRead);
        const auto header = ReadHeader(*s);
        EXPECT_EQ(header.first, plug->Name());
        bodies.push_back(s);
    }
    return bodies;
}

TEST_F(FileWriterTest, SharedTexturesGetOneTxmPlugWithTheSourceSizedPicture)
{
    TxtInfo* shared = PaddedTexture("rock", 85);
    // Confirms that the stored picture really was padded, without which the width of 300 found
    // below would prove nothing.
    ASSERT_EQ(shared->GetPicture()->Width(), 512);
    auto first = SquareObject(shared);
    auto second = SquareObject(shared);
    HistWriteSettings s;
    const auto txm = CollectedTexturePlugs({first.get(), second.get()}, s);
    ASSERT_EQ(txm.size(), 1u);
    EXPECT_EQ(shared->writeId, 0);
    BitStream& r = *txm[0];
    // The first bit written is the lowest of the result, so the two wrap flags, fourth and fifth,
    // give 8 + 16 = 0b011000.
    EXPECT_EQ(r.ReadBits(6), 0b011000u);  // minfilt, magfilt, mipmap, wraps 1, wrapt 1, applymode
    EXPECT_EQ(r.ReadInt(), 0);            // write id
    EXPECT_EQ(r.ReadInt(), 85);
    CharArray name;
    r.ReadString(name, true);
    EXPECT_STREQ(name.Text(), "rock");
    const auto jpeg = ReadHeader(r);
    EXPECT_EQ(jpeg.first, "jpeg");
    const auto picture = TextureDecode(r, jpeg.second);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 300);
    EXPECT_EQ(picture->Height(), 200);

    // The whole file carries the one plug.
    const std::string bytes = WrittenFile({first.get(), second.get()}, &s);
    EXPECT_EQ(TextureBodies(bytes, "txm").size(), 1u);
}

TEST_F(FileWriterTest, TxtPlugsStoreEightIntegersFifteenZeroBitsAndTheSourcePicture)
{
    auto object = SquareObject(PaddedTexture("grass", 70));
    HistWriteSettings s;
    s.vrn_root = false;
    s.parallel = 1;
    const std::string bytes = WrittenFile({object.get()}, &s);
    const std::vector<TextureBody> txt = TextureBodies(bytes, "txt");
    ASSERT_EQ(txt.size(), 1u);
    BitStream& r = *txt[0].stream;
    const int32_t expected[8] = {0, 0, 0, 1, 1, 0, 3, 70};
    for (int32_t v : expected)
        EXPECT_EQ(r.ReadInt(), v);
    EXPECT_EQ(r.ReadBits(15), 0u);
    CharArray name;
    r.ReadString(name, true);
    EXPECT_STREQ(name.Text(), "grass");
    const int64_t jpegBits = int64_t(txt[0].bits) - r.Position();
    const auto picture = TextureDecode(r, uint32_t(jpegBits));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->Width(), 300);
    EXPECT_EQ(picture->Height(), 200);
}

TEST_F(FileWriterTest, TheFileQualityReplacesEachTexturesOwnWhenAsked)
{
    auto a = SquareObject(PaddedTexture("a", 90));
    auto b = SquareObject(PaddedTexture("b", 30));
    HistWriteSettings s;
    // Both settings are needed: the flag turns off the textures' own 90 and 30, and the number
    // below takes their place.
    s.keep_texture_quality = false;
    s.jpeg_quality = 60;
    const auto txm = CollectedTexturePlugs({a.get(), b.get()}, s);
    ASSERT_EQ(txm.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        BitStream& r = *txm[size_t(i)];
        // Skips the six flag bits; the write id and the quality follow.
        r.ReadBits(6);
        EXPECT_EQ(r.ReadInt(), i);
        EXPECT_EQ(r.ReadInt(), 60);
    }
}

TEST_F(FileWriterTest, TexturesThatCannotBeStoredFailTheFile)
{
    // Four bytes a pixel: the compressor refuses the picture.
    TxtInfo* rgba = new TxtInfo("rgba");
    rgba->powerOfTwo = false;
    rgba->SetPicture(new Picture(8, 8, 0, 4), true);
    auto four = SquareObject(rgba);
    HistWriteSettings s;
    EXPECT_THROW(WrittenFile({four.get()}, &s), ErrorX);

    // The "yqk" layout stores the table slot, which a texture outside any table lacks.
    TxtInfo* loose = PaddedTexture("loose", 85);
    // Replaces the index 3 set by PaddedTexture.
    loose->index = -1;
    auto unindexed = SquareObject(loose);
    HistWriteSettings old;
    old.vrn_root = false;
    try {
        WrittenFile({unindexed.get()}, &old);
        ADD_FAILURE() << "written";
    } catch (const ErrorX& e) {
        EXPECT_STREQ(e.What(), "Bad texture index");
    }

    // No CollectTextures call has numbered this texture, so the plug has no id to store. The
    // reference is declared before the plug and keeps the texture alive for as long as the plug
    // lives.
    refptr<TxtInfo> unnumbered(PaddedTexture("unnumbered", 85));
    ZFOTxmPlug plug(unnumbered.get());
    MemBitStream out;
    out.Reset(BitStream::kWrite);
    try {
        plug.WriteBody(out);
        ADD_FAILURE() << "written";
    } catch (const ErrorX& e) {
        EXPECT_STREQ(e.What(), "Bad texture write id");
    }
    TakeLog();
}

}  // namespace
