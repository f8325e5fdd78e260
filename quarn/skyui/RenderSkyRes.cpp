#include "quarn/skyui/RenderSkyRes.h"

#include <cstring>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/controls/EditDialogSupport.h"

namespace {

constexpr char kRenderSkyResLayout[] = "render sky res";
CRenderSkyRes* gRenderSkyRes = nullptr;

// The slider's changes need nothing more: the caller reads the value after the run.
void RenderSkyResSliderChanged(CSliderCtrl&, void*) {}

CRenderSkyRes* gTrackingRenderSkyRes = nullptr;
bool RenderSkyResTrack(C2iVector& desktop)
{
    return gTrackingRenderSkyRes && gTrackingRenderSkyRes->Visible() && gTrackingRenderSkyRes->TrackPointer(desktop);
}

} // namespace

void (*CRenderSkyRes::sCloseNumericPopup)() = nullptr;

CRenderSkyRes::CRenderSkyRes(CUICmFunction* function, CResourceEnv* env)
    : CUIHostCanvas(function, env, WS_POPUP)
{
    gRenderSkyRes = this;
}

CRenderSkyRes::~CRenderSkyRes()
{
    if (gRenderSkyRes == this)
        gRenderSkyRes = nullptr;
}

CRenderSkyRes* CRenderSkyRes::Current()
{
    return gRenderSkyRes;
}

int32_t CRenderSkyRes::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    if (int32_t err = SetupFromRes(*env, kRenderSkyResLayout))
        return err;
    int32_t err = FindSetElementProcs("ok", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey);
    if (!err)
        err = FindSetElementProcs("cancel", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImCancelKey);
    CElement* element = nullptr;
    if (!err)
        err = FindGetElementProcs("resolution slider", element, &CUIHostCanvas::DefLocalNotifyButton, nullptr, nullptr);
    if (err)
        return err;
    if ((err = slider.Attach(element, &RenderSkyResSliderChanged, this)))
        return err;
    slider.SetMinimum(100.0f);
    slider.SetMaximum(10000.0f);
    slider.SetValue(600.0f, false);
    return kNoErr;
}

bool CRenderSkyRes::TrackPointer(C2iVector& desktop)
{
    return EditDialogTrackPointer(desktop);
}

int32_t CRenderSkyRes::DispatchUIMessage(CUIMessage* message)
{
    if (!Visible())
        return kNoErr;
    gTrackingRenderSkyRes = this;
    const int32_t bySlider = slider.HandleMessage(message, &RenderSkyResTrack);
    gTrackingRenderSkyRes = nullptr;
    if (bySlider)
        return bySlider;
    if (message && message->MsgType() == CUIMessage::kUIMsgNotify) {
        if (message->GroupEqual(kRenderSkyResLayout) && (message->NameEqual("ok") || message->NameEqual("cancel"))) {
            cancelled = message->NameEqual("cancel") ? 1 : 0;
            EndModal();
            if (runNested)
                StopModal();
            return kNoErr;
        }
        if (message->NameEqual(kRenderSkyResLayout))
            return kStatusHandled;
    }
    return CUIHostCanvas::DispatchUIMessage(message);
}

int32_t CRenderSkyRes::HandleButtonDown(CPlatformData& data)
{
    if (sCloseNumericPopup)
        sCloseNumericPopup();
    return CUIHostCanvas::HandleButtonDown(data);
}

int32_t CreateRenderSkyRes(CRenderSkyRes*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}
