#pragma once
// Drawing on device contexts: pens, brushes, 32-bit device-independent bitmaps, memory
// contexts, rectangular clip regions and the viewport origin, drawn in software into the
// context's pixels (a window's buffer or a memory context's bitmap).
//
// Coordinates given to the drawing calls are logical: the device point is the logical point
// plus the viewport origin. Clip regions are in device coordinates. Lines leave out their end
// point and rectangles their right column and bottom row, as the callers expect. Stretching is
// nearest-pixel; blending takes premultiplied sources.

#include "platform/Bitmap.h"
#include "platform/Gdi.h"

#include <cstdint>

struct SGdiPen_;
struct SGdiBrush_;
struct SGdiBitmap_;
struct SGdiRegion_;
using HPEN = SGdiPen_*;
using HBRUSH = SGdiBrush_*;
using HBITMAP = SGdiBitmap_*;
using HRGN = SGdiRegion_*;

// What AlphaBlend takes: source-over with constant alpha and, with kSourceAlpha, the source's
// own premultiplied alpha.
struct BLENDFUNCTION {
    uint8_t BlendOp = 0;             // AC_SRC_OVER
    uint8_t BlendFlags = 0;          // 0
    uint8_t SourceConstantAlpha = 255;
    uint8_t AlphaFormat = 0;         // AC_SRC_ALPHA: the source has premultiplied alpha
};

namespace platform {

enum : int32_t {
    PS_SOLID = 0,
    PS_NULL = 5,
    // Stock objects.
    WHITE_BRUSH = 0,
    BLACK_BRUSH = 4,
    NULL_BRUSH = 5,
    BLACK_PEN = 7,
    NULL_PEN = 8,
    // Stretch modes.
    BLACKONWHITE = 1,
    WHITEONBLACK = 2,
    COLORONCOLOR = 3,
    HALFTONE = 4,
    // Region answers and modes.
    RGN_ERROR = 0,
    NULLREGION = 1,
    SIMPLEREGION = 2,
    COMPLEXREGION = 3,
    RGN_COPY = 5,
    // Blending.
    AC_SRC_OVER = 0,
    AC_SRC_ALPHA = 1,
};
constexpr uint32_t SRCCOPY = 0x00CC0020u;

// ---- Objects: null when they cannot be made ------------------------------------------------
// Width is always one pixel; styles other than solid and null are drawn solid.
HPEN CreatePen(int32_t style, int32_t width, COLORREF color);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN GetStockPen(int32_t which);
HBRUSH GetStockBrush(int32_t which);
// A bitmap of 32 bits a pixel, uncompressed; bits receives its pixels. Other formats and
// sizes beyond 16384 x 16384 are refused.
HBITMAP CreateDIBSection(const BITMAPINFOHEADER& header, void** bits);
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom);
// False for a stock object, one selected into a context, or a handle that is not alive.
bool DeleteObject(HPEN pen);
bool DeleteObject(HBRUSH brush);
bool DeleteObject(HBITMAP bitmap);
bool DeleteObject(HRGN region);
bool IsGdiObject(const void* handle);

// ---- Contexts ------------------------------------------------------------------------------
// A memory context holding no bitmap until one is selected.
HDC CreateCompatibleDC(HDC dc);
bool DeleteDC(HDC dc);
// The previous object, null on failure (a bitmap only goes into a memory context, and into
// one context at a time).
HPEN SelectObject(HDC dc, HPEN pen);
HBRUSH SelectObject(HDC dc, HBRUSH brush);
HBITMAP SelectObject(HDC dc, HBITMAP bitmap);
HPEN GetCurrentPen(HDC dc);
HBRUSH GetCurrentBrush(HDC dc);
// The previous mode, 0 on failure.
int32_t SetStretchBltMode(HDC dc, int32_t mode);
int32_t GetStretchBltMode(HDC dc);
bool GetViewportOrgEx(HDC dc, POINT& origin);
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, POINT* previous);
// A copy of the region becomes the clip region (null removes it). Answers the region kind
// (NULLREGION, SIMPLEREGION) or RGN_ERROR.
int32_t ExtSelectClipRgn(HDC dc, HRGN region, int32_t mode);
// 1 and the clip region copied into region, 0 when there is none, -1 on error.
int32_t GetClipRgn(HDC dc, HRGN region);
// The region's bounding box and kind, RGN_ERROR for a bad handle.
int32_t GetRgnBox(HRGN region, RECT& box);

// ---- Drawing: false without a context or target --------------------------------------------
bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color);
bool MoveToEx(HDC dc, int32_t x, int32_t y, POINT* previous);
// The selected pen from the current position up to, not including, the point.
bool LineTo(HDC dc, int32_t x, int32_t y);
// One-pixel frame inside the rectangle, in the brush (normalised first).
bool FrameRect(HDC dc, const RECT& rect, HBRUSH brush);
bool FillRect(HDC dc, const RECT& rect, HBRUSH brush);
// Outline in the selected pen, inside in the selected brush, within the bounding box.
bool Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Copies (and stretches) a rectangle of the source context's pixels.
bool StretchBlt(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
                int32_t sWidth, int32_t sHeight, uint32_t rop);
// Blends a premultiplied source over the destination; false when the source rectangle leaves
// the source bitmap.
bool AlphaBlend(HDC dst, int32_t x, int32_t y, int32_t width, int32_t height, HDC src, int32_t sx, int32_t sy,
                int32_t sWidth, int32_t sHeight, BLENDFUNCTION blend);
// Copies (and stretches) a rectangle of 32-bit pixels given with their header; the source
// rectangle's y counts from the top row. Answers the rows drawn, 0 on failure.
int32_t StretchDIBits(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, int32_t sx, int32_t sy,
                      int32_t sWidth, int32_t sHeight, const void* bits, const BITMAPINFOHEADER& header);

} // namespace platform
