// The document window's side of the spray render tool and the render command: the document's
// render data, the view the image is shown in, and the window's part at the start and the end.

#include "quarn/shell/DocWindowSpray.h"

#include <algorithm>
#include <cstdio>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Cursor.h"
#include "quarn/render/RenderCommand.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

// Adapts the document window to what the spray tool and the render command ask of it. Render data
// is looked up in the document at each call, while zoom, scroll and the render rectangle are kept
// in the host object. Drawing goes through two rectangles, one in image pixels and one in view
// pixels, which ViewRects derives from the same zoom state. A device context taken here for a blit
// is released in the same method.
bool PrepareHdriForSpray(C3dHDRImage* image)
{
    return PrepareHdriImageForRender(image);
}

int32_t CDocSprayWindow::PrepareRender()
{
    return window_.Document().PrepareRender();
}

C3dRaytraceParm* CDocSprayWindow::RaytraceParm()
{
    return window_.Document().GetRaytraceParm();
}

CImage* CDocSprayWindow::RenderImage()
{
    return window_.Document().RenderImage();
}

SFloatColorBuffer* CDocSprayWindow::FloatBuffer()
{
    return window_.Document().RenderBuffer();
}

CiRect& CDocSprayWindow::RenderRect()
{
    // Filled in once, on the first call. Callers get a reference, so a rectangle they narrow is
    // still narrowed at the next call.
    if (!renderRectSet_) {
        renderRect_ = CiRect(0, 0, ImageHeight(), ImageWidth());
        renderRectSet_ = true;
    }
    return renderRect_;
}

int32_t CDocSprayWindow::ImageWidth()
{
    const CImage* image = RenderImage();
    // Without a render image the size is 0, which leaves the rectangles built from it empty.
    return image ? int32_t(image->UnitsPerRow()) : 0;
}

int32_t CDocSprayWindow::ImageHeight()
{
    const CImage* image = RenderImage();
    return image ? int32_t(image->TotalRows()) : 0;
}

CiRect CDocSprayWindow::ShownImageArea()
{
    const C2iVector view = ViewSize();
    CiRect shown(0, 0, view.y, view.x);
    if (zoomed) {
        const double scale = SprayZoomScale(zoomLevel);
        // CiRect takes top, left, bottom, right. At a scale of 2, an 800 by 600 view scrolled to x
        // 100, y 50 shows columns 100 to 500 and rows 50 to 350.
        shown = CiRect(scrollOffset.y, scrollOffset.x, scrollOffset.y + int32_t(view.y / scale),
                       scrollOffset.x + int32_t(view.x / scale));
    }
    return shown.Intersect(CiRect(0, 0, ImageHeight(), ImageWidth()));
}

void CDocSprayWindow::ViewRects(CiRect& view, CiRect& source, CiRect& display)
{
    const C2iVector size = ViewSize();
    view = CiRect(0, 0, size.y, size.x);
    source = ShownImageArea();
    if (!zoomed) {
        display = source;
        return;
    }
    const double scale = SprayZoomScale(zoomLevel);
    // The reverse mapping, from image pixels back to view pixels. If the image in that example is
    // only 450 wide, source ends at column 450 and display at (450 - 100) * 2 = 700, so the blit
    // stops where the image does.
    display = CiRect(int32_t((source.top - scrollOffset.y) * scale), int32_t((source.left - scrollOffset.x) * scale),
                     int32_t((source.bottom - scrollOffset.y) * scale), int32_t((source.right - scrollOffset.x) * scale));
}

void CDocSprayWindow::FinishRender()
{
    window_.Document().EndRender();
    imageInfoShown = false;
}

void CDocSprayWindow::DocumentName(char* out, uint32_t size)
{
    // A title longer than the buffer is cut and still terminated; with size 0 nothing is written.
    if (out && size)
        std::snprintf(out, size, "%s", window_.Document().GetTitle());
}

void CDocSprayWindow::InvalidateView(const CiRect& area)
{
    window_.Invalidate(&area);
}

SDeviceContext_* CDocSprayWindow::DrawingContext()
{
    return window_.DrawingDest();
}

void CDocSprayWindow::ReleaseDrawingContext(SDeviceContext_* dc)
{
    if (dc)
        window_.ReleaseDrawingDest(dc);
}

C2iVector CDocSprayWindow::DesktopToView(const C2iVector& point)
{
    return window_.FulcrumDesktopToLocal(point);
}

C2iVector CDocSprayWindow::ViewSize()
{
    const CiRect& local = window_.Local();
    return C2iVector(std::max(0, local.Width()), std::max(0, local.Height()));
}

bool CDocSprayWindow::WantsViewRedraw()
{
    return window_.SceneChangedMark();
}

void CDocSprayWindow::RedrawViews()
{
    // Cleared before the repaint, so that a scene change marked while painting is not lost.
    window_.SetSceneChangedMark(false);
    window_.Invalidate(nullptr);
    window_.Repaint(nullptr);
}

void CDocSprayWindow::ShowImageArea(const CiRect& area)
{
    CImage* image = RenderImage();
    HDC dc = image ? window_.DrawingDest() : nullptr;
    // The context is requested only when there is an image, so this return leaves nothing to
    // release.
    if (!dc)
        return;
    // One image pixel per view pixel: the area shows at its place in the view, which the
    // zoomed display scrolls.
    CiRect place = area;
    // Scrolled to x 100, image column 120 lands on view column 20.
    if (zoomed)
        place.Offset(-scrollOffset.x, -scrollOffset.y);
    image->Blit(dc, area, place);
    window_.ReleaseDrawingDest(dc);
}

void CDocSprayWindow::ShowVisibleView()
{
    CImage* image = RenderImage();
    HDC dc = image ? window_.DrawingDest() : nullptr;
    if (!dc)
        return;
    CiRect view, source, display;
    ViewRects(view, source, display);
    image->Blit(dc, source, display);
    window_.ReleaseDrawingDest(dc);
}

void CDocSprayWindow::SetCursor(int32_t cursor)
{
    CCursor::SetCursor(cursor);
}

void CDocSprayWindow::PrepareSkyLighting()
{
    auto* sky = dynamic_cast<C3dSky*>(window_.Document().Sky());
    // The cast gives null when there is no sky or it is of another type, and no lighting is
    // prepared then.
    if (sky)
        PrepareHdriForSpray(sky->HdrImage);
}

void CDocSprayWindow::MarkViewsForRedraw()
{
    // Unlike RedrawViews, this does not call Repaint itself.
    window_.SceneChanged();
    window_.Invalidate(nullptr);
}

void CDocSprayWindow::FlushEvents()
{
    if (CAppl* appl = CAppl::Appl())
        appl->FlushQueue();
}

int32_t CDocWindow::SprayRender(const CiRect& sprayButton)
{
    // The leading :: selects the free function, which this member's name would otherwise hide.
    const int32_t result = ::SprayRender(sprayHost_, sprayButton);
    // The tool changes the pointer through its host, so the arrow is put back whatever the result.
    CCursor::SetCursor(CCursor::kArrow);
    return result;
}
