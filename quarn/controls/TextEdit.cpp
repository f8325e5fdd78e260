/*
 * Lays native edit controls over dialog elements and turns their text into numbers and back. The
 * message hook passes Return and Escape to the parent window, drops refused characters and reports
 * other keys through one callback. Setters write straight into the control and getters read it
 * back, so the value lives in the control's text; flags and range only steer filtering, stepping
 * and clamping. The table creates fields, finds them by index and deletes them, which destroys
 * their windows.
 */
#include "quarn/controls/TextEdit.h"

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "quarn/controls/EditControl.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <new>

namespace {

// The "C" locale, for reading numbers whatever LC_NUMERIC says.
locale_t CLocale()
{
    // Created on first use and kept for the life of the process; null when newlocale fails, which
    // GetNumber tests for.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

} // namespace

CTextEdit::~CTextEdit()
{
    if (window_)
        platform::DestroyWindow(window_);
}

// Resets flags and range to their defaults, so SetFlags and SetRange must come after it; the
// callback and user data are left as they were. The maximum length is not handed to the control:
// FilterKey enforces it as characters are typed.
bool CTextEdit::CreateEdit(const CTextEditCreation& creation, bool /*noScroll*/)
{
    parent_ = creation.parent;
    rect_ = creation.rect;
    maxLength_ = creation.maxLength;
    flags_ = 0;
    minimum_ = -100000000.0f;
    maximum_ = 100000000.0f;
    focused_ = 0;
    enabled_ = 1;
    multiline_ = creation.multiline;
    created_ = 0;
    // The window is placed in screen coordinates, while rect_ stays in the parent's client
    // coordinates.
    const POINT at = parent_ ? platform::ClientToScreen(parent_, POINT{rect_.left, rect_.top})
                             : POINT{rect_.left, rect_.top};
    const auto align = creation.alignment == 1   ? CEditControl::kAlignCentre
                       : creation.alignment == 2 ? CEditControl::kAlignRight
                                                 : CEditControl::kAlignLeft;
    window_ = CEditControl::Create(parent_, at.x, at.y, rect_.Width(), rect_.Height(), align, multiline_ != 0);
    if (!window_)
        return false;
    CEditControl::SetMessageHook(window_, &KeyHook_, this);
    visible_ = 1;
    created_ = 1;
    return true;
}

LRESULT CTextEdit::KeyHook_(void* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled)
{
    auto* field = static_cast<CTextEdit*>(data);
    // Messages are claimed unless a branch below clears this again, as the double click and the
    // final fall-through do.
    handled = true;
    if (message == WM_KEYDOWN) {
        if (wParam == VK_RETURN || wParam == VK_ESCAPE)
            return field->parent_ ? platform::SendMessage(field->parent_, WM_KEYDOWN, wParam, lParam) : 0;
        if (wParam == VK_TAB || field->StepKey_(wParam)) {
            field->Tell_(message, wParam, lParam);
            return 1;
        }
        // The control works on the key first, so the callback finds the changed text when it reads
        // the field. A key the control answers with 0 is not reported.
        if (CEditControl::OwnProc(window, message, wParam, lParam))
            field->Tell_(message, wParam, lParam);
        return 0;
    }
    if (message == WM_CHAR) {
        // Tab's key-down was already reported above, so its character is swallowed here.
        if (wParam == VK_TAB)
            return 1;
        if (field->FilterKey(uint32_t(wParam))) {
            // Return and Escape went to the parent window with their key-down.
            if ((field->flags_ & kTellRefused) && wParam != VK_RETURN && wParam != VK_ESCAPE)
                field->Tell_(message, wParam, lParam);
            return 1;
        }
        // Typing leaves the pointer's shape as it was.
        const int32_t cursor = CCursor::LastCursorId();
        const LRESULT answer = CEditControl::OwnProc(window, message, wParam, lParam);
        if (CCursor::LastCursorId() != cursor)
            CCursor::SetCursor(cursor, false);
        if (answer)
            field->Tell_(message, wParam, lParam);
        return answer;
    }
    // A double click selects the whole text of the field, which takes the focus.
    if (message == WM_LBUTTONDBLCLK) {
        field->SetFocus(true);
        field->SetSelection(0, kSelectToEnd);
        handled = false;
        return 0;
    }
    // Alt with an arrow comes as a system key.
    if (message == WM_SYSKEYDOWN && field->StepKey_(wParam)) {
        field->Tell_(message, wParam, lParam);
        return 1;
    }
    handled = false;
    return 0;
}

bool CTextEdit::StepKey_(WPARAM key) const
{
    return (flags_ & kStepKeys) && !multiline_ && (key == VK_UP || key == VK_DOWN);
}

void CTextEdit::Tell_(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!callback_)
        return;
    // The callback gets the address of a copy, so writing through it leaves the caller's lParam
    // unchanged.
    LPARAM keyData = lParam;
    CPlatformData event(window_, message, wParam, lParam, 0);
    // The key as the element key procedures read it.
    event.SetMessage0(uintptr_t(wParam));
    (void)callback_(userData_, &keyData, event);
}

void CTextEdit::Repaint_()
{
    platform::InvalidateRect(window_, nullptr, false);
    CEditControl::Update(window_);
}

// The focused mark records what was asked for, not what the platform reports. Switching off drops
// the keyboard focus only when this window holds it: once field B has the focus, SetFocus(false)
// on field A leaves B's alone.
bool CTextEdit::SetFocus(bool on)
{
    if (on) {
        platform::SetActiveWindow(window_);
        platform::SetFocus(window_);
    } else if (window_ && platform::GetFocus() == window_) {
        platform::SetFocus(0);
    }
    focused_ = on ? 1 : 0;
    return true;
}

bool CTextEdit::WindowHasFocus() const { return window_ && platform::GetActiveWindow() == window_; }

bool CTextEdit::Enable(bool on)
{
    CEditControl::Enable(window_, on);
    enabled_ = on ? 1 : 0;
    return true;
}

bool CTextEdit::FilterKey(uint32_t c) const
{
    if (platform::IsKeyDown(VK_CONTROL))
        return false;
    if (c == VK_RETURN || c == VK_ESCAPE)
        return true;
    int32_t start = 0, end = 0;
    CEditControl::GetSelection(window_, start, end);
    // This test precedes the numeric one and holds for text fields too. With a maximum of 5 and
    // "12345" in the control, '6' is refused at a bare caret; with "45" selected it goes on to the
    // numeric test, since it would replace the selection.
    if (CEditControl::TextLength(window_) >= maxLength_ && start == end)
        return !(c == VK_BACK || c == 37 || c == 39);
    if (!(flags_ & kNumeric))
        return false;
    if ((flags_ & kWholeNumbers) && c < 256 && IsDotOrN(uint8_t(c)))
        return true;
    const bool allowed = (c >= '0' && c <= '9') || c == VK_BACK || c == VK_TAB || c == 37 || c == 39 || c == ',' ||
                         c == '-' || c == '.';
    return !allowed;
}

bool CTextEdit::ClampToRange()
{
    if (!visible_ || !(flags_ & kClampToRange))
        return true;
    const float n = GetNumber();
    if (n >= minimum_ && n <= maximum_)
        return true;
    SetFloatText(this, n < minimum_ ? minimum_ : maximum_);
    return true;
}

// Starts from the number in the text, where an empty field counts as 0. The result is not held to
// the range, which applies only through ClampToRange. From 2, a step of 0.5 up shows 2.50.
bool CTextEdit::StepValue(bool up, float step)
{
    if (!(flags_ & kNumeric))
        return false;
    const float n = GetNumber();
    const float stepped = up ? n + step : n - step;
    SetFloatText(this, stepped);
    SetNumber(this, stepped);
    Repaint_();
    return true;
}

void CTextEdit::SetFloatText(CTextEdit* field, float value)
{
    if (!field)
        return;
    // A float's largest value has 39 digits before the point.
    char text[64];
    // The longest result, a sign, 39 digits, the point and 6 decimals, is 47 characters and fits
    // with its terminator. A failed conversion gives an empty text.
    const auto r = std::to_chars(text, text + sizeof text - 1, double(value), std::chars_format::fixed, 6);
    *(r.ec == std::errc() ? r.ptr : text) = '\0';
    CEditControl::SetText(field->window_, text);
}

bool CTextEdit::SetFloat(float value)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text - 1, double(value), std::chars_format::fixed, 3);
    char* end = r.ec == std::errc() ? r.ptr : text;
    // At most one zero goes: 0.1 is written 0.100 and shown as 0.10, while 2.125 stays whole.
    if (end > text && end[-1] == '0')
        --end;
    *end = '\0';
    CEditControl::SetText(window_, text);
    return true;
}

bool CTextEdit::SetInt(int32_t value)
{
    char text[16];
    *std::to_chars(text, text + sizeof text - 1, value).ptr = '\0';
    CEditControl::SetText(window_, text);
    return true;
}

bool CTextEdit::SetText(const char* text)
{
    CEditControl::SetText(window_, text ? text : "");
    return true;
}

bool CTextEdit::SetNumber(CTextEdit* field, float value)
{
    if (!field)
        return false;
    // 2.9996 lies within 0.001 of 3 and shows as 3, while 2.99 shows as 2.99. The magnitude test
    // keeps the cast to int32_t in range; larger values go to SetFloat, as NaN does.
    const double nearest = std::nearbyint(double(value));
    if (std::fabs(double(value) - nearest) < 0.001 && std::fabs(nearest) <= 2147483647.0)
        return field->SetInt(int32_t(nearest));
    return field->SetFloat(value);
}

bool CTextEdit::SelectAll(bool selectAll)
{
    if (visible_)
        Repaint_();
    if (CIntlSupport::language != CIntlSupport::kKanji) {
        if (selectAll)
            SetSelection(0, kSelectToEnd);
        else
            SetSelection(kSelectToEnd, kSelectToEnd);
    }
    return true;
}

bool CTextEdit::SetSelection(int32_t start, int32_t end) { return CEditControl::SetSelection(window_, start, end); }

bool CTextEdit::Show()
{
    platform::ShowWindow(window_, true);
    visible_ = 1;
    return true;
}

bool CTextEdit::Hide()
{
    platform::ShowWindow(window_, false);
    visible_ = 0;
    return true;
}

// Returns the field's own buffer, which the next GetText or GetTextFieldText on this field
// overwrites, so copy a text that is needed longer. An empty control gives an empty string, not
// null.
const char* CTextEdit::ReadText_(uint32_t limit)
{
    text_[0] = '\0';
    if (CEditControl::TextLength(window_) > 0)
        CEditControl::GetText(window_, text_, limit);
    return text_;
}

const char* CTextEdit::GetText() { return ReadText_(kShortTextChars + 1); }

const char* CTextEdit::GetTextFieldText() { return ReadText_(kFieldTextBytes); }

float CTextEdit::GetNumber()
{
    if (CEditControl::TextLength(window_) == 0)
        return 0.0f;
    // The local buffer leaves a text returned earlier by GetText intact. Reading stops at a comma,
    // so "1,5" gives 1 and "1.5" gives 1.5.
    char text[kFieldTextBytes];
    CEditControl::GetText(window_, text, sizeof text);
    const locale_t c = CLocale();
    // Without the "C" locale object the digits cannot be read safely: nothing fits.
    return c ? float(strtod_l(text, nullptr, c)) : 0.0f;
}

int32_t CTextEditTable::DeleteFields()
{
    for (uint32_t i = 0; i < Used(); ++i)
        delete *(*this)[i];
    RemoveAll();
    return kNoErr;
}

int32_t CTextEditTable::AddEdit(CTextEdit*& field, CTextEditTable& table, const CTextEditCreation& creation,
                                bool noScroll)
{
    field = nullptr;
    CTextEdit* made = nullptr;
    try {
        made = new CTextEdit;
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // Window first, table entry second: either failure deletes the new field, whose destructor
    // destroys a window already made, and the caller's pointer stays null.
    if (!made->CreateEdit(creation, noScroll) || !table.Grow(&made, 1)) {
        delete made;
        return kErrOutOfMemory;
    }
    field = made;
    return kNoErr;
}

int32_t CTextEditTable::ShowEdit(uint32_t index)
{
    CTextEdit* field = index < Used() ? *(*this)[index] : nullptr;
    if (!field)
        return kErrInvalidParameter;
    // Shown first, because SelectAll repaints only a field marked visible.
    field->Show();
    field->SelectAll(true);
    return kNoErr;
}

int32_t CTextEditTable::HideEdit(uint32_t index)
{
    CTextEdit* field = index < Used() ? *(*this)[index] : nullptr;
    if (!field)
        return kErrInvalidParameter;
    field->ClearFocusedMark();
    field->SetSelection(0, 0);
    field->Hide();
    return kNoErr;
}

void CTextEditTable::RedrawInRect(const CiRect* area)
{
    for (uint32_t i = 0; i < Used(); ++i) {
        CTextEdit* field = *(*this)[i];
        if (!field)
            continue;
        const CiRect& r = field->Rect();
        // Edges that merely touch do not count: a field from x 10 to 50 misses an area starting at
        // 50.
        const bool meets = !area || (r.left < area->right && area->left < r.right && r.top < area->bottom &&
                                     area->top < r.bottom);
        if (meets)
            field->SelectAll(false);
    }
}
