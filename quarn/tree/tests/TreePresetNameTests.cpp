// The files of the presets folder (shape lists and leaf presets), the names those files are
// refused under, the listed preset names by identity, the tree preset folder, and a leaf record
// of the other byte order.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/tree/LeafMeshSet.h"
#include "quarn/tree/TreePresetNames.h"

namespace {

// An application whose program folder is the test's folder; it keeps the codes it tells.
class CTreePresetNameAppl : public CHeadlessAppl {
public:
    explicit CTreePresetNameAppl(std::string root) : root_(std::move(root)) {}
    // The two strings are joined as they are, so the root has to bring its own separator at the
    // end; the fixture passes Path("") for it.
    int32_t ResolveApplRelative(const char* path, CFileSp& out) override { return out.Set((root_ + path).c_str()); }
    // Overriding this one overload hides the other Tell overloads of the base class from lookup in
    // this class; the using-declaration below brings them back.
    void Tell(int32_t code) override { told.push_back(code); }
    using CHeadlessAppl::Tell;
    std::vector<int32_t> told;

private:
    std::string root_;
};

class TreePresetNameTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CTreePresetNameAppl>(Path(""));
        std::filesystem::create_directories(Path("presets"));
    }
    void TearDown() override
    {
        appl_.reset();
        TestFolder::TearDown();
    }
    std::vector<uint8_t> FileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Packs four characters with the first in the highest byte: "003D" becomes 0x30303344. The
    // casts through uint8_t keep a negative char from spreading its sign bits over the other
    // bytes.
    static uint32_t Code(const char* four)
    {
        return uint32_t(uint8_t(four[0])) << 24 | uint32_t(uint8_t(four[1])) << 16 | uint32_t(uint8_t(four[2])) << 8 |
               uint32_t(uint8_t(four[3]));
    }
    // k sets the bulge of the inner control points: k = 0.65 puts p[1] at (0.65, 0.75) and p[2] at
    // (0.325, 0.9), between end points on x = 0 at bottom and top.
    static STreeShapeEntry Shape(const char* name, double bottom, double top, double k)
    {
        STreeShapeEntry e;
        std::strncpy(e.name, name, sizeof e.name - 1);
        (void)STreeCurve::FromPoints(C3dVector(0, bottom, 0), C3dVector(k, 0.1 + k, 0), C3dVector(0.5 * k, 0.9, 0),
                                     C3dVector(0, top, 0), e.curve);
        return e;
    }

    std::unique_ptr<CTreePresetNameAppl> appl_;
};

} // namespace

TEST_F(TreePresetNameTest, ShapeListsAreWrittenWholeAndReadInEitherByteOrder)
{
    ASSERT_EQ(SaveShapePresetFile("Empty.shp", {}), 0);
    EXPECT_EQ(FileBytes(Path("presets/Empty.shp")), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));

    // A longer list first: writing the short one over it leaves only the short one's bytes.
    ASSERT_EQ(SaveShapePresetFile("Shapes.shp", {Shape("a", 0, 1, 0.1), Shape("b", 0, 1, 0.2), Shape("c", 0, 1, 0.3)}),
              0);
    const std::vector<STreeShapeEntry> list = {Shape("Round", 0.2, 1.0, 0.65), Shape("Cone", 0.1, 0.95, 0.4)};
    ASSERT_EQ(SaveShapePresetFile("Shapes.shp", list), 0);
    std::vector<uint8_t> bytes = FileBytes(Path("presets/Shapes.shp"));
    // Eight bytes of mark and count, then 88 per entry: six doubles and a 40-byte name. Two
    // entries give 8 + 2 * 88 = 184, and the second name begins at 8 + 88 + 48 = 144.
    ASSERT_EQ(bytes.size(), 184u);
    EXPECT_STREQ(reinterpret_cast<const char*>(bytes.data() + 144), "Cone");
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 149, bytes.begin() + 184), std::vector<uint8_t>(35, 0))
        << "the name field is zero past the name";
    double p0y, p1x;
    std::memcpy(&p0y, bytes.data() + 8, 8);
    std::memcpy(&p1x, bytes.data() + 8 + 16, 8);
    EXPECT_EQ(p0y, 0.2);
    EXPECT_EQ(p1x, 0.65);

    // The same list in the other byte order: mark, count and every double swapped.
    std::vector<uint8_t> foreign = bytes;
    for (size_t at : {size_t(0), size_t(4)})
        std::reverse(foreign.begin() + long(at), foreign.begin() + long(at) + 4);
    for (size_t e = 0; e < 2; ++e)
        for (size_t k = 0; k < 6; ++k) {
            // For the last double, e = 1 and k = 5, this is 8 + 88 + 40 = 136; its eight bytes end
            // just before the name at 144. Names are plain characters and keep their order.
            const long at = long(8 + 88 * e + 8 * k);
            std::reverse(foreign.begin() + at, foreign.begin() + at + 8);
        }
    // The reader is not told the order of either buffer and has to find it from the mark, which is
    // 1 in one order and 0x01000000 in the other.
    for (const std::vector<uint8_t>* file : {&bytes, &foreign}) {
        std::vector<STreeShapeEntry> back;
        ASSERT_EQ(ReadShapePresetBytes(file->data(), uint32_t(file->size()), back), 0);
        ASSERT_EQ(back.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_STREQ(back[i].name, list[i].name);
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(back[i].curve.p[k].x, list[i].curve.p[k].x) << i << " " << k;
                EXPECT_EQ(back[i].curve.p[k].y, list[i].curve.p[k].y) << i << " " << k;
                EXPECT_EQ(back[i].curve.p[k].z, 0.0);
            }
        }
    }

    // Damaged lists: every cut, absurd counts, a mark of neither order, a name without its end.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<STreeShapeEntry> back;
        EXPECT_EQ(ReadShapePresetBytes(bytes.data(), uint32_t(cut), back), -36) << cut;
        // A refused list leaves no entry behind, even when the cut falls in the second entry and
        // the first one is whole.
        EXPECT_TRUE(back.empty());
    }
    // A count of 3 needs 8 + 3 * 88 = 272 bytes, more than the 184 there are. 0x80000000 * 88 is a
    // multiple of 2^32, so a size worked out in 32 bits would wrap to 0 and seem to fit.
    for (int32_t count : {-1, 3, 0x7FFFFFFF, int32_t(0x80000000)}) {
        std::vector<uint8_t> bad = bytes;
        std::memcpy(bad.data() + 4, &count, 4);
        std::vector<STreeShapeEntry> back;
        EXPECT_EQ(ReadShapePresetBytes(bad.data(), uint32_t(bad.size()), back), -36) << count;
    }
    std::vector<uint8_t> bad = bytes;
    bad[0] = 7;
    std::vector<STreeShapeEntry> back;
    EXPECT_EQ(ReadShapePresetBytes(bad.data(), uint32_t(bad.size()), back), -36);
    bad = bytes;
    // Overwrites all 40 bytes of the first name, terminator included. The list is still accepted,
    // and the name comes back cut to 39 characters so that its last byte can end it.
    std::memset(bad.data() + 8 + 48, 'x', 40);
    ASSERT_EQ(ReadShapePresetBytes(bad.data(), uint32_t(bad.size()), back), 0);
    EXPECT_EQ(std::strlen(back[0].name), 39u);
}

// A preset file name never leads out of the presets folder.
TEST_F(TreePresetNameTest, NamesThatLeaveThePresetsFolderAreRefused)
{
    CLeafMeshSet* leaf = nullptr;
    ASSERT_EQ(MakeDefaultLeafShape(leaf), kNoErr);
    std::filesystem::create_directories(Path("presets/sub"));
    // Both kinds of slash are refused on whichever platform the test runs, and so is a path that
    // would stay inside a subfolder.
    for (const char* name : {static_cast<const char*>(nullptr), "", ".", "..", "../escaped.lps", "..\\escaped.lps",
                             "sub/inside.lps", "sub\\inside.lps", "/tmp/escaped.lps"}) {
        // Building a std::string from a null pointer is undefined, so null gets a text of its own
        // for the messages.
        const std::string shown = name ? name : "(null)";
        EXPECT_EQ(SaveLeafPresetFile(name, leaf), -120) << shown;
        EXPECT_EQ(SaveShapePresetFile(name, {}), -120) << shown;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("escaped.lps")));
    EXPECT_TRUE(std::filesystem::is_empty(Path("presets/sub")));
    // With an acceptable name the missing leaf is reported, by a code apart from the -120 of a
    // refused name.
    EXPECT_EQ(SaveLeafPresetFile("Leaf.lps", nullptr), 16);
    CLeafMeshSet::Release(leaf);
}

TEST_F(TreePresetNameTest, ALeafPresetFileIsTheLeafShapesRecord)
{
    CLeafMeshSet* leaf = nullptr;
    ASSERT_EQ(MakeDefaultLeafShape(leaf), kNoErr);
    leaf->presetVersion = 500;
    leaf->presetIdentity = int32_t(Code("003D"));
    ASSERT_EQ(SaveLeafPresetFile("User Leaf.lps", leaf), 0);
    std::vector<uint8_t> record(size_t(leaf->RecordSize()));
    uint32_t offset = 0;
    ASSERT_TRUE(leaf->WriteRecord(record.data(), uint32_t(record.size()), offset));
    EXPECT_EQ(FileBytes(Path("presets/User Leaf.lps")), record);

    // The same record in the other byte order: the two heads by their flips, the tables by hand.
    std::vector<uint8_t> foreign = record;
    CLeafMeshSet::FlipHeader(foreign.data());
    uint8_t* entry = foreign.data() + CLeafMeshSet::kHeadSize;
    // The counts come from the live mesh, since those in the foreign buffer are swapped once
    // FlipEntryHeader has run.
    const C3dTriangleMesh& mesh = *leaf->Mesh(0);
    CLeafMeshSet::FlipEntryHeader(entry);
    uint8_t* at = entry + CLeafMeshSet::kEntryHeadSize;
    // Each call leaves at behind the table it reversed, so the four calls must follow the record's
    // order: vertices, normals, UVs, faces.
    const auto swap = [&](size_t width, uint64_t count) {
        for (uint64_t i = 0; i < count; ++i, at += width)
            std::reverse(at, at + width);
    };
    swap(8, 3ull * mesh.VertexCount());
    swap(8, 3ull * mesh.NormalCount());
    swap(4, 2ull * mesh.UVCount());
    swap(4, 9ull * mesh.FaceCount());
    // Ending exactly at the buffer's end shows that no table was missed and that the default shape
    // has a single entry.
    ASSERT_EQ(at, foreign.data() + foreign.size());
    CLeafMeshSet* back = nullptr;
    offset = 0;
    ASSERT_EQ(CLeafMeshSet::ReadRecord(foreign.data(), uint32_t(foreign.size()), offset, true, back), 0);
    ASSERT_NE(back, nullptr);
    std::vector<uint8_t> again(size_t(back->RecordSize()));
    offset = 0;
    ASSERT_TRUE(back->WriteRecord(again.data(), uint32_t(again.size()), offset));
    EXPECT_EQ(again, record);
    CLeafMeshSet::Release(back);
    CLeafMeshSet::Release(leaf);
}

TEST_F(TreePresetNameTest, ListedPresetsAreFoundByIdentityAndByName)
{
    // Null means that no file is listed under the identity; EXPECT_STREQ takes two nulls as equal.
    // "003D" names a leaf but no tree, and "000a" differs from the listed "000A" by letter case.
    struct {
        const char* identity;
        const char* tree;
        const char* leaf;
    } const cases[] = {
        {"0001", "Acacia.tps", "Acacia.lps"},         {"0009", "Beech.tps", "Beech.lps"},
        {"000A", "Birch.tps", "Birch.lps"},           {"002B", "Norfolk Island pine.tps", "Norfolk Island pine.lps"},
        {"003C", "Yew.tps", "Yew.lps"},               {"003D", nullptr, "User Leaf.lps"},
        {"003E", nullptr, nullptr},                   {"0000", nullptr, nullptr},
        {"000a", nullptr, nullptr},                   {"tree", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const char* tree = TreePresetFileByIdentity(Code(c.identity));
        const char* leaf = LeafPresetFileByIdentity(Code(c.identity));
        EXPECT_STREQ(tree, c.tree) << c.identity;
        EXPECT_STREQ(leaf, c.leaf) << c.identity;
        if (c.leaf) {
            EXPECT_EQ(LeafPresetIdentityByFile(c.leaf), Code(c.identity)) << c.identity;
        }
        if (c.tree) {
            EXPECT_EQ(TreePresetIdentityByFile(c.tree), Code(c.identity)) << c.identity;
        }
    }
    EXPECT_EQ(LeafPresetIdentityByFile("user leaf.lps"), 0u);
    EXPECT_EQ(LeafPresetIdentityByFile("Acacia.tps"), 0u);
    EXPECT_EQ(LeafPresetIdentityByFile(nullptr), 0u);
    EXPECT_EQ(TreePresetIdentityByFile("acacia.tps"), 0u) << "letter case counts";
    EXPECT_EQ(TreePresetIdentityByFile("Acacia.lps"), 0u);
}

TEST_F(TreePresetNameTest, TheTreePresetFolderIsPresetsTreesOrTheUserIsTold)
{
    CFileSp folder;
    ASSERT_EQ(folder.Set(Path("untouched").c_str()), 0);
    EXPECT_EQ(FindTreePresetFolder(folder), 1);
    EXPECT_EQ(appl_->told, std::vector<int32_t>{-120});
    // The fixture made "presets"; where file names are case-sensitive this is a second folder
    // beside it, and elsewhere it is the same one, still without Trees.
    std::filesystem::create_directories(Path("Presets"));
    EXPECT_EQ(FindTreePresetFolder(folder), 1) << "no Trees folder";
    EXPECT_EQ(std::string(folder.Path()), Path("untouched"));
    std::filesystem::create_directories(Path("Presets/Trees"));
    appl_->told.clear();
    ASSERT_EQ(FindTreePresetFolder(folder), 0);
    EXPECT_TRUE(appl_->told.empty());
    // equivalent compares the folders themselves rather than the spelling of the two paths.
    EXPECT_TRUE(std::filesystem::equivalent(folder.Path(), Path("Presets/Trees")));
}
