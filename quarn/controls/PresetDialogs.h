#pragma once
// The small modal dialogs of the preset libraries: adding a preset with a name, a description
// and a live preview (CAddPreset), adding a category (CAddCategory), and confirming the deletion
// of presets (CDeletePreset) or of a category (CDelCategory). Each is laid out from its own
// resource file ("add preset" of addpreset.dat, "add category" of addcategory.dat, "delete
// preset" of deletepreset.dat, "delete category" of deletecategory.dat).
//
// A dialog opens either through the request message (any target, the dialog's layout name as
// text), which begins the modal state and leaves the owner's loop running, or through Ask, which
// runs it modally and answers which button closed it. Every message is ignored while the dialog
// is hidden.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/DialogBehaviours.h"
#include "quarn/controls/TextEdit.h"

class CImElement;
class CMenu;
class CTxElement;
class CPresetDescription;
class CPreviewObject;
class CResourceEnv;
class CUICmFunction;

// What ends a preset dialog.
enum class EPresetDialogAnswer : int32_t { kCancel = 0, kAccept = 1 };

// The common part: layout by name, the accept and cancel buttons, the open request, closing.
class CPresetDialog : public CUIHostCanvas {
public:
    CPresetDialog(CUICmFunction* function, CResourceEnv* env, const char* layout, const char* acceptButton);
    CPresetDialog(const CPresetDialog&) = delete;
    CPresetDialog& operator=(const CPresetDialog&) = delete;

    const char* LayoutName() const { return layout_; }
    // Lays out the layout and binds its two buttons: 0, the layout's error, or the missing
    // button's code.
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // Shows the dialog modally until a button closes it; cancel when it cannot be set up.
    EPresetDialogAnswer Ask();
    EPresetDialogAnswer Answer() const { return answer_; }

protected:
    // The button's own handling before the dialog closes; false keeps it open.
    virtual bool Accepting() { return true; }
    // After the open request has begun the modal state.
    virtual void Opened() {}
    // The result of a closing button's message.
    virtual int32_t ClosedResult(bool accepted) const;
    void Close_(bool accepted);
    virtual void Beep();

private:
    const char* layout_;
    const char* accept_;
    EPresetDialogAnswer answer_ = EPresetDialogAnswer::kCancel;
    bool nested_ = false;
};

// The question before presets or a category are deleted. The owner may set a reply text: after
// "delete" the dialog sends it to the owner once as a kind-1 message with the dialog's name as
// target, then forgets it.
class CPresetDeleteQuestion : public CPresetDialog {
public:
    CPresetDeleteQuestion(CUICmFunction* function, CResourceEnv* env, const char* layout)
        : CPresetDialog(function, env, layout, "delete") {}
    void SetReplyText(const char* text) { reply_ = text ? text : ""; }
    const std::string& ReplyText() const { return reply_; }

protected:
    bool Accepting() override;
    int32_t ClosedResult(bool accepted) const override { return accepted ? 0 : kStatusHandled; }

private:
    std::string reply_;
};

class CDeletePreset : public CPresetDeleteQuestion {
public:
    CDeletePreset(CUICmFunction* function, CResourceEnv* env) : CPresetDeleteQuestion(function, env, "delete preset") {}
};

class CDelCategory : public CPresetDeleteQuestion {
public:
    CDelCategory(CUICmFunction* function, CResourceEnv* env)
        : CPresetDeleteQuestion(function, env, "delete category") {}
};

// The add dialogs' text fields: a click focuses one, Tab and Shift+Tab walk them with wrapping,
// and the field reached is the one focused when the dialog opens next.
class CPresetTextDialog : public CPresetDialog, public CTextFieldHost {
public:
    using CPresetDialog::CPresetDialog;
    ~CPresetTextDialog() override;
    CTextEditTable& TextFields() override { return edits_; }
    // Moves the focus to the next field (previous with backwards), wrapping.
    void StepFocus(bool backwards);
    CTextEdit* FocusOnOpen() const { return focusOnOpen_; }
    void SetFocusOnOpen(CTextEdit* field) { focusOnOpen_ = field; }

protected:
    // A native edit over the named element: 0, 14 for a missing element, 9 when it cannot be made.
    int32_t AddTextField(const char* name, uint32_t maxLength, bool multiline, CTextEdit*& field);
    void Opened() override;

private:
    static int32_t FieldKey_(void* userData, LPARAM* keyData, CPlatformData& event);
    static int32_t FieldClick_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);
    CTextEditTable edits_;
    CTextEdit* focusOnOpen_ = nullptr;
};

class CAddCategory : public CPresetTextDialog {
public:
    CAddCategory(CUICmFunction* function, CResourceEnv* env) : CPresetTextDialog(function, env, "add category", "ok") {}
    int32_t SetupDialog(CResourceEnv* env) override;
    // The typed name (at most 255 characters).
    void GetName(char* out) const;
    std::string Name() const;
    CTextEdit* NameField() const { return nameField_; }

protected:
    // An empty name beeps and keeps the dialog open.
    bool Accepting() override;

private:
    CTextEdit* nameField_ = nullptr;
};

// Before the add-category dialog runs: its name field emptied, focused and all selected, and
// the field the dialog focuses when it opens.
void BeginPresetNameEdit(CAddCategory& dialog);

class CAddPreset : public CPresetTextDialog {
public:
    CAddPreset(CUICmFunction* function, CResourceEnv* env) : CPresetTextDialog(function, env, "add preset", "ok") {}
    int32_t SetupDialog(CResourceEnv* env) override;
    int32_t DispatchUIMessage(CUIMessage* message) override;
    bool Repaint(const CiRect* rect) override;

    // Puts the texts into the fields before opening.
    void SetTexts(const char* description, const char* name);
    // The fields into the description's name (63 characters) and text (456).
    void ReadTexts(CPresetDescription* description);
    CTextEdit* NameField() const { return nameField_; }
    CTextEdit* DescriptionField() const { return descriptionField_; }

    // The owner's preview scene (not owned), drawn into the preview while it renders; without
    // one the preview shows nothing. hasPreview: a drag in the preview turns it; fixed: the
    // render does not go on after such a drag.
    void SetAddPresetPreview(CPreviewObject* preview, bool hasPreview, bool fixed);
    CPreviewObject* Preview() const { return preview_; }
    const CiRect& PreviewRect() const { return previewRect_; }
    // One step of the live preview: draws the rendering preview object into the preview
    // rectangle. 0.
    int32_t DrawPreview();

protected:
    void Opened() override;
    int32_t ClosedResult(bool accepted) const override;
    bool Accepting() override;

private:
    static int32_t PreviewHeartbeat_(CElement* element, const C2iVector& point);
    CImElement* previewElement_ = nullptr;
    CiRect previewRect_;
    CTextEdit* nameField_ = nullptr;
    CTextEdit* descriptionField_ = nullptr;
    CPreviewObject* preview_ = nullptr;
    bool hasPreview_ = false;
    bool fixedPreview_ = false;
};

// The compiled resource file "Data/<name>.dat" beside the program, opened read-only; null when
// it is missing or cannot be read.
std::unique_ptr<CResourceEnv> OpenPresetDialogResources(const char* name);

// The top left of a preset library window (635 by 381, kept 25 pixels off the desktop's right
// and bottom edges). At the pointer: 25 pixels up and left of it, moved in so that the window
// stays on the desktop, at least 0 from the left and below the menu bar. Otherwise the
// desktop's middle less (330, 203).
C2iVector PresetWindowPlacement(const C2iVector& pointer, const CiRect& desktop, int32_t menuBar, bool atPointer);
// One item per preset folder, named by its directory (at most 127 characters), its identity the
// folder's index + 1, the current folder ticked, sorted by name; false when an item cannot be
// added.
bool FillPresetFolderMenu(CMenu& menu, const std::vector<std::string>& folders, int32_t current);
// Pops the folder menu up at the desktop point over window (the pop-up needs one): the chosen
// item's identity, 0 for none.
intptr_t TrackPresetFolderMenu(CMenu& menu, const C2iVector& at, HWND window);
// In-place editing of a preset's name (isName) or description field: the native edit over the
// field (made into table when edit is null) takes text, all selected and focused, and stands in
// for the hidden field. 0, or 9 when the edit cannot be made.
int32_t OpenPresetFieldEdit(CTextEdit*& edit, CTextEditTable& table, CTxElement& field, HWND window, bool isName,
                            const std::string& text);
// Moves the window there on the first monitor (1024 by 768 when none is known), below the
// application's menu bar.
void MovePresetWindow(CUIHostCanvas& window, const C2iVector& pointer, bool atPointer);

// The questions the preset windows ask through these dialogs, each built from its file:
// the name typed into "add category" (false when cancelled or the dialog cannot be made), and
// whether "delete preset" or "delete category" (the layout named) was confirmed.
bool AskPresetCategoryName(CUICmFunction* function, std::string& name);
bool ConfirmPresetDelete(CUICmFunction* function, const char* layout);
