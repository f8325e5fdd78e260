#include "quarn/controls/ValuePopupWindow.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/TextEdit.h"

// The window: its keys, which the field hands on to it (Return, Escape) or to the field procedure
// (Tab and the rest), end the typing.
class CTextEditPopupWindow::CDialog : public CUIHostCanvas {
public:
    CDialog(CTextEditPopupWindow& popup, CUICmFunction* function, CResourceEnv* env)
        : CUIHostCanvas(function, env, WS_POPUP), popup_(popup)
    {
    }

    int32_t SetupDialog(CResourceEnv* env) override
    {
        if (!env)
            return kErrInvalidParameter;
        if (const int32_t err = SetupFromRes(*env, kLayout))
            return err;
        // The field takes the clicks on its element; the window only keeps them from the windows
        // below.
        return FindSetElementProcs(kFieldName, &ValuePopupWindowClaimClick, nullptr, nullptr);
    }

    int32_t HandleKeyDown(CPlatformData& data) override
    {
        if (!Visible() || data.Message() != WM_KEYDOWN)
            return CUIHostCanvas::HandleKeyDown(data);
        switch (data.WParam()) {
        case VK_RETURN: popup_.Close(true); return kStatusHandled;
        case VK_ESCAPE: popup_.Close(false); return kStatusHandled;
        case VK_TAB: popup_.ActivateNext(platform::IsKeyDown(VK_SHIFT)); return kStatusHandled;
        default: return CUIHostCanvas::HandleKeyDown(data);
        }
    }

private:
    static int32_t ValuePopupWindowClaimClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
    {
        hit = element;
        return kNoErr;
    }

    CTextEditPopupWindow& popup_;
};

CTextEditPopupWindow::CTextEditPopupWindow(CUICmFunction* function, CResourceEnv* env)
    : dialog_(new (std::nothrow) CDialog(*this, function, env))
{
}

CTextEditPopupWindow::~CTextEditPopupWindow()
{
    if (Global() == this)
        SetGlobal(nullptr);
    // The field's control lives in the window: it goes first.
    field_ = nullptr;
    textEdits_.reset();
    dialog_.reset();
}

bool CTextEditPopupWindow::IsValid() const { return dialog_ && dialog_->IsValid(); }

CUIHostCanvas* CTextEditPopupWindow::Window() const { return dialog_.get(); }

int32_t CTextEditPopupWindow::Setup()
{
    if (!IsValid())
        return kErrFailedCreation;
    if (field_)
        return kNoErr;
    if (const int32_t err = dialog_->Setup())
        return err;
    CElement* element = nullptr;
    if (dialog_->HoElement()->FindByPathName(kFieldName, element) != kNoErr || !element)
        return kErrUnexpectedType;
    if (!textEdits_)
        textEdits_ = std::make_unique<CTextEditTable>();
    const CTextEditCreation creation(element->Location(), dialog_->DestWindow(), 32000, 1, false);
    CTextEdit* field = nullptr;
    if (CTextEditTable::AddEdit(field, *textEdits_, creation, false) != kNoErr || !field)
        return kErrOutOfMemory;
    field->SetFlags(CTextEdit::kNumeric | CTextEdit::kStepKeys);
    field->SetMaxLength(10);
    field->SetUserData(this);
    field->SetCallback(&FieldKeyProc_);
    field_ = field;
    const CiRect size = dialog_->HoElement()->Location();
    rect = CiRect(rect.top, rect.left, rect.top + size.Height(), rect.left + size.Width());
    return kNoErr;
}

bool CTextEditPopupWindow::IsVisible() const { return visible && dialog_ && dialog_->Visible(); }

void CTextEditPopupWindow::MoveTo(int32_t left, int32_t top)
{
    CTextEditPopup::MoveTo(left, top);
    if (dialog_)
        (void)dialog_->MoveTo(C2iVector(left, top));
}

int32_t CTextEditPopupWindow::BeginModal()
{
    if (const int32_t err = Setup())
        return err;
    (void)CTextEdit::SetNumber(field_, value);
    typed_ = double(field_->GetNumber());
    // Keys reach the window at the modality of the window that opened it, and before that
    // window: a modal dialog below must not take the Return or Escape meant for the field.
    dialog_->SetModalityToUICmF();
    TakeKeysFirst_(true);
    (void)dialog_->Show(true);
    dialog_->ForceUpdate();
    (void)field_->SetFocus(true);
    (void)field_->SetSelection(0, CTextEdit::kSelectToEnd);
    visible = true;
    return kNoErr;
}

void CTextEditPopupWindow::Close(bool accept)
{
    if (!visible)
        return;
    visible = false;
    if (field_) {
        typed_ = double(field_->GetNumber());
        (void)field_->SetFocus(false);
    }
    if (dialog_)
        (void)dialog_->Hide();
    TakeKeysFirst_(false);
    if (accept)
        Reply_();
}

void CTextEditPopupWindow::ActivateNext(bool backwards)
{
    CElement* opener = owner;
    const bool wasVisible = visible;
    Close(true);
    if (!wasVisible || !opener || !opener->IsValid())
        return;
    CUIMessage next(CUIMessage::kUIMsgNotify, opener, CUIMessage::kMsgLocal);
    next.SetIDName("activate next te");
    next.SetIDClass(caption);
    next.SetIDGroup(kLayout);
    next.SetPar2(backwards ? 1 : 0);
    (void)opener->Notification(next, opener);
}

void CTextEditPopupWindow::TakeKeysFirst_(bool first)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !dialog_)
        return;
    const auto identity = reinterpret_cast<intptr_t>(static_cast<CCanvas*>(dialog_.get()));
    (void)appl->SetRCFSubscriberPriority(identity, first ? CCanvas::kResPriority - 1 : CCanvas::kResPriority);
}

void CTextEditPopupWindow::Reply_()
{
    CElement* opener = owner;
    if (!opener || !opener->IsValid() || !std::isfinite(typed_))
        return;
    char number[32];
    std::snprintf(number, sizeof number, "%.6g", typed_);
    const auto whole = int32_t(std::fmax(std::fmin(typed_, 2147483647.0), -2147483648.0));
    CUIMessage reply(CUIMessage::kUIMsgNotify, opener, C2iVector(whole, whole), C2iVector(0, 0), CUIMessage::kMsgLocal);
    reply.SetIDName(number);
    reply.SetIDClass(caption);
    reply.SetIDGroup(kLayout);
    (void)opener->Notification(reply, opener);
}

int32_t CTextEditPopupWindow::FieldKeyProc_(void* userData, LPARAM*, CPlatformData& event)
{
    auto* popup = static_cast<CTextEditPopupWindow*>(userData);
    if (!popup || !popup->field_)
        return kNoErr;
    if (event.Message() == WM_KEYDOWN && event.WParam() == VK_TAB) {
        popup->ActivateNext(platform::IsKeyDown(VK_SHIFT));
        return kNoErr;
    }
    // Up and Down step the number: by 10 with Shift, 0.1 with Option, else 1.
    if ((event.Message() == WM_KEYDOWN || event.Message() == WM_SYSKEYDOWN) &&
        (event.WParam() == VK_UP || event.WParam() == VK_DOWN)) {
        const float step = platform::IsKeyDown(VK_SHIFT) ? 10.0f : (platform::IsKeyDown(VK_MENU) ? 0.1f : 1.0f);
        (void)popup->field_->StepValue(event.WParam() == VK_UP, step);
    }
    popup->typed_ = double(popup->field_->GetNumber());
    return kNoErr;
}
