// The tree: growth arithmetic, parameters, the generator, the tree data's flat record (round
// trips in both byte orders, and every kind of damage answering 8), and the grid walk of the ray
// test against asking every element of the tree.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/Random.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetObject.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/RenderStatistics.h"
#include "quarn/scene/TreeParms.h"
#include "quarn/scene/TriangleCache.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTinyBlob.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dTreeInstance.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// The Escape hook is a plain function pointer and can carry no state, so the fixture talks to it
// through this global.
bool gTreeTestsEscape = false;
bool TreeTestsEscapeDown() { return gTreeTestsEscape; }

class TreeTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        // Installed anew for each test with Escape up, so that a test that left it held cannot
        // cancel the next one's growth.
        gTreeEscapeDown = &TreeTestsEscapeDown;
        gTreeTestsEscape = false;
    }
    void TearDown() override
    {
        gTreeEscapeDown = nullptr;
        PooledTest::TearDown();
    }
    // Parameters of a small tree.
    static C3dTreeParms SmallParms(int32_t formation = 5, int32_t leaves = 4, int32_t segments = 3)
    {
        C3dTreeParms p;
        p.MaxBranchesPerSegment = p.MinBranchesPerSegment = 1;
        p.MinSegments = p.MaxSegments = segments;
        p.leafCount = leaves;
        p.MinBranchAngle = 0.92;
        p.maxbranchangle = 1.6;
        p.branchstartwidth = 0.04;
        p.branchendwidth = 0.002;
        p.minbranchingwidth = 0.7;
        p.maxbranchingwidth = 0.9;
        p.randomness = 0.7;
        p.segmentDistribution = 1.0;
        p.leafSize = 0.04;
        p.LeafFormation = formation;
        p.gravity = 0.5;
        p.seed = 4711;
        EXPECT_TRUE(p.SetShapeCurve({0, 0.2, 0}, {0.65, 0.1, 0}, {0.65, 1, 0}, {0, 1, 0}));
        return p;
    }
    static std::vector<uint8_t> Bytes(const C3dTreeData& data)
    {
        std::vector<uint8_t> out(data.PersistentSize());
        uint32_t offset = 0;
        EXPECT_TRUE(data.WriteTreeData(out.data(), uint32_t(out.size()), offset));
        EXPECT_EQ(offset, out.size());
        return out;
    }
    SRay Ray(const C3dVector& o, const C3dVector& d, int32_t thread = 0)
    {
        SRay r;
        r.origin = o;
        r.direction = d;
        r.farLimit = r.nearestLimit = 1e9;
        // Elements keep memos by ray identity, so a fresh id makes sure that a ray is answered by
        // a test of its own and not by what an earlier one left.
        r.id = ++rayId_;
        r.serial = 9;
        r.threadIndex = thread;
        r.statistics = &stats_;
        return r;
    }
    // A ray start 6 before a random point of the tree's bounds and the unit direction to it.
    void TowardsTheTree(const C3dTreeData& data, C3dVector& o, C3dVector& d)
    {
        const C3dVector target(data.bounds.min.x + Next() * (data.bounds.max.x - data.bounds.min.x),
                               data.bounds.min.y + Next() * (data.bounds.max.y - data.bounds.min.y),
                               data.bounds.min.z + Next() * (data.bounds.max.z - data.bounds.min.z));
        // The start is moved by up to 1 in x and y and lies 6 lower in z, so the rays run mainly
        // along +z at varied slants.
        o = C3dVector(target.x + (Next() - 0.5) * 2, target.y + (Next() - 0.5) * 2, target.z - 6);
        d = target - o;
        d.Normalize();
    }
    // A 64-bit linear congruential step; its top 53 bits divided by 2^53 give a double from 0 up
    // to but not including 1. The state is the fixture's own, so drawing here leaves CRandom::gs,
    // which some tests compare, where it was.
    double Next()
    {
        seed_ = seed_ * 6364136223846793005ull + 1442695040888963407ull;
        return double(seed_ >> 11) / double(1ull << 53);
    }
    uint32_t rayId_ = 1000;
    uint64_t seed_ = 99;
    SRenderStatistics stats_;
};

// Byte-swaps a tree data record field by field, as a machine of the other order wrote it.
void SwapTreeRecord(std::vector<uint8_t>& b)
{
    // at is the one cursor: i32 and f64 swap n values in place and move it on, and text is passed
    // by adding its length. The fields are not aligned, hence the copies through memcpy.
    size_t at = 0;
    const auto i32 = [&](size_t n) {
        for (size_t k = 0; k < n; ++k, at += 4) {
            int32_t v;
            std::memcpy(&v, b.data() + at, 4);
            v = ByteFlip_(v);
            std::memcpy(b.data() + at, &v, 4);
        }
    };
    const auto f64 = [&](size_t n) {
        for (size_t k = 0; k < n; ++k, at += 8) {
            double v;
            std::memcpy(&v, b.data() + at, 8);
            v = ByteFlip_(v);
            std::memcpy(b.data() + at, &v, 8);
        }
    };
    const auto get = [&](size_t where) {
        int32_t v;
        std::memcpy(&v, b.data() + where, 4);
        return v;
    };
    // Counts must be read before i32 passes over them, since afterwards they stand in the other
    // order and would drive the loops wrong.
    const int32_t segments = get(0), leaves = get(4), twigs = get(8);
    i32(4);
    f64(6);
    at += 256;
    i32(3);
    const int32_t meshes = get(at);
    i32(1);
    for (int32_t m = 0; m < meshes; ++m) {
        // One mesh: a 28-byte head (five words and a double), 24 bytes per vertex and per normal,
        // 8 per UV pair, 36 per face.
        const int32_t v = get(at), n = get(at + 4), u = get(at + 8), f = get(at + 12);
        i32(5);
        f64(1);
        f64(size_t(3 * v + 3 * n));
        i32(size_t(2 * u));  // floats swap as words
        i32(size_t(9 * f));
    }
    // The parameter block: 24 + 72 + 4 + 16 + 4 + 96 + 456 + 8 = 680 bytes, with the 456 bytes
    // left as they are.
    i32(6);
    f64(9);
    i32(1);
    f64(2);
    i32(1);
    f64(12);
    at += 456;
    i32(2);
    for (int32_t e = 0; e < segments + leaves; ++e) {
        i32(1);
        f64(12);
    }
    for (int32_t t = 0; t < twigs; ++t) {
        f64(6);
        i32(1);
    }
    // The cursor ends exactly at the record's end if no field was missed. A failing ASSERT returns
    // from this helper and not from the calling test, which then goes on with what was swapped.
    ASSERT_EQ(at, b.size());
}

} // namespace

TEST_F(TreeTest, GrowthRulesSplitWidthsAndAnglesAndTaperProfiles)
{
    C3dTreeParms p = SmallParms();
    double first = 0, second = 0;
    SplitBranchAngle(p, 0.3, 0.3, first, second);
    EXPECT_DOUBLE_EQ(first, second) << "equal widths halve the angle";
    // 0.1 of a total width of 1.0 is a share of 0.1, below the 0.2 that the message names.
    SplitBranchAngle(p, 0.1, 0.9, first, second);
    EXPECT_EQ(first, 0.0) << "a share under 0.2 does not turn";
    CRandom::gs.SetSeed(7u);
    for (int k = 0; k < 200; ++k) {
        SplitBranchWidth(p, 0.0001 * k, first, second);
        // The floor is 3 * 0.002 = 0.006, while the widths run from 0 to 0.0199: both parts are
        // lifted to it even when there is no width to split.
        ASSERT_GE(first, 3 * p.branchendwidth);
        ASSERT_GE(second, 3 * p.branchendwidth);
    }
    // With one step there is no span to interpolate over, and a division by count - 1 would be one
    // by zero, so the second value stands for any index.
    const STaperProfile one{2.0, 5.0, 9.0, 1};
    for (int32_t i : {0, 3, 7})
        EXPECT_EQ(one.ValueAt(i), 5.0);
    // Six steps have indices 0 to 5, so 5 is the one that must reach the end value.
    const STaperProfile bent{2.0, 5.0, 9.0, 6};
    EXPECT_DOUBLE_EQ(bent.ValueAt(0), 5.0);
    EXPECT_DOUBLE_EQ(bent.ValueAt(5), 9.0);
    const BranchPointDistribution points{1.0, 0.2, 1.0, 4};
    EXPECT_DOUBLE_EQ(points.Position(0), 0.2);
    EXPECT_DOUBLE_EQ(points.Position(3), 1.0);

    C3dTree tree;
    gTreeTestsEscape = true;
    EXPECT_EQ(tree.PollCancel(), 0) << "cancelling not allowed: Escape is not looked at";
    EXPECT_FALSE(tree.IsCancelled());
    tree.SetCancelEnabled(true);
    EXPECT_EQ(tree.PollCancel(), 1);
    EXPECT_TRUE(tree.IsCancelled());
    tree.SetCancelEnabled(false);
    EXPECT_EQ(tree.PollCancel(), 0);
    EXPECT_FALSE(tree.IsCancelled()) << "cleared even while Escape is held";
}

TEST_F(TreeTest, ParametersDefaultsShapeRulesDrawsAndRecord)
{
    C3dTreeParms p;
    EXPECT_EQ(p.tag, 25);
    EXPECT_STREQ(p.shapeName, "Default");
    EXPECT_EQ(p.ShapeCurve().p[1].x, 0.75);
    EXPECT_EQ(p.ShapeCurve().p[1].y, 0.333333);
    const C3dVector mid = p.ShapeCurve().At(0.5);
    // 0.5625 is 2 * 3/8 * 0.75, the middle of a cubic Bezier curve whose inner points both have x
    // = 0.75 and whose ends have x = 0.
    EXPECT_NEAR(mid.x, 0.5625, 1e-12);
    EXPECT_NEAR(mid.y, 0.4791665, 1e-12);
    EXPECT_EQ(p.ShapeDistance(0.2, 0.5), 0.0);
    EXPECT_EQ(p.ShapeDistance(1.01, 0.5), 0.0);
    EXPECT_GT(p.ShapeDistance(0.45, 1.0), 0.0);
    // A curve bulging past the unit square is refused and the old one stays.
    EXPECT_FALSE(p.SetShapeCurve({0, 0.2, 0}, {1.5, 0.3, 0}, {1.5, 0.6, 0}, {0, 1, 0}));
    EXPECT_EQ(p.ShapeCurve().p[1].x, 0.75);
    // Touching the edge of the unit square at x = 1 is allowed; going past it is not.
    EXPECT_TRUE(p.SetShapeCurve({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}));

    C3dTreeParms a = SmallParms(), b = SmallParms();
    CLeafMeshSet* leaf = nullptr;
    ASSERT_EQ(MakeDefaultLeafShape(leaf), kNoErr);
    a.SetLeafMeshSet(leaf);
    // a holds a reference of its own by now, so the test can give up its one; leaf stays valid
    // below because a, and later b, keep the shape alive.
    CLeafMeshSet::Release(leaf);
    EXPECT_TRUE(C3dTreeParms::IsEqual(a, b)) << "the leaf shape is not compared";
    b.shapeVersion = 500;
    EXPECT_FALSE(C3dTreeParms::IsEqual(a, b));
    b = a;
    EXPECT_EQ(leaf->references, 2) << "assignment shares the leaf shape";
    // Both sides hold the same shape here: letting go of the old one and taking the new one must
    // come out even.
    a = b;
    EXPECT_EQ(leaf->references, 2) << "the same shape again changes no count";

    C3dTreeParms range = SmallParms();
    range.MinSegments = 2;
    range.MaxSegments = 5;
    CRandom::gs.SetSeed(3u);
    bool sawMin = false, sawMax = false;
    // The range is inclusive at both ends: four values, so 400 even draws would miss a given one
    // with a chance of 0.75^400, and the fixed seed makes the outcome repeat.
    for (int k = 0; k < 400; ++k) {
        const int32_t n = range.DrawSegmentCount();
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 5);
        sawMin = sawMin || n == 2;
        sawMax = sawMax || n == 5;
    }
    EXPECT_TRUE(sawMin && sawMax);

    // The record's fixed places.
    std::vector<uint8_t> record(680, 0xEE);
    uint32_t offset = 0;
    C3dTreeParms r = SmallParms();
    std::strcpy(r.leafName, "Maple leaf");
    ASSERT_TRUE(r.WriteRecord(record.data(), 680, offset));
    EXPECT_EQ(offset, 680u);
    double rotation, curve0y;
    int32_t seed;
    // Rotation at 100, seed at 116, then the curve from 120 with p[0].x first, which puts p[0].y
    // at 128; the leaf name starts at 216.
    std::memcpy(&rotation, record.data() + 100, 8);
    std::memcpy(&seed, record.data() + 116, 4);
    std::memcpy(&curve0y, record.data() + 128, 8);
    EXPECT_EQ(rotation, r.rotation);
    EXPECT_EQ(seed, 4711);
    EXPECT_EQ(curve0y, 0.2);
    EXPECT_STREQ(reinterpret_cast<const char*>(record.data() + 216), "Maple leaf");
    EXPECT_EQ(record[216 + 255], 0) << "the name field is zero-filled";
    C3dTreeParms back;
    offset = 0;
    ASSERT_TRUE(back.ReadRecord(record.data(), 680, offset, false));
    EXPECT_TRUE(C3dTreeParms::IsEqual(back, r));

    C34Matrix broken;
    broken.m[1][1] = std::numeric_limits<double>::infinity();
    broken.m[1][2] = std::numeric_limits<double>::quiet_NaN();
    broken.m[3][0] = 7.0;
    C34Matrix clean;
    SanitizeMatrix(broken, clean);
    // What is not finite takes the identity's value for its place, 1 on the diagonal and 0 off it;
    // the finite 7 is kept.
    EXPECT_EQ(clean.m[1][1], 1.0);
    EXPECT_EQ(clean.m[1][2], 0.0);
    EXPECT_EQ(clean.m[3][0], 7.0);
}

TEST_F(TreeTest, TheSameSeedGrowsTheSameTreeAndTheRandomSequenceGoesOnAsBefore)
{
    const C3dTreeParms p = SmallParms(5, 4, 6);
    CRandom::gs.SetSeed(123u);
    // A copy of the whole generator, since Generate reseeds the shared one from the parameters.
    // Both the sum and the lags are compared: a restored sum alone would not make the sequence
    // continue the same.
    const CRndSeed before = CRandom::gs;
    C3dTree one, two;
    ASSERT_EQ(one.Generate(&p), 0);
    EXPECT_EQ(CRandom::gs.sum, before.sum);
    EXPECT_EQ(CRandom::gs.lags, before.lags);
    ASSERT_EQ(two.Generate(&p), 0);
    EXPECT_EQ(Bytes(*one.TreeData()), Bytes(*two.TreeData()));
    EXPECT_GT(one.TreeData()->leafCount, 0);
    EXPECT_EQ(one.TreeData()->parms.tag, 25);
    EXPECT_EQ(one.TreeData()->parms.rotation, 1.5707963267948966);
    C3dTreeParms other = p;
    other.seed = 4712;
    ASSERT_EQ(two.Generate(&other), 0);
    EXPECT_NE(Bytes(*one.TreeData()), Bytes(*two.TreeData()));

    // No trunk: the three base segments and five roots of five segments, no twig, no leaf.
    C3dTreeParms bare = p;
    bare.MinSegments = bare.MaxSegments = 0;
    ASSERT_EQ(one.Generate(&bare), 0);
    EXPECT_EQ(one.TreeData()->segmentCount, 3 + 25);
    EXPECT_EQ(one.TreeData()->leafCount, 0);
    EXPECT_EQ(one.TreeData()->twigCount, 0);

    // Escape with cancelling allowed.
    one.SetCancelEnabled(true);
    gTreeTestsEscape = true;
    EXPECT_EQ(one.Generate(&p), 24);
    EXPECT_EQ(CRandom::gs.sum, before.sum) << "given back on every way out";
}

TEST_F(TreeTest, EveryFormationPlacesItsLeavesOnEveryTwig)
{
    // perTwig is the expected number of leaves on one twig. Formation 3 lifts a request of 1 to 3
    // leaves; formation 8 places none when 4 are asked for, and a request of 0 gives none in
    // formation 5.
    struct {
        int32_t formation, leaves, perTwig;
    } const cases[] = {{3, 4, 4}, {3, 1, 3}, {3, 5, 5}, {4, 4, 4}, {4, 3, 3}, {5, 4, 4},
                       {5, 5, 5}, {6, 6, 6}, {7, 3, 3}, {8, 4, 0}, {5, 0, 0}};
    for (const auto& c : cases) {
        const C3dTreeParms p = SmallParms(c.formation, c.leaves, 4);
        C3dTree tree;
        ASSERT_EQ(tree.Generate(&p), 0) << c.formation;
        const C3dTreeData& d = *tree.TreeData();
        ASSERT_GT(d.twigCount, 0);
        EXPECT_EQ(d.leafCount, c.perTwig * d.twigCount) << c.formation << " with " << c.leaves;
        EXPECT_EQ(d.parms.rotation, c.formation == 7 ? 0.0 : 1.5707963267948966);
        EXPECT_EQ(int32_t(d.elements.size()), d.segmentCount + d.leafCount);
        // The split at segmentCount matters beyond this test: the same word of an element record
        // is a parent for the wood and a mesh index for the leaves.
        for (int32_t i = 0; i < d.segmentCount; ++i)
            ASSERT_NE(dynamic_cast<C3dTinyBlob*>(d.elements[size_t(i)].object), nullptr) << "wood first";
        for (size_t i = size_t(d.segmentCount); i < d.elements.size(); ++i)
            ASSERT_NE(dynamic_cast<C3dLeaf*>(d.elements[i].object), nullptr) << "then leaves";
        if (c.leaves == 0) {
            EXPECT_EQ(d.segmentCount, d.branchSegmentCount) << "no leaves, no twig segments";
        }
    }
}

TEST_F(TreeTest, TheFlatRecordReadsBackToAnEqualTreeInEitherByteOrder)
{
    const C3dTreeParms p = SmallParms(5, 4, 5);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    const C3dTreeData& data = *tree.TreeData();
    const std::vector<uint8_t> bytes = Bytes(data);
    // 744 is 16 bytes of counts, 48 of bounds and 680 of parameters. An element takes 100 (a word
    // and twelve doubles), a twig 52 (six doubles and a word).
    EXPECT_EQ(bytes.size(), 744 + data.LeafShape()->RecordSize() + 100 * size_t(data.segmentCount + data.leafCount) +
                                52 * size_t(data.twigCount));
    for (bool foreign : {false, true}) {
        std::vector<uint8_t> in = bytes;
        if (foreign)
            SwapTreeRecord(in);
        C3dTreeData back;
        uint32_t offset = 0;
        ASSERT_EQ(back.ReadTreeData(in.data(), uint32_t(in.size()), offset, foreign), 0) << foreign;
        EXPECT_EQ(offset, in.size());
        EXPECT_EQ(Bytes(back), bytes) << "written again, the same bytes";
        EXPECT_TRUE(C3dTreeParms::IsEqual(back.parms, data.parms));
        ASSERT_EQ(back.gridSize[0], 20);
        for (int32_t k = 0; k < 20; ++k)
            for (int32_t j = 0; j < 20; ++j)
                for (int32_t i = 0; i < 20; ++i) {
                    // The record has no room for a grid, so the one compared here was built while
                    // reading. The lists must agree in order as well, and the counts are asserted
                    // first so that std::equal stays within both.
                    uint32_t n1 = 0, n2 = 0;
                    const uint32_t* a = data.CellIndices(i, j, k, n1);
                    const uint32_t* b = back.CellIndices(i, j, k, n2);
                    ASSERT_EQ(n1, n2);
                    ASSERT_TRUE(std::equal(a, a + n1, b));
                }
        // The seed read back grows the same tree.
        C3dTree again;
        ASSERT_EQ(again.Generate(&back.parms), 0);
        EXPECT_EQ(Bytes(*again.TreeData()), bytes);
    }
}

TEST_F(TreeTest, DamagedTreeRecordsAnswerTheDamageCode)
{
    // A small tree, because the loop below reads the record once for each of its lengths.
    const C3dTreeParms p = SmallParms(5, 2, 2);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    const std::vector<uint8_t> whole = Bytes(*tree.TreeData());
    const C3dTreeData& data = *tree.TreeData();
    // Cut at every length, into a buffer of exactly that size.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(cut));
        C3dTreeData back;
        uint32_t offset = 0;
        ASSERT_EQ(back.ReadTreeData(part.data(), uint32_t(part.size()), offset, false), 8) << cut;
        // A failed read leaves the caller's offset where it was, even when the damage sits near
        // the record's end.
        EXPECT_EQ(offset, 0u);
    }
    // Offsets in the record: the leaf shape follows 16 bytes of counts and 48 of bounds; its head
    // of 272 bytes has the mesh count as its last word, at 268.
    const size_t shapeAt = 64;
    const size_t meshAt = shapeAt + 272;
    const size_t elementsAt = 744 + data.LeafShape()->RecordSize();
    const size_t leavesAt = elementsAt + 100 * size_t(data.segmentCount);
    const size_t twigsAt = leavesAt + 100 * size_t(data.leafCount);
    const size_t facesAt = meshAt + 28 + 24 * (data.LeafShape()->Mesh(0)->VertexCount() +
                                               data.LeafShape()->Mesh(0)->NormalCount()) +
                           8 * data.LeafShape()->Mesh(0)->UVCount();
    // Each case overwrites one word of a whole record. Some counts would pass a size check done in
    // 32 bits: 0x40000000 twigs of 52 bytes and 0x10000000 faces of 36 bytes both come to a
    // multiple of 2^32.
    struct {
        const char* what;
        size_t at;
        int32_t value;
    } const cases[] = {
        {"huge segment count", 0, 0x7fffffff},
        {"negative leaf count", 4, -1},
        {"huge twig count", 8, 0x40000000},
        {"branch segments beyond the segments", 12, 0x7fffffff},
        {"huge mesh count", shapeAt + 268, 0x7fffffff},
        {"negative vertex count", meshAt, -5},
        {"huge face count", meshAt + 12, 0x10000000},
        {"a face past the vertices", facesAt, 1000},
        {"a negative face index", facesAt + 4, -2},
        {"a first segment with a parent", elementsAt, 0},
        {"a parent after its child", elementsAt + 100, 5},
        {"a segment its own parent", elementsAt + 200, 2},
        {"a parent below -1", elementsAt + 100, -7},
        {"a leaf of a mesh its shape lacks", leavesAt, 1},
        {"a negative mesh index", leavesAt, -1},
        {"a twig of no segment", twigsAt + 48, 100000},
    };
    // For the wood the parent must be -1 for segment 0 and a lower index for those after it:
    // segment 1 with parent 5 and segment 2 with parent 2 are both refused.
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = whole;
        std::memcpy(bad.data() + c.at, &c.value, 4);
        C3dTreeData back;
        uint32_t offset = 0;
        EXPECT_EQ(back.ReadTreeData(bad.data(), uint32_t(bad.size()), offset, false), 8) << c.what;
        EXPECT_EQ(offset, 0u) << c.what;
        EXPECT_TRUE(back.elements.empty()) << c.what;
    }
    // Infinite and NaN placements are mended, not refused.
    std::vector<uint8_t> nan = whole;
    const double bad = std::numeric_limits<double>::quiet_NaN();
    // elementsAt + 4 is the first matrix entry, m[0][0], right behind the parent word; being on
    // the diagonal, it is mended to 1.
    std::memcpy(nan.data() + elementsAt + 4, &bad, 8);
    C3dTreeData mended;
    uint32_t offset = 0;
    ASSERT_EQ(mended.ReadTreeData(nan.data(), uint32_t(nan.size()), offset, false), 0);
    EXPECT_EQ(mended.elements[0].object->Matrix().m[0][0], 1.0);
}

// The grid walk finds what asking every element for the ray finds: the nearest answer.
TEST_F(TreeTest, TheGridWalkFindsTheNearestElementHit)
{
    const C3dTreeParms p = SmallParms(5, 4, 6);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    C3dMaterial* wood = new C3dMaterial;
    C3dMaterial* leaves = new C3dMaterial;
    wood->SetDefaults();
    leaves->SetDefaults();
    tree.SetMaterial(wood);
    ASSERT_EQ(tree.SetMeshMaterial(leaves), 0);
    C34Matrix place;
    // Scaling by 2 and lifting by 2 makes tree space and world space differ, so a distance or
    // point left in the wrong one shows.
    place.m[0][0] = place.m[1][1] = place.m[2][2] = 2.0;
    place.m[3][1] = 2.0;
    tree.SetFrameMatrix(place);
    const C3dTreeData& data = *tree.TreeData();
    const C34Matrix& inverse = tree.GetInverseWorldMatrix();
    int hits = 0, woodHits = 0, leafHits = 0;
    for (int k = 0; k < 1500; ++k) {
        const C3dVector target(data.bounds.min.x + Next() * (data.bounds.max.x - data.bounds.min.x),
                               data.bounds.min.y + Next() * (data.bounds.max.y - data.bounds.min.y),
                               data.bounds.min.z + Next() * (data.bounds.max.z - data.bounds.min.z));
        C3dVector worldTarget;
        tree.GetWorldMatrix().TransformPoint(target, worldTarget);
        const C3dVector o(worldTarget.x + (Next() - 0.5) * 8, worldTarget.y + (Next() - 0.5) * 4, worldTarget.z - 6);
        C3dVector d = worldTarget - o;
        d.Normalize();
        // Asking every element with the whole window, in the tree's space.
        SRay local = Ray(o, d);
        inverse.TransformPoint(o, local.origin);
        // The direction is not normalised again. At scale 2 it has length 0.5 here, so the ray
        // parameter of a hit stays the world distance and can be compared with the tree's answer.
        inverse.TransformVector(d, local.direction);
        double best = 1e300;
        bool bestIsWood = false;
        for (const SOptimizerTinyObject& e : data.elements) {
            // Each element gets a fresh copy: a hit writes to the ray, and a shortened window or a
            // used id could colour the next element's answer.
            SRay probe = local;
            probe.id = ++rayId_;
            if (e.object->IntersectNearest(probe) && probe.hitDistance < best) {
                best = probe.hitDistance;
                bestIsWood = dynamic_cast<C3dTinyBlob*>(e.object) != nullptr;
            }
        }
        SRay ray = Ray(o, d, k % 8);
        const bool hit = k % 2 ? tree.IntersectNearestMT(ray) : tree.IntersectNearest(ray);
        ASSERT_EQ(hit, best < 1e300) << "ray " << k;
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(ray.hitDistance, best, 2e-4) << "ray " << k;
        if (bestIsWood) {
            ++woodHits;
            // A wood hit names a blob object that carries the tree's material, not the tree
            // itself; the pick ray further down is what gets the tree.
            EXPECT_EQ(ray.hitObject->TypeCode(), FourCC("blob"));
            EXPECT_EQ(ray.hitObject->Material(), wood) << "the wood shows the tree's material";
        } else {
            ++leafHits;
            EXPECT_EQ(ray.hitObject, tree.LeafMeshObject());
            EXPECT_EQ(ray.hitObject->Material(), leaves);
        }
        // The world point lies on the ray.
        const C3dVector on(o.x + ray.hitDistance * d.x, o.y + ray.hitDistance * d.y, o.z + ray.hitDistance * d.z);
        EXPECT_NEAR((on - ray.hit.worldPoint).Length(), 0.0, 1e-6) << "ray " << k;
    }
    // Without enough hits of both kinds the comparisons above would pass while testing little.
    EXPECT_GT(woodHits, 20);
    EXPECT_GT(leafHits, 20);

    // A pick ray reports the tree; inside means inside the wood.
    SRay pick = Ray({0, 1, -10}, {0, 0, 1});
    pick.pick = 1;
    C3dTinyObject* trunk = data.elements[0].object;
    C3dVector centre;
    trunk->Matrix().TransformPoint(C3dVector(0, 0, 0), centre);
    C3dVector world;
    tree.GetWorldMatrix().TransformPoint(centre, world);
    // Starts 10 before the centre of the first segment and runs along +z, so it has to meet wood.
    pick.origin = C3dVector(world.x, world.y, world.z - 10);
    ASSERT_TRUE(tree.IntersectNearest(pick));
    EXPECT_EQ(pick.hitObject, &tree);
    EXPECT_TRUE(tree.IsInside(world));
    C3dVector leafCentre, leafWorld;
    data.elements.back().object->Matrix().TransformPoint(C3dVector(0, 0.5, 0), leafCentre);
    tree.GetWorldMatrix().TransformPoint(leafCentre, leafWorld);
    EXPECT_FALSE(tree.IsInside(leafWorld)) << "a leaf is not solid";
}

// Two trees sharing one tree data, traced alternately with the same rays, each hit where its own
// transform puts it.
TEST_F(TreeTest, TreesSharingTheirDataTraceAlternately)
{
    const C3dTreeParms p = SmallParms(5, 4, 5);
    C3dTree first, second;
    ASSERT_EQ(first.Generate(&p), 0);
    second.SetTreeData(first.TreeData());
    EXPECT_EQ(first.TreeData()->users, 2);
    C34Matrix shifted;
    shifted.m[3][0] = 0.05;
    second.SetFrameMatrix(shifted);
    int agreeing = 0;
    for (int k = 0; k < 300; ++k) {
        const C3dVector o((Next() - 0.5) * 0.6, -1 + Next() * 2, -5);
        const C3dVector d(0, 0, 1);
        // a and b carry the same id while both trees walk the same elements, so an answer kept for
        // the one tree must not be taken for the other. The two reference rays get ids of their
        // own.
        SRay a = Ray(o, d), b = a, alone = a, shiftedAlone = a;
        alone.id = ++rayId_;
        // Moving the ray by -0.05 against an unmoved tree is the same as the original ray against
        // the tree moved by +0.05.
        shiftedAlone.origin.x -= 0.05;
        shiftedAlone.id = ++rayId_;
        C3dTree reference;
        reference.SetTreeData(first.TreeData());
        const bool hitA = first.IntersectNearest(a);
        const bool hitB = second.IntersectNearest(b);
        const bool refA = reference.IntersectNearest(alone);
        SRay refShifted = shiftedAlone;
        const bool refB = reference.IntersectNearest(refShifted);
        ASSERT_EQ(hitA, refA) << k;
        ASSERT_EQ(hitB, refB) << k;
        if (hitA) {
            EXPECT_NEAR(a.hitDistance, alone.hitDistance, 1e-9);
        }
        if (hitB) {
            EXPECT_NEAR(b.hitDistance, refShifted.hitDistance, 1e-9);
        }
        // Counts the rays that hit both trees, the case in which a mixed-up memo could matter.
        agreeing += hitA && hitB;
    }
    EXPECT_GT(agreeing, 10);
}

// The element grid: the corner on the bounds' maximum falls in the last cell, an element whose
// box spans the bounds is listed in all 8000 cells, a small one only in the cells its box
// touches; an empty description with an empty leaf shape stores 1016 bytes.
TEST_F(TreeTest, TheGridListsEachElementInTheCellsItsBoxTouches)
{
    C3dTreeData data;
    CLeafMeshSet* empty = new CLeafMeshSet;
    data.SetLeafShape(empty);
    EXPECT_EQ(data.PersistentSize(), 1016u);
    C34Matrix spanning, small;
    spanning.m[0][0] = spanning.m[1][1] = spanning.m[2][2] = 2.0;
    small.m[0][0] = small.m[1][1] = small.m[2][2] = 0.1;
    // At scale 0.1 around -1.5 the small blob lies well inside the large one, which reaches about
    // 2 to each side, so the bounds are the large blob's alone.
    small.m[3][0] = small.m[3][1] = small.m[3][2] = -1.5;
    ASSERT_TRUE(data.AddElement(new C3dTinyBlob(spanning), 0));
    ASSERT_TRUE(data.AddElement(new C3dTinyBlob(small), 1));
    data.gridSize[0] = data.gridSize[1] = data.gridSize[2] = C3dTreeData::kGridCells;
    ASSERT_TRUE(data.BuildGrid());
    int32_t last[3];
    // The maximum corner is 20 cells from the minimum, which would give index 20; it has to be
    // held to the last cell, 19.
    data.CellOf(data.bounds.max, last);
    EXPECT_EQ(last[0], 19);
    EXPECT_EQ(last[1], 19);
    EXPECT_EQ(last[2], 19);
    int32_t lo[3], hi[3];
    data.CellOf(data.elements[1].box.min, lo);
    data.CellOf(data.elements[1].box.max, hi);
    int spanningCells = 0, smallCells = 0, expectedSmall = 0;
    for (int32_t k = 0; k < 20; ++k)
        for (int32_t j = 0; j < 20; ++j)
            for (int32_t i = 0; i < 20; ++i) {
                uint32_t count = 0;
                const uint32_t* listed = data.CellIndices(i, j, k, count);
                for (uint32_t n = 0; n < count; ++n) {
                    // Listings are summed rather than noted once a cell, so an element listed
                    // twice in a cell would push the sum past 8000.
                    spanningCells += listed[n] == 0;
                    smallCells += listed[n] == 1;
                }
                // The small blob is expected in the block of cells between those of its box
                // corners, ends included: hi - lo + 1 cells along each axis.
                expectedSmall += i >= lo[0] && i <= hi[0] && j >= lo[1] && j <= hi[1] && k >= lo[2] && k <= hi[2];
            }
    EXPECT_EQ(spanningCells, 8000);
    EXPECT_EQ(smallCells, expectedSmall);
    EXPECT_GT(smallCells, 0);
    EXPECT_LT(smallCells, 8000);
}

// A tree instance traces its master's tree where the instance stands: rays to the instance meet
// the tree at the distances rays to the master meet it, traced alternately with the master on the
// single-thread path and on a render thread; a pick ray reports the instance; inside is the
// master's wood carried to the instance.
TEST_F(TreeTest, ATreeInstanceTracesItsMastersTreeWhereItStands)
{
    const C3dTreeParms p = SmallParms(5, 4, 5);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    C3dMaterial* material = new C3dMaterial;
    material->SetDefaults();
    tree.SetMaterial(material);
    C3dObject* made = tree.CreateInstance(nullptr, true);
    ASSERT_NE(made, nullptr);
    // Declared after the tree, so the instance is deleted before the master it points to.
    std::unique_ptr<C3dObject> hold(made);
    auto* instance = dynamic_cast<C3dTreeInstance*>(made);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->TypeCode(), FourCC("trin"));
    EXPECT_EQ(instance->MasterTree(), &tree);
    C34Matrix moved;
    moved.m[3][0] = 5.0;
    instance->SetFrameMatrix(moved);
    const C3dTreeData& data = *tree.TreeData();
    int hits = 0;
    for (int k = 0; k < 400; ++k) {
        C3dVector o, d;
        TowardsTheTree(data, o, d);
        // -1 marks the single-thread entry, for which the ray gets index 0; odd rays go in as
        // thread 2.
        const int32_t thread = k % 2 ? 2 : -1;
        SRay toTree = Ray(o, d, thread < 0 ? 0 : thread);
        // The start moves with the instance by 5 in x and the direction stays, so both rays should
        // meet the tree at the same distance.
        SRay toInstance = Ray(C3dVector(o.x + 5.0, o.y, o.z), d, thread < 0 ? 0 : thread);
        const bool hitTree = thread < 0 ? tree.IntersectNearest(toTree) : tree.IntersectNearestMT(toTree);
        const bool hitInstance =
            thread < 0 ? instance->IntersectNearest(toInstance) : instance->IntersectNearestMT(toInstance);
        ASSERT_EQ(hitInstance, hitTree) << k;
        if (!hitTree)
            continue;
        ++hits;
        EXPECT_NEAR(toInstance.hitDistance, toTree.hitDistance, 1e-9) << k;
        EXPECT_NEAR(toInstance.hit.worldPoint.x, toTree.hit.worldPoint.x + 5.0, 1e-9) << k;
        EXPECT_EQ(toInstance.hitObject, toTree.hitObject) << k << ": the same leaf mesh or scratch blob";
    }
    EXPECT_GT(hits, 20);

    SRay pick = Ray({5.0, 0.0, -10}, {0, 0, 1});
    pick.pick = 1;
    // The trunk may not lie on the first line, so up to 200 rays near x = 5 are tried. The
    // condition does the tracing, and the loop stops with pick holding the first hit.
    for (int k = 0; k < 200 && !instance->IntersectNearest(pick); ++k) {
        pick = Ray({5.0 + (Next() - 0.5) * 0.2, -1 + Next() * 2, -10}, {0, 0, 1});
        pick.pick = 1;
    }
    EXPECT_EQ(pick.hitObject, instance);
    const C3dVector wood(0.0, -0.5, 0.0);
    EXPECT_EQ(instance->IsInside(C3dVector(5.0, -0.5, 0.0)), tree.IsInside(wood));
    EXPECT_TRUE(tree.IsInside(wood)) << "the trunk";
    EXPECT_FALSE(instance->IsInside(wood)) << "the instance stands 5 along";
}

// A tree and its instance traced with rays whose identities differ by the difference of the two
// objects' addresses: each walk answers as a ray of an identity of its own would, so that the
// elements' memos of one never stand for a ray of the other.
TEST_F(TreeTest, ATreeAndItsInstanceNeverReadEachOthersElementMemos)
{
    const C3dTreeParms p = SmallParms(5, 4, 5);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    C3dMaterial* material = new C3dMaterial;
    material->SetDefaults();
    tree.SetMaterial(material);
    std::unique_ptr<C3dObject> hold(tree.CreateInstance(nullptr, true));
    auto* instance = dynamic_cast<C3dTreeInstance*>(hold.get());
    ASSERT_NE(instance, nullptr);
    C34Matrix moved;
    moved.m[3][0] = 5.0;
    instance->SetFrameMatrix(moved);
    // Folds an object's address to 32 bits: the low four bits are dropped and the top bit is set.
    // The exclusive or of two tags thus has a clear top bit.
    const auto tag = [](const void* object) {
        return uint32_t(reinterpret_cast<uintptr_t>(object) >> 4) | 0x80000000u;
    };
    const uint32_t apart = tag(&tree) ^ tag(instance);
    const C3dTreeData& data = *tree.TreeData();
    int hits = 0;
    for (int k = 0; k < 400; ++k) {
        C3dVector o, d;
        TowardsTheTree(data, o, d);
        const int32_t thread = k % 2 ? 3 : -1;
        const auto nearest = [thread](C3dObject& object, SRay& ray) {
            return thread < 0 ? object.IntersectNearest(ray) : object.IntersectNearestMT(ray);
        };
        // First the master with a ray beside this one, then the instance with the identity that
        // the master's ray would have had in the instance's walk.
        SRay toTree = Ray(C3dVector(o.x + 0.03, o.y - 0.02, o.z), d, thread < 0 ? 0 : thread);
        SRay toInstance = Ray(C3dVector(o.x + 5.0, o.y, o.z), d, thread < 0 ? 0 : thread);
        // Copied before the identity is replaced, so alone keeps an id that no other ray has.
        SRay alone = toInstance;
        toInstance.id = toTree.id;
        // If a walk marks a ray by serial ^ tag(object), the instance's walk gets serial ^
        // tag(tree) ^ tag(instance) ^ tag(instance), which is serial ^ tag(tree): the very mark of
        // the master's ray, under the same id.
        toInstance.serial = toTree.serial ^ apart;
        (void)nearest(tree, toTree);
        const bool hit = nearest(*instance, toInstance);
        const bool hitAlone = nearest(*instance, alone);
        ASSERT_EQ(hit, hitAlone) << k;
        if (!hit)
            continue;
        ++hits;
        EXPECT_NEAR(toInstance.hitDistance, alone.hitDistance, 1e-9) << k;
    }
    EXPECT_GT(hits, 20);
}

// A tree marked for a triangle cache builds one of its own on its first ray from the leaf mesh
// object, and every mesh of the leaf shape renders through it. Leaves are hit where the plain test
// hits them (nothing displaces them), and a tree that goes takes its cache back from the shared
// leaf shape, so another tree of the same data traces on through the meshes themselves.
TEST_F(TreeTest, ATreeMarkedForATriangleCacheTracesItsLeavesThroughIt)
{
    const C3dTreeParms p = SmallParms(5, 4, 5);
    auto cached = std::make_unique<C3dTree>();
    C3dTree plain;
    ASSERT_EQ(cached->Generate(&p), 0);
    // Grown separately from the same parameters, so it has a leaf shape of its own that the cache
    // does not touch.
    ASSERT_EQ(plain.Generate(&p), 0);
    for (C3dTree* t : {cached.get(), &plain}) {
        C3dMaterial* leaves = new C3dMaterial;
        leaves->SetDefaults();
        ASSERT_EQ(t->SetMeshMaterial(leaves), 0);
    }
    C3dObject::SetStateFlags(C3dObject::kRendersThroughCache, cached.get(), true);
    SRay pick = Ray({0, 0, -10}, {0, 0, 1});
    pick.pick = 1;
    (void)cached->IntersectNearest(pick);
    EXPECT_EQ(cached->TriangleCache(), nullptr) << "a pick ray builds nothing";

    const C3dTreeData& data = *cached->TreeData();
    int leafHits = 0;
    for (int k = 0; k < 600; ++k) {
        C3dVector o, d;
        TowardsTheTree(data, o, d);
        SRay a = Ray(o, d, k % 4), b = Ray(o, d, k % 4);
        const bool hitA = k % 2 ? cached->IntersectNearestMT(a) : cached->IntersectNearest(a);
        const bool hitB = plain.IntersectNearest(b);
        ASSERT_EQ(hitA, hitB) << k;
        if (!hitA)
            continue;
        EXPECT_NEAR(a.hitDistance, b.hitDistance, 1e-6) << k;
        if (b.hitObject == plain.LeafMeshObject()) {
            ++leafHits;
            EXPECT_EQ(a.hitObject, cached->LeafMeshObject()) << k;
        }
    }
    EXPECT_GT(leafHits, 10);
    STriangleCache* cache = cached->TriangleCache();
    ASSERT_NE(cache, nullptr);
    CLeafMeshSet* shape = cached->TreeData()->LeafShape();
    ASSERT_NE(shape, nullptr);
    for (uint32_t i = 0; i < shape->EntryCount(); ++i) {
        // A mesh carries two marks, the cache pointer and the state flag; the checks after the
        // tree is gone look for both to be undone.
        EXPECT_EQ(shape->Mesh(int32_t(i))->TriangleCache(), cache) << i;
        EXPECT_TRUE(shape->Mesh(int32_t(i))->StateFlags() & C3dObject::kRendersThroughCache) << i;
    }

    // A cache given to the tree in place of its own first takes the old one from the meshes.
    cached->SetTriangleCache(nullptr);
    for (uint32_t i = 0; i < shape->EntryCount(); ++i)
        EXPECT_EQ(shape->Mesh(int32_t(i))->TriangleCache(), nullptr) << i;
    SRay again = Ray({0, 0, -10}, {0, 0, 1});
    (void)cached->IntersectNearest(again);
    ASSERT_NE(cached->TriangleCache(), nullptr) << "built again by the next ray";
    C3dTree sharing;
    // Takes hold of the data before the cached tree goes; without it the data and the leaf shape,
    // still read below, would go with that tree.
    sharing.SetTreeData(cached->TreeData());
    cached.reset();
    for (uint32_t i = 0; i < shape->EntryCount(); ++i) {
        EXPECT_EQ(shape->Mesh(int32_t(i))->TriangleCache(), nullptr) << i;
        EXPECT_FALSE(shape->Mesh(int32_t(i))->StateFlags() & C3dObject::kRendersThroughCache) << i;
    }
    int hits = 0;
    for (int k = 0; k < 200; ++k) {
        SRay r = Ray({(Next() - 0.5) * 0.6, -1 + Next() * 2, -5}, {0, 0, 1});
        // The meshes must still be traceable by themselves: a pointer left to the deleted cache
        // would be followed here.
        hits += sharing.IntersectNearest(r);
    }
    EXPECT_GT(hits, 0);
}

// The copy that copying commands make: it shares the tree data, its grid stands, the shared
// parameters keep their exact values (the distribution too), and the framework's sequence has
// moved on by the one seed draw.
TEST_F(TreeTest, AForwardDuplicateSharesTheSameTreeAndAdvancesTheRandomSequence)
{
    C3dTreeParms p = SmallParms(5, 4, 4);
    // The added 1e-12 is lost in a trip through float, whose steps near 0.1 are about 7.5e-9, so
    // the exact comparison below would catch one.
    p.segmentDistribution = 0.1 + 1e-12;  // not a float
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    C3dMaterial* material = new C3dMaterial;
    material->SetDefaults();
    tree.SetMaterial(material);
    const C3dTreeParms before = *tree.Parms();
    // expected is a copy of the generator moved on by one draw. Comparing the next draw of both
    // then tells whether the duplication drew exactly once.
    CRndSeed expected = CRandom::gs;
    (void)CRandom::uint32_(expected);
    C3dObject* made = tree.DuplicateForward(nullptr, false, false, false, false, true);
    ASSERT_NE(made, nullptr);
    std::unique_ptr<C3dObject> hold(made);
    auto* copy = dynamic_cast<C3dTree*>(made);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->TreeData(), tree.TreeData());
    EXPECT_EQ(tree.TreeData()->users, 2);
    EXPECT_TRUE(copy->TreeData()->HasGrid());
    EXPECT_TRUE(C3dTreeParms::IsEqual(*tree.Parms(), before));
    EXPECT_EQ(tree.Parms()->segmentDistribution, 0.1 + 1e-12);
    EXPECT_EQ(CRandom::uint32_(CRandom::gs), CRandom::uint32_(expected)) << "one draw made";
}

// The subtree of an object in pre-order, appended after what the table holds already: the
// object, then each child's whole subtree in child order.
TEST_F(TreeTest, CollectSubtreeAppendsTheSubtreeInPreOrder)
{
    C3dGroup root, a, b, a1, a2, b1;
    // The groups live on the stack. unlink is declared after them, so it is destroyed first and
    // takes the links apart while all six groups still exist.
    struct Unlink {
        C3dGroup* groups[3];
        ~Unlink()
        {
            for (C3dGroup* g : groups)
                g->UnlinkChildren(true);
        }
    } const unlink{{&root, &a, &b}};
    ASSERT_EQ(root.AddChild(&a), kNoErr);
    ASSERT_EQ(root.AddChild(&b), kNoErr);
    ASSERT_EQ(a.AddChild(&a1), kNoErr);
    ASSERT_EQ(a.AddChild(&a2), kNoErr);
    ASSERT_EQ(b.AddChild(&b1), kNoErr);
    C3dGroup other;
    CDynTable<C3dObject*> table(CDynParms(0, 4));
    C3dObject* first = &other;
    // An entry already in the table shows that the subtree is appended and nothing before it
    // overwritten.
    ASSERT_TRUE(table.Grow(first, 1));
    EXPECT_EQ(CollectSubtree(table, &root), kNoErr);
    // A null object is no error and adds nothing: seven entries remain, other and the six groups.
    EXPECT_EQ(CollectSubtree(table, nullptr), kNoErr);
    const C3dObject* expected[] = {&other, &root, &a, &a1, &a2, &b, &b1};
    ASSERT_EQ(table.Used(), 7u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(*table[i], expected[i]) << i;
}

// The wood segments name the tree that grew them or, after a duplication, the copy; a tree that
// lets the shared data go leaves them naming no tree rather than one that is gone. Leaves are
// not segments and name nothing.
TEST_F(TreeTest, TheSegmentsNameTheirTreeAndNeverOneThatIsGone)
{
    C3dTreeParms p = SmallParms(5, 4, 4);
    C3dTree tree;
    ASSERT_EQ(tree.Generate(&p), 0);
    C3dTreeData* data = tree.TreeData();
    ASSERT_GT(data->segmentCount, 0);
    ASSERT_GT(data->elements.size(), size_t(data->segmentCount));
    // data is captured by reference, so the call after the last Generate looks at the new tree
    // data.
    const auto owners = [&data](C3dObject* expected) {
        for (size_t i = 0; i < data->elements.size(); ++i)
            EXPECT_EQ(data->elements[i].object->owner, i < size_t(data->segmentCount) ? expected : nullptr) << i;
    };
    owners(&tree);

    C3dMaterial* material = new C3dMaterial;
    material->SetDefaults();
    tree.SetMaterial(material);
    for (bool forward : {false, true}) {
        SCOPED_TRACE(forward);
        C3dObject* made = forward ? tree.DuplicateForward(nullptr, false, false, false, false, true)
                                  : tree.Duplicate(nullptr, false, false, false, false, true);
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(dynamic_cast<C3dTree*>(made)->TreeData(), data);
        // Duplicating hands the segments' owner to the copy although the original tree lives on.
        // Deleting the copy then leaves them without an owner; the name does not go back to the
        // original.
        owners(made);
        delete made;
        owners(nullptr);
        EXPECT_EQ(data->users, 1);
    }
    ASSERT_EQ(tree.Generate(&p), 0);
    // The old pointer may be gone with the replaced data, so it is fetched again.
    data = tree.TreeData();
    owners(&tree);
}

// The preview's wireframe geometry goes with the tree: a holder of the preview object that
// outlives the tree keeps no geometry of it, and the geometry can be deleted on its own.
TEST_F(TreeTest, ThePreviewGeometryIsDeletedAndForgottenByThePreview)
{
    C3dTreeParms p = SmallParms();
    auto tree = std::make_unique<C3dTree>();
    ASSERT_EQ(tree->Generate(&p), 0);
    const CGarnetRenderStyle style;
    ASSERT_EQ(tree->BuildPreviewObject(style), 0);
    CGarnetObject* preview = tree->PreviewObject();
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(preview->GetGeometry(0), nullptr);
    tree->DeletePreviewGeometry();
    EXPECT_EQ(preview->GetGeometry(0), nullptr);
    tree->DeletePreviewGeometry();
    ASSERT_EQ(tree->BuildPreviewObject(style), 0);
    // preview is not fetched again: the rebuilt geometry goes into the same object.
    ASSERT_NE(preview->GetGeometry(0), nullptr);
    // The reference keeps the preview object alive past the tree, so that its geometry slot can
    // still be looked at.
    CRef<CGarnetObject> held(preview);
    tree.reset();
    EXPECT_EQ(held->GetGeometry(0), nullptr);
}
