#pragma once
// The small questions of saverevert.dat. CSaveChanges: asked before the document is replaced
// while it has unsaved changes: save, don't save or cancel. It does not act itself: a button ends
// the modal run and hides the dialog, and its message goes on to whoever asked (the document
// window, or the palette manager for a batch of dropped files). CRevertChanges: asked before the
// document goes back to its saved state; "revert" tells the document window "revert done".
// CGenericError: a title, a message and three buttons; its owner runs it in a nested loop and
// reads which button ended it.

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

class CRevertChanges : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "revert changes";

    CRevertChanges(CUICmFunction* function, CResourceEnv* env);
    ~CRevertChanges() override = default;
    CRevertChanges(const CRevertChanges&) = delete;
    CRevertChanges& operator=(const CRevertChanges&) = delete;

    // Lays out "revert changes" ("revert" takes Return, "revert cancel" Escape): 0 or the
    // layout's or a button's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    // While shown: another window's "revert changes" raises the modality and shows it (26);
    // "revert" ends the run, hides it and sends "revert done" of group "revert changes" at once
    // (that send's answer); "revert cancel" ends the run and hides it (26). Hidden: 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;
};

class CGenericError : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "generic error";
    // The answers: "ok text", "cancel text", "dont text".
    enum EAnswer : int32_t { kAnswerOk = 0, kAnswerCancel = 24, kAnswerDont = 26 };

    CGenericError(CUICmFunction* function, CResourceEnv* env);
    ~CGenericError() override = default;
    CGenericError(const CGenericError&) = delete;
    CGenericError& operator=(const CGenericError&) = delete;

    // Lays out "generic error": "ok text" takes Return, "cancel text" Escape and "dont text" 'd'
    // or 'D'. 0 or the layout's or a button's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    // While shown, a button of the dialog ends the run, hides it, keeps its answer and stops the
    // nested loop (0); "generic error" is taken (26). Hidden: 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // The two texts the owner sets before it runs the dialog.
    int32_t SetTexts(const char* title, const char* text);
    // Runs the dialog in a nested loop of the application until a button answers; the answer.
    int32_t Ask(const char* title, const char* text);
    int32_t Answer() const { return answer_; }

    // The key procedure of "dont text": 'd' and 'D' press it.
    static int32_t DontKey(CElement* element, CElement*& target, CPlatformData& data);

private:
    CElement* title_ = nullptr;
    CElement* error_ = nullptr;
    int32_t answer_ = kAnswerOk;
};
