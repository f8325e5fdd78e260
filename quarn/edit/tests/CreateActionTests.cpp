#include "quarn/scene/CreateAction.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {
class CreateActionTest : public PooledTest {};
} // namespace

TEST_F(CreateActionTest, UndoAndRedoMoveTheVeryObjectsBetweenDatabases)
{
    C3dBaseSys db;
    auto* group = new CTestObject("grou");
    auto* member = new CTestObject;
    ASSERT_EQ(group->AddChild(member), kNoErr);
    for (C3dObject* o : {group, member})
        ASSERT_EQ(db.Add(o), kNoErr);
    C3dObject::SetObjectFlags(C3dObject::kSelected, group, true);

    CCreateAction action(&db);
    ASSERT_TRUE(action.AddObject(group, true));
    ASSERT_EQ(action.Objects().Used(), 2u);
    EXPECT_EQ(*action.Objects()[1], member);

    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(db.Count(), 0u);
    EXPECT_NE(group->Owner(), &db);
    EXPECT_FALSE(group->Flags() & C3dObject::kSelected);
    EXPECT_EQ(member->Parent(), group);  // links are kept
    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_EQ(db.Count(), 2u);
    EXPECT_EQ(group->Owner(), &db);
    EXPECT_TRUE(group->Flags() & C3dObject::kSelected);
    EXPECT_FALSE(member->Flags() & C3dObject::kSelected);

    // Moving an entity to the database that has it changes nothing; one that another database
    // does not hold is refused.
    EXPECT_EQ(C3dBaseSys::Reattach(group, nullptr, &db), kNoErr);
    C3dBaseSys other;
    EXPECT_EQ(C3dBaseSys::Reattach(group, &other, &other), kErrNotFound);
    EXPECT_EQ(group->Owner(), &db);
}

TEST_F(CreateActionTest, AnUndoneCreationDeletesItsObjectsWithTheAction)
{
    C3dBaseSys db;
    auto* created = new CTestMaterial;
    ASSERT_EQ(db.Add(created), kNoErr);
    CTestMaterial::deleted = 0;
    auto* object = new CTestObject;
    object->SetMaterial(created);
    ASSERT_EQ(db.Add(object), kNoErr);
    {
        CCreateAction action(&db);
        ASSERT_TRUE(action.AddObject(object, true));
        ASSERT_EQ(action.Undo(), kNoErr);
        EXPECT_EQ(db.Count(), 1u);
    }
    // The object went with the action and let its material go; the database keeps it.
    EXPECT_EQ(created->ReferenceCount(), 1);
    EXPECT_EQ(CTestMaterial::deleted, 0);
}

// ---- Through the document: paste, and undo and redo from the document's ring --------------------

namespace {

// A scene object that counts its deletions; copies are of its own class.
class CCreateTestObject : public CTestObject {
public:
    static inline int deleted = 0;
    explicit CCreateTestObject(const char (&type)[5] = "sphr") : CTestObject(type) {}
    explicit CCreateTestObject(uint32_t type) : CTestObject(type) {}
    ~CCreateTestObject() override { ++deleted; }
    C3dObject* CreatorCallback() const override { return new CCreateTestObject(TypeCode()); }
    bool IsVisible() const override { return true; }
};

// A database whose block cannot be brought back into memory while refuse is set.
class CCreateRefusingDatabase : public C3dBaseSys {
public:
    bool refuse = false;
    bool Allocate() override { return !refuse && C3dBaseSys::Allocate(); }
};

class CCreateRefusingDocument : public C3dDocument {
public:
    C3dBaseSys* CreateBaseSys(uint32_t, uint32_t) override { return new CCreateRefusingDatabase; }
};

C3dAnimBase* CreateActionTestMaterial()
{
    return new CTestMaterial;
}

class CreateActionDocumentTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        C3dObject::sMaterialCreator = &CreateActionTestMaterial;
        doc_ = std::make_unique<CCreateRefusingDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    void TearDown() override
    {
        doc_.reset();
        C3dObject::sMaterialCreator = nullptr;
        ScratchApplTest::TearDown();
    }

    // Puts a group with a member that has a child, and a plain object, on the clipboard and
    // pastes them: four copies, two of them top-level.
    void PasteTwoTrees()
    {
        C3dBaseSys* clip = doc_->Clipboard();
        auto* group = new CCreateTestObject("grou");
        auto* member = new CCreateTestObject;
        auto* grandchild = new CCreateTestObject;
        auto* plain = new CCreateTestObject("cube");
        ASSERT_EQ(group->AddChild(member), kNoErr);
        ASSERT_EQ(member->AddChild(grandchild), kNoErr);
        for (C3dObject* o : std::initializer_list<C3dObject*>{group, member, grandchild, plain})
            ASSERT_EQ(clip->Add(o), kNoErr);
        ASSERT_EQ(doc_->Paste(), kNoErr);
        ASSERT_EQ(doc_->Database()->Count(), 4u);
        ASSERT_NE(Action(), nullptr);
        copies.clear();
        for (uint32_t i = 0; i < Action()->Objects().Used(); ++i)
            copies.push_back(*Action()->Objects()[i]);
    }
    CCreateAction* Action() { return dynamic_cast<CCreateAction*>(doc_->UndoManager().LastAction()); }
    CCreateRefusingDatabase* Database() { return static_cast<CCreateRefusingDatabase*>(doc_->Database()); }
    static bool Selected(const C3dObject* o) { return (o->Flags() & C3dObject::kSelected) != 0; }

    std::unique_ptr<C3dDocument> doc_;
    std::vector<C3dObject*> copies;  // in recording order: group, member, grandchild, plain
};

} // namespace

TEST_F(CreateActionDocumentTest, UndoTakesOutTheDescendantsAndRedoSelectsTopLevelObjectsOnly)
{
    PasteTwoTrees();
    ASSERT_EQ(copies.size(), 4u);
    EXPECT_EQ(copies[1]->Parent(), copies[0]);
    EXPECT_EQ(copies[2]->Parent(), copies[1]);

    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), 0u);
    C3dBaseSys* aside = copies[0]->Owner();
    ASSERT_NE(aside, nullptr);
    EXPECT_NE(aside, doc_->Database());
    EXPECT_NE(dynamic_cast<CCreateRefusingDatabase*>(aside), nullptr) << "a database of the document's class";
    for (C3dObject* o : copies) {
        EXPECT_EQ(o->Owner(), aside);
        EXPECT_FALSE(Selected(o));
    }
    EXPECT_EQ(copies[2]->Parent(), copies[1]);  // the very objects, links kept

    ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), 4u);
    const bool selected[] = {true, false, false, true};
    for (size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i]->Owner(), doc_->Database()) << i;
        EXPECT_EQ(Selected(copies[i]), selected[i]) << i;
    }
}

TEST_F(CreateActionDocumentTest, ACreationLeavingTheRingDeletesItsObjectsOnlyWhenUndone)
{
    for (const bool undone : {false, true}) {
        doc_ = std::make_unique<CCreateRefusingDocument>();
        ASSERT_TRUE(doc_->EngineInit());
        PasteTwoTrees();
        if (undone) {
            ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
        }
        CCreateTestObject::deleted = 0;
        ASSERT_EQ(doc_->UndoManager().ClearHistory(), 0);
        EXPECT_EQ(CCreateTestObject::deleted, undone ? 4 : 0);
        EXPECT_EQ(doc_->Database()->Count(), undone ? 0u : 4u);
    }
}

TEST_F(CreateActionDocumentTest, AnUndoThatCannotMoveTheObjectsReportsItAndLeavesTheSceneWhole)
{
    PasteTwoTrees();
    ASSERT_TRUE(Database()->Purge());
    Database()->refuse = true;
    EXPECT_NE(doc_->UndoManager().Undo(), kNoErr);
    Database()->refuse = false;
    EXPECT_EQ(doc_->Database()->Count(), 4u);
    for (C3dObject* o : copies)
        EXPECT_EQ(o->Owner(), doc_->Database());
    EXPECT_TRUE(Selected(copies[0]));
    EXPECT_TRUE(Selected(copies[3]));
    // The ring counts it undone; redoing it then finds its objects in place.
    ASSERT_TRUE(doc_->UndoManager().CanRedo());
    EXPECT_EQ(doc_->UndoManager().Redo(), kNoErr);
    EXPECT_EQ(doc_->Database()->Count(), 4u);
}

// A document that goes holds a creation in its undo history (done, or undone with its objects
// aside) and objects on its clipboard: the actions go before the objects they hold, and every
// object is deleted once.
TEST_F(CreateActionDocumentTest, ADocumentThatGoesFreesItsActionsBeforeTheirObjects)
{
    for (const bool undone : {false, true}) {
        doc_ = std::make_unique<CCreateRefusingDocument>();
        ASSERT_TRUE(doc_->EngineInit());
        PasteTwoTrees();
        if (undone) {
            ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
        }
        ASSERT_EQ(doc_->Clipboard()->Count(), 4u);
        CCreateTestObject::deleted = 0;
        doc_.reset();
        EXPECT_EQ(CCreateTestObject::deleted, 8) << "four originals and four copies, undone " << undone;
    }
}
