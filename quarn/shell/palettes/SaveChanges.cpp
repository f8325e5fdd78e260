/*
 * Shows the question modally and passes its answer on. SetupDialog has to run first, as it lays
 * out the buttons and fills keyCommands_, which HandleKeyDown matches keys against. A button's
 * message ends the run in DispatchUIMessage, and the key of "dont save" is turned into such a
 * message too.
 */
#include "quarn/shell/palettes/SaveChanges.h"

#include <cstdio>
#include <cstring>

#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"

namespace {

constexpr const char* kSaveChangesButtons[] = {"save", "save cancel", "dont save"};
// The pressed look of a button pressed by its key lasts this long.
constexpr uint32_t kSaveChangesPressTicks = 2;

bool SaveChangesButton(const char* name)
{
    for (const char* button : kSaveChangesButtons)
        if (name && std::strcmp(name, button) == 0)
            return true;
    return false;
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
    // No key procedure is bound here, because HandleKeyDown matches this button's key itself.
    if (const int32_t err = FindSetElementProcs("dont save", &CUIHostCanvas::DefIxImButton, nullptr, nullptr))
        return err;
    return ReadKeyCommands(*env, keyCommands_);
}

int32_t CSaveChanges::DispatchUIMessage(CUIMessage* message)
{
    // While passing_ is set, the dialog's own message may come round again from SendUIMessage;
    // returning 0 keeps it from being answered twice.
    if (!message || !Visible() || passing_)
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify)
        return CUIHostCanvas::DispatchUIMessage(message);
    const char* name = message->IDName();
    // The layout name serves as message name and as group; the group test keeps out a message from
    // the dialog itself.
    if (name && std::strcmp(name, kLayout) == 0 && !message->GroupEqual(kLayout)) {
        if (UICmF()) {
            // The dialog takes over the raised level. HandleKeyDown compares the two, so once a
            // further dialog raises the level again, this one no longer presses its button by key.
            UICmF()->IncreaseModality();
            SetModality(UICmF()->Modality());
            const CUIMessage changed(CUIMessage::kUIMsgNotify, "ModalityChanged", "CUIHostCanvas", "",
                                     CUIMessage::kMsgGlobal);
            (void)UICmF()->PostMessageA(changed);
        }
        (void)Show(true, false);
        (void)ToFront();
        ForceUpdate();
        return kStatusHandled;
    }
    if (message->GroupEqual(kLayout) && SaveChangesButton(name)) {
        // Closed before the answer is passed on, so whoever acts on it no longer finds the dialog
        // up or modal.
        EndModal();
        (void)Hide();
        // The answer is the asker's: a message meant for this dialog alone goes on to the others.
        if (!message->HasFlag(CUIMessage::kMsgGlobal) && UICmF()) {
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
    if (!Visible() || (UICmF() && UICmF()->Modality() != Modality()))
        return 0;
    const bool dont = keyCommands_.MatchKey(0, int32_t(data.CharCode()));
    CElement* button = nullptr;
    if (!dont || !HoElement() || HoElement()->FindByPathName("dont save", button) != kNoErr || !button)
        return CUIHostCanvas::HandleKeyDown(data);
    // The button shows its pressed look for a moment, as a click would.
    auto* image = dynamic_cast<CImElement*>(button);
    if (image)
        (void)image->SetImage(1u, false, false, false, true);
    // Draws the pressed picture now; otherwise image 0 would replace it after the delay without it
    // having been seen.
    ForceUpdate();
    CTimer().DelayTicks(kSaveChangesPressTicks);
    if (image)
        (void)image->SetImage(0u, false, false, false, true);
    // Sent as local, so that DispatchUIMessage passes it on itself and the asker's answer can come
    // back as the result.
    CUIMessage pressed(CUIMessage::kUIMsgNotify, button, CUIMessage::kMsgLocal);
    return button->Notification(pressed, button);
}
