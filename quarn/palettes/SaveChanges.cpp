/*
 * Each dialog follows one path: SetupDialog lays out a resource and binds element procedures, a
 * click or key becomes a kUIMsgNotify message, and DispatchUIMessage recognises it by name and by
 * the group kLayout. In the dialogs that open by message, the group separates their own buttons
 * from a request that carries the dialog's name under another group. A closing answer ends the run
 * and hides the dialog before anything is passed on, so receivers act with the question already
 * gone. CGenericError instead stores its answer in a field, because its caller waits in a nested
 * loop.
 */
#include "quarn/palettes/SaveChanges.h"

#include <cstdio>
#include <cstring>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/appl/Appl.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/TxElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Beep.h"
#include "platform/WinShim.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// DispatchUIMessage closes the dialog only for a name in this list, so a new answer button needs
// an entry here as well as a binding in SetupDialog.
constexpr const char* kSaveChangesButtons[] = {"save", "save cancel", "dont save"};
// The pressed look of a button pressed by its key lasts this long.
constexpr uint32_t kSaveChangesPressTicks = 2;

bool SaveChangesButton(const char* name)
{
    // The null test lets DispatchUIMessage pass a message's name on unchecked: a message without a
    // name matches no button.
    for (const char* button : kSaveChangesButtons)
        if (name && std::strcmp(name, button) == 0)
            return true;
    return false;
}

// A button pressed by its key: its pressed look for a moment, then its message, as a click.
int32_t SaveChangesPress(CUIHostCanvas& dialog, CElement* button)
{
    auto* image = dynamic_cast<CImElement*>(button);
    if (image)
        image->SetImage(1u, false, false, false, true);
    // The pressed image has to be on screen before the wait starts; otherwise the two ticks would
    // pass with the old look showing.
    dialog.ForceUpdate();
    CTimer().DelayTicks(kSaveChangesPressTicks);
    if (image)
        image->SetImage(0u, false, false, false, true);
    // The message goes out even when the element is not an image and had no look to change, so the
    // key works either way.
    CUIMessage pressed(CUIMessage::kUIMsgNotify, button, CUIMessage::kMsgLocal);
    return button->Notification(pressed, button);
}

// Another window's message naming the dialog: the modality goes up one level and the dialog
// shows at it, in front (26).
int32_t SaveChangesOpen(CUIHostCanvas& dialog)
{
    if (CUICmFunction* function = dialog.UICmF()) {
        // The level is raised first and then copied to the dialog, so both hold the same value.
        // CSaveChanges::HandleKeyDown relies on that equality and ignores keys when the two
        // differ. The change is announced only once the dialog has its new level.
        function->IncreaseModality();
        dialog.SetModality(function->Modality());
        const CUIMessage changed(CUIMessage::kUIMsgNotify, "ModalityChanged", "CUIHostCanvas", "",
                                 CUIMessage::kMsgGlobal);
        function->PostMessageA(changed);
    }
    // Without a function the dialog is still shown, at whatever modality it already had.
    dialog.Show(true, false);
    dialog.ToFront();
    dialog.ForceUpdate();
    return kStatusHandled;
}

} // namespace

CSaveChanges::CSaveChanges(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

int32_t CSaveChanges::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err = FindSetElementProcs("save", &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImOKKey))
        return err;
    if (const int32_t err = FindSetElementProcs("save cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImCancelKey))
        return err;
    // This button gets no key procedure: its key comes from the resource, and HandleKeyDown
    // matches it for the whole dialog.
    if (const int32_t err = FindSetElementProcs("dont save", &CUIHostCanvas::DefIxImButton, nullptr, nullptr))
        return err;
    // The keys are read last, so an error from here means that the layout and all three buttons
    // were already set up.
    return ReadKeyCommands(*env, keyCommands_);
}

int32_t CSaveChanges::DispatchUIMessage(CUIMessage* message)
{
    // passing_ is set while an answer is being handed to the other windows. The send may reach
    // this dialog again, and the flag makes it ignore everything until the send returns, even if
    // it has been shown again meanwhile.
    if (!message || !Visible() || passing_)
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    const char* name = message->IDName();
    // A "save changes" message whose group is also "save changes" is not a request to open; it
    // falls through to the checks below.
    if (name && std::strcmp(name, kLayout) == 0 && !message->GroupEqual(kLayout))
        return SaveChangesOpen(*this);
    if (message->GroupEqual(kLayout) && SaveChangesButton(name)) {
        // The dialog is closed before its answer travels on, so a receiver that goes on to replace
        // the document does not run beneath an open question.
        EndModal();
        Hide();
        // The answer is the asker's: a message meant for this dialog alone goes on to the others.
        if (!message->HasFlag(CUIMessage::kMsgGlobal) && UICmF()) {
            // A global message skips this step and returns 0, since forwarding it would deliver
            // the same answer twice. Otherwise the flag brackets the send exactly, and the
            // receivers' answer becomes the result.
            passing_ = 1;
            const int32_t answer = UICmF()->SendUIMessage(message);
            passing_ = 0;
            return answer;
        }
        return 0;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CSaveChanges::HandleKeyDown(CPlatformData& data)
{
    // Keys are dropped while another level is current, for example when a further modal dialog has
    // been opened above this one. A dialog without a function has no level to compare and takes
    // its keys.
    if (!Visible() || (UICmF() && UICmF()->Modality() != Modality()))
        return 0;
    const bool dont = keyCommands_.MatchKey(0, int32_t(data.CharCode()));
    CElement* button = nullptr;
    // The tests run left to right, so the button is looked up only after the key has matched.
    // Other keys, and a layout without the button, go to the base class, where Return and Escape
    // reach the procedures bound in SetupDialog.
    if (!dont || !HoElement() || HoElement()->FindByPathName("dont save", button) != kNoErr || !button)
        return CUIHostCanvas::HandleKeyDown(data);
    return SaveChangesPress(*this, button);
}

// ---- CRevertChanges ---------------------------------------------------------------------------

CRevertChanges::CRevertChanges(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

int32_t CRevertChanges::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err = FindSetElementProcs("revert", &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImOKKey))
        return err;
    return FindSetElementProcs("revert cancel", &CUIHostCanvas::DefIxImButton, nullptr,
                               &CUIHostCanvas::DefIxImCancelKey);
}

int32_t CRevertChanges::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible())
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    const char* name = message->IDName();
    // The request to open is tested before the buttons and shares SaveChangesOpen with
    // CSaveChanges, so both dialogs raise the modality in the same way.
    if (name && std::strcmp(name, kLayout) == 0 && !message->GroupEqual(kLayout))
        return SaveChangesOpen(*this);
    if (message->GroupEqual(kLayout) && message->NameEqual("revert")) {
        EndModal();
        Hide();
        // A new message is sent instead of the button's own: receivers see "revert done", not
        // "revert". It is a local object, so it is sent at once and not posted. Without a function
        // there is nobody to tell and the result is 0.
        CUIMessage done(CUIMessage::kUIMsgNotify, "revert done", "", kLayout, CUIMessage::kMsgGlobal);
        return UICmF() ? UICmF()->SendUIMessage(&done) : 0;
    }
    // Cancelling sends nothing on: the document stays as it is, and no other window has to learn
    // of it.
    if (message->GroupEqual(kLayout) && message->NameEqual("revert cancel")) {
        EndModal();
        Hide();
        return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

// ---- CGenericError ----------------------------------------------------------------------------

CGenericError::CGenericError(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

int32_t CGenericError::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    // The two text elements are only looked up and remembered here; SetTexts fills them later,
    // which is why it needs a finished setup.
    if (const int32_t err = FindGetElementProcs("title text", title_, nullptr, nullptr, nullptr))
        return err;
    if (const int32_t err = FindGetElementProcs("error text", error_, nullptr, nullptr, nullptr))
        return err;
    if (const int32_t err = FindSetElementProcs("ok text", &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImOKKey))
        return err;
    if (const int32_t err = FindSetElementProcs("cancel text", &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImCancelKey))
        return err;
    return FindSetElementProcs("dont text", &CUIHostCanvas::DefIxImButton, nullptr, &CGenericError::DontKey);
}

int32_t CGenericError::DontKey(CElement* element, CElement*& target, CPlatformData& data)
{
    const uintptr_t key = data.Message0();
    if (!element || (key != 'd' && key != 'D'))
        return 0;
    // target is set only once the key has matched, so for any other key the caller's value stays
    // untouched and the result is 0.
    target = element;
    auto* image = dynamic_cast<CImElement*>(element);
    if (image)
        image->SetImage(1u, false, false, false, true);
    CTimer().DelayTicks(kSaveChangesPressTicks);
    if (image)
        image->SetImage(0u, false, false, false, true);
    CUIMessage pressed(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(pressed, element);
}

int32_t CGenericError::DispatchUIMessage(CUIMessage* message)
{
    if (!message || !Visible())
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    // The dialog's own name is swallowed without opening anything, whatever the group; the owner
    // opens this dialog through Ask.
    if (message->NameEqual(kLayout))
        return kStatusHandled;
    struct SButton {
        const char* name;
        EAnswer answer;
    } buttons[] = {{"ok text", kAnswerOk}, {"cancel text", kAnswerCancel}, {"dont text", kAnswerDont}};
    for (const SButton& b : buttons)
        if (message->GroupEqual(kLayout) && message->NameEqual(b.name)) {
            // The modal run is ended only if there is one, since the dialog may be visible at
            // modality 0.
            if (Modality() != 0)
                EndModal();
            CAppl* appl = CAppl::Appl();
            Hide(appl && appl->GetActiveWindow() == this);
            // The answer must be stored before the nested loop is stopped, because Ask reads it as
            // soon as RunModal returns.
            answer_ = b.answer;
            if (appl)
                appl->StopNested();
            return 0;
        }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CGenericError::SetTexts(const char* title, const char* text)
{
    // The first call does the setup, which fills title_ and error_; later calls only replace the
    // texts. A null text is shown as an empty one.
    if (!IsSetup())
        if (const int32_t err = Setup())
            return err;
    SetTxLocalString(dynamic_cast<CTxElement*>(title_), title ? title : "", true, -1);
    SetTxLocalString(dynamic_cast<CTxElement*>(error_), text ? text : "", true, -1);
    return kNoErr;
}

int32_t CGenericError::Ask(const char* title, const char* text)
{
    // A setup error comes back through the same value as an answer, and in that case the dialog
    // has not run.
    if (const int32_t err = SetTexts(title, text))
        return err;
    // The reset keeps an earlier run's answer from being returned again; a run that ends without a
    // button therefore gives kAnswerOk.
    answer_ = kAnswerOk;
    RunModal();
    return answer_;
}

// ---- CBillboard -------------------------------------------------------------------------------

CBillboard::CBillboard(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, EStyle(0x80000000u))
{
}

int32_t CBillboard::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err = FindSetElementProcs("billboard image", &CUIHostCanvas::DefLocalNotifyButton, nullptr,
                                                &CBillboard::ImageKey))
        return err;
    // Both elements share one pair of procedures: LitPointer follows the idle pointer, and
    // LitButton takes over while the mouse button is held.
    for (const char* lit : {"ok selected", "url selected"})
        if (const int32_t err = FindSetElementProcs(lit, &CBillboard::LitButton, &CBillboard::LitPointer, nullptr))
            return err;
    return kNoErr;
}

int32_t CBillboard::ImageKey(CElement* element, CElement*& hit, CPlatformData& data)
{
    const uintptr_t key = data.Message0();
    if (!element)
        return 0;
    if (key != VK_RETURN && key != VK_ESCAPE) {
        platform::MessageBeep(0);
        return 0;
    }
    hit = element;
    CElement* ok = nullptr;
    // The OK highlight is a sibling of the picture, so it is searched for from the parent. If it
    // is not found, only the lighting is lost and the picture is still pressed.
    if (element->Parent() && element->Parent()->FindByPathName("ok selected", ok) == kNoErr)
        if (auto* image = dynamic_cast<CImElement*>(ok))
            image->SetImOpacity(1.0f, true);
    CUIMessage pressed(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    return element->Notification(pressed, element);
}

int32_t CBillboard::LitPointer(CElement* element, const C2iVector&)
{
    // A cast of a null element gives null, so this one test covers both a missing element and one
    // that is not an image.
    auto* image = dynamic_cast<CImElement*>(element);
    if (!image)
        return 0;
    const float lit = element->LocalLocation().InOpenR(element->PointerLoc()) ? 1.0f : 0.0f;
    // Setting the opacity only when it differs avoids a redraw for each pointer move within the
    // same area.
    if (image->ImOpacity() != lit)
        image->SetImOpacity(lit, true);
    return 0;
}

int32_t CBillboard::LitButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData&)
{
    auto* image = dynamic_cast<CImElement*>(element);
    CAppl* appl = CAppl::Appl();
    if (!image || !appl)
        return 0;
    hit = element;
    bool inside = true;
    image->SetImOpacity(1.0f, true);
    C2iVector at;
    while (appl->TrackMouseDown(at)) {
        const bool now = element->LocalLocation().InOpenR(element->PointerLoc());
        // Only crossings of the edge change the opacity. Pressing inside, dragging out and coming
        // back gives 1, 0, 1, however many moves lie between.
        if (now != inside) {
            inside = now;
            image->SetImOpacity(inside ? 1.0f : 0.0f, true);
        }
    }
    // The pointer is read once more after the loop, since it may have moved between the last pass
    // and the release; this reading decides whether the press counts.
    inside = element->LocalLocation().InOpenR(element->PointerLoc());
    if (!inside) {
        image->SetImOpacity(0.0f, true);
        return kStatusHandled;
    }
    CUIMessage released(CUIMessage::kUIMsgNotify, element, CUIMessage::kMsgLocal);
    released.SetXY0(element->PointerLoc());
    released.SetXY1(point);
    return element->Notification(released, element);
}

int32_t CBillboard::Open_(const CUIMessage& message)
{
    // Setup has to come first, because the centring below uses the size that the layout gives the
    // dialog.
    if (!IsSetup())
        if (const int32_t err = Setup())
            return err;
    C2iVector centre;
    if (message.Par2() != 0) {
        centre = message.XY0();
    } else {
        CPaletteManager* manager = GetPaletteManager();
        CDocWindow* doc = manager ? manager->DocWindow() : nullptr;
        if (doc) {
            const CiRect own = doc->Destination(), view = doc->WorkingRect();
            // The view is relative to the window, so the window's corner is added. With own.left
            // 100 and a view from 0 to 800, centre.x is 500; a dialog 300 wide then starts at 350.
            centre = C2iVector(own.left + (view.left + view.right) / 2, own.top + (view.top + view.bottom) / 2);
        }
    }
    const CiRect size = Destination();
    // The move comes before the modal run, so a failure here leaves no run behind that would have
    // to be ended.
    if (!MoveTo(C2iVector(centre.x - size.Width() / 2, centre.y - size.Height() / 2)))
        return kErrFailedCreation;
    BeginModal(false);
    return kStatusHandled;
}

int32_t CBillboard::OpenAddress_()
{
    CResourceEnv* env = ResEnv();
    if (!env)
        return kErrNotFound;
    CIxText list(*env, "url text", CIxText::kNone);
    if (list.Result() != kNoErr)
        return list.Result();
    // The list is held while its text pointer is in use, and the address is copied to a local
    // buffer before it is opened. The holder is declared after the list and so is destroyed before
    // it.
    CIxTxHolder hold(&list, true);
    if (!hold.IsHeld())
        return kErrOutOfMemory;
    const char* text = list.Text(0);
    if (!text || text == CIxText::kInvalidText)
        return kErrNotFound;
    char address[512];
    std::snprintf(address, sizeof address, "%s", text);
    RunShellOpen(address);
    return kStatusHandled;
}

int32_t CBillboard::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const bool notify = message->MsgType() == CUIMessage::kUIMsgNotify;
    // This test stands before the visibility check, because the request has to reach a billboard
    // that is still hidden and perhaps not set up.
    if (notify && message->NameEqual(kLayout) && !message->GroupEqual(kLayout))
        return Open_(*message);
    if (!message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    if (!Visible())
        return 0;
    if (notify && (message->NameEqual("billboard image") || message->NameEqual("ok selected"))) {
        EndModal();
        Hide();
        return kStatusHandled;
    }
    // Opening the address does not end the modal run; the billboard stays up until the picture or
    // the OK button is pressed.
    if (notify && message->NameEqual("url selected"))
        return OpenAddress_();
    return CUIHostCanvas::DispatchUIMessage(message);
}
