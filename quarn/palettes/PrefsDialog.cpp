/*
 * Runs a modal options dialog whose values wait in public members between the preferences record
 * and the screen. TakeFromPreferences loads them from the record, clicks arrive as notify messages
 * that change them, and ShowOptions_ then lights the elements to match. Only Close_ with store set
 * writes them back. The opening message sets the dialog up and shows it but loads no values; that
 * takes a separate TakeFromPreferences call.
 */
#include "quarn/palettes/PrefsDialog.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "quarn/shell/Preferences.h"
#include "quarn/palettes/PaletteManager.h"

CPrefs::CPrefs(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, EStyle(0x80000000u)) {}

int32_t CPrefs::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (const int32_t err = CHoCanvas::SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err = FindGetElementProcs("ok button", ok_, &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImOKKey))
        return err;
    if (const int32_t err = FindGetElementProcs("cancel button", cancel_, &CUIHostCanvas::DefIxImButton, nullptr,
                                                &CUIHostCanvas::DefIxImCancelKey))
        return err;
    // Each option tells its click to the dialog.
    for (uint32_t i = 0; i < kOptionCount; ++i) {
        // The lookup fills a plain CElement pointer, so the result goes through a local. An
        // element of another type becomes null in the cast, which the users of options_ check for.
        CElement* found = nullptr;
        if (const int32_t err = FindGetElementProcs(kOptionNames[i], found, &CUIHostCanvas::DefLocalNotifyButton,
                                                    nullptr, nullptr))
            return err;
        options_[i] = dynamic_cast<CImElement*>(found);
    }
    return kNoErr;
}

// The values load even before SetupDialog has run; the option pointers are still null then, so
// nothing is lit.
void CPrefs::TakeFromPreferences()
{
    restorePreviousState = PrefWord(kPrefRestoreState);
    objectsInView = PrefWord(kPrefObjectsInView);
    imageWithScene = PrefWord(kPrefImageWithScene);
    defaultTexture = PrefWord(kPrefDefaultTexture);
    copySky = PrefByte(kPrefCopySky);
    useMultipleMonitors = PrefByte(kPrefMultipleMonitors);
    ShowOptions_();
}

// Opacity doubles as the shown state, exactly 1.0 or 0.0, and the "image with scene" click reads
// it back.
void CPrefs::Light_(EOption option, bool on)
{
    if (CImElement* element = options_[option])
        element->SetImOpacity(on ? 1.0f : 0.0f, true);
}

// Both halves of a pair test the same value against 1, so just one is lit whatever the record
// holds: objectsInView of 2 lights kObjsInWorldCenter and leaves kObjsInView dark.
void CPrefs::ShowOptions_()
{
    Light_(kPrevState, restorePreviousState == 1);
    Light_(kDefState, restorePreviousState != 1);
    Light_(kImageWithScene, imageWithScene != 0);
    Light_(kObjsInView, objectsInView == 1);
    Light_(kObjsInWorldCenter, objectsInView != 1);
    Light_(kDefTexture, defaultTexture == 1);
    Light_(kPrevTexture, defaultTexture != 1);
    Light_(kCopySky, copySky != 0);
    Light_(kUseMultipleMonitors, useMultipleMonitors != 0);
}

// Without store the edited members keep their values, and the next TakeFromPreferences overwrites
// them.
void CPrefs::Close_(bool store)
{
    EndModal();
    Hide();
    if (!store)
        return;
    SetPrefWord(kPrefRestoreState, restorePreviousState);
    SetPrefWord(kPrefImageWithScene, imageWithScene);
    SetPrefWord(kPrefObjectsInView, objectsInView);
    SetPrefWord(kPrefDefaultTexture, defaultTexture);
    SetPrefByte(kPrefCopySky, copySky);
    SetPrefByte(kPrefMultipleMonitors, useMultipleMonitors);
    // This must follow the SetPrefByte calls, because ApplyMonitorPreference reads the record and
    // not this dialog's member.
    if (CPaletteManager* manager = GetPaletteManager())
        ApplyMonitorPreference(*manager, true);
}

int32_t CPrefs::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    const bool notify = message->MsgType() == CUIMessage::kUIMsgNotify;
    // The opening message has the layout's text as its name, while messages of the dialog's own
    // elements have it as their group.
    const bool own = message->GroupEqual(kLayout);
    if (notify && !own && message->NameEqual(kLayout)) {
        // Setup runs on the first opening only; if it fails, the error goes back before the modal
        // state begins.
        if (!IsSetup())
            if (const int32_t err = Setup())
                return err;
        BeginModal(false);
        return kStatusHandled;
    }
    if (!Visible())
        return 0;
    if (notify && own) {
        if (message->NameEqual("ok button")) {
            Close_(true);
            return kStatusHandled;
        }
        if (message->NameEqual("cancel button")) {
            Close_(false);
            return kStatusHandled;
        }
        // The options, each bound once to what its button sets.
        using TOption = void (*)(CPrefs& prefs);
        // One static table serves every call, so the entries capture nothing and get the dialog as
        // an argument.
        static const TUINameTable<TOption> kOptions{
            {"prev state", [](CPrefs& p) { p.restorePreviousState = 1; }},
            {"def state", [](CPrefs& p) { p.restorePreviousState = 0; }},
            {"objs in view", [](CPrefs& p) { p.objectsInView = 1; }},
            {"objs in world center", [](CPrefs& p) { p.objectsInView = 0; }},
            {"def texture", [](CPrefs& p) { p.defaultTexture = 1; }},
            {"prev texture", [](CPrefs& p) { p.defaultTexture = 0; }},
            {"image with scene",
             [](CPrefs& p) {
                 // This toggle goes by what is shown, not by the stored value: unlit gives 1,
                 // while a lit or absent element gives 0.
                 p.imageWithScene =
                     p.options_[kImageWithScene] && p.options_[kImageWithScene]->ImOpacity() == 0.0f ? 1 : 0;
             }},
            {"copy sky", [](CPrefs& p) { p.copySky = p.copySky ? 0 : 1; }},
            {"use multiple monitors", [](CPrefs& p) { p.useMultipleMonitors = p.useMultipleMonitors ? 0 : 1; }},
        };
        if (const TOption* option = kOptions.Find(message->IDName()))
            (*option)(*this);
        // Unlike OK and Cancel, an option click goes on to the base class after the refresh.
        ShowOptions_();
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

void ApplyMonitorPreference(CPaletteManager& manager, bool invalidate)
{
    // Any nonzero byte counts as on and gives monitor 1.
    const uint32_t monitor = PrefByte(kPrefMultipleMonitors) ? 1 : 0;
    for (CPaletteManager::EWindow slot : CPaletteManager::kRooms) {
        CUIHostCanvas* room = manager.Window(slot);
        if (!room)
            continue;
        room->SetCurrentMonitor(monitor);
        if (invalidate)
            room->Invalidate(nullptr);
    }
}
