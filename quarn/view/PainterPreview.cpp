/*
 * Redraws the preview, either by restarting the ray tracer or by drawing wire frames at once.
 */
#include "quarn/view/PainterPreview.h"

#include "fulcrum/appl/Canvas.h"
#include "fulcrum/ui/Element.h"

void CPainterPreview::Refresh()
{
    if (showsRender) {
        RaytracePreview().Restart(1);
        if (element)
            element->Invalidated(true);
        return;
    }
    HDC dc = canvas ? canvas->DrawingDest() : nullptr;
    // Without a device context the scene is still drawn into the preview's image; only the blit is
    // skipped.
    DrawScene(dc, rect);
    if (element)
        element->Invalidated(true);
    if (canvas && dc)
        canvas->ReleaseDrawingDest(dc);
}
