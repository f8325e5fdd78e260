/*
 * Draws on a GDI device context, either obtained from a canvas or supplied by the caller, and adds
 * a variant that blends bitmaps with per-pixel alpha. Selecting a pen or brush creates a matching
 * GDI object and puts it in the device context; the objects found there at creation are remembered
 * and put back before ours are deleted. Line, frame and fill calls first rebuild a GDI object
 * whose source has changed version. Text is rendered into a reusable image, converted to a
 * temporary bitmap and drawn through the virtual DrawBitmap, so it follows the blending of the
 * form in use. Destroy has to run while the canvas is still alive, because it hands the canvas its
 * device context back.
 */
#include "fulcrum/appl/GfxGDIContext.h"

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Canvas.h"
#include "fulcrum/appl/GfxBitmap.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/XPException.h"
#include "fulcrum/imaging/Image.h"

#include <algorithm>
#include <memory>
#include <new>

namespace {

// Float coordinates and colours become integers through this one function, so that shapes, bitmaps
// and text land on the same pixels.
int32_t GfxGDIContextTrunc(float v)
{
    return CMath::trunc32_(v);
}

// Corners are passed on in the order given, unlike in GfxCRectToRECT, which sorts them. CiRect
// takes top and left before bottom and right.
CiRect TruncRect(const CRect& r)
{
    return CiRect(GfxGDIContextTrunc(r.top), GfxGDIContextTrunc(r.left), GfxGDIContextTrunc(r.bottom), GfxGDIContextTrunc(r.right));
}

// A memory context holding the bitmap for the length of one copy.
class CMemoryDC {
public:
    CMemoryDC(HDC compatible, HBITMAP bitmap)
    {
        // If this throws, the destructor does not run, and nothing is left to free because no
        // device context was made.
        if (!(dc_ = platform::CreateCompatibleDC(compatible)))
            throw CXPRunTimeError("unable to create a compatible DC");
        old_ = platform::SelectObject(dc_, bitmap);
    }
    ~CMemoryDC()
    {
        // GDI does not delete a bitmap that is still selected into a device context, so the
        // original goes back before the context is deleted and the caller's bitmap can be
        // destroyed later.
        if (old_)
            platform::SelectObject(dc_, old_);
        platform::DeleteDC(dc_);
    }
    // A copy would restore and delete the same device context twice.
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;
    HDC Get() const { return dc_; }

private:
    HDC dc_ = nullptr;
    HBITMAP old_ = nullptr;
};

} // namespace

CGfxGDIContext::~CGfxGDIContext()
{
    // After Destroy the handle is null and the GDI pen and brush are already gone. For a context
    // that was not destroyed, only those two are put back here; returning the canvas's device
    // context is left to Destroy.
    if (dc_) {
        PutBackPen_();
        PutBackBrush_();
    }
    ReleaseTxCache();
}

void CGfxGDIContext::PutBackPen_()
{
    if (gdiPen_) {
        // The original pen must replace ours first, since GDI will not reliably delete a pen that
        // is still selected.
        if (dc_ && savedPen_)
            platform::SelectObject(dc_, savedPen_);
        platform::DeleteObject(gdiPen_);
        gdiPen_ = nullptr;
    }
}

void CGfxGDIContext::PutBackBrush_()
{
    if (gdiBrush_) {
        if (dc_ && savedBrush_)
            platform::SelectObject(dc_, savedBrush_);
        platform::DeleteObject(gdiBrush_);
        gdiBrush_ = nullptr;
    }
}

int32_t CGfxGDIContext::Create(CCanvas* canvas)
{
    if (!canvas)
        return kErrInvalidParameter;
    if (const int32_t result = CGfxContext::Create(canvas); result != kNoErr)
        return result;
    // The base call has just marked the context valid; that is withdrawn until a device context is
    // really there, so drawing is refused after a failed creation.
    SetValid(0);
    HDC dc = canvas->DrawingDest();
    if (!dc) {
        // The canvas gets its release call even for a null handle, keeping every DrawingDest
        // paired with a ReleaseDrawingDest.
        canvas->ReleaseDrawingDest(dc);
        return kErrGeneric;
    }
    dc_ = dc;
    // Marks the handle as the canvas's, which makes Destroy give it back.
    external_ = 0;
    // Taken before any selection of ours, so these are the objects the device context arrived
    // with.
    savedPen_ = platform::GetCurrentPen(dc_);
    savedBrush_ = platform::GetCurrentBrush(dc_);
    SetValid(1);
    return kNoErr;
}

// Draws on a device context that stays the caller's: Destroy restores its pen and brush but does
// not release it. The canvas must still be non-null, because the base creation refuses null.
int32_t CGfxGDIContext::Create(HDC dc, CCanvas* canvas)
{
    if (!dc)
        return kErrInvalidParameter;
    if (const int32_t result = CGfxContext::Create(canvas); result != kNoErr)
        return result;
    dc_ = dc;
    external_ = 1;
    savedPen_ = platform::GetCurrentPen(dc_);
    savedBrush_ = platform::GetCurrentBrush(dc_);
    SetValid(1);
    return kNoErr;
}

int32_t CGfxGDIContext::Destroy()
{
    // The order matters: pen and brush go back while the handle is still usable, and the handle is
    // released before the base call clears the canvas pointer. A second call finds a null handle
    // and releases nothing.
    PutBackPen_();
    PutBackBrush_();
    if (dc_ && !external_ && Canvas())
        Canvas()->ReleaseDrawingDest(dc_);
    external_ = 1;
    dc_ = nullptr;
    return CGfxContext::Destroy();
}

int32_t CGfxGDIContext::SelectPen(CGfxPen* pen)
{
    PutBackPen_();
    // The base takes its reference and records the version even when no GDI pen can be made, so
    // Pen() and PenColor() reflect the selection in every case. Without a device context the
    // selection ends there.
    CGfxContext::SelectPen(pen);
    if (!pen || !dc_)
        return kNoErr;
    uint32_t color;
    GfxColorToCOLORREF(pen->Color(), color);
    if (!(gdiPen_ = platform::CreatePen(platform::PS_SOLID, 1, color)))
        return kErrGeneric;
    platform::SelectObject(dc_, gdiPen_);
    return kNoErr;
}

int32_t CGfxGDIContext::SelectBrush(CGfxBrush* brush)
{
    PutBackBrush_();
    CGfxContext::SelectBrush(brush);
    if (!brush || !dc_)
        return kNoErr;
    // A brush that is not solid fails here but stays selected in the base; gdiBrush_ is then null
    // and FillRect answers failure.
    if (GfxBrushToGDIBrush(*brush, gdiBrush_) != kNoErr)
        return kErrGeneric;
    platform::SelectObject(dc_, gdiBrush_);
    return kNoErr;
}

int32_t CGfxGDIContext::GfxColorToCOLORREF(const CGfxColor& color, uint32_t& out) const
{
    // COLORREF keeps red in the lowest byte: (1, 0.2, 0) gives 255, 51 and 0, packed as 0x0033FF.
    // Components are expected within 0 to 1; the mask wraps larger ones instead of clamping, so
    // 2.0 gives 510 and is kept as 254.
    const uint32_t r = uint32_t(GfxGDIContextTrunc(color.Red() * 255.0f)) & 0xFF;
    const uint32_t g = uint32_t(GfxGDIContextTrunc(color.Green() * 255.0f)) & 0xFF;
    const uint32_t b = uint32_t(GfxGDIContextTrunc(color.Blue() * 255.0f)) & 0xFF;
    out = r | g << 8 | b << 16;
    return kNoErr;
}

int32_t CGfxGDIContext::GfxBrushToGDIBrush(const CGfxBrush& brush, HBRUSH& out) const
{
    out = nullptr;
    if (!brush.IsOfType(CGfxObject::kSolidBrushType))
        return kErrGeneric;
    uint32_t color;
    GfxColorToCOLORREF(static_cast<const CGfxSolidBrush&>(brush).Color(), color);
    out = platform::CreateSolidBrush(color);
    return out ? kNoErr : kErrGeneric;
}

int32_t CGfxGDIContext::GfxCRectToRECT(const CRect& rect, RECT& out) const
{
    // Corners are sorted because the GDI rectangle calls need top above bottom and left before
    // right: a top of 30 with a bottom of 10 becomes 10 to 30.
    out.top = GfxGDIContextTrunc(std::min(rect.top, rect.bottom));
    out.bottom = GfxGDIContextTrunc(std::max(rect.top, rect.bottom));
    out.left = GfxGDIContextTrunc(std::min(rect.left, rect.right));
    out.right = GfxGDIContextTrunc(std::max(rect.left, rect.right));
    return kNoErr;
}

void CGfxGDIContext::RefreshPen_()
{
    // A differing version means the pen changed after it was selected. Selecting it again builds a
    // new GDI pen and records the new version, so an unchanged pen costs only this comparison.
    if (Pen() && Pen()->Version() != PenVersion())
        SelectPen(Pen());
}

void CGfxGDIContext::RefreshBrush_()
{
    if (Brush() && Brush()->Version() != BrushVersion())
        SelectBrush(Brush());
}

// ---- Drawing -------------------------------------------------------------------------------

int32_t CGfxGDIContext::SetPixel(const C2Vector& point)
{
    if (!IsValid())
        return kErrGeneric;
    uint32_t color;
    // The colour is read straight from the pen, so no GDI pen has to be refreshed first.
    GfxColorToCOLORREF(PenColor(), color);
    return platform::SetPixelV(dc_, GfxGDIContextTrunc(point.x), GfxGDIContextTrunc(point.y), color) ? kNoErr : kErrGeneric;
}

int32_t CGfxGDIContext::Line(const C2Vector& from, const C2Vector& to)
{
    if (!IsValid())
        return kErrGeneric;
    RefreshPen_();
    if (!platform::MoveToEx(dc_, GfxGDIContextTrunc(from.x), GfxGDIContextTrunc(from.y), nullptr))
        return kErrGeneric; // MoveToEx failed
    // LineTo leaves out its end point: a line from (0, 0) to (5, 0) paints x = 0 to 4.
    if (!platform::LineTo(dc_, GfxGDIContextTrunc(to.x), GfxGDIContextTrunc(to.y)))
        return kErrGeneric; // LineTo failed
    return kNoErr;
}

int32_t CGfxGDIContext::FrameRect(const CRect& rect)
{
    if (!IsValid())
        return kErrGeneric;
    RefreshPen_();
    uint32_t color;
    GfxColorToCOLORREF(PenColor(), color);
    RECT r;
    GfxCRectToRECT(rect, r);
    // GDI frames rectangles with a brush, so a temporary one in the pen's colour is made. It is
    // not selected into the device context and can be deleted straight after use.
    HBRUSH brush = platform::CreateSolidBrush(color);
    const bool framed = brush && platform::FrameRect(dc_, r, brush);
    if (brush)
        platform::DeleteObject(brush);
    return framed ? kNoErr : kErrGeneric;
}

int32_t CGfxGDIContext::FillRect(const CRect& rect)
{
    // There is no default brush as there is a default pen colour, so filling needs a selection.
    if (!IsValid() || !Brush())
        return kErrGeneric;
    RefreshBrush_();
    if (!gdiBrush_)
        return kErrGeneric; // a brush without a colour draws nothing
    RECT r;
    GfxCRectToRECT(rect, r);
    return platform::FillRect(dc_, r, gdiBrush_) ? kNoErr : kErrGeneric;
}

int32_t CGfxGDIContext::FrameEllipse(const CRect& rect)
{
    // The null brush leaves the inside of the ellipse unpainted. The brush it displaces may be
    // gdiBrush_, so it is put back below for later drawing and for PutBackBrush_.
    HBRUSH previous = platform::SelectObject(dc_, platform::GetStockBrush(platform::NULL_BRUSH));
    if (!previous)
        return kErrGeneric; // unable to get a Null brush
    RefreshPen_();
    // The rectangle as it is: the ellipse's box takes its corners in either order.
    platform::Ellipse(dc_, GfxGDIContextTrunc(rect.left), GfxGDIContextTrunc(rect.top), GfxGDIContextTrunc(rect.right), GfxGDIContextTrunc(rect.bottom));
    platform::SelectObject(dc_, previous);
    return kNoErr;
}

int32_t CGfxGDIContext::BlitImage_(CImage& image, const CiRect& source, const CiRect& destination)
{
    const CiRect whole(0, 0, int32_t(image.TotalRows()), int32_t(image.UnitsPerRow()));
    // Limits reading to pixels the image really has. An empty source or destination counts as
    // success with nothing drawn.
    const CiRect clipped = CiRect::Intersection(source, whole);
    if (clipped.Empty() || destination.Empty())
        return kNoErr;
    CImNavigator nav(&image, &whole);
    if (!nav.IsValid() || nav.BytesPerRow() % 4 != 0)
        return kErrGeneric;
    BITMAPINFOHEADER header;
    // The width given to GDI is the row length in memory, which may include padding: a 100-pixel
    // image with rows of 416 bytes is described as 104 wide. The source rectangle keeps the
    // padding from being drawn.
    header.biWidth = int32_t(nav.BytesPerRow() / 4);
    header.biHeight = -int32_t(image.TotalRows()); // rows from the top
    header.biBitCount = 32;
    // The call answers the number of scan lines copied, so 0 means failure.
    return platform::StretchDIBits(dc_, destination.left, destination.top, destination.Width(),
                                   destination.Height(), clipped.left, clipped.top, clipped.Width(),
                                   clipped.Height(), nav.AtAbs(0, 0), header) > 0
               ? kNoErr
               : kErrGeneric;
}

int32_t CGfxGDIContext::DrawBitmap(CGfxBitmap& bitmap, const CRect& source, const CRect& destination)
{
    if (!IsValid())
        return kErrGeneric;
    // This test is what makes the cast to CGfxGDIBitmap below valid.
    if (bitmap.TargetGfxInterface() != CGfxObject::kGDIInterface)
        return kErrInvalidParameter;
    const CiRect src = TruncRect(source), dst = TruncRect(destination);
    if (bitmap.IsAttachedToCImage()) {
        if (!bitmap.AttachedCImage())
            return kErrGeneric; // no CImage pointer
        // In this mode shrinking drops rows and columns instead of combining their bits. The
        // previous mode is restored so that the setting does not leak into other users of the
        // device context.
        const int32_t mode = platform::SetStretchBltMode(dc_, platform::COLORONCOLOR);
        const int32_t result = BlitImage_(*bitmap.AttachedCImage(), src, dst);
        platform::SetStretchBltMode(dc_, mode);
        return result;
    }
    HBITMAP handle = static_cast<CGfxGDIBitmap&>(bitmap).BitmapHandle();
    if (!handle)
        return kErrGeneric; // invalid bitmap handle
    try {
        // The memory context lives only for this block, so the bitmap is deselected again before
        // the method returns. SRCCOPY overwrites the destination and ignores alpha.
        CMemoryDC memory(dc_, handle);
        platform::StretchBlt(dc_, dst.left, dst.top, dst.Width(), dst.Height(), memory.Get(), src.left, src.top,
                             src.Width(), src.Height(), platform::SRCCOPY);
    } catch (const CXPRunTimeError&) {
        return kErrGeneric;
    }
    return kNoErr;
}

int32_t CGfxGDIContext::DrawTextA(const C2Vector& position, const char* text)
{
    if (!text)
        return kErrInvalidParameter;
    if (!Font())
        return kErrGeneric;
    if (!*text)
        return kNoErr;
    CFoStyle& style = Font()->FoStyle();
    // The box is relative to a text origin of (0, 0), and parts of glyphs may lie left of or above
    // it, giving negative edges.
    CiRect b = style.Bounds(text, C2Vector(0, 0), CIntlSupport::kDefaultEncoding);
    if (TextFromZero_()) {
        // Moves the box without changing its size: left -3 and right 40 become 0 and 43.
        if (b.left < 0) {
            b.right -= b.left;
            b.left = 0;
        }
        if (b.top < 0) {
            b.bottom -= b.top;
            b.top = 0;
        }
    }
    CImage* cache = nullptr;
    if (GetTxCache(b, cache) != kNoErr)
        return kErrGeneric; // unable to get a text cache
    // The cache is cleared to the font colour with no coverage; the glyphs then write their
    // coverage into alpha, which the premultiplied bitmap turns into coloured text.
    const CGfxColor& c = FontColor();
    const CImVector fill(uint8_t(0), uint8_t(GfxGDIContextTrunc(c.Red() * 255.0f)), uint8_t(GfxGDIContextTrunc(c.Green() * 255.0f)),
                         uint8_t(GfxGDIContextTrunc(c.Blue() * 255.0f)));
    // The whole cache is cleared, not just the box, because it is reused and may still hold
    // earlier text.
    cache->SetVs(fill);
    CGfxBitmap* bitmap = nullptr;
    // The kind asked for must be one this object's DrawBitmap accepts, or the finished text is
    // refused at the end.
    if (XTCreateGfxBitmap(TextInterface_(), bitmap) != kNoErr)
        return kErrGeneric; // unable to create gfx bitmap
    style.SetAlpha(true);
    int32_t result = kErrGeneric;
    // The order is fixed: glyphs are drawn into the cache first, and only then is the cache copied
    // into the bitmap.
    if (style.Draw(text, C2Vector(0, 0), cache, CIntlSupport::kDefaultEncoding) == kNoErr &&
        bitmap->InitFromCImage(*cache) == kNoErr) {
        const CRect source(float(b.top), float(b.left), float(b.bottom), float(b.right));
        CRect destination = source;
        // Source and destination have the same size, so text is not stretched. A box of 0 to 43
        // across at position x = 10 is drawn at 10 to 53.
        destination.Offset(float(GfxGDIContextTrunc(position.x)), float(GfxGDIContextTrunc(position.y)));
        result = DrawBitmap(*bitmap, source, destination);
    }
    // Reached whether or not drawing succeeded, so the temporary bitmap does not outlive the call.
    XTDestroyGfxBitmap(bitmap);
    return result;
}

// Lends out an image at least as large as the rectangle. The context keeps ownership, and the
// pointer lasts only until a larger request or ReleaseTxCache deletes the image.
int32_t CGfxGDIContext::GetTxCache(const CiRect& rect, CImage*& image)
{
    image = nullptr;
    // Computed in 64 bits because the difference of two 32-bit edges can overflow.
    const int64_t width = int64_t(rect.right) - rect.left, height = int64_t(rect.bottom) - rect.top;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX)
        return kErrGeneric; // invalid cache size
    // Either side being too small replaces the image with one of exactly the requested size. A 200
    // by 20 cache asked for 100 by 30 becomes 100 by 30, and asking for 200 by 20 again rebuilds
    // it.
    if (txCache_ && (int64_t(txCache_->UnitsPerRow()) < width || int64_t(txCache_->TotalRows()) < height))
        ReleaseTxCache();
    if (!txCache_) {
        CAppl* appl = CAppl::Appl();
        CSpoolEnv* env = appl ? appl->SpoolEnv() : nullptr;
        if (!env)
            return kErrGeneric; // unable to create text cache
        try {
            CImCreation creation(env, uint32_t(width), uint32_t(height));
            CImParms parms;
            // Held by a unique_ptr so that the early returns below free it; the member takes over
            // only a valid image.
            std::unique_ptr<CImage> made(new CImage(creation, parms));
            if (!made->DoesSubscribe() && !made->Subscribe(parms))
                return kErrGeneric;
            if (!made->IsValid())
                return kErrGeneric;
            txCache_ = made.release();
        } catch (const std::bad_alloc&) {
            return kErrGeneric;
        }
    }
    image = txCache_;
    return kNoErr;
}

int32_t CGfxGDIContext::ReleaseTxCache()
{
    delete txCache_;
    txCache_ = nullptr;
    return kNoErr;
}

// ---- Clipping and origin -------------------------------------------------------------------

int32_t CGfxGDIContext::GetClippingRect(CRect& rect)
{
    // GetClipRgn needs an existing region to write into; the initial rectangle is just a
    // placeholder.
    HRGN scratch = platform::CreateRectRgn(0, 0, 1, 1);
    if (!scratch)
        return kErrGeneric;
    int32_t result = kNoErr;
    const int32_t has = platform::GetClipRgn(dc_, scratch);
    if (has < 0) {
        result = kErrGeneric;
    } else if (has == 0) {
        // No clip region means everything is drawable, so the canvas's full size is reported from
        // (0, 0). Without a canvas there is no size to answer with.
        if (Canvas()) {
            const CiRect& local = Canvas()->Local();
            rect = CRect(0, 0, float(local.Height()), float(local.Width()));
        } else {
            result = kErrGeneric;
        }
    } else {
        RECT box;
        const int32_t kind = platform::GetRgnBox(scratch, box);
        // A region of several rectangles is refused, since its bounding box would cover more than
        // the region and restoring it later would widen the clip.
        if (kind == platform::COMPLEXREGION || kind == platform::RGN_ERROR)
            result = kErrGeneric; // too complex region
        else
            rect = CRect(float(box.top), float(box.left), float(box.bottom), float(box.right));
    }
    platform::DeleteObject(scratch);
    return result;
}

int32_t CGfxGDIContext::SetClippingRect(const CRect& rect)
{
    if (!IsValid())
        return kErrGeneric;
    if (Canvas()) {
        const CiRect& local = Canvas()->Local();
        // The canvas's whole area is expressed by removing the clip region. An unclipped canvas
        // whose local rectangle starts at (0, 0) thus survives a push and pop unchanged: the
        // getter reports the full size and this branch clears the region again.
        if (rect.top == float(local.top) && rect.left == float(local.left) && rect.bottom == float(local.bottom) &&
            rect.right == float(local.right))
            return platform::ExtSelectClipRgn(dc_, nullptr, platform::RGN_COPY) != platform::RGN_ERROR ? kNoErr
                                                                                                           : kErrGeneric;
    }
    HRGN region = platform::CreateRectRgn(GfxGDIContextTrunc(rect.left), GfxGDIContextTrunc(rect.top), GfxGDIContextTrunc(rect.right), GfxGDIContextTrunc(rect.bottom));
    if (!region)
        return kErrGeneric; // region creation failure
    const int32_t kind = platform::ExtSelectClipRgn(dc_, region, platform::RGN_COPY);
    // GDI selects a copy of the region, so ours is deleted whatever the result.
    platform::DeleteObject(region);
    return kind != platform::RGN_ERROR ? kNoErr : kErrGeneric; // unable to select the region
}

int32_t CGfxGDIContext::GetOrigin(C2Vector& origin)
{
    POINT p;
    // The origin kept by clients is the viewport origin, in device units, and fractions are lost
    // when SetOrigin stores it.
    if (!platform::GetViewportOrgEx(dc_, p))
        return kErrGeneric;
    origin = C2Vector(float(p.x), float(p.y));
    return kNoErr;
}

int32_t CGfxGDIContext::SetOrigin(const C2Vector& origin)
{
    return platform::SetViewportOrgEx(dc_, GfxGDIContextTrunc(origin.x), GfxGDIContextTrunc(origin.y), nullptr) ? kNoErr : kErrGeneric;
}

// ---- Alpha-blended form --------------------------------------------------------------------

int32_t CGfxGDIPLUSContext::DrawBitmap(CGfxBitmap& bitmap, const CRect& source, const CRect& destination)
{
    // Plain GDI bitmaps are copied without blending by the parent, which makes its own validity
    // checks.
    if (bitmap.TargetGfxInterface() == CGfxObject::kGDIInterface)
        return CGfxGDIContext::DrawBitmap(bitmap, source, destination);
    if (!IsValid())
        return kErrGeneric;
    if (bitmap.TargetGfxInterface() != CGfxObject::kGDIPLUSInterface)
        return kErrInvalidParameter;
    const CiRect src = TruncRect(source), dst = TruncRect(destination);
    // Both early returns lie above this push. From here on failures only set result, so that the
    // pop at the end runs and the stacks stay balanced.
    PushAttrib(kPenAttrib | kBrushAttrib);
    int32_t result = kNoErr;
    if (bitmap.IsAttachedToCImage()) {
        if (!bitmap.AttachedCImage()) {
            result = kErrGeneric; // no CImage pointer
        } else {
            // An attached image is copied directly, without alpha blending.
            const int32_t mode = platform::SetStretchBltMode(DeviceContext(), platform::COLORONCOLOR);
            result = BlitImage_(*bitmap.AttachedCImage(), src, dst);
            platform::SetStretchBltMode(DeviceContext(), mode);
        }
    } else {
        // Deselecting puts the device context's original pen and brush back for the blend; the pop
        // below selects the saved ones again and so creates fresh GDI objects.
        SelectPen(nullptr);
        SelectBrush(nullptr);
        HBITMAP handle = static_cast<CGfxGDIBitmap&>(bitmap).BitmapHandle();
        if (!handle) {
            result = kErrGeneric; // invalid bitmap handle
        } else {
            try {
                CMemoryDC memory(DeviceContext(), handle);
                // The constant alpha of 255 leaves the strength to each pixel's own alpha.
                // AC_SRC_ALPHA expects premultiplied colours, which is the form InitFromCImage
                // stores.
                const BLENDFUNCTION blend{platform::AC_SRC_OVER, 0, 255, platform::AC_SRC_ALPHA};
                // Every source row is blended: the whole source rectangle maps onto the destination.
                if (!platform::AlphaBlend(DeviceContext(), dst.left, dst.top, dst.Width(), dst.Height(), memory.Get(),
                                          src.left, src.top, src.Width(), src.Height(), blend))
                    result = kErrGeneric;
            } catch (const CXPRunTimeError&) {
                result = kErrGeneric;
            }
        }
    }
    PopAttrib(kPenAttrib | kBrushAttrib);
    return result;
}
