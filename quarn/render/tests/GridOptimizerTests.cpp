/*
 * Checks the ray-tracing grid against slow reference answers: its cell walk against an
 * intersection with all cells, its nearest hits against a brute-force search that the flat list
 * and two trees must match too. The other tests pin how a grid is sized, filled and built. Objects
 * go in through AddObject, which sorts them into a bounded and an unbounded list; Build then
 * merges overlapping blobs and fills the cells, and from there on AddObject refuses until Reset.
 * Fake objects that count their tests show which of them a query really touched.
 */
#include "quarn/render/GridOptimizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "quarn/math/UnitCube.h"
#include "quarn/render/BspTree.h"
#include "quarn/render/NullOptimizer.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/tests/AccelerationFixtures.h"
#include "quarn/tree/3dBlob.h"
#include "quarn/tree/3dBlobGroup.h"

namespace {

using Cell = std::array<int32_t, 3>;

class GridOptimizerTest : public PooledTest {};

// The cells a ray from p (inside the box) crosses, by intersecting it with every cell.
std::vector<Cell> CrossedCells(const SBoundingBox& box, const int32_t n[3], const C3dVector& p, const C3dVector& d)
{
    // The cell size is worked out per axis, so cells need not be cubes. Positions below are
    // relative to box.min, which puts cell c of an axis at c * size up to (c + 1) * size.
    const double size[3] = {(box.max.x - box.min.x) / n[0], (box.max.y - box.min.y) / n[1],
                            (box.max.z - box.min.z) / n[2]};
    const double o[3] = {p.x - box.min.x, p.y - box.min.y, p.z - box.min.z};
    const double dir[3] = {d.x, d.y, d.z};
    std::vector<std::pair<double, Cell>> hits;
    for (int32_t i = 0; i < n[0]; ++i)
        for (int32_t j = 0; j < n[1]; ++j)
            for (int32_t k = 0; k < n[2]; ++k) {
                const int32_t c[3] = {i, j, k};
                // The ray parameters at which the ray is inside all three slabs of the cell; each
                // axis can only narrow the interval.
                double in = -1e300, out = 1e300;
                for (int q = 0; q < 3; ++q) {
                    const double lo = c[q] * size[q], hi = lo + size[q];
                    // A ray parallel to the slab would divide by zero below. It is inside for its
                    // whole length or not at all, and in = 1e300 makes the interval negative, so
                    // the cell is dropped. The lower side counts as inside and the upper does not,
                    // so an origin on a shared side belongs to one cell only.
                    if (dir[q] == 0) {
                        if (o[q] < lo || o[q] >= hi)
                            in = 1e300;
                        continue;
                    }
                    // With a negative direction t1 is the exit and t2 the entry, hence the min and
                    // max that follow.
                    const double t1 = (lo - o[q]) / dir[q], t2 = (hi - o[q]) / dir[q];
                    in = std::max(in, std::min(t1, t2));
                    out = std::min(out, std::max(t1, t2));
                }
                // The first test drops cells behind the origin, the second those touched only at
                // an edge or corner, where rounding would decide whether the walk enters them.
                if (out > 1e-9 && out - in > 1e-9)
                    hits.push_back({in, Cell{i, j, k}});
            }
    // The intervals of crossed cells do not overlap, so the entry parameter alone gives the order.
    // The origin's own cell normally has a negative one and comes first.
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Cell> cells;
    for (const auto& h : hits)
        cells.push_back(h.second);
    return cells;
}

// Runs a walk to its end and collects its cells. Next is called once more after it has returned
// false, so a walk that starts again or leaves its end state fails in each test that uses this.
std::vector<Cell> Walked(const SBoundingBox& box, const int32_t n[3], const C3dVector& p, const C3dVector& d)
{
    SGridWalk walk;
    walk.Init(box, n[0], n[1], n[2]);
    walk.Start(p, d);
    std::vector<Cell> cells;
    int32_t c[3];
    while (walk.Next(c))
        cells.push_back(Cell{c[0], c[1], c[2]});
    EXPECT_FALSE(walk.Next(c)) << "a finished walk stays finished";
    EXPECT_EQ(walk.state, -1);
    return cells;
}

}  // namespace

TEST(GridWalk, VisitsExactlyTheCrossedCellsInOrder)
{
    const SBoundingBox box{{-1, 2, 0}, {3, 5, 10}};
    // The cells measure 1 x 1 x 10/7 and the counts differ on each axis, so a walk that mixes up
    // two axes gives a different list.
    const int32_t n[3] = {4, 3, 7};
    // The fixed seed makes the ray number in a failure message enough to find the same ray again.
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(0, 1);
    for (int r = 0; r < 300; ++r) {
        // The factors 4, 3 and 10 are the box's extents. They keep the origin inside, which
        // CrossedCells needs.
        const C3dVector p(box.min.x + 4 * u(gen), box.min.y + 3 * u(gen), box.min.z + 10 * u(gen));
        const C3dVector d = RandomDirection(gen);
        ASSERT_EQ(Walked(box, n, p, d), CrossedCells(box, n, p, d)) << "ray " << r;
    }
}

TEST(GridWalk, AnAxisParallelRayStepsOnlyAlongItsAxis)
{
    const SBoundingBox box{{0, 0, 0}, {4, 4, 4}};
    const int32_t n[3] = {4, 4, 4};
    // The third case has a direction of length 2, so the walk must not rely on unit vectors. The
    // fourth starts on the box's upper z side: 4.0 / 1 would be cell 4, and the walk has to begin
    // in cell 3.
    struct Case {
        C3dVector p, d;
        std::vector<Cell> cells;
    } cases[] = {
        {{0.5, 1.5, 2.5}, {1, 0, 0}, {{0, 1, 2}, {1, 1, 2}, {2, 1, 2}, {3, 1, 2}}},
        {{3.5, 1.5, 2.5}, {-1, 0, 0}, {{3, 1, 2}, {2, 1, 2}, {1, 1, 2}, {0, 1, 2}}},
        {{0.5, 2.2, 0.5}, {0, -2, 0}, {{0, 2, 0}, {0, 1, 0}, {0, 0, 0}}},
        {{1.5, 0.5, 4.0}, {0, 0, -1}, {{1, 0, 3}, {1, 0, 2}, {1, 0, 1}, {1, 0, 0}}},
    };
    for (const Case& c : cases) {
        SGridWalk walk;
        walk.Init(box, n[0], n[1], n[2]);
        walk.Start(c.p, c.d);
        // Read straight after Start, before any step. An infinite distance is never the smallest
        // while a finite one remains, so the walk cannot turn off its axis.
        EXPECT_EQ(walk.a.toBoundary, std::numeric_limits<double>::infinity());
        EXPECT_EQ(walk.b.toBoundary, std::numeric_limits<double>::infinity());
        EXPECT_EQ(Walked(box, n, c.p, c.d), c.cells);
    }
}

TEST(GridCounts, FollowTheCubeRootOfTheObjectCount)
{
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The longest axis gets 3 times the cube root of the object count, the others a share by their
    // length, cut to whole numbers and held between 1 and 64. For 1000 objects in 4 x 2 x 1 that
    // is 30, 15 and 7.5, which becomes 7; a million objects would give 300 and stop at 64.
    struct Case {
        uint32_t objects;
        SBoundingBox box;
        int32_t counts[3];
    } cases[] = {
        {1, {{0, 0, 0}, {2, 1, 0.5}}, {3, 1, 1}},
        {1, {{0, 0, 0}, {1, 1, 1}}, {3, 3, 3}},
        {1000, {{0, 0, 0}, {4, 2, 1}}, {30, 15, 7}},
        {1000000, {{0, 0, 0}, {1, 1, 1}}, {64, 64, 64}},
        {0, {{0, 0, 0}, {1, 5, 1}}, {1, 1, 1}},
        {500, {{1, 1, 1}, {1, 1, 1}}, {10, 10, 10}},  // no extent: the counts stay
        // Empty (the bounds of a distant light alone), infinite, or without numbers on an axis.
        {1, {{kInf, kInf, kInf}, {-kInf, -kInf, -kInf}}, {10, 10, 10}},
        {2, {{-kInf, 0, 0}, {1, 1, 1}}, {10, 10, 10}},
        {1, {{0, 0, 0}, {1, std::nan(""), 1}}, {3, 1, 3}},
    };
    for (const Case& c : cases) {
        // The counts start at 10 so that a case expecting 10 shows they were left alone: 500
        // objects in a box with an extent would have given 23.
        int32_t counts[3] = {10, 10, 10};
        CGridOptimizer::CellCounts(c.objects, c.box, counts);
        EXPECT_EQ(counts[0], c.counts[0]) << c.objects;
        EXPECT_EQ(counts[1], c.counts[1]) << c.objects;
        EXPECT_EQ(counts[2], c.counts[2]) << c.objects;
    }
}

TEST_F(GridOptimizerTest, BuildsCellsListingEveryObjectTouchingThemAndFreezesUntilReset)
{
    // A grid whose box never received a bounded object keeps 10 x 10 x 10 empty cells.
    CGridOptimizer grid;
    ASSERT_TRUE(grid.IsValid());
    ASSERT_TRUE(grid.Build());
    EXPECT_EQ(grid.Dimensions()[0] * grid.Dimensions()[1] * grid.Dimensions()[2], 1000);
    EXPECT_EQ(grid.Cell(9, 9, 9)->count, 0u);

    CFakeSphere a(C3dVector(0, 0, 0), 1), b(C3dVector(8, 0, 0), 1), c(C3dVector(4, 0, 0), 3);
    CFakeGroundPlane ground(-5);
    CBoxedTestBlob blob1({{0, 0, 0}, {1, 1, 1}}), blob2({{0.5, 0, 0}, {1.5, 1, 1}});
    // The Build above froze the grid; without this Reset the objects below would be refused.
    ASSERT_TRUE(grid.Reset());
    for (C3dObject* o : std::initializer_list<C3dObject*>{&a, &blob1, &ground, &b, &blob2, &c})
        ASSERT_TRUE(grid.AddObject(o));
    ASSERT_EQ(grid.Unbounded().Used(), 1u);
    ASSERT_EQ(grid.Bounded().Used(), 5u);
    EXPECT_EQ(grid.Bounded()[0]->object, &blob2) << "blobs go in front, the last added first";
    EXPECT_EQ(grid.Bounded()[1]->object, &blob1);
    EXPECT_EQ(grid.Bounded()[2]->object, &a);
    // Copies, since Build replaces the two blob entries by one with a joined box and the originals
    // can no longer be read from the list.
    const SBoundingBox blob1Box = grid.Bounded()[1]->box, blob2Box = grid.Bounded()[0]->box;
    ASSERT_TRUE(grid.Build());
    EXPECT_EQ(blob1.TouchingCount(), 2u);
    EXPECT_FALSE(grid.AddObject(&a)) << "frozen after Build";
    // The two overlapping blobs are one entry, answered by the first in sum order over both
    // boxes, in the place of the first; the cells are still counted from the five objects.
    ASSERT_EQ(grid.Bounded().Used(), 4u);
    // The test asks the blobs which comes first in sum order instead of assuming it from the order
    // in which they were added.
    C3dBlob* lower = blob1.SumOrder() < blob2.SumOrder() ? &blob1 : &blob2;
    EXPECT_EQ(grid.Bounded()[0]->object, lower);
    ASSERT_NE(grid.EntryGroup(0), nullptr);
    EXPECT_EQ(grid.EntryGroup(0)->members.size(), 2u);
    EXPECT_EQ(grid.EntryGroup(1), nullptr);
    EXPECT_EQ(grid.Bounded()[0]->box.min.x, blob1Box.min.x);
    EXPECT_EQ(grid.Bounded()[0]->box.max.x, blob2Box.max.x);
    EXPECT_EQ(grid.Bounded()[1]->object, &a);

    // 5 objects over a box 10.04 x 6.12 x 6.12: 5 cells along x, 3 on the others.
    EXPECT_EQ(grid.Dimensions()[0], 5);
    // 3 times the cube root of 5 is 5.13, so 5 cells along x, and 5.13 * 6.12 / 10.04 = 3.13 gives
    // 3 here. Counting the four merged entries would give 4 and 2.
    EXPECT_EQ(grid.Dimensions()[1], 3);
    EXPECT_EQ(grid.Dimensions()[2], 3);
    // Every entry is in exactly the cells its box touches, each list ascending.
    for (int32_t i = 0; i < 5; ++i)
        for (int32_t j = 0; j < 3; ++j)
            for (int32_t k = 0; k < 3; ++k) {
                const CGridOptimizer::SCell* cell = grid.Cell(i, j, k);
                ASSERT_NE(cell, nullptr);
                std::vector<uint32_t> expected;
                // Going through the entries in order makes the expected list ascending, so the
                // comparison below also catches a wrong order or an index listed twice.
                for (uint32_t e = 0; e < grid.Bounded().Used(); ++e) {
                    int32_t lo[3], hi[3];
                    // Both corners go through the grid's own rounding, and the cell range between
                    // them includes both ends.
                    PointToGridCell(grid.Dimensions(), grid.Box(), grid.Bounded()[e]->box.min, lo);
                    PointToGridCell(grid.Dimensions(), grid.Box(), grid.Bounded()[e]->box.max, hi);
                    if (lo[0] <= i && i <= hi[0] && lo[1] <= j && j <= hi[1] && lo[2] <= k && k <= hi[2])
                        expected.push_back(e);
                }
                EXPECT_EQ(std::vector<uint32_t>(cell->indices, cell->indices + cell->count), expected);
            }

    // The next fill without bounded objects keeps the box: one cell.
    ASSERT_TRUE(grid.Reset());
    EXPECT_EQ(grid.Cell(0, 0, 0), nullptr);
    ASSERT_TRUE(grid.AddObject(&ground));
    ASSERT_TRUE(grid.Build());
    // The box kept from the last fill still has an extent, so no bounded objects means one cell
    // per axis, not the untouched 10 of a grid that never had a box.
    EXPECT_EQ(grid.Dimensions()[0] * grid.Dimensions()[1] * grid.Dimensions()[2], 1);
}

// Overlapping blobs share an entry only when they merge: two of a group, two outside groups,
// never one of each; a chain joins through its middle blob.
TEST_F(GridOptimizerTest, OnlyBlobsThatMergeShareAnEntry)
{
    // The blobs are destroyed before the group, being declared after it, so a and b are taken out
    // at the end of the test; otherwise the group would be left with pointers to dead objects.
    C3dGroup group;
    CBoxedTestBlob a({{0, 0, 0}, {1, 1, 1}}), b({{0.5, 0, 0}, {1.5, 1, 1}});
    // Along x, c and d overlap both a and b, so only the group keeps the two sets apart. c ends at
    // 1.2 and e starts at 1.8; d, from 0.9 to 1.9, reaches both.
    CBoxedTestBlob c({{0.2, 0, 0}, {1.2, 1, 1}}), d({{0.9, 0, 0}, {1.9, 1, 1}}), e({{1.8, 0, 0}, {2.8, 1, 1}});
    ASSERT_EQ(group.AddChild(&a), 0);
    ASSERT_EQ(group.AddChild(&b), 0);
    CGridOptimizer grid;
    ASSERT_TRUE(grid.Reset());
    for (C3dObject* o : std::initializer_list<C3dObject*>{&a, &b, &c, &d, &e})
        ASSERT_TRUE(grid.AddObject(o));
    ASSERT_TRUE(grid.Build());
    ASSERT_EQ(grid.Bounded().Used(), 2u);
    std::vector<std::vector<C3dBlob*>> groups;
    for (uint32_t i = 0; i < 2; ++i) {
        const SBlobGroupIndex* index = grid.EntryGroup(i);
        ASSERT_NE(index, nullptr);
        EXPECT_EQ(grid.Bounded()[i]->object, index->members[0]);
        // Sorted as a copy because members[0] has a meaning in the index: it is the object that
        // stands for the entry.
        std::vector<C3dBlob*> members = index->members;
        std::sort(members.begin(), members.end());
        groups.push_back(members);
    }
    // Ordering by size puts the pair first and the three loose blobs second, whichever entry Build
    // placed in front.
    std::sort(groups.begin(), groups.end(), [](const auto& x, const auto& y) { return x.size() < y.size(); });
    std::vector<C3dBlob*> grouped{&a, &b}, loose{&c, &d, &e};
    std::sort(grouped.begin(), grouped.end());
    std::sort(loose.begin(), loose.end());
    EXPECT_EQ(groups[0], grouped);
    EXPECT_EQ(groups[1], loose) << "c and e meet through d";
    (void)group.RemoveChild(&a, false);
    (void)group.RemoveChild(&b, false);
}

TEST_F(GridOptimizerTest, GridTreesAndFlatListFindTheBruteForceNearestHitOnBothPaths)
{
    for (int count : {1, 40, 400}) {
        SRandomScene scene(unsigned(count), count, true);
        CGridOptimizer grid;
        CNullOptimizer flat;
        CBSPTreeOptimizer tree(5, 5), deepTree(12, 2);
        const std::initializer_list<CAbstractOptimizer*> all{&grid, &flat, &tree, &deepTree};
        for (CAbstractOptimizer* o : all) {
            ASSERT_TRUE(o->Reset());
            ASSERT_TRUE(o->Reserve(uint32_t(count + 1)));
            for (C3dObject* obj : scene.Objects())
                ASSERT_TRUE(o->AddObject(obj));
            ASSERT_TRUE(o->Build());
        }
        std::mt19937 gen(99);
        for (int r = 0; r < 400; ++r) {
            const C3dVector p = scene.FreeOrigin(gen);
            const C3dVector d = RandomDirection(gen);
            double expected;
            const C3dObject* want = scene.BruteForce(AccelRay(p, d), 0, expected);
            for (CAbstractOptimizer* o : all)
                for (bool perThread : {false, true}) {
                    // A new ray for each query, as the hit is written into it; a result left by
                    // one optimizer could otherwise pass for the next one's.
                    SRay ray = AccelRay(p, d);
                    ray.threadIndex = 3;
                    const bool hit = perThread ? o->NearestHitMT(ray) : o->NearestHitST(ray);
                    ASSERT_EQ(hit, want != nullptr) << count << " ray " << r;
                    // On a miss want is null, so this also requires that no object is left in the
                    // ray.
                    EXPECT_EQ(ray.hitObject, want) << count << " ray " << r;
                    if (want) {
                        EXPECT_NEAR(ray.hitDistance, expected, 1e-9) << count << " ray " << r;
                    }
                }
        }
    }
}

TEST_F(GridOptimizerTest, AnUnboundedHitBeforeTheGridEndsTheQueryWithoutVisitingCells)
{
    CFakeSphere far(C3dVector(0, 0, 0), 1);
    CFakeGroundPlane ground(8);
    CGridOptimizer grid;
    ASSERT_TRUE(grid.AddObject(&far));
    ASSERT_TRUE(grid.AddObject(&ground));
    ASSERT_TRUE(grid.Build());
    // From y = 10 the plane at 8 is 2 away and the top of the sphere at 1 is 9 away, so nothing in
    // the cells can be nearer.
    SRay ray = AccelRay(C3dVector(0, 10, 0), C3dVector(0, -1, 0));
    ASSERT_TRUE(grid.NearestHitST(ray));
    EXPECT_EQ(ray.hitObject, &ground);
    EXPECT_DOUBLE_EQ(ray.hitDistance, 2.0);
    EXPECT_EQ(far.nearestTests, 0);

    // Below the plane the sphere is found through the cells.
    SRay below = AccelRay(C3dVector(0, 5, 0), C3dVector(0, -1, 0));
    ASSERT_TRUE(grid.NearestHitST(below));
    EXPECT_EQ(below.hitObject, &far);
    EXPECT_DOUBLE_EQ(below.hitDistance, 4.0);
}

namespace {

// A plane that says it is bounded and gives the box it is given.
class CGridBoxedPlane : public CFakeGroundPlane {
public:
    using CFakeGroundPlane::CFakeGroundPlane;
    // The box is the inherited member, which a test fills in before AddObject. As IsUnbounded says
    // false, only the box's values can keep the object out of the bounded list.
    const SBoundingBox& WorldBounds() override { return box; }
    bool IsUnbounded() const override { return false; }
};

} // namespace

// An object whose box is empty (an image light's is) can be hit by nothing and stays out of the
// grid; one whose box has no finite sides is tested against every ray. Neither makes the grid's
// box, whose cell counts were then not numbers.
TEST_F(GridOptimizerTest, EmptyAndEndlessBoxesStayOutOfTheGridsBox)
{
    const double inf = std::numeric_limits<double>::infinity();
    CGridBoxedPlane empty(0), endless(-2);
    empty.box = {{inf, inf, inf}, {-inf, -inf, -inf}};
    // Only x and z are endless; the finite, thin y side must not be enough to make the box count
    // as bounded.
    endless.box = {{-inf, -2.001, -inf}, {inf, -1.999, inf}};
    CGridOptimizer grid;
    ASSERT_TRUE(grid.AddObject(&empty));
    ASSERT_TRUE(grid.AddObject(&endless));
    EXPECT_EQ(grid.Bounded().Used(), 0u);
    // One entry for two objects: endless is listed here, while empty is accepted by AddObject and
    // then appears in neither list.
    EXPECT_EQ(grid.Unbounded().Used(), 1u);
    ASSERT_TRUE(grid.Build());
    SRay ray = AccelRay(C3dVector(0, 10, 0), C3dVector(0, -1, 0));
    ASSERT_TRUE(grid.NearestHitST(ray));
    EXPECT_EQ(ray.hitObject, &endless);
    EXPECT_EQ(empty.nearestTests, 0);

    // With a sphere beside them the grid is the sphere's.
    CFakeSphere sphere(C3dVector(0, 0, 0), 1);
    CGridOptimizer mixed;
    for (C3dObject* o : std::initializer_list<C3dObject*>{&empty, &sphere, &endless})
        ASSERT_TRUE(mixed.AddObject(o));
    ASSERT_TRUE(mixed.Build());
    // The sphere is 2 wide, so a limit of 3 leaves room for a margin but none for the plane's
    // infinite sides.
    EXPECT_LT(mixed.Box().max.x - mixed.Box().min.x, 3.0);
    SRay down = AccelRay(C3dVector(0, 5, 0), C3dVector(0, -1, 0));
    ASSERT_TRUE(mixed.NearestHitST(down));
    // The plane at -2 is also hit, 7 away, but the sphere is 4 away: an unbounded hit behind the
    // grid's near side must not end the query.
    EXPECT_EQ(down.hitObject, &sphere);
}

TEST_F(GridOptimizerTest, EveryCodeCreatesItsKind)
{
    std::unique_ptr<CAbstractOptimizer> grid(CreateOptimizer(FourCC("grid")));
    std::unique_ptr<CAbstractOptimizer> tree(CreateOptimizer(FourCC("bspT")));
    // An unknown code still yields a working optimizer, the flat list, and not a null pointer.
    std::unique_ptr<CAbstractOptimizer> other(CreateOptimizer(FourCC("abcd")));
    EXPECT_NE(dynamic_cast<CGridOptimizer*>(grid.get()), nullptr);
    EXPECT_NE(dynamic_cast<CBSPTreeOptimizer*>(tree.get()), nullptr);
    EXPECT_NE(dynamic_cast<CNullOptimizer*>(other.get()), nullptr);
}
