#include "quarn/edit/ObjAttrsEditing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quarn/anim/LocationEval.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/tree/3dBlob.h"

namespace {

constexpr double kObjAttrsTestUnit = 10.24;

class ObjAttrsEditingTest : public SceneDocumentTest {
protected:
    void SetUp() override
    {
        SceneDocumentTest::SetUp();
        // The editor's tables come from the pool the application set up.
        editor_ = std::make_unique<CObjAttrsEditing>();
        editor_->document = doc_.get();
    }
    void TearDown() override
    {
        editor_.reset();
        SceneDocumentTest::TearDown();
    }
    // A cube of side 2 at the point (scene units), selected when asked.
    C3dObject* Add(C3dObject* o, const C3dVector& at, bool selected = true)
    {
        EXPECT_EQ(doc_->Database()->Add(o), 0);
        EXPECT_EQ(o->PlaceAtWorldPosition(at, false, false), 0);
        if (selected)
            EXPECT_NE(SelectObject(doc_->Selection(), o, false), 0u);
        return o;
    }
    C3dObject* Cube(const C3dVector& at, bool selected = true) { return Add(new C3dCube, at, selected); }
    static C3dVector WorldSize(C3dObject* o) { return o->GetScaledExtent(); }
    static double FrameX(C3dObject* o) { return o->FrameMatrix().m[3][0]; }
    // Types into a placement quartet (0 origin, 1 offset, 2 rotation, 3 size) as the field does.
    bool Type(int quartet, int axis, double value)
    {
        switch (quartet) {
        case 0: return editor_->TypeOrigin(axis, value, true);
        case 1: return editor_->TypeOffset(axis, value, true);
        case 2: return editor_->TypeRotation(axis, value, true);
        default: return editor_->TypeSize(axis, value, true);
        }
    }
    int32_t Apply() { return editor_->LoadSelection(true); }

    std::unique_ptr<CObjAttrsEditing> editor_;
};

} // namespace

// Two cubes with the same x and different y: x is shown, y is mixed; typing only size z changes
// size z on both and leaves each one's own x, y and place; one undo puts back each one's own.
TEST_F(ObjAttrsEditingTest, TheSelectionShowsWhatItSharesAndTypingOneAxisChangesOnlyThatAxis)
{
    C3dObject* a = Cube(C3dVector(1.0, 2.0, 0.0));
    C3dObject* b = Cube(C3dVector(1.0, 5.0, 0.0));
    b->FitObjectToBox(C3dVector(4.0, 6.0, 2.0));
    const C3dVector sizeA = WorldSize(a), sizeB = WorldSize(b);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    EXPECT_EQ(editor_->geometry.Used(), 2u);
    EXPECT_TRUE(editor_->state.origin.Valid(0));
    EXPECT_NEAR(editor_->state.origin.x, 1.0 * kObjAttrsTestUnit, 1e-9);
    EXPECT_FALSE(editor_->state.origin.Valid(1)) << "the y origins differ";
    EXPECT_TRUE(editor_->state.origin.Valid(2));
    EXPECT_FALSE(editor_->state.size.Valid(0));

    EXPECT_FALSE(Type(3, 2, 5.12));
    EXPECT_TRUE(editor_->changeMask & CObjAttrsEditing::kChangedSize);
    ASSERT_EQ(Apply(), 0);
    for (auto [o, before] : {std::pair{a, sizeA}, {b, sizeB}}) {
        const C3dVector now = WorldSize(o);
        EXPECT_NEAR(now.z, 0.5, 1e-9);
        EXPECT_NEAR(now.x, before.x, 1e-9);
        EXPECT_NEAR(now.y, before.y, 1e-9);
    }
    EXPECT_NEAR(b->FrameMatrix().m[3][1], 5.0, 1e-9);

    ASSERT_EQ(doc_->UndoManager().Undo(), 0);
    EXPECT_NEAR(WorldSize(a).z, sizeA.z, 1e-9);
    EXPECT_NEAR(WorldSize(b).z, sizeB.z, 1e-9);
    EXPECT_NEAR(WorldSize(b).x, 4.0, 1e-9) << "each object gets its own values back";
    ASSERT_EQ(doc_->UndoManager().Redo(), 0);
    EXPECT_NEAR(WorldSize(b).z, 0.5, 1e-9);
}

// The constrain lock couples origin and offset: origin x 4 -> 10 with offset 7 moves the offset
// to 13; with the lock off the offset stays 7 and the origin move is marked.
TEST_F(ObjAttrsEditingTest, TheConstrainLockMovesTheOffsetWithTheOrigin)
{
    struct Case {
        bool lock;
        double offset;
        uint32_t bits;
    };
    for (const Case c : {Case{true, 13.0, 0x1u}, Case{false, 7.0, 0x1u | 0x2u | 0x1000u}}) {
        C3dObject* o = Cube(C3dVector(4.0 / kObjAttrsTestUnit, 0.0, 0.0));
        o->GetTransform().originMatrix.m[3][0] = 3.0 / kObjAttrsTestUnit;
        o->GetTransform().validBits = 0;
        ASSERT_EQ(editor_->LoadSelection(false), 0);
        ASSERT_NEAR(editor_->state.offset.x, 7.0, 1e-9);
        editor_->constrainLock = c.lock ? 1 : 0;
        (void)Type(0, 0, 10.0);
        EXPECT_NEAR(editor_->state.offset.x, c.offset, 1e-9) << c.lock;
        EXPECT_NEAR(editor_->geometry[0]->offset.x, c.offset, 1e-9);
        EXPECT_EQ(editor_->changeMask & 0x1003u, c.bits);
        ASSERT_EQ(Apply(), 0);
        EXPECT_NEAR(FrameX(o), 10.0 / kObjAttrsTestUnit, 1e-9);
        EXPECT_NEAR(o->GetWorldMatrix().m[3][0], c.offset / kObjAttrsTestUnit, 1e-9);
        ClearSelection(doc_->Selection());
    }
}

TEST_F(ObjAttrsEditingTest, OutOfRangeNumbersAreClampedToTheirFieldsLimits)
{
    Cube(C3dVector(0, 0, 0));
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    struct Case {
        int quartet, axis;
        double typed, shown;
        bool clamped;
    };
    for (const Case c : {Case{2, 0, 1000.0, 999.0, true}, Case{2, 1, -999.0, -999.0, false},
                         Case{3, 1, -200000.0, -102400.0, true}, Case{0, 2, 102401.0, 102400.0, true},
                         Case{1, 0, 50.0, 50.0, false}}) {
        double value = c.typed;
        bool clamped = false;
        switch (c.quartet) {
        case 0: clamped = editor_->TypeOrigin(c.axis, value, true); break;
        case 1: clamped = editor_->TypeOffset(c.axis, value, true); break;
        case 2: clamped = editor_->TypeRotation(c.axis, value, true); break;
        default: clamped = editor_->TypeSize(c.axis, value, true); break;
        }
        EXPECT_EQ(clamped, c.clamped) << c.typed;
        EXPECT_EQ(value, c.shown) << c.typed;
    }
}

// A rotation typed where origin and offset differ turns the offset about the origin.
TEST_F(ObjAttrsEditingTest, ARotationTurnsTheOffsetAboutTheOrigin)
{
    C3dObject* o = Cube(C3dVector(0, 0, 0));
    o->GetTransform().originMatrix.m[3][0] = 1.0;
    o->GetTransform().validBits = 0;
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    (void)Type(2, 2, 90.0);
    EXPECT_NEAR(editor_->state.offset.x, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(editor_->state.offset.y), kObjAttrsTestUnit, 1e-6);
    EXPECT_TRUE(editor_->changeMask & CObjAttrsEditing::kChangedRotation);
}

// OK with nothing typed still posts an action; a mixed hidden value leaves the bits alone;
// clearing "locked" also clears attribute 0x2; negative on a blob makes its sign -1.
TEST_F(ObjAttrsEditingTest, ApplyingWritesOnlyWhatIsNotMixed)
{
    C3dObject* a = Cube(C3dVector(0, 0, 0));
    C3dObject* b = Cube(C3dVector(2, 0, 0));
    C3dObject::SetAttributeFlag(0x1, a, true);
    C3dObject::SetObjectFlags(0x2, a, true);
    C3dObject::SetAttributeFlag(0x2, a, true);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    EXPECT_EQ(editor_->state.hidden, SAttrValues::kMixed);
    EXPECT_EQ(editor_->state.locked, SAttrValues::kMixed);
    const CUndoableAction* before = doc_->UndoManager().LastAction();
    ASSERT_EQ(Apply(), 0);
    EXPECT_NE(doc_->UndoManager().LastAction(), before) << "an action even without a change";
    EXPECT_TRUE(a->AttributeFlags() & 0x1);
    EXPECT_FALSE(b->AttributeFlags() & 0x1);

    ASSERT_EQ(editor_->LoadSelection(false), 0);
    editor_->state.locked = 0;
    editor_->state.hidden = 1;
    ASSERT_EQ(Apply(), 0);
    EXPECT_FALSE(a->Flags() & 0x2);
    EXPECT_FALSE(a->AttributeFlags() & 0x2) << "unlocking clears the second lock bit too";
    EXPECT_TRUE(b->AttributeFlags() & 0x1);
    ClearSelection(doc_->Selection());

    auto* blob = static_cast<C3dBlob*>(Add(new C3dBlob, C3dVector(0, 0, 0)));
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    editor_->state.booleanMode = 2;
    ASSERT_EQ(Apply(), 0);
    EXPECT_EQ(blob->Sign(), -1.0);
    EXPECT_TRUE(blob->AttributeFlags() & C3dObject::kNegativeRole);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    editor_->state.booleanMode = 0;
    ASSERT_EQ(Apply(), 0);
    EXPECT_EQ(blob->Sign(), -1.0) << "neutral leaves the sign";
    EXPECT_FALSE(blob->AttributeFlags() & C3dObject::kBooleanRoles);
}

// A name longer than 63 characters (objects hold 255) survives an apply that leaves it alone
// and the undo of a rename.
TEST_F(ObjAttrsEditingTest, ALongNameIsKeptWholeByApplyingAndUndoing)
{
    C3dObject* o = Cube(C3dVector(0, 0, 0));
    const std::string longName(200, 'n');
    o->SetName(longName.c_str());
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    ASSERT_EQ(Apply(), 0);
    EXPECT_EQ(std::string(o->Name()), longName) << "applied unchanged";

    ASSERT_EQ(editor_->LoadSelection(false), 0);
    std::snprintf(editor_->state.name, sizeof editor_->state.name, "%s", "Short");
    editor_->state.nameValid = 1;
    ASSERT_EQ(Apply(), 0);
    EXPECT_STREQ(o->Name(), "Short");
    ASSERT_EQ(doc_->UndoManager().Undo(), 0);
    EXPECT_EQ(std::string(o->Name()), longName) << "undone";
}

// An object leaves a group of two only by being refused: it stays.
TEST_F(ObjAttrsEditingTest, LeavingAGroupOfTwoIsRefusedSilently)
{
    auto* group = new C3dGroup;
    Add(group, C3dVector(0, 0, 0), false);
    C3dObject* a = Cube(C3dVector(0, 0, 0), false);
    C3dObject* b = Cube(C3dVector(1, 0, 0), false);
    ASSERT_EQ(a->LinkToParent(group, false, false), 0);
    ASSERT_EQ(b->LinkToParent(group, false, false), 0);
    EXPECT_NE(SelectObject(doc_->Selection(), a, true), 0u);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    EXPECT_TRUE(editor_->changeMask & CObjAttrsEditing::kHeldByGroup);
    editor_->state.parent = nullptr;
    editor_->state.parentValid = 1;
    EXPECT_EQ(Apply(), 0);
    EXPECT_EQ(a->Parent(), group);
}

// In animation mode a typed position keys channel 2 and drops the path-position timeline.
TEST_F(ObjAttrsEditingTest, InAnimationModeATypedPositionKeysThePositionChannel)
{
    C3dObject* o = Cube(C3dVector(0, 0, 0));
    double t0 = 0.0;
    uint8_t changed = 0;
    // A path-position key from when it followed a path.
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, true);
    ASSERT_EQ(o->CreateChannelTimeline(1), 0);
    ASSERT_EQ(o->SetKeyAtTime(&t0, &changed, 1), 0);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, false);
    ASSERT_TRUE(o->Timelines().HasTimeline(1));
    doc_->SetAutoKey(true);
    ASSERT_EQ(doc_->SetTime(1.0, false), 0);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    (void)Type(0, 0, 20.48);
    ASSERT_EQ(Apply(), 0);
    EXPECT_TRUE(editor_->keysAdded);
    ASSERT_TRUE(o->Timelines().HasTimeline(2));
    EXPECT_TRUE(o->Timelines().Timeline(2)->KeyCount() >= 1u);
    EXPECT_FALSE(o->Timelines().HasTimeline(1)) << "the path-position timeline is deleted";
    doc_->SetAutoKey(false);
}

// In animation mode a path position moved along the path keys the path channel (1) and drops
// the position timeline.
TEST_F(ObjAttrsEditingTest, InAnimationModeATypedPathPositionKeysThePathChannel)
{
    auto* path = new C3dPath;
    ASSERT_EQ(doc_->Database()->Add(path), 0);
    for (double x : {0.0, 5.0, 10.0}) {
        CPathVertex v{C3dVector(x, 0, 0)};
        ASSERT_EQ(path->SetVertex(v, -1), kNoErr);
    }
    C3dObject* o = Cube(C3dVector(0, 0, 0), false);
    ASSERT_EQ(o->LinkToParent(path, true, true), 0);
    ASSERT_NE(SelectObject(doc_->Selection(), o, true), 0u);
    // A position key from before it followed the path.
    double t0 = 0.0;
    uint8_t changed = 0;
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, false);
    ASSERT_EQ(o->CreateChannelTimeline(2), 0);
    ASSERT_EQ(o->SetKeyAtTime(&t0, &changed, 2), 0);
    C3dObject::SetObjectFlags(C3dObject::kFollowPath, o, true);
    ASSERT_TRUE(o->Timelines().HasTimeline(2));
    doc_->SetAutoKey(true);
    ASSERT_EQ(doc_->SetTime(1.0, false), 0);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    ASSERT_EQ(editor_->state.constrainToPath, 1);
    editor_->state.pathPosition = 50.0;
    editor_->MoveAlongPath();
    ASSERT_EQ(Apply(), 0);
    EXPECT_TRUE(editor_->keysAdded);
    ASSERT_TRUE(o->Timelines().HasTimeline(1));
    EXPECT_GE(o->Timelines().Timeline(1)->KeyCount(), 1u);
    EXPECT_FALSE(o->Timelines().HasTimeline(2)) << "the position timeline is deleted";
    doc_->SetAutoKey(false);
}

// Repeat and pendulum need two position keys, circular three.
TEST_F(ObjAttrsEditingTest, LoopModesNeedTheKeysTheyLoopOver)
{
    struct Case {
        uint32_t keys;
        int32_t mode;
        bool allowed;
    };
    for (const Case c : {Case{1, 1, false}, Case{1, 2, false}, Case{2, 2, true}, Case{2, 3, false}, Case{3, 3, true},
                         Case{0, 0, true}}) {
        editor_->maxPositionKeys = c.keys;
        EXPECT_EQ(editor_->LoopModeAllowed(c.mode), c.allowed) << c.keys << " keys, mode " << c.mode;
    }
}

// The geometry placement never scales to nothing: a size of 0 gives 0.0001.
TEST_F(ObjAttrsEditingTest, AGeometrySizeOfZeroGivesTheSmallestScale)
{
    C3dObject* o = Cube(C3dVector(0, 0, 0));
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    editor_->SwitchMode(2);
    EXPECT_EQ(editor_->changeMask & 0xE00u, CObjAttrsEditing::kModeGeometry);
    EXPECT_EQ(editor_->constrainLock, 0) << "the lock is off in mode 2";
    (void)Type(3, 0, 0.0);
    SAttrValues values = editor_->state;
    ASSERT_EQ(editor_->PutEntry(0, values, nullptr), 0);
    CObjAttrsEditing::ApplyGeometryPlacementTo(o, values, true);
    EXPECT_NEAR(o->GetTransform().originMatrix.m[0][0], 0.0001, 1e-12);
    EXPECT_EQ(editor_->PutEntry(3, values, nullptr), 6);
}

// Every entry is applied even when one fails, and the failure is not hidden by the entries
// after it: a parent that would make a cycle for the first cube refuses it (23), the second
// cube is still linked, and the result is 23.
TEST_F(ObjAttrsEditingTest, AFailedEntryIsReportedEvenWhenLaterOnesSucceed)
{
    C3dObject* a = Cube(C3dVector(0, 0, 0));
    C3dObject* b = Cube(C3dVector(3, 0, 0));
    C3dObject* below = Cube(C3dVector(1, 0, 0), false);
    ASSERT_EQ(below->LinkToParent(a, false, false), 0);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    editor_->state.parent = below;
    editor_->state.parentValid = 1;
    EXPECT_EQ(Apply(), 23);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(b->Parent(), below) << "the later entry is applied";
    EXPECT_NE(doc_->UndoManager().LastAction(), nullptr) << "the action is posted";
}

// Aligned to its trajectory, an object with two position keys along x turns its z axis along x
// when the alignment is applied.
TEST_F(ObjAttrsEditingTest, AlignToTrajectoryTurnsTheObjectAlongItsKeys)
{
    C3dObject* o = Cube(C3dVector(0, 0, 0));
    for (double t : {0.0, 1.0}) {
        uint8_t changed = 0;
        ASSERT_EQ(o->SetKeyAtTime(&t, &changed, 2), 0);
        auto* keys = dynamic_cast<w3dLocationTimeline*>(o->Timelines().Timeline(2));
        ASSERT_NE(keys, nullptr);
        keys->KeyAt(int32_t(keys->KeyCount() - 1))->value.position.Set(t * 4.0, 0, 0);
    }
    ASSERT_EQ(doc_->SetTime(0.5, false), 0);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    EXPECT_EQ(editor_->state.align, 0);
    editor_->state.align = 1;
    ASSERT_EQ(Apply(), 0);
    EXPECT_TRUE(o->Flags() & C3dObject::kOrientAlongPath);
    const C34Matrix& m = o->GetTransform().mainMatrix;
    EXPECT_NEAR(std::fabs(m.m[2][0]), 1.0, 1e-6) << "the z axis along the trajectory";
}

// A group and one of its members selected: the member is edited once, read through the group;
// a selected object below an unselected child is found too.
TEST_F(ObjAttrsEditingTest, SelectedObjectsBelowTheFirstAreReadThroughItOnce)
{
    C3dObject* top = Cube(C3dVector(0, 0, 0));
    C3dObject* middle = Cube(C3dVector(1, 0, 0), false);
    C3dObject* member = Cube(C3dVector(2, 0, 0));
    C3dObject* deep = Cube(C3dVector(3, 0, 0));
    ASSERT_EQ(middle->LinkToParent(top, false, false), 0);
    ASSERT_EQ(member->LinkToParent(top, false, false), 0);
    ASSERT_EQ(deep->LinkToParent(middle, false, false), 0);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    ASSERT_EQ(editor_->geometry.Used(), 3u) << "top, member and deep; the unselected middle is not edited";
    std::vector<C3dObject*> read;
    for (uint32_t i = 0; i < editor_->geometry.Used(); ++i)
        read.push_back(editor_->geometry[i]->object);
    EXPECT_EQ(read, (std::vector<C3dObject*>{top, deep, member})) << "in the order of the children";
}

// With the lock off, moving the origin moves the frame; an unselected child stays where it
// stands in the world.
TEST_F(ObjAttrsEditingTest, MovingTheOriginLeavesUnselectedChildrenInPlace)
{
    C3dObject* parent = Cube(C3dVector(0, 0, 0));
    C3dObject* child = Cube(C3dVector(2, 1, 0), false);
    ASSERT_EQ(child->LinkToParent(parent, false, false), 0);
    C3dVector before;
    child->GetWorldPosition(before);
    ASSERT_EQ(editor_->LoadSelection(false), 0);
    editor_->constrainLock = 0;
    (void)Type(0, 0, 10.24);
    EXPECT_TRUE(editor_->changeMask & CObjAttrsEditing::kOriginMoved);
    ASSERT_EQ(Apply(), 0);
    EXPECT_NEAR(FrameX(parent), 1.0, 1e-9);
    C3dVector after;
    child->GetWorldPosition(after);
    EXPECT_NEAR(after.x, before.x, 1e-9);
    EXPECT_NEAR(after.y, before.y, 1e-9);
}
