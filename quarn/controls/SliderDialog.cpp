/*
 * Builds a dialog around one slider and routes its messages. While the dialog is visible, a
 * message goes to the slider first, then to the "ok" and "cancel" test, and what neither takes
 * reaches the base canvas.
 */
#include "quarn/controls/SliderDialog.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UIMessage.h"

// Only the pointer is kept, so the layout string must outlive the dialog, which compares message
// names and groups with it.
CSliderDialog::CSliderDialog(CUICmFunction* function, CResourceEnv* env, const char* layout)
    : CUIHostCanvas(function, env, WS_POPUP), layout_(layout)
{
}

int32_t CSliderDialog::SetupSliderDialog_(CResourceEnv& env, float minimum, float maximum)
{
    if (int32_t err = SetupFromRes(env, layout_))
        return err;
    int32_t err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey);
    if (!err)
        err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
    if (err)
        return err;
    slider.Create(this, nullptr, "resolution slider", nullptr);
    if (!slider.Element())
        return kErrUnexpectedType;
    slider.SetMinimum(minimum);
    slider.SetMaximum(maximum);
    return kNoErr;
}

int32_t CSliderDialog::DispatchUIMessage(CUIMessage* message)
{
    if (!Visible())
        return kNoErr;
    if (slider.DispatchUIMessage(message) == kStatusHandled)
        return kStatusHandled;
    if (message && message->MsgType() == CUIMessage::kUIMsgNotify) {
        if (message->GroupEqual(layout_) && (message->NameEqual("ok") || message->NameEqual("cancel"))) {
            // The flag is stored before the run ends, so it is already set when the opener regains
            // control.
            cancelled = message->NameEqual("cancel") ? 1 : 0;
            EndModal();
            if (runNested)
                StopModal();
            return kNoErr;
        }
        if (message->NameEqual(layout_))
            return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}
