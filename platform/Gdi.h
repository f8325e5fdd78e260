#pragma once
// The drawing stand-in: device contexts that draw into pixel buffers of our own. Every window
// has one buffer of 0xAARRGGBB pixels the size of its client area; a device context draws into
// it in client coordinates, clipped, and hands it to the display when released. Colours given
// to the drawing calls are COLORREFs (0x00BBGGRR), as the callers know them.

#include "platform/WinShim.h"

#include <cstdint>

using COLORREF = uint32_t;
struct SDeviceContext_;
using HDC = SDeviceContext_*;

constexpr COLORREF kInvalidColor = 0xFFFFFFFFu;

constexpr COLORREF MakeColorRef(uint8_t red, uint8_t green, uint8_t blue)
{
    return COLORREF(red) | (COLORREF(green) << 8) | (COLORREF(blue) << 16);
}

// What painting hands out: the context, whether the background still needs erasing and the
// rectangle to paint (client coordinates).
struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    RECT rcPaint;
};

namespace platform {

// A context over the whole client area of the window; null for no window, or when the
// window's pixels cannot be allocated (WindowPixelsFailed tells that case).
HDC GetDC(HWND window);
// Releases a context of GetDC and shows the window's pixels; false for a context that is
// not this window's.
bool ReleaseDC(HWND window, HDC dc);

// A context over the whole window (the same as GetDC: windows here have no frame). With no
// window, the desktop's context: GetPixel reads, at a desktop point, the pixel of the visible
// window in front there; it draws nothing. Release it with ReleaseDC (0, dc).
HDC GetWindowDC(HWND window);

// Takes the update region: the context is clipped to its rectangle, the region becomes empty,
// and a region marked for erasing is first offered to the window as WM_ERASEBKGND (wParam the
// context); fErase stays set when no one erased it. Null when the window does not exist or
// its pixels cannot be allocated.
HDC BeginPaint(HWND window, PAINTSTRUCT& paint);
bool EndPaint(HWND window, const PAINTSTRUCT& paint);

// Fills the rectangle (context coordinates, clipped) with an opaque colour, as an opaque
// text-output rectangle does; false without a context.
bool FillSolidRect(HDC dc, const RECT& rect, COLORREF color);
// The colour at a point of the context, or kInvalidColor outside its clip.
COLORREF GetPixel(HDC dc, int32_t x, int32_t y);
// The clip rectangle of the context (paint area and clip region), in logical coordinates.
RECT GetClipBox(HDC dc);

// Whether the window exists but its pixels at its present size cannot be allocated.
bool WindowPixelsFailed(HWND window);
// The window's pixels, rows from the top; null (and 0 x 0) for a window without pixels.
const uint32_t* WindowPixels(HWND window, int32_t& width, int32_t& height);

} // namespace platform
