#pragma once
// The pixels of a real X screen, for the tests that look at what a window shows.

#include "tools/uires/UiArt.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
// Xlib defines Status as a macro; it would rewrite member functions of that name in the
// sources built together with these tests.
#undef Status

#include <cstdint>
#include <cstdlib>

// The screen's pixels of a rectangle, as 0xFFRRGGBB; empty when they cannot be had.
inline uires::SPixels GrabScreen(Display* display, int x, int y, int w, int h)
{
    uires::SPixels out{uint32_t(w), uint32_t(h), std::vector<uint32_t>(size_t(w) * h)};
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image)
        return uires::SPixels{};
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            out.argb[size_t(row) * w + col] = 0xFF000000u | uint32_t(XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    return out;
}

// Each channel within the tolerance.
inline bool Near(uint32_t a, uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}
