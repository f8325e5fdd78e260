/*
 * Exercises undo and redo of placement, boolean attribute and object attribute edits. An action is
 * filled with AddObject or RegisterObject, the edit is made, and the action is either driven
 * directly or posted to an undo manager that drives it. For placements and boolean flags, Undo
 * exchanges the recorded state with the present one, so the same record then serves Redo. The
 * document fixture runs a series of moves to check that posting packs objects sharing one step,
 * keeps full records for the rest and still restores each placement bit for bit. A fake editor
 * logs what the attribute action asks of it.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/edit/MatrixAction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>


#include "quarn/anim/Timeline.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class MatrixActionTest : public PooledTest {};

// Channel 2 holds the position keys here; the result is null when the object has no such timeline
// or it is of another type.
w3dLocationTimeline* MatrixActionTestKeys(C3dObject& o)
{
    return dynamic_cast<w3dLocationTimeline*>(o.Timelines().Timeline(2));
}

// Position keys at times 0, 1, ... with x = the given values.
void MatrixActionTestKeyObject(C3dObject& o, std::initializer_list<double> xs)
{
    double t = 0.0;
    for (double x : xs) {
        uint8_t changed = 0;
        ASSERT_EQ(o.SetKeyAtTime(&t, &changed, 2), 0);
        w3dLocationTimeline* keys = MatrixActionTestKeys(o);
        ASSERT_NE(keys, nullptr);
        // The new key is taken to be the last one, which holds because the times rise; inserting
        // an earlier time would overwrite the wrong key.
        keys->KeyAt(int32_t(keys->KeyCount() - 1))->value.position.x = x;
        t += 1.0;
    }
}

} // namespace

TEST_F(MatrixActionTest, UndoAndRedoExchangePlacementPathParameterAndCameraAngles)
{
    CTestObject box;
    C3dCamera camera;
    box.SetPathParameter(0.25f);
    camera.pitch = 0.1;
    camera.yaw = 0.2;
    camera.roll = 0.3;
    // Brings the matrix into line with the three angles, so the origin copied next is the one undo
    // has to reproduce.
    camera.UpdateOrientation();
    const C34Matrix cameraOrigin = camera.GetTransform().originMatrix;

    CMatrixAction action(nullptr);
    ASSERT_EQ(action.AddObject(&box, false), 0);
    ASSERT_EQ(action.AddObject(&camera, false), 0);
    // Null is refused with 1 and leaves no record, hence the count of 2 below.
    EXPECT_EQ(action.AddObject(nullptr, false), 1);
    ASSERT_EQ(action.Count(), 2u);
    EXPECT_EQ(action.Record(0).hasPositionKeys, 0);
    EXPECT_EQ(action.Record(0).positionKeys, nullptr);

    // The edit.
    box.GetTransform().mainMatrix.m[3][1] = 7.0;
    box.GetTransform().originMatrix.m[3][2] = -2.0;
    box.SetPathParameter(0.75f);
    camera.pitch = 0.5;
    camera.yaw = 1.0;
    camera.roll = 0.9;
    camera.UpdateOrientation();

    ASSERT_EQ(action.Undo(), 0);
    EXPECT_EQ(box.GetTransform().mainMatrix.m[3][1], 0.0);
    EXPECT_EQ(box.GetTransform().originMatrix.m[3][2], 0.0);
    EXPECT_EQ(box.PathParameter(), 0.25f);
    EXPECT_EQ(camera.pitch, 0.1);
    EXPECT_EQ(camera.yaw, 0.2);
    EXPECT_EQ(camera.roll, 0.3);
    // Rotation is compared with a tolerance because it is rebuilt from the angles; the angles
    // themselves must come back exactly.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(camera.GetTransform().originMatrix.m[r][c], cameraOrigin.m[r][c], 1e-12);
    EXPECT_TRUE(box.Flags() & C3dObject::kFrameBoundsStale);

    ASSERT_EQ(action.Redo(), 0);
    EXPECT_EQ(box.GetTransform().mainMatrix.m[3][1], 7.0);
    EXPECT_EQ(box.PathParameter(), 0.75f);
    EXPECT_EQ(camera.yaw, 1.0);
    EXPECT_EQ(camera.roll, 0.9);
}

TEST_F(MatrixActionTest, TrajectoryGrabsPutEveryPositionKeyBack)
{
    CTestObject moved;
    MatrixActionTestKeyObject(moved, {1.0, 2.0, 3.0});
    CMatrixAction action(nullptr);
    CTestObject keyedOnly;  // keys, but moved by its placement only
    MatrixActionTestKeyObject(keyedOnly, {5.0});
    // Has to be set before AddObject, which looks at it to decide whether the position keys are
    // copied into the record.
    moved.SetMovedWithTrajectory(true);
    ASSERT_EQ(action.AddObject(&moved, false), 0);
    ASSERT_EQ(action.AddObject(&keyedOnly, false), 0);
    ASSERT_EQ(action.Record(0).hasPositionKeys, 1);
    ASSERT_EQ(action.Record(0).positionKeys->Used(), 3u);
    EXPECT_EQ(action.Record(1).hasPositionKeys, 0);
    EXPECT_EQ(action.Record(1).positionKeys, nullptr);

    w3dLocationTimeline* keys = MatrixActionTestKeys(moved);
    for (uint32_t k = 0; k < 3; ++k)
        keys->KeyAt(int32_t(k))->value.position.x += 10.0;
    // The keys stand at 11, 12 and 13 now; undo trades them for 1, 2 and 3, and redo brings the 12
    // back.
    ASSERT_EQ(action.Undo(), 0);
    EXPECT_EQ(keys->KeyAt(0)->value.position.x, 1.0);
    EXPECT_EQ(keys->KeyAt(2)->value.position.x, 3.0);
    ASSERT_EQ(action.Redo(), 0);
    EXPECT_EQ(keys->KeyAt(1)->value.position.x, 12.0);
}

TEST_F(MatrixActionTest, KeysAddedAfterTheRecordingDoNotTakeTheSwapPastTheTable)
{
    CTestObject moved;
    MatrixActionTestKeyObject(moved, {1.0, 2.0});
    CMatrixAction action(nullptr);
    moved.SetMovedWithTrajectory(true);
    ASSERT_EQ(action.AddObject(&moved, false), 0);
    // Keys added since: the present timeline has more keys than were recorded.
    double t = 5.0;
    uint8_t changed = 0;
    ASSERT_EQ(moved.SetKeyAtTime(&t, &changed, 2), 0);
    t = 6.0;
    ASSERT_EQ(moved.SetKeyAtTime(&t, &changed, 2), 0);
    w3dLocationTimeline* keys = MatrixActionTestKeys(moved);
    // Two keys were recorded and four exist, so the exchange may cover only the first two: key 0
    // returns from 9 to 1 and key 3 stays at 40.
    ASSERT_EQ(keys->KeyCount(), 4u);
    keys->KeyAt(3)->value.position.x = 40.0;
    keys->KeyAt(0)->value.position.x = 9.0;

    ASSERT_EQ(action.Undo(), 0);  // the sanitizer reports a read past the table
    EXPECT_EQ(keys->KeyAt(0)->value.position.x, 1.0);
    EXPECT_EQ(keys->KeyAt(3)->value.position.x, 40.0) << "a key added later keeps its value";
}

TEST_F(MatrixActionTest, WithChildrenRecordsTheUnselectedChildren)
{
    // Declared before the action, so the action is destroyed first, while the objects it points to
    // still exist.
    C3dBaseSys database;  // owns the three objects
    auto* parent = new CTestObject("grou");
    auto* kept = new CTestObject;
    auto* selected = new CTestObject;
    ASSERT_EQ(parent->AddChild(kept), 0);
    ASSERT_EQ(parent->AddChild(selected), 0);
    for (C3dObject* o : {static_cast<C3dObject*>(parent), static_cast<C3dObject*>(kept),
                         static_cast<C3dObject*>(selected)})
        ASSERT_EQ(database.Add(o), 0);
    // A selected child is left out of its parent's recording, so the parent and kept make up the
    // two records.
    C3dObject::SetObjectFlags(C3dObject::kSelected, selected, true);
    CMatrixAction action(nullptr);
    ASSERT_EQ(action.AddObject(parent, true), 0);
    ASSERT_EQ(action.Count(), 2u);
    EXPECT_EQ(action.Record(1).object, kept);
}

TEST_F(MatrixActionTest, BooleanModeKeysSwapOnlyTheirBits)
{
    CTestObject object;
    C3dObject::SetAttributeFlag(0x8 | 0x1000, &object, true);  // positive, plus another bit
    CBoolAttributesAction action(nullptr);
    ASSERT_EQ(action.AddObject(&object), 0);
    EXPECT_EQ(action.AddObject(nullptr), 1);
    // N pressed.
    C3dObject::SetAttributeFlag(0x38, &object, false);
    C3dObject::SetAttributeFlag(0x10, &object, true);

    ASSERT_EQ(action.Undo(), 0);
    EXPECT_EQ(object.AttributeFlags() & 0x38, 0x8u);
    EXPECT_TRUE(object.AttributeFlags() & 0x1000);
    ASSERT_EQ(action.Redo(), 0);
    EXPECT_EQ(object.AttributeFlags() & 0x38, 0x10u);
    EXPECT_TRUE(object.AttributeFlags() & 0x1000);

    CNOPAction nop(nullptr);
    EXPECT_EQ(nop.Undo(), 0);
    EXPECT_EQ(nop.Redo(), 0);
    EXPECT_EQ(object.AttributeFlags() & 0x38, 0x10u);
}

namespace {

// The editor seam: records what it is asked to apply.
class CMatrixActionFakeEditor : public IObjectAttributesEditor {
public:
    uint32_t ChangeMask() const override { return mask; }
    void SetChangeMask(uint32_t m) override { mask = m; }
    int32_t ApplyGeometryPlacement(C3dObject*, const SAttrValues&) override { return 0; }
    int32_t ApplyToObject(const CWorldKeyTable* placements, const SAttrValues& values, C3dObject* object,
                          bool) override
    {
        // A null table is logged as 99 to tell it from an empty one, and the mask is copied at
        // this moment because the action may put the editor's own mask back afterwards.
        applied.push_back({object, values, placements ? placements->size() : 99u, mask});
        return failWith;
    }
    struct Applied {
        C3dObject* object;
        SAttrValues values;
        size_t placements;
        uint32_t maskSeen;
    };
    std::vector<Applied> applied;
    uint32_t mask = 0x200;
    int32_t failWith = 0;
};

int32_t MatrixActionFakeCapture(C3dObject*, CWorldKeyTable& table)
{
    // Two entries make the captured table recognisable when its size turns up in the editor's log.
    table.resize(2);
    return 0;
}

SAttrValues MatrixActionTestValues(double x)
{
    // Lengths are in display units, 10.24 to one scene unit, and angles in degrees; the action
    // converts both before it calls the editor.
    SAttrValues v;
    v.origin.Set(x, 0, 0);
    v.rotation.Set(180.0, 0, 0);
    return v;
}

} // namespace

TEST_F(MatrixActionTest, AttributesActionReplaysEachObjectsOwnValues)
{
    CTestObject a, b;
    CMatrixActionFakeEditor editor;
    CUndoManager ring;
    auto* action = new CAttributesAction(nullptr, &editor, MatrixActionFakeCapture);
    ASSERT_EQ(action->RegisterObject(&a, MatrixActionTestValues(10.24)), 0);
    ASSERT_EQ(action->RegisterObject(&b, MatrixActionTestValues(20.48)), 0);
    ASSERT_NE(action->FindPlacements(&a), nullptr);
    EXPECT_EQ(action->FindPlacements(&a)->size(), 2u);
    EXPECT_EQ(action->FindPlacements(nullptr), nullptr);
    // Index 2 is one past the two registered objects and is refused.
    EXPECT_EQ(action->SetAfterValues(2, SAttrValues()), 6);
    // Only a gets after values. b keeps none, which is what later makes Redo return 6 after
    // applying a alone.
    ASSERT_EQ(action->SetAfterValues(0, MatrixActionTestValues(102.4)), 0);
    action->changeMask = 0x1;
    ASSERT_EQ(ring.PostAction(action), 0);

    ASSERT_EQ(ring.Undo(), 0);
    ASSERT_EQ(editor.applied.size(), 2u);
    EXPECT_EQ(editor.applied[0].object, &a);
    EXPECT_DOUBLE_EQ(editor.applied[0].values.origin.x, 1.0);  // display units to scene units
    EXPECT_DOUBLE_EQ(editor.applied[1].values.origin.x, 2.0);
    EXPECT_NEAR(editor.applied[0].values.rotation.x, 3.141592653589793, 1e-12);
    EXPECT_EQ(editor.applied[0].placements, 2u);
    EXPECT_EQ(editor.applied[0].maskSeen, 0x400u) << "coordinate mode 1";
    EXPECT_EQ(action->undone, 1);

    // Redo: the after values under the action's change mask; b has none, so it stops there.
    editor.applied.clear();
    editor.mask = 0x77;
    EXPECT_EQ(ring.Redo(), 6);
    ASSERT_EQ(editor.applied.size(), 1u);
    EXPECT_DOUBLE_EQ(editor.applied[0].values.origin.x, 10.0);
    // The action's change mask 0x1 joined with the 0x400 seen during undo gives 0x401; the
    // editor's own 0x77 plays no part.
    EXPECT_EQ(editor.applied[0].maskSeen, 0x401u);
    EXPECT_EQ(editor.mask, 0x77u) << "the editor's own mask comes back";
    EXPECT_EQ(action->undone, 0) << "the ring marks it either way";
}

namespace {

// An object's placement as the matrix action restores it, compared byte for byte.
struct SMatrixActionPlacement {
    C34Matrix origin;
    C34Matrix main;
    float pathParameter;
    bool operator==(const SMatrixActionPlacement& o) const
    {
        // Bytes are compared because == would take -0.0 and +0.0 as equal; going member by member
        // keeps any padding out of the comparison.
        return std::memcmp(&origin, &o.origin, sizeof origin) == 0 && std::memcmp(&main, &o.main, sizeof main) == 0 &&
               std::memcmp(&pathParameter, &o.pathParameter, sizeof pathParameter) == 0;
    }
};

class MatrixActionDocumentTest : public SceneDocumentTest {
protected:
    C3dObject* AddAt(double x)
    {
        auto* o = new CTestObject;
        // EXPECT is used since a fatal ASSERT needs a function returning void.
        EXPECT_EQ(doc_->Database()->Add(o), 0);
        EXPECT_EQ(o->PlaceAtWorldPosition(C3dVector(x, 1.0, -2.0), false, false), 0);
        objects_.push_back(o);
        return o;
    }
    std::vector<SMatrixActionPlacement> Placements() const
    {
        std::vector<SMatrixActionPlacement> all;
        for (C3dObject* o : objects_)
            all.push_back({o->GetTransform().originMatrix, o->GetTransform().mainMatrix, o->PathParameter()});
        return all;
    }
    // One drag as the handles make it: record every object, move, capture channels, post.
    CMatrixAction* Move(double dx, C3dObject* turned)
    {
        auto* action = new CMatrixAction(doc_.get());
        // Recording has to precede the move, as AddObject copies the placement it finds, and
        // changed channels can be captured only after it.
        for (C3dObject* o : objects_)
            EXPECT_EQ(action->AddObject(o, false), 0);
        // The turned object changes a rotation element instead of its position, which no common
        // offset can express.
        for (C3dObject* o : objects_)
            if (o == turned)
                o->GetTransform().mainMatrix.m[0][1] += 0.25;
            else
                EXPECT_EQ(o->OffsetPosition(C3dVector(dx, 0, 0), false, false), 0);
        EXPECT_EQ(action->CaptureChangedChannels(), 0);
        EXPECT_EQ(doc_->UndoManager().PostAction(action), 0);
        return action;
    }

    std::vector<C3dObject*> objects_;
};

} // namespace

TEST_F(MatrixActionDocumentTest, SixteenPackedMovesUndoAndRedoBitForBit)
{
    AddAt(0.0);
    C3dObject* inexact = AddAt(0.3);       // 0.3 + 0.1 - 0.1 is not 0.3
    C3dObject* negativeZero = AddAt(-0.0);  // -0 + 0.1 - 0.1 is +0
    AddAt(1e17);                             // the step vanishes both ways
    AddAt(2.2);
    C3dObject* turned = AddAt(5.0);
    for (int i = 0; i < 20; ++i)
        AddAt(10.0 + 0.25 * i);  // each carries the first step both ways

    const double steps[16] = {0.1, 0.5, 1e-3, 0.1, -7.25, 0.1, 3.0, 1e-9, 0.1, 0.5, 0.1, 0.1, 2.5, 0.1, 1e5, 0.1};
    // states[k] is the placement before move k and states[k + 1] the one after it, so sixteen
    // moves give seventeen states.
    std::vector<std::vector<SMatrixActionPlacement>> states{Placements()};
    std::vector<CMatrixAction*> actions;
    for (double step : steps) {
        actions.push_back(Move(step, turned));
        states.push_back(Placements());
    }

    // Packed: the first move keeps full records only for the objects the step cannot carry.
    const CMatrixAction& first = *actions[0];
    ASSERT_NE(first.SharedObjects(), nullptr);
    EXPECT_EQ(first.Count(), objects_.size());
    // Of the 26 objects 23 follow the shared step. Record now counts through the full records
    // only, so index 0 is inexact although it was added second.
    ASSERT_EQ(first.FullRecordCount(), 3u);
    EXPECT_EQ(first.Record(0).object, inexact);
    EXPECT_EQ(first.Record(1).object, negativeZero);
    EXPECT_EQ(first.Record(2).object, turned);
    for (const CMatrixAction* a : actions)
        EXPECT_EQ(a->SharedObjects(), first.SharedObjects()) << "one object table for the sixteen moves";

    CUndoManager& ring = doc_->UndoManager();
    for (int k = 15; k >= 0; --k) {
        ASSERT_EQ(ring.Undo(), 0);
        EXPECT_TRUE(Placements() == states[size_t(k)]) << "after undoing move " << k;
    }
    // Sixteen undos use up the history, so the redo loop starts from the scene as it was in
    // states[0].
    EXPECT_FALSE(ring.CanUndo());
    for (int k = 1; k <= 16; ++k) {
        ASSERT_EQ(ring.Redo(), 0);
        EXPECT_TRUE(Placements() == states[size_t(k)]) << "after redoing move " << k;
    }
    // Six undos lead from state 16 to state 10, and one redo to 11, checking a change of direction
    // in the middle of the history.
    for (int k = 15; k >= 10; --k)
        ASSERT_EQ(ring.Undo(), 0);
    EXPECT_TRUE(Placements() == states[10]);
    ASSERT_EQ(ring.Redo(), 0);
    EXPECT_TRUE(Placements() == states[11]);
}

TEST_F(MatrixActionTest, ObjectsThatCouldBeMovedElsewhereKeepFullRecords)
{
    CTestObject keyed, follower, tracker, target;
    C3dCamera camera;
    double t = 0.0;
    uint8_t changed = 0;
    ASSERT_EQ(keyed.SetKeyAtTime(&t, &changed, 2), 0);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, &follower, true);
    ASSERT_EQ(tracker.SetTrackTarget(&target), 0);
    struct SCase {
        const char* why;
        C3dObject* object;
    };
    // Each case pairs an ordinary object with one that must keep its full record, so a single
    // action has to hold both forms and undo both correctly.
    for (const SCase c : {SCase{"keys", &keyed}, SCase{"follows a path", &follower}, SCase{"tracks", &tracker},
                          SCase{"a camera", &camera}}) {
        CTestObject plain;
        CUndoManager ring;
        auto* action = new CMatrixAction(nullptr);
        ASSERT_EQ(action->AddObject(&plain, false), 0);
        ASSERT_EQ(action->AddObject(c.object, false), 0);
        const SMatrixActionPlacement before{c.object->GetTransform().originMatrix,
                                            c.object->GetTransform().mainMatrix, c.object->PathParameter()};
        for (C3dObject* o : {static_cast<C3dObject*>(&plain), c.object})
            o->GetTransform().mainMatrix.m[3][0] += 0.5;
        ASSERT_EQ(ring.PostAction(action), 0);
        ASSERT_NE(action->SharedObjects(), nullptr) << c.why;
        ASSERT_EQ(action->FullRecordCount(), 1u) << c.why;
        EXPECT_EQ(action->Record(0).object, c.object) << c.why;
        EXPECT_EQ(action->AddObject(&plain, false), 1) << "a posted action takes no more objects";
        ASSERT_EQ(ring.Undo(), 0);
        EXPECT_EQ(plain.GetTransform().mainMatrix.m[3][0], 0.0) << c.why;
        // A reference, so it shows the matrix as undo left it, while before holds a copy made
        // ahead of the edit.
        const C34Matrix& now = c.object->GetTransform().mainMatrix;
        EXPECT_EQ(std::memcmp(now.m[3], before.main.m[3], sizeof now.m[3]), 0) << c.why;
        if (c.object != &camera) {  // a camera's turn is rebuilt from its angles
            EXPECT_TRUE(before == (SMatrixActionPlacement{c.object->GetTransform().originMatrix, now,
                                                          c.object->PathParameter()}))
                << c.why;
        }
        ASSERT_EQ(ring.ClearHistory(), 0);
    }

    // Nothing that can share a step: the action stays as it was filled.
    CUndoManager ring;
    auto* action = new CMatrixAction(nullptr);
    ASSERT_EQ(action->AddObject(&keyed, false), 0);
    // The earlier undo left keyed at 0, so the same 0.5 is applied again, this time without a
    // partner that could share it.
    keyed.GetTransform().mainMatrix.m[3][0] += 0.5;
    ASSERT_EQ(ring.PostAction(action), 0);
    EXPECT_EQ(action->SharedObjects(), nullptr);
    EXPECT_EQ(action->FullRecordCount(), 1u);
    ASSERT_EQ(ring.Undo(), 0);
    EXPECT_EQ(keyed.GetTransform().mainMatrix.m[3][0], 0.0);

    // An object recorded twice is exchanged twice: no shared step for it either.
    CTestObject twice;
    auto* again = new CMatrixAction(nullptr);
    ASSERT_EQ(again->AddObject(&twice, false), 0);
    ASSERT_EQ(again->AddObject(&twice, false), 0);
    // Both records hold 0. The first exchange takes the object from 0.5 to 0 and the second trades
    // 0 for 0, whereas a shared step taken off twice would end at -0.5.
    twice.GetTransform().mainMatrix.m[3][0] += 0.5;
    ASSERT_EQ(ring.PostAction(again), 0);
    EXPECT_EQ(again->SharedObjects(), nullptr);
    ASSERT_EQ(ring.Undo(), 0);
    EXPECT_EQ(twice.GetTransform().mainMatrix.m[3][0], 0.0);
}

TEST_F(MatrixActionDocumentTest, OnlyTheMatrixActionTakesTheDocumentToItsTime)
{
    C3dObject* o = AddAt(0.0);
    CMatrixActionFakeEditor editor;
    // The drag is posted at time 1.0 and undone at 3.0, so the record has to carry the time as
    // well as the placement: undo goes to 1.0 and redo returns to 3.0.
    ASSERT_EQ(doc_->SetTime(1.0, false), 0);
    Move(2.0, nullptr);
    auto* attributes = new CAttributesAction(doc_.get(), &editor, MatrixActionFakeCapture);
    ASSERT_EQ(attributes->RegisterObject(o, SAttrValues()), 0);
    // Without after values Redo would return 6, as for any object that has none.
    ASSERT_EQ(attributes->SetAfterValues(0, SAttrValues()), 0);
    ASSERT_EQ(doc_->UndoManager().PostAction(attributes), 0);
    ASSERT_EQ(doc_->SetTime(3.0, false), 0);

    CUndoManager& ring = doc_->UndoManager();
    ASSERT_EQ(ring.Undo(), 0);  // the attributes edit
    EXPECT_EQ(doc_->CurrentKeyTime(), 3.0);
    ASSERT_EQ(ring.Undo(), 0);  // the drag
    EXPECT_EQ(doc_->CurrentKeyTime(), 1.0);
    EXPECT_EQ(o->GetTransform().mainMatrix.m[3][0], 0.0);
    ASSERT_EQ(ring.Redo(), 0);
    EXPECT_EQ(doc_->CurrentKeyTime(), 3.0) << "back at the time of the undo";
    EXPECT_EQ(o->GetTransform().mainMatrix.m[3][0], 2.0);
    ASSERT_EQ(ring.Redo(), 0);
    EXPECT_EQ(doc_->CurrentKeyTime(), 3.0);
}
