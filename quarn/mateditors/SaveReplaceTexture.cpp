/*
 * Runs two small pop-up dialogs, one that takes a texture name in a native text field and one that
 * only offers ok and cancel. Each dialog registers itself in a file-level pointer, through which
 * the static element procedures of the name dialog find their object. SetupDialog must succeed
 * before the field and buttons exist. A typed key goes from the field to FieldKey_, which has the
 * text element notify, and DispatchUIMessage then trims a name that has grown too long.
 */
#include "quarn/mateditors/SaveReplaceTexture.h"

#include <cstring>
#include <new>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditControl.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/PresetElementProcs.h"

namespace {

// Set by the constructors and cleared by the destructors, so each names the dialog made last, or
// nothing. Neither pointer owns its dialog.
CSaveNewTexture* gSaveNewTexture = nullptr;
CReplaceTexture* gReplaceTexture = nullptr;

constexpr const char* kSaveNewTextureGroup = "save new texture";
constexpr const char* kSaveNewTextureEditorGroup = "save new texture DTE";

} // namespace

// ---- CSaveNewTexture ---------------------------------------------------------------------------

CSaveNewTexture::CSaveNewTexture(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gSaveNewTexture = this;
}

CSaveNewTexture::~CSaveNewTexture()
{
    delete field_;
    // A newer dialog may have registered itself since; destroying this one must not remove that
    // entry.
    if (gSaveNewTexture == this)
        gSaveNewTexture = nullptr;
}

CSaveNewTexture* CSaveNewTexture::Current()
{
    return gSaveNewTexture;
}

int32_t CSaveNewTexture::FieldClick_(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CSaveNewTexture* dialog = gSaveNewTexture;
    if (!dialog || !element)
        return kNoErr;
    // The element claims the press as its own before the field is given the focus.
    hit = element;
    return TextFieldMouseDown(dialog->field_);
}

int32_t CSaveNewTexture::FieldHover_(CElement* element, const C2iVector& point)
{
    CSaveNewTexture* dialog = gSaveNewTexture;
    if (!dialog)
        return kNoErr;
    const int32_t answer = TextFieldHover(element, dialog->field_, point);
    // Follows the answer of each call, so a pointer that leaves the element, or a field without
    // the focus, clears it.
    dialog->hoveredText_ = answer == kStatusHandled ? element : nullptr;
    return answer;
}

int32_t CSaveNewTexture::FieldKey_(void* userData, LPARAM*, CPlatformData& event)
{
    CSaveNewTexture* dialog = gSaveNewTexture;
    // This is the text element that SetupDialog stored as the field's user data; notifications are
    // sent in its name.
    auto* element = static_cast<CElement*>(userData);
    if (!dialog || !element)
        return kNoErr;
    // The field has taken the key; the element tells the dialog, flagged when text is left.
    return TextFieldKeyDown(element, dialog->field_, uint32_t(event.WParam()));
}

int32_t CSaveNewTexture::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "save new texture");
    if (err != kNoErr)
        return err;
    // The chain stops at the first element that cannot be bound, and err then holds that call's
    // code. The text element has to be found before its location is used for the field.
    if ((err = FindGetElementProcs("save ok", okButton_, &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindGetElementProcs("save cancel", cancelButton_, &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = FindGetElementProcs("save info text", infoText_, nullptr, nullptr, nullptr)) ||
        (err = FindGetElementProcs("save text edit", textElement_, &CSaveNewTexture::FieldClick_,
                                   &CSaveNewTexture::FieldHover_, nullptr)))
        return err;
    for (CElement* e = textElement_; e; e = e->Parent())
        e->SetWanted(CElement::kWantsHeartbeat | CElement::kWantsButton, true);
    // A repeated setup keeps the existing field and the text in it; only the showing and selecting
    // below are done again.
    if (!field_) {
        auto* field = new (std::nothrow) CTextEdit;
        // The limit given to the control is far above the length of a name. Shortening is left to
        // DispatchUIMessage, which sees the text after each notifying key.
        const CTextEditCreation creation(textElement_->Location(), DestWindow(), kFieldLimit, 0, false);
        if (!field || !field->CreateEdit(creation, false)) {
            delete field;
            return kErrOutOfMemory;
        }
        // Stored only once creation has worked, so a non-null field_ is a usable one.
        field_ = field;
        field_->SetUserData(textElement_);
        field_->SetCallback(&CSaveNewTexture::FieldKey_);
    }
    field_->Show();
    field_->SetSelection(0, CTextEdit::kSelectToEnd);
    hoveredText_ = textElement_;
    return kNoErr;
}

const char* CSaveNewTexture::Name() const
{
    return field_ ? field_->GetTextFieldText() : "";
}

bool CSaveNewTexture::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The field is a native window of its own, so it is marked for painting separately, after the
    // canvas has been drawn.
    if (field_ && field_->IsVisible())
        platform::InvalidateRect(field_->Window(), nullptr, false);
    return done;
}

int32_t CSaveNewTexture::DispatchUIMessage(CUIMessage* message)
{
    if (!Visible())
        return kNoErr;
    const char* name = message ? message->IDName() : nullptr;
    const char* group = message ? message->IDGroup() : nullptr;
    // The group compared here is the text element's. SetButtonGroup changes the group of the two
    // buttons alone, so trimming works for both owners.
    if (!name || !group || message->MsgType() != CUIMessage::kUIMsgNotify ||
        std::strcmp(group, kSaveNewTextureGroup) != 0 || std::strcmp(name, "save text edit") != 0)
        return CUIHostCanvas::DispatchUIMessage(message);
    if (!field_)
        return kStatusHandled;
    const std::string text = field_->GetTextFieldText();
    // One place of nameSize_ is for the terminator: with 32, a text of 40 characters is cut to its
    // first 31, while one of exactly 31 passes.
    if (text.size() > size_t(nameSize_ - 1)) {
        const std::string kept = text.substr(0, size_t(nameSize_ - 1));
        CEditControl::SetText(field_->Window(), kept.c_str());
        // Both ends of the selection are put at the end, which leaves the caret after the last
        // kept character, ready for further typing.
        field_->SetSelection(CTextEdit::kSelectToEnd, CTextEdit::kSelectToEnd);
        platform::InvalidateRect(field_->Window(), nullptr, false);
        platform::MessageBeep(0);
    }
    return kStatusHandled;
}

void CSaveNewTexture::SetButtonGroup(bool forTextureEditor)
{
    const char* group = forTextureEditor ? kSaveNewTextureEditorGroup : kSaveNewTextureGroup;
    // The buttons are null until SetupDialog has bound them, so a call before that changes
    // nothing.
    for (CElement* button : {okButton_, cancelButton_})
        if (button)
            button->SetGroup(group);
}

int32_t CreateSaveNewTexture(CSaveNewTexture*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

// ---- CReplaceTexture ---------------------------------------------------------------------------

CReplaceTexture::CReplaceTexture(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gReplaceTexture = this;
}

CReplaceTexture::~CReplaceTexture()
{
    // The same check as in the name dialog: only the dialog still registered clears the pointer.
    if (gReplaceTexture == this)
        gReplaceTexture = nullptr;
}

CReplaceTexture* CReplaceTexture::Current()
{
    return gReplaceTexture;
}

int32_t CReplaceTexture::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "replace texture");
    if (err != kNoErr)
        return err;
    // Only ok and cancel are bound, with no text element or field, so setup is finished once both
    // are found.
    if ((err = FindGetElementProcs("replace ok", okButton_, &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindGetElementProcs("replace cancel", cancelButton_, &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)))
        return err;
    return kNoErr;
}

int32_t CreateReplaceTexture(CReplaceTexture*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}
