/*
 * Drives a manipulation over a table of objects and their start matrices and checks which objects
 * it reaches, what result it returns and who is told of the change. CManipulationStepX stands for
 * the concrete edit and logs its visits, while CManipulationNotedObject logs the notices, so that
 * the two lists can be compared. ManipulationAdd must fill the table before a pass, because each
 * step is worked out from the matrix stored there and not from the object's present one.
 */
#include "quarn/edit/Manipulation.h"

#include <gtest/gtest.h>

#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ManipulationTest : public PooledTest {};

// An object that records the change notices it receives.
class CManipulationNotedObject : public CTestObject {
public:
    int32_t NotifyChanged(uint32_t serial, uint32_t what) override
    {
        // Logged before the base class runs, and the base result is handed on unchanged, so
        // recording does not alter the outcome.
        notices.push_back({serial, what});
        return CTestObject::NotifyChanged(serial, what);
    }
    std::vector<std::pair<uint32_t, uint32_t>> notices;
};

// Moves each object 1 along X; fails with `failWith` on the object `failOn`.
class CManipulationStepX : public CManipulation {
public:
    int32_t ApplyToObject(C3dObject* object, SOrigObjInfo* entry) override
    {
        visited.push_back(object);
        // The visit is already logged here but the matrix is untouched, so a failing object shows
        // up in visited without having moved.
        if (object == failOn)
            return failWith;
        // A start of 0 gives 1.0 on every pass; adding to the current value would give 2.0 on the
        // second.
        object->GetTransform().mainMatrix.m[3][0] = entry->startMatrix.m[3][0] + 1.0;
        return 0;
    }
    std::vector<C3dObject*> visited;
    C3dObject* failOn = nullptr;
    int32_t failWith = 0;
};

void ManipulationAdd(CDynTable<SOrigObjInfo>& table, C3dObject* object)
{
    SOrigObjInfo info;
    info.startMatrix = object->GetTransform().mainMatrix;
    info.object = object;
    ASSERT_TRUE(table.Grow(info, 1));
}

} // namespace

TEST_F(ManipulationTest, NoTableAndEmptyTable)
{
    CManipulationStepX step;
    EXPECT_EQ(step.ApplyToAll(false), 6);
    EXPECT_EQ(step.ApplyToCurrent(), 6);
    CDynTable<SOrigObjInfo> empty;
    step.table = &empty;
    EXPECT_EQ(step.ApplyToAll(false), 0);
    EXPECT_EQ(step.ApplyToCurrent(), 6) << "index 0 lies outside an empty table";
}

TEST_F(ManipulationTest, LockedObjectsAndCamerasAreSkippedTheRestNotified)
{
    CManipulationNotedObject a, locked, b;
    C3dCamera camera;
    C3dObject::SetObjectFlags(C3dObject::kLockBit, &locked, true);
    auto* material = new C3dMaterial;  // the object's reference frees it
    // Cleared so that a 1 after the pass shows that the change also reached the material.
    material->SetPreviewStale(0);
    a.SetMaterial(material);
    CDynTable<SOrigObjInfo> table;
    for (C3dObject* o : std::initializer_list<C3dObject*>{&a, &locked, &camera, &b}) {
        o->SetPreviewStale(0);
        ManipulationAdd(table, o);
    }
    CManipulationStepX step;
    step.table = &table;

    ASSERT_EQ(step.ApplyToAll(true), 0);
    EXPECT_EQ(step.visited, (std::vector<C3dObject*>{&a, &b}));
    // The index runs over skipped entries too: four entries leave it at 4, one past the last,
    // although two were applied.
    EXPECT_EQ(step.currentIndex, 4);
    EXPECT_EQ(a.GetTransform().mainMatrix.m[3][0], 1.0);
    EXPECT_EQ(locked.GetTransform().mainMatrix.m[3][0], 0.0);
    EXPECT_EQ(locked.PreviewStale(), 0);
    EXPECT_TRUE(locked.notices.empty());
    EXPECT_EQ(a.PreviewStale(), 1);
    EXPECT_EQ(material->PreviewStale(), 1);
    ASSERT_EQ(a.notices.size(), 1u);
    ASSERT_EQ(b.notices.size(), 1u);
    EXPECT_EQ(a.notices[0].second, 6u);
    EXPECT_GT(b.notices[0].first, a.notices[0].first) << "each application takes a fresh serial";

    step.visited.clear();
    ASSERT_EQ(step.ApplyToAll(false), 0);
    EXPECT_EQ(step.visited, (std::vector<C3dObject*>{&a, &camera, &b}));
    EXPECT_EQ(a.GetTransform().mainMatrix.m[3][0], 1.0) << "steps are computed from the start";
}

TEST_F(ManipulationTest, AFailureEndsThePassUnnotified)
{
    CManipulationNotedObject a, b, c;
    CDynTable<SOrigObjInfo> table;
    for (C3dObject* o : {static_cast<C3dObject*>(&a), static_cast<C3dObject*>(&b), static_cast<C3dObject*>(&c)})
        ManipulationAdd(table, o);
    CManipulationStepX step;
    step.table = &table;
    step.failOn = &b;
    step.failWith = 1;
    EXPECT_EQ(step.ApplyToAll(false), 1);
    // A failure leaves the index on the failing entry, 1 for b, so ApplyToCurrent below tries b
    // again and returns the same 1.
    EXPECT_EQ(step.currentIndex, 1);
    EXPECT_EQ(a.notices.size(), 1u);
    EXPECT_TRUE(b.notices.empty());
    EXPECT_TRUE(c.notices.empty());
    EXPECT_EQ(step.ApplyToCurrent(), 1);
    step.currentIndex = 2;
    EXPECT_EQ(step.ApplyToCurrent(), 0);
    EXPECT_TRUE(c.notices.empty()) << "ApplyToCurrent leaves the notice to its caller";
}

TEST_F(ManipulationTest, AnOwnedTableIsDestroyedWithTheManipulation)
{
    auto* step = new CManipulationStepX;
    step->table = new CDynTable<SOrigObjInfo>;
    EXPECT_EQ(step->SetOwnsTable(0, 0), 0);
    delete step;  // the sanitizer reports a leak if the table stays
}
