/*
 * Checks how rays are tested against bounding boxes and how the flat list, grid and tree
 * structures find the nearest hit. Objects pass through AdmitObject or AddObject, a structure is
 * built, and a ray is sent through it; the test then reads the hit, the limits left in the ray and
 * how often each fake sphere was asked. Those counters show which objects were culled, which the
 * hit alone would not. Searches change the ray and the counters, so tests that search repeatedly
 * take a new ray and clear the counts they check.
 */
#include "quarn/scene/Optimizer.h"

#include <gtest/gtest.h>

#include <memory>

#include "quarn/render/NullOptimizer.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/tests/RenderFixtures.h"
#include "quarn/tree/3dBlob.h"

namespace {

const SBoundingBox kUnit{{0, 0, 0}, {1, 1, 1}};

// Makes a ray with white colours and no object attached. The default limits of 0 and 100 matter:
// later tests expect a closed cell to give back 100, and count a kept hit at 150 as out of range.
// Fields without a parameter here, such as nearestLimit and threadIndex, are set by the caller
// afterwards.
SRay WorldRay(const C3dVector& o, const C3dVector& d, double nearLimit = 0, double farLimit = 100)
{
    SRay ray;
    const C3dColor white(1, 1, 1);
    InitRayST(o, d, ray, nullptr, white, white, {nearLimit, farLimit}, nullptr, nullptr, -1);
    return ray;
}

// Runs a test body once on each box-test path the machine offers, restoring the choice.
class RayBoxEntryExitPaths : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // The save comes before the skip because gtest runs TearDown for a skipped test too;
        // otherwise TearDown would overwrite the global choice with the initial false of saved_.
        saved_ = gRayBoxVectorPath;
        if (GetParam() && !ProcessorHasSSE2())
            GTEST_SKIP() << "no vector path on this processor";
        gRayBoxVectorPath = GetParam();
    }
    void TearDown() override { gRayBoxVectorPath = saved_; }

private:
    bool saved_ = false;
};

class OptimizerTest : public PooledTest {};

// A blob whose world bounds are set by hand, so overlap can be laid out exactly. WorldBounds
// returns a reference to the member, valid only while the blob lives.
class CBoxedBlob : public C3dBlob {
public:
    explicit CBoxedBlob(const SBoundingBox& b) : box(b) {}
    SBoundingBox box;
    const SBoundingBox& WorldBounds() override { return box; }
};

}  // namespace

TEST_P(RayBoxEntryExitPaths, EntryAndExitOfTheUnitBox)
{
    // Entry and exit are distances along the ray and are compared only when hit is true. From x =
    // -1 along +x the box spans 0 to 1, giving 1 and 2; from x = 0.5 the entry is -0.5, which
    // still counts as a hit. From x = 2 the exit is -1, and that is a miss even with a near limit
    // of -10. Of the two upper limits only nearestLimit rejects: 0.5 there is a miss, while a
    // farLimit of 0.5 is not.
    struct Case {
        const char* name;
        C3dVector origin, direction;
        double nearLimit, farLimit, nearestLimit;
        bool hit;
        double entry, exit;
    } cases[] = {
        {"along +x", {-1, .5, .5}, {1, 0, 0}, 0, 100, 100, true, 1, 2},
        {"zero x and y direction", {.5, .5, -1}, {0, 0, 1}, 0, 100, 100, true, 1, 2},
        {"from inside: negative entry", {.5, .5, .5}, {1, 0, 0}, 0, 100, 100, true, -0.5, 0.5},
        {"slab behind, near limit negative", {2, .5, .5}, {1, 0, 0}, -10, 100, 100, false, 0, 0},
        {"nearest hit before the entry", {-1, .5, .5}, {1, 0, 0}, 0, 100, 0.5, false, 0, 0},
        {"far limit before the entry does not count", {-1, .5, .5}, {1, 0, 0}, 0, 0.5, 100, true, 1, 2},
        {"near limit past the exit", {-1, .5, .5}, {1, 0, 0}, 3, 100, 100, false, 0, 0},
        {"zero components outside the slab", {1.5, .5, -1}, {0, 0, 1}, 0, 100, 100, false, 0, 0},
    };
    for (const Case& c : cases) {
        SRay ray = WorldRay(c.origin, c.direction, c.nearLimit, c.farLimit);
        ray.nearestLimit = c.nearestLimit;
        // No case expects -99, so a hit that leaves either output unwritten fails the comparison.
        double entry = -99, exit = -99;
        ASSERT_EQ(RayBoxEntryExit(kUnit, ray, entry, exit, false), c.hit) << c.name;
        if (c.hit) {
            EXPECT_NEAR(entry, c.entry, 1e-6) << c.name;
            EXPECT_NEAR(exit, c.exit, 1e-6) << c.name;
        }
    }
}

TEST_P(RayBoxEntryExitPaths, TheObjectSpaceRayIsUsedWhenAsked)
{
    // The world ray runs along x at y = z = 5 and misses the box, so a hit can only come from the
    // object-space fields.
    SRay ray = WorldRay(C3dVector(5, 5, 5), C3dVector(1, 0, 0));
    ray.objectOrigin = C3dVector(-3, .5, .5);
    ray.objectDirection = C3dVector(2, 0, 0);
    double entry, exit;
    EXPECT_FALSE(RayBoxEntryExit(kUnit, ray, entry, exit, false));
    ASSERT_TRUE(RayBoxEntryExit(kUnit, ray, entry, exit, true));
    // Distances count in multiples of the direction as given, whose length is 2 here: from x = -3
    // the faces at 0 and 1 are reached at 3 / 2 = 1.5 and 4 / 2 = 2.
    EXPECT_NEAR(entry, 1.5, 1e-6);
    EXPECT_NEAR(exit, 2.0, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(BothPaths, RayBoxEntryExitPaths, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Vector" : "Double"; });

TEST(OptimizerBoxes, InflateBoxGrowsByAShareOfEachExtentOrByATinyStepWhenFlat)
{
    // x and z have an extent of 2, so a share of 0.01 moves each side by 0.02. The y extent of
    // 5e-11 counts as flat and each side moves by 1e-7 instead; a share of it would leave the box
    // practically without thickness.
    SBoundingBox box{{0, 3, -1}, {2, 3 + 5e-11, 1}};
    InflateBox(box, 0.01);
    EXPECT_DOUBLE_EQ(box.min.x, -0.02);
    EXPECT_DOUBLE_EQ(box.max.x, 2.02);
    EXPECT_DOUBLE_EQ(box.min.y, 3 - 1e-7);
    EXPECT_DOUBLE_EQ(box.max.y, 3 + 5e-11 + 1e-7);
    EXPECT_DOUBLE_EQ(box.min.z, -1.02);
    EXPECT_DOUBLE_EQ(box.max.z, 1.02);
}

TEST_F(OptimizerTest, HiddenObjectsAndMembersOfHiddenGroupsStayOutOfGridsAndTrees)
{
    // The flags go on a chain of outer group, group and member, so hiding has to be found through
    // more than the direct parent. Two cases reverse it: main bit 0x10 on the group cancels that
    // group's 0x400000, and the member's own bit 0x4 overrides a hidden group.
    struct Case {
        const char* name;
        uint32_t attributes, groupAttributes, groupMain, outerAttributes;
        bool admitted;
    } cases[] = {
        {"plain", 0, 0, 0, 0, true},
        {"kept out 0x10000000", 0x10000000, 0, 0, 0, false},
        {"hidden 0x1", 0x1, 0, 0, 0, false},
        {"hidden 0x400000", 0x400000, 0, 0, 0, false},
        {"in a hidden group", 0, 0x1, 0, 0, false},
        {"in a hidden group shown through main bit 0x10", 0, 0x400000, 0x10, 0, true},
        {"own bit 0x4 in a hidden group", 0x4, 0x1, 0, 0, true},
        {"in a group inside a hidden group", 0, 0, 0, 0x400000, false},
    };
    for (const Case& c : cases) {
        CFakeSphere member(C3dVector(0, 0, 0), 1);
        CTestObject group("grou"), outer("grou");
        ASSERT_EQ(outer.AddChild(&group), kNoErr);
        ASSERT_EQ(group.AddChild(&member), kNoErr);
        C3dObject::SetAttributeFlag(c.attributes, &member, true);
        C3dObject::SetAttributeFlag(c.groupAttributes, &group, true);
        C3dObject::SetObjectFlags(c.groupMain, &group, true);
        C3dObject::SetAttributeFlag(c.outerAttributes, &outer, true);
        SOptimizerObject entry;
        EXPECT_EQ(AdmitObject(&member, entry), c.admitted) << c.name;
        if (c.admitted) {
            EXPECT_EQ(entry.object, &member) << c.name;
            // The unit sphere's box runs from -1 to 1; admission widens it by a hundredth of its
            // extent of 2, hence 1.02.
            EXPECT_DOUBLE_EQ(entry.box.max.x, 1.02) << c.name;
        }
        // All three objects live on the stack, so the links are undone before the destructors run
        // and no group still lists a child that is going away.
        group.UnlinkChildren(true);
        outer.UnlinkChildren(true);
    }
}

TEST_F(OptimizerTest, BlobsListThemselvesAndTheBlobsTheyOverlapButNotThoseTheyTouch)
{
    // a and b share the region from 1 to 2 on each axis. b ends at x = 3, exactly where c begins,
    // so a shared face must not count as overlap.
    CBoxedBlob a({{0, 0, 0}, {2, 2, 2}}), b({{1, 1, 1}, {3, 3, 3}}), c({{3, 0, 0}, {4, 2, 2}});
    // This sphere covers all three blobs, so it would show up in their lists if objects other than
    // blobs were taken.
    CFakeSphere notABlob(C3dVector(1, 1, 1), 5);
    COptimizerTable table;
    for (C3dObject* o : {static_cast<C3dObject*>(&a), static_cast<C3dObject*>(&notABlob), static_cast<C3dObject*>(&b),
                         static_cast<C3dObject*>(&c)}) {
        SOptimizerObject entry;
        ASSERT_TRUE(AdmitObject(o, entry));
        ASSERT_TRUE(table.Grow(entry, 1));
    }
    ASSERT_TRUE(BuildBlobNeighbourLists(table));
    const auto list = [](const C3dBlob& blob) {
        std::vector<const C3dBlob*> out;
        for (uint32_t i = 0; i < blob.TouchingCount(); ++i)
            out.push_back(blob.TouchingBlob(i));
        return out;
    };
    // The comparison depends on order: neighbours come in the order they entered the table, so b's
    // list also starts with a.
    EXPECT_EQ(list(a), (std::vector<const C3dBlob*>{&a, &b}));
    EXPECT_EQ(list(b), (std::vector<const C3dBlob*>{&a, &b}));
    EXPECT_EQ(list(c), (std::vector<const C3dBlob*>{&c})) << "b and c only touch";

    SOptimizerObject again;
    // Admitting a again clears its list, so this step has to follow the checks above.
    ASSERT_TRUE(AdmitObject(&a, again));
    EXPECT_EQ(a.TouchingCount(), 0u) << "admission empties the list for the next build";
}

TEST_F(OptimizerTest, TheFlatListFreezesAtBuildUntilTheNextReset)
{
    CNullOptimizer list;
    ASSERT_TRUE(list.IsValid());
    EXPECT_TRUE(list.BoundsTest());
    CFakeSphere s1(C3dVector(0, 0, 5), 1), s2(C3dVector(0, 0, 9), 1), s3(C3dVector(0, 0, 20), 1);
    ASSERT_TRUE(list.Reset());
    ASSERT_TRUE(list.Reserve(2));
    // Reserve makes room only; the count stays 0 until objects are added.
    EXPECT_EQ(list.Objects().Used(), 0u);
    ASSERT_TRUE(list.AddObject(&s1));
    ASSERT_TRUE(list.AddObject(&s2));
    s1.box.max.x = 7;  // the box changed after it was added: Build takes it again
    ASSERT_TRUE(list.Build());
    // Exactly 7, so the flat list holds the object's own bounds, without the widening that
    // AdmitObject applies.
    EXPECT_EQ(list.Objects()[0]->box.max.x, 7.0);
    // After Build an add is refused and the count stays at 2; Reset empties the list and opens it
    // again.
    EXPECT_FALSE(list.AddObject(&s3));
    EXPECT_EQ(list.Objects().Used(), 2u);
    ASSERT_TRUE(list.Reset());
    EXPECT_EQ(list.Objects().Used(), 0u);
    EXPECT_TRUE(list.AddObject(&s3));
}

TEST_F(OptimizerTest, TheFlatListFindsTheNearestHitAndLowersTheRaysLimits)
{
    CFakeSphere nearSphere(C3dVector(0, 0, 5), 1), farSphere(C3dVector(0, 0, 9), 1), aside(C3dVector(8, 0, 5), 1);
    CNullOptimizer list;
    // The farther sphere goes in first, so a search that stopped at its first hit would report 8
    // instead of 4.
    for (CFakeSphere* s : {&farSphere, &aside, &nearSphere})
        ASSERT_TRUE(list.AddObject(s));
    ASSERT_TRUE(list.Build());
    for (bool perThread : {false, true}) {
        // The search lowers the ray's limits to the hit, so each path needs a ray that still
        // reaches 100.
        SRay ray = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
        ray.threadIndex = 1;
        aside.nearestTests = 0;
        ASSERT_TRUE(perThread ? list.NearestHitMT(ray) : list.NearestHitST(ray));
        EXPECT_EQ(ray.hitObject, &nearSphere);
        EXPECT_DOUBLE_EQ(ray.hitDistance, 4.0);
        EXPECT_DOUBLE_EQ(ray.farLimit, 4.0);
        EXPECT_DOUBLE_EQ(ray.nearestLimit, 4.0);
        EXPECT_EQ(aside.nearestTests, 0) << "its box is missed: the object is not asked";
    }
    SRay away = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, -1));
    EXPECT_FALSE(list.NearestHitST(away));
    EXPECT_EQ(away.hitObject, nullptr);
}

TEST_F(OptimizerTest, TheFlatListSkipsABoundedSolidTheRayStartsInButAsksGroupsAndUnboundedObjects)
{
    // All three spheres surround the ray's origin. The group-like one is left at distance 1,
    // nearer than the radius of 2 of the unbounded one, so the expected hit does not depend on the
    // order of asking.
    CFakeSphere solid(C3dVector(0, 0, 0), 3), unbounded(C3dVector(0, 0, 0), 2), groupLike(C3dVector(0, 0, 0), 1, "grou");
    // Set before AddObject, so that the list sees the object as unbounded from the start.
    unbounded.unbounded = true;
    CNullOptimizer list;
    for (CFakeSphere* s : {&solid, &unbounded, &groupLike})
        ASSERT_TRUE(list.AddObject(s));
    ASSERT_TRUE(list.Build());
    SRay ray = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
    ASSERT_TRUE(list.NearestHitST(ray));
    EXPECT_EQ(solid.nearestTests, 0);
    EXPECT_EQ(unbounded.nearestTests, 1);
    EXPECT_EQ(groupLike.nearestTests, 1);
    EXPECT_EQ(ray.hitObject, &groupLike);
    EXPECT_DOUBLE_EQ(ray.hitDistance, 1.0);
}

TEST_F(OptimizerTest, CellCandidatesUseTheWindowMailboxesAndKeptHits)
{
    CFakeSphere sphere(C3dVector(0, 0, 5), 1);
    SOptimizerObject entry;
    ASSERT_TRUE(AdmitObject(&sphere, entry));

    // A cell from 0 to 3: the sphere's hit at 4 lies beyond it, the window goes back.
    SRay ray = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
    SCellWindow cell;
    cell.Open(ray, 0, 3);
    EXPECT_EQ(ray.farLimit, 3.0);
    EXPECT_FALSE(TestCandidateST(entry, ray, true, cell));
    cell.Close(ray);
    EXPECT_EQ(ray.farLimit, 100.0);
    EXPECT_FALSE(MailboxHitST(&sphere, ray)) << "the fake keeps no mailbox on a miss";

    // The next cell reaches the hit: the far limit stays lowered to it.
    cell.Open(ray, 3, 6);
    // The hit at 4 lies between 3 and 6, so it is accepted. Close then must not put back the 100
    // from before the cell, or later cells would search beyond a hit already found.
    ASSERT_TRUE(TestCandidateST(entry, ray, true, cell));
    cell.Close(ray);
    EXPECT_EQ(ray.farLimit, 4.0);
    EXPECT_EQ(ray.nearestLimit, 4.0);
    EXPECT_EQ(ray.nearLimit, 0.0);

    // A box the ray misses marks the object done for the ray; it is not asked again.
    SRay miss = WorldRay(C3dVector(5, 0, 0), C3dVector(0, 0, 1));
    // The ray at x = 5 passes beside the sphere's box, which ends near x = 1. The count must stay
    // the same over both calls: the first is settled by the box, the second by the mailbox.
    const int before = sphere.nearestTests;
    cell.Open(miss, 0, 10);
    EXPECT_FALSE(TestCandidateST(entry, miss, true, cell));
    EXPECT_TRUE(MailboxHitST(&sphere, miss));
    EXPECT_FALSE(TestCandidateST(entry, miss, true, cell));
    EXPECT_EQ(sphere.nearestTests, before);

    // On the thread path only the ray thread's mailbox is written.
    SRay threadMiss = WorldRay(C3dVector(5, 0, 0), C3dVector(0, 0, 1));
    threadMiss.threadIndex = 6;
    EXPECT_FALSE(TestCandidateMT(entry, threadMiss, true, cell));
    EXPECT_TRUE(MailboxHitMT(&sphere, threadMiss));
    // The earlier ray already marked the single-thread mailbox, yet this one does not match it: a
    // mark holds for one ray only.
    EXPECT_FALSE(MailboxHitST(&sphere, threadMiss));
}

TEST_F(OptimizerTest, AKeptHitOutsideTheWindowRetiresTheObjectForTheRay)
{
    // A sphere that keeps a hit at a set distance for the ray in its deferred-hit identity.
    class CKeeper : public CFakeSphere {
    public:
        explicit CKeeper(double d) : CFakeSphere(C3dVector(0, 0, 5), 1), kept(d) {}
        double kept;
        const double* DeferredHitDistance() const override { return &kept; }
    };
    // The window runs from 0 to 100. A kept hit at 4 lies inside, so the object is asked; 150 and
    // -1 lie outside, so it is marked as done without being asked.
    struct Case {
        double kept;
        bool tested;
    } cases[] = {{4.0, true}, {150.0, false}, {-1.0, false}};
    for (const Case& c : cases) {
        CKeeper keeper(c.kept);
        SOptimizerObject entry;
        ASSERT_TRUE(AdmitObject(&keeper, entry));
        // With the box moved out of the ray's way, the single test expected for 4.0 can only come
        // from the kept distance being considered before the box.
        entry.box = SBoundingBox{{50, 50, 50}, {51, 51, 51}};  // the box alone would rule it out
        SRay ray = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
        keeper.CacheObjectRay(ray);
        SCellWindow cell;
        cell.Open(ray, 0, 100);
        (void)TestCandidateST(entry, ray, true, cell);
        EXPECT_EQ(keeper.nearestTests, c.tested ? 1 : 0) << c.kept;
        EXPECT_EQ(MailboxHitST(&keeper, ray), !c.tested) << c.kept;
    }
}

TEST_F(OptimizerTest, EveryCodeGivesAValidParameterSetWithItsOwnStructure)
{
    // Zero and an unknown code must still yield a usable structure, and the code is reported back
    // just as it was passed in.
    for (uint32_t code : {FourCC("grid"), FourCC("bspT"), 0u, FourCC("xxxx")}) {
        C3dRaytraceParm parms(3, 6, code);
        EXPECT_TRUE(parms.IsValid());
        EXPECT_NE(parms.OwnOptimizer(), nullptr);
        EXPECT_EQ(parms.Optimizer(), parms.OwnOptimizer());
        EXPECT_EQ(parms.OptimizerCode(), code);
    }
}

// The hint object (the occluder a shadow ray met last time) is tested before the structure is
// searched: hinted with the nearest blocker, objects behind it are never asked; hinted with a
// farther one, the nearer blocker is still found; a hint the structure would not test is passed
// over. Every kind of structure, both paths.
TEST_F(OptimizerTest, TheHintObjectIsTestedFirstAndNeverHidesANearerHit)
{
    const struct {
        const char* code;
        uint32_t fourCC;
    } kinds[] = {{"list", FourCC("list")}, {"grid", FourCC("grid")}, {"bspT", FourCC("bspT")}};
    for (const auto& kind : kinds) {
        const char* code = kind.code;
        // Along +z the near sphere is hit at 4 and the far one at 8. The hidden sphere would be
        // hit at 2.5 and the last one encloses the origin, so wrongly testing either hint shows in
        // its counter. Neither is added to the structure; they serve only as hints.
        CFakeSphere nearSphere(C3dVector(0, 0, 5), 1), farSphere(C3dVector(0, 0, 9), 1),
            hidden(C3dVector(0, 0, 3), 0.5), around(C3dVector(0, 0, 0), 2);
        C3dObject::SetAttributeFlag(0x1, &hidden, true);
        std::unique_ptr<CAbstractOptimizer> structure(CreateOptimizer(kind.fourCC));
        ASSERT_TRUE(structure && structure->IsValid()) << code;
        ASSERT_TRUE(structure->Reset() && structure->Reserve(2));
        for (CFakeSphere* s : {&farSphere, &nearSphere})
            ASSERT_TRUE(structure->AddObject(s));
        ASSERT_TRUE(structure->Build());
        struct Case {
            const char* name;
            C3dObject* hint;
            // Without the nearest blocker as hint, whether the far sphere is asked depends on the
            // structure's search order, so its count is left open.
            int farTests;  // -1: any
        } cases[] = {
            {"no hint", nullptr, -1},
            {"the nearest blocker: nothing behind it is asked", &nearSphere, 0},
            {"a blocker behind the nearest one", &farSphere, -1},
            {"a hidden hint is passed over", &hidden, -1},
            {"a solid around the origin is passed over", &around, -1},
        };
        for (bool perThread : {false, true})
            for (const Case& c : cases) {
                // The spheres are shared by both paths and all the cases, so counts from one run
                // must not reach the next.
                farSphere.nearestTests = hidden.nearestTests = around.nearestTests = 0;
                SRay ray = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, 1));
                ray.threadIndex = 1;
                const bool hit = perThread ? structure->NearestHitWithHintMT(ray, c.hint)
                                           : structure->NearestHitWithHintST(ray, c.hint);
                ASSERT_TRUE(hit) << code << ": " << c.name;
                EXPECT_EQ(ray.hitObject, &nearSphere) << code << ": " << c.name;
                EXPECT_DOUBLE_EQ(ray.hitDistance, 4.0) << code << ": " << c.name;
                EXPECT_DOUBLE_EQ(ray.farLimit, 4.0) << code << ": " << c.name;
                if (c.farTests >= 0) {
                    // The hint lowers the far limit to 4 before the search begins, and the far
                    // sphere's box starts only at about 8, so it is ruled out without being asked.
                    EXPECT_EQ(farSphere.nearestTests, c.farTests) << code << ": " << c.name;
                }
                EXPECT_EQ(hidden.nearestTests + around.nearestTests, 0) << code << ": " << c.name;
            }
        // A hint off the structure's objects that the ray hits alone still counts.
        CFakeSphere lone(C3dVector(0, 0, -5), 1);
        SRay back = WorldRay(C3dVector(0, 0, 0), C3dVector(0, 0, -1));
        EXPECT_TRUE(structure->NearestHitWithHintST(back, &lone)) << code;
        EXPECT_EQ(back.hitObject, &lone) << code;
    }
}
