/*
 * Exercises the editing operations behind manipulating a selection: turning rotation keys,
 * counting turns, recognising boolean groups, walking and picking selected objects, and complete
 * edits through a bounds manipulator. The first tests call the helpers directly on local objects.
 * The later ones run against a document, where an edit goes through BeginEdit, a move or turn, and
 * EndEdit, and its effects are read back from the object, the undo manager and the host. Several
 * tables drive one case per pass, and each pass resets the selection or builds new objects.
 */
#include "quarn/edit/ManipulationObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/Timeline.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/edit/Rotation.h"
#include "quarn/editui/EditorUtilities.h"
#include "quarn/math/34Matrix.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/DocumentFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ManipulationObjectsTest : public PooledTest {};

// A member that counts as a solid.
class CManipSolid : public CTestObject {
public:
    // The array reference takes exactly four characters and the terminator; a code of another
    // length does not compile.
    explicit CManipSolid(const char (&type)[5] = "sphr") : CTestObject(type) {}
    bool IsClosed() const override { return true; }
};

// Rotation keys live in the timeline at index 3; the cast gives null if that timeline is of
// another class.
w3dCQuaternionTimeline* ManipRotationKeys(C3dObject& o)
{
    return dynamic_cast<w3dCQuaternionTimeline*>(o.Timelines().Timeline(3));
}

TEST_F(ManipulationObjectsTest, RotationKeysTurnByTheMatrixOnlyWhenThereAreTwoOrMore)
{
    // A quarter turn in the x-z plane: only four entries are written, and the others keep what the
    // default constructor gave them. The expected quaternion comes from decomposing this same
    // matrix, so the test needs no sign convention of its own.
    C34Matrix quarter;
    const double c = std::cos(M_PI / 2), s = std::sin(M_PI / 2);
    quarter.m[0][0] = c;
    quarter.m[0][2] = -s;
    quarter.m[2][0] = s;
    quarter.m[2][2] = c;
    STransformComponents parts;
    quarter.Decompose(parts);
    const w3dCQuatL r = parts.Rotation;

    CTestObject keyed;
    ASSERT_EQ(keyed.CreateAllTimelines(), kNoErr);
    ASSERT_GT(keyed.Timelines().Count(), 3u);
    uint8_t changed = 0;
    double t = 0.0;
    ASSERT_EQ(keyed.SetKeyAtTime(&t, &changed, 3), kNoErr);
    w3dCQuaternionTimeline* keys = ManipRotationKeys(keyed);
    ASSERT_NE(keys, nullptr);
    const w3dCQuatL one = keys->KeyAt(0)->value;
    // True means that the object has rotation keys, not that any of them changed; false, as for
    // the plain object below, leaves the turn to the caller.
    EXPECT_TRUE(RotateRotationKeys(&keyed, quarter)) << "one key: keyed, nothing to turn";
    EXPECT_EQ(keys->KeyAt(0)->value.w, one.w);
    t = 1.0;
    ASSERT_EQ(keyed.SetKeyAtTime(&t, &changed, 3), kNoErr);
    ASSERT_EQ(keys->KeyCount(), 2u);
    // A count other than the default shows whether the turning keeps the key's extra fields.
    keys->KeyAt(1)->value.turns = 2.0f;
    EXPECT_TRUE(RotateRotationKeys(&keyed, quarter));
    // Both keys were recorded from an object that had not been turned, so each must now equal the
    // quarter turn itself.
    for (uint32_t i = 0; i < 2; ++i) {
        const w3dCQuatL& v = keys->KeyAt(int32_t(i))->value;
        EXPECT_NEAR(v.x, r.x, 1e-12) << i;
        EXPECT_NEAR(v.y, r.y, 1e-12) << i;
        EXPECT_NEAR(v.z, r.z, 1e-12) << i;
        EXPECT_NEAR(v.w, r.w, 1e-12) << i;
    }
    EXPECT_EQ(keys->KeyAt(1)->value.turns, 2.0f) << "the turn count stays";
    EXPECT_EQ(keys->KeyAt(1)->time, 1.0);

    CTestObject plain;
    EXPECT_EQ(plain.Timelines().Count(), 0u);
    EXPECT_FALSE(RotateRotationKeys(&plain, quarter)) << "no rotation timeline: the caller turns the object";
}

TEST_F(ManipulationObjectsTest, AxisAngleProductAndScalarAccess)
{
    w3dCQuatL q;
    // A zero axis is reported as failure, yet w is still set from half the angle, cos(0.5), with
    // no vector part to go with it.
    EXPECT_FALSE(q.SetAxisAngle(C3dVector(0, 0, 0), 1.0));
    EXPECT_DOUBLE_EQ(q.w, std::cos(0.5));
    EXPECT_EQ(q.x, 0.0);
    // With an axis of length 2, y must be sin(pi/4), about 0.707, and not twice that.
    ASSERT_TRUE(q.SetAxisAngle(C3dVector(0, 2, 0), M_PI / 2));
    EXPECT_NEAR(q.y, std::sin(M_PI / 4), 1e-15) << "the axis is normalised";
    q.flip = 1;
    q.turns = 3.0f;
    const w3dCQuatL before = q;
    // A default quaternion is the identity, so the product keeps every component, and flip and
    // turns with them.
    q.Product(w3dCQuatL());
    EXPECT_EQ(q.x, before.x);
    EXPECT_EQ(q.y, before.y);
    EXPECT_EQ(q.w, before.w);
    EXPECT_EQ(q.flip, 1);
    EXPECT_EQ(q.turns, 3.0f);
    w3dCQuatL::WRef(q) = 0.5;
    EXPECT_EQ(q.w, 0.5);
    EXPECT_EQ(q.y, before.y);
    EmptyQuatHook();
}

TEST_F(ManipulationObjectsTest, TurnCountsCountAFractionAboveAHalfAsAnotherTurnTheOtherWay)
{
    // 3.5 pi is 1.75 turns: one whole turn and a fraction above a half, which makes 2, given as
    // -2. 2.5 pi is 1.25 turns and stays 1. The negative angle -3.5 pi also gives -2, so negating
    // the angle does not simply negate the count.
    const struct {
        double angle;
        float turns;
    } cases[] = {{3.5 * M_PI, -2.0f}, {2.5 * M_PI, 1.0f}, {-3.5 * M_PI, -2.0f}, {0.5, 0.0f}, {1.5 * M_PI, -1.0f}};
    for (const auto& c : cases)
        EXPECT_EQ(CBoundsManipObj::TurnCount(float(c.angle)), c.turns) << c.angle;
}

TEST_F(ManipulationObjectsTest, BooleanGroupsAndSelectionsEditableAsOne)
{
    struct SMember {
        const char* role;  // "+", "-", "x" (intersecting), "0" (no role)
        bool hidden;
    };
    // The cases add up to this rule: at least two visible members with a role, at least one of
    // them positive. A hidden member does not count, so a positive with a hidden negative fails,
    // as do two negatives.
    const struct {
        std::vector<SMember> members;
        bool boolean;
    } cases[] = {
        {{{"+", false}, {"-", false}}, true},
        {{{"+", false}}, false},
        {{{"+", false}, {"+", false}}, true},
        {{{"+", false}, {"x", false}}, true},
        {{{"+", false}, {"-", true}}, false},
        {{{"-", false}, {"-", false}}, false},
        {{}, false},
    };
    for (const auto& c : cases) {
        C3dGroup group;
        std::vector<std::unique_ptr<CManipSolid>> members;
        for (const SMember& m : c.members) {
            members.push_back(std::make_unique<CManipSolid>());
            const uint32_t role = *m.role == '+' ? C3dObject::kPositiveRole
                                  : *m.role == '-' ? C3dObject::kNegativeRole
                                  : *m.role == 'x' ? C3dObject::kIntersectingRole
                                                   : 0u;
            // Without a role no attribute flag is set at all.
            if (role)
                C3dObject::SetAttributeFlag(role, members.back().get(), true);
            if (m.hidden)
                C3dObject::SetAttributeFlag(0x1, members.back().get(), true);
            ASSERT_EQ(group.AddChild(members.back().get()), kNoErr);
        }
        EXPECT_EQ(C3dGroup::IsBooleanGroup(&group), c.boolean) << c.members.size();
        // The members belong to the vector, which is destroyed before the group because it was
        // declared after it; the links must be gone by then.
        group.UnlinkChildren(true);
    }

    // Starting from true proves that an empty selection writes false and does not merely leave the
    // value alone.
    bool asOne = true;
    C3dObjectTable empty;
    EXPECT_EQ(SelectionEditableAsOne(empty, asOne), kNoErr);
    EXPECT_FALSE(asOne) << "nothing selected";
    CTestObject sphere("sphr"), mesh("tmsh");
    C3dObjectTable mixed;
    ASSERT_TRUE(mixed.Grow(&sphere, 1));
    ASSERT_TRUE(mixed.Grow(&mesh, 1));
    EXPECT_EQ(SelectionEditableAsOne(mixed, asOne), kNoErr);
    EXPECT_FALSE(asOne) << "a sphere has no editor of its own";
}

} // namespace

namespace {

TEST_F(ManipulationObjectsTest, TheSelectedObjectWalkGivesEachSelectedObjectOnceThenNotFound)
{
    C3dObjectSpoolTable table;
    C3dObject* found = nullptr;
    // The cursor carries the walk from call to call, so the same variable must be passed each time
    // and start at 0.
    uint32_t cursor = 0;
    EXPECT_EQ(NextSelectedObject(table, found, cursor), kErrNotFound) << "empty";
    CTestObject a, b, c, d;
    {
        // The table is held only while it grows; the braces end the hold before the walk begins.
        CHolder hold(&table, true, true);
        for (C3dObject* o : {&a, &b, &c, &d})
            ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
    }
    // b stays unselected, so the walk has to step over an entry in the middle.
    for (C3dObject* o : {&a, &c, &d})
        C3dObject::SetObjectFlags(C3dObject::kSelected, o, true);
    std::vector<C3dObject*> walked;
    while (NextSelectedObject(table, found, cursor) == kNoErr)
        walked.push_back(found);
    EXPECT_EQ(walked, (std::vector<C3dObject*>{&a, &c, &d}));
    // Asking again after the end still finds nothing: the walk does not start over.
    EXPECT_EQ(NextSelectedObject(table, found, cursor), kErrNotFound);
}

} // namespace

namespace {

class ManipulationPickMenuTest : public SceneDocumentTest {};

// Three objects under the pointer, the first selected: what each choice of the pick menu does.
TEST_F(ManipulationPickMenuTest, EachChoiceSelectsTheObjectsUnderThePointerAsTheMenuSays)
{
    CTestObject a, b, c, refused;
    // The refused object stands second in the picked table, so choices that counted table entries
    // instead of listed objects would be off by one from b onwards.
    C3dObject::SetStateFlags(0x40000, &refused, true);
    C3dObjectTable picked;
    for (C3dObject* o : {static_cast<C3dObject*>(&a), static_cast<C3dObject*>(&refused), static_cast<C3dObject*>(&b),
                         static_cast<C3dObject*>(&c)})
        ASSERT_TRUE(picked.Grow(o, 1));
    EXPECT_EQ(PickMenuObjects(picked), (std::vector<C3dObject*>{&a, &b, &c})) << "the unselectable one is not listed";

    SSelectionRecord& selection = doc_->Selection();
    // Reads the marks on the objects themselves, in the order a, b, c, for comparison with the
    // selection's own list.
    auto selected = [&] {
        std::vector<C3dObject*> out;
        for (C3dObject* o : {&a, &b, &c})
            if (o->Flags() & C3dObject::kSelected)
                out.push_back(o);
        return out;
    };
    // Choices 1 to 3 are the commands and 4 + i names the listed object i, so 4 + 3 is past the
    // three listed. The result is 26 when the selection changed and 24 when it was left as it was.
    const struct {
        intptr_t choice;
        bool shift;
        int32_t result;
        std::vector<C3dObject*> after;
    } cases[] = {
        {1, false, 26, {&a, &b, &c}},  // Select All
        {2, false, 26, {}},            // Deselect All
        {3, false, 26, {&b, &c}},      // Invert All
        {4 + 1, false, 26, {&b}},      // b alone
        {4 + 0, false, 24, {&a}},      // a is already alone
        {4 + 2, true, 26, {&a, &c}},   // Shift adds c
        {4 + 0, true, 26, {}},         // Shift takes a away
        {4 + 3, false, 24, {&a}},      // beyond the list
    };
    for (const auto& k : cases) {
        // Every case starts with a alone selected, which is why inverting gives b and c.
        ClearSelection(selection);
        ASSERT_EQ(SelectObject(selection, &a, true), 1u);
        EXPECT_EQ(ApplyPickMenuChoice(selection, picked, k.choice, k.shift), k.result) << k.choice << k.shift;
        EXPECT_EQ(selected(), k.after) << k.choice << k.shift;
        EXPECT_EQ(selection.list->Used(), k.after.size()) << "the list follows the marks";
    }
    // The objects are locals, while the selection belongs to the document and outlives them.
    ClearSelection(selection);
}

} // namespace

namespace {

class ManipulationRotateByTest : public SceneDocumentTest {};

// A palette turn of the selected current camera steps its own angles by the step (its bank
// lives only there); a locked camera or a call without a step leaves them. The angle shown
// takes the local decimal separator.
TEST_F(ManipulationRotateByTest, APaletteTurnStepsTheSelectedCurrentCamerasOwnAngles)
{
    // The separator is a static shared by the whole program, so its value is put back at the end.
    const char savedRadix = CIntlSupport::radix;
    CIntlSupport::radix = ',';
    // The size of axis picks the angle: 1 pitch, 2 yaw, 3 roll. Its sign does not reverse the
    // step: axis -1 with a step of 0.25 still raises the pitch by 0.25.
    const struct {
        int32_t axis;
        float step;
        bool locked;
        double pitch, yaw, roll;
    } cases[] = {
        {-1, 0.25f, false, 0.25, 0.0, 0.0},
        {2, 0.25f, false, 0.0, 0.25, 0.0},
        {-3, 0.25f, false, 0.0, 0.0, 0.25},
        {-3, 0.25f, true, 0.0, 0.0, 0.0},
        {1, 0.0f, false, 0.0, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        auto camera = std::make_unique<C3dCamera>();
        doc_->SetCurrentCamera(camera.get());
        C3dObject::SetObjectFlags(C3dObject::kSelected, camera.get(), true);
        C3dObject::SetObjectFlags(C3dObject::kLockBit, camera.get(), c.locked);
        C3dObjectTable selection;
        ASSERT_TRUE(selection.Grow(camera.get(), 1));
        CBoundsManipObj bounds(nullptr, &selection, doc_.get(), nullptr);
        C3dDraw view;
        ASSERT_EQ(bounds.BeginEdit(), kNoErr);
        ASSERT_EQ(bounds.RotateBy(view, 1, c.axis, 0.5f, c.step), kNoErr);
        EXPECT_NEAR(camera->pitch, c.pitch, 1e-7) << c.axis << c.locked;
        EXPECT_NEAR(camera->yaw, c.yaw, 1e-7) << c.axis << c.locked;
        EXPECT_NEAR(camera->roll, c.roll, 1e-7) << c.axis << c.locked;
        // The text shows the angle argument, not the step: 0.5 radians is 28.648 degrees, rounded
        // to 28,65. A negative axis puts the minus sign before it.
        EXPECT_STREQ(bounds.valueText, c.axis < 0 ? "10-28,65" : "1028,65");
        (void)bounds.EndEdit();
        // The camera is deleted at the end of this pass, so the document must let go of it first.
        doc_->SetCurrentCamera(nullptr);
    }
    CIntlSupport::radix = savedRadix;
}

} // namespace

namespace {

class ManipulationEndEditTest : public SceneDocumentTest {};

// A host with inert answers: no key held, no hint, no menu. Only the notice that keys were
// recorded is counted.
class CManipKeysHost : public CManipulationHost {
public:
    void PlaceChiclets(const C2iVector&, int32_t, uint32_t) override {}
    void HideChiclets() override {}
    C2iVector ViewAreaSize() override { return C2iVector(100, 100); }
    bool KeyCommandHeld(int32_t) override { return false; }
    int32_t EditSelection() override { return 0; }
    bool ChicletHint(const C2iVector&) override { return false; }
    void SelectionEdited() override {}
    bool ShowPickMenu(const std::vector<C3dObject*>&, intptr_t&) override { return false; }
    C2iVector PointerInWindow() override { return C2iVector(); }
    void WarpPointer(const C2iVector&) override {}
    void KeysRecorded() override { ++recorded; }
    int32_t recorded = 0;
};

// An edit that changed something posts one action and, while the document animates, keys the
// selection and tells the time palette; one that changed nothing posts nothing and records no
// keys.
TEST_F(ManipulationEndEditTest, OnlyAChangedEditPostsAnActionAndRecordsKeys)
{
    // The unchanged edit runs first; each pass has its own object, selection table, host and
    // manipulator, so the counts start afresh.
    for (const bool change : {false, true}) {
        auto* object = new CManipSolid;  // the document's database owns it
        ASSERT_EQ(doc_->Database()->Add(object), kNoErr);
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
        C3dObjectTable selection;
        ASSERT_TRUE(selection.Grow(object, 1));
        CManipKeysHost host;
        CBoundsManipObj bounds(nullptr, &selection, doc_.get(), &host);
        doc_->SetAutoKey(true);
        // Comparing the address of the last action before and after shows whether the edit posted
        // one, even when the history was empty.
        const CUndoableAction* before = doc_->UndoManager().LastAction();
        C3dDraw view;
        ASSERT_EQ(bounds.BeginEdit(), kNoErr);
        if (change)
            ASSERT_EQ(bounds.MoveBy(view, 0, 0, 1.0f, true), kNoErr);
        ASSERT_EQ(bounds.EndEdit(), kNoErr);
        // Auto-keying has to stay on through EndEdit, where the keys are recorded; it is switched
        // off before the next pass adds its object.
        doc_->SetAutoKey(false);
        EXPECT_EQ(doc_->UndoManager().LastAction() != before, change);
        EXPECT_EQ(host.recorded, change ? 1 : 0);
        // An object that was never keyed may have no timeline here, so null counts as having no
        // keys.
        const w3dCTimelineBase* keys = object->Timelines().Timeline(2);
        EXPECT_EQ(keys && keys->KeyCount() > 0, change);
    }
}

} // namespace
