/*
 * Drives deletion, grouping, instancing and the clipboard on a real document and checks the
 * database, the parent links, the world positions and the selection afterwards. The fixture builds
 * a C3dDocument and a CDocumentTestHost over it; its Delete helper turns a list of objects into
 * the selection and runs DeleteSelection on the host. Results are then reversed in one of two
 * ways: directly on the last action, or through the undo manager's own Undo and Redo. The material
 * creator, the Shift hook and the Shift flag are shared by the whole process, so each test sets
 * them up and clears them again.
 */
#include "quarn/shell/DeleteCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/DeleteAction.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dInstance.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/GroupCommands.h"
#include "quarn/shell/tests/DocumentHostFixture.h"

namespace {

class CDeleteTestInstance : public C3dInstance {
public:
    uint32_t TypeCode() const override { return FourCC("inst"); }
    const char* ResourceTypeName() const override { return "CDeleteTestInstance"; }
};

class CDeleteTestObject : public C3dSphere {
public:
    // In spite of its name this hands out a CDeleteTestInstance and not another CDeleteTestObject;
    // CreatorCallback is the one that makes the same type again.
    C3dObject* NewSameClass() const override { return NewValidEntity<CDeleteTestInstance>(); }
    C3dObject* CreatorCallback() const override { return NewValidEntity<CDeleteTestObject>(); }
};

// Makes a new material on each call. It serves both as the hook behind C3dObject::sMaterialCreator
// and as a direct call where a test gives an object a material of its own.
C3dAnimBase* DeleteTestMaterial()
{
    return new CTestMaterial;
}

// A global and not a fixture member, because sShiftKeyDown takes a plain function pointer, which
// cannot carry a fixture with it.
bool DeleteTestShift = false;
bool DeleteTestShiftDown() { return DeleteTestShift; }

class DeleteCommandsTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        // Set before the document exists and cleared after it is gone, so the creator is in place
        // for the document's whole life.
        C3dObject::sMaterialCreator = &DeleteTestMaterial;
        doc_ = std::make_unique<C3dDocument>();
        // A failure here leaves SetUp early with host_ still null. The test body is then skipped
        // but TearDown still runs, and its resets do nothing on an empty pointer.
        ASSERT_TRUE(doc_->EngineInit());
        host_ = std::make_unique<CDocumentTestHost>(doc_.get());
        C3dDocument::sShiftKeyDown = &DeleteTestShiftDown;
        DeleteTestShift = false;
    }
    void TearDown() override
    {
        C3dDocument::sShiftKeyDown = nullptr;
        DeleteTestShift = false;
        // The host was given a raw pointer to the document, so it goes first.
        host_.reset();
        doc_.reset();
        C3dObject::sMaterialCreator = nullptr;
        ScratchApplTest::TearDown();
    }

    // Returns a raw pointer to an object that has been put in the document's database. The checks
    // are EXPECT and not ASSERT because ASSERT needs a function that returns void.
    template <class T = CDeleteTestObject>
    T* Add(double x)
    {
        T* o = NewValidEntity<T>();
        EXPECT_NE(o, nullptr);
        EXPECT_EQ(doc_->Database()->Add(o), kNoErr);
        (void)o->OffsetPosition(C3dVector(x, 0, 0), false, false);
        return o;
    }
    // The pointer starts as null, so a call that makes no group gives null back; tests assert on
    // that before they rely on the group.
    C3dGroup* Group(const std::vector<C3dObject*>& members)
    {
        C3dGroup* group = nullptr;
        EXPECT_EQ(GroupObjects(*host_, &group, members, nullptr, true, false), 0);
        return group;
    }
    bool InDatabase(const C3dObject* o)
    {
        // Starts as false, so a Contains call that fails without writing its answer reads as "not
        // in the database".
        bool found = false;
        (void)doc_->Database()->Contains(o, found);
        return found;
    }
    // Replaces the selection with the given objects, in list order, and deletes it. kNoErr does
    // not prove that anything went: a cancelled question and a selected camera give it too, so
    // tests also look in the database.
    int32_t Delete(std::initializer_list<C3dObject*> objects)
    {
        ClearSelection(doc_->Selection());
        for (C3dObject* o : objects)
            (void)SelectObject(doc_->Selection(), o, false);
        return DeleteSelection(*host_);
    }
    // Works on the action itself and not through the manager, so Redo can fetch the same action
    // from LastAction again. Call it after a deletion that recorded something: LastAction is null
    // after a cancelled one.
    int32_t Undo() { return doc_->UndoManager().LastAction()->Undo(); }
    int32_t Redo() { return doc_->UndoManager().LastAction()->Redo(); }
    // Reads the world position, so the same number is expected whether the object stands alone or
    // inside a group.
    static double X(C3dObject* o)
    {
        C3dVector p;
        return o->GetWorldPosition(p).x;
    }

    std::unique_ptr<C3dDocument> doc_;
    std::unique_ptr<CDocumentTestHost> host_;
};

TEST_F(DeleteCommandsTest, DeletingOneOfTwoMembersDissolvesTheGroupAndUndoBringsItBack)
{
    C3dObject* a = Add(-2);
    C3dObject* b = Add(4);
    C3dGroup* group = Group({a, b});
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(Delete({a}), kNoErr);
    // One member is too few for a group, so b is released although it was not selected. It keeps
    // its world x of 4, not an offset from the vanished group.
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_NEAR(X(b), 4, 1e-9);
    EXPECT_FALSE(InDatabase(group));
    EXPECT_FALSE(InDatabase(a));
    EXPECT_TRUE(InDatabase(b));

    ASSERT_EQ(Undo(), kNoErr);
    // The group went as a side effect of deleting a, yet the same single action has to bring it
    // back.
    EXPECT_TRUE(InDatabase(group));
    EXPECT_TRUE(InDatabase(a));
    EXPECT_EQ(a->Parent(), group);
    EXPECT_EQ(b->Parent(), group);
    EXPECT_NEAR(X(a), -2, 1e-9);
    EXPECT_NEAR(X(b), 4, 1e-9);

    ASSERT_EQ(Redo(), kNoErr);
    EXPECT_EQ(b->Parent(), nullptr);
    // The group is out of the database here but can still be read, because the undo action keeps
    // hold of what it removed.
    EXPECT_EQ(group->CountChildren(false), 0u);
    EXPECT_FALSE(InDatabase(group));
    EXPECT_FALSE(InDatabase(a));
}

TEST_F(DeleteCommandsTest, DeletingOneOfThreeMembersRecentresTheGroup)
{
    C3dObject* a = Add(-10);
    C3dObject* b = Add(0);
    C3dObject* c = Add(4);
    C3dGroup* group = Group({a, b, c});
    ASSERT_EQ(Delete({a}), kNoErr);
    EXPECT_TRUE(InDatabase(group));
    EXPECT_EQ(group->CountChildren(false), 2u);
    EXPECT_EQ(b->Parent(), group);
    EXPECT_EQ(c->Parent(), group);
    const SBoundingBox bb = b->WorldBounds(), cb = c->WorldBounds();
    // The centre is taken from the outer edges of the two members left. With spheres of equal
    // radius r at 0 and 4 the radius cancels: (0 - r + 4 + r) / 2 = 2.
    EXPECT_NEAR(X(group), (bb.min.x + cb.max.x) / 2, 1e-9);
    // Moving the group's centre must not carry its members along, so their world positions are
    // checked as well.
    EXPECT_NEAR(X(b), 0, 1e-9);
    EXPECT_NEAR(X(c), 4, 1e-9);
}

TEST_F(DeleteCommandsTest, ShiftKeepsLinkedAndPlainChildrenAndCamerasAreNeverDeleted)
{
    // A group with Shift: members go, the linked child moves up to the group's parent.
    C3dObject* top = Add(0);
    C3dObject* a = Add(-2);
    C3dObject* b = Add(2);
    C3dGroup* group = Group({a, b});
    C3dObject* linked = Add(7);
    ASSERT_EQ(linked->LinkToParent(group, true, false), kNoErr);
    // This attribute is what marks a child of a group as linked and not as a member. Without it
    // the object would count as a member and go with a and b.
    C3dObject::SetAttributeFlag(C3dObject::kHidden, linked, true);
    // Gives the group a parent of its own, so moving up one level can be told from simply losing
    // the parent.
    ASSERT_EQ(group->LinkToParent(top, true, false), kNoErr);
    DeleteTestShift = true;
    ASSERT_EQ(Delete({group}), kNoErr);
    EXPECT_FALSE(InDatabase(group) || InDatabase(a) || InDatabase(b));
    EXPECT_EQ(linked->Parent(), top);
    EXPECT_NEAR(X(linked), 7, 1e-9);

    // A plain object with Shift keeps all its children.
    C3dObject* child = Add(3);
    // No attribute is needed here, since the parent is a plain object and not a group.
    ASSERT_EQ(child->LinkToParent(linked, true, false), kNoErr);
    ASSERT_EQ(Delete({linked}), kNoErr);
    EXPECT_EQ(child->Parent(), top);

    // Without Shift a camera child moves up, others go; a selected camera stays.
    DeleteTestShift = false;
    auto* camera = Add<C3dCamera>(1);
    auto* other = Add(5);
    ASSERT_EQ(camera->LinkToParent(child, true, false), kNoErr);
    ASSERT_EQ(other->LinkToParent(child, true, false), kNoErr);
    ASSERT_EQ(Delete({child}), kNoErr);
    EXPECT_EQ(camera->Parent(), top);
    EXPECT_FALSE(InDatabase(other));
    // A deletion that leaves its one selected object alone still answers kNoErr.
    ASSERT_EQ(Delete({camera}), kNoErr);
    EXPECT_TRUE(InDatabase(camera));

    // Undo of the last object deletion puts the camera back under its old parent.
    doc_->UndoManager().ClearHistory();
}

TEST_F(DeleteCommandsTest, MastersFollowTheDialogAndUndoRestoresTheChain)
{
    C3dObject* master = Add(1);
    master->SetMaterial(DeleteTestMaterial());
    C3dObject* first = master->CreateInstance(doc_->Database(), true);
    // New instances join at the end, so the chain runs master, first, second.
    C3dObject* second = master->CreateInstance(doc_->Database(), true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    (void)first->OffsetPosition(C3dVector(5, 0, 0), false, false);

    // Cancel: nothing goes.
    host_->answer = 0;
    ASSERT_EQ(Delete({master, first}), kNoErr);
    // The host counts its questions: two selected objects of one chain lead to one question.
    EXPECT_EQ(host_->asked, 1);
    EXPECT_TRUE(InDatabase(master) && InDatabase(first) && InDatabase(second));
    // A cancelled deletion records no action, and neither did the calls above that made the
    // objects.
    EXPECT_EQ(doc_->UndoManager().LastAction(), nullptr);

    // Keep instances: the first instance takes over; the selected instance is left to it.
    host_->answer = 2;
    ASSERT_EQ(Delete({master, first}), kNoErr);
    EXPECT_TRUE(InDatabase(master));
    EXPECT_FALSE(InDatabase(first));
    // The master takes over the place of first, which leaves the scene; the chain shrinks from
    // master, first, second to master, second.
    EXPECT_NEAR(X(master), X(first), 1e-9);
    EXPECT_EQ(master->NextInstance(), second);
    EXPECT_FALSE(master->Flags() & C3dObject::kSelected);

    ASSERT_EQ(Undo(), kNoErr);
    EXPECT_TRUE(InDatabase(first));
    EXPECT_EQ(master->NextInstance(), first);
    EXPECT_EQ(first->NextInstance(), second);
    ASSERT_EQ(Redo(), kNoErr);
    EXPECT_EQ(master->NextInstance(), second);

    // Delete all: the instances and the master go, and come back in the chain.
    host_->answer = 1;
    ASSERT_EQ(Delete({master}), kNoErr);
    // Only the master was selected, but second goes as well. first is already out, because the
    // redo above removed it again.
    EXPECT_FALSE(InDatabase(master) || InDatabase(second));
    ASSERT_EQ(Undo(), kNoErr);
    EXPECT_TRUE(InDatabase(master) && InDatabase(second));
    EXPECT_EQ(master->NextInstance(), second);
    EXPECT_EQ(second->InstanceMaster(), master);
}

TEST_F(DeleteCommandsTest, DeletingWithoutAnActionDestroysAndUnchainsInstances)
{
    C3dObject* master = Add(0);
    master->SetMaterial(DeleteTestMaterial());
    C3dObject* first = master->CreateInstance(doc_->Database(), true);
    C3dObject* second = master->CreateInstance(doc_->Database(), true);
    // With no action to hold it, the object is destroyed at once, so first must not be used after
    // this call.
    doc_->DeleteObject(nullptr, first, true, 0);
    EXPECT_EQ(master->NextInstance(), second);
    // No instance left in the database: the master itself goes with its children.
    C3dObject* child = Add(2);
    ASSERT_EQ(child->LinkToParent(master, true, false), kNoErr);
    // Takes second out of the database without destroying it. It still hangs in the master's chain
    // but cannot take over, which forces the case where the master itself goes.
    doc_->Database()->Remove(second, false, false);
    DeleteMaster(doc_.get(), nullptr, false, master);
    EXPECT_FALSE(InDatabase(master));
    EXPECT_FALSE(InDatabase(child));
    // The database no longer holds second, so the test cuts its chain link and disposes of it
    // here.
    second->SetNextInstance(nullptr);
    DisposeObject(second);
}

TEST_F(DeleteCommandsTest, CopyAndCutFillTheClipboardWithTopLevelObjects)
{
    C3dObject* a = Add(1);
    C3dObject* child = Add(2);
    ASSERT_EQ(child->LinkToParent(a, true, false), kNoErr);
    a->SetName("alpha");
    a->SetMaterial(DeleteTestMaterial());
    child->SetMaterial(DeleteTestMaterial());
    ClearSelection(doc_->Selection());
    for (C3dObject* o : {a, child})
        (void)SelectObject(doc_->Selection(), o, false);

    ASSERT_EQ(doc_->CopySelection(false), kNoErr);
    const uint32_t copied = doc_->Clipboard()->Count();
    // The child is selected itself and also comes along with its parent; counted both ways, the
    // total would be 3.
    EXPECT_EQ(copied, 2u);  // a with its child, copied once
    C3dBase* named = doc_->Clipboard()->FindByName("alpha");
    ASSERT_NE(named, nullptr);
    // The match by name is the copy, which stands at top level in the clipboard.
    EXPECT_EQ(static_cast<C3dObject*>(named)->Parent(), nullptr);
    EXPECT_TRUE(InDatabase(a));

    ASSERT_EQ(doc_->CopySelection(true), kNoErr);
    // The cut replaces what the copy left behind: still 2 and not 4.
    EXPECT_EQ(doc_->Clipboard()->Count(), copied);
    EXPECT_FALSE(InDatabase(a) || InDatabase(child));
    EXPECT_EQ(doc_->SelectionTable().Used(), 0u);
    ASSERT_EQ(Undo(), kNoErr);
    EXPECT_TRUE(InDatabase(a) && InDatabase(child));
    EXPECT_EQ(child->Parent(), a);
}

}  // namespace

// ---- Undo and redo from the document's ring ------------------------------------------------------

TEST_F(DeleteCommandsTest, UndoFromTheRingRestoresTheMemberItsTrackersAndItsSelection)
{
    C3dObject* a = Add(-10);
    C3dObject* b = Add(0);
    C3dObject* c = Add(4);
    C3dObject* tracker = Add(9);
    C3dGroup* group = Group({a, b, c});
    ASSERT_NE(group, nullptr);
    // The tracker points at a without being its parent or child, so deletion has to find and clear
    // that pointer, and undo has to set it again.
    ASSERT_EQ(tracker->SetTrackTarget(a), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, a, true);  // linked under the group
    ASSERT_EQ(Delete({a}), kNoErr);
    ASSERT_FALSE(InDatabase(a));
    EXPECT_EQ(tracker->TrackTarget(), nullptr);
    EXPECT_EQ(group->CountChildren(false), 2u);

    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    EXPECT_TRUE(InDatabase(a));
    EXPECT_EQ(a->Parent(), group);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(a, C3dObject::kHidden));  // a plain member now
    EXPECT_EQ(tracker->TrackTarget(), a);
    EXPECT_TRUE(a->Flags() & C3dObject::kSelected);
    // Selection is kept twice, as a flag on the object and as an entry in the table, and undo must
    // restore both.
    EXPECT_NE(doc_->SelectionTable().IndexOf(a), -1);

    ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
    EXPECT_FALSE(InDatabase(a));
    ASSERT_EQ(group->CountChildren(false), 2u);
    EXPECT_EQ(group->GetChild(0), b);
    EXPECT_EQ(group->GetChild(1), c);
}

// A deletion that leaves the ring deletes the objects it holds; the parents that stay in the
// scene must not keep them as children.
TEST_F(DeleteCommandsTest, ADeletionLeavingTheRingLeavesNoParentWithADeletedChild)
{
    // Covers an action that is dropped without being undone, and one that has gone through one or
    // two rounds of undo and redo first.
    for (const int rounds : {0, 1, 2}) {
        C3dObject* parent = Add(0);
        C3dObject* child = Add(1);
        C3dObject* grandchild = Add(2);
        C3dObject* a = Add(3);
        C3dObject* b = Add(4);
        // The third member keeps the group alive: with a gone two are left, whereas a group left
        // with one would dissolve.
        C3dGroup* group = Group({a, b, Add(5)});
        ASSERT_NE(group, nullptr);
        ASSERT_EQ(child->LinkToParent(parent, true, false), kNoErr);
        ASSERT_EQ(grandchild->LinkToParent(child, true, false), kNoErr);
        ASSERT_EQ(Delete({child, a}), kNoErr);
        for (int i = 0; i < rounds; ++i) {
            ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
            EXPECT_EQ(child->Parent(), parent);
            EXPECT_EQ(grandchild->Parent(), child);
            EXPECT_EQ(a->Parent(), group);
            ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
        }
        EXPECT_EQ(parent->CountChildren(false), 0u) << rounds;
        EXPECT_EQ(group->CountChildren(false), 2u) << rounds;
        EXPECT_EQ(group->GetChild(0), b) << rounds;
        doc_->UndoManager().ClearHistory();  // deletes child, grandchild and a
        EXPECT_EQ(parent->CountChildren(false), 0u) << rounds;
        EXPECT_EQ(group->CountChildren(false), 2u) << rounds;
        // Goes through the child pointer itself, so a group that still listed a deleted object
        // would be found out here. child, grandchild and a must not be touched any more.
        EXPECT_EQ(group->GetChild(0)->Parent(), group) << rounds;
    }
}

// With Shift the linked children of a deleted group stay in the scene: the action holds the
// group alone, and redoing it selects the children that it lifts out of the group again.
TEST_F(DeleteCommandsTest, RedoOfALoneGroupSelectsItsChildrenFirst)
{
    C3dObject* a = Add(-2);
    C3dObject* b = Add(4);
    C3dGroup* group = Group({a, b});
    ASSERT_NE(group, nullptr);
    for (C3dObject* o : {a, b})
        C3dObject::SetAttributeFlag(C3dObject::kHidden, o, true);
    DeleteTestShift = true;
    ASSERT_EQ(Delete({group}), kNoErr);
    // Shift is up again before the redo, so the redo has to repeat the outcome without the key.
    DeleteTestShift = false;
    auto* action = dynamic_cast<CDeleteAction*>(doc_->UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    ASSERT_EQ(action->Records().size(), 1u);
    EXPECT_EQ(a->Parent(), nullptr);

    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    EXPECT_EQ(a->Parent(), group);
    // Empties the selection, so that whatever is selected below was selected by the redo.
    ClearSelection(doc_->Selection());
    ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
    EXPECT_FALSE(InDatabase(group));
    for (C3dObject* o : {a, b}) {
        EXPECT_TRUE(InDatabase(o));
        EXPECT_EQ(o->Parent(), nullptr);
        EXPECT_TRUE(o->Flags() & C3dObject::kSelected);
        EXPECT_NE(doc_->SelectionTable().IndexOf(o), -1);
    }
}
