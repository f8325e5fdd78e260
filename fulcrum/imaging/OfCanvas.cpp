/*
 * Draws a canvas into a bitmap behind a memory context and copies the result to the window. A
 * request is first narrowed to the canvas area, then the bitmap is matched to the canvas size, and
 * then the memory context is lent to DoPaint as the drawing context. Repaint and Erase paint
 * straight into the window when a step on that path fails. The bitmap is not left selected between
 * calls, which lets it be deleted on a resize.
 */
#include "fulcrum/imaging/OfCanvas.h"

#include "platform/Bitmap.h"

COfCanvas::COfCanvas(const CiRect& desktop, bool visible, EStyle style, const CImVector* background,
                     int32_t priority)
{
    Construct_(desktop, visible, style, background, priority, true, nullptr);
    if (DestWindow()) {
        HDC window = platform::GetDC(DestWindow());
        offscreen_ = platform::CreateCompatibleDC(window);
        platform::ReleaseDC(DestWindow(), window);
        // Without a window or a memory context valid_ stays false, so UpdateOfsBitmap refuses and
        // painting goes to the window.
        valid_ = offscreen_ != nullptr;
    }
}

COfCanvas::~COfCanvas()
{
    if (DestWindow() && valid_) {
        if (bitmap_)
            platform::DeleteObject(bitmap_);
        platform::DeleteDC(offscreen_);
        bitmap_ = nullptr;
        offscreen_ = nullptr;
        valid_ = false;
    }
    Destruct_();
}

// Creates the bitmap on first use and again when the size differs. A replacement does not take
// over the old picture, so it needs painting before BlitOfs can show anything useful.
bool COfCanvas::UpdateOfsBitmap()
{
    if (!valid_)
        return false;
    const int32_t width = Local().Width(), height = Local().Height();
    if (bitmap_) {
        if (bitmapWidth_ == width && bitmapHeight_ == height)
            return true;
        platform::DeleteObject(bitmap_);
        bitmap_ = nullptr;
    }
    if (width <= 0 || height <= 0)
        return false;
    BITMAPINFOHEADER header;
    header.biWidth = width;
    // A negative height makes the bitmap top-down, with row 0 at the top.
    header.biHeight = -height;
    header.biBitCount = 32;
    void* bits = nullptr;
    bitmap_ = platform::CreateDIBSection(header, &bits);
    bitmapWidth_ = bitmap_ ? width : 0;
    bitmapHeight_ = bitmap_ ? height : 0;
    return bitmap_ != nullptr;
}

bool COfCanvas::PaintOffscreen_(bool erase, const CiRect& a, bool blit)
{
    if (!UpdateOfsBitmap())
        return false;
    HRGN clip = platform::CreateRectRgn(a.left, a.top, a.right, a.bottom);
    if (!clip)
        return false;
    // The context keeps its own copy of the region, so this one can be deleted at once.
    const bool clipped = platform::ExtSelectClipRgn(offscreen_, clip, platform::RGN_COPY) != platform::RGN_ERROR;
    platform::DeleteObject(clip);
    if (!clipped)
        return false;
    HBITMAP previous = platform::SelectObject(offscreen_, bitmap_);
    if (!previous)
        return false;
    // The memory context is the drawing context while the subclass draws.
    HDC saved = WndDC();
    WndDC() = offscreen_;
    IncrDCCount();
    DoPaint(erase, &a);
    DecrDCCount();
    WndDC() = saved;
    bool ok = true;
    if (blit) {
        // Source and destination use the same coordinates. A failed copy answers false although
        // the bitmap is drawn, so Repaint and Erase then run DoPaint a second time for the window.
        HDC window = DrawingDest();
        ok = window && platform::StretchBlt(window, a.left, a.top, a.Width(), a.Height(), offscreen_, a.left, a.top,
                                            a.Width(), a.Height(), platform::SRCCOPY);
        ReleaseDrawingDest(window);
    }
    platform::SelectObject(offscreen_, previous);
    platform::ExtSelectClipRgn(offscreen_, nullptr, platform::RGN_COPY);
    return ok;
}

bool COfCanvas::PaintOffscreen(bool erase, const CiRect* rect)
{
    const CiRect a = Area_(rect);
    return a.Empty() || PaintOffscreen_(erase, a, false);
}

bool COfCanvas::PaintBlitOffscreen(bool erase, const CiRect* rect)
{
    const CiRect a = Area_(rect);
    // An empty area counts as done, which spares Repaint and Erase a needless fallback.
    return a.Empty() || PaintOffscreen_(erase, a, true);
}

void COfCanvas::PaintDirectly(bool erase, const CiRect* rect)
{
    const CiRect a = Area_(rect);
    if (a.Empty())
        return;
    HDC dc = DrawingDest();
    if (dc) {
        if (HRGN clip = platform::CreateRectRgn(a.left, a.top, a.right, a.bottom)) {
            platform::ExtSelectClipRgn(dc, clip, platform::RGN_COPY);
            platform::DeleteObject(clip);
        }
        DoPaint(erase, &a);
        // A null region with RGN_COPY lifts the clipping, so later drawing is not cut to this
        // area.
        platform::ExtSelectClipRgn(dc, nullptr, platform::RGN_COPY);
    }
    ReleaseDrawingDest(dc);
}

bool COfCanvas::Repaint(const CiRect* rect)
{
    if (PaintBlitOffscreen(false, rect))
        return true;
    PaintDirectly(false, rect);
    return false;
}

bool COfCanvas::Erase(const CiRect* rect)
{
    if (PaintBlitOffscreen(true, rect))
        return true;
    PaintDirectly(true, rect);
    return false;
}

bool COfCanvas::BlitOfs(const CiRect* rect)
{
    const CiRect a = Area_(rect);
    if (a.Empty())
        return true;
    if (!UpdateOfsBitmap())
        return false;
    HBITMAP previous = platform::SelectObject(offscreen_, bitmap_);
    if (!previous)
        return false;
    HDC window = DrawingDest();
    const bool ok = window && platform::StretchBlt(window, a.left, a.top, a.Width(), a.Height(), offscreen_, a.left,
                                                   a.top, a.Width(), a.Height(), platform::SRCCOPY);
    ReleaseDrawingDest(window);
    platform::SelectObject(offscreen_, previous);
    return ok;
}

bool COfCanvas::ValidOfs()
{
    if (!valid_ || !bitmap_)
        return false;
    // Selecting is the test itself; unlike the painting calls, this does not create or resize the
    // bitmap.
    HBITMAP previous = platform::SelectObject(offscreen_, bitmap_);
    if (!previous)
        return false;
    platform::SelectObject(offscreen_, previous);
    return true;
}
