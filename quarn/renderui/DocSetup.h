#pragma once
// CDocSetup: the document set-up dialog (layout "doc setup" of "docsetup.dat"). It sets the
// document's size in pixels and its aspect, the render resolution as one of seven multiples of
// that size, antialiasing and the render report. The document window opens it for a new
// document and for its "doc setup" command.
//
// The four numeric fields ("doc res x", "doc res y", "doc aspect x", "doc aspect y") take the
// keys while their edit control has the focus: Tab and Shift+Tab move round them, Return and
// Escape reach the dialog (OK and Cancel), and every other key, also one the numeric filter
// refuses, clamps the field to its range and tells the field's element (kind 1).

#include <cstdint>
#include <functional>
#include <vector>

#include "fulcrum/core/Vector.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"

class CRenderOptionHost;
class CTxElement;

// The text of a text element placed within the element: mode 1 centred, 2 at the left and 3 at
// the right with a margin of 5 pixels; always centred from top to bottom. 0, or 6 without an
// element or a text that can be measured.
int32_t AlignTextInElement(CTxElement* element, int32_t mode);
// The text set into the element, aligned right (mode 3) and drawn; the alignment's answer.
int32_t SetRightAlignedText(const char* text, CTxElement* element);

// What the dialog is loaded with from the document window: its view image and render image
// sizes, the document's quality code and the control palette's report option.
struct SDocSetupSource {
    C2iVector viewSize;
    C2iVector renderSize;
    uint32_t quality = 0;
    uint8_t report = 0;
};

// The smallest i from 1 to 99 for which i * (a / b) exceeds a whole number by less than 0.001;
// 0 when there is none (or b is 0).
int32_t SmallestAspectMultiplier(double a, double b);

// One render resolution: its size element ("render res N"), its title, the size it stands for,
// its factor of the document size and whether it is the chosen one.
struct CResItem {
    CElement* element = nullptr;
    CElement* titleElement = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    float factor = 1.0f;
    uint8_t selected = 0;
};
using CResTable = std::vector<CResItem>;

class CDocSetup : public CUIHostCanvas, public CTextFieldHost {
public:
    static constexpr const char* kLayout = "doc setup";
    static constexpr uint32_t kResolutions = 7;
    static constexpr float kResolutionFactors[kResolutions] = {0.25f, 0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
    // The entry of factor 1.0, chosen when the dialog is set up.
    static constexpr uint32_t kDefaultResolution = 2;
    static constexpr uint32_t kSizePresets = 22;
    // The fields in table order.
    static constexpr const char* kFieldNames[4] = {"doc res x", "doc res y", "doc aspect x", "doc aspect y"};
    // Bits of the document window's render state while a render or a patch render runs: the
    // dialog is not shown then.
    static constexpr uint32_t kRenderBusyBits = 0x1 | 0x2;

    // The program's dialog, null before it is made.
    static CDocSetup* sDocSetup;
    // The last size button pressed and the current render-resolution element (one dialog per
    // program; reset when the dialog is made and when it closes).
    static CElement* sLastSizeButton;
    static CElement* sCurrentResolution;

    CDocSetup(CUICmFunction* commands, CResourceEnv* env);
    ~CDocSetup() override;

    // Lays the dialog out from "doc setup" and binds its elements: "ok" and "cancel", the seven
    // resolution buttons and their titles (entry 2 chosen), "doc title", the five check boxes
    // (constrain proportions on), the 22 size buttons and the four fields. An element the
    // layout lacks is left unbound. 0 or the layout's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    // The opening message (kind 1, name and group "doc setup") sets the dialog up once and shows
    // it (26); while hidden nothing else is handled; "cancel" and "ok" close it.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The canvas, then the fields inside the rectangle; true while hidden.
    bool Repaint(const CiRect* rect) override;
    CTextEditTable& TextFields() override { return fields_; }

    // Shows the dialog modally, placed by its own location, with the keys in "doc res x" and its
    // whole text selected; false, showing nothing, while the render state has a busy bit.
    bool ShowDocSetup(uint32_t renderState);
    // The document window's render state, read when the opening message shows the dialog.
    std::function<uint32_t()> renderStateSource;

    // Loads the dialog before it is shown: the name (null: the "new doc title" text, else
    // "Untitled"), the size from the document window's view image, the reference size from its
    // render image (the view image's with keepSize), the quality and report, then the aspect
    // from the size and the fields filled. keepSize is also the new-document byte. 0.
    int32_t LoadFromDocument(const char* name, bool keepSize);
    // The document and render sizes of the last OK, for the next start (zero before any).
    struct SLastUsedSizes {
        C2iVector document, render;
    };
    static SLastUsedSizes& LastUsedSizes();
    // A size preset ("doc size0" .. "doc size21"), or without a name the current size with its
    // aspect recomputed; an unknown name changes nothing. With refresh the fields follow. 0.
    int32_t ApplySizePreset(const char* name, bool refresh);
    // Fields (fill), check boxes, and the resolution entries of the size w x h: the third one
    // chosen (selectThird), or the one of the reference size (highlight). 0.
    int32_t Refresh(bool fill, bool selectThird, bool highlight, int32_t w, int32_t h, float ax, float ay);
    // A field's committed value (lastTypedNumber): limits, the aspect or the other side kept,
    // the fields rewritten; a corrected value beeps. 26, 1 for another name.
    int32_t FieldEdited(const char* name);
    // The clicked entry becomes the only chosen one: 26, 1 for another name.
    int32_t SelectResolution(const char* name);
    // The chosen entry's size; entry 2's when none is chosen or it is empty.
    C2iVector ChosenResolution() const;
    // The quality code OK hands on: 'defq' without anti-aliasing, else 'preq', 'supq', 'regq'.
    uint32_t QualityCode() const;

    // The document window's values the dialog is loaded from.
    std::function<SDocSetupSource()> documentSource;
    // Where OK's two render options go (the document window's render option command).
    CRenderOptionHost* renderOptions = nullptr;
    // OK's report byte for the control palette's report option.
    std::function<void(uint8_t)> reportSink;

    CResTable& Resolutions() { return resolutions_; }
    CTextEdit* Field(uint32_t i) const { return i < fields_.Used() ? *fields_[i] : nullptr; }
    CElement* FirstField() const { return firstField_; }

    // The dialog's values: the chosen sizes, the aspect, the options.
    C2iVector documentSize;
    C2iVector renderSize;
    C2Vector aspect;
    C2Vector renderAspect;
    uint8_t constrainProportions = 1;
    uint8_t report = 0;
    uint8_t aaNormal = 0;
    uint8_t aaFine = 0;
    uint8_t aaPremium = 0;
    uint8_t antialias = 0;  // "check aa"
    uint8_t newDocument = 0;
    // The size an entry must match to be highlighted at loading.
    C2iVector referenceSize;

private:
    void Close_();
    void ToggleCheck_(const char* name);
    // "check aa normal" or "check aa fine" while antialiasing is on: the one chosen; 26.
    int32_t ChooseAntialiasing_(bool normal);
    void ShowCheck_(const char* name, bool on);
    void SetField_(uint32_t index, double value);
    void SetSelected_(CResItem& item, bool selected);
    int32_t Ok_();

    CResTable resolutions_;
    CTextEditTable fields_;
    CElement* firstField_ = nullptr;
    CTxElement* titleElement_ = nullptr;
};

// Makes the numeric field over a text element of the dialog: numeric, at most 10 characters,
// the fields' key procedure, refused characters told too; kept as the element's user data 3 and
// linked back to it. 0, or the creation's error (9); 2 without an element.
int32_t CreateDocSetupTextField(CDocSetup& dialog, CElement* element);
// Finds the dialog's text element of the name and binds the fields' click, pointer and key
// procedures to it, then makes its field. A layout without the element binds nothing and makes
// no field (6).
int32_t BindDocSetupTextField(const char* name, CDocSetup& dialog);

// The element procedures of the dialog. The fields' pointer and key procedures are the numeric
// fields' own (the I-beam inside a focused field; Tab, refused keys clamped and every key told).
inline constexpr CElement::THeartbeatProc DocSetupTextMouse = &TextFieldHover;
inline constexpr CTextEdit::TKeyCallback DocSetupTextKey = &TextFieldKey;
// Render-resolution buttons: the current one does nothing; a visible one becomes current and
// is told (kind 1); an invisible one beeps.
int32_t DocSetupResolutionClick(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// Size buttons: highlighted while the mouse button is held, told (kind 1) once it is released.
// 0.
int32_t DocSetupSizeButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
// The keys to the next field (the previous with backwards), wrapping round, its text selected.
inline void CycleTextFieldFocus(CDocSetup& dialog, bool backwards) { TabToNextField(dialog, backwards); }
// Clears every field's focused mark.
inline void ClearTextFieldMarks(CDocSetup& dialog) { ClearFieldFocus(dialog); }
