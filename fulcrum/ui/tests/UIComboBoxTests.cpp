/*
 * Drives a combo box on a dialog: choosing by index, by identity, by custom text and through its
 * popup menu. Make builds the element with its text and image children and creates the combo with
 * RecordControl as its callback. The popup runs a modal loop of its own, so Open stores the wanted
 * item in gChoose and dispatches a message, and PopupHook, called on the passes of that loop,
 * plays the user until the popup closes. What the combo reports is then read from gControlCodes.
 */
#include "fulcrum/ui/UIComboBox.h"

#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/tests/DialogFixture.h"
#include "platform/ModalDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace dialogtest;

namespace {

// The popup's loop: moves to an item (1-based) and presses Return, or Escape for item 0.
int gChoose = 0;
int gUIComboBoxPasses = 0;
// Pass 1 puts the cursor on the item and pass 5 presses the key, which leaves the loop some passes
// to notice the pointer. The count has to start at 0 for each popup, or neither step happens.
void PopupHook(HWND dialog)
{
    ++gUIComboBoxPasses;
    // Ends a popup that does not close by itself, so that the test fails instead of hanging.
    if (gUIComboBoxPasses > 20000) {
        ADD_FAILURE() << "a popup had to be stopped";
        (void)platform::EndDialog(dialog, 0);
        return;
    }
    const RECT r = platform::GetWindowRect(dialog);
    // Rows are 19 high and start 3 below the window's top, and 9 more aims at the middle of one.
    // Item 2 gives 3 + 19 + 9 = 31 below the top.
    if (gUIComboBoxPasses == 1 && gChoose > 0)
        platform::SetCursorPos(POINT{r.left + 10, r.top + 3 + 19 * (gChoose - 1) + 9});
    if (gUIComboBoxPasses == 5)
        platform::InjectKey(0, gChoose > 0 ? VK_RETURN : VK_ESCAPE, true);
}

class UIComboBoxTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gUIComboBoxPasses = 0;
        platform::SetModalLoopHook(&PopupHook);
    }
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        // Releases Alt even when a test stopped early while holding it, since a held key would
        // change what the next test's click does.
        platform::InjectKey(0, VK_MENU, false);
        combo_.reset();
        DialogTest::TearDown();
    }
    // A combo element named name with its text and image children, and a combo on it with
    // the items given.
    void Make(const char* name, const std::vector<CMenuItem>& items)
    {
        element_ = Child<CElement>(name, CiRect(10, 10, 30, 110));
        text_ = Child<CTxElement>("combotext", CiRect(0, 0, 20, 100), element_);
        image_ = Child("comboimage", CiRect(0, 80, 20, 100), element_);
        GiveImageList(image_, 2, 0);
        ASSERT_EQ(combo_->Create(dialog_.get(), nullptr, name, &RecordControl), 0);
        ASSERT_NE(combo_->Menu(), nullptr);
        for (const CMenuItem& item : items)
            ASSERT_TRUE(combo_->Menu()->AppendItem(item));
    }
    // Birch and Willow share identity 12 on purpose, so that a lookup by identity has two
    // candidates.
    static std::vector<CMenuItem> Items()
    {
        return {CMenuItem("Oak", 11, CMenuItem::kCheckable), CMenuItem("Birch", 12, CMenuItem::kCheckable),
                CMenuItem("Willow", 12, CMenuItem::kCheckable)};
    }
    std::string Shown() const { return text_->TxString() ? text_->TxString() : ""; }
    // Sends the message a click on the combo would send and returns the combo's answer once the
    // popup is gone. Item numbers start at 1, and 0 closes the popup without a choice. Both keys
    // are released afterwards so that the next call's press is a new one.
    int32_t Open(int choose)
    {
        gChoose = choose;
        gUIComboBoxPasses = 0;
        CUIMessage message(CUIMessage::kUIMsgNotify, element_, CUIMessage::kMsgGlobal);
        const int32_t answer = combo_->DispatchUIMessage(&message);
        platform::InjectKey(0, VK_RETURN, false);
        platform::InjectKey(0, VK_ESCAPE, false);
        return answer;
    }

    CElement* element_ = nullptr;
    CTxElement* text_ = nullptr;
    CImElement* image_ = nullptr;
    // Made anew for each test and gone before the dialog and its environments are.
    std::unique_ptr<CUIComboBox> combo_ = std::make_unique<CUIComboBox>();
};

} // namespace

TEST_F(UIComboBoxTest, ACreatedComboHasAnEmptyMenuAndNoChoice)
{
    Make("combo", {});
    EXPECT_EQ(element_->TButton(), combo_->Element()->TButton());
    EXPECT_NE(element_->TButton(), nullptr);
    EXPECT_EQ(combo_->TextElement(), text_);
    EXPECT_EQ(combo_->Index(), -1);
    EXPECT_EQ(combo_->Identity(), 0);
    EXPECT_EQ(combo_->Menu()->Flags(), 3);
    EXPECT_EQ(combo_->Menu()->Used(), 0u);
    EXPECT_EQ(combo_->UserData(42), 0);
    combo_->SetUserData(42, 7);
    // Setting the same key again replaces the value; unknown and cleared keys read as 0.
    combo_->SetUserData(42, 8);
    EXPECT_EQ(combo_->UserData(42), 8);
    combo_->ClearUserData();
    EXPECT_EQ(combo_->UserData(42), 0);

    EXPECT_NE(combo_->SetMenuRes(env_.get(), 999), 0) << "no such menu";
    EXPECT_EQ(combo_->Menu(), nullptr);
    // Loading the missing menu left the combo without any, so choosing has to cope with that: by
    // index it does nothing, by identity it answers false.
    combo_->SetIndex(0);
    EXPECT_FALSE(combo_->SetIdentity(11));
}

TEST_F(UIComboBoxTest, ChoosingByIndexOrIdentityShowsTheItemAndChecksIt)
{
    Make("combo", Items());
    // The values just outside the valid range 0 to 2. Both are ignored without changing the choice
    // or the text.
    for (const int32_t index : {-1, 3}) {
        combo_->SetIndex(index);
        EXPECT_EQ(combo_->Index(), -1) << index;
        EXPECT_EQ(Shown(), "");
    }
    combo_->SetIndex(0);
    EXPECT_EQ(combo_->Index(), 0);
    EXPECT_EQ(combo_->Identity(), 11);
    EXPECT_EQ(Shown(), "Oak");
    // Menu items count from 1 while the combo's index counts from 0, so index 0 is item 1 here.
    EXPECT_TRUE(combo_->Menu()->ItemChecked(1));
    EXPECT_EQ(text_->TxLogicalOrigin().x, 5.0f);

    EXPECT_TRUE(combo_->SetIdentity(12));
    EXPECT_EQ(combo_->Index(), 1) << "the first item of a shared identity";
    EXPECT_EQ(Shown(), "Birch");
    EXPECT_FALSE(combo_->Menu()->ItemChecked(1));
    // An identity no item has is refused and leaves the earlier choice standing.
    EXPECT_FALSE(combo_->SetIdentity(99));
    EXPECT_EQ(combo_->Index(), 1);

    EXPECT_TRUE(combo_->SetUnknown());
    EXPECT_EQ(combo_->Index(), -1);
    EXPECT_EQ(combo_->Identity(), 0);
    EXPECT_EQ(Shown(), "");
}

TEST_F(UIComboBoxTest, CustomTextsNeedPermission)
{
    Make("combo", Items());
    combo_->SetIndex(2);
    combo_->SetText("mine");
    // Without permission the text is dropped and the chosen item stays on show. Once it is
    // allowed, a custom text takes the place of the choice, so index and identity fall back to -1
    // and 0.
    EXPECT_EQ(combo_->GetText(), nullptr);
    EXPECT_EQ(Shown(), "Willow");
    combo_->SetCustomAllowed(true);
    combo_->SetText("mine");
    EXPECT_STREQ(combo_->GetText(), "mine");
    EXPECT_EQ(Shown(), "mine");
    EXPECT_EQ(combo_->Index(), -1);
    EXPECT_EQ(combo_->Identity(), 0);
}

// The combo's own name decides. The 20 letters become the first 15 and three dots, 18 characters
// in all, while 17 letters stay whole. Under "other combo" the 20 stay whole too.
TEST_F(UIComboBoxTest, LongItemNamesAreShortenedInTheShapeCombosOnly)
{
    const std::string twenty = "abcdefghijklmnopqrst", seventeen = "abcdefghijklmnopq";
    const struct {
        const char* combo;
        std::string item, shown;
    } cases[] = {
        {"shapecombo", twenty, "abcdefghijklmno..."},
        {"shapecombo", seventeen, seventeen},
        {"tree shape combo", twenty, "abcdefghijklmno..."},
        {"other combo", twenty, twenty},
    };
    for (const auto& c : cases) {
        CUIComboBox combo;
        combo.SetName(c.combo);
        EXPECT_EQ(combo.ShownName(c.item.c_str()), c.shown) << c.combo << " " << c.item;
    }
    Make("shapecombo", {CMenuItem(twenty.c_str(), 1)});
    combo_->SetIndex(0);
    EXPECT_EQ(Shown(), "abcdefghijklmno...");
}

// The popup answers 26 whether or not an item was chosen, so only the recorded codes tell if there
// was a new choice.
TEST_F(UIComboBoxTest, ThePopupReportsANewChoiceAndAnAltClickAsksForACustomText)
{
    Make("combo", Items());
    combo_->SetIndex(0);
    EXPECT_EQ(Open(2), 26);
    EXPECT_EQ(combo_->Index(), 1);
    EXPECT_EQ(combo_->Identity(), 12);
    EXPECT_EQ(Shown(), "Birch");
    EXPECT_EQ(gControlCodes, std::vector<uint32_t>{CUIControl::kComboChosen});

    EXPECT_EQ(Open(2), 26);
    EXPECT_EQ(gControlCodes.size(), 1u) << "the same item again: silent";
    combo_->Menu()->SetFlag(CMenu::kIndependentChecks);
    EXPECT_EQ(Open(2), 26);
    EXPECT_EQ(gControlCodes.size(), 2u) << "with flag 0x4 every choice is reported";
    EXPECT_EQ(Open(0), 26);
    EXPECT_EQ(gControlCodes.size(), 2u) << "nothing chosen";

    // With Alt held and custom texts allowed the click opens no popup: it reports kComboCustomText
    // and answers 0. The pass count staying at 0 proves that the loop never ran.
    platform::InjectKey(0, VK_MENU, true);
    combo_->SetCustomAllowed(true);
    EXPECT_EQ(Open(3), 0);
    EXPECT_EQ(gUIComboBoxPasses, 0) << "no menu";
    EXPECT_EQ(gControlCodes.back(), uint32_t(CUIControl::kComboCustomText));
    combo_->SetCustomAllowed(false);
    EXPECT_EQ(Open(3), 26);
    EXPECT_EQ(combo_->Index(), 2) << "without custom texts Alt opens the menu";
    platform::InjectKey(0, VK_MENU, false);

    CUIMessage other(CUIMessage::kUIMsgNotify, "another", "", "", CUIMessage::kMsgLocal);
    EXPECT_EQ(combo_->DispatchUIMessage(&other), 0);
}

TEST_F(UIComboBoxTest, AClickPressesTheImageAndSendsFromTheCombo)
{
    Make("combo", Items());
    int pressed = -1;
    // Runs while the press is being tracked: it notes which image entry is shown at that moment
    // and then lets the button go, without which the tracking would not end.
    gScript = [&](int) {
        pressed = ShownEntry(image_);
        Release();
    };
    CPlatformData event = Press(image_, 5, 5);
    // The button procedure is called on the combo's element, but the hit it hands back is the
    // image child. The message that follows carries the combo's name and is global.
    CElement* hit = nullptr;
    (void)element_->TButton()(element_, hit, C2iVector(85, 5), event);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(ShownEntry(image_), 0);
    EXPECT_EQ(hit, image_);
    ASSERT_EQ(dialog_->seen.size(), 1u);
    EXPECT_EQ(dialog_->seen[0].name, "combo");
    EXPECT_TRUE(dialog_->seen[0].global);
}
