#include "quarn/controls/SliderDialog.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"

namespace {

CSliderDialog* gTrackingSliderDialog = nullptr;
bool SliderDialogTrack(C2iVector& desktop)
{
    return gTrackingSliderDialog && gTrackingSliderDialog->Visible() && gTrackingSliderDialog->TrackPointer(desktop);
}

} // namespace

CSliderDialog::CSliderDialog(CUICmFunction* function, CResourceEnv* env, const char* layout)
    : CUIHostCanvas(function, env, WS_POPUP), layout_(layout)
{
}

int32_t CSliderDialog::SetupSliderDialog_(CResourceEnv& env, CSliderCtrl::ChangeProc change, float minimum,
                                          float maximum)
{
    if (int32_t err = SetupFromRes(env, layout_))
        return err;
    int32_t err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey);
    if (!err)
        err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
    CElement* element = nullptr;
    if (!err)
        err = FindGetElementProcs("resolution slider", element, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr);
    if (err)
        return err;
    if ((err = slider.Attach(element, change, this)))
        return err;
    slider.SetMinimum(minimum);
    slider.SetMaximum(maximum);
    return kNoErr;
}

bool CSliderDialog::TrackPointer(C2iVector& desktop)
{
    return EditDialogTrackPointer(desktop);
}

int32_t CSliderDialog::DispatchUIMessage(CUIMessage* message)
{
    if (!Visible())
        return kNoErr;
    gTrackingSliderDialog = this;
    const int32_t bySlider = slider.HandleMessage(message, &SliderDialogTrack);
    gTrackingSliderDialog = nullptr;
    if (bySlider)
        return bySlider;
    if (message && message->MsgType() == CUIMessage::kUIMsgNotify) {
        if (message->GroupEqual(layout_) && (message->NameEqual("ok") || message->NameEqual("cancel"))) {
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
