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
