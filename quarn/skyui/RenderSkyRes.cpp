/*
 * Sets up a slider dialog for an image side and keeps the newest instance in gRenderSkyRes, where
 * Current finds it. Construction registers the dialog, but its range and value come only with
 * SetupDialog.
 */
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

} // namespace

void (*CRenderSkyRes::sCloseNumericPopup)() = nullptr;

CRenderSkyRes::CRenderSkyRes(CUICmFunction* function, CResourceEnv* env)
    : CSliderDialog(function, env, kRenderSkyResLayout)
{
    gRenderSkyRes = this;
}

CRenderSkyRes::~CRenderSkyRes()
{
    // An older dialog destroyed after a newer one was made must not clear the newer one's
    // registration.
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
    if (int32_t err = SetupSliderDialog_(*env, 100.0f, 10000.0f))
        return err;
    slider.SetValue(600.0f, false);
    return kNoErr;
}

int32_t CRenderSkyRes::HandleButtonDown(CPlatformData& data)
{
    // The pop-up is closed before the base class handles the press; a null hook is skipped.
    if (sCloseNumericPopup)
        sCloseNumericPopup();
    return CUIHostCanvas::HandleButtonDown(data);
}

int32_t CreateRenderSkyRes(CRenderSkyRes*& out, CUICmFunction* function, CResourceEnv* env)
{
    return CreateEditDialog(out, function, env);
}
