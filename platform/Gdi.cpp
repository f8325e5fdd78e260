/*
 * Keeps one pixel buffer per window in a map and lends out device contexts that draw into it. A
 * context holds no pixels itself: the drawing calls find them anew through PixelsOf, which asks
 * SurfaceOf for a window's buffer or takes the bitmap selected into a memory context. SurfaceOf
 * re-makes the buffer when the window's size has changed, so a pointer into it must not be kept
 * across calls. What was drawn reaches the display when ReleaseDC, or EndPaint through it,
 * presents the whole buffer.
 */
#include "platform/Gdi.h"

#include "platform/GdiInternal.h"
#include "platform/WordFill.h"

#include <algorithm>
#include <map>
#include <new>
#include <vector>

namespace platform {

namespace {

struct SSurface {
    uint64_t serial = 0; // of the window the pixels belong to
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> pixels;
};

std::map<HWND, SSurface>& Surfaces()
{
    static std::map<HWND, SSurface> surfaces;
    return surfaces;
}

// Larger windows than this cannot be shown on any display: their pixels are refused as
// memory that cannot be had, before gigabytes are asked of the system.
constexpr uint64_t kMaxSurfacePixels = uint64_t(1) << 28;

// The pixels of the window at its present size, made or re-made as needed; null for a window
// that does not exist or whose pixels cannot be allocated. New pixels are opaque black.
SSurface* SurfaceOf(HWND window)
{
    auto& all = Surfaces();
    // Entries of destroyed windows are dropped here and nowhere else, so a surface pointer is good
    // only while its window exists.
    std::erase_if(all, [](const auto& entry) { return !IsWindow(entry.first); });
    const uint64_t serial = WindowSerial(window);
    if (serial == 0)
        return nullptr;
    const RECT r = GetClientRect(window);
    const int32_t width = std::max(r.right - r.left, 0), height = std::max(r.bottom - r.top, 0);
    SSurface& s = all[window];
    // The serial catches a handle that now names another window of the same size, which would
    // otherwise inherit the old pixels.
    if (s.serial != serial || s.width != width || s.height != height) {
        s.serial = serial;
        s.width = width;
        s.height = height;
        const uint64_t count = uint64_t(width) * uint64_t(height);
        try {
            // A window of 16384 x 16384 is exactly 268435456 pixels and still passes; the product
            // is taken in 64 bits so that it cannot wrap.
            if (count > kMaxSurfacePixels)
                throw std::bad_alloc();
            s.pixels.assign(size_t(count), 0xFF000000u);
        } catch (const std::bad_alloc&) {
            // Asked again at the next use.
            s.width = s.height = 0;
            // Swapping with an empty vector gives the memory back, where clear() would keep the
            // capacity.
            std::vector<uint32_t>().swap(s.pixels);
            s.serial = 0;
            return nullptr;
        }
    }
    // A window of zero width or height gets a surface with no pixels rather than null, so users of
    // the pixels test for empty as well.
    return &s;
}

RECT GdiIntersect(const RECT& a, const RECT& b)
{
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

HDC MakeContext(HWND window, const RECT& clip)
{
    const SSurface* s = SurfaceOf(window);
    if (!s)
        return nullptr;
    auto* dc = new SDeviceContext_;
    dc->window = window;
    // The clip is fixed here: a window that grows later is still drawn only inside this rectangle
    // until a new context is taken.
    dc->clip = GdiIntersect(clip, RECT{0, 0, s->width, s->height});
    dc->pen = gdi_::DefaultPen();
    dc->brush = gdi_::DefaultBrush();
    return dc;
}

void Present(HWND window)
{
    if (const SSurface* s = SurfaceOf(window))
        PresentPixels(window, s->pixels.data(), s->width, s->height);
}

} // namespace

HDC GetDC(HWND window)
{
    return MakeContext(window, GetClientRect(window));
}

HDC GetWindowDC(HWND window)
{
    if (window)
        return GetDC(window);
    auto* dc = new SDeviceContext_;
    dc->desktop = true;
    dc->clip = RECT{};
    dc->pen = gdi_::DefaultPen();
    dc->brush = gdi_::DefaultBrush();
    return dc;
}

bool ReleaseDC(HWND window, HDC dc)
{
    if (!dc || dc->memory || dc->window != window)
        return false;
    // A created pen or brush left selected was counted up by SelectObject; without this it could
    // not be deleted after the context is gone.
    --dc->pen->selected;
    --dc->brush->selected;
    // Read before the delete, because Present must come last and the context is gone by then.
    const bool desktop = dc->desktop;
    delete dc;
    if (!desktop)
        Present(window);
    return true;
}

HDC BeginPaint(HWND window, PAINTSTRUCT& paint)
{
    paint = PAINTSTRUCT{};
    RECT update;
    bool erase = false;
    if (!IsWindow(window))
        return nullptr;
    // The region has to be read before ValidateRect empties it.
    GetUpdateRect(window, update, erase);
    ValidateRect(window, nullptr);
    paint.hdc = MakeContext(window, update);
    if (!paint.hdc)
        return nullptr;
    paint.rcPaint = paint.hdc->clip;
    // The message is sent only for a region marked for erasing, and a zero answer leaves fErase
    // set for the caller to erase.
    paint.fErase = erase && SendMessage(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint.hdc), 0) == 0;
    return paint.hdc;
}

bool EndPaint(HWND window, const PAINTSTRUCT& paint)
{
    return ReleaseDC(window, paint.hdc);
}

bool FillSolidRect(HDC dc, const RECT& rect, COLORREF color)
{
    gdi_::SPixels px;
    if (!dc || !gdi_::PixelsOf(dc, px))
        return false;
    RECT device{rect.left + dc->origin.x, rect.top + dc->origin.y, rect.right + dc->origin.x,
                rect.bottom + dc->origin.y};
    const RECT r = GdiIntersect(device, gdi_::DeviceClip(dc, px));
    // Red and blue change places: COLORREF 0x00112233 becomes 0xFF332211 in a window, and
    // 0x00332211 in a bitmap, whose alpha byte is left zero.
    const uint32_t pixel = (px.opaque ? 0xFF000000u : 0u) | ((color & 0xFF) << 16) | (color & 0xFF00) |
                           ((color >> 16) & 0xFF);
    // An intersection of rectangles that do not meet has right below left; unclamped, the
    // difference would turn into a huge size_t.
    const size_t width = size_t(std::max(r.right - r.left, 0));
    for (int32_t y = r.top; y < r.bottom; ++y)
        FillWords(px.Row(y) + r.left, pixel, width * sizeof(uint32_t));
    return true;
}

COLORREF GetPixel(HDC dc, int32_t x, int32_t y)
{
    if (dc && dc->desktop) {
        const HWND window = WindowFromPoint(POINT{x, y});
        const SSurface* s = window ? SurfaceOf(window) : nullptr;
        if (!s || s->pixels.empty())
            return kInvalidColor;
        const POINT c = ScreenToClient(window, POINT{x, y});
        if (c.x < 0 || c.y < 0 || c.x >= s->width || c.y >= s->height)
            return kInvalidColor;
        const uint32_t p = s->pixels[size_t(c.y) * size_t(s->width) + size_t(c.x)];
        return MakeColorRef(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
    }
    gdi_::SPixels px;
    if (!dc || !gdi_::PixelsOf(dc, px))
        return kInvalidColor;
    x += dc->origin.x;
    y += dc->origin.y;
    const RECT clip = gdi_::DeviceClip(dc, px);
    if (x < clip.left || x >= clip.right || y < clip.top || y >= clip.bottom)
        return kInvalidColor;
    const uint32_t p = px.Row(y)[x];
    // The alpha byte is dropped, so white reads as 0x00FFFFFF and cannot be mistaken for
    // kInvalidColor.
    return MakeColorRef(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
}

RECT GetClipBox(HDC dc)
{
    gdi_::SPixels px;
    if (!dc || !gdi_::PixelsOf(dc, px))
        return RECT{};
    const RECT r = gdi_::DeviceClip(dc, px);
    return RECT{r.left - dc->origin.x, r.top - dc->origin.y, r.right - dc->origin.x, r.bottom - dc->origin.y};
}

namespace gdi_ {

bool PixelsOf(HDC dc, SPixels& out)
{
    if (dc->memory) {
        SGdiBitmap_* b = dc->bitmap;
        if (!b || b->pixels.empty())
            return false;
        out.width = b->width;
        out.height = b->height;
        out.opaque = false;
        // Bottom-up bitmaps start at the last stored row and step backwards: for 4 x 3 pixels the
        // base is at index 8 and the stride is -4, so row 2 begins at index 0.
        out.stride = b->bottomUp ? -ptrdiff_t(b->width) : ptrdiff_t(b->width);
        out.base = b->bottomUp ? b->pixels.data() + ptrdiff_t(b->height - 1) * b->width : b->pixels.data();
        return true;
    }
    SSurface* s = SurfaceOf(dc->window);
    if (!s || s->pixels.empty())
        return false;
    out.width = s->width;
    out.height = s->height;
    out.opaque = true;
    out.stride = s->width;
    out.base = s->pixels.data();
    return true;
}

RECT DeviceClip(HDC dc, const SPixels& pixels)
{
    RECT r = RECT{0, 0, pixels.width, pixels.height};
    // Clip and clip region are both in device coordinates, so moving the viewport origin does not
    // move them.
    if (!dc->memory)
        r = GdiIntersect(r, dc->clip);
    if (dc->hasClipRegion)
        r = GdiIntersect(r, dc->clipRegion);
    return r;
}

} // namespace gdi_

bool WindowPixelsFailed(HWND window)
{
    // A window of zero size is not a failure, since SurfaceOf still answers with a surface.
    return IsWindow(window) && !SurfaceOf(window);
}

const uint32_t* WindowPixels(HWND window, int32_t& width, int32_t& height)
{
    const SSurface* s = SurfaceOf(window);
    width = s ? s->width : 0;
    height = s ? s->height : 0;
    return s && !s->pixels.empty() ? s->pixels.data() : nullptr;
}

} // namespace platform
