#include "quarn/scene/RaySetup.h"

#include <gtest/gtest.h>

#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/tests/RenderFixtures.h"

namespace {

const C3dColor kWhite(1, 1, 1);

SRay SetUpST(SRay* parent = nullptr)
{
    SRay ray;
    InitRayST(C3dVector(1, 2, 3), C3dVector(0, 0, 1), ray, parent, C3dColor(0.5f, 0.5f, 0.5f), kWhite, {0.1, 50.0},
              nullptr, nullptr, -1);
    return ray;
}

SRay SetUpMT(int32_t thread)
{
    SRay ray;
    InitRayMT(C3dVector(), C3dVector(1, 0, 0), ray, nullptr, kWhite, kWhite, {0, 1}, nullptr, nullptr, -1, thread);
    return ray;
}

// Saves the program's identity counters around a test that sets them.
class RayIdentityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedST_ = gRayIdentityST;
        for (uint32_t t = 0; t < kRenderThreadSlots; ++t)
            savedMT_[t] = gRayIdentityMT[t];
    }
    void TearDown() override
    {
        gRayIdentityST = savedST_;
        for (uint32_t t = 0; t < kRenderThreadSlots; ++t)
            gRayIdentityMT[t] = savedMT_[t];
    }

private:
    SRayIdentityCounter savedST_;
    SRayIdentityCounter savedMT_[kRenderThreadSlots];
};

}  // namespace

TEST_F(RayIdentityTest, EachSetUpStepsThePathsSixtyFourBitCounter)
{
    struct Case {
        uint32_t generation, serial;
        uint32_t nextGeneration, nextSerial;
    } cases[] = {
        {0, 0, 0, 1},
        {7, 0xFFFFFFFEu, 7, 0xFFFFFFFFu},
        {7, 0xFFFFFFFFu, 8, 0},
        {0xFFFFFFFFu, 0xFFFFFFFFu, 0, 0},  // the whole counter wraps
    };
    for (const Case& c : cases) {
        gRayIdentityST = {};
        gRayIdentityST.generation = c.generation;
        gRayIdentityST.serial = c.serial;
        const SRay ray = SetUpST();
        EXPECT_EQ(ray.id, c.nextGeneration) << c.generation << ":" << c.serial;
        EXPECT_EQ(ray.serial, c.nextSerial) << c.generation << ":" << c.serial;
    }
}

TEST_F(RayIdentityTest, TheSingleThreadPathAndEveryThreadCountOnTheirOwn)
{
    gRayIdentityST.generation = 1;
    gRayIdentityST.serial = 100;
    for (uint32_t t = 0; t < kRenderThreadSlots; ++t) {
        gRayIdentityMT[t].generation = 10 + t;
        gRayIdentityMT[t].serial = 0xFFFFFFFFu;
    }
    const SRay a = SetUpMT(3), b = SetUpMT(3), c = SetUpMT(5), d = SetUpST();
    EXPECT_EQ(a.threadIndex, 3);
    EXPECT_EQ(std::make_pair(a.id, a.serial), std::make_pair(14u, 0u));
    EXPECT_EQ(std::make_pair(b.id, b.serial), std::make_pair(14u, 1u));
    EXPECT_EQ(std::make_pair(c.id, c.serial), std::make_pair(16u, 0u));
    EXPECT_EQ(std::make_pair(d.id, d.serial), std::make_pair(1u, 101u));
    for (uint32_t t : {0u, 1u, 2u, 4u, 6u, 7u})
        EXPECT_EQ(gRayIdentityMT[t].serial, 0xFFFFFFFFu) << t;
}

TEST(RaySetup, ARootRayStartsCountedWithNothingInherited)
{
    C3dRaytraceParm parms;
    SRenderStatistics stats;
    uint32_t budget = 0;
    CFakeSphere water(C3dVector(), 10);
    SRay ray;
    // A used record: set-up must not keep anything of the ray it replaces.
    ray.pick = ray.shadow = 1;
    ray.parameters = &parms;
    ray.statistics = &stats;
    ray.rayBudget = &budget;
    ray.depth = 4;
    ray.hitObject = &water;
    ray.hitDistance = 3;
    ray.color = C3dColor(1, 1, 1);
    InitRayST(C3dVector(1, 2, 3), C3dVector(0, 0, 1), ray, nullptr, C3dColor(0.5f, 0.25f, 1), kWhite, {0.1, 50.0},
              &water, nullptr, 5);
    EXPECT_EQ(ray.parameters, nullptr);
    EXPECT_EQ(ray.statistics, nullptr);
    EXPECT_EQ(ray.rayBudget, nullptr);
    EXPECT_EQ(ray.parent, nullptr);
    EXPECT_EQ(ray.counted, 1);
    EXPECT_EQ(ray.shadow + ray.pick + ray.lightVolume + ray.selectedOnly + ray.unselectedOnly + ray.includeLocked, 0);
    EXPECT_EQ(ray.depth, 0);
    EXPECT_EQ(ray.bounceCount, 0);
    EXPECT_EQ(ray.totalReflectionCount, 0);
    EXPECT_EQ(ray.nearLimit, 0.1);
    EXPECT_EQ(ray.farLimit, 50.0);
    EXPECT_EQ(ray.nearestLimit, 50.0);
    EXPECT_EQ(ray.hitObject, nullptr);
    EXPECT_EQ(ray.hitDistance, 0.0);
    EXPECT_EQ(ray.treeOrigin, C3dVector(1, 2, 3));
    EXPECT_EQ(ray.enclosingObject, &water);
    EXPECT_EQ(ray.stratum, 5);
    EXPECT_EQ(ray.side, 1);
    EXPECT_EQ(ray.colorFilter.g, 0.25f);
    EXPECT_EQ(ray.color.r, 0.0f);
    EXPECT_EQ(ray.shadowTransmission, 1.0);
    EXPECT_EQ(ray.shadowFilter.b, 1.0f);
}

TEST(RaySetup, AChildTakesItsParentsKindCountsBudgetAndParametersOneLevelDeeper)
{
    C3dRaytraceParm parms;
    SRenderStatistics stats;
    uint32_t budget = 17;
    SRay parent = SetUpST();
    parent.parameters = &parms;
    parent.statistics = &stats;
    parent.rayBudget = &budget;
    parent.counted = 0;
    parent.shadow = parent.pick = parent.lightVolume = 1;
    parent.selectedOnly = parent.unselectedOnly = parent.includeLocked = 1;
    parent.spareFlags[1] = 1;
    parent.depth = 2;
    parent.bounceCount = 3;
    parent.totalReflectionCount = 1;
    parent.pathLength = 12;  // continuing callers copy these themselves
    parent.stratum = 9;

    const SRay child = SetUpST(&parent);
    EXPECT_EQ(child.parent, &parent);
    EXPECT_EQ(child.parameters, &parms);
    EXPECT_EQ(child.statistics, &stats);
    EXPECT_EQ(child.rayBudget, &budget);
    EXPECT_EQ(child.counted, 0);
    EXPECT_EQ(child.shadow + child.pick + child.lightVolume + child.selectedOnly + child.unselectedOnly +
                  child.includeLocked + child.spareFlags[1],
              7);
    EXPECT_EQ(child.depth, 3);
    EXPECT_EQ(child.bounceCount, 3);
    EXPECT_EQ(child.totalReflectionCount, 1);
    EXPECT_EQ(child.pathLength, 0.0);
    EXPECT_EQ(child.stratum, -1);
    EXPECT_NE(std::make_pair(child.id, child.serial), std::make_pair(parent.id, parent.serial));
}
