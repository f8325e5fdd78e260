// Instances read from a file find their master by the resource id they stored.

#include <gtest/gtest.h>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/3dTriangleMeshInstance.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"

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
