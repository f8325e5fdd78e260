/*
 * Covers tolerant ordering of points and edges, vector arithmetic with its near-zero cases, box
 * limits and point tables. The ordering functions build on one sign convention, where 1 means the
 * first argument comes first, and the edge and sort tests depend on it. The table tests use a
 * pooled fixture and check both the reported result and the number of entries, since the result
 * alone does not show whether anything was added.
 */
#include "quarn/math/VectorOps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"

namespace {

TEST(VectorOpsTest, TolerantOrder)
{
    // The sign is the reverse of the usual comparator: 1 when a comes before b, -1 when after, 0
    // when no coordinate differs by more than the tolerance. A later coordinate counts only if the
    // earlier ones tie.
    struct Case {
        C3dVector a, b;
        int32_t expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 5e-10}, 0},
        {{0, 0, 0}, {0, 0, 2e-9}, 1},
        {{0, 0, 2e-9}, {0, 0, 0}, -1},
        {{1, 0, 0}, {0, 9, 9}, -1},  // x decides
        {{0, 1, 9}, {0, 2, -9}, 1},  // then y
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareVectors(c.a, c.b), c.expected) << c.a << " " << c.b;
        EXPECT_EQ(VectorBefore(c.a, c.b), c.expected == 1);
        EXPECT_EQ(VectorAfter(c.a, c.b), c.expected == -1);
        EXPECT_EQ(VectorBeforeOrEqual(c.a, c.b), c.expected >= 0);
        EXPECT_EQ(VectorAfterOrEqual(c.a, c.b), c.expected <= 0);
    }
}

// 2-D points: x decides past 1e-9, then y; the tables' callback sorts ascending.
TEST(VectorOpsTest, TolerantOrderOfPlanePoints)
{
    struct Case {
        SPoint2D a, b;
        int32_t expected;
    } cases[] = {
        {{1, 2}, {1 + 5e-10, 2 - 5e-10}, 0},
        {{1, 2}, {1, 2.000001}, 1},
        {{1, 2}, {1, 1.999999}, -1},
        {{1, 9}, {1.00001, -9}, 1},  // x decides over y
        {{2, -9}, {1, 9}, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ComparePoints2D(c.a, c.b), c.expected) << c.a.x << "," << c.a.y;
        // This callback flips the sign, so a negative result means a comes first, as sorting code
        // commonly expects.
        EXPECT_EQ(SortedPoint2DOrder(c.a, c.b), -c.expected);
    }
    // The coordinates differ by whole units or not at all, far from the 1e-9 tolerance. That
    // matters because tolerant equality is not transitive: 0, 6e-10 and 1.2e-9 tie pairwise but
    // not end to end, and std::sort needs a consistent order.
    std::vector<SPoint2D> points = {{3, 1}, {1, 5}, {1, 2}, {2, 0}};
    std::sort(points.begin(), points.end(),
              [](const SPoint2D& p, const SPoint2D& q) { return SortedPoint2DOrder(p, q) < 0; });
    const double xs[] = {1, 1, 2, 3}, ys[] = {2, 5, 0, 1};
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, xs[i]);
        EXPECT_EQ(points[i].y, ys[i]);
    }
}

TEST(VectorOpsTest, NormaliseDivideCrossAndDistance)
{
    // A length of 5e-12 must still yield a unit vector, whereas 1e-20 and exact zero end as the
    // zero vector instead of NaN.
    struct Case {
        C3dVector in, out;
    } cases[] = {
        {{3, 4, 0}, {0.6, 0.8, 0}},
        {{3e-12, 4e-12, 0}, {0.6, 0.8, 0}},  // retried after scaling
        {{1e-20, 0, 0}, {0, 0, 0}},
        {{0, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        C3dVector v = c.in;
        NormalizeVector(v);
        EXPECT_NEAR(v.x, c.out.x, 1e-12) << c.in;
        EXPECT_NEAR(v.y, c.out.y, 1e-12) << c.in;
        EXPECT_EQ(v.z, c.out.z) << c.in;
    }
    C3dVector q;
    // A divisor of 5e-8 counts as zero: q holds zeros rather than components of 2e7 and more.
    DivideVector(q, C3dVector(1, 2, 3), 5e-8);
    EXPECT_EQ(q, C3dVector(0, 0, 0));
    DivideVector(q, C3dVector(1, 2, 3), 2.0);
    EXPECT_EQ(q, C3dVector(0.5, 1, 1.5));

    // b x a.
    C3dVector x(1, 0, 0), y(0, 1, 0), c;
    // The output is the first argument here and the last in CrossInto; both give y x x = (0, 0,
    // -1).
    VectorCross(c, x, y);
    EXPECT_EQ(c, C3dVector(0, 0, -1));
    EXPECT_EQ(CrossInto(x, y, c), C3dVector(0, 0, -1));

    C3dVector d;
    // Second point minus first, so the result leads from the first to the second: 4 - 1, 5 - 1, 1
    // - 1.
    VectorDifference(d, C3dVector(1, 1, 1), C3dVector(4, 5, 1));
    EXPECT_EQ(d, C3dVector(3, 4, 0));
    const C3dVector a(1e300, 1e300, 0);
    EXPECT_EQ(PointDistance(a, a), 0.0);  // the same object: no square root of an overflow
    EXPECT_DOUBLE_EQ(PointDistance(C3dVector(1, 1, 1), C3dVector(4, 5, 1)), 5.0);
}

TEST(VectorOpsTest, BoxLimits)
{
    const SBoundingBox box{{0, 0, 0}, {1, 2, 3}};
    // Only x = 1 touches a limit, so it alone separates the inclusive test from the strict one.
    EXPECT_TRUE(PointInBox(C3dVector(1, 1, 1), box));
    EXPECT_FALSE(PointInBoxStrict(C3dVector(1, 1, 1), box));
    EXPECT_TRUE(PointInBoxStrict(C3dVector(0.5, 1, 1), box));
    EXPECT_FALSE(PointInBox(C3dVector(0.5, 2.1, 1), box));
}

TEST(VectorOpsTest, EdgesOrderAndSort)
{
    SPointEdge e;
    // The ends are swapped because the origin comes before (1, 0, 0) in the tolerant order.
    OrderedEdge(C3dVector(1, 0, 0), C3dVector(0, 0, 0), e);
    EXPECT_EQ(e.first, C3dVector(0, 0, 0));
    EXPECT_EQ(e.second, C3dVector(1, 0, 0));
    OrderedEdge(C3dVector(0, 0, 0), C3dVector(0, 0, 1e-10), e);  // equal: p first
    EXPECT_EQ(e.second, C3dVector(0, 0, 1e-10));
    C3dVector dir;
    EdgeDirection(dir, SPointEdge{{1, 1, 1}, {2, 3, 4}});
    EXPECT_EQ(dir, C3dVector(1, 2, 3));

    // Edges 1 and 2 share their first point, so the second decides and 3 comes before 5. Edge 0
    // sorts last by its stored first point at x = 2; its smaller second point does not count.
    SPointEdge edges[3] = {{{2, 0, 0}, {0, 0, 0}}, {{1, 0, 0}, {5, 0, 0}}, {{1, 0, 0}, {3, 0, 0}}};
    EXPECT_EQ(CompareEdges(edges[2], edges[1]), 1);
    // The table holds pointers, so sorting reorders those and leaves the edges where they are.
    std::vector<SPointEdge*> table = {&edges[0], &edges[1], &edges[2]};
    CTableRun_<SPointEdge*>::Sort(table.data(), uint32_t(table.size()), &CompareEdgePointers);
    EXPECT_EQ(table[0], &edges[2]);
    EXPECT_EQ(table[1], &edges[1]);
    EXPECT_EQ(table[2], &edges[0]);
}

class PointTableTest : public PooledTest {};

TEST_F(PointTableTest, NearDuplicatesAreFoundAndNotAdded)
{
    CPointTable table;
    EXPECT_EQ(FindNearlyEqualPoint(table, C3dVector(1, 2, 3)), -1);
    EXPECT_EQ(AddPointOnce(table, C3dVector(0, 0, 0)), 1);
    // The return value 1 does not tell a new point from a known one: the repeated add below also
    // answers 1 while the count stays at 2. The search returns the index of the match, or -1.
    EXPECT_EQ(AddPointOnce(table, C3dVector(1.000005, 2, 3)), 1);
    EXPECT_EQ(FindNearlyEqualPoint(table, C3dVector(1, 2, 3)), 1);
    EXPECT_EQ(AddPointOnce(table, C3dVector(1, 2, 3)), 1);
    EXPECT_EQ(table.Used(), 2u);
    // The stored x is 1.000005, so the gap is 1.5e-5, too wide for a match, while the 5e-6 gap
    // above was accepted.
    EXPECT_EQ(FindNearlyEqualPoint(table, C3dVector(1.00002, 2, 3)), -1);
}

// A range removed from a point table: the tail moves down, a count past the end takes the tail
// only, a start at or past the end changes nothing and answers false.
TEST_F(PointTableTest, RangesAreRemovedWithinTheTable)
{
    CPointTable table;
    // Each x equals the original index, so the values show which entries survive: 0, 3, 4 after
    // the first removal and 0, 3 after the second.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(table.Grow(C3dVector(i, 0, 0), 1));
    EXPECT_FALSE(RemoveVectorRange(table, 5, 1));
    EXPECT_EQ(table.Used(), 5u);
    EXPECT_TRUE(RemoveVectorRange(table, 1, 2));
    ASSERT_EQ(table.Used(), 3u);
    EXPECT_EQ(table[1]->x, 3.0);
    EXPECT_EQ(table[2]->x, 4.0);
    EXPECT_TRUE(RemoveVectorRange(table, 2, 100));
    ASSERT_EQ(table.Used(), 2u);
    EXPECT_EQ(table[1]->x, 3.0);
}

} // namespace
