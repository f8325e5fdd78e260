/*
 * Ties a procedural texture to an image element of a dialog and draws it a slice at a time. Create
 * looks the element up, covers it and asks for the first slice. Each RenderStep then hands
 * StepElementPreview a callback that draws one row, and passes its answer straight back to the
 * caller.
 */
#include "quarn/mateditors/TexturePreview.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "quarn/controls/CoverWash.h"
#include "quarn/controls/DialogUtilities.h"
#include "quarn/render/PreviewSlices.h"
#include "quarn/scene/RaytraceParm.h"

int32_t CTexturePreview::DispatchUIMessage(CUIMessage* /*message*/) { return kNotTaken; }

int32_t CTexturePreview::Create(CUIHostCanvas* canvas, CElement* parent, const char* name, TCallBack callback)
{
    CElement* found = nullptr;
    if (parent && name &&
        CUIHostCanvas::FindGetDescElementProcs(parent, name, found, &CUIHostCanvas::DefLocalNotifyButton, nullptr,
                                               nullptr) == kNoErr)
        element_ = dynamic_cast<CImElement*>(found);
    SetParentCanvas(canvas);
    SetParentElement(parent);
    SetName(name);
    SetCallBackFct(callback);
    AddCoverElement(element_, &LightenCoveredImage);
    // The answer is dropped on purpose: with element_ still null RenderStep returns 1, yet Create
    // reports success.
    RenderStep();
    return kNoErr;
}

int32_t CTexturePreview::RenderStep()
{
    if (!element_)
        return 1;
    // The combined output (component 3) in preview shape 0, a band per row drawn.
    const CPreviewBandProc band = [this](CImNavigator& image, int32_t row, int32_t step, bool threaded) {
        // The row is given as both first and last, so each call of the callback covers a single
        // row whichever variant draws it.
        if (threaded)
            C3dTexture::DrawPreviewMT(texture_, image, row, row, step, 3, 0);
        else
            C3dTexture::DrawPreviewST(texture_, image, row, row, step, 3, 0);
    };
    return StepElementPreview(element_, element_->Image(), band, GetProcessorCount());
}

void CTexturePreview::SetName(const char* name) { name_ = name ? name : ""; }
