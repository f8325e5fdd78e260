// Typed fields over the program's edit control: numbers shown and read, selections, repaints
// and the fields' table.

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "platform/Gdi.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/TextEdit.h"
#include "quarn/editui/EditorUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pool exists before the fixture's table is built.
class PooledShellTest_ : public ::testing::Test {
protected:
    // C++ constructs a base class before the derived class's members, so a member table finds the
    // pool ready. SetUp runs after the whole object is built, too late for that.
    PooledShellTest_()
    {
        // The fixture is built anew for each test, but the pool is process-wide: the first test
        // creates it and later ones share it.
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

// Each test starts and ends with a fresh windowing layer, so window handles, focus and z-order do
// not leak from one test into the next.
class TextEditTest : public PooledShellTest_ {
protected:
    void SetUp() override { platform::ResetWindowing(); }
    void TearDown() override
    {
        // The language is global state that one test switches to Kanji. Resetting it here also
        // covers a test that stopped at a failed assertion.
        CIntlSupport::SetLanguage(CIntlSupport::kEuropean);
        (void)table_.DeleteFields();
        // Comes after the fields are deleted, because their controls are windows of the layer
        // being reset.
        platform::ResetWindowing();
    }

    // The rectangle runs top, left, bottom, right, so the default has its corner at x 20, y 10 and
    // is 100 wide and 20 high. The field belongs to table_, and callers must not delete it.
    CTextEdit* NewField(const CiRect& rect = CiRect(10, 20, 30, 120))
    {
        CTextEdit* field = nullptr;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
        EXPECT_EQ(CTextEditTable::AddEdit(field, table_, CTextEditCreation(rect, 0, 32000, 1, false), false),
                  kNoErr);
        return field;
    }
    // Reads the control directly rather than through the field's own getters, which cut the text
    // at 61 or 455 characters.
    static std::string Text(const CTextEdit* field)
    {
        char buffer[1024];
        (void)CEditControl::GetText(field->Window(), buffer, sizeof buffer);
        return buffer;
    }
    static std::pair<int32_t, int32_t> Selection(const CTextEdit* field)
    {
        // Starting at -1 makes a read that fills in nothing stand out from a real empty selection
        // at (0, 0).
        int32_t start = -1, end = -1;
        (void)CEditControl::GetSelection(field->Window(), start, end);
        return {start, end};
    }
    // Sends WM_CHAR alone, with no key-down before it, and each character is handled before the
    // next one goes. The uint8_t cast keeps a character above 127 from being sign-extended into a
    // huge WPARAM.
    static void Type(HWND window, const std::string& keys)
    {
        for (char c : keys)
            (void)platform::SendMessage(window, WM_CHAR, WPARAM(uint8_t(c)), 0);
    }

    CTextEditTable table_;
};

TEST_F(TextEditTest, NewFieldIsShownCreatedAndEnabledWithTheWideRange)
{
    CTextEdit* field = NewField();
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->IsCreated());
    EXPECT_TRUE(field->IsVisible());
    EXPECT_TRUE(field->IsEnabled());
    EXPECT_TRUE(CEditControl::IsEditControl(field->Window()));
    EXPECT_EQ(field->MaxLength(), 32000u);
    // Both limits are whole numbers that a float holds exactly, so comparing with == is sound
    // here.
    EXPECT_EQ(field->Minimum(), -100000000.0f);
    EXPECT_EQ(field->Maximum(), 100000000.0f);
    const RECT r = platform::GetWindowRect(field->Window());
    EXPECT_EQ(r.left, 20);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 20);
}

TEST_F(TextEditTest, FloatsShowThreeDecimalsLessOneTrailingZero)
{
    CTextEdit* field = NewField();
    // The value is rounded to three decimals, then at most one final zero goes: 1.25 becomes
    // "1.250" and then "1.25", while 0 becomes "0.000" and then "0.00", not "0". 1234.5678 rounds
    // to "1234.568" and has no zero to lose.
    const struct {
        float value;
        const char* shown;
    } cases[] = {
        {0.0f, "0.00"},   {1.25f, "1.25"},     {1.234f, "1.234"},        {2.5f, "2.50"},
        {3.0f, "3.00"},   {-0.5f, "-0.50"},    {1234.5678f, "1234.568"}, {0.0005f, "0.001"},
        {10.0f, "10.00"}, {-7.125f, "-7.125"}, {100000.0f, "100000.00"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(field->SetFloat(c.value));
        EXPECT_EQ(Text(field), c.shown) << c.value;
    }
}

TEST_F(TextEditTest, FloatTextHasSixDecimalsAndNoExponentAndOnlyDotAndLowerNAreDotOrN)
{
    CTextEdit* field = NewField();
    // This form keeps its trailing zeros, unlike SetFloat: 2.5 gives "2.500000" here and "2.50"
    // there. The values are all exact as floats, so no rounding noise shows in the digits.
    const struct {
        float value;
        const char* shown;
    } cases[] = {{2.5f, "2.500000"}, {-0.25f, "-0.250000"}, {1e10f, "10000000000.000000"}, {0.0f, "0.000000"}};
    for (const auto& c : cases) {
        CTextEdit::SetFloatText(field, c.value);
        EXPECT_EQ(Text(field), c.shown) << c.value;
    }
    CTextEdit::SetFloatText(nullptr, 1.0f);  // nothing to write into
    // Goes through every byte value, so near misses such as 'N' (78) and ',' (44) are covered too.
    for (int c = 0; c < 256; ++c)
        EXPECT_EQ(CTextEdit::IsDotOrN(uint8_t(c)), c == 46 || c == 110) << c;
}

TEST_F(TextEditTest, IntegersAndNumbersNearAWholeNumberShowItAlone)
{
    CTextEdit* field = NewField();
    EXPECT_TRUE(field->SetInt(-42));
    EXPECT_EQ(Text(field), "-42");
    // The smallest int32_t has no positive counterpart, so a conversion that first negated the
    // value would overflow here.
    EXPECT_TRUE(field->SetInt(INT32_MIN));
    EXPECT_EQ(Text(field), "-2147483648");
    // A value close enough to a whole number is rounded to the nearest one, not cut off: -1.9995
    // shows "-2". 0.002 is too far from 0 and falls back to SetFloat's form, as does 2.5. A change
    // of the tolerance must keep about 0.0005 inside and 0.002 outside.
    const struct {
        float value;
        const char* shown;
    } cases[] = {{3.0004f, "3"}, {-1.9995f, "-2"}, {2.5f, "2.50"}, {0.002f, "0.002"}, {7.0f, "7"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(CTextEdit::SetNumber(field, c.value));
        EXPECT_EQ(Text(field), c.shown) << c.value;
    }
    EXPECT_FALSE(CTextEdit::SetNumber(nullptr, 1.0f));
}

TEST_F(TextEditTest, NumbersAreReadFromTheStartOfTheText)
{
    CTextEdit* field = NewField();
    // Leading white space, a sign and an exponent are taken, and reading stops at the first
    // character that does not fit, so "1,5" gives 1. With 454 spaces the 1 is the 455th character
    // and the 2 is cut off; 453 zeros and "12" make exactly 455, so the whole 12 is read.
    const struct {
        std::string text;
        float number;
    } cases[] = {
        {"  12.5abc", 12.5f},
        {"abc", 0.0f},
        {"", 0.0f},
        {"\t-3e2", -300.0f},
        {"+.25", 0.25f},
        {"1,5", 1.0f},
        // Only the first 455 characters are read: the 2 lies beyond them.
        {std::string(454, ' ') + "12", 1.0f},
        {std::string(598, '0') + "12", 0.0f},
        {std::string(453, '0') + "12", 12.0f},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CEditControl::SetText(field->Window(), c.text.c_str()));
        EXPECT_EQ(field->GetNumber(), c.number) << '"' << c.text << '"';
    }
}

TEST_F(TextEditTest, TextGettersStopAtTheirLimits)
{
    CTextEdit* field = NewField();
    // Longer than both getters' limits but well under the field's 32000, so any cut seen below
    // comes from the getter and not from the control.
    const std::string text(600, 'x');
    ASSERT_TRUE(CEditControl::SetText(field->Window(), text.c_str()));
    EXPECT_EQ(std::string(field->GetText()), text.substr(0, 61));
    EXPECT_EQ(std::string(field->GetTextFieldText()), text.substr(0, 455));
    // An empty text after a long one shows that nothing of the earlier read is left in the answer.
    ASSERT_TRUE(CEditControl::SetText(field->Window(), ""));
    EXPECT_STREQ(field->GetText(), "");
}

TEST_F(TextEditTest, SelectAllRepaintsAShownFieldAndSelectsOrPutsTheCaretAtTheEnd)
{
    CTextEdit* field = NewField();
    ASSERT_TRUE(field->SetFloat(12.5f)); // "12.50"
    // Counted after SetFloat, so a repaint caused by the new text is not mistaken for SelectAll's.
    const uint32_t paints = CEditControl::PaintCount(field->Window());
    EXPECT_TRUE(field->SelectAll(true));
    EXPECT_EQ(CEditControl::PaintCount(field->Window()), paints + 1);
    // The end comes back as the real text length, 5 for "12.50", not as the marker that asked for
    // the end.
    EXPECT_EQ(Selection(field), std::make_pair(0, 5));

    EXPECT_TRUE(field->SelectAll(false));
    EXPECT_EQ(Selection(field), std::make_pair(5, 5));
    EXPECT_EQ(CEditControl::Caret(field->Window()), 5);

    // Hidden: the selection changes, nothing is painted.
    EXPECT_TRUE(field->Hide());
    const uint32_t hiddenPaints = CEditControl::PaintCount(field->Window());
    EXPECT_TRUE(field->SelectAll(true));
    EXPECT_EQ(Selection(field), std::make_pair(0, 5));
    EXPECT_EQ(CEditControl::PaintCount(field->Window()), hiddenPaints);
}

TEST_F(TextEditTest, SelectAllSetsNoSelectionForTheKanjiLanguage)
{
    CTextEdit* field = NewField();
    ASSERT_TRUE(field->SetInt(12345));
    // A partial selection differs from both results SelectAll could give, (0, 5) and (5, 5), so
    // either one would show up as a change.
    ASSERT_TRUE(field->SetSelection(1, 3));
    CIntlSupport::SetLanguage(CIntlSupport::kKanji);
    const uint32_t paints = CEditControl::PaintCount(field->Window());
    EXPECT_TRUE(field->SelectAll(true));
    EXPECT_TRUE(field->SelectAll(false));
    EXPECT_EQ(Selection(field), std::make_pair(1, 3));
    // The two calls still succeed and repaint once each; the language suppresses just the
    // selection.
    EXPECT_EQ(CEditControl::PaintCount(field->Window()), paints + 2);
}

TEST_F(TextEditTest, TableDeletesItsFieldsWithTheirControlsAndRedrawsThoseInAnArea)
{
    CTextEdit* a = NewField(CiRect(0, 0, 20, 50));
    CTextEdit* b = NewField(CiRect(0, 100, 20, 150));
    ASSERT_EQ(table_.Used(), 2u);
    // The handles are copied because the field objects are gone after DeleteFields, while the
    // windows still have to be asked about.
    const HWND wa = a->Window(), wb = b->Window();
    ASSERT_TRUE(a->SetInt(1) && b->SetInt(2));
    const uint32_t pa = CEditControl::PaintCount(wa), pb = CEditControl::PaintCount(wb);
    // Rows 5 to 10 and columns 40 to 60: this overlaps the first field, whose columns are 0 to 50,
    // and misses the second, which starts at 100.
    const CiRect area(5, 40, 10, 60);
    table_.RedrawInRect(&area);
    EXPECT_EQ(CEditControl::PaintCount(wa), pa + 1);
    EXPECT_EQ(CEditControl::PaintCount(wb), pb);
    // A null area means no restriction, so the second field is now repainted as well.
    table_.RedrawInRect(nullptr);
    EXPECT_EQ(CEditControl::PaintCount(wb), pb + 1);

    EXPECT_EQ(table_.DeleteFields(), kNoErr);
    EXPECT_EQ(table_.Used(), 0u);
    EXPECT_FALSE(platform::IsWindow(wa));
    EXPECT_FALSE(platform::IsWindow(wb));
}

// Showing selects the whole text; hiding drops the focus mark and the selection; an index past
// the table, or a null entry, answers 16 and touches no field.
TEST_F(TextEditTest, TableShowsAndHidesItsFieldsByIndex)
{
    CTextEdit* a = NewField(CiRect(0, 0, 20, 50));
    CTextEdit* b = NewField(CiRect(0, 100, 20, 150));
    CTextEdit* none = nullptr;
    // Puts a null entry at index 2, so the loop below tries the null entry (2), the first index
    // past the end (3) and one far beyond (1000).
    ASSERT_TRUE(table_.Grow(&none, 1));
    ASSERT_TRUE(a->SetInt(1234) && b->SetInt(56));
    // Focus and a partial selection are set first, so that hiding has something to clear.
    ASSERT_TRUE(b->SetFocus(true));
    ASSERT_TRUE(b->SetSelection(1, 2));

    EXPECT_EQ(table_.HideEdit(1), kNoErr);
    EXPECT_FALSE(b->IsVisible());
    EXPECT_FALSE(platform::IsWindowVisible(b->Window()));
    EXPECT_FALSE(b->IsFocused());
    EXPECT_EQ(Selection(b), std::make_pair(0, 0));
    EXPECT_TRUE(a->IsVisible()) << "the other field stays";

    EXPECT_EQ(table_.ShowEdit(1), kNoErr);
    EXPECT_TRUE(b->IsVisible());
    EXPECT_TRUE(platform::IsWindowVisible(b->Window()));
    // All of "56" is selected, not the (1, 2) that was set before hiding.
    EXPECT_EQ(Selection(b), std::make_pair(0, 2));

    for (const uint32_t index : {2u, 3u, 1000u}) {
        EXPECT_EQ(table_.ShowEdit(index), kErrInvalidParameter) << index;
        EXPECT_EQ(table_.HideEdit(index), kErrInvalidParameter) << index;
    }
    EXPECT_TRUE(a->IsVisible() && b->IsVisible());
}

TEST_F(TextEditTest, TableOwnsAFieldAddedByHandAndANullEntryIsSkipped)
{
    {
        // A local table in its own scope, so its destructor runs inside the test and the result
        // can be checked afterwards.
        CTextEditTable table;
        CTextEdit* field = nullptr;
        ASSERT_EQ(CTextEditTable::AddEdit(field, table, CTextEditCreation(CiRect(0, 0, 10, 10), 0, 5, 0, false),
                                          true),
                  kNoErr);
        // Both RedrawInRect and the destructor walk over this null entry and must step past it.
        CTextEdit* none = nullptr;
        ASSERT_TRUE(table.Grow(&none, 1));
        ASSERT_TRUE(platform::IsWindow(field->Window()));
        table.RedrawInRect(nullptr);
    }
    // The table's destructor removed the one control it held.
    EXPECT_EQ(platform::NextInZOrder(0), HWND(0));
}

TEST_F(TextEditTest, ControlTypesOverTheSelectionAndMovesTheCaret)
{
    // A bare control with no CTextEdit over it: no key filter stands in between, and no table owns
    // the window, so the test destroys it itself.
    const HWND w = CEditControl::Create(0, 0, 0, 80, 20, CEditControl::kAlignLeft);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(CEditControl::SetText(w, "12.50"));
    ASSERT_TRUE(CEditControl::SetSelection(w, 0, CTextEdit::kSelectToEnd));
    // The 7 replaces the whole selected "12.50", and the other two characters go in after it.
    Type(w, "7.5");
    char text[32];
    (void)CEditControl::GetText(w, text, sizeof text);
    EXPECT_STREQ(text, "7.5");
    (void)platform::SendMessage(w, WM_KEYDOWN, VK_HOME, 0);
    (void)platform::SendMessage(w, WM_KEYDOWN, VK_RIGHT, 0);
    (void)platform::SendMessage(w, WM_KEYDOWN, VK_DELETE, 0);
    // Home, Right and Delete have turned "7.5" into "75" with the caret at 1. Backspace then
    // removes the 7, the minus goes in before the 5, and the control character 1 inserts nothing,
    // which leaves "-5" with the caret at 1.
    Type(w, "\b-\x01");
    (void)CEditControl::GetText(w, text, sizeof text);
    EXPECT_STREQ(text, "-5");
    EXPECT_EQ(CEditControl::Caret(w), 1);
    // A reversed range is the same selection; a negative start drops it at the caret.
    ASSERT_TRUE(CEditControl::SetSelection(w, 2, 0));
    int32_t s = 0, e = 0;
    ASSERT_TRUE(CEditControl::GetSelection(w, s, e));
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 2));
    // The range is reported in ascending order, but the caret stands at the end that was passed
    // second.
    EXPECT_EQ(CEditControl::Caret(w), 0);
    ASSERT_TRUE(CEditControl::SetSelection(w, -1, 0));
    ASSERT_TRUE(CEditControl::GetSelection(w, s, e));
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(0, 0));
    // Backspace at the start and Delete at the end change nothing.
    EXPECT_EQ(platform::SendMessage(w, WM_CHAR, VK_BACK, 0), 0);
    (void)platform::SendMessage(w, WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(platform::SendMessage(w, WM_KEYDOWN, VK_DELETE, 0), 0);
    EXPECT_EQ(CEditControl::TextLength(w), 2u);
    EXPECT_TRUE(platform::DestroyWindow(w));
    // The handle is stale now: queries on it answer false or 0 instead of failing.
    EXPECT_FALSE(CEditControl::IsEditControl(w));
    EXPECT_EQ(CEditControl::TextLength(w), 0u);
}

TEST_F(TextEditTest, ControlPaintsItsTextIntoItsWindow)
{
    CTextEdit* field = NewField(CiRect(0, 0, 20, 40));
    // One glyph with an empty selection after it, so the dark pixels come from the digit and the
    // caret and not from a highlighted range.
    ASSERT_TRUE(field->SetInt(8));
    ASSERT_TRUE(field->SelectAll(false));
    int32_t w = 0, h = 0;
    const uint32_t* pixels = platform::WindowPixels(field->Window(), w, h);
    if (!pixels)
        GTEST_SKIP() << "the windowing layer keeps no pixels here";
    int dark = 0;
    // The loops leave out a one-pixel edge so that a frame does not count as text. The mask drops
    // the top byte, so a pixel counts when its three colour bytes are zero.
    for (int32_t y = 1; y < h - 1; ++y)
        for (int32_t x = 1; x < w - 1; ++x)
            dark += (pixels[y * w + x] & 0xFFFFFF) == 0;
    EXPECT_GT(dark, 5); // the glyph and the caret
}

TEST_F(TextEditTest, KeyFilterFollowsTheFieldsKindAndLength)
{
    CTextEdit* field = NewField();
    // A full field refuses characters that would add to it, yet lets Backspace through. If the
    // whole text is selected, a digit would replace it and passes, while 'a' is still refused for
    // its kind. '%' (37) and the apostrophe (39) share their numbers with VK_LEFT and VK_RIGHT.
    const struct {
        int32_t flags;
        uint32_t maxLength;
        const char* text;
        bool selectAll;
        const char* passes;
        const char* refused;
    } cases[] = {
        {0, 10, "", false, "a5.n -", "\r\x1b"},
        {CTextEdit::kNumeric, 10, "", false, "0123456789,-.\b\t%'", "anx+ \r\x1b"},
        {CTextEdit::kNumeric | CTextEdit::kWholeNumbers, 10, "", false, "7-,", ".na"},
        {CTextEdit::kNumeric, 2, "12", false, "\b%'", "3.-"},
        {CTextEdit::kNumeric, 2, "12", true, "3.-", "a"},
        {0, 2, "ab", false, "\b", "c"},
    };
    for (const auto& c : cases) {
        field->SetFlags(c.flags);
        field->SetMaxLength(c.maxLength);
        // The last case follows one with everything selected and expects 'c' to be refused, so it
        // relies on SetText not leaving the new text fully selected.
        ASSERT_TRUE(CEditControl::SetText(field->Window(), c.text));
        if (c.selectAll) {
            ASSERT_TRUE(field->SetSelection(0, CTextEdit::kSelectToEnd));
        }
        // FilterKey returns true for a key to be dropped. It is asked about key after key on the
        // same text, so it must judge without inserting anything.
        for (const char* p = c.passes; *p; ++p)
            EXPECT_FALSE(field->FilterKey(uint8_t(*p))) << c.flags << " '" << *p << "'";
        for (const char* p = c.refused; *p; ++p)
            EXPECT_TRUE(field->FilterKey(uint8_t(*p))) << c.flags << " '" << *p << "'";
    }
}

std::vector<UINT> gParentKeys;
// 55 is an arbitrary mark: when sending a key to the field returns it, the answer came from this
// dialog procedure.
LRESULT ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN) {
        gParentKeys.push_back(UINT(wParam));
        return 55;
    }
    return platform::DefWindowProc(window, message, wParam, lParam);
}
std::vector<std::pair<UINT, WPARAM>> gTold;
int32_t Told(void* userData, LPARAM*, CPlatformData& event)
{
    // The callback must get back the very pointer given to SetUserData.
    EXPECT_EQ(userData, &gTold);
    gTold.emplace_back(event.Message(), event.WParam());
    return 0;
}

TEST_F(TextEditTest, FieldKeysGoToTheDialogAndRefusedCharactersAreDropped)
{
    ASSERT_TRUE(platform::RegisterClass("test dialog", &ParentProc));
    const HWND dialog = platform::CreateWindow(0, "test dialog", "", WS_POPUP, 100, 200, 300, 200, 0, 0, nullptr);
    ASSERT_NE(dialog, 0);
    // These lists are globals, so they are emptied in case the test is repeated in one process.
    gParentKeys.clear();
    gTold.clear();
    CTextEdit* field = nullptr;
    ASSERT_EQ(CTextEditTable::AddEdit(field, table_, CTextEditCreation(CiRect(10, 20, 30, 120), dialog, 10, 1, false),
                                      false),
              kNoErr);
    EXPECT_EQ(platform::GetWindowRect(field->Window()).left, 120); // placed in the dialog's client area
    field->SetFlags(CTextEdit::kNumeric);
    field->SetCallback(&Told);
    field->SetUserData(&gTold);
    const HWND w = field->Window();

    Type(w, "1a2");
    // The refused 'a' neither reaches the text nor triggers the callback, hence two calls for
    // three keys.
    EXPECT_EQ(Text(field), "12");
    EXPECT_EQ(gTold.size(), 2u); // each accepted character
    EXPECT_EQ(platform::SendMessage(w, WM_CHAR, VK_TAB, 0), 1);
    // Tab is reported to the callback and answered with 1. It is not passed to the dialog, whose
    // list below holds just Return and Escape.
    EXPECT_EQ(platform::SendMessage(w, WM_KEYDOWN, VK_TAB, 0), 1);
    EXPECT_EQ(gTold.back(), std::make_pair(UINT(WM_KEYDOWN), WPARAM(VK_TAB)));
    EXPECT_EQ(platform::SendMessage(w, WM_KEYDOWN, VK_RETURN, 0), 55);
    EXPECT_EQ(platform::SendMessage(w, WM_KEYDOWN, VK_ESCAPE, 0), 55);
    EXPECT_EQ(gParentKeys, (std::vector<UINT>{VK_RETURN, VK_ESCAPE}));
    // A key that moves the caret is told; one that changes nothing is not.
    const size_t told = gTold.size();
    EXPECT_EQ(platform::SendMessage(w, WM_KEYDOWN, VK_LEFT, 0), 0);
    EXPECT_EQ(gTold.size(), told + 1);
    (void)platform::SendMessage(w, WM_KEYDOWN, VK_HOME, 0);
    (void)platform::SendMessage(w, WM_KEYDOWN, VK_HOME, 0);
    // The caret was at 1 after Left, so the first Home moves it to 0 and is reported; the second
    // finds it there already and is not.
    EXPECT_EQ(gTold.size(), told + 2);
    EXPECT_EQ(Text(field), "12");

    // Disabled: nothing typed.
    EXPECT_TRUE(field->Enable(false));
    EXPECT_FALSE(field->IsEnabled());
    Type(w, "3");
    EXPECT_EQ(Text(field), "12");
    EXPECT_TRUE(field->Enable(true));
    Type(w, "3");
    // The caret still stands at 0 from Home, so the 3 goes in front of "12".
    EXPECT_EQ(Text(field), "312");

    EXPECT_TRUE(field->SetFocus(true));
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(field->WindowHasFocus());
    EXPECT_TRUE(field->SetFocus(false));
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(TextEditTest, NumbersAreClampedToTheRangeAndStepped)
{
    CTextEdit* field = NewField();
    field->SetFlags(CTextEdit::kNumeric | CTextEdit::kClampToRange);
    field->SetRange(0.0f, 10.0f);
    // A number outside the range is rewritten with six decimals; one inside keeps its text as
    // typed, and 10, on the bound, counts as inside. "abc" reads as 0, which lies within 0 to 10,
    // so it stays too.
    const struct {
        const char* text;
        const char* clamped;
    } cases[] = {{"15", "10.000000"}, {"-2", "0.000000"}, {"5", "5"}, {"10", "10"}, {"abc", "abc"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(CEditControl::SetText(field->Window(), c.text));
        EXPECT_TRUE(field->ClampToRange());
        EXPECT_EQ(Text(field), c.clamped) << c.text;
    }
    // Hidden, or without the clamp flag: left alone.
    ASSERT_TRUE(CEditControl::SetText(field->Window(), "15"));
    EXPECT_TRUE(field->Hide());
    EXPECT_TRUE(field->ClampToRange());
    EXPECT_EQ(Text(field), "15");
    EXPECT_TRUE(field->Show());
    field->SetFlags(CTextEdit::kNumeric);
    EXPECT_TRUE(field->ClampToRange());
    EXPECT_EQ(Text(field), "15");

    // The result is shown in SetNumber's form: 5 + 0.1 gives "5.10" and 5 + 10 gives "15". The
    // range is still 0 to 10, but without kClampToRange a step may leave it, as 15 and -0.50 do.
    const struct {
        const char* text;
        bool up;
        float step;
        const char* shown;
    } steps[] = {{"5", true, 10.0f, "15"}, {"5", true, 0.1f, "5.10"}, {"5", false, 1.0f, "4"}, {"0.5", false, 1.0f, "-0.50"}};
    for (const auto& c : steps) {
        ASSERT_TRUE(CEditControl::SetText(field->Window(), c.text));
        const uint32_t paints = CEditControl::PaintCount(field->Window());
        EXPECT_TRUE(field->StepValue(c.up, c.step));
        EXPECT_EQ(Text(field), c.shown) << c.text;
        EXPECT_EQ(CEditControl::PaintCount(field->Window()), paints + 1);
    }
    // Stepping needs kNumeric; without it the call returns false and the text stays.
    field->SetFlags(0);
    ASSERT_TRUE(CEditControl::SetText(field->Window(), "5"));
    EXPECT_FALSE(field->StepValue(true, 1.0f));
    EXPECT_EQ(Text(field), "5");
}

} // namespace

namespace {

TEST_F(TextEditTest, EditorUtilitiesShowNumbersAndFieldsAndStepByTheKeys)
{
    CTextEdit* field = NewField();
    // The empty flag wins over the value: 7.0 with it set clears the field.
    const struct {
        double value;
        bool empty;
        const char* shown;
    } numbers[] = {{3.0004, false, "3"}, {2.5, false, "2.50"}, {-0.9995, false, "-1"}, {7.0, true, ""}};
    for (const auto& c : numbers) {
        EXPECT_EQ(ShowNumber(field, c.value, c.empty), kNoErr);
        EXPECT_EQ(Text(field), c.shown) << c.value;
    }
    EXPECT_EQ(ShowNumber(nullptr, 1.0, false), 1);

    // Beyond the table nothing changes; a hidden field loses its focus mark.
    NewField();
    // Together with the first field the table now holds indexes 0 to 2, so 3 is the first one past
    // the end.
    NewField();
    EXPECT_EQ(ShowTableField(5, table_), 16);
    EXPECT_EQ(HideTableField(3, table_), 16);
    CTextEdit* second = *table_[1];
    EXPECT_TRUE(second->SetFocus(true));
    EXPECT_EQ(HideTableField(1, table_), kNoErr);
    EXPECT_FALSE(second->IsFocused());
    EXPECT_FALSE(second->IsVisible());
    EXPECT_EQ(ShowTableField(1, table_), kNoErr);
    EXPECT_TRUE(second->IsVisible());

    // Shift gives 10 and Option 0.1. Command counts only when commandField is set too, and then
    // the base is 5.12: Shift doubles it to 10.24, Option divides it by 64 to 0.08, and both
    // together halve it to 2.56.
    const struct {
        bool commandField, command, option, shift;
        double step;
    } steps[] = {{false, false, false, false, 1.0}, {false, false, false, true, 10.0}, {false, false, true, false, 0.1},
                 {false, true, false, false, 1.0},  {true, true, false, false, 5.12},  {true, true, false, true, 10.24},
                 {true, true, true, false, 0.08},   {true, true, true, true, 2.56},    {true, false, true, false, 0.1}};
    for (const auto& c : steps)
        EXPECT_EQ(NumberFieldStep(c.commandField, c.command, c.option, c.shift), c.step)
            << c.commandField << c.command << c.option << c.shift;
    // Option+Down on 1 gives 0.9.
    field->SetFlags(CTextEdit::kNumeric);
    ASSERT_TRUE(CEditControl::SetText(field->Window(), "1"));
    // The double step 0.1 is narrowed to float, and the small rounding error disappears in the
    // three decimals shown.
    EXPECT_TRUE(field->StepValue(false, float(NumberFieldStep(false, false, true, false))));
    EXPECT_EQ(Text(field), "0.90");

    EXPECT_FALSE(NearlyEqual(1.0, 1.00001, 1e-5)) << "the bound is strict";
    // The two differ by 0.000009, just under the bound of 0.00001.
    EXPECT_TRUE(NearlyEqual(1.0, 1.000009, 1e-5));
}

} // namespace
