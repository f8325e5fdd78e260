// The tree parameter set: its defaults, copies and equality, its random draws, its crown
// queries and its 680-byte record.

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "fulcrum/core/Random.h"
#include "quarn/tree/LeafMeshSet.h"
#include "quarn/tree/TreeParms.h"

// Pins down the tree parameter set from outside: what a new set holds, where each checked field
// lands in the 680-byte record, and how long names are cut. Further tests follow the reference
// count of the shared leaf mesh set through assignment, copying and destruction. The random draws
// come from one global generator, so tests that need repeatable numbers seed it first. The crown
// tests try curves that stay inside the unit square and one that leaves it, and check that a
// refusal leaves the old curve in place.
TEST(TreeParmsTest, ANewSetHasItsDefaultsAndItsRecordItsLayout)
{
    C3dTreeParms p;
    EXPECT_EQ(p.tag, 25);
    EXPECT_EQ(p.maxBranchesPerSegment, 3);
    EXPECT_EQ(p.minBranchesPerSegment, 3);
    EXPECT_EQ(p.minBranchAngle, 0.7853981633974483);
    EXPECT_EQ(p.rotation, 1.5707963267948966);
    EXPECT_EQ(p.minBranchingWidth, 0.05);
    EXPECT_EQ(p.randomness, 0.1);
    EXPECT_STREQ(p.shapeName, "Default");
    EXPECT_EQ(p.shapeCurve.p[1].x, 0.75);
    EXPECT_EQ(p.shapeCurve.p[0].y, 0.333333);
    EXPECT_EQ(p.LeafMeshSet(), nullptr);

    p.seed = 1234;
    p.shapeIdentity = 7;
    p.shapeVersion = 500;
    (void)p.SetLeafName("oak leaf");
    // The record starts 8 bytes in and has 4 bytes behind it, 692 in all. The 0xEE filling reveals
    // bytes the writer should leave alone.
    std::vector<uint8_t> block(8 + 680 + 4, 0xEE);
    uint32_t offset = 8;
    ASSERT_TRUE(p.WriteRecord(block.data(), uint32_t(block.size()), offset));
    EXPECT_EQ(offset, 688u);
    const uint8_t* r = block.data() + 8;
    // Fields are copied out with memcpy because some offsets, such as the double at 100, are not
    // multiples of their size.
    const auto i32 = [r](uint32_t at) {
        int32_t v;
        std::memcpy(&v, r + at, 4);
        return v;
    };
    const auto f64 = [r](uint32_t at) {
        double v;
        std::memcpy(&v, r + at, 8);
        return v;
    };
    EXPECT_EQ(i32(0), 25);
    EXPECT_EQ(f64(24), p.minBranchAngle);
    EXPECT_EQ(f64(100), p.rotation) << "the unaligned double";
    EXPECT_EQ(f64(108), p.gravity);
    EXPECT_EQ(i32(116), 1234);
    // The curve's four points take 24 bytes each from 120, so P3 starts at 192 and the leaf name
    // follows at 216.
    EXPECT_EQ(f64(120 + 8), 0.333333) << "P0.y";
    EXPECT_EQ(f64(120 + 72 + 8), 1.0) << "P3.y";
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 216), "oak leaf");
    EXPECT_STREQ(reinterpret_cast<const char*>(r + 472), "Default");
    // "Default" takes 472 to 478 and its terminator 479, so 480 is the first byte left untouched.
    EXPECT_EQ(r[472 + 8], 0xEE) << "nothing after the terminator";
    EXPECT_EQ(i32(672), 7);
    EXPECT_EQ(i32(676), 500);
    EXPECT_EQ(block[688], 0xEE);
    // From 20 just 672 of the 692 bytes remain, 8 too few. A refused write must not move the
    // offset.
    uint32_t late = 20;
    EXPECT_FALSE(p.WriteRecord(block.data(), uint32_t(block.size()), late)) << "a block too short for the record";
    EXPECT_EQ(late, 20u);
}

// Names are held within their fields: a 300-character text leaves 199 characters and the
// terminator, and the answer points past the source's own terminator.
TEST(TreeParmsTest, NamesAreCutToTheirFields)
{
    C3dTreeParms p;
    const std::string longText(300, 'x');
    const char* after = p.SetShapeName(longText.c_str());
    EXPECT_EQ(after, longText.c_str() + 301);
    EXPECT_EQ(std::strlen(p.shapeName), 199u);
    (void)p.SetLeafName(longText.c_str());
    EXPECT_EQ(std::strlen(p.leafName), 255u);
    std::vector<uint8_t> block(680, 0);
    uint32_t offset = 0;
    ASSERT_TRUE(p.WriteRecord(block.data(), 680, offset));
    // Byte 671 is the last of the 200-byte name field, right before the shape identity at 672; a
    // 200th character would show up here.
    EXPECT_EQ(block[472 + 199], 0);
    C3dTreeParms copy(p);
    EXPECT_TRUE(C3dTreeParms::IsEqual(copy, p));
}

TEST(TreeParmsTest, EqualityLeavesOutTheLeafMeshesAndSharingKeepsTheirCount)
{
    auto* set = new CLeafMeshSet;
    C3dTreeParms a, b;
    a.SetLeafMeshSet(set);
    // The test's own raw pointer is not counted. It stays usable below because a or b holds the
    // set throughout.
    EXPECT_EQ(set->references, 1);
    EXPECT_TRUE(C3dTreeParms::IsEqual(a, b)) << "the leaf mesh set is not compared";
    b.shapeVersion = 1;
    EXPECT_FALSE(C3dTreeParms::IsEqual(a, b));
    b.Assign(a);
    EXPECT_EQ(set->references, 2);
    // Both sides already share the set, so taking and dropping a reference must cancel out.
    b.Assign(a);
    EXPECT_EQ(set->references, 2) << "assigning a set sharing the same meshes";
    a.Assign(a);
    EXPECT_EQ(set->references, 2);
    {
        C3dTreeParms c(b);
        EXPECT_EQ(set->references, 3);
    }
    EXPECT_EQ(set->references, 2);
    a.SetLeafMeshSet(nullptr);
    EXPECT_EQ(set->references, 1);
}

TEST(TreeParmsTest, DrawsMapTheGeneratorsNumberFromTheirEnds)
{
    C3dTreeParms p;
    p.minSegments = 2;
    p.maxSegments = 5;
    p.minBranchesPerSegment = 1;
    p.maxBranchesPerSegment = 4;
    p.minBranchingWidth = 0.2;
    p.maxBranchingWidth = 0.6;
    // Four values, 5 down to 2, share the range from 0 to 1, so 0.99 falls in the last quarter and
    // gives 2.
    EXPECT_EQ(p.SegmentCountAt(0.0f), 5) << "the segment draw starts at the maximum";
    EXPECT_EQ(p.SegmentCountAt(0.99f), 2);
    EXPECT_EQ(p.BranchCountAt(0.0f), 1) << "the branch draw at the minimum";
    // Halfway between the ends: 0.2 + 0.5 * (0.6 - 0.2) = 0.4.
    EXPECT_DOUBLE_EQ(p.BranchingWidthAt(0.5f), 0.4);
    CRandom::gs.SetSeed(77u);
    std::set<int32_t> seen;
    for (int i = 0; i < 200; ++i) {
        const int32_t n = p.DrawSegmentCount();
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 5);
        seen.insert(n);
    }
    // With the seed fixed the 200 draws are the same on each run, so expecting 2, 3, 4 and 5 to
    // turn up is not left to chance.
    EXPECT_EQ(seen.size(), 4u);
    p.minSegments = p.maxSegments = 10;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(p.DrawSegmentCount(), 10);
    CRandom::gs.SetSeed(77u);
    const int32_t first = C3dTreeParms(p).DrawBranchCount();
    // The first draw advanced the global generator, so it is seeded again before the second. The
    // generator's state is not part of the parameter set.
    CRandom::gs.SetSeed(77u);
    EXPECT_EQ(p.DrawBranchCount(), first) << "a seed repeats its draws";
}

// The crown: no distance below its start or above its top; a curve bulging out of the unit
// square is refused and the old one kept; one touching x = 1 is taken.
TEST(TreeParmsTest, TheCrownAnswersDistancesAndTakesOnlyCurvesInsideTheSquare)
{
    C3dTreeParms p;
    EXPECT_EQ(p.ShapeDistance(0.2, 0.0), 0.0);
    EXPECT_EQ(p.ShapeDistance(1.01, 0.0), 0.0);
    // The default crown passes height 0.45 near t = 0.45, where x is about 0.557.
    const double d = p.ShapeDistance(0.45, 0.0);
    EXPECT_GT(d, 0.3);
    EXPECT_LT(d, 0.75);

    const STreeCurve before = p.shapeCurve;
    // Inner points at 1.2 over ends at 0.5 bulge to 1.025 at t = 0.5.
    EXPECT_FALSE(C3dTreeParms::SetShapeFromPoints(C3dVector(0.5, 0, 0), C3dVector(1.2, 0.3, 0),
                                                  C3dVector(1.2, 0.6, 0), C3dVector(0.5, 1, 0), p));
    // A separate set takes this curve so that p still holds its old one for the comparison below.
    // The middle reaches x = 2 * 3/8 * 1.2 = 0.9, inside the square although two control points
    // are not.
    C3dTreeParms other;
    EXPECT_TRUE(C3dTreeParms::SetShapeFromPoints(C3dVector(0, 0, 0), C3dVector(1.2, 0.3, 0), C3dVector(1.2, 0.6, 0),
                                                 C3dVector(0, 1, 0), other))
        << "points outside the square whose curve stays inside";
    EXPECT_EQ(std::memcmp(&p.shapeCurve, &before, sizeof before), 0);
    EXPECT_TRUE(C3dTreeParms::SetShapeFromPoints(C3dVector(1, 0, 0), C3dVector(1, 0.3, 0), C3dVector(1, 0.6, 0),
                                                 C3dVector(1, 1, 0), p));
    C3dVector a, b, c, e;
    ASSERT_TRUE(GetShapeCurvePoints(p, a, b, c, e));
    EXPECT_EQ(a.x, 1.0);
    EXPECT_EQ(e.y, 1.0);
    // The crossing of a segment that the direction meets at its end point.
    EXPECT_DOUBLE_EQ(C3dTreeParms::SegmentRayCrossing(0.5, 0.0, C3dVector(0, 0.7, 0), C3dVector(1, 0.5, 0)), 0.7 - 0.5);
}
