#pragma once
// CSaveChanges: the question asked before the document is replaced while it has unsaved
// changes: save, don't save or cancel. Laid out from "save changes" of saverevert.dat. It does
// not act itself: a button ends the modal run and hides the dialog, and its message goes on to
// whoever asked (the document window, or the palette manager for a batch of dropped files).

#include <cstdint>

#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/KeyCommands.h"

class CSaveChanges : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "save changes";

    CSaveChanges(CUICmFunction* function, CResourceEnv* env);
    ~CSaveChanges() override = default;
    CSaveChanges(const CSaveChanges&) = delete;
    CSaveChanges& operator=(const CSaveChanges&) = delete;

    // Lays out "save changes", binds its three buttons ("save" takes Return, "save cancel"
    // Escape) and reads the key of "dont save" (entry 0 of "key commands"): 0 or the layout's
    // or a button's error, or that of reading the key commands.
    int32_t SetupDialog(CResourceEnv* env) override;
    // While shown: another window's "save changes" message raises the modality and shows it
    // (26); its own "save", "save cancel" and "dont save" end the modal run and hide it, and go
    // on to the other windows (0, or the bus's answer for a message sent to this window
    // alone). Hidden, nothing is taken (0).
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // While shown at the current level, the key of "dont save" presses that button.
    int32_t HandleKeyDown(CPlatformData& data) override;

private:
    // The key code and the two characters of the "dont save" key.
    CKeyCommands keyCommands_;
    uint8_t passing_ = 0;
};
