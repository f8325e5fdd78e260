/*
 * Exercises the selection commands of a document: stepping through object kinds and members,
 * selecting by family or kind, toggling, inverting, selecting all, and collecting the top
 * selection. Each test adds boxed objects of chosen family and type, links and flags them, and
 * calls Rebuild before using the commands that search the scene. Results are read from the
 * selection table in table order, so the expected vectors check order as well as membership. The
 * type selector keeps its kind, cursor and results between calls, and later steps in a test depend
 * on earlier ones.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// An object of any family and type whose world box is given.
class CBoxedObject : public CTestObject {
public:
    // The array references accept just four-character literals with their terminator, so a code of
    // another length does not compile.
    CBoxedObject(const char (&family)[5], const char (&type)[5]) : CTestObject(type), family_(FourCC(family)) {}
    uint32_t FamilyCode() const override { return family_; }
    const SBoundingBox& WorldBounds() override { return box; }
    SBoundingBox box{{0, 0, 0}, {1, 1, 1}};

private:
    uint32_t family_;
};

class SelectionCommandsTest : public SceneDocumentTest {
protected:
    CBoxedObject* Add(const char (&family)[5], const char (&type)[5])
    {
        auto* o = new CBoxedObject(family, type);
        EXPECT_EQ(doc_->Database()->Add(o), kNoErr);
        return o;
    }
    void Rebuild() { ASSERT_EQ(doc_->RebuildSpools(false), kNoErr); }
    std::vector<C3dObject*> Selected()
    {
        std::vector<C3dObject*> out;
        // Indexing the table gives a pointer to the entry, hence the dereference to get the
        // object.
        for (uint32_t i = 0; i < doc_->SelectionTable().Used(); ++i)
            out.push_back(*doc_->SelectionTable()[i]);
        return out;
    }
};

TEST_F(SelectionCommandsTest, NextKindFindsTheOnlyKindAndStopsWhenItIsSelected)
{
    CVCRSelector& selector = doc_->Selection().typeSelector;
    // No objects: every kind is tried once and nothing is selected.
    Rebuild();
    // The search goes once round all kinds and ends where it began, so the kind is still 5 and the
    // count returned is 0.
    selector.kind = 5;
    EXPECT_EQ(selector.NextObjectKind(), 0u);
    EXPECT_EQ(selector.kind, 5);
    EXPECT_TRUE(Selected().empty());

    C3dObject* s1 = Add("3dob", "sphr");
    C3dObject* s2 = Add("3dob", "sphr");
    Add("camr", "came");
    Rebuild();
    // Kind 7 is the spheres. From 7 the step must go all the way round to come back to it, and
    // from 19 it must wrap past 0. The selection is cleared each time because an already selected
    // sphere would make the call return 0.
    for (int32_t start : {0, 7, 19}) {
        ClearSelection(doc_->Selection());
        selector.kind = start;
        EXPECT_EQ(selector.NextObjectKind(), 1u) << start;
        EXPECT_EQ(selector.kind, 7);
        // Stepping to a kind selects its first member, not all of them; s2 stays out.
        EXPECT_EQ(Selected(), std::vector<C3dObject*>{s1});
    }
    // Again: the sphere is already selected, nothing changes (backwards as well).
    EXPECT_EQ(selector.NextObjectKind(), 0u);
    EXPECT_EQ(selector.PreviousObjectKind(), 0u);
    EXPECT_EQ(Selected(), std::vector<C3dObject*>{s1});
    EXPECT_FALSE(s2->Flags() & C3dObject::kSelected);
}

TEST_F(SelectionCommandsTest, FamilyAndKindSelectionToggleAndLeaveGroupedMembersToTheirGroup)
{
    auto* group = new C3dGroup;
    ASSERT_EQ(doc_->Database()->Add(group), kNoErr);
    C3dObject* a = Add("3dob", "sphr");
    C3dObject* b = Add("3dob", "sphr");
    C3dObject* linked = Add("3dob", "sphr");
    C3dObject* loose = Add("3dob", "cube");
    for (C3dObject* o : {static_cast<C3dObject*>(group), a, b, linked, loose})
        o->SetFamily(3);
    ASSERT_EQ(a->LinkToParent(group, true, false), kNoErr);
    ASSERT_EQ(b->LinkToParent(group, true, false), kNoErr);
    ASSERT_EQ(linked->LinkToParent(group, true, false), kNoErr);
    // Hidden members are not left to their group, so this one is selected in its own right below.
    C3dObject::SetAttributeFlag(C3dObject::kHidden, linked, true);
    Rebuild();

    ASSERT_EQ(SelectFamily(doc_->Selection(), 3, true), kNoErr);
    // All five are in family 3, but a and b are represented by their group.
    std::vector<C3dObject*> expected{group, linked, loose};
    EXPECT_EQ(Selected(), expected);
    // Again without clearing: each toggles off.
    ASSERT_EQ(SelectFamily(doc_->Selection(), 3, false), kNoErr);
    EXPECT_TRUE(Selected().empty());

    // Selection by kind, unlike by family, takes the grouped spheres themselves and does not take
    // the group for them.
    ASSERT_EQ(SelectByKind(doc_->Selection(), FourCC("3dob"), FourCC("sphr"), 0, true), kNoErr);
    expected = {a, b, linked};
    EXPECT_EQ(Selected(), expected);
    // Toggling one object off closes the gap in the table and keeps the order of the others.
    ASSERT_EQ(ToggleObjectSelection(a, doc_->Selection()), kNoErr);
    expected = {b, linked};
    EXPECT_EQ(Selected(), expected);
    EXPECT_FALSE(a->Flags() & C3dObject::kSelected);
}

TEST_F(SelectionCommandsTest, TopSelectionLeavesOutCamerasGroundAndChildrenAndSortsByFootprint)
{
    auto* flatWide = Add("3dob", "cube");
    flatWide->box = {{0, 0, 0}, {4, 1, 4}};   // footprint 16, height 1
    auto* tall = Add("3dob", "cube");
    tall->box = {{0, 0, 0}, {2, 9, 2}};       // footprint 4, height 9
    auto* short4 = Add("3dob", "cube");
    short4->box = {{0, 0, 0}, {2, 3, 2}};     // footprint 4, height 3
    auto* child = Add("3dob", "sphr");
    // The parent is selected too, so the child is covered by it and does not appear at the top
    // level.
    ASSERT_EQ(child->LinkToParent(short4, true, false), kNoErr);
    auto* ground = Add("3dob", "plne");
    auto* camera = Add("camr", "came");
    auto* sun = Add("lght", "sunl");
    std::vector<C3dObject*> all{short4, child, ground, camera, sun, tall, flatWide};
    // The flags and the table are filled by hand, past the selection commands, so both have to be
    // set to agree.
    for (C3dObject* o : all)
        C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
    doc_->SelectionTable().RemoveAll();
    for (C3dObject* o : all)
        ASSERT_TRUE(doc_->SelectionTable().Grow(o, 1));

    ASSERT_EQ(CollectTopSelection(doc_.get()), kNoErr);
    std::vector<C3dObject*> top;
    for (uint32_t i = 0; i < doc_->TopSelection().Used(); ++i)
        top.push_back(*doc_->TopSelection()[i]);
    // Larger footprint first, then greater height: 16 leads, and the two footprints of 4 are
    // ordered 9 before 3. The table held them in the opposite order, so the result comes from
    // sorting.
    const std::vector<C3dObject*> expected{flatWide, tall, short4};
    EXPECT_EQ(top, expected);
    EXPECT_TRUE(short4->StateFlags() & C3dObject::kCollected);
    // Objects that are collected get the kCollected state bit; one left out because of its parent
    // does not.
    EXPECT_FALSE(child->StateFlags() & C3dObject::kCollected);

    // Just the table is emptied while the kSelected flags are left alone, so an empty result shows
    // that collecting goes by the table.
    doc_->SelectionTable().RemoveAll();
    ASSERT_EQ(CollectTopSelection(doc_.get()), kNoErr);
    EXPECT_EQ(doc_->TopSelection().Used(), 0u);
}

}  // namespace

TEST_F(SelectionCommandsTest, InvertAndSelectAllSkipCamerasAndGroupMembers)
{
    auto* group = new C3dGroup;
    ASSERT_EQ(doc_->Database()->Add(group), kNoErr);
    C3dObject* a = Add("3dob", "sphr");
    C3dObject* b = Add("3dob", "cube");
    C3dObject* member = Add("3dob", "cone");
    C3dObject* excluded = Add("3dob", "cone");
    C3dObject* camera = Add("camr", "came");
    C3dObject* locked = Add("3dob", "toru");
    ASSERT_EQ(member->LinkToParent(group, true, false), kNoErr);
    ASSERT_EQ(excluded->LinkToParent(group, true, false), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, excluded, true);
    C3dObject::SetStateFlags(0x20000, locked, true);
    Rebuild();
    // The starting point for the inversion: with a alone selected, the inverted set is b, the
    // group and the excluded member.
    ASSERT_EQ(SelectObject(doc_->Selection(), a, true), 1u);
    // Looks at the object's own flag; the count at the end of the test covers the table.
    auto selected = [](const C3dObject* o) { return (o->Flags() & C3dObject::kSelected) != 0; };

    ASSERT_EQ(InvertSelection(doc_->Selection()), kNoErr);
    EXPECT_FALSE(selected(a));
    EXPECT_TRUE(selected(b));
    EXPECT_TRUE(selected(group));
    EXPECT_FALSE(selected(member)) << "left to its group";
    EXPECT_TRUE(selected(excluded)) << "marked excluded: stands for itself";
    EXPECT_FALSE(selected(camera));
    EXPECT_FALSE(selected(locked)) << "state bit 0x20000 keeps it out";

    ASSERT_EQ(SelectAllObjects(doc_->Selection()), kNoErr);
    EXPECT_TRUE(selected(a));
    EXPECT_TRUE(selected(b)) << "already selected ones stay";
    EXPECT_FALSE(selected(member));
    EXPECT_FALSE(selected(camera));
    // a, b, the group and the excluded member, each present once.
    EXPECT_EQ(Selected().size(), 4u);
}

// The stepper from no kind and through the members of a kind; a mesh that is not a stone has
// no kind and changes only the stepper's family.
TEST_F(SelectionCommandsTest, TheStepperWalksKindsAndMembers)
{
    CVCRSelector& selector = doc_->Selection().typeSelector;
    C3dObject* spheres[3] = {Add("3dob", "sphr"), Add("3dob", "sphr"), Add("3dob", "sphr")};
    C3dObject* light = Add("lght", "cube");  // kind 19
    C3dObject* slab = Add("3dob", "slab");   // kind 0
    C3dObject* mesh = Add("3dob", "tmsh");
    mesh->SetFamily(9);
    Rebuild();
    // With no current kind, a step forward starts at the first kind, 0, and a step back starts at
    // the last, 19.
    const struct {
        int32_t step;
        int32_t kind;
        C3dObject* selected;
    } fromNoKind[] = {{1, 0, slab}, {-1, 19, light}};
    for (const auto& c : fromNoKind) {
        // Cleared so that the object found in one round cannot affect the next.
        ClearSelection(doc_->Selection());
        selector.kind = CVCRSelector::kNoKind;
        (void)(c.step > 0 ? selector.NextObjectKind() : selector.PreviousObjectKind());
        EXPECT_EQ(selector.kind, c.kind) << c.step;
        EXPECT_EQ(Selected(), std::vector<C3dObject*>{c.selected}) << c.step;
    }

    // Selecting the second sphere makes it current; the members step on from there and wrap.
    ASSERT_EQ(SelectObject(doc_->Selection(), spheres[1], true), 1u);
    EXPECT_EQ(selector.kind, 7);
    // The cursor is the zero-based place among the members of the kind, so the second sphere is 1.
    EXPECT_EQ(selector.cursor, 1);
    // From cursor 1 the steps go to 2, wrap to 0 and return to 1. Each step replaces the selection
    // instead of adding to it.
    for (C3dObject* expected : {spheres[2], spheres[0], spheres[1]}) {
        // The member steps return a result code, whereas the kind steps return how many objects
        // were selected.
        EXPECT_EQ(selector.NextMember(), kNoErr);
        EXPECT_EQ(Selected(), std::vector<C3dObject*>{expected});
    }
    // Backwards from 1: first 0, then a wrap to 2.
    for (C3dObject* expected : {spheres[0], spheres[2]}) {
        EXPECT_EQ(selector.PreviousMember(), kNoErr);
        EXPECT_EQ(Selected(), std::vector<C3dObject*>{expected});
    }

    // The mesh has no kind: only the family follows it.
    ASSERT_EQ(SelectObject(doc_->Selection(), mesh, true), 1u);
    EXPECT_EQ(selector.familyIndex, 9);
    EXPECT_EQ(selector.kind, 7);
    // The list of the three spheres is kept, so the stepper still stands on kind 7 after the mesh
    // is selected.
    EXPECT_EQ(selector.results.Used(), 3u);
}
