/*
 * Checks the controls that sit on a dialog's elements: attributes and callbacks of the base class,
 * push buttons, radio groups, plain groups and dialog pages. A control is bound to an element by
 * name in Create and is then given messages through DispatchUIMessage, where it answers kNotTaken
 * for names that are not its own. What it does with a message reaches the test through
 * UIControlRecord, which appends the sender and code to gReports. That list is shared, so the
 * fixture empties it before each test.
 */
#include "fulcrum/ui/UIControl.h"

#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/tests/DialogFixture.h"

#include <string>
#include <vector>

using namespace dialogtest;

namespace {

struct SReport {
    CUIControl* control;
    uint32_t code;
};
std::vector<SReport> gReports;
// Stores the two values and not the pointer, so the list does not depend on how long the message
// record lives.
int32_t UIControlRecord(CUIControl::_CtrlMessage* message)
{
    gReports.push_back({message->control, message->code});
    return 0;
}

class UIControlTest : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gReports.clear();
    }
    // Builds a local message that carries just a name, which is what the controls here match on.
    static CUIMessage Naming(const char* name)
    {
        return CUIMessage(CUIMessage::kUIMsgNotify, name, "", "", CUIMessage::kMsgLocal);
    }
};

} // namespace

TEST(UIControl, AttributesNeedEveryBitOfTheMaskAndTheCallbackGetsItsRecord)
{
    CUIControl control;
    EXPECT_EQ(control.ControlID(), 0u);
    // The mask has two bits, 0x2000 and 0x1. One alone does not count as checked, both together
    // do, and removing the mask clears both, as the two checks at the end show.
    control.SetAttr(0x2000);
    EXPECT_FALSE(control.IsAttrSet(CUIControl::kAttrChecked));
    control.SetAttr(0x1);
    EXPECT_TRUE(control.IsAttrSet(CUIControl::kAttrChecked));
    control.RemoveAttr(CUIControl::kAttrChecked);
    EXPECT_FALSE(control.IsAttrSet(0x1));
    EXPECT_FALSE(control.IsAttrSet(0x2000));

    // Static, because the callback below captures nothing and could not reach a local variable.
    static CUIControl::_CtrlMessage seen;
    control.SendCallBackMsg(0x1003, 7, 8); // no callback: nothing happens
    control.SetCallBackFct([](CUIControl::_CtrlMessage* m) {
        seen = *m;
        return int32_t(1);
    });
    CUIControl other;
    // The optional last argument takes the sender's place in the record: the callback set on one
    // control is told of the other.
    control.SendCallBackMsg(0x1003, 7, 8, &other);
    EXPECT_EQ(seen.control, &other);
    EXPECT_EQ(seen.data1, 7u);
    EXPECT_EQ(seen.data2, 8u);
    EXPECT_EQ(seen.code, 0x1003u);
    EXPECT_EQ(control.DispatchUIMessage(nullptr), CUIControl::kNotTaken);
}

TEST(UIControl, CopiesKeepTheirOwnNames)
{
    auto* button = new CPushButton;
    // On the heap so that it can be deleted while its copies live on. Renaming and deleting it
    // must not touch their names, so the copy constructor and the assignment each have to copy the
    // text.
    button->SetName("first");
    CPushButton copy(*button);
    CPushButton assigned;
    assigned = *button;
    button->SetName("changed");
    delete button;
    ASSERT_NE(copy.GetName(), nullptr);
    EXPECT_STREQ(copy.GetName(), "first");
    EXPECT_STREQ(assigned.GetName(), "first");
    copy.SetName("");
    EXPECT_EQ(copy.GetName(), nullptr) << "an empty text leaves no name";
    copy.SetName(nullptr);
    EXPECT_EQ(copy.GetName(), nullptr);
}

TEST_F(UIControlTest, PushButtonsBindTheImageButtonAndTakeOnlyTheirOwnName)
{
    CImElement* element = Child("apply", CiRect(10, 10, 20, 40));
    CPushButton button;
    EXPECT_EQ(button.Create(dialog_.get(), Root(), "apply", &UIControlRecord), 0);
    EXPECT_EQ(element->TButton(), &CUIHostCanvas::DefImButton);
    EXPECT_EQ(element->TKey(), nullptr);
    EXPECT_EQ(button.ParentCanvas(), dialog_.get());

    // Only the whole name matches; a longer name that begins with it is not taken.
    CUIMessage other = Naming("applyx");
    EXPECT_EQ(button.DispatchUIMessage(&other), CUIControl::kNotTaken);
    EXPECT_TRUE(gReports.empty());
    CUIMessage own = Naming("apply");
    own.SetMsgType(7); // the kind is not looked at
    EXPECT_EQ(button.DispatchUIMessage(&own), 0);
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].code, CUIControl::kPushButtonPressed);

    CPushButton missing;
    // Creating a button whose element does not exist still answers 0, so the result does not tell
    // whether an element was found.
    EXPECT_EQ(missing.Create(dialog_.get(), Root(), "nothing", &UIControlRecord), 0);
    CPushButton unnamed;
    CUIMessage empty = Naming("");
    EXPECT_EQ(unnamed.DispatchUIMessage(&empty), CUIControl::kNotTaken) << "no name takes no message";
}

TEST_F(UIControlTest, ARadioGroupChecksTheNamedButtonAndUnchecksTheOthers)
{
    CUIRadioGroup group;
    CRadioButton buttons[3];
    const char* names[3] = {"one", "two", "three"};
    CImElement* elements[3];
    for (int i = 0; i < 3; ++i) {
        elements[i] = Child(names[i], CiRect(10, 10 + 20 * i, 20, 25 + 20 * i));
        EXPECT_EQ(buttons[i].Create(dialog_.get(), nullptr, names[i], &UIControlRecord), 0);
        EXPECT_EQ(buttons[i].Element(), elements[i]);
        EXPECT_EQ(elements[i]->TButton(), &CUIHostCanvas::DefLocalNotifyButton);
        group.AddControl(&buttons[i]);
    }
    // Checks the second button first, so that the next message has one to uncheck. Its own report
    // is cleared away.
    CUIMessage two = Naming("two");
    EXPECT_EQ(group.DispatchUIMessage(&two), 0);
    gReports.clear();

    CUIMessage three = Naming("three");
    EXPECT_EQ(group.DispatchUIMessage(&three), 0);
    EXPECT_FALSE(buttons[1].IsChecked());
    EXPECT_TRUE(buttons[2].IsChecked());
    // The check mark is shown through the image's opacity, 0 for unchecked and 1 for checked.
    EXPECT_FLOAT_EQ(elements[1]->ImOpacity(), 0.0f);
    EXPECT_FLOAT_EQ(elements[2]->ImOpacity(), 1.0f);
    // Only the newly checked button reports; the one that lost its check stays silent.
    ASSERT_EQ(gReports.size(), 1u);
    EXPECT_EQ(gReports[0].control, &buttons[2]);
    EXPECT_EQ(gReports[0].code, CUIControl::kRadioToggled);

    gReports.clear();
    EXPECT_EQ(group.DispatchUIMessage(&three), 0) << "naming the checked one";
    EXPECT_TRUE(buttons[2].IsChecked());
    EXPECT_TRUE(gReports.empty());
    CUIMessage stranger = Naming("four");
    EXPECT_EQ(group.DispatchUIMessage(&stranger), CUIControl::kNotTaken);

    // Changes the state alone. The element keeps its opacity of 1 until Invalidate brings the
    // picture in line with the state.
    group.UncheckAll();
    EXPECT_FALSE(buttons[2].IsChecked());
    EXPECT_FLOAT_EQ(elements[2]->ImOpacity(), 1.0f) << "unchecking all does not redraw";
    group.Invalidate();
    EXPECT_FLOAT_EQ(elements[2]->ImOpacity(), 0.0f);

    // A lone radio button toggles.
    EXPECT_EQ(buttons[0].DispatchUIMessage(&two), CUIControl::kNotTaken);
    // Outside the group's handling the same button flips on each message: two in a row check it
    // and uncheck it again.
    CUIMessage one = Naming("one");
    EXPECT_EQ(buttons[0].DispatchUIMessage(&one), 0);
    EXPECT_EQ(buttons[0].DispatchUIMessage(&one), 0);
    EXPECT_FALSE(buttons[0].IsChecked());
}

TEST_F(UIControlTest, GroupsOfferMessagesInOrderUntilOneHandlesIt)
{
    // Answers with a fixed value and counts how often it was asked, so a test can see where a
    // group stopped.
    struct CAnswering : CUIControl {
        explicit CAnswering(int32_t a) : answer(a) {}
        int32_t DispatchUIMessage(CUIMessage*) override
        {
            ++offered;
            return answer;
        }
        int32_t answer;
        int offered = 0;
    };
    CUIGroup group;
    CUIMessage message = Naming("x");
    EXPECT_EQ(group.DispatchUIMessage(&message), CUIControl::kNotTaken) << "an empty group";

    // The answer 1 passes the message on and 26 ends the round, so the third member is not asked
    // until the second has been removed.
    CAnswering a(1), b(26), c(0);
    group.AddControl(&a);
    group.AddControl(&b);
    group.AddControl(&c);
    EXPECT_EQ(group.DispatchUIMessage(&message), 26);
    EXPECT_EQ(c.offered, 0);
    group.RemoveControl(&b);
    EXPECT_EQ(group.DispatchUIMessage(&message), 0) << "the last member's answer";
    EXPECT_EQ(c.offered, 1);

    b.SetControlID(5);
    group.AddControl(&b);
    group.AddControl(&b);
    // Starts out pointing at another control, so that the later failed search is seen to set it to
    // null.
    CUIControl* found = &a;
    EXPECT_TRUE(group.GetControl(5, &found));
    EXPECT_EQ(found, &b);
    EXPECT_FALSE(group.GetControl(6, &found));
    EXPECT_EQ(found, nullptr);
    group.RemoveControl(&b);
    // The control was added twice, making four entries; one removal takes both and leaves the
    // other two members.
    EXPECT_EQ(group.Count(), 2u) << "every occurrence goes";
}

TEST_F(UIControlTest, PagesFindTheirContainerAndAlwaysRunTheirSetup)
{
    struct CCountingPage : CDlgPage {
        int32_t SetupDlg() override
        {
            ++setups;
            // Create answers 0 all the same, so the set-up's own result is not passed on.
            return 13;
        }
        int setups = 0;
    };
    CElement* container = Child<CElement>("page", CiRect(0, 0, 50, 50));
    CCountingPage page;
    EXPECT_EQ(page.Create(dialog_.get(), Root()->Descendency(), "page"), 0);
    EXPECT_EQ(page.Container(), container);
    EXPECT_EQ(page.setups, 1);
    page.Hide();
    EXPECT_FALSE(container->Visible());
    page.Show();
    EXPECT_TRUE(container->Visible());

    // A page without a container is still set up and still knows its canvas; Show then has nothing
    // to act on and must not fail.
    CCountingPage lost;
    EXPECT_EQ(lost.Create(dialog_.get(), Root()->Descendency(), "elsewhere"), 0);
    EXPECT_EQ(lost.Container(), nullptr);
    EXPECT_EQ(lost.setups, 1);
    EXPECT_EQ(lost.ParentCanvas(), dialog_.get());
    lost.Show(); // nothing to show
}
