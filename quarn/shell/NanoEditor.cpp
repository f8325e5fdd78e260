/*
 * Builds the nano preview window in two steps: CreateNanoEditor constructs and checks it, then
 * runs its set-up, and SetupDialog loads the layout and finds the image element.
 */
#include "quarn/shell/NanoEditor.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/HoElement.h"
#include "platform/WinShim.h"

CNanoEditor::CNanoEditor(CUICmFunction* function, CResourceEnv* env) : CUIHostCanvas(function, env, WS_POPUP) {}

int32_t CNanoEditor::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kLayoutName))
        return err;
    CElement* found = nullptr;
    if (!HoElement() || HoElement()->FindByPathName(kImageName, found) != kNoErr || !found)
        return kErrNotFound;
    image_ = found;
    image_->Show(false);
    return kNoErr;
}

int32_t CreateNanoEditor(CNanoEditor*& out, CUICmFunction* function, CResourceEnv* env)
{
    out = nullptr;
    auto* editor = new (std::nothrow) CNanoEditor(function, env);
    if (!editor)
        return kErrOutOfMemory;
    if (!editor->IsValid()) {
        delete editor;
        return kErrFailedCreation;
    }
    // Handed over before the set-up, so that when the set-up fails the caller still holds the
    // window and must delete it.
    out = editor;
    return editor->Setup();
}
