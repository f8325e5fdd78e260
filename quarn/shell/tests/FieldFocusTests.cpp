// Tab and Shift+Tab between the typed fields of one parent element, and the key procedure of
// typed numeric fields: real fields over real elements, the modifiers held through the platform.

#include "quarn/controls/FieldFocus.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/editui/EditorUtilities.h"

namespace {

// An element that keeps the kind-1 messages it is told.
class CFieldFocusElement : public CElement {
public:
    explicit CFieldFocusElement(const char* name) : CElement(CElemCreate(CiRect(0, 0, 20, 80), true, true, false, name)) {}
    // Messages of other types are passed over, and the answer is 0 either way.
    int32_t Notification(const CCFEntryParms& message, CElement*) override
    {
        if (const auto* ui = dynamic_cast<const CUIMessage*>(&message)) {
            told.push_back(ui->Par2());
            // A message without a class is kept as an empty string, so told and classes stay the
            // same length and one index reads both.
            classes.emplace_back(ui->IDClass() ? ui->IDClass() : "");
        }
        return 0;
    }
    std::vector<int32_t> told;
    std::vector<std::string> classes;
};

class FieldFocusTests : public ScratchApplTest {
protected:
    void SetUp() override
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        // Windowing is reset before the base set-up and again after the base tear-down, so focus
        // and windows do not pass from one test to the next.
        platform::ResetWindowing();
        ScratchApplTest::SetUp();
        table_ = std::make_unique<CTextEditTable>();
        parent_ = std::make_unique<CElement>(CElemCreate(CiRect(0, 0, 200, 200), true, true, false, "fields"));
    }
    void TearDown() override
    {
        // Tab returns early when its assertion fails and then leaves Shift down, so the modifiers
        // are lifted here whatever the test did.
        platform::InjectKey(0, VK_SHIFT, false);
        platform::InjectKey(0, VK_MENU, false);
        // The children's user data points at fields added through the table, so the elements go
        // first. Left to the members' own destruction the table would go first, as it is declared
        // last.
        parent_.reset();
        table_.reset();
        ScratchApplTest::TearDown();
        platform::ResetWindowing();
    }
    // A child with a field (or without, for a plain element); the fields' text is "3".
    CFieldFocusElement* Child(const char* name, bool withField)
    {
        // The child is handed to the parent, and children_ keeps a bare pointer that it never
        // deletes. The identity is 20 plus the position, so the third child gets 22.
        auto* child = new CFieldFocusElement(name);
        EXPECT_EQ(parent_->AddDescendent(child, 20 + int32_t(children_.size())), kNoErr);
        children_.push_back(child);
        if (withField) {
            CTextEdit* field = nullptr;
            EXPECT_EQ(CTextEditTable::AddEdit(field, *table_, CTextEditCreation(CiRect(0, 0, 20, 80), 0, 32000, 1, false),
                                              false),
                      kNoErr);
            // The numeric flag is what the key tests rely on: arrows step the number and a letter
            // is refused.
            field->SetFlags(CTextEdit::kNumeric);
            (void)field->SetText("3");
            (void)child->SetUserData(CExObject::kUserData3, reinterpret_cast<intptr_t>(field));
        }
        return child;
    }
    // The child whose field holds the focus, or -1.
    int Focused() const
    {
        // The index counts plain elements too. With a, label, b and c, the field of c answers 3
        // and 1 can never come up.
        for (size_t i = 0; i < children_.size(); ++i)
            if (CTextEdit* f = GetElementTextEdit(children_[i]); f && f->WindowHasFocus())
                return int(i);
        return -1;
    }
    void Tab(bool shift)
    {
        // Shift is set through the platform because FocusNextField takes no direction here; it has
        // to find the key state itself. It must therefore be down before the call and up after it.
        platform::InjectKey(0, VK_SHIFT, shift);
        ASSERT_EQ(FocusNextField(parent_.get()), kNoErr);
        platform::InjectKey(0, VK_SHIFT, false);
    }

    std::unique_ptr<CElement> parent_;
    std::vector<CFieldFocusElement*> children_;
    std::unique_ptr<CTextEditTable> table_;
};

} // namespace

TEST_F(FieldFocusTests, TabWalksTheFieldsBothWaysSkippingPlainElementsAndWraps)
{
    Child("a", true);
    Child("label", false);
    Child("b", true);
    Child("c", true);
    Tab(false);
    EXPECT_EQ(Focused(), 0) << "no field had the focus: the first";
    // The steps start from field 0, where the first Tab left the focus. Forward they go 2, 3 and
    // round to 0; with Shift they go round to 3, then 2, 0 and 3 again. Index 1 is the label and
    // is passed over both ways.
    struct SStep {
        bool shift;
        int focused;
    } steps[] = {{false, 2}, {false, 3}, {false, 0}, {true, 3}, {true, 2}, {true, 0}, {true, 3}};
    for (const SStep& s : steps) {
        Tab(s.shift);
        EXPECT_EQ(Focused(), s.focused) << (s.shift ? "shift" : "plain");
        CTextEdit* field = GetElementTextEdit(children_[size_t(s.focused)]);
        // Starting from -1 means a GetSelection that fills in nothing cannot pass for a selection.
        // The text "3" has one character, so the whole of it runs from 0 to 1.
        int32_t start = -1, end = -1;
        (void)CEditControl::GetSelection(field->Window(), start, end);
        EXPECT_EQ(start, 0);
        EXPECT_EQ(end, 1) << "the whole text selected";
        EXPECT_TRUE(field->IsFocused());
    }
    // The walk ended on child 3 and passed through child 2 earlier, so a mark left behind there
    // would show.
    EXPECT_FALSE(GetElementTextEdit(children_[2])->IsFocused()) << "the field left behind loses its mark";
}

TEST_F(FieldFocusTests, OneFieldKeepsTheFocusAndShiftTabWithoutAFocusTakesTheLast)
{
    Child("a", true);
    Child("b", true);
    // Nothing has the focus yet, so going backwards starts from the end: child 1 of two.
    Tab(true);
    EXPECT_EQ(Focused(), 1);

    // Assigning a new parent destroys the first one, and children_ still holds its children. The
    // list has to be emptied before Child adds to it, which also starts the identities at 20
    // again.
    parent_ = std::make_unique<CElement>(CElemCreate(CiRect(0, 0, 200, 200), true, true, false, "one"));
    children_.clear();
    Child("only", true);
    Tab(false);
    // The second Tab starts from the only field and wraps round to it, so the focus stays.
    Tab(false);
    EXPECT_EQ(Focused(), 0);

    // With the remember step the call reports through current which child's field has the focus.
    SFieldFocus remember;
    CElement* current = nullptr;
    remember.step = SFieldFocus::kRemember;
    remember.current = &current;
    ASSERT_EQ(FocusNextField(parent_.get(), remember), kNoErr);
    EXPECT_EQ(current, children_[0]);
    // A null parent is accepted and answers kNoErr.
    EXPECT_EQ(FocusNextField(nullptr), kNoErr);
}

TEST_F(FieldFocusTests, ArrowsStepByTheModifiersAndTheElementIsToldTheNumber)
{
    CFieldFocusElement* a = Child("a", true);
    Child("b", true);
    CTextEdit* field = GetElementTextEdit(a);
    (void)field->SetFocus(true);
    // Each case starts from "3" and presses Up once. Shift adds 10 and gives 13; Alt adds a tenth
    // and shows 3.10, while the element is told the whole number 3; no modifier adds 1. With fixed
    // set, Shift is ignored and the step is 1 again.
    struct SCase {
        UINT modifier;
        bool fixed;
        const char* shown;
        int32_t told;
    } cases[] = {
        {VK_SHIFT, false, "13", 13}, {VK_MENU, false, "3.10", 3}, {0, false, "4", 4}, {VK_SHIFT, true, "4", 4},
    };
    for (const SCase& c : cases) {
        (void)field->SetText("3");
        // Clearing the list for each case makes the size check below count this one key's message
        // alone.
        a->told.clear();
        if (c.modifier)
            platform::InjectKey(0, c.modifier, true);
        // The key is given both as the window message's value and as message 0, so the event is
        // the same by either way of reading it.
        CPlatformData up(field->Window(), WM_KEYDOWN, VK_UP, 0);
        up.SetMessage0(VK_UP);
        CElement* target = nullptr;
        EXPECT_EQ(TextFieldKeyProc(a, target, up, c.fixed), kNoErr);
        if (c.modifier)
            platform::InjectKey(0, c.modifier, false);
        EXPECT_STREQ(field->GetText(), c.shown);
        ASSERT_EQ(a->told.size(), 1u);
        EXPECT_EQ(a->told[0], c.told);
        EXPECT_EQ(a->classes[0], "text edit");
    }

    // A refused letter is not claimed but still told; Tab is claimed and moves on; Return is
    // left to the dialog.
    CElement* target = nullptr;
    // A numeric field does not take "x". A target still null after the call means the key is
    // unclaimed.
    CPlatformData letter(field->Window(), WM_CHAR, 'x', 0);
    letter.SetMessage0('x');
    a->told.clear();
    EXPECT_EQ(TextFieldKeyProc(a, target, letter), kNoErr);
    EXPECT_EQ(target, nullptr);
    EXPECT_EQ(a->told.size(), 1u);
    CPlatformData ret(field->Window(), WM_KEYDOWN, VK_RETURN, 0);
    ret.SetMessage0(VK_RETURN);
    EXPECT_EQ(TextFieldKeyProc(a, target, ret), kNoErr);
    EXPECT_EQ(target, nullptr);
    CPlatformData tab(field->Window(), WM_KEYDOWN, VK_TAB, 0);
    tab.SetMessage0(VK_TAB);
    EXPECT_EQ(TextFieldKeyProc(a, target, tab), kNoErr);
    // The claim names the element that received the key, although the focus has by then moved to
    // the second field.
    EXPECT_EQ(target, a);
    EXPECT_EQ(Focused(), 1);

    // With the focus elsewhere the key is left alone.
    a->told.clear();
    // Tab left target pointing at a, so it is cleared first; otherwise the null check below would
    // see the old claim.
    target = nullptr;
    EXPECT_EQ(TextFieldKeyProc(a, target, letter), kNoErr);
    EXPECT_EQ(target, nullptr);
    EXPECT_TRUE(a->told.empty());
}

// Clearing the focus marks takes every field's mark, the focused one's too, and leaves the
// window's focus where it was; a set-up may run early only within 600 ticks of the start.
TEST_F(FieldFocusTests, ClearingTheMarksLeavesNoFieldMarkedAndEarlySetUpEndsAfterSixHundredTicks)
{
    Child("a", true);
    Child("label", false);
    Child("b", true);
    // The first Tab takes child 0 and the second goes past the label to child 2, so one field has
    // been marked and left, and another is marked now.
    Tab(false);
    Tab(false);
    ASSERT_TRUE(GetElementTextEdit(children_[2])->IsFocused());
    EXPECT_EQ(ClearFieldFocusMarks(parent_.get()), kNoErr);
    for (CFieldFocusElement* child : children_)
        if (CTextEdit* field = GetElementTextEdit(child))
            EXPECT_FALSE(field->IsFocused()) << child->Name();
    EXPECT_EQ(Focused(), 2) << "the window keeps the focus";
    EXPECT_EQ(ClearFieldFocusMarks(nullptr), kNoErr);

    CTimer timer;
    timer.RememberTicks();
    EXPECT_TRUE(CanSetUpEarly(timer));
    // Moving the saved ticks back by 600 ages the timer without waiting. If the clock advances
    // before the check, the age only grows, so the answer stays false.
    timer.SetSavedTicks(CTimer::Ticks() - 600);
    EXPECT_FALSE(CanSetUpEarly(timer));
}
