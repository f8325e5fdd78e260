/*
 * Collects the render image, scene path, render state and stored render rectangle of one document
 * window into a single source record, then leaves the file's naming and writing to the image code.
 */
#include "quarn/shell/SceneImageFile.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/images/DibIO.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/shell/DocWindow.h"

int32_t SaveRenderedImageAsBmp(CDocWindow* window)
{
    if (!window)
        return kErrInvalidParameter;
    CQuarn3dDocument& document = window->Document();
    qimages::SSceneImageSource source;
    source.render = document.RenderImage();
    source.scenePath = GetDocumentFileSpec(document).Path();
    source.renderState = window->RenderRequest();
    // Without a settings record the size and region keep the source record's defaults and the
    // image is still passed on.
    if (const CDocSettings* settings = document.GetDocSettings(); settings && settings->Record()) {
        const SDocSettings& s = *settings->Record();
        source.renderWidth = s.renderWidth, source.renderHeight = s.renderHeight;
        source.regionTop = s.renderTop, source.regionLeft = s.renderLeft;
        source.regionBottom = s.renderBottom, source.regionRight = s.renderRight;
    }
    return qimages::SaveRenderImageBesideScene(source);
}
