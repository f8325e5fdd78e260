#pragma once
// A rectangle of an X display's root window as opaque ARGB pixels; empty when it cannot be read.

#include "tools/uires/UiArt.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
