/*
 * Checks how a painted object is seated on the point it was painted at, and how the painted
 * objects are taken out of the scene and put back. The placement test reads the result from world
 * bounds and the world matrix, so it covers position, stretch and direction together. The undo
 * test passes one state through a remove step and then a restore step; the restore relies on what
 * the remove left in the second database.
 */
#include "quarn/edit/PaintedObjects.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/tests/DocumentFixture.h"

namespace {

class PaintedObjectsTest : public SceneDocumentTest {
protected:
    void TearDown() override
    {
        // Goes before the base teardown, so the database of removed objects is destroyed ahead of
        // whatever the base fixture tears down.
        removed_.reset();
        SceneDocumentTest::TearDown();
    }
    // A sphere stretched to 2 x 4 x 2, so that its up axis shows.
    C3dSphere* AddTallSphere()
    {
        auto* sphere = NewValidEntity<C3dSphere>();
        EXPECT_EQ(doc_->Database()->Add(sphere), kNoErr);
        sphere->FitObjectToBox(C3dVector(2, 4, 2));
        return sphere;
    }

    // Stays null in a test that removes nothing; resetting it is then harmless.
    std::unique_ptr<C3dBaseSys> removed_;
};

TEST_F(PaintedObjectsTest, AnObjectStandsOnItsHitPointUprightOrAlongTheNormal)
{
    // Half the height is 2, so the wall case gives x = 10 + 2 = 12. The last normal has length 3
    // but still moves the centre by 2, from z = 5 to 3: only its direction counts.
    struct {
        C3dVector normal;
        uint32_t options;
        C3dVector centre;  // hit point (10, 0, 5) plus half the height along the up direction
        C3dVector upAxis;
    } cases[] = {
        {{1, 0, 0}, SPaintRecord::kAlignToNormal, {12, 0, 5}, {1, 0, 0}},  // a wall
        {{1, 0, 0}, 0, {10, 2, 5}, {0, 1, 0}},                            // upright whatever the normal
        {{0, 0, -3}, SPaintRecord::kAlignToNormal, {10, 0, 3}, {0, 0, -1}},
    };
    const C3dVector hit(10, 0, 5);
    for (const auto& c : cases) {
        C3dSphere* sphere = AddTallSphere();
        SPaintRecord record;
        // The record keeps a pointer, so the point must outlive the call.
        record.hitPoint = &hit;
        record.normal = c.normal;
        record.object = sphere;
        record.options = c.options;
        PlacePaintedObject(record, 0.0);

        const SBoundingBox& box = sphere->WorldBounds();
        const C3dVector centre = GetBoxCenter(box);
        EXPECT_NEAR(centre.x, c.centre.x, 1e-6) << c.normal.x << c.normal.z;
        EXPECT_NEAR(centre.y, c.centre.y, 1e-6);
        EXPECT_NEAR(centre.z, c.centre.z, 1e-6);
        // The 4-unit axis now lies along the up direction.
        const C3dVector extent(box.max.x - box.min.x, box.max.y - box.min.y, box.max.z - box.min.z);
        // Gives 4 along the up axis and 2 along the others; the absolute value covers an up axis
        // pointing to negative z.
        EXPECT_NEAR(extent.x, 2.0 + 2.0 * std::fabs(c.upAxis.x), 1e-6);
        EXPECT_NEAR(extent.y, 2.0 + 2.0 * std::fabs(c.upAxis.y), 1e-6);
        EXPECT_NEAR(extent.z, 2.0 + 2.0 * std::fabs(c.upAxis.z), 1e-6);
        const C34Matrix& world = sphere->GetWorldMatrix();
        // Row 1 is the object's own y axis in world space; normalizing removes the stretch from
        // it.
        C3dVector up(world.m[1][0], world.m[1][1], world.m[1][2]);
        up.Normalize();
        EXPECT_NEAR(up.x, c.upAxis.x, 1e-6);
        EXPECT_NEAR(up.y, c.upAxis.y, 1e-6);
        EXPECT_NEAR(up.z, c.upAxis.z, 1e-6);
    }
}

TEST_F(PaintedObjectsTest, TwoUndoStepsLeaveTheSceneAsItWas)
{
    removed_ = std::make_unique<C3dBaseSys>();
    C3dSphere* before = AddTallSphere();
    C3dSphere* first = AddTallSphere();
    C3dSphere* second = AddTallSphere();
    // The painted child comes before its painted parent in the table: the emptied parent is
    // one of the painted objects and goes with them, not deleted on its own.
    ASSERT_EQ(first->AddChild(second), kNoErr);
    ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
    // Counted after the setup, so the checks hold whatever else the database contains.
    const uint32_t count = doc_->Database()->Count();

    SPaintingState state;
    state.document = doc_.get();
    state.objects = {before, second, first};
    // The first entry, before, is kept; removal takes the entries from index 1 on, here second and
    // first.
    state.keptCount = 1;
    state.removed = removed_.get();
    int after = 0;
    SLabUndoRecord record;
    record.state = &state;
    record.afterStep = [&after] { ++after; };

    ASSERT_EQ(LabUndoStep(record, kLabRemove), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), count - 2);
    EXPECT_EQ(removed_->Count(), 2u);
    EXPECT_EQ(state.objects, (std::vector<C3dObject*>{before}));
    EXPECT_EQ(second->Parent(), nullptr);
    EXPECT_EQ(first->CountChildren(true), 0u);

    ASSERT_EQ(LabUndoStep(record, kLabRestore), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), count);
    EXPECT_EQ(removed_->Count(), 0u);
    EXPECT_EQ(state.objects.size(), 3u);
    // The callback ran once for each of the two steps.
    EXPECT_EQ(after, 2);
}

} // namespace
