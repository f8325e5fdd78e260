#pragma once
// CPrefs: the preferences dialog, from the layout "Preferences" of "prefs.dat". It opens itself,
// modally, on the message "Preferences" from another window; OK stores its six settings into the
// preferences record and applies the monitor setting to the rooms, Cancel stores nothing.

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"

class CElement;
class CImElement;
class CPaletteManager;

class CPrefs : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "Preferences";
    // The option elements, in the order of Option().
    enum EOption : uint32_t {
        kPrevState, kDefState, kImageWithScene, kObjsInView, kObjsInWorldCenter, kDefTexture, kPrevTexture,
        kCopySky, kUseMultipleMonitors, kOptionCount
    };
    static constexpr const char* kOptionNames[kOptionCount] = {
        "prev state",   "def state",   "image with scene", "objs in view",         "objs in world center",
        "def texture",  "prev texture", "copy sky",        "use multiple monitors"};

    CPrefs(CUICmFunction* function, CResourceEnv* env);
    ~CPrefs() override = default;

    // Lays the dialog out, binds OK and Cancel (with the Return and Escape keys) and finds the
    // option elements: 0 or the layout's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    // "Preferences" from another window opens the dialog (26); while it is shown its own
    // elements' messages set the options, OK stores and Cancel closes.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // The opener's part: the record's values into the dialog, each option shown in its state.
    void TakeFromPreferences();

    CImElement* Option(EOption option) const { return options_[option]; }
    CElement* OkButton() const { return ok_; }
    CElement* CancelButton() const { return cancel_; }

    int32_t restorePreviousState = 1;
    int32_t objectsInView = 0;
    int32_t imageWithScene = 1;
    int32_t defaultTexture = 1;
    uint8_t copySky = 0;
    uint8_t useMultipleMonitors = 0;

private:
    // Every option element lit or unlit as the values say.
    void ShowOptions_();
    void Light_(EOption option, bool on);
    // Closes the dialog; with store the values go into the preferences record.
    void Close_(bool store);

    CImElement* options_[kOptionCount] = {};
    CElement* ok_ = nullptr;
    CElement* cancel_ = nullptr;
};

// Puts every room that exists on the monitor the "use multiple monitors" setting of the
// preferences record chooses (1 on, 0 off); with invalidate each is drawn again.
void ApplyMonitorPreference(CPaletteManager& manager, bool invalidate);
