/*
 * Runs InvertSelection and SelectAll on a document holding plain, grouped, hidden, locked and
 * camera objects, and checks which of them end up selected. The fixture creates and initialises
 * the document after the application is up. Objects are added, linked and flagged first, then
 * RebuildSpools runs, and after that the selection commands work on the result. Checks read each
 * object's kSelected flag and finally the length of the selection table.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class SelectAllCamera : public CTestObject {
public:
    SelectAllCamera() : CTestObject("came") {}
    // The camera codes are enough for the commands to pass this object over; no real camera is
    // needed.
    uint32_t FamilyCode() const override { return FourCC("camr"); }
};

class SelectAllCommandsTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
    }
    // The reverse of SetUp: the document goes while the application it was made under still
    // exists.
    void TearDown() override
    {
        doc_.reset();
        ScratchApplTest::TearDown();
    }
    C3dObject* Add(C3dObject* o)
    {
        EXPECT_EQ(doc_->Database()->Add(o), kNoErr);
        return o;
    }
    static bool IsSelected(const C3dObject* o) { return (o->Flags() & C3dObject::kSelected) != 0; }
    std::unique_ptr<C3dDocument> doc_;
};

TEST_F(SelectAllCommandsTest, InvertAndSelectAllSkipCamerasAndGroupMembers)
{
    auto* group = static_cast<C3dGroup*>(Add(new C3dGroup));
    C3dObject* a = Add(new CTestObject("sphr"));
    C3dObject* b = Add(new CTestObject("cube"));
    C3dObject* member = Add(new CTestObject("cone"));
    C3dObject* excluded = Add(new CTestObject("cone"));
    C3dObject* camera = Add(new SelectAllCamera);
    C3dObject* locked = Add(new CTestObject("toru"));
    ASSERT_EQ(member->LinkToParent(group, true, false), kNoErr);
    ASSERT_EQ(excluded->LinkToParent(group, true, false), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, excluded, true);
    C3dObject::SetStateFlags(0x20000, locked, true);
    ASSERT_EQ(doc_->RebuildSpools(false), kNoErr);
    // Starting with a selected shows both directions of the inversion: a is dropped while b, the
    // group and the excluded member are taken.
    ASSERT_EQ(SelectObject(doc_->Selection(), a, true), 1u);

    ASSERT_EQ(InvertSelection(doc_->Selection()), kNoErr);
    EXPECT_FALSE(IsSelected(a));
    EXPECT_TRUE(IsSelected(b));
    EXPECT_TRUE(IsSelected(group));
    EXPECT_FALSE(IsSelected(member)) << "left to its group";
    EXPECT_TRUE(IsSelected(excluded)) << "marked excluded: stands for itself";
    EXPECT_FALSE(IsSelected(camera));
    EXPECT_FALSE(IsSelected(locked)) << "state bit 0x20000 keeps it out";

    ASSERT_EQ(SelectAll(doc_->Selection()), kNoErr);
    EXPECT_TRUE(IsSelected(a));
    EXPECT_TRUE(IsSelected(b)) << "already selected ones stay";
    EXPECT_FALSE(IsSelected(member));
    EXPECT_FALSE(IsSelected(camera));
    // The four are a, b, the group and the excluded member, so none was entered twice although
    // three were already selected.
    EXPECT_EQ(doc_->SelectionTable().Used(), 4u);
}

} // namespace
