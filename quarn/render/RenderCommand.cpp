/*
 * Serves a window's pending render and blit requests, and prepares the sky image that the normal
 * render paths light from. RenderCommand works in a fixed order: an optional discard, the render,
 * the blit, then the time report, with request bits cleared once their step has run. Its raster
 * parameters live on the stack and are lent to the window's raytrace parameters only while the
 * render lasts. The two subdivision pointers are read at each render, so exchanging them takes
 * effect with the next one.
 */
#include "quarn/render/RenderCommand.h"

#include <cstdio>

#include "fulcrum/core/FcThread.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Menu.h"
#include "platform/Beep.h"
#include "quarn/light/Lights.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/render/SubdivisionRender.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/light/HdriLighting.h"

namespace {

// Adapts the argument order: CSubdivisionRender passes the progress object second, the
// single-thread render takes it last.
int32_t RenderSubdivisionOnThisThread(C3dRaytraceParm& parm, CProgress* progress, const CiRect& renderRect,
                                      const CiRect& sourceRect, const CiRect& displayRect)
{
    return RenderSubdivisionSingleThread(parm, renderRect, sourceRect, displayRect, progress);
}

}  // namespace

CSubdivisionRender gRenderSubdivisionThreaded = RenderSubdivisionThreaded;
CSubdivisionRender gRenderSubdivisionSingleThread = RenderSubdivisionOnThisThread;

namespace {

constexpr uint32_t kBeepOk = 0;  // MB_OK

}  // namespace

void CRenderWindow::WaitForButtonUp()
{
    if (!HostPresent())
        return;
    // The input is read on each pass: without it the release is never seen.
    while (HostButtonStillDown())
        CFcThread::sleep(10);
    HostFlushEvents();
}

bool CRenderWindow::ShiftDown()
{
    return HostKeyHeld(EHostKey::kShift);
}

void EnableFirstMenu(CDynTable<CMenu*>* menus, bool enable)
{
    // A null list ends the loop before Used() is called. A menu that returns false passes the
    // request on to the next one.
    for (uint32_t i = 0; menus && i < menus->Used(); ++i)
        if (CMenu* menu = *(*menus)[i]; menu && menu->EnableMenu(enable))
            return;
}

bool EnableMenuItemInList(std::span<CMenu* const> menus, uint32_t itemCode, bool enable)
{
    for (CMenu* menu : menus)
        if (menu && menu->EnableItem(int32_t(itemCode), enable))
            return true;
    return false;
}

// False covers both an image that is unfit and one whose samples are already there, so it is not
// an error. The null test must stay first because the other tests call into the image.
bool PrepareHdriImageForRender(C3dHDRImage* image)
{
    // An image that has not been given its light samples yet has none: its pixels are what
    // the samples come from.
    if (!image || image->UsablePixelCount() == 0 || !image->IsValid() ||
        !image->TestFlags(C3dHDRImage::kRenderImage) || image->IsLightingPrepared(1))
        return false;
    PrepareHdriLighting(image, true);
    return true;
}

void PrepareSkyImageForRender(C3dSky* sky)
{
    C3dHDRImage* image = sky ? sky->HdrImage : nullptr;
    if (!image)
        return;
    C3dDocument* document = GetCurrentDocument();
    // The light gets the image before the preparation tests run, so it holds the sky's image even
    // when they decline. A light of another class fails the cast and is left alone.
    if (auto* light = document ? dynamic_cast<C3dHDRILight*>(document->HdriLight()) : nullptr)
        light->SetHDRImage(image);
    PrepareHdriImageForRender(image);
}

int32_t RenderDocumentImage(bool showProgress, C3dRaytraceParm& parm, const CiRect& renderRect,
                            const CiRect& sourceRect, const CiRect& displayRect, CProgress* progress)
{
    PrepareSkyImageForRender(parm.settings ? parm.settings->sky : nullptr);
    if (GetProcessorCount() > 1)
        return RenderImageThreaded(parm, progress, showProgress, renderRect, sourceRect, displayRect);
    return RenderImageSingleThread(showProgress, parm, renderRect, sourceRect, displayRect, progress, false);
}

int32_t RenderCommand(CRenderWindow& window)
{
    int32_t result = 0;
    // This result is returned only when no render follows; a render overwrites it.
    if (window.discardableRender)
        result = window.DiscardDocumentRender();
    bool rendered = false;
    uint32_t elapsed = 0;
    if (window.renderRequest & CRenderWindow::kRequestRender) {
        // Returning here, or at the test below, leaves the request bits set and parm->raster
        // untouched.
        if (const int32_t prepared = window.PrepareRender(); prepared != 0)
            return prepared;
        C3dRaytraceParm* parm = window.RaytraceParm();
        CImage* image = window.RenderImage();
        if (!parm || !image)
            return kErrOutOfMemory;
        C3dRasterParm raster;
        raster.Init(image, 0);
        raster.floatBuffer = window.FloatBuffer();
        raster.deviceContext = window.DrawingContext();
        // raster dies at the end of this block, so the old pointer must be back in parm before
        // then. A return added in between would leave parm pointing at dead stack memory.
        C3dRasterParm* previousRaster = parm->raster;
        parm->raster = &raster;
        window.WaitForButtonUp();

        CiRect& renderRect = window.RenderRect();
        // RenderRect gives a reference, so the clip changes the window's own rectangle and
        // outlasts the render. CiRect takes top, left, bottom, right: a 640 by 480 image gives the
        // bound (0, 0, 480, 640).
        renderRect.Intersect(CiRect(0, 0, window.ImageHeight(), window.ImageWidth()));
        CiRect view, source, display;
        window.ViewRects(view, source, display);
        // The render holds the image next and leaves it marked changed: writing the whole image
        // into its spool file here, for a small rectangle's marks, is waste.
        if (window.renderRequest & CRenderWindow::kRequestForgetImage)
            raster.ClearMarks(image->TotalArea(), false);
        else if (window.renderRequest & CRenderWindow::kRequestForgetRect)
            raster.ClearMarks(renderRect, false);
        {
            CProgress progress(1, nullptr, 0);
            // The clip, recent-file flag, menus and rendering mark are set here and put back after
            // the render whatever its result, as neither branch returns early.
            window.ClipDrawing(&view);
            // Shift is sampled once, after the wait for the button. It affects the normal paths
            // only, as the subdivision call has no such argument.
            const bool showProgress = !window.ShiftDown();
            parm->statistics = SRenderStatistics();
            window.SetRecentFileFlag(false);
            window.EnableMenus(false);
            window.rendering = 1;

            // Without settings the options are 0, which selects the normal paths.
            const uint32_t options = parm->settings ? parm->settings->options : 0;
            const bool threaded = GetProcessorCount() > 1;
            CSubdivisionRender subdivision = threaded ? gRenderSubdivisionThreaded : gRenderSubdivisionSingleThread;
            if ((options & kRenderSubdivision) && subdivision) {
                result = subdivision(*parm, &progress, renderRect, source, display);
            } else {
                result = RenderDocumentImage(showProgress, *parm, renderRect, source, display, &progress);
                window.EnableSave();
            }

            window.SetRecentFileFlag(true);
            window.rendering = 0;
            window.EnableMenus(true);
            window.ClipDrawing(nullptr);
            // Read here because progress ends with this block, while the report further down still
            // needs the time.
            elapsed = progress.ElapsedSeconds();
            window.InvalidateView(view);
            window.FinishRender();
            window.ResetRenderButtons();
            // The blit bit is kept, so one call can render and then blit: a request of 0xB
            // (render, blit, forget image) becomes 0x2.
            window.renderRequest &= ~(CRenderWindow::kRequestRender | CRenderWindow::kRequestForgetRect |
                                      CRenderWindow::kRequestForgetImage);
        }
        parm->raster = previousRaster;
        window.ReleaseDrawingContext(raster.deviceContext);
        rendered = true;
    }
    if (window.renderRequest & CRenderWindow::kRequestBlit) {
        if (CImage* image = window.RenderImage()) {
            CiRect view, source, display;
            window.ViewRects(view, source, display);
            CiRect area = image->ActiveArea();
            // The area is cut to the view and drawn at its own size, never scaled. An area 800
            // wide in a view 500 wide keeps its left edge and the first 500 columns.
            if (area.Width() > view.Width())
                area.right = area.left + view.Width();
            if (area.Height() > view.Height())
                area.bottom = area.top + view.Height();
            SDeviceContext_* dc = window.DrawingContext();
            if (dc)
                image->Blit(dc, area,
                            CiRect(view.top, view.left, view.top + area.Height(), view.left + area.Width()));
            window.ReleaseDrawingContext(dc);
        }
        // Cleared even when there was no image or drawing context, so the blit is not tried again
        // on the next call.
        window.renderRequest &= ~CRenderWindow::kRequestBlit;
    }
    // The local flag is needed because the render bit has already been cleared by now.
    if (rendered) {
        // A cancelled or failed render also counts as a modification; only a render that had
        // nothing to do leaves the bit alone.
        if (result != kRenderNothingToDo)
            window.secondFlags |= CRenderWindow::kModified;
        if (result == kRenderDone) {
            C3dRaytraceParm* parm = window.RaytraceParm();
            // Stores the ray sums and splits the time before it is formatted: 3725 seconds become
            // 1 hour, 2 minutes and 5 seconds.
            parm->statistics.SetElapsed(elapsed);
            char time[64] = "";
            parm->statistics.FormatElapsed(time, sizeof time);
            char text[80];
            // time holds at most 63 characters, so with the two of the prefix the text fits its 80
            // bytes.
            std::snprintf(text, sizeof text, "13%s", time);
            window.SendStatus("14Render time", text);
            if (window.reportOption == 1) {
                platform::MessageBeep(kBeepOk);
                window.DocumentName(window.reportName, sizeof window.reportName);
                window.reportPending = 1;
            }
        }
    }
    return result;
}
