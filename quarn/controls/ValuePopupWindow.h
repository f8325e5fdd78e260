#pragma once
// The value pop-up's window: the small layout "text edit popup" (of the material composer's
// resource file) with one numeric field laid over its element "text edit field". It opens over
// the element whose value the user types, with that value selected in the field and the keys
// going to the field. Return takes the typed number, Escape drops it, Tab takes it and asks the
// opener for its next field (Shift: the previous one); a click elsewhere in an editor takes it
// too (the editors close the pop-up with accept). Up and Down step the number by 10 with Shift,
// 0.1 with Option, else 1.
//
// The answer goes to the element that opened the pop-up as a kind-1 message of group
// "text edit popup": its class is the caption the pop-up was opened with (the control's name),
// its name the typed number as text, its first point the number truncated, twice. Tab sends a
// second message named "activate next te" of the same class and group, its second parameter 1
// for backwards.
//
// Every key the field takes is also told to the field's element as a kind-1 message of class
// "text edit field" with the number truncated as its second parameter. Each show raises the
// counter of the window's command function and the window keeps the value: its keys are ignored
// once a newer show has raised it again.

#include <cstdint>
#include <memory>

#include "fulcrum/core/Vector.h"
#include "platform/WinShim.h"
#include "quarn/controls/ValuePopup.h"

class CElement;
class CPlatformData;
class CResourceEnv;
class CTextEdit;
class CTextEditTable;
class CUICmFunction;
class CUIHostCanvas;

class CTextEditPopupWindow : public CTextEditPopup {
public:
    static constexpr char kLayout[] = "text edit popup";
    static constexpr char kFieldName[] = "text edit field";

    // The window is made at once and laid out at the first Setup.
    CTextEditPopupWindow(CUICmFunction* function, CResourceEnv* env);
    ~CTextEditPopupWindow() override;
    CTextEditPopupWindow(const CTextEditPopupWindow&) = delete;
    CTextEditPopupWindow& operator=(const CTextEditPopupWindow&) = delete;

    bool IsValid() const;
    // Lays the window out once and lays the numeric field over "text edit field": 0, the
    // layout's error, 14 without the field element, 9 when the field cannot be made.
    int32_t Setup() override;
    bool IsVisible() const override;
    // Hides the window; with accept the opener gets the typed number (see above).
    void Close(bool accept) override;
    void MoveTo(int32_t left, int32_t top) override;
    // Shows the window at its place with the value in the field, selected, and the keys there.
    int32_t BeginModal() override;
    // As Close with accept, then "activate next te" to the opener.
    void ActivateNext(bool backwards);
    // Shows the window again for the edit in hand: the function's counter is raised and kept.
    void ShowAgain();
    // The function's counter as the last show left it.
    uint32_t ShownCounter() const { return shownCounter_; }

    CUIHostCanvas* Window() const;
    CTextEdit* Field() const { return field_; }
    // The number the field shows, as the last key left it.
    double Typed() const override { return typed_; }

private:
    class CDialog;
    // The answer of Close with accept.
    void Reply_();
    // While shown the window is offered the keys before the other windows.
    void TakeKeysFirst_(bool first);
    // Raises the command function's counter and keeps its value.
    void RecordShow_();
    bool KeysAreCurrent_() const;
    // The field's callback, handing its keys to FieldKey_ for the field's element.
    static int32_t FieldKeyProc_(void* userData, LPARAM* keyData, CPlatformData& event);
    // The key procedure of the field's element (see above): keys while the keyboard focus is
    // elsewhere are left alone.
    static int32_t FieldKey_(CElement* element, CElement*& target, CPlatformData& event);
    int32_t FieldKeyFor_(CElement* element, CElement*& target, CPlatformData& event);
    // The pointer procedure of the field's element: the I-beam over a focused field.
    static int32_t FieldPointer_(CElement* element, const C2iVector& point);

    std::unique_ptr<CDialog> dialog_;
    std::unique_ptr<CTextEditTable> textEdits_;
    CTextEdit* field_ = nullptr;
    CElement* fieldElement_ = nullptr;
    double typed_ = 0.0;
    uint32_t shownCounter_ = 0;
};
