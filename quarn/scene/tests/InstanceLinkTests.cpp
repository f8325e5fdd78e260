// Instances read from a file find their master by the resource id they stored; each render
// thread's held hits of an instance.

#include <gtest/gtest.h>

#include <utility>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dInstance.h"
#include "quarn/scene/ThreadSpacing.h"
#include "quarn/scene/TriangleCache.h"

namespace {

class InstanceLinkTest : public PooledTest {
protected:
    C3dTriangleMeshInstance* AddInstance(int32_t storedId)
    {
        auto* instance = new C3dTriangleMeshInstance;
        C3dObject::SetStateFlags(C3dObject::kIsInstance, instance, true);
        instance->SetStoredMasterId(storedId);
        EXPECT_EQ(AddToBaseSystem(&db, instance), kNoErr);
        return instance;
    }
    C3dBaseSys db;
};

} // namespace

TEST_F(InstanceLinkTest, StoredInstancesFindTheirMasterAndJoinItsChain)
{
    auto* mesh = new C3dTriangleMesh;
    ASSERT_EQ(AddToBaseSystem(&db, mesh), kNoErr);
    ASSERT_NE(mesh->ResourceId(), 0);
    C3dTriangleMeshInstance* first = AddInstance(mesh->ResourceId());
    C3dTriangleMeshInstance* second = AddInstance(mesh->ResourceId());
    C3dTriangleMeshInstance* missing = AddInstance(mesh->ResourceId() + 1000);
    C3dTriangleMeshInstance* ofInstance = AddInstance(first->ResourceId());
    C3dTriangleMeshInstance* itself = AddInstance(0);
    itself->SetStoredMasterId(itself->ResourceId());

    C3dObjectSpoolTable objects;
    ASSERT_EQ(db.CollectByFamily(FourCC("3dob"), objects, false), kNoErr);
    LinkStoredInstances(objects, db);
    EXPECT_EQ(first->InstanceMaster(), mesh);
    EXPECT_EQ(second->InstanceMaster(), mesh);
    EXPECT_EQ(mesh->NextInstance(), first);
    EXPECT_EQ(first->NextInstance(), second);
    EXPECT_NE(mesh->StateFlags() & C3dObject::kHasInstances, 0u);
    for (C3dTriangleMeshInstance* unlinked : {missing, ofInstance, itself})
        EXPECT_EQ(unlinked->InstanceMaster(), nullptr);

    // Again: nothing changes, the chain holds each instance once.
    LinkStoredInstances(objects, db);
    EXPECT_EQ(second->NextInstance(), nullptr);
}

// An instance whose master carries another id than the one it stored is bound again to the
// object of its stored id: it leaves the old master's chain (which loses its mark when empty)
// and ends the new one's; one whose master carries its stored id, or that stored none, stays.
TEST_F(InstanceLinkTest, AMasterCarryingAnotherIdIsBoundAgainByTheStoredId)
{
    auto* oldMaster = new C3dTriangleMesh;
    auto* newMaster = new C3dTriangleMesh;
    ASSERT_EQ(AddToBaseSystem(&db, oldMaster), kNoErr);
    ASSERT_EQ(AddToBaseSystem(&db, newMaster), kNoErr);
    // Three instances of the old master, chained in order as the document makes them.
    C3dTriangleMeshInstance* stays = AddInstance(0);
    C3dTriangleMeshInstance* moves = AddInstance(0);
    C3dTriangleMeshInstance* unnamed = AddInstance(0);
    C3dObject* link = oldMaster;
    for (C3dTriangleMeshInstance* i : {stays, moves, unnamed}) {
        i->SetMaster(oldMaster);
        link->SetNextInstance(i);
        link = i;
    }
    C3dObject::SetStateFlags(C3dObject::kHasInstances, oldMaster, true);
    C3dInstance* staysInstance = stays;
    C3dInstance* movesInstance = moves;
    staysInstance->SetStoredMasterId(oldMaster->ResourceId());
    movesInstance->SetStoredMasterId(newMaster->ResourceId());

    C3dObjectSpoolTable objects;
    ASSERT_EQ(db.CollectByFamily(FourCC("3dob"), objects, false), kNoErr);
    LinkStoredInstances(objects, db);
    EXPECT_EQ(stays->InstanceMaster(), oldMaster);
    EXPECT_EQ(moves->InstanceMaster(), newMaster);
    EXPECT_EQ(unnamed->InstanceMaster(), oldMaster);
    EXPECT_EQ(oldMaster->NextInstance(), stays);
    EXPECT_EQ(stays->NextInstance(), unnamed) << "the moved instance left the old chain";
    EXPECT_EQ(newMaster->NextInstance(), moves);
    EXPECT_EQ(moves->NextInstance(), nullptr);
    EXPECT_NE(newMaster->StateFlags() & C3dObject::kHasInstances, 0u);
    EXPECT_FALSE(RebindStoredMaster(*movesInstance, db)) << "bound already";

    // The last instance moved away: the old master has none left.
    staysInstance->SetStoredMasterId(newMaster->ResourceId());
    unnamed->SetStoredMasterId(newMaster->ResourceId());
    LinkStoredInstances(objects, db);
    EXPECT_EQ(oldMaster->NextInstance(), nullptr);
    EXPECT_EQ(oldMaster->StateFlags() & C3dObject::kHasInstances, 0u);
    EXPECT_EQ(newMaster->NextInstance(), moves);
    EXPECT_EQ(moves->NextInstance(), stays);
    EXPECT_EQ(stays->NextInstance(), unnamed);
}

// Each render thread keeps its own last-hit distance and held cache hit, apart from the other
// threads' (and the single-thread path's hit, which every instance keeps); none beyond the
// threads made, and none per thread on one processor.
TEST_F(InstanceLinkTest, EachRenderThreadKeepsItsOwnHeldHitsApart)
{
    const std::pair<uint32_t, uint32_t> cases[] = {{1, 0}, {2, 2}, {8, 8}, {32, 8}};
    for (const auto& [processors, threads] : cases) {
        C3dInstance instance(processors);
        ASSERT_NE(instance.CacheSavedHit(-1), nullptr) << processors;
        EXPECT_EQ(instance.CacheSavedHit(int32_t(threads)), nullptr) << processors;
        EXPECT_EQ(instance.SavedHitDistanceMT(int32_t(threads)), nullptr) << processors;
        EXPECT_EQ(instance.SavedHitDistanceMT(-1), nullptr) << processors;
        instance.CacheSavedHit(-1)->distance = -1.0;
        *instance.SavedHitDistance() = -1.0;
        for (uint32_t t = 0; t < threads; ++t) {
            *instance.SavedHitDistanceMT(int32_t(t)) = double(t);
            instance.CacheSavedHit(int32_t(t))->distance = 10.0 + t;
        }
        EXPECT_EQ(instance.CacheSavedHit(-1)->distance, -1.0) << processors;
        EXPECT_EQ(*instance.SavedHitDistance(), -1.0) << processors;
        for (uint32_t t = 0; t < threads; ++t) {
            EXPECT_EQ(*instance.SavedHitDistanceMT(int32_t(t)), double(t)) << processors << " " << t;
            EXPECT_EQ(instance.CacheSavedHit(int32_t(t))->distance, 10.0 + t) << processors << " " << t;
            const auto* here = reinterpret_cast<const unsigned char*>(instance.CacheSavedHit(int32_t(t)));
            const auto* before = reinterpret_cast<const unsigned char*>(instance.CacheSavedHit(int32_t(t) - 1));
            EXPECT_GE(size_t(here - before), sizeof(STriangleCacheHit) + kThreadEntryGap) << processors << " " << t;
        }
    }
}
