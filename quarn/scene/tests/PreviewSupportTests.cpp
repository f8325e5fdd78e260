/*
 * Checks the helpers that collect objects into a table, hand kernel lights to scene lights and
 * draw trajectories. Stub objects record what reaches them: a light keeps the index of its kernel
 * light, and a trajectory object appends its name to a shared list, so the order can be compared
 * as well as the selection. Tables are filled and read while a CHolder holds them. The
 * PreviewSupportTest fixture releases the Garnet context before and after each of its tests, so
 * they do not share kernel lights.
 */
#include "quarn/scene/PreviewSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/core/tests/FakeEntryFile.h"
#include "fulcrum/core/tests/TestFolder.h"
#include "garnet/kernel/GarnetContext.h"
#include "garnet/kernel/GarnetLight.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/scene/3dDraw.h"

namespace {

class PreviewSupportTest : public PooledTest {
protected:
    void SetUp() override { CGarnetContext::Release(); }
    void TearDown() override { CGarnetContext::Release(); }
};

// A failed ASSERT here leaves this function but not the calling test, which then goes on with a
// partly filled table.
void PreviewSupportFill(C3dBaseSpoolTable& table, std::initializer_list<C3dObject*> objects)
{
    CHolder hold(&table, true, true);
    for (C3dObject* o : objects)
        ASSERT_TRUE(table.Grow(static_cast<C3dBase*>(o), 1));
}

// Copies the entries in table order while the table is held, so callers can compare them after the
// hold has ended.
std::vector<C3dBase*> Entries(C3dBaseSpoolTable& table)
{
    CHolder hold(&table);
    std::vector<C3dBase*> out;
    for (uint32_t i = 0; i < table.Used(); ++i)
        out.push_back(*table[i]);
    return out;
}

// A light that takes the kernel light it is given.
class CPreviewTestLight : public CTestObject {
public:
    explicit CPreviewTestLight(bool on) : CTestObject("radl")
    {
        // Attribute bit 0x100 is what marks a light as on; SetupPreviewLights passes over a light
        // without it.
        if (on)
            C3dObject::SetAttributeFlag(0x100, this, true);
    }
    uint32_t FamilyCode() const override { return FourCC("lght"); }
    void SetupPreviewLight(CGarnetLight& light) override
    {
        kernelIndex = light.Index();
        // SetupPreviewLights leaves the switching on to the light, so a state of 1 shows that this
        // method ran.
        light.SetState(1);
    }
    // Stays -1 until a kernel light arrives. It is not reset between passes, so a light skipped
    // later would still show its earlier index.
    int32_t kernelIndex = -1;
};

// An object that writes its name into a shared list when its trajectory is drawn.
class CTrajectoryObject : public CTestObject {
public:
    // The type must be a literal of four characters, since the array reference has room for those
    // and the terminator. The list is kept by reference and has to outlive the object.
    CTrajectoryObject(const char* name, std::vector<std::string>& drawn, const char (&type)[5] = "sphr")
        : CTestObject(type), name_(name), drawn_(drawn)
    {
    }
    bool DrawTrajectory(C3dDraw&, bool drawHandles) override
    {
        // The suffix makes a call without handles visible, so the plain names expected below also
        // prove that handles were asked for.
        drawn_.push_back(drawHandles ? name_ : name_ + " without handles");
        return true;
    }

private:
    std::string name_;
    std::vector<std::string>& drawn_;
};

} // namespace

TEST_F(PreviewSupportTest, AddObjectUniqueAddsOnceAndExpandsGroupsMembersFirst)
{
    C3dBaseSpoolTable table;
    CTestObject group("grou"), sub("grou"), a, hidden, b, other;
    ASSERT_EQ(group.AddChild(&a), 0);
    ASSERT_EQ(group.AddChild(&hidden), 0);
    ASSERT_EQ(group.AddChild(&sub), 0);
    ASSERT_EQ(sub.AddChild(&b), 0);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
    // The table already holds a, so expanding the group must not add it a second time.
    PreviewSupportFill(table, {&a});

    EXPECT_EQ(AddObjectUnique(table, &group, true), kNoErr);
    // Trace: a is present, hidden is skipped, sub is expanded to b and then added itself, and
    // group comes last.
    EXPECT_EQ(Entries(table), (std::vector<C3dBase*>{&a, &b, &sub, &group}));
    // Already there: nothing changes.
    EXPECT_EQ(AddObjectUnique(table, &sub, true), kNoErr);
    EXPECT_EQ(Entries(table).size(), 4u);
    // Without expansion a group goes in alone.
    C3dBaseSpoolTable plain;
    EXPECT_EQ(AddObjectUnique(plain, &group, false), kNoErr);
    EXPECT_EQ(AddObjectUnique(plain, &other, true), kNoErr);
    EXPECT_EQ(Entries(plain), (std::vector<C3dBase*>{&group, &other}));
}

class PreviewSupportFileTest : public TestFolder {};

TEST_F(PreviewSupportFileTest, ATableThatCannotBeReadBackTakesNothing)
{
    // Declared before the table, so it is destroyed after the table that is linked to it.
    CFakeEntryFile file(Path("objects"), 5);
    C3dBaseSpoolTable table;
    ASSERT_TRUE(table.Link(&file, nullptr));
    CTestObject a, b;
    PreviewSupportFill(table, {&a});
    // Purging drops the entries from memory, so the next access has to read the file, which is
    // then made to fail. The caller gets kErrOutOfMemory and not the file's own error.
    ASSERT_TRUE(table.Purge());
    file.failReads = kErrEndOfFile;
    EXPECT_EQ(AddObjectUnique(table, &b, true), kErrOutOfMemory);
    file.failReads = 0;
    EXPECT_EQ(Entries(table), (std::vector<C3dBase*>{&a}));
    EXPECT_TRUE(table.Unlink(true));
}

TEST_F(PreviewSupportTest, LightsThatAreOnTakeTheKernelLightsInTableOrderUntilTheyRunOut)
{
    C3dDocument document;
    CGarnetContext* context = CGarnetContext::Context();
    ASSERT_NE(context, nullptr);
    // Light 7 lies beyond the four used in the first pass and is the last one handed out in the
    // second.
    CGarnetLight* leftOn = context->GetGarnetLight(7);
    ASSERT_NE(leftOn, nullptr);

    // Two on, one off, two on: kernel lights 0-3; the off light uses none.
    std::vector<std::unique_ptr<CPreviewTestLight>> lights;
    for (bool on : {true, false, true, true, true})
        lights.push_back(std::make_unique<CPreviewTestLight>(on));
    PreviewSupportFill(document.LightTable(), {lights[0].get(), lights[1].get(), lights[2].get(), lights[3].get(), lights[4].get()});
    SetupPreviewLights(&document);
    EXPECT_EQ(lights[0]->kernelIndex, 0);
    EXPECT_EQ(lights[1]->kernelIndex, -1);
    EXPECT_EQ(lights[2]->kernelIndex, 1);
    // The lights that are on sit at positions 0, 2, 3 and 4, so position 4 gets the fourth kernel
    // light, index 3.
    EXPECT_EQ(lights[4]->kernelIndex, 3);
    // Every kernel light was switched off first; the one not handed out stays off.
    EXPECT_EQ(leftOn->GetState(), 0);
    EXPECT_EQ(context->GetGarnetLight(3)->GetState(), 1);

    // More lights than the kernel has: the ninth and tenth lights that are on get none.
    for (int i = 0; i < 6; ++i) {
        // When the vector grows it moves the unique_ptrs and not the lights, so the pointers
        // already in the table stay valid.
        lights.push_back(std::make_unique<CPreviewTestLight>(true));
        PreviewSupportFill(document.LightTable(), {lights.back().get()});
    }
    SetupPreviewLights(&document);
    std::vector<int32_t> indexes;
    for (auto& light : lights)
        indexes.push_back(light->kernelIndex);
    // Ten lights are on and indexes 0 to 7 are available, so the last two keep -1. The second pass
    // starts again at 0, which is why the first lights keep their indexes.
    EXPECT_EQ(indexes, (std::vector<int32_t>{0, -1, 1, 2, 3, 4, 5, 6, 7, -1, -1}));
    EXPECT_EQ(leftOn->GetState(), 1);

    SetupPreviewLights(nullptr);  // no document: nothing happens
}

TEST_F(PreviewSupportTest, TrajectoriesAreDrawnChildrenFirstForShownObjectsOnly)
{
    C3dDocument document;
    std::vector<std::string> drawn;
    CTrajectoryObject root("root", drawn), shownChild("selected child", drawn), unshownChild("unshown", drawn);
    CTrajectoryObject skipped("skipped", drawn), belowSkipped("below skipped", drawn);
    CTrajectoryObject group("group", drawn, "grou"), inGroup("in group", drawn);
    ASSERT_EQ(root.AddChild(&shownChild), 0);
    ASSERT_EQ(root.AddChild(&unshownChild), 0);
    ASSERT_EQ(root.AddChild(&skipped), 0);
    ASSERT_EQ(skipped.AddChild(&belowSkipped), 0);
    ASSERT_EQ(group.AddChild(&inGroup), 0);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &root, true);
    // This flag counts together with kSelected; the next object has it without being selected and
    // is not drawn.
    C3dObject::SetObjectFlags(C3dObject::kSelected | C3dObject::kShowTrajectorySelected, &shownChild, true);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectorySelected, &unshownChild, true);
    // On an object that is no group, 0x4 ends the walk, so the child below is not drawn despite
    // its own flag.
    C3dObject::SetObjectFlags(0x4 | C3dObject::kShowTrajectory, &skipped, true);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &belowSkipped, true);
    // A group with 0x4 is still walked.
    C3dObject::SetObjectFlags(0x4, &group, true);
    C3dObject::SetObjectFlags(C3dObject::kShowTrajectory, &inGroup, true);
    // Children listed in the table are reached through their parents only.
    PreviewSupportFill(document.ObjectTable(), {&shownChild, &root, &group, &inGroup});

    C3dDraw view;
    DrawSceneTrajectories(view, &document);
    // shownChild comes first in the table but is drawn during the walk of root, once and ahead of
    // its parent. The group has no trajectory flag, so its own name is absent.
    EXPECT_EQ(drawn, (std::vector<std::string>{"selected child", "root", "in group"}));
}
