/*
 * The dialog gathers a name, a size and a fill colour and makes a new picture from them. Typing
 * and hovering reach it through static procedures, which find the open dialog through one
 * file-level pointer and match element names to text fields. Edits change the shown values; the
 * confirmed size, the one a picture is made with, changes when "ok" reads the fields back or a
 * size is chosen from the menu. SetupDialog has to run first, since it creates the fields. On "ok"
 * an open picture library makes the picture, and without one it goes straight into the picture
 * list.
 */
#include "quarn/mateditors/PictTextDlg.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"
#include "quarn/mateditors/PictTextures.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/PictTexture.h"
#include "quarn/controls/EditControl.h"

namespace {

// The static procedures are given an element or user data but no dialog, so they find it here. The
// dialog constructed last holds the place.
CPictTextDlg* gCurrentPictTextDlg = nullptr;

CTxElement* FindPictDlgText(CHoElement* root, const char* name)
{
    CElement* found = nullptr;
    if (!root || root->FindByPathName(name, found) != kNoErr)
        return nullptr;
    // The cast gives null for an element of another type, so SetupDialog treats a wrong type like
    // a missing element.
    return dynamic_cast<CTxElement*>(found);
}

} // namespace

std::string DefaultPictureName(int32_t n, const char* format)
{
    char text[64];
    // The number is passed as a long, so a caller's format needs a single %ld; 3 with the default
    // gives "Image3". Longer results are cut to 63 characters and stay terminated.
    std::snprintf(text, sizeof text, format && *format ? format : "Image%ld", long(n));
    return text;
}

CPictTextDlg::CPictTextDlg(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP)
{
    gCurrentPictTextDlg = this;
}

CPictTextDlg::~CPictTextDlg()
{
    textEdits_.DeleteFields();
    // A dialog made later may have taken the place over, and its entry must survive this one's
    // end.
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
    // Without the focus the field leaves the cursor alone, so the three fields do not fight over
    // its shape.
    if (!field || !field->IsFocused())
        return kNoErr;
    if (element->LocalLocation().InOpenR(point)) {
        dialog->FieldChanged(element->Name());
        CCursor::SetCursor(CCursor::kIBeam);
        return kStatusHandled;
    }
    CCursor::SetCursor(CCursor::kArrow);
    return kNoErr;
}

void CPictTextDlg::Focus_(CTextEdit* field)
{
    if (!field)
        return;
    // The others give up the focus before this field takes it, so that two fields never hold it
    // together.
    for (CTextEdit* other : {nameField_, widthField_, heightField_})
        if (other && other != field)
            other->SetFocus(false);
    if (!field->IsFocused())
        field->SetFocus(true);
    // This outlives hiding the dialog; Open uses it to return to the same field.
    focused_ = field;
}

int32_t CPictTextDlg::FieldClickProc(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
{
    CPictTextDlg* dialog = gCurrentPictTextDlg;
    if (!dialog || !element)
        return kNoErr;
    // An element name without a field gives null here, which Focus_ ignores, leaving the present
    // focus as it is.
    dialog->Focus_(dialog->Field(element->Name()));
    hit = element;
    return kNoErr;
}

int32_t CPictTextDlg::FieldKeyProc(void* userData, LPARAM*, CPlatformData& event)
{
    CPictTextDlg* dialog = gCurrentPictTextDlg;
    auto* element = static_cast<CElement*>(userData);
    CTextEdit* field = dialog && element ? dialog->Field(element->Name()) : nullptr;
    if (!field)
        return kNoErr;
    if (event.Message() == WM_KEYDOWN && event.WParam() == VK_TAB) {
        // Tab and Shift+Tab walk name, width and height round.
        CTextEdit* order[3] = {dialog->nameField_, dialog->widthField_, dialog->heightField_};
        // Stepping back is done by adding 2 modulo 3, which avoids a negative index. Shift+Tab
        // from name gives (0 + 2) % 3 = 2, height; Tab from height gives (2 + 1) % 3 = 0, name.
        const int32_t at = field == order[0] ? 0 : field == order[1] ? 1 : 2;
        CTextEdit* next = order[(at + (platform::IsKeyDown(VK_SHIFT) ? 2 : 1)) % 3];
        dialog->Focus_(next);
        next->SetSelection(0, CTextEdit::kSelectToEnd);
        return kNoErr;
    }
    // An edit: the dialog takes the field's text up.
    dialog->FieldChanged(element->Name());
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
    // All elements are checked before anything is bound or created, so an incomplete layout leaves
    // no fields behind. "color" only has to exist; its value arrives later as a message.
    if (!texts[0] || !texts[1] || !texts[2] || !FindEditDialogElement<CElement>(root, "color"))
        return kErrUnexpectedType;
    // The chain stops at the first binding that fails, and err keeps that code for the return.
    if ((err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey)) ||
        (err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                   &CUIHostCanvas::DefIxImCancelKey)) ||
        (err = FindSetElementProcs("arrow", &CUIHostCanvas::DefIxImButton, nullptr, nullptr)))
        return err;
    for (CTxElement* text : texts) {
        text->SetHeartbeat(&CPictTextDlg::FieldHoverProc);
        // The field lets the pointer through to its element: a click there gives it the keys.
        text->SetButton(&CPictTextDlg::FieldClickProc);
        for (CElement* e = text; e; e = e->Parent())
            e->SetWanted(CElement::kWantsHeartbeat | CElement::kWantsButton, true);
    }
    CTextEdit** fields[3] = {&nameField_, &widthField_, &heightField_};
    for (int32_t i = 0; i < 3; ++i) {
        // A field that already exists is kept, so a second call does not make it again.
        if (*fields[i])
            continue;
        const CTextEditCreation creation(texts[i]->Location(), DestWindow(), i == 0 ? 63 : 5, i == 0 ? 0 : 2, false);
        if (CTextEditTable::AddEdit(*fields[i], textEdits_, creation, true) != kNoErr || !*fields[i])
            return kErrOutOfMemory;
        // Only the size fields are numeric; their range uses the same limits that CreatePicture
        // checks.
        if (i > 0) {
            (*fields[i])->SetFlags(CTextEdit::kNumeric | CTextEdit::kWholeNumbers);
            (*fields[i])->SetRange(float(kMinSize), float(kMaxSize));
        }
        (*fields[i])->SetUserData(texts[i]);
        (*fields[i])->SetCallback(&CPictTextDlg::FieldKeyProc);
    }
    Sync(true);
    return kNoErr;
}

// This lookup ties the layout's element names to the fields. The comparison is exact, including
// case, and callers must expect null for any other name.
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
        // The counter stands for pictures already numbered, so the name takes the next one: 0
        // gives "Image1", 4 gives "Image5".
        name_ = DefaultPictureName(counter + 1);
        // Typed sizes that were never confirmed are dropped here. If 300 was typed over 128 and
        // the dialog cancelled, the next opening shows 128 again.
        width_ = confirmedWidth_;
        height_ = confirmedHeight_;
        if (nameField_)
            CEditControl::SetText(nameField_->Window(), name_.c_str());
        if (widthField_)
            widthField_->SetInt(width_);
        if (heightField_)
            heightField_->SetInt(height_);
        return;
    }
    if (nameField_)
        name_ = nameField_->GetTextFieldText();
    // The number is taken as the field gives it; the range is checked in CreatePicture.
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
    // Only the shown values follow an edit. The confirmed size waits for Sync(false), which lets
    // "cancel" discard typing.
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
        // A width of 1500 is kept as 1024 and a width of 0 as 1. The field is rewritten only when
        // the value moved, and the confirmed size is not touched.
        const int32_t kept = std::clamp(value, kMinSize, kMaxSize);
        if (kept != value) {
            field->SetInt(kept);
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
    // The fields are loaded before the dialog appears, so edits from a cancelled round are not
    // shown.
    Sync(true);
    OpenEditDialogModal(*this);
    // Until a click or Tab has chosen a field, focused_ is null and the name field is used.
    CTextEdit* field = focused_ ? focused_ : nameField_;
    if (field) {
        field->SetFocus(true);
        field->SetSelection(0, CTextEdit::kSelectToEnd);
    }
    return kNoErr;
}

bool CPictTextDlg::Repaint(const CiRect* rect)
{
    if (!Visible())
        return true;
    const bool done = CUIHostCanvas::Repaint(rect);
    // The fields lie over the layout, so they are drawn after the canvas; the other order would
    // paint over them.
    textEdits_.RedrawInRect(rect);
    return done;
}

void CPictTextDlg::ChooseSize(int32_t item)
{
    static constexpr int32_t kSizes[4] = {128, 256, 512, 1024};
    // Items count from 1, and 0 means that nothing was chosen, which leaves the size alone. Item 3
    // picks kSizes[2], 512.
    if (item < 1 || item > 4)
        return;
    // A menu choice is confirmed at once, so unlike a typed size it survives a cancel.
    width_ = height_ = confirmedWidth_ = confirmedHeight_ = kSizes[item - 1];
    if (widthField_)
        widthField_->SetInt(width_);
    if (heightField_)
        heightField_->SetInt(height_);
    if (HoElement())
        HoElement()->Invalidated(true);
}

int32_t CPictTextDlg::PopUpSizeMenu() { return 0; }

int32_t CPictTextDlg::CreatePicture()
{
    const int32_t w = confirmedWidth_, h = confirmedHeight_;
    // These tests also guard the library's path below, so neither path is asked for a size outside
    // the limits.
    if (!gPictureList || w < kMinSize || h < kMinSize || w > kMaxSize || h > kMaxSize)
        return kErrInvalidParameter;
    // With the picture library open, the library makes the picture and shows it.
    if (CPictTextures* library = CPictTextures::Current())
        return library->PictureLibraryNewPicture(name_.c_str(), w, h, colour);
    CAppl* appl = CAppl::Appl();
    C3dCImage* picture = nullptr;
    if (const int32_t err = NewPictureInList(appl ? appl->SpoolEnv() : nullptr, uint32_t(w), uint32_t(h), picture))
        return err;
    if (CImage* image = picture->Image()) {
        CImNavigator nav(image, nullptr, true, true);
        if (nav.IsValid())
            for (int32_t y = 0; y < nav.TotalY(); ++y)
                for (int32_t x = 0; x < nav.TotalX(); ++x)
                    *nav.AtAbs(x, y) = colour;
    }
    (void)RegisterPictureName(picture, name_.c_str());
    return kNoErr;
}

int32_t CPictTextDlg::DispatchUIMessage(CUIMessage* message)
{
    // Hidden, the dialog hears nothing: other windows' "ok" and "cancel" are theirs.
    if (!Visible())
        return kNoErr;
    const char* id = message ? message->IDName() : nullptr;
    if (!id)
        return CUIHostCanvas::DispatchUIMessage(message);
    const int32_t kind = message->MsgType();
    if (kind == 4 && std::strcmp(id, "color") == 0) {
        // The second parameter carries the packed colour, which stays in force until another
        // message replaces it.
        colour = CImVector(uint32_t(message->Par2()));
        return kStatusHandled;
    }
    if (kind != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    if (std::strcmp(id, "arrow") == 0) {
        ChooseSize(PopUpSizeMenu());
        return kStatusHandled;
    }
    if (std::strcmp(id, "cancel") == 0) {
        EndModal();
        Hide();
        return kStatusHandled;
    }
    if (std::strcmp(id, "ok") == 0) {
        EndModal();
        Hide();
        // The fields must be read back before CreatePicture, which uses the stored name and
        // confirmed size. Without this, 300 typed over 128 would still make a picture 128 wide.
        Sync(false);
        CPictTextures* library = CPictTextures::Current();
        if (library)
            ++library->pictureCounter;
        const int32_t err = CreatePicture();
        // Success is reported as a handled message, while a creation error goes back to the sender
        // unchanged.
        return err == kNoErr ? kStatusHandled : err;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}
