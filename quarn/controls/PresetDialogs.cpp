/*
 * Runs the preset library's modal dialogs and the helpers that open, place and fill preset
 * windows. A dialog is laid out on first use, opens through a notification or through Ask, and
 * closes when a button's notification reaches the common dispatcher, which asks the dialog for
 * consent first and then records the answer. Text fields are native edits laid over layout
 * elements; field and element point at each other, which lets the static click and key handlers
 * find their dialog. The field to focus is remembered between openings, so it must be set before
 * the dialog opens. The free functions build a dialog from its own resource file, ask once and
 * discard both.
 */
#include "quarn/controls/PresetDialogs.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/Menu.h"
#include "platform/Monitors.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/SysInit.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/appl/ReceiverData.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditControl.h"
#include "quarn/files/PresetLibrary.h"
#include "quarn/render/RaytracePreview.h"
#include "quarn/view/PreviewObject.h"

namespace {

// The longest category name a user may type.
constexpr uint32_t kPresetDialogsCategoryChars = 256;
// The fields of the add-preset dialog take as much as a description holds.
constexpr uint32_t kPresetDialogsFieldChars = 456;
// Ticks the live preview may render per heartbeat.
constexpr uint32_t kPresetDialogsPreviewTicks = 2;

} // namespace

// ---- The common part --------------------------------------------------------------------------

CPresetDialog::CPresetDialog(CUICmFunction* function, CResourceEnv* env, const char* layout, const char* acceptButton)
    : CUIHostCanvas(function, env, WS_POPUP), layout_(layout), accept_(acceptButton)
{
}

void CPresetDialog::Beep()
{
    FulcrumBeep_();
}

// The steps depend on each other: the layout must exist before its buttons can be found by name.
// The first failure is returned at once, so later steps and derived setups do not run on a
// half-built dialog.
int32_t CPresetDialog::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, layout_))
        return err;
    if (int32_t err = FindSetElementProcs(accept_, &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey))
        return err;
    return FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
}

// The dispatcher hands this value back as the result of the closing button's message, so an
// override decides what the sender sees without changing how the dialog closes.
int32_t CPresetDialog::ClosedResult(bool) const
{
    return kNoErr;
}

// Ends the modal state in the way it was begun. The answer is stored first because Ask reads it as
// soon as its modal run returns.
void CPresetDialog::Close_(bool accepted)
{
    answer_ = accepted ? EPresetDialogAnswer::kAccept : EPresetDialogAnswer::kCancel;
    if (nested_) {
        // Ask's modal run ends, lowers the modality and hides the dialog itself.
        StopModal();
        return;
    }
    // Opened by request: no modal run is waiting to clean up, so the modality is ended and the
    // dialog hidden here.
    EndModal();
    Hide(false);
}

// Sorts notifications into two cases: those whose group is this layout come from the dialog's own
// elements, and those named after the layout ask it to open. Other messages, and elements that are
// neither of the two buttons, go on to the canvas.
int32_t CPresetDialog::DispatchUIMessage(CUIMessage* message)
{
    if (!message || message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    if (message->GroupEqual(layout_)) {
        if (!Visible())
            return kNoErr;
        const bool accept = message->NameEqual(accept_);
        if (accept || message->NameEqual("cancel")) {
            // A refusal leaves the answer and the modal state untouched, so the user can correct
            // the input and press again. Cancel is never asked.
            if (accept && !Accepting())
                return kNoErr;
            Close_(accept);
            return ClosedResult(accept);
        }
    } else if (message->NameEqual(layout_)) {
        // The open request.
        if (!IsSetup() && Setup() != kNoErr)
            return kNoErr;
        // The answer is reset at each opening, so a result from an earlier use cannot be read as
        // this one's. Clearing the nested mark makes Close_ take the branch that hides the dialog.
        answer_ = EPresetDialogAnswer::kCancel;
        nested_ = false;
        BeginModal(false);
        Opened();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// Cancel is the starting answer, so a failed setup and a run that ends without a button both read
// as cancel. Setup is skipped when already done, which keeps the fields and their texts across
// repeated calls.
EPresetDialogAnswer CPresetDialog::Ask()
{
    answer_ = EPresetDialogAnswer::kCancel;
    if (!IsSetup() && Setup() != kNoErr)
        return answer_;
    // Must be set before the run starts: a button pressed inside it reaches Close_, which uses
    // this mark to stop the run rather than end a request-style opening.
    nested_ = true;
    Opened();
    RunModal();
    nested_ = false;
    return answer_;
}

// ---- The delete questions ---------------------------------------------------------------------

bool CPresetDeleteQuestion::Accepting()
{
    if (!reply_.empty()) {
        // Copied and cleared before sending, so that a second acceptance triggered while the owner
        // handles the message finds nothing left to send. The copy keeps the text alive for the
        // message.
        const std::string reply = reply_;
        reply_.clear();
        // Global: the root hands it to the owner's message function, not back to this dialog.
        const CUIMessage sent(CUIMessage::kUIMsgNotify, reply.c_str(), "", LayoutName(), CUIMessage::kMsgGlobal);
        if (CHoElement* root = HoElement())
            root->Notification(sent, root);
    }
    return true;
}

// ---- Text fields ------------------------------------------------------------------------------

CPresetTextDialog::~CPresetTextDialog()
{
    // Runs before the base canvas is torn down, since the fields carry pointers to its elements as
    // user data.
    edits_.DeleteFields();
}

// Finds the element and installs the click and hover handlers, then makes the edit over the
// element's rectangle as it stands at this moment. On failure field is null, because it is cleared
// before anything can return.
int32_t CPresetTextDialog::AddTextField(const char* name, uint32_t maxLength, bool multiline, CTextEdit*& field)
{
    field = nullptr;
    CElement* element = nullptr;
    if (int32_t err = FindGetElementProcs(name, element, &CPresetTextDialog::FieldClick_, &TextFieldHover, nullptr))
        return err;
    if (!element)
        return kErrUnexpectedType;
    const CTextEditCreation creation(element->Location(), DestWindow(), maxLength, 0, multiline);
    if (CTextEditTable::AddEdit(field, edits_, creation, true) != kNoErr || !field)
        return kErrOutOfMemory;
    // The two-way link: the key callback receives the element as user data, and the element keeps
    // its edit in user datum 3. Both ends have to be set for the handlers to work.
    field->SetUserData(element);
    field->SetCallback(&CPresetTextDialog::FieldKey_);
    field->Enable(true);
    element->SetUserData3(reinterpret_cast<intptr_t>(field));
    return kNoErr;
}

void CPresetTextDialog::StepFocus(bool backwards)
{
    // The walk updates currentTextElement, so the field to remember is looked up only afterwards.
    // If no field was reached, the remembered one stays.
    TabToNextField(*this, backwards);
    if (CTextEdit* reached = FieldOfElement(currentTextElement))
        focusOnOpen_ = reached;
}

// Old focus is cleared first so that exactly the remembered field starts out active. Its whole
// text is selected, so typing replaces what was left from the last use. Without a remembered field
// nothing is focused.
void CPresetTextDialog::Opened()
{
    ClearFieldFocus(*this);
    currentTextElement = nullptr;
    if (focusOnOpen_) {
        focusOnOpen_->Show();
        focusOnOpen_->SetFocus(true);
        focusOnOpen_->SetSelection(0, CTextEdit::kSelectToEnd);
    }
}

int32_t CPresetTextDialog::FieldClick_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    // The shared click handling comes first because it may move the focus; the field is remembered
    // only if it really holds the focus afterwards. The shared result is passed on unchanged.
    const int32_t result = TextFieldClick(element, hit, point, event);
    if (auto* dialog = dynamic_cast<CPresetTextDialog*>(TextFieldHostOf(element)))
        if (CTextEdit* field = FieldOfElement(element); field && field->IsFocused())
            dialog->focusOnOpen_ = field;
    return result;
}

int32_t CPresetTextDialog::FieldKey_(void* userData, LPARAM*, CPlatformData& event)
{
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = FieldOfElement(element);
    auto* dialog = dynamic_cast<CPresetTextDialog*>(TextFieldHostOf(element));
    if (!field || !dialog || !field->IsFocused())
        return 0;
    // Escape and Return are the dialog's; every other key is the field's own.
    if (event.WParam() == VK_TAB && event.Message() == WM_KEYDOWN)
        dialog->StepFocus(platform::IsKeyDown(VK_SHIFT));
    return 0;
}

// ---- Adding a category ------------------------------------------------------------------------

int32_t CAddCategory::SetupDialog(CResourceEnv* env)
{
    if (int32_t err = CPresetTextDialog::SetupDialog(env))
        return err;
    if (int32_t err = AddTextField("add category names", kPresetDialogsCategoryChars, false, nameField_))
        return err;
    SetFocusOnOpen(nameField_);
    return kNoErr;
}

// Needs a dialog that is already set up; before that there is no name field and the call does
// nothing.
void BeginPresetNameEdit(CAddCategory& dialog)
{
    CTextEdit* field = dialog.NameField();
    if (!field)
        return;
    field->SetText("");
    dialog.SetFocusOnOpen(field);
    field->SetFocus(true);
    field->SelectAll(true);
}

std::string CAddCategory::Name() const
{
    // Linux edits hold UTF-8, the file system's own encoding: no conversion.
    return nameField_ ? std::string(nameField_->GetTextFieldText()).substr(0, kPresetDialogsCategoryChars - 1)
                      : std::string();
}

// The buffer must hold 256 bytes: Name cuts the text to 255, and the copy adds the terminating
// zero. A null buffer is ignored.
void CAddCategory::GetName(char* out) const
{
    if (!out)
        return;
    const std::string name = Name();
    std::memcpy(out, name.c_str(), name.size() + 1);
}

bool CAddCategory::Accepting()
{
    if (!Name().empty())
        return true;
    Beep();
    return false;
}

// ---- Adding a preset --------------------------------------------------------------------------

int32_t CAddPreset::SetupDialog(CResourceEnv* env)
{
    if (int32_t err = CPresetTextDialog::SetupDialog(env))
        return err;
    CElement* wide = nullptr;
    CElement* preview = nullptr;
    if (int32_t err = FindGetElementProcs("wide preset preview", wide, nullptr, nullptr, nullptr))
        return err;
    if (int32_t err = FindGetElementProcs("preset preview", preview, &CUIHostCanvas::DefIxImButton,
                                          &CAddPreset::PreviewHeartbeat_, nullptr))
        return err;
    // The cast also covers a missing element: both a null and an element of another kind end as a
    // null pointer and are refused below.
    previewElement_ = dynamic_cast<CImElement*>(preview);
    if (!wide || !previewElement_)
        return kErrUnexpectedType;
    wide->Hide(false);
    previewElement_->Hide(false);
    // Taken once at setup and used as the target of every preview rendering, so it does not follow
    // a later move of the element.
    previewRect_ = previewElement_->Location();
    if (int32_t err = AddTextField("preset name", kPresetDialogsFieldChars, false, nameField_))
        return err;
    if (int32_t err = AddTextField("preset description", kPresetDialogsFieldChars, true, descriptionField_))
        return err;
    SetFocusOnOpen(nameField_);
    return kNoErr;
}

void CAddPreset::SetAddPresetPreview(CPreviewObject* preview, bool hasPreview, bool fixed)
{
    // The preview is borrowed, so the owner must keep it alive until it is replaced or a closing
    // button drops it. A null preview forces hasPreview_ to false whatever was passed.
    preview_ = preview;
    hasPreview_ = hasPreview && preview;
    fixedPreview_ = fixed;
}

// Setup leaves the preview hidden, so it is shown here, at each opening, before the text focus is
// set.
void CAddPreset::Opened()
{
    if (previewElement_)
        previewElement_->Show(false);
    CPresetTextDialog::Opened();
}

int32_t CAddPreset::ClosedResult(bool) const
{
    return kNoErr;
}

bool CAddPreset::Accepting()
{
    return true;
}

// Handles what is special to the preview, then leaves the closing itself to the base. A press on
// the preview asks for a refresh only for a turnable preview that is not fixed.
int32_t CAddPreset::DispatchUIMessage(CUIMessage* message)
{
    if (message && message->MsgType() == CUIMessage::kUIMsgNotify && message->GroupEqual(LayoutName())) {
        if (!Visible())
            return kNoErr;
        if (message->NameEqual("preset preview")) {
            if (hasPreview_ && preview_ && !fixedPreview_)
                preview_->SetRefreshPending(1);
            return kStatusHandled;
        }
        // The borrowed preview is let go before the base closes the dialog, so a later heartbeat
        // finds none and draws nothing. Accepting always agrees here, so either button does close
        // it.
        if (message->NameEqual("ok") || message->NameEqual("cancel"))
            SetAddPresetPreview(nullptr, false, fixedPreview_);
    }
    return CPresetTextDialog::DispatchUIMessage(message);
}

// Called on each heartbeat and does work only while a rendering is pending. Two ticks at most are
// rendered per call, so the picture builds up over several heartbeats while the dialog stays
// responsive.
int32_t CAddPreset::DrawPreview()
{
    if (!preview_ || !previewElement_ || !Visible() || !preview_->RaytracePreview().renderPending)
        return kNoErr;
    preview_->RenderPreview(nullptr, previewRect_, kPresetDialogsPreviewTicks);
    previewElement_->Invalidated(true);
    return kNoErr;
}

int32_t CAddPreset::PreviewHeartbeat_(CElement* element, const C2iVector&)
{
    if (auto* dialog = dynamic_cast<CAddPreset*>(TextFieldHostOf(element)))
        dialog->DrawPreview();
    return 0;
}

// The edits are redrawn after the canvas, which would otherwise paint over them. A hidden dialog
// reports success without drawing.
bool CAddPreset::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool drawn = CPresetTextDialog::Repaint(rect);
    TextFields().RedrawInRect(rect);
    return drawn;
}

// Null texts empty the fields. Fields exist only after setup, so texts given earlier are dropped.
void CAddPreset::SetTexts(const char* description, const char* name)
{
    if (nameField_)
        CEditControl::SetText(nameField_->Window(), name ? name : "");
    if (descriptionField_)
        CEditControl::SetText(descriptionField_->Window(), description ? description : "");
}

void CAddPreset::ReadTexts(CPresetDescription* description)
{
    if (!description)
        return;
    description->SetName(nameField_ ? nameField_->GetText() : "");
    description->SetText(descriptionField_ ? descriptionField_->GetTextFieldText() : "");
}

std::unique_ptr<CResourceEnv> OpenPresetDialogResources(const char* name)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !name)
        return nullptr;
    // The fixed parts take 9 characters, so names of up to 86 fit with the terminating zero.
    char relative[96];
    std::snprintf(relative, sizeof relative, "Data\\%s.dat", name);
    CFileSp file;
    if (appl->ResolveApplRelative(relative, file) != kNoErr)
        return nullptr;
    std::unique_ptr<CResourceEnv> env(new (std::nothrow) CResourceEnv(
        file, CFile::kPermRead, CResourceEnv::DefFormat(), CResourceEnv::DefCreator(), nullptr, nullptr,
        CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true));
    if (!env || !env->IsValid())
        return nullptr;
    return env;
}

bool AskPresetCategoryName(CUICmFunction* function, std::string& name)
{
    std::unique_ptr<CResourceEnv> env = OpenPresetDialogResources("addcategory");
    if (!env)
        return false;
    // Declared after the resources, so the dialog is destroyed before the resource file it was
    // built from. The caller's name is written only on acceptance.
    CAddCategory dialog(function, env.get());
    if (!dialog.IsValid() || dialog.Ask() != EPresetDialogAnswer::kAccept)
        return false;
    name = dialog.Name();
    return true;
}

bool ConfirmPresetDelete(CUICmFunction* function, const char* layout)
{
    // Any layout other than "delete preset", null included, asks the category question.
    const bool presets = layout && std::strcmp(layout, "delete preset") == 0;
    std::unique_ptr<CResourceEnv> env = OpenPresetDialogResources(presets ? "deletepreset" : "deletecategory");
    if (!env)
        return false;
    std::unique_ptr<CPresetDeleteQuestion> dialog;
    if (presets)
        dialog = std::make_unique<CDeletePreset>(function, env.get());
    else
        dialog = std::make_unique<CDelCategory>(function, env.get());
    return dialog->IsValid() && dialog->Ask() == EPresetDialogAnswer::kAccept;
}

C2iVector PresetWindowPlacement(const C2iVector& pointer, const CiRect& desktop, int32_t menuBar, bool atPointer)
{
    const int32_t width = desktop.Width(), height = desktop.Height();
    if (!atPointer)
        return C2iVector(desktop.left + width / 2 - 330, desktop.top + height / 2 - 203);
    // 660 is the width 635 plus the 25 pixel margin, and 406 is 381 plus 25. On a 1920 by 1080
    // desktop, a pointer at (1500, 500) gives 2135 > 1920, so left is 1260; 881 fits, so top is
    // 475. The limits meet without a jump: a pointer at x = 1285 also gives 1260.
    int32_t left = pointer.x + 635 > desktop.right ? desktop.right - 660 : pointer.x - 25;
    int32_t top = pointer.y + 381 > desktop.bottom ? desktop.bottom - 406 : pointer.y - 25;
    // Applied last, so on a desktop smaller than the window the top left corner stays visible and
    // the far edges overflow.
    left = std::max(left, desktop.left);
    top = std::max(top, desktop.top + menuBar);
    return C2iVector(left, top);
}

void MovePresetWindow(CUIHostCanvas& window, const C2iVector& pointer, bool atPointer)
{
    SMonitorInfo monitor{};
    // The rectangle takes top, left, bottom, right, so 768 is the height and 1024 the width.
    CiRect desktop(0, 0, 768, 1024);
    if (platform::MonitorAt(0, monitor))
        desktop = CiRect(monitor.bounds.top, monitor.bounds.left, monitor.bounds.bottom, monitor.bounds.right);
    CAppl* appl = CAppl::Appl();
    const int32_t menuBar = appl ? int32_t(appl->MenuBarHeight()) : 0;
    window.MoveTo(PresetWindowPlacement(pointer, desktop, menuBar, atPointer));
}

// Identities count from 1 because 0 means that nothing was chosen: folder 2 gets identity 3, and
// the caller subtracts 1 to get the index back. After a false result the menu keeps the items
// added so far.
bool FillPresetFolderMenu(CMenu& menu, const std::vector<std::string>& folders, int32_t current)
{
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string label = std::filesystem::path(folders[i]).filename().string().substr(0, 127);
        const CMenuItem item(label.c_str(), int32_t(i + 1), CMenuItem::kCheckable, 0);
        if (!menu.AppendItem(item))
            return false;
    }
    menu.SortByName(true);
    // The pop-up shows the scrolling menu: it is made from the sorted items, then ticked.
    menu.SetFlag(CMenu::kScrolling);
    if (menu.PlatformSetup_() != kNoErr)
        return false;
    // Sorting has moved the items, so the current folder's position is looked up by identity
    // instead of being taken from its index.
    if (const uint32_t number = menu.Index(current + 1))
        menu.CheckItem(number, true, nullptr, true);
    return true;
}

intptr_t TrackPresetFolderMenu(CMenu& menu, const C2iVector& at, HWND window)
{
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    if (!menu.TrackPopup(at, window, &chosen, &item, &inSub, true))
        return 0;
    return chosen;
}

int32_t OpenPresetFieldEdit(CTextEdit*& edit, CTextEditTable& table, CTxElement& field, HWND window, bool isName,
                            const std::string& text)
{
    // An edit from an earlier call is reused as it is; position, length limit and line mode are
    // fixed when it is first made, so name and description each need their own edit pointer.
    if (!edit) {
        const CTextEditCreation creation(field.LocalToFulcrumDesktop(field.LocalLocation()), window,
                                         isName ? kPresetNameChars : kPresetTextChars, 0, !isName);
        if (CTextEditTable::AddEdit(edit, table, creation, true) != kNoErr || !edit)
            return kErrOutOfMemory;
    }
    // The text goes in before the selection so that the selection covers the new text.
    CEditControl::SetText(edit->Window(), text.c_str());
    field.Hide(true);
    edit->Show();
    edit->SetSelection(0, 32000);
    edit->SetFocus(true);
    return kNoErr;
}
