// The select-by-type buttons of the time palette: a click selects every object of the kind, a
// held press opens the palette's menu 1355 of those objects, driven by pointer and key events
// through the platform.

#include "quarn/shell/SelectByTypeMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <functional>
#include <string>
#include <vector>

#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/ModalDialog.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/CreateCommands.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/tests/TimePaletteWindowFixture.h"

namespace {

// The steps for a menu that is up: the hook below hands over the menu's window and the number of
// the current pass, counted from 1. ChooseItem fills it in before the menu opens, because the call
// that opens the menu does not return until the menu closes.
std::function<void(HWND, int)> gSelectByTypeScript;
// Passes of the modal loop since the last reset. It doubles as the sign that a menu came up: 0
// means no modal loop ran. The scripts act on exact pass numbers, so it has to be 0 again before
// each new menu.
int gSelectByTypePasses = 0;

// Runs from the platform's modal loop while a menu is up, and is the one place where a test can
// act during that time. It counts the pass first and then plays the script.
void SelectByTypeHook(HWND menu)
{
    // A menu that no input closes would hang the test run. After 100000 passes the test is marked
    // failed and the loop is told to end, so that control gets back to the test body.
    if (++gSelectByTypePasses > 100000) {
        ADD_FAILURE() << "the menu had to be closed";
        (void)platform::EndDialog(menu, 0);
        return;
    }
    if (gSelectByTypeScript)
        gSelectByTypeScript(menu, gSelectByTypePasses);
}

constexpr const char* kSelectByTypeButton = "selection container|sel spheres";

// Joins the palette window fixture to the scripted menu: a test makes spheres, sets a script with
// ChooseItem, presses the button and then calls Run or dispatches, during which the hook plays the
// script.
class SelectByTypeMenuTest : public TimePaletteWindowTest {
protected:
    void SetUp() override
    {
        TimePaletteWindowTest::SetUp();
        platform::SetModalLoopHook(&SelectByTypeHook);
        gSelectByTypePasses = 0;
        gSelectByTypeScript = nullptr;
    }
    void TearDown() override
    {
        // Hook and script are globals that outlive the test, so both are cleared before the base
        // class takes the window down.
        platform::SetModalLoopHook(nullptr);
        gSelectByTypeScript = nullptr;
        TimePaletteWindowTest::TearDown();
    }

    // A sphere made by the create palette's command, named.
    C3dObject* Sphere(const char* name)
    {
        // Goes through the real create command, so the sphere comes with whatever selection that
        // command leaves. Tests that need a known selection therefore clear it after their last
        // sphere.
        const SCreatePaletteEntry* entry = FindCreatePaletteEntry("sphere", false, false);
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(RunCreatePaletteCommand(window_->CommandHost(), *entry), kNoErr);
        C3dObjectTable& selection = window_->Document().SelectionTable();
        // The new sphere is taken to be the last entry of the selection table. An empty table
        // gives null, which the caller gets back.
        C3dObject* o = selection.Used() ? *selection[selection.Used() - 1] : nullptr;
        if (o)
            o->SetName(name);
        return o;
    }
    SObjectKindCodes KindOf(const C3dObject* o) const { return {o->FamilyCode(), o->TypeCode(), o->SubTypeCode()}; }
    // Names come in the order of the selection table, not sorted. Tests that compare the whole
    // list thus check the order as well.
    std::vector<std::string> SelectedNames() const
    {
        std::vector<std::string> names;
        C3dObjectTable& selection = window_->Document().SelectionTable();
        for (uint32_t i = 0; i < selection.Used(); ++i)
            names.push_back((*selection[i])->Name());
        return names;
    }
    // The button pressed (and, unless held, released) at its place in the palette.
    void PressButton(bool hold)
    {
        CElement* button = nullptr;
        ASSERT_EQ(palette_->HoElement()->FindByPathName(kSelectByTypeButton, button), kNoErr);
        // The middle of the button's rectangle is used as the press point in the palette's window,
        // so the press follows the button if the layout moves.
        const CiRect r = button->Translate(button->LocalLocation(), nullptr);
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        platform::InjectButton(palette_->DestWindow(), 0, true, at);
        if (!hold)
            platform::InjectButton(palette_->DestWindow(), 0, false, at);
    }
    // While the menu is up: the pointer onto item n and Return, then the button released there;
    // for n = 0 Escape instead.
    void ChooseItem(int n)
    {
        // The steps are tied to single passes: pointer on 1, key on 5, button release on 6. A
        // counter that started above 6 would skip them all and leave the menu open until the
        // hook's limit.
        gSelectByTypeScript = [n](HWND menu, int pass) {
            const RECT r = platform::GetWindowRect(menu);
            // Rows are 19 pixels high below a 3 pixel edge, and 9 more reach the middle of a row.
            // Item 3 is at 3 + 38 + 9 = 50 pixels below the menu's top. For n = 0 the point falls
            // 7 pixels above the top, and only the release uses it.
            const POINT item{r.left + 10, r.top + 3 + 19 * (n - 1) + 9};
            if (pass == 1 && n > 0)
                platform::SetCursorPos(item);
            if (pass == 5)
                platform::InjectKey(0, n > 0 ? VK_RETURN : VK_ESCAPE, true);
            if (pass == 6)
                platform::InjectButton(0, 0, false, platform::ScreenToClient(0, item));
        };
    }
    int32_t Run(const SObjectKindCodes& kind)
    {
        const int32_t result = SelectByTypeButton(*palette_, *window_, C2iVector(40, 40), kSelectByTypeButton, kind);
        // The script presses Return or Escape but does not let go. Both are released here,
        // whichever was used, so that no key is still down when the next case starts.
        platform::InjectKey(0, VK_RETURN, false);
        platform::InjectKey(0, VK_ESCAPE, false);
        return result;
    }

};

} // namespace

TEST_F(SelectByTypeMenuTest, FillingListsTheKindsObjectsByNameWithTheSelectedOnesChecked)
{
    C3dObject* b = Sphere("b sphere");
    C3dObject* a = Sphere("a sphere");
    C3dObject* hidden = Sphere("c sphere");
    // This sphere is of the right kind and still must not be listed, which the expected list of
    // just a and b checks.
    C3dObject::SetStateFlags(0x40000, hidden, true);  // not selectable
    ClearSelection(window_->Document().Selection());
    (void)SelectObject(window_->Document().Selection(), b, false);

    CMenu* menu = nullptr;
    ASSERT_EQ(CMenu::GetResMenu(paletteEnv_.get(), kSelectByTypeMenuResource, menu, 0), kNoErr);
    std::unique_ptr<CMenu> owned(menu);
    std::vector<C3dObject*> listed;
    ASSERT_EQ(FillObjectListMenu(*menu, *window_, KindOf(a), listed), kNoErr);
    // b was made first but a comes first, so the order is by name and not by creation.
    EXPECT_EQ(listed, (std::vector<C3dObject*>{a, b}));
    // Two fixed rows, select all and the separator, come before the objects. Items count from 1,
    // so listed[i] is item i + 3: a is item 3 and b is item 4.
    ASSERT_EQ(menu->Used(), 4u);
    int32_t code = 0;
    ASSERT_TRUE(menu->CMenuSelection(code, 1));
    EXPECT_EQ(code, kSelectAllOfTypeCode);
    ASSERT_TRUE(menu->CMenuSelection(code, 2));
    EXPECT_EQ(code, kSelectByTypeSeparatorCode);
    EXPECT_FALSE(menu->ItemChecked(3));
    EXPECT_TRUE(menu->ItemChecked(4)) << "b is selected";

    std::vector<C3dObject*> none;
    const SObjectKindCodes cubes{a->FamilyCode(), 0x63756265 /* 'cube' */, 0};
    // With no object of the kind the call answers 1, adds nothing to the list and leaves the four
    // rows from the first fill as they were.
    EXPECT_EQ(FillObjectListMenu(*menu, *window_, cubes, none), 1);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(menu->Used(), 4u);
}

// At most 500 objects are listed, sorted by name whatever order they were made in.
TEST_F(SelectByTypeMenuTest, TheListStopsAtFiveHundredObjectsSortedByName)
{
    C3dObject* first = nullptr;
    for (int i = 0; i < 505; ++i) {
        char name[16];
        // Names run downward from s504 to s000, the reverse of the order wanted. The zero padding
        // makes strcmp order agree with number order.
        std::snprintf(name, sizeof name, "s%03d", 504 - i);
        C3dObject* o = Sphere(name);
        ASSERT_NE(o, nullptr);
        first = first ? first : o;
    }
    CMenu* menu = nullptr;
    ASSERT_EQ(CMenu::GetResMenu(paletteEnv_.get(), kSelectByTypeMenuResource, menu, 0), kNoErr);
    std::unique_ptr<CMenu> owned(menu);
    std::vector<C3dObject*> listed;
    ASSERT_EQ(FillObjectListMenu(*menu, *window_, KindOf(first), listed), kNoErr);
    ASSERT_EQ(listed.size(), 500u);
    // The 500 objects plus the two fixed rows. The limit counts objects, not menu rows.
    EXPECT_EQ(menu->Used(), 502u);
    // The comparison is strict, so an object listed twice would fail here too.
    for (size_t i = 1; i < listed.size(); ++i)
        EXPECT_LT(std::strcmp(listed[i - 1]->Name(), listed[i]->Name()), 0) << i;
}

TEST_F(SelectByTypeMenuTest, AClickSelectsEveryObjectOfTheKindWithoutAMenu)
{
    C3dObject* a = Sphere("a sphere");
    Sphere("b sphere");
    ClearSelection(window_->Document().Selection());
    CElement* found = nullptr;
    ASSERT_EQ(palette_->HoElement()->FindByPathName(kSelectByTypeButton, found), kNoErr);
    auto* button = dynamic_cast<CImElement*>(found);
    ASSERT_NE(button, nullptr);
    (void)button->SetImOpacity(0.25f, false);

    // Press and release are both queued before Run, so the button is already up by the time the
    // call looks for a hold.
    PressButton(false);
    EXPECT_EQ(Run(KindOf(a)), kNoErr);
    EXPECT_EQ(gSelectByTypePasses, 0) << "no menu";
    EXPECT_EQ(SelectedNames().size(), 2u);
    EXPECT_FLOAT_EQ(button->ImOpacity(), 0.25f) << "the button's opacity comes back";
}

TEST_F(SelectByTypeMenuTest, AHeldPressOpensTheMenuAndItsItemsSelect)
{
    C3dObject* b = Sphere("b sphere");
    C3dObject* a = Sphere("a sphere");
    struct SCase {
        const char* what;
        int item;
        bool shift;
        std::vector<std::string> selected;  // after the choice, from b selected alone
        int32_t answer;
    };
    // Items 3 and 4 are a and b, as the menu sorts by name. The expected names are in selection
    // order, so b, selected beforehand, comes first where both remain. 24 is the answer when the
    // menu closes without a choice.
    const SCase cases[] = {
        {"item 1 selects every sphere", 1, false, {"b sphere", "a sphere"}, kNoErr},
        {"Escape selects nothing", 0, false, {"b sphere"}, 24},
        {"an object becomes the only selected one", 3, false, {"a sphere"}, kNoErr},
        {"with Shift it is added", 3, true, {"b sphere", "a sphere"}, kNoErr},
        {"the selected object chosen stays alone", 4, false, {"b sphere"}, kNoErr},
        {"with Shift the selected object chosen is deselected", 4, true, {}, kNoErr},
    };
    for (const SCase& c : cases) {
        ClearSelection(window_->Document().Selection());
        (void)SelectObject(window_->Document().Selection(), b, false);
        // Without this the second case would start past pass 6 and its script would do nothing.
        gSelectByTypePasses = 0;
        ChooseItem(c.item);
        // Shift goes down before the press so that it is held for the whole choice, and is
        // released at the end of the case so the next one starts without it.
        platform::InjectKey(palette_->DestWindow(), VK_SHIFT, c.shift);
        PressButton(true);
        // The rest of the case means something only if the press is still down on entry. The
        // release comes later, from the script's pass 6.
        ASSERT_TRUE(CAppl::Appl()->ButtonStillDown()) << c.what;
        EXPECT_EQ(Run(KindOf(a)), c.answer) << c.what;
        EXPECT_GT(gSelectByTypePasses, 0) << c.what << ": the menu came up";
        EXPECT_EQ(SelectedNames(), c.selected) << c.what;
        platform::InjectKey(palette_->DestWindow(), VK_SHIFT, false);
    }
}

namespace {

// Marks the time of the press for the poll hook below.
CTimer gSelectByTypePressed;

// The button comes up only well after the press has become a hold.
void SelectByTypeLateRelease()
{
    if (gSelectByTypePressed.DeltaTicks() > 2 * kSelectByTypeHoldTicks)
        platform::InjectButton(0, 0, false, POINT{0, 0});
}

} // namespace

TEST_F(SelectByTypeMenuTest, AHeldPressWithNoObjectOfTheKindShowsNoMenuAndSelectsNothing)
{
    C3dObject* a = Sphere("a sphere");
    ClearSelection(window_->Document().Selection());
    const SObjectKindCodes cubes{a->FamilyCode(), 0x63756265 /* 'cube' */, 0};
    PressButton(true);
    // The time is taken before the hook is set, so the hook's first call already measures from
    // this press.
    gSelectByTypePressed.RememberTicks();
    // No menu is expected, so no script can release the button. The release has to come from the
    // input poll while Run waits for it.
    platform::SetInputPollHook(&SelectByTypeLateRelease);
    EXPECT_EQ(Run(cubes), 24);
    // The fixture's TearDown does not clear this hook, so it is removed as soon as Run is back.
    platform::SetInputPollHook(nullptr);
    EXPECT_EQ(gSelectByTypePasses, 0) << "no menu";
    EXPECT_TRUE(SelectedNames().empty());
}

// The time palette's own buttons, pressed with the pointer on its selection face: a click
// selects every sphere; a held press brings up the menu, whose object item selects that object
// alone.
TEST_F(SelectByTypeMenuTest, ThePalettesButtonsClickToSelectAllAndHoldForTheMenu)
{
    C3dObject* b = Sphere("b sphere");
    Sphere("a sphere");
    ASSERT_EQ(CDocWindowLink::sDocWindowLink, window_);
    CUIMessage flip(CUIMessage::kUIMsgNotify, "page flip", nullptr, "time palette", CUIMessage::kMsgGlobal);
    if (!palette_->SelectionFaceShown())
        (void)palette_->DispatchUIMessage(&flip);
    ASSERT_TRUE(palette_->SelectionFaceShown());

    ClearSelection(window_->Document().Selection());
    PressButton(false);
    // The click is checked after two steps, the injected input dispatched and then the queued
    // command messages sent.
    CAppl::Appl()->Dispatch();
    (void)commands_->SendQueueMsgs();
    EXPECT_EQ(gSelectByTypePasses, 0) << "no menu";
    EXPECT_EQ(SelectedNames().size(), 2u) << "a click selects every sphere";

    ClearSelection(window_->Document().Selection());
    (void)SelectObject(window_->Document().Selection(), b, false);
    // Set before the dispatch, because the menu opens and closes inside it. Item 3 is "a sphere",
    // so the selection has to move away from b.
    ChooseItem(3);
    PressButton(true);
    CAppl::Appl()->Dispatch();
    platform::InjectKey(0, VK_RETURN, false);
    CAppl::Appl()->Dispatch();
    EXPECT_GT(gSelectByTypePasses, 0) << "the menu came up";
    EXPECT_EQ(SelectedNames(), std::vector<std::string>{"a sphere"});
}

// The time palette's selection page, its options button: the menu's commands act on the
// document's selection and "All Visible" flips the palette's flag; its families button lists the
// families in use and selects the one chosen.
TEST_F(SelectByTypeMenuTest, TheSelectionPagesOptionsAndFamiliesMenusSelect)
{
    C3dObject* a = Sphere("a sphere");
    C3dObject* b = Sphere("b sphere");
    SSelectionRecord& selection = window_->Document().Selection();
    // Sends the palette a button's message directly, without a press. The position is a point of
    // the palette's window given in screen coordinates.
    const auto send = [&](const char* name) {
        CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, "time palette", CUIMessage::kMsgLocal);
        const POINT at = platform::ClientToScreen(palette_->DestWindow(), POINT{20, 20});
        message.SetXY0(at.x, at.y);
        return palette_->DispatchUIMessage(&message);
    };
    if (!palette_->SelectionFaceShown())
        (void)send("page flip");
    ASSERT_TRUE(palette_->SelectionFaceShown());
    // Sorted, because these menus are checked for which objects they select and not for the order.
    const auto sorted = [this] {
        std::vector<std::string> names = SelectedNames();
        std::sort(names.begin(), names.end());
        return names;
    };
    // Each row starts with b alone selected, but the palette's flag carries over from row to row.
    // "All Visible" sets it and the next row clears it again, so the order of the rows matters.
    const struct {
        const char* what;
        int item;
        std::vector<std::string> selected;
        bool allVisible;
    } cases[] = {
        {"Select All", 5, {"a sphere", "b sphere"}, false},
        {"Invert Selection", 7, {"a sphere"}, false},
        {"Select None", 8, {}, false},
        {"All Visible", 11, {"b sphere"}, true},
        {"All Visible again", 11, {"b sphere"}, false},
        {"Escape", 0, {"b sphere"}, false},
    };
    for (const auto& c : cases) {
        ClearSelection(selection);
        (void)SelectObject(selection, b, true);
        gSelectByTypePasses = 0;
        ChooseItem(c.item);
        (void)send("sel pal options");
        platform::InjectKey(0, VK_RETURN, false);
        platform::InjectKey(0, VK_ESCAPE, false);
        EXPECT_GT(gSelectByTypePasses, 0) << c.what << ": the menu came up";
        EXPECT_EQ(sorted(), c.selected) << c.what;
        EXPECT_EQ(palette_->AllVisible(), c.allVisible) << c.what;
    }

    // "Select Cameras": the camera view's camera (not the director's the view looks through),
    // made pickable again, alone selected.
    auto* camera = dynamic_cast<C3dCamera*>(window_->Document().SceneCamera());
    // With two different cameras the test can tell which one the command picked. A failed cast
    // would also pass this line, hence the null check after it.
    ASSERT_NE(camera, window_->Document().CurrentCamera());
    ASSERT_NE(camera, nullptr);
    // Cleared so that the 1 expected afterwards can only come from the command.
    camera->pickByte = 0;
    gSelectByTypePasses = 0;
    ChooseItem(6);
    (void)send("sel pal options");
    platform::InjectKey(0, VK_RETURN, false);
    EXPECT_GT(gSelectByTypePasses, 0);
    EXPECT_EQ(camera->pickByte, 1);
    // b is still selected from the last row above, so a count of one shows that the camera
    // replaced it.
    ASSERT_EQ(window_->Document().SelectionTable().Used(), 1u);
    EXPECT_EQ(*window_->Document().SelectionTable()[0], camera);

    // Both spheres are of family 0: the families menu holds that one family.
    ClearSelection(selection);
    gSelectByTypePasses = 0;
    // The families menu has no fixed rows in front, so its first item is already the family.
    ChooseItem(1);
    EXPECT_EQ(send("sel families"), kNoErr);
    platform::InjectKey(0, VK_RETURN, false);
    EXPECT_GT(gSelectByTypePasses, 0) << "the families menu came up";
    EXPECT_EQ(sorted(), (std::vector<std::string>{"a sphere", "b sphere"}));
    (void)a;
}
