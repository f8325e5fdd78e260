// The family editor's default table and how a family reaches a group's members.

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "ui/tests/HeadlessMonitor.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dSphere.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/shell/EditFamily.h"

TEST(EditFamilyDefaults, WithoutTheNamesListTheBuiltInNamesAndColoursFillTheTable)
{
    // The sum is 25 * (64 + 4) = 1700, so a longer name, another entry or any padding stops the
    // build here.
    static_assert(sizeof(SFamilyTable) == 1700, "25 entries of a 64-character name and a colour");
    SFamilyTable table{};
    // The null second argument stands for an absent names list, which makes the fill fall back on
    // its built-in names.
    FillDefaultFamilyTable(table, nullptr);
    EXPECT_STREQ(table.entries[0].name, "Default family");
    // Entry 0 has a name outside the pattern, so the loop starts at 1. The number shown is one
    // more than the index: entry 1 is "Family 2" and entry 24 is "Family 25".
    for (uint32_t i = 1; i < SFamilyTable::kEntries; ++i) {
        char wanted[32];
        std::snprintf(wanted, sizeof wanted, "Family %u", i + 1);
        EXPECT_STREQ(table.entries[i].name, wanted) << i;
    }
    // A sample of the table that includes its first and last entries; colours are written as
    // 0xRRGGBB.
    const struct {
        uint32_t entry, colour;
    } colours[] = {{0, 0x555555}, {1, 0x1FFDF4}, {3, 0xFCEF07}, {9, 0xD5BB90}, {16, 0x000BF4}, {24, 0x361500}};
    for (const auto& c : colours)
        EXPECT_EQ(table.entries[c.entry].colour, c.colour) << c.entry;
}

// A group passes its family on to each member but a hidden one, and to members of members.
class EditFamilyApply : public PooledTest {};

TEST_F(EditFamilyApply, AGroupGivesItsFamilyToEveryMemberButAHiddenOne)
{
    C3dGroup outer, inner;
    C3dSphere plain, hidden, nested;
    ASSERT_EQ(outer.AddChild(&plain), kNoErr);
    ASSERT_EQ(outer.AddChild(&hidden), kNoErr);
    ASSERT_EQ(outer.AddChild(&inner), kNoErr);
    ASSERT_EQ(inner.AddChild(&nested), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
    // Set directly on the member, and different from the 7 given to the group below, so a member
    // that was skipped can be told from one that was overwritten.
    hidden.SetFamily(2);
    SetObjectFamily(&outer, 7);
    EXPECT_EQ(outer.GetFamily(), 7);
    EXPECT_EQ(plain.GetFamily(), 7);
    EXPECT_EQ(inner.GetFamily(), 7);
    EXPECT_EQ(nested.GetFamily(), 7);
    EXPECT_EQ(hidden.GetFamily(), 2) << "a hidden member keeps its own family";
    // A null object has to be tolerated; there is no result to check, the call only has to return.
    SetObjectFamily(nullptr, 3);
    // Locals are destroyed in reverse order, so the spheres would go while their groups still held
    // them. Both groups therefore let go of their members first.
    inner.UnlinkChildren(true);
    outer.UnlinkChildren(true);
}

namespace {

// Sets up in layers: the monitor, the application, its system resources, then the dialog's own
// resources. TearDown undoes them in the opposite order.
class EditFamilyDialogTest : public ApplSpoolTest {
protected:
    void SetUp() override
    {
        // Comes before the base SetUp, and its result is kept because EndHeadlessMonitor needs it
        // after the base TearDown.
        stubMonitor_ = BeginHeadlessMonitor("QUARN_SHOT_DIR");
        ApplSpoolTest::SetUp();
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        function_ = std::make_unique<CUICmFunction>();
        env_ = std::make_unique<CResourceEnv>(CFileSp((std::string(QUARN_DATA_DIR) + "/editfamily.dat").c_str()),
                                              CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(),
                                              nullptr, nullptr, CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
    }
    void TearDown() override
    {
        // Reset by hand because the members would otherwise live until the fixture is destroyed,
        // after the application's resources and the monitor are gone.
        env_.reset();
        function_.reset();
        CAppl::Appl()->ReleaseResEnv();
        ApplSpoolTest::TearDown();
        EndHeadlessMonitor(stubMonitor_);
    }

    bool stubMonitor_ = true;
    std::unique_ptr<CUICmFunction> function_;
    std::unique_ptr<CResourceEnv> env_;
};

} // namespace

// The compiled dialog: every element the editor binds is found, each chiclet paints a picture of
// its own in its family's colour, and the names come from the resource's list.
TEST_F(EditFamilyDialogTest, TheDialogBindsEveryElementAndEachChicletPaintsItsOwnPicture)
{
    CEditFamily* made = nullptr;
    ASSERT_EQ(CreateEditFamily(made, function_.get(), env_.get()), kNoErr);
    // Takes ownership of the created dialog, which is thus deleted at the end of the test body,
    // before TearDown resets the function and the environment it was given.
    std::unique_ptr<CEditFamily> dialog(made);
    // The defaults are already filled by creation, before Setup runs.
    EXPECT_STREQ(dialog->Defaults().entries[0].name, "Default family");
    EXPECT_STREQ(dialog->Defaults().entries[24].name, "Family 25");
    ASSERT_EQ(dialog->Setup(), kNoErr);
    ASSERT_NE(dialog->Picker(), nullptr);
    ASSERT_NE(dialog->NameField(), nullptr);
    for (int32_t i = 0; i < CEditFamily::kFamilies; ++i) {
        CImElement* chiclet = dialog->Chiclet(i);
        ASSERT_NE(chiclet, nullptr) << i;
        EXPECT_EQ(chiclet->UserData0(), i);
        // Compares each picture with all earlier ones, so every pair is covered once; with a
        // shared picture, painting one chiclet would recolour another.
        for (int32_t j = 0; j < i; ++j)
            EXPECT_NE(chiclet->Image(), dialog->Chiclet(j)->Image()) << i << " and " << j;
        CImNavigator pixels(chiclet->Image(), nullptr, false, false);
        // The mask drops the top byte, which is not part of the family colour.
        EXPECT_EQ(pixels.AtAbs(10, 10)->Get() & 0xFFFFFFu, dialog->Defaults().entries[i].colour) << i;
    }
    // The current chiclet alone is framed in red.
    (void)dialog->Chiclet(3)->SetUserData2(1);
    // With UserData2 at 1 the painting adds the frame: the corner pixel turns red while the pixel
    // at 10, 10 keeps family 3's 0xFCEF07.
    CEditFamily::PaintChiclet(dialog->Chiclet(3));
    CImNavigator framed(dialog->Chiclet(3)->Image(), nullptr, false, false);
    EXPECT_EQ(framed.AtAbs(0, 0)->Get() & 0xFFFFFFu, 0xFF0000u);
    EXPECT_EQ(framed.AtAbs(10, 10)->Get() & 0xFFFFFFu, 0xFCEF07u);
    // Chiclet 4 was not marked, so its corner stays black.
    CImNavigator plain(dialog->Chiclet(4)->Image(), nullptr, false, false);
    EXPECT_EQ(plain.AtAbs(0, 0)->Get() & 0xFFFFFFu, 0u);
    // Without a document window the editor does not open.
    CUIMessage open(CUIMessage::kUIMsgNotify, "family chiclet", nullptr, "doc image", CUIMessage::kMsgGlobal);
    EXPECT_EQ(dialog->DispatchUIMessage(&open), 0);
    // Also shows that Setup by itself leaves the dialog hidden.
    EXPECT_FALSE(dialog->Visible());
}
