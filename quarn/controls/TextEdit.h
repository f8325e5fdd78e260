#pragma once
// Typed fields of the program's dialogs. Where a value is typed, an edit control
// (CEditControl) is laid over a dialog element: CTextEdit wraps one such control,
// CTextEditCreation describes it before it exists, and CTextEditTable is the list of fields a
// dialog owns and deletes.
//
// Numbers are written and read in the "C" notation (a point as the decimal separator)
// whatever the process's locale says.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"
#include "platform/WinShim.h"

class CPlatformData;

#include <cstdint>

class CTextEditCreation : public CBaseObject {
public:
    // rect: the field's place in the parent window's client area; alignment 0 left,
    // 1 centred, 2 right.
    CTextEditCreation(const CiRect& rect, HWND parent, uint32_t maxLength, int32_t alignment, bool multiline)
        : parent(parent), rect(rect), maxLength(maxLength), alignment(alignment), multiline(multiline ? 1 : 0)
    {
    }

    HWND parent;
    CiRect rect;
    uint32_t maxLength;
    int32_t alignment;
    uint8_t multiline;
};

class CTextEdit : public CBaseObject {
public:
    // Told of the field's key events: (user datum, the key message's second parameter, the
    // event as the field's window saw it).
    using TKeyCallback = int32_t (*)(void* userData, LPARAM* keyData, CPlatformData& event);

    enum EFlags : int32_t {
        kNumeric = 0x1,      // a numeric field
        kClampToRange = 0x2, // numbers are held between the minimum and the maximum
        kWholeNumbers = 0x4, // the key filter refuses '.' and 'n'
        kStepKeys = 0x8,     // Up and Down of a one-line field go to the callback (to step it)
        kTellRefused = 0x10, // a character the filter refuses still goes to the callback
    };
    static constexpr uint32_t kBufferSize = 460;
    // The getters' limits: short texts, and whole field texts and numbers.
    static constexpr uint32_t kShortTextChars = 61;
    static constexpr uint32_t kFieldTextBytes = 456;
    // Selection positions meaning "to the end of any text".
    static constexpr int32_t kSelectToEnd = 32000;

    CTextEdit() = default;
    // Destroys the edit control.
    ~CTextEdit() override;
    CTextEdit(const CTextEdit&) = delete;
    CTextEdit& operator=(const CTextEdit&) = delete;

    // Makes the control of a creation record; false, leaving no window, when it cannot be
    // made. The control scrolls its text sideways in any case.
    bool CreateEdit(const CTextEditCreation& creation, bool noScroll);

    HWND Window() const { return window_; }
    bool IsCreated() const { return created_ != 0; }
    HWND ParentWindow() const { return parent_; }
    const CiRect& Rect() const { return rect_; }
    bool IsVisible() const { return visible_ != 0; }
    bool IsEnabled() const { return enabled_ != 0; }
    bool IsFocused() const { return focused_ != 0; }
    bool IsMultiline() const { return multiline_ != 0; }
    uint32_t MaxLength() const { return maxLength_; }
    void SetMaxLength(uint32_t length) { maxLength_ = length; }
    int32_t Flags() const { return flags_; }
    void SetFlags(int32_t flags) { flags_ = flags; }
    float Minimum() const { return minimum_; }
    float Maximum() const { return maximum_; }
    void SetRange(float minimum, float maximum) { minimum_ = minimum, maximum_ = maximum; }
    void* UserData() const { return userData_; }
    void SetUserData(void* data) { userData_ = data; }
    TKeyCallback Callback() const { return callback_; }
    void SetCallback(TKeyCallback callback) { callback_ = callback; }

    // ---- Showing values ----
    // The value with "%f" (six digits after the point, never an exponent) as the control's
    // text; the field's flags, range and selection are left alone. Nothing for a null field.
    static void SetFloatText(CTextEdit* field, float value);
    // "%.3f" of the value, less one trailing '0' (2.5 shows as 2.50); true.
    bool SetFloat(float value);
    bool SetInt(int32_t value);
    // Shows the text as it stands.
    bool SetText(const char* text);
    // The whole number nearest a value that lies within 0.001 of it, else as SetFloat;
    // nothing for a null field.
    static bool SetNumber(CTextEdit* field, float value);
    // Repaints a shown field at once, then selects its whole text (selectAll) or puts the
    // caret at its end; the selection is left alone for the Kanji interface language. True.
    bool SelectAll(bool selectAll);
    // Selects [start, end) of the text.
    bool SetSelection(int32_t start, int32_t end);
    bool Show();
    bool Hide();
    // With on, the field's window becomes the active one and takes the keys that reach its
    // dialog; the flag is kept as focused. Off gives the keys back to the dialog.
    bool SetFocus(bool on);
    bool WindowHasFocus() const;
    // Forgets the focused mark, leaving the window's focus alone (the focus moves on next).
    void ClearFocusedMark() { focused_ = 0; }
    // A disabled field takes no keys.
    bool Enable(bool on);

    // ---- Typing ----
    // The point (46) and the lower-case 'n' (110), which whole-number fields refuse.
    static bool IsDotOrN(uint8_t character) { return character == 46 || character == 110; }
    // True when the character must be refused: Return and Escape always; below the maximum
    // length a numeric field takes only digits, Backspace, Tab, codes 37 and 39, ',', '-'
    // and '.' (and whole-number fields neither '.' nor 'n'); at the maximum length only
    // Backspace and codes 37 and 39 pass unless text is selected. Control combinations pass.
    bool FilterKey(uint32_t character) const;
    // A shown field with kClampToRange holds a number beyond its range at the bound ("%f");
    // true.
    bool ClampToRange();
    // Numeric fields: the number moves by step up or down, is shown as SetNumber does and the
    // field repainted.
    bool StepValue(bool up, float step);

    // ---- Reading values ----
    // At most 61 characters, in the field's buffer.
    const char* GetText();
    // At most 455 characters, in the field's buffer.
    const char* GetTextFieldText();
    // The number at the start of the text (leading blanks skipped, reading stops at the first
    // character that does not fit; 0 when nothing fits or the field is empty), from at most
    // 455 characters.
    float GetNumber();

private:
    // Copies at most limit - 1 characters of the text into the buffer.
    const char* ReadText_(uint32_t limit);
    // The field's handling of its control's keys: Return and Escape go to the parent window,
    // Tab, every key that changed the control and, with kStepKeys, Up and Down go to the
    // callback; refused characters are dropped (with kTellRefused told to the callback, the
    // text unchanged). A double click focuses the field and selects its whole text.
    static LRESULT KeyHook_(void* data, HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    void Tell_(UINT message, WPARAM wParam, LPARAM lParam);
    // Up or Down of a one-line field with kStepKeys.
    bool StepKey_(WPARAM key) const;
    void Repaint_();

    HWND window_ = 0;
    uint8_t created_ = 0;
    HWND parent_ = 0;
    CiRect rect_;
    uint32_t maxLength_ = 0;
    int32_t flags_ = 0;
    float minimum_ = -100000000.0f;
    float maximum_ = 100000000.0f;
    uint8_t focused_ = 0;
    uint8_t visible_ = 0;
    uint8_t enabled_ = 0;
    uint8_t multiline_ = 0;
    TKeyCallback callback_ = nullptr;
    void* userData_ = nullptr;
    char text_[kBufferSize] = {};
};

// The fields of a dialog; the table owns them.
class CTextEditTable : public CDynTable<CTextEdit*> {
public:
    CTextEditTable() : CDynTable<CTextEdit*>(CDynParms(0, 32)) {}
    ~CTextEditTable() override { DeleteFields(); }
    CTextEditTable(const CTextEditTable&) = delete;
    CTextEditTable& operator=(const CTextEditTable&) = delete;

    // Deletes every field and empties the table; 0.
    int32_t DeleteFields();
    // A new field made from the creation record and appended: 0, or 9 (field null) when the
    // control cannot be made or the table cannot grow.
    [[nodiscard]] static int32_t AddEdit(CTextEdit*& field, CTextEditTable& table,
                                         const CTextEditCreation& creation, bool noScroll);
    // SelectAll without moving the caret for every field whose rectangle meets area (every
    // field without an area).
    void RedrawInRect(const CiRect* area);
    // Field index is shown and its whole text selected: 0, or 16 when there is no field index.
    int32_t ShowEdit(uint32_t index);
    // Field index loses its focus mark and its selection and is hidden: 0, or 16 when there is
    // no field index.
    int32_t HideEdit(uint32_t index);
};
