/*
 * Drives a memory dot through dialog elements and checks its off, on and selected states. The
 * fixture builds a dot element with a base child that has two image entries, then binds the dot by
 * name, so the elements have to exist before Create runs. Clicks call the element's button handler
 * directly, while the setters are called on the dot. Results are read from the state, the base
 * child and the codes the control callback collects.
 */
#include "fulcrum/ui/UIMemoryDot.h"

#include "fulcrum/ui/tests/DialogFixture.h"

#include <vector>

using namespace dialogtest;

namespace {

class UIMemoryDotTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        element_ = Child("dot", CiRect(10, 10, 20, 20));
        base_ = Child("memory dot base", CiRect(0, 0, 10, 10), element_);
        GiveImageList(base_, 2, 0);
        ASSERT_EQ(dot_.Create(dialog_.get(), nullptr, "dot", &RecordControl), 0);
    }
    void TearDown() override
    {
        // A failed ASSERT in Click returns before Alt is let go; this keeps the key from staying
        // down after the test.
        platform::InjectKey(0, VK_MENU, false);
        DialogTest::TearDown();
    }
    void Click(bool alt)
    {
        platform::InjectKey(0, VK_MENU, alt);
        CPlatformData event = Press(element_, 5, 5);
        CElement* hit = nullptr;
        ASSERT_NE(element_->TButton(), nullptr);
        EXPECT_EQ(element_->TButton()(element_, hit, C2iVector(5, 5), event), 0);
        EXPECT_EQ(hit, nullptr) << "the dot claims no hit";
        Release();
        platform::InjectKey(0, VK_MENU, false);
    }

    CImElement* element_ = nullptr;
    CImElement* base_ = nullptr;
    CUIMemoryDot dot_;
};

} // namespace

TEST_F(UIMemoryDotTest, ADotStartsOffWithItsBaseHidden)
{
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kOff);
    EXPECT_FALSE(base_->Visible());
    EXPECT_EQ(dot_.Element(), element_);
    EXPECT_EQ(element_->UserData3(), reinterpret_cast<intptr_t>(&dot_));
    EXPECT_STREQ(dot_.GetIxImName(), "memory dot base");
    EXPECT_TRUE(dot_.OffEnable());
    EXPECT_EQ(dot_.DispatchUIMessage(nullptr), 0);
}

TEST_F(UIMemoryDotTest, AClickSelectsAndAnAltClickSwitchesOffWhenAllowed)
{
    Click(false);
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kSelected);
    EXPECT_TRUE(base_->Visible());
    EXPECT_EQ(ShownEntry(base_), 1);
    EXPECT_EQ(gControlCodes, std::vector<uint32_t>{CUIControl::kMemoryDotChanged});
    EXPECT_TRUE(dialog_->seen.empty()) << "no user-interface message";

    // With switching off disallowed, an Alt click neither changes the state nor reports, so the
    // count stays at 1 until the allowed click below makes it 2.
    dot_.SetOffEnable(false);
    Click(true);
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kSelected);
    EXPECT_EQ(gControlCodes.size(), 1u);

    dot_.SetOffEnable(true);
    Click(true);
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kOff);
    EXPECT_FALSE(base_->Visible());
    EXPECT_EQ(gControlCodes.size(), 2u);
}

TEST_F(UIMemoryDotTest, TheProgramSetsOnAndSelectedItself)
{
    dot_.SetOnState();
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kOn);
    EXPECT_TRUE(base_->Visible());
    EXPECT_EQ(ShownEntry(base_), 0);
    dot_.SetSelectedState();
    EXPECT_EQ(ShownEntry(base_), 1);
    EXPECT_TRUE(gControlCodes.empty());

    // Without its base child the setters change only the state.
    dot_.SetIxImName("no such child");
    // SetSelectedState left the base visible with entry 1, so finding both unchanged shows that
    // the setters no longer reach it.
    dot_.SetOffState();
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kOff);
    EXPECT_TRUE(base_->Visible());
    dot_.SetOnState();
    EXPECT_EQ(dot_.GetState(), CUIMemoryDot::kOn);
    EXPECT_EQ(ShownEntry(base_), 1);
}

TEST_F(UIMemoryDotTest, ADotWithoutItsElementIsHarmless)
{
    // Create returns 0 even when no element has the name; the state can still be set and read.
    CUIMemoryDot lost;
    EXPECT_EQ(lost.Create(dialog_.get(), nullptr, "missing", &RecordControl), 0);
    EXPECT_EQ(lost.Element(), nullptr);
    lost.SetSelectedState();
    lost.Invalidate();
    EXPECT_EQ(lost.GetState(), CUIMemoryDot::kSelected);
    // An element that does not carry a dot does nothing when clicked.
    CImElement* other = Child("other", CiRect(40, 40, 50, 50));
    // This element borrows the handler but never went through Create, which is what ties
    // element_'s user data to its dot.
    other->SetButton(element_->TButton());
    CPlatformData event = Press(other, 2, 2);
    CElement* hit = nullptr;
    EXPECT_EQ(other->TButton()(other, hit, C2iVector(2, 2), event), 0);
    Release();
    EXPECT_TRUE(gControlCodes.empty());
}
