/*
 * Exercises UMFPlugList and the default behaviour of a header plug through a recorder that logs
 * the vertex and face calls it receives and writes nothing for them. The log belongs to the test
 * and outlives the plugs, so their deletion shows up in it as well. The tests read a written
 * directory back, read a plug's header block, and compare the calls made for one level with the
 * expected sequence.
 */
#include "plugins/terrainsaver/mesh/UMFPlugs.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace yqk;

// Records what the writer asks of it; its directory words and whether it has any are set.
class UMFPlugsRecorder : public UMFOSkippableHeaderPlug {
public:
    // Keeps a reference to the caller's log, and the destructor still writes to it, so the log
    // must be declared before the plug or the list that owns the plug.
    UMFPlugsRecorder(std::vector<std::string>& log, bool words, int32_t word1)
        : log_(log), words_(words), word1_(word1) {}
    ~UMFPlugsRecorder() override { log_.push_back("deleted"); }
    int32_t DirectoryWord1() const override { return word1_; }
    int32_t DirectoryWord6() const override { return 5; }
    bool HasDirectoryWords() const override { return words_; }
    // A body of six known bits; Begin has to put their number, 6, in front.
    void WriteHeaderBody(BitStream& stream) override { stream.WriteBits(0x2D, 6); }
    void WriteVertex(BitStream&, UMFTriang&, DuVertex* parent, DuVertex* vertex) override
    {
        // Logs the id, then "<" and the parent's id if there is a parent: "v3<2" is vertex 3
        // written against vertex 2.
        log_.push_back("v" + std::to_string(vertex->id) + (parent ? "<" + std::to_string(parent->id) : ""));
    }
    void WriteFace(BitStream&, UMFTriang&, DuFace* face) override { log_.push_back("f" + std::to_string(face->id)); }

private:
    std::vector<std::string>& log_;
    bool words_;
    int32_t word1_;
};

TEST(MeshUMFPlugs, TheDirectoryNamesEachPlugWithItsWordsShiftedByEight)
{
    std::vector<std::string> log;
    {
        UMFPlugList list;
        EXPECT_TRUE(list.Add(new UMFPlugsRecorder(log, false, 0), "c", true));
        EXPECT_TRUE(list.Add(new UMFPlugsRecorder(log, true, -8), "qc2", true));
        // A null name makes Add refuse the plug and return false. The last argument hands over
        // ownership, so the refused plug is deleted inside Add, and the log holds one entry while
        // the two accepted plugs live on.
        EXPECT_FALSE(list.Add(new UMFPlugsRecorder(log, true, 1), nullptr, true));
        EXPECT_EQ(log, std::vector<std::string>{"deleted"}) << "an unnamed owned plug is deleted at once";
        ASSERT_EQ(list.Size(), 2u);

        MemBitStream s;
        s.Reset(BitStream::kWrite);
        list.WriteDirectory(s);
        s.Reset(BitStream::kRead);
        // The directory is the plug count, then for each plug its name and one bit that tells
        // whether six words follow. "c" has none, so "qc2" starts right after that bit.
        EXPECT_EQ(s.ReadInt(), 2);
        CharArray name;
        s.ReadString(name, false);
        EXPECT_STREQ(name.Text(), "c");
        EXPECT_EQ(s.ReadBit(), 0u);
        s.ReadString(name, false);
        EXPECT_STREQ(name.Text(), "qc2");
        EXPECT_EQ(s.ReadBit(), 1u);
        // With 8 added, -8 is stored as 0, 0 as 8 and 5 as 13. The recorder overrides only the
        // first and the sixth word; the four between come from the base class as 0.
        for (int32_t word : {-8, 0, 0, 0, 0, 5})
            EXPECT_EQ(s.ReadInt(), word + 8);
        EXPECT_EQ(s.Position(), s.End());
    }
    // One entry from the refused plug and two from the list going out of scope.
    EXPECT_EQ(log.size(), 3u) << "the list deletes the plugs it owns";
}

TEST(MeshUMFPlugs, AHeaderBlockIsItsLengthThenItsBits)
{
    std::vector<std::string> log;
    UMFPlugsRecorder plug(log, false, 0);
    UMFTriang triang;
    MemBitStream s;
    s.Reset(BitStream::kWrite);
    plug.Begin(s, triang, UMFHeader{});
    s.Reset(BitStream::kRead);
    EXPECT_EQ(s.ReadInt(), 6);
    EXPECT_EQ(s.ReadBits(6), 0x2Du);
    EXPECT_EQ(s.Position(), s.End());

    try {
        plug.SetObject(nullptr);
        ADD_FAILURE() << "a null object is refused";
    } catch (const ErrorX& e) {
        EXPECT_STREQ(e.What(), "no obj");
    }
}

// A level's vertices: bare ones before a bare split vertex have no parent, like it; the others,
// and the new vertex, are written against the split vertex; then the new faces in order.
TEST(MeshUMFPlugs, TheDefaultLevelWritesBareVerticesTheNewVertexAndTheNewFaces)
{
    DuVertex v[6] = {};
    for (int i = 0; i < 6; ++i)
        v[i].id = i;
    // The ids fall from 7 to 4, so the expected logs show that faces keep the order of newFaces
    // and are not sorted by id.
    DuFace f[2] = {};
    f[0].id = 7;
    f[1].id = 4;
    struct {
        const char* what;
        DuVertex* split;
        bool splitIsBare;
        std::vector<DuVertex*> bare;
        std::vector<std::string> written;
    } const cases[] = {
        {"split not bare", &v[0], false, {&v[1], &v[3]}, {"v1<0", "v3<0", "v5<0", "f7", "f4"}},
        {"no bare vertices", &v[0], false, {}, {"v5<0", "f7", "f4"}},
        {"bare split in the middle", &v[2], true, {&v[1], &v[3]}, {"v1", "v2", "v3<2", "v5<2", "f7", "f4"}},
        {"bare split first", &v[0], true, {&v[1], &v[3]}, {"v0", "v1<0", "v3<0", "v5<0", "f7", "f4"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> log;
        UMFPlugsRecorder plug(log, false, 0);
        UMFTriang triang;
        MemBitStream s;
        // The split vertex is not listed in bareVertices even when it is bare; splitIsBare alone
        // adds it, at its place among the others. With split vertex 2 and bare vertices 1 and 3
        // this gives v1, v2, then v3 against 2.
        UMFLevelInfo level;
        level.splitVertex = c.split;
        level.splitIsBare = c.splitIsBare;
        level.bareVertices = c.bare;
        level.newVertex = &v[5];
        level.newFaces = {&f[0], &f[1]};
        plug.WriteLevel(s, triang, level);
        EXPECT_EQ(log, c.written) << c.what;
        log.clear();
    }
}

}  // namespace
