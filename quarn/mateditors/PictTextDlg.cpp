#include "quarn/mateditors/PictTextDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/edit/EditDialogSupport.h"
#include "quarn/shell/EditControl.h"

namespace {

CPictTextDlg* gCurrentPictTextDlg = nullptr;

CTxElement* FindPictDlgText(CHoElement* root, const char* name)
{
    CElement* found = nullptr;
    if (!root || root->FindByPathName(name, found) != kNoErr)
        return nullptr;
    return dynamic_cast<CTxElement*>(found);
}

} // namespace

std::string DefaultPictureName(int32_t n, const char* format)
{
    char text[64];
    std::snprintf(text, sizeof text, format && *format ? format : "Image%ld", long(n));
    return text;
}

CPictTextDlg::CPictTextDlg(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gCurrentPictTextDlg = this;
}

CPictTextDlg::~CPictTextDlg()
{
    (void)textEdits_.DeleteFields();
    if (gCurrentPictTextDlg == this)
        gCurrentPictTextDlg = nullptr;
}

CPictTextDlg* CPictTextDlg::Current()
{
    return gCurrentPictTextDlg;
}

int32_t CPictTextDlg::FieldHoverProc(CElement* element, const C2iVector& point)
{
    CPictTextDlg* dialog = gCurrentPictTextDlg;
    CTextEdit* field = dialog && element ? dialog->Field(element->Name()) : nullptr;
    if (!field || !field->IsFocused())
        return kNoErr;
    if (element->LocalLocation().InOpenR(point)) {
        (void)dialog->FieldChanged(element->Name());
        (void)CCursor::SetCursor(CCursor::kIBeam);
        return kStatusHandled;
    }
    (void)CCursor::SetCursor(CCursor::kArrow);
    return kNoErr;
}

int32_t CreatePictTextDlg(CPictTextDlg*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}

int32_t CPictTextDlg::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    int32_t err = SetupFromRes(*env, "pict dlg");
    if (err != kNoErr)
        return err;
    CHoElement* root = HoElement();
    CTxElement* texts[3] = {FindPictDlgText(root, "name"), FindPictDlgText(root, "width"),
                            FindPictDlgText(root, "height")};
    if (!texts[0] || !texts[1] || !texts[2])
        return kErrUnexpectedType;
    if ((err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = FindSetElementProcs("arrow", &CUIHostCanvas::DefIxImButton, nullptr, nullptr)))
        return err;
    for (CTxElement* text : texts) {
        text->SetHeartbeat(&CPictTextDlg::FieldHoverProc);
        for (CElement* e = text; e; e = e->Parent())
            (void)e->SetWanted(CElement::kWantsHeartbeat, true);
    }
    CTextEdit** fields[3] = {&nameField_, &widthField_, &heightField_};
    for (int32_t i = 0; i < 3; ++i) {
        if (*fields[i])
            continue;
        const CTextEditCreation creation(texts[i]->Location(), DestWindow(), i == 0 ? 63 : 5, i == 0 ? 0 : 2, false);
        if (CTextEditTable::AddEdit(*fields[i], textEdits_, creation, true) != kNoErr || !*fields[i])
            return kErrOutOfMemory;
        if (i > 0) {
            (*fields[i])->SetFlags(CTextEdit::kNumeric | CTextEdit::kWholeNumbers);
            (*fields[i])->SetRange(float(kMinSize), float(kMaxSize));
        }
    }
    Sync(true);
    return kNoErr;
}

CTextEdit* CPictTextDlg::Field(const char* name) const
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "name") == 0)
        return nameField_;
    if (std::strcmp(name, "width") == 0)
        return widthField_;
    if (std::strcmp(name, "height") == 0)
        return heightField_;
    return nullptr;
}

void CPictTextDlg::Sync(bool toDialog, int32_t counter)
{
    if (toDialog) {
        name_ = DefaultPictureName(counter + 1);
        width_ = confirmedWidth_;
        height_ = confirmedHeight_;
        if (nameField_)
            (void)CEditControl::SetText(nameField_->Window(), name_.c_str());
        if (widthField_)
            (void)widthField_->SetInt(width_);
        if (heightField_)
            (void)heightField_->SetInt(height_);
        return;
    }
    if (nameField_)
        name_ = nameField_->GetTextFieldText();
    if (widthField_)
        width_ = confirmedWidth_ = int32_t(widthField_->GetNumber());
    if (heightField_)
        height_ = confirmedHeight_ = int32_t(heightField_->GetNumber());
}

int32_t CPictTextDlg::FieldChanged(const char* name)
{
    CTextEdit* field = Field(name);
    if (!field)
        return 1;
    if (field == nameField_)
        name_ = field->GetTextFieldText();
    else if (field == widthField_)
        width_ = int32_t(field->GetNumber());
    else
        height_ = int32_t(field->GetNumber());
    return kNoErr;
}

bool CPictTextDlg::ClampSize()
{
    bool clamped = false;
    for (CTextEdit* field : {widthField_, heightField_}) {
        if (!field)
            continue;
        const int32_t value = int32_t(field->GetNumber());
        const int32_t kept = std::clamp(value, kMinSize, kMaxSize);
        if (kept != value) {
            (void)field->SetInt(kept);
            platform::MessageBeep(0);
            clamped = true;
        }
        (field == widthField_ ? width_ : height_) = kept;
    }
    return clamped;
}

int32_t CPictTextDlg::Open(CUIHostCanvas* openedBy)
{
    caller = openedBy;
    Sync(true);
    OpenEditDialogModal(*this);
    CTextEdit* field = focused_ ? focused_ : nameField_;
    if (field) {
        (void)field->SetFocus(true);
        (void)field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    return kNoErr;
}

bool CPictTextDlg::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    textEdits_.RedrawInRect(rect);
    return done;
}
