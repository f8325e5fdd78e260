#pragma once
// The image-map export's page settings dialog, laid out from "edit html" of the plug-in's
// "edithtml.dat": five one-line text fields (page title, base address, e-mail, picture file,
// default link) typed in edit controls laid over the layout's text elements, two knob sliders
// (outline accuracy and picture quality) and OK and Cancel.
//
// The fields are the program's "EDIT" windows, reached only through the window messages every
// edit control answers; each is subclassed, so that Tab moves between the fields, Return and
// Escape go to the dialog, and what is typed is copied into the element under the field.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Rect.h"
#include "platform/WinShim.h"
#include "plugins/common/ShadowHostCanvas.h"

#include <cstdint>

class CElement;
class CImElement;
class CPlatformData;
class CResourceEnv;
class CTxElement;
struct PluginHostTable;

namespace htmlsaver {

class CTextEditCreation : public CBaseObject {
public:
    CTextEditCreation(HWND parent, const CiRect& rect, uint32_t maxLength)
        : parent(parent), rect(rect), maxLength(maxLength)
    {
    }
    HWND parent;
    CiRect rect; // in the parent's client area
    uint32_t maxLength;
};

// One single-line, left-aligned field over an element of the dialog.
class CTextEdit : public CBaseObject {
public:
    static constexpr uint32_t kBufferSize = 256;
    static constexpr int32_t kSelectAll = 32000;

    explicit CTextEdit(const CTextEditCreation& creation);
    ~CTextEdit() override;
    CTextEdit(const CTextEdit&) = delete;
    CTextEdit& operator=(const CTextEdit&) = delete;

    bool IsValid() const { return valid_; }
    HWND Window() const { return window_; }
    const CiRect& Rect() const { return rect_; }
    bool Visible() const { return visible_; }
    bool Focused() const { return focused_; }
    bool HasKeyboard() const { return window_ && platform::GetFocus() == window_; }

    // With true the field's window takes the keys; the flag is recorded either way.
    void SetFocus(bool on);
    void SetSelection(int32_t start, int32_t end);
    // The control's text, at most 255 characters, into the field's buffer.
    const char* GetText();
    const char* Text() const { return text_; }
    void SetText(const char* text);
    void SetMaxLength(uint32_t length) { maxLength_ = length; }
    uint32_t MaxLength() const { return maxLength_; }
    // True to refuse the character.
    bool FilterKey(uint32_t character);
    // Hands a key message to the element's key procedure.
    int32_t ForwardKey(UINT message, WPARAM wParam, LPARAM lParam);

    void SetElement(CElement* element) { element_ = element; }
    CElement* Element() const { return element_; }

private:
    static LRESULT FieldProc_(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = 0;
    bool valid_ = false;
    HWND parent_ = 0;
    CiRect rect_;
    uint32_t maxLength_ = 0;
    bool focused_ = false;
    bool visible_ = false;
    CElement* element_ = nullptr;
    char text_[kBufferSize] = {};
};

// The dialog's fields; deleting the table deletes them.
class CTextEditTable : public CDynTable<CTextEdit*> {
public:
    CTextEditTable() : CDynTable<CTextEdit*>(CDynParms(0, 32)) {}
    ~CTextEditTable() override;
    CTextEditTable(const CTextEditTable&) = delete;
    CTextEditTable& operator=(const CTextEditTable&) = delete;

    uint32_t Count() const { return Used(); }
    CTextEdit* At(uint32_t index) const { return index < Used() ? *(*this)[index] : nullptr; }
    // A new field from the record: 0, or 9 when its control or the table's room cannot be had.
    int32_t AddEdit(const CTextEditCreation& creation, CTextEdit*& field);
    // Redraws the fields meeting the rectangle (null: all): false when there are none.
    bool RedrawInRect(const CiRect* rect);
    void ClearFocus();
};

} // namespace htmlsaver

class CEditHTML : public CModalHostCanvas {
public:
    static constexpr const char* kLayoutName = "edit html";
    static constexpr const char* kFieldNames[5] = {"title", "bhref", "email", "jfile", "ilink"};
    enum EField { kTitle, kBase, kEmail, kPicture, kLink };
    // The knobs' travel in their parent's coordinates.
    static constexpr int32_t kKnobLeft = 43, kKnobRight = 205;

    CEditHTML();
    ~CEditHTML() override;

    bool Repaint(const CiRect* area) override;
    int32_t BuildFromRes(CResourceEnv* env) override;
    int32_t ElementCommand(const char* name, const char* className, const char* group) override;

    void SetHost(const PluginHostTable* host);
    // Puts the texts (null: left alone) into the "bhref" and "jfile" elements.
    void SetLinkTexts(const char* base, const char* picture);
    // Puts the five elements' texts into their fields.
    void LoadFieldTexts();
    // Runs the dialog modally: 0 (read Cancelled() after it), 13 without a host.
    int32_t RunDialog();
    void ShowCentred(bool erase);
    int32_t EndDialog();

    // A field's text when the user typed into it and it differs from its text at the build.
    const char* EditedTitle() const { return Edited_(kTitle); }
    const char* EditedBase() const { return Edited_(kBase); }
    const char* EditedEmail() const { return Edited_(kEmail); }
    const char* EditedLink() const { return Edited_(kLink); }
    const char* PictureName() const;
    float AccuracyValue() const { return accuracy_; }
    float QualityValue() const { return quality_; }
    bool Cancelled() const { return cancelled_; }

    htmlsaver::CTextEditTable& Fields() { return fields_; }
    CTxElement* FieldElement(int index) const { return index >= 0 && index < 5 ? elements_[index] : nullptr; }
    CImElement* Knob(int index) const { return index == 0 ? accuracyKnob_ : index == 1 ? qualityKnob_ : nullptr; }

    // Copies the text into the element of that name; the four page fields mark themselves
    // edited. 0, or 1 for another name.
    int32_t StoreFieldText(const char* name, const char* text);
    // Tab (backwards with Shift): the next field in order takes the focus, all its text selected.
    void MoveFocus(bool backwards);

    // The dialog being run, null when there is none.
    static CEditHTML* Current();
    // Where (desktop) the press on a knob went down: its drag is measured from there, not from
    // where the pointer is once the press is handled.
    void SetKnobPress(const C2iVector& desktop)
    {
        knobPress_ = desktop;
        knobPressSet_ = true;
    }

private:
    const char* Edited_(int index) const;
    int32_t AddField_(CElement* element);
    void TrackSlider_(CImElement* knob, float& value);

    C2iVector knobPress_;
    bool knobPressSet_ = false;
    bool ready_ = false;
    const PluginHostTable* host_ = nullptr;
    CTxElement* elements_[5] = {};
    CImElement* accuracyKnob_ = nullptr;
    CImElement* qualityKnob_ = nullptr;
    float quality_ = 0.5f;
    float accuracy_ = 0.5f;
    bool cancelled_ = false;
    bool edited_[5] = {};
    char initial_[5][256] = {};
    htmlsaver::CTextEditTable fields_;
};

// The dialog built from the resources, null when they are missing or the build fails.
CEditHTML* CreateEditHTML(CResourceEnv* env);
