/*
 * Makes and deletes the drawing objects and memory contexts, and draws points, lines, shapes and
 * scaled images into the pixels of a context. Objects made here are entered in one set of live
 * addresses, and handles are looked up there before being followed; window contexts are not in it
 * and are accepted when not null. Drawing calls build a CPainter, which takes pixels and clip once
 * and turns logical into device coordinates. The image calls share the walk in Stretch and differ
 * in the function that combines a source and a destination pixel. Selection counts tie objects to
 * contexts: Delete refuses an object while its count is above zero.
 */
#include "platform/GdiDraw.h"

#include "platform/GdiInternal.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <unordered_set>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace platform {

namespace {

// Every object alive, so that a stale or foreign handle is refused instead of followed.
std::unordered_set<const void*>& AliveDrawObjects()
{
    static std::unordered_set<const void*> alive;
    return alive;
}

template <class T> T* Track(T* object)
{
    AliveDrawObjects().insert(object);
    return object;
}

// Only the address is looked up and nothing is read through it, so this must come before any
// access to a handle's fields.
template <class T> bool IsAlive(const T* object)
{
    return object && AliveDrawObjects().count(object) != 0;
}

// Stock objects are shared by all contexts and live until the program ends, since Delete refuses
// them whatever their count.
template <class T> T* MakeStock(T* object)
{
    object->stock = true;
    return Track(object);
}

SGdiPen_* StockPen(bool null, COLORREF color)
{
    auto* p = new SGdiPen_;
    p->null = null;
    p->color = color;
    return MakeStock(p);
}

SGdiBrush_* StockBrush(bool null, COLORREF color)
{
    auto* b = new SGdiBrush_;
    b->null = null;
    b->color = color;
    return MakeStock(b);
}

SGdiPen_* BlackPen()
{
    static SGdiPen_* pen = StockPen(false, 0);
    return pen;
}
SGdiPen_* NullPen()
{
    static SGdiPen_* pen = StockPen(true, 0);
    return pen;
}
SGdiBrush_* WhiteBrush()
{
    static SGdiBrush_* brush = StockBrush(false, 0xFFFFFF);
    return brush;
}
SGdiBrush_* BlackBrush()
{
    static SGdiBrush_* brush = StockBrush(false, 0);
    return brush;
}
SGdiBrush_* NullBrush()
{
    static SGdiBrush_* brush = StockBrush(true, 0);
    return brush;
}

bool Delete(SGdiObject_* object)
{
    // The order matters: the fields may be read only once the handle is known to be alive.
    // Refusing a selected object keeps contexts from being left with a pointer to freed memory.
    if (!IsAlive(object) || object->stock || object->selected > 0)
        return false;
    AliveDrawObjects().erase(object);
    delete object;
    return true;
}

RECT DrawIntersect(const RECT& a, const RECT& b)
{
    // Rectangles that do not meet give a reversed result: columns 0 to 10 and 20 to 30 give left
    // 20 and right 10. Loops that run while left is below right treat that as empty.
    return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                std::min(a.bottom, b.bottom)};
}

RECT Normalised(const RECT& r)
{
    // Corners may come in either order: left 10 and right 4 become 4 and 10.
    return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
                std::max(r.top, r.bottom)};
}

// Window contexts belong to Gdi.cpp; memory contexts are made here and must be alive.
bool UsableContext(HDC dc)
{
    return dc && (!dc->memory || IsAlive(dc));
}

// A drawing pass over one context: its pixels, clip and origin, taken once per call.
class CPainter {
public:
    // When Ok() is false the clip was never computed and the context may be null, so callers must
    // test it before using anything else.
    explicit CPainter(HDC dc) : dc_(dc)
    {
        ok_ = UsableContext(dc) && gdi_::PixelsOf(dc, px_);
        if (ok_)
            clip_ = gdi_::DeviceClip(dc, px_);
    }
    bool Ok() const { return ok_; }
    const gdi_::SPixels& Pixels() const { return px_; }
    const RECT& Clip() const { return clip_; }
    POINT Origin() const { return dc_->origin; }

    uint32_t PixelOf(COLORREF c) const
    {
        // COLORREF 0x000080FF, red 255 and green 128, becomes 0xFFFF8000 in a window. In a bitmap
        // it becomes 0x00FF8000, which a later AlphaBlend with AC_SRC_ALPHA reads as alpha 0.
        return (px_.opaque ? 0xFF000000u : 0u) | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    // Logical point.
    void Plot(int64_t x, int64_t y, uint32_t pixel) const
    {
        // Coordinates are 64 bits wide because a logical point plus the origin can exceed 32 bits.
        x += dc_->origin.x;
        y += dc_->origin.y;
        if (x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom)
            px_.Row(int32_t(y))[x] = pixel;
    }
    // Logical span [x0, x1) of row y.
    void Span(int64_t x0, int64_t x1, int64_t y, uint32_t pixel) const
    {
        y += dc_->origin.y;
        if (y < clip_.top || y >= clip_.bottom)
            return;
        // With origin 5 and clip columns 0 to 12, the span -10 to 20 moves to -5 to 25 and is cut
        // to 0 to 12.
        x0 = std::max<int64_t>(x0 + dc_->origin.x, clip_.left);
        x1 = std::min<int64_t>(x1 + dc_->origin.x, clip_.right);
        if (x0 < x1)
            std::fill(px_.Row(int32_t(y)) + x0, px_.Row(int32_t(y)) + x1, pixel);
    }
    // The clip in logical coordinates.
    RECT LogicalClip() const
    {
        return RECT{clip_.left - dc_->origin.x, clip_.top - dc_->origin.y, clip_.right - dc_->origin.x,
                    clip_.bottom - dc_->origin.y};
    }
    void Fill(const RECT& logical, uint32_t pixel) const
    {
        // Cutting to the clip first keeps the loop to visible rows, however tall the rectangle is.
        const RECT r = DrawIntersect(logical, LogicalClip());
        for (int32_t y = r.top; y < r.bottom; ++y)
            Span(r.left, r.right, y, pixel);
    }

private:
    HDC dc_;
    gdi_::SPixels px_;
    RECT clip_;
    bool ok_ = false;
};

// Nearest-pixel mapping of destination index i of n onto a source span of m from s.
int64_t MapNearest(int64_t s, int64_t m, int64_t i, int64_t n)
{
    // Takes the source pixel under the centre of the destination pixel. Two source pixels on four
    // give 0, 0, 1, 1; four on two give 1 and 3. The products are formed in 128 bits so that large
    // sizes cannot overflow, and n must not be zero.
    return s + int64_t((__int128(2 * i + 1) * m) / (__int128(2) * n));
}

uint8_t Over(uint32_t s, uint32_t d, uint32_t inverseAlpha)
{
    // The source part is already multiplied by its alpha, so only the destination is scaled. With
    // s 100, d 200 and inverse alpha 155 the result is 100 + 122 = 222. The clamp is for sources
    // whose colour is larger than their alpha allows.
    const uint32_t v = s + (d * inverseAlpha + 127) / 255;
    return uint8_t(std::min<uint32_t>(v, 255));
}

} // namespace

namespace gdi_ {

SGdiPen_* DefaultPen()
{
    return BlackPen();
}

SGdiBrush_* DefaultBrush()
{
    return WhiteBrush();
}

} // namespace gdi_

// ---- Objects -------------------------------------------------------------------------------

HPEN CreatePen(int32_t style, int32_t, COLORREF color)
{
    auto* p = new SGdiPen_;
    // The width is ignored, and styles other than PS_NULL all draw as solid lines one pixel wide.
    p->null = style == PS_NULL;
    p->color = color & 0xFFFFFF;
    return Track(p);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    auto* b = new SGdiBrush_;
    b->color = color & 0xFFFFFF;
    return Track(b);
}

HPEN GetStockPen(int32_t which)
{
    switch (which) {
    case BLACK_PEN:
        return BlackPen();
    case NULL_PEN:
        return NullPen();
    default:
        return nullptr;
    }
}

HBRUSH GetStockBrush(int32_t which)
{
    switch (which) {
    case WHITE_BRUSH:
        return WhiteBrush();
    case BLACK_BRUSH:
        return BlackBrush();
    case NULL_BRUSH:
        return NullBrush();
    default:
        return nullptr;
    }
}

HBITMAP CreateDIBSection(const BITMAPINFOHEADER& header, void** bits)
{
    if (bits)
        *bits = nullptr;
    constexpr int32_t kMaxSide = 16384;
    // INT32_MIN has no positive counterpart, so it is turned into 0 before abs and refused with
    // the other bad heights.
    const int32_t height = header.biHeight == INT32_MIN ? 0 : std::abs(header.biHeight);
    if (header.biSize < 40 || header.biPlanes != 1 || header.biBitCount != 32 || header.biCompression != 0 ||
        header.biWidth <= 0 || header.biWidth > kMaxSide || height == 0 || height > kMaxSide)
        return nullptr;
    auto* b = new SGdiBitmap_;
    b->width = header.biWidth;
    b->height = height;
    b->bottomUp = header.biHeight > 0;
    b->pixels.assign(size_t(b->width) * size_t(b->height), 0u);
    // The pointer leads straight into the bitmap's storage, so the vector must not be resized
    // while the bitmap lives. Rows are in stored order: with a positive biHeight the first one is
    // the bottom row.
    if (bits)
        *bits = b->pixels.data();
    return Track(b);
}

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    auto* r = new SGdiRegion_;
    r->box = Normalised(RECT{left, top, right, bottom});
    // A box without area is reduced to zeros, so that later code can tell an empty region by left
    // and right alone. Without it, (5, 5, 20, 5) would have no height but look filled.
    if (r->box.left == r->box.right || r->box.top == r->box.bottom)
        r->box = RECT{};
    return Track(r);
}

bool DeleteObject(HPEN pen)
{
    return Delete(pen);
}
bool DeleteObject(HBRUSH brush)
{
    return Delete(brush);
}
bool DeleteObject(HBITMAP bitmap)
{
    return Delete(bitmap);
}
bool DeleteObject(HRGN region)
{
    return Delete(region);
}

bool IsGdiObject(const void* handle)
{
    // Memory contexts are in the same set and also answer true; window contexts do not.
    return handle && AliveDrawObjects().count(handle) != 0;
}

// ---- Contexts ------------------------------------------------------------------------------

HDC CreateCompatibleDC(HDC)
{
    // The argument has no effect. The new context has no bitmap, so drawing into it fails until
    // one is selected.
    auto* dc = new SDeviceContext_;
    dc->memory = true;
    dc->pen = gdi_::DefaultPen();
    dc->brush = gdi_::DefaultBrush();
    return Track(dc);
}

bool DeleteDC(HDC dc)
{
    // Window contexts are not in the live set and are refused here; ReleaseDC is the call that
    // ends them.
    if (!IsAlive(dc) || !dc->memory)
        return false;
    // Whatever is still selected is let go, or it would count as in use for good and could not be
    // deleted.
    --dc->pen->selected;
    --dc->brush->selected;
    if (dc->bitmap)
        --dc->bitmap->selected;
    AliveDrawObjects().erase(dc);
    delete dc;
    return true;
}

namespace {

template <class T> T* Swap(T*& slot, T* object)
{
    T* previous = slot;
    // Counting up before counting down leaves the count unchanged when the same object is selected
    // again. The slot must not be null, which holds because contexts start with the default pen
    // and brush.
    ++object->selected;
    --previous->selected;
    slot = object;
    return previous;
}

} // namespace

HPEN SelectObject(HDC dc, HPEN pen)
{
    if (!UsableContext(dc) || !IsAlive(pen))
        return nullptr;
    return Swap(dc->pen, pen);
}

HBRUSH SelectObject(HDC dc, HBRUSH brush)
{
    if (!UsableContext(dc) || !IsAlive(brush))
        return nullptr;
    return Swap(dc->brush, brush);
}

HBITMAP SelectObject(HDC dc, HBITMAP bitmap)
{
    // A bitmap can be in one context at a time; selecting it again into the context that already
    // holds it is allowed.
    if (!UsableContext(dc) || !dc->memory || !IsAlive(bitmap) || (bitmap->selected > 0 && dc->bitmap != bitmap))
        return nullptr;
    // Stands for "no bitmap", so that a first selection does not return null, which means failure.
    // Selecting it back takes the bitmap out of the context. Its own count is not raised, so any
    // number of contexts can hand it out.
    static SGdiBitmap_* const kNone = MakeStock(new SGdiBitmap_);
    HBITMAP previous = dc->bitmap ? dc->bitmap : kNone;
    if (dc->bitmap)
        --dc->bitmap->selected;
    dc->bitmap = bitmap == kNone ? nullptr : bitmap;
    if (dc->bitmap)
        ++dc->bitmap->selected;
    return previous;
}

HPEN GetCurrentPen(HDC dc)
{
    return UsableContext(dc) ? dc->pen : nullptr;
}

HBRUSH GetCurrentBrush(HDC dc)
{
    return UsableContext(dc) ? dc->brush : nullptr;
}

int32_t SetStretchBltMode(HDC dc, int32_t mode)
{
    if (!UsableContext(dc) || mode < BLACKONWHITE || mode > HALFTONE)
        return 0;
    // The mode is stored and reported, but the image calls here do not read it: they map to the
    // nearest pixel in every mode. The old mode is returned, and 0 means refusal.
    return std::exchange(dc->stretchMode, mode);
}

int32_t GetStretchBltMode(HDC dc)
{
    return UsableContext(dc) ? dc->stretchMode : 0;
}

bool GetViewportOrgEx(HDC dc, POINT& origin)
{
    if (!UsableContext(dc))
        return false;
    origin = dc->origin;
    return true;
}

bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, POINT* previous)
{
    if (!UsableContext(dc))
        return false;
    if (previous)
        *previous = dc->origin;
    // Later drawing adds this origin to its coordinates. The clip region is kept in device
    // coordinates and stays where it was.
    dc->origin = POINT{x, y};
    return true;
}

int32_t ExtSelectClipRgn(HDC dc, HRGN region, int32_t mode)
{
    if (!UsableContext(dc) || mode != RGN_COPY || (region && !IsAlive(region)))
        return RGN_ERROR;
    // A null region lifts the clipping, while an empty one stays in force and hides all drawing.
    dc->hasClipRegion = region != nullptr;
    // The box is copied, so the region may be changed or deleted afterwards without touching the
    // context.
    dc->clipRegion = region ? region->box : RECT{};
    if (!region)
        return SIMPLEREGION;
    return region->box.left < region->box.right ? SIMPLEREGION : NULLREGION;
}

int32_t GetClipRgn(HDC dc, HRGN region)
{
    if (!UsableContext(dc) || !IsAlive(region))
        return -1;
    // Without a clip region the answer is 0 and the caller's region keeps its old box.
    if (!dc->hasClipRegion)
        return 0;
    region->box = dc->clipRegion;
    return 1;
}

int32_t GetRgnBox(HRGN region, RECT& box)
{
    if (!IsAlive(region))
        return RGN_ERROR;
    box = region->box;
    return box.left < box.right ? SIMPLEREGION : NULLREGION;
}

// ---- Drawing -------------------------------------------------------------------------------

bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color)
{
    CPainter p(dc);
    if (!p.Ok())
        return false;
    // A point outside the clip is dropped by Plot, and the call still succeeds.
    p.Plot(x, y, p.PixelOf(color));
    return true;
}

bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous)
{
    if (!UsableContext(dc))
        return false;
    if (previous)
        *previous = dc->position;
    dc->position = POINT{x, y};
    return true;
}

bool LineTo(HDC dc, int32_t x1, int32_t y1)
{
    CPainter p(dc);
    if (!p.Ok())
        return false;
    const POINT from = dc->position;
    // The position moves before the pen is looked at, so a null pen still advances it. Only a
    // context that cannot be drawn on leaves it alone.
    dc->position = POINT{x1, y1};
    if (dc->pen->null || (from.x == x1 && from.y == y1))
        return true;
    // Only the part inside the clip (grown by a pixel) is walked, so a line of any length
    // costs what shows.
    const RECT c = p.LogicalClip();
    const double ex = double(x1) - from.x, ey = double(y1) - from.y;
    // The line is taken as from + t * (ex, ey), with t from 0 to 1, and each call of limit trims
    // that range by one side of the clip. It answers false once nothing is left.
    double t0 = 0, t1 = 1;
    auto limit = [&](double q, double d) { // keep the part where q + t d >= 0
        // The line runs parallel to this side, so it is wholly inside or wholly outside.
        if (d == 0)
            return q >= 0;
        const double t = -q / d;
        if (d > 0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        return t0 <= t1;
    };
    // A line from x 0 to 1000 with clip columns 100 to 200 keeps t from 0.099 to 0.2, which is x
    // 99 to 200. The extra pixel at left and top is needed because the end point is not drawn: a
    // line cut exactly at the edge would lose its last visible pixel.
    if (!limit(from.x - (c.left - 1.0), ex) || !limit((c.right + 0.0) - from.x, -ex) ||
        !limit(from.y - (c.top - 1.0), ey) || !limit((c.bottom + 0.0) - from.y, -ey))
        return true;
    // An uncut line has t0 = 0 and t1 = 1 and so keeps its exact end points.
    int64_t x = from.x + std::llround(t0 * ex), y = from.y + std::llround(t0 * ey);
    const int64_t xe = from.x + std::llround(t1 * ex), ye = from.y + std::llround(t1 * ey);
    const uint32_t pixel = p.PixelOf(dc->pen->color);
    // Bresenham, stopping before the end point.
    const int64_t dx = std::abs(xe - x), dy = -std::abs(ye - y);
    const int32_t sx = x < xe ? 1 : -1, sy = y < ye ? 1 : -1;
    // The error term decides whether x, y or both advance. From (0, 0) to (4, 2) it starts at 4 -
    // 2 = 2 and the pixels are (0, 0), (1, 1), (2, 1) and (3, 2); (4, 2) is left for the next line
    // to draw.
    int64_t err = dx + dy;
    while (x != xe || y != ye) {
        p.Plot(x, y, pixel);
        const int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return true;
}

bool FrameRect(HDC dc, const RECT& rect, HBRUSH brush)
{
    CPainter p(dc);
    if (!p.Ok() || !IsAlive(brush))
        return false;
    const RECT r = Normalised(rect);
    if (brush->null || r.left == r.right || r.top == r.bottom)
        return true;
    const uint32_t pixel = p.PixelOf(brush->color);
    const RECT c = p.LogicalClip();
    p.Span(r.left, r.right, r.top, pixel);
    p.Span(r.left, r.right, r.bottom - 1, pixel);
    // The two spans already cover the corners, so only the rows between them remain, cut to the
    // clip. For a box from 2 to 6 the spans are rows 2 and 5, and this loop does rows 3 and 4.
    for (int32_t y = std::max(r.top + 1, c.top), end = std::min(r.bottom - 1, c.bottom); y < end; ++y) {
        p.Plot(r.left, y, pixel);
        p.Plot(r.right - 1, y, pixel);
    }
    return true;
}

bool FillRect(HDC dc, const RECT& rect, HBRUSH brush)
{
    CPainter p(dc);
    if (!p.Ok() || !IsAlive(brush))
        return false;
    // A null brush paints nothing but counts as success. The right and bottom edges are not
    // painted.
    if (!brush->null)
        p.Fill(Normalised(rect), p.PixelOf(brush->color));
    return true;
}

bool Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    CPainter p(dc);
    if (!p.Ok())
        return false;
    const RECT r = Normalised(RECT{left, top, right, bottom});
    const int64_t w = int64_t(r.right) - r.left, h = int64_t(r.bottom) - r.top;
    if (w <= 0 || h <= 0)
        return true;
    // Rows are clipped before anything is computed, so huge boxes cost only what shows.
    const RECT c = p.LogicalClip();
    const int32_t y0 = std::max(r.top, c.top - 1), y1 = std::min(r.bottom, c.bottom + 1);
    if (y0 >= y1)
        return true;
    // Right and bottom are exclusive, hence the - 1: a box from 0 to 5 has its centre at 2 and
    // radius 2, and touches pixels 0 and 4.
    const double cx = r.left + (w - 1) / 2.0, cy = r.top + (h - 1) / 2.0;
    const double rx = (w - 1) / 2.0, ry = (h - 1) / 2.0;
    // The ends of the row's span, and of the column's: an outline made of both has no gaps
    // where the curve runs flat in either direction.
    auto ends = [](double centre, double radius, double otherCentre, double otherRadius, int64_t at, int64_t& lo,
                   int64_t& hi) {
        // A box one pixel high or wide has radius 0 in that direction; t is then 0 and the span
        // takes its full length instead of dividing by zero.
        const double t = otherRadius > 0 ? (at - otherCentre) / otherRadius : 0.0;
        // Rounding can push t * t slightly above 1, and the clamp keeps the square root from
        // giving NaN.
        const double half = radius * std::sqrt(std::max(0.0, 1.0 - t * t));
        lo = std::llround(centre - half);
        hi = std::llround(centre + half);
    };
    const bool outline = !dc->pen->null, fill = !dc->brush->null;
    const uint32_t penPixel = p.PixelOf(dc->pen->color), brushPixel = p.PixelOf(dc->brush->color);
    for (int64_t y = y0; y < y1; ++y) {
        int64_t lo, hi;
        ends(cx, rx, cy, ry, y, lo, hi);
        // The fill goes first so that the outline lies over it; Span excludes its end, hence hi +
        // 1.
        if (fill)
            p.Span(lo, hi + 1, y, brushPixel);
        if (outline) {
            p.Plot(lo, y, penPixel);
            p.Plot(hi, y, penPixel);
        }
    }
    // In the box from 0 to 5, row 0 yields only column 2. The column pass finds rows 0 and 4 for
    // columns 1 and 3, which closes the flat top and bottom.
    if (outline) {
        const int64_t x0 = std::max<int64_t>(r.left, c.left - 1), x1 = std::min<int64_t>(r.right, c.right + 1);
        for (int64_t x = x0; x < x1; ++x) {
            int64_t lo, hi;
            ends(cy, ry, cx, rx, x, lo, hi);
            p.Plot(x, lo, penPixel);
            p.Plot(x, hi, penPixel);
        }
    }
    return true;
}

namespace {

#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
// The opaque copy of whole groups of eight pixels where the processor has AVX2; answers how
// many pixels it took.
__attribute__((target("avx2"))) int64_t CopyOctsOpaque(uint32_t* d, const uint32_t* s, int64_t n)
{
    const __m256i alpha = _mm256_set1_epi32(int32_t(0xFF000000u));
    int64_t i = 0;
    // Loads and stores are the unaligned kind because a row can begin at any pixel. Of 21 pixels
    // this takes 16 and leaves 5 to the caller.
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                            _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i)), alpha));
    return i;
}

#define QUARN_COPY_OCTS 1
#endif

// The pixel of the plain copies (StretchBlt, StretchDIBits): the source's, made opaque where
// the target's pixels are. At the same width a row is copied at once (CopyRow).
struct SCopyPixel {
    uint32_t operator()(uint32_t sp, uint32_t, bool opaque) const { return opaque ? sp | 0xFF000000u : sp; }
    // n pixels from s to d, as the pixel's rule taken one at a time from the first gives them.
    static void CopyRow(uint32_t* d, const uint32_t* s, int64_t n, bool opaque)
    {
        // Stretch passes a count of zero or less when no column is visible; it must stop here,
        // before the count becomes an unsigned size.
        if (n <= 0)
            return;
        const auto bytes = size_t(n) * sizeof(uint32_t);
        const auto* dBytes = reinterpret_cast<const char*>(d);
        const auto* sBytes = reinterpret_cast<const char*>(s);
        // A target row that starts inside its source row, past its start, would read pixels
        // already written: taken one at a time, as the walk takes them.
        if (dBytes > sBytes && dBytes < sBytes + bytes) {
            for (int64_t i = 0; i < n; ++i)
                d[i] = opaque ? s[i] | 0xFF000000u : s[i];
            return;
        }
        if (!opaque) {
            // The remaining overlap, a target at or before its source, is handled by memmove.
            std::memmove(d, s, bytes);
            return;
        }
        // Going forward in groups works for a target that starts before its source, since each
        // group is read before anything is written over it.
        int64_t i = 0;
#if defined(QUARN_COPY_OCTS)
        // Asked at run time, because the AVX2 function is built even when the rest of the program
        // does not assume such a processor.
        if (platform::ProcessorHasAvx2())
            i = CopyOctsOpaque(d, s, n);
#endif
#if defined(__SSE2__)
        const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
        for (; i + 4 <= n; i += 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i),
                             _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i)), alpha));
#endif
        // Takes the last pixels, up to three after the SSE2 loop, or the whole row where neither
        // vector loop was built.
        for (; i < n; ++i)
            d[i] = s[i] | 0xFF000000u;
    }
};

// The common walk of the copying calls: every destination pixel inside the clip with the
// source pixel it maps onto, nearest.
template <class F>
bool Stretch(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, const gdi_::SPixels& src, int32_t sx,
             int32_t sy, int32_t sWidth, int32_t sHeight, F put)
{
    CPainter p(dst);
    // Negative sizes are refused, not mirrored; sizes of zero succeed without drawing.
    if (!p.Ok() || width < 0 || height < 0 || sWidth < 0 || sHeight < 0)
        return false;
    if (width == 0 || height == 0 || sWidth == 0 || sHeight == 0)
        return true;
    const RECT c = p.Clip();
    const POINT o = p.Origin();
    // Destination bounds are worked out in device coordinates, in 64 bits so that position, origin
    // and width cannot overflow when added.
    const int64_t dx0 = std::max<int64_t>(int64_t(x) + o.x, c.left), dx1 = std::min<int64_t>(int64_t(x) + o.x + width, c.right);
    const int64_t dy0 = std::max<int64_t>(int64_t(y) + o.y, c.top), dy1 = std::min<int64_t>(int64_t(y) + o.y + height, c.bottom);
    const gdi_::SPixels& d = p.Pixels();
    // At the same size the nearest source pixel is the one at the same offset: no division.
    const bool sameWidth = sWidth == width, sameHeight = sHeight == height;
    for (int64_t dy = dy0; dy < dy1; ++dy) {
        const int64_t syy = sameHeight ? sy + (dy - o.y - y) : MapNearest(sy, sHeight, dy - o.y - y, height);
        // Rows that map outside the source leave the destination as it was, and so do such columns
        // below.
        if (syy < 0 || syy >= src.height)
            continue;
        const uint32_t* srow = src.Row(int32_t(syy));
        uint32_t* drow = d.Row(int32_t(dy));
        if (sameWidth) {
            // The columns whose source pixel lies in the source, walked without a test each.
            const int64_t shift = sx - o.x - x;
            // With sx -3 and a target at column 10, shift is -13: column 13 reads source pixel 0,
            // so the walk starts there. A source 8 pixels wide ends it at column 21.
            const int64_t from = std::max<int64_t>(dx0, -shift), to = std::min<int64_t>(dx1, src.width - shift);
            // The plain copy is recognised by its type at compile time and takes whole rows; other
            // functions also need the old destination pixel and go one at a time.
            if constexpr (std::is_same_v<F, SCopyPixel>) {
                SCopyPixel::CopyRow(drow + from, srow + from + shift, to - from, d.opaque);
            } else {
                for (int64_t dx = from; dx < to; ++dx)
                    drow[dx] = put(srow[dx + shift], drow[dx], d.opaque);
            }
            continue;
        }
        for (int64_t dx = dx0; dx < dx1; ++dx) {
            const int64_t sxx = MapNearest(sx, sWidth, dx - o.x - x, width);
            if (sxx >= 0 && sxx < src.width)
                drow[dx] = put(srow[sxx], drow[dx], d.opaque);
        }
    }
    return true;
}

} // namespace

bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
                int32_t sWidth, int32_t sHeight, uint32_t rop)
{
    gdi_::SPixels s;
    if (rop != SRCCOPY || !UsableContext(src) || !gdi_::PixelsOf(src, s))
        return false;
    // The source's viewport origin is added here, because Stretch knows only the target's. The
    // source's clip is not consulted.
    return Stretch(dst, x, y, width, height, s, sx + src->origin.x, sy + src->origin.y, sWidth, sHeight,
                   SCopyPixel());
}

bool AlphaBlend(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
                int32_t sWidth, int32_t sHeight, BLENDFUNCTION blend)
{
    gdi_::SPixels s;
    if (blend.BlendOp != AC_SRC_OVER || !UsableContext(src) || !gdi_::PixelsOf(src, s))
        return false;
    sx += src->origin.x;
    sy += src->origin.y;
    // Unlike StretchBlt, which skips what lies outside, the source rectangle must fit wholly
    // inside the source. It is tested after the origin is added, and the sums are 64 bits wide.
    if (sx < 0 || sy < 0 || sWidth < 0 || sHeight < 0 || int64_t(sx) + sWidth > s.width ||
        int64_t(sy) + sHeight > s.height)
        return false;
    const uint32_t constant = blend.SourceConstantAlpha;
    const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
    return Stretch(dst, x, y, width, height, s, sx, sy, sWidth, sHeight, [=](uint32_t sp, uint32_t dp, bool opaque) {
        uint32_t a = perPixel ? sp >> 24 : 255, r = (sp >> 16) & 0xFF, g = (sp >> 8) & 0xFF, b = sp & 0xFF;
        // Colours are scaled along with alpha because they are taken as already multiplied by it.
        // With constant 128, alpha 128 becomes 64 and red 64 becomes 32. At 255 the scaling would
        // change nothing, so it is skipped.
        if (constant != 255) {
            a = (a * constant + 127) / 255;
            r = (r * constant + 127) / 255;
            g = (g * constant + 127) / 255;
            b = (b * constant + 127) / 255;
        }
        const uint32_t inv = 255 - a;
        // Window pixels must stay opaque, so their alpha is set rather than blended.
        const uint32_t da = opaque ? 255 : Over(a, dp >> 24, inv);
        return da << 24 | uint32_t(Over(r, (dp >> 16) & 0xFF, inv)) << 16 | uint32_t(Over(g, (dp >> 8) & 0xFF, inv)) << 8 |
               Over(b, dp & 0xFF, inv);
    });
}

int32_t StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy,
                      int32_t sWidth, int32_t sHeight, const void* bits, const BITMAPINFOHEADER& header)
{
    const int32_t h = header.biHeight == INT32_MIN ? 0 : std::abs(header.biHeight);
    if (!bits || header.biBitCount != 32 || header.biCompression != 0 || header.biWidth <= 0 || h == 0)
        return 0;
    gdi_::SPixels s;
    s.width = header.biWidth;
    s.height = h;
    // Bottom-up pixels count their source rows from the bottom: flip them to count from the
    // top, as the walk does.
    auto* base = const_cast<uint32_t*>(static_cast<const uint32_t*>(bits));
    if (header.biHeight > 0) {
        s.base = base + ptrdiff_t(h - 1) * header.biWidth;
        s.stride = -ptrdiff_t(header.biWidth);
        // With 10 rows, sy 2 and sHeight 3, rows 2 to 4 from the bottom are rows 5 to 7 from the
        // top, so sy becomes 5.
        sy = h - sy - sHeight;
    } else {
        s.base = base;
        s.stride = header.biWidth;
    }
    if (!Stretch(dc, x, y, width, height, s, sx, sy, sWidth, sHeight, SCopyPixel()))
        return 0;
    // This is the height asked for, not the number of rows that were visible; a height of 0 gives
    // the same answer as a failure.
    return height;
}

} // namespace platform
