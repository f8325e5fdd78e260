/*
 * Runs a modal number editor: one window with a numeric field laid over a layout element. Setup
 * builds both once; BeginModal loads the value, puts the window first for keys and shows it. Keys
 * come through the field's callback or the element's key procedure and meet in FieldKeyFor_, which
 * updates typed_ and notifies the element; the dialog then copies typed_ into value. Close undoes
 * what BeginModal arranged and, on accept, sends typed_ to the owner. The element procedures find
 * the pop-up through Global(), so they act only for the installed one.
 */
#include "quarn/controls/ValuePopupWindow.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/controls/TextEdit.h"

namespace {

// The element that last set the I-beam over the field; the arrow comes back when the pointer
// leaves it.
CElement* gValuePopupWindowCursorOwner = nullptr;

// Cuts toward zero and clamps first, because converting an out-of-range double to int32_t is
// undefined: 2.9 gives 2, -2.9 gives -2, 3e9 gives 2147483647.
int32_t ValuePopupWindowTruncated(double v)
{
    // fmin and fmax pass over a NaN and return the other operand, so without this test a NaN would
    // come out as 2147483647.
    if (!std::isfinite(v))
        return 0;
    return int32_t(std::fmax(std::fmin(v, 2147483647.0), -2147483648.0));
}

} // namespace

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
        // The layout has to exist before the procedures are set, since they are attached to an
        // element found in it by name.
        if (const int32_t err = SetupFromRes(*env, kLayout))
            return err;
        // The field takes the clicks on its element; the window only keeps them from the windows
        // below.
        return FindSetElementProcs(kFieldName, &ValuePopupWindowClaimClick, &CTextEditPopupWindow::FieldPointer_,
                                   &CTextEditPopupWindow::FieldKey_);
    }

    int32_t HandleKeyDown(CPlatformData& data) override
    {
        // Keys of an edit that a newer show has replaced are ignored.
        if (!popup_.KeysAreCurrent_())
            return kNoErr;
        if (data.Message() != WM_KEYDOWN)
            return CUIHostCanvas::HandleKeyDown(data);
        const auto key = data.WParam();
        if (key == VK_RETURN) {
            popup_.Close(true);
            return kStatusHandled;
        }
        if (key == VK_ESCAPE || (key == 0x6E && data.CommandWasDown())) {
            popup_.Close(false);
            return kStatusHandled;
        }
        if (key == VK_TAB) {
            popup_.ActivateNext(data.ShiftWasDown() || platform::IsKeyDown(VK_SHIFT));
            return kStatusHandled;
        }
        return CUIHostCanvas::HandleKeyDown(data);
    }

    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        // The report carries only the truncated number, so the value is taken from typed_, which
        // FieldKeyFor_ sets before it notifies: 2.75 travels as 2 but is kept as 2.75.
        if (message && message->MsgType() == CUIMessage::kUIMsgNotify) {
            // The field's own report of a key: the typed number is the pop-up's value from now on.
            if (message->GroupEqual(kLayout) && message->ClassEqual(kFieldName))
                popup_.value = float(popup_.typed_);
            else if (message->NameEqual(kLayout)) {
                popup_.ShowAgain();
                return kStatusHandled;
            }
        }
        return CUIHostCanvas::DispatchUIMessage(message);
    }

    bool Repaint(const CiRect* rect) override
    {
        // A hidden window has nothing to draw and counts as painted.
        if (!Visible())
            return true;
        // The canvas is painted first and the field over it; the other order would cover the
        // number. The table is null until Setup has made it.
        const bool done = CUIHostCanvas::Repaint(rect);
        if (popup_.textEdits_)
            popup_.textEdits_->RedrawInRect(rect);
        return done;
    }

private:
    static int32_t ValuePopupWindowClaimClick(CElement* element, CElement*& hit, const C2iVector&, CPlatformData&)
    {
        hit = element;
        return kNoErr;
    }

    CTextEditPopupWindow& popup_;
};

// A failed allocation leaves dialog_ null instead of throwing. IsValid reports it and Setup then
// refuses, which is why the other methods test dialog_ before using it.
CTextEditPopupWindow::CTextEditPopupWindow(CUICmFunction* function, CResourceEnv* env)
    : dialog_(new (std::nothrow) CDialog(*this, function, env))
{
}

CTextEditPopupWindow::~CTextEditPopupWindow()
{
    // Cleared first, so that the element procedures no longer find this object while its parts are
    // taken down.
    if (Global() == this)
        SetGlobal(nullptr);
    // The application forgets it as its active window.
    if (CAppl* appl = CAppl::Appl(); appl && dialog_ && appl->GetActiveWindow() == dialog_.get())
        appl->PopActiveWindow();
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
    // field_ marks a finished set-up. It is assigned only after the last step that can fail, so a
    // call after a failure tries again, while later calls return here.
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
    // The callback is static; this pointer is how it gets back to the pop-up.
    field->SetUserData(this);
    field->SetCallback(&FieldKeyProc_);
    element->SetUserData3(reinterpret_cast<intptr_t>(field));
    field_ = field;
    fieldElement_ = element;
    const CiRect size = dialog_->HoElement()->Location();
    // Only the size changes, the corner stays. CiRect takes top, left, bottom, right: a corner at
    // top 50, left 30 with a layout 40 high and 120 wide gives bottom 90, right 150.
    rect = CiRect(rect.top, rect.left, rect.top + size.Height(), rect.left + size.Width());
    return kNoErr;
}

// Both the pop-up's own flag and the window's state must agree, so a window hidden by other means
// does not count as visible.
bool CTextEditPopupWindow::IsVisible() const { return visible && dialog_ && dialog_->Visible(); }

void CTextEditPopupWindow::MoveTo(int32_t left, int32_t top)
{
    CTextEditPopup::MoveTo(left, top);
    if (dialog_)
        dialog_->MoveTo(C2iVector(left, top));
}

// Returns as soon as the window is shown; the typed number arrives later, through Close and
// Reply_. A set-up error comes back before anything has changed on screen.
int32_t CTextEditPopupWindow::BeginModal()
{
    if (const int32_t err = Setup())
        return err;
    CTextEdit::SetNumber(field_, value);
    // Read back from the field, so that typed_ starts as the number the field really holds and not
    // one left from an earlier edit.
    typed_ = double(field_->GetNumber());
    // Keys reach the window at the modality of the window that opened it, and before that
    // window: a modal dialog below must not take the Return or Escape meant for the field.
    dialog_->SetModalityToUICmF();
    TakeKeysFirst_(true);
    RecordShow_();
    // The application keeps its active window on top after every event: the pop-up is that
    // window while it is shown, or the window that opened it would cover it.
    if (CAppl* appl = CAppl::Appl(); appl && appl->GetActiveWindow() != dialog_.get())
        appl->PushActiveWindow(dialog_.get());
    dialog_->Show(true);
    dialog_->ForceUpdate();
    field_->SetFocus(true);
    // With the whole text selected, the first digit typed replaces the old value.
    field_->SetSelection(0, CTextEdit::kSelectToEnd);
    // Set last: on a fresh show KeysAreCurrent_ stays false until here, so the window's key
    // handler ignores keys that arrive during the steps above.
    visible = true;
    return kNoErr;
}

void CTextEditPopupWindow::Close(bool accept)
{
    // A second close does nothing, so one show gives at most one answer. The flag is cleared
    // before the steps below, which keeps a close triggered from within them from running again.
    if (!visible)
        return;
    visible = false;
    if (field_) {
        // Taken from the field once more, so the answer is the text as it stands now, whatever the
        // last key report said.
        typed_ = double(field_->GetNumber());
        field_->SetFocus(false);
    }
    if (dialog_)
        dialog_->Hide();
    if (CAppl* appl = CAppl::Appl(); appl && dialog_ && appl->GetActiveWindow() == dialog_.get())
        appl->PopActiveWindow();
    TakeKeysFirst_(false);
    CCursor::SetCursor(CCursor::kArrow);
    gValuePopupWindowCursorOwner = nullptr;
    if (CUIHostCanvas* canvas = refresh) {
        // Forgotten before the update runs, so a call back into the pop-up from there does not
        // find the old window.
        refresh = nullptr;
        canvas->ForceUpdate();
    }
    // The answer goes last: the owner's handler meets a pop-up that is hidden and has given back
    // the keys and the cursor.
    if (accept)
        Reply_();
}

void CTextEditPopupWindow::RecordShow_()
{
    CUICmFunction* function = dialog_ ? dialog_->UICmF() : nullptr;
    // Without a command function the pop-up counts its own shows.
    shownCounter_ = function ? function->IncrementCounter() : shownCounter_ + 1;
}

bool CTextEditPopupWindow::KeysAreCurrent_() const
{
    if (!IsVisible())
        return false;
    CUICmFunction* function = dialog_->UICmF();
    // If this show left the counter at 7 and another show raises it to 8, the keys here are
    // ignored until ShowAgain records 9. Without a command function there is nothing to compare,
    // and being visible is enough.
    return !function || function->Counter() == shownCounter_;
}

// Touches neither the field nor typed_, so the edit in hand goes on with its text.
void CTextEditPopupWindow::ShowAgain()
{
    if (!dialog_)
        return;
    RecordShow_();
    dialog_->Show(true);
    dialog_->ToFront();
    dialog_->ForceUpdate();
}

void CTextEditPopupWindow::ActivateNext(bool backwards)
{
    // Both are kept before Close, which clears visible and lets the opener's handler run. The
    // opener thus receives the number first and the request for the next field after it.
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
    opener->Notification(next, opener);
}

void CTextEditPopupWindow::TakeKeysFirst_(bool first)
{
    CAppl* appl = CAppl::Appl();
    if (!appl || !dialog_)
        return;
    // The subscriber is named by the address of its CCanvas part. The cast goes to that base
    // first, because the address of a base can differ from that of the whole object.
    const auto identity = reinterpret_cast<intptr_t>(static_cast<CCanvas*>(dialog_.get()));
    appl->SetRCFSubscriberPriority(identity, first ? CCanvas::kResPriority - 1 : CCanvas::kResPriority);
}

void CTextEditPopupWindow::Reply_()
{
    CElement* opener = owner;
    // A number that is not finite is not sent, so the owner keeps what it had.
    if (!opener || !opener->IsValid() || !std::isfinite(typed_))
        return;
    char number[32];
    // Six significant digits, without trailing zeros: 12.5 goes out as the name "12.5" and the
    // point (12, 12).
    std::snprintf(number, sizeof number, "%.6g", typed_);
    const auto whole = int32_t(std::fmax(std::fmin(typed_, 2147483647.0), -2147483648.0));
    CUIMessage reply(CUIMessage::kUIMsgNotify, opener, C2iVector(whole, whole), C2iVector(0, 0), CUIMessage::kMsgLocal);
    reply.SetIDName(number);
    reply.SetIDClass(caption);
    reply.SetIDGroup(kLayout);
    opener->Notification(reply, opener);
}

int32_t CTextEditPopupWindow::FieldKeyProc_(void* userData, LPARAM*, CPlatformData& event)
{
    auto* popup = static_cast<CTextEditPopupWindow*>(userData);
    if (!popup || !popup->fieldElement_)
        return kNoErr;
    // The field's callback has no use for a target, so what FieldKeyFor_ stores here is dropped.
    CElement* target = nullptr;
    // The key came to the field's own window: it has the keyboard focus.
    return popup->FieldKeyFor_(popup->fieldElement_, target, event);
}

int32_t CTextEditPopupWindow::FieldKey_(CElement* element, CElement*& target, CPlatformData& event)
{
    auto* popup = dynamic_cast<CTextEditPopupWindow*>(Global());
    // Keys count only for this pop-up's own element and while its field has the keyboard focus;
    // others are left alone without an error.
    if (!popup || !popup->field_ || element != popup->fieldElement_ ||
        platform::GetFocus() != popup->field_->Window())
        return kNoErr;
    return popup->FieldKeyFor_(element, target, event);
}

int32_t CTextEditPopupWindow::FieldKeyFor_(CElement* element, CElement*& target, CPlatformData& event)
{
    CTextEditPopupWindow* popup = this;
    CTextEdit* field = field_;
    const auto key = uint32_t(event.WParam());
    if (event.IsKeyMsg() && key == VK_TAB) {
        // Tab closes the pop-up and sends the answer itself, so it returns before the report
        // below.
        popup->ActivateNext(event.ShiftWasDown() || platform::IsKeyDown(VK_SHIFT));
        if (CAppl* appl = CAppl::Appl())
            appl->FlushQueue();
        target = element;
        return kNoErr;
    }
    if (event.IsKeyMsg() && (key == VK_UP || key == VK_DOWN)) {
        // By 10 with Shift, 0.1 with Option, else 1.
        const float step = platform::IsKeyDown(VK_SHIFT) ? 10.0f : (platform::IsKeyDown(VK_MENU) ? 0.1f : 1.0f);
        field->StepValue(key == VK_UP, step);
    } else if (!field->FilterKey(key)) {
        field->ClampToRange();
        target = element;
    }
    // Updated before the notification, since the dialog reads typed_ while handling it.
    popup->typed_ = double(field->GetNumber());
    CUIMessage told(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    told.SetIDClass(kFieldName);
    told.SetPar2(ValuePopupWindowTruncated(popup->typed_));
    return element->Notification(told, element);
}

int32_t CTextEditPopupWindow::FieldPointer_(CElement* element, const C2iVector& point)
{
    auto* popup = dynamic_cast<CTextEditPopupWindow*>(Global());
    if (!popup || !element)
        return kNoErr;
    CTextEdit* field = popup->field_;
    if (field && platform::GetFocus() == field->Window()) {
        const CiRect place = element->Location();
        // The point is measured from the element's own corner, and the far edges are outside: in a
        // field 120 wide, x runs from 0 to 119.
        const bool inside = point.x >= 0 && point.x < place.Width() && point.y >= 0 && point.y < place.Height();
        if (inside && field->IsFocused()) {
            CCursor::SetCursor(CCursor::kIBeam);
            // Remembered so that the arrow is set once on leaving, and only if this element had
            // set the I-beam.
            gValuePopupWindowCursorOwner = element;
        } else if (!inside && gValuePopupWindowCursorOwner == element) {
            CCursor::SetCursor(CCursor::kArrow);
            gValuePopupWindowCursorOwner = nullptr;
        }
    }
    // The window under the edit goes on beating while the pointer moves over the field.
    if (popup->refresh)
        if (CAppl* appl = CAppl::Appl(); appl && appl->HeartbeatCF()) {
            const auto identity = reinterpret_cast<intptr_t>(static_cast<CCanvas*>(popup->refresh));
            if (CCFEntry* entry = appl->HeartbeatCF()->IdToEntry(identity)) {
                const CCFEntryParms parms;
                CCmFunction::Execute(entry, &parms);
            }
        }
    return kNoErr;
}
