/*
 * Builds tree records byte by byte and reads them back through C3dTree and C3dTreeData, so the
 * layout of the tree part is spelled out here apart from any writer. PutTreeData lays down one
 * block of tree data; Record puts an optional count and blocks between a real object record and
 * three closing words. Whether a reader expects that middle part depends on shared state: the
 * current document's table with its treeDataRead mark, and sStoringSingleTree. The fixture points
 * the document global at its own document, then restores the former one and clears the flag, so
 * tests do not disturb one another.
 */
#include "quarn/tree/3dTree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/TreeDataTable.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// Bytes of a record in the machine's order or, with foreign, in the other one.
struct CBytes {
    std::vector<uint8_t> b;
    bool foreign = false;
    template <class T>
    void Put(T v)
    {
        if (foreign)
            v = ByteFlip_(v);
        const size_t at = b.size();
        b.resize(at + sizeof v);
        std::memcpy(b.data() + at, &v, sizeof v);
    }
    void Zeros(size_t n) { b.resize(b.size() + n, 0); }
};

struct STreeDataShape {
    int32_t segments = 1, leaves = 0, twigs = 0, meshes = 1, vertices = 3, faces = 1, seed = 4711;
    double minX = -1.5;
};

// For the default shape this writes 16 bytes of counts, 48 of bounds, 272 of leaf shape head, 136
// for one mesh (28 + 3 * 24 + 36), 680 of parameters and 100 for one segment: 1252 in all.
void PutTreeData(CBytes& out, const STreeDataShape& s)
{
    out.Put<int32_t>(s.segments);
    out.Put<int32_t>(s.leaves);
    out.Put<int32_t>(s.twigs);
    out.Put<int32_t>(s.segments);
    out.Put<double>(s.minX);
    for (int i = 1; i < 6; ++i)
        out.Put<double>(double(i));
    out.Zeros(256 + 12);
    out.Put<int32_t>(s.meshes);
    for (int32_t m = 0; m < s.meshes; ++m) {
        for (int32_t n : {s.vertices, 0, 0, s.faces, 0})
            out.Put<int32_t>(n);
        out.Zeros(8 + 24 * size_t(s.vertices) + 36 * size_t(s.faces));
    }
    out.Zeros(116);
    out.Put<int32_t>(s.seed);
    out.Zeros(680 - 120);
    // Segments in a row along y, each the parent of the next; leaves of mesh 0; twigs on the
    // first segment.
    for (int32_t i = 0; i < s.segments + s.leaves; ++i) {
        // Segment 0 gets parent -1 and segment i gets i - 1; a leaf stores a mesh index in the
        // same place.
        out.Put<int32_t>(i < s.segments ? i - 1 : 0);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c)
                out.Put<double>(r == 3 ? (c == 1 ? double(i) : 0.0) : (r == c ? 0.5 : 0.0));
    }
    for (int32_t i = 0; i < s.twigs; ++i) {
        for (int k = 0; k < 6; ++k)
            out.Put<double>(k == 1 ? 1.0 : 0.0);
        out.Put<int32_t>(0);
    }
}

class TreeRecordTest : public PooledTest {
protected:
    TreeRecordTest()
    {
        // The global outlives each test; without saving it, later tests would find a pointer to a
        // destroyed document_.
        before_ = C3dDocument::sCurrentDocument;
        C3dDocument::sCurrentDocument = &document_;
        C3dBaseSys::sStoringSingleTree = false;
    }
    ~TreeRecordTest() override
    {
        C3dBaseSys::sStoringSingleTree = false;
        C3dDocument::sCurrentDocument = before_;
    }

    // A tree record: the object record, then the tree part.
    static std::vector<uint8_t> Record(const std::vector<STreeDataShape>* block, int32_t index)
    {
        // A null block leaves out the count as well as the data, which is how a record looks when
        // the reader is to take its tree data from the table.
        C3dTree writer;
        CBytes out;
        out.b.resize(writer.PersistentSize());
        uint32_t offset = 0;
        // The qualified call writes the object part alone, without what the tree class adds; the
        // buffer, sized for the whole record, is then cut to what was written.
        EXPECT_EQ(writer.C3dObject::WriteRecord(out.b.data(), uint32_t(out.b.size()), offset), 0);
        out.b.resize(offset);
        if (block) {
            out.Put<int32_t>(int32_t(block->size()));
            for (const STreeDataShape& s : *block)
                PutTreeData(out, s);
        }
        out.Put<int32_t>(int32_t(FourCC("matr")));
        out.Put<int32_t>(77);
        out.Put<int32_t>(index);
        return out.b;
    }

    static int32_t Read(C3dTree& tree, const std::vector<uint8_t>& r, uint32_t* end = nullptr)
    {
        uint32_t offset = 0;
        const int32_t err = tree.ReadRecord(r.data(), uint32_t(r.size()), offset);
        if (end)
            *end = offset;
        return err;
    }

    C3dDocument document_;
    C3dDocument* before_ = nullptr;
};

} // namespace

TEST_F(TreeRecordTest, OnlyTheFirstTreeOfADocumentOrATreeOfItsOwnReadsTheSharedData)
{
    C3dTreeDataTable& table = document_.TreeDataTable();
    STreeDataShape a, b;
    b.seed = 99;
    b.leaves = 2;
    b.twigs = 3;
    const std::vector<STreeDataShape> both = {a, b};
    C3dTree first, second, preset;

    const std::vector<uint8_t> r1 = Record(&both, 1);
    uint32_t end = 0;
    ASSERT_EQ(Read(first, r1, &end), 0);
    EXPECT_EQ(end, r1.size());
    ASSERT_EQ(table.Count(), 2u);
    EXPECT_EQ(table.treeDataRead, 1);
    EXPECT_TRUE(C3dTree::sTreeDataLoaded);
    EXPECT_EQ(first.TreeData(), table.At(1));
    EXPECT_EQ(first.TreeData()->parms.seed, 99);
    EXPECT_EQ(first.TreeData()->twigCount, 3);
    ASSERT_NE(first.LeafMaterialLink(), nullptr);
    EXPECT_EQ(first.LeafMaterialLink()->materialCode, FourCC("matr"));
    EXPECT_EQ(first.LeafMaterialLink()->materialIndex, 77);

    // The second tree's record carries no data: it takes the table's.
    const std::vector<uint8_t> r2 = Record(nullptr, 1);
    ASSERT_EQ(Read(second, r2, &end), 0);
    EXPECT_EQ(end, r2.size());
    EXPECT_EQ(table.Count(), 2u);
    EXPECT_EQ(second.TreeData(), first.TreeData());
    EXPECT_EQ(first.TreeData()->users, 2);

    // A tree stored on its own carries its data even now; they go in front.
    C3dBaseSys::sStoringSingleTree = true;
    STreeDataShape own;
    own.seed = 5;
    const std::vector<STreeDataShape> one = {own};
    ASSERT_EQ(Read(preset, Record(&one, 0)), 0);
    EXPECT_FALSE(C3dBaseSys::sStoringSingleTree);
    ASSERT_EQ(table.Count(), 3u);
    EXPECT_EQ(preset.TreeData()->parms.seed, 5);
    // The new data took index 0, which moves the former entries up by one: index 1 is now 2. The
    // trees hold pointers, so first and second still have theirs.
    EXPECT_EQ(table.At(2), first.TreeData());
}

TEST_F(TreeRecordTest, AnIndexOutsideTheTableGivesNoTreeData)
{
    const std::vector<STreeDataShape> one(1);
    for (int32_t index : {1, -1, 0x7fffffff}) {
        C3dTree tree;
        // Marks the table as not yet read, so that this record's own data is read again and the
        // record parses to its end.
        document_.TreeDataTable().treeDataRead = 0;
        ASSERT_EQ(Read(tree, Record(&one, index)), 0) << index;
        EXPECT_EQ(tree.TreeData(), nullptr) << index;
    }
}

TEST_F(TreeRecordTest, DamagedTreePartsAreRefusedWithoutReadingPastTheRecord)
{
    const std::vector<STreeDataShape> one(1);
    const std::vector<uint8_t> whole = Record(&one, 0);
    // Length of the object part: take off the count (4), the closing words (12), the fixed parts
    // of one block (1016), one mesh (28 + 72 + 36) and one segment (100).
    const size_t objectPart = whole.size() - 4 - 12 - 1016 - 28 - 72 - 36 - 100;

    // Cut at every byte of the tree part (a copy of exactly that size, so the sanitizer sees
    // overreads): inside the count, every section of the tree data and the three last words.
    for (size_t cut = objectPart; cut < whole.size(); ++cut) {
        C3dTree tree;
        document_.TreeDataTable().treeDataRead = 0;
        const std::vector<uint8_t> shortRecord(whole.begin(), whole.begin() + long(cut));
        EXPECT_EQ(Read(tree, shortRecord), 8) << cut;
    }

    struct {
        int32_t count;
        STreeDataShape shape;
    } bad[3];
    bad[0].count = 0x7fffffff;  // far more records than bytes: refused before any is made
    bad[1].count = -1;
    bad[2].count = 1;
    bad[2].shape.meshes = -3;
    for (const auto& c : bad) {
        CBytes out;
        out.b = Record(nullptr, 0);
        // Takes off the three closing words of a record without data, so that the bad count lands
        // where the tree part begins; twelve zeros then close the record again.
        out.b.resize(out.b.size() - 12);
        out.Put<int32_t>(c.count);
        PutTreeData(out, c.shape);
        out.Zeros(12);
        C3dTree tree;
        document_.TreeDataTable().treeDataRead = 0;
        const uint32_t before = document_.TreeDataTable().Count();
        EXPECT_EQ(Read(tree, out.b), 8) << c.count;
        // The bound leaves room for the one entry that a count of 1 may have added before its -3
        // meshes were met; 0x7fffffff entries would go far past it.
        EXPECT_LE(document_.TreeDataTable().Count(), before + 1);
    }
}

TEST_F(TreeRecordTest, WithoutADocumentThereIsNoTableToReadInto)
{
    C3dDocument::sCurrentDocument = nullptr;
    C3dTree tree;
    const std::vector<STreeDataShape> one(1);
    EXPECT_EQ(Read(tree, Record(&one, 0)), 6);
}

TEST_F(TreeRecordTest, TreeDataOfTheOtherByteOrderReadTheSame)
{
    STreeDataShape s;
    s.segments = 2;
    s.leaves = 1;
    s.twigs = 4;
    s.meshes = 2;
    for (bool foreign : {false, true}) {
        CBytes out;
        out.foreign = foreign;
        PutTreeData(out, s);
        C3dTreeData data;
        uint32_t offset = 0;
        ASSERT_EQ(data.ReadTreeData(out.b.data(), uint32_t(out.b.size()), offset, foreign), 0);
        EXPECT_EQ(offset, out.b.size());
        EXPECT_EQ(data.segmentCount, 2);
        EXPECT_EQ(data.leafCount, 1);
        EXPECT_EQ(data.twigCount, 4);
        ASSERT_NE(data.LeafShape(), nullptr);
        EXPECT_EQ(data.LeafShape()->EntryCount(), 2u);
        EXPECT_EQ(data.parms.seed, 4711);
        // The bounds are those of the elements: the two segments along y and the leaf.
        EXPECT_NEAR(data.bounds.min.y, -0.51, 1e-12);
        // The leaf is element 2, so its matrix sits at y = 2, and its mesh's vertices are all
        // zero: the top is 2.0, above the second segment's 1 + 0.5.
        EXPECT_NEAR(data.bounds.max.y, 2.0, 1e-6);
    }
}
