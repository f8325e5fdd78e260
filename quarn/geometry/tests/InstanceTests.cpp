// Instances of meshes and trees: which objects make them and whose chain they join, their
// record with the master's identity, the link made when they enter a database, their ray tests
// under their own placement (also on two render threads at once), and an instance whose master
// is missing.

#include "quarn/geometry/3dTriangleMeshInstance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/tree/3dTree.h"
#include "quarn/tree/3dTreeInstance.h"

namespace {

class InstanceTest : public PooledTest {
protected:
    // A 2 x 2 floor at height 0 over x, z in [-1, 1], in the database.
    C3dTriangleMesh* NewFloorMesh()
    {
        auto* m = new C3dTriangleMesh;
        EXPECT_EQ(m->AddTriangle(C3dVector(-1, 0, -1), C3dVector(1, 0, -1), C3dVector(-1, 0, 1)), 0);
        EXPECT_EQ(m->AddTriangle(C3dVector(1, 0, -1), C3dVector(1, 0, 1), C3dVector(-1, 0, 1)), 0);
        m->ComputeBounds();
        EXPECT_EQ(m->RecomputeFlatNormals(false), 0);
        EXPECT_EQ(m->RebuildFaceTable(), 0);
        m->SetMaterial(new CTestMaterial);  // instances share it
        EXPECT_EQ(AddToBaseSystem(&database_, m), 0);
        return m;
    }
    static SRay InstanceDown(double x, double z, uint32_t id, int32_t thread)
    {
        SRay ray;
        ray.origin = C3dVector(x, 5, z);
        ray.direction = C3dVector(0, -1, 0);
        ray.nearLimit = 0;
        ray.farLimit = 100;
        ray.nearestLimit = 1000;
        ray.id = id;
        ray.serial = 1;
        ray.threadIndex = thread;
        return ray;
    }

    C3dBaseSys database_;
};

// The instance's part in the other byte order, as a writer of that order stores the record.
std::vector<uint8_t> InstanceForeign(std::vector<uint8_t> b)
{
    auto flip = [&b](size_t at) {
        uint32_t v;
        std::memcpy(&v, b.data() + at, 4);
        v = ByteFlip_(v);
        std::memcpy(b.data() + at, &v, 4);
    };
    flip(0);
    flip(4);
    ByteSwapObjectRecord2(b.data() + C3dBase::kHeaderSize);
    flip(1288);
    flip(1292);
    return b;
}

} // namespace

TEST_F(InstanceTest, MeshesAndTreesMakeInstancesThatJoinTheFirstMastersChain)
{
    C3dTriangleMesh* master = NewFloorMesh();
    C3dObject* first = master->CreateInstance(&database_, true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->TypeCode(), FourCC("tmin"));
    EXPECT_EQ(first->InstanceMaster(), master);
    C3dObject* second = first->CreateInstance(&database_, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->InstanceMaster(), master) << "an instance of an instance shows the first master";
    EXPECT_EQ(master->NextInstance(), first);
    EXPECT_EQ(first->NextInstance(), second);
    EXPECT_TRUE(master->StateFlags() & C3dObject::kHasInstances);
    EXPECT_TRUE(second->StateFlags() & C3dObject::kIsInstance);

    C3dSphere sphere;
    EXPECT_EQ(sphere.CreateInstance(nullptr, true), nullptr) << "primitives have no instances";

    // A tree's instance shows the tree's internal mesh through a mesh instance of its own.
    C3dTree tree;
    tree.SetInternalMesh(master);
    std::unique_ptr<C3dObject> made(tree.NewSameClass());
    auto* treeInstance = dynamic_cast<C3dTreeInstance*>(made.get());
    ASSERT_NE(treeInstance, nullptr);
    EXPECT_EQ(treeInstance->TypeCode(), FourCC("trin"));
    treeInstance->SetMaster(&tree);
    ASSERT_NE(treeInstance->SubInstance(), nullptr);
    EXPECT_EQ(treeInstance->SubInstance()->InstanceMaster(), master);
    EXPECT_TRUE(treeInstance->SubInstance()->StateFlags() & C3dObject::kIsInstance);
    treeInstance->SetMaster(&tree);  // made anew
    EXPECT_EQ(treeInstance->SubInstance()->InstanceMaster(), master);
}

// The record: the object's 1288 bytes, then 1 and the master's identity; read back in either
// byte order it links the master when the instance enters the database, and a record cut short
// is refused.
TEST_F(InstanceTest, TheRecordCarriesTheMastersIdentityAndLinksOnAttach)
{
    C3dTriangleMesh* master = NewFloorMesh();
    C3dObject* instance = master->CreateInstance(&database_, true);
    ASSERT_NE(instance, nullptr);
    instance->SetName("copy");
    ASSERT_EQ(instance->PersistentSize(), 1296u);
    std::vector<uint8_t> bytes(instance->PersistentSize());
    uint32_t offset = 0;
    ASSERT_EQ(instance->WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), kNoErr);
    EXPECT_EQ(offset, 1296u);

    for (const std::vector<uint8_t>& record : {bytes, InstanceForeign(bytes)}) {
        auto* read = new C3dTriangleMeshInstance;
        uint32_t at = 0;
        ASSERT_EQ(read->ReadRecord(record.data(), uint32_t(record.size()), at), kNoErr);
        EXPECT_EQ(at, 1296u);
        EXPECT_EQ(read->StoredMasterId(), master->ResourceId());
        EXPECT_TRUE(read->PendingLink());
        EXPECT_STREQ(read->Name(), "copy");
        ASSERT_EQ(AddToBaseSystem(&database_, read), kNoErr);
        EXPECT_EQ(read->InstanceMaster(), master);
        EXPECT_FALSE(read->PendingLink());
        C3dObject* last = master;
        while (last->NextInstance())
            last = last->NextInstance();
        EXPECT_EQ(last, read) << "joined at the end of the chain";
    }

    for (uint32_t cut = 0; cut < bytes.size(); ++cut) {
        C3dTriangleMeshInstance read;
        uint32_t at = 0;
        EXPECT_NE(read.ReadRecord(bytes.data(), cut, at), kNoErr) << cut;
    }

    // A master that is not in the database: the instance waits, unlinked, and answers as an
    // object without geometry.
    std::vector<uint8_t> orphan = bytes;
    const int32_t nobody = master->ResourceId() + 1000;
    std::memcpy(orphan.data() + 1292, &nobody, 4);
    auto* lost = new C3dTriangleMeshInstance;
    uint32_t at = 0;
    ASSERT_EQ(lost->ReadRecord(orphan.data(), uint32_t(orphan.size()), at), kNoErr);
    ASSERT_EQ(AddToBaseSystem(&database_, lost), kNoErr);
    EXPECT_EQ(lost->InstanceMaster(), nullptr);
    EXPECT_TRUE(lost->PendingLink());
    SRay ray = InstanceDown(0, 0, 7, 0);
    EXPECT_FALSE(lost->IntersectNearest(ray));
    EXPECT_FALSE(lost->IntersectNearestMT(ray));
    EXPECT_FALSE(lost->IsInside(C3dVector()));
    EXPECT_EQ(lost->PrimitiveCount(), 0u);
    C3dDraw view;
    EXPECT_FALSE(lost->DrawWireframe(view, 16, false, false));
    EXPECT_GT(lost->WorldBounds().min.x, lost->WorldBounds().max.x) << "no bounds";
}

// Each instance is hit where it stands, as the hit object, while its master is not; an instance
// shown as a box draws no wire frame of the master.
TEST_F(InstanceTest, InstancesAreTracedUnderTheirOwnPlacement)
{
    C3dTriangleMesh* master = NewFloorMesh();
    C3dObject* instance = master->CreateInstance(&database_, true);
    ASSERT_NE(instance, nullptr);
    ASSERT_EQ(instance->PlaceAtWorldPosition(C3dVector(10, 2, 0), false, false), kNoErr);

    SRay atInstance = InstanceDown(10.5, 0.5, 1, -1);
    ASSERT_TRUE(instance->IntersectNearest(atInstance));
    EXPECT_EQ(atInstance.hitObject, instance);
    EXPECT_DOUBLE_EQ(atInstance.hitDistance, 3.0);
    EXPECT_NEAR(atInstance.hit.worldPoint.x, 10.5, 1e-12);
    EXPECT_EQ(master->CurrentInstance(-1), nullptr);
    SRay atMaster = InstanceDown(0.5, 0.5, 2, -1);
    EXPECT_FALSE(instance->IntersectNearest(atMaster)) << "the instance is not where its master is";
    SRay masterRay = InstanceDown(0.5, 0.5, 3, -1);
    ASSERT_TRUE(master->IntersectNearest(masterRay));
    EXPECT_EQ(masterRay.hitObject, master);
    EXPECT_DOUBLE_EQ(masterRay.hitDistance, 5.0);

    // Bounds where it stands (the master's cache box, widened by its 1 %, once it has one).
    EXPECT_NEAR(instance->WorldBounds().min.x, 9.0, 0.05);
    EXPECT_NEAR(instance->WorldBounds().max.y, 2.0, 0.05);

    C3dObject::SetObjectFlags(C3dObject::kShownAsBox, instance, true);
    C3dDraw view;
    EXPECT_FALSE(instance->DrawWireframe(view, 16, false, false));
}

// Two render threads trace two instances of one master at the same time, over and over: each
// sees its own instance's placement.
TEST_F(InstanceTest, TwoThreadsTracingTwoInstancesEachSeeTheirOwn)
{
    C3dTriangleMesh* master = NewFloorMesh();
    C3dObject* left = master->CreateInstance(&database_, true);
    C3dObject* right = master->CreateInstance(&database_, true);
    ASSERT_TRUE(left && right);
    ASSERT_EQ(left->PlaceAtWorldPosition(C3dVector(-20, 1, 0), false, false), kNoErr);
    ASSERT_EQ(right->PlaceAtWorldPosition(C3dVector(20, 3, 0), false, false), kNoErr);
    // The matrices are filled before the threads read them.
    (void)left->GetInverseWorldMatrix();
    (void)right->GetInverseWorldMatrix();
    (void)master->GetInverseWorldMatrix();

    auto trace = [](C3dObject* instance, double x, double distance, int32_t thread, int* wrong) {
        for (uint32_t i = 0; i < 2000; ++i) {
            SRay ray = InstanceDown(x + 0.5 * std::sin(double(i)), 0.3, 100 + i, thread);
            if (!instance->IntersectNearestMT(ray) || ray.hitObject != instance || ray.hitDistance != distance)
                ++*wrong;
        }
    };
    int wrongLeft = 0, wrongRight = 0;
    std::thread a(trace, left, -20.0, 4.0, 1, &wrongLeft);
    std::thread b(trace, right, 20.0, 2.0, 2, &wrongRight);
    a.join();
    b.join();
    EXPECT_EQ(wrongLeft, 0);
    EXPECT_EQ(wrongRight, 0);
}
