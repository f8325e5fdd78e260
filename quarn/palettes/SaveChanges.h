#pragma once
// The small questions of saverevert.dat. CSaveChanges: asked before the document is replaced
// while it has unsaved changes: save, don't save or cancel. It does not act itself: a button ends
// the modal run and hides the dialog, and its message goes on to whoever asked (the document
// window, or the palette manager for a batch of dropped files). CRevertChanges: asked before the
// document goes back to its saved state; "revert" tells the document window "revert done".
// CGenericError: a title, a message and three buttons; its owner runs it in a nested loop and
// reads which button ended it. CBillboard: a picture with an OK button and a button that opens the
// address of its "url text".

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

class CBillboard : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "billboard";

    CBillboard(CUICmFunction* function, CResourceEnv* env);
    ~CBillboard() override = default;
    CBillboard(const CBillboard&) = delete;
    CBillboard& operator=(const CBillboard&) = delete;

    // Lays out "billboard": the picture ("billboard image", Return and Escape press it), "ok
    // selected" and "url selected" lit while the pointer is over them. 0 or the layout's or an
    // element's error.
    int32_t SetupDialog(CResourceEnv* env) override;
    // "billboard" from elsewhere sets it up on first use, centres it on the message's point (when
    // Par2 is not 0) or else on the document window's view, and runs it modally (26; 13 when it
    // cannot be moved). Shown: the picture and "ok selected" end the run and hide it (26); "url
    // selected" opens the first text of "url text" (at most 511 characters) with the desktop's
    // opener (26, or the text list's error). Hidden, its own messages give 0.
    int32_t DispatchUIMessage(CUIMessage* message) override;

    // The picture's keys: Return and Escape light "ok selected" and press the picture; any
    // other key beeps.
    static int32_t ImageKey(CElement* element, CElement*& hit, CPlatformData& data);
    // "ok selected" and "url selected": lit (opacity 1) while the pointer is strictly inside.
    static int32_t LitPointer(CElement* element, const C2iVector& point);
    // While held lit inside and dark outside; let go inside, the element's message with the
    // pointer and the press point (its answer); outside, nothing (26).
    static int32_t LitButton(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& data);

private:
    int32_t Open_(const CUIMessage& message);
    int32_t OpenAddress_();
};
